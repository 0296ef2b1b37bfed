// The quad copy node draws user-interface layer 0 shifted by its x offset,
// negated for the second eye, and nothing while its skip flag is set; bound
// to a GUI view and a display it shows its virtual screen as a placed quad.
#include "engine/graphics/quad_copy_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/ui/ui_layer_drawer.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

// Takes the layer drawer's place during the first test and keeps a plain record of each DrawLayer
// call. The state and scale pointers are reduced to null or not null, so no record refers to
// memory the caller may since have dropped.
class RecordingKit final : public UILayerDrawer {
 public:
  struct Call {
    int32_t layer;
    float x, y;
    bool withState, withScale;
  };
  void DrawLayer(o3dSurface*, o3dSurface*, const void*, int32_t layer, const UiRenderState* state, float x, float y,
                 const float* scale) override {
    calls.push_back({layer, x, y, state != nullptr, scale != nullptr});
  }
  std::vector<Call> calls;
};

// Crosses both eyes with both settings of the skip flag. Render is handed no drawer, so the kit
// has to be installed as the instance before the first node renders.
TEST(QuadCopyNodeTest, LayerZeroIsDrawnAtTheEyesOffsetUnlessSkipped) {
  RecordingKit kit;
  UILayerDrawer::SetInstance(&kit);
  RenderPipeline pipeline(nullptr, nullptr);
  struct Case {
    int32_t eye;
    bool skip;
    bool drawn;
    float x;
  };
  const Case cases[] = {
      {0, false, true, 12.5f}, {1, false, true, -12.5f}, {0, true, false, 0.0f}, {1, true, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye * 10 + (c.skip ? 1 : 0));
    QuadCopyNode node(&pipeline, c.eye);
    EXPECT_EQ(node.placementMode, QuadCopyNode::kStartPlacementMode);
    node.xOffset = 12.5f;
    node.skip = c.skip;
    // One kit serves all the cases, so old calls are dropped to make the count below belong to
    // this case.
    kit.calls.clear();
    node.Render(nullptr);
    ASSERT_EQ(kit.calls.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_EQ(kit.calls[0].layer, QuadCopyNode::kLayer);
      EXPECT_EQ(kit.calls[0].x, c.x);
      EXPECT_EQ(kit.calls[0].y, 0.0f);
      EXPECT_FALSE(kit.calls[0].withState) << "the kit's own defaults";
      EXPECT_FALSE(kit.calls[0].withScale);
    }
  }
  // The kit lives on this function's stack, so the instance pointer is cleared before the kit
  // goes.
  UILayerDrawer::SetInstance(nullptr);
}

}  // namespace

