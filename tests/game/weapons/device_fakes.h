// Recording fakes of what a hardpoint's utility devices (chaff launcher,
// ECM, pulse emitter, scanner) reach in one update: the hardpoint and its
// activation, power, malfunctions, ammunition store and sound, the ship's
// heat, radar, effects and sound mix.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/audio_mix_state.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"

namespace device_fakes {

// One object plays eight interfaces over shared state, so a call through one shows up in another:
// SetTrigger changes GetFiring and IsIdle, a malfunction roll changes IsActive and
// IsMalfunctioning, and TakeRounds changes TotalRounds. Tests can set the public fields before an
// update and read them after it. Calls with empty bodies leave no trace.
class Mount final : public IHardpoint,
                    public IModuleActivation,
                    public IModulePowerState,
                    public IPowerConsumer,
                    public IMalfunctions,
                    public IModuleHealth,
                    public IAmmoStore,
                    public IHardpointAudio {
 public:
  // IHardpoint.
  int32_t GetDeployState() const override { return deploy; }
  void SetStatusFlags(uint32_t bits) override { status |= bits; }
  void ClearStatusFlags(uint32_t bits) override { status &= ~bits; }
  // True when any one of the bits is set, not just when all are: with status 1, a test for 3
  // passes.
  bool TestStatusFlags(uint32_t bits) const override { return (status & bits) != 0; }
  // IModuleActivation.
  bool DeploysBySelf() const override { return true; }
  void SetEnabledByte(bool) override {}
  bool GetEnabledByte() const override { return false; }
  void SetTrigger(bool on) override { trigger = on; }
  bool GetTrigger() const override { return trigger; }
  bool GetFiring() const override { return trigger; }
  bool IsFiring() const override { return trigger; }
  bool IsIdle() const override { return !trigger; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t WeaponCategory() const override { return 8; }
  float WeaponRange() const override { return 0.0f; }
  // IModulePowerState.
  int32_t State() const override { return switchedOn ? kOn : kOff; }
  // Ignored: State() follows switchedOn, which a test writes directly.
  void SetSwitch(bool) override {}
  void Hold() override {}
  // IPowerConsumer.
  float Draw() const override { return 0.0f; }
  float BaseDraw() const override { return 0.0f; }
  PowerConsumerLink& Link() override { return link_; }
  // The comparison is strict: a charge of 100 does not cover an amount of 100.
  bool HasCharge(float amount) const override { return charge > amount; }
  bool ConsumeEnergy(float amount) override {
    // Same strict test as HasCharge. A refusal leaves both charge and consumed as they were.
    if (!(charge > amount)) return false;
    charge -= amount;
    consumed += amount;
    return true;
  }
  // IMalfunctions: the named state, and a roll that may pick one.
  bool RollMalfunctions(uint32_t kind, float, bool) override {
    // Recorded before the kind is looked at, so rolls that cannot pick anything are listed too.
    rolls.push_back(kind);
    if (kind != kUse || onUse.empty()) return false;
    malfunction = onUse;
    // The malfunction is already set here even when the result is false, so a caller learns of one
    // that does not stop the use through IsActive or IsMalfunctioning.
    return abandons;
  }
  bool IsActive(const char* name) const override { return malfunction == name; }
  void ReturnToFine() override {
    malfunction = "Fine";
    ++finesReturned;
  }
  // IModuleHealth.
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  bool IsMalfunctioning() const override { return malfunction != "Fine"; }
  // IAmmoStore: one slot.
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t slot, uint32_t n) override {
    if (slot != 0) return 0;
    // Gives what is there when too few are left: asking for 8 of 5 takes 5 and leaves 0, and the
    // unsigned count cannot wrap.
    const uint32_t taken = n < rounds ? n : rounds;
    rounds -= taken;
    return taken;
  }
  // Neither the slot nor the capacity of 10 is checked: adding 8 to 5 gives 13.
  void AddRounds(uint32_t, uint32_t n) override { rounds += n; }
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t slot) const override { return slot == 0 ? rounds : 0; }
  uint32_t GetCapacity(uint32_t) const override { return 10; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override { rounds = 0; }
  void FillSlot(uint32_t) override { rounds = 10; }
  uint32_t TotalRounds() const override { return rounds; }
  // IHardpointAudio.
  void SetActivity(IHardpointAudioActivity*) override {}
  void ClearActivity() override {}
  // Activate, complete and lost go into one list, so their order can be compared; Deactivate is
  // not recorded.
  void Activate() override { sounds.push_back("activate"); }
  void Deactivate() override {}
  void PostObject(const GameObjectHandle&) override {}
  void SetEngaged(bool value) override { engaged = value; }
  void NotifyComplete() override { sounds.push_back("complete"); }
  void NotifyLost() override { sounds.push_back("lost"); }
  void ReportProgress(float value) override { progress = value; }
  void SetLevel(float value) override { level = value; }

  int32_t deploy = kDeployActive;
  uint32_t status = 0;
  bool trigger = false;
  bool switchedOn = true;
  float charge = 100.0f;
  float consumed = 0.0f;
  std::vector<uint32_t> rolls;
  std::string malfunction = "Fine";
  std::string onUse;     // the malfunction a use roll picks ("" none)
  bool abandons = true;  // the picked one asks the caller to abandon the use
  int finesReturned = 0;
  uint32_t rounds = 5;
  bool engaged = false;
  // Starts below zero, so a reported 0 differs from no report.
  float progress = -1.0f;
  float level = -1.0f;
  std::vector<std::string> sounds;

 private:
  PowerConsumerLink link_;
};

// A state machine binding that records the states asked for.
class Machine final : public IBoundImplementation {
 public:
  // Takes up the requested state at once and accepts any name. A repeated request is listed again.
  // The text must not be null, as it is made into a std::string.
  bool InvokeBound(int32_t, const char* text) override {
    asked.emplace_back(text);
    state = text;
    return true;
  }
  // Points into state, so the pointer may dangle after the next InvokeBound.
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  // Holds a plain pointer to this machine, which must outlive the binding.
  BoundInterface Binding() { return BoundInterface{this, 0}; }

