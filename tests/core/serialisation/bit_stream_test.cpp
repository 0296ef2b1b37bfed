/*
 * Checks the bit stream mostly by writing values and reading them back through a second stream
 * over the same storage, often comparing the stored bits as well. A pending width or flag applies
 * to the next value and is spent by it, so a reader has to repeat the settings the writer used, in
 * the same order. Streams over a word array clip at a fixed size, while streams over a bit field
 * grow. The raw bit writer serves as the reference for plain fields and is tested itself, as is
 * the byte writer.
 */
#include "src/core/serialisation/bit_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

// A fixed stream over its own words, with an error sink that records what
// it is told.
class RecordingStream : public oBitStream, public IStreamErrorSink {
 public:
  RecordingStream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  // The stream finds its error sink through this call. The cast comes before the conversion to
  // void* because the sink is a second base class and lies at a different address from the stream
  // part. Other ids give null.
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(this) : nullptr;
  }
  void ReportError(const oStringA& message) override { errors.emplace_back(message.Text()); }

  std::vector<std::string> errors;
};

// Bit p is bit p % 32 of word p / 32, and the lowest comes first, so the 3-bit value 6 prints as
// 011.
std::string BitsOf(const uint32_t* words, uint32_t from, uint32_t count) {
  std::string bits;
  for (uint32_t p = from; p < from + count; ++p) bits += ((words[p / 32] >> (p % 32)) & 1) != 0 ? '1' : '0';
  return bits;
}

// The letters cycle through 26 characters instead of repeating one, so text read from a wrong
// offset would not compare equal.
oStringA Repeated(char ch, uint32_t n) {
  oStringA s;
  for (uint32_t i = 0; i < n; ++i) s.AppendChar(static_cast<char>(ch + i % 26));
  return s;
}

// Moves a stream on by up to 64 bits.
void Skip(oBitStream& stream, uint32_t bits) {
  // Zero needs its own case: a pending width of 0 means the type's default, so the read would move
  // on by 64 bits.
  if (bits != 0) stream.SetPendingWidth(bits).ReadUInt64();
}

// A shift by 64 is undefined for a 64-bit value, so full width is handled apart. Mask(0) is 0.
uint64_t Mask(uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// --- Compact form -----------------------------------------------------------

struct CompactCase {
  uint32_t value;
  uint32_t pendingWidth;  // 0: the type's default
  uint32_t bits;          // bits the value takes on the wire
  const char* wire;       // those bits in stream order (least significant first)
};

// The compact form sends n = value + 1 as the index e of its top bit, followed by the e bits below
// it. The top bit is implied, so n may not be 0. The exponent field is just wide enough for the
// width: 5 bits for 32, 4 for 16, 3 for 8 and 1 for 2.
TEST(BitStreamCompact, WidthsAndWireForm) {
  const CompactCase cases[] = {
      {0, 0, 5, "00000"},
      {1, 0, 6,
       "10000"
       "0"},  // n = 2: e = 1, then n's low bit 0
      {5, 0, 7,
       "01000"
       "01"},  // n = 110b: e = 2, then bits 10 (low bit first)
      {0xFFFFFFFEu, 0, 36,
       "11111"
       "1111111111111111111111111111111"},
      {254, 8, 10,
       "111"
       "1111111"},     // n = 255: e = 7 in 3 bits, then 255 without its top bit
      {0, 2, 1, "0"},  // width 2: a 1-bit exponent
      {2, 16, 5,
       "1000"
       "1"},  // n = 3: e = 1 in 4 bits, then 1
  };
  for (const CompactCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " width " << c.pendingWidth);
    uint32_t words[4] = {};
    oBitStream stream(words, 128);
    stream.ApplyFlag(oBitStream::kCompact).SetPendingWidth(c.pendingWidth).WriteUInt32(c.value);
    EXPECT_EQ(stream.Position(), c.bits);
    EXPECT_EQ(BitsOf(words, 0, c.bits), c.wire);
    // Width and flags are spent by the write, so the next value would go out in plain form at its
    // default width.
    EXPECT_EQ(stream.PendingWidth(), 0u);
    EXPECT_EQ(stream.PendingFlags(), 0u);

    oBitStream reader(words, 128);
    EXPECT_EQ(reader.ApplyFlag(oBitStream::kCompact).SetPendingWidth(c.pendingWidth).ReadUInt32(), c.value);
    EXPECT_EQ(reader.Position(), c.bits);
  }
}

// Zigzag maps v >= 0 to 2v and v < 0 to -2v - 1, so -1000 becomes 1999 and small magnitudes stay
// short. INT32_MAX gives 0xFFFFFFFE, the largest value the compact form can carry.
TEST(BitStreamCompact, SignedValuesUseZigzag) {
  const struct {
    int32_t value;
    uint32_t zigzag;
  } cases[] = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {1000, 2000}, {-1000, 1999}, {INT32_MAX, 0xFFFFFFFEu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    uint32_t signedWords[4] = {};
    uint32_t unsignedWords[4] = {};
    oBitStream a(signedWords, 128);
    oBitStream b(unsignedWords, 128);
    a.ApplyFlag(oBitStream::kCompact).WriteInt32(c.value);
    b.ApplyFlag(oBitStream::kCompact).WriteUInt32(c.zigzag);
    EXPECT_EQ(a.Position(), b.Position());
    // Comparing all 128 bits also shows that neither writer touched anything behind its value.
    EXPECT_EQ(BitsOf(signedWords, 0, 128), BitsOf(unsignedWords, 0, 128));
    oBitStream reader(signedWords, 128);
    EXPECT_EQ(reader.ApplyFlag(oBitStream::kCompact).ReadInt32(), c.value);
  }
}

