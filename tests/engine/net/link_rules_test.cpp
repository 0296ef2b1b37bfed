// The reliable link's rules on single machines: acknowledgements and
// resends, the flow window, upkeep and disconnection, packing, fragments,
// the MTU prober, statistics and the handshake's letters.
#include <gtest/gtest.h>

#include <memory>

#include "engine/net/datagram_comms.h"
#include "engine/net/fragment_reassembler.h"
#include "engine/net/letter.h"
#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/net/mtu_prober.h"
#include "engine/net/packet_writer.h"
#include "engine/net/transport.h"
#include "engine/net/transport_letters.h"
#include "src/core/platform/scoped_lock.h"
#include "tests/engine/net/net_test_support.h"

namespace oNet2::test {
namespace {

// Keeps index and code of each call in order. Tests declare it after the Fixture, so it is
// destroyed before the transport; they remove it as a listener first.
class DisconnectRecorder final : public IDisconnectListener {
 public:
  void MachineDisconnected(uint32_t index, uint32_t code) override { calls.emplace_back(index, code); }
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};

// A transport that is not started, with a peer record.
struct Fixture {
  explicit Fixture(NetworkConfig config = NetworkConfig()) : transport(config) {
    transport.SetLogSink(&log);
    peer = transport.FindOrCreateMachine(Address{0x0A000002u, 4000});
    letters = std::make_unique<RecordingLetterClass>(transport, 8, Reliable);
  }
  Machine& M() { return *peer.Get(); }
  // A letter of `bits` bits of class 8 with the given kind.
  LetterRef Letter_(uint32_t bits, LetterKind kind, bool fragmentable = true) {
    // The pattern is the same each time, so letters of equal size have equal content. The class id
    // overwrites the first bits, which means that `bits` includes the id.
    std::vector<uint32_t> body((bits + 31) / 32 + 1, 0x5A5A5A5Au);
    BitWriter::WriteBits(body.data(), 0, 8, transport.LetterIdWidth());
    LetterRef letter(Letter::Create(8, kind, body.data(), bits));
    letter->SetMayBeFragmented(fragmentable);
    return letter;
  }
  // Puts records straight into the list, as if those numbers had been sent and not yet
  // acknowledged. The caller sets m_sendSequence and m_ackHighWater to match.
  void AddRecords(std::initializer_list<uint32_t> sequences) {
    for (uint32_t s : sequences) {
      SentRecord record;
      record.sequence = s;
      record.timeout = 1.0f;
      M().m_sentRecords.push_back(record);
    }
  }
  bool HasRecord(uint32_t s) {
    for (const SentRecord& record : M().m_sentRecords) {
      if (record.sequence == s) return true;
    }
    return false;
  }
  SentRecord* Record(uint32_t s) {
    for (SentRecord& record : M().m_sentRecords) {
      if (record.sequence == s) return &record;
    }
    return nullptr;
  }
  uint32_t Pack(oStringA* text = nullptr) {
    // Cleared first, so that no bits of the datagram packed before remain in the buffer.
    std::fill(std::begin(words), std::end(words), 0u);
    return PacketWriter(M(), words, DatagramComms::kDatagramBytes * 8, text);
  }

