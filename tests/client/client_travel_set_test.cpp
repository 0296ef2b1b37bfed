// The stand-in travel set as the client loads it: "StandInTravel.ovl" in the
// root folder is mounted in the core node beside the base overlay and the
// stand-in ships, and every object the travel code makes by prototype name
// (and the stand-in ship with its travel components, and its drive module
// with the drive module component) is made from them with all its
// components (each class registered by the client's modules), its values
// where the travel components read them, and the machines the drop, the
// tunnel and the story fragment run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/client_application.h"
#include "client/client_resources.h"
#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/system_locations.h"
#include "src/core/app/command_line.h"
#include "src/core/memory/ptr32.h"
#include "tests/support/bare_root_client.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace client_travel_set_test {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// An owner outside any object whose activities were loaded in span.
class DefinitionOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;
};

class ClientTravelSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(test_support::PlaceBareRootClient(
        folder_, {std::string(STANDIN_TRAVEL_OVERLAY), std::string(STANDIN_SHIPS_OVERLAY)}, "traveltest"));
    app_ = std::make_unique<ClientApplication>();
    ASSERT_TRUE(test_support::StartBareRootClient(*app_, folder_, &initialised_)) << Log();
  }
  void TearDown() override {
    if (app_ != nullptr && initialised_) {
      app_->FinishRun();
      app_->ShutDown();
    }
    app_.reset();
  }
  std::string Log() { return ReadWholeFile(folder_ + "Logs/traveltest.log"); }
  ComponentBase* RootComponent() const {
    GameObject* root = GameObject::FromHandle(app_->GetRootObject());
    return root != nullptr && !root->Components().empty() ? root->Components()[0] : nullptr;
  }
  const ObjectPrototype* Prototype(const char* name) const {
    ResourcePrototypeSource source(app_->Resources()->Prototypes());
    return source.FindPrototype(oStringA(name));
  }
  // The f32 values of a prototype's component of the given key.
  std::vector<float> FloatsOf(const char* prototype, uint32_t key) const {
    const ObjectPrototype* found = Prototype(prototype);
    if (found == nullptr) return {};
    for (const ObjectPrototype::ComponentEntry& entry : found->Components()) {
      if (entry.classKey != key) continue;
      std::vector<float> values(entry.dataBytes / 4);
      if (!values.empty()) std::memcpy(values.data(), entry.data.Get(), 4 * values.size());
      return values;
    }
    return {};
  }

  test_support::TempFolder temp_{"client_travel_set_"};
  const std::string folder_ = temp_.Path() + "/";
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
};

