// The law from the police scan to the station's office, over the stand-in
// web API and its store: the player's ship is scanned for the jurisdiction,
// the store finds the two Narcotics units in the commander's hold and fines
// them, the commander and the cockpit hear of it, and the jurisdiction
// office lists the fine from the store and pays it; afterwards store and
// commander agree on wallet and fines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/space_ship.h"
#include "game/law/crime_and_law_component.h"
#include "game/law/law_module.h"
#include "game/law/reward_activities.h"
#include "game/stationservices/law_offices.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace law_scene_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr uint64_t kCommander = 42;
// The id ties the setup together: ScenePlace reports it, the store names it Vazodo, the faction
// registry adds Vazodo under it, and the scan request is expected to carry it as factionId=2.
constexpr uint64_t kJurisdiction = 2;

// Whoever asks where the player is gets Vazodo as the current, the controlling and the sole
// present faction, in a place that has laws. The bond office is expected to list the bond for this
// same faction.
class ScenePlace final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool IsDescribed() const override { return true; }
  uint64_t GetCurrentFactionKey() const override { return kJurisdiction; }
  uint64_t GetControllingFactionId() const override { return kJurisdiction; }
  std::vector<uint64_t> GetFactionsPresent() const override { return {kJurisdiction}; }
  bool HasNoLaws() const override { return false; }
};

// A ship of the scene: the player's around its crime component (flown by
// the local player) or a computer ship the player destroys; its faction,
// its killer and its cockpit messages.
class SceneShip final : public ComponentBase,
                        public IShipControl,
                        public ICockpitMessages,
                        public ISpaceShip,
                        public RecordingFactionMember {
 public:
  SceneShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Each interface is registered through its own base, so a query for one of them returns a
  // pointer to that base part and not to the start of the SceneShip. Callers have to cast back by
  // way of the same interface.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
  }
  // The answer is the same for killer and victim, so in the bond scene the two ships differ just
  // in the fields the test sets.
  bool IsFlownByLocalPlayer() const override { return true; }
  // Kind and text are joined by a space, so a message of kind 1 is stored as "1 $INFO_...". The
  // expected strings in the tests rely on that form.
  void ShowMessage(int32_t kind, const oStringA& text) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetKillerPilot() const override { return killerPilot; }
  GameObjectHandle GetKillerShip() const override { return killerShip; }
  FactionRecordWeak GetFaction() const override { return faction; }
  std::vector<std::string> messages;
  // These are set on the victim and not on the killer: the reward starts from the destroyed ship
  // and finds from there who is to be paid and told.
  GameObjectHandle killerPilot, killerShip;
  FactionRecordWeak faction;
};

// The component receives this struct as raw memory with its sizeof, so order and width of the
// fields are part of the contract: four values of 32 bits, 16 bytes in all. Adding or reordering a
// field shifts what the component reads.
struct SceneLawData {
  uint32_t unused[2] = {0, 0};
  uint32_t lawEnforced = 1;
  float cooldown = 5.0f;
};

