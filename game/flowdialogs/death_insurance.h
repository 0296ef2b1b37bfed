// The death and insurance dialog's reading and sums: the insurance offer of
// the commander's resurrect reply (the free respawn and the rebuy of the
// lost ship), the modules that come back with a rebought ship and those the
// player may choose, the options the dialog lists, the invoice of the
// player's choice and the final reply that gives the commander the new ship
// and its last location.
//
// Every reader checks each element it needs and fails as a whole on a
// missing one; nothing is logged. Items are asked of an IRebuyItems, the
// commander's money of an IInsuranceFinance. Plain values; game thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/commander/ship_record.h"
#include "game/ship_modules/loadout_validation.h"
#include "src/core/text/string.h"

class XmlElementRef;

// What the dialog reads of an item, by name.
struct RebuyItemFacts {
  bool known = false;
  uint32_t flags = 0;  // bit 6 (0x40) weapon, bit 4 (0x10) armour
  LoadoutModule rules;
  bool hasShipData = false;
  oStringA name;
  oStringA nameKey;
};

class IRebuyItems {
 public:
  virtual RebuyItemFacts Find(const oStringA& itemName) const = 0;

 protected:
  ~IRebuyItems() = default;
};

// One optional module of the rebuy option: one the player may take back.
struct RebuyModuleLine {
  static constexpr int32_t kWeapons = 0;
  static constexpr int32_t kArmour = 1;
  static constexpr int32_t kModules = 2;

  uint32_t slotId = 0;  // the entry's index in the ship's module list
  int32_t category = kModules;
  uint64_t value = 0;
  oStringA slot;
  oStringA itemName;
  oStringA slotToken;  // "$" + slot + ";"
};

struct RespawnOption {
  uint64_t marketId = 0;
  uint64_t systemAddress = 0;
  uint64_t systemKey = 0;
  uint64_t factionId = 0;
  int64_t fine = 0;
  int64_t bounty = 0;
  ShipRecord ship;
  RebuyItemFacts shipItem;
  uint64_t cost = 0;  // 0 for the free option
  std::vector<RebuyModuleLine> optional;
  std::vector<oStringA> keptSlots;
  oStringA stationName;
  oStringA systemName;

  // W = cost + bounty + fine; T = W + every optional line's value.
  int64_t Owed() const;
  int64_t OwedWithEveryModule() const;
};

struct ResurrectOffer {
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kRebuy = 1;
  uint64_t cargoInsurancePayout = 0;
  RespawnOption options[2];
};

// The commander's "ship" elements may carry up to this many cargo units a line.
inline constexpr uint32_t kResurrectCargoUnitLimit = 1u << 16;

// The options reply: "cargoInsurancePayout" and "options" with "free" and
// "rebuy" under the root; false when any is missing or an option fails.
bool ReadResurrectOptions(const oStringA& reply, const IRebuyItems& items, ResurrectOffer* out);
// One option (index 0 free, 1 rebuy): "marketId", "systemAddress",
// "systemKey" (not empty), "factionId", "ship", "fine" and "bounty"; the
// ship's item must be known and carry ship data.
bool ReadRespawnOption(const XmlElementRef& element, int32_t index, const IRebuyItems& items, RespawnOption* out);
// The value of the modules that must come back with the ship; modules of
// value 0 and the required ones go to kept, the rest of value to optional.
uint64_t SumRebuyModules(const ShipModuleBlock& modules, const IRebuyItems& items,
                         std::vector<RebuyModuleLine>* optional, std::vector<oStringA>* kept);

// The rebuy option is listed when offered, unless both options name the same
// market and ship and no optional module of the rebuy has a value.
bool ListsRebuyOption(const ResurrectOffer& offer, bool offerRebuy);
// "optionDescription": the ship's name key + " (" + station + ", " + system + ")".
oStringA OptionDescription(const RespawnOption& option);

struct InsuranceChoice {
  bool rebuy = false;
  std::vector<oStringA> chosenSlots;
  bool confirm = false;
};

// The dialog's choice handler: choice 0 the free respawn, 1 the rebuy with
// its kept modules and the optional lines the movie's selection lists (by
// index into the rebuy's lines; others are ignored), -1 no choice; any
// other choice is none. The confirm flag says whether a choice was made.
void SelectInsuranceOption(const ResurrectOffer& offer, int32_t choice, const std::vector<int32_t>& selectedLines,
                           InsuranceChoice* out);
// The decision's query after the commander query ("&rebuy=0" or "&rebuy=1")
// and its body (the chosen slots joined by ",").
oStringA DecisionQuery(const InsuranceChoice& choice);
oStringA DecisionBody(const InsuranceChoice& choice);

// What "SetInitialData" lists: the options and the rebuy's optional modules
// by category.
struct InsuranceOptionEntry {
  int32_t optionId = 0;
  oStringA title;
  oStringA description;
  bool listAvailable = false;
  double price = 0.0;
  bool selected = false;
};
struct InsuranceModuleEntry {
  int32_t itemId = 0;
  oStringA hptName;
  oStringA itemName;
  double price = 0.0;
  bool selected = true;
};
struct InsuranceInitialData {
  std::vector<InsuranceOptionEntry> options;
  std::vector<InsuranceModuleEntry> modules[3];  // weapons, armour, modules
  bool confirmAvailable = false;
};
InsuranceInitialData BuildInitialData(const ResurrectOffer& offer, bool offerRebuy);