// Each object the travel code makes by name: made from the set, every
// component of its prototype made (none skipped as unknown), answering what
// its makers ask of it.
TEST_F(ClientTravelSetTest, EveryObjectTheTravelCodeNamesIsMadeWithAllItsComponents) {
  ComponentBase* root = RootComponent();
  ASSERT_NE(root, nullptr);
  IPrototypeSpawner* spawner = root->LookupInterface<IPrototypeSpawner>();
  ASSERT_NE(spawner, nullptr);
  using Check = bool (*)(const GameObjectHandle&);
  const struct {
    const char* name;
    std::vector<std::pair<const char*, Check>> answers;
  } objects[] = {
      {"StandInShip",
       {{"ISystemLocations",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<ISystemLocations>() != nullptr; }},
        {"IShipMessages", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IShipMessages>() != nullptr; }},
        {"IOwnerLink", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IOwnerLink>() != nullptr; }},
        {"ICrimeAndLaw", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ICrimeAndLaw>() != nullptr; }},
        {"IFactionMember",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<IFactionMember>() != nullptr; }}}},
      {"StandInShipHeavy",
       {{"ICrimeAndLaw", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ICrimeAndLaw>() != nullptr; }},
        {"IFactionMember",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<IFactionMember>() != nullptr; }}}},
      {"StandInShipCruise",
       {{"ISupercruise", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ISupercruise>() != nullptr; }},
        {"IInterdiction", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IInterdiction>() != nullptr; }},
        {"ISystemLocations",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<ISystemLocations>() != nullptr; }},
        {"INearbyBodies", [](const GameObjectHandle& h) { return h.GetInterfacePlain<INearbyBodies>() != nullptr; }},
        {"IShipMessages", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IShipMessages>() != nullptr; }},
        {"IOwnerLink", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IOwnerLink>() != nullptr; }},
        {"ILocation", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ILocation>() != nullptr; }}}},
      {"FSDCloud_SuperToNormal",
       {{"ILocation", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ILocation>() != nullptr; }},
        {"IHyperspaceCloud",
         [](const GameObjectHandle& h) {
           const IHyperspaceCloud* cloud = h.GetInterfacePlain<IHyperspaceCloud>();
           return cloud != nullptr && cloud->IsHighEnergy() == false;
         }}}},
      {"FSDCloud_NormalToSuper",
       {{"ILocation", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ILocation>() != nullptr; }},
        {"IHyperspaceCloud",
         [](const GameObjectHandle& h) {
           const IHyperspaceCloud* cloud = h.GetInterfacePlain<IHyperspaceCloud>();
           return cloud != nullptr && cloud->IsHighEnergy() == false;
         }}}},
      {"FSDCloud_NormalToHyper",
       {{"ILocation", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ILocation>() != nullptr; }},
        {"IHyperspaceCloud",
         [](const GameObjectHandle& h) {
           const IHyperspaceCloud* cloud = h.GetInterfacePlain<IHyperspaceCloud>();
           return cloud != nullptr && cloud->IsHighEnergy() == true;
         }}}},
      {"FSDCloud_SuperToHyper",
       {{"ILocation", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ILocation>() != nullptr; }},
        {"IHyperspaceCloud",
         [](const GameObjectHandle& h) {
           const IHyperspaceCloud* cloud = h.GetInterfacePlain<IHyperspaceCloud>();
           return cloud != nullptr && cloud->IsHighEnergy() == true;
         }}}},
      {"HyperspaceArriveCloud",
       {{"ILocation", [](const GameObjectHandle& h) { return h.GetInterfacePlain<ILocation>() != nullptr; }},
        {"IHyperspaceCloud",
         [](const GameObjectHandle& h) {
           const IHyperspaceCloud* cloud = h.GetInterfacePlain<IHyperspaceCloud>();
           return cloud != nullptr && cloud->IsHighEnergy() == true;
         }}}},
      {"HyperspaceWake",
       {{"IHyperspaceWake",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<IHyperspaceWake>() != nullptr; }}}},
      {"SupercruiseInterdictionEffect_Interdictor",
       {{"IOwnerLink", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IOwnerLink>() != nullptr; }}}},
      {"SupercruiseInterdictionEffect_Interdictee",
       {{"IOwnerLink", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IOwnerLink>() != nullptr; }}}},
      {"HyperspaceKinematic",
       {{"IKinematicRig", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IKinematicRig>() != nullptr; }},
        {"IStateMachineHost",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<IStateMachineHost>() != nullptr; }}}},
      {"InterdictionClientFragment",
       {{"IStateMachineHost",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<IStateMachineHost>() != nullptr; }}}},
      {"CruiseOutroLocation",
       {{"IStateMachineHost",
         [](const GameObjectHandle& h) { return h.GetInterfacePlain<IStateMachineHost>() != nullptr; }}}},
      {"StandInFrameShiftDriveModule",
       {{"IDriveModule", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IDriveModule>() != nullptr; }},
        {"IModule", [](const GameObjectHandle& h) { return h.GetInterfacePlain<IModule>() != nullptr; }}}},
  };
  for (const auto& o : objects) {
    SCOPED_TRACE(o.name);
    const ObjectPrototype* prototype = Prototype(o.name);
    ASSERT_NE(prototype, nullptr) << "not in the mounted set";
    GameObjectHandle made = spawner->CreateObject(o.name, true, app_->GetRootObject());
    GameObject* object = GameObject::FromHandle(made);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Components().size(), prototype->Components().size());
    for (const auto& [what, answers] : o.answers) EXPECT_TRUE(answers(made)) << what;
    object->Kill(0);
  }
  app_->UpdateFrame(1.0 / 60.0);
  const std::string log = Log();
  EXPECT_EQ(log.find("unknown component class"), std::string::npos) << log;
}

