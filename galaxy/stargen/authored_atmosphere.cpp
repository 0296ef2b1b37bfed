/*
 * Fits a body's atmosphere to what its authored record asks for: explicit amounts, a rule set, an
 * atmosphere class or just a thickness. RealiseAuthoredAtmosphere picks the route, and the routes
 * work in place on the context's material amounts and on the caller's gas total, which have to
 * stay in step. Steering and thickness fitting are iterative: they nudge amounts, then recompute
 * greenhouse temperature, pressure and the split between gas and surface, because each of these
 * depends on the others. Steering puts the starting amounts back when it can't reach its goal,
 * whereas thickness fitting keeps what it has changed.
 */
#include "galaxy/stargen/authored_atmosphere.h"

#include <cstring>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/atmosphere_generation.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/surface_equilibrium.h"
#include "galaxy/generatordata/uniform_draws.h"
#include "galaxy/stargen/authored_records.h"

namespace {

using W = WideFloat;

// One past the last material, so an index has to be compared with it before it is used on the
// amounts.
constexpr int32_t kNone = eMaterials_Count;

W Atm(int32_t whole, int32_t exponent) { return W::Multiply(W::FromInt(whole, exponent), StandardAtmosphere); }

W SumOfGas(const MaterialAmounts m[13]) {
  W total = WideFloatZero;
  for (int32_t i = 0; i < eMaterials_Count; ++i) total += m[i].gas;
  return total;
}

// Surface amounts are not scaled. The callers therefore use this only on materials with nothing on
// the surface, where gas and total can move by the same factor.
void Scale(MaterialAmounts& m, const W& f, bool gas, bool total) {
  if (gas) m.gas = W::Multiply(m.gas, f);
  if (total) m.total = W::Multiply(m.total, f);
}

bool Positive(const W& v) { return W::Greater(v, WideFloatZero); }

// The first material whose byte is set in an enabled block; none otherwise.
int32_t FirstMaterial(const MaterialTest& block) {
  // A disabled block yields none even if some of its bytes are set.
  if (block.enabled == 0) return kNone;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    if (block.allowed[i] != 0) return i;
  }
  return kNone;
}

// The comparison is of raw bytes, which works because the other array is a memcpy of this one
// taken at the start of the pass.
bool SameMaterials(const MaterialAmounts a[13], const MaterialAmounts b[13]) {
  return std::memcmp(a, b, sizeof(MaterialAmounts) * eMaterials_Count) == 0;
}

// One class steering; the amounts of ctx.atmosphere are worked in place.
class ClassSteering {
 public:
  // The amounts and the gas total are the caller's own, so each change, and the restoring in
  // GiveUp, is seen there directly.
  ClassSteering(BodyContext& ctx, W& gasTotal) : ctx_(ctx), m_(ctx.atmosphere.materials), gasTotal_(gasTotal) {}

