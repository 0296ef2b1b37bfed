// A commander's wallet for tests: `credits` and nothing else (no debt,
// loans, constants or statistics; replies change nothing); fakes override
// what their test looks at.
#pragma once

#include <cstdint>

#include "game/interfaces/market_stats.h"

class MarketStatsStub : public IMarketStats {
 public:
  virtual ~MarketStatsStub() = default;
  int64_t GetCredits() const override { return credits; }
  int64_t GetDebt() const override { return 0; }
  // The sign is tested before the cast because a negative balance would turn into a huge unsigned
  // number: -1 would become 2^64 - 1 and afford anything. With 100 credits, 100 is affordable and
  // 101 is not.
  bool CanAfford(uint64_t amount) const override { return credits >= 0 && static_cast<uint64_t>(credits) >= amount; }
  void ReadBalanceReplyOrAdd(const oStringA&, int64_t, int64_t, bool) override {}
  void ApplyCheckedBalance(int64_t, int64_t, int64_t, bool) override {}
  bool ReadBalanceReply(const oStringA&) override { return false; }
  // Reports success without writing to its three output pointers, so a caller sees whatever it had
  // put there before.
  bool PlanCreditChange(int64_t, int64_t*, int64_t*, int64_t*, bool) const override { return true; }
  float GetLoanConstant(uint32_t) const override { return 0.0f; }
  // Agrees with GetLoanConstant, whose 0 stands for no constant here.
  bool HasLoanConstants() const override { return false; }
  uint64_t ShipInsuranceCost(uint64_t) const override { return 0; }
  int64_t GetAccumulatedGains() const override { return 0; }
  int64_t GetAccumulatedLosses() const override { return 0; }
  int64_t GetWalletPeak() const override { return 0; }
  uint32_t GetGainTransactions() const override { return 0; }
  uint32_t GetLossTransactions() const override { return 0; }
  oStringA FinancialSummaryText() const override { return oStringA(); }

  // Public and signed: a test sets it directly, and negative balances are allowed.
  int64_t credits = 0;
};
