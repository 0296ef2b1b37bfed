// Group resources on real bytes: a written pack of group members and
// formations loads through the resource system; the types check each item
// as it arrives, refuse a bad one with its reason, and a group's catalogue
// takes what passed from the loaded file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "game/ai_groups/group_controller.h"
#include "game/ai_groups/group_resources.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace group_pack_test {

// Elements in a Block follow the record's layout. A group member runs ship name, customisation
// records, role, member count, two half-words (the first is optional) and the customisation count;
// the U32 after the Block counts the entries. A formation opens with its mode, and its entry runs
// role, kind, two distances, three offsets, a flag for a maximum and the maximum. "Broken"
// compiles and loads, but its nan distance fails the type's check.
constexpr char kGroups[] =
    "<ObjectPack>"
    "<GroupMembers name=\"PirateWing\">"
    "<Block>"
    "<Text>StandInFighter</Text><Null/><Text>Escort</Text><U32>2</U32><U16>1</U16><U16>0</U16><U32>0</U32>"
    "<Text>StandInScout</Text><Null/><Text>Scout</Text><U32>1</U32><U16>0</U16><U16>0</U16><U32>0</U32>"
    "</Block><U32>2</U32>"
    "</GroupMembers>"
    "<FormationData name=\"Wedge\">"
    "<U32>1</U32>"
    "<Block><Text>Escort</Text><U32>4</U32><F32>10</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32>"
    "<U32>1</U32><U32>4</U32></Block>"
    "<U32>1</U32>"
    "</FormationData>"
    "<FormationData name=\"Broken\">"
    "<U32>0</U32>"
    "<Block><Text>Escort</Text><U32>0</U32><F32>nan</F32><F32>0</F32><F32>0</F32><F32>0</F32><F32>0</F32>"
    "<U32>0</U32><U32>0</U32></Block>"
    "<U32>1</U32>"
    "</FormationData>"
    "</ObjectPack>";