  // Each pass tests the goals in a fixed order (dominant gas, second gas, lower limit, upper
  // limit), corrects the first that fails and settles again. Run reports nothing: it ends with all
  // goals met or with the starting amounts restored.
  void Run(int32_t atmosphereClass, int32_t thickness, UniformDraws& draws) {
    const W& rE = ctx_.radiusEarth;
    const W& gE = ctx_.gravityEarth;
    // This yardstick for a large deposit grows with surface area: an Earth radius of 1 gives 1000,
    // and 2 gives 4000.
    large_ = W::Multiply(W::FromInt(1000), W::Multiply(rE, rE));
    const W mass = W::SumOfFour(ctx_.composition.mass);
    W pMin, pMax, pUp;
    // Without a thickness from 1 to 3, the upper limits of thickness 3 apply with a floor of 100.
    // A valid thickness replaces all three values.
    ThicknessPressureRange(3, mass, &pMin, &pMax, &pUp);
    pMin = W::FromInt(100);
    if (thickness >= 1 && thickness <= 3) ThicknessPressureRange(thickness, mass, &pMin, &pMax, &pUp);
    // The copy is taken before any gas is seeded, so giving up also removes the seed.
    std::memcpy(saved_, m_, sizeof saved_);
    // The pressure limits are turned into gas amounts once, so the loop can compare them with the
    // gas total directly. The third one only bounds the random seed.
    const W aMin = AmountForPressure(pMin, gE, rE);
    amountMax_ = AmountForPressure(pMax, gE, rE);
    const W aUp = AmountForPressure(pUp, gE, rE);

    const SteeringGases gases =
        SteeringGasesOf(AtmosphereClassTable[atmosphereClass], ctx_.atmosphere.equilibriumTemperature);
    main_ = gases.main;
    second_ = gases.second;
    share_ = gases.share;
    // A class that yields no dominant gas has nothing to steer towards.
    if (main_ == kNone) return GiveUp();

    // Random numbers are drawn only for an atmosphere without gas: one for the amount and, if
    // there is a second gas, one for its fraction. With x = 200 and f = 0.05 the main gas gets 190
    // and the second 10.
    if (gasTotal_.IsZero()) {
      const W x = draws.Between(aMin, aUp);
      if (second_ == kNone) {
        m_[main_].total = m_[main_].gas = x;
      } else {
        const W f = draws.Between(share_, W::FromRatio<0>(1, 10));
        m_[main_].total = m_[main_].gas = W::Multiply(W::Subtract(WideFloatOne, f), x);
        m_[second_].total = m_[second_].gas = W::Multiply(f, x);
      }
      // The seeded gas is the atmosphere the steering starts from.
      gasTotal_ = SumOfGas(m_);
    }

    bool first = true;
    for (int32_t pass = 0; pass < kMaxAuthoredAtmospherePasses; ++pass) {
      if (gasTotal_.IsZero()) return GiveUp();
      // The first pass only settles, because the corrections below need a temperature and pressure
      // that belong to the current amounts.
      if (first) {
        Settle();
        first = false;
        continue;
      }
      MaterialAmounts before[13];
      std::memcpy(before, m_, sizeof before);
      const W totalBefore = gasTotal_;

      // One scan finds the two largest gas shares. For shares 0.2, 0.7, 0.1 the second entry takes
      // first place and pushes the first entry down to second. Ties keep the lower index, and a
      // material without gas never ranks.
      int32_t idx1 = kNone, idx2 = kNone;
      W q1 = WideFloatZero, q2 = WideFloatZero;
      for (int32_t i = 0; i < eMaterials_Count; ++i) {
        const W q = W::Divide(m_[i].gas, gasTotal_);
        if (W::Greater(q, q1)) {
          idx2 = idx1;
          q2 = q1;
          idx1 = i;
          q1 = q;
        } else if (W::Greater(q, q2)) {
          idx2 = i;
          q2 = q;
        }
      }
      if (idx1 != main_) {
        // If the gas in the lead is the wanted second gas, it is left alone, as cutting it would
        // work against the next goal.
        if (!Promote(main_, idx1, idx1 == second_)) return GiveUp();
      } else if (second_ != kNone && (idx2 != second_ || W::Less(q2, share_))) {
        // This also runs when the second gas has the right rank but too small a share; it is then
        // raised without cutting a competitor.
        if (!Promote(second_, idx2, idx2 == second_ || idx2 == main_)) return GiveUp();
      } else if (W::Less(gasTotal_, aMin)) {
        Thicken();
      } else if (W::Greater(gasTotal_, amountMax_)) {
        Thin();
      } else {
        gasTotal_ = SumOfGas(m_);
        return;
      }
      Settle();
      // A pass that changed nothing would repeat for ever.
      if (SameMaterials(before, m_) && gasTotal_.mantissa == totalBefore.mantissa &&
          gasTotal_.exponent == totalBefore.exponent) {
        return GiveUp();
      }
    }
    // Goals are tested at the start of a pass, so a correction made in the last pass is not tested
    // any more and is undone with the rest.
    GiveUp();
  }

