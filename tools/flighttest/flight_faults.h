// The flight test's fault bench: a script's "fault" lines start the ship's
// malfunction activities by class name, made by their registered
// factories over a record of the line's words, and "repair" lines stop
// them. The faults' owner is the ship, so a fault on the control block
// (DisabledFlightAssistActivity) acts on the flown ship's; the ship has no
// hardpoints, so the weapon faults act on the bench's own weapon (a
// stand-in for a hardpoint: always active, state 3, its trigger the
// control block's primary trigger as the pilot's controls set it each
// frame). A fault whose update ends it stays listed until repaired.
//
// Each sample's pilot line ends with "faults [<class names in the order
// started>] jammed <0|1> trigger <0|1> assisted <factor>": the faults made
// and not yet repaired, the bench weapon's jammed flag and trigger, and
// the flight model's assist factor (1 with full flight assist, 0 without).
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/weapon_audio_state.h"

class Activity;
class IShipControl;

namespace flighttest {

// The weapon the weapon faults act on.
class FaultBenchWeapon final : public IWeaponState, public IModuleActivation {
 public:
  static constexpr int32_t kActiveState = 3;
  int32_t GetState() const override { return kActiveState; }
  void SetMalfunctionFlag(uint32_t flag) override { flags_ |= flag; }
  void ClearMalfunctionFlag(uint32_t flag) override { flags_ &= ~flag; }
  bool TestMalfunctionFlag(uint32_t flag) const override { return (flags_ & flag) != 0; }
  void SetDamageFactor(float factor) override { damageFactor_ = factor; }
  float DamageFactor() const override { return damageFactor_; }

  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool on) override { enabled_ = on; }
  bool GetEnabledByte() const override { return enabled_; }
  void SetTrigger(bool on) override { trigger_ = on; }
  bool GetTrigger() const override { return trigger_; }
  bool GetFiring() const override { return trigger_ && enabled_; }
  bool IsFiring() const override { return GetFiring() && flags_ == 0; }
  bool IsIdle() const override { return !trigger_; }
  void SetActivationByte(bool on) override { activation_ = on; }
  bool GetActivationByte() const override { return activation_; }
  int32_t GetDeployState() const override { return kActiveState; }
  int32_t WeaponCategory() const override { return -1; }
  float WeaponRange() const override { return 0.0f; }

 private:
  uint32_t flags_ = 0;
  float damageFactor_ = 1.0f;
  bool enabled_ = true;
  bool trigger_ = false;
  bool activation_ = true;
};

class FlightFaults final : public IActivityOwner {
 public:
  explicit FlightFaults(const GameObjectHandle& ship);
  ~FlightFaults();
  FlightFaults(const FlightFaults&) = delete;
  FlightFaults& operator=(const FlightFaults&) = delete;

  // The malfunction of the class named, over a record whose word 0 is the
  // common first word and whose words after it are `words` (bit i of
  // `floats` set: word i is an f32, else an i32). Answers the note of what
  // happened: "fault <class> started", or why it was not.
  std::string Start(const std::string& className, const std::vector<double>& words, uint32_t floats);
  // Stops and drops the fault of that class made first; the note.
  std::string Repair(const std::string& className);
  // Each frame before the activities' updates (and before a fault
  // starts): the bench trigger follows the control block's primary trigger.
  void Frame();
  // " faults [...] jammed <0|1> trigger <0|1> assisted <factor>".
  std::string Column() const;

  GameObject* GetGameObject() const override;
  void* LookupInterface(InterfaceId id) const override;
  using IActivityOwner::LookupInterface;

  const FaultBenchWeapon& Weapon() const { return weapon_; }

 private:
  struct Fault {
    std::string name;
    std::vector<uint32_t> block;
    Activity* activity = nullptr;
  };

  GameObjectHandle ship_;
  const IShipControl* control_;
  FaultBenchWeapon weapon_;
  std::vector<std::unique_ptr<Fault>> faults_;
};

// The malfunction classes a "fault" line may name and their class keys.
uint32_t FaultClassKey(const std::string& className);

}  // namespace flighttest
