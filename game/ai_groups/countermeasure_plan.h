// The per-frame decisions of an AI ship's countermeasure controller, apart
// from the component that reaches the ship's modules (CountermeasureShip):
// four kinds of defensive module used on their own random timers, each use
// decided by a chance that grows with the pilot's skill, and the ship's
// hardpoints deployed while a ship flown by a person with deployed
// hardpoints is within 1000 m (for 10 s after the last such sighting).
//
//   target response (utility type bit 0x40): fired when the current target
//       has its hardpoints out and carries a mount of kind 1, 2 or 3;
//   threat response (0x100): armed at the first update; on a threat the
//       hardpoints are deployed first, then the module is switched on in
//       state 3, and off again once its status shows above 0;
//   heat (0x200): fired while the heat ratio is above 1 and it is ready;
//   damage response (item flag 0x40000, found at activation): switched on
//       when the damage level lies between 1 - trigger and 1, off once
//       engaged.
//
// A chance pair (a, b) passes with probability a + (b - a) x skill (the
// draw in [0, 1) is at least 1 minus that); an interval is drawn uniformly
// between its minimum and maximum. Nothing is used and no timer moves
// while the frame shift drive is in either active state.
//
// Data block (80 bytes, f32; times in seconds): +8 threat interval, +16
// threat chance pair, +24 damage interval (its minimum is also the first
// wait), +32 damage chance pair, +40 damage trigger pair, +48 heat
// interval, +56 heat chance pair, +64 target interval, +72 target chance
// pair; bytes 0-7 are not read.
//
// Game thread.
#pragma once

#include <cstdint>

struct CountermeasureData {
  uint32_t unread[2];
  float threatInterval[2];
  float threatChance[2];
  float damageInterval[2];
  float damageChance[2];
  float damageTrigger[2];
  float heatInterval[2];
  float heatChance[2];
  float targetInterval[2];
  float targetChance[2];
};
static_assert(sizeof(CountermeasureData) == 80, "the countermeasure block is 80 bytes");

// What the decisions read of the ship and do to it.
class CountermeasureShip {
 public:
  virtual bool FrameShiftActive() const = 0;
  // The utility module list.
  virtual uint32_t UtilityCount() const = 0;
  virtual bool UtilityHasControl(uint32_t index) const = 0;
  virtual uint32_t UtilityTypeBits(uint32_t index) const = 0;
  virtual bool UtilityActive(uint32_t index) const = 0;
  virtual bool UtilityReady(uint32_t index) const = 0;
  virtual int32_t UtilityState(uint32_t index) const = 0;
  virtual float UtilityStatus(uint32_t index) const = 0;
  virtual void ArmUtility(uint32_t index) = 0;
  virtual void SwitchUtility(uint32_t index, bool on) = 0;
  virtual void FireUtility(uint32_t index) = 0;
  // The damage-response module (-1 when the ship has none).
  virtual int32_t FindDamageModule() const = 0;
  virtual bool DamageModuleEngaged() const = 0;
  virtual void SwitchDamageModule(bool on) = 0;
  virtual bool ShipAllowsDamageModule() const = 0;
  virtual float DamageLevel() const = 0;
  // The ship and its surroundings.
  virtual bool TargetShowsDeployedMounts() const = 0;
  virtual bool ThreatReported() const = 0;
  virtual bool HostileFlag() const = 0;
  virtual bool HardpointsDeployed() const = 0;
  virtual void DeployHardpoints(bool deployed) = 0;
  virtual float HeatRatio() const = 0;
  // Contact i: false when it is not live; else its flown-by-a-person,
  // hardpoints and distance (m).
  virtual uint32_t ContactCount() const = 0;
  virtual bool Contact(uint32_t index, bool* flownByPerson, bool* deployed, float* distance) const = 0;

 protected:
  ~CountermeasureShip() = default;
};

class CountermeasurePlan {
 public:
  static constexpr float kProximityRange = 1000.0f;
  static constexpr float kDeployTime = 10.0f;
  static constexpr float kCheckInterval = 0.5f;

  // The chance test on a draw in [0, 1).
  static bool ChancePasses(const float pair[2], float skill, float draw);

  // draw: uniform in [0, 1) (the process-wide generator unless told).
  explicit CountermeasurePlan(const CountermeasureData& data, float (*draw)() = nullptr);

  void Activate(CountermeasureShip& ship, float skill);
  void Update(CountermeasureShip& ship, float dt);

  float DeployTimer() const { return deployTimer_; }
  bool Scanned() const { return scanned_; }

 private:
  struct Module {
    int32_t index = -1;
    float timer = 0.0f;
    bool present = false;
  };
  float Interval(const float range[2]) const;
  bool Chance(const float pair[2]) const;

  CountermeasureData data_;
  float (*draw_)();
  float skill_ = 0.0f;
  bool scanned_ = false;
  Module target_, threat_, heat_, damage_;
  bool threatActive_ = false;
  bool damageActive_ = false;
  float deployTimer_ = -1.0f;
  float checkTimer_ = kCheckInterval;
};
