// The stand-in rig's item: the one its settings name, found in the item
// database (the rig is not created until then), or the one a rack hands
// it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/item_database.h"
#include "game/kinematics/standin_kinematic_rig.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

class Items final : public IItemDatabase {
 public:
  void Add(const char* name) {
    ItemEntry& entry = entries_[name];
    entry.name = oStringA(name);
    entry.key = ItemKeyOfName(name);
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    auto found = name != nullptr ? entries_.find(name) : entries_.end();
    return found != entries_.end() ? ItemHandle::FromEntry(&found->second) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  mutable std::map<std::string, ItemEntry> entries_;
};

// The rig's settings as a packed template holds them: the box, the
// capsule and the item name's text slot.
struct RigSettings {
  float size[3] = {20.0f, 8.0f, 40.0f};
  float capsule[2] = {4.0f, 40.0f};
  uint32_t itemName = 0;
};
static_assert(sizeof(RigSettings) == 24, "the rig's settings end at byte 24");

class StandInRigItem : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  }
  void TearDown() override {
    for (char* text : texts_) ResourceArena::Get()->Free(text);
    ShipWorld::TearDown();
  }
  uint32_t ArenaText(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    texts_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // A ship of the rig (settings of that many bytes); started towards live.
  GameObjectHandle MakeShip(const RigSettings& settings, uint32_t bytes) {
    ObjectPrototype& prototype = NewPrototype("RigShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(StandInKinematicRig::kClassName), &settings, bytes));
    GameObjectHandle ship = Create(prototype);
    objects_.push_back(ship);
    GameObject::FromHandle(ship)->GoLive();
    return ship;
  }

  Items items_;
  std::vector<char*> texts_;
};

TEST_F(StandInRigItem, IsCreatedOnceTheNamedItemIsFoundAndKeepsIt) {
  items_.Add("StandInShipLight");
  struct Case {
    const char* name;  // null: the 20-byte settings without a slot
    const char* wait;  // the phase-1 text while the item is missing
    bool live;         // live within the passes
  };
  const Case cases[] = {
      {nullptr, "", true},
      {"StandInShipLight", "", true},
      {"StandInShipHeavy", "Waiting for item StandInShipHeavy", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "no name");
    RigSettings settings;
    if (c.name != nullptr) settings.itemName = ArenaText(c.name);
    const GameObjectHandle ship = MakeShip(settings, c.name != nullptr ? 24 : 20);
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_EQ(ship.IsLive(), c.live);
    auto* rig = ComponentOf<StandInKinematicRig>(ship);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->ReportState(), c.live);
    ReadinessReporter reporter(true);
    rig->ReadinessPhase1(reporter);
    EXPECT_STREQ(reporter.Text().Text(), c.wait);
    EXPECT_STREQ(rig->GetItem().GetName().Text(), c.live && c.name != nullptr ? c.name : "");
    // A rack's item does not replace a named one.
    items_.Add("StandInFrameShiftDrive");
    rig->SetItem(items_.FindItem("StandInFrameShiftDrive"), oStringA("DriveModel_Left"));
    EXPECT_STREQ(rig->GetItem().GetName().Text(), c.name == nullptr ? "StandInFrameShiftDrive" : c.live ? c.name : "");
    EXPECT_STREQ(rig->ModelName().Text(), c.name == nullptr ? "DriveModel_Left" : "");
  }
}

}  // namespace
