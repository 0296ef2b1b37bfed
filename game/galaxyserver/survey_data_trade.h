// SurveyDataTrade: buying the survey data of the star systems around a
// station and selling the data the commander has gathered, for the
// station's cartography screen and the galaxy map, each of which embeds
// one and polls it once a frame.
//
// OpenBuy walks the systems within 20.0 light years of the station's
// system (one star a frame; fully surveyed systems, companions of another
// system's primary and locked systems are no candidates), then asks the
// server for the buy prices of their data; OpenSell asks for the first
// page of the commander's sellable data (pages of 20 rows). Buy and Sell
// send one transaction; each reply is kept for the screen. The state: 0
// idle, 1 busy, 2 failed, 3 done.
//
// Replies are outside data: a reply that does not parse fails; items
// without an address are skipped, other numbers that do not parse read 0.
// Failed transactions are reported to the web error reporter as
// "SurveyBuy" and "SurveySell". What the trade needs of its surroundings
// comes through SurveyTradeHost. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/system_filter.h"
#include "game/gameflow_api/web_request_context.h"
#include "src/core/text/string.h"

class ComponentBase;
class IActivityOwner;
class ISurveyData;
class SystemAccess;
struct SystemMetaData;

class SurveyTradeHost {
 public:
  virtual WebRequestContext RequestContext() = 0;
  // The "cmdrId=" prefix of the player's commander (empty: none).
  virtual oStringA CommanderPrefix() = 0;
  virtual SystemAccess* Access() = 0;
  virtual const SystemMetaData* FindMetaData(uint64_t system) = 0;
  // The object id of the station the player's ship is docked at; 0 when
  // there is no ship or no station.
  virtual uint64_t DockedStationId() = 0;
  // The player's survey client (null: none).
  virtual ISurveyData* SurveyClient() = 0;
  // The web error reporter of the main game flow.
  virtual void ReportWebError(const char* category, uint32_t status) = 0;
  // The commander's credits after a purchase (the reply text and the
  // cost) and after a sale (credits, debt and the value sold).
  virtual void ApplyPurchase(const oStringA& replyText, int64_t cost) = 0;
  virtual void ApplySale(int64_t credits, int64_t debt, int64_t value) = 0;

 protected:
  ~SurveyTradeHost() = default;
};

// The host of a trade embedded in a screen: everything looked up on the
// screen's owner component (or the owner of a station activity). The player is the commander data service's
// commander object: its character's current ship's docking gives the
// station, its ISurveyData the survey client, its IMarketStats the wallet
// (a purchase hands over the reply and the cost, a sale the credits, debt
// and value, neither with loans). Failed transactions go to the main game
// flow's web error reporter.
class SurveyTradeOwner final : public SurveyTradeHost {
 public:
  explicit SurveyTradeOwner(const ComponentBase* owner) : owner_(owner) {}
  explicit SurveyTradeOwner(const IActivityOwner* owner) : activityOwner_(owner) {}

  WebRequestContext RequestContext() override {
    return owner_ != nullptr ? WebRequestContext(owner_) : WebRequestContext(activityOwner_);
  }
  oStringA CommanderPrefix() override;
  SystemAccess* Access() override;
  const SystemMetaData* FindMetaData(uint64_t system) override;
  uint64_t DockedStationId() override;
  ISurveyData* SurveyClient() override;
  void ReportWebError(const char* category, uint32_t status) override;
  void ApplyPurchase(const oStringA& replyText, int64_t cost) override;
  void ApplySale(int64_t credits, int64_t debt, int64_t value) override;

 private:
  GameObjectHandle Player() const;
  template <class T>
  T* Lookup() const;

  const ComponentBase* owner_ = nullptr;
  const IActivityOwner* activityOwner_ = nullptr;
};

struct SurveySaleBody {
  int64_t scanValue = 0;
  int32_t mask = 0;
};
struct SurveySaleEntry {
  int64_t value = 0;
  std::map<uint64_t, SurveySaleBody> bodies;
};
struct SurveyPurchaseResult {
  int64_t cost = 0;  // the negated price of the system bought
  int64_t credits = 0;
  int64_t reserved[2] = {0, 0};
};
struct SurveySaleResult {
  int64_t value = 0;
  int64_t credits = 0;
  int64_t debt = 0;
  int64_t reserved = 0;
};

