// The screens' reading of texts from their parameter records.
#include "game/screens/screen_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ScreenRecordsTest, ATextThatDoesNotEndInReadableMemoryReadsEmpty) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  ResourceArena* arena = ResourceArena::Get();
  char* text = static_cast<char*>(arena->Allocate(6));
  ASSERT_NE(text, nullptr);
  // Six bytes: five letters and the terminator that the reader looks for.
  std::memcpy(text, "Help1", 6);
  // The block above is tiny, so half the arena's capacity lies in memory not yet committed, and
  // the last offset lies beyond its end. Both must read as empty instead of faulting.
  struct Case {
    const char* name;
    uint32_t offset;
    const char* expected;
  } cases[] = {{"a text", arena->OffsetOf(text), "Help1"},
               {"none", 0, ""},
               {"a page not committed", static_cast<uint32_t>(arena->CapacityBytes() / 2), ""},
               {"past the arena", 0xFFFFFFF0u, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ScreenRecords::Text(c.offset), c.expected);
  }
  arena->Free(text);
  // Stopped so that another test can start the arena afresh.
  ResourceArena::Stop();
}

}  // namespace
