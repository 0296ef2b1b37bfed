// The transport's limits at their boundaries, between two transports on
// loopback: the resends of one sequence number before the link gives up
// ("AckRetryLimit"), the most fragments one letter may take; and the end
// of a transport after a clean exchange, which leaves nothing to fail.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "tests/engine/net/net_test_support.h"

namespace oNet2::test {
namespace transport_limits {

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint32_t kLetterId = 8;

// Counts the letters of id 8 that arrive.
class CountingClass : public LetterClass {
 public:
  CountingClass(Transport& transport, LetterKind kind) : LetterClass(transport, kLetterId, kind) {}
  oStringA Name() const override { return oStringA("Counted"); }
  oStringA Describe(LetterReader&) override { return Name(); }
  void Handle(LetterReader&, bool parseOnly) override {
    if (!parseOnly) ++received;
  }
  uint32_t received = 0;
};

// A letter of id 8 and `bits` bits in all.
LetterRef MakeLetter(Transport& transport, LetterKind kind, uint32_t bits) {
  std::vector<uint32_t> words((bits + 31) / 32 + 1, 0x5A5A5A5Au);
  words[0] = 0;
  BitWriter::WriteBits(words.data(), 0, kLetterId, transport.LetterIdWidth());
  return LetterRef(Letter::Create(kLetterId, kind, words.data(), bits));
}

struct Peer {
  explicit Peer(const NetworkConfig& config) : transport(config), letters(transport, Reliable) {
    transport.SetLogSink(&log);
    transport.SetBindAddress(kLoopback);
  }
  Address Bound() { return transport.GetLocalMachine()->m_address; }
  CapturedLog log;
  Transport transport;
  CountingClass letters;
};

bool PumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done, float dt = 0.02f) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Peer* peer : peers) peer->transport.Update(dt);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

NetworkConfig Config(int32_t ackRetryLimit) {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  config.ackRetryLimit = ackRetryLimit;
  config.verbosity = 1;                // the retry failure is a level-1 line
  config.connectionTimeout = 1000.0f;  // only the retries end the link
  config.holdMachineTimeout = 300.0f;
  return config;
}

class Listener final : public IDisconnectListener {
 public:
  void MachineDisconnected(uint32_t, uint32_t code) override { codes.push_back(code); }
  std::vector<uint32_t> codes;
};

// A reliable letter to a peer that went silent is resent once more than the
// limit allows, then the link ends: "Too many retries", code 1.
TEST(TransportLimits, ASequenceIsResentOnceMoreThanTheRetryLimitThenTheLinkEnds) {
  uint32_t resends[2] = {0, 0};
  const int32_t limits[2] = {4, 6};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(limits[i]);
    Peer a(Config(limits[i]));
    auto b = std::make_unique<Peer>(Config(limits[i]));
    ASSERT_TRUE(a.transport.Start());
    ASSERT_TRUE(b->transport.Start());
    Listener listener;
    a.transport.AddDisconnectListener(&listener);
    MachineHandle toB = a.transport.FindOrCreateMachine(b->Bound());
    MachineHandle toA = b->transport.FindOrCreateMachine(a.Bound());
    toB->Connect(true);
    ASSERT_TRUE(PumpUntil({&a, b.get()}, [&] { return toB.IsConnected() && toA.IsConnected(); }));
    // Everything sent so far is acknowledged.
    ASSERT_TRUE(PumpUntil({&a, b.get()}, [&] { return toB->m_sentRecords.empty(); }));
    const uint32_t before = a.transport.Counters().numResends;
    toA.Release();
    b.reset();  // the peer goes silent
    LetterRequestHandle request = a.transport.SendLetter(toB, MakeLetter(a.transport, Reliable, 200), 1.0f, 1.0f, 0);
    ASSERT_TRUE(PumpUntil(
        {&a}, [&] { return !toB.IsConnected(); }, 0.1f));
    EXPECT_TRUE(a.log.Has("retry fail: seq="));
    EXPECT_TRUE(a.log.Has("Too many retries"));
    ASSERT_EQ(listener.codes.size(), 1u);
    EXPECT_EQ(listener.codes[0], 1u);
    resends[i] = a.transport.Counters().numResends - before;
    a.transport.RemoveDisconnectListener(&listener);
  }
  // Each step of the limit is one resend more of the same sequence number.
  EXPECT_GE(resends[0], static_cast<uint32_t>(limits[0]) + 1);
  EXPECT_EQ(resends[1] - resends[0], static_cast<uint32_t>(limits[1] - limits[0]));
}

