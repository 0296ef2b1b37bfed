/*
 * Lays a belt's mass out over rings of equal width and, separately, moves part of it into compact
 * clusters. The two functions share no state: the first fills a caller's list with storage from an
 * arena, the second changes the belt itself, whose composition shrinks with each cluster appended.
 * Both answer false when storage is refused; the annulus list is then empty, while the belt keeps
 * the clusters it already has.
 */
#include "galaxy/stargen/belt_annuli.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/disc_scale_height.h"
#include "galaxy/generator/random_draws.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/scratch_stack.h"
#include "src/core/platform/engine_assert.h"

namespace {

WideFloat BeltSmaller(const WideFloat& a, const WideFloat& b) { return WideFloat::Less(b, a) ? b : a; }

}  // namespace

bool SplitIntoAnnuli(AnnulusList* list, ScratchStack* arena, const MassTypeComposition& source, const WideFloat& inner,
                     const WideFloat& outer, int32_t exponent, const WideFloat& s0) {
  ENGINE_ASSERT(list != nullptr);
  list->innerRadius = inner;
  list->outerRadius = outer;
  list->exponent = exponent;
  list->annuli = nullptr;
  list->count = 0;
  list->done = 0;

  const WideFloat total = WideFloat::SumOfFour(source.mass);
  const WideFloat width = WideFloat::Subtract(outer, inner);
  // The quotient is truncated, then held to 20..65536: a width of 2.1e12 gives 30 annuli, one of
  // 7e11 gives 20 rather than 10.
  int64_t n = WideFloat::Divide(width, kAnnulusWidth).ToInt64();
  if (n < 20) n = 20;
  if (n > kMostAnnuli) n = kMostAnnuli;
  BeltAnnulus* annuli =
      arena != nullptr ? static_cast<BeltAnnulus*>(arena->Alloc(sizeof(BeltAnnulus) * size_t(n))) : nullptr;
  if (annuli == nullptr) return false;

  const WideFloat step = WideFloat::Divide(width, WideFloat::FromInt64(n, 0));
  const WideFloat halfStep = WideFloat::Divide(step, WideFloat::FromInt(2, 0));
  const WideFloat scale = WideFloat::Multiply(TwoPi, s0);
  const int32_t power = WideFloat::kOne * 2 - exponent;  // 2 - p in 8.24
  const WideFloat twoMinusP = WideFloat::FromMantissa(power, 0);
  for (int64_t k = 0; k < n; ++k) {
    const WideFloat a = WideFloat::Add(inner, WideFloat::Multiply(WideFloat::FromInt64(k, 0), step));
    const WideFloat b = WideFloat::Add(a, step);
    BeltAnnulus& annulus = annuli[k];
    annulus = BeltAnnulus{};
    annulus.midValue = DiscScaleHeight(WideFloat::Add(a, halfStep));
    WideFloat m;
    // At p = 2 the general form would divide by twoMinusP = 0. The power is an integer, so the
    // test is exact.
    if (power == 0) {
      m = WideFloat::Multiply(scale, WideFloat::Ln(WideFloat::Divide(b, a)));
    } else {
      const WideFloat span = WideFloat::Subtract(WideFloat::PowFixed(b, power), WideFloat::PowFixed(a, power));
      m = WideFloat::Divide(WideFloat::Multiply(scale, span), twoMinusP);
    }
    // The source supplies proportions only; the components of an annulus sum to m. Components 1,
    // 1, 2, 0 with m = 8 give share 2 and masses 2, 2, 4, 0.
    if (WideFloat::Greater(total, WideFloatZero)) {
      const WideFloat share = WideFloat::Divide(m, total);
      for (int i = 0; i < eMassTypes_Count; ++i) annulus.mass.mass[i] = WideFloat::Multiply(source.mass[i], share);
    } else {
      annulus.mass = source;
    }
    annulus.innerRadius = a;
    annulus.outerRadius = b;
  }
  list->annuli = annuli;
  list->count = static_cast<uint32_t>(n);
  list->done = 1;
  return true;
}