TEST(BitStreamCompact, PendingWidthReducesModuloTheWidth) {
  uint32_t words[4] = {};
  oBitStream writer(words, 128);
  const uint64_t big = (1ull << 41) + 5;  // value + 1 modulo 2^40 = 6
  writer.ApplyFlag(oBitStream::kCompact).SetPendingWidth(40).WriteUInt64(big);
  EXPECT_EQ(writer.Position(), 6u + 2u);  // 6 exponent bits for width 40, e = 2
  // Here n is 2^40 - 1, with all 40 bits set, so e = 39 and the field takes 6 + 39 bits. It is the
  // largest value that fits this width.
  writer.ApplyFlag(oBitStream::kCompact).SetPendingWidth(40).WriteUInt64((1ull << 40) - 2);
  EXPECT_EQ(writer.Position(), 8u + 6u + 39u);
  oBitStream reader(words, 128);
  // Bit 41 of the first value was lost to the modulo, so 5 comes back rather than 2^41 + 5.
  EXPECT_EQ(reader.ApplyFlag(oBitStream::kCompact).SetPendingWidth(40).ReadUInt64(), 5u);
  EXPECT_EQ(reader.ApplyFlag(oBitStream::kCompact).SetPendingWidth(40).ReadUInt64(), (1ull << 40) - 2);
}

