/*
 * Checks how display sources are gathered into one view's record and how that record becomes an
 * ordered series of draws. A source gets a batch holding its textures, Gather appends its
 * instances to the record's lists, and DrawRadarView reads the record and calls the sink. Textures
 * have to be set on the batch before Gather, since they decide the groups. BeginFrame empties the
 * lists but keeps the batches, which last until RemoveSource.
 */
#include "game/radar/radar_view_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the draws and unbinds of one view, in order.
class RecordingSink : public RadarDrawSink {
 public:
  // The effect name and count go into one string, so a single list shows draws and unbinds in
  // their true order, while the other list keeps the full details for checks by draw index.
  void Draw(const RadarStepDraw& draw) override {
    draws.push_back(draw);
    calls.push_back(std::string(RadarStepShapeOf(draw.step).effect) + " " + std::to_string(draw.count));
  }
  void UnbindIndexBuffer() override { calls.push_back("unbind index"); }
  void UnbindAll() override { calls.push_back("unbind all"); }

  std::vector<RadarStepDraw> draws;
  std::vector<std::string> calls;
};

RecordingSink DrawView(const RadarViewRecord& record, const RadarEffectDefaults& defaults = {}) {
  RecordingSink sink;
  DrawRadarView(record, defaults, oMatrix44::Identity(), RadarViewCamera{}, sink);
  return sink;
}

// Builds distinct non-null pointers from small numbers above zero. They serve for comparison and
// must not be dereferenced, as no texture exists there.
o3dTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<o3dTexture*>(n * 16); }

TEST(RadarViewRecord, EmptyViewDrawsOnlyThePlayerAndRangeSteps) {
  RadarViewRecord record;
  // The player and range steps are issued even with a count of 0, while the other steps are
  // skipped when they have nothing to show.
  const RecordingSink sink = DrawView(record);
  EXPECT_EQ(sink.calls,
            (std::vector<std::string>{"PlayerEffect 0", "RangeIndicatorEffect 0", "unbind index", "unbind all"}));
}

TEST(RadarViewRecord, FullSourceDrawsTheFourteenStepsInOrder) {
  RadarDisplaySource source;
  source.sizeScale = 0.5f;
  source.luminanceFactor = 0.5f;
  source.brightness = 0.5f;
  source.ecmAlpha = 0.3f;
  source.ecmRange = 0.2f;
  // One entry of every kind.
  RadarDisplayEntry entry = RadarEntryTemplate();
  entry.symbolKind = 0;
  entry.stalkKind = 0;
  entry.silhouette = 0;
  entry.overlayKind = 0;
  entry.sphereFlagA = true;
  entry.sphereColour = PackRadarColour(1.0f, 0.0f, 0.0f);
  entry.position[0] = 0.2f;
  entry.position[1] = 0.5f;
  source.AddEntry(entry);
  for (int kind = 1; kind < 4; ++kind) {
    RadarDisplayEntry symbol = RadarEntryTemplate();
    symbol.symbolKind = kind;
    source.AddEntry(symbol);
  }
  RadarDisplayEntry thin = RadarEntryTemplate();
  thin.stalkKind = 1;
  source.AddEntry(thin);
  for (int kind : {1, 5}) {  // an asteroid tile and a supercruise icon
    RadarDisplayEntry overlay = RadarEntryTemplate();
    overlay.overlayKind = kind;
    source.AddEntry(overlay);
  }

  RadarViewRecord record;
  record.BeginFrame();
  record.Gather(source);
  RadarEffectDefaults defaults;
  defaults.brightness = 2.0f;
  const RecordingSink sink = DrawView(record, defaults);

  std::vector<std::string> steps;
  // Cutting at the first space drops the count, and also turns both "unbind index" and "unbind
  // all" into plain "unbind".
  for (const std::string& call : sink.calls) steps.push_back(call.substr(0, call.find(' ')));
  EXPECT_EQ(steps, (std::vector<std::string>{"PlaneEffect", "SilhouetteEffect", "StalkEffect", "ThinDashedStalkEffect",
                                             "RadarSymbolEffect", "RadarSymbolEffect", "RadarSymbolEffect",
                                             "RadarSymbolEffect", "SphereEffect", "unbind", "PlayerEffect",
                                             "RangeIndicatorEffect", "unbind", "BracketOverlayEffect",
                                             "AsteroidOverlayEffect", "SupercruiseOverlayEffect", "unbind"}))
      << ::testing::PrintToString(sink.calls);

  // The plane: two instances, grid lines (flag clear), the view's ECM and
  // the sphere at (x, 0.6 y, z); luminance 8 x (0.5 x 0.5) x 2.
  const RadarStepDraw& plane = sink.draws[0];
  EXPECT_EQ(plane.count, 2u);
  EXPECT_EQ(plane.stride, 68u);
  EXPECT_EQ(plane.gridOrRadialLines, 1.0f);
  EXPECT_EQ(plane.ecmAlpha, 0.3f);
  EXPECT_EQ(plane.ecmRange, 0.2f);
  // The expected height comes from the gathered sphere instance, so this covers the 0.6 factor
  // alone and not how Gather placed the instance.
  EXPECT_NEAR(plane.sphere.location.y(), 0.6f * record.sphereGroups[0].instances[0].texcoord3[1], 1e-6f);
  EXPECT_EQ(plane.sphere.radius, 0.5f);
  EXPECT_EQ(plane.sphere.colour.x(), 1.0f);
  EXPECT_FLOAT_EQ(plane.constants.luminance, 4.0f);
  // Nine draws come before the first unbind, so the sphere is draw 8; the last of the fourteen is
  // the supercruise overlay.
  const RadarStepDraw& sphere = sink.draws[8];
  EXPECT_TRUE(sphere.indexed);
  EXPECT_EQ(sphere.stride, 48u);
  // The last overlay uses a factor of 1.25 where the plane uses 8: 1.25 * 0.25 * 2 = 0.625.
  EXPECT_FLOAT_EQ(sink.draws.back().constants.luminance, 1.25f * 0.25f * 2.0f);
}

