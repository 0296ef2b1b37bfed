// The checks of a description against its block, over plain bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "cinematic_fixture.h"

namespace cinematic_test {
namespace {

// The block at offset 16 of a span (offset 0 stands for null), its pointer
// slots holding span offsets as the loader leaves them.
struct Span {
  std::vector<uint8_t> bytes;
  uint32_t Size() const { return static_cast<uint32_t>(bytes.size() - 16); }
  uint32_t Word(uint32_t at) const {
    uint32_t value;
    std::memcpy(&value, &bytes[16 + at], 4);
    return value;
  }
  void SetWord(uint32_t at, uint32_t value) { std::memcpy(&bytes[16 + at], &value, 4); }
};

Span Place(const LaidOut& laid) {
  Span span;
  span.bytes.assign(16, 0);
  span.bytes.insert(span.bytes.end(), laid.bytes.begin(), laid.bytes.end());
  for (const auto& [at, target] : laid.slots) span.SetWord(at, 16 + target);
  return span;
}

TEST(CinematicDescChecks, EveryArrayAndTextMustLieInsideTheBlock) {
  const Desc desc{{{"Intro", {{"Ship", {{{0.0f, "A", 1.0f}, {1.0f, "B", 1.0f}}}}}}}, {7, 8}};
  const LaidOut laid = LayOut(desc);
  // Offsets inside the block: variants at desc+8, the first item at the
  // variant's +4, its key lists at the item's +16, keys at the list's +0.
  auto variant = [](Span& s) { return s.Word(8) - 16; };
  auto item = [&](Span& s) { return s.Word(variant(s) + 4) - 16; };
  auto list = [&](Span& s) { return s.Word(item(s) + 16) - 16; };
  auto key = [&](Span& s) { return s.Word(list(s)) - 16; };
  struct Case {
    const char* what;
    std::function<void(Span&)> spoil;
    uint32_t descOffset;
    const char* error;
  } cases[] = {
      {"as written", [](Span&) {}, 16, nullptr},
      {"description past the end", [](Span&) {}, 0, "the description does not lie inside its block"},
      {"dependency count", [](Span& s) { s.SetWord(4, 1u << 30); }, 16, "the dependency entries leave the block"},
      {"variant count", [](Span& s) { s.SetWord(12, 1000); }, 16, "the variants leave the block"},
      {"variants null with a count", [](Span& s) { s.SetWord(8, 0); }, 16, "the variants leave the block"},
      {"variant before the block", [](Span& s) { s.SetWord(8, 4); }, 16, "the variants leave the block"},
      {"item count", [&](Span& s) { s.SetWord(variant(s) + 8, 0x0FFFFFFF); }, 16, "the items leave the block"},
      {"key list count", [&](Span& s) { s.SetWord(item(s) + 20, 100); }, 16, "the key lists leave the block"},
      {"key count", [&](Span& s) { s.SetWord(list(s) + 4, 1000); }, 16, "the keys leave the block"},
      {"variant name past the end", [&](Span& s) { s.SetWord(variant(s), 16 + s.Size()); }, 16,
       "a variant name leaves the block"},
      {"actor name outside", [&](Span& s) { s.SetWord(item(s), 8); }, 16, "an actor name leaves the block"},
      {"action name without its NUL",
       [&](Span& s) {
         const uint32_t last = s.Size() - 1;
         for (uint32_t i = last; s.bytes[16 + i] == 0; --i) s.bytes[16 + i] = 'x';
         s.SetWord(key(s) + 16 + 4, 16 + last);  // the second key's name: the block's last byte
       },
       16, "an action name leaves the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Span span = Place(laid);
    c.spoil(span);
    oStringA error;
    const uint32_t descOffset = c.descOffset != 0 ? c.descOffset : 16 + span.Size() - 8;
    EXPECT_EQ(ValidateCinematicDesc(span.bytes.data(), 16, span.Size(), descOffset, &error), c.error == nullptr);
    EXPECT_STREQ(error.Text(), c.error != nullptr ? c.error : "");
  }
}

}  // namespace
}  // namespace cinematic_test
