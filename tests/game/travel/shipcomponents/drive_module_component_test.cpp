// The drive module on a module object under a ship: its running cost and
// heat each frame, its start and stop with the contribution registry, and
// the performance factors its curves give at the module's level.
#include "game/travel/shipcomponents/drive_module_component.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/items/flight_characteristics.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The ship: its drive, defence system, supercruise state, contribution
// registry and the level the module's curves follow.
class ShipParts final : public ComponentBase,
                        public IDriveProperties,
                        public IDefenceSystem,
                        public ISupercruise,
                        public IModuleContributionRegistry,
                        public IModuleLevel {
 public:
  ShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IModuleContributionRegistry>(registry, this, clearing);
    // The flag is read here, while the object's interfaces are being registered, so changing it
    // later does not give an existing ship a level source or take one away.
    if (withLevel) RegisterInterface<IModuleLevel>(registry, this, clearing);
  }

  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return speed; }
  float GetSpeedProportion() const override { return output; }
  float GetSignedSpeedProportion() const override { return output; }
  float GetDemandedSpeedProportion() const override { return throttle; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Splat(1.0f); }
  int32_t GetBoostState() const override { return 0; }
  void SetDriveModule(const GameObjectHandle& module) override { driveModule = module; }

  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  // Calls are kept in order and with amounts of 0 included, because the frame test checks the
  // number of calls and expects source 0 first, then source 2.
  void AddHeat(float amount, int32_t source) override { heat.emplace_back(amount, source); }

  bool IsSupercruising() const override { return cruising; }

  void AddContribution(IModuleContribution* part) override { parts.push_back(part); }
  // Takes out the first match and returns at once, since erase invalidates the iterator the loop
  // would go on with. A part that never signed in is passed over.
  void RemoveContribution(IModuleContribution* part) override {
    for (auto it = parts.begin(); it != parts.end(); ++it) {
      if (*it == part) {
        parts.erase(it);
        return;
      }
    }
  }

  float GetLevel() const override { return level; }

  // Static because the object system builds the part from an owner and a data block alone, which
  // leaves a test no instance to set up before the interfaces are registered.
  static inline bool withLevel = true;
  // Plain values the getters hand back at the moment of the call, so a test can change them
  // between frames without building a new ship. Speed is in metres per second: 30000 over one
  // second counts as 30 km.
  float speed = 0.0f, output = 0.0f, throttle = 0.0f, level = 0.0f;
  bool cruising = false;
  GameObjectHandle driveModule;
  std::vector<std::pair<float, int32_t>> heat;
  std::vector<IModuleContribution*> parts;
};

// The module object's own parts: its item's drive values and the sink of
// its running cost.
class ModuleParts final : public ComponentBase, public IModule, public IRunningCostSink {
 public:
  ModuleParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IRunningCostSink>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  // Copies the values as they stand at the call, which lets a test fill them in after the module
  // is live. When isDrive is false, *out is left untouched and only the result tells the caller.
  bool GetDriveItemValues(DriveModuleItemValues* out) const override {
    if (!isDrive) return false;
    *out = values;
    return true;
  }
  void AddRunningCost(float amount) override { costs.push_back(amount); }

  bool isDrive = true;
  DriveModuleItemValues values;
  std::vector<float> costs;
};

class DriveModuleComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The flag is static and outlives each fixture, so a test that turned it off would otherwise
    // pass that on to the next one.
    ShipParts::withLevel = true;
  }
  void TearDown() override {
    // The fixture lets go of its handles while the object world still exists; the base class tears
    // that world down next.
    module_ = ship_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  // The ship, then the drive module under it, both live; the data block is
  // heat per km 2, per light-second 5, per km above full output 3.
  void Make(bool withLevel = true) {
    // Has to come before the ship is made, because registration reads the flag.
    ShipParts::withLevel = withLevel;
    ship_ = MakeObject("Ship", {{"ShipParts", {0}}});
    const float data[3] = {2.0f, 5.0f, 3.0f};
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), data, sizeof data);
    // The ship is made first so that its handle can be given here as the parent; the drive module
    // finds the drive, the registry and the level on that ship, not on its own object.
    module_ = MakeObject("DriveModule", {{"ModuleParts", {0}}, {DriveModuleComponent::kClassName, bytes}}, ship_);
    drive_ = Get<IDriveModule>(module_);
    ASSERT_NE(drive_, nullptr);
  }
  GameObjectHandle MakeObject(const char* name, const std::vector<std::pair<const char*, std::vector<uint8_t>>>& parts,
                              const GameObjectHandle& parent = GameObjectHandle()) {
    // Each prototype is held through a unique_ptr, so its address stays the same when a later call
    // makes the vector grow.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [type, data] : parts) {
      // Compares the text, not the pointers. Only the drive module is added by its class key; the
      // two test parts go in by name.
      const bool byKey = std::string(type) == DriveModuleComponent::kClassName;
      EXPECT_TRUE(byKey ? prototypes_.back()->AddComponentByKey(DriveModuleComponent::kClassKey, data.data(),
                                                                static_cast<uint32_t>(data.size()))
                        : prototypes_.back()->AddComponent(type, data.data(), static_cast<uint32_t>(data.size())));
    }
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    // GoLive only starts the change, so the world is passed on until the handle reports live.
    // Callers can then rely on the components having started.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive()) << name;
    return handle;
  }
  template <class I>
  static I* Get(const GameObjectHandle& handle) {
    return static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>()));
  }
  // Goes through an interface that ShipParts itself registers, so the downcast reaches the real
  // part; the static_cast also adjusts the pointer for the multiple bases. It needs a live ship_.
  ShipParts* ship() const { return static_cast<ShipParts*>(Get<IDriveProperties>(ship_)); }
  ModuleParts* module() const { return static_cast<ModuleParts*>(Get<IModule>(module_)); }
  // Empties both records before the update, so afterwards they hold the calls of this one frame.
  // Both objects must still exist.
  void Frame(float dt) {
    ship()->heat.clear();
    module()->costs.clear();
    gFrameUpdateHub.Run(&dt);
  }

  ComponentType<DriveModuleComponent> driveType_{DriveModuleComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                 DriveModuleComponent::kClassKey};
  ComponentType<ShipParts> shipType_{"ShipParts", 2};
  ComponentType<ModuleParts> moduleType_{"ModuleParts", 2};
  GameObjectHandle ship_, module_;
  // Points into the module object without owning it: each Make replaces it, and it must not be
  // used once that module has been killed.
  IDriveModule* drive_ = nullptr;
};

