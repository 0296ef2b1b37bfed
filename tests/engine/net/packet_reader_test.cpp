#include "engine/net/packet_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/fragment_reassembler.h"
#include "engine/net/transport_letters.h"
#include "net_test_support.h"
#include "src/core/text/checksum.h"
#include "src/core/text/hex.h"

namespace oNet2 {
namespace {

using test::CapturedLog;
using test::CapturedTelemetry;
using test::DatagramBuilder;
using test::Deliver;
using test::RecordingLetterClass;
using test::StatusLetterClass;
using test::WindowLetterClass;

const Address kPeer = MakeAddress(127, 0, 0, 2, 4100);
const Address kStranger = MakeAddress(127, 0, 0, 3, 4200);

class PacketReaderTest : public ::testing::Test {
 protected:
  PacketReaderTest()
      : transport(Config()),
        status(transport, 8),
        reliable(transport, 9, Reliable),
        certain(transport, 10, Certain),
        ordered(transport, 11, Ordered),
        unreliable(transport, 12, Unreliable),
        window(transport, 13) {
    transport.SetLogSink(&log);
    transport.SetTelemetrySink(new CapturedTelemetry(&events));
    peer = transport.FindOrCreateMachine(kPeer);
    peer->m_state = Connected;
    peer->m_peerLetterIdWidth = transport.LetterIdWidth();
    transport.RegisterFingerprint(*peer.Get(), 0x1111, 0x2222);
  }
  static NetworkConfig Config() {
    NetworkConfig config;
    config.verbosity = 2;
    return config;
  }
  DatagramBuilder Builder(bool sentinels = false) { return DatagramBuilder(transport.LetterIdWidth(), sentinels); }
  std::vector<uint8_t> Finish(DatagramBuilder& builder, bool corrupt = false) {
    return builder.Finish(peer->m_fingerprintIn, 77, &peer->m_cipher, transport.PassPhrase(), corrupt);
  }
  bool HasEvent(const std::string& text) const {
    for (const std::string& event : events) {
      if (event.find(text) != std::string::npos) return true;
    }
    return false;
  }

