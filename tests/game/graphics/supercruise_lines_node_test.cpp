// The supercruise motion-line node: its one emitter made from the particle
// manager, the batches each render context keeps per view, which of them a
// view draws with which effect values, and the frame's reset.
#include "game/graphics/supercruise_lines_node.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_context.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"
#include "tools/particlewriter/particle_writer.h"

namespace supercruise_lines_node_test {
namespace {

// The render manager needs a host to be built; these tests draw through the node directly, so the
// callback has nothing to do.
class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Only its address matters here: the first test checks that the emitter carries the listener the
// node was given.
class TestListener final : public ParticleEffectListener {
 public:
  void OnEvent(EmitterState*, const oStringA&) override {}
};

// The effect finder is a plain function and cannot carry a fixture pointer, so the fixture
// publishes its map here in SetUp and takes it back in TearDown.
std::map<std::string, const ParticleEffectHeader*>* g_effects = nullptr;
// Null means that the effect is not loaded, which is the state the node has to wait out.
const ParticleEffectHeader* FindLoaded(ResourceObject*, const char* name) {
  if (g_effects == nullptr) return nullptr;
  auto it = g_effects->find(name);
  return it != g_effects->end() ? it->second : nullptr;
}

// Each apply's effect values, in the order of the node's parameters: ship
// direction and colour (four floats each), then alpha, length, width and
// aberration.
class RecordingNode final : public SuperCruiseLinesNode {
 public:
  using SuperCruiseLinesNode::SuperCruiseLinesNode;
  // Reads the values out of the effect's own memory just before the real apply, so a test sees
  // what the node wrote for that draw. A parameter that is not found fails the apply and records
  // nothing.
  bool ApplyEffect() override {
    std::vector<float> values;
    // The widths follow the parameter order and add up to twelve floats, so in a recorded row the
    // direction starts at 0, the colour at 4, and alpha is at 8.
    const uint32_t widths[kParameters] = {4, 4, 1, 1, 1, 1};
    for (uint32_t p = 0; p < kParameters; ++p) {
      const o3dxEffectParam* param = Param(static_cast<Parameter>(p));
      if (param == nullptr) return false;
      const auto* v =
          reinterpret_cast<const float*>(Effect()->Bank(HandleBank(param->handle)) + HandleOffset(param->handle));
      values.insert(values.end(), v, v + widths[p]);
    }
    applied.push_back(values);
    return SuperCruiseLinesNode::ApplyEffect();
  }
  std::vector<std::vector<float>> applied;
};

// A device with its effect system, a fragment render manager, an effect
// with the node's six values, the particle system with a manager that only
// advances, and the render-thread context.
class SuperCruiseLinesTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("StandInCruise");
    for (uint32_t p = 0; p < SuperCruiseLinesNode::kParameters; ++p) {
      // The parameters before alpha are the two vectors of four floats; alpha and those after it
      // are single floats. This must agree with the widths that RecordingNode reads.
      const uint32_t columns = p < SuperCruiseLinesNode::kAlpha ? 4 : 1;
      description.params.push_back(o3dx_test::Param(SuperCruiseLinesNode::kParameterNames[p], 8, 1, columns));
    }
    effect = LoadOne(description);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    Particles::StartUp(256 * 3104, nullptr, 0);
    // The map has to be published before the finder is installed, or a lookup would find nothing.
    g_effects = &loadedEffects;
    Particles::SetEffectFinder(&FindLoaded);
    particles = std::make_unique<ParticleManager>();
    renderContext = std::make_unique<RenderContext>(manager.get(), device, true, 0);
    // A position of three floats is the whole vertex, which gives the stride of 12 bytes. The
    // tests look at draw calls and effect values, not at vertex contents.
    const o3dVertexElement positionOnly[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0}};
    layout = device->GetVertexDeclaration(positionOnly, 1, 0, 12);
    ASSERT_NE(layout, nullptr);
  }
  // Takes things down against the order of SetUp: the render context goes before the manager it
  // was built on, the particle manager before the particle system, and the arena blocks before the
  // arena stops. The layout is checked for null because googletest runs TearDown even when SetUp
  // ended early on a failed assertion.
  void TearDown() override {
    for (o3dVertexBuffer* b : buffers) b->Release();
    if (layout != nullptr) layout->Release();
    renderContext.reset();
    particles.reset();
    Particles::SetEffectFinder(nullptr);
    g_effects = nullptr;
    Particles::ShutDown();
    for (void* p : arena) ResourceArena::Get()->Free(p);
    ResourceArena::Stop();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  // Loads the stand-in line emitter under the node's name.
  const ParticleEffectHeader* LoadEmitterEffect() {
    ParticleEffectImage image;
    std::string why;
    EXPECT_TRUE(WriteParticleEffect(OneEmitterEffectSource(10, 1), &image, &why)) << why;
    PlacedParticleEffect placed;
    oStringA message;
    EXPECT_TRUE(PlaceParticleEffect(image, SuperCruiseLinesNode::kEmitterName, &placed, &message)) << message.Text();
    // Placing the effect yields two arena blocks, and both are kept for TearDown to free. Emptying
    // the map of loaded effects therefore hides an effect without freeing it.
    arena.push_back(placed.block);
    arena.push_back(placed.header);
    // From here on the finder returns the header, so a test decides by the moment of this call
    // when the node sees its effect as loaded.
    loadedEffects[SuperCruiseLinesNode::kEmitterName] = placed.header;
    return placed.header;
  }
  // An instance of `vertices` vertices (a buffer when any), with the given
  // geometry flag and values that tell it apart.
  SuperCruiseLineInstance Line(uint32_t vertices, bool hasGeometry, float tag) {
    // With zero vertices no buffer is made, yet the geometry flag is still taken as given, so flag
    // and buffer can disagree on purpose. The fixture keeps the buffers until TearDown, after the
    // test's node is gone.
    SuperCruiseLineInstance line;
    if (vertices > 0) {
      buffers.push_back(device->CreateVertexBuffer(layout, vertices, 0));
      line.vertices = buffers.back();
    }
    line.vertexCount = vertices;
    line.hasGeometry = hasGeometry;
    // The tag spreads over all the values: tag 10 gives directions 10 to 10.3, colours 10.5 to
    // 10.8, then length 12, width 13 and aberration 14. Tags ten apart never overlap, so a
    // recorded value shows which instance it came from.
    for (int i = 0; i < 4; ++i) line.shipDirection[i] = tag + 0.1f * static_cast<float>(i);
    for (int i = 0; i < 4; ++i) line.colour[i] = tag + 0.5f + 0.1f * static_cast<float>(i);
    line.lengthMultiplier = tag + 2;
    line.widthMultiplier = tag + 3;
    line.aberrationScalar = tag + 4;
    return line;
  }
  std::vector<std::string> Draws(RecordingNode& node, RenderContext* drawn, uint32_t view) {
    // The mark is taken before rendering, so only the draw calls of this one Render are returned
    // and not those of earlier views.
    const uint64_t mark = recorder.Mark();
    node.Render(drawn, view);
    return recorder.Texts(mark, {sd3d::Call::Draw});
  }

  NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  o3dxEffect* effect = nullptr;
  std::unique_ptr<ParticleManager> particles;
  std::unique_ptr<RenderContext> renderContext;
  std::map<std::string, const ParticleEffectHeader*> loadedEffects;
  std::vector<void*> arena;
  o3dVertexDeclaration* layout = nullptr;
  std::vector<o3dVertexBuffer*> buffers;
  TestListener owner;
};

