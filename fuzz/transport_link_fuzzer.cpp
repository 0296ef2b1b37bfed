// libFuzzer target for the reliable link as a sequence: two transports
// joined by an in-memory wire that drops, duplicates, holds back (reorders)
// and corrupts their datagrams, and injects datagrams of its own, each as
// the input says, one decision a datagram. The first bytes choose the
// letters A sends B (how many, their kinds and sizes, one of them large
// enough to travel in fragments). Once the decisions run out the wire is
// clean, and then, unless the link ended or a datagram injected by the
// input was accepted as the peer's own, every Reliable letter must arrive
// exactly once and in order, every Certain letter exactly once, and no
// Ordered letter twice or out of order; a link that stays up and stops
// delivering is a fault. No input may crash either transport.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./transport_link_fuzzer -max_total_time=60 -max_len=4096
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/datagram_comms.h"
#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

const Address kAddress[2] = {MakeAddress(10, 0, 0, 1, 5001), MakeAddress(10, 0, 0, 2, 5002)};
const Address kStranger = MakeAddress(10, 0, 0, 9, 999);

// The input, read from the front; zeros once it runs out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : Byte() % n; }
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, size_ - std::min(size_, at_));
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Quiet, unless TRANSPORT_LINK_FUZZER_LOG is set (to look at one input).
class QuietLog final : public ITransportLog {
 public:
  explicit QuietLog(char side) : side_(side) {}
  void Line(uint32_t, const oStringA& text) override {
    static const bool shown = std::getenv("TRANSPORT_LINK_FUZZER_LOG") != nullptr;
    if (shown) std::fprintf(stderr, "%c: %s\n", side_, text.Text());
  }

 private:
  char side_;
};

// A letter of a number and `filler` bytes derived from it.
class NumberLetterClass final : public LetterClass {
 public:
  NumberLetterClass(Transport& transport, uint32_t id, LetterKind kind) : LetterClass(transport, id, kind) {}
  oStringA Name() const override { return "N"; }
  oStringA Describe(LetterReader& reader) override {
    return oStringA::FromFormat("N%u", reader.SetPendingWidth(32).ReadUInt32());
  }
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t value = reader.SetPendingWidth(32).ReadUInt32();
    const uint32_t filler = reader.SetPendingWidth(16).ReadUInt32();
    bool intact = true;
    for (uint32_t i = 0; i < filler && !reader.HasError(); ++i) {
      intact = intact && reader.SetPendingWidth(8).ReadUInt32() == ((value * 7 + i) & 0xFFu);
    }
    if (parseOnly || reader.HasError()) return;
    received.push_back(value);
    if (!intact) damaged = true;
  }
  std::vector<uint32_t> received;
  bool damaged = false;
};

// Framed as the letter writer frames it when the sender uses sentinels.
LetterRef MakeLetter(Transport& transport, uint32_t id, LetterKind kind, uint32_t value, uint32_t filler) {
  const uint32_t w = transport.LetterIdWidth();
  const bool framed = transport.GetConfig().sentinelsEnabled;
  const uint32_t body = 48 + filler * 8;
  const uint32_t bits = w + body + (framed ? LetterClass::kSentinelLengthBits + LetterClass::kSentinelTrailerBits : 0);
  std::vector<uint32_t> words((bits + 31) / 32 + 1, 0);
  uint32_t at = 0;
  BitWriter::WriteBits(words.data(), at, id, w);
  at += w;
  if (framed) {
    BitWriter::WriteBits(words.data(), at, body, LetterClass::kSentinelLengthBits);
    at += LetterClass::kSentinelLengthBits;
  }
  BitWriter::WriteBits(words.data(), at, value, 32);
  at += 32;
  BitWriter::WriteBits(words.data(), at, filler, 16);
  at += 16;
  for (uint32_t i = 0; i < filler; ++i, at += 8) BitWriter::WriteBits(words.data(), at, (value * 7 + i) & 0xFFu, 8);
  if (framed) BitWriter::WriteBits(words.data(), at, LetterClass::kSentinelTrailer, LetterClass::kSentinelTrailerBits);
  return LetterRef(Letter::Create(id, kind, words.data(), bits));
}

struct Datagram {
  Address from;
  std::vector<uint8_t> bytes;
};

struct Wire;

