/*
 * Handles the choice after a ship is lost between a free respawn and buying the old ship back.
 * Server replies are parsed into an offer or a result, the offer becomes the option list and a
 * priced invoice, and the player's choice becomes a query and a body. DeathInsuranceDialog drives
 * this as a state machine, advanced by Update and by the confirm calls, with all outside effects
 * going through link_. The offer must be read and its locations filled before options are shown.
 */
#include "game/flowdialogs/death_insurance.h"

#include <algorithm>

#include "src/core/xml/xml_document.h"

namespace {

// An invalid element counts as lacking its children, so callers can pass a FindChild result
// straight in.
bool HasChildren(const XmlElementRef& element, std::initializer_list<const char*> names) {
  if (!element.IsValid()) return false;
  for (const char* name : names) {
    if (!element.FindChild(name).IsValid()) return false;
  }
  return true;
}

int64_t SumOfLines(const std::vector<RebuyModuleLine>& lines) {
  int64_t sum = 0;
  for (const RebuyModuleLine& line : lines) sum += static_cast<int64_t>(line.value);
  return sum;
}

// Bit 0x40 is tested first and wins: flags 0x50 give kWeapons, not kArmour.
int32_t CategoryOf(uint32_t flags) {
  if ((flags & 0x40u) != 0) return RebuyModuleLine::kWeapons;
  if ((flags & 0x10u) != 0) return RebuyModuleLine::kArmour;
  return RebuyModuleLine::kModules;
}

InvoiceValue Number(double value) {
  InvoiceValue v;
  v.kind = InvoiceValue::kNumber;
  v.number = value;
  return v;
}

InvoiceValue Integer(int32_t value) {
  InvoiceValue v;
  v.kind = InvoiceValue::kInteger;
  v.integer = value;
  return v;
}

InvoiceValue Flag(bool value) {
  InvoiceValue v;
  v.kind = InvoiceValue::kBool;
  v.flag = value;
  return v;
}

}  // namespace

// With a cost of 5000, a bounty of 300 and a fine of 200 this is 5500.
int64_t RespawnOption::Owed() const { return static_cast<int64_t>(cost) + bounty + fine; }

// Adds all optional lines, chosen or not; lines of 1000 and 250 raise the 5500 above to 6750.
// ComputeInsuranceInvoice uses it for the worst case.
int64_t RespawnOption::OwedWithEveryModule() const { return Owed() + SumOfLines(optional); }

// Both options must read completely or the whole reply is refused. The offer is built locally and
// moved out last, so *out is untouched on failure.
bool ReadResurrectOptions(const oStringA& reply, const IRebuyItems& items, ResurrectOffer* out) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  if (!HasChildren(root, {"cargoInsurancePayout", "options"})) return false;
  const XmlElementRef options = root.FindChild("options");
  if (!HasChildren(options, {"rebuy", "free"})) return false;
  ResurrectOffer offer;
  offer.cargoInsurancePayout = root.FindChild("cargoInsurancePayout").GetTextUInt64(0);
  // Positions 0 and 1 must agree with kFree and kRebuy, because the functions below index the same
  // array by those names.
  if (!ReadRespawnOption(options.FindChild("free"), ResurrectOffer::kFree, items, &offer.options[0])) return false;
  if (!ReadRespawnOption(options.FindChild("rebuy"), ResurrectOffer::kRebuy, items, &offer.options[1])) return false;
  *out = std::move(offer);
  return true;
}

bool ReadRespawnOption(const XmlElementRef& element, int32_t index, const IRebuyItems& items, RespawnOption* out) {
  if (!HasChildren(element, {"marketId", "systemAddress", "systemKey", "factionId", "ship", "fine", "bounty"})) {
    return false;
  }
  // An empty systemKey element refuses the option; the other number fields are only required to be
  // present.
  if (element.FindChild("systemKey").GetText(oStringA()).IsEmpty()) return false;
  RespawnOption option;
  if (!ReadShipRecord(element.FindChild("ship"), option.ship, kResurrectCargoUnitLimit)) return false;
  option.marketId = element.FindChild("marketId").GetTextUInt64(0);
  option.systemAddress = element.FindChild("systemAddress").GetTextUInt64(0);
  option.systemKey = element.FindChild("systemKey").GetTextUInt64(0);
  option.factionId = element.FindChild("factionId").GetTextUInt64(0);
  option.fine = static_cast<int64_t>(element.FindChild("fine").GetTextUInt64(0));
  option.bounty = static_cast<int64_t>(element.FindChild("bounty").GetTextUInt64(0));
  option.shipItem = items.Find(option.ship.hullName);
  // The hull must be known to the items and have ship data, otherwise the option, and with it the
  // offer, is refused.
  if (!option.shipItem.known || !option.shipItem.hasShipData) return false;
  option.cost = 0;
  // Only the rebuy option is priced. The free one keeps cost 0 and no optional or kept slots, so
  // it owes just its bounty and fine.
  if (index == ResurrectOffer::kRebuy) {
    option.cost = option.ship.unloanedValue;
    if (option.ship.modules != nullptr) {
      option.cost += SumRebuyModules(*option.ship.modules, items, &option.optional, &option.keptSlots);
    }
  }
  *out = std::move(option);
  return true;
}

