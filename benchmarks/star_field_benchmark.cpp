// The galaxy map's star field for one view over the stars the octree holds
// around Sol (the goal: at most 2.5 ms per view for 100,000 stars on one
// core), against a flat loop writing the same sprite records from a packed
// array (the goal: at least 0.4x of its speed). The flat loop does each
// star's whole work (kind, queries, fade, size, colour, near or far,
// companions, label candidate, nearby entry) over star records copied into
// one array in walk order, so what the two differ by is the octree's walk
// and its layout. A loop that only copies the finished sprites is kept to
// show what the writes alone cost. The octree is filled once; every star
// has faded in before timing starts. Once with the label candidates left in
// the batches, once handing them to a labels receiver as the renderer does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/galaxymap/star_field_draw.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tests/support/one_queue_provider.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSol(10477373803ull);
constexpr uint32_t kThreads = 4;

// Every star shown whole, nothing listed, no route.
class Queries final : public star_field::IStarFieldQueries {
 public:
  star_field::StarStyle Style(const SystemRequestRef&, const SectorStar&, bool, bool) override { return style; }
  bool IsExcluded(SystemAddress) override { return false; }
  bool IsIncluded(SystemAddress) override { return false; }
  float FadeFactor(oVector4) override { return 1.0f; }
  bool InMarkerRegion(oVector4) override { return false; }
  bool HasRouteFilter() override { return false; }
  bool OnRoute(SystemAddress) override { return false; }
  float LabelWeight(float) override { return 0.5f; }
  star_field::StarStyle style{{2.0f, 0.0f, 0.0f}, oVector4(1.0f, 0.9f, 0.8f, 1.0f)};
};

// Takes the star names and keeps only their count.
class CountingLabels final : public IGalaxyMapLabels {
 public:
  void SetStarNames(const std::vector<StarName>& stars) override { names = stars.size(); }
  void SetRegionNames(const std::vector<RegionName>&) override {}
  void SetGridLabels(const UIValueRef&, const std::vector<oMatrix44>&) override {}
  void SetGridLabelPositions(const UIValueRef&, const std::vector<oVector4>&) override {}
  size_t names = 0;
};

// The arena starts and the stand-in galaxy is built before the caches over
// it are made.
struct Arena {
  Arena() { ResourceArena::Start(512); }
};
struct Galaxy : Arena {
  Galaxy() {
    std::string error;
    world.Build(STANDIN_GALAXY_SOURCE, {}, &error);
  }
  standin::StandInWorld world;
};

struct Field : Galaxy {
  Field() : cells(64), requests(cells, nullptr, nullptr), access(requests, world.stars, nullptr, {}, {}) {
    GalaxyCellSources sources;
    sources.density = world.density;
    sources.stars = world.stars;
    cells.Bind(sources);
    JobSystem::Init(kThreads + 1);
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, kThreads, nullptr);
    JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("Star field benchmark queue", 16384, workers, 0);
    provider = std::make_unique<test_support::OneQueueProvider>(queue);
    octree = std::make_unique<GalaxyOctree>(GalaxyOctreeServices{&cells, &access, provider.get()});
    octree->Bind();
    const oVector4 sol = requests.GetSystem(kSol).GetPosition();
    view.camera = oVector4(sol.x(), sol.y() + 40.0f, sol.z() - 60.0f, 0.0f);
    view.focus = sol;
    view.cameraDistance = 72.0f;
    values.nearLimit = 400.0f;
    // Radii grown until the octree holds 100,000 stars.
    for (float scale = 1.0f; scale < 64.0f; scale *= 1.25f) {
      float radii[8];
      const float base[8] = {8.0f, 16.0f, 32.0f, 64.0f, 128.0f, 256.0f, 512.0f, 1024.0f};
      for (int i = 0; i < 8; ++i) radii[i] = base[i] * scale;
      octree->Rebuild(OctreeFocusRegion::FromFocus(sol, radii));
      while (octree->WantsUpdate()) octree->UpdatePass(0.016f);
      if (octree->CountGeneratedStars() >= 100000) break;
    }
    values.frameTime = 1.0f;  // one frame fades every star in
    star_field::DrawStars(*octree, everything, values, view, queries, &batches);
    for (const auto* list : {&batches.nearStars, &batches.farStars, &batches.blackHoles}) {
      packed.insert(packed.end(), list->begin(), list->end());
    }
    for (OctreePointIterator it(*octree, &everything); !it.Done(); it.Advance()) {
      const OctreePointEntry& entry = it.Current();
      const SectorStar* star = entry.request ? entry.request->Star() : nullptr;
      if (star == nullptr) continue;
      stars.push_back({entry.request, *star, oVector4(entry.x, entry.y, entry.z, 0.0f), entry.phase, 0.0f});
    }
  }
  // One star as a flat array holds it: its reference, a copy of its record,
  // its position and its fade and alpha.
  struct PackedStar {
    SystemRequestRef request;
    SectorStar star;
    oVector4 position;
    float fade, alpha;
  };
  SectorCellCache cells;
  SystemRequestCache requests;
  SystemAccess access;
  std::unique_ptr<test_support::OneQueueProvider> provider;
  std::unique_ptr<GalaxyOctree> octree;
  FrustumPlanes everything;  // no planes: every entry inside
  star_field::StarFieldValues values;
  star_field::StarFieldView view;
  Queries queries;
  star_field::StarFieldBatches batches;
  std::vector<star_field::StarSprite> packed;
  std::vector<PackedStar> stars;
};

