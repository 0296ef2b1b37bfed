// The small location components: the active location by slot, the mission
// entries and symbol, the location information with its audio condition,
// the mirror of the current location's information, and the hubs.
#include "game/gameflow/location_info_components.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/gameflow/location_admin.h"
#include "game/gameflow/location_manager.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// Writes both kinds of call into one list, with the flag's value in the text, so tests can check
// their order as well as their number.
struct Audio final : IAudioConditions {
  void SetLocationFlag(uint32_t flag) override { calls.push_back("flag" + std::to_string(flag)); }
  void ResetLocationValue() override { calls.push_back("reset"); }
  std::vector<std::string> calls;
};

// Builds a record with a single entry, enough to tell by id and by value which record a component
// holds.
LocationInfoRecord Info(uint64_t id, const char* name, const char* value) {
  LocationInfoRecord info;
  info.id = id;
  info.entries.Append(LocationNamedValue{oStringA(name), oStringA(value)});
  return info;
}

class LocationInfoTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Prototype("LocationContainer", {"#55033847"});
    // A location made from "Here" carries a LocationInfoSource. The tests prepare it in the
    // manager's slots, while the other prototypes are made directly.
    Prototype("Here", {"#76C4686F"});
    Prototype("Manager", {"#377B6A59"});
    Prototype("Active", {"#DD74A1F2"});
    Prototype("Mirror", {"#BF104E9A"});
    Prototype("Mission", {"#D1B7765D"});
    Prototype("Hubs", {"#370F0046"});
    manager_ = ComponentOf<LocationManager>(Make("Manager", true));
    ASSERT_NE(manager_, nullptr);
    // The manager and the audio must be registered before the tests make their components, because
    // those find both through the global registry.
    global_.Register(InterfaceIdFor<ILocationManager>(), static_cast<ILocationManager*>(manager_));
    global_.Register(InterfaceIdFor<IAudioConditions>(), static_cast<IAudioConditions*>(&audio_));
  }
  // The objects in the slots were made by the manager and not by Make, so the fixture does not
  // know them yet. They are handed to Keep before the base class cleans up.
  void TearDown() override {
    for (uint32_t slot = 0; slot < 3; ++slot) {
      Keep(manager_->Slot(slot).container);
      Keep(manager_->Slot(slot).location);
    }
    LocationWorld::TearDown();
  }
  // Each round runs an object pass and then the frame hub; passes alone would leave out the work
  // that hangs on the hub. It gives up after 200 rounds, 3.2 s of game time, and returns whether
  // the condition holds by then.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      float dt = 0.016f;
      objects_->RunPass(dt);
      gFrameUpdateHub.Run(&dt);
    }
    return done();
  }
  // Slot 0 started and let go live (as a switch to it does).
  bool GoLive0() {
    manager_->StartLocation(0);
    manager_->Slot(0).container.SetGoLiveFlag(true);
    manager_->Slot(0).location.SetGoLiveFlag(true);
    return FramesUntil([&] { return manager_->Slot(0).location.IsLive(); });
  }
  // Runs object passes without the frame hub, which is enough for objects that do not go through
  // the manager's slots.
  GameObjectHandle Live(const char* name) {
    GameObjectHandle handle = Make(name, true);
    GameObject::FromHandle(handle)->GoLive();
    PassesUntil([&] { return handle.IsLive(); });
    return handle;
  }

  ComponentType<LocationAdmin> adminType_{LocationAdmin::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                          LocationAdmin::kClassKey};
  ComponentType<LocationManager> managerType_{LocationManager::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              LocationManager::kClassKey};
  ComponentType<ActiveLocationProvider> activeType_{ActiveLocationProvider::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                    ActiveLocationProvider::kClassKey};
  ComponentType<LocationInfoSource> sourceType_{LocationInfoSource::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                LocationInfoSource::kClassKey};
  ComponentType<LocationInfoMirror> mirrorType_{LocationInfoMirror::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                LocationInfoMirror::kClassKey};
  ComponentType<MissionLocationData> missionType_{MissionLocationData::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                  MissionLocationData::kClassKey};
  ComponentType<LocationHubs> hubsType_{LocationHubs::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                        LocationHubs::kClassKey};
  LocationManager* manager_ = nullptr;
  Audio audio_;
};

TEST_F(LocationInfoTest, TheActiveLocationIsSlotZerosOnceLiveElseSlotOnes) {
  auto* active = ComponentOf<ActiveLocationProvider>(Live("Active"));
  ASSERT_NE(active, nullptr);
  // Passed by pointer and reused for all three questions, so each check depends on the call just
  // before it.
  GameObjectHandle out;
  active->GetActiveLocation(&out);
  EXPECT_FALSE(out.IsSet()) << "slot 1 is empty too";

  manager_->PrepareLocation(0, "Here", false, nullptr, 0, 0);
  manager_->PrepareLocation(1, "Here", false, nullptr, 0, 0);
  active->GetActiveLocation(&out);
  // Slot 0 is filled but not live, so the answer is slot 1. Merely having an object in slot 0 is
  // not enough.
  EXPECT_EQ(out, manager_->Slot(1).location) << "slot 0 is still loading";
  ASSERT_TRUE(GoLive0());
  active->GetActiveLocation(&out);
  EXPECT_EQ(out, manager_->Slot(0).location);
}