// One transport's end of the wire: what it sends goes through the wire's
// decisions into the other end's inbox; Poll hands the inbox to the packet
// reader. No socket is opened.
class WireComms final : public DatagramComms {
 public:
  WireComms(Wire& wire, int side, DatagramComms* unused) : wire_(wire), side_(side), unused_(unused) {
    buffer_.words = words_;
    buffer_.sizeInBits = sizeof(words_) * 8;
  }
  ~WireComms() override { delete unused_; }
  bool Open(Transport* transport, uint16_t, uint16_t) override {
    transport_ = transport;
    return true;
  }
  oStringA HostName() const override { return "wire"; }
  Address BoundAddress() const override { return kAddress[side_]; }
  void Poll(float) override;
  SendBuffer* GetSendBuffer() override { return &buffer_; }
  void Send(SendCompletion* completion, uint32_t bits, const Address& to) override;
  void SetMtu(uint32_t) override {}
  void SetDontFragment(bool) override {}
  void SetSendBufferSize(uint32_t) override {}

  std::vector<Datagram> inbox;

 private:
  Wire& wire_;
  int side_;
  DatagramComms* unused_;
  Transport* transport_ = nullptr;
  uint32_t words_[DatagramComms::kDatagramBytes / 4 + 1] = {};
  SendBuffer buffer_;
};

struct Wire {
  explicit Wire(Input& input) : in(input) {}
  Input& in;
  // Set once the input's decisions end (or their time is up).
  bool clean = false;
  WireComms* ends[2] = {nullptr, nullptr};
  Transport* transports[2] = {nullptr, nullptr};
  std::vector<Datagram> held[2];
  // Set when a datagram of the input's own passed the receiver's checks: the
  // input then speaks for the peer and may end or confuse the link at will.
  bool tampered = false;

  static uint64_t Refused(Transport& transport) {
    uint64_t total = 0;
    for (uint32_t r = 0; r < kBadDatagramReasons; ++r) {
      total += transport.BadDatagrams().Total(static_cast<BadDatagramReason>(r));
    }
    return total;
  }
  // A datagram of the input's own, straight into the reader of `to`.
  void Inject(int to, const Address& from, std::vector<uint8_t> bytes) {
    Transport& transport = *transports[to];
    const uint64_t before = Refused(transport);
    const uint32_t received = transport.Counters().datagramsReceived;
    std::unique_ptr<uint8_t[]> exact(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    PacketReader(transport, from, static_cast<uint32_t>(bytes.size() * 8), exact.get(), oTime(1, 0));
    if (Refused(transport) == before && transport.Counters().datagramsReceived != received) tampered = true;
  }
  void Carry(int side, Datagram datagram) {
    const int to = 1 - side;
    if (!clean && !in.Empty()) {
      switch (in.Byte() % 16) {
        case 0:  // lost
          return;
        case 1: {  // one bit flipped
          const uint32_t bits = static_cast<uint32_t>(datagram.bytes.size() * 8);
          const uint32_t bit = (static_cast<uint32_t>(in.Byte()) << 8 | in.Byte()) % bits;
          datagram.bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
          break;
        }
        case 2:  // twice
          ends[to]->inbox.push_back(datagram);
          break;
        case 3:  // held back until the next one
          held[side].push_back(std::move(datagram));
          return;
        case 4:  // one of the input's own, as if from the peer
          Inject(to, kAddress[side], in.Bytes(in.Below(96)));
          break;
        case 5:  // one of the input's own, from a stranger
          Inject(to, kStranger, in.Bytes(in.Below(96)));
          break;
        default:
          break;
      }
    }
    ends[to]->inbox.push_back(std::move(datagram));
    for (Datagram& late : held[side]) ends[to]->inbox.push_back(std::move(late));
    held[side].clear();
  }
};

void WireComms::Poll(float) {
  std::vector<Datagram> arrived;
  arrived.swap(inbox);
  for (const Datagram& datagram : arrived) {
    // An exact-size copy, so that a read past the datagram is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[datagram.bytes.size()]);
    std::memcpy(exact.get(), datagram.bytes.data(), datagram.bytes.size());
    PacketReader(*transport_, datagram.from, static_cast<uint32_t>(datagram.bytes.size() * 8), exact.get(),
                 oTime(1, 0));
  }
}

void WireComms::Send(SendCompletion* completion, uint32_t bits, const Address&) {
  if (completion != nullptr) completion->Release();
  Datagram datagram{kAddress[side_], std::vector<uint8_t>((bits + 7) / 8)};
  std::memcpy(datagram.bytes.data(), words_, datagram.bytes.size());
  wire_.Carry(side_, std::move(datagram));
}

struct WrapContext {
  Wire* wire;
  int side;
};

DatagramComms* WrapWithWire(DatagramComms* inner, void* context) {
  auto* c = static_cast<WrapContext*>(context);
  auto* comms = new WireComms(*c->wire, c->side, inner);
  c->wire->ends[c->side] = comms;
  return comms;
}

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "transport_link_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  // The letters: how many, of which kinds, how large.
  const uint32_t count = 1 + in.Below(120);
  const uint8_t kinds = in.Byte();
  const uint32_t sizeScale = in.Below(64);
  const bool oneLarge = (in.Byte() & 1) != 0;

  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  // Give up on the link as late as the settings allow: what is checked is
  // its bookkeeping, not the odds of giving up.
  config.syncRetryLimit = 1000;
  config.ackRetryLimit = 20;
  config.compression = (kinds & 0x80) != 0;
  config.sentinelsEnabled = (kinds & 0x40) != 0;

