/*
 * Steps a pulse emitter by hand and checks when it charges, pauses, emits and becomes ready again.
 * The emitter meets its mount and ship through the Links passed to Step, so a test changes the
 * fakes between steps and reads back power used, status flags and recorded effects. Frames last
 * 0.25 s, which a float holds exactly, so a 1 s charge takes 4 of them with no rounding.
 */
#include "game/weapons/pulse_emitter.h"

#include <gtest/gtest.h>

#include "tests/game/weapons/device_fakes.h"

namespace pulse_emitter_test {

using device_fakes::Mount;
using device_fakes::Ship;

// An emitter of radar value 7 that charges for 1 s at 2 of power per
// second and launches its effect at 100 m/s; the ship flies at 10 m/s
// along X.
class PulseEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order is radar value, charge time, launch speed, power per second.
    emitter_.SetTuning({7.0f, 1.0f, 100.0f, 2.0f});
    emitter_.SetEffect("Pulse");
    links_.ready = true;
    // One Mount answers five of the links and one Ship three, so a test finds all the results in
    // two objects.
    links_.activation = &mount_;
    links_.hardpoint = &mount_;
    links_.powerState = &mount_;
    links_.power = &mount_;
    links_.malfunctions = &mount_;
    links_.effects = &ship_;
    links_.radar = &ship_;
    links_.mix = &ship_;
    links_.shipVelocity = oVector4(10.0f, 0.0f, 0.0f, 0.0f);
  }
  // Returns the frame of the emission counted from 1, or -1 if none comes within the limit. It
  // carries on from the emitter's present state: with half of a 1 s charge done it returns 2, not
  // 4.
  int FramesToEmit(float dt, int limit = 50) {
    for (int frame = 1; frame <= limit; ++frame) {
      emitter_.Step(links_, dt);
      if (emitter_.HasEmitted()) return frame;
    }
    return -1;
  }

  PulseEmitter emitter_{nullptr, nullptr};
  Mount mount_;
  Ship ship_;
  PulseEmitter::Links links_;
};

TEST_F(PulseEmitterTest, ItEmitsOnceAtTheChargeTimeWithTheShipsVelocityAdded) {
  mount_.trigger = true;
  EXPECT_EQ(FramesToEmit(0.25f), 4);
  // Each frame uses 2 * 0.25 = 0.5 of power, and the emitting frame pays as well, hence four
  // shares and not three.
  EXPECT_FLOAT_EQ(mount_.consumed, 4 * 0.5f);
  EXPECT_EQ(ship_.effects, std::vector<std::string>{"Pulse"});
  // The ship's 10 m/s lies on X and the launch speed of 100 on Z, so each part of the sum shows
  // separately.
  EXPECT_FLOAT_EQ(ship_.lastVelocity.x(), 10.0f);
  EXPECT_FLOAT_EQ(ship_.lastVelocity.z(), 100.0f);
  EXPECT_EQ(ship_.pulses, std::vector<float>{7.0f});
  EXPECT_EQ(ship_.mix, std::vector<std::string>{"pulse"});
  EXPECT_FLOAT_EQ(emitter_.Elapsed(), 0.0f);
  // A single roll for the whole charge; rolling in each frame would leave four entries.
  EXPECT_EQ(mount_.rolls, std::vector<uint32_t>{IMalfunctions::kUse});
}

TEST_F(PulseEmitterTest, HoldingOnAfterTheEmissionDoesNotChargeAndKeepsShowingTheEnergyBit) {
  mount_.trigger = true;
  ASSERT_EQ(FramesToEmit(0.25f), 4);
  for (int i = 0; i < 3; ++i) {
    // Cleared ahead of each step, so a set energy bit can only come from that step.
    mount_.status = 0;
    emitter_.Step(links_, 0.25f);
    EXPECT_TRUE(mount_.TestStatusFlags(HardpointStatusFlags::kEnergy));
    EXPECT_FALSE(emitter_.IsCharging());
    EXPECT_FLOAT_EQ(emitter_.Elapsed(), 0.0f);
  }
  EXPECT_EQ(ship_.effects.size(), 1u);
  // Released, it charges again from 0.
  mount_.trigger = false;
  // One step with the trigger off is needed to leave the emitted state; while it is held, no new
  // charge begins.
  emitter_.Step(links_, 0.25f);
  EXPECT_FALSE(emitter_.HasEmitted());
  mount_.trigger = true;
  EXPECT_EQ(FramesToEmit(0.25f), 4);
  EXPECT_EQ(ship_.effects.size(), 2u);
}

