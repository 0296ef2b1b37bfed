// MarketStatsComponent (class key 0x79F0880B): the commander's wallet.
// Credits and debt (negative values are ignored), the loan and insurance
// constants taken from a loaded commander record ("CargoInsurance",
// "LoanCeiling", "LoanMarkup", "LoanTaxRate" or else "LoanRate",
// "MinStartingBalance", "ShipInsurance" under indices 0 to 5), the balance
// replies of the web API and the wallet statistics: the statistics group
// "MarketStats" (amounts "AccumulatedGains", "AccumulatedLosses",
// "WalletPeak", counts "NumGainTransactions", "NumLossTransactions" in the
// owner's generic parameter table, see StatsComponent).
// Balance checks post CreditCheckEventCode 0x068BEADA and
// DebtCheckEventCode 0x37504B1E to the owner's telemetry with
// "expected=…&actual=…".
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>

#include "game/commander/commander_save_component.h"
#include "game/commander/stats_component.h"
#include "game/interfaces/market_stats.h"

class MarketStatsComponent final : public StatsComponent, public IMarketStats, public ICommanderRecordSubscriber {
 public:
  static constexpr const char* kClassName = "MarketStatsComponent";
  static constexpr uint32_t kClassKey = 0x79F0880B;
  static constexpr uint32_t kCreditCheckEventCode = 0x068BEADA;
  static constexpr uint32_t kDebtCheckEventCode = 0x37504B1E;

  // Counter indices of the group.
  static constexpr uint32_t kAccumulatedGains = 0;
  static constexpr uint32_t kAccumulatedLosses = 1;
  static constexpr uint32_t kWalletPeak = 2;
  static constexpr uint32_t kNumGainTransactions = 0;
  static constexpr uint32_t kNumLossTransactions = 1;

  MarketStatsComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  int64_t GetCredits() const override { return credits_; }
  int64_t GetDebt() const override { return debt_; }
  bool CanAfford(uint64_t amount) const override {
    return static_cast<int64_t>(static_cast<uint64_t>(credits_) - amount) >= 0;
  }
  void ReadBalanceReplyOrAdd(const oStringA& reply, int64_t amount, int64_t expectedChange, bool loansAllowed) override;
  void ApplyCheckedBalance(int64_t credits, int64_t debt, int64_t change, bool loansAllowed) override;
  bool ReadBalanceReply(const oStringA& reply) override;
  bool PlanCreditChange(int64_t change, int64_t* creditChange, int64_t* debtChange, int64_t* loanFee,
                        bool loansAllowed) const override;
  float GetLoanConstant(uint32_t index) const override;
  bool HasLoanConstants() const override { return constantsReceived_; }
  uint64_t ShipInsuranceCost(uint64_t value) const override;
  int64_t GetAccumulatedGains() const override { return AmountValue(kAccumulatedGains); }
  int64_t GetAccumulatedLosses() const override { return AmountValue(kAccumulatedLosses); }
  int64_t GetWalletPeak() const override { return AmountValue(kWalletPeak); }
  uint32_t GetGainTransactions() const override { return static_cast<uint32_t>(CountValue(kNumGainTransactions)); }
  uint32_t GetLossTransactions() const override { return static_cast<uint32_t>(CountValue(kNumLossTransactions)); }
  oStringA FinancialSummaryText() const override;

  void SetCredits(int64_t value) {
    if (value >= 0) credits_ = value;
  }
  void SetDebt(int64_t value) {
    if (value >= 0) debt_ = value;
  }
  void ApplyLoanConstants(const CommanderRecord& record);
  void ApplyBalance(int64_t credits, int64_t debt);
  // Reports the differences of a new balance from the planned change.
  void CheckBalanceChange(int64_t newCredits, int64_t newDebt, int64_t change, bool loansAllowed) const;

  void OnCommanderRecord(Event event, CommanderRecord& record) override;

 private:
  int64_t credits_ = 0;
  int64_t debt_ = 0;
  std::map<uint32_t, float> loanConstants_;
  bool constantsReceived_ = false;
};
