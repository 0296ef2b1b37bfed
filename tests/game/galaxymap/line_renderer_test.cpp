// The line renderer on the recording device: its ring, the records AddLine
// keeps until Clear, the clip transform written as columns, the wireframe
// state and the strip draw per line, submission with and without lines and
// the view's display record; and the orbit-line renderer that hands its
// frame's ellipses to the set that submits them.
#include "game/galaxymap/line_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/material_test_support.h"

namespace line_renderer_test {
namespace {

// Checks the renderer that draws map lines as instances of one shared ring, and the orbit-line
// layer above it. Lines are added as a matrix and a colour, kept until Clear, submitted to a scene
// node if the view shows them, and drawn with one instanced call between BeginDraw and EndDraw.
// The orbit tests follow a frame from BeginFrame through AddEllipse and Render to the set, which
// submits it after Prepare has joined the renderer to that set. Matrix builds the input: Matrix(3,
// 5) scales x by 3 and y by 6 and moves x by 5.
oMatrix44 Matrix(float a, float tx) {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(a, 0, 0, 0);
  m.rows[1] = oVector4(0, 2 * a, 0, 0);
  m.translation = oVector4(tx, 0, 0, 0);  // w 0: AddLine sets it to 1
  return m;
}

// Holds an attached item renderer and a scene on it, so tests can submit lines and count what
// reached the renderer's node.
class LineRendererTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    renderer = std::make_unique<ItemFragmentRenderer>(manager.get(), device);
    manager->AttachRendererToViews(renderer.get());
    scene = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the scene goes while the renderer is still attached,
    // and the renderer is detached before it is destroyed.
    scene.reset();
    manager->DetachRendererFromViews(renderer.get());
    renderer.reset();
    MaterialTest::TearDown();
  }
  // 99 marks a missing node, so that it fails a check for 0, 1 or 2 instead of looking like an
  // empty one. Counting leaves the items in place; ClearSubmissions removes them.
  uint32_t Submitted() const {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(renderer->slot));
    return node != nullptr ? node->items.Count() : 99u;
  }
  void ClearSubmissions() {
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(renderer->slot));
    if (node != nullptr) node->items.Clear();
  }
  RenderCamera camera;
  std::unique_ptr<ItemFragmentRenderer> renderer;
  std::unique_ptr<FragmentScene> scene;
};

TEST_F(LineRendererTest, TheRingHas256PairsOnTheCircleWhoseTwoVerticesDifferInOneComponent) {
  LineRenderer lines(nullptr, FragmentMaterialHandle(), device);
  ASSERT_NE(lines.Geometry(), nullptr);
  EXPECT_EQ(lines.Geometry()->Count(), 512u);
  // 64 bytes are four vectors of four floats for a ring vertex; the instance's 80 are a 4 x 4
  // matrix and a colour, 64 + 16.
  EXPECT_EQ(lines.Geometry()->ElementSize(), 64u);
  ASSERT_NE(lines.InstanceDeclaration(), nullptr);
  EXPECT_EQ(lines.InstanceDeclaration()->Stride(), 80u);
  const auto* v = static_cast<const LineRenderer::Vertex*>(lines.Geometry()->Lock(0, 512, 0));
  ASSERT_NE(v, nullptr);
  for (uint32_t k : {0u, 1u, 64u, 128u, 255u}) {
    SCOPED_TRACE(k);
    // The angle 4πt starts at -4π and grows by π/64 per pair, so 128 pairs make one turn and the
    // 256 go round twice. Pairs 0 and 128 therefore both lie at (1, 0), and pair 64 at (-1, 0).
    const double t = -1.0 + k / 256.0;
    const LineRenderer::Vertex& a = v[2 * k];
    const LineRenderer::Vertex& b = v[2 * k + 1];
    EXPECT_NEAR(a.position0[0], std::cos(4 * std::numbers::pi * t), 1e-6);
    EXPECT_NEAR(a.position0[1], std::sin(4 * std::numbers::pi * t), 1e-6);
    EXPECT_EQ(std::memcmp(a.position0, b.position0, 16), 0);
    // Counts the differing components without fixing which one it is; both vertices of a pair
    // share the first position bit for bit.
    int differing = 0;
    for (int c = 0; c < 4; ++c) differing += a.position1[c] != b.position1[c] ? 1 : 0;
    EXPECT_EQ(differing, 1) << "one component of the second position";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.texcoord0[c], 1.0f);
  }
  // Ends the Lock above; the vertex pointer must not be used after this.
  o3dStreamBuffer::Unlock(lines.Geometry(), 0);
}

