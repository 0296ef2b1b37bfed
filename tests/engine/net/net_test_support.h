// Shared fixtures of the transport tests: a log that keeps every line, test
// letter classes at ids 8 and up, and a writer of whole datagrams (header,
// checksum, cipher) as a peer would send them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"

namespace oNet2::test {

class CapturedLog final : public ITransportLog {
 public:
  void Line(uint32_t level, const oStringA& text) override {
    levels.push_back(level);
    lines.emplace_back(text.Text());
  }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<uint32_t> levels;
  std::vector<std::string> lines;
};

class CapturedTelemetry : public ITelemetrySink {
 public:
  explicit CapturedTelemetry(std::vector<std::string>* events) : events_(events) {}
  void ReportLine(const oStringA& line) override { events_->push_back(std::string("line:") + line.Text()); }
  void ReportEvent(const char* key, const oStringA& text) override {
    events_->push_back(std::string(key) + ":" + text.Text());
  }

 private:
  std::vector<std::string>* events_;
};

// A letter with an 8-bit value; handled letters are recorded with the
// packet's sequence status.
class RecordingLetterClass : public LetterClass {
 public:
  RecordingLetterClass(Transport& transport, uint32_t id, LetterKind kind) : LetterClass(transport, id, kind) {}
  oStringA Name() const override { return oStringA::FromFormat("T%u", Id()); }
  oStringA Describe(LetterReader& reader) override {
    return Name() + oStringA::FromFormat("=%u", reader.SetPendingWidth(8).ReadUInt32());
  }
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t value = reader.SetPendingWidth(8).ReadUInt32();
    if (parseOnly) {
      ++parsedOnly;
      return;
    }
    handled.push_back(value);
  }
  std::vector<uint32_t> handled;
  int parsedOnly = 0;
};

// An Unreliable letter that sets the packet's sequence status and number,
// standing in for the sequence letter of the reliable stream.
class StatusLetterClass : public LetterClass {
 public:
  StatusLetterClass(Transport& transport, uint32_t id) : LetterClass(transport, id, Unreliable) {}
  oStringA Name() const override { return "Status"; }
  oStringA Describe(LetterReader& reader) override {
    const uint32_t status = reader.SetPendingWidth(3).ReadUInt32();
    const uint32_t sequence = reader.SetPendingWidth(16).ReadUInt32();
    return oStringA::FromFormat("Status%u/%u", status, sequence);
  }
  void Handle(LetterReader& reader, bool) override {
    const uint32_t status = reader.SetPendingWidth(3).ReadUInt32();
    const uint32_t sequence = reader.SetPendingWidth(16).ReadUInt32();
    reader.SetSequenceStatus(static_cast<SequenceStatus>(status));
    reader.SetSequenceNumber(sequence);
  }
};

// Reads a 16-bit sequence number and runs the machine's receive window, as
// the sequence letter of the reliable stream does.
class WindowLetterClass : public LetterClass {
 public:
  WindowLetterClass(Transport& transport, uint32_t id) : LetterClass(transport, id, Unreliable) {}
  oStringA Name() const override { return "Window"; }
  oStringA Describe(LetterReader& reader) override {
    return oStringA::FromFormat("Window%04x", reader.SetPendingWidth(16).ReadUInt32());
  }
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t sequence = reader.SetPendingWidth(16).ReadUInt32();
    if (parseOnly || reader.HasError()) return;
    reader.SetSequenceStatus(reader.GetMachine()->AcceptSequence(sequence));
    reader.SetSequenceNumber(sequence);
  }
};

// Builds a parcel letter by letter, then the datagram around it.
class DatagramBuilder {
 public:
  explicit DatagramBuilder(uint32_t idWidth, bool sentinels = false)
      : stream_(words_, sizeof(words_) * 8), width_(idWidth), sentinels_(sentinels) {
    std::memset(words_, 0, sizeof(words_));
    stream_.SetPendingWidth(32).WriteUInt32(0);
    stream_.SetPendingWidth(32).WriteUInt32(0);
  }
  // id, then (framed unless id 0) the fields as {value, width} pairs.
  DatagramBuilder& Letter(uint32_t id, std::vector<std::pair<uint32_t, uint32_t>> fields, uint32_t trailer = 0xFADE) {
    stream_.SetPendingWidth(width_).WriteUInt32(id);
    const bool framed = sentinels_ && id != 0;
    uint32_t body = 0;
    for (const auto& field : fields) body += field.second;
    if (framed) stream_.SetPendingWidth(22).WriteUInt32(body);
    for (const auto& field : fields) stream_.SetPendingWidth(field.second).WriteUInt32(field.first);
    if (framed) stream_.SetPendingWidth(16).WriteUInt32(trailer);
    return *this;
  }
  DatagramBuilder& Bits(uint32_t value, uint32_t width) {
    stream_.SetPendingWidth(width).WriteUInt32(value);
    return *this;
  }
  // Header, checksum over the plain parcel, then the cipher from byte 8.
  std::vector<uint8_t> Finish(uint32_t fingerprint, uint16_t packetNumber, const PacketCipher* cipher,
                              const oStringA& passPhrase, bool corruptChecksum = false) {
    const uint32_t bytes = (stream_.Position() + 7) / 8;
    std::vector<uint8_t> out(bytes);
    std::memcpy(out.data(), words_, bytes);
    uint16_t checksum = ParcelChecksum(out.data() + 8, bytes - 8);
    if (corruptChecksum) checksum ^= 0x5A5A;
    out[0] = static_cast<uint8_t>(checksum);
    out[1] = static_cast<uint8_t>(checksum >> 8);
    for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<uint8_t>(fingerprint >> (8 * i));
    out[6] = static_cast<uint8_t>(packetNumber);
    out[7] = static_cast<uint8_t>(packetNumber >> 8);
    if (cipher != nullptr) cipher->Apply(out.data() + 8, bytes - 8, packetNumber, fingerprint, passPhrase);
    return out;
  }

 private:
  uint32_t words_[400];
  oBitStream stream_;
  uint32_t width_;
  bool sentinels_;
};

inline void Deliver(Transport& transport, const Address& from, const std::vector<uint8_t>& datagram) {
  PacketReader(transport, from, static_cast<uint32_t>(datagram.size() * 8), datagram.data(), oTime(1, 0));
}

}  // namespace oNet2::test
