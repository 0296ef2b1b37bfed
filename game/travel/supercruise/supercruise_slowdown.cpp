#include "game/travel/supercruise/supercruise_slowdown.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/body_snapshot.h"

namespace {

double WideValue(const WideFloat& value) {
  return static_cast<double>(value.mantissa) * std::ldexp(1.0, -24) * std::pow(10.0, value.exponent);
}

// a / b clamped to [0, 1]; a zero span is a step at 0.
double ClampedRatio(double a, double b) {
  if (b == 0.0) return a > 0.0 ? 1.0 : 0.0;
  const double t = a / b;
  if (!(t > 0.0)) return 0.0;  // also NaN
  return t < 1.0 ? t : 1.0;
}

float Finite(double term) { return std::isfinite(term) ? static_cast<float>(term) : 0.0f; }

// What the terms of one set of limits share, worked out once a pass.
struct SlowdownShares {
  double au;
  double starFloor;
  double starTop;
  double massiveFloor;
};

SlowdownShares SharesOf(const SupercruiseSpeedLimits& limits) {
  SlowdownShares shares;
  shares.au = supercruise::AstronomicalUnit();
  shares.starFloor = 1.0 - static_cast<double>(limits.starMinimum) / limits.maxSpeed;
  shares.starTop = std::log10(static_cast<double>(limits.starLogOffset) + limits.starLogScale * 10000.0);
  shares.massiveFloor = 1.0 - static_cast<double>(limits.massiveMinimum) / limits.maxSpeed;
  return shares;
}

// A planet's or cluster's term: 0 without a falloff width.
float MassiveTerm(float radius, float d, double width, double floor) {
  if (!(width > 0.0) || !std::isfinite(width)) return 0.0f;
  const double x = static_cast<double>(d) - 1.1 * static_cast<double>(radius);
  return std::max(0.0f, Finite(std::min<double>(
                            supercruise::SlowdownFalloff(static_cast<float>(x), static_cast<float>(width)), floor)));
}

float SlowdownTerm(uint32_t kind, float radius, float d, const SupercruiseSpeedLimits& limits, double width,
                   const SlowdownShares& shares) {
  const double au = shares.au;
  const double x = static_cast<double>(d) - 1.1 * static_cast<double>(radius);
  if (kind == kBodyStar) {
    const double floor = shares.starFloor;
    const double near = supercruise::SlowdownFalloff(static_cast<float>(x), static_cast<float>(12.0 * au));
    const double k0 = limits.starLogOffset;
    const double k1 = limits.starLogScale;
    const double top = shares.starTop;
    const double here = std::log10(static_cast<double>(d) / au * k1 + k0);
    // A zero span: the full term up to the scale's end, none beyond.
    const double far = top == 0.0 ? (here > 0.0 ? 0.0 : 1.0) : 1.0 - here / top;
    return std::max(0.0f, Finite(std::min(std::max(near, std::isfinite(far) ? far : 0.0), floor)));
  }
  if (kind == kBodyPlanet || kind == kBodyCluster) return MassiveTerm(radius, d, width, shares.massiveFloor);
  return 0.0f;
}

// Whether the slot's body slows a ship down: a star, or a planet or
// cluster with a falloff width.
bool SlowsDown(uint32_t kind, double width) {
  return kind == kBodyStar || ((kind == kBodyPlanet || kind == kBodyCluster) && width > 0.0 && std::isfinite(width));
}

__m128d Select(__m128d mask, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
__m128d ToFloatAndBack(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

// The planets' and clusters' terms two bodies a step: each lane takes the
// steps SlowdownTerm takes, in its order and with its roundings (to float
// where it converts, std::min and std::max as their comparisons pick), so
// each term is SlowdownTerm's bit for bit.
__m128d MassiveTermPair(__m128d distance, __m128d radius, __m128d width, __m128d floor) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d d = ToFloatAndBack(distance);
  const __m128d a = ToFloatAndBack(_mm_sub_pd(d, _mm_mul_pd(_mm_set1_pd(1.1), radius)));
  const __m128d b = ToFloatAndBack(width);
  // ClampedRatio: a zero span is a step at 0; else a / b in [0, 1], not a
  // number counting as 0.
  __m128d t = _mm_div_pd(a, b);
  t = _mm_and_pd(t, _mm_cmpgt_pd(t, zero));
  t = Select(_mm_cmplt_pd(t, one), t, one);
  t = Select(_mm_cmpeq_pd(b, zero), _mm_and_pd(_mm_cmpgt_pd(a, zero), one), t);
  const __m128d left = _mm_sub_pd(one, t);
  const __m128d falloff = ToFloatAndBack(_mm_mul_pd(left, left));
  // std::min<double>(falloff, floor), then Finite, then std::max(0, v).
  const __m128d term = Select(_mm_cmplt_pd(floor, falloff), floor, falloff);
  __m128d v = _mm_and_pd(ToFloatAndBack(term), _mm_cmpeq_pd(_mm_sub_pd(term, term), zero));
  return _mm_and_pd(v, _mm_cmpgt_pd(v, zero));
}

// A slot the many-lane forms leave over, one at a time.
double TailTerm(const supercruise::BodySlot& slot, double distance, double width, double massiveFloor, uint32_t* stars,
                uint32_t* starCount, uint32_t i) {
  if (slot.kind == kBodyStar) {
    stars[(*starCount)++] = i;
    return 0.0;
  }
  return SlowsDown(slot.kind, width) ? MassiveTerm(slot.radius, static_cast<float>(distance), width, massiveFloor)
                                     : 0.0;
}

}  // namespace

namespace supercruise::slowdown_detail {

uint32_t MassiveTermsTwoLanes(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                              double massiveFloor, double* terms, uint32_t* stars) {
  const __m128d floor = _mm_set1_pd(massiveFloor);
  uint32_t starCount = 0;
  uint32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const BodySlot& s0 = slots[i];
    const BodySlot& s1 = slots[i + 1];
    const bool massive0 = s0.kind != kBodyStar && SlowsDown(s0.kind, widths[i]);
    const bool massive1 = s1.kind != kBodyStar && SlowsDown(s1.kind, widths[i + 1]);
    const __m128d wanted =
        _mm_castsi128_pd(_mm_set_epi64x(-static_cast<int64_t>(massive1), -static_cast<int64_t>(massive0)));
    const __m128d radius = _mm_set_pd(static_cast<double>(s1.radius), static_cast<double>(s0.radius));
    const __m128d v = MassiveTermPair(_mm_loadu_pd(distances + i), radius, _mm_loadu_pd(widths + i), floor);
    _mm_storeu_pd(terms + i, _mm_and_pd(v, wanted));
    if (s0.kind == kBodyStar) stars[starCount++] = i;
    if (s1.kind == kBodyStar) stars[starCount++] = i + 1;
  }
  for (; i < count; ++i) terms[i] = TailTerm(slots[i], distances[i], widths[i], massiveFloor, stars, &starCount, i);
  return starCount;
}

namespace {

__attribute__((target("avx"))) __m256d SelectQuad(__m256d mask, __m256d yes, __m256d no) {
  return _mm256_or_pd(_mm256_and_pd(mask, yes), _mm256_andnot_pd(mask, no));
}
__attribute__((target("avx"))) __m256d ToFloatAndBackQuad(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// MassiveTermPair four bodies a step: the same steps with the same
// comparisons (greater and less signal, equal does not, as the two-lane
// instructions do), so each lane's term is the same bits.
__attribute__((target("avx"))) __m256d MassiveTermQuad(__m256d distance, __m256d radius, __m256d width, __m256d floor) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d d = ToFloatAndBackQuad(distance);
  const __m256d a = ToFloatAndBackQuad(_mm256_sub_pd(d, _mm256_mul_pd(_mm256_set1_pd(1.1), radius)));
  const __m256d b = ToFloatAndBackQuad(width);
  __m256d t = _mm256_div_pd(a, b);
  t = _mm256_and_pd(t, _mm256_cmp_pd(t, zero, _CMP_GT_OS));
  t = SelectQuad(_mm256_cmp_pd(t, one, _CMP_LT_OS), t, one);
  t = SelectQuad(_mm256_cmp_pd(b, zero, _CMP_EQ_OQ), _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GT_OS), one), t);
  const __m256d left = _mm256_sub_pd(one, t);
  const __m256d falloff = ToFloatAndBackQuad(_mm256_mul_pd(left, left));
  const __m256d term = SelectQuad(_mm256_cmp_pd(floor, falloff, _CMP_LT_OS), floor, falloff);
  __m256d v = _mm256_and_pd(ToFloatAndBackQuad(term), _mm256_cmp_pd(_mm256_sub_pd(term, term), zero, _CMP_EQ_OQ));
  return _mm256_and_pd(v, _mm256_cmp_pd(v, zero, _CMP_GT_OS));
}

}  // namespace