// The all-ones value of a compact field would wrap to 0 on the wire. The
// wire form is kept (peers and stored data rely on it); the writer stops on
// the assertion instead of sending it.
TEST(BitStreamCompactDeathTest, AllOnesStopsTheWriter) {
  const struct {
    uint64_t value;
    uint32_t pendingWidth;
    uint32_t typeWidth;
  } cases[] = {{0xFFFFFFFFu, 0, 32}, {255, 8, 32}, {0xFFFF, 0, 16}, {~0ull, 0, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    uint32_t words[4] = {};
    oBitStream stream(words, 128);
    auto write = [&] {
      stream.ApplyFlag(oBitStream::kCompact).SetPendingWidth(c.pendingWidth);
      if (c.typeWidth == 16)
        stream.WriteUInt16(static_cast<uint16_t>(c.value));
      else if (c.typeWidth == 32)
        stream.WriteUInt32(static_cast<uint32_t>(c.value));
      else
        stream.WriteUInt64(c.value);
    };
    // EXPECT_DEATH runs the write in a child process, so the loop here carries on with the next
    // case. For 255 at width 8, n = 256 wraps to 0 and has no top bit to encode.
    EXPECT_DEATH(write(), "assertion failed: .*all-ones");
  }
  // The most negative signed value zigzags to all ones.
  uint32_t words[2] = {};
  oBitStream stream(words, 64);
  EXPECT_DEATH(stream.ApplyFlag(oBitStream::kCompact).WriteInt32(INT32_MIN), "assertion failed: .*all-ones");
}

// --- Round trips over random values of every width ----------------------------

enum class Kind { U8, I8, U16, U32, I32, U64, I64 };
// One random value together with the settings that its write and its read must share.
struct Item {
  Kind kind;
  bool compact;
  uint32_t width;  // pending width, 0 for the default
  uint64_t value;  // bits of the value (sign-extended for signed kinds)
};

uint32_t TypeWidth(Kind k) {
  switch (k) {
    case Kind::U8:
    case Kind::I8:
      return 8;
    case Kind::U16:
      return 16;
    case Kind::U32:
    case Kind::I32:
      return 32;
    default:
      return 64;
  }
}
bool IsSigned(Kind k) { return k == Kind::I8 || k == Kind::I32 || k == Kind::I64; }

// Flipping the sign bit and subtracting it again extends the sign. For n = 5 and v = 29 (11101b):
// 29 ^ 16 = 13, and 13 - 16 = -3. n must be at least 1.
uint64_t SignExtendTo64(uint64_t v, uint32_t n) {
  if (n >= 64) return v;
  const uint64_t sign = 1ull << (n - 1);
  v &= Mask(n);
  return (v ^ sign) - sign;
}

// What reading the item back yields, as the value bits of the type.
uint64_t Expected(const Item& item) {
  const uint32_t type = TypeWidth(item.kind);
  const uint32_t w = item.width != 0 ? item.width : type;
  if (!item.compact) {
    // The plain form keeps the low w bits. Signed kinds are then extended from bit w - 1 and cut
    // back to the type's width, so that they compare as unsigned bits.
    const uint64_t low = item.value & Mask(w);
    return (IsSigned(item.kind) ? SignExtendTo64(low, w) : low) & Mask(type);
  }
  uint64_t u = item.value & Mask(type);
  if (IsSigned(item.kind)) {
    const int64_t v = static_cast<int64_t>(SignExtendTo64(item.value, type));
    // v >> 63 is 0 for positive values and all ones for negative ones, so the exclusive or inverts
    // the doubled value exactly when v is negative.
    u = ((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)) & Mask(type);
  }
  // The same steps as on the wire: add 1, keep w bits, subtract 1. With w = 3 and u = 12, 13 & 7 =
  // 5 is sent and 4 is read back.
  const uint64_t read = (((u + 1) & Mask(w)) - 1) & Mask(type);
  if (!IsSigned(item.kind)) return read;
  // Undoes the zigzag: an even value is halved, an odd one halved and inverted, so 1999 gives ~999
  // = -1000.
  return ((read & 1) != 0 ? ~(read >> 1) : read >> 1) & Mask(type);
}

// Tells whether value + 1 wraps to 0 in w bits, as u = 15 does at width 4. The writer stops on an
// assertion for such a value, which would end the whole test run.
bool CompactAllOnes(const Item& item) {
  const uint32_t type = TypeWidth(item.kind);
  const uint32_t w = item.width != 0 ? item.width : type;
  uint64_t u = item.value & Mask(type);
  if (IsSigned(item.kind)) {
    const int64_t v = static_cast<int64_t>(SignExtendTo64(item.value, type));
    u = ((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)) & Mask(type);
  }
  return ((u + 1) & Mask(w)) == 0;
}

// Flag and width are set anew for each item because the preceding write spent them. A width of 0
// selects the type's default.
void WriteItem(oBitStream& s, const Item& item) {
  if (item.compact) s.ApplyFlag(oBitStream::kCompact);
  s.SetPendingWidth(item.width);
  switch (item.kind) {
    case Kind::U8:
      s.WriteUInt8(static_cast<uint8_t>(item.value));
      break;
    case Kind::I8:
      s.WriteInt8(static_cast<int8_t>(item.value));
      break;
    case Kind::U16:
      s.WriteUInt16(static_cast<uint16_t>(item.value));
      break;
    case Kind::U32:
      s.WriteUInt32(static_cast<uint32_t>(item.value));
      break;
    case Kind::I32:
      s.WriteInt32(static_cast<int32_t>(item.value));
      break;
    case Kind::U64:
      s.WriteUInt64(item.value);
      break;
    case Kind::I64:
      s.WriteInt64(static_cast<int64_t>(item.value));
      break;
  }
}

uint64_t ReadItem(oBitStream& s, const Item& item) {
  if (item.compact) s.ApplyFlag(oBitStream::kCompact);
  s.SetPendingWidth(item.width);
  const uint64_t mask = Mask(TypeWidth(item.kind));
  switch (item.kind) {
    case Kind::U8:
      return s.ReadUInt8();
    case Kind::I8:
      // The signed result is widened and then masked to the type's bits, the form Expected
      // returns: an int8_t of -1 becomes 0xFF.
      return static_cast<uint64_t>(static_cast<int64_t>(s.ReadInt8())) & mask;
    case Kind::U16:
      return s.ReadUInt16();
    case Kind::U32:
      return s.ReadUInt32();
    case Kind::I32:
      return static_cast<uint64_t>(static_cast<int64_t>(s.ReadInt32())) & mask;
    case Kind::U64:
      return s.ReadUInt64();
    case Kind::I64:
      return static_cast<uint64_t>(s.ReadInt64());
  }
  return 0;
}

TEST(BitStreamRoundTrip, RandomValuesOfEveryWidth) {
  // The seed is fixed, so each run draws the same sequence and a reported round and item can be
  // reproduced.
  std::mt19937_64 random(20240611);
  for (int round = 0; round < 200; ++round) {
    std::vector<Item> items;
    for (int i = 0; i < 64; ++i) {
      Item item;
      // The 7 is the number of enumerators in Kind and has to grow with it, or a new kind would
      // never be drawn.
      item.kind = static_cast<Kind>(random() % 7);
      item.compact = (random() & 1) != 0;
      const uint32_t type = TypeWidth(item.kind);
      // Half the items use the default width, the rest any width up to the type's.
      item.width = (random() & 1) != 0 ? 0 : 1 + static_cast<uint32_t>(random() % type);
      // Values of every magnitude: a random bit length, then random bits.
      const uint32_t magnitude = static_cast<uint32_t>(random() % 65);
      item.value = random() & Mask(magnitude);
      // Inverting a small value gives a negative one of small magnitude, such as ~4 = -5, so
      // signed kinds see short and long values of both signs.
      if (IsSigned(item.kind) && (random() & 1) != 0) item.value = ~item.value;
      if (item.compact && CompactAllOnes(item)) continue;
      items.push_back(item);
    }
    // Even rounds grow a bit field, odd rounds fill a fixed stream.
    oBitField field;
    // The longest item is a compact 64-bit value with 6 + 63 = 69 bits, so 72 bits for each of 64
    // items are enough and nothing is clipped. The fill pattern would expose a writer that relies
    // on cleared memory.
    std::vector<uint32_t> fixedWords(64 * 72 / 32 + 1, 0xA5A5A5A5u);
    const bool growable = round % 2 == 0;
    oBitStream grown(field, 0);
    oBitStream fixed(fixedWords.data(), static_cast<uint32_t>(fixedWords.size() * 32));
    oBitStream& writer = growable ? grown : fixed;
    for (const Item& item : items) WriteItem(writer, item);
    if (growable) {
      EXPECT_EQ(field.Count(), writer.Position());  // grown by exactly the bits asked for
    }

    oBitStream fromField(field, 0);
    oBitStream fromFixed(fixedWords.data(), static_cast<uint32_t>(fixedWords.size() * 32));
    oBitStream& reader = growable ? fromField : fromFixed;
    for (size_t i = 0; i < items.size(); ++i) {
      // Fatal on purpose: the position of a compact item depends on those before it, so after one
      // mismatch the rest could fail for no reason of their own.
      ASSERT_EQ(ReadItem(reader, items[i]), Expected(items[i]))
          << "round " << round << " item " << i << " kind " << static_cast<int>(items[i].kind) << " width "
          << items[i].width << " compact " << items[i].compact << " value " << items[i].value;
    }
    EXPECT_EQ(reader.Position(), writer.Position());
  }
}

// --- Plain form, clipping and bad input -------------------------------------------

TEST(BitStreamPlain, SignedReadsExtendFromTheTopBitOfTheWidth) {
  uint32_t words[2] = {};
  oBitStream writer(words, 64);
  // In 5 bits -3 is 11101b, stored low bit first as 10111. The 13 that follows is 01101b, whose
  // top bit is 0, so it reads back positive.
  writer.SetPendingWidth(5).WriteInt32(-3);
  writer.SetPendingWidth(5).WriteInt32(13);
  writer.SetPendingWidth(40).WriteInt32(-2);  // bits beyond 32 carry the sign
  EXPECT_EQ(BitsOf(words, 0, 5), "10111");
  EXPECT_EQ(BitsOf(words, 10, 40), "0" + std::string(39, '1'));
  oBitStream reader(words, 64);
  EXPECT_EQ(reader.SetPendingWidth(5).ReadInt32(), -3);
  EXPECT_EQ(reader.SetPendingWidth(5).ReadInt32(), 13);
  EXPECT_EQ(reader.SetPendingWidth(40).ReadInt32(), -2);
}

// Plain fields at every alignment: each lies where the raw writer puts it,
// the words' other bits stay, and reading gives the value back. A stream
// ending right after the field stores nothing past its end.
TEST(BitStreamPlain, FieldsAtEveryAlignmentLieWhereTheRawWriterPutsThem) {
  const struct {
    const char* name;
    uint32_t width;
    uint64_t value;
  } cases[] = {{"1-bit", 1, 1},
               {"17-bit", 17, 0x1A5C3},
               {"uint32", 32, 0x80000001u},
               {"float", 32, 0xBF9E0419u},
               {"uint64", 64, 0x8123456789ABCDEFull},
               {"double", 64, 0xC0FE00000000BEEFull}};
  for (const auto& c : cases) {
    for (uint32_t at = 0; at < 64; ++at) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << at);
      // Each field is tried in a stream that ends right behind it and in one that spans all six
      // words. The farthest field ends at bit 63 + 64 = 127, inside the 192.
      for (const uint32_t size : {at + c.width, 192u}) {
        uint32_t words[6] = {0xA5A5A5A5u, 0x5A5A5A5Au, 0xFFFFFFFFu, 0x0F0F0F0Fu, 0xF0F0F0F0u, 0xC3C3C3C3u};
        uint32_t expected[6];
        std::memcpy(expected, words, sizeof words);
        // The raw writer produces the reference from the same starting words, so the comparison
        // covers the field and the bits around it.
        BitWriter::WriteBits64(expected, at, c.value, c.width);
        oBitStream out(words, size);
        Skip(out, at);
        // The name picks the call, since float and uint32 have the same width. Reals go through
        // memcpy so that their bit pattern is what gets compared.
        if (std::strcmp(c.name, "float") == 0) {
          float f;
          const uint32_t bits = static_cast<uint32_t>(c.value);
          std::memcpy(&f, &bits, sizeof f);
          out.WriteFloat(f);
        } else if (std::strcmp(c.name, "double") == 0) {
          double d;
          std::memcpy(&d, &c.value, sizeof d);
          out.WriteDouble(d);
        } else if (c.width == 64) {
          out.WriteUInt64(c.value);
        } else {
          out.SetPendingWidth(c.width).WriteUInt32(static_cast<uint32_t>(c.value));
        }
        EXPECT_EQ(out.Position(), at + c.width);
        for (int w = 0; w < 6; ++w) EXPECT_EQ(words[w], expected[w]) << "word " << w << " size " << size;

        oBitStream in(words, size);
        Skip(in, at);
        uint64_t back;
        if (std::strcmp(c.name, "float") == 0) {
          const float f = in.ReadFloat();
          uint32_t bits;
          std::memcpy(&bits, &f, sizeof bits);
          back = bits;
        } else if (std::strcmp(c.name, "double") == 0) {
          const double d = in.ReadDouble();
          std::memcpy(&back, &d, sizeof back);
        } else if (c.width == 64) {
          back = in.ReadUInt64();
        } else {
          back = in.SetPendingWidth(c.width).ReadUInt32();
        }
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(in.Position(), at + c.width);
      }
    }
  }
}

