/*
 * Runs the renderer that packs trail vertices into buffers, with counting stubs for the trails,
 * effects and geometry. A frame has a fixed order: trails are submitted to a scene that has a
 * handler, PrepareFrame builds paths and vertices into that scene's batches, DrawPass returns the
 * draws for one layer and pass, and EndFrame closes the frame. Geometry with exact counts goes
 * into records sized for it; geometry with only an upper bound is packed into pooled buffers by
 * what it really wrote. The tests check how both kinds are split, kept, trimmed and dropped.
 */
#include "game/effects/trail_fragment_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace trail_fragment_test {

// Writes vertex numbers (4-byte geometry, 4-byte effect stream), never past
// the room it is given.
class CountingGeometry final : public ITrailGeometry {
 public:
  // Each part has one count and one index type, 0 for a quad list and 1 for a strip, so both
  // vectors need the same length.
  CountingGeometry(std::vector<uint32_t> counts, bool exact, std::vector<uint32_t> types)
      : counts_(std::move(counts)), exact_(exact), types_(std::move(types)) {}
  uint32_t PartCount() const override { return static_cast<uint32_t>(counts_.size()); }
  uint32_t IndexType(uint32_t part) const override { return types_[part]; }
  bool ExactCounts() const override { return exact_; }
  uint32_t GeometryStride() const override { return 4; }
  // For bounded geometry the count is a maximum, not what Build will write. Four vertices of a
  // quad take six indices, hence 3 / 2: 100 vertices give 150 indices.
  void VertexCounts(uint32_t part, uint32_t* vertices, uint32_t* indices) const override {
    *vertices = counts_[part];
    *indices = counts_[part] * 3 / 2;
  }
  void Build(const TrailScene&, uint8_t* const* geometry, const uint32_t* room, uint32_t* written) override {
    ++builds;
    for (uint32_t p = 0; p < counts_.size(); ++p) {
      // The number reported in written is what lets the renderer place the next trail straight
      // after this one.
      const uint32_t n = exact_ ? counts_[p] : writes;
      EXPECT_LE(n, room[p]);
      // The second bound keeps a failed expectation from also writing past the buffer. Each vertex
      // holds its own number, so a reader can tell where a trail begins.
      for (uint32_t i = 0; i < n && i < room[p]; ++i) std::memcpy(geometry[p] + 4 * i, &i, 4);
      written[p] = n;
    }
  }
  std::vector<uint32_t> counts_;
  bool exact_;
  std::vector<uint32_t> types_;
  uint32_t writes = 0;  // what a bounded build writes
  // Staying at 0 shows that a trail was rejected before its geometry was built.
  int builds = 0;
};

// Setting flags to 0 plays an effect that has no material for any pass.
class FlagEffect final : public ITrailEffect {
 public:
  uint32_t PassFlags(uint32_t) const override { return flags; }
  uint32_t EffectStride() const override { return 4; }
  void BuildPath(RegisteredTrail&, float) override { ++paths; }
  void BuildEffectStream(RegisteredTrail&, const TrailScene&, uint8_t* const*, const uint32_t*) override { ++streams; }
  uint32_t flags = 1;
  int paths = 0, streams = 0;
};

// Keeps the force flag of each BeginFrame call in order, so a test can compare the history over
// several frames.
class NotedTrail final : public ITrailObject {
 public:
  void Update(float, uint32_t index, const std::vector<TrailLodStep>&) override { lastIndex = index; }
  uint32_t SegmentCount() const override { return 2; }
  void BeginFrame(bool force) override { forces.push_back(force); }
  void SetCamera(const float*) override {}
  void ApplyTransform(const float*) override {}
  void Stop() override {}
  void Reset() override {}
  std::vector<bool> forces;
  uint32_t lastIndex = ~0u;
};

