// ServicesInteraction: the main page of the "StationMenu" movie (panel 0):
// the balance, the ship's tanks and hull, the station's news and four
// quick actions with their costs: refuel all, refuel partially (a tenth of
// both tanks, or all that is missing when that is less), rearm all and
// repair all.
//
// Creation record words after the machine's: 1 the leave transition (not
// used), 2 the fuel item names (text slots, one a word) and 3 their
// count, 4 the fuel price table and 5 its count of pairs, 6 the repair
// price table and 7 its count (the pairs as price_factor.h reads them).
// The fuel item is the first named item that lists no ship types or the
// ship's type (ASCII case ignored); a ton of fuel costs its value figure x
// the fuel factor. Refuelling is offered with the station's "HasRefuel"
// flag, repairing with "HasRepair", rearming always, each only when it
// costs something, affordable when the balance covers it.
//
// A quick action is charged through the spend request ("fuel", "fuel",
// "ammo", "repair"); only the server's confirmation fills or tops up the
// tanks, rearms every module (and sets "AmmoPurchased"), or repairs every
// row of a repair list made afresh, changes the wallet by minus the cost
// (the reply's "credits" winning), tells the station voice and redraws; a
// failed request only hides the wait indicator. A second action while one
// is pending is ignored.
//
// While the ship's star system is known and its request resolved, the
// news is asked for at once and every 60 seconds after, and each reply
// replaces the feed.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/sectors/system_request.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/item_database.h"
#include "game/stationservices/news_feed.h"
#include "game/stationservices/station_interaction.h"

class ServicesInteraction final : public StationScreen<ServicesInteraction, StationMenuProxy> {
 public:
  static constexpr const char* kClassName = "ServicesInteraction";
  static constexpr const char* kMovie = "StationMenu";
  static constexpr int32_t kPanel = 0;
  static constexpr float kNewsPeriod = 60.0f;
  // The share of both tanks a partial refuel buys.
  static constexpr float kPartialShare = 0.1f;
  enum Word : uint32_t {
    kLeave = 0,
    kFuelNames = 1,
    kFuelCount = 2,
    kFuelTable = 3,
    kFuelTableCount = 4,
    kRepairTable = 5,
    kRepairTableCount = 6,
  };
  enum Purchase : int32_t {
    kNone = 0,
    kRefuelAll = 1,
    kRefuelPartial = 2,
    kRearmAll = 3,
    kRepairAll = 4,
  };

  ServicesInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ServicesInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  // Works the costs out afresh and sends the page.
  void Draw();
  void Buy(Purchase purchase);

  const ItemHandle& FuelItem() const { return fuelItem_; }
  int64_t Cost(Purchase purchase) const;
  bool PartialCoversAll() const { return partialCoversAll_; }
  const std::vector<NewsEntry>& News() const { return feed_; }
  bool HasPendingPurchase() const { return spend_ != nullptr; }
  bool HasNewsRequest() const { return news_ != nullptr; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(ServicesInteraction* menu) : menu_(menu) {}
    void OnSelectRefuelAll() override { menu_->Buy(kRefuelAll); }
    void OnSelectRefuelPartial() override { menu_->Buy(kRefuelPartial); }
    void OnSelectResupplyAll() override { menu_->Buy(kRearmAll); }
    void OnSelectRepairAll() override { menu_->Buy(kRepairAll); }

   private:
    ServicesInteraction* menu_;
  };

  float Factor(uint32_t tableWord, uint32_t countWord) const;
  void ChooseFuelItem();
  void UpdateBalance();
  bool ServiceFlag(const char* name) const;
  void ApplyPurchase(const oStringA& reply);
  void UpdateNews(float seconds);

  Handlers handlers_;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  ItemHandle fuelItem_;
  int64_t refuelAll_ = 0;
  int64_t refuelPartial_ = 0;
  int64_t rearmAll_ = 0;
  int64_t repairAll_ = 0;
  float partialAmount_ = 0.0f;
  bool partialCoversAll_ = false;
  int64_t balance_ = 0;
  Purchase pending_ = kNone;
  int64_t pendingCost_ = 0;
  SystemRequestRef system_;
  uint64_t systemAddress_ = 0;
  float newsTimer_ = 0.0f;
  std::vector<NewsEntry> feed_;
  std::unique_ptr<GameWebRequest> spend_;
  std::unique_ptr<GameWebRequest> news_;
};
