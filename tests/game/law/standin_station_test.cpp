// The stand-in station as the stand-in base data make it, under a location
// with a law registry: its watcher notices what it watches of a ship it
// sees fully and nothing else, its responder and its defence answer an
// assault (the group's target, the aggressor message) but not a shot in
// the zone, and its no-fire zone is 7.5 km. Its service components: the
// station's own flags come out of readiness whether or not the location
// keeps station services, and its three recipe lists are found on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/factions/faction_module.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/recipe_lists.h"
#include "game/law/law_module.h"
#include "game/law/law_registry_component.h"
#include "game/stationservices/station_components.h"
#include "game/stationservices/station_services_module.h"
#include "tests/game/gameflow/standin_world.h"

namespace standin_station_test {
namespace {

// The station's sensors, its AI group and its comms, as the station finds
// them past its ancestors.
class StationSurroundings final : public IRadarContacts, public IGroupController, public IStationComms {
 public:
  void ListContacts(std::vector<GameObjectHandle>& out) const override { out = seen; }
  void ReEvaluateContacts() override {}
  float GetContactLevel(const GameObjectHandle& object) const override {
    for (const GameObjectHandle& h : seen) {
      if (h == object) return 1.0f;
    }
    return 0.5f;
  }
  const GroupMemberSet& GetMembers() const override { return members_; }
  void DeclareHostile(const GameObjectHandle& object) override { hostile.push_back(object); }
  void SendMessage(const GameObjectHandle&, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  void SendNotice(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}

  std::vector<GameObjectHandle> seen;
  std::vector<GameObjectHandle> hostile;
  std::vector<std::string> messages;

 private:
  GroupMemberSet members_;
};

class StandInStationTest : public standin_test::StandInWorld {
 protected:
  void SetUp() override {
    StandInWorld::SetUp();
    RegisterCrimeModule();
    RegisterFactionModule();
    factions_.AddResourceFaction(2, oStringA("Vazodo"), oStringA("Vazodo"), true);
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    global_.Register(InterfaceIdFor<IRadarContacts>(), static_cast<IRadarContacts*>(&around_));
    global_.Register(InterfaceIdFor<IGroupController>(), static_cast<IGroupController*>(&around_));
    global_.Register(InterfaceIdFor<IStationComms>(), static_cast<IStationComms*>(&around_));
    place_ = std::make_unique<ObjectPrototype>("LawPlace");
    ASSERT_TRUE(place_->AddComponentByKey(LawRegistryComponent::kClassKey, nullptr, 0));
    ship_ = std::make_unique<ObjectPrototype>("LawShip");
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) it->KillObject(0);
    FramesUntil([&] { return system_->ObjectCount() == 0; });
    made_.clear();
    UnregisterFactionModule();
    UnregisterCrimeModule();
    StandInWorld::TearDown();
  }
  GameObjectHandle Live(GameObjectHandle handle) {
    made_.push_back(handle);
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    EXPECT_TRUE(FramesUntil([&] { return handle.IsLive(); })) << GameObject::FromHandle(handle)->ReadinessText().Text();
    return handle;
  }

  FactionRegistry factions_;
  StationSurroundings around_;
  std::unique_ptr<ObjectPrototype> place_, ship_;
  std::vector<GameObjectHandle> made_;
};

TEST_F(StandInStationTest, TheStationWatchesAnswersAndKeepsItsZone) {
  ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
  const GameObjectHandle place = Live(factory_->CreateFromPrototype(*place_, true, GameObjectHandle()));
  const GameObjectHandle station = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  const GameObjectHandle seen = Live(factory_->CreateFromPrototype(*ship_, true, GameObjectHandle()));
  const GameObjectHandle unseen = Live(factory_->CreateFromPrototype(*ship_, true, GameObjectHandle()));
  around_.seen = {seen};
  // Its watch and response records are applied whole.
  EXPECT_EQ(CountLines("refused"), 0u);
  auto* law = place.GetInterface<ILawRegistry>();
  ASSERT_NE(law, nullptr);
  // Assault, murder, fire in the zone or the station and dumping near it.
  for (int32_t kind = 0; kind < 15; ++kind) {
    SCOPED_TRACE(kind);
    const bool watched = kind == 0 || kind == 1 || kind == 5 || kind == 6 || kind == 8;
    EXPECT_EQ(law->IsCrimeWatched(kind, seen), watched);
    EXPECT_FALSE(law->IsCrimeWatched(kind, unseen));
  }
  law->NotifyResponders(CrimeType_FireInNoFireZone, seen);
  EXPECT_TRUE(around_.hostile.empty());
  EXPECT_TRUE(around_.messages.empty());
  law->NotifyResponders(CrimeType_Assault, seen);
  EXPECT_EQ(around_.hostile, std::vector<GameObjectHandle>({seen}));
  EXPECT_EQ(around_.messages, std::vector<std::string>({"6 $StationAggressorResponseMessage;"}));
  const auto* zone = station.GetInterface<INoFireZone>();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->GetRadius().x(), 7500.0f);
  EXPECT_NE(station.GetInterface<IFactionMember>(), nullptr);
}

// The location's station services: the even services of every station.
class EvenServices final : public IStationServiceDirectory {
 public:
  bool IsReady() const override { return true; }
  bool HasService(uint64_t, uint32_t index) const override { return index % 2 == 0; }
};

TEST_F(StandInStationTest, TheStationsServicesAreItsLocationsAndItsRecipeListsAreOnIt) {
  StationServicesModule::StartUp();
  ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
  const GameObjectHandle place = Live(factory_->CreateFromPrototype(*place_, true, GameObjectHandle()));
  // Where the location keeps no station services the station still goes
  // live, every service absent.
  const GameObjectHandle bare = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  auto* bareFlags = bare.GetInterface<GenericParamTable>();
  ASSERT_NE(bareFlags, nullptr);
  for (const char* name : StationServiceFlags::kFlagNames) EXPECT_FALSE(*bareFlags->GetOrInsertBool(name)) << name;
  EXPECT_NE(bare.GetInterface<IFactoryRecipeList>(), nullptr);
  EXPECT_NE(bare.GetInterface<IRefineryRecipeList>(), nullptr);
  EXPECT_NE(bare.GetInterface<IScrapyardRecipeList>(), nullptr);

  EvenServices services;
  global_.Register(InterfaceIdFor<IStationServiceDirectory>(), static_cast<IStationServiceDirectory*>(&services));
  const GameObjectHandle served = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  auto* flags = served.GetInterface<GenericParamTable>();
  ASSERT_NE(flags, nullptr);
  for (uint32_t i = 0; i < StationServiceFlags::kServiceCount; ++i) {
    EXPECT_EQ(*flags->GetOrInsertBool(StationServiceFlags::kFlagNames[i]), i % 2 == 0)
        << StationServiceFlags::kFlagNames[i];
  }
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) it->KillObject(0);
  FramesUntil([&] { return system_->ObjectCount() == 0; });
  made_.clear();
  StationServicesModule::ShutDown();
}

}  // namespace
}  // namespace standin_station_test
