// IShipAudio: the ship's sounds that its subsystems start (cargo, the
// refinery, repairs, leaving supercruise, docking answers, hits, callouts
// for the ship voice, which listens through IShipAudioListener).
// IGlobalSoundEvents: the sound service's global object as game code below
// the audio library reaches it. IAudioThrusterControl: the ship's thruster
// emitters. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

// The ship voice's side of the ship audio: callouts 1 to 31, some with a
// value (0 where the callout has none). Held, not owned, by the ship audio.
class IShipAudioListener {
 public:
  static constexpr const char* kInterfaceName = "IShipAudioListener";

  virtual void Callout(uint32_t callout, int32_t value) = 0;

 protected:
  ~IShipAudioListener() = default;
};

// The fuel scoop's completion value, which the ship audio passes on.
class IFuelScoopModule {
 public:
  static constexpr const char* kInterfaceName = "IFuelScoopModule";
  virtual float GetCompletionValue() const = 0;

 protected:
  ~IFuelScoopModule() = default;
};

class IShipAudio {
 public:
  static constexpr const char* kInterfaceName = "IShipAudio";

  // A canister was spilt from the ship.
  virtual void OnCargoSpawned(const GameObjectHandle& ship) = 0;
  // The refinery's sounds: running, a fragment taken in, an allocation, a
  // bin or the hopper emptied.
  virtual void SetRefineryActive(bool active) { (void)active; }
  virtual void PlayRefineryFragmentCue() {}
  virtual void PlayRefineryAllocateCue() {}
  virtual void PlayRefineryEmptyCue() {}
  // The object whose CockpitAlertConditions plays the cockpit's alert and
  // radar sounds (none: an empty handle).
  virtual GameObjectHandle GetAlertConditionsObject() const { return GameObjectHandle(); }
  // A module was fully repaired.
  virtual void PlayModuleRepairedCue() {}
  // A module's malfunction started.
  virtual void PlayMalfunctionCue() {}
  // The ship's heat crossed the heat-damage threshold.
  virtual void HeatDamageCue() {}
  // The ship left supercruise (in an emergency or not).
  virtual void OnSupercruiseExit(bool emergency) { (void)emergency; }
  // The interdiction's sounds: begun on either side, its result for the
  // interdictor (1 won, 0 failed), and the victim interdicted or escaped.
  virtual void OnBeingInterdicted() {}
  virtual void OnInterdictionBegin() {}
  virtual void OnInterdictionResult(int32_t result) { (void)result; }
  virtual void OnInterdicted() {}
  virtual void OnInterdictionEvaded() {}
  // The ship whose shot hit the local player's ship (told on that ship).
  virtual void SetAttacker(const GameObjectHandle& attacker) { (void)attacker; }
  // A named sound parameter of an object of the ship ("oxygen_time_left"
  // of the life-support module).
  virtual void SetObjectParameter(const GameObjectHandle& object, const char* name, float value) {
    (void)object;
    (void)name;
    (void)value;
  }

  // The ship audio component's own operations. The cockpit object of the
  // player's ship (empty on other ships); the thrust vector the motion
  // channel carries; the fuel scoop's working flag and rate factor.
  virtual GameObjectHandle GetShipHandle() const { return GetAlertConditionsObject(); }
  virtual void SetThrust(const oVector4& thrust) { (void)thrust; }
  virtual void SetFuelScoopState(bool on, float value) { (void)on, (void)value; }
  // Docking answers (the value is not read) and the gear reminder.
  virtual void ReportDockingGranted(uint32_t value) { (void)value; }
  virtual void ReportDockingDenied(uint32_t value) { (void)value; }
  virtual void ReportLandingGearReminder() {}
  // The ship touched down on its pad, and left it.
  virtual void ReportDocked() {}
  virtual void ReportUndocked() {}
  // Callouts told to the ship voice as they are.
  virtual void ReportCallout4() {}
  virtual void ReportCallout5() {}
  virtual void ReportCallout6() {}
  virtual void ReportCallout8() {}
  virtual void ReportCallout9() {}
  virtual void ReportCallout10() {}
  virtual void ReportCallout11() {}
  virtual void ReportCallout12() {}
  virtual void ReportCallout13() {}
  virtual void ReportCallout18() {}
  virtual void ReportCallout19() {}
  virtual void ReportCallout20() {}
  virtual void ReportCallout23() {}
  virtual void ReportCallout24() {}
  virtual void ReportCallout30(int32_t value) { (void)value; }
  virtual void ReportCallout31(int32_t value) { (void)value; }
  // An event about an object (the player's target or not).
  virtual void ReportObjectEvent(const GameObjectHandle& object) { (void)object; }
  // The ship was hit by the attacker.
  virtual void ReportHitBy(const GameObjectHandle& attacker) { (void)attacker; }
  // A callout pair told once each way.
  virtual void ReportPairedCalloutBegin() {}
  virtual void ReportPairedCalloutEnd() {}
  // The ship voice that hears the callouts; a new one replaces the old.
  virtual void SetListener(IShipAudioListener* listener) { (void)listener; }
  virtual void ClearListener(uint32_t value) { (void)value; }

 protected:
  ~IShipAudio() = default;
};

class IGlobalSoundEvents {
 public:
  static constexpr const char* kInterfaceName = "IGlobalSoundEvents";

  // Posts the sound event on the service's global audio object (nothing
  // while the service has none).
  virtual void PostGlobalEvent(const char* event) = 0;

 protected:
  ~IGlobalSoundEvents() = default;
};

class AudioEmitter;
class ReadinessReporter;

// The ship's thruster sound: one positional emitter for each thruster
// module that registers, placed where the module is.
class IAudioThrusterControl {
 public:
  static constexpr const char* kInterfaceName = "IAudioThrusterControl";

  // Creates the module's emitter unless it has one.
  virtual void RegisterThruster(const GameObjectHandle& module, const oStringA& baseName) = 0;
  // Places the module's emitter at the world transform.
  virtual void SetThrusterTransform(const GameObjectHandle& module, const oMatrix44& world) = 0;
  virtual bool IsThrusterRegistered(const GameObjectHandle& module) const = 0;
  // The module's emitter (held by the control while the ship lives); null
  // when it has none.
  virtual AudioEmitter* GetThrusterEmitter(const GameObjectHandle& module) const = 0;
  // The emitters can be made (the ship's location and emitters are ready).
  virtual bool IsReady(ReadinessReporter& reporter) = 0;

 protected:
  ~IAudioThrusterControl() = default;
};
