// CartographyStoreInteraction: the cartographer on the "StationMenu"
// movie, panel 8. The commander sells the exploration data of star systems
// page by page (20 rows) and buys the data of systems around the station;
// two survey trades serve it, one for the sale list, one for the offers.
//
// Opening shows panel 8, opens both trades at the ship's system with the
// wait indicator on and starts the cartography voice (8). Each frame the
// trades run; a finished purchase or sale shows the new balance, a
// finished sale asks for the page again (the system sold leaves it), a
// finished list draws "SetCartographyData" (rows of the sale list in
// address order under "sellData", the offers under "buyData", "hasPrev",
// "hasNext"); a failed sale list empties the screen and leaves by the
// creation record's fourth word. A row asked for with
// "RequestCartographyData" is sent again ("SetCartographyUpdateData") once
// its system's name and distance are known.
//
// A row (ids in the order sent): "itemId", "name"
// ("$LOCATION_system_name:#name=<name>;"), "distance" (light years from the
// ship's system), "price" ("$PRICE:#value=%i;"), "canAfford" (false only
// for an offer above the balance last shown), "priceNum", "isValid" (not
// the system of a purchase or sale under way), "subSystems" (empty).
//
// A row id the screen was not sent buys and sells nothing (reported
// once). Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "galaxy/sectors/system_request.h"
#include "game/galaxyserver/survey_data_trade.h"
#include "game/stationservices/station_interaction.h"

class CartographyStoreInteraction final : public StationScreen<CartographyStoreInteraction, StationMenuProxy> {
 public:
  static constexpr const char* kClassName = "CartographyStoreInteraction";
  static constexpr const char* kMovie = "StationMenu";
  static constexpr int32_t kPanel = 8;
  static constexpr uint32_t kVoice = 8;
  // The creation record's fourth word: where a failed list leaves to.
  static constexpr uint32_t kFailedWord = 3;
  enum State : int32_t { kIdle = 0, kOpening = 1, kBuying = 2, kSelling = 3, kPaging = 4 };

  struct Entry {
    int32_t itemId = 0;
    int64_t price = 0;
    bool isOffer = false;
    bool ready = false;
    bool isValid = true;
    uint64_t address = 0;
    oStringA name;
    oStringA distance;
    SystemRequestRef system;
  };

  CartographyStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CartographyStoreInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  void RequestRow(uint32_t id);
  void NextPage();
  void PreviousPage();
  void SellRow(uint32_t id);
  void BuyRow(uint32_t id);

  int32_t GetState() const { return state_; }
  int32_t Offset() const { return offset_; }
  const std::map<int32_t, Entry>& Entries() const { return entries_; }
  uint32_t RefusedRows() const { return refusedRows_; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(CartographyStoreInteraction* store) : store_(store) {}
    void OnRequestCartographyData(uint32_t id) override { store_->RequestRow(id); }
    void OnRequestNextCartographyList() override { store_->NextPage(); }
    void OnRequestPrevCartographyList() override { store_->PreviousPage(); }
    void OnSellCartographyData(uint32_t id) override { store_->SellRow(id); }
    void OnBuyCartographyData(uint32_t id) override { store_->BuyRow(id); }

   private:
    CartographyStoreInteraction* store_;
  };

  void Wait(bool waiting);
  void SendCredits();
  void BuildLists();
  void FillTexts(Entry& entry);
  UIValueRef Row(const Entry& entry) const;
  const Entry* FindRow(uint32_t id);
  void Cue(uint32_t cue);

  Handlers handlers_;
  SurveyTradeOwner host_;
  SurveyDataTrade sales_;
  SurveyDataTrade offers_;
  GameObjectHandle commander_;
  GameObjectHandle ship_;
  uint64_t here_ = 0;
  int32_t offset_ = 0;
  int64_t balance_ = 0;
  std::vector<int32_t> requested_;
  std::map<int32_t, Entry> entries_;
  int32_t state_ = kIdle;
  // The system of the purchase or sale under way (0: none).
  uint64_t pending_ = 0;
  bool waiting_ = false;
  bool waitKnown_ = false;
  bool offersShown_ = false;
  uint32_t refusedRows_ = 0;
};