// A wake is made as the drive makes the player's own one and an AI
// departure's: a top-level replicated object, never placed, let go live at
// once (its place is the record's departure transform). It must go live
// without a place or a star system, or no cloud ever reports it and it
// waits until the world is dismantled.
TEST_F(ClientTravelSetTest, AWakeMadeAsTheDriveMakesItGoesLiveUnplaced) {
  ComponentBase* root = RootComponent();
  ASSERT_NE(root, nullptr);
  IPrototypeSpawner* spawner = root->LookupInterface<IPrototypeSpawner>();
  ASSERT_NE(spawner, nullptr);
  for (const bool localOnly : {false, true}) {
    SCOPED_TRACE(localOnly ? "local only" : "replicated");
    const GameObjectHandle wake = spawner->Spawn(oStringA("HyperspaceWake"), localOnly, GameObjectHandle());
    ASSERT_TRUE(wake.IsSet());
    wake.SetGoLiveFlag(true);
    GameObject* object = GameObject::FromHandle(wake);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    // Frames until it is live; the count only guards against a hang.
    for (int i = 0; i < 600 && !wake.IsLive(); ++i) app_->UpdateFrame(1.0 / 60.0);
    EXPECT_TRUE(wake.IsLive()) << Log();
    EXPECT_NE(wake.GetInterface<IHyperspaceWake>(), nullptr);
    object->Kill(0);
    app_->UpdateFrame(1.0 / 60.0);
  }
}