  // Declared ahead of the transport, which is given its address, so it is destroyed after it.
  CapturedLog log;
  Transport transport;
  MachineHandle peer;
  std::unique_ptr<RecordingLetterClass> letters;
  uint32_t words[DatagramComms::kDatagramBytes / 4 + 1] = {};
};

// --- Acknowledgements and resends --------------------------------------------

TEST(LinkRules, AckAcrossTheWrapAcknowledgesEveryNumberAndIgnoresUnsentOnes) {
  Fixture f;
  f.M().m_state = Connected;
  f.M().m_ackHighWater = 65534;
  // The sequence skips 0: after 65534 come 65535, 1, 2 and 3.
  f.M().m_sendSequence = 3;
  f.AddRecords({65535, 1, 2, 3});
  f.M().ProcessAck(4, 0);  // beyond what was sent
  EXPECT_EQ(f.M().m_ackHighWater, 65534u);
  EXPECT_EQ(f.M().m_sentRecords.size(), 4u);
  // One acknowledgement covers everything up to its number, here 65535, 1 and 2 across the wrap.
  f.M().ProcessAck(2, 0);
  EXPECT_EQ(f.M().m_ackHighWater, 2u);
  EXPECT_FALSE(f.HasRecord(65535));
  EXPECT_FALSE(f.HasRecord(1));
  EXPECT_FALSE(f.HasRecord(2));
  EXPECT_TRUE(f.HasRecord(3));
}

TEST(LinkRules, MaskAcknowledgesLaterNumbersAndTwoLaterAcksMakeAGapDue) {
  Fixture f;
  f.M().m_state = Connected;
  f.M().m_ackHighWater = 5;
  f.M().m_sendSequence = 16;
  f.AddRecords({6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // The mask starts at ack + 2, since ack + 1 is by definition the first number missing.
  f.M().ProcessAck(10, 5);  // bits 0 and 2: 12 and 14
  EXPECT_FALSE(f.HasRecord(10));
  EXPECT_FALSE(f.HasRecord(12));
  EXPECT_FALSE(f.HasRecord(14));
  ASSERT_TRUE(f.HasRecord(11) && f.HasRecord(13) && f.HasRecord(15));
  // The count goes up once for each acknowledgement processed, not for each later number in it: 11
  // is passed by both 12 and 14 and still has 1. 15 lies above all that arrived and has 0.
  EXPECT_EQ(f.Record(11)->laterAcks, 1u);
  EXPECT_EQ(f.Record(13)->laterAcks, 1u);
  EXPECT_EQ(f.Record(15)->laterAcks, 0u);
  EXPECT_LT(f.Record(11)->age, f.Record(11)->timeout);
  // The same acknowledgement again brings nothing new but counts as a second later one, which
  // raises the age of 11 and 13 to their timeout and so makes them due.
  f.M().ProcessAck(10, 5);
  EXPECT_GE(f.Record(11)->age, f.Record(11)->timeout);
  EXPECT_GE(f.Record(13)->age, f.Record(13)->timeout);
  // Bit 9 reaches ack + 11.
  Fixture g;
  g.M().m_state = Connected;
  g.M().m_ackHighWater = 1;
  g.M().m_sendSequence = 12;
  g.AddRecords({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // 1 + 2 + 9 = 12. Number 1 was already acknowledged, so 12 alone is taken off and the ten
  // numbers below it each count one later acknowledgement.
  g.M().ProcessAck(1, 1u << 9);
  EXPECT_FALSE(g.HasRecord(12));
  for (uint32_t s = 2; s <= 11; ++s) EXPECT_EQ(g.Record(s)->laterAcks, 1u) << s;
}

TEST(LinkRules, RoundTripSamplesAndResendBackOff) {
  Fixture f;
  f.M().m_state = Connected;
  f.M().m_ackHighWater = 1;
  f.M().m_sendSequence = 2;
  f.AddRecords({2});
  // The first sample is taken whole as the smoothed time, with half of it as the variation. The
  // timeout nevertheless stays at a full second.
  f.Record(2)->age = 0.2f;
  f.M().ProcessAck(2, 0);
  EXPECT_FLOAT_EQ(f.M().m_srtt, 0.2f);
  EXPECT_FLOAT_EQ(f.M().m_rttVar, 0.1f);
  EXPECT_FLOAT_EQ(f.M().RetransmitTimeout(), 1.0f);

  f.M().m_sendSequence = 3;
  {
    // The record is looked at while the lock is held, and the block ends so that the loop below
    // can take the lock again.
    oScopedLock<oSpinLock> guard(f.M().m_sentRecordLock);
    SentRecord& record = f.M().OpenSentRecord();
    EXPECT_FLOAT_EQ(record.timeout, 1.0f);
  }
  // Each resend multiplies the timeout by 1.2, starting from 1.0.
  const float expected[] = {1.2f, 1.44f, 1.728f, 2.0736f};
  for (float timeout : expected) {
    SentRecord* record = f.Record(3);
    // Age equal to timeout is the first moment at which a record is due.
    record->age = record->timeout;
    DatagramOut out{f.words, 4000, 0};
    uint32_t size = 0;
    uint32_t sequence = 0;
    oScopedLock<oSpinLock> guard(f.M().m_sentRecordLock);
    ASSERT_EQ(f.M().ChooseResend(out, 4000, size, sequence, nullptr), kResendWritten);
    EXPECT_NEAR(f.Record(3)->timeout, timeout, 1e-5f);
  }
  // A record that does not fit is reported and nothing is written.
  SentRecord* record = f.Record(3);
  record->age = record->timeout + 1.0f;  // score 1.5
  DatagramOut out{f.words, 4000, 0};
  uint32_t size = 0;
  uint32_t sequence = 0;
  oScopedLock<oSpinLock> guard(f.M().m_sentRecordLock);
  // 10 bits cannot hold the record. The sequence is still filled in, so the caller learns which
  // record is waiting for room.
  EXPECT_EQ(f.M().ChooseResend(out, 10, size, sequence, nullptr), kResendNoRoom);
  EXPECT_EQ(sequence, 3u);
  EXPECT_EQ(out.position, 0u);
}

// --- Flow window ---------------------------------------------------------------

TEST(LinkRules, FlowWindowAdaptsToLoss) {
  struct Case {
    uint32_t window;
    uint32_t expected;  // datagrams expected for 100 received
    uint32_t after;
  };
  // With 100 of 105 received the window shrinks, from 16 to 14 and from 9 to 8. With 100 of 102 a
  // window of 8 stays, but the check does not count as calm.
  const Case cases[] = {{16, 105, 14}, {9, 105, 8}, {8, 102, 8}, {16, 100, 16}};
  for (const Case& c : cases) {
    Fixture f;
    f.transport.SetFlowWindow(c.window);
    f.transport.AdaptFlowWindow(FlowInput{0, c.expected, 100});
    EXPECT_EQ(f.transport.FlowWindow(), c.after) << c.window << " " << c.expected;
    // A single missing datagram is enough to keep the calm counter at 0.
    EXPECT_EQ(f.transport.FlowCalmCounter(), c.expected == 100 ? 1u : 0u);
  }
  // Thirteen calm checks raise the window by one; few datagrams change nothing.
  Fixture f;
  for (int i = 0; i < 13; ++i) f.transport.AdaptFlowWindow(FlowInput{0, 100, 100});
  EXPECT_EQ(f.transport.FlowWindow(), 17u);
  // Both inputs show losses, 10 of 70 and 100 of 200, and still the window stays at 17.
  f.transport.AdaptFlowWindow(FlowInput{0, 70, 60});
  f.transport.AdaptFlowWindow(FlowInput{1, 200, 100});
  EXPECT_EQ(f.transport.FlowWindow(), 17u);
}

// --- Upkeep and disconnection --------------------------------------------------

TEST(LinkRules, SilenceMakesTheLinkStaleThenArmsTheTimeoutNotice) {
  Fixture f;
  f.M().m_state = Connected;
  f.M().m_connectionTimeout = 75.0f;
  // Steps of 0.5 add up exactly in a float, so the comparisons below hit the limits precisely: the
  // link turns stale at 4.5 seconds, the first step past 4, and the notice appears at 75.5.
  float t = 0.0f;
  while (t < 4.5f) {
    f.M().Update(0.5f);
    t += 0.5f;
    EXPECT_EQ(f.M().m_receiveStale, t > 4.0f) << t;
  }
  while (t < 76.0f) {
    f.M().Update(0.5f);
    t += 0.5f;
    // A version other than 0 marks a notice as waiting to be sent.
    EXPECT_EQ(f.M().m_notice.version != 0, t > 75.0f) << t;
  }
  EXPECT_EQ(f.M().m_notice.version, kProtocolVersion);
  EXPECT_EQ(f.M().m_notice.reason, oStringA("timeout"));
  EXPECT_EQ(f.transport.Counters().disconTmo, 1u);
}

TEST(LinkRules, ConnectOnlyStartsFromARestingDisconnectedMachine) {
  Fixture f;
  f.M().Connect(true);
  EXPECT_FLOAT_EQ(f.M().m_connectTimer, 1.0f);
  // A value that a restart would overwrite, which shows that Connect leaves a running timer alone.
  f.M().m_connectTimer = 1.5f;
  f.M().Connect(true);
  EXPECT_FLOAT_EQ(f.M().m_connectTimer, 1.5f);
  f.M().m_connectTimer = 0.0f;
  // With the timer at rest but the machine no longer Disconnected, Connect must not start it
  // either.
  f.M().m_state = SyncSent;
  f.M().Connect(true);
  EXPECT_FLOAT_EQ(f.M().m_connectTimer, 0.0f);
}

TEST(LinkRules, DisconnectionFailsLettersAndTellsListeners) {
  // A link that is still being set up has to clean up and report just like an established one.
  for (uint32_t state : {uint32_t(Connected), uint32_t(SyncSent)}) {
    Fixture f;
    DisconnectRecorder recorder;
    f.transport.AddDisconnectListener(&recorder);
    f.M().m_state = state;
    // This letter waits in the send queue and the next one is put into a sent record, so
    // Disconnect has to deal with letters in both places.
    LetterRequestHandle queued = f.transport.SendLetter(f.peer, f.Letter_(100, Reliable), 1.0f, 1.0f, 0);
    f.M().Update(0.01f);  // into the send queue
    // OpenSentRecord works on the current send number, so that number is advanced first, as if a
    // datagram were being sent.
    f.M().m_sendSequence = NextSequence(f.M().m_sendSequence);
    {
      oScopedLock<oSpinLock> guard(f.M().m_sentRecordLock);
      f.M().OpenSentRecord().letters.push_back(f.transport.SendLetter(f.peer, f.Letter_(100, Reliable), 1, 1, 0));
    }
    f.M().Disconnect(2, "test");
    EXPECT_EQ(queued.GetState(), kLetterFailed);
    EXPECT_EQ(f.M().SentRecordCount(), 0u);
    EXPECT_EQ(f.M().m_state, Disconnected);
    // Disconnecting also puts the flow window back to 4096.
    EXPECT_EQ(f.M().m_flowWindow, 4096);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].second, 2u);
    EXPECT_TRUE(f.log.Has("disconnected: test"));
    f.M().Disconnect(2, "again");  // already disconnected: nothing
    EXPECT_EQ(recorder.calls.size(), 1u);
    f.transport.RemoveDisconnectListener(&recorder);
  }
}

TEST(LinkRules, SyncAttemptFailsAfterTheRetryLimitAndReportsOnce) {
  NetworkConfig config;
  config.syncResendTime = 3.0f;
  config.syncRetryLimit = 5;
  Fixture f(config);
  std::vector<std::string> events;
  f.transport.SetTelemetrySink(new CapturedTelemetry(&events));
  for (int attempt = 0; attempt < 2; ++attempt) {
    f.M().m_state = SyncSent;
    // All 5 permitted tries are used up, so when the 3 second timer next runs out the attempt
    // fails. 2.9 seconds are too few, 3.1 are enough.
    f.M().m_syncTries = 5;
    f.M().m_syncTimer = 0.0f;
    f.M().Update(2.9f);
    EXPECT_EQ(f.M().m_state, SyncSent);
    f.M().Update(0.2f);
    EXPECT_EQ(f.M().m_state, Disconnected);
  }
  // The log line and the counter follow each failed attempt, while telemetry hears of the first
  // one alone.
  EXPECT_EQ(f.log.Count("Unable to establish connection with SYNC"), 2);
  int reports = 0;
  for (const std::string& e : events) reports += e.rfind("SyncFailed:local=", 0) == 0 ? 1 : 0;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(f.transport.Counters().syncRetry, 2u);
}

// --- Statistics ----------------------------------------------------------------

TEST(LinkRules, StatisticsRunOncePerSecondAndReportAtGrowingIntervals) {
  Fixture f;
  uint32_t runs = 0;
  uint32_t cycle = f.transport.GetFlowInput().cycle;
  // A change of the cycle number shows that the once-a-second work ran during this tick.
  auto tick = [&](float dt) {
    f.transport.TickStatistics(dt);
    if (f.transport.GetFlowInput().cycle != cycle) ++runs;
    cycle = f.transport.GetFlowInput().cycle;
  };
  // 41 quarters make 10.25 seconds. The extra quarter is needed because the work runs after a
  // second has been exceeded, not when it is just reached.
  for (int i = 0; i < 41; ++i) tick(0.25f);
  EXPECT_EQ(runs, 10u);
  runs = 0;
  // A long tick does the work once and keeps the rest of the time, so even a tick of 0 seconds
  // runs it again.
  tick(3.0f);
  EXPECT_EQ(runs, 1u);
  tick(0.0f);
  EXPECT_EQ(runs, 2u);  // catching up

  Fixture g;
  std::vector<std::string> events;
  g.transport.SetTelemetrySink(new CapturedTelemetry(&events));
  std::vector<uint32_t> reportsAt;
  for (uint32_t second = 1; second <= 800; ++second) {
    const size_t before = events.size();
    // Slightly more than a second, so that every tick passes the limit.
    g.transport.TickStatistics(1.0001f);
    if (events.size() != before) reportsAt.push_back(second);
  }
  // The first report comes at about 300 seconds and the second 480 later, at about 780, which is
  // why 800 ticks see two.
  ASSERT_EQ(reportsAt.size(), 2u);
  EXPECT_NEAR(reportsAt[0], 300, 2);
  EXPECT_NEAR(reportsAt[1] - reportsAt[0], 480, 2);
  EXPECT_EQ(events[0].rfind("line:NumResends=0&ConfTmo=0", 0), 0u);
}

// Counts how often the transport advances a series added from outside.
class CountingSeries final : public IStatisticsSeries {
 public:
  void Advance() override { ++advanced; }
  int advanced = 0;
};

TEST(LinkRules, StatisticsAdvanceSeriesTotalsAndTheUpdateRingEachSecond) {
  Fixture f;
  StatisticsSeries* series = f.transport.RegisterSeries("objects");
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(f.transport.RegisterSeries("objects"), series) << "one series per name";
  EXPECT_EQ(f.transport.FindSeries("unknown"), nullptr);
  CountingSeries further;
  f.transport.AddSeries(&further);

  series->rings[0].Add(7, 3);
  // 801 bits round up to 101 bytes, and the ring's second value counts the datagram.
  f.transport.CountSent(f.M(), 8 * 100 + 1);  // 101 bytes
  auto newest = [](const SampleRing64& ring, int k) {
    // The slot is the next one to be written, so the newest sample lies one before it. Adding
    // kSlots first keeps the unsigned value from going below zero when the slot is 0.
    return ring.samples[k][(ring.slot + SampleRing64::kSlots - 1) % SampleRing64::kSlots];
  };
  // The traffic rings advance once a full second has gathered, the rest of
  // the once-a-second work once it has passed.
  for (int i = 0; i < 4; ++i) f.transport.TickStatistics(0.25f);
  EXPECT_EQ(newest(f.transport.SentTotals(), 0), 101u);
  EXPECT_EQ(newest(f.transport.SentTotals(), 1), 1u);
  // Four quarters are exactly one second, which is enough for the traffic rings but not yet for
  // the series. The fifth tick goes past it.
  EXPECT_EQ(further.advanced, 0);
  f.transport.TickStatistics(0.25f);
  EXPECT_EQ(further.advanced, 1);
  EXPECT_EQ(newest(series->rings[0], 0), 7u);
  EXPECT_EQ(newest(series->rings[0], 1), 3u);
  const SampleRing64& sent = f.transport.SentTotals();
  // Five ticks counted, the closing one with its second value set to 1.
  EXPECT_EQ(newest(f.transport.UpdateRing(), 0), 5u);
  EXPECT_EQ(newest(f.transport.UpdateRing(), 1), 1u);

  // Forced ticks advance the traffic rings every time; removed series rest.
  f.transport.RemoveSeries(&further);
  f.transport.SetForceTick(true);
  // `sent` is a reference, so its slot moves with the ring; the old value has to be copied here.
  // The two ticks below add up to just 0.2 seconds, yet each moves the ring.
  const uint32_t slot = sent.slot;
  f.transport.TickStatistics(0.1f);
  f.transport.TickStatistics(0.1f);
  EXPECT_EQ(sent.slot, (slot + 2) % SampleRing64::kSlots);
  EXPECT_EQ(further.advanced, 1);
}

// --- Packing ---------------------------------------------------------------------

TEST(LinkRules, ADisconnectedMachineGetsOneSyncAndANoticeWinsOverLetters) {
  Fixture f;
  // Queued before there is a link, so it must stay behind while the SYNC goes out. Letters of
  // class 8 appear as T8 in the packing text.
  f.transport.SendLetter(f.peer, f.Letter_(100, Unreliable), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  oStringA text;
  const uint32_t before = f.M().m_sendSequence;
  ASSERT_GT(f.Pack(&text), 0u);
  EXPECT_EQ(f.M().m_state, SyncSent);
  EXPECT_EQ(f.M().m_sendSequence, NextSequence(before));
  EXPECT_EQ(f.M().m_syncTries, 1u);
  // The text must start with SYNC, and it must describe our own version, which rules out the
  // "incompatible" form.
  EXPECT_EQ(std::string(text.Text()).find("SYNC"), 0u);
  EXPECT_EQ(std::string(text.Text()).find("incompatible"), std::string::npos) << text.Text();
  EXPECT_EQ(std::string(text.Text()).find("T8"), std::string::npos);

  f.M().m_state = Connected;
  f.M().SetDisconnectNotice(4, "bye");
  // Packing the notice also ends the link and clears the notice, so it goes out once.
  ASSERT_GT(f.Pack(), 0u);
  EXPECT_EQ(f.M().m_state, Disconnected);
  EXPECT_EQ(f.M().m_notice.version, 0u);
}

TEST(LinkRules, ReliableGateLowFlowAndSequenceWrap) {
  Fixture f;
  f.M().m_state = Connected;
  f.M().m_ackHighWater = 65530;
  // Five numbers are unacknowledged, which leaves the gate for reliable letters open.
  f.M().m_sendSequence = 65535;
  for (int i = 0; i < 2; ++i) f.transport.SendLetter(f.peer, f.Letter_(100, Reliable), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  oStringA text;
  ASSERT_GT(f.Pack(&text), 0u);
  EXPECT_EQ(f.M().m_sendSequence, 1u) << "65535 is followed by 1";
  EXPECT_NE(std::string(text.Text()).find("SEQ0001|T8"), std::string::npos) << text.Text();

  // Eleven unacknowledged numbers close the gate.
  f.M().m_ackHighWater = 65526;  // 65526 .. 1 is 10 numbers
  f.transport.SendLetter(f.peer, f.Letter_(100, Reliable), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  // One lower makes the numbers from 65526 to 1 eleven, one more than the gate lets through.
  f.M().m_ackHighWater = 65525;
  text = oStringA();
  f.M().m_schedulingValue = 0.5f;
  f.Pack(&text);
  EXPECT_EQ(std::string(text.Text()).find("T8"), std::string::npos) << text.Text();
  f.M().m_ackHighWater = 65526;  // the closed gate's lone SEQ is taken back
  // The packing above used up a number even without a letter. Going back to 1 restores ten open
  // numbers, so the waiting letter can leave.
  f.M().m_sendSequence = 1;
  text = oStringA();
  f.Pack(&text);
  EXPECT_NE(std::string(text.Text()).find("T8"), std::string::npos) << text.Text();

  // Below 256 bytes of window nothing comes from the queue, only a SEQ.
  f.transport.SendLetter(f.peer, f.Letter_(100, Unreliable), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  // Far below the limit of 256 bytes. The letter queued here is unreliable, so it is the window
  // and not the reliable gate that holds it back.
  f.M().m_flowWindow = 100;
  f.M().m_schedulingValue = 3.0f;
  text = oStringA();
  ASSERT_GT(f.Pack(&text), 0u);
  EXPECT_EQ(std::string(text.Text()).find("T8"), std::string::npos) << text.Text();
  EXPECT_NE(std::string(text.Text()).find("SEQ"), std::string::npos) << text.Text();
}

// A provider whose letters are wanted only while `wanted` is set; it counts
// how often it is asked.
class WantedProvider final : public RateProvider {
 public:
  WantedProvider(bool* wanted, int* asked) : wanted_(wanted), asked_(asked) {}
  bool StillWanted(const Machine&) const override {
    ++*asked_;
    return *wanted_;
  }
  // A clone shares both pointers, so questions put to a copy are counted in the same place and
  // follow the same flag.
  RateProvider* Clone() const override { return new WantedProvider(wanted_, asked_); }

 private:
  bool* wanted_;
  int* asked_;
};

TEST(LinkRules, ALetterNoLongerWantedIsCancelledUnsentAndTheCheckIsAskedOnce) {
  Fixture f;
  f.M().m_state = Connected;
  bool wanted = false;
  int asked = 0;
  const WantedProvider provider(&wanted, &asked);
  // One letter with a provider that refuses and one without any: the refusal must not stop the
  // second from going out in the same datagram.
  LetterRequestHandle dropped = f.transport.SendLetter(f.peer, f.Letter_(100, Reliable), 1.0f, 1.0f, 0, &provider);
  LetterRequestHandle kept = f.transport.SendLetter(f.peer, f.Letter_(120, Unreliable), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  oStringA text;
  ASSERT_GT(f.Pack(&text), 0u);
  EXPECT_EQ(dropped.GetState(), kLetterCancelled);
  // An unreliable letter is finished as soon as it is packed, since no acknowledgement is awaited.
  EXPECT_EQ(kept.GetState(), kLetterDone);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f.M().m_sentRecords.size(), 0u) << "nothing reliable went out: " << text.Text();

  // A wanted letter too large for any datagram stays queued; it is not asked
  // again.
  wanted = true;
  asked = 0;
  // 11800 bits are more than the 1500 * 8 - 224 = 11776 a datagram has room for, and the letter
  // may not be cut. It therefore stays pending through both packings, and the one answer is kept
  // between them.
  LetterRequestHandle big = f.transport.SendLetter(f.peer, f.Letter_(11800, Reliable, false), 1.0f, 1.0f, 0, &provider);
  f.M().Update(0.01f);
  f.Pack();
  f.Pack();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(big.GetState(), kLetterPending);
}

TEST(LinkRules, LargeReliableLettersAreFragmentedOnlyWhenTheyCannotWait) {
  struct Case {
    uint32_t bits;
    bool fragmented;
  };
  for (const Case& c : {Case{5000, true}, Case{4000, false}}) {
    NetworkConfig config;
    // 2688 bits, an MTU of 336 bytes.
    config.mtu = (2000 + 224 + 64 + 400) / 8;  // about 2000 bits of room
    Fixture f(config);
    f.M().m_state = Connected;
    f.M().m_ackUrgency = 0.0f;
    // 5000 bits are cut up, while 4000, also more than the room, are left whole in this packing.
    f.transport.SendLetter(f.peer, f.Letter_(c.bits, Reliable), 1.0f, 1.0f, 0);
    f.M().Update(0.01f);
    oStringA text;
    f.Pack(&text);
    EXPECT_EQ(f.M().m_reliableFragments > 0 || f.log.Has("FragR"), c.fragmented) << text.Text();
    EXPECT_EQ(std::string(text.Text()).find("FragR") != std::string::npos, c.fragmented) << text.Text();
  }
}

TEST(LinkRules, EmptyParcelsDisconnectOnlyTheirOwnMachine) {
  Fixture f;
  MachineHandle other = f.transport.FindOrCreateMachine(Address{0x0A000003u, 4000});
  f.M().m_state = Connected;
  other->m_state = Connected;
  // A letter too large for any datagram that may not be cut: nothing packs.
  f.transport.SendLetter(f.peer, f.Letter_(11900, Unreliable, false), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  // Twenty empty parcels are tolerated; the one packed further down is the twenty-first and
  // disconnects the machine.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(f.Pack(), 0u);
  EXPECT_EQ(f.M().m_state, Connected);
  // Another machine's parcels neither count nor suffer.
  uint32_t otherWords[DatagramComms::kDatagramBytes / 4 + 1];
  // An urgent acknowledgement gives this machine something to send although its queue is empty.
  other->m_ackUrgency = 1.0f;
  EXPECT_GT(PacketWriter(*other.Get(), otherWords, DatagramComms::kDatagramBytes * 8, nullptr), 0u);
  EXPECT_EQ(f.Pack(), 0u);
  EXPECT_EQ(f.M().m_state, Disconnected);
  EXPECT_TRUE(f.log.Has("Letter Packing is broken: avoid infinite loop"));
  EXPECT_EQ(other->m_state, Connected);
  // The count is kept for each machine, so the neighbour's empty parcels leave this one at 0.
  EXPECT_EQ(other->m_emptyParcels, 0u);
}

// --- Fragments -------------------------------------------------------------------

TEST(LinkRules, FragmentSizesSerialsAndClasses) {
  Fixture f;
  f.M().m_state = Connected;
  // Overhead 3w + 126: with room 1000 the slice is 832 bits when w is 4.
  ASSERT_EQ(f.transport.LetterIdWidth(), 4u);
  struct Case {
    uint32_t bits;
    LetterKind kind;
    const char* fragmentClass;
  };
  // An unreliable letter changes to reliable fragments at 65000 bits, since losing one of its many
  // parts would lose it all. A Certain letter uses them at any size, here 20000.
  const Case cases[] = {{64999, Unreliable, "FragU"}, {65000, Unreliable, "FragR"}, {20000, Certain, "FragR"}};
  uint32_t serial = f.M().m_fragmentSerial;
  for (const Case& c : cases) {
    LetterRequestHandle handle = f.transport.QueueInternalLetter(f.M(), f.Letter_(c.bits, c.kind), 1, 1, 0);
    auto& queue = f.M().m_sendQueue;
    // Takes the letter out of the queue by hand, as packing would have done, because
    // FragmentLetter expects it to be out already.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (*it == handle.Get()) {
        queue.erase(it);
        break;
      }
    }
    // Erasing from the middle breaks the heap. The arguments are swapped because the standard heap
    // keeps its greatest element in front, and here that has to be the letter that goes first.
    std::make_heap(queue.begin(), queue.end(),
                   [](const QueuedLetter* a, const QueuedLetter* b) { return QueuedLetterBefore(*b, *a); });
    const size_t before = queue.size();
    f.M().FragmentLetter(handle.Get(), 1.0f, 1.0f, 1000);
    ASSERT_GT(queue.size(), before);
    // The first fragment carries an 832-bit slice.
    bool firstSeen = false;
    // The queue still holds the fragments of the earlier cases, so those with another serial are
    // skipped.
    for (QueuedLetter* q : queue) {
      // The reader takes a pointer to writable words, but nothing is written through it here.
      LetterReader reader(f.transport, const_cast<uint32_t*>(q->GetLetter()->Words()), q->GetLetter()->SizeInBits(),
                          nullptr, nullptr, oTime());
      // Describe starts after the letter id, so its 4 bits are read first.
      const uint32_t id = reader.SetPendingWidth(4).ReadUInt32();
      const oStringA text = f.transport.GetLetterClass(id)->Describe(reader);
      if (std::string(text.Text()).find(oStringA::FromFormat("serial=%04x", serial).Text()) == std::string::npos) {
        continue;
      }
      EXPECT_EQ(std::string(text.Text()).find(c.fragmentClass), 0u) << text.Text();
      if (std::string(text.Text()).find("part=0 ") != std::string::npos) {
        firstSeen = true;
        EXPECT_NE(std::string(text.Text()).find("size=832bits"), std::string::npos) << text.Text();
      }
    }
    EXPECT_TRUE(firstSeen);
    // All fragments of a letter share one serial, so a whole letter uses up one.
    EXPECT_EQ(f.M().m_fragmentSerial, serial + 1);
    ++serial;
  }
}

TEST(LinkRules, ALetterNeedingMoreThan256FragmentsFails) {
  NetworkConfig config;
  config.mtu = 576;
  Fixture f(config);
  // The same sum as FragmentLetter makes for the room passed below: 138 bits of overhead taken
  // off, then rounded down to whole words. 257 slices are one more than the part number's 8 bits
  // can tell apart.
  const uint32_t slice = ((f.M().DatagramCapacity() - 128) - 138) & ~31u;
  LetterRequestHandle handle = f.transport.QueueInternalLetter(f.M(), f.Letter_(slice * 257, Certain), 1, 1, 0);
  f.M().m_sendQueue.clear();  // the queue's reference passes to FragmentLetter
  f.M().FragmentLetter(handle.Get(), 1.0f, 1.0f, f.M().DatagramCapacity() - 128);
  EXPECT_EQ(handle.GetState(), kLetterFailed);
  // The letter is refused as a whole; no fragments are left queued from a partial attempt.
  EXPECT_TRUE(f.M().m_sendQueue.empty());
  EXPECT_TRUE(f.log.Has("needs more than 256 fragments"));
}

TEST(LinkRules, CompressionKeepsTheChecksumOfTheLetter) {
  uint32_t crc[2] = {0, 0};
  // The same letter is fragmented with and without compression. The checksum is made over the
  // letter before it is compressed, so both runs must give one value.
  for (bool compression : {false, true}) {
    NetworkConfig config;
    config.compression = compression;
    Fixture f(config);
    LetterRequestHandle handle = f.transport.QueueInternalLetter(f.M(), f.Letter_(30000, Reliable), 1, 1, 0);
    f.M().m_sendQueue.clear();
    f.M().FragmentLetter(handle.Get(), 1.0f, 1.0f, 4000);
    QueuedLetter* first = f.M().m_sendQueue.front();
    LetterReader reader(f.transport, const_cast<uint32_t*>(first->GetLetter()->Words()),
                        first->GetLetter()->SizeInBits(), nullptr, nullptr, oTime());
    reader.SetPendingWidth(4).ReadUInt32();
    // 8 bits of part number and 2 flags. The slice follows, and the checksum comes right after it.
    reader.SetPendingWidth(10).ReadUInt32();
    oBitField bits;
    reader.ReadBitField(bits);
    crc[compression ? 1 : 0] = reader.SetPendingWidth(16).ReadUInt32();
    EXPECT_EQ(f.log.Has("Compress "), compression);
  }
  EXPECT_EQ(crc[0], crc[1]);
}

TEST(LinkRules, ReassemblyIgnoresRepeatsAndIsBounded) {
  oBitField part;
  ASSERT_TRUE(part.Resize(64));
  // The last argument caps the letter at 100 bits. One part of 64 fits, and a second would bring
  // it to 128.
  FragmentReassembler r(1, true, false, 100);
  EXPECT_EQ(r.AddPart(1, true, part), FragmentReassembler::kWaiting);
  EXPECT_EQ(r.AddPart(1, true, part), FragmentReassembler::kWaiting);  // repeated
  // A repeated part must not count, or two copies of one part could pass for a complete letter.
  EXPECT_EQ(r.Received(), 1u);
  // The cap is checked before completeness: this part would have finished the letter.
  EXPECT_EQ(r.AddPart(0, false, part), FragmentReassembler::kTooLarge);  // 128 bits > 100

  FragmentReassembler ok(2, true, false, 1000);
  // The last part arrives first. It tells how many parts there are, and the letter is complete
  // once part 0 fills the gap.
  EXPECT_EQ(ok.AddPart(1, true, part), FragmentReassembler::kWaiting);
  EXPECT_EQ(ok.AddPart(0, false, part), FragmentReassembler::kComplete);

  // Inflation stops at the cap.
  std::vector<uint8_t> plain(5000, 'x');
  std::vector<uint8_t> packed;
  ASSERT_TRUE(DeflateBytes(plain.data(), 5000, packed));
  std::vector<uint8_t> out;
  EXPECT_TRUE(InflateBytes(packed.data(), static_cast<uint32_t>(packed.size()), 5000, out));
  EXPECT_EQ(out, plain);
  // One byte below the real size. Inflation fails instead of handing over a shortened result.
  EXPECT_FALSE(InflateBytes(packed.data(), static_cast<uint32_t>(packed.size()), 4999, out));
  // Plain text is not a deflate stream and must be refused too.
  EXPECT_FALSE(InflateBytes(plain.data(), 100, 5000, out));
  // Compressed data cut short never pass as a whole letter.
  EXPECT_FALSE(InflateBytes(packed.data(), static_cast<uint32_t>(packed.size()) - 2, 5000, out));

  Fixture f;
  f.M().m_state = Connected;
  for (uint32_t i = 0; i < Machine::kMaxReassemblers; ++i)
    ASSERT_NE(f.M().FindOrCreateReassembler(i, false, false), nullptr);
  // At the limit a new serial gets nothing, while the next line shows that serials already known
  // are still found.
  EXPECT_EQ(f.M().FindOrCreateReassembler(999, false, false), nullptr);
  EXPECT_NE(f.M().FindOrCreateReassembler(3, false, false), nullptr);  // an existing one
  // Unreliable ones go after more than 20 datagrams; reliable ones stay.
  for (int i = 0; i < 21; ++i) f.M().AgeReassemblers();
  // All were made alike, yet these 21 calls remove just one, the one the log line names.
  EXPECT_EQ(f.M().ReassemblerCount(), Machine::kMaxReassemblers - 1);
  EXPECT_TRUE(f.log.Has("Discard old FragU packet: 00000000: 0/0"));
  // The reassemblers belong to the link, so ending it drops those still waiting.
  f.M().Disconnect(1, "x");
  EXPECT_EQ(f.M().ReassemblerCount(), 0u);
}

// --- MTU discovery ---------------------------------------------------------------

TEST(LinkRules, MtuProberNarrowsAroundTheEchoes) {
  Fixture f;
  MtuProber& p = f.transport.Prober();
  p.Start();
  EXPECT_EQ(p.Next(), 1500u);
  // The echo of 1244 ends the first round, and the later, smaller echo cannot lower the best size.
  p.OnReply(1244);
  p.OnReply(988);  // smaller: only counted
  EXPECT_EQ(p.Echoes(), 2u);
  EXPECT_EQ(p.BestSize(), 1244u);
  EXPECT_EQ(p.Step(), 64u);
  // The next round starts one new step below the size that went unanswered: 1500 - 64 = 1436.
  EXPECT_EQ(p.Next(), 1436u);
  EXPECT_EQ(p.LowerBound(), 1244u);
  p.OnReply(1372);
  EXPECT_EQ(p.Step(), 16u);
  // The same again, 1436 - 16 = 1420. Its neighbour 1404 is then echoed, and with no finer step
  // left that size is established.
  EXPECT_EQ(p.Next(), 1420u);
  p.OnReply(1404);
  EXPECT_EQ(p.State(), 2u);
  EXPECT_EQ(f.transport.EstablishedMtu(), 1404u);
  EXPECT_TRUE(f.log.Has("Established MTU=1404"));

  Fixture g;
  std::vector<std::string> events;
  g.transport.SetTelemetrySink(new CapturedTelemetry(&events));
  g.transport.Prober().Start();
  // An echo of the very first size leaves nothing to narrow, so it is established at once.
  g.transport.Prober().OnReply(1500);
  EXPECT_EQ(g.transport.EstablishedMtu(), 1500u);
  EXPECT_TRUE(events.empty());  // 1500 with no up-rate is not reported

  // Two silent series establish 576.
  Fixture h;
  h.transport.Prober().Start();
  // Ten seconds without an echo, enough for both series to run out.
  for (int i = 0; i < 100; ++i) h.transport.Prober().Update(0.1f);
  EXPECT_EQ(h.transport.EstablishedMtu(), 576u);
}

// --- Handshake letters -------------------------------------------------------------

std::vector<uint8_t> SyncDatagram(uint32_t n, uint32_t m, const Address& source, const std::string& text,
                                  const Transport& transport) {
  // The SYNC letter is written with a 16-bit letter id, since the two sides have not yet agreed on
  // a shorter one.
  DatagramBuilder b(16);
  // The order follows the letter's layout. 0x42960000 is the float 75.0, the connection timeout.
  // The text's length has 5 bits, so a text may have at most 31 characters.
  std::vector<std::pair<uint32_t, uint32_t>> fields = {
      {kProtocolVersion, 16},    {n, 16}, {m, 16},           {3, 4},
      {0x42960000u, 32},         {0, 1},  {source.ipv4, 32}, {source.port, 16},
      {uint32_t(text.size()), 5}};
  // Cast to unsigned first, so that a character above 127 is not sign-extended into a wider value.
  for (char c : text) fields.emplace_back(uint8_t(c), 8);
  fields.insert(fields.end(), {{0x7F000001u, 32}, {1234, 16}, {0, 32}, {0, 1}});
  b.Letter(0, fields);
  PacketCipher cipher;  // the form without a link key
  return b.Finish(0, 1, &cipher, transport.PassPhrase());
}

TEST(LinkRules, NoticeTextsCarryTheirCode) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  // The leading digit is the code if text follows it: "4blocked" gives 4 and "7x" gives 7. A
  // leading 1 is reported as 2. A digit on its own or a text without one gives 0.
  const Case cases[] = {{"4blocked", 4}, {"1version", 2}, {"7x", 7}, {"4", 0}, {"xx", 0}};
  for (const Case& c : cases) {
    Fixture f;
    DisconnectRecorder recorder;
    f.transport.AddDisconnectListener(&recorder);
    f.M().m_state = Connected;
    // Both sequence numbers are 0, which makes this SYNC a request to disconnect, with the reason
    // where the name would be.
    Deliver(f.transport, f.M().m_address, SyncDatagram(0, 0, Address(), c.text, f.transport));
    ASSERT_EQ(recorder.calls.size(), 1u) << c.text;
    EXPECT_EQ(recorder.calls[0].second, c.code) << c.text;
    EXPECT_TRUE(f.log.Has(std::string("requested:") + c.text));
    f.transport.RemoveDisconnectListener(&recorder);
  }
}

TEST(LinkRules, SyncFromASourceAddressCreatesThatMachineWithinACap) {
  Fixture f;
  const Address udp{0x0A000009u, 5000};
  // The datagram comes from one address and names another as its source. The record is made for
  // the named one, and none for the address it came from.
  Deliver(f.transport, udp, SyncDatagram(100, 0, Address{0x0A000010u, 6000}, "peer", f.transport));
  MachineHandle created = f.transport.FindMachine(Address{0x0A000010u, 6000});
  ASSERT_TRUE(created);
  EXPECT_FALSE(f.transport.HasMachine(udp));
  EXPECT_EQ(created->m_state, SyncRecieved);
  // The first number of the SYNC is where counting the peer's datagrams starts.
  EXPECT_EQ(created->m_peerLastInOrder, 100);
  EXPECT_EQ(created->m_name, oStringA("peer"));
  // Forged SYNCs naming ever new sources stop creating records at 64.
  for (uint32_t i = 1; i < 70; ++i) {
    Deliver(f.transport, Address{0x0B000000u + i, 5000},
            SyncDatagram(100, 0, Address{0x0C000000u + i, 6000}, "x", f.transport));
  }
  EXPECT_EQ(f.transport.UnconnectedSyncMachines(), 64u);
  EXPECT_FALSE(f.transport.HasMachine(Address{0x0C000000u + 69, 6000}));
  EXPECT_TRUE(f.log.Has("unconnected machines already"));
}

TEST(LinkRules, SyncRepeatWhileConnectedIsIgnoredAndANewNumberResets) {
  NetworkConfig config;
  config.verbosity = 1;
  Fixture f(config);
  f.M().m_state = Connected;
  // Notes 100 as the number this link was set up with, which is how a late copy of the same SYNC
  // is recognised.
  f.transport.RegisterFingerprint(f.M(), 100, 200);
  Deliver(f.transport, f.M().m_address, SyncDatagram(100, 0, Address(), "p", f.transport));
  EXPECT_EQ(f.M().m_state, Connected);
  EXPECT_TRUE(f.log.Has("Ignore sync repeat after connected"));
  // 300 is not the number on record, so the peer must have started afresh and the handshake begins
  // again.
  Deliver(f.transport, f.M().m_address, SyncDatagram(300, 0, Address(), "p", f.transport));
  EXPECT_EQ(f.M().m_state, SyncRecieved);
  EXPECT_TRUE(f.log.Has("Hard connection reset while connected"));
}

TEST(LinkRules, SyncNameIsCutToTwentyCharacters) {
  Fixture f;
  f.M().m_notice.version = kProtocolVersion;
  f.M().m_notice.code = 1;
  // The code's digit goes in front of the reason and counts towards the 20 characters, so 19
  // letters remain, a to s. The commas in the expected text make sure that nothing follows them.
  f.M().m_notice.reason = "abcdefghijklmnopqrstuvwxyz";
  f.M().m_state = Connected;
  LetterRef notice = WriteSyncLetter(f.M());
  LetterReader reader(f.transport, const_cast<uint32_t*>(notice->Words()), notice->SizeInBits(), nullptr, nullptr,
                      oTime());
  // The letter begins with its 16-bit id, which has to be skipped before Describe.
  reader.SetPendingWidth(16).ReadUInt32();
  const oStringA text = f.transport.GetLetterClass(0)->Describe(reader);
  EXPECT_NE(std::string(text.Text()).find(",1abcdefghijklmnopqrs,"), std::string::npos) << text.Text();
}

}  // namespace
}  // namespace oNet2::test

namespace oNet2::test {
namespace {

TEST(LinkRules, AServerTakesAnMtuReplyOnlyWhenAPathCouldCarryIt) {
  for (uint32_t size : {1400u, 100u}) {
    Fixture f;
    f.transport.SetServerMode(true);
    f.M().m_state = Connected;
    // The state a finished handshake would leave behind. With 50 as the last number in order, the
    // 51 sent below is the next one expected.
    f.M().m_peerLetterIdWidth = f.transport.LetterIdWidth();
    f.M().m_peerLastInOrder = 50;
    f.transport.RegisterFingerprint(f.M(), 7, 9);
    DatagramBuilder b(f.transport.LetterIdWidth());
    // A datagram with its sequence number first and the reply after it.
    b.Letter(2, {{51, 16}}).Letter(7, {{size, 16}});
    PacketCipher cipher;
    Deliver(f.transport, f.M().m_address, b.Finish(f.M().m_fingerprintIn, 3, &cipher, f.transport.PassPhrase()));
    // A reply of 1400 is taken, while one of 100 leaves the MTU at 1500.
    EXPECT_EQ(f.M().m_mtu, size == 1400 ? 1400 : 1500) << size;
    // A machine whose MTU leaves no room gets no datagram at all.
    f.M().m_mtu = 20;
    // Without a pressing acknowledgement an empty result would prove nothing, as there might be
    // nothing to send.
    f.M().m_ackUrgency = 1.0f;
    EXPECT_EQ(f.Pack(), 0u);
  }
}

}  // namespace
}  // namespace oNet2::test

namespace oNet2::test {
namespace {

// A source with a few letters for its machine, written when asked.
class ListSource final : public LetterRequest {
 public:
  ListSource(Transport& transport, Fixture& fixture) : LetterRequest(transport), fixture_(fixture) {}
  // Queues one letter of 200 bits per call and records the room it was offered. Once none are left
  // it resets its schedule for the machine, so that packing stops asking.
  void WriteLetters(Machine& machine, uint32_t space, uint32_t maxLetterBits, float, float) override {
    ++calls;
    lastSpace = space;
    lastMax = maxLetterBits;
    if (left > 0) {
      --left;
      GetTransport().QueueInternalLetter(machine, fixture_.Letter_(200, Reliable), 1.0f, 1.0f, 0);
    }
    if (left == 0) ResetForMachine(machine);
  }
  int left = 3;
  int calls = 0;
  uint32_t lastSpace = 0;
  uint32_t lastMax = 0;

 private:
  Fixture& fixture_;
};

TEST(LinkRules, RequestSourcesWriteTheirLettersWhileTheDatagramIsPacked) {
  Fixture f;
  f.M().m_state = Connected;
  ListSource source(f.transport, f);
  PerMachineSchedule* schedule = source.ScheduleFor(f.M());
  schedule->SetLevel(1);
  schedule->SetUrgency(0.5f);
  schedule->RaisePending(1.0f);  // becomes due on the next advance
  f.transport.Schedules().Advance(0.01f);
  // Choosing the request comes before packing, because Pack works with the choice stored in the
  // machine.
  ASSERT_TRUE(f.M().ComputeSchedulingValue());
  ASSERT_EQ(f.M().m_chosenRequest, schedule);
  oStringA text;
  ASSERT_GT(f.Pack(&text), 0u);
  // The class records letters it receives, and packing alone must not look like receiving.
  EXPECT_EQ(f.letters->handled.size(), 0u);
  EXPECT_EQ(source.left, 0);
  EXPECT_EQ(std::string(text.Text()).find("SEQ"), 0u) << text.Text();
  size_t count = 0;
  // Moving on by one after each hit counts all three letters, which shows that the source was
  // asked repeatedly for one datagram.
  for (size_t at = 0; (at = std::string(text.Text()).find("T8", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 3u) << text.Text();
  // 12000 - 224 = 11776 bits. The source may write letters of up to 277 bits less, 11499.
  const uint32_t budget = 1500 * 8 - 224;
  EXPECT_EQ(source.lastMax, budget - 277);
  // The space offered shrinks as the datagram fills, so at the last call it is below the full
  // budget.
  EXPECT_LT(source.lastSpace, budget);
}

}  // namespace
}  // namespace oNet2::test

namespace oNet2::test {
namespace {

TEST(LinkRules, AnMtuProbeTravelsAloneAndDatagramsArePaddedAndChecked) {
  Fixture f;
  f.M().m_state = Connected;
  f.M().m_ackUrgency = 1.0f;
  // The probe has to be alone in its datagram, since its size is what is being tested. It stays
  // out of the first packing and makes up the second by itself.
  f.transport.SendLetter(f.peer, WriteMtuTestLetter(f.transport, f.peer.Get(), 700), 1.0f, 1.0f, 1);
  // 13 bits do not end on a byte, so the parcel needs padding.
  f.transport.SendLetter(f.peer, f.Letter_(13, Unreliable), 1.0f, 1.0f, 0);
  f.M().Update(0.01f);
  oStringA text;
  ASSERT_GT(f.Pack(&text), 0u);
  EXPECT_EQ(std::string(text.Text()).find("MtuTest"), std::string::npos) << text.Text();
  text = oStringA();
  const uint32_t bits = f.Pack(&text);
  ASSERT_GT(bits, 0u);
  EXPECT_EQ(std::string(text.Text()).rfind("MtuTest700|[L=", 0), 0u) << text.Text();
  // Every datagram is whole bytes, its checksum over the padded parcel.
  text = oStringA();
  const uint32_t third = f.Pack(&text);
  ASSERT_GT(third, 0u);
  EXPECT_EQ(third % 8, 0u);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(f.words);
  // The checksum is in the first two bytes, low byte first, and covers everything from byte 8 to
  // the end, padding included.
  EXPECT_EQ(ParcelChecksum(bytes + 8, third / 8 - 8), static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
  EXPECT_NE(std::string(text.Text()).find("T8"), std::string::npos) << text.Text();
}

TEST(LinkRules, LinkSummaryCoversConnectedPeersOnly) {
  Fixture f;
  MachineHandle other = f.transport.FindOrCreateMachine(Address{0x0A000003u, 4000});
  f.M().m_state = Connected;
  f.M().m_srtt = 0.2f;
  f.M().m_dueLetterCount = 3;
  other->m_state = Connected;
  // One very slow link must not swamp the average: (0.2 + 8) / 2 = 4.1.
  other->m_srtt = 20.0f;  // counted as 8
  other->m_dueLetterCount = 1;
  // Never connected, so it must not show in the count or pull the mean down.
  MachineHandle idle = f.transport.FindOrCreateMachine(Address{0x0A000004u, 4000});
  const LinkSummary summary = f.transport.GetLinkSummary();
  EXPECT_EQ(summary.connected, 2u);
  EXPECT_EQ(summary.dueLettersSum, 4u);
  EXPECT_EQ(summary.dueLettersMax, 3u);
  EXPECT_NEAR(summary.meanRoundTrip, 4.1f, 1e-5f);
}

}  // namespace
}  // namespace oNet2::test
