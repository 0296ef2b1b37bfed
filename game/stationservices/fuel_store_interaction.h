// FuelStoreInteraction: the refuel store on the "StationMenu" movie's menu
// list. It offers one option per fuel item its creation record names
// (words after the machine's: 1 the leave transition, 2 the transition
// after a purchase, 3 a table of fuel item names as text slots, one a
// word, 4 their count), each priced at the item's value figure (the first
// word of its market data) per ton missing from the ship's two tanks,
// rounded up. "ItemSelected" buys the option through the spend request
// ("fuel"); on the reply the wallet changes by minus the cost (the reply's
// "credits" winning), both tanks are filled with the fuel, "SetCredits"
// and "SetFuelLevels" follow and the store leaves by its done transition.
// A failed request only hides the wait indicator. An index the menu did
// not list is ignored. "BackPressed" leaves by the leave transition.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/item_database.h"
#include "game/stationservices/station_interaction.h"

class FuelStoreInteraction final : public StationScreen<FuelStoreInteraction, StationMenuProxy> {
 public:
  static constexpr const char* kClassName = "FuelStoreInteraction";
  static constexpr const char* kMovie = "StationMenu";
  enum Word : uint32_t {
    kLeave = 0,
    kDone = 1,
    kFuelNames = 2,
    kFuelCount = 3,
  };
  // Fuel needed at or below this is nothing to sell.
  static constexpr float kLeastFuel = 0.001f;

  struct FuelOption {
    ItemHandle item;
    int64_t cost = 0;
  };

  FuelStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FuelStoreInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  void ComputeOptions();
  void SelectOption(int32_t index);
  void ApplyPurchase(const oStringA& reply);
  // "SetMenuData"'s object ("title", "items", "hasBack", "backLabel",
  // "defaultItem").
  UIRef<UIDataObject> BuildMenu() const;

  const std::vector<FuelOption>& Options() const { return options_; }
  float FuelNeeded() const { return fuelNeeded_; }
  bool HasPendingPurchase() const { return request_ != nullptr; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(FuelStoreInteraction* store) : store_(store) {}
    void OnItemSelected(int32_t item) override { store_->SelectOption(item); }
    void OnBackPressed() override { store_->LeaveByEntry(kLeave); }

   private:
    FuelStoreInteraction* store_;
  };

  GameObjectHandle Commander() const;
  GameObjectHandle Ship() const;

  Handlers handlers_;
  std::vector<FuelOption> options_;
  float fuelNeeded_ = 0.0f;
  int64_t balance_ = 0;
  int32_t selected_ = -1;
  int64_t pendingCost_ = 0;
  std::unique_ptr<GameWebRequest> request_;
};
