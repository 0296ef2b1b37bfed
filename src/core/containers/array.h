// oArray: the engine's growable array. Its storage comes straight from the
// engine heap (16-byte aligned), grows in place when the heap has room
// behind the block and shrinks only below half occupancy.
//
// Elements are relocated as bytes: moving an element transfers whatever it
// owns (a counted string, a handle) without touching reference counts;
// copying goes through the element's copy constructor (which adds a
// reference). Element types must therefore not hold pointers into
// themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"

template <typename T>
class oArray {
 public:
  static constexpr uint32_t kAlignment = 16;

  oArray() = default;
  oArray(const oArray& other) { Assign(other); }
  oArray(oArray&& other) noexcept
      : capacity_(other.capacity_), reserve_(other.reserve_), count_(other.count_), data_(other.data_) {
    other.capacity_ = other.reserve_ = other.count_ = 0;
    other.data_ = nullptr;
  }
  ~oArray() { Free(); }

  // Frees the old storage, then allocates exactly the source count
  // (capacity = count, reserve = 0) and copies every element.
  oArray& operator=(const oArray& other) {
    Assign(other);
    return *this;
  }
  oArray& operator=(oArray&& other) noexcept {
    if (this != &other) {
      Free();
      capacity_ = other.capacity_;
      reserve_ = other.reserve_;
      count_ = other.count_;
      data_ = other.data_;
      other.capacity_ = other.reserve_ = other.count_ = 0;
      other.data_ = nullptr;
    }
    return *this;
  }

  // Copy-assignment that reports a failed allocation: false leaves this
  // array as it was.
  bool Assign(const oArray& other) {
    if (this == &other) return true;
    return AssignElements(other.data_, other.count_);
  }

