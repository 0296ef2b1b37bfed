/*
 * Packs values of chosen bit widths into 32-bit words, lowest bits first, and reads them back; a
 * byte-wise writer with selectable byte order closes the file. Typed calls take their width and
 * form from the pending settings and then clear them, so a setting holds for one value. Parts that
 * do not fit go through Room, which grows an attached field or cuts the part at the end. The data
 * does not describe itself, so a reader must repeat the writer's calls with the same settings.
 */
#include "src/core/serialisation/bit_stream.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "src/core/maths/matrix.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

// The three length errors, the only reports a stream makes.
#define BIT_STREAM_STRING_LENGTH_ERROR \
  "When reading an fString the string length specified was %d, but there's only %d characters left in the fBitStream"
#define BIT_STREAM_BIT_FIELD_LENGTH_ERROR \
  "When reading a fBitField the length specified was %d, but there's only %d bits left in the fBitStream"
#define BIT_STREAM_STREAM_LENGTH_ERROR \
  "When reading to a fBitStream the length specified was %d, but there's only %d bits left in the fBitStream"

namespace {

// The test for 64 is needed because shifting a 64-bit value by 64 is undefined; n = 0 gives an
// empty mask.
constexpr uint64_t LowMask64(uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Number of bits needed to hold m (0 for 0).
uint32_t BitLength(uint64_t m) { return m == 0 ? 0 : 64u - static_cast<uint32_t>(__builtin_clzll(m)); }

// Bits of the exponent field of a compact value of width w: the smallest
// L >= 1 with 2^L >= w.
uint32_t CompactExponentBits(uint32_t w) {
  // Width 32 gives BitLength(31) = 5, enough for exponents 0 to 31; width 1 gives 0 and is raised
  // to 1.
  const uint32_t bits = BitLength(w - 1);
  return bits == 0 ? 1 : bits;
}

uint64_t SignExtend(uint64_t value, uint32_t n) {
  if (n == 0) return 0;
  if (n >= 64) return value;
  // Flipping the sign bit and then subtracting it copies it upwards: for n = 4, 13 becomes 13 ^ 8
  // = 5, then 5 - 8 = -3.
  const uint64_t sign = 1ull << (n - 1);
  value &= LowMask64(n);
  return (value ^ sign) - sign;
}

}  // namespace

// --- Raw bit access ---------------------------------------------------------

void BitWriter::WriteBits64(uint32_t* words, uint32_t position, uint64_t value, uint32_t n) {
  // Neighbouring bits keep their values. Position 30 with n = 8 puts the low 2 bits at the top of
  // one word and the other 6 at the bottom of the next.
  if (n == 0) return;
  if (n > 64) n = 64;
  value &= LowMask64(n);
  uint32_t* word = words + (position >> 5);
  const uint32_t offset = position & 31;
  // First (possibly partial) word.
  const uint32_t first = 32 - offset < n ? 32 - offset : n;
  const uint32_t firstMask = static_cast<uint32_t>(LowMask64(first) << offset);
  *word = (*word & ~firstMask) | (static_cast<uint32_t>(value << offset) & firstMask);
  value = first >= 64 ? 0 : value >> first;
  n -= first;
  ++word;
  while (n >= 32) {
    *word++ = static_cast<uint32_t>(value);
    value >>= 32;
    n -= 32;
  }
  if (n != 0) {
    const uint32_t mask = static_cast<uint32_t>(LowMask64(n));
    *word = (*word & ~mask) | (static_cast<uint32_t>(value) & mask);
  }
}

void BitWriter::WriteBits(uint32_t* words, uint32_t position, uint32_t value, uint32_t n) {
  WriteBits64(words, position, value, n);
}

void BitWriter::WriteBitsSigned(uint32_t* words, uint32_t position, int32_t value, uint32_t n) {
  WriteBits64(words, position, static_cast<uint64_t>(static_cast<int64_t>(value)), n);
}

void BitWriter::WriteBits64Signed(uint32_t* words, uint32_t position, int64_t value, uint32_t n) {
  WriteBits64(words, position, static_cast<uint64_t>(value), n);
}

uint64_t BitReader::ReadBits64(const uint32_t* words, uint32_t position, uint32_t n) {
  if (n == 0) return 0;
  if (n > 64) n = 64;
  // Touch only the words that hold the field: at most two for 32 bits and
  // three for 64.
  const uint32_t* word = words + (position >> 5);
  const uint32_t offset = position & 31;
  // At offset 20 a 64-bit field takes 12 bits from the first word, 32 from the second and 20 from
  // the third.
  uint64_t value = word[0] >> offset;
  uint32_t have = 32 - offset;
  if (have < n) {
    value |= static_cast<uint64_t>(word[1]) << have;
    have += 32;
    if (have < n) value |= static_cast<uint64_t>(word[2]) << have;  // offset > 0 here
  }
  return value & LowMask64(n);
}

uint32_t BitReader::ReadBits(const uint32_t* words, uint32_t position, uint32_t n) {
  if (n == 0) return 0;
  if (n > 32) n = 32;
  const uint32_t* word = words + (position >> 5);
  const uint32_t offset = position & 31;
  uint64_t value = *word >> offset;
  // The next word is loaded only when the field crosses into it, which may be past the last word.
  if (offset + n > 32) value |= static_cast<uint64_t>(word[1]) << (32 - offset);
  return static_cast<uint32_t>(value & LowMask64(n));
}

int32_t BitReader::ReadBitsSigned(const uint32_t* words, uint32_t position, uint32_t n) {
  if (n > 32) n = 32;
  return static_cast<int32_t>(static_cast<uint32_t>(SignExtend(ReadBits(words, position, n), n)));
}

int64_t BitReader::ReadBits64Signed(const uint32_t* words, uint32_t position, uint32_t n) {
  if (n > 64) n = 64;
  return static_cast<int64_t>(SignExtend(ReadBits64(words, position, n), n));
}

// --- oBitField ----------------------------------------------------------------

oBitField::oBitField(const oBitField& other) { *this = other; }

oBitField& oBitField::operator=(const oBitField& other) {
  if (this == &other) return *this;
  // The copy is made before the old words go. If its allocation fails the field becomes empty, so
  // count and words still agree.
  uint32_t* copy = nullptr;
  const uint32_t words = other.WordCount();
  if (words != 0) {
    copy = static_cast<uint32_t*>(EngineHeapAlloc(16, words * sizeof(uint32_t), 0));
    if (copy != nullptr) std::memcpy(copy, other.words_, words * sizeof(uint32_t));
  }
  if (words_ != nullptr) EngineHeapFree(words_);
  words_ = copy;
  count_ = copy != nullptr ? other.count_ : 0;
  return *this;
}

oBitField::~oBitField() {
  if (words_ != nullptr) EngineHeapFree(words_);
}

// New bits read as 0 and kept bits stay. False means no memory, with the old words and count
// untouched.
bool oBitField::Resize(uint32_t bits) {
  const uint32_t oldWords = WordCount();
  // The sum is taken in 64 bits because bits + 31 would wrap for counts near the 32-bit limit and
  // look like an empty field.
  const uint32_t newWords = static_cast<uint32_t>((static_cast<uint64_t>(bits) + 31) / 32);
  if (newWords == 0) {
    if (words_ != nullptr) EngineHeapFree(words_);
    words_ = nullptr;
    count_ = 0;
    return true;
  }
  if (newWords != oldWords || words_ == nullptr) {
    const size_t bytes = static_cast<size_t>(newWords) * sizeof(uint32_t);
    void* memory = words_ != nullptr ? EngineHeapRealloc(words_, 16, bytes, 0) : EngineHeapAlloc(16, bytes, 0);
    if (memory == nullptr) return false;
    words_ = static_cast<uint32_t*>(memory);
  }
  // Shrinking leaves old bits above the new count, so growing must clear them. From 10 to 70 bits,
  // word 0 keeps its low 10 bits and words 1 and 2 become 0.
  if (bits > count_) {
    // Clear the new bits: the rest of the old partial word, then whole words.
    const uint32_t partial = count_ & 31;
    uint32_t firstWhole = count_ / 32;
    if (partial != 0) {
      words_[firstWhole] &= static_cast<uint32_t>(LowMask64(partial));
      ++firstWhole;
    }
    if (newWords > firstWhole) std::memset(words_ + firstWhole, 0, (newWords - firstWhole) * sizeof(uint32_t));
  }
  count_ = bits;
  return true;
}

bool oBitField::operator==(const oBitField& other) const {
  if (count_ != other.count_) return false;
  const uint32_t whole = count_ / 32;
  for (uint32_t i = 0; i < whole; ++i) {
    if (words_[i] != other.words_[i]) return false;
  }
  // Bits of the last word above the count may be left over from a shrink, so they are masked out
  // of the comparison.
  const uint32_t partial = count_ & 31;
  if (partial == 0) return true;
  const uint32_t mask = static_cast<uint32_t>(LowMask64(partial));
  return ((words_[whole] ^ other.words_[whole]) & mask) == 0;
}

// --- oBitStream: set-up and room ----------------------------------------------

const oBitStreamFlag oBitStream::kCompact = {~oBitStream::kFlagCompact, oBitStream::kFlagCompact};
const oBitStreamFlag oBitStream::kNotCompact = {~oBitStream::kFlagCompact, 0};
const oBitStreamFlag oBitStream::kFixedSize = {~oBitStream::kFlagFixedSize, oBitStream::kFlagFixedSize};

oBitStream::oBitStream(uint32_t* words, uint32_t sizeInBits)
    : size_(words != nullptr ? sizeInBits : 0), words_(words) {}

// The stream holds copies of the field's word pointer and count, refreshed only in Reserve, so the
// field must outlive it and not be resized elsewhere meanwhile.
oBitStream::oBitStream(oBitField& field, uint32_t startBit)
    : size_(field.Count()), words_(field.Words()), position_(startBit), field_(&field) {}

void* oBitStream::FindInterface(InterfaceId) { return nullptr; }

// True means failure: no field to grow, an end beyond the 32-bit bit count, or no memory. On
// success size_ and words_ are taken again, since resizing may have moved the words.
bool oBitStream::Reserve(uint32_t n) {
  if (field_ == nullptr) return true;
  const uint64_t wanted = static_cast<uint64_t>(position_) + n;
  if (wanted > UINT32_MAX) return true;
  if (wanted > field_->Count() && !field_->Resize(static_cast<uint32_t>(wanted))) return true;
  size_ = field_->Count();
  words_ = field_->Words();
  return false;
}

// Answers how many of n bits can be moved now. With 5 bits left in a fixed buffer, a request for 8
// answers 5.
uint32_t oBitStream::Room(uint32_t n) {
  if (n == 0) return 0;
  if (static_cast<uint64_t>(position_) + n <= size_) return n;
  // A stream that says it grew is still checked: a part never passes the
  // size of the words the stream holds.
  if (!Reserve(n) && static_cast<uint64_t>(position_) + n <= size_) return n;
  return BitsLeft();
}

// Unchecked store: the caller has made sure that n bits from position_ lie inside the stream.
void oBitStream::StoreBits(uint64_t value, uint32_t n) {
  const uint32_t index = position_ >> 5;
  const uint32_t offset = position_ & 31;
  if (offset + n <= 64 && index + 1 < (size_ + 31) / 32) {
    // Both words of the field's 64-bit window belong to the stream: merge
    // into each without branching on where the field ends (a word outside
    // the field is written back unchanged).
    const uint64_t mask = LowMask64(n) << offset;
    const uint64_t shifted = (value << offset) & mask;
    uint32_t* word = words_ + index;
    // Word by word: one 64-bit access here would straddle the words the
    // previous field stored, which the processor cannot forward from.
    const uint32_t low = (word[0] & ~static_cast<uint32_t>(mask)) | static_cast<uint32_t>(shifted);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const uint32_t high = (word[1] & ~static_cast<uint32_t>(mask >> 32)) | static_cast<uint32_t>(shifted >> 32);
    word[0] = low;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    word[1] = high;
  } else {
    BitWriter::WriteBits64(words_, position_, value, n);
  }
  position_ += n;
}

// A part that does not fit loses its high bits without a report, and the position stops at the
// end.
void oBitStream::WritePart(uint64_t value, uint32_t n) {
  const uint32_t bits = Room(n);
  if (bits == 0) return;
  StoreBits(value, bits);
}

// A short read returns the bits that were left with zeros above them; callers that must notice
// compare with BitsLeft first.
uint64_t oBitStream::ReadPart(uint32_t n) {
  const uint32_t bits = Room(n);
  if (bits == 0) return 0;
  const uint64_t value = BitReader::ReadBits64(words_, position_, bits);
  position_ += bits;
  return value;
}

void oBitStream::ReportError(const oStringA& message) {
  void* sink = FindInterface(InterfaceIdOf<IStreamErrorSink>());
  if (sink != nullptr) static_cast<IStreamErrorSink*>(sink)->ReportError(message);
}

// --- Plain and compact values -------------------------------------------------

void oBitStream::WriteCompact(uint64_t value, uint32_t width) {
  // Sends n as its exponent followed by the bits below its top one. Value 5 in width 32 gives n =
  // 6: exponent 2 in 5 bits, then the low bits 2 in 2 bits, 7 bits in all.
  const uint64_t n = (value + 1) & LowMask64(width);
  // The all-ones value of the width wraps to n = 0, which reads back as 0;
  // the wire form is fixed, so callers must not send it.
  ENGINE_ASSERT(n != 0 && "compact fields cannot carry the all-ones value of their width");
  // The | 1 keeps zero away from __builtin_clzll, whose result for 0 is undefined.
  const uint32_t exponent = 63u - static_cast<uint32_t>(__builtin_clzll(n | 1));  // 0 for n = 0 or 1
  const uint32_t exponentBits = CompactExponentBits(width);
  const uint32_t total = exponentBits + exponent;
  // At width 64 the total can reach 6 + 63 = 69 bits, too many for one store. Such values, and
  // those needing growth or a cut, go out in two parts.
  if (total <= 64 && static_cast<uint64_t>(position_) + total <= size_) {
    // Both parts fit: one store of the exponent and n without its top bit.
    const uint64_t low = n & LowMask64(exponent);
    StoreBits(exponent | (low << exponentBits), total);
    return;
  }
  WritePart(exponent, exponentBits);
  WritePart(n, exponent);  // n without its top bit
}

uint64_t oBitStream::ReadCompact(uint32_t width) {
  // At most 6 exponent bits for widths up to 64, so the exponent is below 64.
  const uint32_t exponentBits = CompactExponentBits(width);
  const uint32_t bitsLeft = BitsLeft();
  if (bitsLeft >= exponentBits) {
    // Look at up to 64 bits at once; take both parts from them when the
    // value lies inside.
    const uint32_t window = bitsLeft < 64 ? bitsLeft : 64;
    const uint64_t bits = BitReader::ReadBits64(words_, position_, window);
    const uint32_t exponent = static_cast<uint32_t>(bits & LowMask64(exponentBits));
    const uint32_t total = exponentBits + exponent;
    if (total <= window) {
      position_ += total;
      // The top bit of n was not sent and is put back here: exponent 2 with low bits 2 gives 2 | 4
      // = 6, so the value is 5.
      return (((bits >> exponentBits) & LowMask64(exponent)) | (1ull << exponent)) - 1;
    }
  }
  // Reached when the value is longer than the 64-bit window or the stream runs out; missing bits
  // then read as 0.
  const uint32_t exponent = static_cast<uint32_t>(ReadPart(exponentBits));
  const uint64_t low = ReadPart(exponent);
  return (low | (1ull << exponent)) - 1;
}

namespace {
// A pending width of 0 means that none was set; larger requests are held to 64, the most one part
// can carry.
uint32_t EffectiveWidth(uint32_t pending, uint32_t typeWidth) {
  if (pending == 0) return typeWidth;
  return pending > 64 ? 64 : pending;
}
}  // namespace

// Bits above the width are dropped: 300 written plainly with a pending width of 8 is sent as 44.
void oBitStream::WriteUnsigned(uint64_t value, uint32_t typeWidth) {
  const uint32_t width = EffectiveWidth(pendingWidth_, typeWidth);
  if ((pendingFlags_ & kFlagCompact) != 0) {
    WriteCompact(value, width);
  } else {
    WritePart(value, width);
  }
  ClearPending();
}

uint64_t oBitStream::ReadUnsigned(uint32_t typeWidth) {
  const uint32_t width = EffectiveWidth(pendingWidth_, typeWidth);
  const uint64_t value = (pendingFlags_ & kFlagCompact) != 0 ? ReadCompact(width) : ReadPart(width);
  ClearPending();
  return value;
}

void oBitStream::WriteSigned(int64_t value, uint32_t typeWidth) {
  const uint32_t width = EffectiveWidth(pendingWidth_, typeWidth);
  // A negative number has its high bits set and would be long in compact form, so the sign is
  // folded in first: -3 becomes 5 and takes 7 bits as an Int32. The type's lowest value folds to
  // all ones, which WriteCompact does not carry at that width.
  if ((pendingFlags_ & kFlagCompact) != 0) {
    // Zigzag in the type's width: 0 -> 0, -1 -> 1, 1 -> 2, -2 -> 3.
    const uint64_t zigzag =
        ((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63)) & LowMask64(typeWidth);
    WriteCompact(zigzag, width);
  } else {
    // Bits beyond the value's own width carry its sign.
    WritePart(static_cast<uint64_t>(value), width);
  }
  ClearPending();
}

int64_t oBitStream::ReadSigned(uint32_t typeWidth) {
  const uint32_t width = EffectiveWidth(pendingWidth_, typeWidth);
  int64_t value;
  if ((pendingFlags_ & kFlagCompact) != 0) {
    const uint64_t zigzag = ReadCompact(width) & LowMask64(typeWidth);
    value = static_cast<int64_t>((zigzag & 1) != 0 ? ~(zigzag >> 1) : zigzag >> 1);
  } else {
    // The sign is the top bit of the sent width, not of the type: with a pending width of 4,
    // binary 1101 reads as -3.
    value = static_cast<int64_t>(SignExtend(ReadPart(width), width));
  }
  ClearPending();
  return value;
}

// These forms supply only the default width. A pending width or compact flag takes precedence, so
// the reading side must set the same ones.
void oBitStream::WriteUInt8(uint8_t value) { WriteUnsigned(value, 8); }
void oBitStream::WriteInt8(int8_t value) { WriteSigned(value, 8); }
void oBitStream::WriteUInt16(uint16_t value) { WriteUnsigned(value, 16); }
void oBitStream::WriteUInt32General(uint32_t value) { WriteUnsigned(value, 32); }
void oBitStream::WriteInt32(int32_t value) { WriteSigned(value, 32); }
void oBitStream::WriteUInt64General(uint64_t value) { WriteUnsigned(value, 64); }
void oBitStream::WriteInt64(int64_t value) { WriteSigned(value, 64); }
// Pending settings are thrown away before the value is written, so a bool is one plain bit
// whatever was set.
void oBitStream::WriteBool(bool value) {
  ClearPending();
  WriteUnsigned(value ? 1u : 0u, 1);
}
bool oBitStream::ReadBool() {
  ClearPending();
  return ReadUnsigned(1) != 0;
}

uint8_t oBitStream::ReadUInt8() { return static_cast<uint8_t>(ReadUnsigned(8)); }
int8_t oBitStream::ReadInt8() { return static_cast<int8_t>(ReadSigned(8)); }
uint16_t oBitStream::ReadUInt16() { return static_cast<uint16_t>(ReadUnsigned(16)); }
uint32_t oBitStream::ReadUInt32General() { return static_cast<uint32_t>(ReadUnsigned(32)); }
int32_t oBitStream::ReadInt32() { return static_cast<int32_t>(ReadSigned(32)); }
uint64_t oBitStream::ReadUInt64General() { return ReadUnsigned(64); }

void oBitStream::ReadRotationAsMatrix(oMatrix33* out) {
  // A braced list is evaluated from left to right, so the three floats are read in x, y, z order.
  const float r[3] = {ReadFloat(), ReadFloat(), ReadFloat()};
  const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // The negated test also catches NaN. Angles up to 2^-23 count as no rotation, which keeps the
  // division below away from zero.
  if (!(angle > 1.0f / 8388608.0f) || !std::isfinite(angle)) {
    *out = oMatrix33::Identity();
    return;
  }
  // The vector's length is the angle in radians and its direction the axis: (0, 0, pi) gives the
  // quaternion (0, 0, 1, 0).
  const float s = std::sin(0.5f * angle) / angle;
  oRotationTranslation rt;
  rt.rotation = oQuaternion(r[0] * s, r[1] * s, r[2] * s, std::cos(0.5f * angle));
  rt.translation = oVector4::Zero();
  *out = oMatrix44::FromQuaternionTranslation(rt);
}

void oBitStream::WriteVector3d(const double value[3]) {
  for (int i = 0; i < 3; ++i) WriteDouble(value[i]);
}

void oBitStream::ReadVector3d(double value[3]) {
  for (int i = 0; i < 3; ++i) value[i] = ReadDouble();
}
int64_t oBitStream::ReadInt64() { return ReadSigned(64); }

// --- Strings ------------------------------------------------------------------

void oBitStream::WriteString(const oStringA& string) {
  // For strings the pending width is the longest length allowed, not a number of bits. It also
  // sizes the length field: a maximum of 20 takes 5 bits, none takes 32, so both sides must set
  // the same maximum.
  const uint32_t maximum = pendingWidth_;
  const uint32_t lengthBits = maximum != 0 ? BitLength(maximum) : 32;
  uint32_t length = static_cast<uint32_t>(string.Length());
  if (maximum != 0 && length > maximum) length = maximum;  // the rest is not sent
  WritePart(length, lengthBits);
  const char* text = string.Text();
  // WritePart ignores the pending width; WriteUInt8 would take the maximum length as the first
  // character's width and then clear it.
  for (uint32_t i = 0; i < length; ++i) WritePart(static_cast<uint8_t>(text[i]), 8);
  ClearPending();
}

void oBitStream::ReadString(oStringA& string) {
  const uint32_t maximum = pendingWidth_;
  const uint32_t lengthBits = maximum != 0 ? BitLength(maximum) : 32;
  const uint32_t length = static_cast<uint32_t>(ReadPart(lengthBits));
  string = oStringA();
  const uint32_t charactersLeft = BitsLeft() / 8;
  // Checked before SetLength, so a damaged length cannot ask for more characters than the stream
  // holds. After a refusal the string is empty and the position stays just behind the length.
  if (length > charactersLeft) {
    ReportError(oStringA::FromFormat(BIT_STREAM_STRING_LENGTH_ERROR, static_cast<int>(length),
                                     static_cast<int>(charactersLeft)));
  } else if (length != 0) {
    if (string.SetLength(length)) {
      char* characters = string.Data();
      for (uint32_t i = 0; i < length; ++i) characters[i] = static_cast<char>(ReadPart(8));
    } else {
      position_ += length * 8;  // no memory for the text: skip it, stay in step
    }
  }
  ClearPending();
}

// As WriteString, with the maximum and the length counted in 16-bit units.
void oBitStream::WriteStringW(const oStringW& string) {
  const uint32_t maximum = pendingWidth_;
  const uint32_t lengthBits = maximum != 0 ? BitLength(maximum) : 32;
  uint32_t length = static_cast<uint32_t>(string.Length());
  if (maximum != 0 && length > maximum) length = maximum;
  WritePart(length, lengthBits);
  const char16_t* text = string.Text();
  for (uint32_t i = 0; i < length; ++i) WritePart(static_cast<uint16_t>(text[i]), 16);
  ClearPending();
}

void oBitStream::ReadStringW(oStringW& string) {
  const uint32_t maximum = pendingWidth_;
  const uint32_t lengthBits = maximum != 0 ? BitLength(maximum) : 32;
  const uint32_t length = static_cast<uint32_t>(ReadPart(lengthBits));
  string = oStringW();
  const uint32_t unitsLeft = BitsLeft() / 16;
  if (length > unitsLeft) {
    ReportError(
        oStringA::FromFormat(BIT_STREAM_STRING_LENGTH_ERROR, static_cast<int>(length), static_cast<int>(unitsLeft)));
  } else if (length != 0) {
    if (string.SetLength(length)) {
      char16_t* units = string.Data();
      for (uint32_t i = 0; i < length; ++i) units[i] = static_cast<char16_t>(ReadPart(16));
    } else {
      position_ += length * 16;  // no memory for the text: skip it, stay in step
    }
  }
  ClearPending();
}

void oBitStream::WriteSymbol(const oSymbol& symbol) { WriteString(oStringA(symbol.Text())); }

void oBitStream::ReadSymbol(oSymbol& symbol) {
  oStringA name;
  ReadString(name);
  symbol = oSymbol(name);
}

// --- Bit fields ---------------------------------------------------------------

void oBitStream::WriteBitField(const oBitField& field) {
  const uint32_t count = field.Count();
  // The count goes ahead unless the size is fixed, when both sides must already agree on it. A
  // count of 40 costs 10 bits: 5 for the exponent and 5 below the top bit of 41.
  if ((pendingFlags_ & kFlagFixedSize) == 0) WriteCompact(count, 32);
  const uint32_t words = field.WordCount();
  const uint32_t* source = field.Words();
  for (uint32_t i = 0; i + 1 < words; ++i) WritePart(source[i], 32);
  // The last word sends only its used bits: 40 bits are 32 + 8, and 64 bits send a full 32 here.
  if (words != 0) WritePart(source[words - 1], count - 32 * (words - 1));
  ClearPending();
}

void oBitStream::ReadBitField(oBitField& field) {
  uint32_t count;
  if ((pendingFlags_ & kFlagFixedSize) != 0) {
    // The receiving field's own count decides how much is read, without a length check or report.
    count = field.Count();
  } else {
    count = static_cast<uint32_t>(ReadCompact(32));
    const uint32_t bitsLeft = BitsLeft();
    if (count > bitsLeft) {
      ReportError(
          oStringA::FromFormat(BIT_STREAM_BIT_FIELD_LENGTH_ERROR, static_cast<int>(count), static_cast<int>(bitsLeft)));
      ClearPending();
      return;
    }
    if (!field.Resize(count)) {
      position_ += count;  // no memory for the words: skip them, stay in step
      ClearPending();
      return;
    }
  }
  uint32_t* target = field.Words();
  const uint32_t words = field.WordCount();
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t bits = i + 1 < words ? 32 : count - 32 * i;
    target[i] = static_cast<uint32_t>(ReadPart(bits));
  }
  ClearPending();
}