class SurveyDataTrade {
 public:
  enum State : int32_t { kIdle = 0, kBusy = 1, kFailed = 2, kDone = 3 };
  enum Mode : int32_t { kNoMode = 0, kBuyMode = 1, kSellMode = 2 };
  static constexpr float kCandidateRadius = 20.0f;
  static constexpr int32_t kPageSize = 20;
  static constexpr const char* kBuyPath = "1.5/vantor/survey/trade/buy";
  static constexpr const char* kSellPath = "1.5/vantor/survey/trade/sell";
  static constexpr const char* kPriceListPath = "1.5/vantor/survey/trade/list/buy";
  static constexpr const char* kSaleListPath = "1.5/vantor/survey/trade/list/sell";

  explicit SurveyDataTrade(SurveyTradeHost* host);
  // A trade whose host is the owner component's SurveyTradeOwner.
  explicit SurveyDataTrade(const ComponentBase* owner);
  ~SurveyDataTrade();
  SurveyDataTrade(const SurveyDataTrade&) = delete;
  SurveyDataTrade& operator=(const SurveyDataTrade&) = delete;

  void OpenBuy(uint64_t centreSystem);
  void OpenSell(uint64_t centreSystem);
  // One step of the candidate walk, then the replies; answers false.
  bool Update();
  void Buy(uint64_t system);
  void Sell(uint64_t system);
  // The sale list from that row, when 0 <= row <= total rows.
  void GotoRow(int32_t row);
  // The row a page on (or back); the row unchanged, nothing sent, when the
  // new row lies outside 0 to total rows.
  int32_t StepPage(int32_t row, bool forward);
  bool HasNextPage(int32_t row) const { return row + pageSize_ < totalRows_; }
  bool HasPreviousPage(int32_t row) const { return row - pageSize_ >= 0; }
  bool IsCandidate(uint64_t system) const;
  void MarkBusy() { state_ = kBusy; }
  void Reset();

  // The state; the out reference set when it is done.
  State GetPriceList(const std::map<uint64_t, int64_t>** out) const;
  State GetSaleList(const std::map<uint64_t, SurveySaleEntry>** out) const;
  State GetPurchaseResult(const SurveyPurchaseResult** out) const;
  State GetSaleResult(const SurveySaleResult** out) const;

  State GetState() const { return state_; }
  uint64_t MarketId() const { return marketId_; }
  int32_t TotalRows() const { return totalRows_; }
  const std::vector<uint64_t>& Candidates() const { return candidates_; }
  bool IsWalking() const { return filter_ != nullptr; }

 private:
  SurveyDataTrade(SurveyTradeHost* host, SurveyTradeOwner* owned);
  void Open(uint64_t centreSystem, Mode mode);
  void StartWalk(uint64_t centreSystem);
  void StopWalk();
  void FinishWalk();
  void SendSaleList(int32_t row);
  void HandlePriceList();
  void HandleSaleList();
  void HandleBuy();
  void HandleSell();

  std::unique_ptr<SurveyTradeOwner> ownHost_;
  SurveyTradeHost* host_;
  alignas(SphereSystemFilter) unsigned char filterStorage_[sizeof(SphereSystemFilter)];
  SphereSystemFilter* filter_ = nullptr;
  GalaxySystemIterator iterator_;
  std::vector<uint64_t> candidates_;
  uint64_t marketId_ = 0;
  State state_ = kIdle;
  uint64_t centre_ = 0;
  oStringA joinedCandidates_;
  std::map<uint64_t, int64_t> priceList_;
  std::map<uint64_t, SurveySaleEntry> saleList_;
  SurveyPurchaseResult purchase_;
  SurveySaleResult sale_;
  int32_t pageSize_ = kPageSize;
  int32_t totalRows_ = 0;
  Mode mode_ = kNoMode;
  std::unique_ptr<GameWebRequest> buy_;
  std::unique_ptr<GameWebRequest> sell_;
  std::unique_ptr<GameWebRequest> priceListRequest_;
  std::unique_ptr<GameWebRequest> saleListRequest_;
  uint64_t selected_ = 0;
};
