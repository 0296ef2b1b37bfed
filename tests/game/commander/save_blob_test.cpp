// The save blob: its size for an empty dock, the round trip of position,
// rotation and docked-state bytes, each rejection with its text, and the
// save upload's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/serialisation/bit_stream.h"
#include "tests/game/commander/commander_fixtures.h"

namespace {

using commander_test::BlobOf;
using commander_test::RecordingSink;

// The rotation fills the whole matrix, so the position in row 3 must be set after it or it would
// be overwritten.
CommanderRecord PlacedRecord() {
  CommanderRecord record;
  record.transform.frameKey = 0x0123456789ABCDEFull;
  record.transform.matrix = oQuaternionD::FromRotationVector({0.3, -0.2, 1.1}).ToMatrix();
  record.transform.matrix.rows[3][0] = 1.5e11;
  record.transform.matrix.rows[3][1] = -42.25;
  record.transform.matrix.rows[3][2] = 7.0;
  return record;
}

// The payload words of a blob as bytes, written by hand.
std::vector<uint8_t> PayloadBytes(uint32_t firstSentinel, uint32_t count, const std::vector<uint8_t>& docked,
                                  uint32_t lastSentinel) {
  oBitField field;
  oBitStream stream(field, 0);
  stream.WriteUInt32(firstSentinel);
  stream.WriteUInt64(0);
  for (int i = 0; i < 6; ++i) stream.WriteDouble(0.0);
  // The count is written in compact form, and a count of 0 takes 5 bits: 32 + 64 + 6 * 64 + 5 + 32
  // = 517. What follows it therefore need not start on a byte boundary.
  stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(count);
  for (uint8_t byte : docked) stream.WriteUInt8(byte);
  stream.WriteUInt32(lastSentinel);
  std::vector<uint8_t> bytes;
  // Bits are rounded up to whole words, so 517 bits give (517 + 31) / 32 = 17. Each word then goes
  // out lowest byte first, which is why a blob begins with the digits ADDE153D for the word
  // 0x3D15DEAD.
  for (uint32_t w = 0; w < (stream.Position() + 31) / 32; ++w) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(field.Words()[w] >> (8 * b)));
  }
  return bytes;
}