// Init fails while the particle manager or the loaded effect is missing and can be called again
// later. BeginFrame does the retry, so the emitter appears in the first frame after the effect is
// loaded without an explicit Init.
TEST_F(SuperCruiseLinesTest, InitMakesOneStartedEmitterOnceItsEffectIsLoadedAndTheNodeGivesItBack) {
  {
    SuperCruiseLinesNode orphan(nullptr, nullptr, nullptr, &owner, effect);
    // The effect is loaded first so that its absence cannot be what makes Init fail here.
    LoadEmitterEffect();
    EXPECT_FALSE(orphan.Init()) << "no particle manager";
    EXPECT_EQ(orphan.Emitter(), nullptr);
    // The next node has to start from an effect that is not loaded.
    loadedEffects.clear();
  }

  auto node = std::make_unique<SuperCruiseLinesNode>(manager.get(), particles.get(), nullptr, &owner, effect);
  EXPECT_GE(node->slot, 0) << "registered with the render manager";
  EXPECT_FALSE(node->Init()) << "the effect is not loaded yet";
  EXPECT_EQ(node->Emitter(), nullptr);
  EXPECT_EQ(particles->LiveCount(), 0u);

  const ParticleEffectHeader* header = LoadEmitterEffect();
  node->BeginFrame(device, nullptr);
  ParticleEffectInstance* emitter = node->Emitter();
  ASSERT_NE(emitter, nullptr) << "a frame after the effect loaded";
  // With the emitter in place Init succeeds again without making another; the unchanged pointer
  // and the live count of 1 below show it.
  EXPECT_TRUE(node->Init());
  node->BeginFrame(device, nullptr);
  EXPECT_EQ(node->Emitter(), emitter) << "made once";
  EXPECT_EQ(particles->LiveCount(), 1u);
  EXPECT_EQ(node->EmitterResource(), header);
  EXPECT_EQ(emitter->description, header);
  EXPECT_STREQ(emitter->name.Text(), SuperCruiseLinesNode::kEmitterName);
  EXPECT_EQ(emitter->listener, &owner);
  EXPECT_EQ(emitter->stopped, 0) << "started";

  node.reset();
  EXPECT_TRUE(particles->IsReleased(emitter)) << "given back to the manager";
  // The live count is read only after both end-of-frame steps have run on the manager.
  particles->PostAdvance();
  particles->CompleteFrame();
  EXPECT_EQ(particles->LiveCount(), 0u);
}

