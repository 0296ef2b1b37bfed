// Two small arenas that live inside caller-supplied buffers: a stack arena
// (blocks removed in any order, space reused from the top) and a ring arena
// (blocks allocated after the newest one, wrapping to the start).
//
// Both place their record at the buffer start (rounded up to the alignment)
// and use the rest as their memory. Callers size buffers with BytesNeeded and
// ask Available before allocating; an allocation that would run past the
// memory still answers null rather than writing out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

class StackArena {
 public:
  // Null when the buffer is null, the alignment is not a power of two or the
  // buffer cannot hold the record and the base block. With `slack` set,
  // Available allows (alignment - 1) bytes of padding between blocks.
  static StackArena* CreateInBuffer(void* buffer, size_t bytes, uint32_t alignment, bool slack);
  // Buffer size for `blocks` blocks holding `payload` bytes in all.
  static size_t BytesNeeded(size_t payload, uint32_t blocks, uint32_t alignment, bool slack);

  // A new block on top of the stack; null when it does not fit.
  void* Push(size_t size);
  // Unlinks a block; its space is reused once the blocks above it are gone.
  void Remove(void* data);
  // Bytes that n further blocks can still hold.
  size_t Available(uint32_t n) const;
  // Drops every block at once.
  void Reset();

  uint32_t BlockCount() const { return count_; }
  void* TopData() const { return top_ == base() ? nullptr : reinterpret_cast<char*>(top_) + HeaderBytes(); }
  void* FirstData() const { return firstData_; }
  char* MemoryBegin() const { return memory_; }
  char* MemoryEnd() const { return memory_ + size_; }
  size_t HeaderBytes() const { return HeaderBytes(alignment_); }

  static size_t HeaderBytes(uint32_t alignment);
  static size_t RecordBytes(uint32_t alignment);

 private:
  struct Block {
    Block* previous;
    Block* next;
    size_t size;
  };
  Block* base() const { return reinterpret_cast<Block*>(memory_); }
  char* NextPosition() const;
  // Validates the buffer and places the record with its memory (arena.cpp).
  template <class Arena>
  friend Arena* ArenaPlaceRecord(void* buffer, size_t bytes, uint32_t alignment);

  char* memory_;
  size_t size_;
  uint32_t alignment_;
  Block* top_;
  uint32_t count_;
  char* firstData_;
  bool noSlack_;
};

class RingArena {
 public:
  // Null when the buffer is null, the alignment is not a power of two or the
  // buffer cannot hold the record and one block header.
  static RingArena* CreateInBuffer(void* buffer, size_t bytes, uint32_t alignment, bool slack);
  static size_t BytesNeeded(size_t payload, uint32_t blocks, uint32_t alignment, bool slack);

  // A block after the newest one, wrapping to the memory start when the tail
  // is too small; null when it does not fit before the oldest block.
  void* Alloc(size_t size);
  void Free(void* data);
  // The largest payload the next Alloc can place.
  size_t Available() const;

  uint32_t BlockCount() const { return count_; }
  char* MemoryBegin() const { return memory_; }
  char* MemoryEnd() const { return memory_ + size_; }
  size_t HeaderBytes() const { return HeaderBytes(alignment_); }

  static size_t HeaderBytes(uint32_t alignment);
  static size_t RecordBytes(uint32_t alignment);

 private:
  struct Block {
    Block* previous;  // older
    Block* next;      // newer
    size_t size;
    size_t zero;
  };
  char* After(const Block* block) const;
  // Validates the buffer and places the record with its memory (arena.cpp).
  template <class Arena>
  friend Arena* ArenaPlaceRecord(void* buffer, size_t bytes, uint32_t alignment);

  char* memory_;
  size_t size_;
  uint32_t alignment_;
  Block* newest_;
  Block* oldest_;
  uint32_t count_;
};
