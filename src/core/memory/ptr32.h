// Ptr32<T>: a 32-bit pointer slot into the resource arena. It holds the
// offset of its target from the arena's base, 0 meaning null, so structures
// that mirror packed-file records keep their 4-byte slots in a 64-bit
// process.
//
// Any thread may read a slot while the arena is up. Reading a slot whose
// offset is 0, or lies beyond the arena, or while no arena is up, gives null.
// Assigning a pointer that does not lie inside the arena stores 0 and reports
// the address (standard error), never a truncated or wild value.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace resource_arena_detail {
// The running arena's span [base, base + limit); both 0 while no arena is up.
extern std::atomic<uintptr_t> gBase;
extern std::atomic<uint64_t> gLimit;
// Offset of pointer inside the arena (0 for null); 0 and a report for an
// address outside it.
uint32_t OffsetForSlot(const void* pointer);
// Bytes from offset that may be read, at most bound: up to the end of the
// committed pages that follow it (the arena's span is reserved, and only
// the pages its heap has committed are readable); 0 while no arena is up.
size_t ReadableBytesAt(uint32_t offset, size_t bound);
}  // namespace resource_arena_detail

template <class T>
class Ptr32 {
 public:
  Ptr32() = default;
  Ptr32(std::nullptr_t) {}
  // A slot pointing at pointer (0 and a report when it lies outside the arena).
  explicit Ptr32(T* pointer) : offset_(resource_arena_detail::OffsetForSlot(pointer)) {}

  // A slot holding a raw offset, as read from a file or another slot.
  static Ptr32 FromOffset(uint32_t offset) {
    Ptr32 slot;
    slot.offset_ = offset;
    return slot;
  }

  Ptr32& operator=(T* pointer) {
    offset_ = resource_arena_detail::OffsetForSlot(pointer);
    return *this;
  }
  Ptr32& operator=(std::nullptr_t) {
    offset_ = 0;
    return *this;
  }

  // The target, null for 0 or an offset beyond the running arena.
  T* Get() const {
    if (offset_ == 0) return nullptr;
    if (offset_ >= resource_arena_detail::gLimit.load(std::memory_order_relaxed)) return nullptr;
    return reinterpret_cast<T*>(resource_arena_detail::gBase.load(std::memory_order_relaxed) + offset_);
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return offset_ == 0; }

  uint32_t Offset() const { return offset_; }

  friend bool operator==(const Ptr32& a, const Ptr32& b) { return a.offset_ == b.offset_; }

 private:
  uint32_t offset_ = 0;
};

// The text a slot points at when its terminator lies in committed memory
// of the running arena and within `bound` characters of its start; null for
// a null slot or a text that runs out.
inline const char* SlotText(Ptr32<const char> slot, size_t bound = SIZE_MAX) {
  const char* text = slot.Get();
  if (text == nullptr) return nullptr;
  const size_t span = resource_arena_detail::ReadableBytesAt(slot.Offset(), bound);
  return std::memchr(text, '\0', span) != nullptr ? text : nullptr;
}
