// oStream: the engine's byte-stream interface, and the base of the memory,
// file and compression streams. A stream carries two flag bytes (swap the
// bytes of the 32/64-bit values it reads and writes; the stream is backed by
// one memory buffer) and, for memory-backed streams, the buffer with its
// position, size and capacity, so that ReadU32/WriteU32 and their 64-bit
// forms can work in place.
//
// A stream is used by one thread at a time. The base operations are the
// answers of a stream that can do nothing: reads give 0 bytes, writes take
// none, the stream is at its end.
#pragma once

#include <cstdint>

class oStream {
 public:
  oStream(bool swapBytes, bool memoryBacked) : swapBytes_(swapBytes), memoryBacked_(memoryBacked) {}
  virtual ~oStream() = default;
  oStream(const oStream&) = delete;
  oStream& operator=(const oStream&) = delete;

  virtual bool CanRead() const { return false; }
  // Bytes taken (count, or fewer when the stream is full or failed).
  virtual uint64_t Write(const void* data, uint64_t count);
  virtual bool CanWrite() const { return false; }
  // Bytes delivered; 0 at the end.
  virtual uint64_t Read(void* buffer, uint64_t count);
  // True when no more bytes can be read.
  virtual bool AtEnd() { return true; }
  // Completes what was written (for a sink: makes the written bytes final).
  virtual void Flush() {}
  virtual uint64_t Size() const { return size_; }
  // False when the stream cannot take that size.
  virtual bool SetSize(uint64_t size, bool zeroFill);
  virtual void Close() {}
  virtual bool Reserve(uint64_t bytes);
  virtual uint64_t Tell() const { return position_; }
  // Origin 0 start, 1 current, 2 end; false (position kept) outside [0, size].
  virtual bool Seek(int64_t offset, int32_t origin);

  // Copies n bytes from the source in pieces of at most 1024 bytes; answers
  // the bytes copied (fewer when the source ends or this stream refuses).
  uint64_t CopyFrom(oStream& source, uint64_t n);
  // Values read in place from a memory-backed buffer when enough bytes
  // remain, else through Read (missing bytes read as 0); swapped when the
  // swap flag is set.
  uint32_t ReadU32();
  uint64_t ReadU64();
  // Written in place into a memory-backed buffer when its capacity allows,
  // else through Write; the largest element written becomes at least 4 / 8.
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);

  bool SwapsBytes() const { return swapBytes_; }
  bool IsMemoryBacked() const { return memoryBacked_; }
  uint16_t LargestElement() const { return largestElement_; }

 protected:
  bool swapBytes_;
  bool memoryBacked_;
  uint16_t largestElement_ = 1;
  uint8_t* buffer_ = nullptr;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  uint64_t capacity_ = 0;
  bool ownsBuffer_ = false;
};
