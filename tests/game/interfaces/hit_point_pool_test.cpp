/*
 * Drives a hit point pool through damage, recharge, breaking and resizing, and checks what it
 * reports after each step. Some tests run the pool without an owner. Those for the recharge delay,
 * the status and impacts pass one that supplies the settings and records the impact it is given.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "game/interfaces/hit_point_pool.h"
#include "src/core/text/symbol.h"

namespace {

class Owner final : public IHitPointOwner {
 public:
  const HitPointSettings* GetPoolSettings() const override { return hasSettings ? &settings : nullptr; }
  bool ShipAnswers() const override { return answers; }
  void HandleImpact(const oVector4&, const oVector4&, const oVector4&, uint8_t k, uint32_t first,
                    const DamageInfo& damage) override {
    ++impacts;
    kind = k;
    firstField = first;
    impactDamage = damage.Total();
  }
  // Time since damage stops counting at 10, recharging waits for 3, and the last value, 0.25, is
  // the reform rate after a break.
  HitPointSettings settings{10.0f, 3.0f, 0.5f, 0.25f};
  bool hasSettings = true;
  bool answers = true;
  int impacts = 0;
  uint8_t kind = 0;
  uint32_t firstField = 0;
  float impactDamage = 0.0f;
};

DamageInfo Dose(float a, float b = 0.0f) {
  DamageInfo d;
  d.amounts[0] = a;
  d.amounts[5] = b;
  return d;
}

TEST(HitPointPool, DamageEmptiesThePoolAndSetsBothBrokenFlags) {
  HitPointPool pool(nullptr, 1, 100.0f, 100.0f, 0.4f, false);
  pool.ApplyDamage(Dose(20.0f, 10.0f), nullptr);  // 30 in two of the six amounts
  EXPECT_EQ(pool.Current(), 70.0f);
  EXPECT_FALSE(pool.IsBroken());
  EXPECT_FALSE(pool.IsBrokenByDamage());
  // The pool has 70 left, so a dose of 80 stops at 0 and does not go negative.
  pool.ApplyDamage(Dose(80.0f), nullptr);
  EXPECT_EQ(pool.Current(), 0.0f);
  EXPECT_TRUE(pool.IsBroken());
  EXPECT_TRUE(pool.IsBrokenByDamage());
  // A recharge reforms the pool; a hit that leaves hit points then clears
  // brokenByDamage.
  pool.Recharge(50.0f);
  // The recharge to 50 passed the threshold of 40 and reformed the pool; this hit leaves 49, which
  // is what clears the flag.
  pool.ApplyDamage(Dose(1.0f), nullptr);
  EXPECT_FALSE(pool.IsBrokenByDamage());
}

TEST(HitPointPool, RechargeReformsAtTheThresholdAndStopsAtTheMaximum) {
  const struct {
    float current, threshold, amount, added, after;
    bool broken, reformed;
  } cases[] = {
      {0.0f, 0.4f, 50.0f, 50.0f, 50.0f, true, true},      // threshold 40
      {0.0f, 0.4f, 30.0f, 30.0f, 30.0f, true, false},     // still below 40
      {100.0f, 0.4f, 10.0f, 0.0f, 100.0f, false, false},  // full
      {95.0f, 0.4f, 10.0f, 5.0f, 100.0f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " + " << c.amount);
    HitPointPool pool(nullptr, 0, c.current, 100.0f, c.threshold, c.broken);
    const HitPointPool::RechargeResult r = pool.Recharge(c.amount);
    EXPECT_EQ(r.added, c.added);
    EXPECT_EQ(r.reformed, c.reformed);
    EXPECT_EQ(pool.Current(), c.after);
    EXPECT_EQ(pool.IsBroken(), c.broken && !c.reformed);
  }
}

TEST(HitPointPool, SetMaximumCutsAndAnswersTheExcess) {
  HitPointPool pool(nullptr, 0, 70.0f, 100.0f, 0.5f, false);
  // SetMaximum takes the new threshold in hit points, where the constructor takes a fraction of
  // the maximum. Cutting 70 to 60 returns the 10 lost, and raising the maximum later does not give
  // them back.
  EXPECT_EQ(pool.SetMaximum(60.0f, 30.0f), 10.0f);
  EXPECT_EQ(pool.Current(), 60.0f);
  EXPECT_EQ(pool.Threshold(), 30.0f);
  EXPECT_EQ(pool.SetMaximum(80.0f, 40.0f), 0.0f);
  EXPECT_EQ(pool.Current(), 60.0f);
  pool.SetCurrent(500.0f);
  EXPECT_EQ(pool.Current(), 80.0f);
}

TEST(HitPointPool, RechargeWaitsForTheOwnersDelayAfterDamage) {
  Owner owner;
  HitPointPool pool(&owner, 0, 100.0f, 100.0f, 0.5f, false);
  pool.ApplyDamage(Dose(10.0f), nullptr);
  EXPECT_FALSE(pool.CanRecharge());
  pool.Tick(2.0f);
  EXPECT_FALSE(pool.CanRecharge());
  // 2 + 1 reaches the delay of 3 exactly, which is enough.
  pool.Tick(1.0f);
  EXPECT_TRUE(pool.CanRecharge());
  pool.Tick(100.0f);
  EXPECT_EQ(pool.SinceDamage(), 10.0f) << "capped by the owner";
  pool.Recharge(10.0f);
  EXPECT_FALSE(pool.CanRecharge()) << "full";
  owner.hasSettings = false;
  // The hit makes room in the pool again, so fullness cannot be what blocks the recharge below.
  pool.ApplyDamage(Dose(10.0f), nullptr);
  pool.Tick(100.0f);
  EXPECT_FALSE(pool.CanRecharge()) << "never without settings";
}

TEST(HitPointPool, StatusGivesFillAndReformProgress) {
  Owner owner;
  HitPointPool pool(&owner, 3, 50.0f, 100.0f, 0.4f, false);
  HitPointStatus s = pool.Status();
  EXPECT_EQ(s.kind, 3);
  EXPECT_EQ(s.fill, 0.5f);
  EXPECT_EQ(s.progress, 1.0f);
  EXPECT_EQ(s.remainder, 0.0f);
  pool.Break();  // broken by Break: the damage rate
  // Break emptied the pool, so this brings it to 20, half of the threshold of 40. The remainder is
  // then 1 - 0.5 / 0.25 = -1, so it can fall below 0.
  pool.Recharge(20.0f);
  s = pool.Status();
  EXPECT_TRUE(s.broken);
  EXPECT_EQ(s.progress, 0.5f);  // 20 of 40
  EXPECT_EQ(s.remainder, 1.0f - 0.5f / 0.25f);
  // FLT_MAX is reported when the ship does not answer, and again below for a rate of 0, which
  // could not be divided by.
  owner.answers = false;
  EXPECT_EQ(pool.Status().remainder, FLT_MAX);
  owner.answers = true;
  owner.settings.damageReformRate = 0.0f;
  EXPECT_EQ(pool.Status().remainder, FLT_MAX);
  HitPointPool empty(&owner, 0, 0.0f, 100.0f, 0.4f, false);
  EXPECT_EQ(empty.Status().fill, 0.0f);
}

TEST(HitPointPool, ImpactsGoToTheOwnerWithThePoolsKind) {
  Owner owner;
  HitPointPool pool(&owner, 5, 100.0f, 100.0f, 0.5f, false);
  HitRecord hit;
  hit.first = 0x1234;
  DamageInfo dose;
  dose.amounts[5] = 7.0f;
  // The owner sees the full 7, while the pool itself loses nothing in this call.
  pool.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol, hit);
  EXPECT_EQ(owner.impacts, 1);
  EXPECT_EQ(owner.kind, 5);
  EXPECT_EQ(owner.firstField, 0x1234u);
  EXPECT_EQ(owner.impactDamage, 7.0f);
  EXPECT_EQ(pool.Current(), 100.0f) << "the impact handling decides the damage";
  EXPECT_EQ(pool.GetSubReceiver(oVector4::Zero()), nullptr);
}

}  // namespace