__attribute__((target("avx"))) uint32_t MassiveTermsFourLanes(const BodySlot* slots, const double* distances,
                                                              const double* widths, uint32_t count, double massiveFloor,
                                                              double* terms, uint32_t* stars) {
  const __m256d floor = _mm256_set1_pd(massiveFloor);
  uint32_t starCount = 0;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // The kinds and the widths' tests four at a time: a planet or a
    // cluster with a width above 0 and finite (SlowsDown) has a term.
    const BodySlot* q = slots + i;
    const __m128i kinds = _mm_set_epi32(static_cast<int32_t>(q[3].kind), static_cast<int32_t>(q[2].kind),
                                        static_cast<int32_t>(q[1].kind), static_cast<int32_t>(q[0].kind));
    const __m256d kind = _mm256_cvtepi32_pd(kinds);
    const __m256d width = _mm256_loadu_pd(widths + i);
    const __m256d massiveKind = _mm256_or_pd(_mm256_cmp_pd(kind, _mm256_set1_pd(kBodyPlanet), _CMP_EQ_OQ),
                                             _mm256_cmp_pd(kind, _mm256_set1_pd(kBodyCluster), _CMP_EQ_OQ));
    const __m256d wanted = _mm256_and_pd(
        massiveKind, _mm256_and_pd(_mm256_cmp_pd(width, _mm256_setzero_pd(), _CMP_GT_OQ),
                                   _mm256_cmp_pd(_mm256_sub_pd(width, width), _mm256_setzero_pd(), _CMP_EQ_OQ)));
    const __m256d radius = _mm256_cvtps_pd(_mm_set_ps(q[3].radius, q[2].radius, q[1].radius, q[0].radius));
    const __m256d v = MassiveTermQuad(_mm256_loadu_pd(distances + i), radius, width, floor);
    _mm256_storeu_pd(terms + i, _mm256_and_pd(v, wanted));
    int starLanes = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(kinds, _mm_set1_epi32(kBodyStar))));
    for (uint32_t k = 0; starLanes != 0; ++k, starLanes >>= 1) {
      if ((starLanes & 1) != 0) stars[starCount++] = i + k;
    }
  }
  for (; i < count; ++i) terms[i] = TailTerm(slots[i], distances[i], widths[i], massiveFloor, stars, &starCount, i);
  return starCount;
}

