#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodyrender/star_arcs.h"
#include "galaxy/bodyrender/star_visual.h"

namespace star_arcs_test {

StarAppearanceRecord NumberedRecord() {
  StarAppearanceRecord record;
  for (uint32_t i = 0; i < StarAppearanceRecord::kWords; ++i) record.SetFloat(i, static_cast<float>(i) / 100.0f);
  return record;
}

float Length(const oVector4& v) { return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z()); }

void ExpectNear(const oVector4& a, const oVector4& b, float tolerance) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
}

StarVisualSetup VisualSetup(double radius, double starRadius) {
  StarVisualSetup setup;
  setup.radius[0] = radius;
  setup.starRadius = starRadius;
  return setup;
}

void AddAnchor(StarVisual& visual, float x, float y, float z) {
  StarArcAnchor anchor;
  anchor.position = oVector4(x, y, z, 0.0f);
  visual.arcAnchors.push_back(anchor);
}

StarArcSettings EveryPairJoins(float chordMaximum) {
  StarArcSettings k;
  k.enabled = 1;
  k.chordMinimum = 0.0f;
  k.chordMaximum = chordMaximum;
  k.pairChance = 1.0f;
  k.heightMinimum = 0.2f;
  k.heightMaximum = 0.4f;
  k.peakSpread = 0.1f;
  k.valueMinimum = 3.0f;
  k.valueMaximum = 4.0f;
  k.sizeFactor = 2.0f;
  k.colour[0] = 11, k.colour[1] = 22, k.colour[2] = 33, k.colour[3] = 44;
  return k;
}

bool SameFeet(const StarArc& a, const StarArc& b) {
  return a.start.x() == b.start.x() && a.start.y() == b.start.y() && a.start.z() == b.start.z() &&
         a.end.x() == b.end.x() && a.end.y() == b.end.y() && a.end.z() == b.end.z();
}

// The arcs grouped by the pair of feet they join, in the order built.
std::vector<std::vector<const StarArc*>> Bundles(const std::vector<StarArc>& arcs) {
  std::vector<std::vector<const StarArc*>> bundles;
  for (const StarArc& arc : arcs) {
    if (bundles.empty() || !SameFeet(*bundles.back().front(), arc)) bundles.emplace_back();
    bundles.back().push_back(&arc);
  }
  return bundles;
}

// Records the trails the star makes and what it writes into them.
class RecordingTrails final : public IStarTrails {
 public:
  struct Trail {
    StarTrailEffectRef* effect;
    float offset, scale;
    std::vector<oVector4> points;
    StarTrailValues values;
    uint32_t writes = 0;
  };
  ~RecordingTrails() {
    for (Trail* t : trails) delete t;
  }
  StarTrailEffectRef* CreateEffect(const char* name, uint32_t group) override {
    effectNames.push_back(name);
    groups.push_back(group);
    ++liveEffects;
    return reinterpret_cast<StarTrailEffectRef*>(&tokens[effectNames.size() % 8]);
  }
  void SetEffectValues(StarTrailEffectRef*, const StarTrailEffectValues& v) override { effect = v; }
  void DestroyEffect(StarTrailEffectRef*) override { --liveEffects; }
  StarTrailHandle* AddTrail(StarTrailEffectRef* e, float offset, float scale) override {
    trails.push_back(new Trail{e, offset, scale, {}, {}, 0});
    return reinterpret_cast<StarTrailHandle*>(trails.back());
  }
  void InitialiseTrail(StarTrailHandle* handle, const oVector4 points[5]) override {
    Of(handle)->points.assign(points, points + 5);
  }
  void SetTrailValues(StarTrailHandle* handle, const StarTrailValues& values) override {
    Of(handle)->values = values;
    ++Of(handle)->writes;
  }
  void RemoveTrail(StarTrailHandle* handle) override {
    Trail* t = Of(handle);
    trails.erase(std::find(trails.begin(), trails.end(), t));
    delete t;
    ++removed;
  }
  static Trail* Of(StarTrailHandle* handle) { return reinterpret_cast<Trail*>(handle); }

  char tokens[8] = {};
  std::vector<std::string> effectNames;
  std::vector<uint32_t> groups;
  int liveEffects = 0;
  StarTrailEffectValues effect;
  std::vector<Trail*> trails;
  uint32_t removed = 0;
};

// Makes flare items and keeps a use of each.
class RecordingFlareModels final : public IFlareModelFactory {
 public:
  ~RecordingFlareModels() {
    for (StarFlareItem* item : made) item->Release();
  }
  StarFlareItem* CreateFlareItem(uint32_t modelIndex) override {
    auto* item = new StarFlareItem;
    item->modelIndex = modelIndex;
    item->AddRef();
    made.push_back(item);
    return item;
  }
  std::vector<StarFlareItem*> made;
};

// Gives hotspot flares and keeps them.
class CountingFlares final : public ILensFlares {
 public:
  ~CountingFlares() {
    for (HotspotFlareRef* f : made) f->Release();
  }
  HotspotFlareRef* AcquireFlare(const char*, float, float, float, float) override {
    auto* flare = new HotspotFlareRef;
    flare->AddRef();
    made.push_back(flare);
    return flare;
  }
  void UpdateFlare(HotspotFlareRef*, const oVector4&, const oVector4&, const LensFlareParameters&) override {}
  std::vector<HotspotFlareRef*> made;
};

