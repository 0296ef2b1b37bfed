// Picking on the map's octree around Sol: pick radii at their bounds, the
// 10-pixel click, the focus clamp, the pointer pick (nearest to the camera
// among the circles that hold the pointer; hidden, behind-camera and
// not-set-up stars never), the centre pick and the sphere query against a
// plain scan of every entry.
#include "game/galaxymap/map_picking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace map_picking_test {

const SystemAddress kSolAddress(10477373803ull);
constexpr float kRadii[8] = {20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 1280.0f};

// Stars land where the test puts them; every other star far off screen.
struct Placed final : map_picking::IScreenProjection {
  bool Project(const oVector4& world, float* x, float* y) const override {
    for (const auto& p : at) {
      if (std::fabs(p.first.x() - world.x()) < 1e-4f && std::fabs(p.first.z() - world.z()) < 1e-4f &&
          std::fabs(p.first.y() - world.y()) < 1e-4f) {
        if (p.second.first < 0) return false;  // behind the camera
        *x = p.second.first;
        *y = p.second.second;
        return true;
      }
    }
    *x = 5000.0f;
    *y = 5000.0f;
    return true;
  }
  std::vector<std::pair<oVector4, std::pair<float, float>>> at;
};

class MapPickingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    cells_ = new SectorCellCache(64);
    cells_->Bind(sources);
    requests_ = new SystemRequestCache(*cells_, nullptr, nullptr);
    access_ = new SystemAccess(*requests_, world_->stars, nullptr, {}, {});
    sol_ = requests_->GetSystem(kSolAddress).GetPosition();
    octree_ = new GalaxyOctree({cells_, access_, nullptr});
    octree_->Rebuild(OctreeFocusRegion::FromFocus(sol_, kRadii));
    for (GalaxyOctreeNode* node : octree_->Nodes()) GalaxyOctree::GenerateNode(node, cells_, access_);
  }
  static void TearDownTestSuite() {
    octree_->Reset();
    delete octree_;
    delete access_;
    delete requests_;
    delete cells_;
    delete world_;
    ResourceArena::Stop();
  }
  void SetUp() override { SetWeights(1.0f); }
  static void SetWeights(float w) {
    for (GalaxyOctreeNode* node : octree_->Nodes())
      for (OctreePointEntry& e : node->points) e.weight = w;
  }
  // The set-up stars nearest Sol, nearest first.
  static std::vector<OctreePointEntry*> Nearest(size_t n) {
    std::vector<std::pair<float, OctreePointEntry*>> all;
    for (GalaxyOctreeNode* node : octree_->Nodes()) {
      if (!octree_walk::Ready(node)) continue;
      for (OctreePointEntry& e : node->points)
        if (map_picking::IsPickable(e.request)) all.push_back({Length3f(oVector4(e.x, e.y, e.z, 0.0f) - sol_), &e});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OctreePointEntry*> out;
    for (size_t i = 0; i < n && i < all.size(); ++i) out.push_back(all[i].second);
    return out;
  }
  static oVector4 At(const OctreePointEntry* e) { return oVector4(e->x, e->y, e->z, 0.0f); }

  static inline standin::StandInWorld* world_ = nullptr;
  static inline SectorCellCache* cells_ = nullptr;
  static inline SystemRequestCache* requests_ = nullptr;
  static inline SystemAccess* access_ = nullptr;
  static inline GalaxyOctree* octree_ = nullptr;
  static inline oVector4 sol_;
};