// --- Stream to stream ---------------------------------------------------------

void oBitStream::CopyBitsFrom(const uint32_t* source, uint32_t sourcePosition, uint32_t count) {
  // Bit-wise up to the next 32-bit boundary of the destination, then 64 bits
  // at a time, then the rest.
  uint32_t head = (32 - (position_ & 31)) & 31;
  if (head > count) head = count;
  if (head != 0) {
    BitWriter::WriteBits64(words_, position_, BitReader::ReadBits64(source, sourcePosition, head), head);
    position_ += head;
    sourcePosition += head;
    count -= head;
  }
  // The destination is now on a word boundary, so each step fills exactly two words and only the
  // source needs shifting.
  while (count >= 64) {
    BitWriter::WriteBits64(words_, position_, BitReader::ReadBits64(source, sourcePosition, 64), 64);
    position_ += 64;
    sourcePosition += 64;
    count -= 64;
  }
  if (count != 0) {
    BitWriter::WriteBits64(words_, position_, BitReader::ReadBits64(source, sourcePosition, count), count);
    position_ += count;
  }
}

void oBitStream::ReadStream(oBitStream& destination) {
  // Takes what the destination has room for, or the pending width if smaller. BitsLeft and not
  // Room is asked, so the destination is not grown.
  const uint32_t room = destination.BitsLeft();
  const uint32_t count = pendingWidth_ != 0 && pendingWidth_ < room ? pendingWidth_ : room;
  const uint32_t bitsLeft = BitsLeft();
  // All or nothing: with 40 bits wanted and 30 left, neither stream moves.
  if (bitsLeft < count) {
    ReportError(
        oStringA::FromFormat(BIT_STREAM_STREAM_LENGTH_ERROR, static_cast<int>(count), static_cast<int>(bitsLeft)));
  } else if (count != 0 && &destination != this) {
    destination.CopyBitsFrom(words_, position_, count);
    position_ += count;
  }
  ClearPending();
}

