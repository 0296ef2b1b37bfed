// The flight disturbance on a ship object: the fading level's rate between
// its steady and turning fade times, the assist reduction of the larger
// level, the wobble mixed in by the level, and fade times it cannot use.
#include "game/ship/flight/flight_disturbance_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// A drive that reports the turn rates it is given.
class FakeDrive final : public ComponentBase, public IDriveProperties {
 public:
  static constexpr const char* kClassName = "ShipTestDrive";
  FakeDrive(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDriveProperties>(registry, this, clearing);
  }
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  float GetSpeedProportion() const override { return 0.0f; }
  float GetSignedSpeedProportion() const override { return 0.0f; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  oVector4 GetRotationRates() const override { return rates; }
  oVector4 rates = oVector4::Zero();
};

class FlightDisturbance : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    FlightDisturbanceComponent::gFadeTimeReported = false;
  }
  GameObjectHandle MakeShip(const FlightDisturbanceSettings& settings) {
    settings_.push_back(settings);
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(FakeDrive::kClassName)));
    // Templates name this type by its key (the key is not its name's).
    EXPECT_TRUE(prototype.AddComponentByKey(FlightDisturbanceComponent::kClassKey, &settings_.back(),
                                            sizeof(FlightDisturbanceSettings)));
    return MakeLive(prototype);
  }
  void Seconds(float seconds) {
    const float dt = 0.125f;
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  std::deque<FlightDisturbanceSettings> settings_;
  ComponentType<FakeDrive> driveType_{FakeDrive::kClassName, 4};
};

TEST_F(FlightDisturbance, TheFadingLevelFallsFasterWhileTheShipTurns) {
  struct Case {
    float rate;  // on all three axes, as a fraction of the limit
    float levelAfterHalfASecond;
  };
  const Case cases[] = {
      {0.0f, 0.875f},                 // 0.25 per second
      {0.5f, 0.6875f}, {1.0f, 0.5f},  // 1 per second
      {5.0f, 0.5f},                   // above the limit counts as the limit
      {-1.0f, 0.875f},
  };
  GameObjectHandle ship = MakeShip(FlightDisturbanceSettings{1.0f, 4.0f, 1.0f, 1.0f});
  ASSERT_TRUE(ship.IsLive());
  IFlightDisturbance* disturbance = ship.GetInterface<IFlightDisturbance>();
  ASSERT_NE(disturbance, nullptr);
  auto* drive = ComponentOf<FakeDrive>(ship);
  for (const Case& c : cases) {
    drive->rates = oVector4(c.rate, c.rate, c.rate, 0.0f);
    disturbance->SetFadingLevel(1.0f);
    Seconds(0.5f);
    EXPECT_NEAR(disturbance->GetAssistReduction().x(), c.levelAfterHalfASecond, 1e-5f) << c.rate;
  }
  // A level above 1 counts as 1 until the update clamps it, then fades.
  drive->rates = oVector4::Zero();
  disturbance->SetFadingLevel(3.0f);
  EXPECT_EQ(disturbance->GetAssistReduction().x(), 1.0f);
  Seconds(1.0f);
  EXPECT_NEAR(disturbance->GetAssistReduction().x(), 0.75f, 1e-5f);
}

TEST_F(FlightDisturbance, TheLargerLevelReducesAssistAndMixesInTheWobble) {
  GameObjectHandle ship = MakeShip(FlightDisturbanceSettings{1.0f, 4.0f, 2.0f, 1.0f});
  IFlightDisturbance* disturbance = ship.GetInterface<IFlightDisturbance>();
  ASSERT_NE(disturbance, nullptr);
  const oVector4 input(0.25f, -0.5f, 1.0f, 0.0f);
  // Both levels 0: nothing taken, the input unchanged.
  EXPECT_EQ(disturbance->GetAssistReduction().x(), 0.0f);
  const oVector4 same = disturbance->Disturb(input);
  EXPECT_EQ(same.x(), input.x());
  EXPECT_EQ(_mm_cvtss_f32(SplatZ(same)), 1.0f);

  // A held 0.5 with exponent 2: 0.25 whatever the fading level does below it.
  disturbance->SetHeldLevel(0.5f);
  disturbance->SetFadingLevel(0.3f);
  EXPECT_NEAR(disturbance->GetAssistReduction().x(), 0.25f, 1e-6f);
  Seconds(2.0f);
  EXPECT_NEAR(disturbance->GetAssistReduction().x(), 0.25f, 1e-6f);

  // Level 1: the wobble itself, within the sum of its amplitudes.
  disturbance->SetHeldLevel(1.0f);
  auto* component = ComponentOf<FlightDisturbanceComponent>(ship);
  for (int frame = 0; frame < 200; ++frame) {
    Seconds(0.125f);
    const oVector4 wobble = component->Wobble().Evaluate();
    const oVector4 mixed = disturbance->Disturb(input);
    EXPECT_NEAR(mixed.x(), wobble.x(), 1e-5f);
    EXPECT_LE(std::fabs(mixed.x()), 3.6f + 1e-4f);
  }
  // The wobble's axes drift apart by at most 1/64.
  alignas(16) float scale[4];
  _mm_store_ps(scale, component->Wobble().Scale());
  for (int lane = 0; lane < 3; ++lane) {
    EXPECT_GE(scale[lane], 0.984375f);
    EXPECT_LE(scale[lane], 1.015625f);
  }
  EXPECT_EQ(component->Wobble().WaveCount(), 9u);
}

TEST_F(FlightDisturbance, FadeTimesOfZeroOrLessAreRefusedForOneSecond) {
  struct Case {
    float turning, steady;
    float usedTurning, usedSteady;
  };
  const Case cases[] = {{0.0f, 4.0f, 1.0f, 4.0f}, {1.0f, -2.0f, 1.0f, 1.0f}, {NAN, 2.0f, 1.0f, 2.0f}};
  for (const Case& c : cases) {
    GameObjectHandle ship = MakeShip(FlightDisturbanceSettings{c.turning, c.steady, 1.0f, 1.0f});
    auto* component = ComponentOf<FlightDisturbanceComponent>(ship);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->Settings().fadeTimeTurning, c.usedTurning);
    EXPECT_EQ(component->Settings().fadeTimeSteady, c.usedSteady);
    // The rate stays finite: a fading level still falls.
    component->SetFadingLevel(1.0f);
    Seconds(0.5f);
    EXPECT_TRUE(std::isfinite(component->GetAssistReduction().x()));
    EXPECT_LT(component->FadingLevel(), 1.0f);
  }
  EXPECT_TRUE(FlightDisturbanceComponent::gFadeTimeReported.load());
}

}  // namespace
