/*
 * Runs the client's renderer on a device from the shared fixture and checks what Start puts in
 * place and what ShutDown takes away. Start is given the device and an effect system; from then on
 * the fragment render manager, the pass kind capacity and the material pass pool can be reached
 * through global functions, and ShutDown has to clear all three. The second test adds a file root
 * on disk, so that the manager finds its shader effect in the archive. Both tests release the
 * effect system only after the renderer has gone.
 */
#include "client/client_renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"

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
      // Read before the two frames, so the check is on growth by one for each Frame call and not
      // on where the count begins.
      const uint32_t frame = manager->frameNumber;
      renderer.Frame();
      renderer.Frame();
      EXPECT_EQ(manager->frameNumber, frame + 2);
      EXPECT_EQ(manager->frameFinished, 1);
      EXPECT_EQ(scene.pending, 1);  // its view takes part: it was submitted
    }
    // The scene and its camera belong to the inner block, so they are destroyed while the manager
    // they were built on still exists.
    renderer.ShutDown();
    EXPECT_EQ(GetFragmentRenderManager(), nullptr);
    EXPECT_EQ(GetRendererPassKindCapacity(), -1);
    EXPECT_EQ(GetRendererMaterialPassPool(), nullptr);
  }
  effects->Release();
}

// The client's file root laid out as the runs lay it out (the stand-in
// start-up set copied in): the manager's effects archive path resolves
// there, and the shader globals find their effect in it.
TEST_F(ClientRendererTest, TheEffectsArchiveResolvesUnderTheStartUpSetsFileRoot) {
  test_support::TempFolder root("client_effects_");
  ASSERT_FALSE(root.Path().empty());
  std::error_code copied;
  std::filesystem::copy(STANDIN_STARTUP_DATA, root.Path(), std::filesystem::copy_options::recursive, copied);
  ASSERT_FALSE(copied) << copied.message();
  // The archive path resolves under the current directory, so the file system comes up first and
  // the directory is set before the renderer starts. The end of the test undoes this in reverse,
  // symbols before files.
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  oStringA rootName;
  NormalisePath(rootName, oStringA(root.Path().c_str()));
  oFileSystem::SetCurrentDirectory(rootName);
  EXPECT_TRUE(oFileSystem::Exists(oStringA(o3dxEffectSystem::kArchivePath)));
  ASSERT_TRUE(MakeDevice());
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(device, 65536);
  ASSERT_NE(effects, nullptr);
  {
    ClientRenderer renderer;
    renderer.Start(device, effects);
    oFragmentRenderManager* manager = renderer.Manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->shaderGlobals, nullptr);
    EXPECT_NE(manager->shaderGlobals->globalEffect, nullptr);
    renderer.ShutDown();
  }
  effects->Release();
  oSymbolTable::ReleaseGlobal();
  oFileSystem::ShutDown();
}

}  // namespace
