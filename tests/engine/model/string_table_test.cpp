// String tables used in place: lookups by index and by text ignoring case,
// and the check that keeps counts, slots and texts inside their block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/string_table.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace {

// Tables have to lie in the arena because their slots hold arena offsets, not pointers or
// distances from the block. TearDown frees the blocks before stopping the arena they came from.
class StringTables : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // A block of count, slots and texts; slots hold arena offsets.
  uint8_t* Block(const std::vector<std::string>& texts, uint32_t* bytes) {
    // The count takes 4 bytes and each slot 4 more. For "one" and "two" the head is 12 bytes and
    // the texts 4 each with their terminators, 20 in all.
    const uint32_t head = 4 + 4 * static_cast<uint32_t>(texts.size());
    uint32_t size = head;
    for (const std::string& text : texts) size += static_cast<uint32_t>(text.size()) + 1;
    auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size, 16));
    blocks_.push_back(block);
    const uint32_t count = static_cast<uint32_t>(texts.size());
    std::memcpy(block, &count, 4);
    uint32_t at = head;
    for (size_t i = 0; i < texts.size(); ++i) {
      std::memcpy(block + at, texts[i].c_str(), texts[i].size() + 1);
      const uint32_t offset = ResourceArena::Get()->OffsetOf(block + at);
      std::memcpy(block + 4 + 4 * i, &offset, 4);
      at += static_cast<uint32_t>(texts[i].size()) + 1;
    }
    *bytes = size;
    return block;
  }
  std::vector<void*> blocks_;
};

TEST_F(StringTables, StringsAreFoundByIndexAndByTextIgnoringCase) {
  uint32_t bytes = 0;
  const auto* table = reinterpret_cast<const StringTable*>(Block({"Alpha", "beta", "BETA", ""}, &bytes));
  oStringA message;
  ASSERT_TRUE(table->Check(table, bytes, &message)) << message.Text();
  const char* text = nullptr;
  ASSERT_TRUE(table->Get(1, &text));
  EXPECT_STREQ(text, "beta");
  // Four texts have the indices 0 to 3, so 4 is the first one out of range.
  EXPECT_FALSE(table->Get(4, &text));
  // "Beta" matches both entry 1 and entry 2, and the lower index wins. "alph" is only the start of
  // an entry and must not match.
  struct Case {
    const char* text;
    bool found;
    uint32_t index;
  } cases[] = {{"ALPHA", true, 0}, {"Beta", true, 1}, {"", true, 3}, {"gamma", false, 0}, {"alph", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A value no entry has, so a lookup that reports success without setting the index is noticed.
    uint32_t index = 99;
    EXPECT_EQ(table->Find(c.text, &index), c.found);
    if (c.found) {
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST_F(StringTables, TablesReachingOutsideTheirBlockFailTheCheck) {
  struct Case {
    const char* what;
    // Each patch spoils one thing in an otherwise valid table, either in its bytes or in the size
    // passed to Check.
    void (*patch)(uint8_t* block, uint32_t* bytes);
  } cases[] = {
      {"count beyond the block",
       [](uint8_t* b, uint32_t*) {
         // A thousand slots would need 4004 bytes, far more than the 20 there are.
         const uint32_t n = 1000;
         std::memcpy(b, &n, 4);
       }},
      {"slot before the block",
       [](uint8_t* b, uint32_t*) {
         const uint32_t o = ResourceArena::Get()->OffsetOf(b) - 4;
         std::memcpy(b + 4, &o, 4);
       }},
      {"null slot", [](uint8_t* b, uint32_t*) { std::memset(b + 8, 0, 4); }},
      {"last text without its end", [](uint8_t*, uint32_t* bytes) { *bytes -= 1; }},
      {"block shorter than the count", [](uint8_t*, uint32_t* bytes) { *bytes = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t bytes = 0;
    uint8_t* block = Block({"one", "two"}, &bytes);
    c.patch(block, &bytes);
    oStringA message;
    // A refusal must also say why, so the message may not stay empty.
    EXPECT_FALSE(reinterpret_cast<const StringTable*>(block)->Check(block, bytes, &message));
    EXPECT_FALSE(message.IsEmpty());
  }
}

}  // namespace