TEST(RadarViewRecord, PlaneGroupsByTexturesAndGridFlag) {
  struct Case {
    const char* what;
    int32_t gridB;
    uintptr_t diffuseB;
    std::vector<uint32_t> groupSizes;
  } cases[] = {
      {"same textures and flag", 0, 1, {4}},
      {"radial lines", 1, 1, {2, 2}},
      {"other texture", 0, 2, {2, 2}},
  };
  for (const Case& t : cases) {
    RadarDisplaySource a, b;
    b.gridOrRadial = t.gridB;
    RadarViewRecord record;
    // AddSource returns the source's batch, and the texture is set at once because Gather groups
    // by it. The BeginFrame that follows leaves the batch in place.
    record.AddSource(a).textures[0] = FakeTexture(1);
    record.AddSource(b).textures[0] = FakeTexture(t.diffuseB);
    record.BeginFrame();
    record.Gather(a);
    record.Gather(b);
    std::vector<uint32_t> sizes;
    // A source adds two plane instances, so two alike sources share a group of 4 and unlike ones
    // make two groups of 2.
    for (const RadarPlaneGroup& group : record.planeGroups) sizes.push_back(group.instances.size());
    EXPECT_EQ(sizes, t.groupSizes) << t.what;
    const RecordingSink sink = DrawView(record);
    EXPECT_EQ(sink.draws[0].textures[0], FakeTexture(1)) << t.what;
    // With a single group, draw 1 is already the player step, so a second plane is looked at just
    // when there are two groups. The flag is inverted on its way to the draw: 0 gives 1.0 and 1
    // gives 0.0.
    if (t.groupSizes.size() == 2) {
      EXPECT_EQ(sink.draws[1].gridOrRadialLines, t.gridB == 0 ? 1.0f : 0.0f) << t.what;
      EXPECT_EQ(sink.draws[1].textures[0], FakeTexture(t.diffuseB)) << t.what;
    }
    // One player mark and range indicator per source.
    EXPECT_EQ(record.players.size(), 2u);
    EXPECT_EQ(record.rangeIndicators.size(), 2u);
  }
}