TEST_F(MapPickingTest, RadiiClicksAndTheFocusClamp) {
  struct Radius {
    float size, d3, radius;
  };
  const Radius radii[] = {{0.0f, 100.0f, 30.0f}, {1.0f, 600.0f, 31.0f}, {1.0f, 40.0f, 45.0f}, {1.0f, 1.0f, 60.0f}};
  for (const Radius& r : radii) EXPECT_FLOAT_EQ(map_picking::PickRadius(r.size, r.d3), r.radius) << r.d3;

  EXPECT_TRUE(map_picking::IsClick(100.0f, 50.0f, 109, 50));
  EXPECT_FALSE(map_picking::IsClick(100.0f, 50.0f, 110, 50));
  EXPECT_FALSE(map_picking::IsClick(100.0f, 50.0f, 106, 58));  // 36 + 64 = 100
  EXPECT_TRUE(map_picking::IsClick(100.0f, 50.0f, 106, 57));

  const oVector4 high = map_picking::ClampFocusPosition(oVector4(0.0f, 90000.0f, 200000.0f, 0.0f));
  EXPECT_FLOAT_EQ(high.x(), 100.0f);
  EXPECT_FLOAT_EQ(high.y(), 81818.0f);
  EXPECT_FLOAT_EQ(high.z(), 163738.0f);
  const oVector4 kept = map_picking::ClampFocusPosition(sol_);
  EXPECT_FLOAT_EQ(kept.x(), sol_.x());
  EXPECT_FLOAT_EQ(kept.y(), sol_.y());
}

TEST_F(MapPickingTest, ThePointerPicksTheNearestToTheCameraWhoseCircleHoldsIt) {
  const std::vector<OctreePointEntry*> near = Nearest(4);
  ASSERT_EQ(near.size(), 4u);
  // The camera at Sol, near[0..3] the generated stars nearest it.
  map_picking::PointerPick pick;
  pick.camera = sol_ + oVector4(0.0f, 0.0f, -0.001f, 0.0f);
  pick.x = 300.0f;
  pick.y = 200.0f;
  Placed screen;
  // With star size 1 near[0]'s circle is 60 pixels (600 / d0 + 30 with d0 below 20 LY).
  const float d0 = Length3f(At(near[0]) - pick.camera);
  ASSERT_LT(d0, 20.0f);
  struct Case {
    float at[4][2];  // screen positions of near[0..3]; x < 0 is behind the camera
    float size;      // the star size of near[0]'s kind
    int picked;      // index into near, -1 none
  };
  const Case cases[] = {
      // near[1] on the pointer and near[2] 25 px off: near[1] is nearer the camera.
      {{{5000, 5000}, {300, 200}, {325, 200}, {5000, 5000}}, 0.0f, 1},
      // Only near[2] under the pointer (29 px): picked even off centre.
      {{{5000, 5000}, {400, 200}, {329, 200}, {5000, 5000}}, 0.0f, 2},
      // 30 px is outside the 30-pixel circle.
      {{{5000, 5000}, {400, 200}, {330, 200}, {5000, 5000}}, 0.0f, -1},
      // near[0] 59 px away still holds the pointer (its circle is 60) and is
      // nearer the camera than near[3] under the pointer.
      {{{359, 200}, {5000, 5000}, {5000, 5000}, {300, 201}}, 1.0f, 0},
      // Behind the camera never.
      {{{-1, 0}, {-1, 0}, {5000, 5000}, {300, 201}}, 1.0f, 3},
  };
  for (const Case& c : cases) {
    screen.at.clear();
    pick.faintSize = pick.otherSize = c.size;
    for (int i = 0; i < 4; ++i) screen.at.push_back({At(near[i]), {c.at[i][0], c.at[i][1]}});
    const SystemRequestRef got = map_picking::PickUnderPointer(*octree_, pick, screen);
    if (c.picked < 0) {
      EXPECT_FALSE(got) << got.GetName().Text();
    } else {
      EXPECT_EQ(got.Get(), near[c.picked]->request.Get()) << c.picked << " got " << got.GetName().Text();
    }
  }
  // A hidden star (weight 0) is passed over for the next one.
  screen.at = {{At(near[1]), {300, 200}}, {At(near[3]), {310, 200}}};
  near[1]->weight = 0.0f;
  EXPECT_EQ(map_picking::PickUnderPointer(*octree_, pick, screen).Get(), near[3]->request.Get());
  SetWeights(0.0f);
  EXPECT_FALSE(map_picking::PickUnderPointer(*octree_, pick, screen));
}

