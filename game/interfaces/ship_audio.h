// IShipAudio: the ship's sounds that its subsystems start (cargo, the
// refinery, repairs, leaving supercruise). Game thread.
#pragma once

class GameObjectHandle;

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
  // A module was fully repaired.
  virtual void PlayModuleRepairedCue() {}
  // The ship left supercruise (in an emergency or not).
  virtual void OnSupercruiseExit(bool emergency) { (void)emergency; }

 protected:
  ~IShipAudio() = default;
};
