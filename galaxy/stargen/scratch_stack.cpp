#include "galaxy/stargen/scratch_stack.h"

#include <cstdlib>
#include <new>

ScratchStack::ScratchStack(uint32_t blockBytes, uint32_t limit) : blockBytes_(blockBytes), limit_(limit) {
  current_ = NewBlock(blockBytes_);
}

ScratchStack::~ScratchStack() {
  Block* block = current_;
  while (block != nullptr) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}

ScratchStack::Block* ScratchStack::NewBlock(size_t payload) {
  void* memory = std::aligned_alloc(16, ((sizeof(Block) + payload) + 15) & ~size_t{15});
  if (memory == nullptr) return nullptr;
  Block* block = ::new (memory) Block{nullptr, 0, payload, 0};
  ++blockCount_;
  return block;
}

void* ScratchStack::Alloc(size_t bytes) {
  bytes = (bytes + 15) & ~size_t{15};
  if (bytes == 0) bytes = 16;
  // A large request, or one the current block cannot hold, takes a block of
  // its own (linked behind the current one so that small requests keep
  // filling the current block).
  if (bytes > limit_ || current_ == nullptr) {
    Block* own = NewBlock(bytes > blockBytes_ ? bytes : blockBytes_);
    if (own == nullptr) return nullptr;
    own->used = bytes;
    if (current_ == nullptr) {
      current_ = own;
    } else {
      own->next = current_->next;
      current_->next = own;
    }
    return reinterpret_cast<char*>(own) + sizeof(Block);
  }
  if (current_->size - current_->used < bytes) {
    Block* fresh = NewBlock(blockBytes_);
    if (fresh == nullptr) return nullptr;
    fresh->next = current_;
    current_ = fresh;
  }
  void* result = reinterpret_cast<char*>(current_) + sizeof(Block) + current_->used;
  current_->used += bytes;
  return result;
}

ScratchStack::Mark ScratchStack::TakeMark() const {
  if (current_ == nullptr) return Mark{nullptr, 0, nullptr};
  return Mark{current_, current_->used, current_->next};
}

void ScratchStack::Release(const Mark& mark) {
  if (mark.block == nullptr) return;
  // Blocks pushed in front of the marked one since, with the blocks of
  // their own that large requests linked behind them.
  while (current_ != nullptr && current_ != mark.block) {
    Block* next = current_->next;
    std::free(current_);
    --blockCount_;
    current_ = next;
  }
  if (current_ == nullptr) return;
  // Blocks of their own linked right behind the marked block.
  while (current_->next != mark.next && current_->next != nullptr) {
    Block* own = current_->next;
    current_->next = own->next;
    std::free(own);
    --blockCount_;
  }
  current_->used = mark.used;
}