void oBitStream::WriteStream(oBitStream& source) {
  uint32_t count = source.BitsLeft();
  if (pendingWidth_ != 0 && pendingWidth_ < count) count = pendingWidth_;
  if (&source != this) {
    // Unlike ReadStream this may grow the stream, and a copy that does not fit is cut without a
    // report. The source moves on only by the bits taken.
    const uint32_t bits = Room(count);
    if (bits != 0) {
      CopyBitsFrom(source.words_, source.position_, bits);
      source.position_ += bits;
    }
  }
  ClearPending();
}

// --- ByteWriter ---------------------------------------------------------------

ByteWriter::ByteWriter(uint8_t* buffer, bool bigEndian, bool bitMode, bool spare)
    : bigEndian_(bigEndian ? 1 : 0),
      spare_(spare ? 1 : 0),
      output_(buffer),
      cursor_(buffer),
      bitMode_(bitMode ? 1 : 0),
      shift_(bitMode ? 3 : 0),
      mask_(bitMode ? 7 : 0) {}

// Shifts pick the bytes, so the result does not depend on the machine's byte order: 0x1234 goes
// out as 12 34 in big-endian mode and 34 12 otherwise.
void ByteWriter::WriteBytesOf(uint64_t value, uint32_t bytes) {
  if (bigEndian_ != 0) {
    for (uint32_t i = bytes; i-- > 0;) output_ = WriteByte(output_, static_cast<uint8_t>(value >> (8 * i)));
  } else {
    for (uint32_t i = 0; i < bytes; ++i) output_ = WriteByte(output_, static_cast<uint8_t>(value >> (8 * i)));
  }
}

