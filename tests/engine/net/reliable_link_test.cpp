// Two transports on loopback: the handshake, then letters of every kind
// through a lossy, duplicating, reordering link.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"
#include "tests/engine/net/datagram_shim.h"
#include "tests/engine/net/net_test_support.h"

namespace oNet2::test {
namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// A letter carrying a 32-bit number and any number of filler bytes.
class NumberLetterClass : public LetterClass {
 public:
  NumberLetterClass(Transport& transport, uint32_t id, LetterKind kind) : LetterClass(transport, id, kind) {}
  oStringA Name() const override { return oStringA::FromFormat("N%u", Id()); }
  oStringA Describe(LetterReader& reader) override {
    return Name() + oStringA::FromFormat("=%u", reader.SetPendingWidth(32).ReadUInt32());
  }
  void Handle(LetterReader& reader, bool parseOnly) override {
    const uint32_t value = reader.SetPendingWidth(32).ReadUInt32();
    const uint32_t filler = reader.SetPendingWidth(32).ReadUInt32();
    bool fillerOk = true;
    for (uint32_t i = 0; i < filler && !reader.HasError(); ++i) {
      fillerOk = fillerOk && reader.SetPendingWidth(8).ReadUInt32() == ((value + i) & 0xFFu);
    }
    if (parseOnly || reader.HasError()) return;
    received.push_back(value);
    if (filler != 0) fillerSeen.push_back(fillerOk ? filler : 0);
  }
  std::vector<uint32_t> received;
  std::vector<uint32_t> fillerSeen;
};

// A letter of `filler` bytes beyond the number, built without the writer's
// size limit.
LetterRef MakeNumberLetter(Transport& transport, uint32_t id, LetterKind kind, uint32_t value, uint32_t filler) {
  const uint32_t w = transport.LetterIdWidth();
  const uint32_t bits = w + 64 + filler * 8;
  std::vector<uint32_t> words((bits + 31) / 32 + 1, 0);
  uint32_t at = 0;
  BitWriter::WriteBits(words.data(), at, id, w);
  at += w;
  BitWriter::WriteBits(words.data(), at, value, 32);
  at += 32;
  BitWriter::WriteBits(words.data(), at, filler, 32);
  at += 32;
  for (uint32_t i = 0; i < filler; ++i, at += 8) BitWriter::WriteBits(words.data(), at, (value + i) & 0xFFu, 8);
  return LetterRef(Letter::Create(id, kind, words.data(), bits));
}

struct Peer {
  explicit Peer(const NetworkConfig& config, const ShimSettings* shim = nullptr) : transport(config) {
    transport.SetLogSink(&log);
    for (uint32_t kind = 0; kind < 4; ++kind) {
      classes.push_back(std::make_unique<NumberLetterClass>(transport, 8 + kind, static_cast<LetterKind>(kind)));
    }
    transport.SetBindAddress(kLoopback);
    if (shim != nullptr) {
      settings = *shim;
      transport.WrapUdpComms(&DatagramShim::Wrap, &settings);
    }
  }
  Address Bound() { return transport.GetLocalMachine()->m_address; }
  NumberLetterClass& Class(LetterKind kind) { return *classes[kind]; }

  CapturedLog log;
  ShimSettings settings;
  Transport transport;
  std::vector<std::unique_ptr<NumberLetterClass>> classes;
};

// Pumps both transports until the condition holds; false when the hang
// guard runs out first.
bool PumpUntil(std::vector<Peer*> peers, const std::function<bool()>& done, float dt = 0.02f, int guardSeconds = 60,
               std::chrono::microseconds pause = std::chrono::microseconds(300)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Peer* peer : peers) peer->transport.Update(dt);
    std::this_thread::sleep_for(pause);
  }
  return true;
}

NetworkConfig LoopbackConfig() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

class Listener final : public IDisconnectListener {
 public:
  void MachineDisconnected(uint32_t index, uint32_t code) override { calls.emplace_back(index, code); }
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};

