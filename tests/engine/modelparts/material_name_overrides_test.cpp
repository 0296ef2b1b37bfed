// Material name overrides: substitution before name resolution, the later
// pair of a name, chains, one change notice a frame and the table that goes
// while bindings still hold it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/material_name_overrides.h"
#include "src/core/text/symbol.h"

namespace {

// Sees the names after the overrides (attached after them).
class NameProbe : public MaterialParameterSource {
 public:
  bool ResolveNames(std::vector<oStringA>& names) override {
    seen.clear();
    // Copies the text into std::string, so the result can be compared by content after the rebuild
    // has finished with its list.
    for (const oStringA& n : names) seen.emplace_back(n.Text());
    return false;
  }
  std::vector<std::string> seen;
};

// Both static lists are emptied before each test: a notice or binding left from an earlier one
// would alter the counts that the runs return.
class NameOverridesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    MaterialNameOverrides::RunChangeList();
    MaterialBinding::RunRebuildList(nullptr);
  }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  MaterialBinding* Named(std::initializer_list<const char*> names) {
    MaterialBinding* b = provider_.CreateBinding(false, 0, 0);
    // The count comes first because a name for a slot past the current count is refused.
    b->SetMaterialCount(static_cast<uint32_t>(names.size()), nullptr);
    uint32_t i = 0;
    for (const char* n : names) b->SetMaterialName(i++, n);
    return b;
  }

  MaterialBindingProvider provider_;
};

TEST_F(NameOverridesTest, NamesAreReplacedOnceByTheLatestPairOfTheirName) {
  MaterialNameOverrides table;
  table.AddPair({"a", "b"});
  table.AddPair({"b", "c"});
  table.AddPair({"Hull", "Old"});
  table.AddPair({"Hull", "Painted"});  // the later pair wins
  // Four adds leave three pairs, since the second Hull pair replaces the first.
  EXPECT_EQ(table.PairCount(), 3u);
  EXPECT_STREQ(table.Lookup("Hull"), "Painted");
  const char* missing = "Glass";
  // Without a pair, Lookup returns the pointer it was given. This compares addresses, not text.
  EXPECT_EQ(table.Lookup(missing), missing);

  NameProbe probe;
  MaterialBinding* b = Named({"a", "Hull", "Glass", "Hull"});
  b->AddSource(&table);
  // Sources are asked in the order they were attached, so the probe has to come after the table to
  // see the replaced names.
  b->AddSource(&probe);
  b->Rebuild(nullptr);
  // Slot 0 goes from "a" to "b" and stops there, although the table also maps "b" to "c". Both
  // Hull slots are replaced.
  EXPECT_EQ(probe.seen, (std::vector<std::string>{"b", "Painted", "Glass", "Painted"}));
  b->RemoveSource(&probe);
  b->RemoveSource(&table);
  provider_.ReleaseBinding(&b);
}

TEST_F(NameOverridesTest, PairsAddedWhileAttachedGiveOneNoticeAtTheNextFrame) {
  MaterialNameOverrides table;
  table.AddPair({"a", "b"});
  EXPECT_FALSE(table.NoticeQueued());  // nothing attached yet
  MaterialBinding* b = Named({"a"});
  b->AddSource(&table);
  // Clears the mark left by naming and attaching, so that a queued binding further down can only
  // come from the table's notice.
  MaterialBinding::RunRebuildList(nullptr);
  EXPECT_FALSE(b->IsQueued());
  table.AddPair({"c", "d"});
  table.AddPair({"e", "f"});
  EXPECT_TRUE(table.NoticeQueued());
  // Two added pairs make one notice. Running it marks the attached binding dirty but doesn't
  // rebuild it, so this list has to run before the rebuild list for new names to land in the same
  // frame.
  EXPECT_EQ(MaterialNameOverrides::RunChangeList(), 1u);
  EXPECT_FALSE(table.NoticeQueued());
  EXPECT_TRUE(b->IsQueued());
  EXPECT_EQ(MaterialNameOverrides::RunChangeList(), 0u);
  b->RemoveSource(&table);
  provider_.ReleaseBinding(&b);
}

TEST_F(NameOverridesTest, ATableDestroyedWhileAttachedLeavesNoBindingHoldingIt) {
  MaterialBinding* b = Named({"a"});
  {
    MaterialNameOverrides table;
    b->AddSource(&table);
    b->AddSource(&table);
    // The table counts distinct bindings, whereas the binding lists the source twice. Destroying
    // the table must clear both entries.
    EXPECT_EQ(table.AttachedCount(), 1u);
    // Queues a notice just before the table goes out of scope, so its destructor has a pending
    // entry to withdraw as well as a binding to leave.
    table.AddPair({"a", "b"});
  }
  EXPECT_TRUE(b->Sources().empty());
  EXPECT_EQ(MaterialNameOverrides::RunChangeList(), 0u);  // its notice left with it
  provider_.ReleaseBinding(&b);
}

}  // namespace
