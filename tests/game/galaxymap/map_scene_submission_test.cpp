// The map's per-view submission rules: which views are drawn and which
// borrows the primary's batches, the grid's step, centre and line widths,
// the placing of sky objects, the fade of outline sets, marker positions,
// billboards turned to the eye, the sky objects a view draws by their names
// with their cached rotations, the marker lists handed to the instanced
// model batch, and the orders of batches and nodes.
#include "game/galaxymap/map_scene_submission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/models/instanced_model_batch.h"
#include "engine/renderer/fragment_material.h"
#include "game/galaxymap/grid_labels.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_renderer_setup.h"
#include "game/galaxymap/milky_way_draw.h"
#include "game/galaxymap/star_field_draw.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/maths/clamped_half.h"
#include "tests/support/arena_data_block.h"

namespace map_scene_submission_test {
namespace {

using map_scene::ViewPassRecord;

const oVector4 kOrigin(grid_labels::kOriginX, grid_labels::kOriginY, grid_labels::kOriginZ, 0.0f);

// Places a point relative to the grid's origin, so the cases below can use small, readable
// offsets.
oVector4 FromOrigin(float x, float y, float z) {
  return oVector4(kOrigin.x() + x, kOrigin.y() + y, kOrigin.z() + z, 0.0f);
}

TEST(MapSceneViews, PlainViewsInOrderThePrimaryWithItsCompanionAndNoCompanionAlone) {
  // The records differ in one value: 0 for a plain view, 1 for the primary, 2 for the companion. A
  // view can also have no record at all, and is then submitted like a plain one.
  const ViewPassRecord plain{0}, primary{1}, companion{2};
  struct Case {
    const char* name;
    std::vector<const ViewPassRecord*> views;
    // What the submit step returns for the primary. False must stop the sharing, as there are no
    // batches to borrow.
    bool primaryDrawn;
    std::string expected;
  };
  // In the expected strings s is a submit, m a marker flush, b a sharing from one view to another
  // and n the nodes. For plain, companion, primary the result is "s2 m1 b2>1 n1 s0": the primary
  // at 2 goes first, the companion at 1 then gets its own markers, the primary's batches and its
  // nodes, and the plain view follows. A primary or companion lacking its partner is skipped, and
  // of two primaries the earlier one is dropped.
  const Case cases[] = {
      {"plain and unrecorded views", {&plain, nullptr, &plain}, true, "s0 s1 s2"},
      {"primary and companion", {&plain, &companion, &primary}, true, "s2 m1 b2>1 n1 s0"},
      {"a companion without a primary", {&companion, &plain}, true, "s1"},
      {"a primary without a companion", {&primary, &plain}, true, "s1"},
      {"the last primary wins", {&primary, &companion, &primary}, true, "s2 m1 b2>1 n1"},
      {"a primary not drawn shares nothing", {&primary, &companion}, false, "s0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string calls;
    const auto note = [&](const std::string& s) { calls += (calls.empty() ? "" : " ") + s; };
    map_scene::ViewSteps steps;
    steps.submit = [&](uint32_t v) {
      note("s" + std::to_string(v));
      // Compared by address, so the case's flag affects the primary and nothing else.
      return c.views[v] == &primary ? c.primaryDrawn : true;
    };
    steps.flushMarkers = [&](uint32_t v) { note("m" + std::to_string(v)); };
    steps.shareBatches = [&](uint32_t p, uint32_t v) { note("b" + std::to_string(p) + ">" + std::to_string(v)); };
    steps.submitNodes = [&](uint32_t v) { note("n" + std::to_string(v)); };
    map_scene::UpdateViews(c.views, steps);
    EXPECT_EQ(calls, c.expected);
  }
  // The view submission: the enable bit, and in pass-only mode the pass bit.
  EXPECT_FALSE(map_scene::TakesView(8, false));
  // Bit 1 enables the view and bit 8 is the pass bit. In pass-only mode 1 alone is refused, while
  // 9, which is 8 + 1, has both.
  EXPECT_TRUE(map_scene::TakesView(1, false));
  EXPECT_FALSE(map_scene::TakesView(1, true));
  EXPECT_TRUE(map_scene::TakesView(9, true));
}

TEST(MapSceneGrid, TheStepFollowsTheCameraDistanceAndTheGridIsCentredOnTheRoundedFocus) {
  struct Case {
    float distance;
    float step;
  };
  // The distances lie on the limits: 6000 itself still takes the step of 100 and a little more
  // takes 1000; 600 and 60 likewise belong to the finer step.
  for (const Case& c : {Case{6000.5f, 1000.0f}, Case{6000.0f, 100.0f}, Case{600.0f, 10.0f}, Case{60.0f, 1.0f}}) {
    SCOPED_TRACE(c.distance);
    std::vector<map_scene::GridSegment> grid;
    map_scene::BuildGrid(FromOrigin(1234.0f, 5.0f, -2760.0f), c.distance, 1.0f, &grid);
    // 99 lines in each direction, from 49 steps before the centre to 49 steps after it.
    ASSERT_EQ(grid.size(), 198u);
    const float s = c.step;
    // Rounds to the nearest multiple of the step, with floor so that negative values work too. At
    // step 100, 1234 becomes 1200, and -2760 becomes -27.6 + 0.5 = -27.1, floored to -28, so
    // -2800.
    const float cx = std::floor(1234.0f / s + 0.5f) * s;
    const float cz = std::floor(-2760.0f / s + 0.5f) * s;
    // The first line parallel to z, 49 steps left of the centre; the middle
    // one on the centre; the first parallel to x.
    EXPECT_FLOAT_EQ(grid[0].start.x(), kOrigin.x() + cx - 49.0f * s);
    EXPECT_FLOAT_EQ(grid[0].start.z(), kOrigin.z() + cz - 50.0f * s);
    EXPECT_FLOAT_EQ(grid[0].end.z(), kOrigin.z() + cz + 50.0f * s);
    EXPECT_FLOAT_EQ(grid[49].start.x(), kOrigin.x() + cx);
    EXPECT_FLOAT_EQ(grid[49].start.y(), kOrigin.y() + 5.0f) << "at the focus's height";
    // Index 99 is where the second direction starts, so the order of the two halves matters to
    // these checks.
    EXPECT_FLOAT_EQ(grid[99].start.z(), kOrigin.z() + cz - 49.0f * s);
    EXPECT_FLOAT_EQ(grid[99].start.x(), kOrigin.x() + cx - 50.0f * s);
    EXPECT_FLOAT_EQ(grid[197].end.x(), kOrigin.x() + cx + 50.0f * s);
    EXPECT_FLOAT_EQ(grid[1].start.x() - grid[0].start.x(), s);
  }
  // Widths within the cap: the line 1000 light years from the origin at
  // step 100 is 125 times the base.
  std::vector<map_scene::GridSegment> grid;
  map_scene::BuildGrid(FromOrigin(1000.0f, 0.0f, 0.0f), 5000.0f, 2.0f, &grid);
  EXPECT_FLOAT_EQ(grid[49].width, 250.0f);
  EXPECT_FLOAT_EQ(grid[50].width, 2.0f * 25.0f) << "1100";
}

TEST(MapSceneGrid, LineWidthsGrowFiveFoldPerPowerOfTenAndStopAtTheCap) {
  // The width depends on the largest power of ten that divides the line's offset, not on how far
  // out it is: 1000 gives 5 * 5 * 5 = 125. The sign is ignored and 10.5 counts as 10. Zero is
  // divisible by every power, and the growth stops at 625, the value for 10000. The cap wins even
  // below the base width, as 3 with a cap of 0.5 shows.
  struct Case {
    float relative, cap, width;
  };
  const Case cases[] = {
      {3.0f, 1e9f, 1.0f},       {7.9f, 1e9f, 1.0f},    {10.0f, 1e9f, 5.0f},     {10.5f, 1e9f, 5.0f},
      {-20.0f, 1e9f, 5.0f},     {100.0f, 1e9f, 25.0f}, {1000.0f, 1e9f, 125.0f}, {-2000.0f, 1e9f, 125.0f},
      {10000.0f, 1e9f, 625.0f}, {0.0f, 1e9f, 625.0f},  {1000.0f, 50.0f, 50.0f}, {3.0f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(map_scene::GridLineWidth(c.relative, 1.0f, c.cap), c.width) << c.relative << " cap " << c.cap;
  }
}

TEST(MapSceneSkyObjects, ObjectsSitAHundredUnitsOutWithTheirSizeScaledByDistance) {
  const oVector4 camera(10.0f, 20.0f, 30.0f, 0.0f);
  // The object is 500 units from the camera along z and is drawn 100 units out, at 30 + 100 = 130.
  // Its size shrinks by the same ratio, 2 * 100 / 500 = 0.4, so it looks as large as it would at
  // its true place.
  const map_scene::SkyObjectPlacement far = map_scene::PlaceSkyObject(oVector4(10, 20, 530, 0), 2.0f, camera);
  EXPECT_FLOAT_EQ(far.position.z(), 130.0f);
  EXPECT_FLOAT_EQ(far.position.x(), 10.0f);
  EXPECT_FLOAT_EQ(far.distance, 500.0f);
  EXPECT_FLOAT_EQ(far.size, 0.4f);
  // An object at the camera has no direction, and dividing by its zero length would give no usable
  // number; the fixed direction +z is taken instead.
  const map_scene::SkyObjectPlacement here = map_scene::PlaceSkyObject(camera, 1.0f, camera);
  EXPECT_EQ(here.direction.z(), 1.0f) << "a direction that cannot be normalised";

  const ViewPassRecord plain{0}, primary{1}, companion{2};
  struct Case {
    uint32_t flags;
    const ViewPassRecord* record;
    uint32_t slot;
  };
  // The pass bit 8 decides first and gives slot 1 whatever the record is. Otherwise plain and
  // primary views share slot 0, and a companion or a view without a record uses slot 2.
  for (const Case& c : {Case{9, &companion, 1}, Case{1, &plain, 0}, Case{1, &primary, 0}, Case{1, &companion, 2},
                        Case{1, nullptr, 2}, Case{8, nullptr, 1}}) {
    EXPECT_EQ(map_scene::SkyObjectCacheSlot(c.flags, c.record), c.slot) << c.flags;
  }
}

TEST(MapSceneOutlines, TheAlphaIsTheFacingSquaredTimesTheFadeFromTheOrigin) {
  // Ten floats for each vertex, of which the first three are the position. The stride passed below
  // has to match this, or other values would be averaged in.
  const float lines[2][10] = {{1, 2, 3, 0, 0, 0, 1, 1, 1, 1}, {3, 4, 5, 0, 0, 0, 1, 1, 1, 1}};
  const oVector4 c = map_scene::OutlineCentroid(&lines[0][0], 2, 10);
  EXPECT_EQ(c.x(), 2.0f);
  EXPECT_EQ(c.z(), 4.0f);

  // These places are meant for a camera at the origin looking along +z; the cases change the
  // camera and the focus around them.
  const oVector4 ahead = FromOrigin(0, 0, 50);      // the set, along +z from the origin
  const oVector4 aside = FromOrigin(50, 0, 0);      // seen edge-on from a camera looking along +z
  const oVector4 diagonal = FromOrigin(50, 0, 50);  // facing cos 45 degrees
  struct Case {
    const char* name;
    oVector4 centroid, camera, focus;
    float alpha;
  };
  // The fade is 1 up to 8 light years from the origin and falls evenly to 0 at 24: at 16 it is (24
  // - 16) / 16 = 0.5, at 12 it is 0.75. Facing is cut off at zero before it is squared, or a set
  // behind the camera would count as fully faced. With the camera on the focus there is no view
  // direction, and the facing counts as 1.
  const Case cases[] = {
      {"at the origin, facing", ahead, FromOrigin(0, 0, 0), FromOrigin(0, 0, 1), 1.0f},
      {"edge-on", aside, FromOrigin(0, 0, 0), FromOrigin(0, 0, 1), 0.0f},
      {"facing at 45 degrees", diagonal, FromOrigin(0, 0, 0), FromOrigin(0, 0, 1), 0.5f},
      {"behind", ahead, FromOrigin(0, 0, 0), FromOrigin(0, 0, -1), 0.0f},
      {"within 8 light years", ahead, FromOrigin(0, 0, -8), FromOrigin(0, 0, 1), 1.0f},
      {"16 light years out", ahead, FromOrigin(0, 0, -16), FromOrigin(0, 0, 1), 0.5f},
      {"the camera on the focus", aside, FromOrigin(0, 0, -12), FromOrigin(0, 0, -12), 0.75f},
      {"24 light years out", ahead, FromOrigin(0, 0, -24), FromOrigin(0, 0, 1), 0.0f},
  };
  for (const Case& k : cases) {
    // The call takes the focus before the camera, while the cases list the camera first. Swapping
    // the two would turn the view direction round.
    EXPECT_NEAR(map_scene::OutlineAlpha(k.centroid, k.focus, k.camera), k.alpha, 1e-5f) << k.name;
  }
  // The fade here is (24 - 22.4) / 16, about 0.1. The drawing test is a strict "greater than", so
  // a value on the limit is left out.
  const float edge = map_scene::OutlineAlpha(ahead, FromOrigin(0, 0, 1), FromOrigin(0, 0, -22.4f));
  EXPECT_FALSE(edge > map_scene::kOutlineDrawnAbove) << "22.4 light years out is not drawn: " << edge;
}

TEST(MapSceneMarkers, MarkersSitAtTheirCellsDistanceFromTheReferenceAndTheirOffset) {
  const SystemAddress reference = SystemAddress::Pack(100, 200, 300, 0);
  const uint16_t offset[3] = {16, 32, 0};
  const oVector4 p = map_scene::MarkerPosition(SystemAddress::Pack(102, 199, 300, 0), offset, reference);
  // The marker's cell is 2 cells along x from the reference. A cell is 320 units wide and 32 units
  // make a light year, so x is (640 + 16) / 32 = 20.5. Along y the cell is one below, which gives
  // (-320 + 32) / 32 = -9.
  EXPECT_FLOAT_EQ(p.x(), (2 * 320 + 16) / 32.0f);
  EXPECT_FLOAT_EQ(p.y(), (-320 + 32) / 32.0f);
  EXPECT_FLOAT_EQ(p.z(), 0.0f);
  EXPECT_EQ(p.w(), 0.0f);
  // A level-2 cell counts in level-0 units.
  const oVector4 o = map_scene::CellOrigin(SystemAddress::Pack(104, 200, 296, 2), reference);
  // Four cells of 10 light years make 40. Scaling the difference by the size of a level-2 cell
  // would give four times as much.
  EXPECT_FLOAT_EQ(o.x(), 40.0f);
  EXPECT_FLOAT_EQ(o.z(), -40.0f);
  struct Case {
    bool faint;
    float width;
  };
  // A faint marker has width 0 whatever else is passed. Otherwise a negative width stands for the
  // default of 3.
  for (const Case& c : {Case{true, 0.0f}, Case{false, 3.0f}}) {
    EXPECT_EQ(map_scene::MarkerWidth(c.faint, -1.0f, 7.0f), c.width);
  }
  // The last argument is an upper limit, so 5 comes out as 1.5.
  EXPECT_EQ(map_scene::MarkerWidth(false, 5.0f, 1.5f), 1.5f);
}

// The third row of the rotation matrix is the direction the billboard faces.
oVector4 Forward(oQuaternion q) {
  return oMatrix44::FromQuaternionTranslation(oRotationTranslation{q, oVector4::Zero()}).rows[2];
}

TEST(MapSceneFacing, ABillboardTurnsItsForwardTowardsTheEye) {
  const oVector4 p(1, 2, 3, 0);
  struct Case {
    const char* name;
    oQuaternion q;
    oVector4 eye;
  };
  const Case cases[] = {
      {"identity, eye along x", oQuaternion::Identity(), oVector4(11, 2, 3, 0)},
      {"a turned base, eye below", oQuaternion::FromEuler(oVector4(0.7f, -0.3f, 1.1f, 0)), oVector4(1, -8, 3, 0)},
      {"a turned base, eye behind", oQuaternion::FromEuler(oVector4(0.2f, 0.4f, 0.0f, 0)), oVector4(-3, 0, -9, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The turn is applied on top of the given rotation, so cases with a base that is already
    // turned are needed to catch a wrong order of multiplication.
    const oVector4 f = Forward(map_scene::FacingRotation(p, c.eye, c.q));
    const oVector4 d = c.eye - p;
    const float l = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
    EXPECT_NEAR(f.x(), d.x() / l, 1e-4f);
    EXPECT_NEAR(f.y(), d.y() / l, 1e-4f);
    EXPECT_NEAR(f.z(), d.z() / l, 1e-4f);
  }
  // Already facing the eye, or the eye on the billboard: unchanged.
  for (const oVector4& eye : {oVector4(1, 2, 13, 0), p}) {
    const oQuaternion q = map_scene::FacingRotation(p, eye, oQuaternion::Identity());
    EXPECT_EQ(q.w(), 1.0f);
    EXPECT_EQ(q.x(), 0.0f);
  }
}

TEST(MapSceneOrders, BatchesAndNodesGoToAViewInTheirOrder) {
  using map_scene::Batch;
  // With depth, the nebulae go in right after the sky objects, and the lines with depth come
  // before the plain lines.
  EXPECT_EQ(map_scene::ViewBatchOrder(true),
            (std::vector<uint32_t>{Batch::kSkyObjects, Batch::kNebulaeWithDepth, Batch::kStarsNear, Batch::kStarsFar,
                                   Batch::kStarsNearSchematic, Batch::kStarsFarSchematic, Batch::kBlackHoles,
                                   Batch::kSystemMarkers, Batch::kLinesWithDepth, Batch::kLines}));
  // The companion's order is not simply the same list: without depth its nebulae move to the very
  // end, and the plain lines come before those with depth.
  EXPECT_EQ(map_scene::CompanionBatchOrder(false),
            (std::vector<uint32_t>{Batch::kSkyObjects, Batch::kStarsNear, Batch::kStarsFar, Batch::kStarsNearSchematic,
                                   Batch::kStarsFarSchematic, Batch::kBlackHoles, Batch::kSystemMarkers, Batch::kLines,
                                   Batch::kLinesWithDepth, Batch::kNebulaeWithoutDepth}));

  // Items are given up through Release and not with delete, hence the custom deleter. This vector
  // owns them; the node set below holds plain pointers and must not outlive it.
  std::vector<std::unique_ptr<StarSpriteItem, void (*)(StarSpriteItem*)>> owned;
  const auto node = [&]() {
    // The items are empty because the test compares nothing but their addresses.
    owned.emplace_back(new StarSpriteItem(nullptr, FragmentMaterialHandle(), nullptr, nullptr, 1),
                       [](StarSpriteItem* i) { i->Release(); });
    return static_cast<MapRenderItem*>(owned.back().get());
  };
  map_scene::NodeSet n;
  n.first = node();
  n.second = node();
  // The second entry's flag is false, so it appears in neither expected order.
  n.list = {{node(), true}, {node(), false}};
  for (MapRenderItem*& b : n.pointBatches) b = node();
  n.depth = node();
  n.volumesA = {node()};
  n.volumesB = {node(), node()};
  n.routeOrigin = node();
  n.selected = node();
  for (MapRenderItem*& r : n.routeState) r = node();
  n.markedStar = node();
  n.extra = {node()};
  n.last = node();

  map_scene::NodeConditions all;
  all.viewMode = 1;
  all.depth = all.navigationMarkers = all.routeOriginResolved = all.selectedResolved = true;
  all.routeStates[0] = all.routeStates[1] = all.routeStates[2] = true;
  all.markedStarResolved = all.extra = all.last = true;
  // Although all three route state conditions are true, the middle node is missing here; it shows
  // up below, where its condition is the only one set.
  const std::vector<MapRenderItem*> everything = {
      n.first,           n.second,   n.list[0].node,  n.pointBatches[0], n.pointBatches[1],
      n.pointBatches[2], n.depth,    n.volumesA[0],   n.volumesB[0],     n.volumesB[1],
      n.routeOrigin,     n.selected, n.routeState[0], n.routeState[2],   n.markedStar,
      n.extra[0],        n.last};
  EXPECT_EQ(map_scene::NodeOrder(n, all), everything);

  map_scene::NodeConditions some;  // view mode 0, no depth, the origin selected
  // When the route's origin is also the selected system, its own node is dropped and the selected
  // one stands for both.
  some.navigationMarkers = some.routeOriginResolved = some.routeOriginIsSelected = some.selectedResolved = true;
  some.routeStates[1] = true;
  const std::vector<MapRenderItem*> fewer = {n.first,           n.list[0].node, n.pointBatches[0], n.pointBatches[1],
                                             n.pointBatches[2], n.volumesA[0],  n.volumesB[0],     n.volumesB[1],
                                             n.selected,        n.routeState[1]};
  EXPECT_EQ(map_scene::NodeOrder(n, some), fewer);
  map_scene::NodeConditions noMarkers = all;
  // Both markers go although their systems are still resolved, so this switch overrides the
  // separate conditions.
  noMarkers.navigationMarkers = false;
  const std::vector<MapRenderItem*> order = map_scene::NodeOrder(n, noMarkers);
  EXPECT_EQ(std::count(order.begin(), order.end(), n.selected), 0);
  EXPECT_EQ(std::count(order.begin(), order.end(), n.routeOrigin), 0);
}

// Sky objects over a started arena, their names in one block.
class MapSceneSkyObjectDrawing : public ArenaDataTest {
 protected:
  // The record stores three raw words after the position: the size as the bits of its float comes
  // first and the reference to the name comes last, with 0 for no name.
  SkyboxMapPosition Object(float x, float size, uint32_t name) {
    return SkyboxMapPosition{x, 0.0f, 0.0f, {Bits(size), 7u, name}};
  }
};

TEST_F(MapSceneSkyObjectDrawing, OnlyObjectsNamedInTheTableAreDrawnWithTheirColourAndCachedRotation) {
  const std::vector<SkyboxMapPosition> objects = {
      Object(200.0f, 4.0f, Text("Androm")),
      Object(300.0f, 1.0f, Text("")),
      Object(400.0f, 1.0f, 0),
      Object(500.0f, 1.0f, Text("Nowhere")),
      Object(-100.0f, 2.0f, Text("LMC")),
      Object(600.0f, 1.0f, 0x7FFFFFF0u),  // beyond the arena
  };
  const auto indexOf = [](const char* name) { return map_renderer::ExternalGalaxyIndex(name); };
  // Each entry holds two colour bytes, the high one first, and the last two bytes are the same for
  // every object. Index 2 has 0x0506 and so gives 5, 6, 9, 8.
  const uint16_t entries[3] = {0x0102, 0x0304, 0x0506};
  const map_scene::SkyObjectColours colours{entries, 3, {9, 8}};
  map_renderer::SkyObjectOrientations cache;
  struct Case {
    const char* what;
    uint32_t slot;
    bool cached;
  };
  // Without a slot there is nowhere to keep rotations and the billboards stay at the identity.
  // Slot 0 runs last because the check after the loop reads what it left there.
  const Case cases[] = {{"no cache", map_renderer::SkyObjectOrientations::kNoSlot, false}, {"slot 0", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<map_scene::SkyObjectBillboard> drawn;
    const oMatrix44 camera = oMatrix44::Identity();
    map_scene::DrawSkyObjects(objects.data(), objects.data() + objects.size(), camera, c.slot, indexOf, colours, &cache,
                              &drawn);
    ASSERT_EQ(drawn.size(), 2u) << "an empty, missing, unknown or unreadable name is never drawn";
    // The index is the object's place in the table of names, not in the list above: the first
    // object has index 2 and the fifth has index 0.
    EXPECT_EQ(drawn[0].index, 2);
    EXPECT_EQ(drawn[0].position.x(), 100.0f);
    // The camera is at the origin and the object 200 units away, so the size of 4 is halved to 2.
    // The second drawn object is already 100 units out and keeps its place.
    EXPECT_FLOAT_EQ(drawn[0].size, 4.0f * 100.0f / 200.0f);
    const uint8_t andromeda[4] = {5, 6, 9, 8};
    EXPECT_TRUE(std::equal(andromeda, andromeda + 4, drawn[0].colour));
    EXPECT_EQ(drawn[1].index, 0);
    EXPECT_EQ(drawn[1].position.x(), -100.0f);
    const uint8_t lmc[4] = {1, 2, 9, 8};
    EXPECT_TRUE(std::equal(lmc, lmc + 4, drawn[1].colour));
    EXPECT_EQ(cache.CurrentSlot(), map_renderer::SkyObjectOrientations::kNoSlot) << "the slot is let go";
    for (const map_scene::SkyObjectBillboard& b : drawn) {
      const oMatrix44 m = oMatrix44::FromQuaternionTranslation({b.rotation, oVector4::Zero()});
      if (c.cached) {
        // Turned so that its forward row looks from the billboard to the eye.
        const oVector4 toEye = Normalise3(camera.translation - b.position);
        // Both vectors have length one, so a dot product of 1 means that they point the same way.
        EXPECT_NEAR(Dot3f(m.rows[2], toEye), 1.0f, 1e-5f);
      } else {
        EXPECT_EQ(b.rotation.w(), 1.0f) << "the identity";
      }
    }
  }
  // The turned rotations are kept in the slot for the next frame.
  cache.Prepare(0, oMatrix44::Identity(), 6);
  const oMatrix44 kept = oMatrix44::FromQuaternionTranslation({cache.Current()[0], oVector4::Zero()});
  // Entry 0 belongs to the first object in the list, at +x, which looks back along -x. Were the
  // rotations kept by table index, entry 0 would be the object at -x and the result +1.
  EXPECT_NEAR(kept.rows[2].x(), -1.0f, 1e-5f);
}

// The instanced model batch as the marker lists reach it.
class BatchLog final : public omInstancedModelBatch {
 public:
  void Bind(const void* view, int32_t index) override {
    log += "bind " + std::to_string(index) + (view == kView ? " view; " : " other; ");
  }
  void Begin(const void* table, uint32_t lod) override {
    // The table address is a small number made into a pointer. It is printed and compared but must
    // never be read through.
    log += "begin " + std::to_string(reinterpret_cast<uintptr_t>(table)) + " " + std::to_string(lod) + "; ";
  }
  void AddInstance(const void* record, uint32_t bytes) override {
    float x;
    // Copied bytewise because the record is untyped and its alignment is not known here. The first
    // float is the entry's x, which the lists use as a number to recognise each entry by.
    std::memcpy(&x, record, sizeof(x));
    log += "add " + std::to_string(static_cast<int>(x)) + "/" + std::to_string(bytes) + "; ";
  }
  void End() override { log += "end; "; }
  // Just the address matters: it gives the tests one view pointer they can recognise.
  static inline const int kViewObject = 0;
  static constexpr const void* kView = &kViewObject;
  std::string log;
};

class Lods final : public omModelLods {
 public:
  explicit Lods(uintptr_t table) : table_(table) {}
  uint32_t LodCount() const override { return 1; }
  float LodSwitchDistance(uint32_t) const override { return 0.0f; }
  bool HasRenderData() const override { return true; }
  const void* LodTable() const override { return reinterpret_cast<const void*>(table_); }

 private:
  uintptr_t table_;
};

// A point of the Milky Way's sets or the massive stars keeps every value in
// its record's lane: the place, both radii and the blend width, the angle
// (its fourth lane apart), the size, the alpha on white and the four colour
// indices, the first in the low byte.
TEST(MapScenePoints, APointsRecordKeepsItsPlaceRadiiAngleSizeAlphaAndColourIndices) {
  // Zeroed first, then filled with different values for nearly every field, so a value that lands
  // in the wrong lane shows up. They are exact in binary, which allows plain equality.
  milky_way::LayerPoint point{};
  point.position[0] = 100.5f;
  point.position[1] = 40960.25f;
  point.position[2] = -7.0f;
  point.alpha = 0.375f;
  point.angle[0] = point.angle[1] = point.angle[2] = 1.25f;
  point.angle[3] = 1.0f;
  point.radius[0] = 12500.0f;
  point.radius[1] = 200.0f;
  point.blendWidth = 26600.0f;
  point.size = 992.0f;
  point.colour[0] = 3;
  point.colour[1] = 4;
  point.colour[2] = 5;
  point.colour[3] = 6;
  const BillboardInstance r = map_scene::PointRecord(point);
  EXPECT_EQ(r.position0[0], 100.5f);
  EXPECT_EQ(r.position0[1], 40960.25f);
  EXPECT_EQ(r.position0[2], -7.0f);
  EXPECT_EQ(r.position1[0], 12500.0f);
  EXPECT_EQ(r.position1[1], 200.0f);
  EXPECT_EQ(r.position1[2], 26600.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.position2[k], 1.25f) << k;
  EXPECT_EQ(r.texcoord6[0], 1.0f) << "level 0's fourth angle lane";
  // The size is stored packed as a half float, so the expected value goes through the same
  // packing.
  EXPECT_EQ(r.texcoord3[0], PackClampedHalf(992.0f));
  EXPECT_EQ(r.position4[0], 1.0f);
  EXPECT_EQ(r.position4[3], 0.375f);
  uint32_t indices = 0;
  // The four indices share one lane as raw bytes. They have to be copied out, since reading the
  // lane as a number and converting it would change the bits.
  std::memcpy(&indices, &r.texcoord5[0], sizeof indices);
  EXPECT_EQ(indices, 0x06050403u);
}

TEST(MapSceneMarkerLists, EveryNonEmptyListWithAModelGoesToTheBatchInListOrder) {
  // Lists and models are matched by position. The middle list stays empty, so model 22 must not
  // appear in the log: no bind or begin is sent for a list without entries.
  std::vector<star_field::MarkerEntry> lists[3];
  lists[0] = {{{1.0f, 0.0f, 0.0f}, {0, 0, 0, 32767}}, {{2.0f, 0.0f, 0.0f}, {0, 0, 0, 32767}}};
  lists[2] = {{{3.0f, 0.0f, 0.0f}, {0, 0, 0, 32767}}};
  const Lods plane(11), listed(22), jump(33);
  struct Case {
    const char* what;
    const omModelLods* models[3];
    const char* log;
  };
  // Each list gets its own bind, begin and end. The 20 after the slash is the size of an entry in
  // bytes. With the third model missing its list is passed over, although it has an entry, and the
  // first list is not affected.
  const Case cases[] = {
      {"all models",
       {&plane, &listed, &jump},
       "bind -1 view; begin 11 0; add 1/20; add 2/20; end; bind -1 view; begin 33 0; add 3/20; end; "},
      {"the jump-range mark's model missing",
       {&plane, &listed, nullptr},
       "bind -1 view; begin 11 0; add 1/20; add 2/20; end; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchLog batch;
    map_scene::FlushMarkerLists(lists, c.models, &batch, BatchLog::kView);
    EXPECT_EQ(batch.log, c.log);
  }
  const omModelLods* const models[3] = {&plane, &listed, &jump};
  // Passes when the call returns without using the null batch, although there are entries and
  // models to send.
  map_scene::FlushMarkerLists(lists, models, nullptr, BatchLog::kView);  // no batch: nothing
}

}  // namespace
}  // namespace map_scene_submission_test