TEST_F(MapPickingTest, TheCentrePickTakesTheHorizontallyNearestShownStar) {
  const std::vector<OctreePointEntry*> near = Nearest(3);
  ASSERT_EQ(near.size(), 3u);
  // Over near[1]: it lies straight below the focus.
  const oVector4 over = At(near[1]) + oVector4(0.0f, 4.0f, 0.0f, 0.0f);
  EXPECT_EQ(map_picking::PickAtCentre(*octree_, over, 5.0f, 300.0f).Get(), near[1]->request.Get());
  // Not fully shown: it does not count.
  near[1]->weight = 0.99f;
  const SystemRequestRef other = map_picking::PickAtCentre(*octree_, over, 5.0f, 300.0f);
  EXPECT_NE(other.Get(), near[1]->request.Get());
  near[1]->weight = 1.0f;
  // A view radius too small for the query leaves nothing.
  const oVector4 beside = At(near[1]) + oVector4(0.5f, 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(map_picking::PickAtCentre(*octree_, beside, 5.0f, 0.3f));
  // The snap radius bounds the horizontal distance: just above the nearest
  // star's it picks that star, just below it picks nothing.
  float nearestH = 3.4028235e38f;
  const OctreePointEntry* nearest = nullptr;
  for (GalaxyOctreeNode* node : octree_->Nodes()) {
    if (!octree_walk::Ready(node)) continue;
    for (const OctreePointEntry& e : node->points) {
      if (!map_picking::InQuery(e, beside, 100.0f)) continue;
      const oVector4 d = e.request.GetPosition() - beside;
      const float h = std::sqrt(d.x() * d.x() + d.z() * d.z());
      if (h < nearestH) nearestH = h, nearest = &e;
    }
  }
  ASSERT_NE(nearest, nullptr);
  EXPECT_EQ(map_picking::PickAtCentre(*octree_, beside, nearestH * 1.001f, 300.0f).Get(), nearest->request.Get());
  EXPECT_FALSE(map_picking::PickAtCentre(*octree_, beside, nearestH * 0.999f, 300.0f));
}

TEST_F(MapPickingTest, TheSphereQueryHoldsEveryEntryInsideAndOnlyWhollyInsideExtras) {
  struct Case {
    float radius;
  };
  for (const Case c : {Case{3.0f}, Case{12.0f}, Case{30.0f}}) {
    std::set<const OctreePointEntry*> inside, firsts;
    for (GalaxyOctreeNode* node : octree_->Nodes()) {
      if (!octree_walk::Ready(node)) continue;
      for (const OctreePointEntry& e : node->points)
        if (map_picking::InQuery(e, sol_, c.radius)) inside.insert(&e);
      if (!node->points.empty()) firsts.insert(&node->points.front());
    }
    std::vector<const OctreePointEntry*> got;
    map_picking::SphereQuery(*octree_, sol_, c.radius, [&](const OctreePointEntry& e) {
      got.push_back(&e);
      return true;
    });
    std::set<const OctreePointEntry*> seen(got.begin(), got.end());
    EXPECT_EQ(seen.size(), got.size());
    for (const OctreePointEntry* e : inside) EXPECT_EQ(seen.count(e), 1u) << c.radius;
    for (const OctreePointEntry* e : got) EXPECT_TRUE(inside.count(e) == 1 || firsts.count(e) == 1) << c.radius;
    if (c.radius > 20.0f) {
      EXPECT_GT(inside.size(), 0u);
    }
  }
  // The visitor stops the query.
  int calls = 0;
  map_picking::SphereQuery(*octree_, sol_, 30.0f, [&](const OctreePointEntry&) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

// A perspective camera 60 LY from Sol along -z, a focal length of 800 pixels.
struct Perspective final : map_picking::IScreenProjection {
  bool Project(const oVector4& world, float* x, float* y) const override {
    const float dz = world.z() - eye.z();
    if (!(dz > 0.0f)) return false;
    *x = 640.0f + 800.0f * (world.x() - eye.x()) / dz;
    *y = 360.0f - 800.0f * (world.y() - eye.y()) / dz;
    return true;
  }
  oVector4 eye;
};

// The pick as a plain walk of the entries would make it: every shown entry
// the culling walk gives, tested in full.
const OctreePointEntry* ScanPick(const GalaxyOctree& octree, const map_picking::PointerPick& pick,
                                 const map_picking::IScreenProjection& screen) {
  const OctreePointEntry* picked = nullptr;
  float best = 3.4028235e38f;
  for (OctreeEntryIterator<octree_walk::Points> it(octree, pick.planes); !it.Done(); it.Advance()) {
    const OctreePointEntry& e = it.Current();
    float sx, sy;
    if (e.weight == 0.0f || !screen.Project(oVector4(e.x, e.y, e.z, 0.0f), &sx, &sy)) continue;
    const float d2 = std::sqrt((sx - pick.x) * (sx - pick.x) + (sy - pick.y) * (sy - pick.y));
    if (!(d2 < 90.0f) || !map_picking::IsPickable(e.request)) continue;
    const float size = sector_star::IsFaint(*e.request->Star()) ? pick.faintSize : pick.otherSize;
    const float d3 = Length3f(oVector4(e.x, e.y, e.z, 0.0f) - pick.camera);
    if (d2 < map_picking::PickRadius(size, d3) && d3 < best) {
      best = d3;
      picked = &e;
    }
  }
  return picked;
}

TEST_F(MapPickingTest, ThePointerPickIsThePlainWalksWithCullingAndEachKindsSize) {
  Perspective screen;
  screen.eye = sol_ - oVector4(0.0f, 0.0f, 60.0f, 0.0f);
  FrustumPlanes half;  // x <= Sol's x inside
  half.SetCounts(1, 0);
  half.planes[0] = oVector4(1.0f, 0.0f, 0.0f, sol_.x());
  // Pointers 45 pixels beside the nearest stars: inside a 60-pixel circle
  // (size 8) and outside a 30-pixel one (size 0), so the kind decides.
  std::vector<std::pair<float, float>> pointers;
  for (const OctreePointEntry* e : Nearest(24)) {
    float sx, sy;
    if (screen.Project(At(e), &sx, &sy)) pointers.push_back({sx + 45.0f, sy});
  }
  ASSERT_GT(pointers.size(), 10u);
  struct Case {
    const FrustumPlanes* planes;
    float faintSize, otherSize;
  };
  const Case cases[] = {{nullptr, 0.0f, 8.0f}, {nullptr, 8.0f, 0.0f}, {&half, 0.0f, 8.0f}, {&half, 8.0f, 0.0f}};
  std::set<std::pair<size_t, const OctreePointEntry*>> answers[4];
  for (size_t c = 0; c < 4; ++c) {
    for (size_t i = 0; i < pointers.size(); ++i) {
      map_picking::PointerPick pick;
      pick.camera = screen.eye;
      pick.x = pointers[i].first;
      pick.y = pointers[i].second;
      pick.faintSize = cases[c].faintSize;
      pick.otherSize = cases[c].otherSize;
      pick.planes = cases[c].planes;
      const OctreePointEntry* want = ScanPick(*octree_, pick, screen);
      EXPECT_EQ(map_picking::PickUnderPointer(*octree_, pick, screen).Get(), want ? want->request.Get() : nullptr)
          << "case " << c << " pointer " << i;
      answers[c].insert({i, want});
    }
  }
  // The cases differ, so both the kind's size and the culling are seen.
  EXPECT_NE(answers[0], answers[1]);
  EXPECT_NE(answers[0], answers[2]);
}

}  // namespace map_picking_test
