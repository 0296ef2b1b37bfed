// The ship's heat model on live ships: the capacity from the ship record
// (also when the ship takes its item late) or 100,000, the start at 0.4 of
// it, ambient heat inside a station up to the ceiling, the modifier chain,
// the absorbers, the setters and listener lists, the
// urgency, a settings record too short to ready and a replicated heat that
// is not finite.
#include "game/cockpit/ship_heat_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/message_dispatcher.h"
#include "game/cockpit/heat_activities.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_component_state.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_heat_test {
namespace {

// A ship item whose ship record holds three floats (the capacity third).
class HeatItem {
 public:
  // Lays out a ship item by hand in the resource arena: a zeroed root block of 23 words and a
  // separate block of three floats. The root refers to the floats by arena offset, the entry notes
  // that they are 3 words long, and the definition reference reaches the root through the scope.
  explicit HeatItem(float capacity) : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<float*>(arena->Allocate(4 * 3));
    std::memset(root_, 0, 4 * 23);
    record_[0] = 1.0f;
    record_[1] = 2.0f;
    record_[2] = capacity;
    // The word holds an offset into the arena, not a pointer, so both blocks must come from the
    // same arena. The other 22 words stay 0 from the memset.
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = 3;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "HeatTestShip";
    entry_.key = ItemKeyOfName("HeatTestShip");
    entry_.definition = ResourceRef(oStringA("HeatTestShip:item"), scope_);
  }
  ~HeatItem() {
    // The reference into the scope is dropped first, then the scope itself, and only then the
    // blocks that the scope's entry points at.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  // A copy would release the scope and free both arena blocks a second time.
  HeatItem(const HeatItem&) = delete;
  HeatItem& operator=(const HeatItem&) = delete;
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    // The name and the two numbers are ignored: whatever is looked up in this scope, the answer is
    // the one entry that holds the root block.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  float* record_ = nullptr;
  ItemEntry entry_;
};

// The ship's item and whether it sits inside its station's volume.
class Hull final : public ComponentBase, public ISpaceShip, public IShipDocking {
 public:
  static constexpr const char* kClassName = "HeatTestHull";
  // These switches are static because the prototype constructs the hull and a test cannot pass it
  // arguments. They must be set before MakeShip, and the fixture's TearDown puts them back.
  static inline const HeatItem* gItem = nullptr;
  static inline bool gWithShip = true;
  // The ship takes its item only in its first phase, which waits one poll
  // (as a ship waits for its rig).
  static inline bool gLateItem = false;
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // With gLateItem set, the first poll fails and leaves hasItem_ false, and the second gets
  // through since polls_ is then 1. Without it the && stops before polls_ is touched, so the first
  // poll already succeeds.
  bool ReadinessPhase1(ReadinessReporter& reporter) override {
    if (gLateItem && polls_++ == 0) return reporter.AppendFormat("Waiting for the kinematic rig");
    hasItem_ = true;
    return true;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Leaving this interface out makes a ship object without ISpaceShip, while the docking
    // interface is still there for the heat model to find.
    if (gWithShip) RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override {
    // A hull that is not late hands out its item even before its first phase has run. A late one
    // answers with an empty handle until then, so a reader that asks too early sees no item.
    return gItem != nullptr && (hasItem_ || !gLateItem) ? gItem->Handle() : ItemHandle();
  }
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return inside; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool inside = false;

 private:
  int polls_ = 0;
  bool hasItem_ = false;
};

// Takes up to its rate of heat a second, and records what it was offered
// and what it had taken when offered.
class Absorber final : public IHeatAbsorber {
 public:
  explicit Absorber(float rate) : rate_(rate) {}
  float CurrentCapacity() const override { return rate_; }
  float Capacity() const override { return rate_; }
  // Takes what is still open in this step and returns the rest. At a rate of 1000 and a step of
  // 0.1 with nothing taken yet, 100 is open, so an offer of 400 returns 300. It only ever adds to
  // taken, so setting that back to 0 between updates is up to the caller.
  float AbsorbHeat(float heat, float dt) override {
    offered.push_back(heat);
    takenBefore.push_back(taken);
    const float open = rate_ * dt - taken;
    const float take = heat < open ? heat : open;
    taken += take;
    // The overdraw lowers only the answer, not taken, so the result can fall below zero although
    // no more heat was really absorbed.
    return heat - take - overdraw;
  }
  std::vector<float> offered, takenBefore;
  // Answers this much less than is left (a misbehaving absorber).
  float overdraw = 0.0f;

