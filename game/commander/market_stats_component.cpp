/*
 * Keeps the wallet's credits and debt, plans how a change splits between them, and counts gains
 * and losses. A commander record sets the balance directly, while web replies go through
 * ApplyBalance, which also updates the statistics. Checked replies are first compared with the
 * plan, and that must happen while the old balance is still held.
 */
#include "game/commander/market_stats_component.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>

#include "engine/webservices/web_api_interfaces.h"
#include "src/core/xml/xml_document.h"

MarketStatsComponent::MarketStatsComponent(GameObject* owner, const void* data)
    : StatsComponent(owner, data, "MarketStats") {
  // The order matches the header's index constants, which number amounts and counts separately:
  // WalletPeak is amount 2, NumGainTransactions is count 0.
  RegisterCounter(Kind::kAmount, "AccumulatedGains");
  RegisterCounter(Kind::kAmount, "AccumulatedLosses");
  RegisterCounter(Kind::kAmount, "WalletPeak");
  RegisterCounter(Kind::kCount, "NumGainTransactions");
  RegisterCounter(Kind::kCount, "NumLossTransactions");
}

void MarketStatsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMarketStats>(registry, this, clearing);
}

void MarketStatsComponent::OnActivated() {
  if (auto* save = LookupInterface<CommanderSaveComponent>()) save->Subscribe(this);
}

void MarketStatsComponent::OnDeactivated() {
  if (auto* save = LookupInterface<CommanderSaveComponent>()) save->Unsubscribe(this);
}

void MarketStatsComponent::OnCommanderRecord(Event event, CommanderRecord& record) {
  if (event == kApplied || event == kReapplied || event == kNoSave) {
    ApplyLoanConstants(record);
  } else if (event == kCapture) {
    // On capture the data flows the other way, from the wallet into the record.
    record.credits = credits_;
  }
}

void MarketStatsComponent::ApplyLoanConstants(const CommanderRecord& record) {
  // Positions in this list are the constant indices, so the order must stay in step with them. A
  // name absent from the record leaves the earlier value in place, except for the tax rate, which
  // falls back to "LoanRate" and then to 0.
  static const char* const kNames[] = {"CargoInsurance", "LoanCeiling",        "LoanMarkup",
                                       "LoanTaxRate",    "MinStartingBalance", "ShipInsurance"};
  for (uint32_t index = 0; index < 6; ++index) {
    const auto it = record.constants.find(oStringA(kNames[index]));
    if (it != record.constants.end()) {
      loanConstants_[index] = it->second;
    } else if (index == kLoanTaxRate) {
      const auto rate = record.constants.find(oStringA("LoanRate"));
      loanConstants_[index] = rate != record.constants.end() ? rate->second : 0.0f;
    }
  }
  // Set even if the record held none of the names: it tells that a record was applied, not that
  // each constant is known.
  constantsReceived_ = true;
  // Goes round ApplyBalance, so loading a record counts as neither a gain nor a loss.
  SetCredits(record.credits);
  SetDebt(record.debt);
}

float MarketStatsComponent::GetLoanConstant(uint32_t index) const {
  const auto it = loanConstants_.find(index);
  return it != loanConstants_.end() ? it->second : 0.0f;
}

void MarketStatsComponent::ApplyBalance(int64_t credits, int64_t debt) {
  // Taken before SetCredits, and the change is measured from what was really stored, so an ignored
  // negative value gives a change of 0. Going from 1000 to 700 adds one loss transaction and 300
  // to the losses.
  const int64_t old = credits_;
  SetCredits(credits);
  SetDebt(debt);
  if (int64_t* peak = AmountAt(kWalletPeak)) *peak = std::max(*peak, credits_);
  const int64_t change = credits_ - old;
  int32_t* count = CountAt(change < 0 ? kNumLossTransactions : kNumGainTransactions);
  int64_t* sum = AmountAt(change < 0 ? kAccumulatedLosses : kAccumulatedGains);
  if (count != nullptr) ++*count;
  if (sum != nullptr) *sum += change < 0 ? -change : change;
}

// Splits a change into credit and debt parts without applying it. The outputs are filled in even
// when the result is false, and each pointer may be null.
bool MarketStatsComponent::PlanCreditChange(int64_t change, int64_t* creditChange, int64_t* debtChange,
                                            int64_t* loanFee, bool loansAllowed) const {
  const int64_t minimum = loansAllowed ? static_cast<int64_t>(GetLoanConstant(kMinStartingBalance)) : 0;
  int64_t credit = change;
  int64_t debt = 0;
  int64_t fee = 0;
  if (credits_ + change >= minimum) {
    if (change > 0 && debt_ > 0) {
      // Part of a gain pays off debt, capped at the debt held. With a rate of 0.25, a gain of 200
      // and a debt of 1000, 50 is repaid: credit +150, debt -50.
      const int64_t repayment =
          std::min(debt_, static_cast<int64_t>(GetLoanConstant(kLoanTaxRate) * static_cast<float>(change)));
      credit = change - repayment;
      debt = -repayment;
    }
  } else if (loansAllowed) {
    // The loan lifts the wallet back to the minimum, and the fee is added to the debt. With 1500
    // credits, a minimum of 1000, a markup of 0.5 and a change of -2000, the shortfall is 1500 and
    // the fee 750, so debt grows by 2250 and credits drop by 500.
    const int64_t shortfall = minimum - (credits_ + change);
    fee = static_cast<int64_t>(GetLoanConstant(kLoanMarkup) * static_cast<float>(shortfall));
    debt = shortfall + fee;
    credit = minimum - credits_;
  }
  if (creditChange != nullptr) *creditChange = credit;
  if (debtChange != nullptr) *debtChange = debt;
  if (loanFee != nullptr) *loanFee = fee;
  // With loans the debt ceiling decides; without them the plain balance must not go below 0.
  if (loansAllowed) return debt_ + debt <= static_cast<int64_t>(GetLoanConstant(kLoanCeiling));
  return credits_ + change >= 0;
}