TEST(BitStreamClipping, FixedStreamStoresTheBitsThatFitThenDropsWrites) {
  uint32_t words[2] = {0, 0xFFFFFFF0u};  // bits 36 and up lie outside the stream
  oBitStream stream(words, 35);
  stream.WriteUInt32(0);    // 32 bits of 0
  // Bit 3 of 0xFD is 1 while bit 35 of the storage starts as 0, so a write running over the end
  // would show up in words[1].
  stream.WriteUInt8(0xFD);  // 3 bits left: the low bits 101 are stored
  EXPECT_EQ(stream.Position(), 35u);
  EXPECT_EQ(BitsOf(words, 32, 3), "101");
  stream.WriteUInt8(0xFF);
  // A write that is dropped entirely still spends its flag; otherwise the flag would change the
  // meaning of the next value.
  stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(7);
  EXPECT_EQ(stream.Position(), 35u);
  EXPECT_EQ(words[1], 0xFFFFFFF5u);  // bit 35 and beyond untouched
  EXPECT_EQ(stream.PendingFlags(), 0u);
}

TEST(BitStreamClipping, ReadsPastTheEndYieldZeroBits) {
  uint32_t words[1] = {0xFFFFFFFFu};
  oBitStream stream(words, 12);
  EXPECT_EQ(stream.ReadUInt8(), 0xFF);
  EXPECT_EQ(stream.ReadUInt16(), 0x0Fu);  // 4 bits were left, higher bits 0
  EXPECT_EQ(stream.Position(), 12u);
  EXPECT_EQ(stream.ReadUInt64(), 0u);
  // Zero bits are a valid compact field: e = 0 means n = 1, which is the value 0.
  EXPECT_EQ(stream.ApplyFlag(oBitStream::kCompact).ReadUInt32(), 0u);
  EXPECT_EQ(stream.Position(), 12u);

  // A stream of size 0 has no room, so neither the read nor the write has a bit to touch behind
  // the null pointer.
  oBitStream empty(nullptr, 0);
  EXPECT_EQ(empty.ReadUInt32(), 0u);
  empty.WriteUInt32(5);
  EXPECT_EQ(empty.Position(), 0u);
}

// --- Strings ----------------------------------------------------------------------