// Splits the modules into those that come with the ship and those the player may decline,
// returning the summed value of the first group. For example, a module worth 0 is kept at no
// charge, one worth 4000 that the count rules insist on is kept and charged, and one worth 900
// that may go becomes an optional line; the result is 4000. With an unloaned hull value of 10000,
// the option then costs 14000.
uint64_t SumRebuyModules(const ShipModuleBlock& modules, const IRebuyItems& items,
                         std::vector<RebuyModuleLine>* optional, std::vector<oStringA>* kept) {
  // The loadout as the count rules see it: every entry as its item's rules.
  std::vector<RebuyItemFacts> facts;
  std::vector<LoadoutModule> fitted;
  facts.reserve(modules.entries.size());
  fitted.reserve(modules.entries.size());
  for (const ShipModuleEntry& entry : modules.entries) {
    facts.push_back(entry.moduleName.IsEmpty() ? RebuyItemFacts() : items.Find(entry.moduleName));
    // One entry is added per slot even when its module is missing or unknown, because the index i
    // used below must mean the same slot in entries, facts and fitted.
    fitted.push_back(facts.back().known ? facts.back().rules : LoadoutModule());
  }
  uint64_t sum = 0;
  for (uint32_t i = 0; i < modules.entries.size(); ++i) {
    const ShipModuleEntry& entry = modules.entries[i];
    // A slot without a module, or with one the items do not know, counts
    // for nothing.
    if (entry.moduleName.IsEmpty() || !facts[i].known) continue;
    if (entry.value == 0) {
      if (kept != nullptr) kept->push_back(entry.slotName);
      continue;
    }
    LoadoutProblemMask problems = 0;
    // Puts a blank module to the count rules for slot i. A refusal means the loadout cannot do
    // without the fitted one, so it is kept and its value goes into the fixed sum. Each slot is
    // tested against the full loadout, not against one with other optional modules already
    // removed.
    if (!CheckLoadoutModuleCounts(fitted, i, LoadoutModule(), problems, nullptr)) {
      if (kept != nullptr) kept->push_back(entry.slotName);
      sum += entry.value;
      continue;
    }
    // A null list means the caller wants only the sum and the kept slots.
    if (optional == nullptr) continue;
    RebuyModuleLine line;
    line.slotId = i;
    line.category = CategoryOf(facts[i].flags);
    line.value = entry.value;
    line.slot = entry.slotName;
    line.itemName = facts[i].name;
    // Wraps the slot name as a token, so a slot named "Slot1" becomes "$Slot1;", the same form as
    // the option titles.
    line.slotToken = oStringA::FromFormat("$%s;", entry.slotName.Text());
    optional->push_back(std::move(line));
  }
  return sum;
}

// Drops the rebuy option when it would offer nothing more than the free one: same market, same
// hull and no optional module of any value. A difference in market or hull is enough to list it.
bool ListsRebuyOption(const ResurrectOffer& offer, bool offerRebuy) {
  if (!offerRebuy) return false;
  const RespawnOption& free = offer.options[ResurrectOffer::kFree];
  const RespawnOption& rebuy = offer.options[ResurrectOffer::kRebuy];
  const bool sameShip = free.marketId == rebuy.marketId && free.ship.hullName == rebuy.ship.hullName;
  const bool anyValue = std::any_of(rebuy.optional.begin(), rebuy.optional.end(),
                                    [](const RebuyModuleLine& line) { return line.value != 0; });
  return !(sameShip && !anyValue);
}

