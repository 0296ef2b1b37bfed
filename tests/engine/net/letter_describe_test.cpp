/*
 * Builds letter bodies field by field in a bit stream and checks the text that the transport's
 * letter classes make of them. The fixture's Put and PutText append to one buffer, and Describe
 * reads it from its first bit up to what has been written so far. Describing leaves the stream as
 * it was, so one body can be read under several letter ids. Where a test asks for the position, it
 * also checks how many bits the class consumed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "net_test_support.h"

namespace oNet2 {
namespace {

// Writes a body and describes it with the transport's class of the id.
class DescribeTest : public ::testing::Test {
 public:
  DescribeTest() : transport(NetworkConfig()), stream(words, sizeof(words) * 8) {
    std::memset(words, 0, sizeof(words));
    peer = transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 2, 4100));
  }
  // Returns the fixture, so a chain of calls lists the fields in the order they lie in the letter.
  DescribeTest& Put(uint32_t value, uint32_t width) {
    stream.SetPendingWidth(width).WriteUInt32(value);
    return *this;
  }
  DescribeTest& PutText(const char* text, uint32_t maximum) {
    // With a maximum of 0 no width is set before the write, as the key blob below needs.
    if (maximum != 0) stream.SetPendingWidth(maximum);
    stream.WriteString(oStringA(text));
    return *this;
  }
  std::string Describe(uint32_t id, uint32_t* position = nullptr) {
    LetterReader reader(transport, words, stream.Position(), nullptr, peer.Get(), oTime());
    const std::string text = transport.GetLetterClass(id)->DescribeFramed(reader).Text();
    if (position != nullptr) *position = reader.Position();
    return text;
  }

  Transport transport;
  MachineHandle peer;
  uint32_t words[64];
  oBitStream stream;
};

TEST_F(DescribeTest, AckListsTheMaskBitsAfterTheGap) {
  // Mask bit k stands for the number k + 2 after the acknowledged one: bits 0 and 3 give +2 and
  // +5. The last field does not appear in the text.
  Put(0x00a1, 16).Put(0b1001, 10).Put(16, 6);
  EXPECT_EQ(Describe(1), "ACK00a1+2+5");
}

TEST_F(DescribeTest, ShortLettersDescribeTheirNumbers) {
  // One body under two ids: 0xbeef prints as hex for the first and as decimal 48879 for the
  // second.
  Put(0xbeef, 16);
  EXPECT_EQ(Describe(2), "SEQbeef");
  EXPECT_EQ(Describe(7), "MtuReply48879");
}

TEST_F(DescribeTest, MtuTestReadsItsFiller) {
  // 16 bits of size, 16 of filler length and 3 filler bytes make the 56 bits expected below.
  Put(1400, 16).Put(3, 16).Put(0, 8).Put(1, 8).Put(2, 8);
  uint32_t position = 0;
  EXPECT_EQ(Describe(6, &position), "MtuTest1400");
  EXPECT_EQ(position, 56u);
}

TEST_F(DescribeTest, FragmentsDescribeTheirPart) {
  oBitField part;
  ASSERT_TRUE(part.Resize(64));
  Put(2, 8).Put(1, 1).Put(0, 1);
  stream.WriteBitField(part);
  // The checksum comes before the serial in the letter, while the text prints the serial first.
  Put(0x1234, 16).Put(0x0007, 16);
  EXPECT_EQ(Describe(3), "FragR serial=0007 crc=1234 part=2 size=64bits (end)");
  EXPECT_EQ(Describe(4), "FragU serial=0007 crc=1234 part=2 size=64bits (end)");
}

TEST_F(DescribeTest, SyncOfThisVersionDescribesEveryField) {
  peer->m_peerLetterIdWidth = 4;
  float timeout = 75.0f;
  uint32_t timeoutBits = 0;
  std::memcpy(&timeoutBits, &timeout, 4);
  // With a letter id width of 4 the body has 12 bits ahead of the version, 16 together. The tests
  // below leave the width alone and start at the version.
  Put(0, 12).Put(0x6084, 16).Put(0x0102, 16).Put(0x0304, 16).Put(3, 4).Put(timeoutBits, 32).Put(1, 1);
  Put(0x7F000002, 32).Put(4100, 16);
  PutText("pilot", 20);
  Put(0x7F000001, 32).Put(5000, 16);
  PutText("\x01\xAB", 0);
  Put(1, 1);
  uint32_t position = 0;
  EXPECT_EQ(Describe(0, &position), "SYNC0102/0304,3,75.000000,127.0.0.2:4100,pilot,127.0.0.1:5000,01AB");
  EXPECT_EQ(position, stream.Position());
}

TEST_F(DescribeTest, SyncOfAnotherVersionStopsAfterTheVersion) {
  // The fields after a foreign version are not read, so their values cannot matter.
  Put(0x6000, 16).Put(0xFFFF, 16).Put(0xFFFF, 16);
  uint32_t position = 0;
  EXPECT_EQ(Describe(0, &position), "SYNCincompatible v 0x6000");
  EXPECT_EQ(position, 16u);
}

TEST_F(DescribeTest, ABodyLongerThanTheDatagramIsCutWithAnOverrun) {
  // A key blob that claims more bytes than are left.
  Put(0x6084, 16).Put(1, 16).Put(0, 16).Put(0, 4).Put(0, 32).Put(0, 1).Put(0, 48);
  PutText("", 20);
  Put(0, 48).Put(100000, 32);
  LetterReader reader(transport, words, stream.Position(), nullptr, peer.Get(), oTime());
  transport.GetLetterClass(0)->DescribeFramed(reader);
  EXPECT_TRUE(reader.HasError());
  EXPECT_LE(reader.Position(), stream.Position());
}

}  // namespace
}  // namespace oNet2
