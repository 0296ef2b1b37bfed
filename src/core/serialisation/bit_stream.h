// oBitStream: the engine's serialisation format, shared bit for bit with
// network peers and with stored blobs (save data and other records).
//
// A stream is a sequence of 32-bit words; bit position p is bit (p mod 32) of
// word p / 32. A field of n bits written at p holds the value's bit 0 at p,
// bit 1 at p + 1 and so on across word boundaries (least significant bit
// first). Positions only grow: every typed read or write advances the
// position by the bits it consumed.
//
// Pending settings: a caller sets the pending width and flags immediately
// before one typed operation; every typed operation clears both when it
// finishes. The pending width is the number of bits of a plain value, the
// width a compact value is masked to, or the maximum length of a string.
//
// Compact fields: a compact value is written as value + 1 (modulo 2^width),
// so the all-ones value of the width is written, and read back, as 0 (for a
// signed type, the value whose zigzag form is all ones: the most negative
// one). The wire form is shared with peers and cannot change, so callers must
// keep all-ones values out of compact fields; writing one stops the process
// with an assertion.
//
// Bad input: reads past the end yield zero bits and never touch memory
// beyond the words; writes to a full fixed stream are dropped; lengths that
// claim more than the stream holds are reported to the stream's error sink
// (IStreamErrorSink, reached through FindInterface) and transfer nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/serialisation/service_registry.h"

struct oMatrix33;

class oStringA;
class oStringW;
class oSymbol;

// Raw bit access over 32-bit words. Bits of the words outside the field are
// kept. Widths: up to 64 bits; the 32-bit writers store zero bits (or sign
// bits, for the signed form) beyond bit 31 of the value.
struct BitWriter {
  static void WriteBits(uint32_t* words, uint32_t position, uint32_t value, uint32_t n);
  static void WriteBitsSigned(uint32_t* words, uint32_t position, int32_t value, uint32_t n);
  static void WriteBits64(uint32_t* words, uint32_t position, uint64_t value, uint32_t n);
  static void WriteBits64Signed(uint32_t* words, uint32_t position, int64_t value, uint32_t n);
};

struct BitReader {
  // n <= 32; zero-extended.
  static uint32_t ReadBits(const uint32_t* words, uint32_t position, uint32_t n);
  // n <= 32; sign-extended from the top bit read (0 for n = 0).
  static int32_t ReadBitsSigned(const uint32_t* words, uint32_t position, uint32_t n);
  // n <= 64.
  static uint64_t ReadBits64(const uint32_t* words, uint32_t position, uint32_t n);
  static int64_t ReadBits64Signed(const uint32_t* words, uint32_t position, uint32_t n);
};

// The engine's growable bit array: {bit count, ceil(count / 32) words on the
// engine heap, null for 0 bits}.
class oBitField {
 public:
  oBitField() = default;
  // Copies allocate and copy the words; a copy that cannot get its words is
  // empty.
  oBitField(const oBitField& other);
  oBitField& operator=(const oBitField& other);
  ~oBitField();

  // Reallocates to ceil(bits / 32) words (freeing them at 0); bits from the
  // old count up are cleared. False (field unchanged) when the words cannot
  // be had.
  bool Resize(uint32_t bits);

  uint32_t Count() const { return count_; }
  uint32_t WordCount() const { return (count_ + 31) / 32; }
  uint32_t* Words() { return words_; }
  const uint32_t* Words() const { return words_; }

  // Equal counts, equal whole words and equal bits of the partial last word
  // below the count.
  bool operator==(const oBitField& other) const;
  bool operator!=(const oBitField& other) const { return !(*this == other); }

 private:
  uint32_t count_ = 0;
  uint32_t* words_ = nullptr;
};

// Receives the stream's error messages (the length errors of strings, bit
// fields and stream-to-stream reads).
class IStreamErrorSink {
 public:
  virtual void ReportError(const oStringA& message) = 0;

