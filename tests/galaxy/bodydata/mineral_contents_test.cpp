#include "galaxy/bodydata/mineral_contents.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mineral_contents_test {

// The mineral names are interned in the global symbol table.
class MineralContentsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

// Depletion bytes by system, and the systems asked for.
class States final : public ISystemStateRecords {
 public:
  bool GetDepletion(SystemAddress system, uint8_t* depletion) const override {
    asked.push_back(system.Value());
    const auto found = bytes.find(system.Value());
    if (found == bytes.end()) return false;
    *depletion = found->second;
    return true;
  }
  std::map<uint64_t, uint8_t> bytes;
  mutable std::vector<uint64_t> asked;
};

constexpr uint64_t kSol = 10477373803ull;
uint64_t RockKey(uint32_t body) { return (static_cast<uint64_t>(body) << 55) | kSol; }

std::vector<std::string> Names(const MineralContents& contents) {
  std::vector<std::string> names;
  for (const MineralEntry& entry : contents.entries) names.emplace_back(entry.name.Text());
  return names;
}

TEST_F(MineralContentsTest, EachCompositionDrawsItsMineralsInOrderWithinTheirRanges) {
  struct Case {
    int32_t composition;
    std::vector<std::string> names;
  } cases[] = {
      {0, {}},
      {4, {}},
      {-1, {}},
      {1, {"Gallite", "Coltan", "Uraninite", "Lepidolite", "Cobalt", "Rutile", "Bauxite"}},
      {2, {"Silver", "Bertrandite", "Indite", "Gallite", "Coltan", "Uraninite", "Lepidolite"}},
      {3, {"Platinum", "Palladium", "Gold", "Silver", "Bertrandite", "Indite", "Gallite"}},
  };
  for (const Case& c : cases) {
    const MineralContents contents = MineralContents::Generate(RockKey(3), c.composition, nullptr);
    EXPECT_EQ(Names(contents), c.names) << c.composition;
    EXPECT_EQ(contents.share, 0.1f);
    EXPECT_EQ(contents.remaining, 1.0f);
    float total = 0.0f;
    const std::vector<MineralContents::Row>& rows = MineralContents::RowsOf(c.composition);
    ASSERT_EQ(rows.size(), contents.entries.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].minimum * 2.0f, rows[i].maximum) << rows[i].name;
      EXPECT_GE(contents.entries[i].amount, rows[i].minimum) << rows[i].name;
      EXPECT_LT(contents.entries[i].amount, rows[i].maximum) << rows[i].name;
      total += contents.entries[i].amount;
    }
    EXPECT_FLOAT_EQ(contents.total, total) << c.composition;
  }
}

TEST_F(MineralContentsTest, TheKeySeedsTheDrawsAndTheSystemGivesTheDepletion) {
  // The key's hash and the first draw worked out by hand: h = 0x82844FE9,
  // the first KISS value 355916500.
  EXPECT_EQ(MineralContents::HashKey(RockKey(3)), 0x82844FE9u);
  const MineralContents first = MineralContents::Generate(RockKey(3), 1, nullptr);
  ASSERT_FALSE(first.entries.empty());
  EXPECT_FLOAT_EQ(first.entries[0].amount, 0.00046816608f);
  // The same key draws the same amounts.
  const MineralContents again = MineralContents::Generate(RockKey(3), 1, nullptr);
  for (size_t i = 0; i < first.entries.size(); ++i) EXPECT_EQ(again.entries[i].amount, first.entries[i].amount);

  // Another body of the same system reads the same system record and draws
  // other amounts.
  States states;
  states.bytes[kSol] = 51;
  const MineralContents other = MineralContents::Generate(RockKey(4), 1, &states);
  EXPECT_EQ(states.asked, std::vector<uint64_t>{kSol});
  EXPECT_NE(other.entries[0].amount, first.entries[0].amount);
  EXPECT_FLOAT_EQ(other.remaining, 0.8f);
  struct Case {
    uint8_t depletion;
    float remaining;
  } cases[] = {{0, 1.0f}, {255, 0.0f}, {51, 0.8f}};
  for (const Case& c : cases) {
    states.bytes[kSol] = c.depletion;
    EXPECT_FLOAT_EQ(MineralContents::Generate(RockKey(3), 2, &states).remaining, c.remaining);
  }
  // No record: nothing is depleted.
  EXPECT_EQ(MineralContents::Generate(RockKey(3) + 1, 2, &states).remaining, 1.0f);
}

}  // namespace mineral_contents_test
