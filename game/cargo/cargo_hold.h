// CargoHold: the component every ship object carries for its cargo. It
// owns the cargo as single units (one entry per unit) in insertion order,
// takes its capacity from the cargo racks attached to it, keeps the units'
// total mass and reports it to the ship's mass contributions, hands out
// reservations of free slots, replicates usedSlots, cargoMass and the
// contents, checks the contents against the web API's inventory, and lets
// units leave through the cargo hatch, all at once, or spilt as canisters;
// its two frame updates carry out the pilot's eject requests, set the
// drive's cargo-scoop factor and let toxic cargo damage a module.
//
// Game thread only. The hold looks its services up on its ship object (and
// the ship's parents and the global registry) each time it needs one; a
// service that is not there is skipped (no notice, no mass report, no
// telemetry).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/ship_services.h"
#include "src/core/app/subscriber_hub.h"

class IItemDatabase;

class CargoHold final : public ComponentBase, public ICargoContainer, public ICargoHoldEvents {
 public:
  static constexpr const char* kClassName = "CargoHold";
  static constexpr const char* kFullText = "$CargoBayFull;";
  static constexpr uint32_t kInventoryEventKey = 3485960597u;

  CargoHold(GameObject* owner, const void* data);
  ~CargoHold() override;

  // ComponentBase.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override { FlushChanges(); }
  void OnVariablesReceived() override;
  void OnAuthorityGained() override { changed_ = true; }