TEST(ReliableLinkTest, EitherSideOrBothConnectAndSwitchToTheLinkKey) {
  for (int who : {0, 1, 2}) {  // a first, b first, both at once
    SCOPED_TRACE(who);
    Peer a(LoopbackConfig());
    Peer b(LoopbackConfig());
    ASSERT_TRUE(a.transport.Start());
    ASSERT_TRUE(b.transport.Start());
    MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
    MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
    if (who != 1) toB->Connect(true);
    if (who != 0) toA->Connect(true);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return toB.IsConnected() && toA.IsConnected(); }));
    EXPECT_TRUE(toB->m_cipher.HasContext());
    EXPECT_TRUE(toA->m_cipher.HasContext());
    EXPECT_EQ(toB->m_cipher.Key(), toA->m_cipher.Key());
    // The fingerprints mirror each other.
    EXPECT_EQ(toB->m_fingerprintOut, toA->m_fingerprintIn);
    EXPECT_EQ(toA->m_fingerprintOut, toB->m_fingerprintIn);
    // A reliable letter arrives under the link key.
    a.transport.SendLetter(toB, MakeNumberLetter(a.transport, 8, Reliable, 77, 0), 1.0f, 1.0f, 0);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.Class(Reliable).received.empty(); }));
    EXPECT_EQ(b.Class(Reliable).received, std::vector<uint32_t>{77});
  }
}

TEST(ReliableLinkTest, LettersOfEveryKindCrossALossyLink) {
  ShimSettings lossy;
  lossy.drop = 0.10;
  lossy.duplicate = 0.05;
  lossy.holdBack = 0.10;
  lossy.seed = 7;
  ShimSettings lossyBack = lossy;
  lossyBack.seed = 11;
  Peer a(LoopbackConfig(), &lossy);
  Peer b(LoopbackConfig(), &lossyBack);
  ASSERT_TRUE(a.transport.Start());
  ASSERT_TRUE(b.transport.Start());
  MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
  MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
  toB->Connect(true);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return toB.IsConnected() && toA.IsConnected(); }));

  constexpr uint32_t kCount = 2000;
  std::vector<LetterRequestHandle> reliable;
  uint32_t next = 0;
  auto feed = [&] {
    // A few letters of each kind per frame, like a game would.
    for (int i = 0; i < 20 && next < kCount; ++i, ++next) {
      for (uint32_t kind = 0; kind < 4; ++kind) {
        LetterRequestHandle handle = a.transport.SendLetter(
            toB, MakeNumberLetter(a.transport, 8 + kind, static_cast<LetterKind>(kind), next, 0), 1.0f, 1.0f, 0);
        if (kind == Reliable) reliable.push_back(handle);
      }
    }
  };
  ASSERT_TRUE(PumpUntil(
      {&a, &b},
      [&] {
        feed();
        return next == kCount && b.Class(Reliable).received.size() == kCount &&
               b.Class(Certain).received.size() == kCount;
      },
      0.02f, 240));

  std::vector<uint32_t> expected(kCount);
  for (uint32_t i = 0; i < kCount; ++i) expected[i] = i;
  EXPECT_EQ(b.Class(Reliable).received, expected);  // exactly once, in order
  std::vector<uint32_t> certain = b.Class(Certain).received;
  std::sort(certain.begin(), certain.end());
  EXPECT_EQ(certain, expected);  // exactly once
  const std::vector<uint32_t>& ordered = b.Class(Ordered).received;
  EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));
  EXPECT_EQ(std::adjacent_find(ordered.begin(), ordered.end()), ordered.end());
  EXPECT_GT(ordered.size(), kCount / 2);
  EXPECT_GT(b.Class(Unreliable).received.size(), kCount / 2);
  for (uint32_t value : b.Class(Unreliable).received) EXPECT_LT(value, kCount);
  // Every reliable request ends acknowledged.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    for (const LetterRequestHandle& handle : reliable) {
      if (handle.GetState() != kLetterDone) return false;
    }
    return true;
  }));
  EXPECT_GT(a.transport.Counters().numResends, 0u);
}