 protected:
  ~IStreamErrorSink() = default;
};

// A process-wide flag setting: flags = (flags AND clearMask) OR setBits.
struct oBitStreamFlag {
  uint32_t clearMask;
  uint32_t setBits;
};

class oBitStream {
 public:
  static constexpr uint32_t kFlagCompact = 1u;    // variable-length form
  static constexpr uint32_t kFlagFixedSize = 2u;  // bit fields: the count is not transferred

  static const oBitStreamFlag kCompact;
  static const oBitStreamFlag kNotCompact;
  static const oBitStreamFlag kFixedSize;

  // A fixed stream over `sizeInBits` bits of the caller's words, at bit 0.
  oBitStream(uint32_t* words, uint32_t sizeInBits);
  // A growable stream bound to a bit field, positioned at the start bit: it
  // writes into the field's words and grows the field on demand.
  oBitStream(oBitField& field, uint32_t startBit);
  virtual ~oBitStream() = default;
  oBitStream(const oBitStream&) = delete;
  oBitStream& operator=(const oBitStream&) = delete;

  // How a stream reaches its owner's services; the base finds nothing.
  virtual void* FindInterface(InterfaceId id);
  // Asked whenever a read or write of n bits would pass the size: true when
  // the stream cannot grow. The base is fixed; a stream bound to a bit field
  // grows the field to position + n bits (new bits cleared) and answers false.
  virtual bool Reserve(uint32_t n);

  // Pending settings for the next typed operation.
  oBitStream& SetPendingWidth(uint32_t width) {
    pendingWidth_ = width;
    return *this;
  }
  oBitStream& ApplyFlag(const oBitStreamFlag& flag) {
    pendingFlags_ = (pendingFlags_ & flag.clearMask) | flag.setBits;
    return *this;
  }
  // Drops the pending width and flags (the next value goes at its type's
  // full width).
  void ClearPendingSettings() { ClearPending(); }
  uint32_t PendingWidth() const { return pendingWidth_; }
  uint32_t PendingFlags() const { return pendingFlags_; }

  uint32_t Size() const { return size_; }
  uint32_t Position() const { return position_; }
  uint32_t BitsLeft() const { return position_ < size_ ? size_ - position_ : 0; }
  const uint32_t* Words() const { return words_; }

  // Plain or compact values (default widths 8, 16, 32, 64).
  void WriteUInt8(uint8_t value);
  void WriteInt8(int8_t value);
  void WriteUInt16(uint16_t value);
  // Plain writes of up to 32 bits (and plain 64-bit ones) that fit take
  // the inline path; everything else the general one.
  void WriteUInt32(uint32_t value) {
    const uint32_t width = pendingWidth_ == 0 ? 32u : pendingWidth_;
    if (pendingFlags_ == 0 && width <= 32 && static_cast<uint64_t>(position_) + width <= size_) {
      StoreInside(value, width);
      pendingWidth_ = 0;
      return;
    }
    WriteUInt32General(value);
  }
  void WriteInt32(int32_t value);
  void WriteUInt64(uint64_t value) {
    if (pendingFlags_ == 0 && (pendingWidth_ == 0 || pendingWidth_ == 64) &&
        static_cast<uint64_t>(position_) + 64 <= size_) {
      StoreInside(static_cast<uint32_t>(value), 32);
      StoreInside(static_cast<uint32_t>(value >> 32), 32);
      pendingWidth_ = 0;
      return;
    }
    WriteUInt64General(value);
  }
  void WriteInt64(int64_t value);
  uint8_t ReadUInt8();
  int8_t ReadInt8();
  uint16_t ReadUInt16();
  // Plain reads of up to 32 bits that fit take the inline path; everything
  // else (compact values, wider widths, reads at the end) the general one.
  uint32_t ReadUInt32() {
    const uint32_t width = pendingWidth_ == 0 ? 32u : pendingWidth_;
    if (pendingFlags_ == 0 && width <= 32 && static_cast<uint64_t>(position_) + width <= size_) {
      const uint32_t value = LoadInside(width);
      pendingWidth_ = 0;
      return value;
    }
    return ReadUInt32General();
  }
  int32_t ReadInt32();
  uint64_t ReadUInt64() {
    if (pendingFlags_ == 0 && (pendingWidth_ == 0 || pendingWidth_ == 64) &&
        static_cast<uint64_t>(position_) + 64 <= size_) {
      const uint64_t low = LoadInside(32);
      const uint64_t high = LoadInside(32);
      pendingWidth_ = 0;
      return low | (high << 32);
    }
    return ReadUInt64General();
  }
  int64_t ReadInt64();