TEST_F(LineRendererTest, AddLineKeepsMatrixColourAndARecordWithWOneUntilClear) {
  LineRenderer lines(&*renderer, FragmentMaterialHandle(), device);
  lines.AddLine(Matrix(3, 5), oVector4(1, 0.5f, 0.25f, 0.75f));
  lines.AddLine(Matrix(1, -2), oVector4(0, 0, 1, 1));
  ASSERT_EQ(lines.LineCount(), 2u);
  EXPECT_EQ(lines.Matrices().size(), 2u);
  EXPECT_EQ(lines.Colours().size(), 2u);
  const LineRenderer::Instance& r = lines.Instances()[0];
  EXPECT_EQ(r.position[0][0], 3.0f);
  EXPECT_EQ(r.position[1][1], 6.0f);
  EXPECT_EQ(r.position[3][0], 5.0f);
  EXPECT_EQ(r.position[3][3], 1.0f) << "the fourth vector's w";
  // Only the instance record gets w 1; the caller's matrix is stored unchanged beside it.
  EXPECT_EQ(lines.Matrices()[0].translation.w(), 0.0f) << "the matrix is kept as given";
  EXPECT_EQ(r.colour[1], 0.5f);
  EXPECT_EQ(r.colour[3], 0.75f);

  // Submitting and drawing keep the records; only Clear empties them.
  scene->flags = 1;
  // Submits and draws once so that the count below shows neither step consumes the lines.
  lines.Submit(&*scene, nullptr);
  RenderContext drawing(manager.get(), device, true, 0);
  lines.BeginDraw(&drawing);
  lines.Draw(&drawing);
  lines.EndDraw(&drawing);
  EXPECT_EQ(lines.LineCount(), 2u);
  lines.Clear();
  EXPECT_EQ(lines.LineCount(), 0u);
  EXPECT_TRUE(lines.Matrices().empty());
  EXPECT_TRUE(lines.Colours().empty());
}

TEST_F(LineRendererTest, TheClipTransformIsTheFourVectorsTimesTheViewProjectionStoredAsColumns) {
  LineRenderer::Instance line{};
  // The first three vectors have w 0 and act as directions, the fourth has w 1 and acts as a
  // point, so only the fourth picks up the translation.
  const float rows[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
  std::memcpy(line.position, rows, sizeof(rows));
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::memcpy(line.colour, colour, 16);
  // A view-projection that scales x by 2, y by 3, z by 4 and moves by
  // (100, 200, 300) in w's share.
  oMatrix44 vp = oMatrix44::Identity();
  vp.rows[0] = oVector4(2, 0, 0, 0);
  vp.rows[1] = oVector4(0, 3, 0, 0);
  vp.rows[2] = oVector4(0, 0, 4, 0);
  vp.translation = oVector4(100, 200, 300, 1);
  const LineRenderer::Instance out = LineRenderer::ClipInstance(line, vp);
  // Column c holds component c of the four carried vectors.
  const float expected[4][4] = {{2, 8, 14, 120}, {6, 15, 24, 233}, {12, 24, 36, 348}, {0, 0, 0, 1}};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.position[c][i], expected[c][i]) << c << ", " << i;
  }
  EXPECT_EQ(std::memcmp(out.colour, colour, 16), 0);
}

TEST_F(LineRendererTest, ADrawSelectsTheWireframeStateAndDraws256StripPrimitivesPerLine) {
  LineRenderer lines(&*renderer, FragmentMaterialHandle(), device);
  ASSERT_NE(lines.RasterizerState(), nullptr);
  o3dRasterizerDesc wire{};
  wire.fillMode = 1;
  wire.cullMode = 0;
  wire.depthClip = 1;
  // An equal description yields the same state object, so comparing pointers is enough. The call
  // hands out a reference, which is released after the comparison.
  o3dRasterizerState* expected = device->GetRasterizerState(wire);
  EXPECT_EQ(lines.RasterizerState(), expected) << "wireframe, no culling";
  expected->Release();
  for (int i = 0; i < 3; ++i) lines.AddLine(Matrix(1.0f + i, 0), oVector4(1, 1, 1, 1));
  // The camera of the view being recorded.
  scene->mainCamera->transform = oMatrix44::Identity();
  // Marks everything as out of date, so the cleared view-projection bit further down can only come
  // from the drawing.
  scene->mainCamera->dirty = RenderCamera::kDirtyAll;
  // A plain pointer to the fixture's scene; it is reset after the draw so that the manager does
  // not keep it beyond the scene's life.
  manager->activeViewScene = &*scene;
  RenderContext drawing(manager.get(), device, true, 0);
  const uint64_t mark = recorder.Mark();
  lines.BeginDraw(&drawing);
  EXPECT_EQ(drawing.DeviceContext()->GetRasterizerState(), lines.RasterizerState());
  lines.Draw(&drawing);
  lines.EndDraw(&drawing);
  manager->activeViewScene = nullptr;
  EXPECT_EQ(scene->mainCamera->dirty & RenderCamera::kDirtyViewProjection, 0u) << "brought up to date";
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawInstanced});
  ASSERT_EQ(draws.size(), 1u);
  // A strip of 256 triangles needs 256 + 2 = 258 vertices, which is 129 pairs or 128 steps of
  // π/64: one full turn of the ring. The second argument is the instance count, one per line.
  EXPECT_EQ(draws[0].rfind("DrawInstanced(258, 3, ", 0), 0u) << draws[0] << ": 256 strip primitives, 3 lines";
  EXPECT_EQ(lines.LastDrawCount(), 3u);
}

