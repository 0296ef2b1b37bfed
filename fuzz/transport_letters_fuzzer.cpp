// libFuzzer target for the transport's own letters: the input is the parcel
// of datagrams from one connected peer in the form without a link key
// (header made valid: fingerprint, checksum, cipher), so every handler is
// reached, the SYNC and fragments included. Between datagrams the machine's
// upkeep and the packer run, so whatever state the letters leave behind is
// packed again. No input may crash the transport or read outside a datagram.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./transport_letters_fuzzer -max_total_time=30 -max_len=3000
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/net/datagram_comms.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/packet_writer.h"
#include "engine/net/transport.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

class QuietLog final : public ITransportLog {
 public:
  void Line(uint32_t, const oStringA&) override {}
};

class FuzzLetterClass final : public LetterClass {
 public:
  FuzzLetterClass(Transport& transport, uint32_t id, LetterKind kind) : LetterClass(transport, id, kind) {}
  oStringA Name() const override { return "Fuzz"; }
  oStringA Describe(LetterReader& reader) override {
    return oStringA::FromFormat("Fuzz%u", reader.SetPendingWidth(8).ReadUInt32());
  }
  void Handle(LetterReader& reader, bool) override { reader.SetPendingWidth(8).ReadUInt32(); }
};

const Address kPeer = MakeAddress(127, 0, 0, 2, 4100);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  QuietLog log;
  NetworkConfig config;
  config.verbosity = 2;
  config.reportReceivedLetters = (data[0] & 1) != 0;
  config.compression = (data[0] & 2) != 0;
  config.stunEnabled = 0;
  Transport transport(config);
  transport.SetLogSink(&log);
  transport.SetServerMode((data[0] & 4) != 0);
  transport.SetEstablishedMtu(1400);
  FuzzLetterClass reliable(transport, 8, Reliable), unreliable(transport, 9, Unreliable);
  MachineHandle peer = transport.FindOrCreateMachine(kPeer);
  peer->m_state = Connected;
  peer->m_peerLetterIdWidth = transport.LetterIdWidth();
  peer->m_peerLastInOrder = 100;
  peer->m_connectionTimeout = 75.0f;
  transport.RegisterFingerprint(*peer.Get(), 0x10u, 0x20u);

  // Datagrams are separated by the byte 0xFF 0xFE.
  size_t start = 1;
  uint16_t packetNumber = 1;
  uint32_t out[DatagramComms::kDatagramBytes / 4 + 1];
  for (size_t i = 1; i <= size; ++i) {
    const bool end = i == size || (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE);
    if (!end) continue;
    std::vector<uint8_t> datagram(8, 0);
    datagram.insert(datagram.end(), data + start, data + i);
    start = i + 2;
    const uint32_t fingerprint = peer->m_fingerprintIn;
    for (int k = 0; k < 4; ++k) datagram[2 + k] = static_cast<uint8_t>(fingerprint >> (8 * k));
    datagram[6] = static_cast<uint8_t>(packetNumber);
    datagram[7] = static_cast<uint8_t>(packetNumber >> 8);
    const uint16_t checksum = ParcelChecksum(datagram.data() + 8, static_cast<uint32_t>(datagram.size() - 8));
    datagram[0] = static_cast<uint8_t>(checksum);
    datagram[1] = static_cast<uint8_t>(checksum >> 8);
    PacketCipher plain;
    plain.Apply(datagram.data() + 8, static_cast<uint32_t>(datagram.size() - 8), packetNumber, fingerprint,
                transport.PassPhrase());
    PacketReader(transport, kPeer, static_cast<uint32_t>(datagram.size() * 8), datagram.data(), oTime(1, 0));
    ++packetNumber;
    if (peer->GetTransport() == nullptr) break;
    peer->Update(0.5f);
    PacketWriter(*peer.Get(), out, DatagramComms::kDatagramBytes * 8, nullptr);
    if (i == size) break;
  }
  return 0;
}
