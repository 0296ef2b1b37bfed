// StandInSpaceship: a stand-in for the ship's own component until the ship
// subsystem has one. It marks its object as a ship (ISpaceShip) whose item
// is the one its settings name (word 0: a text slot with the item's name),
// found in the item database. Phase 1 waits for the database and the item
// ("Waiting for item <name>"); once the item is found the hull's mass (the
// ship record's mass) joins the ship's mass registry (category 1) while the
// object lives. It stands in for the ship's power plant as well
// (IPowerPlant): one distributor whose only channel, "Engines" (id 0), has
// the whole share and pays every energy cost. Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/space_ship.h"

class StandInSpaceship final : public ComponentBase, public ISpaceShip, public IPowerPlant, private IPowerDistributor {
 public:
  static constexpr const char* kClassName = "StandInSpaceship";
  static constexpr uint32_t kPoolElements = 32;
  static constexpr int32_t kHullMassCategory = 1;

  StandInSpaceship(GameObject* owner, const void* data);
  ~StandInSpaceship() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ISpaceShip.
  ItemHandle GetShipItem() const override { return item_; }
  oStringA GetShipType() const override { return item_.IsEmpty() ? oStringA() : item_.GetName(); }

  // IPowerPlant.
  IPowerDistributor* GetDistributor() override { return this; }
  int32_t GetChannelId(const char* name) const override;

  // The item's name from the settings (empty without one).
  const oStringA& ItemName() const { return itemName_; }
  float HullMass() const { return hullMass_.Entry() != nullptr ? hullMass_.Entry()->mass : 0.0f; }

 private:
  // IPowerDistributor.
  bool CanPay(int32_t channel, float cost) const override { return channel == 0 && cost >= 0.0f; }
  float GetShare(int32_t channel) const override { return channel == 0 ? 1.0f : 0.0f; }

  static std::atomic<bool> gNoNameReported;
  void AddHullMass();

  oStringA itemName_;
  ItemHandle item_;
  MassTicketRef hullMass_;
};
