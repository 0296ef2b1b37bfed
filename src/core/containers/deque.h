// oDeque: a double-ended queue over one ring of storage. Elements are
// addressed from the head (index 0) to the tail; pushes at either end are
// amortised constant, growth doubles the ring (at least 4) and lays the
// elements out again from slot 0. A failed growth leaves the queue as it
// was and answers false. Not thread-safe; owners lock it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "src/core/platform/engine_assert.h"

template <class T>
class oDeque {
 public:
  oDeque() = default;
  oDeque(const oDeque& other) { *this = other; }
  oDeque(oDeque&& other) noexcept { Swap(other); }
  oDeque& operator=(const oDeque& other) {
    if (this == &other) return *this;
    Clear();
    if (!Reserve(other.count_)) return *this;
    for (uint32_t i = 0; i < other.count_; ++i) storage_[i] = other[i];
    count_ = other.count_;
    return *this;
  }
  oDeque& operator=(oDeque&& other) noexcept {
    Swap(other);
    return *this;
  }

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  uint32_t Capacity() const { return capacity_; }
  // The ring slot of the head (where index 0 lives).
  uint32_t HeadSlot() const { return head_; }

  T& operator[](uint32_t index) {
    ENGINE_ASSERT(index < count_);
    return storage_[Slot(index)];
  }
  const T& operator[](uint32_t index) const {
    ENGINE_ASSERT(index < count_);
    return storage_[Slot(index)];
  }
  T& Front() { return (*this)[0]; }
  T& Back() { return (*this)[count_ - 1]; }

  // Room for at least `count` elements.
  bool Reserve(uint32_t count) {
    if (count <= capacity_) return true;
    std::unique_ptr<T[]> grown(new (std::nothrow) T[count]);
    if (grown == nullptr) return false;
    for (uint32_t i = 0; i < count_; ++i) grown[i] = std::move(storage_[Slot(i)]);
    storage_ = std::move(grown);
    capacity_ = count;
    head_ = 0;
    return true;
  }
  bool PushBack(const T& value) {
    if (!Grow()) return false;
    storage_[Slot(count_)] = value;
    ++count_;
    return true;
  }
  bool PushFront(const T& value) {
    if (!Grow()) return false;
    head_ = head_ == 0 ? capacity_ - 1 : head_ - 1;
    storage_[head_] = value;
    ++count_;
    return true;
  }
  void PopFront() {
    ENGINE_ASSERT(count_ != 0);
    storage_[head_] = T();
    head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    --count_;
  }
  void PopBack() {
    ENGINE_ASSERT(count_ != 0);
    --count_;
    storage_[Slot(count_)] = T();
  }
  // Removes the element at index; the later ones move up by one.
  void RemoveAt(uint32_t index) {
    ENGINE_ASSERT(index < count_);
    for (uint32_t i = index; i + 1 < count_; ++i) storage_[Slot(i)] = std::move(storage_[Slot(i + 1)]);
    PopBack();
  }
  // Empties the queue; the ring stays.
  void Clear() {
    while (count_ > 0) PopBack();
    head_ = 0;
  }
  void Swap(oDeque& other) noexcept {
    std::swap(storage_, other.storage_);
    std::swap(capacity_, other.capacity_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
  }
  friend void swap(oDeque& a, oDeque& b) noexcept { a.Swap(b); }

  // Equal counts and equal elements from the head, wherever the heads lie.
  bool operator==(const oDeque& other) const {
    if (count_ != other.count_) return false;
    for (uint32_t i = 0; i < count_; ++i) {
      if (!((*this)[i] == other[i])) return false;
    }
    return true;
  }

 private:
  uint32_t Slot(uint32_t index) const {
    const uint64_t slot = uint64_t{head_} + index;
    return static_cast<uint32_t>(slot >= capacity_ ? slot - capacity_ : slot);
  }
  bool Grow() {
    if (count_ < capacity_) return true;
    return Reserve(capacity_ < 4 ? 4 : capacity_ * 2);
  }

  std::unique_ptr<T[]> storage_;
  uint32_t capacity_ = 0;
  uint32_t head_ = 0;
  uint32_t count_ = 0;
};