uint64_t MarketStatsComponent::ShipInsuranceCost(uint64_t value) const {
  // Adding a half before the cast, which truncates, rounds to the nearest unit: 1002 at a rate of
  // 0.25 is 250.5 and costs 251.
  const float cost = static_cast<float>(value) * GetLoanConstant(kShipInsurance) + 0.5f + 1.1920929e-7f;
  return static_cast<uint64_t>(cost);
}

void MarketStatsComponent::CheckBalanceChange(int64_t newCredits, int64_t newDebt, int64_t change,
                                              bool loansAllowed) const {
  int64_t expectedCredit = 0;
  int64_t expectedDebt = 0;
  PlanCreditChange(change, &expectedCredit, &expectedDebt, nullptr, loansAllowed);
  auto* telemetry = LookupInterface<oWeb::ITelemetry>();
  if (telemetry == nullptr) return;
  const int64_t actualCredit = newCredits - credits_;
  // A gap of up to 5 is tolerated; 6 is posted. This reports without blocking the new balance.
  if (expectedCredit != actualCredit && std::llabs(expectedCredit - actualCredit) > 5) {
    telemetry->PostEventCode(kCreditCheckEventCode, oStringA::FromFormat("expected=%" PRId64 "&actual=%" PRId64,
                                                                         expectedCredit, actualCredit));
  }
  const int64_t actualDebt = newDebt - debt_;
  if (expectedDebt != actualDebt && std::llabs(expectedDebt - actualDebt) > 5) {
    telemetry->PostEventCode(kDebtCheckEventCode,
                             oStringA::FromFormat("expected=%" PRId64 "&actual=%" PRId64, expectedDebt, actualDebt));
  }
}

void MarketStatsComponent::ApplyCheckedBalance(int64_t credits, int64_t debt, int64_t change, bool loansAllowed) {
  // Must come before ApplyBalance, which overwrites the credits and debt that the check measures
  // from.
  CheckBalanceChange(credits, debt, change, loansAllowed);
  ApplyBalance(credits, debt);
}

bool MarketStatsComponent::ReadBalanceReply(const oStringA& reply) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  const XmlElementRef credits = root.FindChild("credits");
  if (!credits.IsValid()) return false;
  const XmlElementRef debt = root.FindChild("debt");
  // A reply without a debt element keeps the held debt; one without credits was refused above with
  // nothing changed.
  ApplyBalance(credits.GetTextInt64(0), debt.IsValid() ? debt.GetTextInt64(0) : debt_);
  return true;
}

void MarketStatsComponent::ReadBalanceReplyOrAdd(const oStringA& reply, int64_t amount, int64_t expectedChange,
                                                 bool loansAllowed) {
  XmlDocument document;
  if (document.Parse(reply, nullptr) && document.Root() != nullptr) {
    const XmlElementRef root = document.GetRootRef();
    const XmlElementRef credits = root.FindChild("credits");
    if (credits.IsValid()) {
      const int64_t newCredits = credits.GetTextInt64(0);
      const XmlElementRef debt = root.FindChild("debt");
      // Without a debt element, the held debt stays unless the credits rose, in which case it
      // becomes 0. Holding 500, a reply of 400 keeps the debt and one of 800 clears it.
      const int64_t newDebt = debt.IsValid() ? debt.GetTextInt64(0) : (credits_ >= newCredits ? debt_ : 0);
      ApplyCheckedBalance(newCredits, newDebt, expectedChange, loansAllowed);
      return;
    }
  }
  // Reached when the reply does not parse or has no credits element. The amount is added locally,
  // leaving debt and statistics alone, and a result below 0 is dropped.
  const int64_t balance = credits_ + amount;
  if (balance >= 0) credits_ = balance;
}

oStringA MarketStatsComponent::FinancialSummaryText() const {
  // The conversions follow the getters' types, 64-bit amounts and unsigned 32-bit counts, so a
  // changed getter needs a changed format.
  return oStringA::FromFormat("Financial: Wallet $%" PRId64 " (Peak $%" PRId64 ") - Gains of ($%" PRId64
                              " over %u tx) - Losses of ($%" PRId64 " over %u tx)",
                              credits_, GetWalletPeak(), GetAccumulatedGains(), GetGainTransactions(),
                              GetAccumulatedLosses(), GetLossTransactions());
}
