// oByteBuffer: a shared byte array made from string text.
//
// One pointer to a holder {use count, second count, byte array}. Taking a
// reference raises both counts; dropping one lowers the use count and, when
// that did not reach 0, also the second count. The drop that brings the use
// count to 0 destroys the byte array and frees the holder.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

struct oByteBufferHolder {
  int32_t useCount;
  int32_t secondCount;
  oArray<uint8_t>* bytes;
};

class oByteBuffer {
 public:
  oByteBuffer() = default;
  // Takes one reference to the holder (null gives no buffer).
  explicit oByteBuffer(oByteBufferHolder* holder);
  oByteBuffer(const oByteBuffer& other);
  oByteBuffer(oByteBuffer&& other) noexcept : holder_(other.holder_) { other.holder_ = nullptr; }
  ~oByteBuffer() { Release(); }
  oByteBuffer& operator=(const oByteBuffer& other);
  oByteBuffer& operator=(oByteBuffer&& other) noexcept;

  // A new holder whose bytes are a copy of the string's characters (no NUL).
  // No buffer when the holder cannot be allocated.
  static oByteBuffer FromString(const oStringA& string);
  // A deep copy of the bytes in a new holder whose counts start at 0 (the
  // returned buffer then holds the one reference).
  oByteBuffer Clone() const;

  // Drops this buffer's reference; the buffer becomes empty.
  void Release();
  // Drops one reference of a holder (null does nothing).
  static void ReleaseHolder(oByteBufferHolder* holder);

  oByteBufferHolder* Holder() const { return holder_; }
  bool IsNull() const { return holder_ == nullptr; }
  const uint8_t* Data() const { return holder_ ? holder_->bytes->Data() : nullptr; }
  uint32_t Size() const { return holder_ ? holder_->bytes->Count() : 0; }
  oArray<uint8_t>* Bytes() const { return holder_ ? holder_->bytes : nullptr; }

 private:
  static void AddRef(oByteBufferHolder* holder);
  // A holder with both counts 0 holding a copy of count bytes; null when the
  // memory cannot be had.
  static oByteBufferHolder* NewHolder(const uint8_t* bytes, uint32_t count);

  oByteBufferHolder* holder_ = nullptr;
};
