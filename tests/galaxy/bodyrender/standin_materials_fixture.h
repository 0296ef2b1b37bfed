// The stand-in celestial materials as the client meets them: material sets
// compiled by the object pack compiler into a temporary folder and mounted
// in a node, over the stand-in effects archive, a render manager made as
// the client makes it (the core's depth and shadow kinds, then the
// pipeline's five groups fill the seven slots) and the pipeline's own pass
// groups.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/graphics/pass_groups.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/platform/thread.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/core/o3dx/o3dx_fixture.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace standin_materials {

class StandInMaterialsTest : public o3dx_test::EffectTest {
 protected:
  // The fixture's set-up, then the sources compiled into `folder` and
  // mounted (with `textures`, the texture types registered first, so the
  // materials' imports of the pack's own textures bind).
  void SetUpWith(std::initializer_list<std::string> sources, const char* folder, bool textures = false) {
    EffectTest::SetUp();
    if (textures) RegisterTextureResourceTypes(device);
    textures_ = textures;
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA archive;
    NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.Text(), 7, 24, 0x8000);
    RendererStartup(manager.get());
    ASSERT_NE(manager->CreateDepthPassKind(), nullptr);
    ASSERT_NE(manager->CreateShadowPassKind(), nullptr);
    ASSERT_TRUE(groups.CreatePassGroups(manager.get()));

    const std::string path = temp_.Path() + "/" + folder;
    std::string error;
    ASSERT_TRUE(CompileObjectPackFiles(sources, path, &error)) << error;
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA(path.c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ASSERT_NE(overlay, nullptr);
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  }
  void TearDown() override {
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      ResourceManager::Get()->ProcessQueue();
      node->Release();
      node = nullptr;
    }
    ResourceSystem::ResolvePendingRefs();
    if (textures_) UnregisterTextureResourceTypes();
    groups.Release();
    RendererShutdown();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }

  test_support::TempFolder temp_{"standin_materials_"};
  material_test::NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  PipelinePassGroups groups;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;

 private:
  bool textures_ = false;
};

}  // namespace standin_materials
