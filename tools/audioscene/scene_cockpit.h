// SceneCockpit: the player's cockpit of the sound scenes and benchmarks,
// made of the game's real cockpit sound over scripted neighbours: the
// player's ship with its fire groups, emitters and lock-on sound, and its
// child the cockpit with the pilot's controls and docking, its emitters, the
// cockpit sound component, its reporter and the docking assist's sound; two
// weapons of the selected fire group lock on to a target. What it plays is named in scene_cockpit.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter_set.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_audio_state.h"
#include "tools/audioscene/ship_objects.h"

class AudioCockpitReporter;
class AudioDockingAssist;
class AudioSceneKit;
class LockOnAudioComponent;
class ObjectPrototype;

// Fire group 0 is selected and holds the hardpoints 0 and 1.
class SelectedGroup final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return true; }
  bool ContainsModule(int32_t group, int32_t index) const override { return group == 0 && (index == 0 || index == 1); }
};

struct CockpitFakes {
  SceneShipFakes ship;
  SceneShipFakes cockpit;
  SelectedGroup groups;
};

class CockpitServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneCockpit";
  CockpitServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fakes_(*static_cast<CockpitFakes* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFireGroups>(registry, &fakes_->groups, clearing);
  }

 private:
  CockpitFakes* fakes_;
};

// A weapon locking on, in the hardpoint slot of its data (by address).
class SceneWeapon final : public ComponentBase, public IWeaponState, public IModule {
 public:
  static constexpr const char* kClassName = "AudioSceneWeapon";
  SceneWeapon(GameObject* owner, const void* data)
      : ComponentBase(owner, data), slot_(*static_cast<const int32_t*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IWeaponState>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
  }
  int32_t GetState() const override;
  ItemHandle GetItem() const override { return ItemHandle(); }
  int32_t GetSlotIndex() const override { return slot_; }

 private:
  int32_t slot_;
};

class SceneCockpit {
 public:
  SceneCockpit();
  ~SceneCockpit();
  SceneCockpit(const SceneCockpit&) = delete;
  SceneCockpit& operator=(const SceneCockpit&) = delete;

  // Makes the ship, its cockpit, the weapons and the target and starts the
  // reporter; false with a reason. The kit's component types of
  // SceneShipServices are the caller's.
  bool Make(AudioSceneKit& kit, const AudioEmitterSetData& set, SceneFlight* flight, std::string* error);
  // Stops the reporter (the objects go with the kit's world).
  void Stop();
  // A weapon's lock-on report: its progress (0..1) and whether it locked.
  void ReportLock(uint32_t weapon, float progress, bool locked);
  // The target is gone for every weapon.
  void LoseTarget();

  CockpitFakes fakes;
  GameObjectHandle ship;
  GameObjectHandle cockpit;

 private:
  bool StartReporter(std::string* error);

  bool StartDockingAssist(std::string* error);

  ComponentType<CockpitServices> cockpitType_{CockpitServices::kClassName, 1};
  ComponentType<SceneWeapon> weaponType_{SceneWeapon::kClassName, 2};
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  ArenaImage cockpitDesc_;
  GameObjectHandle weapons_[2];
  GameObjectHandle target_;
  LockOnAudioComponent* lockOn_ = nullptr;
  std::unique_ptr<SceneDescription> description_;
  SceneActivityOwner owner_;
  std::unique_ptr<AudioCockpitReporter> reporter_;
  std::unique_ptr<SceneDescription> dockingDescription_;
  SceneActivityOwner dockingOwner_;
  std::unique_ptr<AudioDockingAssist> docking_;
};