 private:
  float rate_;
};

// Answers a fixed heat and records what it was given.
class Modifier final : public ShipHeatModifier {
 public:
  explicit Modifier(float add) : add_(add) {}
  // Adds its amount whatever the step length, and does not hold the result at zero. A floor seen
  // in a test therefore comes from the heat model.
  float Modify(float heat, float dt) override {
    seen.push_back(heat);
    (void)dt;
    return heat + add_;
  }
  std::vector<float> seen;

 private:
  float add_;
};

// Ships built here carry a Hull, which supplies the item and the station flag, and the heat
// component under test. Time moves only when a test calls Frame.
class ShipHeat : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    // The hub is registered by address in the global registry before a ship is made, so the tests
    // can drive its subscribers themselves.
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
  }
  // The world is taken down while the cockpit module is still started. The hull's switches are
  // static and outlive the fixture, so without the reset one test's item or late flag would leak
  // into the next.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    Hull::gItem = nullptr;
    Hull::gWithShip = true;
    Hull::gLateItem = false;
  }
  // The hull is added by class name, the heat component by key with its raw settings bytes. The
  // checks are EXPECT because an ASSERT cannot be used in a function that returns a value.
  GameObjectHandle MakeShip(const void* settings, uint32_t bytes) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(ShipHeatComponent::kClassKey, settings, bytes));
    return MakeLive(prototype);
  }
  GameObjectHandle MakeShip(const ShipHeatSettings& settings) { return MakeShip(&settings, sizeof settings); }
  // One frame is the object system's pass followed by phase hub A, both given the same step. Hub
  // subscribers receive the step by pointer.
  void Frame(float dt) {
    system_->RunPass(dt);
    hubA_.Run(&dt);
  }

  ComponentType<Hull> hullType_{Hull::kClassName, 4};
  SubscriberHub hubA_;
};

