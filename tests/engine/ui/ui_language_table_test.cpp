/*
 * Checks the byte form of language table entries, first by decoding hand-written bytes, then by
 * encoding text and decoding it again. An entry opens with a little-endian 16-bit header: the low
 * 15 bits count characters, the top bit marks one byte per character instead of two.
 */
#include "engine/ui/ui_language_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LanguageTableEntries, HeadersGiveCountAndWidth) {
  const struct {
    const char* name;
    // 0x02, 0x80 reads as 0x8002: two characters of one byte each.
    std::vector<uint8_t> bytes;
    bool ok;
    std::u16string text;
  } cases[] = {
      {"bytes", {0x02, 0x80, 'H', 'i'}, true, u"Hi"},
      // Bytes widen without sign: 0xE9 is U+00E9.
      {"high byte", {0x01, 0x80, 0xE9}, true, u"\u00e9"},
      {"16-bit, little-endian", {0x02, 0x00, 0x2D, 0x4E, 0x41, 0x00}, true, u"\u4e2dA"},
      {"empty", {0x00, 0x00}, true, u""},
      {"trailing bytes ignored", {0x01, 0x80, 'x', 'y', 'z'}, true, u"x"},
      {"byte count past the end", {0x03, 0x80, 'a', 'b'}, false, u""},
      {"half a 16-bit character", {0x02, 0x00, 'a', 0, 'b'}, false, u""},
      {"largest count, nothing behind it", {0xFF, 0xFF}, false, u""},
      {"no header", {0x01}, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded so that a failed read can be seen to leave the caller's string alone.
    oStringW out(u"untouched");
    EXPECT_EQ(LanguageTable::ReadEntry(c.bytes.data(), c.bytes.size(), &out), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::u16string(out.Text(), static_cast<size_t>(out.Length())), c.text);
    } else {
      EXPECT_EQ(std::u16string(out.Text()), u"untouched");
    }
  }
}

TEST(LanguageTableEntries, WrittenEntriesReadBackInTheNarrowestForm) {
  const struct {
    std::u16string text;
    // One character above U+00FF widens the whole entry: five characters take 2 + 10 = 12 bytes.
    size_t bytes;
  } cases[] = {
      {u"Docking granted", 2 + 15},
      {u"caf\u00e9", 2 + 4},
      {u"\u4e2d\u6587 ok", 2 + 2 * 5},
      {std::u16string(0x7FFF, u'a'), 2 + 0x7FFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(LanguageTable::AppendEntry(c.text.data(), c.text.size(), &bytes));
    EXPECT_EQ(bytes.size(), c.bytes);
    oStringW out;
    ASSERT_TRUE(LanguageTable::ReadEntry(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(std::u16string(out.Text(), static_cast<size_t>(out.Length())), c.text);
  }
  std::vector<uint8_t> bytes;
  // 0x8000 is one more than 15 bits can count, so nothing may be appended, not even a header.
  const std::u16string tooLong(0x8000, u'a');
  EXPECT_FALSE(LanguageTable::AppendEntry(tooLong.data(), tooLong.size(), &bytes));
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
