#include "src/client/client_renderer.h"

#include <gtest/gtest.h>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

class ClientRendererTest : public o3d_test::DeviceTest {};

TEST_F(ClientRendererTest, TheManagerLivesBetweenStartAndShutDownAndRunsFrames) {
  ASSERT_TRUE(MakeDevice());
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(device, 65536);
  ASSERT_NE(effects, nullptr);
  {
    ClientRenderer renderer;
    renderer.Frame();  // nothing before Start
    renderer.Start(device, effects);
    oFragmentRenderManager* manager = renderer.Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetFragmentRenderManager(), manager);
    EXPECT_EQ(GetRendererPassKindCapacity(), 7);
    EXPECT_EQ(manager->rendererCapacity, 24u);
    EXPECT_NE(GetRendererMaterialPassPool(), nullptr);
    {
      RenderCamera camera;
      FragmentScene scene(manager, manager->Pipelines()[0], &camera);
      const uint32_t frame = manager->frameNumber;
      renderer.Frame();
      renderer.Frame();
      EXPECT_EQ(manager->frameNumber, frame + 2);
      EXPECT_EQ(manager->frameFinished, 1);
      EXPECT_EQ(scene.pending, 1);  // its view takes part: it was submitted
    }
    renderer.ShutDown();
    EXPECT_EQ(GetFragmentRenderManager(), nullptr);
    EXPECT_EQ(GetRendererPassKindCapacity(), -1);
    EXPECT_EQ(GetRendererMaterialPassPool(), nullptr);
  }
  effects->Release();
}

}  // namespace