TEST_F(ShipHeat, TheCapacityComesFromTheShipRecordOrIs100000AndTheHeatStartsAtFourTenths) {
  struct Case {
    const char* what;
    bool withShip;
    bool withItem;
    float recordCapacity;
    float capacity;
  };
  const Case cases[] = {
      {"the record's third float", true, true, 250.0f, 250.0f},
      {"no ship item", true, false, 0.0f, 100000.0f},
      {"no ship interface", false, true, 250.0f, 100000.0f},
      {"a capacity of 0 cannot hold heat", true, true, 0.0f, 100000.0f},
      {"nor a negative one", true, true, -5.0f, 100000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeatItem item(c.recordCapacity);
    // The item and the interface switch are set before the ship is made, because the capacity is
    // settled while the ship readies.
    Hull::gItem = c.withItem ? &item : nullptr;
    Hull::gWithShip = c.withShip;
    GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
    ASSERT_TRUE(ship.IsLive());
    const ShipHeatState* state = ship.GetInterface<ShipHeatState>();
    ASSERT_NE(state, nullptr);
    // The capacity is compared exactly, since it should be the record's float unchanged. The heat
    // is a product with 0.4, so it gets a tolerance: 100 for a capacity of 250, 40000 for the
    // fallback.
    EXPECT_EQ(state->GetHeatCapacity(), c.capacity);
    EXPECT_FLOAT_EQ(state->GetHeat(), 0.4f * c.capacity);
    EXPECT_FLOAT_EQ(state->GetHeatLevel(), 0.4f);
    // The ship must be gone before the loop body ends, because the item's destructor then frees
    // the records the ship's item handle leads to.
    ship.KillObject(0);
    PassUntil([&] { return !ship.IsLive(); });
  }
  // The report is a static of the class, not of one ship, so it can still be read after the ships
  // have been killed.
  EXPECT_TRUE(ShipHeatComponent::ZeroCapacityReported());
}

// The hull answers with an empty handle until its second poll. A heat model that settled its
// capacity on an early look would end at 100000 and 40000 here instead of 200 and 0.4 * 200 = 80.
TEST_F(ShipHeat, TheCapacityIsTheShipRecordsWhenTheShipTakesItsItemLate) {
  HeatItem item(200.0f);
  Hull::gItem = &item;
  Hull::gLateItem = true;
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
  ASSERT_TRUE(ship.IsLive());
  const ShipHeatState* state = ship.GetInterface<ShipHeatState>();
  EXPECT_EQ(state->GetHeatCapacity(), 200.0f);
  EXPECT_FLOAT_EQ(state->GetHeat(), 80.0f);
}

TEST_F(ShipHeat, AbsorbersTakeTheHeatInTheOrderAddedAndStartEachUpdateAfresh) {
  HeatItem item(1000.0f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
  ShipHeatControl* control = ship.GetInterface<ShipHeatControl>();
  const ShipHeatState* state = ship.GetInterface<ShipHeatState>();
  Absorber radiators(1000.0f);
  Absorber sink(3000.0f);
  EXPECT_TRUE(control->AddAbsorber(&radiators));
  EXPECT_TRUE(control->AddAbsorber(&sink));
  // 400 heat: the radiators take their 100 of the step, the sink the next
  // 300 of what is left.
  Frame(0.1f);
  EXPECT_EQ(radiators.offered, std::vector<float>{400.0f});
  EXPECT_EQ(sink.offered, std::vector<float>{300.0f});
  EXPECT_FLOAT_EQ(state->GetHeat(), 0.0f);
  // AbsorbHeat left 100 and 300 in these, so zeros after the frame show that the heat model clears
  // them.
  EXPECT_EQ(radiators.taken, 0.0f);
  EXPECT_EQ(sink.taken, 0.0f);
  // The next update starts afresh: the radiators take a full 100 again.
  control->SetHeatValue(150.0f);
  Frame(0.1f);
  // Had the 100 from the first frame still counted, nothing would be open and the sink would be
  // offered 150 rather than 50.
  EXPECT_EQ(radiators.takenBefore.back(), 0.0f);
  EXPECT_EQ(sink.offered.back(), 50.0f);
  // An absorber that answers below nothing leaves 0 for the next.
  control->SetHeatValue(150.0f);
  radiators.overdraw = 500.0f;
  Frame(0.1f);
  // The radiators answer 150 - 100 - 500 = -450. Passed on as it is, that would make the sink take
  // a negative amount and the heat would end below zero.
  EXPECT_EQ(sink.offered.back(), 0.0f);
  EXPECT_EQ(state->GetHeat(), 0.0f);
  // Removed, it is offered nothing more; null is not kept.
  EXPECT_TRUE(control->RemoveAbsorber(&radiators));
  EXPECT_FALSE(control->AddAbsorber(nullptr));
  control->SetHeatValue(500.0f);
  Frame(0.1f);
  // The three offers are those of the frames before the removal; the fourth frame adds none.
  EXPECT_EQ(radiators.offered.size(), 3u);
  EXPECT_EQ(sink.offered.back(), 500.0f);
  // The sink alone takes 3000 * 0.1 = 300 of the 500.
  EXPECT_FLOAT_EQ(state->GetHeat(), 200.0f);
  // The sink is a local of this test, so it is taken off the list before the body ends.
  EXPECT_TRUE(control->RemoveAbsorber(&sink));
}

TEST_F(ShipHeat, AHeatSetBeforeTheShipReadiesIsKept) {
  HeatItem item(500.0f);
  Hull::gItem = &item;
  ObjectPrototype& prototype = NewPrototype("Ship");
  ASSERT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName)));
  const ShipHeatSettings settings{0, 0.0f, 0.0f};
  ASSERT_TRUE(prototype.AddComponentByKey(ShipHeatComponent::kClassKey, &settings, sizeof settings));
  // The ship is created but not sent live, unlike in MakeShip, which leaves a gap in which the
  // heat can be set before readiness runs.
  GameObjectHandle ship = Create(prototype);
  objects_.push_back(ship);
  ShipHeatControl* control = ship.GetInterfacePlain<ShipHeatControl>();
  ASSERT_NE(control, nullptr);
  control->SetHeatValue(123.0f);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); });
  const ShipHeatState* state = ship.GetInterface<ShipHeatState>();
  EXPECT_EQ(state->GetHeatCapacity(), 500.0f);
  // Readying would otherwise have started the heat at 0.4 * 500 = 200. The capacity is still
  // filled in from the record.
  EXPECT_EQ(state->GetHeat(), 123.0f);
  // The level setter: 1 is exactly the capacity.
  control->SetHeatLevel(1.0f);
  EXPECT_EQ(state->GetHeat(), 500.0f);
  // A negative amount cools. The source can be given as a plain literal or as an oStringA, and 500
  // - 20 + 5 leaves 485.
  control->AddHeat(-20.0f, "Vent");
  control->AddHeat(5.0f, oStringA("Laser"));
  EXPECT_EQ(state->GetHeat(), 485.0f);
}

