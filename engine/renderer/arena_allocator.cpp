/*
 * Hands out memory by moving a cursor through the current block and takes it back by restoring a
 * saved cursor. Init must succeed before any Push or allocation. Blocks behind the current one in
 * the chain hold no live records: Alloc advances into them or inserts a new block there, and Pop
 * moves back while leaving them linked for reuse. The blocks are freed by the destructor, which
 * runs no destructors of the records.
 */
#include "engine/renderer/arena_allocator.h"

#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"

namespace {

uint8_t* NewBlock(size_t size) {
  uint8_t* block = static_cast<uint8_t*>(EngineHeapAlloc(16, size, 0));
  if (block == nullptr) return nullptr;
  oArenaAllocator::Link(block) = nullptr;
  // The end is kept 16 bytes short of the allocation; BlockSize adds them back.
  oArenaAllocator::BlockEnd(block) = block + size - 16;
  return block;
}

}  // namespace

oArenaAllocator::~oArenaAllocator() {
  uint8_t* block = firstBlock_;
  while (block != nullptr) {
    // The link lies inside the block, so it is read before the block is freed.
    uint8_t* next = Link(block);
    EngineHeapFree(block);
    block = next;
  }
}

bool oArenaAllocator::Init(uint32_t firstBlockSize, uint32_t nextBlockSize) {
  ENGINE_ASSERT(firstBlock_ == nullptr);
  // The smallest size is 112: the cursor starts at 56 and the end is 96, leaving exactly the 40
  // bytes of one mark.
  ENGINE_ASSERT(firstBlockSize >= kBlockHeader + sizeof(Mark) + kSpare + 16 && firstBlockSize % 16 == 0);
  uint8_t* block = NewBlock(firstBlockSize);
  if (block == nullptr) return false;
  firstBlock_ = block;
  block_ = block;
  end_ = BlockEnd(block);
  Mark* base = reinterpret_cast<Mark*>(block + kBlockHeader);
  cursor_ = block + kBlockHeader + sizeof(Mark);
  *base = Mark{base, block, cursor_, end_, 1};
  current_ = base;
  nextBlockSize_ = nextBlockSize;
  return true;
}

void oArenaAllocator::Push() {
  // Nothing was allocated since the last mark, so it is counted again instead of writing another.
  // This is why room for one mark is enough.
  if (cursor_ == current_->cursor) {
    ++current_->count;
    return;
  }
  // Every block keeps room for one mark behind its last allocation.
  uint8_t* at = AlignUp(cursor_, alignof(Mark));
  ENGINE_ASSERT(at + sizeof(Mark) <= end_);
  Mark* mark = reinterpret_cast<Mark*>(at);
  cursor_ = at + sizeof(Mark);
  *mark = Mark{current_, block_, cursor_, end_, 1};
  current_ = mark;
}

void oArenaAllocator::Pop() {
  Mark* mark = current_;
  block_ = mark->block;
  cursor_ = mark->cursor;
  end_ = mark->end;
  // The base mark is its own predecessor, which Init sets up.
  if (mark->previous == mark) return;  // the base mark stays
  if (--mark->count == 0) {
    current_ = mark->previous;
    // Steps back over the mark itself, to where the cursor stood, aligned, when it was pushed.
    cursor_ -= sizeof(Mark);
  }
}

void* oArenaAllocator::Alloc(size_t n, size_t alignment) {
  ENGINE_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
  uint8_t* const startBlock = block_;
  auto fits = [&](uint8_t* block, uint8_t** out) {
    uint8_t* p = AlignUp(block + kBlockHeader, alignment);
    *out = p;
    return p + n + kSpare <= BlockEnd(block);
  };
  uint8_t* serving = nullptr;
  uint8_t* before = startBlock;
  uint8_t* p = nullptr;
  for (uint8_t* b = Link(startBlock); b != nullptr; before = b, b = Link(b)) {
    if (fits(b, &p)) {
      serving = b;
      break;
    }
  }
  if (serving != nullptr) {
    if (before != startBlock) {
      // Relink the serving block right after the block that was current.
      Link(before) = Link(serving);
      // With A current and C serving, A-B-C becomes A-C-B, so the skipped B stays available behind
      // the new current block.
      Link(serving) = Link(startBlock);
      Link(startBlock) = serving;
    }
  } else {
    if (nextBlockSize_ == 0) return nullptr;
    size_t size = nextBlockSize_;
    while (true) {
      // Blocks are 16-byte aligned: a larger alignment may need padding.
      const size_t pad = alignment > 16 ? alignment - 16 : 0;
      // 1000 bytes at alignment 16 need 1072, so a size of 512 doubles to 2048.
      if (kBlockHeader + pad + n + kSpare + 16 <= size) break;
      if (size > (size_t{1} << 40)) return nullptr;
      size *= 2;
    }
    serving = NewBlock(size);
    if (serving == nullptr) return nullptr;
    if (!fits(serving, &p)) {
      EngineHeapFree(serving);
      return nullptr;
    }
    Link(serving) = Link(startBlock);
    Link(startBlock) = serving;
  }
  // The position changes only once a block is found, so a null result leaves the arena as it was.
  block_ = serving;
  end_ = BlockEnd(serving);
  cursor_ = p + n;
  return p;
}

uint32_t oArenaAllocator::BlockCount() const {
  uint32_t n = 0;
  for (uint8_t* b = firstBlock_; b != nullptr; b = Link(b)) ++n;
  return n;
}

size_t oArenaAllocator::BlockSize(uint32_t index) const {
  uint8_t* b = firstBlock_;
  for (uint32_t i = 0; b != nullptr && i < index; ++i) b = Link(b);
  return b != nullptr ? static_cast<size_t>(BlockEnd(b) + 16 - b) : 0;
}