oStringA OptionDescription(const RespawnOption& option) {
  return option.shipItem.nameKey + " (" + option.stationName + ", " + option.systemName + ")";
}

// Prices one choice as numbered entries; those whose condition fails keep their default value.
// Example: with credits 20000, a payout of 1000, a cost of 5000, a bounty of 300, a fine of 200
// and one chosen module of 1000, the total is 6500 and the net is -5500, so entry 11 shows 14500.
InsuranceInvoice ComputeInsuranceInvoice(const ResurrectOffer& offer, const InsuranceChoice& choice,
                                         const IInsuranceFinance& finance) {
  const RespawnOption& free = offer.options[ResurrectOffer::kFree];
  const RespawnOption& rebuy = offer.options[ResurrectOffer::kRebuy];
  const int64_t payout = static_cast<int64_t>(offer.cargoInsurancePayout);
  // The smaller debt (the rebuy option's on a tie) and the larger with
  // every module.
  const int64_t leastOwed = std::min(free.Owed(), rebuy.Owed());
  const int64_t mostOwed = std::max(free.OwedWithEveryModule(), rebuy.OwedWithEveryModule());
  // Bankrupt means even the cheaper option cannot be paid. It does not depend on the current
  // choice, and the null outputs ask only for the yes or no.
  const bool bankrupt = !finance.CanPay(payout - leastOwed, nullptr, nullptr, nullptr);

  const RespawnOption& selected = choice.rebuy ? rebuy : free;
  int64_t modules = 0;
  for (const RebuyModuleLine& line : selected.optional) {
    // chosenSlots also holds the kept slots, but those have no optional line, so their value,
    // already in the cost, is not added twice.
    if (std::find(choice.chosenSlots.begin(), choice.chosenSlots.end(), line.slot) != choice.chosenSlots.end()) {
      modules += static_cast<int64_t>(line.value);
    }
  }
  const int64_t selectedTotal = selected.Owed() + modules;
  const int64_t net = payout - selectedTotal;
  // Starting at zero gives the entries below defined values should CanPay leave an output
  // unwritten.
  int64_t balanceChange = 0, newLoan = 0, creditorsCut = 0;
  const bool affordable = finance.CanPay(net, &balanceChange, &newLoan, &creditorsCut);

  const int64_t credits = finance.Credits();
  const int64_t loan = finance.Loan();
  const int64_t allowedRemaining = static_cast<int64_t>(finance.RuleValue(4));
  InsuranceInvoice invoice;
  invoice[0] = Number(static_cast<double>(credits));
  if (payout != 0) invoice[1] = Number(static_cast<double>(payout));
  invoice[2] = Number(static_cast<double>(-selected.fine));
  invoice[3] = Number(static_cast<double>(-selected.bounty));
  // Converted before the minus is applied, since negating an unsigned cost would wrap to a huge
  // positive number.
  invoice[4] = Number(-static_cast<double>(selected.cost));
  invoice[5] = Number(static_cast<double>(-modules));
  // Entries 9 and 10, like 15 and 16 further down, appear only when this payment would create a
  // new loan.
  if (newLoan > 0) {
    invoice[9] = Number(static_cast<double>(-creditorsCut));
    // The rule value is scaled by 100 for display, so 0.25 shows as 25.
    invoice[10] = Number(static_cast<double>(finance.RuleValue(3)) * 100.0);
  }
  if (payout != 0 || selectedTotal != 0) {
    invoice[11] = Number(static_cast<double>(net + credits));
    invoice[12] = Number(static_cast<double>(allowedRemaining));
  }
  invoice[13] = Integer(affordable ? 0 : 1);
  // The loan entries appear when there is a loan already, or when the dearest outcome would leave
  // less than the allowed remainder. With credits 10000, no payout, 9500 owed at most and a
  // remainder of 1000, the 500 left is below the limit and they are shown.
  if (loan > 0 || credits + payout - mostOwed < allowedRemaining) {
    invoice[14] = Number(static_cast<double>(loan));
    invoice[17] = Number(static_cast<double>(static_cast<int64_t>(finance.RuleValue(1))));
  }
  if (newLoan > 0) {
    invoice[15] = Number(static_cast<double>(newLoan));
    invoice[16] = Number(static_cast<double>(newLoan + loan));
  }
  // Set only when the choice is a real option and can be paid for.
  invoice[18] = Flag(choice.confirm && affordable);
  invoice[19] = Flag(bankrupt);
  // Uses the balance change CanPay reported, whereas entry 11 is credits plus net without regard
  // to any loan.
  invoice[20] = Number(static_cast<double>(balanceChange + credits));
  return invoice;
}