// The values the travel components read land at their indices; the drop's
// transition location starts its effects machine where the transition
// waits for it; the story fragment's and the tunnel's machines are there.
TEST_F(ClientTravelSetTest, TheSetsValuesAndMachinesAreWhereTheTravelCodeReadsThem) {
  const struct {
    uint32_t key;
    uint32_t index;
    float value;
  } values[] = {
      {0x56EDD752u, 2, 3.0f},   {0x56EDD752u, 6, 0.2f},   {0x56EDD752u, 13, 40.0f}, {0x5F70C304u, 4, 1.0f},
      {0x5F70C304u, 8, 10.0f},  {0x5F70C304u, 12, 30.0f}, {0x5C0E95E1u, 2, 60.0f},  {0x5C0E95E1u, 8, 1000000000.0f},
      {0x5C0E95E1u, 15, 30.0f}, {0x0E39F168u, 0, 1.0e9f},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(testing::Message() << std::hex << v.key << std::dec << " [" << v.index << "]");
    const std::vector<float> data = FloatsOf("StandInShipCruise", v.key);
    ASSERT_GT(data.size(), v.index);
    EXPECT_EQ(data[v.index], v.value);
  }
  // The drive module's heat rates: per kilometre, per light-second in
  // supercruise, per kilometre above full output.
  EXPECT_EQ(FloatsOf("StandInFrameShiftDriveModule", 0x25269886u), (std::vector<float>{2.0f, 5.0f, 1.0f}));

  // The outro's host runs "HyperspaceEffects", at the state the transition
  // waits for.
  ComponentBase* root = RootComponent();
  ASSERT_NE(root, nullptr);
  IPrototypeSpawner* spawner = root->LookupInterface<IPrototypeSpawner>();
  ASSERT_NE(spawner, nullptr);
  GameObjectHandle outro = spawner->CreateObject("CruiseOutroLocation", true, app_->GetRootObject());
  auto* host = outro.GetInterfacePlain<IStateMachineHost>();
  ASSERT_NE(host, nullptr);
  BoundInterface effects;
  ASSERT_TRUE(host->GetMachine(effects, "HyperspaceEffects"));
  if (GameObject* object = GameObject::FromHandle(outro)) object->Kill(0);

  // The story fragment's and the animated objects' machines, and the
  // tunnel's scenery: three entries read through the activity's own layout.
  StateMachineResourceType& machines = app_->Resources()->Machines();
  ResourceDefinitionSource definitions(machines);
  for (const char* name :
       {"StandInInterdictionStory", "DefaultKinematicCSM", "StandInTunnelHulk", "StandInCruiseOutroEffects"}) {
    EXPECT_NE(definitions.FindDefinition(name, nullptr, nullptr), nullptr) << name;
  }
  const StateMachineDefinition* tunnel = definitions.FindDefinition("StandInHyperspaceEffects", nullptr, nullptr);
  ASSERT_NE(tunnel, nullptr);
  const StateRecord* inHyperspace = nullptr;
  for (uint32_t s = 0; s < tunnel->stateCount; ++s) {
    const StateRecord& state = tunnel->states.Get()[s];
    const char* name = state.name.Get();
    if (name != nullptr && std::strcmp(name, "InHyperspace") == 0) inHyperspace = &state;
  }
  ASSERT_NE(inHyperspace, nullptr);
  ASSERT_EQ(inHyperspace->activityCount, 1u);
  const uint32_t* params = inHyperspace->activities.Get()[0].block.Get();
  ASSERT_EQ(params[5], 3u) << "entry count";
  // Each entry is 84 bytes: start offset, item, model, weight, light, light
  // value, effect, animation, speed range (32, 36), radial range, near
  // radial, near distance, the rotation ranges (56 and 68).
  const auto* entries = Ptr32<const uint8_t>::FromOffset(params[4]).Get();
  ASSERT_NE(entries, nullptr);
  const auto word = [&](uint32_t entry, uint32_t at) {
    uint32_t value;
    std::memcpy(&value, entries + 84 * entry + at, 4);
    return value;
  };
  const auto real = [&](uint32_t entry, uint32_t at) {
    float value;
    std::memcpy(&value, entries + 84 * entry + at, 4);
    return value;
  };
  const auto text = [](uint32_t slot) -> std::string {
    const char* t = Ptr32<const char>::FromOffset(slot).Get();
    return t == nullptr ? "(none)" : t;
  };
  EXPECT_EQ(text(word(0, 4)), "StandInTunnelStreak");
  EXPECT_EQ(word(1, 0), 2u);
  EXPECT_EQ(real(1, 76), 0.5f) << "the largest rotation about Z";
  ASSERT_NE(word(2, 28), 0u);
  const uint32_t* animation = Ptr32<const uint32_t>::FromOffset(word(2, 28)).Get();
  EXPECT_EQ(text(animation[0]), "StandInTunnelHulk");
  EXPECT_EQ(text(animation[1]), "DefaultKinematicCSM");
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_GT(real(i, 12), 0.0f) << "weight of " << i;
    EXPECT_LT(real(i, 32), real(i, 36)) << "speed range of " << i;
  }

  // The table, its texts and the rig pair lie in the machine's validated
  // bytes, the only data its activity reads: made as the machine makes it,
  // the activity finds its three entries and may start.
  uint32_t bytes = 0;
  ASSERT_EQ(definitions.FindDefinition("StandInHyperspaceEffects", nullptr, &bytes), tunnel);
  DefinitionOwner owner;
  owner.span = ActivityDataSpan{reinterpret_cast<const uint8_t*>(tunnel), bytes};
  ActivityFactory* factory = tunnel->FactoryOf(inHyperspace->activities.Get()[0]);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "ManageHyperspaceEffects");
  Activity* activity = factory->Create(&owner, params, inHyperspace->activities.Get()[0].wordCount);
  ASSERT_NE(activity, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(activity->IsReadyToStart(reporter)) << reporter.Text().Text();
  EXPECT_NE(activity->DataTable<uint8_t>(params[4], 3 * 84), nullptr) << "the entry table";
  EXPECT_NE(activity->DataText(word(0, 4)), nullptr) << "the streak's item";
  EXPECT_NE(activity->DataTable<uint32_t>(word(2, 28), 2), nullptr) << "the hulk's rig pair";
  activity->Destroy();
}

}  // namespace client_travel_set_test