TEST(BitStreamString, MaximumBoundsTheLengthAndTheCharacters) {
  const oStringA text = Repeated('a', 300);
  const struct {
    uint32_t maximum;
    uint32_t lengthBits;
    uint32_t sent;
  } cases[] = {{255, 8, 255}, {256, 9, 256}, {0, 32, 300}, {1000, 10, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    oBitField field;
    oBitStream writer(field, 0);
    writer.SetPendingWidth(c.maximum).WriteString(text);
    EXPECT_EQ(writer.Position(), c.lengthBits + 8 * c.sent);
    EXPECT_EQ(BitReader::ReadBits(field.Words(), 0, c.lengthBits), c.sent);
    oBitStream reader(field, 0);
    oStringA read;
    // The reader must be given the same maximum, because it decides how many bits of length are
    // read before the characters.
    reader.SetPendingWidth(c.maximum).ReadString(read);
    EXPECT_EQ(read, oStringA::Substring(text, 0, c.sent));
    EXPECT_EQ(reader.Position(), writer.Position());
  }
}

TEST(BitStreamString, LengthBeyondTheStreamIsReportedAndLeavesTheStringEmpty) {
  uint32_t words[2] = {};
  oBitStream writer(words, 64);
  // After the 32-bit length 32 bits remain, room for 4 characters, so the claim of 10 fails. The
  // length is consumed, which leaves the position at 32, and no characters are read.
  writer.WriteUInt32(10);  // claims 10 characters
  writer.WriteUInt8('x');
  writer.WriteUInt8('y');
  writer.WriteUInt8('z');

  RecordingStream reader(words, 64);
  oStringA read("previous");
  reader.SetPendingWidth(0).ReadString(read);
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_EQ(reader.Position(), 32u);
  ASSERT_EQ(reader.errors.size(), 1u);
  EXPECT_EQ(reader.errors[0],
            "When reading an fString the string length specified was 10, but there's only 4 characters left in the "
            "fBitStream");

  // Without an error sink the failure is silent.
  oBitStream silent(words, 64);
  oStringA other("kept?");
  silent.ReadString(other);
  EXPECT_TRUE(other.IsEmpty());
  EXPECT_EQ(silent.Position(), 32u);
}

TEST(BitStreamString, EmptyStringIsALengthOnly) {
  // The words start as all ones, so a length of 0 is read back only if the writer really cleared
  // those 4 bits.
  uint32_t words[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  oBitStream writer(words, 64);
  writer.SetPendingWidth(15).WriteString(oStringA());
  EXPECT_EQ(writer.Position(), 4u);
  oBitStream reader(words, 64);
  oStringA read("x");
  reader.SetPendingWidth(15).ReadString(read);
  EXPECT_TRUE(read.IsEmpty());
}

TEST(BitStreamStringW, MaximumBoundsTheLengthAndTheCodeUnits) {
  std::u16string units;
  for (int i = 0; i < 300; ++i) units.push_back(static_cast<char16_t>(0x400 + i));  // beyond 8 bits
  const oStringW text = oStringW::FromCharsMax(units.data(), 300);
  const struct {
    uint32_t maximum;
    uint32_t lengthBits;
    uint32_t sent;
  } cases[] = {{255, 8, 255}, {0, 32, 300}, {1000, 10, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    oBitField field;
    oBitStream writer(field, 0);
    writer.SetPendingWidth(c.maximum).WriteStringW(text);
    // Each code unit takes 16 bits, so with a maximum of 255 the total is 8 + 16 * 255 = 4088.
    EXPECT_EQ(writer.Position(), c.lengthBits + 16 * c.sent);
    EXPECT_EQ(BitReader::ReadBits(field.Words(), 0, c.lengthBits), c.sent);
    oBitStream reader(field, 0);
    oStringW read;
    reader.SetPendingWidth(c.maximum).ReadStringW(read);
    ASSERT_EQ(read.Length(), static_cast<int32_t>(c.sent));
    EXPECT_EQ(std::u16string(read.Text()), std::u16string(text.Text()).substr(0, c.sent));
    EXPECT_EQ(reader.Position(), writer.Position());
  }
}

TEST(BitStreamStringW, LengthBeyondTheStreamIsReportedAndLeavesTheStringEmpty) {
  uint32_t words[2] = {};
  oBitStream writer(words, 64);
  writer.WriteUInt32(3);  // claims 3 code units; 32 bits hold 2
  writer.WriteUInt16(u'x');
  writer.WriteUInt16(u'y');
  RecordingStream reader(words, 64);
  oStringW read(u"previous");
  reader.SetPendingWidth(0).ReadStringW(read);
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_EQ(reader.Position(), 32u);
  ASSERT_EQ(reader.errors.size(), 1u);
  EXPECT_EQ(reader.errors[0],
            "When reading an fString the string length specified was 3, but there's only 2 characters left in the "
            "fBitStream");
  // Exactly what is left reads in full.
  oBitStream rewriter(words, 64);
  // Only the length is overwritten. The two code units from the first writer are still in the
  // second word, so 2 units need exactly the 32 bits that remain.
  rewriter.WriteUInt32(2);
  oBitStream exact(words, 64);
  exact.ReadStringW(read);
  EXPECT_EQ(std::u16string(read.Text()), u"xy");
}

// --- Symbols ----------------------------------------------------------------------

TEST(BitStreamSymbol, TheTextTravelsAndIsInternedOnRead) {
  // The global table must exist while symbols do. The inner block makes each symbol here give up
  // its reference before the table is released.
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    const oSymbol thrust(oStringA("Engine.Thrust"));
    oBitField field;
    oBitStream writer(field, 0);
    writer.WriteSymbol(thrust);
    writer.WriteSymbol(oSymbol());
    // Each symbol is a 32-bit length and its characters: 13 for Engine.Thrust and none for the
    // empty one.
    EXPECT_EQ(writer.Position(), 32u + 8u * 13u + 32u);

    oBitStream reader(field, 0);
    oSymbol read(oStringA("Stale.Name"));
    const uint16_t stale = read.Handle();
    reader.ReadSymbol(read);
    EXPECT_EQ(read, thrust);
    // One reference belongs to thrust and one to read, which shows that reading found the existing
    // symbol instead of adding a second.
    EXPECT_EQ(oSymbolTable::Global()->RefCount(thrust.Handle()), 2);
    oSymbolTable* table = oSymbolTable::Global();
    // Find gives 0 for a name that is not in the table. The old handle is checked to be nonzero as
    // well, so the name had really been there before.
    EXPECT_EQ(table->Find("Stale.Name", table->Hash("Stale.Name")), 0);  // its last reference went
    EXPECT_NE(stale, 0);
    reader.ReadSymbol(read);
    EXPECT_TRUE(read.IsEmpty());
  }
  oSymbolTable::ReleaseGlobal();
}

// --- Bit fields ---------------------------------------------------------------------

oBitField PatternField(uint32_t bits, uint32_t seed) {
  oBitField field;
  EXPECT_TRUE(field.Resize(bits));
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < field.WordCount(); ++i) field.Words()[i] = random();
  return field;
}

TEST(BitStreamBitField, CountThenWholeWordsThenTheRest) {
  const oBitField field = PatternField(33, 1);
  oBitField storage;
  oBitStream writer(storage, 0);
  writer.WriteBitField(field);
  // Count 33 compact (n = 34: 5 + 5 bits), then 32 + 1 bits.
  EXPECT_EQ(writer.Position(), 10u + 33u);
  EXPECT_EQ(BitReader::ReadBits(storage.Words(), 10, 32), field.Words()[0]);
  EXPECT_EQ(BitReader::ReadBits(storage.Words(), 42, 1), field.Words()[1] & 1);

  oBitStream reader(storage, 0);
  // It starts with another size and other content, so equality shows that the read both resized
  // and overwrote it.
  oBitField read = PatternField(7, 2);
  reader.ReadBitField(read);
  EXPECT_EQ(read, field);
  EXPECT_EQ(reader.Position(), 43u);
}

TEST(BitStreamBitField, FixedSizeSendsNoCountAndReadsTheFieldsOwnCount) {
  const oBitField field = PatternField(70, 3);
  uint32_t words[4] = {};
  oBitStream writer(words, 128);
  writer.ApplyFlag(oBitStream::kFixedSize).WriteBitField(field);
  EXPECT_EQ(writer.Position(), 70u);
  EXPECT_EQ(writer.PendingFlags(), 0u);
  oBitStream reader(words, 128);
  oBitField read;
  // No count is on the wire, so the reader has to size the field to 70 beforehand. Its own count
  // decides how many bits are read.
  ASSERT_TRUE(read.Resize(70));
  reader.ApplyFlag(oBitStream::kFixedSize).ReadBitField(read);
  EXPECT_EQ(read, field);
}

TEST(BitStreamBitField, CountBeyondTheStreamIsReportedAndLeavesTheFieldUnchanged) {
  uint32_t words[2] = {};
  oBitStream writer(words, 64);
  writer.ApplyFlag(oBitStream::kCompact).WriteUInt32(1000);
  // For 1000, n is 1001 and e is 9, so the count takes 5 + 9 = 14 bits and 50 remain. Unlike a
  // string, which is emptied on a bad length, the field keeps its old bits.
  const uint32_t afterCount = writer.Position();
  RecordingStream reader(words, 64);
  oBitField field = PatternField(12, 4);
  const oBitField before = field;
  reader.ReadBitField(field);
  EXPECT_EQ(field, before);
  EXPECT_EQ(reader.Position(), afterCount);
  ASSERT_EQ(reader.errors.size(), 1u);
  EXPECT_EQ(reader.errors[0], "When reading a fBitField the length specified was 1000, but there's only " +
                                  std::to_string(64 - afterCount) + " bits left in the fBitStream");
}

TEST(BitField, ResizeClearsNewBitsAndEqualityIgnoresBitsAboveTheCount) {
  oBitField a = PatternField(40, 5);
  a.Words()[1] |= 0xFFFFFF00u;  // bits 40..63 are outside the count
  // Shrinking to 36 and growing to 100 shows that old bits do not come back: bits 36 to 99 have to
  // read as 0, although bits 40 to 63 were set before.
  ASSERT_TRUE(a.Resize(36));
  ASSERT_TRUE(a.Resize(100));
  EXPECT_EQ(BitReader::ReadBits(a.Words(), 36, 28), 0u);
  EXPECT_EQ(a.Words()[2], 0u);
  EXPECT_EQ(a.Words()[3], 0u);

  oBitField b = a;
  EXPECT_EQ(a, b);
  b.Words()[3] |= 0x80000000u;  // bit 127, above the count of 100
  EXPECT_EQ(a, b);
  b.Words()[3] ^= 1u;  // bit 96, inside
  EXPECT_NE(a, b);
  // A size of 0 leaves no storage, so Words returns null and must not be dereferenced.
  ASSERT_TRUE(b.Resize(0));
  EXPECT_EQ(b.Words(), nullptr);
  EXPECT_NE(a, b);
}

// --- Stream to stream -----------------------------------------------------------------

TEST(BitStreamToStream, CopiesBitExactAtEveryAlignment) {
  std::mt19937 random(7);
  uint32_t source[8];
  for (uint32_t& w : source) w = random();
  for (uint32_t sourceStart : {0u, 1u, 13u, 31u, 32u, 45u}) {
    for (uint32_t destinationStart : {0u, 3u, 31u, 32u, 33u}) {
      for (uint32_t count : {0u, 1u, 20u, 64u, 95u, 150u}) {
        uint32_t destination[8];
        for (uint32_t& w : destination) w = 0xA5A5A5A5u;
        const std::string before = BitsOf(destination, 0, 256);

        oBitStream from(source, 256);
        Skip(from, sourceStart);
        // The destination ends exactly count bits after its start. With no pending width its
        // remaining room sets the amount, so the copy needs no other argument; a count of 0 leaves
        // it full and nothing moves.
        oBitStream to(destination, destinationStart + count);
        Skip(to, destinationStart);
        from.ReadStream(to);  // the destination's room: count bits
        ASSERT_EQ(to.Position(), destinationStart + count);
        EXPECT_EQ(from.Position(), sourceStart + count);
        // The three comparisons cover the copied bits and everything before and after them, so a
        // store that spills into a neighbour fails at its exact alignment.
        const std::string after = BitsOf(destination, 0, 256);
        EXPECT_EQ(after.substr(destinationStart, count), BitsOf(source, sourceStart, count));
        EXPECT_EQ(after.substr(0, destinationStart), before.substr(0, destinationStart));
        EXPECT_EQ(after.substr(destinationStart + count), before.substr(destinationStart + count));
      }
    }
  }
}

TEST(BitStreamToStream, ReadingMoreThanIsLeftReportsAndTransfersNothing) {
  uint32_t source[2] = {0x12345678u, 0x9ABCDEF0u};
  uint32_t destination[4] = {};
  RecordingStream from(source, 64);
  from.ReadUInt16();
  oBitStream to(destination, 128);
  // The destination has room for 128 bits, so the request stays at 100 and exceeds the 48 left in
  // the source. Neither stream moves, but the pending width is spent.
  from.SetPendingWidth(100).ReadStream(to);
  EXPECT_EQ(from.Position(), 16u);
  EXPECT_EQ(to.Position(), 0u);
  EXPECT_EQ(destination[0], 0u);
  EXPECT_EQ(from.PendingWidth(), 0u);
  ASSERT_EQ(from.errors.size(), 1u);
  EXPECT_EQ(from.errors[0],
            "When reading to a fBitStream the length specified was 100, but there's only 48 bits left in the "
            "fBitStream");

  // The pending width is clipped to the destination's room.
  oBitStream small(destination, 20);
  from.SetPendingWidth(40).ReadStream(small);
  EXPECT_EQ(small.Position(), 20u);
  EXPECT_EQ(from.Position(), 36u);
  // The 20 bits start at bit 16 of the source: the top 16 bits of the first word and then the low
  // 4 of the second, which together give 0x01234.
  EXPECT_EQ(destination[0] & 0xFFFFFu, (0x12345678u >> 16 | 0x9ABCDEF0u << 16) & 0xFFFFFu);
}

TEST(BitStreamToStream, WriteStreamAppendsTheUnreadBitsAndGrows) {
  uint32_t source[3] = {0xDEADBEEFu, 0x01234567u, 0x89ABCDEFu};
  oBitStream from(source, 90);
  // 7 of the 90 bits are used up, so 83 are left to move: 50 in the first WriteStream and 33 in
  // the second, landing behind the 5 bits already written.
  from.SetPendingWidth(7).ReadUInt8();
  oBitField field;
  oBitStream to(field, 0);
  to.SetPendingWidth(5).WriteUInt8(0x1F);
  to.SetPendingWidth(50).WriteStream(from);  // bounded by the pending width
  EXPECT_EQ(from.Position(), 57u);
  EXPECT_EQ(to.Position(), 55u);
  to.WriteStream(from);  // the rest: 33 bits
  EXPECT_EQ(from.Position(), 90u);
  EXPECT_EQ(to.Position(), 88u);
  EXPECT_EQ(field.Count(), 88u);
  EXPECT_EQ(BitsOf(field.Words(), 5, 83), BitsOf(source, 7, 83));
}

// --- Raw bit access -------------------------------------------------------------------

TEST(BitWriterReader, FieldsAcrossWordsKeepTheBitsAround) {
  uint32_t words[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // The field covers bits 20 to 83: the top 12 bits of the first word, the whole second word and
  // the low 20 of the third.
  BitWriter::WriteBits64(words, 20, 0, 64);  // three words touched
  EXPECT_EQ(words[0], 0x000FFFFFu);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 0xFFF00000u);
  BitWriter::WriteBits64(words, 20, 0x8000000000000001ull, 64);
  EXPECT_EQ(BitReader::ReadBits64(words, 20, 64), 0x8000000000000001ull);
  EXPECT_EQ(BitReader::ReadBits64Signed(words, 20, 64), static_cast<int64_t>(0x8000000000000001ull));

  uint32_t w[3] = {0, 0, 0};
  BitWriter::WriteBits(w, 30, 0xFFFFFFFFu, 36);  // bits beyond 32 are zero
  EXPECT_EQ(BitReader::ReadBits64(w, 30, 36), 0xFFFFFFFFull);
  BitWriter::WriteBitsSigned(w, 30, -1, 34);  // beyond 32: the sign
  EXPECT_EQ(BitReader::ReadBits64(w, 30, 34), (1ull << 34) - 1);
  // The same three set bits read as -1 when signed and as 7 when unsigned.
  EXPECT_EQ(BitReader::ReadBitsSigned(w, 30, 3), -1);
  EXPECT_EQ(BitReader::ReadBits(w, 30, 3), 7u);
  // Bits 0 to 29 lie below both writes and are still 0.
  EXPECT_EQ(BitReader::ReadBitsSigned(w, 0, 30), 0);
}

// --- ByteWriter -----------------------------------------------------------------------

class BufferWriter : public ByteWriter {
 public:
  BufferWriter(uint8_t* buffer, bool bigEndian) : ByteWriter(buffer, bigEndian, false, false) {}
  // The returned pointer is where the next byte goes, which is why Output ends up 14 bytes on
  // after the 2, 4 and 8 byte values below.
  uint8_t* WriteByte(uint8_t* running, uint8_t byte) override {
    *running = byte;
    return running + 1;
  }
};

TEST(ByteWriter, OrderFollowsTheEndianFlag) {
  uint8_t big[16] = {};
  BufferWriter b(big, true);
  b.WriteU16(0x0102);
  b.WriteU32(0x03040506u);
  b.WriteU64(0x0708090A0B0C0D0Eull);
  const uint8_t expectedBig[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(std::memcmp(big, expectedBig, sizeof expectedBig), 0);
  EXPECT_EQ(b.Output(), big + 14);

  uint8_t little[16] = {};
  BufferWriter l(little, false);
  l.WriteU32(0x03040506u);
  const uint8_t expectedLittle[] = {6, 5, 4, 3};
  EXPECT_EQ(std::memcmp(little, expectedLittle, 4), 0);
}

TEST(ByteWriter, ArraysWriteWholeElementsOnly) {
  const uint16_t halves[] = {0x1122, 0x3344};
  uint8_t out[8] = {};
  BufferWriter w(out, true);
  // The size is given in bytes: 3 bytes of 2-byte elements make one whole element, and the odd
  // byte is dropped. The string that follows adds its two characters with neither a length nor a
  // terminator.
  w.WriteArray(halves, 3, 2);  // one whole element
  w.WriteString(oStringA("ab"));
  const uint8_t expected[] = {0x11, 0x22, 'a', 'b'};
  EXPECT_EQ(std::memcmp(out, expected, 4), 0);
  EXPECT_EQ(w.Output(), out + 4);
}

TEST(ByteWriterDeathTest, AnOddElementSizeEndsTheProcess) {
  uint8_t out[8] = {};
  BufferWriter w(out, false);
  // 6 bytes are a whole number of 3-byte elements, so it is the element size itself that is
  // refused. The empty pattern accepts any message.
  EXPECT_DEATH(w.WriteArray(out, 6, 3), "");
}

TEST(ByteWriter, BitModeSetsShiftAndMask) {
  uint8_t out[1];
  struct Bits : ByteWriter {
    explicit Bits(uint8_t* b) : ByteWriter(b, false, true, true) {}
    // Nothing is written in this test; the override just hands the position back unchanged.
    uint8_t* WriteByte(uint8_t* r, uint8_t) override { return r; }
  } bits(out);
  EXPECT_EQ(bits.Shift(), 3);
  EXPECT_EQ(bits.Mask(), 7);
  EXPECT_TRUE(bits.Spare());
  BufferWriter plain(out, false);
  EXPECT_EQ(plain.Shift(), 0);
  EXPECT_EQ(plain.Mask(), 0);
}

}  // namespace

namespace {

TEST(BitStreamReals, FloatsAndDoublesGoAtFullWidthWhateverIsPending) {
  uint32_t words[16] = {};
  oBitStream out(words, 512);
  out.WriteUInt8(5);  // 8 bits, so the reals start off a word boundary
  // The width and flag must not shorten a real. The total below counts full fields: 8 + 64 + 32 +
  // 192 = 296 bits.
  out.SetPendingWidth(3).ApplyFlag(oBitStream::kCompact);
  out.WriteDouble(-1.25e300);
  out.WriteFloat(0.1f);
  const double vector[3] = {1.0, std::nan(""), -0.0};
  out.WriteVector3d(vector);
  EXPECT_EQ(out.Position(), 8u + 64u + 32u + 3u * 64u);

  oBitStream in(words, 512);
  EXPECT_EQ(in.ReadUInt8(), 5u);
  in.SetPendingWidth(3).ApplyFlag(oBitStream::kCompact);
  EXPECT_EQ(in.ReadDouble(), -1.25e300);
  EXPECT_EQ(in.ReadFloat(), 0.1f);
  double back[3];
  in.ReadVector3d(back);
  EXPECT_EQ(back[0], 1.0);
  // A NaN is unequal to itself and -0.0 equals 0.0, so these two need isnan and signbit where ==
  // would fail or prove nothing.
  EXPECT_TRUE(std::isnan(back[1]));
  EXPECT_TRUE(std::signbit(back[2]));
}

}  // namespace

namespace {

// The three floats are a vector whose direction is the axis and whose length is the angle in
// radians. Row i of the matrix is the image of axis i.
TEST(BitStreamRotation, ARotationVectorReadsAsItsMatrixAndTinyOrBadAnglesAsTheIdentity) {
  struct Case {
    float r[3];
    oVector4 rows[3];
  };
  const float h = 1.5707964f;  // a quarter turn
  const Case cases[] = {
      // A quarter turn about z: x to y, y to -x.
      {{0.0f, 0.0f, h}, {oVector4(0, 1, 0, 0), oVector4(-1, 0, 0, 0), oVector4(0, 0, 1, 0)}},
      // A quarter turn about x: y to z, z to -y.
      {{h, 0.0f, 0.0f}, {oVector4(1, 0, 0, 0), oVector4(0, 0, 1, 0), oVector4(0, -1, 0, 0)}},
      // At most 2^-23: the identity.
      {{1.0f / 8388608.0f, 0.0f, 0.0f}, {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)}},
      {{0.0f, 0.0f, 0.0f}, {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)}},
      // Not finite: the identity, never a matrix of NaN.
      {{NAN, 0.0f, 0.0f}, {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)}},
      {{INFINITY, 1.0f, 0.0f}, {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)}},
  };
  for (const Case& c : cases) {
    uint32_t words[4] = {};
    {
      oBitStream out(words, 128);
      for (float f : c.r) out.WriteFloat(f);
    }
    oBitStream in(words, 128);
    oMatrix33 m;
    in.ReadRotationAsMatrix(&m);
    // All three floats are consumed even when the result is the identity, so a field behind them
    // would still be read from the right place.
    EXPECT_EQ(in.Position(), 96u);
    for (int row = 0; row < 3; ++row) {
      // The tolerance is needed because h is a rounded quarter turn, so its cosine is not exactly
      // 0. A NaN fails this comparison, so a matrix of NaN cannot pass.
      EXPECT_NEAR(m.rows[row].x(), c.rows[row].x(), 1e-6f) << c.r[0] << " " << c.r[2] << " row " << row;
      EXPECT_NEAR(m.rows[row].y(), c.rows[row].y(), 1e-6f) << c.r[0] << " " << c.r[2] << " row " << row;
      EXPECT_NEAR(m.rows[row].z(), c.rows[row].z(), 1e-6f) << c.r[0] << " " << c.r[2] << " row " << row;
    }
  }
}

}  // namespace