  std::string state = "Idle";
  std::vector<std::string> asked;
};

// An effect instance that records what its creator sets.
class Instance final : public IEffectInstance {
 public:
  void SetTransform(const oMatrix44&) override { ++moved; }
  void SetVisible(bool value) override { visible = value; }
  void SetParameter(float value) override { parameter = value; }
  // Just marks the instance; the deque in Ship still owns it, so a test can read it afterwards.
  void Release() override { released = true; }
  int moved = 0;
  bool visible = false;
  float parameter = -1.0f;
  bool released = false;
};

class Ship final : public ShipHeatControl, public ISensorContacts, public IEffectService, public IAudioMixState {
 public:
  void AddHeat(float amount, const char* source) override {
    heat += amount;
    heatSource = source;
  }
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  void SetEcmJammed(bool value) override { jammed = value; }
  void SetEcmRange(float value) override { ecmRange = value; }
  void OnPulseEmitted(float value) override { pulses.push_back(value); }
  bool CreateActiveEffect(const char* name, const oMatrix44&, const oVector4& velocity) override {
    effects.emplace_back(name);
    lastVelocity = velocity;
    return true;
  }
  IEffectInstance* CreateEffectInstance(const char* name, const oMatrix44&) override {
    // Both ways of creating an effect add to this list, but this one alone adds an instance, so
    // the indices differ once the two are mixed: an active effect followed by an instance gives
    // effects[1] and instances[0].
    effects.emplace_back(name);
    instances.emplace_back();
    // The caller gets a pointer into the deque. A deque leaves its elements in place when it grows
    // at the end, where a vector could move them and leave earlier pointers dangling.
    return &instances.back();
  }
  void SignalPulse() override { mix.emplace_back("pulse"); }
  // std::to_string writes six decimals, so 2.5 is listed as "started 2.500000".
  void ScanStarted(float value) override { mix.push_back("started " + std::to_string(value)); }
  void ScanProgress(float) override {}
  void ScanCompleted() override { mix.emplace_back("completed"); }
  void ScanCancelled() override { mix.emplace_back("cancelled"); }
  void ScanStopped() override { mix.emplace_back("stopped"); }

  float heat = 0.0f;
  std::string heatSource;
  bool jammed = false;
  float ecmRange = -1.0f;
  std::vector<float> pulses;
  std::vector<std::string> effects;
  oVector4 lastVelocity = oVector4::Zero();
  std::vector<std::string> mix;
  std::deque<Instance> instances;
};

}  // namespace device_fakes