 private:
  // Raises material x; a competitor (none, or one to leave alone) loses.
  bool Promote(int32_t x, int32_t competitor, bool leaveAlone) {
    const W twoThirds = W::FromRatio<0>(2, 3);
    if (Positive(m_[x].surface)) {
      // A material that already lies on the surface gets a larger total while its deposit is
      // small. Once the deposit has reached the yardstick, the other surface-free gases are cut to
      // two thirds instead, which raises its share.
      if (W::Less(m_[x].surface, large_)) {
        m_[x].total = W::Add(m_[x].total, W::Divide(large_, W::FromInt(5)));
      } else {
        for (int32_t j = 0; j < eMaterials_Count; ++j) {
          if (j == main_ || j == second_ || Positive(m_[j].surface)) continue;
          Scale(m_[j], twoThirds, true, true);
        }
      }
    } else if (Positive(m_[x].gas)) {
      // Raising one by 3/2 and cutting the other by 2/3 shifts their ratio by 2.25 in one pass: 40
      // against 60 becomes 60 against 40.
      Scale(m_[x], W::FromRatio<0>(3, 2), true, true);
      if (!leaveAlone && competitor != kNone) {
        m_[competitor].total = W::Multiply(m_[competitor].total, twoThirds);
        // With a surface deposit only the competitor's total is cut here; its gas is left to the
        // split in Settle.
        if (m_[competitor].surface.IsZero()) m_[competitor].gas = W::Multiply(m_[competitor].gas, twoThirds);
      }
    } else {
      // The material has neither gas nor surface amount here. Adding to it is allowed only below
      // the yardstick and while the counter lasts; false makes Run give up.
      if (!W::Less(m_[x].total, large_) || counter_ == 0) return false;
      W tm, tb;
      MaterialPhaseTemperatures(MaterialTable[x], p_, &tm, &tb);
      const W& rE = ctx_.radiusEarth;
      // A gap of more than 10 between the two phase temperatures adds a fifth of the yardstick,
      // 200 at Earth's radius. A narrower gap adds only 0.1 there.
      const W add = W::Less(tm, W::Subtract(tb, W::FromInt(10)))
                        ? W::Divide(large_, W::FromInt(5))
                        : W::Multiply(W::FromRatio<0>(1, 10), W::Multiply(rE, rE));
      m_[x].total = W::Add(m_[x].total, add);
      // This first split is made just above tm instead of at the body's temperature; Settle splits
      // again at the real one.
      Split(x, W::Add(tm, W::FromInt(5)), p_);
      --counter_;
    }
    return true;
  }

  void Thicken() {
    const W threeHalves = W::FromRatio<0>(3, 2);
    W cap = WideFloatZero;
    for (int32_t x : {main_, second_}) {
      if (x == kNone) continue;
      if (!Positive(m_[x].surface)) Scale(m_[x], threeHalves, true, true);
      // The cap ends as the gas of the second material if there is one, otherwise of the main one,
      // taken after any scaling.
      cap = m_[x].gas;
    }
    for (int32_t j = 0; j < eMaterials_Count; ++j) {
      if (j == main_ || j == second_ || Positive(m_[j].surface)) continue;
      const W inc = W::Divide(m_[j].gas, W::FromInt(2));
      // Other gases grow by half only if they stay within the cap, so they can't overtake the
      // wanted ones. With a cap of 30, a gas at 20 rises to 30, but one at 24 would reach 36 and
      // stays.
      if (W::LessOrEqual(W::Add(m_[j].gas, inc), cap)) {
        m_[j].gas = W::Add(m_[j].gas, inc);
        m_[j].total = W::Add(m_[j].total, inc);
      }
    }
  }