namespace quad_copy_screen_test {
namespace {

class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// A member of the node's hub: it paints the virtual screen it is given.
struct ScreenPainter {
  SubscriberSlot slot;
  std::vector<const QuadCopyNode*> nodes;
  o3dSurface* painted = nullptr;
  // Notes the surface at the moment of painting. That lets the test prove that the screen already
  // existed when the hub ran, and that it is the one the node still holds afterwards.
  bool Paint(const QuadCopyNode& node) {
    nodes.push_back(&node);
    painted = node.ScreenSurface();
    return false;
  }
};
const UpdatePass<ScreenPainter, &ScreenPainter::slot, const QuadCopyNode&, &ScreenPainter::Paint> kPaintKey;

// A member of the GUI pass hub.
struct GuiPassMember {
  SubscriberSlot slot;
  uint32_t runs = 0;
  bool Pass(const o3dDeviceContext&) {
    ++runs;
    return false;
  }
};
const UpdatePass<GuiPassMember, &GuiPassMember::slot, const o3dDeviceContext&, &GuiPassMember::Pass> kGuiPassKey;

// The display's layer camera: records what it was asked, answers a shift.
class RecordingCameraSource final : public VirtualScreenCameraSource {
 public:
  // Answers unrotated axes with a shift of 100 along z, so a point at z 400 comes out at 500. The
  // method is const, which is why the recording fields are mutable.
  void GetLayerCamera(bool second, float sx, float sy, float d, oMatrix44* out) const override {
    secondEye = second;
    scale[0] = sx;
    scale[1] = sy;
    distance = d;
    *out = oMatrix44::Identity();
    out->translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
  }
  mutable bool secondEye = false;
  mutable float scale[2] = {};
  mutable float distance = 0.0f;
};

// A device with the effect system, and a renderer whose built-in effects
// the node's quad comes from.
class VirtualScreenTest : public o3dx_test::EffectTest {
 protected:
  // Brings the services up before the manager, and the manager before the pipeline that takes its
  // pointer. An ASSERT that fails here leaves the function early, so later members can still be
  // null when TearDown runs.
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
    pipeline = std::make_unique<RenderPipeline>(manager.get(), device);
    destination =
        Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 64, 32, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    ASSERT_NE(destination, nullptr);
    target = destination->GetSurface(0, 0);
  }
  // The target surface goes first, then the pipeline before the manager it was built on, then the
  // services. GoogleTest calls this even after a fatal failure in SetUp, hence the null check.
  void TearDown() override {
    if (target != nullptr) target->Release();
    pipeline.reset();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  // The first texel of a texture, through a CPU-readable copy.
  uint32_t FirstTexel(o3dTexture* texture) {
    o3dTexture* copy =
        Keep(device->CreateTexture(texture->Format(), texture->Width(), texture->Height(), 1, kO3dTextureCpuRead));
    o3dSurface* from = texture->GetSurface(0, 0);
    o3dSurface* to = copy->GetSurface(0, 0);
    device->GetImmediateContext()->CopySurface(from, nullptr, to, nullptr);
    const o3dLockedRect r = to->Lock(nullptr, 1);
    uint32_t texel = 0;
    // A failed lock leaves the result 0, which differs from the opaque black 0xFF000000 the test
    // expects, so the failure shows.
    if (r.bits != nullptr) {
      std::memcpy(&texel, r.bits, 4);
      to->Unlock();
    }
    from->Release();
    to->Release();
    return texel;
  }
  // A parameter's handle carries both its bank and its offset inside that bank. The result points
  // into the effect's own storage rather than to a copy, so it shows the values held there now; an
  // unknown name gives null.
  const float* Floats(o3dxEffect* effect, const char* name) const {
    const o3dxEffectParam* p = effect->FindParameter(name);
    return p != nullptr ? reinterpret_cast<const float*>(effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle))
                        : nullptr;
  }

  NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<RenderPipeline> pipeline;
  o3dTexture* destination = nullptr;
  o3dSurface* target = nullptr;
};

// One node goes through its stages in order: bound without subscribers, subscribed and drawn in
// each placement, unbound, then rendered as a whole pass. Later stages rely on what earlier ones
// leave behind, such as the painter's subscription.
TEST_F(VirtualScreenTest, ABoundNodeClearsItsScreenLetsItsHubPaintAndDrawsItAsAPlacedQuad) {
  QuadCopyNode node(pipeline.get(), 1);
  RecordingCameraSource display;
  RenderCamera camera;
  // With no rotation the view matrix undoes this position and so adds 10 along z: the point at 3.5
  // ends at 13.5.
  camera.transform.translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);
  // Everything starts out of date, so a cleared view-projection bit later shows that the node
  // refreshed the camera itself.
  camera.dirty = RenderCamera::kDirtyAll;
  FragmentScene scene(manager.get(), pipeline.get(), &camera);
  ASSERT_EQ(scene.mainCamera, &camera);
  RenderView gui(pipeline.get(), &scene, nullptr);

  // Bound, but no hub list yet: nothing is made.
  node.Bind(&gui, &display);
  node.RenderVirtualScreen(target);
  EXPECT_EQ(node.ScreenTexture(), nullptr);