// A stream of reliable letters through heavy loss, duplication and
// reordering in both directions, over many seeds: every letter arrives
// exactly once and in order, and every request ends acknowledged.
struct HeavyLoss {
  double drop;
  double duplicate;
  double holdBack;
};

class ReliableStreamTest : public ::testing::TestWithParam<HeavyLoss> {};

TEST_P(ReliableStreamTest, EveryLetterArrivesOnceInOrder) {
  const HeavyLoss loss = GetParam();
  NetworkConfig config = LoopbackConfig();
  // What this checks is the bookkeeping of the link, not the odds of giving
  // up on it: the handshake and the resends get the most tries the settings
  // allow, and keep-alives are off so that a link that stops moving stays
  // stopped.
  config.syncRetryLimit = 1000;
  config.ackRetryLimit = 20;
  config.pingTime = 0.0f;
  constexpr uint32_t kSeeds = 16;
  constexpr uint32_t kCount = 300;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ShimSettings there{loss.drop, loss.duplicate, loss.holdBack, 0.0, seed};
    ShimSettings back{loss.drop, loss.duplicate, loss.holdBack, 0.0, seed * 7919u + 1u};
    Peer a(config, &there);
    Peer b(config, &back);
    ASSERT_TRUE(a.transport.Start());
    ASSERT_TRUE(b.transport.Start());
    MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
    MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
    toB->Connect(true);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return toB.IsConnected() && toA.IsConnected(); }));

    std::vector<LetterRequestHandle> sent;
    const std::vector<uint32_t>& received = b.Class(Reliable).received;
    bool broken = false;
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
      // A few letters a frame, of a few sizes.
      for (int i = 0; i < 3 && sent.size() < kCount; ++i) {
        const uint32_t value = static_cast<uint32_t>(sent.size());
        sent.push_back(a.transport.SendLetter(toB, MakeNumberLetter(a.transport, 8, Reliable, value, (value * 7) % 48),
                                              1.0f, 1.0f, 0));
      }
      broken = !toB.IsConnected() || !toA.IsConnected();
      return broken || received.size() >= kCount;
    }));
    ASSERT_FALSE(broken) << "the link ended after " << received.size() << " letters";
    std::vector<uint32_t> expected(kCount);
    for (uint32_t i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(received, expected);
    ASSERT_TRUE(PumpUntil({&a, &b},
                          [&] {
                            broken = !toB.IsConnected() || !toA.IsConnected();
                            if (broken) return true;
                            for (const LetterRequestHandle& handle : sent) {
                              if (handle.GetState() != kLetterDone) return false;
                            }
                            return true;
                          }))
        << "records " << toB->SentRecordCount() << " wants " << toB->m_wantsToSend.load() << " send "
        << toB->m_sendSequence << " ackhw " << toB->m_ackHighWater << " peer last " << toA->m_peerLastInOrder
        << " mask " << toA->m_receiveMask;
    ASSERT_FALSE(broken) << "the link ended before every letter was acknowledged";
    EXPECT_EQ(b.Class(Reliable).received.size(), kCount) << "nothing arrives twice afterwards";
    EXPECT_FALSE(a.log.Has("Too many repeated acks"));
    EXPECT_FALSE(b.log.Has("Too many repeated acks"));
  }
}

INSTANTIATE_TEST_SUITE_P(LossDuplicationReordering, ReliableStreamTest,
                         ::testing::Values(HeavyLoss{0.20, 0.10, 0.20}, HeavyLoss{0.30, 0.0, 0.30}),
                         [](const ::testing::TestParamInfo<HeavyLoss>& param) {
                           const HeavyLoss& loss = param.param;
                           return "Drop" + std::to_string(static_cast<int>(loss.drop * 100 + 0.5)) + "Dup" +
                                  std::to_string(static_cast<int>(loss.duplicate * 100 + 0.5)) + "Hold" +
                                  std::to_string(static_cast<int>(loss.holdBack * 100 + 0.5));
                         });