  if (std::getenv("TRANSPORT_LINK_FUZZER_LOG") != nullptr) {
    config.reportReceivedLetters = true;
    config.reportSentLetters = true;
  }
  QuietLog logA('A');
  QuietLog logB('B');
  Wire wire(in);
  Transport a(config);
  Transport b(config);
  wire.transports[0] = &a;
  wire.transports[1] = &b;
  a.SetLogSink(&logA);
  b.SetLogSink(&logB);
  std::vector<std::unique_ptr<NumberLetterClass>> classes[2];
  for (int side = 0; side < 2; ++side) {
    Transport& t = side == 0 ? a : b;
    for (uint32_t kind = 0; kind < 4; ++kind) {
      classes[side].push_back(std::make_unique<NumberLetterClass>(t, 8 + kind, static_cast<LetterKind>(kind)));
    }
  }
  WrapContext contexts[2] = {{&wire, 0}, {&wire, 1}};
  a.WrapUdpComms(&WrapWithWire, &contexts[0]);
  b.WrapUdpComms(&WrapWithWire, &contexts[1]);
  if (!a.Start() || !b.Start()) Fault("a transport did not start");

  MachineHandle toB = a.FindOrCreateMachine(kAddress[1]);
  MachineHandle toA = b.FindOrCreateMachine(kAddress[0]);
  toB->Connect(true);

  std::vector<uint32_t> sentOf[4];
  uint32_t next = 0;
  bool connected = false;
  bool ended = false;
  uint32_t frames = 0;
  uint32_t cleanFrames = 0;
  const float dt = 0.05f;
  // The input's decisions hold for 100 s of frames at most; then 300 s of
  // clean wire, far more than any resend or handshake needs once nothing is
  // lost.
  constexpr uint32_t kLossyFrameLimit = 2000;
  constexpr uint32_t kCleanFrameLimit = 6000;
  for (;; ++frames) {
    if (frames >= kLossyFrameLimit || in.Empty()) wire.clean = true;
    const bool up = toB.IsConnected() && toA.IsConnected();
    if (connected && !up) {
      ended = true;
      break;
    }
    connected = connected || up;
    if (up) {
      for (int i = 0; i < 4 && next < count; ++i, ++next) {
        const LetterKind kind = static_cast<LetterKind>((kinds >> (2 * (next % 3))) & 3);
        uint32_t filler = (next * 13u) % (sizeScale * 8u + 1u);
        if (oneLarge && next == count / 2) filler = 2000 + sizeScale * 60;  // fragments
        a.SendLetter(toB, MakeLetter(a, 8 + kind, kind, next, filler), 1.0f, 1.0f, 0);
        sentOf[kind].push_back(next);
      }
    }
    a.Update(dt);
    b.Update(dt);
    if (wire.clean) ++cleanFrames;
    const bool allSent = next == count;
    const bool reliableDone = classes[1][Reliable]->received.size() >= sentOf[Reliable].size() &&
                              classes[1][Certain]->received.size() >= sentOf[Certain].size();
    if (allSent && reliableDone && toB->SentRecordCount() == 0) break;
    if (cleanFrames > kCleanFrameLimit) {
      if (wire.tampered) break;
      if (toB.IsConnected() && toA.IsConnected()) Fault("the link stays up but stopped delivering");
      break;
    }
  }
  if (ended || wire.tampered || !connected) return 0;

  for (uint32_t kind = 0; kind < 4; ++kind) {
    if (classes[1][kind]->damaged) Fault("a letter arrived damaged");
  }
  if (classes[1][Reliable]->received != sentOf[Reliable]) Fault("Reliable letters lost, repeated or out of order");
  std::vector<uint32_t> certain = classes[1][Certain]->received;
  std::sort(certain.begin(), certain.end());
  if (certain != sentOf[Certain]) Fault("Certain letters lost or repeated");
  const std::vector<uint32_t>& ordered = classes[1][Ordered]->received;
  for (size_t i = 1; i < ordered.size(); ++i) {
    if (ordered[i] > ordered[i - 1]) continue;
    if (std::getenv("TRANSPORT_LINK_FUZZER_LOG") != nullptr) {
      for (uint32_t value : ordered) std::fprintf(stderr, "%u ", value);
      std::fprintf(stderr, "\n");
    }
    Fault("an Ordered letter repeated or out of order");
  }
  return 0;
}
