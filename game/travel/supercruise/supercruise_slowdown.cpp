#include "game/travel/supercruise/supercruise_slowdown.h"

#include <algorithm>
#include <cmath>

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
  if (kind == kBodyPlanet || kind == kBodyCluster) {
    const double w = width;
    if (!(w > 0.0) || !std::isfinite(w)) return 0.0f;
    const double floor = shares.massiveFloor;
    return std::max(0.0f, Finite(std::min<double>(
                              supercruise::SlowdownFalloff(static_cast<float>(x), static_cast<float>(w)), floor)));
  }
  return 0.0f;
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
  for (uint32_t i = 0; usable && i < bodies; ++i) {
    const BodySlot& slot = slots[i];
    if (slot.kind == BodySlot::kNoBody) continue;
    const uint32_t kind = slot.kind;
    if (kind != kBodyStar && !((kind == kBodyPlanet || kind == kBodyCluster) && result->widths[i] > 0.0 &&
                               std::isfinite(result->widths[i]))) {
      continue;
    }
    const float d = static_cast<float>(distances[i]);
    const float v = SlowdownTerm(kind, slot.radius, d, limits, result->widths[i], shares);
    if (v > best) {
      best = v;
      winner = i;
      winnerDistance = d;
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
