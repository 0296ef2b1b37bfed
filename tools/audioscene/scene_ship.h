// SceneShip: a ship of the sound scenes and benchmarks made of the game's
// real ship sound over scripted neighbours (SceneShipFakes): its emitters,
// ship sound component, reporter, supercruise charge, supercruise sound and
// contacts' sound, each thruster module's reporter on the ship's thruster
// control, and weapon mounts of their own emitters with the weapon sound.
// What each plays is named in scene_ship.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter_set.h"
#include "tools/audioscene/ship_objects.h"

class AudioSceneKit;
class AudioSupercruiseControl;
class HardpointAudioComponent;
class ObjectPrototype;
class ShipAudioComponent;

struct SceneShipSets {
  AudioEmitterSetData ship;
  AudioEmitterSetData mount;
};

class SceneShip {
 public:
  SceneShip();
  ~SceneShip();
  SceneShip(const SceneShip&) = delete;
  SceneShip& operator=(const SceneShip&) = delete;

  // Makes the ship at `position` with its thruster modules, weapon mounts
  // and, when asked, the mounts of a heat sink launcher and a scanner, and
  // starts its sound; false with a reason.
  bool Make(AudioSceneKit& kit, const SceneShipSets& sets, SceneFlight* flight, bool player, const oVector4& position,
            uint32_t thrusters, uint32_t mounts, bool utilities, std::string* error);
  // Stops the sound's activities (the objects go with the kit's world).
  void Stop();
  // Every weapon mount's magazine reloads (or is loaded again).
  void SetReloading(bool reloading);
  // The heat sink launcher vents (or stops).
  void SetVenting(bool venting);
  // The mounts' frame end (the hub's work for them, without the audio
  // service that also waits there).
  void FrameEnd(float dt);
  // The drive's charge is over (the ship left its charging state): its
  // sound stops.
  void EndCharge();

  SceneShipFakes fakes;
  GameObjectHandle object;
  ShipAudioComponent* audio = nullptr;
  AudioSupercruiseControl* charge = nullptr;
  // Each thruster's parameter, as its reporter reads it.
  std::vector<float*> thrust;
  std::vector<HardpointAudioComponent*> mounts;
  HardpointAudioComponent* scanner = nullptr;
  bool touching = false;

 private:
  template <class A>
  A* StartActivity(std::unique_ptr<SceneDescription> description, const GameObjectHandle& owner,
                   const GameObjectHandle& lookup, std::string* error);
  bool MakeThruster(AudioSceneKit& kit, uint32_t index, std::string* error);
  enum class Mount { kWeapon, kHeatsink, kScanner };
  bool MakeMount(AudioSceneKit& kit, const SceneShipSets& sets, bool player, Mount kind, std::string* error);

  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<std::unique_ptr<SceneShipFakes>> mountFakes_;
  SceneShipFakes* heatsinkFakes_ = nullptr;
  std::vector<HardpointAudioComponent*> allMounts_;
  bool chargeEnded_ = false;
  std::vector<GameObjectHandle> parts_;
  std::vector<std::unique_ptr<SceneDescription>> descriptions_;
  std::vector<std::unique_ptr<SceneActivityOwner>> owners_;
  std::vector<std::unique_ptr<Activity>> activities_;
  ArenaImage thrusterDesc_;
};
