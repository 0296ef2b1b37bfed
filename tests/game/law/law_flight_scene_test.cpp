// The law in flight, from the no-fire zone to the station's offices, over
// the stand-in web API and its store. The world is built here: a location
// with its law registry, the station with its faction, watcher, responder,
// defence and 7.5 km no-fire zone, the player's ship flown by the real
// commander (character, statistics and wallet) and two computer ships, a
// clean one and a wanted one, each placed in the location. The weapons'
// events arrive as they would: hits and shots as deeds of the ships' own
// publishers, the wanted ship's destruction on the ship-destroyed hub.
//
// The player enters the zone, fires (a fine), hits the clean ship (an
// assault the store corrects; the victim may fire back without offence),
// destroys the wanted ship (the voucher message and a bond), the station
// answers the assault, and a police scan finds Narcotics in the hold; then
// the three offices pay the fines and the bounty and redeem the bond, and
// store and commander agree on wallet, fines and bounties. Cargo dumped is
// judged by its item's hazard, the location's watchers and the zone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/generic_params_component.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_module.h"
#include "game/commander/market_stats_component.h"
#include "game/commander/stats_groups.h"
#include "game/factions/faction_member_component.h"
#include "game/factions/faction_module.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/stats_group.h"
#include "game/kinematics/deeds.h"
#include "game/law/crime_and_law_component.h"
#include "game/law/crime_prototype_data.h"
#include "game/law/law_module.h"
#include "game/law/law_registry_component.h"
#include "game/law/law_responders.h"
#include "game/law/no_fire_zone_component.h"
#include "game/law/reward_activities.h"
#include "game/ship_modules/module_location.h"
#include "game/stationservices/law_offices.h"
#include "tests/game/law/crime_data_layout.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace law_flight_scene_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr uint64_t kCommander = 42;
constexpr uint64_t kRivirerovi = 1;
constexpr uint64_t kVazodo = 2;  // the jurisdiction, holding the station
constexpr uint64_t kReveduze = 3;

// The location's description: Vazodo holds the jurisdiction and controls
// the location, Rivirerovi is present too; the laws of its polity.
class FlightPlace final : public ComponentBase, public ILocationInformation {
 public:
  FlightPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    laws[CrimeType_Assault] = {0, 200};
    laws[CrimeType_Murder] = {500, 1000};
    laws[CrimeType_FireInNoFireZone] = {400, 0};
    laws[CrimeType_DumpingRovezadad] = {250, 0};
    laws[CrimeType_DumpingNearStation] = {75, 0};
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationInformation>(registry, this, clearing);
  }
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool IsDescribed() const override { return true; }
  uint64_t GetCurrentFactionKey() const override { return kVazodo; }
  uint64_t GetControllingFactionId() const override { return kVazodo; }
  std::vector<uint64_t> GetFactionsPresent() const override { return {kRivirerovi, kVazodo}; }
  CrimePenalty GetLaw(int32_t kind) const override {
    return kind >= 0 && kind < static_cast<int32_t>(kLawKindCount) ? laws[kind] : CrimePenalty();
  }
  bool HasNoLaws() const override { return false; }

  CrimePenalty laws[kLawKindCount];
};

