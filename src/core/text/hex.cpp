/*
 * Converts between bytes and hexadecimal text, two digits to a byte. There are two decoders:
 * HexToBytes is lenient and returns a new buffer, while HexDecodeBytes is strict, writes into the
 * caller's buffer and reports failure. Both rely on HexDigitValue, whose -1 the first turns into 0
 * and the second into a false result. The string variants are wrappers around the buffer ones.
 */
#include "src/core/text/hex.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The digit's value, or -1 for a character that is not a digit.
int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// A new, unshared buffer of n zero bytes; null when the memory cannot be had.
oByteBuffer NewZeroedBuffer(uint32_t n) {
  oByteBuffer buffer = oByteBuffer::FromString(oStringA());
  if (buffer.IsNull()) return buffer;
  if (n != 0 && !buffer.Bytes()->Resize(n, 0)) return oByteBuffer();
  return buffer;
}

}  // namespace

oByteBuffer HexToBytes(const oStringA& text) {
  const uint32_t n = static_cast<uint32_t>(text.Length()) / 2;
  oByteBuffer buffer = NewZeroedBuffer(n);
  if (buffer.IsNull()) return buffer;
  uint8_t* bytes = buffer.Bytes()->Data();
  const char* chars = text.Text();
  for (uint32_t i = 0; i < n; ++i) {
    const int high = HexDigitValue(chars[2 * i]);
    const int low = HexDigitValue(chars[2 * i + 1]);
    // A -1 must become 0 before the digits are combined, or its set bits would spill over the
    // other digit. "4G1" gives the single byte 0x40: G counts as 0 and the last 1 has no partner.
    bytes[i] = static_cast<uint8_t>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
  }
  return buffer;
}

bool HexDecodeBytes(const oStringA& text, oByteBuffer& buffer) {
  // Copy on write: never change bytes that another holder shares.
  if (buffer.IsNull()) {
    buffer = NewZeroedBuffer(0);
    if (buffer.IsNull()) return false;
  } else if (buffer.Holder()->useCount > 1) {
    oByteBuffer copy = buffer.Clone();
    if (copy.IsNull()) return false;
    // The assignment moves this buffer off the shared holder. The clone's use count is briefly 2
    // and returns to 1 when the local copy goes out of scope.
    buffer = copy;
  }
  const uint32_t length = static_cast<uint32_t>(text.Length());
  if ((length & 1) != 0) return false;
  const uint32_t n = length / 2;
  if (n != buffer.Size() && !buffer.Bytes()->Resize(n, 0)) return false;
  uint8_t* bytes = buffer.Bytes()->Data();
  const char* chars = text.Text();
  for (uint32_t i = 0; i < n; ++i) {
    const int high = HexDigitValue(chars[2 * i]);
    const int low = HexDigitValue(chars[2 * i + 1]);
    // The buffer already has its new size here, so "41ZZ" returns false with two bytes in the
    // buffer, the first being 0x41.
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

oStringA HexDecodeToString(const oStringA& text) {
  const oByteBuffer bytes = HexToBytes(text);
  const uint8_t* data = bytes.Data();
  const uint32_t size = bytes.Size();
  uint32_t end = 0;
  while (end < size && data[end] != 0) ++end;
  // Cutting at the first zero byte means "480049" yields just "H".
  return oStringA::FromCharsMax(reinterpret_cast<const char*>(data), end);
}

oStringA BytesToHex(const oByteBuffer& buffer) {
  const uint32_t size = buffer.Size();
  oStringA text;
  if (size == 0 || !text.SetLength(size * 2)) return text;
  char* out = text.Data();
  const uint8_t* bytes = buffer.Data();
  for (uint32_t i = 0; i < size; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return text;
}

oStringA HexEncodeString(const oStringA& text) { return BytesToHex(oByteBuffer::FromString(text)); }