  CapturedLog log;
  std::vector<std::string> events;
  Transport transport;
  StatusLetterClass status;
  RecordingLetterClass reliable, certain, ordered, unreliable;
  WindowLetterClass window;
  MachineHandle peer;
};

TEST_F(PacketReaderTest, ChecksumIsTheSeededTableCrc) {
  uint8_t bytes[300];
  for (uint32_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t length : {0u, 1u, 7u, 64u, 300u}) {
    EXPECT_EQ(ParcelChecksum(bytes, length), static_cast<uint16_t>(Crc32Update(bytes, length, 0x1337)));
  }
}

TEST_F(PacketReaderTest, SevenBytesAreAShortPacketAndEightAnEmptyParcel) {
  const std::vector<uint8_t> seven(7, 0);
  Deliver(transport, kStranger, seven);
  EXPECT_TRUE(log.Has("packet of just 56 bits from 127.0.0.3:4200 "));
  // Counted and dropped: no record, no link and no answer for its source.
  EXPECT_EQ(transport.BadDatagrams().CountFor(kStranger, BadDatagramReason::kShortPacket), 1u);
  EXPECT_FALSE(transport.HasMachine(kStranger));
  EXPECT_EQ(transport.FindLink(kStranger), nullptr);
  // From a connected peer's own address (anyone can forge one) it leaves
  // the peer's link alone.
  Deliver(transport, kPeer, std::vector<uint8_t>(1, 0));
  EXPECT_EQ(peer->m_notice.version, 0u);
  EXPECT_EQ(peer->m_state, Connected);
  EXPECT_EQ(transport.BadDatagrams().Total(BadDatagramReason::kShortPacket), 2u);

  peer->m_timeSinceReceive = 9.0f;
  DatagramBuilder builder = Builder();
  Deliver(transport, kPeer, Finish(builder));
  EXPECT_EQ(peer->m_packets.received, 1u);
  EXPECT_EQ(peer->m_timeSinceReceive, 0.0f);
  EXPECT_EQ(transport.Counters().datagramsReceived, 1u);
  EXPECT_TRUE(unreliable.handled.empty());
  EXPECT_EQ(transport.Counters().letRdBrk, 0u);
}

TEST_F(PacketReaderTest, BlockListRefusesMatchingPrefixes) {
  struct Case {
    const char* entry;
    int32_t prefix;
    Address from;
    bool blocked;
  } cases[] = {
      {"127.0.0.0", 8, MakeAddress(127, 9, 9, 9, 1), true},  {"127.0.0.0", 24, MakeAddress(127, 0, 1, 9, 1), false},
      {"127.0.0.2", 32, MakeAddress(127, 0, 0, 2, 1), true}, {"127.0.0.2", 32, MakeAddress(127, 0, 0, 4, 1), false},
      {"10.0.0.0", 0, MakeAddress(127, 0, 0, 4, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + "/" + std::to_string(c.prefix));
    NetworkConfig config;
    NetworkBlockEntry entry;
    Address parsed;
    ASSERT_TRUE(ParseAddress(c.entry, parsed));
    entry.ipv4 = parsed.ipv4;
    entry.prefixBits = c.prefix;
    config.blockList.Append(entry);
    CapturedLog captured;
    Transport blocking(config);
    blocking.SetLogSink(&captured);
    const std::vector<uint8_t> datagram(8, 0);
    Deliver(blocking, c.from, datagram);
    EXPECT_EQ(captured.Has("Sender address " + std::string(IPv4ToString(c.from.ipv4).Text()) + " blocked "), c.blocked);
    EXPECT_EQ(blocking.BadDatagrams().Total(BadDatagramReason::kBlocked), c.blocked ? 1u : 0u);
    // A refused sender is not answered and leaves no record behind.
    if (c.blocked) {
      EXPECT_FALSE(blocking.HasMachine(c.from));
      EXPECT_EQ(blocking.FindLink(c.from), nullptr);
    }
  }
}

TEST_F(PacketReaderTest, UnknownFingerprintIsRefusedAndAKnownOneFindsItsMachine) {
  DatagramBuilder stray = Builder();
  stray.Letter(12, {{5, 8}});
  Deliver(transport, kStranger, stray.Finish(0xDEADBEEF, 1, nullptr, transport.PassPhrase()));
  EXPECT_TRUE(log.Has("fingerprint failure: deadbeef from:127.0.0.3:4200"));
  EXPECT_TRUE(
      HasEvent("NetError:error=" + std::string(HexEncodeString("Fingerprint error").Text()) + "&addr=127.0.0.3"));
  EXPECT_FALSE(transport.HasMachine(kStranger));
  EXPECT_EQ(transport.FindLink(kStranger), nullptr);
  EXPECT_EQ(transport.BadDatagrams().CountFor(kStranger, BadDatagramReason::kFingerprint), 1u);
  EXPECT_TRUE(unreliable.handled.empty());

  // The peer speaking from another port is found by its fingerprint, and the
  // new link joins it.
  const Address moved = MakeAddress(127, 0, 0, 2, 4999);
  DatagramBuilder builder = Builder();
  builder.Letter(12, {{6, 8}});
  Deliver(transport, moved, Finish(builder));
  EXPECT_EQ(unreliable.handled, std::vector<uint32_t>{6});
  AddressLink* link = transport.FindOrCreateLink(moved, nullptr);
  EXPECT_EQ(link->machine, peer.Get());
}

TEST_F(PacketReaderTest, ChecksumFailureDependsOnTheConnection) {
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    peer->m_state = connected ? Connected : SyncRecieved;
    peer->m_notice = DisconnectNotice();
    log.lines.clear();
    DatagramBuilder builder = Builder();
    builder.Letter(12, {{1, 8}});
    Deliver(transport, kPeer, Finish(builder, true));
    // The first of the source and reason is written, the second counted.
    EXPECT_EQ(log.Has("checksum failure, Connected, from:127.0.0.2:4100; calculated="), connected);
    EXPECT_FALSE(log.Has("checksum failure, Disconnected"));
    EXPECT_TRUE(HasEvent(HexEncodeString(connected ? "Checksum error" : "Checksum disconnected").Text()));
    // Whoever sent it, the machine of the address is not answered.
    EXPECT_EQ(peer->m_notice.version, 0u);
    EXPECT_EQ(peer->m_state, connected ? Connected : SyncRecieved);
  }
  EXPECT_EQ(transport.BadDatagrams().CountFor(kPeer, BadDatagramReason::kChecksum), 2u);
  EXPECT_TRUE(unreliable.handled.empty());
}

TEST_F(PacketReaderTest, DeliveryFollowsKindAndSequenceStatus) {
  enum Expect { H, S, R, E };
  const Expect table[4][5] = {
      // NoSequence, OutOfOrder, Duplicate, InOrder, Newest
      {E, R, S, H, R},  // Reliable
      {E, H, S, H, H},  // Certain
      {E, S, S, H, H},  // Ordered
      {H, H, H, H, H},  // Unreliable
  };
  RecordingLetterClass* classes[4] = {&reliable, &certain, &ordered, &unreliable};
  for (uint32_t kind = 0; kind < 4; ++kind) {
    for (uint32_t statusValue = 0; statusValue < 5; ++statusValue) {
      SCOPED_TRACE(std::string(LetterKindName(static_cast<LetterKind>(kind))) + " status " +
                   std::to_string(statusValue));
      RecordingLetterClass& target = *classes[kind];
      target.handled.clear();
      target.parsedOnly = 0;
      peer->DropHeldLetters();
      peer->m_peerLastInOrder = 38;
      const uint32_t errorsBefore = transport.Counters().letRdBrk;
      DatagramBuilder builder = Builder();
      if (statusValue != NoSequence) builder.Letter(8, {{statusValue, 3}, {40, 16}});
      builder.Letter(target.Id(), {{42, 8}});
      builder.Letter(12, {{7, 8}});
      Deliver(transport, kPeer, Finish(builder));
      const Expect expect = table[kind][statusValue];
      const bool stopped = expect == E;
      EXPECT_EQ(transport.Counters().letRdBrk - errorsBefore, stopped ? 1u : 0u);
      if (expect == H) {
        ASSERT_FALSE(target.handled.empty());
        EXPECT_EQ(target.handled.front(), 42u);
      }
      if (expect == S) {
        EXPECT_TRUE(target.handled.empty());
        EXPECT_EQ(target.parsedOnly, 1);
      }
      if (expect == R) {
        EXPECT_TRUE(target.handled.empty());
        EXPECT_EQ(peer->HeldLetterCount(), 1u);
      } else {
        EXPECT_EQ(peer->HeldLetterCount(), 0u);
      }
      if (stopped) {
        const char* word = kind == Reliable ? "Reliable" : kind == Certain ? "Certain" : "Ordered";
        EXPECT_TRUE(log.Has(std::string(word) + " letter Id T" + std::to_string(target.Id()) + "(" +
                            std::to_string(target.Id()) + ") is before the SeqAck letter"));
      }
      // The letter after it is handled unless the packet stopped.
      const bool laterHandled = !unreliable.handled.empty() && unreliable.handled.back() == 7;
      EXPECT_EQ(laterHandled, !stopped);
      unreliable.handled.clear();
    }
  }
}

TEST_F(PacketReaderTest, SentinelFramingIsReadButNotActedOn) {
  peer->m_sentinels = true;
  DatagramBuilder builder = Builder(true);
  builder.Letter(12, {{3, 8}}, 0xBEEF).Letter(12, {{4, 8}});
  Deliver(transport, kPeer, Finish(builder));
  EXPECT_EQ(unreliable.handled, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(transport.Counters().letRdBrk, 0u);
}

TEST_F(PacketReaderTest, ParcelEndsAtAZeroIdOrAnUnknownIdStopsIt) {
  DatagramBuilder ended = Builder();
  ended.Letter(12, {{1, 8}}).Bits(0, 4).Letter(12, {{2, 8}});
  Deliver(transport, kPeer, Finish(ended));
  EXPECT_EQ(unreliable.handled, std::vector<uint32_t>{1});
  EXPECT_EQ(transport.Counters().letRdBrk, 0u);

  unreliable.handled.clear();
  peer->m_timeSinceReceive = 5.0f;
  DatagramBuilder unknown = Builder();
  unknown.Letter(12, {{1, 8}}).Letter(15, {{9, 8}}).Letter(12, {{2, 8}});
  Deliver(transport, kPeer, Finish(unknown));
  EXPECT_EQ(unreliable.handled, std::vector<uint32_t>{1});
  EXPECT_EQ(transport.Counters().letRdBrk, 1u);
  EXPECT_TRUE(log.Has("Unrecognised letter Id 15"));
  // A packet that stopped on an error does not count as a valid datagram.
  EXPECT_EQ(peer->m_timeSinceReceive, 5.0f);
}

TEST_F(PacketReaderTest, ReadingPastTheDatagramIsAnOverrunNotAWildRead) {
  // A status letter cut off after its first bits: 8 padding bits remain.
  DatagramBuilder builder = Builder();
  builder.Letter(8, {{3, 3}});
  std::vector<uint8_t> datagram = Finish(builder);
  Deliver(transport, kPeer, datagram);
  EXPECT_EQ(transport.Counters().letRdBrk, 1u);
  EXPECT_TRUE(log.Has("Reading a letter has overrun - attempted to read 16 bits at"));
}

TEST_F(PacketReaderTest, BeforeTheHandshakeOnlySyncIsAccepted) {
  peer->m_state = Disconnected;
  DatagramBuilder builder = Builder();
  builder.Letter(12, {{1, 8}});
  Deliver(transport, kPeer, Finish(builder));
  EXPECT_TRUE(unreliable.handled.empty());
  EXPECT_TRUE(log.Has("Machine in state 0 but invalid letter id received"));
  EXPECT_EQ(peer->m_notice.code, 1u);
  EXPECT_STREQ(peer->m_notice.reason.Text(), "invalid letter");

  // An unknown address with fingerprint 0 reads as the placeholder, whose
  // letters are 16-bit ids: only id 0 passes.
  DatagramBuilder stray(16);
  stray.Letter(12, {{1, 8}});
  const PacketCipher scrambler;
  Deliver(transport, kStranger, stray.Finish(0, 3, &scrambler, transport.PassPhrase()));
  EXPECT_EQ(log.Count("Machine in state 0 but invalid letter id received"), 2);
  AddressLink* link = transport.FindOrCreateLink(kStranger, nullptr);
  EXPECT_EQ(link->machine, transport.GetDummyMachine().Get());
}

TEST_F(PacketReaderTest, HeldReliableLettersAreDeliveredInSequenceAcrossTheWrap) {
  peer->m_peerLastInOrder = 65534;
  // Sequence 1 arrives first (two ahead of 65534): held.
  DatagramBuilder early = Builder();
  early.Letter(13, {{1, 16}}).Letter(9, {{11, 8}});
  Deliver(transport, kPeer, Finish(early));
  EXPECT_TRUE(reliable.handled.empty());
  EXPECT_EQ(peer->HeldLetterCount(), 1u);

  // 65535 arrives: in order, and the held letter follows it.
  DatagramBuilder next = Builder();
  next.Letter(13, {{65535, 16}}).Letter(9, {{10, 8}});
  Deliver(transport, kPeer, Finish(next));
  EXPECT_EQ(reliable.handled, (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(peer->HeldLetterCount(), 0u);
  EXPECT_EQ(peer->m_peerLastInOrder, 1);
}

TEST_F(PacketReaderTest, ANewSequenceNumberAfterResentOnesWaitsForTheirLetters) {
  // A datagram may hold a resent sequence number and then a new one: the
  // letters that the resend put in order go before the new one's.
  peer->m_peerLastInOrder = 100;
  DatagramBuilder ahead = Builder();
  ahead.Letter(2, {{102, 16}}).Letter(9, {{2, 8}});
  Deliver(transport, kPeer, Finish(ahead));
  EXPECT_TRUE(reliable.handled.empty());
  DatagramBuilder both = Builder();
  both.Letter(2, {{101, 16}}).Letter(9, {{1, 8}}).Letter(2, {{103, 16}}).Letter(9, {{3, 8}});
  Deliver(transport, kPeer, Finish(both));
  EXPECT_EQ(reliable.handled, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(peer->m_peerLastInOrder, 103);
  EXPECT_EQ(peer->HeldLetterCount(), 0u);
}

TEST_F(PacketReaderTest, AFragmentedOrderedLetterNeverArrivesAfterALaterOne) {
  // An Ordered letter of class 11 (value 5) in one FragR part.
  const uint32_t w = transport.LetterIdWidth();
  uint32_t body[2] = {};
  BitWriter::WriteBits(body, 0, 11, w);
  BitWriter::WriteBits(body, w, 5, 8);
  const uint32_t crc = LetterChecksum(reinterpret_cast<const uint8_t*>(body), (w + 8 + 7) / 8);
  const LetterRef part = WriteFragmentLetter(transport, peer.Get(), true, 0, true, false, body, 0, w + 8, crc, 1);
  ASSERT_TRUE(part);
  auto withPart = [&](DatagramBuilder& builder) {
    for (uint32_t at = 0; at < part->SizeInBits(); at += 32) {
      const uint32_t n = std::min<uint32_t>(32, part->SizeInBits() - at);
      builder.Bits(BitReader::ReadBits(part->Words(), at, n), n);
    }
  };
  struct Case {
    const char* name;
    bool laterFirst;    // 103 with an Ordered letter before the gap fills
    bool sameDatagram;  // an Ordered letter after the part in its datagram
    bool partLate;      // the part's datagram (102) comes after 103
    std::vector<uint32_t> handled;
  };
  const Case cases[] = {{"a later letter came first", true, false, false, {7}},
                        {"a later letter in the part's datagram", false, true, false, {7}},
                        {"the part resent after a later datagram", true, false, true, {7}},
                        {"nothing later", false, false, false, {5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ordered.handled.clear();
    peer->m_peerLastInOrder = 100;
    peer->m_receiveMask = 0;
    peer->DropHeldLetters();
    // 102 beyond the gap: the part waits.
    DatagramBuilder first = Builder();
    first.Letter(13, {{102, 16}});
    withPart(first);
    if (c.sameDatagram) first.Letter(11, {{7, 8}});
    DatagramBuilder later = Builder();
    later.Letter(13, {{103, 16}}).Letter(11, {{7, 8}});
    if (c.partLate) Deliver(transport, kPeer, Finish(later));
    Deliver(transport, kPeer, Finish(first));
    EXPECT_EQ(peer->HeldLetterCount(), 1u);
    if (c.laterFirst && !c.partLate) Deliver(transport, kPeer, Finish(later));
    if (c.laterFirst) {
      EXPECT_EQ(ordered.handled, std::vector<uint32_t>{7});
    }
    // 101 fills the gap: the part is delivered and the letter rebuilt.
    DatagramBuilder gap = Builder();
    gap.Letter(13, {{101, 16}});
    Deliver(transport, kPeer, Finish(gap));
    EXPECT_EQ(peer->HeldLetterCount(), 0u);
    EXPECT_EQ(ordered.handled, c.handled);
  }
}

TEST_F(PacketReaderTest, ReportedLettersAreDescribedInTheLog) {
  transport.MutableConfig().reportReceivedLetters = true;
  DatagramBuilder builder = Builder();
  builder.Letter(12, {{5, 8}}).Letter(8, {{Duplicate, 3}, {9, 16}}).Letter(10, {{6, 8}});
  Deliver(transport, kPeer, Finish(builder));
  ASSERT_FALSE(log.lines.empty());
  const std::string& line = log.lines.back();
  EXPECT_EQ(line.rfind("From 127.0.0.2:4100 x ", 0), 0u) << line;
  EXPECT_NE(line.find("<77|T12=5|Status2/9|T10=6|(X)|"), std::string::npos) << line;
}

TEST(BadDatagrams, AFloodGetsItsFirstLinesAndThenASummaryAtMostOnceASecond) {
  CapturedLog log;
  Transport transport((NetworkConfig()));
  transport.SetLogSink(&log);
  const Address one = MakeAddress(10, 0, 0, 1, 5000);
  // Three seconds of frames: each frame a burst of short datagrams from one
  // source and a few from ever new (forged) sources.
  uint32_t sent = 0;
  uint32_t stranger = 0;
  for (int frame = 0; frame < 180; ++frame) {
    for (int i = 0; i < 40; ++i, ++sent) Deliver(transport, one, std::vector<uint8_t>(1, 0xAB));
    for (int i = 0; i < 5; ++i, ++sent, ++stranger) {
      Deliver(transport, MakeAddress(10, 1, static_cast<uint8_t>(stranger >> 8), static_cast<uint8_t>(stranger), 7),
              std::vector<uint8_t>(3, 0));
    }
    transport.Update(1.0f / 60.0f);
  }
  const BadDatagramLog& bad = transport.BadDatagrams();
  EXPECT_EQ(bad.Total(BadDatagramReason::kShortPacket), sent);
  EXPECT_EQ(bad.CountFor(one, BadDatagramReason::kShortPacket), 180u * 40u);
  EXPECT_LE(bad.SourceCount(), BadDatagramLog::kMaxSources);
  EXPECT_EQ(transport.MachineCount(), 1u) << "only the placeholder";
  // The first of the source is written in full; lines of their own stay
  // within the budget of each second, and one summary at most each second.
  EXPECT_TRUE(log.Has("packet of just 8 bits from 10.0.0.1:5000 "));
  EXPECT_EQ(log.Count("packet of just 8 bits from 10.0.0.1:5000 "), 1);
  const int own = log.Count("packet of just");
  const int summaries = log.Count("more bad datagrams in");
  EXPECT_LE(own, static_cast<int>(BadDatagramLog::kFirstLinesPerSecond) * 4);
  EXPECT_GE(summaries, 2);
  EXPECT_LE(summaries, 3);
  EXPECT_TRUE(log.Has("short packet="));
  EXPECT_TRUE(log.Has("most from 10.0.0.1:5000 (short packet="));
  EXPECT_EQ(static_cast<int>(log.lines.size()), own + summaries);
  // Quiet again: no further summary.
  for (int frame = 0; frame < 120; ++frame) transport.Update(1.0f / 60.0f);
  EXPECT_EQ(log.Count("more bad datagrams in"), summaries + 1) << "the rest of the last second";
  for (int frame = 0; frame < 120; ++frame) transport.Update(1.0f / 60.0f);
  EXPECT_EQ(log.Count("more bad datagrams in"), summaries + 1);
}

TEST_F(PacketReaderTest, BlockedMachineReadsNoLetters) {
  peer.SetBlocked(1.0f);
  DatagramBuilder builder = Builder();
  builder.Letter(12, {{5, 8}});
  Deliver(transport, kPeer, Finish(builder));
  EXPECT_TRUE(unreliable.handled.empty());
  EXPECT_TRUE(log.Has(" **BLOCKED**"));
}

}  // namespace
}  // namespace oNet2
