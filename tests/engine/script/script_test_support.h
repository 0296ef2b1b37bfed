// Test support for the script interpreter: a counting allocator (with an
// optional failure point and byte cap) and a state fixture that checks every
// byte is given back when the state closes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

#include "engine/script/script_state.h"

struct CountingAllocator {
  long long outstanding = 0;
  long long allocations = 0;
  long long failAfter = -1;  // allocations allowed before failing, -1 = never
  bool sawNullState = false;
  ScriptState* lastState = nullptr;

  static void* Alloc(ScriptState* L, void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* self = static_cast<CountingAllocator*>(ud);
    self->lastState = L;
    if (L == nullptr) {
      self->sawNullState = true;
    }
    if (newSize == 0) {
      if (block != nullptr) {
        self->outstanding -= static_cast<long long>(oldSize);
        std::free(block);
      }
      return nullptr;
    }
    if (self->failAfter >= 0 && self->allocations >= self->failAfter) {
      return nullptr;
    }
    void* result = std::realloc(block, newSize);
    if (result != nullptr) {
      self->allocations++;
      self->outstanding += static_cast<long long>(newSize) - static_cast<long long>(block ? oldSize : 0);
    }
    return result;
  }
};

// Runs f protected (as the interpreter's own protected calls do); returns
// the status, with the error object on top of the stack when it failed.
template <typename F>
int RunProtected(ScriptState* L, F&& f) {
  using Fn = std::remove_reference_t<F>;
  return ScriptRunProtected(
      L, [](ScriptState*, void* ud) { (*static_cast<Fn*>(ud))(); }, &f);
}

class ScriptStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = ScriptStateNew(&CountingAllocator::Alloc, &allocator);
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L != nullptr) {
      ScriptStateClose(L);
    }
    EXPECT_EQ(allocator.outstanding, 0);
  }

  CountingAllocator allocator;
  ScriptState* L = nullptr;
};