  void Thin() {
    const W twoThirds = W::FromRatio<0>(2, 3);
    const W ratio = W::Divide(amountMax_, gasTotal_);
    // The cut is at least one third, and deeper when the excess is large: a limit of 100 against
    // 400 gives 0.25, while 100 against 110 gives 2/3.
    const W k = W::Less(ratio, twoThirds) ? ratio : twoThirds;
    W cap = WideFloatZero;
    // The second gas is thinned first, because its new amount is the level the main gas must stay
    // above.
    if (second_ != kNone) {
      if (Positive(m_[second_].surface)) {
        m_[second_].total = W::Multiply(m_[second_].total, twoThirds);
        Split(second_, t_, p_);
        cap = m_[second_].gas;
      } else {
        Scale(m_[second_], k, true, true);
        cap = m_[second_].total;
      }
    }
    if (Positive(m_[main_].surface)) {
      m_[main_].total = W::Multiply(m_[main_].total, twoThirds);
      Split(main_, t_, p_);
    } else {
      const W d = W::Multiply(W::Subtract(WideFloatOne, k), m_[main_].gas);
      // If the cut would bring the main gas down to the cap or lower, it is skipped for this pass,
      // so thinning doesn't cost it the lead.
      if (W::Greater(W::Subtract(m_[main_].gas, d), cap)) {
        m_[main_].gas = W::Subtract(m_[main_].gas, d);
        m_[main_].total = W::Subtract(m_[main_].total, d);
      }
    }
    for (int32_t j = 0; j < eMaterials_Count; ++j) {
      if (j == main_ || j == second_ || Positive(m_[j].surface) || m_[j].gas.IsZero()) continue;
      const W d = W::Divide(m_[j].gas, W::FromInt(3));
      // Repeated cuts by a third would never reach zero, so a trace gas is cleared once its cut
      // falls below this threshold.
      if (W::Less(d, W::FromInt64(1, -6))) {
        m_[j].gas = WideFloatZero;
        m_[j].total = WideFloatZero;
      } else {
        m_[j].gas = W::Subtract(m_[j].gas, d);
        m_[j].total = W::Subtract(m_[j].total, d);
      }
    }
  }

  void Split(int32_t i, const W& t, const W& p) { GasPhaseSplit(m_, i, t, p, ctx_.gravityEarth, ctx_.radiusEarth); }

  // Refreshes the gas total, the pressure and the temperature together from the present amounts. A
  // factor of 1.2 on an equilibrium temperature of 250 gives 300.
  void Greenhouse() {
    W factor;
    GreenhouseFactor(m_, ctx_.gravityEarth, ctx_.radiusEarth, &factor, &gasTotal_, &p_, WideFloatOne);
    t_ = W::Multiply(factor, ctx_.atmosphere.equilibriumTemperature);
  }

  // The split needs temperature and pressure, and these depend on the gas the split leaves, so
  // both are repeated for up to ten rounds. It stops once the gas total changes by less than a
  // factor of two: 100 to 160 gives 0.625 and ends, 100 to 250 gives 0.4 and goes on.
  void Settle() {
    Greenhouse();
    const W hundred = W::FromInt(100);
    for (int32_t pass = 0; pass < 10; ++pass) {
      // The floor serves the splits of this round; Greenhouse then writes the pressure anew.
      if (W::Less(p_, hundred)) p_ = hundred;
      for (int32_t i = 0; i < eMaterials_Count; ++i) Split(i, t_, p_);
      const W g0 = gasTotal_;
      Greenhouse();
      // This test has to precede the division below.
      if (gasTotal_.IsZero()) break;
      const W r = W::Divide(g0, gasTotal_);
      if (W::Greater(r, W::FromRatio<0>(1, 2)) && W::Less(r, W::FromInt(2))) break;
    }
  }

  // The total is summed again from the restored amounts, so the two agree whatever the passes did
  // to it.
  void GiveUp() {
    std::memcpy(m_, saved_, sizeof saved_);
    gasTotal_ = SumOfGas(m_);
  }

  BodyContext& ctx_;
  MaterialAmounts* m_;
  W& gasTotal_;
  MaterialAmounts saved_[13];
  W large_, amountMax_, share_;
  W t_ = WideFloatZero, p_ = WideFloatZero;
  int32_t main_ = kNone, second_ = kNone;
  // The allowance for adding an absent material is shared by the main and second gas over the
  // whole run.
  int32_t counter_ = 5;
};

}  // namespace

