#include "src/core/file/pointer_read_stream.h"

#include <cstring>

oPointerReadStream::oPointerReadStream(const void* address, uint64_t bytes)
    : oStream(false, false), address_(static_cast<uint8_t*>(const_cast<void*>(address))), bound_(bytes) {}

uint64_t oPointerReadStream::Room(uint64_t count) const {
  if (bound_ == kNoBound) return count;
  const uint64_t left = offset_ >= bound_ ? 0 : bound_ - offset_;
  return count < left ? count : left;
}

uint64_t oPointerReadStream::Read(void* buffer, uint64_t count) {
  const uint64_t n = Room(count);
  if (n != 0) std::memcpy(buffer, address_ + offset_, n);
  offset_ += n;
  return n;
}

uint64_t oPointerReadStream::Write(const void* data, uint64_t count) {
  const uint64_t n = Room(count);
  if (n != 0) std::memcpy(address_ + offset_, data, n);
  offset_ += n;
  return n;
}
