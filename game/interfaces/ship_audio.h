// IShipAudio: the ship's sounds that its subsystems start (cargo, the
// refinery, repairs, leaving supercruise). IGlobalSoundEvents: the sound
// service's global object as game code below the audio library reaches it.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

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
  // The ship left supercruise (in an emergency or not).
  virtual void OnSupercruiseExit(bool emergency) { (void)emergency; }
  // The interdiction's sounds: begun on either side, its result for the
  // interdictor (1 won, 0 failed), and the victim interdicted or escaped.
  virtual void OnBeingInterdicted() {}
  virtual void OnInterdictionBegin() {}
  virtual void OnInterdictionResult(int32_t result) { (void)result; }
  virtual void OnInterdicted() {}
  virtual void OnInterdictionEvaded() {}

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