void ByteWriter::WriteU16(uint16_t value) { WriteBytesOf(value, 2); }
void ByteWriter::WriteU32(uint32_t value) { WriteBytesOf(value, 4); }
void ByteWriter::WriteU64(uint64_t value) { WriteBytesOf(value, 8); }

void ByteWriter::WriteString(const oStringA& string) {
  // Only the characters go out, without length or terminator, so the reader has to learn the
  // length some other way.
  const char* text = string.Text();
  const uint32_t length = static_cast<uint32_t>(string.Length());
  for (uint32_t i = 0; i < length; ++i) WriteU8(static_cast<uint8_t>(text[i]));
}

void ByteWriter::WriteArray(const void* data, uint32_t byteCount, uint32_t elementSize) {
  // byteCount is in bytes, not elements, and a remainder shorter than one element is not written:
  // 7 bytes with size 4 write one element. The size matters because byte order applies within each
  // element.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  switch (elementSize) {
    case 1:
      for (uint32_t i = 0; i < byteCount; ++i) WriteU8(bytes[i]);
      return;
    case 2:
      for (uint32_t i = 0; i + 2 <= byteCount; i += 2) {
        uint16_t element;
        // Copied out because data need not be aligned for the element type.
        std::memcpy(&element, bytes + i, 2);
        WriteU16(element);
      }
      return;
    case 4:
      for (uint32_t i = 0; i + 4 <= byteCount; i += 4) {
        uint32_t element;
        std::memcpy(&element, bytes + i, 4);
        WriteU32(element);
      }
      return;
    case 8:
      for (uint32_t i = 0; i + 8 <= byteCount; i += 8) {
        uint64_t element;
        std::memcpy(&element, bytes + i, 8);
        WriteU64(element);
      }
      return;
    default:
      // An element size the encoders never use: a programming error.
      std::abort();
  }
}
