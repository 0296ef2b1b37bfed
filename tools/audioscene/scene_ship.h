// SceneShip: a ship of the sound scenes and benchmarks made of the game's
// real ship sound over scripted neighbours (SceneShipFakes): its emitters,
// ship sound component, reporter, supercruise and hyperspace charges,
// supercruise sound and contacts' sound, each thruster module's reporter on
// the ship's thruster control, weapon mounts of their own emitters with the
// weapon sound, a countermeasure mount (chaff and ECM) with its sound, and
// the impact sounds of its weapon's hits.
// What each plays is named in scene_ship.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter_set.h"
#include "game/weapons/impacts/impact_audio.h"
#include "tools/audioscene/ship_objects.h"

class AudioHyperdriveControl;
class AudioSceneKit;
class AudioSupercruiseControl;
class IAudioService;
class ICountermeasureAudio;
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
  // The countermeasure mount's chaff (channel 0) or ECM (channel 1) is on
  // while its value is above 0.
  void SetCountermeasure(uint32_t channel, float value);
  // The mounts' frame end (the hub's work for them, without the audio
  // service that also waits there).
  void FrameEnd(float dt);
  // The drive's charge is over (the ship left its charging state): its
  // sound stops.
  void EndCharge();
  // This ship's weapon strikes `target`: a kinetic shot on its hull
  // (surface 0) or its shields (1), each with a sound of its own.
  void Shoot(IAudioService& audio, const ScenePlayers& players, SceneShip& target, uint32_t surface);
  // A thermal beam of this ship begins (or stops) striking the target's
  // hull; while it strikes, every frame end is a hit.
  void Beam(IAudioService& audio, const ScenePlayers& players, SceneShip* target, bool on);

  SceneShipFakes fakes;
  GameObjectHandle object;
  ShipAudioComponent* audio = nullptr;
  AudioSupercruiseControl* charge = nullptr;
  AudioHyperdriveControl* jump = nullptr;
  // The ship voice's side of its sound, and what a shot strikes on it.
  SceneCallouts callouts;
  SceneStruck struck;
  // Each thruster's parameter, as its reporter reads it.
  std::vector<float*> thrust;
  std::vector<HardpointAudioComponent*> mounts;
  HardpointAudioComponent* scanner = nullptr;
  ICountermeasureAudio* countermeasures = nullptr;
  bool touching = false;

 private:
  static ImpactAudio::SoundWeights UnitWeights();
  template <class A>
  A* StartActivity(std::unique_ptr<SceneDescription> description, const GameObjectHandle& owner,
                   const GameObjectHandle& lookup, std::string* error);
  bool MakeThruster(AudioSceneKit& kit, uint32_t index, std::string* error);
  enum class Mount { kWeapon, kHeatsink, kScanner };
  bool MakeMount(AudioSceneKit& kit, const SceneShipSets& sets, bool player, Mount kind, std::string* error);
  bool MakeCountermeasures(AudioSceneKit& kit, const SceneShipSets& sets, bool player, std::string* error);

  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<std::unique_ptr<SceneShipFakes>> mountFakes_;
  SceneShipFakes* heatsinkFakes_ = nullptr;
  std::vector<HardpointAudioComponent*> allMounts_;
  bool chargeEnded_ = false;
  GameObjectHandle weaponMount_;
  // The shots' sounds (kept until the scene stops, as their effects would
  // be) and the beam's, with the ship it strikes.
  std::vector<std::unique_ptr<ImpactAudio>> shots_;
  std::unique_ptr<ImpactAudio> beam_;
  SceneShip* beamTarget_ = nullptr;
  std::vector<GameObjectHandle> parts_;
  std::vector<std::unique_ptr<SceneDescription>> descriptions_;
  std::vector<std::unique_ptr<SceneActivityOwner>> owners_;
  std::vector<std::unique_ptr<Activity>> activities_;
  ArenaImage thrusterDesc_;
};