// View 0 gets five instances and draws two. An instance is drawn only if it is marked as having
// geometry, has a buffer and has at least one whole triangle; the others are skipped without
// ending the batch.
TEST_F(SuperCruiseLinesTest, AViewDrawsItsBatchesInstancesWithGeometryWithTheirValuesAndTheNodesAlpha) {
  RecordingNode node(nullptr, particles.get(), nullptr, nullptr, effect);
  // Submitted instances are stored in the context's record, so the record is made before the first
  // Submit.
  ASSERT_NE(node.CreateContextRecord(renderContext.get()), nullptr);
  node.SetAlpha(0.25f);
  for (uint32_t v = 0; v < 2; ++v) node.SetTargetReady(v, true);
  ASSERT_TRUE(node.Submit(renderContext.get(), 0, Line(9, true, 10)));
  ASSERT_TRUE(node.Submit(renderContext.get(), 0, Line(6, false, 20))) << "no geometry";
  ASSERT_TRUE(node.Submit(renderContext.get(), 0, Line(0, true, 30))) << "marked, but no buffer";
  // Two vertices div 3 is zero triangles, so nothing is drawn although the flag and the buffer are
  // both there.
  ASSERT_TRUE(node.Submit(renderContext.get(), 0, Line(2, true, 40))) << "not a triangle";
  ASSERT_TRUE(node.Submit(renderContext.get(), 1, Line(6, true, 50)));
  // This comes after a submission for view 1 and still joins view 0's first batch, which is why
  // two batches are expected and not three.
  ASSERT_TRUE(node.Submit(renderContext.get(), 0, Line(12, true, 60)));
  // The view count is one past the last valid view, so this is the smallest index Submit must
  // refuse.
  EXPECT_FALSE(node.Submit(renderContext.get(), SuperCruiseLinesNode::kViews, Line(6, true, 70)));
  ASSERT_EQ(node.RecordOf(renderContext.get())->batches.size(), 2u) << "one batch a view";

  EXPECT_EQ(Draws(node, renderContext.get(), 0), (std::vector<std::string>{"Draw(9, 0)", "Draw(12, 0)"}))
      << "three and four triangles, the other instances skipped";
  ASSERT_EQ(node.applied.size(), 2u);
  // Direction, colour, alpha, length, width and aberration in turn. Alpha is the node's 0.25 and
  // not part of the instance; the other eleven values come from tag 10.
  const std::vector<float> first = {10, 10.1f, 10.2f, 10.3f, 10.5f, 10.6f, 10.7f, 10.8f, 0.25f, 12, 13, 14};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_FLOAT_EQ(node.applied[0][i], first[i]) << i;
  EXPECT_FLOAT_EQ(node.applied[1][0], 60) << "the second drawn instance's own direction";
  EXPECT_FLOAT_EQ(node.applied[1][8], 0.25f);

  // The record is emptied so that the next count covers view 1 alone.
  node.applied.clear();
  EXPECT_EQ(Draws(node, renderContext.get(), 1), (std::vector<std::string>{"Draw(6, 0)"}));
  ASSERT_EQ(node.applied.size(), 1u);
  EXPECT_FLOAT_EQ(node.applied[0][0], 50);
  EXPECT_TRUE(Draws(node, renderContext.get(), 2).empty()) << "no batch of view 2";

  // Without its view's target the view draws nothing.
  node.SetTargetReady(1, false);
  EXPECT_TRUE(Draws(node, renderContext.get(), 1).empty());
}

