/*
 * Drives one tactic sets component on a fake ship and checks both halves of its work: turning item
 * data into a catalogue of tactics and sets, and turning given parameters into duties. For the
 * first half the ship is built without going live, and the test itself calls the attach step and
 * then the readiness phase. For the second the ship is live: a setter such as the patrol's keeps a
 * record in the maps and makes a duty in a container, the duty is offered to the unit controller,
 * and a run of the hub lets the unit choose what to fly. The item database reaches the ship
 * through a static of the fakes, so it must be in place before a ship is made.
 */
#include "game/ai_groups/tactic_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/unit_controller.h"
#include "game/ai_pilots/cruise_duty.h"
#include "game/ai_pilots/docking_duties.h"
#include "game/ai_pilots/reaction_duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/space_ship.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_visitor.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/tactic_sets_fakes.h"
#include "tests/support/arena_data_block.h"

namespace tactic_sets_test {

class TacticSetsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The module starts before the object world and shuts down after it. The data block and the
    // items take their memory from the arena, so they are made only after the base set-up.
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>(8192);
    items_ = std::make_unique<Items>();
    ShipFacts::sItems = items_.get();
    // Duties look for their update hub among the global services, so the test's own hub is put
    // there and Frame can drive them.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    tacticType_ = std::make_unique<TacticResourceType>(false);
    setType_ = std::make_unique<TacticResourceType>(true);
  }
  void TearDown() override {
    // The test's handle goes first, then the world with its objects. The hub gives up its lists
    // after that, once the duties that subscribed to it have gone with their ship.
    ship_.Reset();
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  void BeforeArenaStops() override {
    // These hold arena memory, or point into it, and have to go while the arena still runs. The
    // items lead because their resources refer to the data block and to the two types.
    items_.reset();
    data_.reset();
    tacticType_.reset();
    setType_.reset();
  }

  // The ship item's AI record: class value, then the tactic-set names.
  std::vector<uint32_t> AIRecord(uint32_t classValue, const std::vector<const char*>& sets) {
    // The number of names stands between the class value and the names, so a record for class 1
    // with three sets reads 1, 3 and then three text words. The texts live in the data block.
    std::vector<uint32_t> words = {classValue, static_cast<uint32_t>(sets.size())};
    for (const char* name : sets) words.push_back(data_->Text(name));
    return words;
  }
  // A tactic of one weight, admitted by the tactic type.
  Data::Resource Tactic(const char* name, float weight) {
    // Both leading words take the same weight, so the tactic has one value rather than a range,
    // and the other fourteen stay zero. The weight is stored as the bits of a float because the
    // block is made of words.
    const uint32_t* t = data_->Words({Bits(weight), Bits(weight), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(tacticType_->Admit(name, t, Block()));
    return {name, tacticType_.get(), t};
  }
  Data::Resource Set(const char* name, const std::vector<const char*>& tactics) {
    // The set refers to its tactics by name through a separate list: word 4 holds that list's
    // arena offset and word 8 its length. Names are not checked here, so a test can list a tactic
    // that does not exist and see what the component makes of it.
    std::vector<uint32_t> slots;
    for (const char* tactic : tactics) slots.push_back(data_->Text(tactic));
    const uint32_t list = ResourceArena::Get()->OffsetOf(data_->Words(slots));
    const uint32_t* s =
        data_->Words({Bits(1.0f), Bits(1.0f), 0, 0, list, 0, 0, 0, static_cast<uint32_t>(tactics.size())});
    EXPECT_TRUE(setType_->Admit(name, s, Block()));
    return {name, setType_.get(), s};
  }
  TacticBlock Block() const { return {data_->Span().start, data_->Span().bytes}; }
  static uint32_t Bits(float f) {
    uint32_t u;
    // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules: 1.0f
    // becomes 0x3F800000, where a plain conversion would give 1.
    std::memcpy(&u, &f, 4);
    return u;
  }

  // A live ship with its unit and tactic sets; the shared item loaded.
  void MakeShip(bool goLive = true) {
    // Items are added only if the test has not done so, because adding a name again would destroy
    // the test's item and the data unit it holds. The shared item is marked loaded in any case, so
    // a test that wants it unloaded must clear the flag after this call.
    if (!shared_) shared_ = items_->Add("TacticSets");
    shared_->loaded = true;
    if (items_->FindItem("Fighter").IsEmpty()) items_->Add("Fighter", AIRecord(1, {}));
    ObjectPrototype& prototype = Prototype("Ship", {});
    // The component types are named by string. The one called GroupDuties is the tactic sets
    // component that is cast to its class below.
    ASSERT_TRUE(prototype.AddComponent("ShipFacts"));
    ASSERT_TRUE(prototype.AddComponent("UnitController"));
    ASSERT_TRUE(prototype.AddComponent("GroupDuties"));
    ship_ = Create(prototype);
    // The tests need more than the interfaces offer, such as the containers and counts, so they
    // keep pointers to the concrete classes. Both belong to the ship and are good only while it
    // exists.
    tactics_ = static_cast<TacticSets*>(ship_.GetInterfacePlain<ITacticSets>());
    unit_ = static_cast<UnitController*>(ship_.GetInterfacePlain<IUnitController>());
    ASSERT_NE(tactics_, nullptr);
    ASSERT_NE(unit_, nullptr);
    // Stopping here leaves the readiness phases unrun, so the test can take them one step at a
    // time.
    if (!goLive) return;
    GameObject::FromHandle(ship_)->GoLive();
    // Going live is completed over later passes, once the readiness phases are through, so the
    // passes are run until the ship reports it.
    PassUntil([&] { return ship_.IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
  }
  // The unit chooses its duty during this run, so a test has to call it between giving a duty and
  // expecting that duty to fly.
  void Frame(float dt = 0.1f) { hub_.Run(&dt); }
  // Gives an empty text when the unit has no active duty, which differs from the unit's own
  // fallback, reported as IdleFlight.
  std::string Running() const {
    Duty* running = unit_->GetActiveMotivation();
    return running != nullptr ? running->Name().Text() : "";
  }
  // The ship is the member, so the patrol is later found under the ship's handle. Only the weight
  // varies, which is what decides whether a duty is made and whether it wins.
  void Patrol(float weight) {
    const float radii[2] = {500.0f, 500.0f};
    tactics_->SetPatrolParameters(radii, oVector4::Zero(), 0.5f, ship_, GameObjectHandle(),
                                  ParametersForDutiesForGroup_Formation::FormationIdentity(), weight, nullptr, 0, 0.0f,
                                  false);
  }

  SubscriberHub hub_;
  // The prototypes name the fakes by these strings, so the types have to exist for as long as
  // ships and stations are built from them.
  ComponentType<ShipFacts> factsType_{"ShipFacts", 2};
  ComponentType<DockingBay> bayType_{"DockingBay", 2};
  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<Items> items_;
  std::unique_ptr<TacticResourceType> tacticType_;
  std::unique_ptr<TacticResourceType> setType_;
  Data* shared_ = nullptr;
  GameObjectHandle ship_;
  TacticSets* tactics_ = nullptr;
  UnitController* unit_ = nullptr;
};

TEST_F(TacticSetsTest, TheFactoryKeyIsTheLowerCaseHashOfTheClassName) {
  // Prototypes add the component under this name, while its class is called TacticSets. The key
  // has to follow the name used in the data, not that of the class.
  EXPECT_EQ(ClassKeyOf("GroupDuties"), TacticSets::kClassKey);
}

TEST_F(TacticSetsTest, ReadinessWaitsForTheListedItemsAndTheSharedOneThenFillsTheCatalogue) {
  object_test::LogLines log;
  Data* fighter = items_->Add("FighterTactics");
  shared_ = items_->Add("TacticSets");
  // The list mixes an item that exists, one that does not, and the name of a set that the shared
  // item will deliver.
  items_->Add("Fighter", AIRecord(1, {"FighterTactics", "NoSuchItem", "sharedset"}));
  fighter->resources = {Tactic("Joust", 1.0f), Tactic("Strafe", 2.0f), Set("FighterSet", {"Joust", "Evade", "Strafe"}),
                        Set("OtherSet", {"Joust"})};
  shared_->resources = {Tactic("Joust", 3.0f), Set("SharedSet", {"Strafe"})};
  MakeShip(false);
  // The flag is cleared after MakeShip, which has just set it, so that readiness starts with both
  // items unloaded.
  shared_->loaded = false;
  tactics_->OnAttached();  // as the object does once its parent link is set
  // A listed item that does not exist is logged once and then left out. The waiting texts below do
  // not mention it, so it cannot hold the ship up.
  EXPECT_EQ(log.CountContaining("no item 'NoSuchItem'"), 1u);

  ReadinessReporter reporter(true);
  EXPECT_FALSE(tactics_->ReadinessPhase2(reporter));
  // The reporter names both items still outstanding, in the order they will be read: the listed
  // one first, then the shared one.
  EXPECT_EQ(std::string(reporter.Text().Text()),
            "Waiting for ItemData FighterTactics (unloaded)\n---\nWaiting for ItemData TacticSets (unloaded)");
  reporter.Clear();
  shared_->loaded = true;
  EXPECT_FALSE(tactics_->ReadinessPhase2(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for ItemData FighterTactics (unloaded)");
  // The shared item is loaded by now, yet nothing has been taken from it. The catalogue is filled
  // in one go once the last item is there, which keeps its order independent of the order of
  // loading.
  EXPECT_EQ(tactics_->TacticCount(), 0u);
  fighter->loaded = true;
  reporter.Clear();
  EXPECT_TRUE(tactics_->ReadinessPhase2(reporter));
  EXPECT_TRUE(reporter.Text().IsEmpty());

  // Listed items first, then the shared one; the later "Joust" is found.
  ASSERT_EQ(tactics_->TacticCount(), 3u);
  // FighterTactics supplies Joust and Strafe at 0 and 1, and the shared item adds its Joust at 2.
  // A repeated name does not replace the earlier entry, but lookup by name gives the last one,
  // with weight 3 instead of 1.
  EXPECT_EQ(tactics_->TacticNameAt(2), oStringA("Joust"));
  EXPECT_EQ(tactics_->FindTactic("Joust"), tactics_->TacticAt(2));
  EXPECT_FLOAT_EQ(tactics_->FindTactic("Joust")->weight[0], 3.0f);
  EXPECT_STREQ(tactics_->SharedItemName(), "TacticSets");
  // The ship lists FighterTactics' item, not its sets: only the sets the
  // ship names (in any letter case) become records.
  ASSERT_EQ(tactics_->SetCount(), 1u);
  // The ship's record says sharedset, and the catalogue keeps the spelling of the resource.
  EXPECT_EQ(tactics_->SetNameAt(0), oStringA("SharedSet"));
  ASSERT_EQ(tactics_->SetTacticsAt(0).Count(), 1u);
  // The set comes from the shared item while its Strafe comes from FighterTactics, so names are
  // resolved against the whole catalogue and not within one item.
  EXPECT_EQ(tactics_->SetTacticsAt(0)[0], tactics_->TacticAt(1));
  EXPECT_EQ(tactics_->AIRecord().classValue, 1u);
}

TEST_F(TacticSetsTest, AListedSetResolvesItsTacticsAndDropsUnknownNames) {
  Data* fighter = items_->Add("FighterSet");
  // One listed name does two jobs here: it names the item to load and also picks the set of that
  // name among the delivered resources.
  items_->Add("Fighter", AIRecord(0, {"FighterSet"}));
  fighter->resources = {Tactic("Joust", 1.0f), Tactic("Strafe", 2.0f), Set("fighterset", {"Joust", "Evade", "Strafe"})};
  fighter->loaded = true;
  MakeShip();
  ASSERT_EQ(tactics_->SetCount(), 1u);
  const auto& resolved = tactics_->SetTacticsAt(0);
  // Three names go in and two tactics come out: no tactic is called Evade, so it is left out and
  // the other two keep their order.
  ASSERT_EQ(resolved.Count(), 2u);
  EXPECT_EQ(resolved[0], tactics_->FindTactic("Joust"));
  EXPECT_EQ(resolved[1], tactics_->FindTactic("Strafe"));
}

// A hull takes its item from its rig while getting ready, after the tactic
// sets were attached: the ship's record is read once the item is known, so
// the sets it lists still reach the catalogue.
TEST_F(TacticSetsTest, AShipThatLearnsItsItemAfterAttachWaitsForItThenLoadsItsListedSets) {
  struct ShipItemName {
    // Restoring in a destructor also covers a failed assertion that leaves the test early.
    // Otherwise later tests in the same process would look for the wrong ship item.
    ~ShipItemName() { ShipFacts::sShipItem = "Fighter"; }
  } restore;
  Data* fighter = items_->Add("FighterSet");
  fighter->resources = {Tactic("Joust", 1.0f), Set("FighterSet", {"Joust"})};
  fighter->loaded = true;
  ShipFacts::sShipItem = "LateFighter";  // not known yet
  MakeShip(false);
  // At this point the ship has no item to read a record from. Attaching must tolerate that and
  // leave the reading to the readiness phase.
  tactics_->OnAttached();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(tactics_->ReadinessPhase2(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for the ship's item");
  EXPECT_EQ(tactics_->TacticCount(), 0u);

  items_->Add("LateFighter", AIRecord(2, {"FighterSet"}));
  reporter.Clear();
  // The component is not attached a second time: the same readiness call that reported the missing
  // item now finds it, reads its record and fills the catalogue. Class value 2 shows that the late
  // item's record was used, not that of the Fighter added by MakeShip, which has 1.
  EXPECT_TRUE(tactics_->ReadinessPhase2(reporter)) << reporter.Text().Text();
  EXPECT_EQ(tactics_->AIRecord().classValue, 2u);
  ASSERT_EQ(tactics_->SetCount(), 1u);
  EXPECT_EQ(tactics_->SetNameAt(0), oStringA("FighterSet"));
  ASSERT_EQ(tactics_->SetTacticsAt(0).Count(), 1u);
  EXPECT_EQ(tactics_->SetTacticsAt(0)[0], tactics_->FindTactic("Joust"));
}

TEST_F(TacticSetsTest, AShipWithoutTheSharedItemNeverGetsReady) {
  items_->Add("Fighter", AIRecord(0, {}));
  MakeShip(false);
  // The shared item exists but stays unloaded. The ship lists no sets at all, so this item alone
  // is what readiness waits for.
  shared_->loaded = false;
  tactics_->OnAttached();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(tactics_->ReadinessPhase2(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for ItemData TacticSets (unloaded)");
}

TEST_F(TacticSetsTest, AGivenPatrolIsOfferedToTheUnitWhichFliesItUntilItIsCleared) {
  MakeShip();
  Patrol(-1.0f);  // a non-positive weight never makes a record or a duty
  EXPECT_EQ(tactics_->DutyCount(TacticSets::kPatrolDuties), 0u);
  EXPECT_EQ(tactics_->Parameters().RecordCount(DutyKind::kPatrol), 0u);

  Patrol(2.0f);
  ASSERT_EQ(tactics_->DutyCount(TacticSets::kPatrolDuties), 1u);
  // Duties are filed by kind and then by member. The container fixes the class, which is why the
  // cast is valid.
  auto* patrol = static_cast<PatrolDuty*>(tactics_->DutyOf(TacticSets::kPatrolDuties, ship_));
  ASSERT_NE(patrol, nullptr);
  EXPECT_TRUE(patrol->IsRegistered());
  EXPECT_FLOAT_EQ(patrol->radii[0], 500.0f);
  // Only the patrol's bit is set, so the refused call with the negative weight left no mark and no
  // other map was touched.
  EXPECT_EQ(tactics_->Parameters().ChangedMaps(), DutyChangeBit(DutyKind::kPatrol));
  Frame();
  EXPECT_EQ(Running(), "Patrol duty");
  // The fake machine repeats the last state asked for, so this shows that the unit requested the
  // patrol's state when it took up the duty.
  EXPECT_STREQ(unit_->GetState(), "Follow Patrol Position");
  // Its update runs in the application's activity hub (the global one).
  EXPECT_EQ(patrol->updateSlot_.Hub(), &hub_);

  // Clearing acts at once, with no frame in between: the record and the duty go and the unit falls
  // back to its idle flight. That fallback is not one of the offered duties, so the count is zero
  // while something is still running.
  tactics_->ClearPatrolParameters(ship_);
  EXPECT_EQ(tactics_->DutyCount(TacticSets::kPatrolDuties), 0u);
  EXPECT_EQ(tactics_->Parameters().RecordCount(DutyKind::kPatrol), 0u);
  EXPECT_EQ(Running(), "IdleFlight");
  EXPECT_EQ(unit_->MotivationCount(), 0u);
}

TEST_F(TacticSetsTest, EachKindMakesItsDutyInItsOwnContainer) {
  MakeShip();
  const float away[3] = {0.0f, 0.0f, 1.0f};
  // The last row holds the position, so the third coordinate, 30, is the one checked on the cruise
  // duty below.
  double destination[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};
  tactics_->SetFleeParameters(3.0f, away, ship_, false);
  tactics_->SetReactParameters(1.0f, 0.7f, ship_, false);
  tactics_->SetMiningParameters(1.0f, 2.0f, 3.0f, ship_, false);
  tactics_->SetCruiseParameters(1.5f, ship_, 77, destination, 1000.0, GameObjectHandle(), true, false);
  // The number 2 selects the attack slot, and each slot has its own container: the duty turns up
  // under slot 2 while slot 0 stays empty.
  tactics_->SetAttackParameters(4.0f, ship_, GameObjectHandle(), 2, false);
  tactics_->SetFormationParameters(1.0f, 100.0f, -1.0f, ship_, GameObjectHandle(),
                                   ParametersForDutiesForGroup_Formation::FormationIdentity(), false, true, false);
  tactics_->SetDummyWeight(0.5f, ship_);
  struct Case {
    TacticSets::Container container;
    const char* name;
    bool offered;
  };
  const Case cases[] = {
      {TacticSets::kFleeDuties, "Flee duty", true},
      {TacticSets::kReactionDuties, "Reaction duty", true},
      {TacticSets::kMiningDuties, "Mining duty", true},
      {TacticSets::kCruiseDuties, "Cruise duty", true},
      // An attack registers only once its target exists.
      {TacticSets::kAttack2Duties, "Attack duty", false},
      {TacticSets::kFormationDuties, "Formation duty", true},
      {TacticSets::kDummyDuties, "Dummy duty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Duty* duty = tactics_->DutyOf(c.container, ship_);
    ASSERT_NE(duty, nullptr);
    EXPECT_EQ(std::string(duty->Name().Text()), c.name);
    // Making a duty and offering it are separate steps. The attack duty exists in its container
    // although the unit has not been offered it.
    EXPECT_EQ(duty->IsRegistered(), c.offered);
  }
  EXPECT_EQ(tactics_->DutyOf(TacticSets::kAttack0Duties, ship_), nullptr);
  EXPECT_FLOAT_EQ(static_cast<ReactionDuty*>(tactics_->DutyOf(TacticSets::kReactionDuties, ship_))->reactionValue,
                  0.7f);
  const auto* cruise = static_cast<CruiseDuty*>(tactics_->DutyOf(TacticSets::kCruiseDuties, ship_));
  EXPECT_EQ(cruise->destination.bodyAddress, 77u);
  EXPECT_DOUBLE_EQ(cruise->destination.position[2], 30.0);
  EXPECT_TRUE(cruise->exitFlag);
  // The question is answered by the attack that was given, not by one being flown, so it holds
  // even for the duty that is not offered.
  EXPECT_TRUE(tactics_->IsAttacking(ship_));
  // The flee duty's fixed 3.0 beats the others.
  Frame();
  // The attack was given a higher weight, 4.0, but it is not registered and so takes no part in
  // the choice.
  EXPECT_EQ(Running(), "Flee duty");
}

TEST_F(TacticSetsTest, DockingAndLaunchAreOfferedOnlyTowardsAStationWithADockingController) {
  MakeShip();
  struct Case {
    const char* what;
    const char* component;  // of the target object (null: none)
    bool offered;
  };
  const Case cases[] = {
      {"a station", "DockingBay", true},
      {"an object without a docking controller", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectPrototype& prototype = Prototype(c.what, {});
    if (c.component != nullptr) {
      ASSERT_TRUE(prototype.AddComponent(c.component));
    }
    GameObjectHandle target = Create(prototype);
    GameObject::FromHandle(target)->GoLive();
    // The target is live before the duties are given. In the second case, then, it is the docking
    // controller that is lacking and not the target itself.
    PassUntil([&] { return target.IsLive(); });
    tactics_->SetDockingParameters(2.0f, ship_, target, DockingDuty::kToHoldingSpot, false);
    tactics_->SetLaunchParameters(1.0f, ship_, target, LaunchDuty::kInsidePath, false);
    auto* docking = static_cast<DockingDuty*>(tactics_->DutyOf(TacticSets::kDockingDuties, ship_));
    auto* launch = static_cast<LaunchDuty*>(tactics_->DutyOf(TacticSets::kLaunchDuties, ship_));
    ASSERT_NE(docking, nullptr);
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(docking->IsRegistered(), c.offered);
    EXPECT_EQ(launch->IsRegistered(), c.offered);
    // Without a station the duty is still made but evaluates to zero, so its weight of 2.0 cannot
    // win the unit over.
    EXPECT_EQ(docking->Evaluate(0.1f).x(), c.offered ? 2.0f : 0.0f);
    EXPECT_EQ(docking->StationHandle() == target, c.offered);
    // A stored launch state 260 is flown as 261.
    EXPECT_EQ(launch->GetState(), LaunchDuty::kClimbToExit);
    if (c.offered) {
      // The group's stage places the duty.
      EXPECT_EQ(docking->GetState(), DockingDuty::kToHoldingSpot);
      // The calls are read back from the duties, docking ahead of launch. The launch was given
      // with 260 and goes out as 261, the state its duty is really in.
      const std::vector<DutyCall> calls = tactics_->TransferCalls();
      ASSERT_GE(calls.size(), 2u);
      EXPECT_EQ(calls[0].method, DutyMethod::kSetDocking);
      EXPECT_EQ(calls[0].target, target);
      EXPECT_EQ(calls[0].stageOrSlot, 3u);
      EXPECT_FLOAT_EQ(calls[0].weight, 2.0f);
      EXPECT_FALSE(calls[0].disabled);
      EXPECT_EQ(calls[1].method, DutyMethod::kSetLaunch);
      EXPECT_EQ(calls[1].stageOrSlot, 261u);
    }
    // Both cases use the same ship as member, so these duties have to go before the next target is
    // tried.
    tactics_->ClearDockingParameters(ship_);
    tactics_->ClearLaunchParameters(ship_);
    EXPECT_EQ(tactics_->DutyOf(TacticSets::kDockingDuties, ship_), nullptr);
    GameObject::FromHandle(target)->Kill(0);
    target.Reset();
    // The condition does not come true, so this simply runs passes up to the limit and gives the
    // killed target time to go.
    PassUntil([] { return false; }, 3);
  }
}

// The docking computer hands its own ship a docking duty without a member:
// the duty still flies the ship that carries the tactic sets (unbound, it
// would drop out at its first update). This ship has no docking component,
// so the flown duty gives up for want of a pad, staying in its list.
TEST_F(TacticSetsTest, ADutyGivenWithoutAMemberFliesTheShipCarryingTheTacticSets) {
  MakeShip();
  ObjectPrototype& bay = Prototype("Bay", {});
  ASSERT_TRUE(bay.AddComponent("DockingBay"));
  const GameObjectHandle station = Create(bay);
  GameObject::FromHandle(station)->GoLive();
  PassUntil([&] { return station.IsLive(); });
  tactics_->SetDockingParameters(2.0f, GameObjectHandle(), station, DockingDuty::kToHoldingSpot, false);
  // The duty is filed under the empty handle it was given with, so it has to be looked up, and
  // later cleared, with an empty handle too. Which ship it flies is settled separately.
  auto* docking = static_cast<DockingDuty*>(tactics_->DutyOf(TacticSets::kDockingDuties, GameObjectHandle()));
  ASSERT_NE(docking, nullptr);
  EXPECT_EQ(docking->GetState(), DockingDuty::kToHoldingSpot);
  EXPECT_FALSE(docking->Update(0.1f));
  tactics_->ClearDockingParameters(GameObjectHandle());
  EXPECT_EQ(tactics_->DutyOf(TacticSets::kDockingDuties, GameObjectHandle()), nullptr);
}

TEST_F(TacticSetsTest, AuthorityMovesRebuildTheDutiesFromTheMaps) {
  MakeShip();
  Patrol(2.0f);
  tactics_->SetReactParameters(1.0f, 0.7f, ship_, false);
  Frame();
  ASSERT_EQ(Running(), "Patrol duty");
  const oMatrix44 path = oMatrix44::Identity();
  tactics_->SetFlybyParameters(0.5f, ship_, path, nullptr, 0);

  // Losing authority removes the duties but not the records they came from. The map still counts
  // one patrol afterwards, and that record is all a later rebuild has to work from.
  tactics_->OnAuthorityLost();
  EXPECT_EQ(tactics_->DutyCount(TacticSets::kPatrolDuties), 0u);
  EXPECT_EQ(tactics_->DutyCount(TacticSets::kReactionDuties), 0u);
  EXPECT_EQ(tactics_->DutyCount(TacticSets::kFlybyDuties), 1u);  // flyby duties go with the component only
  EXPECT_EQ(tactics_->Parameters().RecordCount(DutyKind::kPatrol), 1u);
  EXPECT_EQ(Running(), "IdleFlight");

  // Gaining authority makes new duty objects, so a pointer taken before the loss must not be used
  // again. Weight 2.0 comes back from the record, and the duty is offered without another setter
  // call.
  tactics_->OnAuthorityGained();
  auto* patrol = static_cast<PatrolDuty*>(tactics_->DutyOf(TacticSets::kPatrolDuties, ship_));
  ASSERT_NE(patrol, nullptr);
  EXPECT_TRUE(patrol->IsRegistered());
  EXPECT_FLOAT_EQ(patrol->Weight(), 2.0f);
  // The reaction value is not kept in the record: the rebuilt duty has its own.
  auto* reaction = static_cast<ReactionDuty*>(tactics_->DutyOf(TacticSets::kReactionDuties, ship_));
  ASSERT_NE(reaction, nullptr);
  EXPECT_FLOAT_EQ(reaction->reactionValue, 0.35f);
}

TEST_F(TacticSetsTest, DeactivationWithdrawsEveryDutyAndTheLastPhaseEmptiesTheContainers) {
  MakeShip();
  Patrol(2.0f);
  tactics_->SetDummyWeight(0.5f, ship_);
  Frame();
  // Unlike a loss of authority, this leaves the duties in their containers and only withdraws them
  // from the unit. The lookups below therefore still find them, unregistered.
  tactics_->OnDeactivated();
  EXPECT_FALSE(tactics_->DutyOf(TacticSets::kPatrolDuties, ship_)->IsRegistered());
  EXPECT_FALSE(tactics_->DutyOf(TacticSets::kDummyDuties, ship_)->IsRegistered());
  EXPECT_EQ(unit_->MotivationCount(), 0u);
  // A later activation offers them again through the push.
  tactics_->OnActivated();
  EXPECT_TRUE(tactics_->DutyOf(TacticSets::kPatrolDuties, ship_)->IsRegistered());
  ReadinessReporter reporter(true);
  // This phase finishes in a single call. It destroys the duties themselves, so pointers to them
  // end here, while the records they were made from remain.
  EXPECT_TRUE(tactics_->ReadinessPhase4(reporter));
  for (uint32_t c = 0; c < TacticSets::kContainerCount; ++c) {
    EXPECT_EQ(tactics_->DutyCount(static_cast<TacticSets::Container>(c)), 0u) << c;
  }
  EXPECT_EQ(tactics_->Parameters().RecordCount(DutyKind::kPatrol), 1u);  // the maps live until the end
  EXPECT_EQ(unit_->MotivationCount(), 0u);
}

TEST_F(TacticSetsTest, AChangedMapMarksItsOwnReplicatedVariable) {
  MakeShip();
  MessageDispatcher records;
  tactics_->RegisterVariables(records);
  // There is one variable for each kind, in the order of the enumeration, so the index of a
  // variable is also the number of its kind. The checks on the reported changes rely on that.
  ASSERT_EQ(records.Variables().size(), kDutyKindCount);
  for (uint32_t kind = 0; kind < kDutyKindCount; ++kind) {
    EXPECT_EQ(std::string(records.Variables()[kind].kind.Text()), DutyMapTypeName(static_cast<DutyKind>(kind)));
  }
  const float away[3] = {1.0f, 0.0f, 0.0f};
  tactics_->SetFleeParameters(1.0f, away, ship_, false);
  tactics_->SetCruiseParameters(1.0f, ship_, 0, DutyFrameTransform::NoPoint().rows, 0.0, GameObjectHandle(), false,
                                false);
  // Gathering passes the changed maps on to the replicated variables and then clears the change
  // bits. Only the two kinds given here are reported, and a second gathering with nothing new
  // reports none.
  tactics_->GatherChangesAsAuthority();
  EXPECT_EQ(records.TakeChanges(),
            (std::vector<uint32_t>{static_cast<uint32_t>(DutyKind::kFlee), static_cast<uint32_t>(DutyKind::kCruise)}));
  EXPECT_EQ(tactics_->Parameters().ChangedMaps(), 0u);
  tactics_->GatherChangesAsAuthority();
  EXPECT_TRUE(records.TakeChanges().empty());
}

TEST_F(TacticSetsTest, AJoiningMachineIsSentOneSetCallPerDutyReadBackFromTheDuties) {
  MakeShip();
  Patrol(2.0f);
  tactics_->SetReactParameters(1.0f, 0.7f, ship_, true);
  tactics_->SetAttackParameters(4.0f, ship_, GameObjectHandle(), 1, false);
  tactics_->SetPlayerControlWeight(1.0f, ship_);
  const std::vector<DutyCall> calls = tactics_->TransferCalls();
  // Four duties were given in the order patrol, react, attack, player control. The calls come in
  // the component's own order, with attack first, so the indexes below do not follow the order of
  // giving.
  ASSERT_EQ(calls.size(), 3u);  // player control is not transferred
  EXPECT_EQ(calls[0].method, DutyMethod::kSetAttack);
  EXPECT_EQ(calls[0].stageOrSlot, 1u);
  EXPECT_FLOAT_EQ(calls[0].weight, 4.0f);
  EXPECT_TRUE(calls[0].disabled);  // its target does not exist: not offered
  EXPECT_EQ(calls[1].method, DutyMethod::kSetPatrol);
  EXPECT_FLOAT_EQ(calls[1].patrol.weight, 2.0f);
  EXPECT_FLOAT_EQ(calls[1].patrol.patrolRadii[1], 500.0f);
  EXPECT_FALSE(calls[1].disabled);
  EXPECT_EQ(calls[2].method, DutyMethod::kSetReact);
  // The value of 0.7 given above is not passed on: a fixed one is sent in its place. Weights and
  // radii, by contrast, are read from the duties.
  EXPECT_FLOAT_EQ(calls[2].reaction, TacticSets::kTransferredReaction);
  // This one is disabled because it was given that way, while the attack above was given as
  // enabled. What is sent is whether the duty is offered at the moment, not the flag of the
  // original call.
  EXPECT_TRUE(calls[2].disabled);
}

}  // namespace tactic_sets_test