  // One bit. The pending width and flags are cleared first. A read past the
  // end goes to Reserve like any other read (a fixed stream answers false,
  // a letter reader reports the overrun).
  void WriteBool(bool value);
  bool ReadBool();

  // A length field (the bit length of the pending maximum, else 32 bits),
  // then min(length, maximum) characters of 8 bits each.
  void WriteString(const oStringA& string);
  // Reads a string written that way; a length that claims more characters
  // than are left reports the error and leaves the string empty.
  void ReadString(oStringA& string);
  // The same for wide strings: the length field as above, then
  // min(length, maximum) code units of 16 bits each; a length that claims
  // more code units than are left reports the error and leaves the string
  // empty.
  void WriteStringW(const oStringW& string);
  void ReadStringW(oStringW& string);

  // The symbol's text as a string (the empty string for the empty name).
  void WriteSymbol(const oSymbol& symbol);
  // Reads a string, interns it and replaces the caller's symbol (its old
  // name released).
  void ReadSymbol(oSymbol& symbol);

  // Floats and doubles at their full width (the pending width and flags
  // are cleared first): the IEEE bit patterns as 32 and 64 bits.
  void WriteFloat(float value) {
    ClearPending();
    WriteUInt32(__builtin_bit_cast(uint32_t, value));
  }
  void WriteDouble(double value) {
    ClearPending();
    WriteUInt64(__builtin_bit_cast(uint64_t, value));
  }
  float ReadFloat() {
    ClearPending();
    return __builtin_bit_cast(float, ReadUInt32());
  }
  double ReadDouble() {
    ClearPending();
    return __builtin_bit_cast(double, ReadUInt64());
  }
  // Three doubles x, y, z.
  void WriteVector3d(const double value[3]);
  void ReadVector3d(double value[3]);
  // Three floats as a rotation vector (axis x angle) into the 3x3 rotation
  // (rows 0-2, w 0); an angle of at most 2^-23, or one that is not finite,
  // gives the identity.
  void ReadRotationAsMatrix(oMatrix33* out);

  // The count (compact, unless the fixed-size flag is pending), then the
  // words: every whole word as 32 bits, the last with the remaining bits.
  void WriteBitField(const oBitField& field);
  void ReadBitField(oBitField& field);

  // Appends the source's unread bits (at most the pending width when set),
  // advancing both positions.
  void WriteStream(oBitStream& source);
  // Moves bits from this stream into the destination: the pending width,
  // else the destination's room, clipped to that room.
  void ReadStream(oBitStream& destination);

 protected:
  // The bits of an n-bit part that can be transferred at the position:
  // n when there is room (asking Reserve when there is not), else the bits
  // left before the size.
  uint32_t Room(uint32_t n);
  void ClearPending() {
    pendingWidth_ = 0;
    pendingFlags_ = 0;
  }
  // Hands a length error to the stream's error sink, when it has one.
  void ReportError(const oStringA& message);

  uint32_t size_ = 0;
  uint32_t* words_ = nullptr;
  uint32_t position_ = 0;
  uint32_t pendingWidth_ = 0;
  uint32_t pendingFlags_ = 0;