TEST_F(ShipHeat, AmbientHeatInsideAStationStopsAtTheCeiling) {
  HeatItem item(1000.0f);
  Hull::gItem = &item;
  // 400 at first; 100 a second up to 450.
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 100.0f, 450.0f});
  // The concrete hull is needed because the station flag is a plain member that the docking
  // interface only reads.
  Hull* hull = ComponentOf<Hull>(ship);
  const ShipHeatState* state = ship.GetInterface<ShipHeatState>();
  ASSERT_FLOAT_EQ(state->GetHeat(), 400.0f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(state->GetHeat(), 400.0f);  // outside
  hull->inside = true;
  // Each frame adds 100 * 0.25 = 25. The second one lands exactly on 450, which is no longer below
  // the ceiling, so the third adds nothing.
  const float expected[] = {425.0f, 450.0f, 450.0f};
  for (float heat : expected) {
    Frame(0.25f);
    EXPECT_FLOAT_EQ(state->GetHeat(), heat);
  }
  // Added only while the ceiling is strictly above the heat: at 450 - a
  // little one more step overshoots once.
  ship.GetInterface<ShipHeatControl>()->SetHeatValue(449.0f);
  Frame(0.25f);
  // 449 is below 450, so the whole 25 is added and the result is not cut back to the ceiling. The
  // next frame neither adds nor pulls the heat down.
  EXPECT_FLOAT_EQ(state->GetHeat(), 474.0f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(state->GetHeat(), 474.0f);
}

TEST_F(ShipHeat, TheModifiersChainInOrderNeverBelowZeroAndHaveTheirWordCleared) {
  HeatItem item(1000.0f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
  ShipHeatControl* control = ship.GetInterface<ShipHeatControl>();
  const ShipHeatState* state = ship.GetInterface<ShipHeatState>();
  Modifier cool(-500.0f);
  Modifier warm(30.0f);
  // A non-zero start value, so that the 0 found after the frame must have been written by the heat
  // model.
  cool.word = 7;
  EXPECT_TRUE(control->AddHeatModifier(&cool));
  EXPECT_TRUE(control->AddHeatModifier(&warm));
  Frame(0.1f);
  // 400 - 500 is held at 0 before the next modifier sees it.
  ASSERT_EQ(warm.seen.size(), 1u);
  EXPECT_EQ(warm.seen[0], 0.0f);
  EXPECT_EQ(state->GetHeat(), 30.0f);
  EXPECT_EQ(cool.word, 0u);
  // Removed: every occurrence, the rest in order.
  EXPECT_TRUE(control->AddHeatModifier(&cool));
  // The list is now cool, warm, cool, and one call has to drop both. A leftover cool would show
  // below: the heat would be 30 or 0 instead of 30 + 30 = 60, and cool would have been called a
  // second time.
  EXPECT_TRUE(control->RemoveHeatModifier(&cool));
  Frame(0.1f);
  EXPECT_EQ(state->GetHeat(), 60.0f);
  EXPECT_EQ(cool.seen.size(), 1u);
  // A chain that ends below zero leaves 0.
  EXPECT_TRUE(control->AddHeatModifier(&cool));
  // The order is now warm, then cool: 60 + 30 - 500 is below zero with no later modifier to hold
  // it, so the floor must apply after the last one too.
  Frame(0.1f);
  EXPECT_EQ(state->GetHeat(), 0.0f);
}

TEST_F(ShipHeat, TheListenerListsAreKeptApart) {
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
  ShipHeatControl* control = ship.GetInterface<ShipHeatControl>();
  auto* heat = ComponentOf<ShipHeatComponent>(ship);
  // Made-up addresses serve because the lists are only asked to keep and compare them. Calling
  // through one would crash, so this test runs no Frame.
  auto* a = reinterpret_cast<ShipHeatListener*>(0x10);
  auto* b = reinterpret_cast<ShipHeatListener*>(0x20);
  EXPECT_TRUE(control->AddHeatListener(a));
  EXPECT_TRUE(control->AddHeatListener(b));
  EXPECT_TRUE(control->AddHeatListener(a));
  EXPECT_TRUE(control->AddSecondHeatListener(a));
  EXPECT_TRUE(control->RemoveHeatListener(a));
  // The first list held a, b, a; removing a takes both occurrences and leaves b. The second list
  // still has its own a.
  EXPECT_EQ(heat->ListenerCount(), 1u);
  EXPECT_EQ(heat->SecondListenerCount(), 1u);
  // Removing a listener that is not in the list still answers true, so the result does not tell
  // whether anything was removed.
  EXPECT_TRUE(control->RemoveSecondHeatListener(b));  // not there: nothing
  EXPECT_EQ(heat->SecondListenerCount(), 1u);
}

TEST_F(ShipHeat, TheHeatsChangeMakesTheShipsStateUrgent) {
  HeatItem item(1000.0f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
  ShipHeatControl* control = ship.GetInterface<ShipHeatControl>();
  oNetObject* object = ship.GetObject();
  ASSERT_NE(object, nullptr);
  Modifier warm(100.0f);
  control->AddHeatModifier(&warm);
  // Only the difference is checked, since the object's other variables may already contribute to
  // the sum.
  const float before = object->UrgencySum();
  Frame(0.1f);
  // 100 of 1000.
  EXPECT_NEAR(object->UrgencySum() - before, 0.1f, 1e-6f);
}

TEST_F(ShipHeat, ASettingsRecordTooShortKeepsTheShipFromReadying) {
  // Eight bytes, fewer than the settings record takes. Adding the component still succeeds below,
  // so the refusal has to come while the ship readies.
  const uint32_t shortRecord[2] = {0, 0};
  ObjectPrototype& prototype = NewPrototype("Ship");
  ASSERT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName)));
  ASSERT_TRUE(prototype.AddComponentByKey(ShipHeatComponent::kClassKey, shortRecord, sizeof shortRecord));
  GameObjectHandle ship = Create(prototype);
  objects_.push_back(ship);
  GameObject::FromHandle(ship)->GoLive();
  // The wait is bounded at 10 because the condition is expected to stay false.
  PassUntil([&] { return ship.IsLive(); }, 10);
  EXPECT_FALSE(ship.IsLive());
}