class IInsuranceFinance {
 public:
  virtual int64_t Credits() const = 0;
  virtual int64_t Loan() const = 0;
  // Kinds 1 (the largest loan), 3 (the loan's tax rate), 4 (the balance
  // allowed to remain).
  virtual float RuleValue(int32_t kind) const = 0;
  // Whether a change of the credits can be paid, with the balance change,
  // the new loan and the creditors' cut it takes.
  virtual bool CanPay(int64_t change, int64_t* balanceChange, int64_t* newLoan, int64_t* creditorsCut) const = 0;

 protected:
  ~IInsuranceFinance() = default;
};

// One field of the invoice object: not set, or a number, an integer or a
// Boolean.
struct InvoiceValue {
  enum Kind : uint8_t { kUnset, kNumber, kInteger, kBool };
  Kind kind = kUnset;
  double number = 0.0;
  int32_t integer = 0;
  bool flag = false;
};
inline constexpr int32_t kInvoiceFields = 21;
using InsuranceInvoice = std::array<InvoiceValue, kInvoiceFields>;

// The invoice of the player's choice, by field index ("initialBalance" 0 to
// "finalBalance" 20).
InsuranceInvoice ComputeInsuranceInvoice(const ResurrectOffer& offer, const InsuranceChoice& choice,
                                         const IInsuranceFinance& finance);

// The final reply: the new ship and the commander's last location.
struct ResurrectResult {
  ShipRecord ship;
  uint64_t lastSystemAddress = 0;
  uint64_t systemKey = 0;
  uint64_t lastStationId = 0;
  uint64_t factionId = 0;
};
bool ReadResurrectResult(const oStringA& reply, ResurrectResult* out);

// The dialog's own side: the two resurrect requests, the star-system
// records of the options, the movie, the commander, the flow and telemetry.
class IResurrectLink {
 public:
  enum Poll : int32_t { kRunning = 0, kSucceeded = 1, kFailed = 2 };
  virtual Poll PollOffer(oStringA* reply, int32_t* httpStatus) = 0;
  virtual void SendDecision(const oStringA& query, const oStringA& body) = 0;
  virtual Poll PollDecision(oStringA* reply, int32_t* httpStatus) = 0;
  // Both options' star-system records are ready; then their station and
  // system names go into the options.
  virtual bool SystemsReady(const ResurrectOffer& offer) = 0;
  virtual void FillLocations(ResurrectOffer* offer) = 0;
  virtual void ShowInitialData(const InsuranceInitialData& data) = 0;
  virtual void ShowInvoice(const InsuranceInvoice& invoice) = 0;
  // The final reply applied to the commander.
  virtual void ApplyResult(const ResurrectResult& result) = 0;
  virtual bool PlayerReady() = 0;
  // The flow state of the activity's data: success or failure.
  virtual void RequestFlowState(bool success) = 0;
  virtual void ShowRequestError(int32_t httpStatus) = 0;
  virtual void Close() = 0;
  virtual void PostTelemetry(uint32_t code, const char* parameters) = 0;

 protected:
  ~IResurrectLink() = default;
};

// The dialog's steps, one per update: 0 waiting for the offer, 1 for the
// options' locations, 2 for the player's choice, 3 for the decision's
// reply, 4 for the player object, 5 finished. A reply that cannot be read
// posts "type=parse" (2087157527) and ends the dialog; a failed request
// shows its status, asks for the failure state and closes the dialog.
class DeathInsuranceDialog {
 public:
  static constexpr uint32_t kParseFailureEvent = 2087157527u;
  enum State : int32_t {
    kWaitingForOffer = 0,
    kWaitingForLocations = 1,
    kWaitingForChoice = 2,
    kWaitingForDecision = 3,
    kWaitingForPlayer = 4,
    kFinished = 5,
  };

  DeathInsuranceDialog(IResurrectLink& link, const IRebuyItems& items, const IInsuranceFinance& finance)
      : link_(link), items_(items), finance_(finance) {}

  void Update();
  // The movie's handlers; the confirmations only while the choice is open.
  void SelectOption(int32_t choice, const std::vector<int32_t>& selectedLines);
  void ConfirmOption();
  void ConfirmFreeRespawn();

  State GetState() const { return state_; }
  const ResurrectOffer& Offer() const { return offer_; }
  const InsuranceChoice& Choice() const { return choice_; }
  bool FreeRespawn() const { return freeRespawn_; }

 private:
  void Fail(int32_t httpStatus);
  void SendDecision(const InsuranceChoice& choice);

  IResurrectLink& link_;
  const IRebuyItems& items_;
  const IInsuranceFinance& finance_;
  State state_ = kWaitingForOffer;
  ResurrectOffer offer_;
  InsuranceChoice choice_;
  bool freeRespawn_ = false;
};