void SelectInsuranceOption(const ResurrectOffer& offer, int32_t choice, const std::vector<int32_t>& selectedLines,
                           InsuranceChoice* out) {
  // Cleared first, so that slots from an earlier rebuy selection do not survive a switch to the
  // free option.
  out->chosenSlots.clear();
  out->rebuy = choice == ResurrectOffer::kRebuy;
  // Any other choice value is priced as the free option but leaves confirm off.
  out->confirm = choice == ResurrectOffer::kFree || choice == ResurrectOffer::kRebuy;
  if (!out->rebuy) return;
  const RespawnOption& rebuy = offer.options[ResurrectOffer::kRebuy];
  // Kept slots go in whatever the player ticks, as their value is part of the rebuy cost.
  out->chosenSlots = rebuy.keptSlots;
  for (int32_t line : selectedLines) {
    // Line numbers are the itemId values handed out by BuildInitialData, that is, positions in
    // rebuy.optional. Those outside the list are skipped.
    if (line < 0 || static_cast<size_t>(line) >= rebuy.optional.size()) continue;
    out->chosenSlots.push_back(rebuy.optional[static_cast<size_t>(line)].slot);
  }
}

oStringA DecisionQuery(const InsuranceChoice& choice) { return oStringA(choice.rebuy ? "&rebuy=1" : "&rebuy=0"); }

// Joins the slot names with commas and no trailing one; two slots A and B give "A,B", and no slots
// give an empty body.
oStringA DecisionBody(const InsuranceChoice& choice) {
  oStringA body;
  for (size_t i = 0; i < choice.chosenSlots.size(); ++i) {
    if (i != 0) body.AppendChar(',');
    body.Append(choice.chosenSlots[i]);
  }
  return body;
}

// The free entry is present in every case and comes first. Exactly one entry starts selected: the
// rebuy one if listed, otherwise the free one. Module entries are added only with the rebuy
// option.
InsuranceInitialData BuildInitialData(const ResurrectOffer& offer, bool offerRebuy) {
  InsuranceInitialData data;
  const bool listed = ListsRebuyOption(offer, offerRebuy);
  const RespawnOption& free = offer.options[ResurrectOffer::kFree];
  InsuranceOptionEntry freeEntry;
  freeEntry.optionId = ResurrectOffer::kFree;
  freeEntry.title = "$DIALOG_OPTION_respawn_default_ship;";
  freeEntry.description = OptionDescription(free);
  freeEntry.listAvailable = false;
  freeEntry.price = static_cast<double>(free.cost);
  freeEntry.selected = !listed;
  data.options.push_back(freeEntry);
  if (!listed) return data;
  const RespawnOption& rebuy = offer.options[ResurrectOffer::kRebuy];
  InsuranceOptionEntry rebuyEntry;
  rebuyEntry.optionId = ResurrectOffer::kRebuy;
  rebuyEntry.title = "$DIALOG_OPTION_respawn_old_ship;";
  rebuyEntry.description = OptionDescription(rebuy);
  rebuyEntry.listAvailable = true;
  rebuyEntry.price = static_cast<double>(rebuy.cost);
  rebuyEntry.selected = true;
  data.options.push_back(rebuyEntry);
  for (size_t i = 0; i < rebuy.optional.size(); ++i) {
    const RebuyModuleLine& line = rebuy.optional[i];
    InsuranceModuleEntry entry;
    // This index comes back through selectedLines, so the order of rebuy.optional must not change
    // while the dialog is open.
    entry.itemId = static_cast<int32_t>(i);
    entry.hptName = line.slotToken;
    entry.itemName = line.itemName;
    entry.price = static_cast<double>(line.value);
    // The clamp keeps the array index within the categories, and needs kWeapons to be no greater
    // than kModules.
    data.modules[std::clamp(line.category, RebuyModuleLine::kWeapons, RebuyModuleLine::kModules)].push_back(entry);
  }
  return data;
}