// Which pairs of anchors join: strictly inside the chord bounds (so a
// point never joins its twin, whatever the minimum), with the pair chance;
// every joined anchor is marked, and arcs are made only when the class
// enables them.
TEST(StarArcsTest, PairsJoinStrictlyInsideTheChordBoundsAndOnlyEnabledClassesMakeArcs) {
  const struct {
    const char* what;
    std::vector<oVector4> anchors;
    float chordMinimum, chordMaximum, pairChance;
    uint8_t enabled;
    std::vector<uint8_t> used;
    size_t bundles;
  } cases[] = {
      {"a right angle apart", {oVector4(1, 0, 0), oVector4(0, 2, 0)}, 0.0f, 1.5f, 1.0f, 1, {1, 1}, 1},
      {"beyond the maximum", {oVector4(1, 0, 0), oVector4(0, 2, 0)}, 0.0f, 1.4f, 1.0f, 1, {0, 0}, 0},
      {"at the minimum", {oVector4(1, 0, 0), oVector4(0, 2, 0)}, std::sqrt(2.0f), 1.5f, 1.0f, 1, {0, 0}, 0},
      {"twin points, minimum 0", {oVector4(0, 0, 1), oVector4(0, 0, 3)}, 0.0f, 1.5f, 1.0f, 1, {0, 0}, 0},
      {"no chance", {oVector4(1, 0, 0), oVector4(0, 1, 0)}, 0.0f, 1.5f, 0.0f, 1, {0, 0}, 0},
      {"arcs disabled", {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(-1, 0, 0)}, 0.0f, 1.5f, 1.0f, 0, {1, 1, 1}, 0},
      {"a zero anchor counts as (0, 0, 1)", {oVector4(0, 0, 0), oVector4(1, 0, 0)}, 0.0f, 1.5f, 1.0f, 1, {1, 1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StarVisual visual(NumberedRecord(), VisualSetup(10.0, 10.0), nullptr);
    for (const oVector4& a : c.anchors) AddAnchor(visual, a.x(), a.y(), a.z());
    visual.arcSettings = EveryPairJoins(c.chordMaximum);
    visual.arcSettings.chordMinimum = c.chordMinimum;
    visual.arcSettings.pairChance = c.pairChance;
    visual.arcSettings.enabled = c.enabled;
    visual.BuildArcs();
    for (size_t i = 0; i < c.used.size(); ++i) EXPECT_EQ(visual.arcAnchors[i].used, c.used[i]) << i;
    EXPECT_EQ(Bundles(visual.Arcs()).size(), c.bundles);
    EXPECT_EQ(visual.arcNode.vertices.size(), c.bundles == 0 ? 0u : 2u);
  }
}

// Three anchors a right angle apart give three bundles; each bundle is one
// arc or 2k + 1 side by side (k from 2 to 5) sharing its feet and life;
// the shape points rise above the unit sphere by the height profile; the
// feet shared by two bundles give one vertex each, framed on their
// direction at the star's radius.
TEST(StarArcsTest, BundlesShareTheirFeetAndLifeAndEachDistinctFootGetsOneVertex) {
  StarVisual visual(NumberedRecord(), VisualSetup(10.0, 5.0), nullptr);
  AddAnchor(visual, 2, 0, 0);
  AddAnchor(visual, 0, 3, 0);
  AddAnchor(visual, 0, 0, 4);
  visual.arcSettings = EveryPairJoins(1.5f);
  size_t largest = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    visual.BuildArcs();
    const auto bundles = Bundles(visual.Arcs());
    ASSERT_EQ(bundles.size(), 3u);
    for (const auto& bundle : bundles) {
      const size_t n = bundle.size();
      largest = std::max(largest, n);
      EXPECT_TRUE(n == 1 || (n % 2 == 1 && n >= 5 && n <= 11)) << n;
      const StarArc& first = *bundle.front();
      const float life = first.initialLife.x();
      EXPECT_GE(life, 10000.0f);
      EXPECT_LT(life, 50000.0f);
      EXPECT_GE(first.life.x(), 0.0f);
      EXPECT_LT(first.life.x(), life);
      EXPECT_NEAR(Length(first.start), 1.0f, 1e-6f);
      EXPECT_NEAR(Length(first.end), 1.0f, 1e-6f);
      // The middle arc rises over a point of the feet's great circle
      // between them.
      const oVector4 x = first.shape[0];
      const oVector4 normal(first.start.y() * first.end.z() - first.start.z() * first.end.y(),
                            first.start.z() * first.end.x() - first.start.x() * first.end.z(),
                            first.start.x() * first.end.y() - first.start.y() * first.end.x());
      EXPECT_NEAR(x.x() * normal.x() + x.y() * normal.y() + x.z() * normal.z(), 0.0f, 1e-5f);
      EXPECT_GT(x.x() * first.start.x() + x.y() * first.start.y() + x.z() * first.start.z(), 0.5f);
      EXPECT_GT(x.x() * first.end.x() + x.y() * first.end.y() + x.z() * first.end.z(), 0.5f);
      for (const StarArc* arc : bundle) {
        EXPECT_EQ(arc->initialLife.x(), life);
        EXPECT_EQ(arc->life.x(), first.life.x());
        EXPECT_EQ(arc->trail, nullptr);
        EXPECT_GE(arc->value.x(), 3.0f);
        EXPECT_LE(arc->value.x(), 4.0f);
        EXPECT_NEAR(Length(arc->shape[0]), 1.0f, 1e-6f);
        // Shape 2 = X (1 + hZ / 2), shape 3 = X (1 + hZ); h in [0.2, 0.4],
        // Z in [0.4375, 1].
        const float hz = Length(arc->shape[2]) - 1.0f;
        EXPECT_NEAR(Length(arc->shape[1]) - 1.0f, hz / 2.0f, 1e-5f);
        ExpectNear(arc->shape[2], arc->shape[0] * (1.0f + hz), 1e-5f);
        EXPECT_GE(hz, 0.2f * 0.4375f - 1e-5f);
        EXPECT_LE(hz, 0.4f + 1e-5f);
      }
    }
    ASSERT_EQ(visual.arcNode.vertices.size(), 3u);
    const oVector4 feet[3] = {oVector4(10, 0, 0), oVector4(0, 10, 0), oVector4(0, 0, 10)};
    for (uint32_t i = 0; i < 3; ++i) {
      const StarArcFootVertex& v = visual.arcNode.vertices[i];
      ExpectNear(oVector4(v.rows[3][0], v.rows[3][1], v.rows[3][2]), feet[i], 1e-5f);
      EXPECT_EQ(v.rows[3][3], 1.0f);
      const oVector4 x(v.rows[0][0], v.rows[0][1], v.rows[0][2]), y(v.rows[1][0], v.rows[1][1], v.rows[1][2]),
          z(v.rows[2][0], v.rows[2][1], v.rows[2][2]);
      ExpectNear(z, feet[i] * 0.1f, 1e-6f);
      EXPECT_NEAR(Length(x), 1.0f, 1e-5f);
      EXPECT_NEAR(Length(y), 1.0f, 1e-5f);
      EXPECT_NEAR(x.x() * z.x() + x.y() * z.y() + x.z() * z.z(), 0.0f, 1e-5f);
      EXPECT_NEAR(y.x() * z.x() + y.y() * z.y() + y.z() * z.z(), 0.0f, 1e-5f);
    }
    // Size factor x radius / reference radius; the class colour.
    EXPECT_EQ(visual.arcNode.size, 4.0f);
    EXPECT_EQ(visual.arcNode.colour[0], 11u);
    EXPECT_EQ(visual.arcNode.colour[3], 44u);
  }
  EXPECT_GT(largest, 1u);  // sixty bundles, each a bundle of several with chance 0.25
}

// Fifty anchors round a circle give far more joining pairs than 1000 arcs:
// the limit stops new bundles once 1000 arcs exist, but the last bundle
// may start at 999 and run past it. A rebuild draws a new set.
TEST(StarArcsTest, TheArcLimitIsCheckedBeforeEachBundleAndARebuildDrawsANewSet) {
  StarVisual visual(NumberedRecord(), VisualSetup(10.0, 10.0), nullptr);
  for (int i = 0; i < 50; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / 50.0f;
    AddAnchor(visual, std::cos(a), std::sin(a), 0.0f);
  }
  visual.arcSettings = EveryPairJoins(2.5f);
  visual.BuildArcs();
  const auto bundles = Bundles(visual.Arcs());
  const size_t total = visual.Arcs().size();
  EXPECT_GE(total, 1000u);
  EXPECT_LE(total, 1010u);
  EXPECT_LT(total - bundles.back().size(), 1000u);
  std::vector<float> lives;
  for (const StarArc& arc : visual.Arcs()) lives.push_back(arc.life.x());
  visual.BuildArcs();
  size_t same = 0;
  for (size_t i = 0; i < std::min(lives.size(), visual.Arcs().size()); ++i)
    same += lives[i] == visual.Arcs()[i].life.x() ? 1 : 0;
  EXPECT_LT(same, 20u);
}

// While the features are ready: the rebuild flag gives back the hotspot
// flares, builds the arcs and is cleared; the hotspot flares are made
// again; "StarTrail" is made once on group 1 with the appearance's values;
// each arc gets one trail in its first frame, initialised with its feet
// then its middle points, and every frame its widths and life share; a
// life running out restarts at once without a new trail.
TEST(StarArcTrailsTest, EachArcGetsOneTrailFedFromTheAppearanceAndARunOutLifeRestarts) {
  RecordingTrails trails;
  CountingFlares flares;
  {
    StarAppearanceRecord record = NumberedRecord();
    record.SetFloat(star_words::kArcLifeRate, 2.0f);
    StarVisual visual(record, VisualSetup(10.0, 5.0), nullptr);
    visual.SetStarTrails(&trails);
    visual.SetLensFlares(&flares);
    visual.hotspots.push_back({true, oVector4(1.0f, 0.0f, 0.0f, 0.0f)});
    AddAnchor(visual, 1, 0, 0);
    AddAnchor(visual, 0, 1, 0);
    AddAnchor(visual, 0, 0, 1);
    visual.arcSettings = EveryPairJoins(1.5f);
    visual.frame.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);

    // Nothing before the features are ready.
    visual.rebuildFlag = 1;
    visual.Update(0.5f);
    EXPECT_TRUE(visual.Arcs().empty());
    EXPECT_TRUE(trails.effectNames.empty());

    visual.featuresReady = 1;
    visual.Update(0.5f);
    EXPECT_EQ(visual.rebuildFlag, 0);
    EXPECT_EQ(flares.made.size(), 1u);
    EXPECT_EQ(visual.HotspotFlares().size(), 1u);
    ASSERT_EQ(trails.effectNames.size(), 1u);
    EXPECT_EQ(trails.effectNames[0], "StarTrail");
    EXPECT_EQ(trails.groups[0], 1u);
    const size_t arcs = visual.Arcs().size();
    ASSERT_GE(arcs, 3u);
    ASSERT_EQ(trails.trails.size(), arcs);
    EXPECT_EQ(visual.TrailHandles().size(), arcs);

    const StarTrailEffectValues& e = trails.effect;
    EXPECT_FLOAT_EQ(e.colour[0], 0.35f * 50.0f);
    EXPECT_FLOAT_EQ(e.colour[2], 0.37f * 50.0f);
    const float scalars[7] = {e.mainColourScale,
                              e.scrollingBackgroundColourScale,
                              e.scrollingBackgroundSpeed,
                              e.scrollingBackgroundWidth,
                              e.distortion,
                              e.distortionSpeed,
                              e.distortionTileRate};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(scalars[i], static_cast<float>(131 + i) / 100.0f) << i;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(e.distortionCoefficients[i], static_cast<float>(138 + i) / 100.0f);
    EXPECT_FLOAT_EQ(e.innerTrailIntensity, 1.23f);
    EXPECT_FLOAT_EQ(e.innerTrailBaseColourScale, 1.24f);
    EXPECT_FLOAT_EQ(e.innerTrailColourEdgeFadeOff, 1.25f);
    EXPECT_FLOAT_EQ(e.softClipScale, 3.0f);  // 1 / (10 x 0.033333335)
    EXPECT_EQ(e.size, 10.0f);
    EXPECT_EQ(e.widthDivisor, 5.0f);
    const float path[7] = {e.fadeInRate,      e.fadeOutStart,     e.fadeOutLength, e.windowLimit,
                           e.windowReference, e.minimumIntensity, e.windowEdge};
    const float pathWords[7] = {126, 109, 110, 127, 128, 130, 129};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(path[i], pathWords[i] / 100.0f) << i;
    EXPECT_EQ(e.transform[0], 1.0f);
    EXPECT_EQ(e.transform[12], 7.0f);
    EXPECT_EQ(e.transform[14], 9.0f);

    for (size_t i = 0; i < arcs; ++i) {
      SCOPED_TRACE(i);
      const StarArc& arc = visual.Arcs()[i];
      RecordingTrails::Trail* t = RecordingTrails::Of(arc.trail);
      ASSERT_NE(t, nullptr);
      EXPECT_GE(t->offset, 0.0f);
      EXPECT_LT(t->offset, 10.0f);
      EXPECT_GE(t->scale, 0.9f);
      EXPECT_LE(t->scale, 1.1f);
      ASSERT_EQ(t->points.size(), 5u);
      ExpectNear(t->points[0], arc.start, 0.0f);
      ExpectNear(t->points[1], arc.end, 0.0f);
      for (int k = 0; k < 3; ++k) ExpectNear(t->points[2 + k], arc.shape[k], 0.0f);
      EXPECT_FLOAT_EQ(t->values.margin, 1.08f);
      EXPECT_FLOAT_EQ(t->values.pathWidthFactor, 1.03f);
      EXPECT_FLOAT_EQ(t->values.widthScale, 1.04f);
      EXPECT_FLOAT_EQ(t->values.endWidth, 1.20f);
      EXPECT_FLOAT_EQ(t->values.middleWidth, 1.21f);
      EXPECT_EQ(t->values.phase, arc.life.x() / arc.initialLife.x());
    }

    // The next frame: lives run down by dt x word 107, no new trail.
    std::vector<float> lives;
    for (const StarArc& arc : visual.Arcs()) lives.push_back(arc.life.x());
    visual.Update(0.25f);
    EXPECT_EQ(trails.trails.size(), arcs);
    EXPECT_EQ(trails.effectNames.size(), 1u);
    for (size_t i = 0; i < arcs; ++i) {
      const StarArc& arc = visual.Arcs()[i];
      if (lives[i] - 0.5f < 0.0f) {
        EXPECT_EQ(arc.life.x(), arc.initialLife.x());
      } else {
        EXPECT_FLOAT_EQ(arc.life.x(), lives[i] - 0.5f);
      }
      EXPECT_EQ(RecordingTrails::Of(arc.trail)->writes, 2u);
    }

    // A frame longer than every life: each restarts at its initial life in
    // that frame and keeps its trail.
    const std::vector<RecordingTrails::Trail*> before = trails.trails;
    visual.Update(60000.0f);
    EXPECT_EQ(trails.trails, before);
    for (const StarArc& arc : visual.Arcs()) {
      EXPECT_EQ(arc.life.x(), arc.initialLife.x());
      EXPECT_EQ(RecordingTrails::Of(arc.trail)->values.phase, 1.0f);
    }

    // A rebuild takes every trail and the effect back before the new set,
    // and makes the hotspot flares again.
    visual.rebuildFlag = 1;
    visual.Update(0.1f);
    EXPECT_EQ(trails.removed, arcs);
    EXPECT_EQ(trails.effectNames.size(), 2u);
    EXPECT_EQ(trails.liveEffects, 1);
    EXPECT_EQ(flares.made.size(), 2u);
    EXPECT_EQ(flares.made[0]->UseCount(), 1u);  // the visual gave its use back
    EXPECT_EQ(visual.HotspotFlares().size(), 1u);
    EXPECT_EQ(trails.trails.size(), visual.Arcs().size());
  }
  // The visual's end gives every trail and the effect back.
  EXPECT_TRUE(trails.trails.empty());
  EXPECT_EQ(trails.liveEffects, 0);
}

