// One supercruising ship's frame of travel work in a 512-body system, and the
// hyperspace tunnel's objects, side by side in one program:
//   CruiseFrame      the slowdown over every body (with a selected location
//                    and cloud), the warnings' three swept tests against the
//                    bodies, the
//                    sorted list of nearby bodies, the orbit display's
//                    visibility, marker rings, orbit alphas and placed
//                    ellipses (from its kept body table), and the view
//                    selection over the system's location records (the
//                    walk over their kept rows, and the in-view list);
//   PlainDistances   the peer: one loop over the same bodies' composed
//                    frames computing each body's distance from the ship;
//   TunnelObjects    256 tunnel objects on one spline: each follower's step,
//                    its distance from the ship's follower and its world
//                    frame off the tunnel's axis.
// Budgets: CruiseFrame at most 0.1 ms and at most 10x PlainDistances of the
// same run; TunnelObjects at most 0.05 ms. Run interleaved on one core and
// compare medians, for instance:
//   taskset -c 2 build/travel_frame_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/hyperspace/tunnel_effect_rules.h"
#include "game/travel/hyperspace/tunnel_spline.h"
#include "game/travel/shipcomponents/location_view_selection.h"
#include "game/travel/shipcomponents/system_locations.h"
#include "game/travel/supercruise/body_ray_test.h"
#include "game/travel/supercruise/body_snapshot.h"
#include "game/travel/supercruise/location_view_rows.h"
#include "game/travel/supercruise/nearby_bodies.h"
#include "game/travel/supercruise/orbit_body_table.h"
#include "game/travel/supercruise/orbit_display_component.h"
#include "game/travel/supercruise/orbit_display_rules.h"
#include "game/travel/supercruise/proximity_warnings.h"
#include "game/travel/supercruise/supercruise_slowdown.h"
#include "game/travel/supercruise/system_space.h"

namespace {

namespace fm = frame_maths;

constexpr uint32_t kBodies = 512;
constexpr double kAU = 149598000000.0;

// A star with planets out to 30 AU, each with moons, a ring every other
// planet and a station every third, until the system holds 512 bodies.
std::unique_ptr<StarSystem> FiveHundredTwelveBodies() {
  auto system = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, system.get());
  star->radius = 7.0e8f;
  uint32_t made = 1;
  for (int p = 0; made < kBodies; ++p) {
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, system.get());
    planet->radius = 3.0e6 * (1 + p % 7);
    planet->SetOrbit(
        Orbit(0.3 * p, 0.05 * (p % 5), 0.02 * p, 0.4 * kAU * (p + 1), 3.0e7 * (p + 1), 0.01 * (p % 9), 0, 0, 0));
    ++made;
    for (int m = 0; m < 6 && made < kBodies; ++m, ++made) {
      PlanetBody* moon = body_factory::MakePlanet(nullptr, planet, system.get());
      moon->radius = 4.0e5 * (m + 1);
      moon->SetOrbit(Orbit(0.5 * m, 0.02 * m, 0.3 * m, 2.0e8 * (m + 1), 2.0e5 * (m + 1), 0.05, 0, 0, 0));
    }
    if (p % 2 == 0 && made < kBodies) {
      body_factory::MakeRing(kBodyRing, nullptr, planet, system.get(), planet->radius * 1.5, planet->radius * 2.5,
                             1.0e3, Orbit());
      ++made;
    }
    if (p % 3 == 0 && made < kBodies) {
      body_factory::MakeStation(nullptr, planet, system.get());
      ++made;
    }
  }
  system->Link();
  system->Advance(0.0);
  return system;
}

struct CruiseWorld {
  CruiseWorld() : system(FiveHundredTwelveBodies()) {
    locations.BuildFromSystem(*system);
    // The ship 0.02 AU outside the tenth planet, looking at its star.
    const oArray<StarSystem::TableEntry>& table = system->BodyTable();
    const oArray<BodyFrameRecord>& frames = system->FrameRecords();
    uint32_t planets = 0;
    for (uint32_t i = 0; i < table.Count() && i < frames.Count(); ++i) {
      if (table[i].body->Kind() != kBodyPlanet || table[i].body->Parent() == nullptr ||
          table[i].body->Parent()->Kind() != kBodyStar || ++planets < 10) {
        continue;
      }
      const oVector3d centre = fm::Origin(frames[i].frames[BodyFrameRecord::kComposed]);
      const double length = fm::Length(centre);
      ship = oVector3d{centre.x * (1.0 + 0.02 * kAU / length), centre.y * (1.0 + 0.02 * kAU / length),
                       centre.z * (1.0 + 0.02 * kAU / length)};
      break;
    }
    const double length = fm::Length(ship);
    viewAxis = oVector3d{-ship.x / length, -ship.y / length, -ship.z / length};
    limits.starLogOffset = 1.0f;
    limits.starLogScale = 0.5f;
    limits.massiveMinimum = 3.0e7f;
    limits.starMinimum = 1.0e7f;
    limits.maxSpeed = 6.0e8f;
  }

