// The UI kit on the heap for tests: an allocator for the kit's system, and
// a fixture with a pool of 128-byte values and one 64 × 64 movie to convert
// values into, which reads what the movie received back as text (arrays
// and objects member by member). The fixture's teardown checks that every
// value went back to the pool and that the kit saw no misuse.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_script.h"
#include "platform/uikit/sui_system.h"

namespace ui_test {

class KitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

class KitValueMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    sui::MovieData data;
    data.width = data.height = 64;
    def = new sui::MovieDef(std::move(data), "values.suim", sui::LoaderStates{});
    movie = def->CreateInstance(sui::MemoryParams{});
    ASSERT_NE(movie, nullptr);
  }
  void TearDown() override {
    if (movie != nullptr) movie->Release();
    def->Release();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }

  std::string Kit(const UIValueRef& value) {
    sui::Value out;
    value->ToKitValue(&out, movie);
    return Text(out);
  }
  // The kit value in text, objects and arrays member by member.
  std::string Text(const sui::Value& v) {
    if (v.IsArray()) {
      std::string s = "[";
      for (uint32_t i = 0; i < v.GetArraySize(); ++i) {
        sui::Value e;
        v.GetElement(i, &e);
        s += (i ? ", " : "") + Text(e);
      }
      return s + "]";
    }
    if (v.IsObject()) {
      struct Visitor final : sui::ObjectVisitor {
        KitValueMovieTest* test;
        std::string s;
        void Visit(const char* name, const sui::Value& member) override {
          s += (s.empty() ? "" : ", ") + std::string(name) + ": " + test->Text(member);
        }
      } visitor;
      visitor.test = this;
      v.VisitMembers(&visitor);
      return "{" + visitor.s + "}";
    }
    return v.ToText();
  }

  sui::Recorder recorder;
  KitAllocator allocator;
  sui::MovieDef* def = nullptr;
  sui::Movie* movie = nullptr;
};

}  // namespace ui_test
