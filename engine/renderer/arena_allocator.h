// oArenaAllocator: a per-thread frame arena. Records are carved from a
// chain of blocks and released all at once by marks: Push remembers the
// position, Pop goes back to it (keeping the blocks for later use). A mark
// is a record of five native words written into the arena itself, and every
// block keeps room for one mark after its last allocation.
//
// Threads: one thread at a time (the manager pushes and pops on all arenas
// only while no job runs). Bad input: an alignment that is not a power of
// two is asserted; a request the heap cannot serve gives null.
#pragma once

#include <cstddef>
#include <cstdint>

class oArenaAllocator {
 public:
  struct Mark {
    Mark* previous;
    uint8_t* block;
    uint8_t* cursor;
    uint8_t* end;
    uintptr_t count;
  };
  static_assert(sizeof(Mark) == 40, "a mark is five 64-bit words");
  // A block starts with its link word and its end.
  static constexpr size_t kBlockHeader = 2 * sizeof(void*);
  static constexpr size_t kSpare = sizeof(Mark);

  oArenaAllocator() = default;
  ~oArenaAllocator();
  oArenaAllocator(const oArenaAllocator&) = delete;
  oArenaAllocator& operator=(const oArenaAllocator&) = delete;

  // A first block of `firstBlockSize` bytes (a multiple of 16) holding the
  // base mark; later blocks of `nextBlockSize` (doubled as a request needs).
  bool Init(uint32_t firstBlockSize, uint32_t nextBlockSize);
  bool IsValid() const { return firstBlock_ != nullptr; }

  void Push();
  void Pop();

  // The inline path: the current block when the request and one mark fit.
  void* Allocate(size_t n, size_t alignment) {
    uint8_t* p = AlignUp(cursor_, alignment);
    if (p + n + kSpare > end_) return Alloc(n, alignment);
    cursor_ = p + n;
    return p;
  }
  // The slow path: a later block of the chain or a new one.
  void* Alloc(size_t n, size_t alignment);

  uint8_t* Block() const { return block_; }
  uint8_t* Cursor() const { return cursor_; }
  uint8_t* End() const { return end_; }
  Mark* CurrentMark() const { return current_; }
  uint32_t NextBlockSize() const { return nextBlockSize_; }
  void SetNextBlockSize(uint32_t size) { nextBlockSize_ = size; }
  // Block sizes in chain order (tests and statistics).
  uint32_t BlockCount() const;
  size_t BlockSize(uint32_t index) const;

  static uint8_t*& Link(uint8_t* block) { return *reinterpret_cast<uint8_t**>(block); }
  static uint8_t*& BlockEnd(uint8_t* block) { return *reinterpret_cast<uint8_t**>(block + sizeof(void*)); }

 private:
  static uint8_t* AlignUp(uint8_t* p, size_t a) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(uintptr_t{a} - 1));
  }

  Mark* current_ = nullptr;
  uint8_t* block_ = nullptr;
  uint8_t* cursor_ = nullptr;
  uint8_t* end_ = nullptr;
  uint32_t nextBlockSize_ = 0;
  uint8_t* firstBlock_ = nullptr;
};