  // Copy-assignment from raw elements of a trivially copyable type:
  // exactly `count` elements are allocated. False (array unchanged) when the
  // storage cannot be had.
  bool CopyBytes(const T* source, uint32_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "CopyBytes is for plain element types");
    return AssignElements(source, count);
  }

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t ReserveFloor() const { return reserve_; }
  bool IsEmpty() const { return count_ == 0; }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  // An index must be below Count(), and Front/Back need an element: anything
  // else stops the process with an assertion (room opened by InsertGap is
  // reached through Data() until AddCount counts it).
  T& operator[](uint32_t index) {
    ENGINE_ASSERT(index < count_);
    return data_[index];
  }
  const T& operator[](uint32_t index) const {
    ENGINE_ASSERT(index < count_);
    return data_[index];
  }
  T& Front() {
    ENGINE_ASSERT(count_ != 0);
    return data_[0];
  }
  const T& Front() const {
    ENGINE_ASSERT(count_ != 0);
    return data_[0];
  }
  T& Back() {
    ENGINE_ASSERT(count_ != 0);
    return data_[count_ - 1];
  }
  const T& Back() const {
    ENGINE_ASSERT(count_ != 0);
    return data_[count_ - 1];
  }

  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

  // Opens room for n elements at index (index <= count) and returns
  // `element`, moved along when it pointed into the array's storage. The
  // count is not changed: the caller constructs the new elements in the gap
  // and then raises the count with AddCount. Null (nothing changed) when
  // the storage cannot grow.
  T* InsertGap(uint32_t index, uint32_t n, T* element) { return OpenGap(index, n, &element) ? element : nullptr; }

  // InsertGap with the outcome apart from the pointer: false (nothing
  // changed) when the storage cannot grow; `element` (may be null) is moved
  // along as InsertGap does.
  bool OpenGap(uint32_t index, uint32_t n, T** element = nullptr) {
    if (index > count_) index = count_;
    if (n > UINT32_MAX - count_) return false;
    const uint32_t needed = count_ + n;
    T* pointer = element != nullptr ? *element : nullptr;
    const bool inArray = pointer != nullptr && PointsInto(pointer);
    if (capacity_ < needed) {
      uint32_t grown = capacity_ + capacity_ / 2;
      if (grown < capacity_) grown = UINT32_MAX;  // wrapped
      const uint32_t newCapacity = needed > grown ? needed : grown;
      void* resized = data_ != nullptr ? EngineHeapTryResize(data_, kAlignment, ByteSize(newCapacity), 0) : nullptr;
      if (resized == nullptr) {
        T* fresh = static_cast<T*>(EngineHeapAlloc(kAlignment, ByteSize(newCapacity), 0));
        if (fresh == nullptr) return false;
        Relocate(fresh, data_, index);
        Relocate(fresh + index + n, data_ + index, count_ - index);
        if (inArray) {
          const uint32_t offset = static_cast<uint32_t>(pointer - data_);
          *element = fresh + offset + (offset >= index ? n : 0);
        }
        if (data_ != nullptr) EngineHeapFree(data_);
        data_ = fresh;
        capacity_ = newCapacity;
        return true;
      }
      capacity_ = newCapacity;
    }
    if (index < count_ && data_ != nullptr) Relocate(data_ + index + n, data_ + index, count_ - index);
    if (inArray && pointer >= data_ + index) *element = pointer + n;
    return true;
  }

  // Raises the count over elements the caller constructed in a gap.
  void AddCount(uint32_t n) { count_ += n; }

  // Inserts a copy of `value` at index (which may be one of the array's own
  // elements). Returns the new element, null when the storage cannot grow.
  T* Insert(uint32_t index, const T& value) {
    if (index > count_) index = count_;
    T* source = InsertGap(index, 1, const_cast<T*>(&value));
    if (source == nullptr) return nullptr;
    T* slot = data_ + index;
    ::new (static_cast<void*>(slot)) T(*source);
    ++count_;
    return slot;
  }

  // Inserts `count` copies of `value` before position `index`.
  T* InsertN(uint32_t index, uint32_t count, const T& value) {
    if (index > count_) index = count_;
    if (count == 0) return data_ + index;
    T* source = InsertGap(index, count, const_cast<T*>(&value));
    if (source == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      ::new (static_cast<void*>(data_ + index + i)) T(*source);
    }
    count_ += count;
    return data_ + index;
  }

  T* Append(const T& value) { return Insert(count_, value); }
  T* Append(T&& value) {
    T* source = &value;
    if (!OpenGap(count_, 1, &source)) return nullptr;
    T* slot = data_ + count_;
    ::new (static_cast<void*>(slot)) T(std::move(*source));
    ++count_;
    return slot;
  }

  // Removes [first, last) and may shrink (below half occupancy, to the
  // larger of the reserve and min(capacity / 2, count * 1.5)). Returns the
  // element now at first's index, in the possibly new storage.
  T* EraseRange(T* first, T* last) {
    if (last - first < 1) return first;
    const uint32_t index = static_cast<uint32_t>(first - data_);
    const uint32_t removed = static_cast<uint32_t>(last - first);
    for (T* p = first; p != last; ++p) p->~T();
    Relocate(first, last, static_cast<uint32_t>(data_ + count_ - last));
    count_ -= removed;
    ShrinkAfterErase();
    return data_ + index;
  }
  T* Erase(T* position) { return EraseRange(position, position + 1); }
  T* EraseAt(uint32_t index) { return Erase(data_ + index); }

  // Removes every element equal to `value`, keeping the order of the rest.
  // Returns the number removed.
  uint32_t Remove(const T& value) {
    return RemoveIf(begin(), end(), [&value](const T& element) { return element == value; });
  }

  // Removes the elements of [first, last) that the predicate accepts,
  // keeping the order of the rest. Returns the number removed.
  template <typename Predicate>
  uint32_t RemoveIf(T* first, T* last, Predicate predicate) {
    T* out = first;
    for (T* p = first; p != last; ++p) {
      if (predicate(*p)) {
        p->~T();
      } else {
        if (out != p) Relocate(out, p, 1);
        ++out;
      }
    }
    const uint32_t removed = static_cast<uint32_t>(last - out);
    if (removed == 0) return 0;
    Relocate(out, last, static_cast<uint32_t>(data_ + count_ - last));
    count_ -= removed;
    ShrinkAfterErase();
    return removed;
  }

  // Shrinking erases the tail; growing appends copies of `fill`. False when
  // the storage cannot grow.
  bool Resize(uint32_t n, const T& fill) {
    if (n < count_) {
      EraseRange(data_ + n, data_ + count_);
      return true;
    }
    if (n == count_) return true;
    return InsertN(count_, n - count_, fill) != nullptr;
  }

  // Reallocates to exactly n elements; 0 frees the storage. Elements beyond
  // n are destroyed first. False (storage unchanged) when new storage cannot
  // be had.
  bool SetCapacity(uint32_t n) {
    if (n == capacity_) return true;
    if (n == 0) {
      DestroyElements();
      EngineHeapFree(data_);
      data_ = nullptr;
      capacity_ = 0;
      return true;
    }
    if (n < count_) TruncateCount(n);
    if (data_ != nullptr && EngineHeapTryResize(data_, kAlignment, ByteSize(n), 0) != nullptr) {
      capacity_ = n;
      return true;
    }
    T* fresh = static_cast<T*>(EngineHeapAlloc(kAlignment, ByteSize(n), 0));
    if (fresh == nullptr) return false;
    Relocate(fresh, data_, count_);
    EngineHeapFree(data_);
    data_ = fresh;
    capacity_ = n;
    return true;
  }

  // Raises the reserve (the floor below which shrinking never lowers the
  // capacity) and grows the capacity to at least n.
  bool Reserve(uint32_t n) {
    reserve_ = n;
    return n <= capacity_ || SetCapacity(n);
  }

  // Destroys every element; the storage stays.
  void Clear() { DestroyElements(); }

  // Destroys the elements and frees the storage; the reserve is kept.
  void Free() {
    DestroyElements();
    if (data_ != nullptr) EngineHeapFree(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

  // Frees the storage and zeroes all four words.
  void Reset() {
    Free();
    reserve_ = 0;
  }

 private:
  static size_t ByteSize(uint32_t n) { return static_cast<size_t>(n) * sizeof(T); }

  bool PointsInto(const T* pointer) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t start = reinterpret_cast<uintptr_t>(data_);
    return data_ != nullptr && address >= start && address < start + ByteSize(count_);
  }

  static void Relocate(T* destination, const T* source, uint32_t n) {
    if (n != 0 && destination != source) {
      std::memmove(static_cast<void*>(destination), static_cast<const void*>(source), ByteSize(n));
    }
  }

  void DestroyElements() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = 0; i < count_; ++i) data_[i].~T();
    }
    count_ = 0;
  }

  void TruncateCount(uint32_t n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = n; i < count_; ++i) data_[i].~T();
    }
    count_ = n;
  }

  void ShrinkAfterErase() {
    if (count_ >= capacity_ / 2) return;
    uint32_t candidate = capacity_ / 2;
    const uint32_t grown = count_ + count_ / 2;
    if (grown < candidate) candidate = grown;
    if (reserve_ > candidate) candidate = reserve_;
    if (candidate < capacity_) SetCapacity(candidate);
  }

  bool AssignElements(const T* source, uint32_t count) {
    T* fresh = nullptr;
    if (count != 0) {
      fresh = static_cast<T*>(EngineHeapAlloc(kAlignment, ByteSize(count), 0));
      if (fresh == nullptr) return false;
      if constexpr (std::is_trivially_copyable_v<T>) {
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(source), ByteSize(count));
      } else {
        for (uint32_t i = 0; i < count; ++i) ::new (static_cast<void*>(fresh + i)) T(source[i]);
      }
    }
    Free();
    data_ = fresh;
    capacity_ = count;
    reserve_ = 0;
    count_ = count;
    return true;
  }

  uint32_t capacity_ = 0;
  uint32_t reserve_ = 0;
  uint32_t count_ = 0;
  T* data_ = nullptr;
};
