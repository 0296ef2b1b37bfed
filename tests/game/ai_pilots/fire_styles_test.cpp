#include "game/ai_pilots/fire_styles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_heat.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/ai_pilots/command_fixture.h"

namespace fire_styles_test {

class Heat final : public ShipHeatState {
 public:
  float GetHeat() const override { return level * 100.0f; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 100.0f; }
  float level = 0.0f;
};

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(FireHeatSink, AsksForAHeatSinkOnlyWhileTheHeatIsAboveItsThresholdAndLetsGoAtItsStop) {
  SubscriberHub hub;
  ai_test::FakeOwner owner;
  Heat heat;
  Control control;
  owner.Offer<ShipHeatState>(&heat);
  owner.Offer<IShipControl>(&control);
  owner.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub);
  const uint32_t record[] = {0, Bits(0.7f)};
  FireHeatSink sink(&owner, record, 2);
  sink.Start();
  const struct {
    float level;
    bool demand;
  } frames[] = {{0.5f, false}, {0.7f, false}, {0.7001f, true}, {1.2f, true}, {0.69f, false}, {0.9f, true}};
  for (const auto& f : frames) {
    heat.level = f.level;
    float dt = 0.016f;
    hub.Run(&dt);
    EXPECT_EQ(control.heatSinkHeld, f.demand) << f.level;
  }
  sink.Stop();
  EXPECT_FALSE(control.heatSinkHeld);
  // Once stopped the frames leave the demand alone.
  heat.level = 2.0f;
  float dt = 0.016f;
  hub.Run(&dt);
  EXPECT_FALSE(control.heatSinkHeld);
  hub.ReleaseLists();
}

}  // namespace fire_styles_test
