/*
 * Drives an ElectronicCountermeasure frame by frame through fake mount, ship and seat objects and
 * checks its cycle from ready through charging to cooling down and back. Inputs are fields such as
 * the trigger, the stored energy or a malfunction name; results are read from the device and from
 * what the fakes recorded. The frame that starts a charge adds nothing to it, and the expected
 * numbers depend on that.
 */
#include "game/weapons/electronic_countermeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/game/weapons/device_fakes.h"

namespace electronic_countermeasure_test {

using device_fakes::Mount;
using device_fakes::Ship;

// Lets a test say whether the ship is flown by the local player, which decides whether ShowPulse
// shows anything.
class Seat final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return local; }
  bool local = false;
};

// An ECM of range 1000 m that charges in 2 s, heats 10 per second, takes
// 5 of energy at activation and cools down for 3 s; overheat factor 2.
class ElectronicCountermeasureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ecm_.SetDataBytes(sizeof(definition_));
    ecm_.SetTuning({1000.0f, 2.0f, 10.0f, 5.0f, 3.0f});
    ecm_.SetPulseEffect("EcmPulse");
    // One mount answers six of the links and one ship three, so what the device does through one
    // link shows up in the same fake that serves the others.
    links_.power = &mount_;
    links_.powerState = &mount_;
    links_.hardpoint = &mount_;
    links_.activation = &mount_;
    links_.malfunctions = &mount_;
    links_.heat = &ship_;
    links_.audio = &mount_;
    links_.radar = &ship_;
    links_.effects = &ship_;
    links_.control = &seat_;
  }
  void Frame(float dt) { ecm_.Step(links_, dt, true); }

  // The ship outlives the ECM, which lets go of its pulse effect last.
  Mount mount_;
  Ship ship_;
  Seat seat_;
  const ElectronicCountermeasure::Definition definition_{nullptr, 2.0f};
  ElectronicCountermeasure ecm_{nullptr, &definition_};
  ElectronicCountermeasure::Links links_;
};

TEST_F(ElectronicCountermeasureTest, ReleasingAtOnceEmitsATinyPulseAndStillCoolsDown) {
  mount_.trigger = true;
  Frame(0.1f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kCharging);
  EXPECT_FLOAT_EQ(mount_.consumed, 5.0f);
  EXPECT_EQ(mount_.rolls, std::vector<uint32_t>{IMalfunctions::kUse});
  EXPECT_TRUE(ship_.jammed);
  mount_.trigger = false;
  Frame(0.01f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kCoolingDown);
  // Strength grows with the time held after the start frame: 0.01 s of the 2 s charge gives 0.005
  // of 1000 m, so 5. Had the first 0.1 s counted, it would be 55.
  EXPECT_NEAR(ecm_.LastPulse(), 5.0f, 1e-4f);
  EXPECT_FALSE(ship_.jammed);
  ASSERT_EQ(ship_.instances.size(), 1u);
  EXPECT_NEAR(ship_.instances[0].parameter, 5.0f, 1e-4f);
  EXPECT_TRUE(ship_.instances[0].visible);
  EXPECT_EQ(mount_.sounds, (std::vector<std::string>{"activate", "complete"}));
}

TEST_F(ElectronicCountermeasureTest, HoldingPastTheChargeTimeEmitsAtFullStrengthAndThenCoolsDown) {
  mount_.trigger = true;
  Frame(0.5f);
  int frames = 0;
  // The start frame is spent, so four frames of 0.5 s fill the 2 s charge. The cap of 20 ends the
  // loop if the device never leaves charging.
  while (ecm_.GetState() == ElectronicCountermeasure::kCharging && frames < 20) {
    Frame(0.5f);
    ++frames;
    if (ecm_.GetState() == ElectronicCountermeasure::kCharging) {
      EXPECT_FLOAT_EQ(ship_.ecmRange, ecm_.PulseStrength());
    }
  }
  EXPECT_EQ(frames, 4);
  EXPECT_FLOAT_EQ(ecm_.LastPulse(), 1000.0f);
  // 10 per second over the 2 s of charging.
  EXPECT_FLOAT_EQ(ship_.heat, 20.0f);
  EXPECT_EQ(ship_.heatSource, ElectronicCountermeasure::kHeatSource);
  // 3 s of cooldown in frames of 1 s: ready once the elapsed time exceeds
  // it, on the fourth.
  for (int i = 0; i < 3; ++i) Frame(1.0f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kCoolingDown);
  EXPECT_FLOAT_EQ(ecm_.CooldownFraction(), 1.0f);
  Frame(1.0f);
  // The trigger is still held here, yet the frame that ends the cooldown stops at ready and does
  // not start a new charge.
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kReady);
  EXPECT_FLOAT_EQ(ecm_.Charge(), 0.0f);
}