class LawSceneTest : public LiveStationWorld {
 protected:
  // The store is built here because SetUp passes its pointer on to SetUpWorld and so needs it to
  // exist already.
  LawSceneTest() {
    standin_store::StoreData start;
    standin_store::StoredCommander commander;
    commander.id = kCommander;
    commander.name = "Jarrett";
    commander.credits = 1000;
    // Two units of Narcotics at 100 each give the fine of 200 the scan test expects. Gold is not
    // among the illegal goods and must add nothing to it.
    commander.cargo = {{"Narcotics", 2, kCommander, 600}, {"Gold", 1, kCommander, 90}};
    start.commanders.push_back(commander);
    start.illegalGoods = {{"Narcotics", "fine", 100}};
    start.factionNames = {{kJurisdiction, "Vazodo"}};
    store_ = std::make_unique<standin_store::Store>(start);
  }
  void SetUp() override {
    // A failed ASSERT inside a helper only returns from that helper. The wrapper makes SetUp stop
    // as well, instead of going on with half a world.
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(""), LawOffice::kMovie, UIMethodLists::kStationServicesMenu, store_.get()));
    RegisterCrimeModule();
    // The game's wallet has to start at the same 1000 as the stored commander, since both tests
    // end by comparing the two: 1000 - 200 = 800 after the fine, 1000 + 5000 = 6000 after the
    // bond.
    commander_->credits = 1000;
    factions_.AddResourceFaction(kJurisdiction, oStringA("Vazodo"), oStringA("Vazodo"), true);
    factions_.AddResourceFaction(3, oStringA("Reveduze"), oStringA("Reveduze"), true);
    // Activities are created with this owner and look up their services there, while the ship's
    // components use the global registry filled below. That is why the factions and the location
    // are registered in both.
    owner.Add<GenericParamTable>(&params_);
    // What the ship finds past its ancestors: the location, the factions,
    // the login and the commander.
    global_.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&place_));
    // The cast comes before the pointer loses its type, so that what is stored is the address of
    // the interface part, which is what a lookup by this id expects.
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commanders_));
    owner.Add<IFactionRegistry>(static_cast<IFactionRegistry*>(&factions_));
    owner.Add<ILocationInformation>(&place_);
    shipProto_ = std::make_unique<ObjectPrototype>("SceneShip");
    const char byte = 0;
    ASSERT_TRUE(shipProto_->AddComponent("SceneShip", &byte, 1));
    ASSERT_TRUE(shipProto_->AddComponentByKey(CrimeAndLawComponent::kClassKey, &lawData_, sizeof lawData_));
    officeType_ =
        std::make_unique<ActivityType<JurisdictionStoreInteraction>>(JurisdictionStoreInteraction::kClassName, 20);
  }
  // Google Test calls this after a failed ASSERT too, so the office and the ship may not exist and
  // are checked first. The order matters: the office goes before its activity type, and the ship
  // before its prototype and the crime module its component comes from.
  void TearDown() override {
    if (office_ != nullptr) {
      office_->StopAll();
      office_->Destroy();
    }
    officeType_.reset();
    if (ship_.IsSet()) ship_.KillObject(0);
    // Killing the ship is followed by 20 passes of 0.016, so that the object system can finish the
    // removal while the prototype and the module are still there.
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    shipProto_.reset();
    UnregisterCrimeModule();
    LiveStationWorld::TearDown();
  }

  // The prototype must contain a SceneShip, because the cast is not checked. If no object is made,
  // part stays untouched, so callers start with a null pointer and test it afterwards. EXPECT is
  // used since ASSERT cannot return from a function with a result.
  GameObjectHandle LiveShip(const ObjectPrototype& prototype, SceneShip** part) {
    const GameObjectHandle handle = factory_->CreateFromPrototype(prototype, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(handle);
    EXPECT_NE(object, nullptr);
    if (object == nullptr) return handle;
    *part = static_cast<SceneShip*>(static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>())));
    object->GoLive();
    EXPECT_TRUE(WaitUntil([&] {
      system_->RunPass(0.016f);
      return handle.IsLive();
    }));
    return handle;
  }
  // The step comes before the check, so a request made just before the call gets at least one step
  // to show up as busy. The result is false if the office does not come to rest in time.
  bool Settle(LawOffice* office) {
    return WaitUntil([&] {
      Step();
      return !office->IsBusy() && !office->IsRedrawPending();
    });
  }

  std::unique_ptr<standin_store::Store> store_;
  GenericParamTable params_;
  ScenePlace place_;
  FactionRegistry factions_;
  SceneLawData lawData_;
  std::unique_ptr<ObjectPrototype> shipProto_;
  GameObjectHandle ship_;
  std::unique_ptr<ActivityType<JurisdictionStoreInteraction>> officeType_;
  // The office is not owned by a smart pointer: it ends through StopAll and Destroy in TearDown,
  // while officeType_ is still alive.
  JurisdictionStoreInteraction* office_ = nullptr;
  ComponentType<SceneShip> sceneShipType_{"SceneShip", 2};
};

TEST_F(LawSceneTest, AScanFineIsListedAndPaidAtTheOfficeAndStoreAndCommanderAgree) {
  // LiveShip is not used here because pilot and owned have to be set between creating the ship and
  // GoLive.
  ship_ = factory_->CreateFromPrototype(*shipProto_, true, GameObjectHandle());
  ASSERT_NE(GameObject::FromHandle(ship_), nullptr);
  auto* part = static_cast<SceneShip*>(
      static_cast<IShipControl*>(GameObject::FromHandle(ship_)->QueryInterface(InterfaceIdFor<IShipControl>())));
  ASSERT_NE(part, nullptr);
  part->pilot = player_;
  part->owned = true;
  GameObject::FromHandle(ship_)->GoLive();
  ASSERT_TRUE(WaitUntil([&] {
    system_->RunPass(0.016f);
    return ship_.IsLive();
  }));
  auto* law = static_cast<CrimeAndLawComponent*>(ship_.GetInterface<ICrimeAndLaw>());
  ASSERT_NE(law, nullptr);

  // The police scan: the store fines the two Narcotics units 200.
  law->RequestShipScan();
  // The component is ticked by hand until the store's answer has come back and the commander has
  // been given the fine.
  ASSERT_TRUE(WaitUntil([&] {
    law->Tick(0.016f);
    return !commander_->added.empty();
  }));
  const auto scans = Sent("1.5/vantor/ship/scan");
  // Many ticks may have passed while waiting, so this also checks that one request for a scan is
  // not sent again on later ticks.
  ASSERT_EQ(scans.size(), 1u);
  // Query and body are searched as one text, so the check holds wherever the fields travel.
  EXPECT_NE((scans[0].query + scans[0].body).find("cmdrId=42&factionId=2"), std::string::npos);
  EXPECT_EQ(commander_->added, std::vector<std::string>({"2 200 0"}));
  EXPECT_EQ(part->messages, std::vector<std::string>({"1 $INFO_earned_fine_for_illegal_cargo:#amount=200;"}));
  ASSERT_EQ(store_->Snapshot().commanders[0].fines.size(), 1u);

  // The office lists the fine from the store and pays it.
  office_ = static_cast<JurisdictionStoreInteraction*>(
      officeType_->Create(&owner, data->Block(officeType_->ClassKey(), {data->Text(0, "Leave")}), 2));
  ASSERT_NE(office_, nullptr);
  ASSERT_TRUE(WaitReady(office_));
  office_->StartAll();
  const auto settle = [&] {
    return WaitUntil([&] {
      Step();
      return !office_->IsBusy() && !office_->IsRedrawPending();
    });
  };
  ASSERT_TRUE(settle());
  ASSERT_EQ(office_->Fines().size(), 1u);
  EXPECT_EQ(office_->Fines()[0].value, 200u);
  // A paid fine stays in the list and is merely marked, which is why entry 0 can still be read
  // after the office has settled.
  office_->PayFines(1);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(office_->Fines()[0].unpaid);

  // Store and commander agree.
  const standin_store::StoreData now = store_->Snapshot();
  EXPECT_EQ(now.commanders[0].credits, 800);
  EXPECT_EQ(commander_->credits, 800);
  EXPECT_TRUE(now.commanders[0].fines.empty());
  // One payment clears the faction's fines twice on the commander's side, once as active and once
  // as dormant.
  EXPECT_EQ(commander_->cleared, std::vector<std::string>({"fine 2 active", "fine 2 dormant"}));
}

