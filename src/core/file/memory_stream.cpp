/*
 * Keeps a byte stream in memory, either in a buffer it owns and grows or in one lent by the
 * caller, which it neither grows nor frees. Write and SetSize both go through Reserve and then
 * work with whatever capacity there is.
 */
#include "src/core/file/memory_stream.h"

#include <cstring>

#include "src/core/memory/allocator.h"

oMemoryStream::oMemoryStream(bool swapBytes) : oStream(swapBytes, true) { ownsBuffer_ = true; }

oMemoryStream::oMemoryStream(void* bytes, uint64_t size, uint64_t capacity, bool swapBytes) : oStream(swapBytes, true) {
  buffer_ = static_cast<uint8_t*>(bytes);
  size_ = bytes != nullptr ? size : 0;
  // A capacity below size is raised to size, so size_ never starts above capacity_.
  capacity_ = bytes != nullptr ? (capacity < size ? size : capacity) : 0;
  ownsBuffer_ = false;
}

oMemoryStream::~oMemoryStream() {
  if (ownsBuffer_ && buffer_ != nullptr) EngineHeapFree(buffer_);
}

uint64_t oMemoryStream::Read(void* buffer, uint64_t count) {
  if (position_ >= size_) return 0;
  const uint64_t n = count < size_ - position_ ? count : size_ - position_;
  if (n == 0) return 0;
  std::memcpy(buffer, buffer_ + position_, n);
  position_ += n;
  return n;
}

uint64_t oMemoryStream::Write(const void* data, uint64_t count) {
  if (count == 0) return 0;
  if (count > UINT64_MAX - position_) return 0;
  // The result is not needed, since the write is cut to the capacity: at position 90 of a lent
  // 100-byte buffer, writing 20 bytes stores 10 and returns 10.
  Reserve(position_ + count);
  if (position_ >= capacity_) return 0;
  const uint64_t n = count < capacity_ - position_ ? count : capacity_ - position_;
  std::memcpy(buffer_ + position_, data, n);
  position_ += n;
  if (size_ < position_) size_ = position_;
  return n;
}

bool oMemoryStream::SetSize(uint64_t size, bool zeroFill) {
  Reserve(size);
  const uint64_t fitted = size < capacity_ ? size : capacity_;
  if (zeroFill && fitted > size_) std::memset(buffer_ + size_, 0, fitted - size_);
  size_ = fitted;
  if (position_ > size_) position_ = size_;
  return fitted == size;
}

void oMemoryStream::Close() {
  // Also moves the position to 0; an owned buffer is kept for reuse.
  SetSize(0, true);
  largestElement_ = 1;
}

bool oMemoryStream::Reserve(uint64_t n) {
  if (capacity_ >= n) return true;
  if (!ownsBuffer_) return false;
  // Grows by half, then rounds up to 64: from capacity 64, a need of 65 gives 96, then 128.
  uint64_t grown = capacity_ + capacity_ / 2;
  if (grown < n) grown = n;
  if (grown > UINT64_MAX - 63) return false;
  grown = (grown + 63) & ~uint64_t{63};
  uint8_t* fresh = static_cast<uint8_t*>(EngineHeapAlloc(16, grown, 0));
  if (fresh == nullptr) return false;
  if (buffer_ != nullptr) {
    std::memcpy(fresh, buffer_, size_);
    EngineHeapFree(buffer_);
  }
  buffer_ = fresh;
  capacity_ = grown;
  return true;
}
