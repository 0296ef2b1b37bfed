// The module side of a ship as cargo and repair code reach it (minimal
// declarations for the ship modules to extend): a module's item, the rack
// capacity of a cargo rack module, the marker of the thruster feedback
// part and the thrust a cinematic holds on a thruster module. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"

class ILaunchPad;
struct DriveModuleItemValues;

// What a scanner module's item record says: its kind (0 cargo scanner, 1
// warrant scanner) and the seconds a scan takes.
struct ModuleScannerRecord {
  int32_t kind = 0;
  float scanTime = 0.0f;
};

class IModule {
 public:
  static constexpr const char* kInterfaceName = "IModule";

  // The module's item (empty when none is fitted).
  virtual ItemHandle GetItem() const = 0;
  // The flag word of the module's item data (0 when none); bit 0x2000000
  // marks a docking computer.
  virtual uint32_t GetItemFlags() const { return 0; }
  // The module's own name of a shared parameter (empty: none).
  virtual oStringA GetParameterName(const char* key) const {
    (void)key;
    return oStringA();
  }
  // The name of the rack slot the module is fitted in (empty: none).
  virtual oStringA GetSlotName() const { return oStringA(); }
  // What a module object says of its place on the ship (the module
  // component's answers; other implementers answer the empty values).
  virtual bool IsItemDataReady() const { return false; }
  virtual uint64_t SlotCategoryMask() const { return 0; }
  // Shown in the cockpit's module list: a module of some category.
  virtual bool IsListed() const { return SlotCategoryMask() != 0; }
  virtual oStringA GetMountName() const { return oStringA(); }
  virtual GameObjectHandle GetShip() const { return GameObjectHandle(); }
  virtual const uint32_t* GetItemData() const { return nullptr; }
  // The item data's word at byte 88.
  virtual uint32_t GetItemDataValue() const { return 0; }
  virtual bool GetSwitchFlag() const { return false; }
  virtual void SetSwitchFlag(bool on) { (void)on; }
  // Inverts the flag; answers the new value.
  virtual bool ToggleSwitchFlag() { return false; }
  virtual bool HasDefinitionData() const { return false; }
  // The slot's categories include one that can be switched on and off.
  virtual bool IsSwitchableCategory() const { return false; }
  virtual uint64_t GetUserValue() const { return 0; }
  virtual void SetUserValue(uint64_t value) { (void)value; }
  virtual int32_t GetSlotIndex() const { return -1; }
  // "<slot name>_<name>".
  virtual oStringA QualifyName(const char* name) const { return oStringA(name); }
  virtual bool GetSpareFlag() const { return false; }
  // The flag a straight-ahead weapon's module pick requires.
  virtual bool GetModuleFlag() const { return false; }
  virtual void SetShip(const GameObjectHandle& ship) { (void)ship; }
  // Stores ship, slot and item and caches the slot's names from the rack.
  virtual void Init(const GameObjectHandle& ship, int32_t slot, const ItemHandle& item) {
    (void)ship, (void)slot, (void)item;
  }
  // A drive module's values of its item record (drive_module.h); false for
  // an item that is not a drive or whose record lacks them.
  virtual bool GetDriveItemValues(DriveModuleItemValues* out) const {
    (void)out;
    return false;
  }
  // The module's kind (kThrusterKind and kManoeuvreKind carry thrusters; 0
  // for modules that do not say) and whether it carries the thruster of
  // that name.
  static constexpr uint32_t kThrusterKind = 1;
  static constexpr uint32_t kManoeuvreKind = 2;
  virtual uint32_t GetModuleKind() const { return 0; }
  // The scanner record of a module of the scanner category (1024); false
  // for every other module.
  static constexpr uint64_t kScannerCategory = 1024;
  virtual bool GetScannerRecord(ModuleScannerRecord* out) const {
    (void)out;
    return false;
  }
  // The module's exclusion flag: the AI's scanners pass its object by.
  virtual bool IsExcluded() const { return false; }
  virtual bool CarriesThruster(const char* name) const {
    (void)name;
    return false;
  }
  // What the fitted module is worth (credits; 0 when it does not say).
  virtual uint64_t GetValue() const { return 0; }

 protected:
  ~IModule() = default;
};

// A life support module: false while it fails to supply the cockpit; the
// cockpit's atmosphere (1 breathable, 0 not) and the seconds of oxygen left
// (saved with the ship record), full at the module item's capacity.
class ILifeSupport {
 public:
  static constexpr const char* kInterfaceName = "ILifeSupport";

  virtual bool IsWorking() const = 0;
  virtual void SetAtmosphereState(int32_t state) { (void)state; }
  virtual int32_t GetAtmosphereState() const { return 1; }
  virtual float GetOxygenTimeLeft() const { return 0.0f; }
  virtual void SetOxygenTimeLeft(float seconds) { (void)seconds; }
  virtual bool IsOxygenFull() const { return true; }
  virtual void RefillOxygen() {}

 protected:
  ~ILifeSupport() = default;
};

// A thruster module object: the level a cinematic holds on its thrusters
// (0 to 1) while the cinematic runs.
class ThrusterInterface {
 public:
  static constexpr const char* kInterfaceName = "ThrusterInterface";

  virtual void SetScriptedThrust(float level) = 0;

 protected:
  ~ThrusterInterface() = default;
};

// A cargo rack module: the units its item holds.
class ICargoRack {
 public:
  static constexpr const char* kInterfaceName = "ICargoRack";