bool PlaceBeltClusters(uint32_t v, DiscNode* belt) {
  ENGINE_ASSERT(belt != nullptr);
  // A multiplicative generator never leaves state 0, hence the 1. Every draw below uses this local
  // state, so reordering the draws changes the clusters that a given v yields.
  uint32_t state = v == 0 ? 1 : v;
  MinstdRandomRef local(&state);

  const WideFloat width = WideFloat::Subtract(belt->outerRadius, belt->innerRadius);
  WideFloat l = WideFloat::Ln(WideFloat::Multiply(WideFloat::FromMixedExp(-11, 3, 3557, 10000), width));
  // With l = 0 the divisor e^-l - 1 below would be zero.
  if (l.IsZero()) l = WideFloat::FromInt(1, -2);
  const WideFloat u = local.UniformWideFloat(WideFloatZero, WideFloatOne);
  // f rises from 0 at u = 0 to 1 at u = 1, bent by the belt's width: at u = 0.5, l = 2 gives f =
  // 0.73 and 9 clusters, l = -2 gives 0.27 and 5.
  const WideFloat f = WideFloat::Divide(
      WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Negate(WideFloat::Multiply(l, u))), WideFloatOne),
      WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Negate(l)), WideFloatOne));
  const int32_t count =
      WideFloat::Add(WideFloat::FromInt(3, 0), WideFloat::Multiply(WideFloat::FromMixed<0>(9, 1, 2), f)).ToInt();

  const WideFloat two = WideFloat::FromInt(2, 0);
  // Fixed before the loop shrinks the composition, so all clusters together take at most half of
  // the starting mass.
  const WideFloat share =
      WideFloat::Divide(WideFloat::SumOfFour(belt->composition.mass), WideFloat::FromInt(2 * count, 0));
  const WideFloat halfThickness = WideFloat::Divide(belt->thickness, two);
  // A half thickness of 50000 m gives a limit of 26000 m, which leaves the offset range below room
  // on both sides.
  const WideFloat rMax = BeltSmaller(
      WideFloat::FromInt(1, 5), WideFloat::Divide(WideFloat::Add(WideFloat::FromInt(2000, 0), halfThickness), two));
  for (int32_t c = 0; c < count; ++c) {
    const WideFloat r = local.UniformWideFloat(WideFloat::FromInt(2000, 0), rMax);
    const WideFloat rho = local.UniformWideFloat(WideFloat::FromInt(10, 0), WideFloat::FromInt(100, 0));
    const WideFloat m = BeltSmaller(
        share, WideFloat::Multiply(WideFloat::Multiply(FourThirds, Pi), WideFloat::Multiply(rho, WideFloat::Cube(r))));
    BeltCluster* cluster = generator_pools::Make<BeltCluster>();
    if (cluster == nullptr) return false;
    // The sum is taken afresh because earlier clusters have reduced it; dividing by the starting
    // mass would give this cluster less than m.
    const WideFloat part = WideFloat::Divide(m, WideFloat::SumOfFour(belt->composition.mass));
    for (int i = 0; i < eMassTypes_Count; ++i) {
      cluster->composition.mass[i] = WideFloat::Multiply(belt->composition.mass[i], part);
    }
    cluster->distance = local.UniformWideFloat(r, WideFloat::Subtract(width, r));
    cluster->offset = local.UniformWideFloat(WideFloat::Add(WideFloat::Negate(halfThickness), r),
                                             WideFloat::Subtract(halfThickness, r));
    cluster->angle = local.UniformWideFloat(WideFloatZero, TwoPi);
    cluster->radius = r;
    // The belt owns the cluster only once the append succeeds. Mass is subtracted after that, so a
    // refused cluster takes none with it.
    if (!belt->AppendCluster(cluster)) {
      delete cluster;
      return false;
    }
    MassTypeComposition::SubtractClamped(belt->composition, cluster->composition);
  }
  return true;
}