// Layer 5 is the renderer's own layer and must agree with the layer that Frame draws. The stubs
// sit behind unique_ptr because the renderer is given raw pointers, which must stay valid when the
// vectors grow.
struct FragmentsFixture {
  TrailFragmentRenderer renderer{5};
  TrailScene scene;
  FlagEffect effect;
  TrailPath path;
  std::vector<std::unique_ptr<NotedTrail>> objects;
  std::vector<std::unique_ptr<CountingGeometry>> builders;

  FragmentsFixture() { renderer.CreateSceneHandler(&scene); }
  // The writes argument matters only for bounded geometry; exact geometry writes its counts.
  RegisteredTrail* Add(std::vector<uint32_t> counts, bool exact, std::vector<uint32_t> types, uint32_t writes = 0) {
    objects.push_back(std::make_unique<NotedTrail>());
    builders.push_back(std::make_unique<CountingGeometry>(std::move(counts), exact, std::move(types)));
    builders.back()->writes = writes;
    return renderer.RegisterTrail(&effect, &path, objects.back().get(), builders.back().get());
  }
  // Runs one whole frame. Clearing the submissions at the end means that a trail is drawn next
  // time only if it is passed in again.
  std::vector<TrailDraw> Frame(const std::vector<RegisteredTrail*>& submit) {
    for (RegisteredTrail* t : submit) renderer.SubmitToScene(&scene, t);
    renderer.PrepareFrame();
    std::vector<TrailDraw> draws = renderer.DrawPass(&scene, 5, 0, 1);
    renderer.EndFrame();
    renderer.ClearSubmissions();
    return draws;
  }
};

}  // namespace trail_fragment_test

using trail_fragment_test::FragmentsFixture;

TEST(TrailFragmentRendererTest, RecordBuffersFollowTheKeepOrRemakeRule) {
  struct Case {
    uint32_t used, current, limit, capacity;
  };
  // A remade buffer gets used + 100, at least 500 and at most the limit: 450 gives 550, 350 gives
  // 500, and 65500 stops at 65520. For 450 used, sizes from 450 to 650 are kept, while 449 is too
  // small and 651 too roomy. For 400 used, 501 is already given up for 500.
  const Case cases[] = {{350, 500, 65520, 500}, {350, 0, 65520, 500},    {400, 501, 65520, 500},
                        {450, 450, 65520, 450}, {450, 650, 65520, 650},  {450, 651, 65520, 550},
                        {450, 449, 65520, 550}, {65500, 0, 65520, 65520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.used << " in " << c.current);
    EXPECT_EQ(TrailFragmentRenderer::RecordCapacity(c.used, c.current, c.limit), c.capacity);
  }
  uint16_t quad[6];
  // Quad 1 starts at vertex 4 * 1 = 4, and its two triangles share the diagonal from 4 to 6.
  TrailFragmentRenderer::QuadIndices(1, quad);
  const uint16_t expected[6] = {4, 6, 7, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(quad[i], expected[i]);
}

TEST(TrailFragmentRendererTest, TheForceFlagFollowsTheSceneSetAndEmptyFrames) {
  FragmentsFixture f;
  // Nothing registered: nothing posted, both first-frame flags kept.
  EXPECT_EQ(f.renderer.PrepareFrame(), 0u);
  EXPECT_TRUE(f.renderer.SceneSetChanged());
  EXPECT_TRUE(f.renderer.NoBatchesLastFrame());
  f.renderer.EndFrame();

  RegisteredTrail* t = f.Add({100}, true, {0});
  // A registered but disabled trail gets the frame far enough to clear the scene flag, yet it
  // makes no batch, so the other flag stays set.
  t->enabled = 0;
  EXPECT_EQ(f.renderer.PrepareFrame(), 0u);
  EXPECT_FALSE(f.renderer.SceneSetChanged());
  EXPECT_TRUE(f.renderer.NoBatchesLastFrame());
  f.renderer.EndFrame();
  t->enabled = 1;

  // Not submitted: no batch, so the next frame forces again.
  f.Frame({});
  f.Frame({t});
  f.Frame({t});
  // The first frame is forced because none before it had a batch, the second because the first
  // submitted nothing, and the third follows a frame with a batch. The earlier disabled frame left
  // no entry, so BeginFrame was not called then.
  EXPECT_EQ(f.objects[0]->forces, (std::vector<bool>{true, true, false}));
  // The path is built in the unsubmitted frame too: three frames, three paths.
  EXPECT_EQ(f.effect.paths, 3);
  // A new scene forces every trail to rebuild.
  TrailScene other;
  f.renderer.CreateSceneHandler(&other);
  f.Frame({t});
  EXPECT_TRUE(f.objects[0]->forces.back());
}

TEST(TrailFragmentRendererTest, ExactCountsOpenNewRecordsForEveryPartAndDrawQuadsAndStrips) {
  FragmentsFixture f;
  // Part 0 quads, part 1 strip; two trails together pass the quad limit.
  RegisteredTrail* a = f.Add({40000, 30}, true, {0, 1});
  // Together the quads need 40000 + 30000 = 70000 vertices, more than 16-bit indices can reach.
  // The strips need only 50 and would have fitted in one record.
  RegisteredTrail* b = f.Add({30000, 20}, true, {0, 1});
  const std::vector<TrailDraw> draws = f.Frame({a, b});
  const auto* handler = f.renderer.Handler(&f.scene);
  ASSERT_EQ(handler->batches.size(), 1u);
  const auto& batch = *handler->batches[0];
  ASSERT_EQ(batch.parts[0].records.size(), 2u);
  ASSERT_EQ(batch.parts[1].records.size(), 2u) << "the strip part follows the quad part into a new record";
  EXPECT_EQ(batch.parts[0].records[1].geometry->capacity, 30100u);
  // Two records in each of two parts, returned with all of part 0 before part 1.
  ASSERT_EQ(draws.size(), 4u);
  struct Expected {
    uint32_t part, vertices, primitives;
  };
  // Quads draw g / 2 triangles; a strip of g vertices draws g - 1 vertices
  // and g - 3 triangles.
  const Expected expected[4] = {{0, 40000, 20000}, {0, 30000, 15000}, {1, 29, 27}, {1, 19, 17}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].part, expected[i].part);
    EXPECT_EQ(draws[i].vertexCount, expected[i].vertices);
    EXPECT_EQ(draws[i].primitiveCount, expected[i].primitives);
  }
}

