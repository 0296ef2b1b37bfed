// The bodies of the stand-in Sol drawn as debug lines: each kind's shapes
// from its own values, orbit paths for the bodies that orbit, ring bands,
// and the cells of a ring as labelled boxes once the ring has made them.
#include "galaxy/systemscene/body_debug_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// Both tests ask for this same address, so they draw the same generated system.
constexpr uint64_t kSol = 10477373803ull;

// A debug renderer on the recording device that counts its texts.
class SolRecordingDraw final : public DebugDraw {
 public:
  // The font is marked ready although FontTexture returns null, so labels can reach the glyph
  // callbacks below without a real texture.
  explicit SolRecordingDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 64, 1 << 16, 640, 480) {
    SetFontReady(true);
  }
  uint32_t texts = 0;

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  // Each character is one unit wide and a line one unit high, so a label's size depends on its
  // length alone.
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = static_cast<float>(length);
    *line = 1.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {
    // The fill covers 144 bytes for each character, 432 for a label of three, so the batch holds
    // defined data in place of glyphs.
    std::memset(vertices, 0, 6 * 24 * length);
    ++texts;
  }
  // Screen glyphs are cleared in the same way but not counted, so `texts` stands for world labels
  // only.
  void EmitScreenGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }
};

class BodyDebugDrawing : public o3d_test::DeviceTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    generation_ = new GenerationWorld;
    ASSERT_TRUE(generation_->Start(*world_, STANDIN_GENERATOR_DATA_ROOT, &error)) << error;
    ASSERT_TRUE(generation_->InstallAuthoredSol(&error)) << error;
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse order of the setup: the generation world was started on `*world_`,
    // so it goes first, and the arena stops last. Deleting a null pointer does nothing, which
    // covers a setup that broke off.
    delete generation_;
    generation_ = nullptr;
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    // The effect system is created on `device`, so MakeDevice has to succeed first.
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the pointer may still be
    // null here. The effects are released before the base class takes its device down.
    if (effects_ != nullptr) effects_->Release();
    DeviceTest::TearDown();
  }
  static inline standin::StandInWorld* world_ = nullptr;
  static inline GenerationWorld* generation_ = nullptr;
  o3dxEffectSystem* effects_ = nullptr;
};

// Walks the whole body table and compares each body's line count with the sum expected for its
// kind, using the renderer's own constants so that a change of segment counts carries over.
TEST_F(BodyDebugDrawing, EveryBodyOfSolDrawsItsKindsShapesAndItsOrbit) {
  std::unique_ptr<StarSystem> sol = generation_->ReadySystem(SystemAddress(kSol), 2);
  ASSERT_NE(sol, nullptr);
  SolRecordingDraw draw(effects_);
  constexpr uint32_t kSphere = DebugDraw::kSphereLines;
  // Two lines for each segment and one more: 64 segments would give 129 lines.
  constexpr uint32_t kOrbit = 2 * BodyDebugDraw::kOrbitSegments + 1;
  uint32_t rings = 0, planets = 0;
  for (const StarSystem::TableEntry& entry : sol->BodyTable()) {
    const SystemBody& body = *entry.body;
    SCOPED_TRACE(body.name.Text());
    // The batch is flushed before each body, so the count read after drawing belongs to that body
    // alone and not to the sum so far.
    draw.GetBatch(DebugDraw::kWorldLines).Flush();
    DrawSystemBodyDebug(draw, body);
    const uint32_t lines = draw.GetBatch(DebugDraw::kWorldLines).Count();
    // An orbit path needs both a parent and a semi-major axis above zero; a body without either is
    // expected to draw its own shapes only.
    const bool orbits = body.Parent() != nullptr && body.GetOrbit().semiMajorAxis > 0.0;
    switch (body.Kind()) {
      case kBodyPairCentre:
      case kBodyStar:
      case kBodyStation:
        EXPECT_EQ(lines, kSphere + (orbits ? kOrbit : 0));
        break;
      case kBodyPlanet:
        ++planets;
        // A planet adds twelve lines to its sphere, before any orbit.
        EXPECT_EQ(lines, kSphere + 12 + (orbits ? kOrbit : 0));
        break;
      case kBodyKind5:
        EXPECT_EQ(lines, 2 * kSphere + (orbits ? kOrbit : 0));
        break;
      case kBodyRing:
      case kBodyBelt:
        ++rings;
        EXPECT_EQ(lines, BodyDebugDraw::kRingSegments * 7);  // no cells made yet, never an orbit
        break;
      default:
        break;
    }
  }
  // Without these two checks an empty table, or one lacking planets or rings, would let the loop
  // pass with nothing compared.
  EXPECT_GT(planets, 0u);
  EXPECT_GT(rings, 0u);
}

// A ring that has made its cells around a viewpoint boxes and labels each.
TEST_F(BodyDebugDrawing, ARingsCellsAreBoxedAndLabelled) {
  std::unique_ptr<StarSystem> sol = generation_->ReadySystem(SystemAddress(kSol), 2);
  ASSERT_NE(sol, nullptr);
  RingBody* ring = nullptr;
  for (const StarSystem::TableEntry& entry : sol->BodyTable()) {
    // The kind is checked before the cast to RingBody. Belts are passed over, and if there are
    // several rings the last one in the table is used.
    if (entry.body->Kind() == kBodyRing) ring = static_cast<RingBody*>(entry.body);
  }
  ASSERT_NE(ring, nullptr);
  // The reference (and the viewpoint) on the ring's middle radius, where
  // the ring looks large enough to be visible and makes its cells.
  oMatrix44d at = oMatrix44d::Identity();
  // Halfway between the edges: radii of 100 and 200 would put the reference at 150 along x in the
  // ring's own frame.
  at.rows[3][0] = 0.5 * (ring->innerRadius + ring->outerRadius);
  sol->SetReference(BodyReference(ring->Address(), at));
  // The system is advanced by no time after the reference is set, and visibility is worked out
  // after that, so the flag tested next reflects the new reference.
  sol->Advance(0.0);
  sol->UpdateAllVisibility();
  ASSERT_TRUE((ring->Flags() & SystemBody::kVisible) != 0);
  const float viewpoint[3] = {0.0f, 0.0f, 0.0f};
  ring->UpdateCells(viewpoint, false);
  const uint32_t cells = ring->FineCells().Count() + ring->CoarseCells().Count();
  // With no cells the counts below would match trivially, so at least one is required.
  ASSERT_GT(cells, 0u);
  SolRecordingDraw draw(effects_);
  DrawSystemBodyDebug(draw, *ring);
  // Every cell, fine or coarse, adds fifteen lines to the ring's bands: ten cells would add 150.
  // Its label goes through the glyph callback and is counted apart in `texts`.
  EXPECT_EQ(draw.GetBatch(DebugDraw::kWorldLines).Count(), BodyDebugDraw::kRingSegments * 7 + cells * 15);
  EXPECT_EQ(draw.texts, cells);
  ring->UpdateCells(viewpoint, true);
}

}  // namespace