  virtual uint32_t GetCapacity() const = 0;

 protected:
  ~ICargoRack() = default;
};

// The part of a ship that feeds thrust back to its pilot; toxic cargo
// leaves it alone.
class IThrusterFeedback {
 public:
  static constexpr const char* kInterfaceName = "IThrusterFeedback";

 protected:
  ~IThrusterFeedback() = default;
};

// A drone control module (its presence is what the starter drones test).
class IDroneControl {
 public:
  static constexpr const char* kInterfaceName = "IDroneControl";

 protected:
  ~IDroneControl() = default;
};

// A module's power state as its activities read it.
class IModuleState {
 public:
  static constexpr const char* kInterfaceName = "IModuleState";

  virtual bool IsOn() const = 0;
  // The module's state number (1: damaged and waiting for repair, 6: in
  // service).
  virtual int32_t GetState() const = 0;

 protected:
  ~IModuleState() = default;
};

// A module's health as repairs reach it.
class IModuleHealth {
 public:
  static constexpr const char* kInterfaceName = "IModuleHealth";

  virtual float GetRepairNeeded() const = 0;
  virtual void Repair(float amount) = 0;
  virtual void RepairFully() = 0;
  // The module's health, 1 whole to 0 broken.
  virtual float GetHealth() const { return 1.0f; }
  virtual void SetHealth(float health) { (void)health; }
  // The health state by the damage fraction (1 - health): 0 intact,
  // 1 damaged from 0.2, 2 badly damaged from 2/3, 3 destroyed at 1.
  enum HealthState : int32_t { kIntact = 0, kDamaged = 1, kBadlyDamaged = 2, kDestroyed = 3 };
  virtual int32_t GetHealthState() const {
    const float damage = 1.0f - GetHealth();
    return damage >= 1.0f ? kDestroyed : damage >= 2.0f / 3.0f ? kBadlyDamaged : damage >= 0.2f ? kDamaged : kIntact;
  }
  // The module fails now and then (it refuses or drops what it does).
  virtual bool IsMalfunctioning() const { return false; }
  // The module was used (the drive: kind 2, amount 1 as a charge begins),
  // which may roll a malfunction.
  virtual void ReportActivation(int32_t kind, float amount, int32_t flags) { (void)kind, (void)amount, (void)flags; }
  // Who destroyed the module: the pilot and the ship last named by the
  // dose that did (empty while it is whole).
  virtual GameObjectHandle KillerPilot() const { return GameObjectHandle(); }
  virtual GameObjectHandle KillerShip() const { return GameObjectHandle(); }
  // Plays the module's destruction effect on every machine.
  virtual void PlayDestroyedEffect() {}

 protected:
  ~IModuleHealth() = default;
};

// A module whose integrity is fixed: the station's repair store does not
// list it.
class IFixedIntegrity {
 public:
  static constexpr const char* kInterfaceName = "IFixedIntegrity";

 protected:
  ~IFixedIntegrity() = default;
};

// An object that stands for a module (a part of its model, a child
// object): it answers the module's health by forwarding to the target.
class IModuleHealthMirror {
 public:
  static constexpr const char* kInterfaceName = "IModuleHealthMirror";

  virtual void SetTarget(const GameObjectHandle& target) = 0;
  virtual bool HasTarget() const = 0;

 protected:
  ~IModuleHealthMirror() = default;
};

// The order in which damaged modules are repaired (lower first), which is
// also the module's power priority.
class IModulePriority {
 public:
  static constexpr const char* kInterfaceName = "IModulePriority";

  virtual uint32_t GetPriority() const = 0;
  // The power priority the plant orders its consumers by (0 served first
  // to 4 served last) is the same value.
  virtual void SetPriority(uint32_t value) { (void)value; }
  virtual bool IsPrioritySet() const { return false; }

 protected:
  ~IModulePriority() = default;
};

// The ship's docking component: states 4 to 8 hold the ship in the
// station's docking sequence.
class IDocking {
 public:
  static constexpr const char* kInterfaceName = "IDocking";

  virtual bool IsInDockingStates4To8() const = 0;
  // What the cockpit's pad display shows (2: the assigned pad) and that
  // pad (null while none is assigned).
  virtual int32_t GetPadDisplayMode() const { return 0; }
  virtual ILaunchPad* GetAssignedPad() const { return nullptr; }
  // The ship is inside a station's docking volume, and that station.
  virtual bool IsInsideStation() const { return false; }
  virtual GameObjectHandle GetStation() const { return GameObjectHandle(); }

 protected:
  ~IDocking() = default;
};

// A thruster module (a marker others test for); the module builder sets
// its slot flag.
class IThruster {
 public:
  static constexpr const char* kInterfaceName = "IThruster";

  virtual void SetSlotFlag(bool flag) = 0;

 protected:
  ~IThruster() = default;
};

// A module that follows the ship's drive object (a thruster's link to the
// drive it fires for).
class IDriveLink {
 public:
  static constexpr const char* kInterfaceName = "IDriveLink";

  virtual void SetDriveObject(const GameObjectHandle& drive) = 0;

 protected:
  ~IDriveLink() = default;
};

// Where a module is mounted on its ship: rows 0-2 its axes, row 3 its place.
class IMountTransform {
 public:
  static constexpr const char* kInterfaceName = "IMountTransform";

  virtual void GetTransform(oMatrix44* out) const = 0;

 protected:
  ~IMountTransform() = default;
};