bool HasFourLanes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

}  // namespace supercruise::slowdown_detail

namespace supercruise {
namespace {

using MassiveTermsForm = uint32_t (*)(const BodySlot*, const double*, const double*, uint32_t, double, double*,
                                      uint32_t*);

uint32_t PickMassiveTermsForm(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                              double massiveFloor, double* terms, uint32_t* stars);

// The form the CPU runs best, picked on the first call.
std::atomic<MassiveTermsForm> massiveTermsForm{&PickMassiveTermsForm};

uint32_t PickMassiveTermsForm(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                              double massiveFloor, double* terms, uint32_t* stars) {
  const MassiveTermsForm form = slowdown_detail::HasFourLanes() ? &slowdown_detail::MassiveTermsFourLanes
                                                                : &slowdown_detail::MassiveTermsTwoLanes;
  massiveTermsForm.store(form, std::memory_order_relaxed);
  return form(slots, distances, widths, count, massiveFloor, terms, stars);
}

}  // namespace

uint32_t MassiveTerms(const BodySlot* slots, const double* distances, const double* widths, uint32_t count,
                      double massiveFloor, double* terms, uint32_t* stars) {
  return massiveTermsForm.load(std::memory_order_relaxed)(slots, distances, widths, count, massiveFloor, terms, stars);
}

}  // namespace supercruise

namespace {

// The first slot holding the largest term, or count when no term is above
// 0: the winner of a scan that takes a term only when it exceeds the best
// so far. Terms are never negative nor NaN, so the largest is found
// exactly, two lanes at a time, before its first place is looked for.
uint32_t FirstLargest(const double* terms, uint32_t count) {
  __m128d top0 = _mm_setzero_pd(), top1 = _mm_setzero_pd();
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    top0 = _mm_max_pd(top0, _mm_loadu_pd(terms + i));
    top1 = _mm_max_pd(top1, _mm_loadu_pd(terms + i + 2));
  }
  double lanes[2];
  _mm_storeu_pd(lanes, _mm_max_pd(top0, top1));
  double top = std::max(lanes[0], lanes[1]);
  for (; i < count; ++i) top = std::max(top, terms[i]);
  if (!(top > 0.0)) return count;
  for (uint32_t k = 0; k < count; ++k) {
    if (terms[k] == top) return k;
  }
  return count;
}

}  // namespace

bool SupercruiseSpeedLimits::IsUsable() const {
  return std::isfinite(starLogOffset) && std::isfinite(starLogScale) && std::isfinite(massiveMinimum) &&
         std::isfinite(starMinimum) && std::isfinite(maxSpeed) && maxSpeed > 0.0f;
}