TEST(SaveBlob, AnEmptyDockGivesSeventeenWordsAndAChecksum) {
  const std::string blob = WriteSaveBlob(PlacedRecord()).Text();
  EXPECT_EQ(blob.size(), 144u);  // 517 bits in 17 words, 68 bytes, then 4 checksum bytes
  EXPECT_EQ(blob.substr(0, 8), "ADDE153D");
  EXPECT_EQ(blob.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(SaveBlob, PositionRotationAndDockedBytesComeBack) {
  CommanderRecord written = PlacedRecord();
  // The zero in the middle shows that the bytes are taken by count and do not end at a zero.
  written.dockedState = {1, 2, 250, 0, 9};
  const oStringA blob = WriteSaveBlob(written);
  CommanderRecord read;
  RecordingSink sink;
  ASSERT_TRUE(ReadSaveBlob(read, blob, kSaveBlobFormat, &sink));
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(read.transform.frameKey, written.transform.frameKey);
  for (int r = 0; r < 3; ++r) {
    // The position is stored as whole doubles and must match exactly. The rotation is turned into
    // three values and back into a matrix, so it can only come close.
    EXPECT_EQ(read.transform.matrix.rows[3][r], written.transform.matrix.rows[3][r]);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(read.transform.matrix.rows[r][c], written.transform.matrix.rows[r][c], 1e-12);
  }
  EXPECT_EQ(read.dockedState, written.dockedState);

  // An odd final digit is dropped.
  oStringA odd = blob;
  odd.AppendChar('7');
  CommanderRecord again;
  EXPECT_TRUE(ReadSaveBlob(again, odd, kSaveBlobFormat, &sink));
}

TEST(SaveBlob, RejectionsLeaveTheRecordAsItWas) {
  const std::string good = WriteSaveBlob(PlacedRecord()).Text();
  std::string changed = good;
  // Swaps a digit for another valid one, so the blob stays readable hex. Digit 20 belongs to byte
  // 10, inside the frame key, and only the checksum can tell that it changed.
  changed[20] = changed[20] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string blob;
    uint32_t format;
    const char* text;
  };
  // The rows with a bad sentinel or count go through BlobOf and get past the checksum, so it is
  // the later check that refuses them. The old format is refused even with a good blob. A count of
  // 4000000000 must be turned down against the payload's size, and is reported as a sentinel
  // failure.
  const Case kCases[] = {
      {"old format", good, 7935, "type=oldformat"},
      {"four bytes", "0011AAFF", kSaveBlobFormat, "type=tooshort"},
      {"empty", "", kSaveBlobFormat, "type=tooshort"},
      {"changed payload byte", changed, kSaveBlobFormat, "type=checksum"},
      {"first sentinel", BlobOf(PayloadBytes(0x3D15DEAC, 0, {}, kSaveBlobSentinel)), kSaveBlobFormat, "type=sentinel"},
      {"last sentinel", BlobOf(PayloadBytes(kSaveBlobSentinel, 2, {5, 6}, 0)), kSaveBlobFormat, "type=sentinel"},
      {"count beyond the payload", BlobOf(PayloadBytes(kSaveBlobSentinel, 4000000000u, {}, kSaveBlobSentinel)),
       kSaveBlobFormat, "type=sentinel"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CommanderRecord record;
    // Values that a fresh record does not have, so that anything written before the rejection
    // would show.
    record.dockedState = {3};
    record.transform.frameKey = 11;
    RecordingSink sink;
    EXPECT_FALSE(ReadSaveBlob(record, oStringA(c.blob.c_str()), c.format, &sink));
    // One report for each rejection: a caller can rely on a single event and its text.
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].first, FailureSink::kSaveEventCode);
    EXPECT_EQ(sink.reports[0].second, c.text);
    EXPECT_EQ(record.dockedState, std::vector<uint8_t>{3});
    EXPECT_EQ(record.transform.frameKey, 11u);
  }
  // A handmade blob with good sentinels is accepted, with a null sink.
  CommanderRecord record;
  const std::string handmade = BlobOf(PayloadBytes(kSaveBlobSentinel, 2, {5, 6}, kSaveBlobSentinel));
  // The sink is optional, at least for a blob that is accepted.
  EXPECT_TRUE(ReadSaveBlob(record, oStringA(handmade.c_str()), kSaveBlobFormat, nullptr));
  EXPECT_EQ(record.dockedState, (std::vector<uint8_t>{5, 6}));
}

TEST(SaveUpload, FieldsInOrderWithTheMarketOnlyWhenKnown) {
  CommanderRecord record = PlacedRecord();
  record.statsText = "a=1&b=2";
  // Written in decimal in the upload: 0x00FFFFFF is 16777215.
  record.startupState = 0x00FFFFFF;
  record.docked = true;
  record.currentShip = std::make_shared<ShipRecord>();
  const std::string blob = WriteSaveBlob(record).Text();
  const std::string shipText = WriteShipStateText(*record.currentShip).Text();
  std::string shipHex;
  static const char kDigits[] = "0123456789ABCDEF";
  // The ship text is sent as two upper-case hex digits per byte. The loop variable is unsigned
  // because a negative char would make ch >> 4 a negative index into the digits.
  for (unsigned char ch : shipText) {
    shipHex += kDigits[ch >> 4];
    shipHex += kDigits[ch & 15];
  }
  const std::string expected =
      "save=" + blob + "&saveFormat=7936&stats=a=1&b=2&startupState=16777215&ship=" + shipHex + "&isDocked=1";
  EXPECT_EQ(std::string(BuildSaveUploadFields(record).Text()), expected);
  // Until a market is set the field is left out altogether, not sent as zero; once set it goes
  // last, and the fields before it stay the same.
  record.lastMarket = 3228;
  EXPECT_EQ(std::string(BuildSaveUploadFields(record).Text()), expected + "&marketId=3228");
}

}  // namespace
