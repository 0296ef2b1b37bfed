// A block of the resource arena that tests lay packed graph records into by
// arena offset, as the loader would leave them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/motiongraph/motion_graph_data.h"
#include "src/core/memory/resource_arena.h"

class GraphBlock {
 public:
  explicit GraphBlock(uint32_t bytes = 8192) : size_(bytes) {
    memory_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes, 16));
    std::memset(memory_, 0, bytes);
    start_ = ResourceArena::Get()->OffsetOf(memory_);
  }
  ~GraphBlock() { ResourceArena::Get()->Free(memory_); }
  GraphBlock(const GraphBlock&) = delete;
  GraphBlock& operator=(const GraphBlock&) = delete;

  // A zeroed record of bytes, 4-aligned: its arena offset.
  uint32_t Alloc(uint32_t bytes) {
    used_ = (used_ + 3u) & ~3u;
    const uint32_t offset = start_ + used_;
    used_ += bytes;
    EXPECT_LE(used_, size_);
    return offset;
  }
  template <class T>
  T* At(uint32_t offset) {
    return reinterpret_cast<T*>(Base() + offset);
  }
  template <class T>
  uint32_t New() {
    return Alloc(sizeof(T));
  }
  uint32_t Text(const char* text) {
    const uint32_t offset = Alloc(static_cast<uint32_t>(std::strlen(text)) + 1);
    std::memcpy(Base() + offset, text, std::strlen(text) + 1);
    return offset;
  }
  // A table of 4-byte slots holding the offsets.
  uint32_t Table(std::initializer_list<uint32_t> offsets) {
    const uint32_t table = Alloc(static_cast<uint32_t>(offsets.size()) * 4);
    uint32_t i = 0;
    for (uint32_t offset : offsets) std::memcpy(Base() + table + 4 * i++, &offset, 4);
    return table;
  }
  void Word(uint32_t offset, uint32_t value) { std::memcpy(Base() + offset, &value, 4); }

  uint8_t* Base() const { return reinterpret_cast<uint8_t*>(ResourceArena::Get()->Base()); }
  uint32_t Start() const { return start_; }
  uint32_t Size() const { return size_; }
  uint32_t Used() const { return used_; }

 private:
  uint8_t* memory_ = nullptr;
  uint32_t start_ = 0;
  uint32_t size_ = 0;
  uint32_t used_ = 0;
};

template <class T>
Ptr32<T> Slot(uint32_t offset) {
  return Ptr32<T>::FromOffset(offset);
}

// Starts a small arena for each test.
class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};
