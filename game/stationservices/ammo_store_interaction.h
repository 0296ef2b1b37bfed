// AmmoStoreInteraction: the rearm store on the "StationMenu" movie, panel
// 1. One row per ammunition-using module of the commander's ship (the
// front end's restock list: rounds held, the most that fit, the price of a
// round, how many the balance reaches) and, when the ship has a drone
// controller and the station's market lists "Drones" with a buy price, a
// drone row priced by the market, its rounds the hold's units of
// "drones" and its room the hold's free room. "SetMunitionsData" sends
// the rows with the refill of every module ("resupplyAllSelectable" when
// 0 < its cost <= balance); drones never count towards that refill.
//
// "OnSelectResupplyAll" charges the refill through the spend request
// ("ammo"); "OnSelectResupplySingle" (row, rounds) charges rounds x the
// row's price, or on the drone row buys the drones with the market trade
// request. Only the server's confirmation loads rounds (the clip first,
// then the store's slots in order) or adds the drones to the hold, and
// changes the wallet by minus the cost (the reply's "credits" winning); a
// refused spend sends the station menu's machine to "AmmoStoreError", a
// failed trade is reported as "AmmoStore". Every finished request rebuilds
// the rows from the ship as it is. A row the screen was not sent, a
// second purchase while one is pending and a count below 1 buy nothing; a
// count beyond the row's room is cut to it.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "game/frontend/station_module_services.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/stationservices/station_interaction.h"

class AmmoStoreInteraction final : public StationScreen<AmmoStoreInteraction, StationMenuProxy> {
 public:
  static constexpr const char* kClassName = "AmmoStoreInteraction";
  static constexpr const char* kMovie = "StationMenu";
  static constexpr const char* kContext = "AmmoStore";
  static constexpr const char* kErrorState = "AmmoStoreError";
  static constexpr const char* kDroneLabel = "$int_dronecontrol_resourcesiphon_name;";
  static constexpr int32_t kPanel = 1;
  static constexpr uint64_t kUnknown = ~uint64_t{0};

  AmmoStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AmmoStoreInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  void Rebuild();
  void ResupplyAll();
  void ResupplySingle(int32_t row, int32_t rounds);
  // "SetMunitionsData"'s object ("items", "resupplyAllSelectable",
  // "resupplyAllCost").
  UIRef<UIDataObject> BuildScreenData() const;

  const RestockList& Rows() const { return list_; }
  int64_t Balance() const { return balance_; }
  uint64_t MarketId() const { return marketId_; }
  uint64_t DroneCommodityId() const { return droneId_; }
  int32_t DronePrice() const { return dronePrice_; }
  bool HasPendingRequest() const { return listRequest_ != nullptr || trade_ != nullptr || spend_ != nullptr; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(AmmoStoreInteraction* store) : store_(store) {}
    void OnSelectResupplyAll() override { store_->ResupplyAll(); }
    void OnSelectResupplySingle(int32_t row, int32_t rounds) override { store_->ResupplySingle(row, rounds); }

   private:
    AmmoStoreInteraction* store_;
  };

  GameObjectHandle Commander() const;
  oStringA CommanderPart() const;
  void UpdateBalance();
  void RequestDronePrice();
  void AddDroneRow(const oStringA& reply);
  void SendScreenData();
  void SendSpend();
  void ApplyPurchase(const oStringA& reply);
  void ApplyDronePurchase(const oStringA& reply);
  void ChargeWallet(const oStringA& reply);

  Handlers handlers_;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  RestockList list_;
  int64_t balance_ = 0;
  int32_t selected_ = -1;
  bool all_ = false;
  int64_t pendingCost_ = 0;
  std::unique_ptr<GameWebRequest> spend_;
  std::unique_ptr<GameWebRequest> listRequest_;
  std::unique_ptr<GameWebRequest> trade_;
  int32_t dronePrice_ = 0;
  uint64_t marketId_ = kUnknown;
  uint64_t droneId_ = kUnknown;
  oStringA droneName_;
  int32_t pendingDrones_ = 0;
};
