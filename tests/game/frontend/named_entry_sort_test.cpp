/*
 * Checks that SortNamedEntries orders entries by ascending key and, where keys are equal, by name
 * without regard to case. Entries builds repeatable input from a seed and stores each starting
 * index in words[0], which survives the sort and shows whether an entry was lost or doubled.
 */
#include "game/frontend/named_entry_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Entries with keys drawn from a few values (many equal keys) and distinct
// names of mixed case.
std::vector<NamedEntry> Entries(size_t count, uint32_t seed) {
  std::vector<NamedEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps, so a seed gives the same entries on every run. The key is always
    // 0 to 3, so five or more entries must share some.
    seed = seed * 1103515245u + 12345u;
    entries[i].order = (seed >> 16) % 4;
    const std::string name =
        std::string(i % 2 ? "Name" : "name") + std::to_string((seed >> 8) % 1000) + "_" + std::to_string(i);
    entries[i].name = oStringA(name.c_str());
    entries[i].words[0] = static_cast<uint32_t>(i);
  }
  return entries;
}

TEST(NamedEntrySortTest, KeysThenNamesWithoutCaseOnBothSidesOfTheInsertionLimit) {
  // 15 entries sort by insertion, 16 and more by quicksort.
  for (const size_t count : {0u, 1u, 2u, 15u, 16u, 17u, 100u, 1000u}) {
    for (const uint32_t seed : {1u, 7u, 42u}) {
      std::vector<NamedEntry> entries = Entries(count, seed);
      SortNamedEntries(entries.data(), entries.size());
      for (size_t i = 1; i < entries.size(); ++i) {
        const NamedEntry& a = entries[i - 1];
        const NamedEntry& b = entries[i];
        ASSERT_TRUE(a.order < b.order || (a.order == b.order && oStringA::CompareNoCase(a.name, b.name) <= 0))
            << count << " entries, seed " << seed << ", at " << i;
      }
      // Every entry is still there once.
      std::vector<bool> seen(count, false);
      // There are as many flags as entries, so a doubled entry would leave another's flag unset.
      for (const NamedEntry& e : entries) seen[e.words[0]] = true;
      for (size_t i = 0; i < count; ++i) EXPECT_TRUE(seen[i]) << i;
    }
  }
}

TEST(NamedEntrySortTest, NamesCompareWithoutRegardToCase) {
  std::vector<NamedEntry> entries(3);
  entries[0].name = oStringA("beta");
  entries[1].name = oStringA("ALPHA");
  entries[2].name = oStringA("Gamma");
  // By name Gamma would come last; its lower key puts it first. The other two tie at 1, so their
  // names decide.
  entries[2].order = 0;
  entries[0].order = 1;
  entries[1].order = 1;
  SortNamedEntries(entries.data(), entries.size());
  EXPECT_STREQ(entries[0].name.Text(), "Gamma");
  EXPECT_STREQ(entries[1].name.Text(), "ALPHA");
  EXPECT_STREQ(entries[2].name.Text(), "beta");
}

}  // namespace