TEST_F(ShipHeat, AReplicatedHeatThatIsNotFiniteIsNotTaken) {
  HeatItem item(1000.0f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(ShipHeatSettings{0, 0.0f, 0.0f});
  auto* heat = ComponentOf<ShipHeatComponent>(ship);
  // The second round also shows that the value fallen back to survived the first: after NaN and
  // again after infinity the heat is the starting 400.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    heat->SetHeatValue(bad);  // as a peer's value lands in the member
    heat->OnVariablesReceived();
    EXPECT_EQ(heat->GetHeat(), 400.0f);
  }
  heat->SetHeatValue(650.0f);
  heat->OnVariablesReceived();
  EXPECT_EQ(heat->GetHeat(), 650.0f);
}

// The cockpit's mix reads the ship's heat as its component state: the level
// held to 0 to 1, and only once the capacity is known.
TEST_F(ShipHeat, TheShipsComponentStateIsTheHeatLevelHeldToOneOnceTheCapacityIsKnown) {
  ShipHeatSettings settings{0, 0.0f, 0.0f};
  {
    // Built without an owner and never readied, so it has no capacity yet. The fraction must be 0
    // here rather than the result of a division by an unknown capacity.
    ShipHeatComponent unready(nullptr, &settings);
    EXPECT_FALSE(static_cast<const IShipComponentState&>(unready).IsValid());
    EXPECT_EQ(static_cast<const IShipComponentState&>(unready).GetFraction(), 0.0f);
  }
  HeatItem item(1000.0f);
  Hull::gItem = &item;
  GameObjectHandle ship = MakeShip(settings);
  ASSERT_TRUE(ship.IsLive());
  const IShipComponentState* state = ship.GetInterface<IShipComponentState>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->IsValid());
  auto* heat = ComponentOf<ShipHeatComponent>(ship);
  struct Case {
    float heat;
    float fraction;
  };
  const Case cases[] = {
      {400.0f, 0.4f},
      {0.0f, 0.0f},
      {999.0f, 0.999f},
      {1000.0f, 1.0f},
      {1500.0f, 1.0f},  // overheating
      {std::numeric_limits<float>::infinity(), 1.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heat);
    // No Frame runs between the setter and the check, so the raw value, infinity and NaN included,
    // reaches GetFraction. NaN compares false with everything, so a plain clamp need not catch it;
    // the expected answer is 0.
    heat->SetHeatValue(c.heat);
    EXPECT_FLOAT_EQ(state->GetFraction(), c.fraction);
    // Validity hangs on the capacity, so it holds even while the heat itself is not finite.
    EXPECT_TRUE(state->IsValid());
  }
}