TEST(ReliableLinkTest, ForgedDatagramsInTheMiddleOfATransferLeaveTheLinkUp) {
  // Anyone can send a datagram with a connected peer's address as its
  // source: short ones, ones that fail the checksum, ones with a made-up
  // fingerprint. Each is counted and dropped; none is answered, and the
  // transfer carries on.
  Peer a(LoopbackConfig());
  Peer b(LoopbackConfig());
  ASSERT_TRUE(a.transport.Start());
  ASSERT_TRUE(b.transport.Start());
  MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
  MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
  toB->Connect(true);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return toB.IsConnected() && toA.IsConnected(); }));

  constexpr uint32_t kCount = 200;
  std::vector<LetterRequestHandle> sent;
  const std::vector<uint32_t>& received = b.Class(Reliable).received;
  const Address stranger = MakeAddress(127, 0, 0, 9, 999);
  bool forged = false;
  bool broken = false;
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    for (int i = 0; i < 2 && sent.size() < kCount; ++i) {
      sent.push_back(a.transport.SendLetter(
          toB, MakeNumberLetter(a.transport, 8, Reliable, static_cast<uint32_t>(sent.size()), 16), 1.0f, 1.0f, 0));
    }
    if (!forged && received.size() >= kCount / 2) {
      forged = true;
      std::vector<uint8_t> garbage(40);
      for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 73 + 5);
      for (const std::vector<uint8_t>& datagram :
           {std::vector<uint8_t>(1, 0x00), std::vector<uint8_t>(7, 0xFF), garbage}) {
        Deliver(b.transport, a.Bound(), datagram);  // "from" A
        Deliver(a.transport, b.Bound(), datagram);  // "from" B
        Deliver(b.transport, stranger, datagram);
      }
    }
    broken = !toB.IsConnected() || !toA.IsConnected();
    return broken || received.size() >= kCount;
  }));
  ASSERT_FALSE(broken) << "the link ended after " << received.size() << " letters";
  ASSERT_TRUE(forged);
  std::vector<uint32_t> expected(kCount);
  for (uint32_t i = 0; i < kCount; ++i) expected[i] = i;
  EXPECT_EQ(received, expected);
  EXPECT_EQ(toA->m_notice.version, 0u);
  EXPECT_EQ(toB->m_notice.version, 0u);
  EXPECT_FALSE(a.log.Has("disconnected"));
  EXPECT_FALSE(b.log.Has("disconnected"));
  const BadDatagramLog& bad = b.transport.BadDatagrams();
  EXPECT_EQ(bad.CountFor(a.Bound(), BadDatagramReason::kShortPacket), 2u);
  EXPECT_EQ(bad.CountFor(a.Bound(), BadDatagramReason::kChecksum), 1u);
  EXPECT_EQ(bad.CountFor(stranger, BadDatagramReason::kShortPacket), 2u);
  EXPECT_EQ(bad.CountFor(stranger, BadDatagramReason::kFingerprint), 1u);
  EXPECT_FALSE(b.transport.HasMachine(stranger));
  EXPECT_EQ(a.transport.BadDatagrams().CountFor(b.Bound(), BadDatagramReason::kShortPacket), 2u);
}

TEST(ReliableLinkTest, LargeLettersCrossInFragmentsWithAndWithoutCompression) {
  for (bool compression : {false, true}) {
    SCOPED_TRACE(compression);
    ShimSettings lossy;
    lossy.drop = 0.05;
    lossy.duplicate = 0.05;
    lossy.holdBack = 0.05;
    lossy.seed = compression ? 3 : 4;
    NetworkConfig config = LoopbackConfig();
    config.compression = compression;
    Peer a(config, &lossy);
    Peer b(config);
    ASSERT_TRUE(a.transport.Start());
    ASSERT_TRUE(b.transport.Start());
    MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
    MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
    toB->Connect(true);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return toB.IsConnected() && toA.IsConnected(); }));
    LetterRequestHandle reliable =
        a.transport.SendLetter(toB, MakeNumberLetter(a.transport, 8, Reliable, 5, 50000), 1.0f, 1.0f, 0);
    LetterRequestHandle certain =
        a.transport.SendLetter(toB, MakeNumberLetter(a.transport, 9, Certain, 6, 50000), 1.0f, 1.0f, 0);
    ASSERT_TRUE(PumpUntil(
        {&a, &b}, [&] { return b.Class(Reliable).received.size() == 1 && b.Class(Certain).received.size() == 1; },
        0.02f, 60));
    EXPECT_EQ(b.Class(Reliable).fillerSeen, std::vector<uint32_t>{50000});
    EXPECT_EQ(b.Class(Certain).fillerSeen, std::vector<uint32_t>{50000});
    ASSERT_TRUE(
        PumpUntil({&a, &b}, [&] { return reliable.GetState() == kLetterDone && certain.GetState() == kLetterDone; }));
    EXPECT_EQ(b.log.Has("Decompress"), compression);
    EXPECT_EQ(toB->m_reliableFragments, 0u);
  }
}