TEST_F(ElectronicCountermeasureTest, NoCooldownTimeCoolsAtOnceWithoutDividingByZero) {
  ecm_.SetTuning({1000.0f, 2.0f, 10.0f, 5.0f, 0.0f});
  mount_.trigger = true;
  Frame(0.5f);
  mount_.trigger = false;
  Frame(0.5f);
  // Even with no cooldown time the state lasts until the next step, where the fraction has to come
  // out as 1 and not as 0 divided by 0.
  ASSERT_EQ(ecm_.GetState(), ElectronicCountermeasure::kCoolingDown);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(ecm_.CooldownFraction(), 1.0f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kReady);
}

TEST_F(ElectronicCountermeasureTest, WithoutTheActivationEnergyItDoesNotStartAndShowsTheEnergyBit) {
  // Just under the 5 needed. The trigger stays held throughout, so once the energy is there the
  // next frame starts the charge and clears the bit.
  mount_.charge = 4.0f;
  mount_.trigger = true;
  Frame(0.1f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kReady);
  EXPECT_TRUE(mount_.TestStatusFlags(HardpointStatusFlags::kEnergy));
  mount_.charge = 100.0f;
  Frame(0.1f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kCharging);
  EXPECT_FALSE(mount_.TestStatusFlags(HardpointStatusFlags::kEnergy));
}

TEST_F(ElectronicCountermeasureTest, ForcedActivationChargesToFullAndOverheatMultipliesTheHeat) {
  struct Case {
    const char* malfunction;
    float heat;  // over the 2 s of charge after the start frame
  };
  const Case cases[] = {{ElectronicCountermeasure::kForceActivate, 20.0f},
                        {ElectronicCountermeasure::kOverheat, 40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.malfunction);
    ElectronicCountermeasure ecm(nullptr, &definition_);
    ecm.SetDataBytes(sizeof(definition_));
    ecm.SetTuning({1000.0f, 2.0f, 10.0f, 5.0f, 3.0f});
    Mount mount;
    Ship ship;
    mount.malfunction = c.malfunction;
    // A forced activation must start and charge with the trigger released; the overheat case needs
    // it held.
    mount.trigger = std::string(c.malfunction) != ElectronicCountermeasure::kForceActivate;
    ElectronicCountermeasure::Links links = links_;
    links.power = &mount;
    links.powerState = &mount;
    links.hardpoint = &mount;
    links.activation = &mount;
    links.malfunctions = &mount;
    links.heat = &ship;
    // Absent audio, radar and effects must not stop the cycle. Without effects, this device also
    // holds no pulse from the local ship, which is destroyed before it.
    links.audio = nullptr;
    links.radar = nullptr;
    links.effects = nullptr;
    // One start frame and four of 0.5 s reach the full 2 s: 10 per second gives 20, and the
    // overheat factor of 2 makes it 40.
    for (int i = 0; i < 5; ++i) ecm.Step(links, 0.5f, true);
    EXPECT_EQ(ecm.GetState(), ElectronicCountermeasure::kCoolingDown);
    EXPECT_FLOAT_EQ(ecm.LastPulse(), 1000.0f);
    EXPECT_FLOAT_EQ(ship.heat, c.heat);
    EXPECT_EQ(mount.malfunction, "Fine");
  }
}

TEST_F(ElectronicCountermeasureTest, FoldingWhileChargingDropsTheChargeWithoutAPulse) {
  mount_.trigger = true;
  Frame(0.5f);
  Frame(0.5f);
  ASSERT_GT(ecm_.Charge(), 0.0f);
  // The mount folds while the trigger is still held, so the device must both drop its charge and
  // not begin another.
  mount_.deploy = kDeployMovingIn;
  Frame(0.5f);
  EXPECT_EQ(ecm_.GetState(), ElectronicCountermeasure::kReady);
  EXPECT_FLOAT_EQ(ecm_.Charge(), 0.0f);
  // A negative value means that no pulse has been emitted yet.
  EXPECT_LT(ecm_.LastPulse(), 0.0f);
  EXPECT_TRUE(ship_.instances.empty());
}

TEST_F(ElectronicCountermeasureTest, AShownPulseIsHeldInTheRangeAndNeverShownOnTheLocalPlayersShip) {
  struct Case {
    const char* name;
    float strength;
    bool local;
    float shown;  // negative: nothing shown
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"in range", 400.0f, false, 400.0f}, {"above the range", 5000.0f, false, 1000.0f},
      {"negative", -3.0f, false, 0.0f},    {"not a number", nan, false, -1.0f},
      {"infinite", inf, false, -1.0f},     {"own ship", 400.0f, true, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one ship, so its list keeps growing: the expected change is counted from
    // here, and the previous pulse is the entry just before the new one.
    const size_t before = ship_.instances.size();
    seat_.local = c.local;
    ecm_.ShowPulse(c.strength, &ship_, &seat_, nullptr, oMatrix44::Identity());
    if (c.shown < 0.0f) {
      EXPECT_EQ(ship_.instances.size(), before);
    } else {
      ASSERT_EQ(ship_.instances.size(), before + 1);
      EXPECT_FLOAT_EQ(ship_.instances.back().parameter, c.shown);
      // The pulse shown before is let go.
      if (before > 0) {
        EXPECT_TRUE(ship_.instances[before - 1].released);
      }
    }
  }
}

}  // namespace electronic_countermeasure_test
