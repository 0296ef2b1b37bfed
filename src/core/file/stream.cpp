#include "src/core/file/stream.h"

#include <cstring>

namespace {

uint32_t SwapU32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t SwapU64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

uint64_t oStream::Write(const void*, uint64_t) { return 0; }

uint64_t oStream::Read(void*, uint64_t) { return 0; }

bool oStream::SetSize(uint64_t, bool) { return false; }

bool oStream::Reserve(uint64_t bytes) { return bytes <= capacity_; }

bool oStream::Seek(int64_t offset, int32_t origin) {
  int64_t base = 0;
  if (origin == 1) {
    base = static_cast<int64_t>(position_);
  } else if (origin == 2) {
    base = static_cast<int64_t>(size_);
  } else if (origin != 0) {
    return false;
  }
  const int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > size_) return false;
  position_ = static_cast<uint64_t>(target);
  return true;
}

uint64_t oStream::CopyFrom(oStream& source, uint64_t n) {
  uint8_t piece[1024];
  uint64_t copied = 0;
  while (copied < n) {
    const uint64_t want = n - copied < sizeof piece ? n - copied : sizeof piece;
    const uint64_t got = source.Read(piece, want);
    if (got == 0) break;
    const uint64_t written = Write(piece, got);
    copied += written;
    if (written != got || got != want) break;
  }
  return copied;
}

uint32_t oStream::ReadU32() {
  uint32_t value = 0;
  if (memoryBacked_ && buffer_ != nullptr && position_ <= size_ && size_ - position_ >= 4) {
    std::memcpy(&value, buffer_ + position_, 4);
    position_ += 4;
  } else {
    Read(&value, 4);
  }
  return swapBytes_ ? SwapU32(value) : value;
}

uint64_t oStream::ReadU64() {
  uint64_t value = 0;
  if (memoryBacked_ && buffer_ != nullptr && position_ <= size_ && size_ - position_ >= 8) {
    std::memcpy(&value, buffer_ + position_, 8);
    position_ += 8;
  } else {
    Read(&value, 8);
  }
  return swapBytes_ ? SwapU64(value) : value;
}

void oStream::WriteU32(uint32_t value) {
  if (swapBytes_) value = SwapU32(value);
  if (memoryBacked_ && buffer_ != nullptr && position_ <= capacity_ && capacity_ - position_ >= 4) {
    std::memcpy(buffer_ + position_, &value, 4);
    position_ += 4;
    if (size_ < position_) size_ = position_;
  } else {
    Write(&value, 4);
  }
  if (largestElement_ < 4) largestElement_ = 4;
}

void oStream::WriteU64(uint64_t value) {
  if (swapBytes_) value = SwapU64(value);
  if (memoryBacked_ && buffer_ != nullptr && position_ <= capacity_ && capacity_ - position_ >= 8) {
    std::memcpy(buffer_ + position_, &value, 8);
    position_ += 8;
    if (size_ < position_) size_ = position_;
  } else {
    Write(&value, 8);
  }
  if (largestElement_ < 8) largestElement_ = 8;
}
