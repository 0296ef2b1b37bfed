// KinematicMotionQuirk: gives one kinematic input of the owner's rig a
// seeded irregularity. Inside a few windows of the input's range, fixed
// when the activity is made from the input's name, it pulls the value
// towards a wobbling target once a frame, whatever the frame time.
//
// The quirks: seed = the input name's bytes folded as seed * 33 + c (from
// 0, signed bytes, 32-bit wrap); draw 0 is the random service's number for
// the seed, draw k the number for seed + k, a unit draw is (draw mod
// 1 000 000) * 0.000001. n = frac(draw 0 * 0.001) * multiplier * density
// (multiplier: the named generic parameter, made with 1 when missing, or
// 1); while n > 0 a quirk of strength min(n, 1) is taken from the next six
// draws (width, start, side, target offset, amplitude, frequency).
//
// Each frame, for each quirk in order, a value strictly inside the window
// moves by g * (sin((v - ramp-in end) * frequency) * amplitude + target - v)
// * strength, g rising over the ramp-in, 1 in the middle, falling over the
// ramp-out. It never finishes on its own.
//
// Definition words after the first: input name, multiplier parameter name,
// density (f32), update list id (i32, the ordering value of its step).
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/kinematics/kinematic_activity.h"
#include "src/core/app/factory_registry.h"

class KinematicMotionQuirk final : public KinematicActivity {
 public:
  static constexpr const char* kClassName = "KinematicMotionQuirk";
  static constexpr uint32_t kClassKey = ClassKeyOf("KinematicMotionQuirk");
  static constexpr uint32_t kPoolElements = 20;
  // The most quirks one activity takes (a density far beyond any rig's
  // would otherwise never finish the count).
  static constexpr size_t kMaxQuirks = 64;

  struct Quirk {
    float windowStart;
    float rampInEnd;
    float strength;
    float target;
    float frequency;
    float amplitude;
    float rampOutStart;
    float windowEnd;
  };

  KinematicMotionQuirk(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~KinematicMotionQuirk() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
  void Stop() override;

  const std::vector<Quirk>& Quirks() const { return quirks_; }
  // The seed of an input name.
  static uint32_t SeedOf(const char* name);
  // The value after one frame's pull of the quirks.
  static float Pull(const std::vector<Quirk>& quirks, float value);

 private:
  friend struct MotionQuirkPasses;
  bool Step(const float& dt);

  SubscriberSlot slot_;
  std::vector<Quirk> quirks_;
};