TEST_F(LineRendererTest, ItIsSubmittedOnlyWithLinesAndWhereTheViewShowsThem) {
  LineRenderer lines(&*renderer, FragmentMaterialHandle(), device);
  const MapViewDisplay shown{true};
  const MapViewDisplay hidden{false};
  struct Step {
    const char* what;
    bool withLine;
    const MapViewDisplay* display;
    uint32_t submitted;
  };
  // A missing display record does not hide anything; only a record that says so does, and having
  // no lines outweighs a record that shows them.
  const Step steps[] = {
      {"no lines", false, nullptr, 0},
      {"no lines in a view that shows them", false, &shown, 0},
      {"a line, no display record", true, nullptr, 1},
      {"a line in a view that shows lines", true, &shown, 1},
      {"a line in a view that hides lines", true, &hidden, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Lines and submissions are both emptied so that no step inherits from the one before.
    lines.Clear();
    if (s.withLine) lines.AddLine(Matrix(1, 0), oVector4(1, 1, 1, 1));
    ClearSubmissions();
    lines.Submit(&*scene, s.display);
    EXPECT_EQ(Submitted(), s.submitted);
  }
  EXPECT_EQ(lines.sortKey, 0xFFFFFFFFu);
}

TEST_F(LineRendererTest, NoLinesDrawNothingAndARebuiltRingDrawsAgain) {
  LineRenderer lines(&*renderer, FragmentMaterialHandle(), device);
  RenderContext drawing(manager.get(), device, true, 0);
  // Runs one whole frame and counts its instanced draws. The lines are not cleared, so the same
  // line is there for each later frame.
  auto draws = [&] {
    const uint64_t mark = recorder.Mark();
    lines.BeginDraw(&drawing);
    lines.Draw(&drawing);
    lines.EndDraw(&drawing);
    return recorder.Texts(mark, {sd3d::Call::DrawInstanced}).size();
  };
  // Without lines the call is left out altogether, not made with zero instances.
  EXPECT_EQ(draws(), 0u);
  lines.AddLine(Matrix(1, 0), oVector4(1, 1, 1, 1));
  // The ring's buffer is made again (as after a lost device), its locks
  // refused at the rebuild and in the next Prepare: that frame is skipped,
  // the one after draws.
  recorder.FailNext(sd3d::Call::CreateBuffer, 2, sd3d::kErrorInvalidCall);
  lines.Rebuild();
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(draws(), 1u);
}

TEST_F(LineRendererTest, TheOrbitRendererHandsItsFramesEllipsesToItsSetOncePrepared) {
  // Declared before the renderers that refer to it, so it is destroyed after them and they can
  // still leave it.
  OrbitLineSet set;
  OrbitLineRenderer orbit(&*renderer, FragmentMaterialHandle(), device, &set);
  orbit.BeginFrame();
  orbit.AddEllipse(Matrix(2, 1), oVector4(0.9f, 0.5f, 0.1f, 0.6f));
  // Render works before Prepare too: the frame stays pending and is submitted below, after
  // joining, without a second Render.
  orbit.Render();
  set.SubmitTo(&*scene, nullptr);
  EXPECT_EQ(Submitted(), 0u) << "not prepared: in no set";
  orbit.Prepare();
  EXPECT_EQ(set.Count(), 1u);
  orbit.Prepare();
  EXPECT_EQ(set.Count(), 1u) << "joined once";
  set.SubmitTo(&*scene, nullptr);
  EXPECT_EQ(Submitted(), 1u) << "the frame handed over goes to the view once the renderer joined";
  // Submission leaves the lines in place; it is BeginFrame that empties them.
  EXPECT_EQ(orbit.Lines().LineCount(), 1u);
  ClearSubmissions();
  set.SubmitTo(&*scene, nullptr);
  EXPECT_EQ(Submitted(), 0u) << "each frame is handed over once";
  orbit.BeginFrame();
  EXPECT_EQ(orbit.Lines().LineCount(), 0u) << "a frame starts afresh";
  {
    OrbitLineRenderer second(&*renderer, FragmentMaterialHandle(), device, &set);
    second.Prepare();
    EXPECT_EQ(set.Count(), 2u);
  }
  EXPECT_EQ(set.Count(), 1u) << "a renderer leaves its set when it goes";
}

TEST_F(LineRendererTest, ARendererOutlivingItsSetIsLeftWithoutOne) {
  auto set = std::make_unique<OrbitLineSet>();
  OrbitLineRenderer orbit(&*renderer, FragmentMaterialHandle(), device, set.get());
  orbit.Prepare();
  // The set goes first here, so it has to clear the renderer's link to it; otherwise the calls
  // below and the renderer's own destruction would reach a dead set.
  set.reset();
  EXPECT_FALSE(orbit.Joined());
  // Prepare must not join again: with its set gone the renderer stays without one, and Render has
  // nowhere to hand its frame.
  orbit.Prepare();
  orbit.Render();
  EXPECT_FALSE(orbit.Joined());
}

}  // namespace
}  // namespace line_renderer_test
