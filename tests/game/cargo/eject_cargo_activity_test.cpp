/*
 * Checks how the eject activity throws units of cargo through a hatch module. Each test fills the
 * ship's hold, builds an activity from a raw parameter block and an owner that joins hatch and
 * hold, then drives StartAll, Update and StopAll by hand. Results are read from the activity's
 * remaining count and from the fake hatch, which carries both the switches the tests set and the
 * units queued on it. The activity fixes its count in StartAll, so hold, hatch and block must be
 * ready before that call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cargo_fixture.h"
#include "game/cargo/eject_cargo_activity.h"

namespace cargo_test {
namespace {

// The hatch module as the activity's owner: its own interfaces, then the
// ship's hold.
class HatchOwner final : public IActivityOwner {
 public:
  HatchOwner(const GameObjectHandle& hatch, ICargoContainer* cargo) : hatch_(hatch), cargo_(cargo) {}
  GameObject* GetGameObject() const override { return GameObject::FromHandle(hatch_); }
  void* LookupInterface(InterfaceId id) const override {
    // The cargo id is answered before the hatch is asked, so the activity works on the ship's hold
    // whatever the hatch object would return for it.
    if (id == InterfaceIdFor<ICargoContainer>()) return cargo_;
    return hatch_.QueryInterface(id);
  }
  using IActivityOwner::LookupInterface;

 private:
  GameObjectHandle hatch_;
  ICargoContainer* cargo_;
};

// Eleven four-byte fields without padding, handed over as raw words, so the order here is the
// layout the activity reads. The maximum stands before the minimum for the unit counts but after
// it for the fractions.
struct Block {
  uint32_t header = 0;
  uint32_t maxCount = 0;
  uint32_t minCount = 0;
  uint32_t fractionMode = 0;
  float minFraction = 0.0f;
  float maxFraction = 0.0f;
  uint32_t launchA = 1;
  uint32_t launchB = 2;
  float coneAngle = 90.0f;
  uint32_t launchC = 3;
  float interval = 0.5f;
};
constexpr uint32_t kBlockWords = sizeof(Block) / 4;

class EjectCargoActivityTest : public CargoWorld {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    ship_ = MakeShip({"Rack16"});
    hatchObject_ = AddModule(ship_, "CargoHatch", "Gold", true);
    hatch_ = ModuleOf(hatchObject_);
  }
  // All calls share one array in the fixture, so a later call overwrites the words given to an
  // earlier activity.
  uint32_t* Words(const Block& block) {
    std::memcpy(words_, &block, sizeof(block));
    return words_;
  }
  void Add(const char* item, uint32_t count, uint64_t mission = 0) {
    CargoReservation none;
    HoldOf(ship_)->AddMissionUnits(Item(item), count, 0, false, mission, none);
  }
  GameObjectHandle ship_;
  GameObjectHandle hatchObject_;
  FakeModule* hatch_ = nullptr;
  uint32_t words_[kBlockWords] = {};
};

// The hatch lets the units through once its doors are open, or while it
// stands in the malfunction state the activity itself asked for (a
// siphoning limpet's ejection: the doors never open then).
TEST_F(EjectCargoActivityTest, APendingCountIsThrownOnePerIntervalOnceTheHatchLetsItThrough) {
  Add("Gold", 5);
  const struct {
    const char* name;
    bool doors, malfunction;
  } cases[] = {{"doors open", true, false}, {"malfunctioning", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hatch_->queued.clear();
    // The block's own counts are zero, so the three units come from this pending count, which
    // StartAll takes over and resets to -1.
    hatch_->pending = 3;
    hatch_->doorsOpen = false;
    hatch_->malfunctioning = false;
    HatchOwner owner(hatchObject_, HoldOf(ship_));
    Block block;
    EjectCargoActivity activity(&owner, Words(block), kBlockWords);
    EXPECT_STREQ(activity.TypeName(), "EjectCargoActivity");
    activity.StartAll();
    EXPECT_EQ(activity.Remaining(), 3u);
    EXPECT_EQ(hatch_->pending, -1);
    EXPECT_EQ(hatch_->requested, 6);
    EXPECT_TRUE(activity.IsBlocking());
    EXPECT_FALSE(activity.Update(0.25f));
    EXPECT_TRUE(hatch_->queued.empty()) << "doors closed: it waits";
    hatch_->doorsOpen = c.doors;
    hatch_->malfunctioning = c.malfunction;
    // Frames of 0.25 s: one unit at once, then one every 0.5 s.
    std::vector<size_t> thrown;
    bool finished = false;
    for (int frame = 0; frame < 8 && !finished; ++frame) {
      finished = activity.Update(0.25f);
      thrown.push_back(hatch_->queued.size());
    }
    // The sizes are running totals, so a repeated number is a frame without a throw: units go at
    // 0, 0.5 and 1.0 s, and the run ends with the third.
    EXPECT_EQ(thrown, (std::vector<size_t>{1, 1, 2, 2, 3}));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(activity.IsBlocking());
    // The block gives the cone in degrees and the hatch receives radians, here about 1.571.
    EXPECT_FLOAT_EQ(hatch_->lastCone, 90.0f * 0.017453292f);
    activity.StopAll();
    EXPECT_EQ(hatch_->requested, -1);
    // Finished outside the hub's own pass, it still leaves the frame hub.
    EXPECT_EQ(activity.slot_.GetState(), SubscriberSlot::kNone);
  }
}

TEST_F(EjectCargoActivityTest, FractionsOfTheUnitsHeldBoundTheCount) {
  Add("Gold", 10);
  HatchOwner owner(hatchObject_, HoldOf(ship_));
  Block block;
  block.fractionMode = 1;
  block.minFraction = 0.25f;
  block.maxFraction = 0.75f;
  for (int round = 0; round < 20; ++round) {
    EjectCargoActivity activity(&owner, Words(block), kBlockWords);
    activity.StartAll();
    // A quarter of 10 units is 2.5 and three quarters are 7.5, so 2 to 8 leaves room for rounding
    // either way.
    EXPECT_GE(activity.Remaining(), 2u);
    EXPECT_LE(activity.Remaining(), 8u);
    activity.StopAll();
  }
  // With the fraction mode off the unit counts apply, and an equal minimum and maximum leave 4 as
  // the one possible result.
  block.fractionMode = 0;
  block.minCount = 4;
  block.maxCount = 4;
  EjectCargoActivity counted(&owner, Words(block), kBlockWords);
  counted.StartAll();
  EXPECT_EQ(counted.Remaining(), 4u);
  counted.StopAll();
}

TEST_F(EjectCargoActivityTest, MissionCargoIsNeverThrownAndSwitchingEndsTheRun) {
  Add("Gold", 3, 77);
  hatch_->pending = 2;
  HatchOwner owner(hatchObject_, HoldOf(ship_));
  Block block;
  EjectCargoActivity activity(&owner, Words(block), kBlockWords);
  activity.StartAll();
  EXPECT_TRUE(activity.Update(0.1f)) << "only mission cargo: finished";
  EXPECT_EQ(activity.Remaining(), 0u);
  EXPECT_TRUE(hatch_->queued.empty());
  activity.StopAll();

  Add("Grain", 3);
  hatch_->pending = 3;
  EjectCargoActivity again(&owner, Words(block), kBlockWords);
  again.StartAll();
  EXPECT_FALSE(again.Update(0.1f));
  EXPECT_EQ(hatch_->queued.size(), 1u);
  hatch_->on = false;  // the module is switched off
  // Two units were still to go and only 0.1 s of the 0.5 s interval had passed, so it is the
  // switch that ends the run.
  EXPECT_TRUE(again.Update(0.1f));
  EXPECT_EQ(hatch_->queued.size(), 1u);
  again.StopAll();
  EXPECT_EQ(activity.slot_.GetState(), SubscriberSlot::kNone);
  EXPECT_EQ(again.slot_.GetState(), SubscriberSlot::kNone);
}

}  // namespace
}  // namespace cargo_test