SteeringGases SteeringGasesOf(const AtmosphereClassRow& row, const WideFloat& equilibriumTemperature) {
  SteeringGases gases{FirstMaterial(row.dominantMaterial), FirstMaterial(row.secondMaterial), WideFloatZero};
  if (gases.second != kNone) gases.share = row.secondShare.low;
  // A row that sets a second material but no dominant one gets a stand-by main gas that differs
  // from the second. Below 65 that is neon, or helium if neon is second; from 65 up it is
  // nitrogen, or neon if nitrogen is second. If neither block is enabled, main stays none and
  // steering gives up.
  if (row.secondMaterial.enabled != 0 && gases.main == kNone) {
    if (W::Less(equilibriumTemperature, W::FromInt(65))) {
      gases.main = gases.second == eMaterials_Neon ? eMaterials_Helium : eMaterials_Neon;
    } else {
      gases.main = gases.second == eMaterials_Nitrogen ? eMaterials_Neon : eMaterials_Nitrogen;
    }
  }
  return gases;
}

// Builds the rule set afresh on each call; pressure limits not assigned here keep the defaults of
// AtmosphereRules.
AtmosphereRules AmmoniaOxygenRules() {
  AtmosphereRules rules;
  rules.name = "AmmoniaWorld";
  rules.lifeMask = 2;
  rules.oceanMaterial = eMaterials_Ammonia;
  rules.oceanFactor = WideFloatOne;
  rules.fillGas = eMaterials_Nitrogen;
  rules.traceGas = eMaterials_CarbonDioxide;
  rules.maxPartialPressure[eMaterials_Water] = W::FromInt(1, 10);
  rules.minPartialPressure[eMaterials_Oxygen] = Atm(1, -1);
  rules.maxPartialPressure[eMaterials_Oxygen] = Atm(2, -1);
  rules.maxPartialPressure[eMaterials_CarbonDioxide] = Atm(5, -2);
  rules.maxPartialPressure[eMaterials_SulphurDioxide] = Atm(1, -2);
  rules.maxPartialPressure[eMaterials_Ammonia] = W::FromInt(1, 20);
  rules.maxPartialPressure[eMaterials_Methane] = Atm(1, -1);
  rules.minPartialPressure[eMaterials_Nitrogen] = Atm(2, -1);
  rules.maxPartialPressure[eMaterials_Nitrogen] = Atm(4, 0);
  for (int32_t gas : {eMaterials_Hydrogen, eMaterials_Helium, eMaterials_Neon, eMaterials_Argon}) {
    rules.maxPartialPressure[gas] = W::FromInt(1, 5);
  }
  rules.minSurfacePressure = Atm(2, -1);
  rules.maxSurfacePressure = Atm(35, -1);
  // The cold limit lies 40 below the lowest accepted temperature, so the two are separate bounds.
  rules.coldLimit = W::FromInt(130);
  rules.minTemperature = W::FromInt(170);
  rules.maxTemperature = W::FromInt(220);
  return rules;
}

void ApplyAuthoredAtmosphere(BodyContext& ctx, const AuthoredAtmosphere& block, const WideFloat& radius,
                             WideFloat& gasTotal) {
  BodyAtmosphere& a = ctx.atmosphere;
  a.surfaceTemperature = W::FromFloat(block.surfaceTemperature, 0);
  gasTotal = WideFloatZero;
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    MaterialAmounts& m = a.materials[i];
    m.gas = W::FromFloat(block.amounts[i][0], 0);
    m.surface = W::FromFloat(block.amounts[i][1], 0);
    // The block gives only gas and surface amounts. The total is derived from them, and the
    // pressure below counts the gas alone.
    m.total = W::Add(m.gas, m.surface);
    gasTotal += m.gas;
  }
  a.surfacePressure = PressureForAmount(gasTotal, ctx.gravityEarth, ctx.radiusEarth);
  a.liquidFlags = block.lifeFlags;
  if (block.terraformed != 0) {
    a.state = 3;
    a.earthlike = 0;
  } else {
    a.state = 0;
    // The check reads the atmosphere record, so it comes after temperature, amounts and pressure
    // are filled in. A terraformed body skips it and has the flag cleared.
    CheckEarthlike(a, ctx.composition, radius);
  }
}

