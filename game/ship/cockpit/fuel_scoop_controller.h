// FuelScoopController: fills a ship's fuel tank from a nearby star while
// its fuel scoop is switched on (fuel_scoop_rules.h has the arithmetic),
// tells the ship audio whether it scoops and at what rate, and ten seconds
// after the last scooping frame reports the tank's quantity and its change
// since the last report to the web API (PUT "1.5/vantor/fuel/set", form
// body "cmdrId=<id>&fuelQty=<q>&fuelDelta=<d>", one retry, the reply not
// read) when the local player's character is live and has a commander id;
// otherwise that report is skipped and the next one's change covers both.
//
// The scoop is the module of the rack slot "FuelScoop" (its item taken at
// attach); its scoop record is the further module record of the item's
// fitting record (ScoopRecordValues). Without a usable record the scoop
// takes nothing. The pass (GamePhaseHubA) runs only on ships that offer
// the supercruise state. Pooled (1). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/fuel_scoop.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "src/core/app/subscriber_hub.h"

class IFuelTank;

class FuelScoopController final : public ComponentBase, public IFuelScoop {
 public:
  static constexpr const char* kClassName = "FuelScoopController";
  static constexpr uint32_t kPoolElements = 1;
  static constexpr const char* kScoopSlot = "FuelScoop";
  static constexpr const char* kFuelSetPath = "1.5/vantor/fuel/set";

  FuelScoopController(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool UpdateScoop(float dt);

  // IFuelScoop.
  bool IsActive() const override { return scooping_; }
  bool IsScooping() const override { return scooping_; }
  float GetScoopRate() const override { return scoopRate_; }
  float GetFuelRate() const override { return record_.rate * scoopRate_; }

  bool HasRecord() const { return hasRecord_; }
  float SyncTimer() const { return syncTimer_; }
  float LastSentFuel() const { return lastSentFuel_; }
  // The handle of the last fuel/set sent (0: none yet or none sent).
  uint32_t LastSendHandle() const { return lastSend_; }

 private:
  IFuelTank* Tank() const;
  float TankQuantity() const;
  // The angle in degrees between the ship's nose and the star.
  float AngleToStar() const;
  void SendFuelSet(uint64_t commanderId, float quantity);

  ItemHandle scoopItem_;
  ScoopRecordValues record_;
  bool hasRecord_ = false;
  bool scooping_ = false;
  float scoopRate_ = 0.0f;
  float syncTimer_ = -1.0f;
  float lastSentFuel_ = 0.0f;
  uint32_t lastSend_ = 0;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<FuelScoopController, &FuelScoopController::slot_, float, &FuelScoopController::UpdateScoop>
      kPass;
};
