// SceneCockpit: the player's cockpit of the sound scenes and benchmarks,
// made of the game's real cockpit sound over scripted neighbours: the
// player's ship with its fire groups, emitters and lock-on sound, and its
// child the cockpit with the pilot's controls and docking, its emitters, the
// cockpit sound component, its reporter and the docking assist's sound; two
// weapons of the selected fire group lock on to a target, which the ship's
// targeting may select and identify. The ship's radar pulses, lists new
// contacts and steps its range; the ship's real cargo hold and refinery
// registry stand behind a scripted cargo hatch whose scoop takes the
// pilot's lowered scoop, and a canister may be targeted. What it plays is
// named in scene_cockpit.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/replication/game_object_handle.h"
#include "game/cargo/cargo_hold.h"
#include "game/cargo/refinery_registry.h"
#include "game/audio/audio_emitter_set.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"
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

// The ship's targeting: the selected target and how far it is identified
// (levels 0 to 3), its progress rising at `rate` a second once begun.
class SceneTargeting final : public ITargeting {
 public:
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  int32_t GetIdentificationLevel(const GameObjectHandle& contact) override { return contact == target ? level : 0; }
  float GetScanProgress(const GameObjectHandle& contact) override { return contact == target ? progress : 0.0f; }
  void Advance(float dt) {
    if (rate <= 0.0f) return;
    progress = std::min(progress + rate * dt, 1.0f);
    level = progress >= 1.0f - 1e-5f ? 3 : progress > 0.0f ? 1 : 0;
  }
  GameObjectHandle target;
  int32_t level = 0;
  float progress = 0.0f;
  float rate = 0.0f;
};

// The ship's radar: its contacts with their standing toward the player,
// the counts of its lists, its range between the first and last step and
// its pulse, whose phase runs from 0 to 1 over `pulseCycle` seconds once
// begun (0: no pulse).
class SceneSensors final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  SensorContactCounts GetContactCounts() const override { return counts; }
  oVector4 GetPulsePhase() const override { return oVector4(phase, 0.0f, 0.0f, 0.0f); }
  oVector4 GetRangeFraction() const override { return oVector4(rangeFraction, 0.0f, 0.0f, 0.0f); }
  void Advance(float dt) {
    if (pulseCycle <= 0.0f) return;
    phase += dt / pulseCycle;
    if (phase >= 1.0f - 1e-5f) phase = 0.0f;
  }
  // A new contact: 0 a ship, 1 a hostile ship, 2 a hostile weapon.
  void Add(int32_t kind) {
    ++counts.contacts;
    if (kind == 0 || kind == 1) ++counts.ships;
    if (kind == 1) ++counts.hostileShips;
    if (kind == 2) ++counts.hostileWeapons;
  }
  RadarContactMap contacts;
  SensorContactCounts counts;
  float rangeFraction = 0.0f;
  float pulseCycle = 0.0f;
  float phase = 0.0f;
};

// The ship's cargo hatch: it collects while the pilot's scoop is lowered,
// after a pickup of `kind` (1 a canister, 2 a mined fragment).
class SceneHatch final : public ComponentBase, public ICargoHatch {
 public:
  static constexpr const char* kClassName = "AudioSceneCargoHatch";
  SceneHatch(GameObject* owner, const void* data)
      : ComponentBase(owner, data), control_(*static_cast<const IShipControl* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoHatch>(registry, this, clearing);
  }
  void EjectUnit(const CargoEntry&, uint8_t) override {}
  bool IsOperational() const override { return true; }
  bool TestCondition(float) const override { return false; }
  int32_t GetPendingEjectCount() const override { return -1; }
  void SetPendingEjectCount(int32_t) override {}
  void RequestState(int32_t) override {}
  void ClearStateRequest() override {}
  bool AreDoorsOpen() const override { return false; }
  void QueueEject(float, uint32_t, uint32_t, const CargoEntry&, uint8_t, uint32_t) override {}
  bool IsScoopDeployed() const override { return control_->cargoScoopLowered; }
  bool CanCollect() const override { return IsScoopDeployed(); }
  int32_t GetTargetKind() const override { return kind; }
  int32_t kind = 0;

 private:
  const IShipControl* control_;
};

// A canister drifting by, which a scoop can take in.
class SceneCanister final : public ComponentBase, public ICollectable {
 public:
  static constexpr const char* kClassName = "AudioSceneCanister";
  SceneCanister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICollectable>(registry, this, clearing);
  }
  void Collect() override {}
};

struct CockpitFakes {
  SceneShipFakes ship;
  SceneShipFakes cockpit;
  SelectedGroup groups;
  SceneTargeting targeting;
  SceneSensors sensors;
};

class CockpitServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSceneCockpit";
  CockpitServices(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fakes_(*static_cast<CockpitFakes* const*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFireGroups>(registry, &fakes_->groups, clearing);
    RegisterInterface<ITargeting>(registry, &fakes_->targeting, clearing);
    RegisterInterface<ISensorContacts>(registry, &fakes_->sensors, clearing);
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
  // The weapons' target is selected, a radar contact of that standing; or
  // nothing is.
  void SelectTarget(float standing);
  void ClearTarget();
  // The selected target is identified over `seconds` from now.
  void Identify(float seconds);
  // The ship's targeting selects the canister, which the hatch is after as
  // a pickup of that kind (1 a canister, 2 a mined fragment).
  void TargetCanister(int32_t kind);

  CockpitFakes fakes;
  GameObjectHandle ship;
  GameObjectHandle cockpit;

 private:
  bool StartReporter(std::string* error);

  bool StartDockingAssist(std::string* error);

  ComponentType<CockpitServices> cockpitType_{CockpitServices::kClassName, 1};
  ComponentType<SceneWeapon> weaponType_{SceneWeapon::kClassName, 2};
  ComponentType<SceneHatch> hatchType_{SceneHatch::kClassName, 1};
  ComponentType<SceneCanister> canisterType_{SceneCanister::kClassName, 1};
  ComponentType<CargoHold> holdType_{CargoHold::kClassName, 1};
  ComponentType<RefineryManager> refineryType_{RefineryManager::kClassName, 1};
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  ArenaImage cockpitDesc_;
  GameObjectHandle weapons_[2];
  GameObjectHandle target_;
  GameObjectHandle hatch_;
  GameObjectHandle canister_;
  LockOnAudioComponent* lockOn_ = nullptr;
  std::unique_ptr<SceneDescription> description_;
  SceneActivityOwner owner_;
  std::unique_ptr<AudioCockpitReporter> reporter_;
  std::unique_ptr<SceneDescription> dockingDescription_;
  SceneActivityOwner dockingOwner_;
  std::unique_ptr<AudioDockingAssist> docking_;
};
