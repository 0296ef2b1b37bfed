// oMemoryStream: a growable stream over one memory buffer. It owns the buffer
// it grows; over a caller's buffer it reads and writes within that buffer's
// capacity and never reallocates it. One thread at a time.
#pragma once

#include <cstdint>

#include "src/core/file/stream.h"

class oMemoryStream : public oStream {
 public:
  // An empty stream that owns the buffer it grows.
  explicit oMemoryStream(bool swapBytes = false);
  // A stream over the caller's bytes (kept alive by the caller): size bytes
  // readable, capacity bytes writable (capacity below size is taken as size).
  oMemoryStream(void* bytes, uint64_t size, uint64_t capacity, bool swapBytes = false);
  ~oMemoryStream() override;

  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  // Copies min(count, size - position) bytes.
  uint64_t Read(void* buffer, uint64_t count) override;
  // Reserves position + count and copies what fits, raising the size.
  uint64_t Write(const void* data, uint64_t count) override;
  bool AtEnd() override { return position_ >= size_; }
  // Reserves, clips to the capacity, zero-fills new bytes when asked, sets the
  // size and clips the position.
  bool SetSize(uint64_t size, bool zeroFill) override;
  // SetSize(0, true); the largest element written goes back to 1.
  void Close() override;
  // An owned buffer below n bytes grows to max(capacity * 3 / 2, n) rounded up
  // to 64 bytes; false when it cannot.
  bool Reserve(uint64_t n) override;

  const uint8_t* Data() const { return buffer_; }
  uint64_t Capacity() const { return capacity_; }
};
