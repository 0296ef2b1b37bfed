/*
 * Runs the view's draw hook by hand and reads back the two shared effect parameters it sets, the
 * normals texture and its availability flag. The hook is begun once with port 2 empty and once
 * with a test node linked to it, then ended, and both parameters are read after each step. The
 * pipeline has to outlive the view and the node, so those two live in an inner scope.
 */
#include "engine/renderer/scene_normals_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

class SceneNormalsViewTest : public lighting_test::DeferredLightingTest {};

TEST_F(SceneNormalsViewTest, TheViewPublishesItsNormalsInputWhileItDraws) {
  RenderPipeline* pipeline = new RenderPipeline(manager.get(), device);
  {
    SceneNormalsView view(pipeline, manager->CreateShadowPassKind());
    EXPECT_EQ(view.inputPorts.Count(), 3u);
    EXPECT_TRUE(view.IsInputPort(2));
    EXPECT_FALSE(view.IsInputPort(3));
    o3dxEffect* global = manager->shaderGlobals->globalEffect;
    ASSERT_NE(global, nullptr);
    const o3dxEffectParam* texture = global->FindParameter("gSceneNormalsTexture");
    const o3dxEffectParam* available = global->FindParameter("gSceneNormalsTextureAvailable");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(available, nullptr);
    ASSERT_EQ(view.hooks.Count(), 1u);
    RenderViewHook* hook = view.hooks[0];
    // No normals linked: the white fallback, not available.
    hook->Begin(&view);
    EXPECT_EQ(global->ReadObject(texture->handle), manager->shaderGlobals->whiteTexture);
    EXPECT_EQ(global->ReadInt(available->handle), 0);
    // The G-buffer's normals slot on port 2.
    renderer_test::TestNode gbuffer(pipeline);
    o3dTexture* normals = Texture();
    gbuffer.targets[1].texture = normals;
    pipeline->Link(&gbuffer, 1, 1, &view, 2);
    hook->Begin(&view);
    EXPECT_EQ(global->ReadObject(texture->handle), normals);
    EXPECT_EQ(global->ReadInt(available->handle), 1);
    hook->End(&view);
    EXPECT_EQ(global->ReadObject(texture->handle), nullptr);
    EXPECT_EQ(global->ReadInt(available->handle), 0);
    // gbuffer is destroyed before view, so the link is cut while both still exist. The slot was
    // filled without an AddRef, so it is emptied again before the node goes.
    pipeline->Unlink(&gbuffer, 1, 1, &view, 2);
    gbuffer.targets[1].texture = nullptr;
  }
  delete pipeline;
}

}  // namespace