// A ship's pilot seat and what the ship's crime component talks to: the
// cockpit messages, the comms notices, combat awareness (the target and
// the threat of everything else) and the killer record.
class FlightShip final : public ComponentBase,
                         public IShipControl,
                         public ISpaceShip,
                         public ICockpitMessages,
                         public IStationComms,
                         public ICombatAwareness {
 public:
  FlightShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IStationComms>(registry, this, clearing);
    RegisterInterface<ICombatAwareness>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return localPlayer; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetKillerPilot() const override { return killerPilot; }
  GameObjectHandle GetKillerShip() const override { return killerShip; }
  void ShowMessage(int32_t kind, const oStringA& text) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  void SendMessage(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  void SendNotice(const GameObjectHandle& sender, int32_t kind, const oStringA& text,
                  const GameObjectHandle&) override {
    notices.push_back(std::to_string(kind) + " " + text.Text());
    noticeSenders.push_back(sender);
  }
  GameObjectHandle GetTarget() const override { return target; }
  int32_t GetThreatLevel(const GameObjectHandle& object) const override { return object == target ? threat : 0; }

  bool localPlayer = false;
  GameObjectHandle killerPilot, killerShip;
  GameObjectHandle target;
  int32_t threat = 0;
  std::vector<std::string> messages;
  std::vector<std::string> notices;
  std::vector<GameObjectHandle> noticeSenders;
};

// The station's sensors (every ship seen fully), its AI group and its
// comms, recording what it declares and says.
class StationSurround final : public ComponentBase,
                              public IRadarContacts,
                              public IGroupController,
                              public IStationComms {
 public:
  StationSurround(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRadarContacts>(registry, this, clearing);
    RegisterInterface<IGroupController>(registry, this, clearing);
    RegisterInterface<IStationComms>(registry, this, clearing);
  }
  void ListContacts(std::vector<GameObjectHandle>&) const override {}
  void ReEvaluateContacts() override {}
  float GetContactLevel(const GameObjectHandle&) const override { return 1.0f; }
  const GroupMemberSet& GetMembers() const override { return members_; }
  void DeclareHostile(const GameObjectHandle& object) override { hostile.push_back(object); }
  void SendMessage(const GameObjectHandle& to, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    said.push_back(std::to_string(kind) + " " + text.Text());
    saidTo.push_back(to);
  }
  void SendNotice(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}

  std::vector<GameObjectHandle> hostile;
  std::vector<std::string> said;
  std::vector<GameObjectHandle> saidTo;

 private:
  GroupMemberSet members_;
};

class Hardpoint final : public ComponentBase {
 public:
  Hardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

struct FlightLawData {
  uint32_t unused[2] = {0, 0};
  uint32_t lawEnforced = 1;
  float cooldown = 5.0f;
};
struct FlightMemberData {
  uint32_t unused[2] = {0, 0};
  float tolerance = 2.0f;
  float decay = 0.1f;
};
struct FlightZoneData {
  uint32_t unused[2] = {0, 0};
  float radius = 7500.0f;
};

class FlightLawSceneTest : public LiveStationWorld {
 protected:
  FlightLawSceneTest() {
    standin_store::StoreData start;
    standin_store::StoredCommander commander;
    commander.id = kCommander;
    commander.name = "Jarrett";
    commander.credits = 10000;
    commander.cargo = {{"Narcotics", 2, kCommander, 600}};
    start.commanders.push_back(commander);
    start.illegalGoods = {{"Narcotics", "fine", 100}};
    // The server's own penalties, which correct the local laws.
    start.crimes = {{"assault", "bounty", 150},
                    {"fireInNoFireZone", "fine", 300},
                    {"dumpingRovezadad", "fine", 250},
                    {"dumpingNearStation", "fine", 75}};
    start.factionNames = {{kRivirerovi, "Rivirerovi"}, {kVazodo, "Vazodo"}, {kReveduze, "Reveduze"}};
    store_ = std::make_unique<standin_store::Store>(start);
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(Items()), LawOffice::kMovie, UIMethodLists::kStationServicesMenu, store_.get()));
    RegisterCrimeModule();
    RegisterFactionModule();
    RegisterCommanderModule();
    DeedModule::Register();
    for (const auto& [id, name] :
         {std::pair<uint64_t, const char*>{kRivirerovi, "Rivirerovi"}, {kVazodo, "Vazodo"}, {kReveduze, "Reveduze"}}) {
      factions_.AddResourceFaction(id, oStringA(name), oStringA(name), true);
    }
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commanders_));
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&time_));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(items.get()));
    owner.Add<IFactionRegistry>(static_cast<IFactionRegistry*>(&factions_));
    owner.Add<GenericParamTable>(&params_);
    ASSERT_NO_FATAL_FAILURE(BuildPrototypes());

    place_ = Live(*placeProto_, GameObjectHandle());
    auto* place = static_cast<FlightPlace*>(place_.GetInterface<ILocationInformation>());
    ASSERT_NE(place, nullptr);
    owner.Add<ILocationInformation>(static_cast<ILocationInformation*>(place));
    lawStation_ = Live(*stationProto_, place_, [](GameObject* object) {
      static_cast<IFactionMember*>(object->QueryInterface(InterfaceIdFor<IFactionMember>()))
          ->SetFactionByName("Vazodo");
    });
    character_ = Live(*commanderProto_, GameObjectHandle(), [](GameObject* object) {
      auto* character = static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>()));
      character->SetName(oStringA("Jarrett"));
      character->SetCommanderId(kCommander);
      character->SetKind(1);
      static_cast<MarketStatsComponent*>(
          static_cast<IMarketStats*>(object->QueryInterface(InterfaceIdFor<IMarketStats>())))
          ->SetCredits(10000);
    });
    commanders_.player = character_;
    playerShip_ = Ship("Rivirerovi", 20000.0f, [&](FlightShip* seat) {
      seat->pilot = character_;
      seat->owned = true;
      seat->localPlayer = true;
    });
    character_.GetInterface<IPlayerCharacter>()->SetCurrentShip(playerShip_);
    clean_ = Ship("Vazodo", 5500.0f);
    wanted_ = Ship("Reveduze", 6000.0f);
    playerGun_ = Live(*hardpointProto_, playerShip_);
    cleanGun_ = Live(*hardpointProto_, clean_);
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (GameObject::FromHandle(*it) != nullptr) it->KillObject(0);
    }
    // The commander's object stays until its logout is answered: the frames
    // run until every killed object is gone (the deadline is a hang guard).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto anyLeft = [&] {
      for (const GameObjectHandle& made : made_) {
        if (GameObject::FromHandle(made) != nullptr) return true;
      }
      return false;
    };
    for (int i = 0; i < 20 || (anyLeft() && std::chrono::steady_clock::now() < deadline); ++i) {
      Frames(1, 0.016f);
      if (i >= 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    made_.clear();
    commanders_.player = GameObjectHandle();
    placeProto_.reset();
    stationProto_.reset();
    shipProto_.reset();
    commanderProto_.reset();
    hardpointProto_.reset();
    patrolProto_.reset();
    watchRecord_.reset();
    responseRecord_.reset();
    patrolRecord_.reset();
    DeedModule::Unregister();
    UnregisterCommanderModule();
    UnregisterFactionModule();
    UnregisterCrimeModule();
    LiveStationWorld::TearDown();
  }

  // The goods that may be dumped: "Toxic" is hazardous (the 16-bit value
  // at byte 18 of its physical record), "Gold" is not, and "Scrap" has a
  // physical record too short to say.
  static std::string Items() {
    const auto physical = [](const char* hazard) {
      return std::string("<Block><U32>0</U32><F32>1.0</F32><Null/><U32>0</U32><U16>0</U16><U16>") + hazard +
             "</U16></Block><U32>0</U32><Block><U32>100</U32></Block>";
    };
    return items_test::Item("Toxic", nullptr, {}, physical("1")) +
           items_test::Item("Gold", nullptr, {}, physical("0")) +
           items_test::Item("Scrap", nullptr, {},
                            "<Block><U32>0</U32><F32>1.0</F32></Block><U32>0</U32><Block><U32>100</U32></Block>");
  }

  void BuildPrototypes() {
    const char byte = 0;
    placeProto_ = std::make_unique<ObjectPrototype>("FlightPlace");
    ASSERT_TRUE(placeProto_->AddComponent("FlightPlace", &byte, 1));
    ASSERT_TRUE(placeProto_->AddComponentByKey(LawRegistryComponent::kClassKey, nullptr, 0));

    // The station's watch of assault, murder, fire in the zone or the
    // station and dumping near it, and its answer of attack to assault and
    // murder, as loaded prototype data.
    watchRecord_ = std::make_unique<CrimeDataLayout>(64);
    const uint32_t kinds[] = {CrimeType_Assault, CrimeType_Murder, CrimeType_FireInNoFireZone, CrimeType_FireInStation,
                              CrimeType_DumpingNearStation};
    for (uint32_t i = 0; i < 5; ++i) watchRecord_->SetWord(16 + 4 * i, kinds[i]);
    watchRecord_->SetWord(4, watchRecord_->OffsetAt(16));
    watchRecord_->SetWord(8, 5);
    responseRecord_ = std::make_unique<CrimeDataLayout>(64);
    const uint32_t responses[] = {CrimeType_Assault, 1, 0, CrimeType_Murder, 1, 0};
    for (uint32_t i = 0; i < 6; ++i) responseRecord_->SetWord(16 + 4 * i, responses[i]);
    responseRecord_->SetWord(4, responseRecord_->OffsetAt(16));
    responseRecord_->SetWord(8, 2);

    stationProto_ = std::make_unique<ObjectPrototype>("FlightStation");
    ASSERT_TRUE(stationProto_->AddComponent("StationSurround", &byte, 1));
    ASSERT_TRUE(stationProto_->AddComponentByKey(FactionMemberComponent::kClassKey, &memberData_, sizeof memberData_));
    ASSERT_TRUE(stationProto_->AddComponentByKey(CrimeWatchComponent::kClassKey, nullptr, 0));
    ASSERT_TRUE(stationProto_->AddComponentByKey(CrimeResponseComponent::kClassKey, nullptr, 0));
    ASSERT_TRUE(stationProto_->AddComponentByKey(StationDefenceComponent::kClassKey, nullptr, 0));
    ASSERT_TRUE(stationProto_->AddComponentByKey(NoFireZoneComponent::kClassKey, &zoneData_, sizeof zoneData_));
    ASSERT_TRUE(stationProto_->AddComponentByKey(ModuleLocation::kClassKey, nullptr, 0));
    // In place, as a loaded pack holds them (a copy would leave the lists
    // outside the record).
    for (const auto& [key, layout] :
         {std::pair<uint32_t, const CrimeDataLayout*>{kCrimeWatchPrototypeDataKey, watchRecord_.get()},
          {kCrimeResponsePrototypeDataKey, responseRecord_.get()}}) {
      stationProto_->AddLoadedSetupRecord(
          {key, Ptr32<uint8_t>(static_cast<uint8_t*>(const_cast<void*>(layout->Record()))), layout->Bytes()});
    }

    // A patrol that watches hazardous dumping.
    patrolRecord_ = std::make_unique<CrimeDataLayout>(32);
    patrolRecord_->SetWord(16, CrimeType_DumpingRovezadad);
    patrolRecord_->SetWord(4, patrolRecord_->OffsetAt(16));
    patrolRecord_->SetWord(8, 1);
    patrolProto_ = std::make_unique<ObjectPrototype>("FlightPatrol");
    ASSERT_TRUE(patrolProto_->AddComponent("StationSurround", &byte, 1));
    ASSERT_TRUE(patrolProto_->AddComponentByKey(CrimeWatchComponent::kClassKey, nullptr, 0));
    patrolProto_->AddLoadedSetupRecord(
        {kCrimeWatchPrototypeDataKey, Ptr32<uint8_t>(static_cast<uint8_t*>(const_cast<void*>(patrolRecord_->Record()))),
         patrolRecord_->Bytes()});

    shipProto_ = std::make_unique<ObjectPrototype>("FlightShip");
    ASSERT_TRUE(shipProto_->AddComponent("FlightShip", &byte, 1));
    ASSERT_TRUE(shipProto_->AddComponentByKey(FactionMemberComponent::kClassKey, &memberData_, sizeof memberData_));
    ASSERT_TRUE(shipProto_->AddComponentByKey(CrimeAndLawComponent::kClassKey, &lawData_, sizeof lawData_));
    ASSERT_TRUE(shipProto_->AddComponentByKey(ModuleLocation::kClassKey, nullptr, 0));
    const DeedPublisherDefinition publisher{8, 1};
    ASSERT_TRUE(shipProto_->AddComponent(oStringA(DeedPublisherComponent::kClassName), &publisher, sizeof publisher));

    hardpointProto_ = std::make_unique<ObjectPrototype>("FlightHardpoint");
    ASSERT_TRUE(hardpointProto_->AddComponent("Hardpoint", &byte, 1));

    commanderProto_ = std::make_unique<ObjectPrototype>("FlightCommander");
    const uint8_t params[4] = {0, 0, 0, 0};
    ASSERT_TRUE(commanderProto_->AddComponent(oStringA(GenericParamsComponent::kClassName), params, sizeof params));
    ASSERT_TRUE(commanderProto_->AddComponentByKey(CharacterComponent::kClassKey, nullptr, 0));
    ASSERT_TRUE(commanderProto_->AddComponentByKey(CharacterStatsComponent::kClassKey, nullptr, 0));
    ASSERT_TRUE(commanderProto_->AddComponentByKey(MarketStatsComponent::kClassKey, nullptr, 0));
  }

  // One frame of the world: the objects' passes, the frame hub, the UI.
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) {
      system_->RunPass(dt);
      Step(dt);
    }
  }
  bool FramesUntil(const std::function<bool()>& done, float dt = 0.016f) {
    return WaitUntil([&] {
      Frames(1, dt);
      return done();
    });
  }
  GameObjectHandle Live(const ObjectPrototype& prototype, const GameObjectHandle& parent,
                        const std::function<void(GameObject*)>& before = nullptr) {
    const GameObjectHandle handle = factory_->CreateFromPrototype(prototype, true, parent);
    GameObject* object = GameObject::FromHandle(handle);
    EXPECT_NE(object, nullptr);
    if (object == nullptr) return handle;
    made_.push_back(handle);
    if (before) before(object);
    object->GoLive();
    EXPECT_TRUE(FramesUntil([&] { return handle.IsLive(); })) << object->ReadinessText().Text();
    return handle;
  }
  // A ship of the faction in the location, x metres from the station.
  GameObjectHandle Ship(const char* faction, float x, const std::function<void(FlightShip*)>& seat = nullptr) {
    return Live(*shipProto_, place_, [&](GameObject* object) {
      static_cast<IFactionMember*>(object->QueryInterface(InterfaceIdFor<IFactionMember>()))->SetFactionByName(faction);
      if (seat) {
        seat(static_cast<FlightShip*>(
            static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>()))));
      }
      Place(static_cast<ILocalTransform*>(object->QueryInterface(InterfaceIdFor<ILocalTransform>())), x);
    });
  }
  static FlightShip* Seat(const GameObjectHandle& ship) {
    return static_cast<FlightShip*>(ship.GetInterface<IShipControl>());
  }
  static CrimeAndLawComponent* Law(const GameObjectHandle& ship) {
    return static_cast<CrimeAndLawComponent*>(ship.GetInterface<ICrimeAndLaw>());
  }
  static void Place(ILocalTransform* location, float x) {
    ASSERT_NE(location, nullptr);
    oMatrix44 place = oMatrix44::Identity();
    place.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
    location->SetLocalTransform(place);
  }
  static void MoveTo(const GameObjectHandle& object, float x) { Place(object.GetInterface<ILocalTransform>(), x); }
  // A hardpoint's deed, raised on its ship's publisher as the weapon does;
  // the publisher hands it on at its next pump (Deliver: at once).
  static void Raise(const GameObjectHandle& ship, const Deed& deed) {
    ASSERT_TRUE(ship.GetInterface<IDeedSink>()->QueueDeed(deed));
  }
  static void Deliver(const GameObjectHandle& ship, const Deed& deed) {
    Raise(ship, deed);
    static_cast<DeedPublisherComponent*>(ship.GetInterface<IDeedSink>())->Pump();
  }

  IPlayerCharacter* Character() const { return character_.GetInterface<IPlayerCharacter>(); }
  int64_t Wallet() const { return character_.GetInterface<IMarketStats>()->GetCredits(); }
  int32_t Stat(uint32_t index) const { return character_.GetInterface<ICharacterStats>()->GetCount(index); }
  // The commander's crime reports the store has answered.
  bool CrimesSettled() const { return static_cast<CharacterComponent*>(Character())->PendingCrimeCount() == 0; }
  template <class Office>
  Office* Open(ActivityType<Office>& type) {
    auto* office = static_cast<Office*>(type.Create(&owner, data->Block(type.ClassKey(), {data->Text(0, "Leave")}), 2));
    EXPECT_NE(office, nullptr);
    if (office == nullptr) return nullptr;
    EXPECT_TRUE(WaitReady(office));
    office->StartAll();
    EXPECT_TRUE(Settle(office));
    return office;
  }
  bool Settle(LawOffice* office) {
    return FramesUntil([&] { return !office->IsBusy() && !office->IsRedrawPending(); });
  }
  static void Close(LawOffice* office) {
    office->StopAll();
    office->Destroy();
  }

  std::unique_ptr<standin_store::Store> store_;
  GenericParamTable params_;
  FactionRegistry factions_;
  FlightLawData lawData_;
  FlightMemberData memberData_;
  FlightZoneData zoneData_;
  std::unique_ptr<CrimeDataLayout> watchRecord_, responseRecord_, patrolRecord_;
  std::unique_ptr<ObjectPrototype> placeProto_, stationProto_, shipProto_, commanderProto_, hardpointProto_,
      patrolProto_;
  std::vector<GameObjectHandle> made_;
  GameObjectHandle place_, lawStation_, character_, playerShip_, clean_, wanted_, playerGun_, cleanGun_;
  ComponentType<FlightPlace> placeType_{"FlightPlace", 2};
  ComponentType<FlightShip> seatType_{"FlightShip", 4};
  ComponentType<StationSurround> surroundType_{"StationSurround", 2};
  ComponentType<Hardpoint> hardpointType_{"Hardpoint", 4};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 2};
  ComponentType<ModuleLocation> locationType_{ModuleLocation::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                              ModuleLocation::kClassKey};
};

