/*
 * Packs a commander's exact position and docked-state bytes into checked hexadecimal text, unpacks
 * that text again, and assembles the form text of the upload. WriteSaveBlob and ReadSaveBlob
 * mirror each other field by field, so a change of order or width in one needs the same change in
 * the other. The writer packs fields into 32-bit words, splits these into little-endian bytes,
 * then adds the CRC and the hex digits. The reader undoes those steps in reverse and touches the
 * record only after its last check.
 */
#include "game/commander/save_blob.h"

#include <cmath>
#include <vector>

#include "game/commander/ship_record.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/byte_buffer.h"
#include "src/core/text/checksum.h"
#include "src/core/text/hex.h"

namespace {

oStringA HexOfBytes(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  oStringA out;
  out.Reserve(static_cast<uint32_t>(count * 2));
  for (size_t i = 0; i < count; ++i) {
    out.AppendChar(kDigits[bytes[i] >> 4]);
    out.AppendChar(kDigits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

DoubleTransform UnplacedTransform() {
  DoubleTransform transform;
  transform.frameKey = 0;
  transform.matrix = oMatrix44d::Identity();
  return transform;
}

// Column 3 is not looked at: twelve values decide the result, and one NaN or infinity among them
// gives false.
bool IsFiniteTransform(const DoubleTransform& transform) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (!std::isfinite(transform.matrix.rows[row][column])) return false;
    }
  }
  return true;
}

oStringA WriteSaveBlob(const CommanderRecord& record) {
  oBitField field;
  oBitStream stream(field, 0);
  const oMatrix44d& m = record.transform.matrix;
  stream.WriteUInt32(kSaveBlobSentinel);
  stream.WriteUInt64(record.transform.frameKey);
  for (int i = 0; i < 3; ++i) stream.WriteDouble(m.rows[3][i]);
  // The nine rotation values travel as a rotation vector of three doubles, so only a pure rotation
  // survives the round trip; scale or shear in the matrix would be lost.
  const oVector3d rotation = m.ToRotationVector();
  stream.WriteDouble(rotation.x);
  stream.WriteDouble(rotation.y);
  stream.WriteDouble(rotation.z);
  // The reader applies the same flag to this count. If only one side did, the two would disagree
  // about where the docked bytes begin.
  stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(static_cast<uint32_t>(record.dockedState.size()));
  for (uint8_t byte : record.dockedState) stream.WriteUInt8(byte);
  stream.WriteUInt32(kSaveBlobSentinel);

  // Rounds the bits up to whole words: 520 bits give (520 + 31) / 32 = 17 words, so 68 payload
  // bytes, 72 with the CRC, and 144 hex digits.
  const uint32_t words = (stream.Position() + 31) / 32;
  std::vector<uint8_t> bytes(static_cast<size_t>(words) * 4 + 4, 0);
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t word = field.Words()[w];
    for (uint32_t b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  const size_t payload = static_cast<size_t>(words) * 4;
  const uint32_t crc = Crc32Update(bytes.data(), payload, 0);
  for (uint32_t b = 0; b < 4; ++b) bytes[payload + b] = static_cast<uint8_t>(crc >> (8 * b));
  return HexOfBytes(bytes.data(), bytes.size());
}

bool ReadSaveBlob(CommanderRecord& record, const oStringA& blob, uint32_t format, FailureSink* reporter) {
  if (format != kSaveBlobFormat) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=oldformat");
    return false;
  }
  const oByteBuffer decoded = HexToBytes(blob);
  const uint32_t size = decoded.Size();
  // Must come before the subtraction below: with 3 bytes, size - 4 would wrap round to 4294967295.
  if (size <= 4) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=tooshort");
    return false;
  }
  const uint8_t* bytes = decoded.Data();
  const uint32_t payload = size - 4;
  const uint32_t stored = static_cast<uint32_t>(bytes[payload]) | static_cast<uint32_t>(bytes[payload + 1]) << 8 |
                          static_cast<uint32_t>(bytes[payload + 2]) << 16 |
                          static_cast<uint32_t>(bytes[payload + 3]) << 24;
  if (Crc32Update(bytes, payload, 0) != stored) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=checksum");
    return false;
  }

  // Rounds up so that a payload that is no multiple of 4 still fits: 5 bytes need 2 words, and
  // byte 4 lands in the low bits of word 1.
  std::vector<uint32_t> words((payload + 3) / 4, 0);
  for (uint32_t i = 0; i < payload; ++i) words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  oBitStream stream(words.data(), payload * 8);
  const uint32_t first = stream.ReadUInt32();
  DoubleTransform transform;
  transform.frameKey = stream.ReadUInt64();
  double origin[3];
  for (double& v : origin) v = stream.ReadDouble();
  oVector3d rotation;
  rotation.x = stream.ReadDouble();
  rotation.y = stream.ReadDouble();
  rotation.z = stream.ReadDouble();
  const uint32_t count = stream.ApplyFlag(oBitStream::kCompact).ReadUInt32();
  // The count is outside data: it must leave room for its bytes and the
  // closing sentinel before anything is allocated for it.
  const uint64_t needed = static_cast<uint64_t>(count) * 8 + 32;
  // The sum is 64-bit because a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
  // Bits left over are accepted, since the writer pads to a whole word.
  if (needed > stream.BitsLeft()) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=sentinel");
    return false;
  }
  std::vector<uint8_t> docked(count);
  for (uint8_t& byte : docked) byte = stream.ReadUInt8();
  const uint32_t last = stream.ReadUInt32();
  if (first != kSaveBlobSentinel || last != kSaveBlobSentinel) {
    FailureSink::Send(reporter, FailureSink::kSaveEventCode, "type=sentinel");
    return false;
  }
  transform.matrix = oQuaternionD::FromRotationVector(rotation).ToMatrix();
  // Follows the rotation because the assignment above replaces the whole matrix, origin row
  // included.
  for (int i = 0; i < 3; ++i) transform.matrix.rows[3][i] = origin[i];
  record.transform = transform;
  record.dockedState = std::move(docked);
  return true;
}

oStringA BuildSaveUploadFields(const CommanderRecord& record) {
  oStringA out("save=");
  out.Append(WriteSaveBlob(record));
  out.AppendCString("&saveFormat=");
  out.AppendUInt(kSaveBlobFormat);
  out.AppendCString("&stats=");
  out.Append(record.statsText);
  out.AppendCString("&startupState=");
  out.AppendUInt(record.startupState);
  out.AppendCString("&ship=");
  // The key is written even without a ship and then has an empty value, whereas a market id of 0
  // leaves out its key as well.
  if (record.currentShip != nullptr) out.Append(HexEncodeString(WriteShipStateText(*record.currentShip)));
  out.AppendCString("&isDocked=");
  out.AppendCString(record.docked ? "1" : "0");
  if (record.lastMarket != 0) {
    out.AppendCString("&marketId=");
    out.AppendUInt64(record.lastMarket);
  }
  return out;
}
