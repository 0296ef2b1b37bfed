// The stand-in death sequence on a ship object: nothing while the ship is
// not dying; once its operation mode is "Dying", the kill after the
// settings' time, once, and at once for a time that is not a finite
// number or is below 0.
#include "game/ship/flight/standin_death_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "game/interfaces/operation_mode.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// The ship's operation mode, set by the test.
class ModeFake final : public ComponentBase, public IOperationMode {
 public:
  static constexpr const char* kClassName = "ShipTestDeathMode";
  ModeFake(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IOperationMode>(registry, this, clearing);
  }
  void SetRequestedMode(int32_t) override {}
  void SelectMode(int32_t index) override { mode = index; }
  bool IsModeAvailable(int32_t) const override { return true; }
  int32_t GetMode() const override { return mode; }
  int32_t mode = 0;
};

class DeathSequence : public ship_test::ShipWorld {
 protected:
  GameObjectHandle MakeShip(float delay) {
    delays_.push_back(delay);
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(ModeFake::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(StandInDeathSequence::kClassName), &delays_.back(), sizeof(float)));
    return MakeLive(prototype);
  }
  // Frames of 1/60 s until the object is no longer live (at most limit).
  int FramesToKill(const GameObjectHandle& ship, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      float dt = 1.0f / 60.0f;
      gFrameUpdateHub.Run(&dt);
      system_->RunPass(dt);
      if (!ship.IsLive()) return frame;
    }
    return -1;
  }
  std::deque<float> delays_;
  ComponentType<ModeFake> modeType_{ModeFake::kClassName, 8};
};

TEST_F(DeathSequence, ADyingShipIsKilledOnceItsTimeHasRun) {
  const struct {
    const char* name;
    float delay;
    int fewest, most;  // frames to the kill once dying
  } cases[] = {
      {"half a second", 0.5f, 30, 31},
      {"no time", 0.0f, 1, 1},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 1, 1},
      {"below 0", -3.0f, 1, 1},
      {"infinite", std::numeric_limits<float>::infinity(), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle ship = MakeShip(c.delay);
    auto* sequence = ComponentOf<StandInDeathSequence>(ship);
    ASSERT_NE(sequence, nullptr);
    // Not dying: flying on, whatever the time.
    EXPECT_EQ(FramesToKill(ship, 60), -1);
    ComponentOf<ModeFake>(ship)->mode = StandInDeathSequence::kDyingMode;
    const int frames = FramesToKill(ship, 120);
    EXPECT_GE(frames, c.fewest);
    EXPECT_LE(frames, c.most);
  }
}

}  // namespace