TEST(TrailFragmentRendererTest, BoundedTrailsPackIntoPoolBuffersAndOversizedOnesAreLeftOut) {
  FragmentsFixture f;
  // Up to 100 vertices are announced but only 60 written, so packing by the announced count would
  // leave a gap of 40.
  RegisteredTrail* a = f.Add({100}, false, {1}, 60);
  // 377 nodes' worth: more than a 3000-vertex buffer holds.
  RegisteredTrail* huge = f.Add({3008}, false, {1}, 3008);
  RegisteredTrail* b = f.Add({100}, false, {1}, 70);
  std::vector<TrailDraw> draws = f.Frame({a, huge, b});
  // The announced maximum alone rules the trail out, so nothing is built for it.
  EXPECT_EQ(f.builders[1]->builds, 0);
  EXPECT_EQ(huge->reportedTooLarge, 1);
  ASSERT_EQ(draws.size(), 1u);
  // Packed without a gap: 60 + 70 vertices, drawn as a strip of 129.
  EXPECT_EQ(draws[0].vertexCount, 129u);
  // Vertex 60 is the first one of the second trail and must hold that trail's own number 0,
  // followed by 1.
  uint32_t secondFirst = 0;
  std::memcpy(&secondFirst, draws[0].geometry + 4 * 60, 4);
  EXPECT_EQ(secondFirst, 0u);
  std::memcpy(&secondFirst, draws[0].geometry + 4 * 61, 4);
  EXPECT_EQ(secondFirst, 1u);
  // Every frame it is left out again (reported once).
  draws = f.Frame({a, huge, b});
  EXPECT_EQ(draws.size(), 1u);
  EXPECT_EQ(f.builders[1]->builds, 0);
}

