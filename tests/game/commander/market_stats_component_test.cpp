// The wallet: planned credit changes with and without loans, insurance,
// the balance check's tolerance, the loan constants of a record, balance
// changes and their statistics, and balance replies.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/generic_params_component.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/commander/market_stats_component.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

// Keeps coded events in posting order so that tests can check their code and text. Events posted
// by name are dropped, so an empty list says nothing about those.
class Events final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override { posted.emplace_back(code, data.Text()); }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::pair<uint32_t, std::string>> posted;
};

class WalletWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The statistics' parameter names are interned in the global symbols.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&events_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    const char byte = 0;
    const GenericParamsComponentData params{};
    ASSERT_TRUE(prototypes_.back()->AddComponent(GenericParamsComponent::kClassName, &params, sizeof params));
    ASSERT_TRUE(prototypes_.back()->AddComponent("MarketStatsComponent", &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    // QueryInterface hands back an untyped pointer to the IMarketStats base, so it is cast to that
    // base first and only then down to the component; a direct cast would skip any base offset.
    wallet_ = static_cast<MarketStatsComponent*>(
        static_cast<IMarketStats*>(object->QueryInterface(InterfaceIdFor<IMarketStats>())));
    ASSERT_NE(wallet_, nullptr);
  }
  void TearDown() override {
    // The symbol table acquired in SetUp is released after the world's teardown, so that the
    // symbols outlast it.
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Puts the wallet in a known state without counting a transaction: the drop from 700 to 200 in
  // the statistics test adds nothing to the losses.
  void Load(int64_t credits, int64_t debt, std::map<oStringA, float> constants) {
    CommanderRecord record;
    record.credits = credits;
    record.debt = debt;
    record.constants = std::move(constants);
    wallet_->ApplyLoanConstants(record);
  }

  Events events_;
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  ComponentType<MarketStatsComponent> type_{"MarketStatsComponent", 20};
  MarketStatsComponent* wallet_ = nullptr;
};

TEST_F(WalletWorld, PlannedCreditChanges) {
  struct Case {
    int64_t credits, debt;
    float taxRate, minimum, markup, ceiling;
    int64_t change;
    bool loans;
    int64_t credit, debtChange, fee;
    bool result;
  };
  // In the third case 10% of the 2000 earned, 200, pays off debt and 1800 reaches the wallet. In
  // the fourth, 100 - 500 leaves -400, so 1400 is borrowed to get back to the minimum of 1000:
  // credits change by 900, the 20% markup is a fee of 280 and the debt grows by 1680. A ceiling of
  // 1000 refuses that loan, yet a refused plan still fills in its amounts.
  const Case kCases[] = {
      {1000, 0, 0, 0, 0, 0, -300, false, -300, 0, 0, true},
      {1000, 0, 0, 0, 0, 0, -1200, false, -1200, 0, 0, false},
      {1000, 500, 0.1f, 0, 0, 0, 2000, false, 1800, -200, 0, true},
      {100, 0, 0, 1000, 0.2f, 2000, -500, true, 900, 1680, 280, true},
      {100, 0, 0, 1000, 0.2f, 1000, -500, true, 900, 1680, 280, false},
      {100, 0, 0, 1000, 0.2f, 2000, -500, false, -500, 0, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.credits << " " << c.change << (c.loans ? " loans" : ""));
    Load(c.credits, c.debt,
         {{oStringA("LoanTaxRate"), c.taxRate},
          {oStringA("MinStartingBalance"), c.minimum},
          {oStringA("LoanMarkup"), c.markup},
          {oStringA("LoanCeiling"), c.ceiling}});
    // The fee starts at -1 so that a plan that leaves it unwritten fails the cases that expect 0.
    int64_t credit = 0, debt = 0, fee = -1;
    EXPECT_EQ(wallet_->PlanCreditChange(c.change, &credit, &debt, &fee, c.loans), c.result);
    EXPECT_EQ(credit, c.credit);
    EXPECT_EQ(debt, c.debtChange);
    EXPECT_EQ(fee, c.fee);
  }
}

TEST_F(WalletWorld, ConstantsInsuranceAndTheBalanceCheck) {
  // The tax rate is read from LoanRate here and from LoanTaxRate in the planning cases; either key
  // sets it.
  Load(0, 0, {{oStringA("LoanRate"), 0.1f}, {oStringA("ShipInsurance"), 0.5f}});
  EXPECT_TRUE(wallet_->HasLoanConstants());
  EXPECT_EQ(wallet_->GetLoanConstant(IMarketStats::kLoanTaxRate), 0.1f);
  EXPECT_EQ(wallet_->ShipInsuranceCost(0), 0u);
  // 3 at a rate of 0.5 is 1.5, which is charged as 2.
  EXPECT_EQ(wallet_->ShipInsuranceCost(3), 2u);
  // A record that names neither constant resets the tax rate to 0 but keeps the earlier insurance
  // rate.
  Load(0, 0, {{oStringA("LoanCeiling"), 5.0f}});
  EXPECT_EQ(wallet_->GetLoanConstant(IMarketStats::kShipInsurance), 0.5f);  // kept
  EXPECT_EQ(wallet_->GetLoanConstant(IMarketStats::kLoanTaxRate), 0.0f);
  EXPECT_EQ(wallet_->GetLoanConstant(17), 0.0f);

  Load(1000, 0, {});
  // Going from 1000 to 1105 is a change of 105 where 100 was expected, and a difference of 5 is
  // tolerated. At 1106 it is 6 and gets reported, followed by the unexpected debt.
  wallet_->CheckBalanceChange(1105, 0, 100, false);
  EXPECT_TRUE(events_.posted.empty());
  wallet_->CheckBalanceChange(1106, 7, 100, false);
  ASSERT_EQ(events_.posted.size(), 2u);
  EXPECT_EQ(events_.posted[0].first, MarketStatsComponent::kCreditCheckEventCode);
  EXPECT_EQ(events_.posted[0].second, "expected=100&actual=106");
  EXPECT_EQ(events_.posted[1].first, MarketStatsComponent::kDebtCheckEventCode);
  EXPECT_EQ(events_.posted[1].second, "expected=0&actual=7");
  EXPECT_EQ(wallet_->GetCredits(), 1000);  // the check only reports
}

TEST_F(WalletWorld, BalanceChangesFeedTheStatistics) {
  Load(1000, 0, {});
  // An unchanged balance counts as a gain transaction of 0.
  wallet_->ApplyBalance(1000, 0);
  EXPECT_EQ(wallet_->GetGainTransactions(), 1u);
  EXPECT_EQ(wallet_->GetWalletPeak(), 1000);
  wallet_->ApplyBalance(400, 0);
  EXPECT_EQ(wallet_->GetAccumulatedLosses(), 600);
  EXPECT_EQ(wallet_->GetLossTransactions(), 1u);
  EXPECT_EQ(wallet_->GetWalletPeak(), 1000);
  // A negative balance is ignored.
  wallet_->SetCredits(-1);
  EXPECT_EQ(wallet_->GetCredits(), 400);
  EXPECT_TRUE(wallet_->CanAfford(400));
  EXPECT_FALSE(wallet_->CanAfford(401));

  EXPECT_TRUE(wallet_->ReadBalanceReply(oStringA("<r><credits>700</credits><debt>20</debt></r>")));
  EXPECT_EQ(wallet_->GetCredits(), 700);
  EXPECT_EQ(wallet_->GetDebt(), 20);
  // Without credits the whole reply is refused, so its debt of 5 does not replace the 20.
  EXPECT_FALSE(wallet_->ReadBalanceReply(oStringA("<r><debt>5</debt></r>")));
  EXPECT_EQ(wallet_->GetDebt(), 20);

  Load(200, 0, {});
  // An unreadable reply falls back to adding the change, but 200 - 300 would be negative, so the
  // wallet stays as it is.
  wallet_->ReadBalanceReplyOrAdd(oStringA("failed"), -300, -300, false);
  EXPECT_EQ(wallet_->GetCredits(), 200);
  wallet_->ReadBalanceReplyOrAdd(oStringA("failed"), 50, 50, false);
  EXPECT_EQ(wallet_->GetCredits(), 250);
  wallet_->ReadBalanceReplyOrAdd(oStringA("<r><credits>100</credits></r>"), 0, -150, false);
  EXPECT_EQ(wallet_->GetCredits(), 100);
  // The gains are the 0 and the step from 400 to 700; the losses are 600 and the step from 250 to
  // 100. The 50 added by the fallback is not counted.
  EXPECT_EQ(std::string(wallet_->FinancialSummaryText().Text()),
            "Financial: Wallet $100 (Peak $1000) - Gains of ($300 over 2 tx) - Losses of ($750 over 2 tx)");
}

}  // namespace
