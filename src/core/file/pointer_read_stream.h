// oPointerReadStream: a stream over bytes at a memory address, for data
// compiled into the program (effect images). Read copies from the address
// and advances it; Write copies the other way. Built with a size, reads and
// writes stop at it and the stream is at its end there; built without one,
// the bytes are trusted to hold what the reader asks for and the stream is
// never at its end.
//
// One thread at a time. Never use the unbounded form on outside data.
#pragma once

#include <cstdint>

#include "src/core/file/stream.h"

class oPointerReadStream : public oStream {
 public:
  static constexpr uint64_t kNoBound = ~uint64_t{0};

  explicit oPointerReadStream(const void* address, uint64_t bytes = kNoBound);

  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  uint64_t Read(void* buffer, uint64_t count) override;
  uint64_t Write(const void* data, uint64_t count) override;
  bool AtEnd() override { return bound_ != kNoBound && offset_ >= bound_; }
  uint64_t Tell() const override { return offset_; }
  uint64_t Size() const override { return bound_; }

  // The address the next read copies from.
  const uint8_t* Address() const { return address_ + offset_; }

 private:
  uint64_t Room(uint64_t count) const;

  uint8_t* address_;
  uint64_t bound_;
  uint64_t offset_ = 0;
};
