/*
 * Drives received datagrams through a Transport and checks what becomes of them: refused, stopped
 * midway, skipped, held back or handled. A DatagramBuilder packs letters bit by bit, Finish seals
 * them with the peer's fingerprint and cipher, and Deliver hands the bytes to the transport.
 * Recording letter classes note the values they handle, while the log, telemetry events, counters
 * and the machine's notice show the rest. Status or window letters placed before a letter set the
 * sequence state that decides its delivery.
 */
#include "engine/net/packet_reader.h"

#include <gtest/gtest.h>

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

// Starts each test with one connected peer and letter classes on ids 8 to 13, so a test can send a
// letter right away and change just the condition it is about.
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
    // Without the Connected state, ordinary letters would be refused as they are before the
    // handshake.
    peer->m_state = Connected;
    // The reader must use the same id width as the builder, or each letter after the first bits
    // would be read out of step.
    peer->m_peerLetterIdWidth = transport.LetterIdWidth();
    transport.RegisterFingerprint(*peer.Get(), 0x1111, 0x2222);
  }
  // Static because it runs in the constructor's initialiser list, before the transport exists.
  static NetworkConfig Config() {
    NetworkConfig config;
    config.verbosity = 2;
    return config;
  }
  DatagramBuilder Builder(bool sentinels = false) { return DatagramBuilder(transport.LetterIdWidth(), sentinels); }
  // 77 is the packet number, which reappears in the log line for reported letters. The peer's
  // incoming fingerprint and own cipher are used, so the reader can undo the scrambling.
  std::vector<uint8_t> Finish(DatagramBuilder& builder, bool corrupt = false) {
    return builder.Finish(peer->m_fingerprintIn, 77, &peer->m_cipher, transport.PassPhrase(), corrupt);
  }
  bool HasEvent(const std::string& text) const {
    for (const std::string& event : events) {
      if (event.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The log and events stand before the transport on purpose: members are destroyed in reverse
  // order, so the sinks' targets outlive the transport that writes to them.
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
    // The checksum is the low 16 bits of the CRC with a fixed start value. Both peers must use the
    // same start value, or each datagram would fail.
    EXPECT_EQ(ParcelChecksum(bytes, length), static_cast<uint16_t>(Crc32Update(bytes, length, 0x1337)));
  }
}

// Seven bytes are 56 bits, too few for the header, and earn the sender a notice. Eight bytes are a
// header with no letters: that is a valid datagram, so it is counted and resets the receive timer.
TEST_F(PacketReaderTest, SevenBytesAreAShortPacketAndEightAnEmptyParcel) {
  const std::vector<uint8_t> seven(7, 0);
  Deliver(transport, kStranger, seven);
  EXPECT_TRUE(log.Has("packet of just 56 bits from 127.0.0.3:4200 "));
  MachineHandle stranger = transport.FindMachine(kStranger);
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->m_notice.code, 4u);
  EXPECT_STREQ(stranger->m_notice.reason.Text(), "short packet");
  EXPECT_EQ(stranger->m_notice.version, kProtocolVersion);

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
    // Eight bytes get past the length check, so a refusal here is due to the block list and not to
    // a short packet.
    const std::vector<uint8_t> datagram(8, 0);
    Deliver(blocking, c.from, datagram);
    EXPECT_EQ(captured.Has("Sender address " + std::string(IPv4ToString(c.from.ipv4).Text()) + " blocked "), c.blocked);
    MachineHandle sender = blocking.FindMachine(c.from);
    if (c.blocked) {
      ASSERT_TRUE(sender);
      EXPECT_EQ(sender->m_notice.code, 4u);
      EXPECT_STREQ(sender->m_notice.reason.Text(), "blocked");
    }
  }
}