// An in-process wire: what a transport sends waits in its addressee's box
// until that transport's next poll. Every datagram of a frame is then there
// for the peer's update of the same frame, so a run of frames moves the
// same letters every time (over real sockets it depends on when the I/O
// thread wakes).
struct FrameWire {
  struct Datagram {
    Address from;
    std::vector<uint8_t> bytes;
  };
  static uint64_t Key(const Address& address) { return (static_cast<uint64_t>(address.ipv4) << 16) | address.port; }
  std::map<uint64_t, std::vector<Datagram>> boxes;
};

class FrameWireComms final : public DatagramComms {
 public:
  FrameWireComms(DatagramComms* inner, FrameWire* wire) : inner_(inner), wire_(wire) {
    buffer_.words = words_;
    buffer_.sizeInBits = sizeof(words_) * 8;
  }
  ~FrameWireComms() override { delete inner_; }
  bool Open(Transport* transport, uint16_t port, uint16_t portMax) override {
    transport_ = transport;
    return inner_->Open(transport, port, portMax);
  }
  oStringA HostName() const override { return inner_->HostName(); }
  Address BoundAddress() const override { return inner_->BoundAddress(); }
  void Poll(float) override {
    std::vector<FrameWire::Datagram> arrived;
    arrived.swap(wire_->boxes[FrameWire::Key(BoundAddress())]);
    for (const FrameWire::Datagram& datagram : arrived) {
      PacketReader(*transport_, datagram.from, static_cast<uint32_t>(datagram.bytes.size()) * 8, datagram.bytes.data(),
                   transport_->GetTime());
    }
  }
  SendBuffer* GetSendBuffer() override { return &buffer_; }
  void Send(SendCompletion* completion, uint32_t bits, const Address& to) override {
    if (completion != nullptr) completion->Release();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words_);
    wire_->boxes[FrameWire::Key(to)].push_back({BoundAddress(), std::vector<uint8_t>(bytes, bytes + (bits + 7) / 8)});
  }
  void SetMtu(uint32_t bytes) override { inner_->SetMtu(bytes); }
  void SetDontFragment(bool on) override { inner_->SetDontFragment(on); }
  void SetSendBufferSize(uint32_t bytes) override { inner_->SetSendBufferSize(bytes); }

  static DatagramComms* Wrap(DatagramComms* inner, void* wire) {
    return new FrameWireComms(inner, static_cast<FrameWire*>(wire));
  }

 private:
  DatagramComms* inner_;
  FrameWire* wire_;
  Transport* transport_ = nullptr;
  uint32_t words_[DatagramComms::kDatagramBytes / 4 + 1] = {};
  SendBuffer buffer_;
};

