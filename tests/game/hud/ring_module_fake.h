// A module object for the weapon ring's tests and benchmark: it answers
// the interfaces of its face mask (taken from RingModule::nextFaces when it
// is made), each value a plain field; and a module rack of eight slots.
#pragma once

#include <map>

#include "engine/objects/component_base.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/interdictor_state.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/weapon_control.h"

namespace hud_test {

namespace ring_faces {
// One bit per interface of RingModule, so faces are combined with |. For example kStatus | kClip
// is 1 + 4 = 5 and gives a module that answers IModuleStatus and IMagazine and nothing else from
// this list.
enum Face : uint32_t {
  kStatus = 1u << 0,
  kHardpoint = 1u << 1,
  kClip = 1u << 2,
  kReserve = 1u << 3,
  kAmmo = 1u << 4,
  kFiring = 1u << 5,
  kPower = 1u << 6,
  kHealth = 1u << 7,
  kGroup = 1u << 8,
  kInterdictor = 1u << 9,
  kScanner = 1u << 10,
  kDrones = 1u << 11,
  kCycle = 1u << 12,
  kTimer = 1u << 13,
  kCharge = 1u << 14,
  kDistributor = 1u << 15,
  kLocation = 1u << 16,
};
}  // namespace ring_faces

// A module object answering the interfaces of its face mask (taken from
// `nextFaces` when it is made), every value a plain field.
class RingModule final : public ComponentBase,
                         public IModuleStatus,
                         public IHardpoint,
                         public IMagazine,
                         public IAmmoStore,
                         public IAmmoConsumer,
                         public IWeaponFiring,
                         public IModulePowerState,
                         public IModuleHealth,
                         public IModulePowerGroup,
                         public IInterdictorState,
                         public IScanner,
                         public IDroneController,
                         public IUtilityCycle,
                         public IUtilityTimer,
                         public IUtilityCharge,
                         public IPowerDistributor,
                         public ILocation {
 public:
  // The mask is copied from nextFaces here, so a test has to set nextFaces before it creates the
  // object. Objects are made by a factory that takes no extra arguments, which is why the mask and
  // the way back to the new object, last, go through statics.
  RingModule(GameObject* owner, const void* block) : ComponentBase(owner, block), faces(nextFaces) { last = this; }
  // The class implements all seventeen interfaces, but a lookup finds just those registered here,
  // so a module without a face behaves as if it lacked that interface. The same mask is read when
  // clearing is true, so leave faces unchanged after the object is made.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    using namespace ring_faces;
    if (faces & kStatus) RegisterInterface<IModuleStatus>(registry, this, clearing);
    if (faces & kHardpoint) RegisterInterface<IHardpoint>(registry, this, clearing);
    if (faces & kClip) RegisterInterface<IMagazine>(registry, this, clearing);
    if (faces & kReserve) RegisterInterface<IAmmoStore>(registry, this, clearing);
    if (faces & kAmmo) RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    if (faces & kFiring) RegisterInterface<IWeaponFiring>(registry, this, clearing);
    if (faces & kPower) RegisterInterface<IModulePowerState>(registry, this, clearing);
    if (faces & kHealth) RegisterInterface<IModuleHealth>(registry, this, clearing);
    if (faces & kGroup) RegisterInterface<IModulePowerGroup>(registry, this, clearing);
    if (faces & kInterdictor) RegisterInterface<IInterdictorState>(registry, this, clearing);
    if (faces & kScanner) RegisterInterface<IScanner>(registry, this, clearing);
    if (faces & kDrones) RegisterInterface<IDroneController>(registry, this, clearing);
    if (faces & kCycle) RegisterInterface<IUtilityCycle>(registry, this, clearing);
    if (faces & kTimer) RegisterInterface<IUtilityTimer>(registry, this, clearing);
    if (faces & kCharge) RegisterInterface<IUtilityCharge>(registry, this, clearing);
    if (faces & kDistributor) RegisterInterface<IPowerDistributor>(registry, this, clearing);
    if (faces & kLocation) RegisterInterface<ILocation>(registry, this, clearing);
  }
  // IModuleStatus
  bool IsWorking() const override { return true; }
  int32_t GetHudCategory() const override { return category; }
  bool IsActive() const override { return active; }
  int32_t GetDeployState() const override { return deploy; }
  float GetRange() const override { return range; }
  // IHardpoint
  uint32_t GetKindBits() const override { return bits; }
  // Null unless withDefinition is set, which lets a test have a hardpoint with no firing
  // definition. The pointer leads into this object and is good for as long as the module exists.
  const HardpointFiringDefinition* GetFiringDefinition() const override {
    return withDefinition ? &definition : nullptr;
  }
  // One common bit is enough: condition 6 answers true to mask 4 and false to mask 1. Mask 0 is
  // always false.
  bool TestCondition(uint32_t mask) const override { return (condition & mask) != 0; }
  // IMagazine
  int32_t RoundsLoaded() const override { return loaded; }
  int32_t ClipSize() const override { return clipSize; }
  // Does nothing, like the other calls that would change the module. Values move only when a test
  // writes the fields, so a test knows exactly what the ring reads.
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t) override {}
  // IAmmoStore
  uint32_t SlotCount() const override { return 1; }
  // Reports that no rounds were taken and leaves reserve as it is.
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return reserve; }
  // Same field as GetRounds, so the store always looks full, even at 0 of 0.
  uint32_t GetCapacity(uint32_t) const override { return reserve; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return reserve; }
  // IAmmoConsumer
  ItemHandle GetAmmunition() const override { return ItemHandle(); }
  void SetAmmunition(const ItemHandle&) override {}
  bool UsesAmmunition() const override { return usesAmmunition; }
  // IWeaponFiring, IUtilityCharge
  bool IsBusy() const override { return busy; }
  WeaponLockRecord GetLock() const override { return lock; }
  // IModulePowerState
  int32_t State() const override { return powerState; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  // IModuleHealth
  float GetRepairNeeded() const override { return 0.0f; }
  // Repairs change nothing; health is whatever the test sets, and GetRepairNeeded stays 0 even for
  // a damaged module.
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }
  // IModulePowerGroup
  uint32_t GetGroup() const override { return group; }
  // IInterdictorState, IScanner
  int32_t GetState() const override { return state; }
  float GetProgress() const override { return progress; }
  int32_t GetSubState() const override { return subState; }
  // Uses scannerCharge, not charge, which belongs to the distributor; setting the wrong one leaves
  // this at 0.
  float GetCharge() const override { return scannerCharge; }
  GameObjectHandle GetTarget() const override { return scanTarget; }
  // IDroneController
  void DroneFinished(const GameObjectHandle&) override {}
  void ConfigureDrone(const GameObjectHandle&) override {}
  void SetupRemoteDrone(const GameObjectHandle&) override {}
  uint32_t GetCarried() const override { return carried; }
  // Reads out, not active: the active field is the flag behind IsActive. The three drone counts
  // are not checked against each other, so a test can set out above maximum.
  uint32_t GetActive() const override { return out; }
  uint32_t GetMaximumActive() const override { return maximum; }
  bool IsLaunching() const override { return launching; }
  bool HasRoom() const override { return room; }
  bool IsUnavailable() const override { return unavailable; }
  // IUtilityCycle, IUtilityTimer
  bool IsPhase1() const override { return phase == 1; }
  // Both phase tests read one field, so they are never true together, and any phase other than 1
  // or 3, such as the default 0, makes both false.
  bool IsPhase3() const override { return phase == 3; }
  float GetRemaining() const override { return remaining; }
  // Writes both results without a check, so neither pointer may be null.
  void GetRangeValues(float* fraction, float* metres) const override {
    *fraction = rangeFraction;
    *metres = rangeMetres;
  }
  // IPowerDistributor
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  // Only channel 0 has a charge. The -1 for other channels lies outside the range of a fraction,
  // so a read of the wrong channel shows up in a test.
  float ChargeFraction(int32_t channel) const override { return channel == 0 ? charge : -1.0f; }
  // ILocation
  void GetTransform(oMatrix44* transform) const override {
    *transform = oMatrix44::Identity();
    // The module sits on the z axis without rotation: z = 100 puts it 100 from the origin, so a
    // test sets a distance with one number. The last component is 1 because this is a position.
    transform->translation = oVector4(0.0f, 0.0f, z, 1.0f);
  }
  void GetVelocity(oVector4* velocity) const override { *velocity = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  BodyFrameLocation GetLocation() const override { return BodyFrameLocation(); }

  // Static, so it keeps its value from one test to the next; a test that relies on the default of
  // no faces has to set it back to 0. Being inline, it is one variable for all sources that
  // include this header.
  static inline uint32_t nextFaces = 0;
  // Set by the constructor and not cleared when the object goes away, so use it only while the
  // newest module still exists.
  static inline RingModule* last = nullptr;
  uint32_t faces;
  // One state field answers GetState for both the interdictor and the scanner, so a module with
  // both faces reports the same value through each. The defaults of deploy and powerState are not
  // 0, so a test that needs 0 must write it.
  int32_t category = 0, deploy = 3, state = 0, subState = 0, phase = 0, loaded = 0, clipSize = 0, powerState = 6;
  bool active = true, withDefinition = false, usesAmmunition = true, busy = false;
  bool launching = false, room = false, unavailable = false;
  uint32_t bits = 0, condition = 0, reserve = 0, group = 2, carried = 0, out = 0, maximum = 0;
  float range = 0.0f, health = 1.0f, progress = 0.0f, remaining = 0.0f, rangeFraction = 0.0f, rangeMetres = 0.0f;
  float charge = 0.0f, z = 0.0f;
  HardpointFiringData data;
  // Holds the address of the data member beside it, so a test changes the firing values through
  // data and they are seen through the definition.
  HardpointFiringDefinition definition{0.0f, &data};
  WeaponLockRecord lock;
  float scannerCharge = 0.0f;
  GameObjectHandle scanTarget;
};

// The rack side of the fake: a test puts the handle of a module into modules under a slot number,
// and the ring finds it by walking the slots.
class RingRack final : public IModuleProvider {
 public:
  uint32_t SlotCount() const override { return 8; }
  // All slots share one definition and the index is ignored, so a change to it applies to the
  // whole rack.
  const ModuleSlotDefinition* SlotDefinition(uint32_t) const override { return &definition; }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    // Looks up with find because operator[] would add an entry and cannot be used in a const
    // method. A slot without an entry gives an empty handle.
    const auto it = modules.find(index);
    return it != modules.end() ? it->second : GameObjectHandle();
  }
  ModuleSlotDefinition definition;
  // Keys are slot numbers from 0 to 7. An entry at 8 or above is never reached by code that stops
  // at SlotCount.
  std::map<uint32_t, GameObjectHandle> modules;
};

}  // namespace hud_test