TEST_F(PulseEmitterTest, RunningOutOfPowerPausesTheChargeWithoutLosingIt) {
  mount_.trigger = true;
  emitter_.Step(links_, 0.25f);
  emitter_.Step(links_, 0.25f);
  // Power fails at 0.5 s of charge. The empty frame adds nothing and takes nothing away, so the
  // remaining 0.5 s needs 2 frames once power is back.
  mount_.charge = 0.0f;
  emitter_.Step(links_, 0.25f);
  EXPECT_FLOAT_EQ(emitter_.Elapsed(), 0.5f);
  EXPECT_TRUE(mount_.TestStatusFlags(HardpointStatusFlags::kEnergy));
  mount_.charge = 100.0f;
  EXPECT_EQ(FramesToEmit(0.25f), 2);
}

TEST_F(PulseEmitterTest, WhatStartsAndWhatStopsACharge) {
  // Either the input or the ship's flag is enough to ask for a charge, but the module must also be
  // deployed and switched on.
  struct Case {
    const char* name;
    bool trigger;
    bool shipFlag;
    int32_t deploy;
    bool on;
    bool charges;
  };
  const Case cases[] = {
      {"the activation input", true, false, kDeployActive, true, true},
      {"the ship's flag", false, true, kDeployActive, true, true},
      {"not activated", false, false, kDeployActive, true, false},
      {"not deployed", true, false, kDeployMovingOut, true, false},
      {"switched off", true, false, kDeployActive, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new emitter and mount for each case, so no charge or flag carries over. A single step
    // reaches 0.25 s of the 1 s charge, well short of an emission.
    PulseEmitter emitter(nullptr, nullptr);
    emitter.SetTuning({7.0f, 1.0f, 100.0f, 2.0f});
    Mount mount;
    mount.trigger = c.trigger;
    mount.deploy = c.deploy;
    mount.switchedOn = c.on;
    PulseEmitter::Links links = links_;
    links.activation = &mount;
    links.shipFlag = c.shipFlag;
    links.hardpoint = &mount;
    links.powerState = &mount;
    links.power = &mount;
    emitter.Step(links, 0.25f);
    EXPECT_EQ(emitter.IsCharging(), c.charges);
    EXPECT_FLOAT_EQ(emitter.Elapsed(), c.charges ? 0.25f : 0.0f);
  }
}

TEST_F(PulseEmitterTest, EdgeCasesOfTheChargeAndTheRoll) {
  // A charge time of 0 emits in the first activated frame.
  emitter_.SetTuning({7.0f, 0.0f, 100.0f, 2.0f});
  mount_.trigger = true;
  EXPECT_EQ(FramesToEmit(0.25f), 1);
  // A malfunction picked by the roll puts the emission off to a frame
  // without one.
  mount_.trigger = false;
  emitter_.Step(links_, 0.25f);
  mount_.trigger = true;
  mount_.onUse = "PulseMisfire";
  emitter_.Step(links_, 0.25f);
  EXPECT_FALSE(emitter_.HasEmitted());
  // Emptying onUse stops the next roll from picking a malfunction, and "Fine" ends the present
  // one. The charge time is 0, so the very next step emits.
  mount_.onUse.clear();
  mount_.malfunction = "Fine";
  emitter_.Step(links_, 0.25f);
  EXPECT_TRUE(emitter_.HasEmitted());
  // One whose result does not ask the caller to abandon lets the pulse go,
  // though the module now malfunctions.
  mount_.trigger = false;
  emitter_.Step(links_, 0.25f);
  mount_.trigger = true;
  mount_.onUse = "PulseFlicker";
  mount_.abandons = false;
  emitter_.Step(links_, 0.25f);
  EXPECT_TRUE(mount_.IsMalfunctioning());
  EXPECT_TRUE(emitter_.HasEmitted());
  // Nothing at all before the item record and the node exist.
  PulseEmitter waiting(nullptr, nullptr);
  PulseEmitter::Links links = links_;
  // The trigger is still held from the step above, so a charge is being asked for here and must
  // not start.
  links.ready = false;
  waiting.Step(links, 0.25f);
  EXPECT_FALSE(waiting.IsCharging());
}

}  // namespace pulse_emitter_test
