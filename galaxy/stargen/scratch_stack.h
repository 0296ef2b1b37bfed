// ScratchStack: a chain of fixed-size blocks (16-byte aligned) from which a
// generation state hands out scratch storage that lives until the state goes:
// the ring arrays of the accretion discs and the temporary blocks of the disc
// step. A request larger than the limit word, or one that no block can hold,
// gets a block of its own. Storage is given back to a mark (the temporary
// blocks of one pass) or all at once, when the stack is destroyed.
//
// Owned and used by one generation state on one job thread at a time.
// Alloc answers null when no memory can be had.
#pragma once

#include <cstddef>
#include <cstdint>

class ScratchStack {
 public:
  // The first block is allocated here.
  ScratchStack(uint32_t blockBytes, uint32_t limit);
  ~ScratchStack();
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;

  // `bytes` rounded up to 16; null when no memory is left.
  void* Alloc(size_t bytes);
  // A position in the stack; Release gives back everything allocated
  // since the mark was taken (marks are released in reverse order).
  struct Mark {
    void* block;
    size_t used;
    void* next;
  };
  Mark TakeMark() const;
  void Release(const Mark& mark);
  uint32_t BlockBytes() const { return blockBytes_; }
  uint32_t Limit() const { return limit_; }
  uint32_t BlockCount() const { return blockCount_; }

 private:
  struct Block {
    Block* next;
    size_t used;
    size_t size;
    size_t pad;
  };
  static_assert(sizeof(Block) % 16 == 0, "block payloads start 16-byte aligned");
  Block* NewBlock(size_t payload);

  Block* current_ = nullptr;
  uint32_t blockBytes_;
  uint32_t limit_;
  uint32_t blockCount_ = 0;
};