// As with the offer, *out is written only once the whole reply has been read.
bool ReadResurrectResult(const oStringA& reply, ResurrectResult* out) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  if (!HasChildren(root, {"ship", "lastSystemAddress", "systemKey", "lastStationId", "factionId"})) return false;
  ResurrectResult result;
  if (!ReadShipRecord(root.FindChild("ship"), result.ship, kResurrectCargoUnitLimit)) return false;
  result.lastSystemAddress = root.FindChild("lastSystemAddress").GetTextUInt64(0);
  result.systemKey = root.FindChild("systemKey").GetTextUInt64(0);
  result.lastStationId = root.FindChild("lastStationId").GetTextUInt64(0);
  result.factionId = root.FindChild("factionId").GetTextUInt64(0);
  *out = std::move(result);
  return true;
}

// --- DeathInsuranceDialog -----------------------------------------------------------

void DeathInsuranceDialog::Update() {
  // Filled by whichever poll the current state makes. Each call handles one state at most, so a
  // state entered here is first acted on in the next call.
  oStringA reply;
  int32_t status = 0;
  switch (state_) {
    case kWaitingForOffer: {
      const IResurrectLink::Poll poll = link_.PollOffer(&reply, &status);
      if (poll == IResurrectLink::kRunning) return;
      // Fail is for requests that did not go through; a reply that arrives but cannot be read is
      // sent to telemetry and ends the dialog directly.
      if (poll == IResurrectLink::kFailed) return Fail(status);
      if (ReadResurrectOptions(reply, items_, &offer_)) {
        state_ = kWaitingForLocations;
      } else {
        link_.PostTelemetry(kParseFailureEvent, "type=parse");
        state_ = kFinished;
      }
      return;
    }
    case kWaitingForLocations:
      if (!link_.SystemsReady(offer_)) return;
      // Must come before BuildInitialData, whose descriptions use the station and system names;
      // reading the reply does not set those.
      link_.FillLocations(&offer_);
      link_.ShowInitialData(BuildInitialData(offer_, true));
      state_ = kWaitingForChoice;
      return;
    case kWaitingForDecision: {
      const IResurrectLink::Poll poll = link_.PollDecision(&reply, &status);
      if (poll == IResurrectLink::kRunning) return;
      if (poll == IResurrectLink::kFailed) return Fail(status);
      ResurrectResult result;
      if (!ReadResurrectResult(reply, &result)) {
        link_.PostTelemetry(kParseFailureEvent, "type=parse");
        state_ = kFinished;
        return;
      }
      // The result is applied first; the flow state is requested only after PlayerReady reports
      // true in a later update.
      link_.ApplyResult(result);
      state_ = kWaitingForPlayer;
      return;
    }
    case kWaitingForPlayer:
      if (!link_.PlayerReady()) return;
      link_.RequestFlowState(true);
      state_ = kFinished;
      return;
    // Nothing to poll here: this state is left only through ConfirmOption or ConfirmFreeRespawn.
    case kWaitingForChoice:
    case kFinished:
      return;
  }
}

// Shows the error, requests the flow state with false and closes the link. Ending in kFinished
// makes later updates do nothing, so the error is not raised again.
void DeathInsuranceDialog::Fail(int32_t httpStatus) {
  link_.ShowRequestError(httpStatus);
  link_.RequestFlowState(false);
  link_.Close();
  state_ = kFinished;
}

// Can be called repeatedly as the player changes the selection: each call overwrites choice_ and
// shows a new invoice, but sends nothing.
void DeathInsuranceDialog::SelectOption(int32_t choice, const std::vector<int32_t>& selectedLines) {
  SelectInsuranceOption(offer_, choice, selectedLines, &choice_);
  link_.ShowInvoice(ComputeInsuranceInvoice(offer_, choice_, finance_));
}

void DeathInsuranceDialog::SendDecision(const InsuranceChoice& choice) {
  link_.SendDecision(DecisionQuery(choice), DecisionBody(choice));
  // Leaving kWaitingForChoice makes both confirm calls return early from now on, so a second click
  // sends no second decision.
  state_ = kWaitingForDecision;
}

void DeathInsuranceDialog::ConfirmOption() {
  if (state_ != kWaitingForChoice) return;
  // Sends whatever SelectOption stored last.
  SendDecision(choice_);
}

void DeathInsuranceDialog::ConfirmFreeRespawn() {
  if (state_ != kWaitingForChoice) return;
  freeRespawn_ = true;
  // A fresh InsuranceChoice is sent, so an earlier selection in choice_, with its slots, has no
  // effect.
  SendDecision(InsuranceChoice());
}