// A letter goes in at most 256 fragments: the largest that goes arrives
// whole; a byte more fails at once, with the line that says why, and
// nothing of it is sent.
TEST(TransportLimits, ALetterTakesAtMost256Fragments) {
  // 0: failed, 1: delivered.
  auto send = [](uint32_t bytes, std::string* failureLine) {
    Peer a(Config(8));
    Peer b(Config(8));
    if (!a.transport.Start() || !b.transport.Start()) return -1;
    MachineHandle toB = a.transport.FindOrCreateMachine(b.Bound());
    MachineHandle toA = b.transport.FindOrCreateMachine(a.Bound());
    toB->Connect(true);
    if (!PumpUntil({&a, &b}, [&] { return toB.IsConnected() && toA.IsConnected(); })) return -1;
    LetterRequestHandle request =
        a.transport.SendLetter(toB, MakeLetter(a.transport, Reliable, bytes * 8), 1.0f, 1.0f, 0);
    if (!PumpUntil({&a, &b}, [&] { return b.letters.received == 1 || request.GetState() == kLetterFailed; })) {
      return -1;
    }
    if (failureLine != nullptr) {
      for (const std::string& line : a.log.lines) {
        if (line.find("needs more than 256 fragments") != std::string::npos) *failureLine = line;
      }
    }
    return b.letters.received == 1 ? 1 : 0;
  };
  // The boundary lies between a letter that surely goes (256 x 500 bytes)
  // and one that surely does not (256 x 2000 bytes, more than a datagram
  // holds): find the largest size that goes.
  uint32_t goes = 256 * 500, fails = 256 * 2000;
  ASSERT_EQ(send(goes, nullptr), 1);
  ASSERT_EQ(send(fails, nullptr), 0);
  while (fails - goes > 1) {
    const uint32_t middle = goes + (fails - goes) / 2;
    const int result = send(middle, nullptr);
    ASSERT_GE(result, 0);
    (result == 1 ? goes : fails) = middle;
  }
  std::string line;
  EXPECT_EQ(send(goes, &line), 1);
  EXPECT_TRUE(line.empty()) << line;
  EXPECT_EQ(send(goes + 1, &line), 0);
  EXPECT_NE(line.find("Letter of " + std::to_string((goes + 1) * 8) + " bits to "), std::string::npos) << line;
  EXPECT_NE(line.find(" needs more than 256 fragments: failed"), std::string::npos) << line;
}

// A transport that ends after its letters were all acknowledged lets its
// peer's record go like any other: no "Failure to shutdown machine", which
// stays for records someone still holds or that still owe something.
TEST(TransportLimits, ATransportThatEndsCleanlyLogsNoFailure) {
  Peer b(Config(8));
  auto a = std::make_unique<Peer>(Config(8));
  ASSERT_TRUE(a->transport.Start());
  ASSERT_TRUE(b.transport.Start());
  MachineHandle toB = a->transport.FindOrCreateMachine(b.Bound());
  MachineHandle toA = b.transport.FindOrCreateMachine(a->Bound());
  toB->Connect(true);
  ASSERT_TRUE(PumpUntil({a.get(), &b}, [&] { return toB.IsConnected() && toA.IsConnected(); }));
  LetterRequestHandle request = a->transport.SendLetter(toB, MakeLetter(a->transport, Reliable, 200), 1.0f, 1.0f, 0);
  ASSERT_TRUE(PumpUntil({a.get(), &b}, [&] {
    return request.GetState() == kLetterDone && b.letters.received == 1 && !toB->HasWorkBesidesTheHoldTimer() &&
           !toA->HasWorkBesidesTheHoldTimer();
  }));
  ASSERT_TRUE(toB->IsActive()) << "its hold timer still keeps the record";
  request = LetterRequestHandle();
  toB.Release();
  // A log that outlives the transport.
  CapturedLog kept;
  a->transport.SetLogSink(&kept);
  a.reset();
  EXPECT_FALSE(kept.Has("Failure to shutdown machine")) << "clean end";
}

}  // namespace transport_limits
}  // namespace oNet2::test