// A kill of a Reveduze ship by the player's Vazodo ship earns a bond in the
// store; the combat bond office lists it for Vazodo, present here, and
// redeems it; store and commander agree on the wallet.
TEST_F(LawSceneTest, ABondEarnedForAKillIsRedeemedAtTheBondOfficeAndStoreAndCommanderAgree) {
  // One prototype serves for both ships. Unlike shipProto_ it has no crime component, since the
  // reward needs just the faction, the killer and the messages.
  ObjectPrototype victimProto("SceneVictim");
  const char byte = 0;
  ASSERT_TRUE(victimProto.AddComponent("SceneShip", &byte, 1));
  SceneShip* killer = nullptr;
  SceneShip* victim = nullptr;
  // Keeping the killer in ship_ leaves its removal to TearDown; the wreck is a local handle and is
  // killed at the end of the test.
  ship_ = LiveShip(victimProto, &killer);
  const GameObjectHandle wreck = LiveShip(victimProto, &victim);
  ASSERT_TRUE(killer != nullptr && victim != nullptr);
  killer->faction = factions_.FindByName("Vazodo");
  victim->faction = factions_.FindByName("Reveduze");
  victim->shipName = oStringA("Pirate");
  victim->killerPilot = player_;
  victim->killerShip = ship_;
  *params_.GetOrInsertHandle("ShipObject") = wreck;
  // The activity reads its settings from this array: first its class key, then the value of the
  // bond. The 2 passed with it is the number of words.
  const uint32_t block[2] = {RewardKillActivity::kClassKey, 5000};
  RewardKillActivity reward(&owner, block, 2);
  // The message is there as soon as StartAll and StopAll have returned, so it is checked without
  // waiting. The voucher travels through the web API and has to be waited for.
  reward.StartAll();
  reward.StopAll();
  EXPECT_EQ(killer->messages,
            std::vector<std::string>(
                {"3 $INFO_earned_voucher_for_faction_kill:#amount=5000:#faction=Reveduze:#victim=Pirate;"}));
  // The office must not start before the store holds the voucher, or it could fetch a list without
  // it.
  ASSERT_TRUE(WaitUntil([&] { return store_->Snapshot().vouchers.size() == 1; }));

  // The type is declared before the office and outlives it: the office is destroyed explicitly
  // before the end of the scope.
  ActivityType<CombatBondStoreInteraction> bonds(CombatBondStoreInteraction::kClassName, 20);
  auto* office = static_cast<CombatBondStoreInteraction*>(
      bonds.Create(&owner, data->Block(bonds.ClassKey(), {data->Text(0, "Leave")}), 2));
  ASSERT_NE(office, nullptr);
  ASSERT_TRUE(WaitReady(office));
  office->StartAll();
  ASSERT_TRUE(Settle(office));
  ASSERT_EQ(office->Groups().size(), 1u);
  // Groups are keyed by faction id. The single voucher of 5000 makes up the whole total for
  // Vazodo.
  EXPECT_EQ(office->Groups().at(kJurisdiction).totalToSettle, 5000);
  office->RedeemSelected(1);
  ASSERT_TRUE(Settle(office));
  // As with fines, the redeemed group stays in the list and is marked as settled.
  EXPECT_TRUE(office->Groups().at(kJurisdiction).settled);
  EXPECT_EQ(store_->Snapshot().commanders[0].credits, 6000);
  EXPECT_EQ(commander_->credits, 6000);
  office->StopAll();
  office->Destroy();
  wreck.KillObject(0);
}

}  // namespace
}  // namespace law_scene_test