namespace supercruise {

double AstronomicalUnit() { return kDistanceUnits[2] / kDistanceUnits[0]; }

float SlowdownFalloff(float a, float b) {
  const double t = ClampedRatio(a, b);
  return static_cast<float>((1.0 - t) * (1.0 - t));
}

double MassUnits(const SystemBody& body) {
  double kilograms = 0.0;
  if (body.Kind() == kBodyPlanet) {
    for (const WideFloat& term : static_cast<const PlanetBody&>(body).massComposition) kilograms += WideValue(term);
  } else if (body.Kind() == kBodyCluster) {
    kilograms = WideValue(static_cast<const ClusterBody&>(body).mass[0]);
  } else {
    return 0.0;
  }
  return kilograms / WideValue(EarthMass);
}

double MassiveBodyWidth(const SystemBody& body) {
  if (body.Kind() != kBodyPlanet && body.Kind() != kBodyCluster) return 0.0;
  return (std::pow(MassUnits(body), 0.1) + 1.0) * AstronomicalUnit() * 20.0;
}

float BodySlowdown(const SystemBody& body, float d, const SupercruiseSpeedLimits& limits) {
  return BodySlowdown(body, d, limits, MassiveBodyWidth(body));
}

float BodySlowdown(const SystemBody& body, float d, const SupercruiseSpeedLimits& limits, double width) {
  if (!limits.IsUsable()) return 0.0f;
  return UsableBodySlowdown(body, d, limits, width);
}

float UsableBodySlowdown(const SystemBody& body, float d, const SupercruiseSpeedLimits& limits, double width) {
  return SlowdownTerm(body.Kind(), body.GetRadius(), d, limits, width, SharesOf(limits));
}

float TargetSlowdown(float distance, const SupercruiseSpeedLimits& limits) {
  if (!limits.IsUsable()) return 0.0f;
  const double floor = 1.0 - static_cast<double>(limits.massiveMinimum) / limits.maxSpeed;
  const float span = static_cast<float>(40.0 * AstronomicalUnit());
  return std::max(0.0f, Finite(std::min<double>(SlowdownFalloff(distance, span), floor)));
}

void ComputeSlowdown(const StarSystem& system, const double shipPosition[3], double locationDistance,
                     double targetDistance, const SupercruiseSpeedLimits& limits, SupercruiseSlowdown* result) {
  double best = 0.0;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  const uint64_t stamp = system.BodyChanges();
  if (result->widthsSystem != &system || result->widthsStamp != stamp || result->widths.size() != table.Count()) {
    result->widths.assign(table.Count(), 0.0);
    for (uint32_t i = 0; i < table.Count(); ++i) {
      if (table[i].body != nullptr) result->widths[i] = MassiveBodyWidth(*table[i].body);
    }
    result->widthsSystem = &system;
    result->widthsStamp = stamp;
  }
  // Unusable limits slow nothing down; only stars and the massive bodies
  // with a falloff width do.
  const bool usable = limits.IsUsable();
  const SlowdownShares shares = SharesOf(limits);
  const BodySnapshot& slots = ThreadBodySnapshot(system);
  const BodyOffsets& offsets = ThreadBodyOffsets(system, shipPosition);
  const double* distances = offsets.Distance();
  const uint32_t bodies = std::min({table.Count(), frames.Count(), slots.Count(), offsets.Count()});
  uint32_t winner = table.Count();
  float winnerDistance = 0.0f;
  if (usable) {
    // Every body's term first (0 for the bodies that slow nothing down),
    // then the first of the largest.
    thread_local std::vector<double> terms;
    thread_local std::vector<uint32_t> stars;
    terms.resize(bodies);
    stars.resize(bodies);
    const uint32_t starCount = bodies == 0 ? 0
                                           : MassiveTerms(&slots[0], distances, result->widths.data(), bodies,
                                                          shares.massiveFloor, terms.data(), stars.data());
    // A star's term (few, each with its logarithm) on its own.
    for (uint32_t k = 0; k < starCount; ++k) {
      const uint32_t i = stars[k];
      terms[i] =
          SlowdownTerm(kBodyStar, slots[i].radius, static_cast<float>(distances[i]), limits, result->widths[i], shares);
    }
    winner = FirstLargest(terms.data(), bodies);
    if (winner < bodies) {
      best = terms[winner];
      winnerDistance = static_cast<float>(distances[winner]);
    } else {
      winner = table.Count();
    }
  }
  // Only the winning body is read for its name.
  if (winner < table.Count()) {
    result->body = table[winner].body;
    result->name = table[winner].body->name;
    result->distance = winnerDistance;
  }
  const struct {
    double distance;
    const char* name;
  } targets[] = {{locationDistance, kTargetVirtualObject}, {targetDistance, kTargetVirtualCloud}};
  for (const auto& target : targets) {
    if (!(target.distance >= 0.0)) continue;
    const float v = TargetSlowdown(static_cast<float>(target.distance), limits);
    if (v > best) {
      best = v;
      result->body = nullptr;
      result->name = target.name;
      result->distance = target.distance;
    }
  }
  result->slowdown = best;
}

}  // namespace supercruise