TEST_F(LocationInfoTest, TheSourceSwitchesTheAudioConditionAndTheMirrorCopiesTheCurrentLocation) {
  manager_->PrepareLocation(0, "Here", false, nullptr, 0, 0);
  // The source acts on activation, so the location has to be live before its audio calls can be
  // checked.
  ASSERT_TRUE(GoLive0());
  auto* source = ComponentOf<LocationInfoSource>(manager_->Slot(0).location);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(audio_.calls, (std::vector<std::string>{"flag0"})) << "activation clears the flag";
  // Removes the entry from activation, so the next checks see only what SetInfo causes.
  audio_.calls.clear();
  EXPECT_FALSE(source->HasName());
  source->SetInfo(oStringA("Quiet Port"), false, Info(42, "Faction", "Guild"));
  EXPECT_TRUE(audio_.calls.empty()) << "without notify the audio is not told";
  // With notify set, the audio first gets the flag set to 1 and then the reset. The name and
  // record of the earlier silent call are replaced.
  source->SetInfo(oStringA("Loud Port"), true, Info(43, "Faction", "Union"));
  EXPECT_EQ(audio_.calls, (std::vector<std::string>{"flag1", "reset"}));
  EXPECT_EQ(std::string(source->GetName().Text()), "Loud Port");
  EXPECT_EQ(source->GetInfo().id, 43u);

  // Made only after the source has its information. Nothing is set on the mirror before the
  // checks, so name, id and entry must come from the current location.
  auto* mirror = ComponentOf<LocationInfoMirror>(Live("Mirror"));
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(std::string(mirror->GetName().Text()), "Loud Port");
  EXPECT_EQ(mirror->GetInfo().id, 43u);
  ASSERT_EQ(mirror->GetInfo().entries.Count(), 1u);
  EXPECT_EQ(std::string(mirror->GetInfo().entries[0].value.Text()), "Union");
  // Record 7 is passed along with the name, yet the id stays 43, the one copied from the source.
  mirror->SetInfo(oStringA("Renamed"), true, Info(7, "x", "y"));
  EXPECT_EQ(std::string(mirror->GetName().Text()), "Renamed");
  EXPECT_EQ(mirror->GetInfo().id, 43u) << "the mirror takes the name only";

  audio_.calls.clear();
  source->OnDeactivated();  // the deactivation hook
  // Here the reset comes before the flag, the reverse of the order on notifying.
  EXPECT_EQ(audio_.calls, (std::vector<std::string>{"reset", "flag0"}));
}

TEST_F(LocationInfoTest, MissionEntriesAreCopiedAndFoundFirstAndTheSymbolFollowsTheMission) {
  auto* mission = ComponentOf<MissionLocationData>(Live("Mission"));
  ASSERT_NE(mission, nullptr);
  // Two entries share the name "Dock" and differ only in their pad value, which shows which of
  // them a search returns. "Beacon" has no values at all.
  MissionLocationEntry entries[3];
  entries[0].name = oSymbol(oStringA("Dock"));
  entries[0].values.Append(LocationNamedValue{oStringA("pad"), oStringA("1")});
  entries[1].name = oSymbol(oStringA("Dock"));
  entries[1].values.Append(LocationNamedValue{oStringA("pad"), oStringA("2")});
  entries[2].name = oSymbol(oStringA("Beacon"));
  mission->SetEntries(entries, 3, 1234567890123ull);
  // The symbol is the text "missionId" followed by the id in decimal. This id does not fit in 32
  // bits, so a shortened number would be noticed.
  EXPECT_EQ(std::string(mission->GetSymbol().Text()), "missionId1234567890123");
  MissionLocationEntry found;
  ASSERT_TRUE(mission->FindEntry(&found, oSymbol(oStringA("Dock"))));
  EXPECT_EQ(std::string(found.values[0].value.Text()), "1") << "the first of two";
  // A name without an entry gives false, and found should not be read after that.
  EXPECT_FALSE(mission->FindEntry(&found, oSymbol(oStringA("Gate"))));

  // A null pointer is allowed together with a count of 0. The old entries are replaced by none,
  // and the symbol still follows the new id.
  mission->SetEntries(nullptr, 0, 5);
  EXPECT_TRUE(mission->Entries().IsEmpty());
  EXPECT_EQ(std::string(mission->GetSymbol().Text()), "missionId5");
}

TEST_F(LocationInfoTest, TheHubsAreTheLocationsOwnForItsComponents) {
  const GameObjectHandle handle = Live("Hubs");
  auto* hubs = ComponentOf<LocationHubs>(handle);
  ASSERT_NE(hubs, nullptr);
  GameObject* object = GameObject::FromHandle(handle);
  // Compares addresses, so the lookup must return this component's own hub and not just some hub
  // of the same type.
  EXPECT_EQ(object->LookupInterface(InterfaceIdFor<ObjectViewAdvanceHub>()), &hubs->Hub(0));
  EXPECT_EQ(object->LookupInterface(InterfaceIdFor<ObjectProcessFORShiftHub>()), &hubs->Hub(3));
}

}  // namespace
