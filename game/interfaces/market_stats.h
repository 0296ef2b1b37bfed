// IMarketStats: the commander's wallet as station services, missions and
// the HUD reach it: credits and debt, affordability, how a credit change
// splits into a balance change, a debt change and a loan fee, the loan and
// insurance constants the server sent, the balance replies of the web API
// (checked against what was expected) and the wallet statistics. The
// commander subsystem's MarketStatsComponent implements it. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IMarketStats {
 public:
  static constexpr const char* kInterfaceName = "IMarketStats";
  // Loan constant indices.
  static constexpr uint32_t kCargoInsurance = 0;
  static constexpr uint32_t kLoanCeiling = 1;
  static constexpr uint32_t kLoanMarkup = 2;
  static constexpr uint32_t kLoanTaxRate = 3;
  static constexpr uint32_t kMinStartingBalance = 4;
  static constexpr uint32_t kShipInsurance = 5;

  virtual int64_t GetCredits() const = 0;
  virtual int64_t GetDebt() const = 0;
  virtual bool CanAfford(uint64_t amount) const = 0;
  // A balance reply ("credits", optionally "debt"); without one the amount
  // is added to the balance (never below 0).
  virtual void ReadBalanceReplyOrAdd(const oStringA& reply, int64_t amount, int64_t expectedChange,
                                     bool loansAllowed) = 0;
  // Compares the new balance with the planned change (reporting a
  // difference of more than 5 credits), then applies it.
  virtual void ApplyCheckedBalance(int64_t credits, int64_t debt, int64_t change, bool loansAllowed) = 0;
  virtual bool ReadBalanceReply(const oStringA& reply) = 0;
  // Splits a change; true when the result stays within the loan ceiling
  // (loans allowed) or at 0 or more (not allowed). Null outputs are not
  // written.
  virtual bool PlanCreditChange(int64_t change, int64_t* creditChange, int64_t* debtChange, int64_t* loanFee,
                                bool loansAllowed) const = 0;
  virtual float GetLoanConstant(uint32_t index) const = 0;
  virtual bool HasLoanConstants() const = 0;
  virtual uint64_t ShipInsuranceCost(uint64_t value) const = 0;
  virtual int64_t GetAccumulatedGains() const = 0;
  virtual int64_t GetAccumulatedLosses() const = 0;
  virtual int64_t GetWalletPeak() const = 0;
  virtual uint32_t GetGainTransactions() const = 0;
  virtual uint32_t GetLossTransactions() const = 0;
  virtual oStringA FinancialSummaryText() const = 0;

 protected:
  ~IMarketStats() = default;
};