// The spawn words: model count in byte 0 of word 150 (colour flags in
// bytes 1 and 2), at most byte 0 of word 142 flares, the model table in
// word 149, the interval, value and scale bounds in 143-148.
StarAppearanceRecord SpawnRecord(uint32_t models, uint32_t maximum, uint32_t colourFlags) {
  StarAppearanceRecord record = NumberedRecord();
  using namespace star_words;
  record.words[kFlareModelFlags] = models | colourFlags << 8;
  record.words[kMaximumFlares] = maximum | 0xAB00u;
  record.words[kFlareModels] = 0x44332211u;
  record.SetFloat(kSpawnInterval, 2.0f);
  record.SetFloat(kSpawnInterval + 1, 2.0f);
  record.SetFloat(kSpawnValue, 0.75f);
  record.SetFloat(kSpawnValue + 1, 0.75f);
  record.SetFloat(kSpawnScale, 3.0f);
  record.SetFloat(kSpawnScale + 1, 3.0f);
  record.SetFloat(35, 0.1f);
  record.SetFloat(36, 0.2f);
  record.SetFloat(37, 0.3f);
  record.SetFloat(kFlareColourScale, 2.0f);
  record.SetFloat(kFlareColour, 1.5f);
  record.SetFloat(kFlareColour + 1, 0.5f);
  record.SetFloat(kFlareColour + 2, -1.0f);
  return record;
}