// HasWork needs three things together: a record for the context, a batch for the view and a ready
// target. Each step of the table adds one of them, and only the last has all three.
TEST_F(SuperCruiseLinesTest, EachContextHasItsOwnBatchesAndTheResetEmptiesThemButKeepsThem) {
  RecordingNode node(nullptr, particles.get(), nullptr, nullptr, effect);
  RenderContext other(manager.get(), device, false, 1);
  node.SetTargetReady(0, true);

  const struct {
    const char* step;
    bool record;
    bool submit;
    bool ready;
    bool work;
  } cases[] = {
      {"no record", false, false, true, false},
      {"a record without batches", true, false, true, false},
      {"a batch, the target not ready", true, true, false, false},
      {"a batch and a ready target", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    if (c.record) {
      ASSERT_NE(node.CreateContextRecord(renderContext.get()), nullptr);
    }
    // The result is not checked, because the step is judged by what HasWork says afterwards.
    if (c.submit) node.Submit(renderContext.get(), 0, Line(3, true, 1));
    node.SetTargetReady(0, c.ready);
    EXPECT_EQ(node.HasWork(renderContext.get(), 0), c.work);
    // Each step starts without a record. The first step never made one, so destroying a record
    // that is not there has to be harmless.
    node.DestroyContextRecord(renderContext.get());
  }

  ASSERT_NE(node.CreateContextRecord(renderContext.get()), nullptr);
  ASSERT_NE(node.CreateContextRecord(&other), nullptr);
  // A second call for the same context returns the record it already has, so batches stored there
  // are not lost.
  EXPECT_EQ(node.CreateContextRecord(&other), node.RecordOf(&other)) << "one record a context";
  node.SetTargetReady(0, true);
  node.Submit(renderContext.get(), 0, Line(3, true, 1));
  EXPECT_EQ(Draws(node, renderContext.get(), 0).size(), 1u);
  EXPECT_FALSE(node.HasWork(&other, 0));
  EXPECT_TRUE(Draws(node, &other, 0).empty()) << "the other context's record holds nothing";

  node.ResetFrame();
  // HasWork looks at batches and not at their instances, so it stays true after a reset although a
  // draw then yields nothing.
  EXPECT_TRUE(node.HasWork(renderContext.get(), 0)) << "the batch stays";
  EXPECT_TRUE(node.RecordOf(renderContext.get())->batches[0].instances.empty());
  EXPECT_TRUE(Draws(node, renderContext.get(), 0).empty());
}

// Make only builds the entry, and refuses without a render manager. The node itself is made by
// Initialise, which moves the status from 0 to 1; until then Renderer is null.
TEST_F(SuperCruiseLinesTest, TheRosterEntryMakesTheNodeOnItsFirstPoll) {
  RosterContext none;
  EXPECT_EQ(SuperCruiseLinesRosterEntry::Make(none), nullptr) << "no render manager";
  RosterContext given;
  given.manager = manager.get();
  std::unique_ptr<RosterRenderer> entry(SuperCruiseLinesRosterEntry::Make(given));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Status(), 0u);
  EXPECT_EQ(entry->Renderer(), nullptr);
  EXPECT_EQ(entry->Initialise(), RosterRenderer::kGoOn) << "without a particle renderer the build goes on";
  EXPECT_EQ(entry->Status(), 1u);
  ASSERT_NE(entry->Renderer(), nullptr);
  // The entry hands out its renderer as a base type, and the cast holds because this entry makes
  // just this kind of node. Without a particle manager the node exists but has no emitter.
  EXPECT_EQ(static_cast<SuperCruiseLinesNode*>(entry->Renderer())->Emitter(), nullptr);
}

}  // namespace
}  // namespace supercruise_lines_node_test