TEST(TrailFragmentRendererTest, PoolsGrowWithTheFrameAndAreTrimmedToWhatItUsed) {
  FragmentsFixture f;
  RegisteredTrail* t[3] = {f.Add({2000}, false, {0}, 2000), f.Add({2000}, false, {0}, 2000),
                           f.Add({2000}, false, {0}, 2000)};
  // Two trails of 2000 do not fit in one 3000-vertex buffer, so each takes its own.
  EXPECT_EQ(f.Frame({t[0], t[1], t[2]}).size(), 3u);
  const auto& part = f.renderer.Handler(&f.scene)->batches[0]->parts[0];
  EXPECT_EQ(part.geometryPool.buffers.size(), 3u);
  EXPECT_EQ(f.Frame({t[0]}).size(), 1u);
  EXPECT_EQ(f.renderer.Handler(&f.scene)->batches[0]->parts[0].geometryPool.buffers.size(), 1u);
  // Unregistered trails leave no state behind; a batch without trails goes.
  f.renderer.UnregisterTrail(t[0]);
  f.Frame({});
  EXPECT_TRUE(f.renderer.Handler(&f.scene)->batches.empty());
  // State is kept per registered trail, submitted or not: of three trails two remain.
  EXPECT_EQ(f.renderer.Handler(&f.scene)->states.size(), 2u);
}

TEST(TrailFragmentRendererTest, OnlyActiveScenesOfTheLayerWithAMaterialForThePassDraw) {
  struct Case {
    const char* label;
    bool active;
    uint32_t mask;
    uint32_t passLayer;
    uint32_t effectFlags;
    size_t draws;
  };
  // Each row after the first breaks one condition and leaves the others met. The mask is tested by
  // the renderer's layer bit, so 1u << 4 leaves out layer 5.
  const Case cases[] = {{"drawn", true, 1u << 5, 5, 1, 1},
                        {"inactive", false, ~0u, 5, 1, 0},
                        {"layer not in the mask", true, 1u << 4, 5, 1, 0},
                        {"another layer's pass", true, ~0u, 4, 1, 0},
                        {"no material yet", true, ~0u, 5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FragmentsFixture f;
    // The handler was made in the fixture's constructor, so these changes have to count without
    // making it again.
    f.scene.active = c.active;
    f.scene.layerMask = c.mask;
    f.effect.flags = c.effectFlags;
    RegisteredTrail* t = f.Add({40}, true, {0});
    // The steps are spelled out because Frame always asks for layer 5.
    f.renderer.SubmitToScene(&f.scene, t);
    f.renderer.PrepareFrame();
    EXPECT_EQ(f.renderer.DrawPass(&f.scene, c.passLayer, 0, 1).size(), c.draws);
    f.renderer.EndFrame();
  }
}

// A frame in which no trail is enabled, or the last trail has gone, draws
// nothing: last frame's batches (whose effect may have gone with its
// trail) are not drawn again.
TEST(TrailFragmentRendererTest, AFrameWithoutEnabledTrailsDropsLastFramesBatches) {
  struct Case {
    const char* label;
    bool unregister;  // else disabled
  };
  for (const Case c : {Case{"last trail gone", true}, Case{"only trail disabled", false}}) {
    SCOPED_TRACE(c.label);
    FragmentsFixture f;
    RegisteredTrail* t = f.Add({8}, true, {0});
    // There has to be a batch from the first frame, or the empty result below would prove nothing.
    ASSERT_EQ(f.Frame({t}).size(), 1u);
    ASSERT_EQ(f.renderer.Handler(&f.scene)->batches.size(), 1u);
    // The two ways reach the empty frame differently: no trail registered at all, or one
    // registered and none enabled.
    if (c.unregister) {
      f.renderer.UnregisterTrail(t);
    } else {
      t->enabled = 0;
    }
    EXPECT_TRUE(f.Frame({}).empty());
    EXPECT_TRUE(f.renderer.Handler(&f.scene)->batches.empty());
  }
}
