// ResurrectPlayer: the game-flow activity of the death and insurance dialog
// (movie "DeathInsuranceMenu"). It asks the web API for the insurance offer
// ("commander/resurrect", GET, the commander query) when it starts, after
// it has told the commander's character of the death (its bounties and
// fines become inactive), steps
// the dialog every frame while the movie is open and is the dialog's side
// of things: the two resurrect requests, the options' star systems (their
// station and system names), the movie's "Show", "SetInitialData" and
// "SetInvoiceData", the player's choice from the movie's
// "SelectInsuranceOption", "ConfirmInsuranceOption" and
// "ConfirmFreeRespawn" events, and the final reply given to the commander
// (its current ship, its last place, the inactive bounty and fine of the
// last place's faction removed, its balance, flight assist off).
//
// Parameters: 1 the state once the player is back, 2 the state after a
// failed request. A movie that lacks the dialog's methods never starts
// ("movie DeathInsuranceMenu lacks its panel methods"); a missing service
// is said once by each dialog ("ResurrectPlayer: no <service>") and its
// part is skipped: without the star-system manager the options are listed
// without their places. There is no error dialog: a failed request's status is logged.
//
// The dialog reads items through ItemDatabaseRebuyItems and the commander's
// money through MarketStatsFinance (the wallet's credits and debt, its loan
// constants, and the split of a change with loans allowed: balance change,
// new loan, loan fee as the creditors' cut).
//
// Game thread: the state machine creates, starts and stops it; the UI
// screen pass runs its update; the movie's events reach its handlers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/star_system.h"
#include "game/flowdialogs/death_insurance.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/gameflow/flow_services.h"

class GameWebRequest;
class ICommanderDataService;
class IItemDatabase;
class IMarketStats;

class ItemDatabaseRebuyItems final : public IRebuyItems {
 public:
  explicit ItemDatabaseRebuyItems(const IItemDatabase* items) : items_(items) {}
  // Known items: the low word of the fitting record's category mask as
  // the flags, the loadout rules' module values, ship data when the item
  // has its ship record, its name and name key.
  RebuyItemFacts Find(const oStringA& itemName) const override;

 private:
  const IItemDatabase* items_;
};

class MarketStatsFinance final : public IInsuranceFinance {
 public:
  // The wallet of the commanders' current commander object; without one
  // everything reads 0 and nothing can be paid.
  explicit MarketStatsFinance(const ICommanderDataService* commanders) : commanders_(commanders) {}
  int64_t Credits() const override;
  int64_t Loan() const override;
  float RuleValue(int32_t kind) const override;
  bool CanPay(int64_t change, int64_t* balanceChange, int64_t* newLoan, int64_t* creditorsCut) const override;

 private:
  const IMarketStats* Stats() const;
  const ICommanderDataService* commanders_;
};

// The movie's data: "SetInitialData"'s object ("options", "weapons",
// "armour", "modules", "confirmAvailable") and "SetInvoiceData"'s map of
// the invoice's set fields by name.
UIRef<UIDataObject> BuildInitialDataObject(const InsuranceInitialData& data);
UIRef<UIValueMap> BuildInvoiceObject(const InsuranceInvoice& invoice);

class ResurrectPlayer final : public UiScreenActivity, private IResurrectLink {
 public:
  static constexpr const char* kClassName = "ResurrectPlayer";
  static constexpr const char* kMovie = "DeathInsuranceMenu";
  static constexpr const char* kFlightAssist = "ToggleFlightAssist";
  static constexpr uint32_t kFactoryKey = 0x273FE671u;
  static constexpr uint32_t kPoolBlock = 20;

  ResurrectPlayer(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ResurrectPlayer() override;

  const char* TypeName() const override { return kClassName; }
  // The movie is ready and offers the dialog's methods.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Opens the movie and asks for the offer (once).
  void Start() override;
  // Listens to the movie's events and shows it.
  void OnMovieOpened() override;
  // One step of the dialog; never leaves the update list.
  bool Update(float seconds) override;
  void OnMovieClosing() override;
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ResurrectPlayer>(); }

  const DeathInsuranceDialog& Dialog() const { return dialog_; }

 private:
  class ChoiceHandlers final : public UIInterfaceListener {
   public:
    explicit ChoiceHandlers(ResurrectPlayer* activity);
    const UIHandlerTable* Handlers() const override { return &table_; }
    void* HandlerOwner() override { return activity_; }

   private:
    // The value: the choice, or the arguments (the choice, then the
    // movie's selection: indices of the rebuy's optional lines).
    static void Select(void* owner, const UIValueRef& value);
    static void Confirm(void* owner, const UIValueRef& value);
    static void ConfirmFree(void* owner, const UIValueRef& value);
    UIHandlerTable table_;
    ResurrectPlayer* activity_;
  };

  // IResurrectLink.
  Poll PollOffer(oStringA* reply, int32_t* httpStatus) override;
  void SendDecision(const oStringA& query, const oStringA& body) override;
  Poll PollDecision(oStringA* reply, int32_t* httpStatus) override;
  bool SystemsReady(const ResurrectOffer& offer) override;
  void FillLocations(ResurrectOffer* offer) override;
  void ShowInitialData(const InsuranceInitialData& data) override;
  void ShowInvoice(const InsuranceInvoice& invoice) override;
  void ApplyResult(const ResurrectResult& result) override;
  bool PlayerReady() override;
  void RequestFlowState(bool success) override;
  void ShowRequestError(int32_t httpStatus) override;
  void Close() override;
  void PostTelemetry(uint32_t code, const char* parameters) override;

  static Poll PollRequest(GameWebRequest& request, oStringA* reply, int32_t* httpStatus);
  GameObjectHandle Commander() const;

  ICommanderDataService* commanders_ = nullptr;
  MissingServiceNotes missing_;
  ItemDatabaseRebuyItems items_;
  MarketStatsFinance finance_;
  DeathInsuranceDialog dialog_;
  ChoiceHandlers handlers_;
  std::unique_ptr<GameWebRequest> offer_;
  std::unique_ptr<GameWebRequest> decision_;
  oStringA decisionReply_;
  StarSystemRef systems_[2];
  bool offerSent_ = false;
  bool listening_ = false;
};