// Compiles a pack into a temporary folder and mounts it, so a test starts with the overlay loaded.
// A derived fixture changes just the bytes, by overriding Write.
class GroupPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // The mount names the pack simply "Groups", so the root has to be the folder that Write fills.
    ResourceManager::Get()->rootFolder = root;
    // The types must stand before the mount: they check items on arrival and keep the verdicts
    // that RefusalOf answers.
    members_ = std::make_unique<GroupResourceType>(GroupResourceType::Kind::kGroupMembers);
    formations_ = std::make_unique<GroupResourceType>(GroupResourceType::Kind::kFormationData);
    // A failed ASSERT inside Write returns from Write alone; this macro stops SetUp too, before it
    // mounts a pack that is not there.
    ASSERT_NO_FATAL_FAILURE(Write());
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
    overlay_ = MountOverlay(node_, 0, "Groups");
    ASSERT_NE(overlay_, nullptr);
    // State 1 is still loading and 2 is loaded. The cap of 1000 turns lets a stuck load fail at
    // the next check rather than hang.
    for (int turn = 0; turn < 1000 && overlay_->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
  }
  // Writes the pack the test mounts as "Groups".
  virtual void Write() {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(kGroups, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Groups"));
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp stopped early, so the node may still be null. The
    // queue runs once more while the types still exist.
    if (node_ != nullptr) {
      UnmountOverlay(node_, 0, &overlay_);
      node_->Release();
      ResourceManager::Get()->ProcessQueue();
    }
    members_.reset();
    formations_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  test_support::TempFolder temp_{"groups_"};
  std::unique_ptr<GroupResourceType> members_;
  std::unique_ptr<GroupResourceType> formations_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(GroupPackTest, TheLoadedPackGivesItsCheckedMembersAndFormations) {
  EXPECT_EQ(formations_->RefusalOf("Broken"), "a distance is not finite");
  EXPECT_EQ(formations_->RefusalOf("Wedge"), "");
  EXPECT_EQ(members_->RefusalOf("PirateWing"), "");
  GroupResourceCatalogue catalogue;
  // The refused formation is in the file, but must not come out of the catalogue.
  overlay_->Visit(&catalogue);
  EXPECT_EQ(catalogue.FindFormation("Broken"), nullptr);
  // The item is named "Wedge": catalogue lookups ignore case.
  const FormationData* wedge = catalogue.FindFormation("wedge");
  ASSERT_NE(wedge, nullptr);
  EXPECT_EQ(wedge->mode, FormationData::kWedges);
  ASSERT_EQ(wedge->count, 1u);
  const FormationEntry* entry = FindFormationEntry(*wedge, "Escort");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->maximum, 4u);
  // Slot 2 is the right-hand place of the second row: half the spacing of 10 to the side, and 10 x
  // cos 30 degrees = 8.660254 back.
  const oVector4 slot2 = FormationSlotPosition(*wedge, *entry, 2);
  EXPECT_NEAR(slot2.x(), 5.0f, 1e-4f);
  EXPECT_NEAR(slot2.z(), -8.660254f, 1e-4f);
  const GroupMembersData* wing = catalogue.FindGroupMembers("PirateWing");
  ASSERT_NE(wing, nullptr);
  ASSERT_EQ(wing->count, 2u);
  EXPECT_STREQ(wing->entries.Get()[0].shipName.Get(), "StandInFighter");
  EXPECT_EQ(wing->entries.Get()[0].memberCount, 2u);
  EXPECT_EQ(wing->entries.Get()[0].optional, 1u);
  EXPECT_STREQ(wing->entries.Get()[1].role.Get(), "Scout");
}

// The stand-in data as the build compiled it: the data unit of the item
// "StandInAIGroupData" that the stand-in groups' parameters name.
class StandInGroupsTest : public GroupPackTest {
 protected:
  // Copies the built pack to the name that the base SetUp mounts, so the same loading and checking
  // runs on it.
  void Write() override {
    for (const char* extension : {".ovl", ".ovs"}) {
      std::ifstream in(std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/StandInAIGroupData/Data" + extension,
                       std::ios::binary);
      if (!in) {
        // A missing .ovl fails here with its message; a missing .ovs passes the comparison and is
        // skipped.
        ASSERT_STRNE(extension, ".ovl") << "the stand-in AI group data was not built";
        continue;
      }
      std::ofstream out(temp_.Path() + "/Groups" + extension, std::ios::binary);
      out << in.rdbuf();
    }
  }
};

TEST_F(StandInGroupsTest, TheStandInDataHoldsFourMemberListsAndTheWedgeAndLineFormations) {
  GroupResourceCatalogue catalogue;
  overlay_->Visit(&catalogue);
  for (const char* name : {"StandInPirateWing", "StandInPolicePatrol", "StandInTraderConvoy", "StandInMiners"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(members_->RefusalOf(name), "");
    const GroupMembersData* members = catalogue.FindGroupMembers(name);
    ASSERT_NE(members, nullptr);
    // With no entries the loop below would pass without checking anything.
    ASSERT_GE(members->count, 1u);
    for (uint32_t i = 0; i < members->count; ++i) {
      const std::string ship = members->entries.Get()[i].shipName.Get();
      EXPECT_TRUE(ship == "StandInShip" || ship == "StandInShipHeavy") << ship;
      EXPECT_GE(members->entries.Get()[i].memberCount, 1u);
    }
  }
  const FormationData* wedge = catalogue.FindFormation("StandInWedge");
  const FormationData* line = catalogue.FindFormation("StandInLine");
  ASSERT_NE(wedge, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(wedge->mode, FormationData::kWedges);
  EXPECT_EQ(line->mode, FormationData::kLines);
  const FormationEntry* escort = FindFormationEntry(*wedge, "Escort");
  ASSERT_NE(escort, nullptr);
  EXPECT_EQ(escort->maximum, 6u);
  // Slots count from 0, so index 1 is the second place.
  const oVector4 second = FormationSlotPosition(*line, *FindFormationEntry(*line, "Escort"), 1);
  EXPECT_FLOAT_EQ(second.x(), 40.0f);
}

}  // namespace group_pack_test
