// ModuleRepairStoreInteraction: the repair store on the "StationMenu"
// movie, panel 2. The rows are the front end's repair list (the paint, the
// hull and each module that can be repaired) priced at a multiplier of the
// commander's standing with the location's controlling faction, sorted by
// health, lowest first; besides them the ship's tear and wear, priced at
// a second multiplier x the ship's value x the wear, rounded up.
//
// Creation record words after the machine's: 1 the leave transition, 2
// not read, 3 the repair price table and 4 its count of pairs, 5 the wear
// price table and 6 its count. A table is a list of {standing threshold,
// multiplier} float pairs in ascending order: the multiplier is that of
// the first pair whose threshold is above the standing, else the last
// pair's (1 for a table without pairs).
//
// "OnSelectRepairAll", "OnSelectRepairTearAndWear" and "OnSelectRepairSingle"
// (row, amount of health) are charged through the spend request
// ("repair"); a single repair costs ceil(amount x 10 x the row's unit
// cost). Only the server's confirmation repairs (everything; the tear and
// wear; the hull, to 1 once it would pass 0.99; the paint, only in full;
// one module by the amount of health, in the module's own damage units:
// the amount x its repair need over the health it lacks), tells the
// station voice, changes the wallet
// by minus the cost (the reply's "credits" winning) and rebuilds the rows;
// a failed request only hides the wait indicator. A row the screen was not
// sent, a second repair while one is pending and an amount that is not
// above 0 repair nothing; an amount beyond the row's damage is cut to it.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "game/frontend/station_module_services.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/stationservices/station_interaction.h"

class ModuleRepairStoreInteraction final : public StationScreen<ModuleRepairStoreInteraction, StationMenuProxy> {
 public:
  static constexpr const char* kClassName = "ModuleRepairStoreInteraction";
  static constexpr const char* kMovie = "StationMenu";
  static constexpr int32_t kPanel = 2;
  enum Word : uint32_t {
    kLeave = 0,
    kRepairTable = 2,
    kRepairCount = 3,
    kWearTable = 4,
    kWearCount = 5,
  };

  ModuleRepairStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ModuleRepairStoreInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  void Rebuild();
  float RepairMultiplier() const { return Multiplier(kRepairTable, kRepairCount); }
  float WearMultiplier() const { return Multiplier(kWearTable, kWearCount); }
  void RepairAll();
  void RepairTearAndWear();
  void RepairSingle(int32_t row, float amount);
  // "SetRepairsData"'s object.
  UIRef<UIDataObject> BuildScreenData() const;

  const RepairList& Rows() const { return list_; }
  int64_t WearCost() const { return wearCost_; }
  uint32_t WearPercent() const { return wearPercent_; }
  bool HasPendingRepair() const { return spend_ != nullptr; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(ModuleRepairStoreInteraction* store) : store_(store) {}
    void OnSelectRepairAll() override { store_->RepairAll(); }
    void OnSelectRepairTearAndWear() override { store_->RepairTearAndWear(); }
    void OnSelectRepairSingle(int32_t row, float amount) override { store_->RepairSingle(row, amount); }

   private:
    ModuleRepairStoreInteraction* store_;
  };

  float Multiplier(uint32_t tableWord, uint32_t countWord) const;
  void UpdateBalance();
  void Send();
  void ApplyRepair(const oStringA& reply);

  Handlers handlers_;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  RepairList list_;
  float wear_ = 0.0f;
  uint32_t wearPercent_ = 0;
  int64_t wearCost_ = 0;
  int64_t balance_ = 0;
  int32_t selected_ = -1;
  bool all_ = false;
  bool tear_ = false;
  int64_t pendingCost_ = 0;
  std::unique_ptr<GameWebRequest> spend_;
};
