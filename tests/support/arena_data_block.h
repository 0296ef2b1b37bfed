// One arena block a test lays its activity blocks and their texts out in,
// as a loaded definition does: the owner names its span as the activities'
// data, so their readers find the texts inside it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "src/core/memory/resource_arena.h"

class ArenaDataBlock {
 public:
  // Needs a started arena.
  explicit ArenaDataBlock(size_t bytes = 4096)
      : start_(static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes, 16))), bytes_(bytes) {
    std::memset(start_, 0, bytes_);
  }
  ~ArenaDataBlock() { ResourceArena::Get()->Free(start_); }
  ArenaDataBlock(const ArenaDataBlock&) = delete;
  ArenaDataBlock& operator=(const ArenaDataBlock&) = delete;

  // The text's arena offset.
  uint32_t Text(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Take(n));
    std::memcpy(copy, text, n);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // A copy of the words inside the block.
  const uint32_t* Words(const std::vector<uint32_t>& words) {
    auto* copy = static_cast<uint32_t*>(Take(words.size() * sizeof(uint32_t)));
    std::memcpy(copy, words.data(), words.size() * sizeof(uint32_t));
    return copy;
  }
  ActivityDataSpan Span() const { return {start_, bytes_}; }

 private:
  void* Take(size_t n) {
    used_ = (used_ + 3) & ~size_t{3};
    if (used_ + n > bytes_) std::abort();
    void* at = start_ + used_;
    used_ += n;
    return at;
  }

  uint8_t* start_;
  size_t bytes_;
  size_t used_ = 0;
};

// A test of activities over a started arena whose blocks and texts lie in
// one data block: its owners name Span() as their data.
class ArenaDataTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    data_.reset();
    ResourceArena::Stop();
  }
  ActivityDataSpan Span() const { return data_->Span(); }
  uint32_t Text(const char* text) { return data_->Text(text); }
  const uint32_t* Place(const std::vector<uint32_t>& block) { return data_->Words(block); }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }

 private:
  std::unique_ptr<ArenaDataBlock> data_;
};
