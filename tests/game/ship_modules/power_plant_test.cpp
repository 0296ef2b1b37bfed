/*
 * Checks how a ship's power plant shares the output of its sources among consumer modules in
 * priority order, and how it hands pip commands to a power distributor. Small test components play
 * the ship, the consumers and the distributor's power state, while the plant and the distributor
 * are the real classes. The fixture starts an arena and an object world and builds a ship with a
 * plant; the tests then add sources and modules, call Update by hand and read the outcome from
 * consumer links, source records and posted texts. Source records belong to the test and the plant
 * holds their addresses, so each is removed before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_context.h"
#include "game/ship_modules/power_distributor_module.h"
#include "game/ship_modules/power_plant_component.h"
#include "game/ship_modules/request_power_distribution.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ship_modules/live_objects.h"

namespace power_plant_test {

// The ship's control block, messages and fuel.
class Ship final : public ComponentBase, public IShipControl, public IShipMessages, public IFuelManager {
 public:
  // An owned ship powers every group whatever the capacity, so the flag starts cleared to let the
  // shedding rules show. The one case about owned ships sets it itself.
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
  // Channel and text are joined by one space so that a test compares both at once, as in "2
  // $INFO_Power_OverLimit;".
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  float FuelAmount() const override { return fuel; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 0.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  std::vector<std::string> posted;
  // Above zero by default, because without fuel a plant powers only the modules that draw nothing.
  float fuel = 100.0f;
};

// A consumer module: its data is "<priority> <draw>".
class Consumer final : public ComponentBase, public IPowerConsumer, public IModulePriority {
 public:
  // "1 3.000000" gives priority 1 and draw 3. The number is read into a plain unsigned, as %u
  // demands, and then copied. Null data or text that does not parse leaves the zeros in place.
  Consumer(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    unsigned p = 0;
    if (data != nullptr) std::sscanf(static_cast<const char*>(data), "%u %f", &p, &draw);
    priority = p;
  }
  // As a real consumer does: a module that goes leaves its plant, which
  // would otherwise write to the freed consumer when it goes itself.
  ~Consumer() override {
    if (link.plant != nullptr) link.plant->UnregisterConsumer(GetOwnerHandle());
  }
  // Leaving both here and in the destructor is no double removal: UnregisterConsumer sets
  // link.plant to null, so whichever runs second finds nothing to do.
  void OnDeactivated() override {
    if (link.plant != nullptr) link.plant->UnregisterConsumer(GetOwnerHandle());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerConsumer>(registry, this, clearing);
    RegisterInterface<IModulePriority>(registry, this, clearing);
  }
  float Draw() const override { return draw; }
  float BaseDraw() const override { return draw; }
  // Handed out by reference because the plant keeps its own bookkeeping in the consumer: the plant
  // pointer, the place in its list and the powered flag.
  PowerConsumerLink& Link() override { return link; }
  uint32_t GetPriority() const override { return priority; }
  void SetPriority(uint32_t value) override { priority = value; }
  float draw = 0.0f;
  uint32_t priority = 0;
  PowerConsumerLink link;
};

// The distributor module's power state.
class PowerState final : public ComponentBase, public IModulePowerState {
 public:
  PowerState(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  int32_t State() const override { return state; }
  void SetSwitch(bool on) override { state = on ? kOn : kOff; }
  void Hold() override { state = kHeld; }
  // Starts on, so pip commands get through to the distributor until a test switches the module
  // off.
  int32_t state = kOn;
};

// plant_ and control_ point into the ship built last, and Module, Powered and Order work on that
// ship, so ShipWithPlant has to run before them. A test that loops over cases calls it again in
// each pass and so moves the helpers on to a fresh ship.
class PowerPlantTest : public ::testing::Test, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    // The arena has to be up before anything else, as settings records refer to it by offset. A
    // fatal failure here also keeps the test body from running.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    StartObjects();
  }
  void TearDown() override {
    // The reverse of SetUp: the objects whose settings point into the arena go first, then the
    // blocks, then the arena itself.
    StopObjects();
    ResourceArena* arena = ResourceArena::Get();
    for (void* block : arenaBlocks_) arena->Free(block);
    ResourceArena::Stop();
  }
  // An arena text; answers its offset.
  uint32_t ArenaText(const char* text) {
    ResourceArena* arena = ResourceArena::Get();
    // One byte more for the terminating zero: the settings store only an offset, so the text has
    // to mark its own end.
    void* block = arena->Allocate(std::strlen(text) + 1);
    std::memcpy(block, text, std::strlen(text) + 1);
    arenaBlocks_.push_back(block);
    return arena->OffsetOf(block);
  }
  // The plant's settings record: the channel names, a raise window and a
  // least raise interval.
  std::string Settings(const std::vector<const char*>& names, float window, float interval) {
    ResourceArena* arena = ResourceArena::Get();
    uint32_t list = 0;
    if (!names.empty()) {
      // The list holds four-byte arena offsets, not pointers. Three names make a list of 12 bytes
      // and four blocks in all, each of them noted for TearDown. Without names both the offset and
      // the count stay 0.
      auto* slots = static_cast<uint32_t*>(arena->Allocate(names.size() * 4));
      for (size_t i = 0; i < names.size(); ++i) slots[i] = ArenaText(names[i]);
      arenaBlocks_.push_back(slots);
      list = arena->OffsetOf(slots);
    }
    const uint32_t count = static_cast<uint32_t>(names.size());
    // The fields are copied in at their byte offsets, which asks no alignment of the string's
    // buffer. The record contains zero bytes, so it travels as a std::string with its length and
    // not as C text.
    std::string s(PowerPlantComponent::kSettingsBytes, '\0');
    std::memcpy(&s[PowerPlantComponent::kSettingsChannelNames], &list, 4);
    std::memcpy(&s[PowerPlantComponent::kSettingsChannelCount], &count, 4);
    std::memcpy(&s[PowerPlantComponent::kSettingsRaiseWindow], &window, 4);
    std::memcpy(&s[PowerPlantComponent::kSettingsRaiseInterval], &interval, 4);
    return s;
  }
  GameObjectHandle ShipWithPlant(const std::string& settings = std::string()) {
    ship_ = Live("Ship", {{"Ship", ""}, {PowerPlantComponent::kClassName, settings}});
    // The casts hold because the object made just above carries these two components. The tests
    // need the classes themselves for members such as posted and fuel, which the interfaces do not
    // offer.
    plant_ = static_cast<PowerPlantComponent*>(ship_.GetInterfacePlain<IPowerPlant>());
    control_ = static_cast<Ship*>(ship_.GetInterfacePlain<IShipControl>());
    return ship_;
  }
  // The numbers travel as text: 2.5 becomes "2.500000" and is read back by the Consumer's
  // constructor. A Consumer does not sign up with a plant by itself, so that is done here once the
  // module is live.
  GameObjectHandle Module(uint32_t priority, float draw) {
    const GameObjectHandle module =
        Live("Consumer", {{"Consumer", std::to_string(priority) + " " + std::to_string(draw)}}, ship_);
    plant_->RegisterConsumer(module);
    return module;
  }
  // Meant for handles from Module, whose IPowerConsumer is a Consumer; that is what makes the cast
  // valid.
  static Consumer* ConsumerOf(const GameObjectHandle& module) {
    return static_cast<Consumer*>(module.GetInterfacePlain<IPowerConsumer>());
  }
  // The powered flags of the plant's consumers in its order: "1" powered.
  std::string Powered() const {
    std::string s;
    for (uint32_t i = 0; i < plant_->ConsumerCount(); ++i) {
      s += ConsumerOf(plant_->ConsumerModule(i))->link.powered ? "1" : "0";
    }
    return s;
  }
  // The priorities in the plant's order.
  std::string Order() const {
    std::string s;
    for (uint32_t i = 0; i < plant_->ConsumerCount(); ++i) {
      Consumer* c = ConsumerOf(plant_->ConsumerModule(i));
      // Checked along the way: the place stored in each link has to match the real one after every
      // insertion, removal and move, so each call of Order tests that bookkeeping too.
      EXPECT_EQ(c->link.index, static_cast<int32_t>(i));
      s += std::to_string(c->priority);
    }
    return s;
  }

  // Blocks to free in TearDown. A test that allocates from the arena itself adds its block here.
  std::vector<void*> arenaBlocks_;
  GameObjectHandle ship_;
  // Borrowed from the components of ship_, not owned, and valid only while that ship lives.
  PowerPlantComponent* plant_ = nullptr;
  Ship* control_ = nullptr;
  // As members of the fixture the types exist before SetUp and until after TearDown, so they
  // outlast the objects built from them. Their names are the ones the tests list when they build
  // an object.
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Consumer> consumerType_{"Consumer", 8};
  ComponentType<PowerState> stateType_{"PowerState", 2};
  ComponentType<PowerPlantComponent> plantType_{PowerPlantComponent::kClassName, 2};
  ComponentType<PowerDistributorModule> distributorType_{PowerDistributorModule::kClassName, 2};
};

// Fails when the name or the key is changed without the other.
TEST(PowerPlantClass, TheKeyIsTheHashOfTheClassName) {
  EXPECT_EQ(ClassKeyOf(PowerPlantComponent::kClassName), PowerPlantComponent::kClassKey);
}

// Groups are taken from the lowest priority number up, and a group is powered only if what is left
// is strictly more than its draw. With 7 to share, 4 fits and leaves 3, which is not more than 3,
// so the second group is shed; with 7.5 it leaves 3.5 and both fit. In the third case 2 leaves 5,
// the group of 6 is shed, and the last one goes with it although 1 would still fit.
TEST_F(PowerPlantTest, GroupsThatFitStrictlyArePoweredAndTheFirstThatDoesNotIsShedWithEveryOneBehindIt) {
  struct Fit {
    uint32_t priority;
    float draw;
  };
  struct Case {
    const char* name;
    std::vector<float> sources;  // outputs at efficiency 1
    float fuel;
    bool owned;
    std::vector<Fit> modules;
    // As Powered answers it. The modules of each case are listed in rising priority, so the digits
    // line up with the table.
    const char* powered;
    // The powered draw over the capacity, the same for every source. The owned ship draws 7 from
    // 2, which is 3.5 and is cut to 1.
    float load;
    bool posted;
  } cases[] = {
      {"4 and 3 at capacity 7: the second group is shed",
       {7.0f},
       100.0f,
       false,
       {{0, 4.0f}, {1, 3.0f}},
       "10",
       4.0f / 7.0f,
       true},
      {"4 and 3 at capacity 7.5: both fit",
       {5.0f, 2.5f},
       100.0f,
       false,
       {{0, 4.0f}, {1, 3.0f}},
       "11",
       7.0f / 7.5f,
       false},
      {"a shed group takes every group behind it",
       {7.0f},
       100.0f,
       false,
       {{0, 2.0f}, {1, 6.0f}, {2, 1.0f}},
       "100",
       2.0f / 7.0f,
       true},
      {"a group is one priority: one member too many sheds both",
       {6.0f},
       100.0f,
       false,
       {{0, 1.0f}, {1, 3.0f}, {1, 3.0f}},
       "100",
       1.0f / 6.0f,
       true},
      {"modules that draw nothing stay powered",
       {3.0f},
       100.0f,
       false,
       {{0, 3.0f}, {1, 0.0f}, {1, 1.0f}},
       "010",
       0.0f,
       true},
      {"no sources: load 1, only zero draws powered", {}, 100.0f, false, {{0, 1.0f}, {0, 0.0f}}, "01", 1.0f, true},
      {"no fuel: nothing with a draw is powered", {10.0f}, 0.0f, false, {{0, 1.0f}, {1, 0.0f}}, "01", 0.0f, true},
      {"an owned ship powers every group, load at most 1",
       {2.0f},
       100.0f,
       true,
       {{0, 4.0f}, {1, 3.0f}},
       "11",
       1.0f,
       false},
      {"no consumers", {2.0f}, 100.0f, false, {}, "", 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWithPlant();
    control_->fuel = c.fuel;
    control_->owned = c.owned;
    // Sized once, up front: the plant is given the address of each record, and a vector that grew
    // later would move them.
    std::vector<PowerSourceRecord> sources(c.sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      sources[i].output = c.sources[i];
      plant_->AddSource(&sources[i]);
    }
    for (const Fit& m : c.modules) Module(m.priority, m.draw);
    // The second update has to leave the result as it is and must not post the text again.
    plant_->Update(0.016f);
    plant_->Update(0.016f);
    EXPECT_EQ(Powered(), c.powered);
    for (const PowerSourceRecord& source : sources) EXPECT_FLOAT_EQ(source.load, c.load);
    EXPECT_EQ(control_->posted.size(), c.posted ? 1u : 0u);
    if (c.posted) {
      EXPECT_EQ(control_->posted[0], "2 $INFO_Power_OverLimit;");
    }
    // The records end with this pass of the loop, so the plant has to let go of them first.
    for (PowerSourceRecord& source : sources) plant_->RemoveSource(&source);
  }
}

// The factor changes what may be shared, but the load is still measured against the full output.
// At 0.7 the limit is 7, the first group takes 4 and the load is 4 of 10. At 0.3 the limit of 3
// does not cover the first group, so both are shed and the load is 0.
TEST_F(PowerPlantTest, TheOutputFactorScalesWhatTheConsumersShare) {
  // One source of 10, groups drawing 4 and 3.
  struct Case {
    float factor;
    const char* powered;
    float load;  // of the sources' own 10
    bool posted;
  } cases[] = {
      {1.0f, "11", 0.7f, false}, {0.75f, "11", 0.7f, false},  // 7.5 - 4 > 3
      {0.7f, "10", 0.4f, true},                               // 7 - 4 is not above 3
      {0.3f, "00", 0.0f, true},  {0.0f, "00", 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    ShipWithPlant();
    IPowerPlantOutput* output = ship_.GetInterfacePlain<IPowerPlantOutput>();
    // Both sides have to be the same base pointer for the comparison, which shows that the output
    // interface found on the ship is this plant's own.
    ASSERT_EQ(output, static_cast<IPowerPlantOutput*>(plant_));
    PowerSourceRecord source;
    source.output = 10.0f;
    plant_->AddSource(&source);
    Module(0, 4.0f);
    Module(1, 3.0f);
    output->SetOutputFactor(c.factor);
    plant_->Update(0.016f);
    EXPECT_EQ(Powered(), c.powered);
    EXPECT_FLOAT_EQ(source.load, c.load);
    EXPECT_EQ(control_->posted.size(), c.posted ? 1u : 0u);
    // What the plant reports of its sources is theirs, unscaled.
    EXPECT_FLOAT_EQ(plant_->Capacity(), 10.0f);
    // Back to normal, everything is powered again.
    output->SetOutputFactor(IPowerPlantOutput::kNormalFactor);
    // A single update brings shed groups back: 10 less 4 leaves 6, which is more than 3.
    plant_->Update(0.016f);
    EXPECT_EQ(Powered(), "11");
    plant_->RemoveSource(&source);
  }
}

TEST_F(PowerPlantTest, AnOutputFactorThatIsNoNumberAtOrAboveZeroIsNotTaken) {
  ShipWithPlant();
  PowerSourceRecord source;
  source.output = 10.0f;
  plant_->AddSource(&source);
  Module(0, 4.0f);
  Module(1, 3.0f);
  // Set to something other than the normal factor, so that a refused value can be told from a
  // reset. At 0.5 the limit is 5: the first group takes 4, and the 1 left does not cover 3, hence
  // "10". Zero itself is accepted, as the cases of the previous test show.
  plant_->SetOutputFactor(0.5f);
  for (float bad : {std::nanf(""), -0.5f, INFINITY}) {
    plant_->SetOutputFactor(bad);
    EXPECT_FLOAT_EQ(plant_->OutputFactor(), 0.5f) << bad;
    plant_->Update(0.016f);
    EXPECT_EQ(Powered(), "10") << bad;
  }
  plant_->RemoveSource(&source);
}

// The warned flag is what limits the text: it is set when groups are shed and cleared by an update
// in which everything fits, after which the next overload posts again.
TEST_F(PowerPlantTest, TheOverLimitTextIsPostedOncePerOverload) {
  ShipWithPlant();
  PowerSourceRecord source;
  source.output = 7.0f;
  plant_->AddSource(&source);
  Module(0, 4.0f);
  Module(1, 3.0f);
  for (int i = 0; i < 3; ++i) plant_->Update(0.016f);
  EXPECT_EQ(control_->posted.size(), 1u);
  EXPECT_TRUE(plant_->OverLimitWarned());
  // The plant reads the record at each update, so a change here needs no further call. Now 8 less
  // 4 leaves 4, which is more than 3, and both groups fit.
  source.output = 8.0f;
  plant_->Update(0.016f);
  EXPECT_EQ(Powered(), "11");
  EXPECT_FALSE(plant_->OverLimitWarned());
  source.efficiency = 0.5f;  // capacity 4: the first group is shed too
  plant_->Update(0.016f);
  EXPECT_EQ(Powered(), "00");
  EXPECT_EQ(control_->posted.size(), 2u);
  // Capacity includes the efficiency, 8 times 0.5, while MaxOutput leaves it out. Demand counts
  // shed modules as well, 4 plus 3, although nothing is powered at this point.
  EXPECT_FLOAT_EQ(plant_->Capacity(), 4.0f);
  EXPECT_FLOAT_EQ(plant_->MaxOutput(), 8.0f);
  EXPECT_FLOAT_EQ(plant_->Demand(), 7.0f);
  plant_->RemoveSource(&source);
}

TEST_F(PowerPlantTest, ConsumersAreKeptInPriorityOrderAndUnregisteringFindsTheRightEntry) {
  ShipWithPlant();
  // Registered with priorities 2, 0, 2, 1, the modules end up in the order b, d, a, c.
  const GameObjectHandle a = Module(2, 1.0f);
  const GameObjectHandle b = Module(0, 1.0f);
  const GameObjectHandle c = Module(2, 1.0f);
  const GameObjectHandle d = Module(1, 1.0f);
  EXPECT_EQ(Order(), "0122");
  // Equal priorities keep their order of registration.
  EXPECT_EQ(plant_->ConsumerModule(2), a);
  EXPECT_EQ(plant_->ConsumerModule(3), c);
  EXPECT_EQ(ConsumerOf(b)->link.plant, plant_);

  // A stale place that names another module's entry is not trusted.
  ConsumerOf(a)->link.index = 0;
  // The right place of a is 2. Entry 0 is b, which would be the one to vanish if the stored place
  // alone decided.
  plant_->UnregisterConsumer(a);
  EXPECT_EQ(Order(), "012");
  EXPECT_EQ(plant_->ConsumerModule(0), b);
  EXPECT_EQ(plant_->ConsumerModule(2), c);
  EXPECT_EQ(ConsumerOf(a)->link.plant, nullptr);
  // A module not registered changes nothing, whatever its stored place.
  ConsumerOf(a)->link.index = 1;
  plant_->UnregisterConsumer(a);
  // A null handle is accepted as well and leaves the list alone.
  plant_->UnregisterConsumer(GameObjectHandle());
  EXPECT_EQ(Order(), "012");
  EXPECT_EQ(plant_->ConsumerModule(1), d);
}

// Up adds one, but a module that is already above all others, or at 4, goes back to 0. Down takes
// one off, and from 0 it goes to one above the highest of the others, at most 4: with 1 and 2
// present it becomes 3, with 4 present it stays at 4.
TEST_F(PowerPlantTest, PriorityStepsWrapAndMoveTheModuleToItsNewPlace) {
  struct Case {
    const char* name;
    // The priorities of the other modules, registered before the one that is moved.
    std::vector<uint32_t> others;
    uint32_t priority;
    bool up;
    uint32_t expected;
  } cases[] = {
      {"up by one", {0, 3}, 1, true, 2},
      {"up from above all others wraps to 0", {0, 1}, 2, true, 0},
      {"up from level with the highest", {2}, 2, true, 3},
      {"up from 4 wraps to 0", {4}, 4, true, 0},
      {"down by one", {0}, 3, false, 2},
      {"down from 0 goes one above the highest", {1, 2}, 0, false, 3},
      {"down from 0 stops at 4", {4}, 0, false, 4},
      {"down from 0 alone goes to 1", {}, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShipWithPlant();
    for (uint32_t p : c.others) Module(p, 1.0f);
    const GameObjectHandle module = Module(c.priority, 1.0f);
    if (c.up) {
      plant_->IncrementPriority(module);
    } else {
      plant_->DecrementPriority(module);
    }
    EXPECT_EQ(ConsumerOf(module)->priority, c.expected);
    // The list is sorted again: the module sits behind its equals.
    std::string order = Order();
    // Comparing characters is enough because every priority here is a single digit.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << order;
    // Ends as the place of the last module with the expected priority, which has to be the moved
    // one. With others at 0 and 1, a module going from 2 to 0 gives the order 0, 0, 1 and sits at
    // place 1, behind the older 0.
    uint32_t last = 0;
    for (uint32_t i = 0; i < plant_->ConsumerCount(); ++i) {
      if (ConsumerOf(plant_->ConsumerModule(i))->priority == c.expected) last = i;
    }
    EXPECT_EQ(plant_->ConsumerModule(last), module);
  }
}

TEST_F(PowerPlantTest, ChannelsAreNamedByTheSettingsAndFoundCaseSensitively) {
  ShipWithPlant(Settings({"Weapons", "Engines", "Systems"}, 1.0f, 0.5f));
  EXPECT_EQ(plant_->ChannelCount(), 3u);
  EXPECT_STREQ(plant_->ChannelName(2), "Systems");
  EXPECT_EQ(plant_->ChannelName(3), nullptr);
  EXPECT_EQ(plant_->FindChannel("Engines"), 1);
  EXPECT_EQ(plant_->GetChannelId(IPowerPlant::kEnginesChannel), 1);
  EXPECT_EQ(plant_->FindChannel("engines"), -1);
  EXPECT_EQ(plant_->FindChannel(nullptr), -1);
  // 7 lies beyond the three channels and still comes back unchanged, unlike a failed lookup, which
  // answers -1.
  EXPECT_EQ(plant_->MapChannel(7), 7);

  ShipWithPlant(std::string(8, '\0'));  // too short a record: no channels
  EXPECT_EQ(plant_->ChannelCount(), 0u);
  EXPECT_EQ(plant_->FindChannel("Engines"), -1);
}

TEST_F(PowerPlantTest, PipCommandsReachTheDistributorOnlyWhileItsModuleIsOnAndAreAlwaysCleared) {
  ShipWithPlant(Settings({"Weapons", "Engines", "Systems"}, 2.0f, 0.5f));
  // The test never names this module to the plant: building it with the ship is enough for the
  // plant to know its distributor.
  const GameObjectHandle module =
      Live("Distributor", {{"PowerState", ""}, {PowerDistributorModule::kClassName, ""}}, ship_);
  EXPECT_EQ(plant_->GetDistributorModule(), module);
  IPowerDistributor* distributor = plant_->GetDistributor();
  ASSERT_NE(distributor, nullptr);
  auto* state = static_cast<PowerState*>(module.GetInterfacePlain<IModulePowerState>());
  // Half pips of the three channels, twelve in total, starting at 4/4/4.
  auto pips = [&] {
    return std::to_string(distributor->HalfPips(0)) + "/" + std::to_string(distributor->HalfPips(1)) + "/" +
           std::to_string(distributor->HalfPips(2));
  };
  EXPECT_FALSE(plant_->RecentlyRaised());  // the raise time starts a whole window back

  // A command is a kind and a channel; as the results show, kind 2 raises the channel, 1 lowers it
  // and 0 resets them all. A raise gives two half pips and takes one from each of the others, so
  // two of them lead from 4/4/4 over 3/6/3 to 2/8/2.
  control_->powerCommands.Append({2, 1});
  control_->powerCommands.Append({7, 1});  // an unknown kind is skipped
  control_->powerCommands.Append({2, 1});
  plant_->Update(0.1f);
  EXPECT_EQ(pips(), "2/8/2");
  EXPECT_EQ(control_->powerCommands.Count(), 0u);

  control_->powerCommands.Append({1, 1});
  plant_->Update(0.1f);
  EXPECT_EQ(pips(), "3/6/3");
  control_->powerCommands.Append({0, -1});
  plant_->Update(0.1f);
  EXPECT_EQ(pips(), "4/4/4");

  // While the module is off a command is dropped, not kept for later: the pips stay as they are
  // and the list is empty after the update.
  state->state = IModulePowerState::kOff;
  control_->powerCommands.Append({2, 0});
  plant_->Update(0.1f);
  EXPECT_EQ(pips(), "4/4/4");
  EXPECT_EQ(control_->powerCommands.Count(), 0u);

  plant_->ClearDistributorModule(module);
  EXPECT_EQ(plant_->GetDistributor(), nullptr);
}

// The distributor is looked up through the module the plant names now:
// a swap, a swap back and the module's end each take effect at once.
TEST_F(PowerPlantTest, PipCommandsFollowTheDistributorModuleAcrossSwapsAndItsEnd) {
  ShipWithPlant(Settings({"Weapons", "Engines", "Systems"}, 2.0f, 0.5f));
  const GameObjectHandle first =
      Live("Distributor", {{"PowerState", ""}, {PowerDistributorModule::kClassName, ""}}, ship_);
  ASSERT_NE(plant_->GetDistributor(), nullptr);
  // The module that came last takes over without any call from the test.
  const GameObjectHandle second =
      Live("Distributor", {{"PowerState", ""}, {PowerDistributorModule::kClassName, ""}}, ship_);
  ASSERT_EQ(plant_->GetDistributorModule(), second);
  auto pips = [](const GameObjectHandle& module) {
    const auto* d = module.GetInterfacePlain<IPowerDistributor>();
    return std::to_string(d->HalfPips(0)) + "/" + std::to_string(d->HalfPips(1)) + "/" + std::to_string(d->HalfPips(2));
  };
  // Each step raises one channel of the current module, and the two texts give both modules' pips
  // afterwards, so a command that reached the wrong one would show. In the last step 3/6/3 with
  // channel 0 raised becomes 5/5/2.
  const struct {
    const char* what;
    GameObjectHandle current;
    int32_t channel;
    const char* first;
    const char* second;
  } steps[] = {
      {"the newest", second, 1, "4/4/4", "3/6/3"},
      {"swapped back", first, 2, "3/3/6", "3/6/3"},
      {"swapped again", second, 0, "3/3/6", "5/5/2"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    plant_->SetDistributorModule(step.current);
    EXPECT_EQ(plant_->GetDistributor(), step.current.GetInterfacePlain<IPowerDistributor>());
    control_->powerCommands.Append({2, step.channel});
    plant_->Update(0.1f);
    EXPECT_EQ(pips(first), step.first);
    EXPECT_EQ(pips(second), step.second);
  }
  // The current module goes: no distributor, commands are dropped.
  GameObject::FromHandle(second)->Kill(0);
  // The end of an object is worked through in system passes, so some have to run before the plant
  // is asked again.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  // The plant does not fall back to the first module, although that one still lives; its unchanged
  // pips below confirm it.
  EXPECT_EQ(plant_->GetDistributor(), nullptr);
  EXPECT_EQ(plant_->LiveDistributor(), nullptr);
  control_->powerCommands.Append({2, 1});
  plant_->Update(0.1f);
  EXPECT_EQ(control_->powerCommands.Count(), 0u);
  EXPECT_EQ(pips(first), "3/3/6");
}

// A rise is judged against the level seen at the previous look, so a dip counts only if an update
// with a step above zero falls between it and the next rise. The first look merely takes the level
// it compares with.
TEST_F(PowerPlantTest, TheRaiseTimeMovesOnlyWhenChannelOneRisesAndTheIntervalHasPassed) {
  ShipWithPlant(Settings({"Weapons", "Engines", "Systems"}, 2.0f, 0.5f));
  Live("Distributor", {{"PowerState", ""}, {PowerDistributorModule::kClassName, ""}}, ship_);
  IPowerDistributor* distributor = plant_->GetDistributor();
  ASSERT_NE(distributor, nullptr);
  plant_->Update(0.1f);  // clock 0.1: the first look at channel 1
  EXPECT_FALSE(plant_->RecentlyRaised());
  distributor->PipUp(1);
  plant_->Update(0.1f);  // 0.2: raised
  EXPECT_TRUE(plant_->RecentlyRaised());
  // A zero step does not look, so the dip between is not seen.
  distributor->PipDown(1);
  plant_->Update(0.0f);
  distributor->PipUp(1);
  plant_->Update(1.0f);  // 1.2: no rise seen
  EXPECT_TRUE(plant_->RecentlyRaised());
  plant_->Update(1.05f);  // 2.25: the window of 2 has passed since 0.2
  EXPECT_FALSE(plant_->RecentlyRaised());
  // A rise within the least interval of the last raise is not recorded.
  distributor->PipDown(1);
  // This update lets the plant see the lower level; without it the next PipUp would bring back the
  // level it already knew and count as no rise.
  plant_->Update(0.1f);
  distributor->PipUp(1);
  plant_->Update(0.1f);  // 2.45: raised
  EXPECT_TRUE(plant_->RecentlyRaised());
  distributor->PipDown(1);
  plant_->Update(0.1f);
  distributor->PipUp(1);
  plant_->Update(0.1f);  // 2.65: within 0.5 of 2.45, not recorded
  // The moment is chosen so that the two possible raise times give different answers: had the rise
  // at 2.65 been recorded, it would still be recent here.
  plant_->Update(1.9f);  // 4.55: 2.1 after 2.45 (1.9 after 2.65)
  EXPECT_FALSE(plant_->RecentlyRaised());
}

// The object an activity runs on: it finds the plant, or nothing.
class PlantOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The pointer leaves as void*, so it has to be an IPowerPlant* exactly, since another base of
  // the plant may lie at another address. The using declaration keeps the base's overloads
  // visible, which this override would otherwise hide.
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IPowerPlant>() ? static_cast<IPowerPlant*>(plant) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  IPowerPlant* plant = nullptr;
};

TEST_F(PowerPlantTest, ADistributionRequestRulesThePipsWhileItRunsAndTheLastValueOfAChannelCounts) {
  ShipWithPlant();
  PlantOwner owner;
  // Without a plant it waits for one.
  {
    const uint32_t block[] = {RequestPowerDistribution::kClassKey, 0, 0, 0};
    RequestPowerDistribution request(&owner, block, 10);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(request.IsReadyToStart(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for interface IPowerPlant that isn't bound"),
              std::string::npos)
        << reporter.Text().Text();
  }
  owner.plant = plant_;
  // The block in the arena, its table inside it: channel 1 twice (the
  // last, 8, counts) and a channel the distributor does not have.
  ResourceArena* arena = ResourceArena::Get();
  // Ten words: four of header, then three pairs of channel and value. The header holds the table's
  // arena offset, which is known only after the allocation, so the words are put together
  // afterwards and copied in.
  auto* block = static_cast<uint32_t*>(arena->Allocate(10 * 4));
  arenaBlocks_.push_back(block);
  const uint32_t words[10] = {RequestPowerDistribution::kClassKey, 3, arena->OffsetOf(block + 4), 3, 1, 2, 1, 8, 5, 1};
  std::memcpy(block, words, sizeof(words));
  RequestPowerDistribution request(&owner, block, 10);
  ReadinessReporter waiting;
  EXPECT_FALSE(request.IsReadyToStart(waiting));  // no distributor yet
  const GameObjectHandle module =
      Live("Distributor", {{"PowerState", ""}, {PowerDistributorModule::kClassName, ""}}, ship_);
  auto* distributor = static_cast<PowerDistributorModule*>(plant_->GetDistributor());
  ASSERT_NE(distributor, nullptr);
  ReadinessReporter ready;
  EXPECT_TRUE(request.IsReadyToStart(ready));
  EXPECT_FALSE(request.IsBlocking());
  request.StartAll();
  EXPECT_TRUE(request.HoldsRequest());
  // A step of zero is enough to apply the request. Channel 1 takes 8 of the twelve half pips, and
  // the 4 left are split evenly between the other two.
  distributor->Update(0.0f);
  EXPECT_EQ(distributor->HalfPips(0), 2u);
  EXPECT_EQ(distributor->HalfPips(1), 8u);
  EXPECT_EQ(distributor->HalfPips(2), 2u);
  request.StopAll();
  EXPECT_EQ(distributor->RequestCount(), 0u);
  // With the request gone the pips stay where it left them, but they answer to PipDown again: 8
  // becomes 6.
  distributor->PipDown(1);
  distributor->Update(0.0f);
  EXPECT_EQ(distributor->HalfPips(1), 6u);

  // A table that leaves the block is read as empty: the twelve are shared.
  const uint32_t bad[] = {RequestPowerDistribution::kClassKey, 0, arena->OffsetOf(block + 4), 1000};
  RequestPowerDistribution outside(&owner, bad, 4);
  // Even with an empty table the request takes effect: no channel has a value of its own, so each
  // gets 4, and channel 1 moves off the 6 left from before.
  outside.StartAll();
  distributor->Update(0.0f);
  EXPECT_EQ(distributor->HalfPips(1), 4u);
  outside.StopAll();
}

}  // namespace power_plant_test