// A plain TEST without the ship world: starting the module is enough to register the factories,
// and the activities are created without an owner.
TEST(ShipHeatRegistration, TheModuleRegistersTheHeatActivitiesBesideTheHeatModelAndRemovesThem) {
  struct Case {
    uint32_t key;
    const char* name;
  };
  const Case cases[] = {{0x3B9E4016u, "HeatPointLightActivity"},
                        {0xB61443B2u, "HeatSpotLightActivity"},
                        {0x534D6AA3u, "HeatDriveKinematicActivity"}};
  ShipCockpitModule::StartUp();
  for (const Case& c : cases) {
    ActivityFactory* factory = FindActivityFactory(c.key);
    ASSERT_NE(factory, nullptr) << c.name;
    // The smallest block used here is a single word holding the activity's own key, with the
    // length given in words.
    const uint32_t block[1] = {c.key};
    Activity* activity = factory->Create(nullptr, block, 1);
    ASSERT_NE(activity, nullptr) << c.name;
    EXPECT_STREQ(activity->TypeName(), c.name);
    activity->Destroy();
  }
  ShipCockpitModule::ShutDown();
  // The lookup is repeated after the shutdown, since a factory left registered would outlast the
  // module that added it.
  for (const Case& c : cases) EXPECT_EQ(FindActivityFactory(c.key), nullptr) << c.name;
}

}  // namespace
}  // namespace ship_heat_test