// Cost is rate × throttle × seconds: 4 × 0.5 × 1 = 2, and 4 × 0.5 × 0.5 = 1 for the half frame.
// Heat goes by distance: 30 km × 2 = 60 for source 0. Above full output source 2 gets 30 × 3 = 90,
// not scaled by how far the output exceeds 1.
TEST_F(DriveModuleComponentTest, EachFrameCostsAndHeatsByTheDistanceTravelled) {
  Make();
  module()->values.runningCostRate = 4.0f;
  const struct {
    const char* name;
    float speed, output, throttle;
    bool cruising;
    float dt, cost, heat0, heat2;
  } cases[] = {
      {"at rest: both heat calls with 0", 0.0f, 0.0f, 0.0f, false, 1.0f, 0.0f, 0.0f, 0.0f},
      {"30 km in a second at 2 per km", 30000.0f, 0.8f, 0.5f, false, 1.0f, 2.0f, 60.0f, 0.0f},
      {"output exactly 1: no heat above full", 30000.0f, 1.0f, 1.0f, false, 1.0f, 4.0f, 60.0f, 0.0f},
      {"above full output: 3 per km more", 30000.0f, 1.5f, 1.0f, false, 1.0f, 4.0f, 60.0f, 90.0f},
      {"a light-second in supercruise at 5", 299792458.0f, 1.0f, 1.0f, true, 1.0f, 4.0f, 5.0f, 0.0f},
      {"half a frame: cost and heat halve", 30000.0f, 1.5f, 0.5f, false, 0.5f, 1.0f, 30.0f, 45.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ship()->speed = c.speed;
    ship()->output = c.output;
    ship()->throttle = c.throttle;
    ship()->cruising = c.cruising;
    Frame(c.dt);
    ASSERT_EQ(module()->costs.size(), 1u);
    EXPECT_NEAR(module()->costs[0], c.cost, 1e-5f);
    ASSERT_EQ(ship()->heat.size(), 2u);
    EXPECT_EQ(ship()->heat[0].second, 0);
    EXPECT_NEAR(ship()->heat[0].first, c.heat0, 1e-4f);
    EXPECT_EQ(ship()->heat[1].second, 2);
    EXPECT_NEAR(ship()->heat[1].first, c.heat2, 1e-4f);
  }
}

TEST_F(DriveModuleComponentTest, StartSignsInTheContributionsAndStopTakesThemBack) {
  Make();
  EXPECT_EQ(ship()->driveModule, module_) << "initialise hands the module object to the drive";
  ASSERT_EQ(ship()->parts.size(), 1u);
  // Set after the module has signed in, so the check below also shows that contributions are
  // worked out when asked for, not stored at the start.
  module()->values.contribution[0] = 3.0f;
  module()->values.contribution[1] = 4.0f;
  ship()->output = 0.5f;
  // The first two entries are scaled by the output, 3 × 0.5 and 4 × 0.5; the fourth and fifth
  // carry the same values unscaled.
  const std::array<float, 6> expected = {1.5f, 2.0f, 0.0f, 3.0f, 4.0f, 0.0f};
  EXPECT_EQ(ship()->parts[0]->GetContributionValues(), expected);

  GameObject::FromHandle(module_)->Kill(0);
  PassUntil([&] { return ship()->parts.empty(); });
  EXPECT_TRUE(ship()->parts.empty());
  // Drops whatever was recorded up to the stop, so any heat found below can only come from the
  // update that follows.
  ship()->heat.clear();
  float dt = 1.0f;
  // Runs the hub directly because Frame would look up the module object, which has just been
  // killed.
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(ship()->heat.empty()) << "no update after the stop";
}

TEST_F(DriveModuleComponentTest, PerformanceScalesTheBlockByTheCurvesAtTheLevel) {
  FlightCharacteristics block{};
  // Words 0 and 3 get values of their own and the rest share 10, so a factor applied to the wrong
  // word shows up.
  for (float& word : block.scalars) word = 10.0f;
  block.scalars[0] = 100.0f;
  block.scalars[3] = 200.0f;
  const struct {
    const char* name;
    bool withLevel, isDrive;
    float speedPair, firstTriple, secondTriple;
  } cases[] = {
      {"the three curves at level 0.75", true, true, 0.0625f, 0.625f, 1.0f},
      {"no level source: the block as it was", false, true, 1.0f, 1.0f, 1.0f},
      {"an item without drive values", true, false, 1.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new pair of objects for each case, since the factors are expected to be 1 before
    // the first call and the level source is fixed at registration.
    Make(c.withLevel);
    EXPECT_EQ(drive_->GetSpeedPairFactor(), 1.0f) << "1 before the first call";
    ship()->level = 0.75f;
    module()->isDrive = c.isDrive;
    DriveModuleItemValues& v = module()->values;
    // Through (0, 1), (0.5, 0.25), (1, 0): (1 - t)^2.
    const float speedPair[6] = {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f};
    // Straight from (0, 1) to (1, 0.5).
    const float firstTriple[6] = {0.0f, 1.0f, 1.0f, 0.5f, 0.9f, 1.0f};
    // The middle at 0: 1 whatever the level.
    const float secondTriple[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 4.0f};
    // A curve is three positions followed by three values, the values running from the last
    // position back to the first: here 0 belongs to position 1 and the final 1 to position 0. At
    // level 0.75 the factors are 0.25² = 0.0625 and 1 − 0.75 × 0.5 = 0.625.
    std::memcpy(v.curves[DriveModuleItemValues::kSpeedPairCurve], speedPair, sizeof speedPair);
    std::memcpy(v.curves[DriveModuleItemValues::kFirstTripleCurve], firstTriple, sizeof firstTriple);
    std::memcpy(v.curves[DriveModuleItemValues::kSecondTripleCurve], secondTriple, sizeof secondTriple);
    v.furtherValue = 7.5f;

    // ApplyPerformance changes the block in place, so it works on a copy and the next case starts
    // from the same numbers.
    FlightCharacteristics scaled = block;
    drive_->ApplyPerformance(&scaled);
    EXPECT_NEAR(drive_->GetSpeedPairFactor(), c.speedPair, 1e-5f);
    EXPECT_NEAR(drive_->GetFirstTripleFactor(), c.firstTriple, 1e-5f);
    EXPECT_NEAR(drive_->GetSecondTripleFactor(), c.secondTriple, 1e-5f);
    EXPECT_NEAR(scaled.scalars[0], 100.0f * c.speedPair, 1e-3f);
    EXPECT_NEAR(scaled.scalars[3], 200.0f * c.speedPair, 1e-3f);
    for (const int word : {6, 7, 8}) EXPECT_NEAR(scaled.scalars[word], 10.0f * c.firstTriple, 1e-4f) << word;
    for (const int word : {11, 12, 13}) EXPECT_NEAR(scaled.scalars[word], 10.0f * c.secondTriple, 1e-4f) << word;
    // Compared exactly, unlike the scaled words: these belong to no curve and must keep their
    // value.
    for (const int word : {1, 2, 4, 5, 9, 10, 14}) EXPECT_EQ(scaled.scalars[word], 10.0f) << word;
    // Depends on the item alone: it is still 7.5 without a level source, and 0 when the item gives
    // no drive values.
    EXPECT_EQ(drive_->GetFurtherValue(), c.isDrive ? 7.5f : 0.0f);
    GameObject::FromHandle(module_)->Kill(0);
    GameObject::FromHandle(ship_)->Kill(0);
    // Waits for both objects to end before the next case replaces the handles and the flag.
    PassUntil([&] { return !module_.IsLive() && !ship_.IsLive(); });
  }
}

}  // namespace