TEST_F(PacketReaderTest, UnknownFingerprintIsRefusedAndAKnownOneFindsItsMachine) {
  DatagramBuilder stray = Builder();
  stray.Letter(12, {{5, 8}});
  // This fingerprint belongs to no registered machine. The datagram is refused before its letter
  // is read, and the sender gets a notice with code 1.
  Deliver(transport, kStranger, stray.Finish(0xDEADBEEF, 1, nullptr, transport.PassPhrase()));
  EXPECT_TRUE(log.Has("fingerprint failure: deadbeef from:127.0.0.3:4200"));
  EXPECT_TRUE(
      HasEvent("NetError:error=" + std::string(HexEncodeString("Fingerprint error").Text()) + "&addr=127.0.0.3"));
  MachineHandle stranger = transport.FindMachine(kStranger);
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->m_notice.code, 1u);
  EXPECT_STREQ(stranger->m_notice.reason.Text(), "fingerprint");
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

// A bad checksum on a live connection drops the datagram and leaves the link alone. Without a
// connection the sender is also given a disconnect notice. In both cases the letter is not
// handled.
TEST_F(PacketReaderTest, ChecksumFailureDependsOnTheConnection) {
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    peer->m_state = connected ? Connected : SyncRecieved;
    // The notice is cleared for each round, because a version other than 0 is taken below as the
    // sign that one was set.
    peer->m_notice = DisconnectNotice();
    log.lines.clear();
    DatagramBuilder builder = Builder();
    builder.Letter(12, {{1, 8}});
    Deliver(transport, kPeer, Finish(builder, true));
    EXPECT_TRUE(log.Has(connected ? "checksum failure, Connected, from:127.0.0.2:4100; calculated="
                                  : "checksum failure, Disconnected, from:127.0.0.2:4100; calculated="));
    EXPECT_TRUE(HasEvent(HexEncodeString(connected ? "Checksum error" : "Checksum disconnected").Text()));
    EXPECT_EQ(peer->m_notice.version != 0, !connected);
    if (!connected) {
      EXPECT_STREQ(peer->m_notice.reason.Text(), "dc-checksum");
    }
  }
  EXPECT_TRUE(unreliable.handled.empty());
}

TEST_F(PacketReaderTest, DeliveryFollowsKindAndSequenceStatus) {
  // H means handled, S parsed but not acted on, R held for later, and E an error that stops the
  // packet.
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
      // The sequence sent is 40, so 39 is still missing. A held letter therefore stays held and
      // can be counted, instead of being released at once.
      peer->m_peerLastInOrder = 38;
      // The counter runs on across the rounds, so the difference is what gets checked.
      const uint32_t errorsBefore = transport.Counters().letRdBrk;
      DatagramBuilder builder = Builder();
      // The status letter carries the status in 3 bits and the sequence in 16. Leaving it out is
      // how the NoSequence case arises.
      if (statusValue != NoSequence) builder.Letter(8, {{statusValue, 3}, {40, 16}});
      builder.Letter(target.Id(), {{42, 8}});
      // This letter shows whether reading went on. It also proves that a skipped or held letter
      // was consumed to its exact end.
      builder.Letter(12, {{7, 8}});
      Deliver(transport, kPeer, Finish(builder));
      const Expect expect = table[kind][statusValue];
      const bool stopped = expect == E;
      EXPECT_EQ(transport.Counters().letRdBrk - errorsBefore, stopped ? 1u : 0u);
      if (expect == H) {
        ASSERT_FALSE(target.handled.empty());
        // The front is compared because in the Unreliable round the target also receives the
        // trailing letter, giving 42 and then 7.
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
      // Otherwise the 7 from this round would make the next one look as if its trailing letter had
      // arrived.
      unreliable.handled.clear();
    }
  }
}