void GiveOneArc(StarVisual& visual) {
  AddAnchor(visual, 1, 0, 0);
  AddAnchor(visual, 0, 1, 0);
  visual.arcSettings = EveryPairJoins(1.5f);
  visual.BuildArcs();
  visual.featuresReady = 1;
}

// A flare is spawned with a model of the class, a due clock, room under
// the maximum, ready features and at least one arc; never otherwise,
// however long the clock runs.
TEST(StarArcFlaresTest, AFlareIsSpawnedOnlyWithModelsRoomArcsAndADueClock) {
  const struct {
    const char* what;
    uint32_t models, maximum;
    bool arcs;
    float step;
    size_t spawned;
  } cases[] = {
      {"due", 1, 3, true, 2.0f, 1},     {"not yet due", 1, 3, true, 1.9f, 0}, {"no models", 0, 3, true, 2.0f, 0},
      {"no room", 1, 0, true, 2.0f, 0}, {"no arcs", 1, 3, false, 1000.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFlareModels models;
    StarVisual visual(SpawnRecord(c.models, c.maximum, 0), VisualSetup(10.0, 10.0), nullptr);
    visual.SetFlareModelFactory(&models);
    if (c.arcs) {
      GiveOneArc(visual);
    } else {
      visual.featuresReady = 1;
    }
    visual.UpdateArcFlares(c.step);
    visual.UpdateArcFlares(0.0f);
    EXPECT_EQ(visual.SpawnedFlares().size(), c.spawned);
    EXPECT_EQ(models.made.size(), c.spawned);
    if (c.spawned > 0) {
      EXPECT_EQ(visual.spawnClock, 0.0f);
    }
  }
  // The maximum holds however many are due.
  RecordingFlareModels models;
  StarVisual visual(SpawnRecord(1, 2, 0), VisualSetup(10.0, 10.0), nullptr);
  visual.SetFlareModelFactory(&models);
  GiveOneArc(visual);
  for (int frame = 0; frame < 10; ++frame) visual.UpdateArcFlares(2.0f);
  EXPECT_EQ(visual.SpawnedFlares().size(), 2u);
}

// A spawned flare sits at an arc foot on the star's surface facing out,
// scale spawn scale x r x 0.0005, its colour packed blue, green, red,
// alpha (the star colour x word 151, or words 152-154, clamped), the spawn
// value, visible; it follows the star's frame, fades at 0.01 a second but
// never below 0.85, and goes when its item dies.
TEST(StarArcFlaresTest, SpawnedFlaresSitOnAnArcFootFollowTheFrameAndFadeNoLowerThanTheFloor) {
  const struct {
    const char* what;
    uint32_t colourFlags;
    uint8_t colour[4];
  } cases[] = {
      {"no colour", 0, {255, 255, 255, 255}},
      {"the class colour", 1, {0, 128, 255, 255}},
      {"the star colour", 0x101, {153, 102, 51, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFlareModels models;
    StarVisual visual(SpawnRecord(1, 4, c.colourFlags), VisualSetup(10.0, 10.0), nullptr);
    visual.SetFlareModelFactory(&models);
    visual.frame.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
    GiveOneArc(visual);
    visual.UpdateArcFlares(2.0f);
    ASSERT_EQ(models.made.size(), 1u);
    StarFlareItem& item = *models.made[0];
    EXPECT_EQ(item.modelIndex, 0x11u);
    EXPECT_TRUE(item.visible);
    EXPECT_TRUE(item.transformDirty);
    EXPECT_FLOAT_EQ(item.scale, 3.0f * 10.0f * 0.0005f);
    EXPECT_EQ(item.value, 0.75f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(item.colour[k], c.colour[k]) << k;
    // At one of the arc's feet, (1, 0, 0) or (0, 1, 0), at radius 10,
    // its Y axis pointing out.
    const oVector4 place = item.transform.translation;
    const bool first = std::fabs(place.x() - 110.0f) < 1e-4f && std::fabs(place.y()) < 1e-4f;
    const bool second = std::fabs(place.x() - 100.0f) < 1e-4f && std::fabs(place.y() - 10.0f) < 1e-4f;
    EXPECT_TRUE(first || second) << place.x() << " " << place.y();
    ExpectNear(item.transform.rows[1], first ? oVector4(1, 0, 0) : oVector4(0, 1, 0), 1e-5f);

    // The star moves and turns a quarter about z: the flare follows.
    visual.frame.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    visual.frame.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    visual.frame.translation = oVector4(0.0f, 50.0f, 0.0f, 1.0f);
    item.transformDirty = false;
    visual.UpdateArcFlares(10.0f);
    EXPECT_TRUE(item.transformDirty);
    ExpectNear(item.transform.translation, first ? oVector4(0.0f, 60.0f, 0.0f) : oVector4(-10.0f, 50.0f, 0.0f), 1e-4f);
    ExpectNear(item.transform.rows[1], first ? oVector4(0, 1, 0) : oVector4(-1, 0, 0), 1e-5f);
    EXPECT_FLOAT_EQ(visual.SpawnedFlares()[0].fade.x(), 0.9f);
    visual.UpdateArcFlares(100.0f);
    EXPECT_EQ(visual.SpawnedFlares()[0].fade.x(), 0.85f);

    for (StarFlareItem* made : models.made) made->dead = true;
    const uint32_t uses = item.UseCount();
    visual.UpdateArcFlares(0.0f);
    EXPECT_EQ(item.UseCount(), uses - 1);
    for (const SpawnedStarFlare& entry : visual.SpawnedFlares()) EXPECT_FALSE(entry.item->dead);
  }
}

// The re-arm draws the model slot over the class's models; the table holds
// four, so a class claiming more picks among those four only.
TEST(StarArcFlaresTest, TheModelSlotStaysInsideTheFourEntryTable) {
  for (const uint32_t models : {1u, 3u, 200u}) {
    SCOPED_TRACE(models);
    StarVisual visual(SpawnRecord(models, 4, 0), VisualSetup(10.0, 10.0), nullptr);
    std::map<uint32_t, int> seen;
    for (int i = 0; i < 400; ++i) {
      visual.RearmFlareSpawn();
      ++seen[visual.spawnIndex];
      EXPECT_EQ(visual.spawnDue, 2.0f);
      EXPECT_EQ(visual.spawnValue.x(), 0.75f);
      EXPECT_EQ(visual.spawnScale.x(), 3.0f);
    }
    EXPECT_EQ(seen.size(), std::min(models, 4u));
    EXPECT_LT(seen.rbegin()->first, 4u);
  }
}

// Hands out the star's own lens flares (keeping its own use of each) and
// hotspot flares.
class StarFlares final : public ILensFlares {
 public:
  ~StarFlares() {
    for (StarLensFlareRecord* r : records) r->Release();
    for (HotspotFlareRef* f : hotspots) f->Release();
  }
  HotspotFlareRef* AcquireFlare(const char*, float, float, float, float) override {
    auto* flare = new HotspotFlareRef;
    flare->AddRef();
    hotspots.push_back(flare);
    return flare;
  }
  void UpdateFlare(HotspotFlareRef* flare, const oVector4&, const oVector4&, const LensFlareParameters&) override {
    placed.push_back(flare);
  }
  StarLensFlareRecord* AcquireStarFlare(const float position[3], const oVector4& scale, const char* name) override {
    auto* record = new StarLensFlareRecord;
    record->AddRef();
    records.push_back(record);
    positions.push_back(oVector4(position[0], position[1], position[2], 1.0f));
    scales.push_back(scale);
    names.push_back(name);
    return record;
  }
  std::vector<StarLensFlareRecord*> records;
  std::vector<HotspotFlareRef*> hotspots;
  std::vector<HotspotFlareRef*> placed;
  std::vector<oVector4> positions, scales;
  std::vector<std::string> names;
};

// A lighting whose corona records the star takes.
class CoronaLighting final : public ILocationLighting {
 public:
  ~CoronaLighting() {
    for (StarFlareRecord* r : records) r->Release();
  }
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  StarFlareRecord* GetFlareRecord(float) override {
    auto* record = new StarFlareRecord;
    record->AddRef();
    records.push_back(record);
    return record;
  }
  std::vector<StarFlareRecord*> records;
};

// The star's own lens flare is taken once, at the star, with the glow
// colour as its scale and the appearance's flare name; it is given range
// 2 r, second value 1 and flag 0x80, follows the star, and takes the glow's
// hue at the corona's intensity, its largest channel capped by word 95.
TEST(StarLensFlareTest, TheStarsOwnFlareIsTakenOnceAndFollowsTheStarInTheGlowsHue) {
  const struct {
    const char* what;
    float cap;  // word 95
    float colour[3];
  } cases[] = {
      // Glow (2, 4, 1) over its largest channel, times the corona's 0.63.
      {"under the cap", 0.95f, {0.315f, 0.63f, 0.1575f}},
      {"capped", 0.5f, {0.25f, 0.5f, 0.125f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StarFlares flares;
    CoronaLighting lighting;
    StarAppearanceRecord record = NumberedRecord();
    record.flareName = oStringA("LensFlare_Star");
    record.SetFloat(star_words::kFlareColourLimit, c.cap);
    StarVisual visual(record, VisualSetup(10.0, 10.0), nullptr);
    visual.SetLensFlares(&flares);
    visual.AcquireCoronaRecord(&lighting);
    visual.glowColour = oVector4(2.0f, 4.0f, 1.0f, 1.0f);
    visual.frame.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    visual.Update(0.016f);
    ASSERT_EQ(flares.records.size(), 1u);
    StarLensFlareRecord* flare = visual.FlareRecord();
    ASSERT_EQ(flare, flares.records[0]);
    EXPECT_EQ(flare->UseCount(), 2u);
    EXPECT_EQ(flares.names[0], "LensFlare_Star");
    EXPECT_EQ(flares.positions[0].z(), 3.0f);
    EXPECT_EQ(flares.scales[0].y(), 4.0f);
    EXPECT_EQ(flares.scales[0].w(), 0.0f);
    EXPECT_EQ(flare->range, 20.0f);
    EXPECT_EQ(flare->secondParameter, 1.0f);
    EXPECT_EQ(flare->flags, StarLensFlareRecord::kOwnFlare);

    visual.frame.translation = oVector4(-5.0f, 6.0f, 7.0f, 1.0f);
    visual.Update(0.016f);
    EXPECT_EQ(flares.records.size(), 1u) << "taken once";
    EXPECT_EQ(flare->position[0], -5.0f);
    EXPECT_EQ(flare->position[2], 7.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(flare->colour[i], c.colour[i], 1e-6f) << i;
  }
  // Lens flares that make none leave the star without one.
  CountingFlares none;
  StarVisual visual(NumberedRecord(), VisualSetup(10.0, 10.0), nullptr);
  visual.SetLensFlares(&none);
  visual.Update(0.016f);
  EXPECT_EQ(visual.FlareRecord(), nullptr);
}

// Fade-in between words 80 and 81 as a square, fade-out above word 82 over
// the width in word 83 as a cube while positive; a term no longer positive
// is kept as it is; at or below the fade-in start nothing.
TEST(StarLensFlareTest, TheFlaresIntensityFadesInAsASquareAndOutAsACube) {
  StarAppearanceRecord w;
  w.SetFloat(star_words::kFlareFadeIn, 0.1f);
  w.SetFloat(star_words::kFlareFadeIn + 1, 0.3f);
  w.SetFloat(star_words::kFlareFadeOut, 0.5f);
  w.SetFloat(star_words::kFlareFadeOut + 1, 0.2f);
  const float g = 0.8f;
  const struct {
    float a, intensity;
  } cases[] = {
      {0.05f, 0.0f}, {0.1f, 0.0f},   {0.2f, 0.8f * 0.25f}, {0.3f, 0.8f},
      {0.45f, 0.8f}, {0.6f, 0.064f}, {0.7f, 0.0f},         {0.8f, -0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_NEAR(StarVisual::FlareIntensity(c.a, g, w), c.intensity, 1e-5f);
  }
  // The frame update writes it from the record's angular size and the
  // visible share.
  StarFlares flares;
  StarAppearanceRecord record = NumberedRecord();
  for (uint32_t i = 80; i < 84; ++i) record.words[i] = w.words[i];
  StarVisual visual(record, VisualSetup(10.0, 10.0), nullptr);
  visual.SetLensFlares(&flares);
  visual.visibleFraction = oVector4(g, 1.0f, 1.0f, 1.0f);
  visual.StarRecord().angularSize = oVector4(0.6f, 2.0f, 2.0f, 2.0f);
  visual.Update(0.016f);
  ASSERT_NE(visual.FlareRecord(), nullptr);
  EXPECT_NEAR(visual.FlareRecord()->intensity, 0.064f, 1e-5f);
}

// Records the trails registered with it.
class TrailLights final : public IStarTrailLights {
 public:
  void RegisterTrail(StarTrailHandle* trail) override { live.push_back(trail); }
  void UnregisterTrail(StarTrailHandle* trail) override {
    auto it = std::find(live.begin(), live.end(), trail);
    ASSERT_NE(it, live.end());
    live.erase(it);
  }
  std::vector<StarTrailHandle*> live;
};

// Moves items to another factory and records the moves.
class MovingFlareModels final : public IFlareModelFactory {
 public:
  ~MovingFlareModels() {
    for (StarFlareItem* item : made) item->Release();
  }
  StarFlareItem* CreateFlareItem(uint32_t modelIndex) override {
    auto* item = new StarFlareItem;
    item->modelIndex = modelIndex;
    item->AddRef();
    made.push_back(item);
    return item;
  }
  void MoveFlareItem(StarFlareItem* item, IFlareModelFactory* to) override { moved.push_back({item, to}); }
  std::vector<StarFlareItem*> made;
  std::vector<std::pair<StarFlareItem*, IFlareModelFactory*>> moved;
};

class NullRenderer final : public IBodyRenderer {
 public:
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription&) override { return nullptr; }
  void RegisterBodyItem(AtmosphereInstance*) override {}
  void RemoveBodyItem(AtmosphereInstance*) override {}
  void SubmitToView(const BodyRenderView&, AtmosphereInstance*) override {}
  o3dTexture* DefaultTexture() const override { return nullptr; }
};

// An owner offering whichever of the star's services it is given.
class StarServices final : public ComponentBase {
 public:
  explicit StarServices(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (renderer != nullptr) RegisterInterface<IBodyRenderer>(registry, renderer, clearing);
    if (flares != nullptr) RegisterInterface<ILensFlares>(registry, flares, clearing);
    if (trails != nullptr) RegisterInterface<IStarTrails>(registry, trails, clearing);
    if (models != nullptr) RegisterInterface<IFlareModelFactory>(registry, models, clearing);
    if (lights != nullptr) RegisterInterface<IStarTrailLights>(registry, lights, clearing);
  }
  IBodyRenderer* renderer = nullptr;
  ILensFlares* flares = nullptr;
  IStarTrails* trails = nullptr;
  IFlareModelFactory* models = nullptr;
  IStarTrailLights* lights = nullptr;
};

// A star whose owner changes: its own flare is let go marked for release,
// its hotspot flares are given back, its spawned flares move to the new
// factory (or go when there is none), its arcs go only when the renderer
// changed, and its trails leave the old light list for the new one.
TEST(StarRebindTest, ANewOwnerTakesTheStarsServicesFlaresAndTrails) {
  const struct {
    const char* what;
    bool sameRenderer, newFactory, newLights;
  } cases[] = {
      {"everything new", false, true, true},
      {"the same renderer", true, true, true},
      {"no factory, the same lights", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    oNetObjectContext context;
    GameObjectSystem system{context};
    GameObject first(&system, nullptr, context.FindOrCreateRecord(0x200000001ull, false), oStringA("first"));
    GameObject second(&system, nullptr, context.FindOrCreateRecord(0x200000002ull, false), oStringA("second"));
    NullRenderer rendererA, rendererB;
    StarFlares flaresA, flaresB;
    RecordingTrails trails;
    MovingFlareModels modelsA, modelsB;
    TrailLights lightsA, lightsB;
    StarServices a(&first), b(&second);
    a.renderer = &rendererA, a.flares = &flaresA, a.trails = &trails, a.models = &modelsA, a.lights = &lightsA;
    b.renderer = c.sameRenderer ? static_cast<IBodyRenderer*>(&rendererA) : &rendererB;
    b.flares = &flaresB, b.trails = &trails;
    b.models = c.newFactory ? &modelsB : nullptr;
    b.lights = c.newLights ? &lightsB : &lightsA;
    for (auto [object, services] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
      object->AddComponent(services);
      object->CompleteOwn();
      object->CompleteParents();
    }

    StarAppearanceRecord record = NumberedRecord();
    record.words[star_words::kFlareModelFlags] = 1;  // one model
    record.words[star_words::kMaximumFlares] = 4;
    record.SetFloat(star_words::kSpawnInterval, 0.0f);
    record.SetFloat(star_words::kSpawnInterval + 1, 0.0f);
    StarVisual visual(record, VisualSetup(10.0, 10.0), nullptr);
    visual.RebindServices(&a);
    visual.hotspots.push_back({true, oVector4(1.0f, 0.0f, 0.0f, 0.0f)});
    AddAnchor(visual, 1, 0, 0);
    AddAnchor(visual, 0, 1, 0);
    visual.arcSettings = EveryPairJoins(1.5f);
    visual.featuresReady = 1;
    visual.rebuildFlag = 1;
    visual.Update(0.1f);  // arcs, trails and hotspot flares
    visual.Update(0.1f);  // a flare spawned at an arc's foot
    ASSERT_FALSE(visual.Arcs().empty());
    ASSERT_EQ(visual.SpawnedFlares().size(), 1u);
    ASSERT_NE(visual.FlareRecord(), nullptr);
    ASSERT_EQ(visual.HotspotFlares().size(), 1u);
    EXPECT_EQ(lightsA.live.size(), visual.Arcs().size());
    StarLensFlareRecord* own = visual.FlareRecord();
    HotspotFlareRef* hotspot = visual.HotspotFlares()[0];
    const size_t arcs = visual.Arcs().size();

    visual.RebindServices(&b);
    EXPECT_EQ(visual.FlareRecord(), nullptr);
    EXPECT_EQ(own->flags & StarLensFlareRecord::kRelease, StarLensFlareRecord::kRelease);
    EXPECT_EQ(own->UseCount(), 1u) << "only the lens flares' own use is left";
    EXPECT_EQ(hotspot->UseCount(), 1u);
    EXPECT_TRUE(visual.HotspotFlares().empty());
    EXPECT_TRUE(visual.hotspotFlaresPending);
    if (c.newFactory) {
      ASSERT_EQ(modelsA.moved.size(), 1u);
      EXPECT_EQ(modelsA.moved[0].second, &modelsB);
      EXPECT_EQ(visual.SpawnedFlares().size(), 1u);
    } else {
      EXPECT_TRUE(modelsA.moved.empty());
      EXPECT_TRUE(visual.SpawnedFlares().empty());
    }
    EXPECT_EQ(visual.Arcs().size(), c.sameRenderer ? arcs : 0u);
    if (c.sameRenderer && c.newLights) {
      EXPECT_TRUE(lightsA.live.empty());
      EXPECT_EQ(lightsB.live.size(), arcs);
    } else if (c.sameRenderer) {
      EXPECT_EQ(lightsA.live.size(), arcs) << "the same light list keeps its trails";
    } else {
      EXPECT_TRUE(lightsA.live.empty());
      EXPECT_TRUE(lightsB.live.empty());
    }
    // The next frame takes a flare from the new lens flares.
    visual.Update(0.1f);
    EXPECT_EQ(flaresB.records.size(), 1u);
    EXPECT_EQ(visual.FlareRecord(), flaresB.records[0]);
    visual.RebindServices(nullptr);
  }
}

}  // namespace star_arcs_test