  std::unique_ptr<StarSystem> system;
  SystemLocations locations;
  oVector3d ship{0.0, 0.0, 0.0};
  oVector3d viewAxis{0.0, 0.0, 1.0};
  SupercruiseSpeedLimits limits;
};

double Distance(const oVector3d& a, const oVector3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void BM_CruiseFrame(benchmark::State& state) {
  CruiseWorld world;
  const StarSystem& system = *world.system;
  // The ship moves 1 km along its view axis between frames (and back), so
  // that each frame works out what is seen from its own place afresh.
  const oVector3d places[2] = {
      world.ship, oVector3d{world.ship.x + world.viewAxis.x * 1000.0, world.ship.y + world.viewAxis.y * 1000.0,
                            world.ship.z + world.viewAxis.z * 1000.0}};
  oVector3d ship = places[0];
  double shipPosition[3] = {ship.x, ship.y, ship.z};
  uint32_t frame = 0;
  const oVector3d velocity{world.viewAxis.x * 3.0e8, world.viewAxis.y * 3.0e8, world.viewAxis.z * 3.0e8};
  ProximityWarningState warnings;
  SupercruiseSlowdown slowdown;
  std::vector<NearbyBody> nearby;
  std::vector<location_view::ViewCandidate> candidates;
  const auto fromShip = [&ship](const oVector3d& at) { return oVector3d{at.x - ship.x, at.y - ship.y, at.z - ship.z}; };
  const auto unplaced = [&ship](const LocationRecord&) { return oVector3d{0.0 - ship.x, 0.0 - ship.y, 0.0 - ship.z}; };
  const auto passes = [](const LocationRecord& record) { return location_view::PassesKindFilter(record.kind, true); };
  supercruise::LocationViewRows viewRows;
  std::vector<oVector3d> seenAt;
  location_view::ViewResult walk;
  OrbitFade fade;
  fade.fade = 1.0f;
  std::vector<MarkerRing> rings;
  supercruise::OrbitBodyTable orbitBodies;
  const int64_t parts = state.range(0);
  for (auto _ : state) {
    ship = places[++frame & 1];
    shipPosition[0] = ship.x;
    shipPosition[1] = ship.y;
    shipPosition[2] = ship.z;
    // The speed limit.
    if (parts & 1) supercruise::ComputeSlowdown(system, shipPosition, 0.5 * kAU, 1.0e9, world.limits, &slowdown);
    // The swept tests: the warnings' obstruction path and their two
    // inflated proximity segments, at 1 c with a top speed of 1 c.
    if (parts & 2) {
      supercruise::UpdateProximityWarnings(system, ship, velocity, 3.0e8, &warnings);
      benchmark::DoNotOptimize(warnings.proximity);
    }
    // The sorted nearby bodies.
    if (parts & 4) supercruise::CollectNearbyBodies(system, ship, &nearby);
    // The orbit display's visibility, marker rings and orbit alphas.
    const float f = supercruise::OrbitSpeedProportion(1.0e8, 6.0e8);
    const oArray<StarSystem::TableEntry>& table = system.BodyTable();
    const oArray<BodyFrameRecord>& frames = system.FrameRecords();
    if (parts & 8) orbitBodies.Refresh(system);
    const supercruise::BodySnapshot& slots = supercruise::ThreadBodySnapshot(system);
    const supercruise::BodyOffsets* offsets =
        (parts & 8) ? &supercruise::ThreadBodyOffsets(system, shipPosition) : nullptr;
    const double* distances = offsets != nullptr ? offsets->Distance() : nullptr;
    const uint32_t count =
        offsets != nullptr
            ? std::min({table.Count(), frames.Count(), orbitBodies.Count(), slots.Count(), offsets->Count()})
            : 0;
    // Each placed ring and ellipse, with its alpha, goes to a sink, as the
    // display hands each to its renderer; nothing is carried from one body
    // to the next.
    for (uint32_t i = 0; i < count; ++i) {
      const SystemBody* body = table[i].body;
      const supercruise::OrbitTableEntry& entry = orbitBodies[i];
      if (entry.rules == 0) continue;
      const OrbitBodyVisibility visibility =
          supercruise::OrbitBodyTable::Visibility(entry.rules, slots[i].inCluster != 0, true);
      if (!visibility.listed) continue;
      if (visibility.markerAllowed) {
        supercruise::MarkerRings(2.0 * slots[i].radius, distances[i], SupercruiseOrbitDisplay::kMarkerOuterShare,
                                 &rings);
        // The centre is read only for a body that has rings.
        const oVector3d centre = rings.empty() ? ship : fm::Origin(frames[i].frames[BodyFrameRecord::kComposed]);
        for (const MarkerRing& ring : rings) {
          const oMatrix44d facing = supercruise::FacingRing(centre, ship, ring.size);
          benchmark::DoNotOptimize(facing);
          benchmark::DoNotOptimize(ring.alpha);
        }
      }
      if (!visibility.orbitAllowed || (entry.rules & supercruise::OrbitTableEntry::kAxis) == 0 || entry.parent < 0) {
        continue;
      }
      const oMatrix44d& parentFrame = frames[static_cast<uint32_t>(entry.parent)].frames[BodyFrameRecord::kComposed];
      float alpha = 0.0f;
      if (!supercruise::OrbitAlphaWithoutDistance(f, fade.fade, false, &alpha)) {
        const double fromOrbit = body->GetOrbit().DistanceToPath(fm::InverseTransformPoint(parentFrame, ship));
        alpha = supercruise::OrbitAlpha(fromOrbit, f, fade.fade, false);
      }
      if (alpha > 0.0f && (entry.rules & supercruise::OrbitTableEntry::kEllipse) != 0) {
        const oMatrix44d placed = fm::Multiply(entry.ellipse, parentFrame);
        benchmark::DoNotOptimize(placed);
        benchmark::DoNotOptimize(alpha);
      }
    }
    // The view selection.
    if (!(parts & 16)) continue;
    viewRows.Refresh(system, world.locations);
    supercruise::WalkViewRows(viewRows, system, fromShip, unplaced, passes, world.viewAxis, &walk, &seenAt);
    candidates.clear();
    for (size_t v = 0; v < walk.visible.size(); ++v) {
      const oVector3d& d = seenAt[v];
      const double length = fm::Length(d);
      const double along = d.x * world.viewAxis.x + d.y * world.viewAxis.y + d.z * world.viewAxis.z;
      candidates.push_back(location_view::ViewCandidate{walk.visible[v]->id, static_cast<float>(along / length)});
    }
    benchmark::DoNotOptimize(location_view::BuildInViewList(candidates, -1, walk.currentId));
    benchmark::DoNotOptimize(slowdown.slowdown);
  }
}
// The argument picks the parts: 1 slowdown, 2 swept tests, 4 nearby list,
// 8 orbit display, 16 view selection; 31 is the whole frame.
BENCHMARK(BM_CruiseFrame)->Arg(31)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

// The plain loop and its function start on cache lines, so that its speed
// does not move with where the rest of the program puts it.
#if defined(__clang__)
#define PLAIN_LOOP_ALIGNMENT __attribute__((aligned(64)))
#else
#define PLAIN_LOOP_ALIGNMENT __attribute__((aligned(64), optimize("align-loops=64")))
#endif
PLAIN_LOOP_ALIGNMENT void BM_PlainDistances(benchmark::State& state) {
  CruiseWorld world;
  const oArray<BodyFrameRecord>& frames = world.system->FrameRecords();
  for (auto _ : state) {
    double nearest = HUGE_VAL;
    for (uint32_t i = 0; i < frames.Count(); ++i) {
      nearest = std::fmin(nearest, Distance(fm::Origin(frames[i].frames[BodyFrameRecord::kComposed]), world.ship));
    }
    benchmark::DoNotOptimize(nearest);
  }
}
BENCHMARK(BM_PlainDistances);

void BM_TunnelObjects(benchmark::State& state) {
  constexpr uint32_t kObjects = 256;
  constexpr uint32_t kSegments = 64;
  TunnelSpline spline(kSegments, 0);
  // A gently winding tunnel of 10 km segments.
  for (uint32_t i = 0; i < spline.Capacity(); ++i) {
    const float s = static_cast<float>(i);
    spline.Points()[i] = oVector4(2000.0f * std::sin(0.3f * s), 1500.0f * std::cos(0.2f * s), 10000.0f * s, 0.0f);
  }
  const uint32_t first = spline.StartIndex();
  const uint32_t last = first + kSegments - 1;
  std::vector<TunnelFollower> followers;
  TunnelRandom random;
  for (uint32_t i = 0; i < kObjects; ++i) {
    followers.emplace_back(-2000.0f, random.Unit(), &spline, false, first + 1 + random.Next() % (kSegments - 2));
  }
  TunnelFollower ship(4000.0f, 0.0f, &spline, true, first + 2);
  const oMatrix44 rotation = oMatrix44::Identity();
  for (auto _ : state) {
    if (ship.IsFinished() || ship.Index() >= last - 2) ship = TunnelFollower(4000.0f, 0.0f, &spline, true, first + 2);
    ship.Step(1.0f / 60.0f);
    const oVector4 at = ship.Frame().translation;
    float sum = 0.0f;
    for (uint32_t i = 0; i < kObjects; ++i) {
      TunnelFollower& follower = followers[i];
      if (follower.IsFinished()) follower = TunnelFollower(-2000.0f, 1.0f, &spline, false, last);
      follower.Step(1.0f / 60.0f);
      const oVector4 d = at - follower.Frame().translation;
      const float distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
      const oMatrix44 local =
          tunnel::LocalEffectFrame(rotation, 0.1f * static_cast<float>(i), 300.0f, 50.0f, 2000.0f, distance);
      const oMatrix44& parent = follower.Frame();
      oMatrix44 world;
      for (int row = 0; row < 4; ++row) world.Row(row) = parent.TransformVector4(local.Row(row));
      sum += world.translation.x();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TunnelObjects);

}  // namespace
