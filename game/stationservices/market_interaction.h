// MarketInteraction: the station's commodity market on the "TradeCargoMenu"
// movie, also as its black market (the creation record's flag).
//
// Creation record words after the machine's: 1 the leave transition, 2 the
// transition when a black market has nothing to show, 3 the re-list period
// in seconds, 4 the black-market flag.
//
// Start takes the commander (the owner's ICommanderDataService) and its
// current ship; the market id is the ObjectId of the station the ship is
// docked at (0 while the ship is not live); the trade data systems are
// the route stars of the ship's system in the commander's trade route
// cache (ITradeRouteCache), in the set's order, each holding its system's
// request from the galaxy's ISystemAccess while the screen lists it. A
// system is labelled with its request's name once the galaxy has resolved
// it (empty until then, or without a galaxy). Opening sends "SetLocation"
// (the station's title and the name the galaxy gives the ship's system),
// "SetBlackMarket", "Show", and starts the market voice (mode 7).
//
// Each frame (while the ship is live with a hold; else the market leaves
// its update list): with no request in flight, a list request goes out
// once the list timer has run out and the commander has its id, else a
// changed cargo occupancy redraws. A finished request: success applies the
// pending trade (units added or removed, the wallet changed by -(price x
// amount) or set by the reply's "credits", "Buy_b_TradeCargo" or
// "Sell_b_TradeCargo"), then the reply's "inventory" reconciles the hold,
// the listing is read again and the screen redrawn; a server failure is
// reported as "MarketTrade"; any other failure redraws and shows
// "$STATION_SERVICES_MARKET_TRANSACTION_FAILURE;" (a trade was pending) or
// "$STATION_SERVICES_MARKET_LISTING_FAILURE;" with "Fail_b_TradeCargo".
// Either way the list timer restarts at the re-list period. The clock sends
// "SetTime" and "SetDate" when they change.
//
// "ConfirmSale" trades the first (uid, amount) pair: a purchase (amount
// above 0) at the buy price, a sale at the sell price or, on a stolen row,
// the fence price, with finalQty the held units plus the amount. A uid the
// last "SetData" did not send is ignored (reported once) and an amount of
// 0 sends nothing. The hold and wallet change only on the reply.
//
// Rows ("SetData"'s "commodities", 19 fields each): on an ordinary market
// one row per legal commodity; on a black market an own row per illegal
// commodity and a stolen row per commodity. A row shows when the hold has
// matching units, the station has stock or the commodity is consumed here.
// A redraw reads the hold once: the units of each commodity (its name
// without case; mission units apart) the commander owns and the others,
// with their mean value rounded down, as OwnCargoFilter and
// StolenCargoFilter (market_listing.h) select them.
// On the first redraw a black market without rows leaves by its empty
// transition. A non-rare row compares, per trade data system, the cache's
// amount of the commodity (by its name symbol) carried from here to the
// system (a) with the amount from there to here (b): a - b above 0 lists
// the system under "exportedTo", below 0 under "importedFrom"; with a
// system selected "additionalField" says which of the two it is
// ("$MARKET_exported_to;", "$MARKET_imported_from;", empty when equal),
// with none the mean price.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/sectors/system_request.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/stationservices/market_listing.h"
#include "game/stationservices/station_interaction.h"

class ICargoContainer;
class IItemDatabase;
class SystemAccess;

class MarketInteraction final : public StationScreen<MarketInteraction, MarketScreenProxy> {
 public:
  static constexpr const char* kClassName = "MarketInteraction";
  static constexpr const char* kMovie = "TradeCargoMenu";
  static constexpr const char* kContext = "MarketTrade";
  static constexpr const char* kTransactionFailure = "$STATION_SERVICES_MARKET_TRANSACTION_FAILURE;";
  static constexpr const char* kListingFailure = "$STATION_SERVICES_MARKET_LISTING_FAILURE;";
  static constexpr uint32_t kRowFields = 19;
  enum Word : uint32_t {
    kLeave = 0,
    kEmptyBlackMarket = 1,
    kRelistPeriod = 2,
    kBlackMarketFlag = 3,
  };

  struct RowKey {
    int32_t commodityId = 0;
    bool stolen = false;
  };
  struct PendingTrade {
    ItemHandle item;
    int32_t amount = 0;
    int32_t unitPrice = 0;
    bool illegal = false;
  };
  struct TradeSystem {
    uint64_t address = 0;
    SystemRequestRef request;  // empty without a galaxy
    oStringA name;             // empty until the request has resolved
  };

  MarketInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MarketInteraction() override;

  void Start() override;
  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  void ConfirmSale(const std::vector<UIMessageAdapter::Sale>& sales);
  void SelectTradeSystem(int32_t index);
  void Exit();
  // Draws the rows and "SetData" again.
  void Redraw();

  bool IsBlackMarket() const { return Param(kBlackMarketFlag) != 0; }
  uint64_t MarketId() const { return marketId_; }
  const CommodityListingMap& Listing() const { return listing_; }
  const std::vector<RowKey>& Rows() const { return rows_; }
  const std::vector<TradeSystem>& TradeSystems() const { return tradeSystems_; }
  bool HasRequest() const { return request_ != nullptr; }
  bool HasPendingTrade() const { return pending_ != nullptr; }
  // Sales refused for a uid the last rows did not have (each reported once).
  uint32_t RefusedUids() const { return refusedUids_; }

 private:
  class TradeHandlers final : public IUITradeEvents, public UIInterfaceListener {
   public:
    explicit TradeHandlers(MarketInteraction* market);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
    void OnConfirmSale(const std::vector<UIMessageAdapter::Sale>& sales) override { market_->ConfirmSale(sales); }
    void OnTradeDataSelect(int32_t item) override { market_->SelectTradeSystem(item); }
    void OnExit() override { market_->Exit(); }

   private:
    UIHandlerTable table_;
    MarketInteraction* market_;
  };

  bool CommanderReady() const;
  oStringA CommanderPart() const;
  ICargoContainer* Hold() const;
  SystemAccess* Systems() const;
  // Names the trade data systems whose requests have resolved since.
  void NameTradeSystems();
  void Finish();
  void ApplyTrade(const oStringA& reply);
  void PlaySound(const char* name) const;
  void SendClock();
  UIRef<UIDataObject> BuildRow(uint32_t uid, const CommodityListing& listing, bool stolen, int32_t held,
                               int32_t boughtFor, int32_t stockValue) const;

  TradeHandlers handlers_;
  const IItemDatabase* items_ = nullptr;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  uint64_t marketId_ = 0;
  uint64_t systemAddress_ = 0;
  CommodityListingMap listing_;
  std::vector<RowKey> rows_;
  std::vector<TradeSystem> tradeSystems_;
  int32_t selected_ = -1;
  std::unique_ptr<GameWebRequest> request_;
  std::unique_ptr<PendingTrade> pending_;
  float listTimer_ = 0.0f;
  int32_t shownOccupancy_ = -1;
  int32_t sentSecond_ = -1;
  int32_t sentDay_ = -1;
  bool firstRedraw_ = true;
  uint32_t refusedUids_ = 0;
};
