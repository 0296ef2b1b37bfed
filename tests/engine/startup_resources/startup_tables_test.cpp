// The start-up table checks over hand-made block bytes: every count,
// record and string must lie inside the block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/startup_resources/startup_tables.h"

namespace {

// A span whose block starts at 16 (offset 0 stands for null); the bytes
// after the block are not zero.
struct Span {
  explicit Span(std::vector<uint32_t> words) {
    bytes.assign(16 + words.size() * 4 + 16, 0x41);
    std::memset(bytes.data(), 0, 16);
    std::memcpy(bytes.data() + 16, words.data(), words.size() * 4);
    size = static_cast<uint32_t>(words.size() * 4);
  }
  std::vector<uint8_t> bytes;
  uint32_t size;
};

TEST(StartupTables, MainListChecksCountsRecordsAndStrings) {
  // Words at block offsets 0, 4, ...; absolute offsets are 16 + 4 x index.
  const uint32_t text = 16 + 16;  // "ab\0\0" at word 4
  const uint32_t ab = 0x00006261;
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    bool accepted;
  } cases[] = {
      {"one pair", {1, 24, text, text, ab}, true},
      {"no pairs, null records", {0, 0}, true},
      {"records but null pointer", {1, 0, text, text, ab}, false},
      {"count past the block", {3, 24, text, text, ab}, false},
      {"count overflowing 32 bits", {0x20000001, 24, text, text, ab}, false},
      {"records before the block", {1, 8, text, text, ab}, false},
      {"null string", {1, 24, 0, text, ab}, false},
      {"string outside", {1, 24, 16 + 400, text, ab}, false},
      {"unterminated string at the end", {1, 24, text, text, 0x64636261}, false},
      {"header cut off", {1}, false},
  };
  for (const Case& c : cases) {
    Span span(c.words);
    oStringA error;
    EXPECT_EQ(StartupTables::ValidateMainList(span.bytes.data(), 16, span.size, 16, &error), c.accepted)
        << c.what << ": " << error.Text();
    if (!c.accepted) {
      EXPECT_FALSE(error.IsEmpty()) << c.what;
    }
  }
}

TEST(StartupTables, RecordSizesOfEachKindBoundTheirTables) {
  struct Case {
    const char* what;
    bool (*validate)(const uint8_t*, uint32_t, uint32_t, uint32_t, oStringA*);
    uint32_t recordBytes;
    int32_t nameWord;  // the name slot's word in the record; -1: none checked
  } cases[] = {{"module defaults", &StartupTables::ValidateModuleDefaultPrototypes, 16, 2},
               {"chatter", &StartupTables::ValidateChatterTable, 28, 0},
               {"surfaces", &StartupTables::ValidatePhysicsSurfaces, 16, -1}};
  for (const Case& c : cases) {
    // {count 1, records at 24}, one record, then the name "x".
    std::vector<uint32_t> words = {1, 24};
    for (uint32_t i = 0; i < c.recordBytes / 4; ++i) words.push_back(0);
    const uint32_t name = 16 + static_cast<uint32_t>(words.size()) * 4;
    words.push_back(0x78);
    if (c.nameWord >= 0) words[2 + c.nameWord] = name;
    Span span(words);
    oStringA error;
    EXPECT_TRUE(c.validate(span.bytes.data(), 16, span.size, 16, &error)) << c.what << ": " << error.Text();
    // The record cut by one byte: refused, whatever follows the block.
    const uint32_t cut = 8 + c.recordBytes - 1;
    EXPECT_FALSE(c.validate(span.bytes.data(), 16, cut, 16, &error)) << c.what;
    if (c.nameWord >= 0) {
      // The record whole but the name outside the block.
      EXPECT_FALSE(c.validate(span.bytes.data(), 16, 8 + c.recordBytes, 16, &error)) << c.what;
      // A null name.
      words[2 + c.nameWord] = 0;
      Span unnamed(words);
      EXPECT_FALSE(c.validate(unnamed.bytes.data(), 16, unnamed.size, 16, &error)) << c.what;
    }
  }
}

TEST(StartupTables, ALoadoutsEntriesAndTheirNamesLieInItsBlock) {
  // The record (36 bytes) at block offset 0, its entries at 36, the text
  // "ab" after them. Absolute offsets are 16 + block offset.
  const uint32_t entries = 16 + 36;
  const uint32_t text = 16 + 36 + 40;
  const uint32_t ab = 0x00006261;
  auto loadout = [&](uint32_t pointer, uint32_t count, std::vector<uint32_t> entryWords) {
    std::vector<uint32_t> words = {pointer, count, 0, 0, 0, 0, 0, 0, 7};
    words.insert(words.end(), entryWords.begin(), entryWords.end());
    words.push_back(ab);
    return words;
  };
  const std::vector<uint32_t> two = {text, text, 0, 0, 0, text, text, text, 0, 0};
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    bool accepted;
  } cases[] = {
      {"two entries, one with ammunition", loadout(entries, 2, two), true},
      {"no entries", loadout(0, 0, {}), true},
      {"entries but no pointer", loadout(0, 2, two), false},
      {"a count past the block", loadout(entries, 3, two), false},
      {"a count overflowing 32 bits", loadout(entries, 0x0CCCCCCD, two), false},
      {"a null slot name", loadout(entries, 2, {0, text, 0, 0, 0, text, text, text, 0, 0}), false},
      {"a null item name", loadout(entries, 2, {text, 0, 0, 0, 0, text, text, text, 0, 0}), false},
      {"ammunition outside", loadout(entries, 2, {text, text, 16 + 400, 0, 0, text, text, text, 0, 0}), false},
      {"the record cut short", {entries, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Span span(c.words);
    oStringA error;
    EXPECT_EQ(StartupTables::ValidateModuleLoadout(span.bytes.data(), 16, span.size, 16, &error), c.accepted)
        << c.what << ": " << error.Text();
    if (!c.accepted) {
      EXPECT_FALSE(error.IsEmpty()) << c.what;
    }
  }
}

TEST(StartupTables, AHitLayoutsEntriesAndTheirNamesLieInItsBlock) {
  // A block at 64 of 256 bytes: the record at 64, entries at 72, a name at 160.
  struct Case {
    const char* what;
    uint32_t record, entries, count, name;
    bool terminated;
    bool ok;
  };
  const Case cases[] = {
      {"sound", 64, 72, 2, 160, true, true},
      {"no entries", 64, 0, 0, 0, true, true},
      {"a null name", 64, 72, 2, 0, true, true},
      {"record outside", 316, 72, 2, 160, true, false},
      {"entries without a pointer", 64, 0, 2, 160, true, false},
      {"entries past the end", 64, 260, 2, 160, true, false},
      {"a count that wraps", 64, 72, 0x08000000u, 160, true, false},
      {"a name outside", 64, 72, 2, 8, true, false},
      {"an unterminated name", 64, 72, 2, 310, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(320, 0);
    auto put = [&](uint32_t at, uint32_t v) {
      if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &v, 4);
    };
    put(c.record, c.entries);
    put(c.record + 4, c.count);
    put(72, c.name);
    put(112, c.name);
    std::memcpy(&bytes[160], "Gun", 4);
    if (!c.terminated) std::memset(&bytes[300], 'x', 20);
    oStringA error;
    EXPECT_EQ(StartupTables::ValidateModuleHitLayout(bytes.data(), 64, 256, c.record, &error), c.ok) << error.Text();
    if (!c.ok) {
      EXPECT_FALSE(error.IsEmpty());
    }
  }
}

}  // namespace
