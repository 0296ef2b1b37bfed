// Pointer picking over the galaxy map's octree of about 100,000 stars
// around Sol, against a flat loop that projects the same positions from a
// packed array and applies the same tests. Both use one projection (a
// perspective camera 300 LY from Sol looking at it) and the same pointer
// positions; the pick's answers are compared once before timing. The flat
// loop pre-tests the squared distance as the pick does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/map_picking.h"
#include "game/galaxymap/octree_iterators.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSol(10477373803ull);
constexpr size_t kWanted = 100000;

// A camera 300 LY from the focus along -z, 1280 x 720 pixels, a focal
// length of 800 pixels.
class Screen final : public map_picking::IScreenProjection {
 public:
  explicit Screen(oVector4 eye) : eye_(eye) {}
  bool Project(const oVector4& world, float* x, float* y) const override {
    const float dz = world.z() - eye_.z();
    if (!(dz > 0.0f)) return false;
    *x = 640.0f + 800.0f * (world.x() - eye_.x()) / dz;
    *y = 360.0f - 800.0f * (world.y() - eye_.y()) / dz;
    return true;
  }

 private:
  oVector4 eye_;
};

struct Packed {
  float x, y, z, size;
  const SystemRequest* request;
};

struct Scene {
  Scene() : cells(256), requests(cells, nullptr, nullptr), access(nullptr) {
    ResourceArena::Start(1024);
    std::string error;
    if (!world.Build(STANDIN_GALAXY_SOURCE, {}, &error)) std::fprintf(stderr, "stand-in galaxy: %s\n", error.c_str());
    GalaxyCellSources sources;
    sources.density = world.density;
    sources.stars = world.stars;
    cells.Bind(sources);
    access = new SystemAccess(requests, world.stars, nullptr, {}, {});
    sol = requests.GetSystem(kSol).GetPosition();
    // The smallest radius that loads the stars wanted.
    for (float radius = 100.0f;; radius *= 1.25f) {
      octree = new GalaxyOctree(GalaxyOctreeServices{&cells, access, nullptr});
      float radii[8];
      for (float& r : radii) r = radius;
      octree->Rebuild(OctreeFocusRegion::FromFocus(sol, radii));
      for (int pass = 0; pass < 16 && !octree->AllNodesGenerated(); ++pass) {
        for (GalaxyOctreeNode* node : octree->Nodes()) GalaxyOctree::GenerateNode(node, &cells, access);
      }
      size_t count = 0;
      for (OctreePointIterator it(*octree); !it.Done(); it.Advance()) ++count;
      if (count >= kWanted || radius > 2000.0f) break;
      octree->Reset();
      delete octree;
    }
    // Every star shown, its request resolved (as the renderer leaves them).
    for (OctreePointIterator it(*octree); !it.Done(); it.Advance()) {
      OctreePointEntry& entry = it.Current();
      entry.weight = 1.0f;
      map_picking::IsPickable(entry.request);
      SectorStar* star = entry.request ? entry.request->Star() : nullptr;
      if (star == nullptr) continue;
      packed.push_back({entry.x, entry.y, entry.z, sector_star::IsFaint(*star) ? kFaint : kOther, entry.request.Get()});
    }
  }
  static constexpr float kFaint = 1.0f;
  static constexpr float kOther = 2.0f;
  standin::StandInWorld world;
  SectorCellCache cells;
  SystemRequestCache requests;
  SystemAccess* access;
  GalaxyOctree* octree = nullptr;
  oVector4 sol;
  std::vector<Packed> packed;
};

Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

map_picking::PointerPick PickAt(const Scene& scene, float x, float y) {
  map_picking::PointerPick pick;
  pick.camera = oVector4(scene.sol.x(), scene.sol.y(), scene.sol.z() - 300.0f, 0.0f);
  pick.x = x;
  pick.y = y;
  pick.faintSize = Scene::kFaint;
  pick.otherSize = Scene::kOther;
  return pick;
}

// The same tests over the packed array.
[[gnu::noinline]] const SystemRequest* FlatPick(const std::vector<Packed>& stars, const map_picking::PointerPick& pick,
                                                const map_picking::IScreenProjection& screen) {
  const SystemRequest* picked = nullptr;
  float best = 3.4028235e38f;
  for (const Packed& s : stars) {
    const oVector4 p(s.x, s.y, s.z, 0.0f);
    float sx, sy;
    if (!screen.Project(p, &sx, &sy)) continue;
    const float ex = sx - pick.x, ey = sy - pick.y;
    if (!(ex * ex + ey * ey < map_picking::kPreTestRadius * map_picking::kPreTestRadius)) continue;
    const float d2 = std::sqrt(ex * ex + ey * ey);
    const float d3 = Length3f(p - pick.camera);
    if (d2 < map_picking::PickRadius(s.size, d3) && d3 < best) {
      best = d3;
      picked = s.request;
    }
  }
  return picked;
}

const float kPointer[4][2] = {{640.0f, 360.0f}, {300.0f, 200.0f}, {900.0f, 500.0f}, {100.0f, 650.0f}};

void BM_PickUnderPointerOctree(benchmark::State& state) {
  Scene& scene = TheScene();
  const Screen screen(PickAt(scene, 0, 0).camera);
  int mismatches = 0;
  for (const auto& at : kPointer) {
    const map_picking::PointerPick pick = PickAt(scene, at[0], at[1]);
    if (map_picking::PickUnderPointer(*scene.octree, pick, screen).Get() != FlatPick(scene.packed, pick, screen))
      ++mismatches;
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& at = kPointer[i++ % 4];
    benchmark::DoNotOptimize(map_picking::PickUnderPointer(*scene.octree, PickAt(scene, at[0], at[1]), screen));
  }
  state.counters["stars"] = static_cast<double>(scene.packed.size());
  state.counters["mismatches"] = mismatches;
}
BENCHMARK(BM_PickUnderPointerOctree)->Unit(benchmark::kMicrosecond);

void BM_PickFlatLoop(benchmark::State& state) {
  Scene& scene = TheScene();
  const Screen screen(PickAt(scene, 0, 0).camera);
  size_t i = 0;
  for (auto _ : state) {
    const auto& at = kPointer[i++ % 4];
    benchmark::DoNotOptimize(FlatPick(scene.packed, PickAt(scene, at[0], at[1]), screen));
  }
  state.counters["stars"] = static_cast<double>(scene.packed.size());
}
BENCHMARK(BM_PickFlatLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