TEST_F(FlightLawSceneTest, FromTheNoFireZoneToTheOfficesStoreAndCommanderAgree) {
  FlightShip* seat = Seat(playerShip_);
  CrimeAndLawComponent* law = Law(playerShip_);
  auto* surround = static_cast<StationSurround*>(lawStation_.GetInterface<IRadarContacts>());
  ASSERT_TRUE(seat != nullptr && law != nullptr && surround != nullptr);
  // The station's records are applied whole: it watches what it was given.
  auto* watcher = static_cast<CrimeWatchComponent*>(lawStation_.GetInterface<ICrimeWatcher>());
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(watcher->WatchedBits(), (1u << 0) | (1u << 1) | (1u << 5) | (1u << 6) | (1u << 8));

  // 20 km out nothing is said; at 5 km the station greets the ship with
  // its zone at the next check.
  Frames(4, 1.0f);
  EXPECT_TRUE(seat->notices.empty());
  EXPECT_FALSE(law->GetNoFireZoneStation().IsSet());
  MoveTo(playerShip_, 5000.0f);
  ASSERT_TRUE(FramesUntil([&] { return !seat->notices.empty(); }, 0.5f));
  EXPECT_EQ(seat->notices, std::vector<std::string>({"6 $STATION_NoFireZone_entered;"}));
  EXPECT_EQ(seat->noticeSenders[0], lawStation_);
  EXPECT_EQ(law->GetNoFireZoneStation(), lawStation_);

  // A shot in the zone: the law's fine of 400, which the store makes 300.
  HardpointFiredDeed shot;
  shot.source = playerGun_;
  Raise(playerShip_, shot);
  ASSERT_TRUE(FramesUntil([&] { return seat->messages.size() == 1; }));
  EXPECT_EQ(seat->messages[0], "1 $INFO_earned_fine_for_fire_in_no_fire_zone:#amount=400;");
  // A second shot within the cooldown is no new offence.
  Deliver(playerShip_, shot);
  EXPECT_EQ(seat->messages.size(), 1u);
  ASSERT_TRUE(FramesUntil([&] { return CrimesSettled(); }));
  EXPECT_EQ(Character()->GetFine(kVazodo, true).value, 300u);

  // The clean ship, the player's target, is hit: an assault whose bounty
  // of 200 the store makes 150. The station answers the aggressor; the
  // victim fires back without offence.
  seat->target = clean_;
  HardpointDamageDealtDeed hit;
  hit.source = playerGun_;
  hit.target = clean_;
  Raise(playerShip_, hit);
  ASSERT_TRUE(FramesUntil([&] { return seat->messages.size() == 2; }));
  EXPECT_EQ(seat->messages[1], "1 $INFO_earned_bounty_for_assault:#amount=200;");
  EXPECT_EQ(surround->said, std::vector<std::string>({"6 $StationAggressorResponseMessage;"}));
  EXPECT_EQ(surround->saidTo, std::vector<GameObjectHandle>({playerShip_}));
  EXPECT_EQ(surround->hostile, std::vector<GameObjectHandle>({playerShip_}));
  EXPECT_TRUE(lawStation_.GetInterface<IFactionMember>()->IsHostileTo(playerShip_));
  ASSERT_TRUE(FramesUntil([&] { return CrimesSettled(); }));
  EXPECT_EQ(Character()->GetBounty(kVazodo, true), 150u);
  EXPECT_EQ(Stat(ICharacterStats::kNumAssaultsCommitted), 1);
  HardpointDamageDealtDeed back;
  back.source = cleanGun_;
  back.target = playerShip_;
  Deliver(clean_, back);
  Deliver(playerShip_, hit);  // a second hit on the same victim is no new assault
  EXPECT_EQ(Law(clean_)->GetBountyForFaction(kVazodo), 0u);
  EXPECT_EQ(surround->said.size(), 1u);
  EXPECT_EQ(Stat(ICharacterStats::kNumAssaultsCommitted), 1);

  // The wanted ship, hostile, is destroyed by the player: the voucher
  // message, no murder; the zone's reward makes a bond for Rivirerovi.
  Law(wanted_)->AddBountyForFaction(kVazodo, 700);
  seat->target = wanted_;
  seat->threat = 3;
  FlightShip* wreck = Seat(wanted_);
  wreck->killerPilot = character_;
  wreck->killerShip = playerShip_;
  RaiseShipDestroyed(wanted_);
  ASSERT_EQ(seat->messages.size(), 3u);
  EXPECT_EQ(seat->messages[2], "3 $INFO_earned_voucher_for_bounty:#amount=700:#victim=;");
  EXPECT_EQ(Stat(ICharacterStats::kNumBountiesCollected), 1);
  EXPECT_EQ(Stat(ICharacterStats::kNumMurdersCommitted), 0);
  *params_.GetOrInsertHandle("ShipObject") = wanted_;
  const uint32_t block[2] = {RewardKillActivity::kClassKey, 5000};
  RewardKillActivity reward(&owner, block, 2);
  reward.StartAll();
  reward.StopAll();
  ASSERT_EQ(seat->messages.size(), 4u);
  EXPECT_EQ(seat->messages[3], "3 $INFO_earned_voucher_for_faction_kill:#amount=5000:#faction=Reveduze:#victim=;");
  ASSERT_TRUE(WaitUntil([&] { return store_->Snapshot().vouchers.size() == 1; }));

  // The police scan finds the two Narcotics units: a fine of 200.
  law->RequestShipScan();
  ASSERT_TRUE(FramesUntil([&] { return seat->messages.size() == 5; }));
  EXPECT_EQ(seat->messages[4], "1 $INFO_earned_fine_for_illegal_cargo:#amount=200;");
  EXPECT_EQ(Character()->GetFine(kVazodo, true).value, 500u);

  // Store and commander agree before the offices.
  {
    const standin_store::StoreData now = store_->Snapshot();
    const standin_store::StoredCommander& stored = *now.FindCommander(kCommander);
    ASSERT_EQ(stored.fines.size(), 1u);
    EXPECT_EQ(stored.fines[0].factionId, kVazodo);
    EXPECT_EQ(stored.fines[0].value, Character()->GetFine(kVazodo, true).value);
    ASSERT_EQ(stored.bounties.size(), 1u);
    EXPECT_EQ(stored.bounties[0].value, Character()->GetBounty(kVazodo, true));
    EXPECT_EQ(Character()->GetFineTotal(), 500u);
  }

  // The jurisdiction office pays the fines, the bounty office the bounty,
  // the bond office redeems the bond.
  ActivityType<JurisdictionStoreInteraction> jurisdictionType(JurisdictionStoreInteraction::kClassName, 20);
  auto* jurisdiction = Open(jurisdictionType);
  ASSERT_NE(jurisdiction, nullptr);
  ASSERT_EQ(jurisdiction->Fines().size(), 1u);
  EXPECT_EQ(jurisdiction->Fines()[0].value, 500u);
  jurisdiction->PayFines(0);
  ASSERT_TRUE(Settle(jurisdiction));
  EXPECT_FALSE(jurisdiction->Fines()[0].unpaid);
  Close(jurisdiction);

  ActivityType<BountyStoreInteraction> bountyType(BountyStoreInteraction::kClassName, 20);
  auto* bounties = Open(bountyType);
  ASSERT_NE(bounties, nullptr);
  ASSERT_EQ(bounties->Groups().size(), 1u);
  const VoucherGroup& bounty = bounties->Groups().at(kVazodo);
  EXPECT_EQ(bounty.totalToSettle, 150);
  bounties->PaySelected(bounty.rowId);
  ASSERT_TRUE(Settle(bounties));
  EXPECT_TRUE(bounties->Groups().at(kVazodo).settled);
  Close(bounties);

  ActivityType<CombatBondStoreInteraction> bondType(CombatBondStoreInteraction::kClassName, 20);
  auto* bonds = Open(bondType);
  ASSERT_NE(bonds, nullptr);
  ASSERT_EQ(bonds->Groups().count(kRivirerovi), 1u);
  const VoucherGroup& bond = bonds->Groups().at(kRivirerovi);
  EXPECT_EQ(bond.totalToSettle, 5000);
  bonds->RedeemSelected(bond.rowId);
  ASSERT_TRUE(Settle(bonds));
  EXPECT_TRUE(bonds->Groups().at(kRivirerovi).settled);
  Close(bonds);

  // 10000 - 500 in fines - 150 of bounty + 5000 of bond.
  const standin_store::StoreData now = store_->Snapshot();
  const standin_store::StoredCommander& stored = *now.FindCommander(kCommander);
  EXPECT_EQ(stored.credits, 14350);
  EXPECT_EQ(Wallet(), 14350);
  EXPECT_TRUE(stored.fines.empty());
  EXPECT_TRUE(stored.bounties.empty());
  EXPECT_EQ(Character()->GetFine(kVazodo, true).value, 0u);
  EXPECT_EQ(Character()->GetFineTotal(), 0u);
  EXPECT_EQ(Character()->GetBounty(kVazodo, true), 0u);
  EXPECT_EQ(Character()->GetTotalBounty(), 0u);
  for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
    EXPECT_TRUE(request.problem.empty()) << request.method << " " << request.path << ": " << request.problem;
  }
}