TEST(RadarViewRecord, SourcesComeAndGo) {
  RadarDisplaySource a, b;
  RadarDisplayEntry cube = RadarEntryTemplate();
  cube.symbolKind = 0;
  a.AddEntry(cube);
  a.sizeScale = 0.25f;
  b.sizeScale = 0.75f;
  oVector4 rows[4] = {oVector4(1.0f, 0.0f, 0.0f, 9.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                      oVector4(0.0f, 0.0f, 1.0f, 0.0f), oVector4(1.0f, 2.0f, 3.0f, 1.0f)};
  b.SetTransform(rows);
  rows[3] = oVector4(4.0f, 5.0f, 6.0f, 1.0f);
  b.SetAlternateTransform(rows);

  // A source met for the first time gets its batch in that submit and is
  // drawn in the same frame; the last source gathered sets the values.
  RadarViewRecord record;
  EXPECT_EQ(record.BatchOf(a), nullptr);
  record.BeginFrame();
  record.Gather(a);
  record.Gather(b);
  EXPECT_NE(record.BatchOf(a), nullptr);
  EXPECT_EQ(record.symbols[0].size(), 1u);
  // Source b was gathered last, so its 0.75 replaces the 0.25 of a; swapping the two Gather calls
  // would change this.
  EXPECT_EQ(record.values.sizeScale, 0.75f);
  // The alternate transform was written last; row 0's fourth float is
  // cleared.
  EXPECT_EQ(record.values.worldMatrix.translation.x(), 4.0f);
  EXPECT_EQ(record.values.worldMatrix.rows[0].w(), 0.0f);

  // Begin-frame empties the lists; a detached source's content is gone
  // the next frame while the other's stays.
  record.BeginFrame();
  EXPECT_TRUE(record.planeGroups.empty());
  EXPECT_TRUE(record.symbols[0].empty());
  EXPECT_TRUE(record.players.empty());
  record.RemoveSource(a);
  EXPECT_EQ(record.BatchOf(a), nullptr);
  EXPECT_NE(record.BatchOf(b), nullptr);
  record.Gather(b);
  EXPECT_TRUE(record.symbols[0].empty());
  EXPECT_EQ(record.planeGroups.size(), 1u);
  EXPECT_EQ(record.planeGroups[0].instances.size(), 2u);
}

TEST(RadarViewRecord, SphereGroupsAndThePlaneWithoutSphere) {
  RadarDisplaySource a, b;
  RadarDisplayEntry sphere = RadarEntryTemplate();
  sphere.sphereFlagB = true;
  a.AddEntry(sphere);
  b.AddEntry(sphere);
  RadarViewRecord record;
  record.AddSource(a).textures[2] = FakeTexture(3);
  record.AddSource(b).textures[2] = FakeTexture(4);
  // No BeginFrame is needed here, as a new record starts with empty lists.
  record.Gather(a);
  record.Gather(b);
  // Two sphere textures: two indexed draws, each followed by an unbind.
  const RecordingSink sink = DrawView(record);
  std::vector<std::string> spheres;
  for (size_t i = 0; i < sink.calls.size(); ++i) {
    // Reading the next call stays in range as long as a view closes with "unbind all", so that a
    // sphere draw is not the last call.
    if (sink.calls[i].rfind("SphereEffect", 0) == 0) spheres.push_back(sink.calls[i] + " / " + sink.calls[i + 1]);
  }
  EXPECT_EQ(spheres, (std::vector<std::string>{"SphereEffect 1 / unbind index", "SphereEffect 1 / unbind index"}));

  // Without a sphere the plane gets zero location, radius and colour.
  RadarDisplaySource plain;
  RadarViewRecord empty;
  empty.Gather(plain);
  const RecordingSink planeOnly = DrawView(empty);
  ASSERT_FALSE(planeOnly.draws.empty());
  EXPECT_EQ(planeOnly.draws[0].sphere.radius, 0.0f);
  EXPECT_EQ(Length3f(planeOnly.draws[0].sphere.location), 0.0f);
  EXPECT_EQ(Length3f(planeOnly.draws[0].sphere.colour), 0.0f);
}

TEST(RadarViewRecord, PassMask) {
  RadarViewRecord record;
  EXPECT_EQ(RadarViewPassMask(record, true, 3), 0u);  // nothing gathered
  RadarDisplaySource source;
  // One plain source is enough for the view to count as filled, and it stays gathered for the
  // cases below.
  record.Gather(source);
  struct Case {
    bool inUse;
    uint32_t index, mask;
  } cases[] = {{true, 0, 1u}, {true, 3, 8u}, {true, 31, 0x80000000u}, {true, 32, 0u}, {true, 200, 0u}, {false, 3, 0u}};
  // The mask is a single bit at the pass index: 3 gives 8 and 31 gives the top bit. Indices from
  // 32 up have to give 0 by an explicit check, since shifting a 32-bit value that far is undefined
  // in C++.
  for (const Case& t : cases) EXPECT_EQ(RadarViewPassMask(record, t.inUse, t.index), t.mask) << t.index;
}

}  // namespace