  // ICargoContainer.
  int32_t CountMatching(const CargoPredicate& predicate) const override;
  int32_t CountItem(const ItemHandle& item) const override;
  bool HasUnit(uint64_t unitId) const override;
  uint32_t GetFreeSlots(const ItemHandle& item, const CargoReservation& reservation) const override;
  int32_t GetAverageValue(const CargoPredicate& predicate) const override;
  uint32_t AddUnits(const ItemHandle& item, uint32_t count, int32_t value, bool unowned,
                    CargoReservation& reservation) override {
    return AddMissionUnits(item, count, value, unowned, 0, reservation);
  }
  bool AddEntry(const CargoEntry& entry, CargoReservation& reservation) override {
    return InsertEntry(entry, reservation);
  }
  uint32_t RemoveUnits(const CargoPredicate& predicate, uint32_t max) override {
    return RemoveUnitsWhere(predicate, max);
  }
  bool RemoveUnit(uint64_t unitId) override { return RemoveUnitById(unitId); }
  uint32_t AddMissionUnits(const ItemHandle& item, uint32_t count, int32_t value, bool unowned, uint64_t missionId,
                           CargoReservation& reservation) override;
  bool InsertEntry(const CargoEntry& entry, CargoReservation& reservation) override;
  uint32_t RemoveUnitsWhere(const CargoPredicate& predicate, uint32_t max) override;
  bool RemoveUnitById(uint64_t unitId) override;
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>& visitor) override;
  int32_t GetUsedSlots() const override { return static_cast<int32_t>(usedSlots_); }
  float GetCapacityValue() const override { return static_cast<float>(capacity_); }
  float GetCargoMass() const override { return cargoMass_; }
  bool IsFull() const override { return usedSlots_ >= capacity_; }
  int32_t GetCapacity() const override { return static_cast<int32_t>(capacity_); }
  bool EjectUnit(uint64_t unitId, uint8_t flag) override;
  void EjectAll() override;
  void SpillCargo() override;
  const oArray<CargoEntry>& GetContents() const override { return contents_; }
  void CollectUnits(const CargoPredicate& predicate, oArray<CargoEntry>& out, bool includeEjecting) const override;
  float GetFillFraction() const override {
    return capacity_ != 0 ? static_cast<float>(usedSlots_) / static_cast<float>(capacity_) : 0.0f;
  }
  bool IsCargoHatchOperational() const override;
  bool TestEjectModule() const override;
  GameObjectHandle GetEjectModule() const override { return ejectModule_; }
  ICargoHatch* GetEjectModuleInterface() const override;
  void SetEjectModule(const GameObjectHandle& module) override { ejectModule_ = module; }
  void SyncWithInventoryText(const oStringA& xml, bool replace, bool report) override;
  void SyncWithInventory(const oArray<CommodityLine>& lines, bool replace, bool report) override;
  void AddListener(ICargoListener* listener) override { listeners_.push_back(listener); }
  void RemoveListener(ICargoListener* listener) override;
  void AttachRack(const GameObjectHandle& rack) override;
  void DetachRack(const GameObjectHandle& rack) override;
  void SetInitialFill(float fillFraction, float exportShare, float illegalShare, float unownedShare) override;
  bool HasFreeSlot() const override { return !IsFull(); }
  int32_t Reserve() override;
  void ReleaseReservation(int32_t id) override;

  // ICargoHoldEvents.
  void NotifyListeners() override;
  void AddListener(ICargoEventListener* listener) override { eventListeners_.push_back(listener); }
  void RemoveListener(ICargoEventListener* listener) override;

  // Capacity = the sum over the racks at least awaiting go-live; then the
  // listeners hear of it.
  void RecalculateCapacity();
  // With changed set: marks the three replicated members changed (while
  // the object gathers), notifies the listeners and clears changed.
  void FlushChanges();
  // The two frame updates (both stay subscribed).
  bool UpdateEjectRequests(float dt);
  bool Update(float dt);
  // One canister for a unit (spilling).
  void SpawnCanister(CargoEntry unit);
  // The initial fill from the location's markets, and the starter drones.
  void FillInitialCargo();
  void AddStarterDrones();

  const oArray<uint64_t>& Ejecting() const { return ejecting_; }
  const oArray<uint64_t>& PendingMissionEjects() const { return pendingMissionEjects_; }
  const oArray<int32_t>& ReservationIds() const { return reservationIds_; }
  float ToxicTimer() const { return toxicTimer_; }
  float FillFractionSetting() const { return fillFraction_; }
  bool Changed() const { return changed_; }
  const std::shared_ptr<MassContribution>& Contribution() const { return mass_; }
  // The record every hold refers to while its contribution is not bound
  // (never destroyed).
  static const std::shared_ptr<MassContribution>& EmptyContribution();

  SubscriberSlot ejectSlot_;
  SubscriberSlot updateSlot_;

 private:
  float UnitMass(const oStringA& itemName) const;
  ItemHandle FindItem(const oStringA& name) const;
  uint64_t NewUnitId() const;
  void PublishMass();
  // changed, MarkDirty, the listeners.
  void AfterChange();
  void NotifyCargoListeners();
  void PostFullIfFull();
  void RemoveAt(uint32_t index);
  float ToxicInterval() const;
  // The toxic check: one module that answers IDamageable (not the shield
  // or the thruster feedback) takes the units' summed toxicity.
  void ApplyToxicDamage();

  uint32_t capacity_ = 0;
  uint32_t usedSlots_ = 0;
  float cargoMass_ = 0.0f;
  oArray<CargoEntry> contents_;
  oArray<uint64_t> ejecting_;
  oArray<uint64_t> pendingMissionEjects_;
  oArray<GameObjectHandle> racks_;
  std::vector<ICargoListener*> listeners_;
  bool changed_ = false;
  GameObjectHandle ejectModule_;
  std::shared_ptr<MassContribution> mass_;
  float fillFraction_ = -1.0f;
  float exportShare_ = 0.0f;
  float illegalShare_ = 0.0f;
  float unownedShare_ = 0.0f;
  float toxicTimer_ = 0.0f;
  oArray<int32_t> reservationIds_;
  std::vector<ICargoEventListener*> eventListeners_;
  IItemDatabase* items_ = nullptr;
  bool subscribed_ = false;
};