  ScreenPainter painter;
  ASSERT_NE(SubscriberSlot::Subscribe(painter.slot, node.Hub(), kPaintKey), nullptr);
  struct Row {
    const char* what;
    int32_t mode;
    bool quad;
    float scale[2];
    bool fromDisplay;
  };
  // The screen's 16:9 shape sets the x scale: 2.5 * 16 / 9 = 4.4444447 and 288 * 16 / 9 = 512. The
  // first row still expects the clear and the paint, only without a quad.
  const Row rows[] = {
      {"no quad", QuadCopyNode::kNoQuad, false, {0, 0}, false},
      {"the view's camera", QuadCopyNode::kViewPlacement, true, {4.4444447f, 2.5f}, false},
      {"the display's eye (mode 1)", 1, true, {512.0f, 288.0f}, true},
      {"the display's eye (mode 3)", 3, true, {512.0f, 288.0f}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    node.placementMode = row.mode;
    // Reset so that 0 after the render means the display was not asked, and 400 that it was asked
    // in this row.
    display.distance = 0.0f;
    painter.nodes.clear();
    const uint64_t draws = recorder.Count(sd3d::Call::DrawIndexed);
    node.RenderVirtualScreen(target);
    o3dTexture* screen = node.ScreenTexture();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width(), QuadCopyNode::kScreenWidth);
    EXPECT_EQ(screen->Height(), QuadCopyNode::kScreenHeight);
    EXPECT_EQ(screen->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In8)) << "the target's format";
    EXPECT_GT(node.ScreenBytes(), 0u);
    // The painter draws nothing, so the texel still holds the clear value; alpha sits in the top
    // byte of the 32-bit word.
    EXPECT_EQ(FirstTexel(screen), 0xFF000000u) << "cleared to opaque black";
    ASSERT_EQ(painter.nodes.size(), 1u);
    EXPECT_EQ(painter.nodes[0], &node);
    EXPECT_EQ(painter.painted, node.ScreenSurface());
    EXPECT_EQ(recorder.Count(sd3d::Call::DrawIndexed) - draws, row.quad ? 1u : 0u);
    if (!row.quad) continue;
    o3dxEffect* effect = node.QuadEffect();
    ASSERT_NE(effect, nullptr);
    const o3dxEffectParam* source = effect->FindParameter("pSrcTexture0");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(effect->ReadObject(source->handle), screen);
    const float* scale = Floats(effect, "pQuadScale");
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale[0], row.scale[0]);
    EXPECT_FLOAT_EQ(scale[1], row.scale[1]);
    // Read as rows of four floats, index 14 is the z of the fourth row, which holds the
    // translation.
    const float* rows4 = Floats(effect, "pQuadWorldViewProj");
    ASSERT_NE(rows4, nullptr);
    if (row.fromDisplay) {
      EXPECT_TRUE(display.secondEye) << "the node of eye 1";
      EXPECT_EQ(display.distance, 400.0f);
      EXPECT_FLOAT_EQ(rows4[14], 500.0f) << "the point (0, 0, 400) through the display's camera";
    } else {
      EXPECT_EQ(display.distance, 0.0f) << "the display is not asked";
      EXPECT_EQ(camera.dirty & RenderCamera::kDirtyViewProjection, 0u) << "brought up to date";
      EXPECT_FLOAT_EQ(rows4[14], 13.5f) << "the point (0, 0, 3.5) through the view matrix";
    }
  }

  // Binding again lets the resources go; an unbound node makes none but
  // its hub still runs.
  node.Unbind();
  EXPECT_EQ(node.ScreenTexture(), nullptr);
  EXPECT_EQ(node.QuadEffect(), nullptr);
  EXPECT_EQ(node.ScreenBytes(), 0u);
  painter.nodes.clear();
  const uint64_t draws = recorder.Count(sd3d::Call::DrawIndexed);
  node.RenderVirtualScreen(target);
  EXPECT_EQ(node.ScreenTexture(), nullptr);
  EXPECT_EQ(painter.nodes.size(), 1u);
  EXPECT_EQ(recorder.Count(sd3d::Call::DrawIndexed), draws);

  // The pass runs the GUI pass hub after the virtual screen.
  GuiPassMember member;
  // This hub is reached through the class and not through a node, so it does not go away with the
  // node under test.
  ASSERT_NE(SubscriberSlot::Subscribe(member.slot, QuadCopyNode::GuiPassHub(), kGuiPassKey), nullptr);
  node.Render(nullptr);
  node.Render(nullptr);
  EXPECT_EQ(member.runs, 2u);
  // Both subscribers are locals of this test. The painter is destroyed before the node, whose hub
  // would otherwise still refer to it.
  SubscriberSlot::Unsubscribe(member.slot, QuadCopyNode::GuiPassHub(), kGuiPassKey);
  SubscriberSlot::Unsubscribe(painter.slot, node.Hub(), kPaintKey);
}

}  // namespace
}  // namespace quad_copy_screen_test
