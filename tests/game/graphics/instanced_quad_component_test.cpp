// The instanced-quad component: it waits for the render device, makes the
// shared unit quad and layout for its items (drawn by the generic item
// renderer) and releases them on deactivation.
#include "game/graphics/instanced_quad_component.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace instanced_quad_component_test {
namespace {

class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Both getters return whatever the fields hold at the time, so one object can play the pipeline's
// start-up: first no device, then a device, then a generic renderer as well.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  o3dDevice* GetRenderDevice() const override { return device; }
  FragmentRenderer* GetGenericRenderer() const override { return generic; }
  o3dDevice* device = nullptr;
  FragmentRenderer* generic = nullptr;
};

class InstancedQuadComponentTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    effects = o3dxEffectSystem::Create(device, 65536);
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
  }
  // The manager was built from the raw effects and device pointers, so it goes first, then the
  // effects reference, and the base fixture's teardown comes last. The null check covers a SetUp
  // that stopped at a failed ASSERT before Create.
  void TearDown() override {
    manager.reset();
    if (effects != nullptr) effects->Release();
    DeviceTest::TearDown();
  }
  NoScenes host;
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<oFragmentRenderManager> manager;
};

TEST_F(InstancedQuadComponentTest, ItMakesTheSharedQuadOnceThereIsADeviceAndReleasesItOnDeactivation) {
  InstancedQuadComponent component(nullptr, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(component.ReadinessPhase1(reporter)) << "no graphics manager on the object";
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IGraphicsManager that isn't bound");
  Graphics graphics;
  // Initialise can fail and be called again on the same component: this try leaves no vertices
  // behind, and the one below, with a device set, makes them.
  EXPECT_FALSE(component.Initialise(&graphics)) << "no device yet";
  EXPECT_EQ(component.Quads().Quad().vertices, nullptr);
  EXPECT_FALSE(component.CreateQuadItem(FragmentMaterialHandle(), 1).IsValid());

  ItemFragmentRenderer generic(manager.get(), device);
  graphics.device = device;
  ASSERT_TRUE(component.Initialise(&graphics));
  EXPECT_EQ(component.Quads().Renderer(), nullptr) << "the pipeline's renderer is not made yet";
  graphics.generic = &generic;
  // The item is still invalid with an empty material handle, but the call picks up the renderer
  // that has appeared since Initialise, which the next check reads.
  EXPECT_FALSE(component.CreateQuadItem(FragmentMaterialHandle(), 1).IsValid());
  EXPECT_EQ(component.Quads().Renderer(), &generic) << "items made from now on are drawn";
  ASSERT_NE(component.Quads().Quad().vertices, nullptr);
  // Four corners and six indices make two triangles of three that share two corners: four distinct
  // corners plus two repeated ones.
  EXPECT_EQ(component.Quads().Quad().vertices->Count(), 4u);
  EXPECT_EQ(component.Quads().Quad().indices->Count(), 6u);
  ASSERT_NE(component.Quads().Layout().layout, nullptr);
  EXPECT_EQ(component.Quads().Layout().layout->Stride(), 40u);
  oVector4 low, high;
  component.GetBounds(&low, &high);
  EXPECT_EQ(low.y(), -1.0f);
  EXPECT_EQ(high.x(), 1.0f);

  // Both the quad and the layout have to be gone afterwards, and a late CreateQuadItem has to
  // return an invalid item instead of reaching for them.
  component.OnDeactivated();
  EXPECT_EQ(component.Quads().Quad().vertices, nullptr);
  EXPECT_EQ(component.Quads().Layout().layout, nullptr);
  EXPECT_FALSE(component.CreateQuadItem(FragmentMaterialHandle(), 1).IsValid()) << "nothing to draw with";
}

}  // namespace
}  // namespace instanced_quad_component_test