 private:
  // Stores or loads n bits (1-32) at the position and moves on; the bits
  // must lie inside the size. Word by word, so that a field stored after
  // another never waits on a wide store that straddles both.
  void StoreInside(uint32_t value, uint32_t n) {
    uint32_t* word = words_ + (position_ >> 5);
    const uint32_t offset = position_ & 31;
    const uint64_t mask = (0xFFFFFFFFull >> (32 - n)) << offset;
    const uint64_t shifted = (static_cast<uint64_t>(value) << offset) & mask;
    word[0] = (word[0] & ~static_cast<uint32_t>(mask)) | static_cast<uint32_t>(shifted);
    if (offset + n > 32)
      word[1] = (word[1] & ~static_cast<uint32_t>(mask >> 32)) | static_cast<uint32_t>(shifted >> 32);
    position_ += n;
  }
  uint32_t LoadInside(uint32_t n) {
    const uint32_t* word = words_ + (position_ >> 5);
    const uint32_t offset = position_ & 31;
    uint64_t value = static_cast<uint64_t>(word[0]) >> offset;
    if (offset + n > 32) value |= static_cast<uint64_t>(word[1]) << (32 - offset);
    position_ += n;
    return static_cast<uint32_t>(value & (0xFFFFFFFFull >> (32 - n)));
  }
  // Stores n bits at the position and moves on; the bits must lie inside.
  void StoreBits(uint64_t value, uint32_t n);
  void WritePart(uint64_t value, uint32_t n);
  uint64_t ReadPart(uint32_t n);
  void WriteUnsigned(uint64_t value, uint32_t typeWidth);
  uint64_t ReadUnsigned(uint32_t typeWidth);
  void WriteSigned(int64_t value, uint32_t typeWidth);
  int64_t ReadSigned(uint32_t typeWidth);
  void WriteCompact(uint64_t value, uint32_t width);
  uint64_t ReadCompact(uint32_t width);
  uint32_t ReadUInt32General();
  uint64_t ReadUInt64General();
  void WriteUInt32General(uint32_t value);
  void WriteUInt64General(uint64_t value);
  // Copies count bits from the source position to this stream's position;
  // both ranges must lie inside their words.
  void CopyBitsFrom(const uint32_t* source, uint32_t sourcePosition, uint32_t count);

  oBitField* field_ = nullptr;  // the bound field of a growable stream
};

// Byte-oriented writer used by file encoders. Concrete writers supply
// WriteByte, which takes the running output value and one byte and returns
// the new running value.
class ByteWriter {
 public:
  ByteWriter(uint8_t* buffer, bool bigEndian, bool bitMode, bool spare);
  virtual ~ByteWriter() = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  virtual uint8_t* WriteByte(uint8_t* running, uint8_t byte) = 0;
  // Elements of 1, 2, 4 or 8 bytes (native order in memory), whole elements
  // only; any other element size ends the process.
  virtual void WriteArray(const void* data, uint32_t byteCount, uint32_t elementSize);

  void WriteU8(uint8_t value) { output_ = WriteByte(output_, value); }
  // Byte by byte, most significant first when big-endian, else least
  // significant first.
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);
  // Each character of the string, in order.
  void WriteString(const oStringA& string);

  bool BigEndian() const { return bigEndian_ != 0; }
  bool Spare() const { return spare_ != 0; }
  bool BitMode() const { return bitMode_ != 0; }
  int32_t Shift() const { return shift_; }
  int32_t Mask() const { return mask_; }
  uint8_t* Output() const { return output_; }
  uint8_t* Cursor() const { return cursor_; }

 private:
  void WriteBytesOf(uint64_t value, uint32_t bytes);

  uint8_t bigEndian_;
  uint8_t spare_;
  uint8_t* output_;  // the buffer start, then the running value of WriteByte
  uint8_t* cursor_;
  uint8_t bitMode_;
  int32_t shift_;  // 3 in bit mode, else 0
  int32_t mask_;   // 7 in bit mode, else 0
};