Field& TheField() {
  static Field* field = new Field;
  return *field;
}

void BM_DrawStars(benchmark::State& state) {
  Field& f = TheField();
  f.values.frameTime = 0.016f;
  for (auto _ : state) {
    star_field::DrawStars(*f.octree, f.everything, f.values, f.view, f.queries, &f.batches);
    benchmark::DoNotOptimize(f.batches.farStars.data());
  }
  state.counters["stars"] = static_cast<double>(f.octree->CountGeneratedStars());
  state.counters["sprites"] = static_cast<double>(f.packed.size());
}

void BM_DrawStarsHandingLabels(benchmark::State& state) {
  Field& f = TheField();
  f.values.frameTime = 0.016f;
  CountingLabels labels;
  const star_field::StarFieldReceivers receivers{&labels, nullptr};
  for (auto _ : state) {
    star_field::DrawStars(*f.octree, f.everything, f.values, f.view, f.queries, &f.batches, nullptr, &receivers);
    benchmark::DoNotOptimize(f.batches.farStars.data());
  }
  state.counters["stars"] = static_cast<double>(f.octree->CountGeneratedStars());
  state.counters["names"] = static_cast<double>(labels.names);
}

// The same stars drawn from a packed array: every star's alpha cleared, then
// each star drawn in order into the same batches.
void BM_FlatStars(benchmark::State& state) {
  Field& f = TheField();
  f.values.frameTime = 0.016f;
  for (auto _ : state) {
    for (Field::PackedStar& s : f.stars) s.alpha = 0.0f;
    f.batches.Begin();
    for (Field::PackedStar& s : f.stars) {
      star_field::DrawStar(s.request, s.star, s.position, &s.fade, &s.alpha, f.values, f.view, f.queries, &f.batches);
    }
    benchmark::DoNotOptimize(f.batches.farStars.data());
  }
  state.counters["stars"] = static_cast<double>(f.stars.size());
  state.counters["sprites"] =
      static_cast<double>(f.batches.nearStars.size() + f.batches.farStars.size() + f.batches.blackHoles.size());
}

// The finished sprite records only copied from a packed array.
void BM_FlatSprites(benchmark::State& state) {
  Field& f = TheField();
  std::vector<star_field::StarSprite> out;
  out.reserve(f.packed.size());
  for (auto _ : state) {
    out.clear();
    for (const star_field::StarSprite& s : f.packed) out.push_back(s);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["sprites"] = static_cast<double>(f.packed.size());
}

}  // namespace

BENCHMARK(BM_DrawStars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawStarsHandingLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatStars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatSprites)->Unit(benchmark::kMicrosecond);
