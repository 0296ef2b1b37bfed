#include "src/core/memory/arena.h"

#include <new>

namespace {

size_t ArenaRoundUp(size_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~static_cast<size_t>(alignment - 1);
}

char* ArenaRoundUp(char* address, uint32_t alignment) {
  return reinterpret_cast<char*>(ArenaRoundUp(reinterpret_cast<uintptr_t>(address), alignment));
}

bool ArenaIsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

size_t ArenaSlack(bool slack, uint32_t blocks, uint32_t alignment) {
  return slack && blocks > 1 ? static_cast<size_t>(alignment - 1) * (blocks - 1) : 0;
}

}  // namespace

// The start of CreateInBuffer of both arenas: null when the buffer is null,
// the alignment is not a power of two or the buffer cannot hold the record
// and one block header; else the record constructed at the buffer start, its
// memory the rest of the buffer after the record.
template <class Arena>
Arena* ArenaPlaceRecord(void* buffer, size_t bytes, uint32_t alignment) {
  if (buffer == nullptr || !ArenaIsPowerOfTwo(alignment)) return nullptr;
  const size_t record = Arena::RecordBytes(alignment);
  if (bytes < record + Arena::HeaderBytes(alignment)) return nullptr;
  Arena* arena = new (buffer) Arena;
  arena->memory_ = static_cast<char*>(buffer) + record;
  arena->size_ = bytes - record;
  arena->alignment_ = alignment;
  return arena;
}

// ---- StackArena ----

size_t StackArena::HeaderBytes(uint32_t alignment) { return ArenaRoundUp(sizeof(Block), alignment); }
size_t StackArena::RecordBytes(uint32_t alignment) { return ArenaRoundUp(sizeof(StackArena), alignment); }

StackArena* StackArena::CreateInBuffer(void* buffer, size_t bytes, uint32_t alignment, bool slack) {
  StackArena* arena = ArenaPlaceRecord<StackArena>(buffer, bytes, alignment);
  if (arena == nullptr) return nullptr;
  arena->noSlack_ = !slack;
  arena->firstData_ = arena->memory_ + arena->HeaderBytes();
  arena->Reset();
  return arena;
}

size_t StackArena::BytesNeeded(size_t payload, uint32_t blocks, uint32_t alignment, bool slack) {
  return payload + RecordBytes(alignment) + HeaderBytes(alignment) * (static_cast<size_t>(blocks) + 1) +
         ArenaSlack(slack, blocks, alignment);
}

void StackArena::Reset() {
  Block* sentinel = base();
  sentinel->previous = nullptr;
  sentinel->next = nullptr;
  sentinel->size = 0;
  top_ = sentinel;
  count_ = 0;
}

char* StackArena::NextPosition() const {
  return ArenaRoundUp(reinterpret_cast<char*>(top_) + HeaderBytes() + top_->size, alignment_);
}

void* StackArena::Push(size_t size) {
  char* position = NextPosition();
  const char* end = MemoryEnd();
  if (position > end || static_cast<size_t>(end - position) < HeaderBytes() ||
      static_cast<size_t>(end - position) - HeaderBytes() < size)
    return nullptr;
  Block* block = reinterpret_cast<Block*>(position);
  block->previous = top_;
  block->next = nullptr;
  block->size = size;
  top_->next = block;
  top_ = block;
  ++count_;
  return position + HeaderBytes();
}

void StackArena::Remove(void* data) {
  Block* block = reinterpret_cast<Block*>(static_cast<char*>(data) - HeaderBytes());
  if (block->previous != nullptr) block->previous->next = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  if (top_ == block) top_ = block->previous;
  --count_;
}

size_t StackArena::Available(uint32_t n) const {
  const char* end = MemoryEnd();
  const char* position = NextPosition();
  if (position > end) position = end;
  const size_t room = static_cast<size_t>(end - position);
  const size_t cost = HeaderBytes() * n + ArenaSlack(!noSlack_, n, alignment_);
  return room > cost ? room - cost : 0;
}

// ---- RingArena ----

size_t RingArena::HeaderBytes(uint32_t alignment) { return ArenaRoundUp(sizeof(Block), alignment); }
size_t RingArena::RecordBytes(uint32_t alignment) { return ArenaRoundUp(sizeof(RingArena), alignment); }

RingArena* RingArena::CreateInBuffer(void* buffer, size_t bytes, uint32_t alignment, bool /*slack*/) {
  RingArena* arena = ArenaPlaceRecord<RingArena>(buffer, bytes, alignment);
  if (arena == nullptr) return nullptr;
  arena->newest_ = nullptr;
  arena->oldest_ = nullptr;
  arena->count_ = 0;
  return arena;
}

size_t RingArena::BytesNeeded(size_t payload, uint32_t blocks, uint32_t alignment, bool slack) {
  return payload + RecordBytes(alignment) + HeaderBytes(alignment) * blocks + ArenaSlack(slack, blocks, alignment);
}

char* RingArena::After(const Block* block) const {
  return ArenaRoundUp(const_cast<char*>(reinterpret_cast<const char*>(block)) + HeaderBytes() + block->size,
                      alignment_);
}

namespace {
// Whether a block of `size` fits at `position` without passing `limit`.
bool RingFitsBefore(const char* position, size_t header, size_t size, const char* limit) {
  return position <= limit && static_cast<size_t>(limit - position) >= header &&
         static_cast<size_t>(limit - position) - header >= size;
}
}  // namespace

void* RingArena::Alloc(size_t size) {
  const size_t header = HeaderBytes();
  char* position = nullptr;
  if (newest_ == nullptr) {
    position = memory_;
    if (!RingFitsBefore(position, header, size, MemoryEnd())) return nullptr;
  } else {
    char* after = After(newest_);
    char* oldest = reinterpret_cast<char*>(oldest_);
    if (reinterpret_cast<char*>(newest_) < oldest) {
      // Wrapped: the free space runs from the newest block to the oldest.
      position = after;
      if (!RingFitsBefore(position, header, size, oldest)) return nullptr;
    } else if (RingFitsBefore(after, header, size, MemoryEnd())) {
      position = after;
    } else {
      position = memory_;
      if (!RingFitsBefore(position, header, size, oldest)) return nullptr;
    }
  }
  Block* block = reinterpret_cast<Block*>(position);
  block->previous = newest_;
  block->next = nullptr;
  block->size = size;
  block->zero = 0;
  if (newest_ != nullptr)
    newest_->next = block;
  else
    oldest_ = block;
  newest_ = block;
  ++count_;
  return position + header;
}

void RingArena::Free(void* data) {
  Block* block = reinterpret_cast<Block*>(static_cast<char*>(data) - HeaderBytes());
  if (block->previous != nullptr) block->previous->next = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  if (oldest_ == block) oldest_ = block->next;
  if (newest_ == block) newest_ = block->previous;
  --count_;
}

size_t RingArena::Available() const {
  const size_t header = HeaderBytes();
  auto room = [header](const char* from, const char* to) -> size_t {
    if (from > to || static_cast<size_t>(to - from) < header) return 0;
    return static_cast<size_t>(to - from) - header;
  };
  if (newest_ == nullptr) return room(memory_, MemoryEnd());
  const char* after = After(newest_);
  const char* oldest = reinterpret_cast<const char*>(oldest_);
  if (reinterpret_cast<const char*>(newest_) < oldest) return room(after, oldest);
  const size_t tail = room(after, MemoryEnd());
  const size_t front = room(memory_, oldest);
  return tail > front ? tail : front;
}