// A one-way reliable stream at 60 Hz frames: each frame the sender tops up
// its queue, then each transport updates once. The receiver sends nothing
// of its own, so only its acknowledgements reach the sender.
TEST(ReliableLinkTest, AOneWayStreamIsAcknowledgedInTheFrameThatAsksForIt) {
  constexpr float kFrame = 1.0f / 60.0f;
  constexpr int kFrames = 120;
  struct Case {
    const char* name;
    uint32_t filler;    // bytes of each letter beyond its number
    uint32_t perFrame;  // letters added each frame, at most
    uint32_t atLeast;   // letters that arrive in the frames
  } cases[] = {
      // The sender's window of bytes is full after about four letters of
      // 1 KB. The receiver asks for its ACK in the update that reads them;
      // a late ACK (the next frame) halves the stream, to about 240.
      {"1 KB letters, the byte window", 1024, 40, 420},
      // One short letter a frame: eleven sequence numbers go out before the
      // sender must wait. Waiting for the urgency to grow to 1.0 stops the
      // stream for most of each second, to about 60.
      {"one short letter a frame, the numbers", 0, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWire wire;
    NetworkConfig config = LoopbackConfig();
    config.pingTime = 0.0f;
    Peer a(config);
    Peer b(config);
    a.transport.WrapUdpComms(&FrameWireComms::Wrap, &wire);
    b.transport.WrapUdpComms(&FrameWireComms::Wrap, &wire);
    ASSERT_TRUE(a.transport.Start());
    ASSERT_TRUE(b.transport.Start());
    MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
    MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
    toB->Connect(true);
    for (int frame = 0; frame < 600 && !(toB.IsConnected() && toA.IsConnected()); ++frame) {
      a.transport.Update(kFrame);
      b.transport.Update(kFrame);
    }
    ASSERT_TRUE(toB.IsConnected() && toA.IsConnected());

    const std::vector<uint32_t>& received = b.Class(Reliable).received;
    uint32_t sent = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      for (uint32_t i = 0; i < c.perFrame && sent - received.size() < 40; ++i, ++sent) {
        a.transport.SendLetter(toB, MakeNumberLetter(a.transport, 8, Reliable, sent, c.filler), 1.0f, 1.0f, 0);
      }
      a.transport.Update(kFrame);
      b.transport.Update(kFrame);
    }
    EXPECT_GE(received.size(), c.atLeast);
    // In order, each once.
    for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], i);
    EXPECT_FALSE(a.log.Has("Too many repeated acks"));
    EXPECT_EQ(a.transport.Counters().numResends, 0u) << "no letter waited past its time-out";
  }
}

TEST(ReliableLinkTest, IdleLinkLivesOnKeepAlivesAndASilentPeerTimesOut) {
  NetworkConfig config = LoopbackConfig();
  config.pingTime = 2.0f;
  config.connectionTimeout = 6.0f;
  Peer a(config);
  auto b = std::make_unique<Peer>(config);
  ASSERT_TRUE(a.transport.Start());
  ASSERT_TRUE(b->transport.Start());
  Listener listener;
  a.transport.AddDisconnectListener(&listener);
  MachineHandle toB = a.transport.FindOrCreateMachine(b->Bound());
  MachineHandle toA = b->transport.FindOrCreateMachine(a.Bound());
  toB->Connect(true);
  ASSERT_TRUE(PumpUntil({&a, b.get()}, [&] { return toB.IsConnected() && toA.IsConnected(); }));
  // Three time-outs' worth of idle frames: keep-alives hold the link. The
  // frames keep 2 ms apart, so that a time-out's 300 frames last longer
  // than a datagram's way through a loaded machine.
  int frames = 0;
  ASSERT_TRUE(PumpUntil(
      {&a, b.get()}, [&] { return ++frames > 900; }, 0.02f, 60, std::chrono::milliseconds(2)));
  EXPECT_TRUE(toB.IsConnected());
  EXPECT_TRUE(toA.IsConnected());
  EXPECT_TRUE(listener.calls.empty());
  // The peer goes away: the link times out.
  toA.Release();
  b.reset();
  ASSERT_TRUE(PumpUntil(
      {&a}, [&] { return !toB.IsConnected(); }, 0.05f));
  EXPECT_TRUE(a.log.Has("disconnected: timeout"));
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0].first, toB.GetIndex());
  EXPECT_EQ(listener.calls[0].second, 1u);
  EXPECT_EQ(a.transport.Counters().disconTmo, 1u);
  a.transport.RemoveDisconnectListener(&listener);
}

}  // namespace
}  // namespace oNet2::test