// Dumped cargo: hazardous goods are an offence only where a watcher of the
// location notices them (the station watches dumping near it, not hazards;
// a patrol watches hazards), any cargo inside the no-fire zone is one, and
// nothing is while the law is not enforced on the ship.
TEST_F(FlightLawSceneTest, DumpedCargoIsJudgedByItsHazardItsWatchersAndTheZone) {
  FlightShip* seat = Seat(playerShip_);
  CrimeAndLawComponent* law = Law(playerShip_);
  ASSERT_TRUE(seat != nullptr && law != nullptr);
  const auto dump = [&](const char* item) {
    CargoEntry unit;
    unit.line.itemName = oStringA(item);
    unit.line.commodityName = oStringA(item);
    unit.ownerObject = character_;
    law->OnCargoDumped(unit);
    std::vector<std::string> said = seat->messages;
    seat->messages.clear();
    return said;
  };
  const std::vector<std::string> none;
  const std::string hazard = "1 $INFO_earned_fine_for_dumping_rovezadad:#amount=250;";
  const std::string nearStation = "1 $INFO_earned_fine_for_dumping_near_station:#amount=75;";

  // Outside the zone, before any patrol: nothing is noticed.
  EXPECT_EQ(dump("Toxic"), none);
  Live(*patrolProto_, place_);
  struct Case {
    const char* item;
    std::vector<std::string> said;
  };
  for (const Case& c : {Case{"Toxic", {hazard}}, Case{"Gold", none}, Case{"Scrap", none}, Case{"Unknown", none}}) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(dump(c.item), c.said);
  }
  // Inside the zone every good dumped is an offence, a hazard twice over.
  MoveTo(playerShip_, 5000.0f);
  ASSERT_TRUE(FramesUntil([&] { return law->GetNoFireZoneStation().IsSet(); }, 0.5f));
  for (const Case& c : {Case{"Gold", {nearStation}}, Case{"Toxic", {hazard, nearStation}}}) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(dump(c.item), c.said);
  }
  law->SetLawEnforced(false);
  EXPECT_EQ(dump("Toxic"), none);

  // The store answered each report alike: 250 + 75 + 250 + 75.
  ASSERT_TRUE(FramesUntil([&] { return CrimesSettled(); }));
  EXPECT_EQ(Character()->GetFine(kVazodo, true).value, 650u);
  const standin_store::StoreData now = store_->Snapshot();
  const standin_store::StoredCommander& stored = *now.FindCommander(kCommander);
  ASSERT_EQ(stored.fines.size(), 1u);
  EXPECT_EQ(stored.fines[0].value, 650u);
}

}  // namespace
}  // namespace law_flight_scene_test