TEST_F(PacketReaderTest, SentinelFramingIsReadButNotActedOn) {
  // The flag has to agree with the builder's framing, or the reader would take the extra bits for
  // payload.
  peer->m_sentinels = true;
  DatagramBuilder builder = Builder(true);
  // The first letter is given 0xBEEF and the second the builder's default, yet both are handled
  // and no break is counted.
  builder.Letter(12, {{3, 8}}, 0xBEEF).Letter(12, {{4, 8}});
  Deliver(transport, kPeer, Finish(builder));
  EXPECT_EQ(unreliable.handled, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(transport.Counters().letRdBrk, 0u);
}

TEST_F(PacketReaderTest, ParcelEndsAtAZeroIdOrAnUnknownIdStopsIt) {
  DatagramBuilder ended = Builder();
  // Zero bits where the next id is due end the parcel normally: letter 2 is not read, and no error
  // is counted.
  ended.Letter(12, {{1, 8}}).Bits(0, 4).Letter(12, {{2, 8}});
  Deliver(transport, kPeer, Finish(ended));
  EXPECT_EQ(unreliable.handled, std::vector<uint32_t>{1});
  EXPECT_EQ(transport.Counters().letRdBrk, 0u);

  unreliable.handled.clear();
  peer->m_timeSinceReceive = 5.0f;
  DatagramBuilder unknown = Builder();
  // No class is registered for id 15. The letter before it keeps its effect, while the one behind
  // it is lost.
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
  // The 3-bit status is present but the 16-bit sequence is not. The attempt is reported and
  // counted as a break.
  builder.Letter(8, {{3, 3}});
  std::vector<uint8_t> datagram = Finish(builder);
  Deliver(transport, kPeer, datagram);
  EXPECT_EQ(transport.Counters().letRdBrk, 1u);
  EXPECT_TRUE(log.Has("Reading a letter has overrun - attempted to read 16 bits at"));
}

// The letter is well formed and the fingerprint known, so the machine's state alone causes the
// refusal and the "invalid letter" notice.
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
  // A cipher without a key is enough here, since fingerprint 0 takes the RC4 form whatever the
  // key.
  const PacketCipher scrambler;
  Deliver(transport, kStranger, stray.Finish(0, 3, &scrambler, transport.PassPhrase()));
  // One line comes from the peer above and one from the stranger, whose link now points to the
  // dummy machine.
  EXPECT_EQ(log.Count("Machine in state 0 but invalid letter id received"), 2);
  AddressLink* link = transport.FindOrCreateLink(kStranger, nullptr);
  EXPECT_EQ(link->machine, transport.GetDummyMachine().Get());
}

TEST_F(PacketReaderTest, HeldReliableLettersAreDeliveredInSequenceAcrossTheWrap) {
  // Sequence numbers run 65534, 65535, 1: zero is skipped at the wrap. That is why 1 counts as two
  // ahead.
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
  // Letter 11 arrived first but is handled second, and the last sequence in order moves on to 1.
  EXPECT_EQ(reliable.handled, (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(peer->HeldLetterCount(), 0u);
  EXPECT_EQ(peer->m_peerLastInOrder, 1);
}

TEST_F(PacketReaderTest, ReportedLettersAreDescribedInTheLog) {
  // Reporting is switched on after construction, as the fixture's transport is already built.
  transport.MutableConfig().reportReceivedLetters = true;
  DatagramBuilder builder = Builder();
  builder.Letter(12, {{5, 8}}).Letter(8, {{Duplicate, 3}, {9, 16}}).Letter(10, {{6, 8}});
  Deliver(transport, kPeer, Finish(builder));
  ASSERT_FALSE(log.lines.empty());
  const std::string& line = log.lines.back();
  EXPECT_EQ(line.rfind("From 127.0.0.2:4100 x ", 0), 0u) << line;
  // Status2/9 is Duplicate with sequence 9. The Certain letter after it is therefore skipped,
  // which the log marks with (X), while letter 12 came before the status and was handled.
  EXPECT_NE(line.find("<77|T12=5|Status2/9|T10=6|(X)|"), std::string::npos) << line;
}

// The datagram itself is valid and the peer connected, but its letters are not handled while the
// block lasts. The log line marks the machine as blocked.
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
