// The weapons panel's page: page changes reach the display, module
// switches and priority steps queue in the control block, and the fire
// group edit steps triggers, adds a group from the spare column, removes
// a group left empty while two remain, and ignores cells the movie cannot
// mean.
#include "game/hud/weapons_page.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/hud/weapons_display.h"
#include "game/interfaces/fire_groups.h"
#include "src/core/text/symbol.h"

namespace weapons_page_test {

// Fire groups with their triggers; at most eight groups.
class Groups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return false; }
  uint32_t GetGroupCount() const override { return static_cast<uint32_t>(groups.size()); }
  // A trigger that is neither primary nor secondary erases the entry instead of storing it, so an
  // unassigned slot leaves no trace. IsGroupEmpty and the whole-table comparisons in the tests
  // depend on that: a stored none would make an emptied group look occupied.
  void SetAssignment(uint32_t group, uint32_t slot, int32_t trigger) override {
    if (group >= groups.size() || slot >= kSlots) return;
    if (trigger == kPrimary || trigger == kSecondary) {
      groups[group][slot] = trigger;
    } else {
      groups[group].erase(slot);
    }
  }
  int32_t GetAssignment(uint32_t group, uint32_t slot) const override {
    if (group >= groups.size()) return kNone;
    const auto it = groups[group].find(slot);
    return it != groups[group].end() ? it->second : kNone;
  }
  void AddGroup() override {
    if (groups.size() < kMaxGroups) groups.emplace_back();
  }
  // The call is counted before the index is checked, so a removal asked for with a bad index still
  // shows in the total.
  void RemoveGroup(uint32_t index) override {
    ++removals;
    if (index < groups.size()) groups.erase(groups.begin() + index);
  }
  bool IsGroupEmpty(uint32_t group) const override { return group >= groups.size() || groups[group].empty(); }

  std::vector<std::map<uint32_t, int32_t>> groups = {{}};
  int removals = 0;
};

struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

// The pages' handler tables intern their message names.
class WeaponsPageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

// The groups and the control come first because the display and the page are handed their
// addresses. Members are built in this order and destroyed in reverse, so both outlive their
// users.
struct Fixture {
  Groups groups;
  Control control;
  WeaponsDisplay display{WeaponsDisplay::Sources{nullptr, &groups, &control}};
  WeaponsPage page{&display, &groups, &control};
};

TEST_F(WeaponsPageTest, TheFireGroupEditStepsTriggersAndAddsAndRemovesGroups) {
  Fixture f;
  struct Case {
    const char* what;
    uint32_t slot, group;
    std::vector<std::map<uint32_t, int32_t>> after;
  };
  // The cases run in order on one fixture, so each starts from the table the one before left. Slot
  // 3 of group 0 goes from none to 1, to 2 and back to none; that last step empties group 0 while
  // a second group exists, so the second moves down to index 0 and the later cases address it
  // there.
  const Case cases[] = {
      {"none to primary", 3, 0, {{{3, 1}}}},
      {"primary to secondary", 3, 0, {{{3, 2}}}},
      {"the spare column adds a group", 5, 1, {{{3, 2}}, {{5, 1}}}},
      {"a group beyond the spare column is ignored", 5, 3, {{{3, 2}}, {{5, 1}}}},
      {"slot 128 is ignored", 128, 0, {{{3, 2}}, {{5, 1}}}},
      {"secondary to none empties group 0, which goes", 3, 0, {{{5, 1}}}},
      {"the last group stays when it empties", 5, 0, {{{5, 2}}}},
      {"... and stays when its last trigger goes", 5, 0, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.page.OnModuleGroupSelected(c.slot, c.group);
    EXPECT_EQ(f.groups.groups, c.after);
  }
  EXPECT_EQ(f.groups.removals, 1);
}

TEST_F(WeaponsPageTest, AFullSetOfGroupsGainsNoGroupFromTheSpareColumn) {
  Fixture f;
  // Eight groups is the fake's maximum, so column 8 is the spare one but AddGroup adds nothing.
  // The check that slot 2 is in no group shows that the trigger was not written to another group
  // instead.
  f.groups.groups.assign(8, {{1, 1}});
  f.page.OnModuleGroupSelected(2, 8);
  EXPECT_EQ(f.groups.groups.size(), 8u);
  EXPECT_EQ(f.groups.removals, 0);
  for (const auto& group : f.groups.groups) EXPECT_EQ(group.count(2), 0u);
}

TEST_F(WeaponsPageTest, PagesAndModuleCommandsReachTheirOwners) {
  Fixture f;
  f.page.OnInternalOnPanel(2);
  EXPECT_EQ(f.display.Page(), 2);
  f.page.OnToggleModuleState(4);
  f.page.OnToggleModuleState(9);
  f.page.OnModulePriority(4, -1);
  ASSERT_EQ(f.control.pilotModuleCommands.toggles.Count(), 2u);
  EXPECT_EQ(f.control.pilotModuleCommands.toggles[1], 9u);
  ASSERT_EQ(f.control.pilotModuleCommands.prioritySteps.Count(), 1u);
  EXPECT_EQ(f.control.pilotModuleCommands.prioritySteps[0].slot, 4u);
  EXPECT_EQ(f.control.pilotModuleCommands.prioritySteps[0].step, -1);
  // With no display, groups or control there is nothing to reach, and the calls just have to
  // return.
  WeaponsPage nothing(nullptr, nullptr, nullptr);
  nothing.OnInternalOnPanel(1);
  nothing.OnModuleGroupSelected(0, 0);
  nothing.OnToggleModuleState(1);
}

}  // namespace weapons_page_test