// The result is false on every path; what was done shows only in the amounts and the gas total.
// When the passes run out, the scaled amounts remain.
bool RealiseThickness(BodyContext& ctx, int32_t thickness, WideFloat& gasTotal) {
  if (thickness < 0 || thickness > 3) return false;
  MaterialAmounts* m = ctx.atmosphere.materials;
  const W& gE = ctx.gravityEarth;
  const W& rE = ctx.radiusEarth;
  W lo, hi, upper;
  ThicknessPressureRange(thickness, W::SumOfFour(ctx.composition.mass), &lo, &hi, &upper);
  W p = PressureForAmount(gasTotal, gE, rE);
  // Scaling can't create gas, so a body without pressure is left as it is.
  if (!Positive(p)) return false;
  for (int32_t pass = 0; pass < kMaxAuthoredAtmospherePasses; ++pass) {
    W f;
    // If pressure follows the amounts, 40 against a lower limit of 100 goes through 60 and 90 to
    // 135 in three passes.
    if (W::Less(p, lo)) {
      f = W::FromRatio<0>(3, 2);
    } else if (W::Greater(p, hi)) {
      f = W::FromRatio<0>(2, 3);
    } else {
      return false;
    }
    // Only the gases that lie on no surface are scaled: without one, no
    // pass can move the pressure.
    bool scaled = false;
    for (int32_t i = 0; i < eMaterials_Count; ++i) {
      if (Positive(m[i].surface)) continue;
      if (!m[i].gas.IsZero() || !m[i].total.IsZero()) scaled = true;
      Scale(m[i], f, true, true);
    }
    if (!scaled) return false;
    W factor;
    // The order matters: the split needs the temperature, which needs the factor, and the pressure
    // of the newly scaled gas.
    GreenhouseFactor(m, gE, rE, &factor, &gasTotal, &p, WideFloatOne);
    const W t = W::Multiply(factor, ctx.atmosphere.equilibriumTemperature);
    for (int32_t i = 0; i < eMaterials_Count; ++i) GasPhaseSplit(m, i, t, p, gE, rE);
  }
  return false;
}

bool SteerAtmosphereClass(BodyContext& ctx, int32_t atmosphereClass, int32_t thickness, UniformDraws& draws,
                          WideFloat& gasTotal) {
  // The class indexes the class table in Run, so values outside 3 to 20 are turned away first.
  if (atmosphereClass < 3 || atmosphereClass > 20) return false;
  ClassSteering(ctx, gasTotal).Run(atmosphereClass, thickness, draws);
  return false;
}

bool RealiseAuthoredAtmosphere(BodyContext& ctx, const AuthoredBody& authored, UniformDraws& draws,
                               const WideFloat& radius, WideFloat& gasTotal) {
  // An explicit block takes precedence over class and thickness, and neither of them is then read.
  if (authored.atmosphere != nullptr) {
    ApplyAuthoredAtmosphere(ctx, *authored.atmosphere, radius, gasTotal);
    return true;
  }
  const int32_t c = authored.atmosphereClass;
  const int32_t thickness = authored.atmosphereThickness;
  oStringA message;  // the rule sets' diagnostic, not kept
  switch (c) {
    case 0:
      // Class 0 empties gas, surface and total alike, and the total is zeroed to match.
      for (MaterialAmounts& m : ctx.atmosphere.materials) m = MaterialAmounts{};
      gasTotal = WideFloatZero;
      return false;
    case 1:
      return RealiseAtmosphereRules(ctx, EarthlikeRules, thickness, gasTotal, &message);
    case 2:
      return RealiseAtmosphereRules(ctx, AmmoniaOxygenRules(), thickness, gasTotal, &message);
    case kAuthoredNoAtmosphereClass:
      return RealiseThickness(ctx, thickness, gasTotal);
    default:
      if (c >= 3 && c <= 20) return SteerAtmosphereClass(ctx, c, thickness, draws, gasTotal);
      return false;
  }
}
