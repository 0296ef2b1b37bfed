// The stand-in fog materials as the client meets them: the lighting set's
// source compiled by the object pack compiler and mounted in a node, the
// stand-in effects archive, and the pipeline's own pass groups. Every name
// the fog volume renderer binds resolves to a material drawing in the lit
// group's "Alpha" layer only, and the roster entry, given the node as its
// resource context, draws a sphere, a box and the volumes round the camera
// with them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/pass_groups.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "game/lighting/fog_volume_renderer.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/platform/thread.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace standin_fog_materials_test {
namespace {

// Stands up a render manager on the recording test device for each test, mounts a freshly compiled
// object pack on an overlay node, and checks the fog materials from both ends. One test looks
// names up through the node and inspects each material and its variant in every pass slot; the
// other goes through a roster entry and compares the recorded draw calls. Both depend on the node,
// the main pass group and the symbol table that the fixture sets up. The draw test accepts
// volumes, prepares, draws and releases, in that order.
FogVolumeRenderBlock FogBlock(uint32_t shape, uint32_t variant, oVector4 centre, bool inside) {
  FogVolumeRenderBlock block;
  block.shape = shape;
  block.variant = variant;
  block.centre = centre;
  block.size = oVector4(2.0f, 3.0f, 4.0f, 0.0f);
  block.colour = oVector4(0.1f, 0.2f, 0.3f, 0.4f);
  block.orientation[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  block.orientation[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  block.orientation[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  block.inside = inside ? 1 : 0;
  return block;
}

// GoogleTest makes a new fixture object for each test and calls TearDown even when an ASSERT in
// SetUp stops it halfway, so the pointers here start as null and tell TearDown how far the setup
// came.
class StandInFogMaterialsTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA archive;
    NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
    // As the client makes it: the core's depth and shadow kinds, then the
    // pipeline's five groups fill the seven slots.
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.Text(), 7, 24, 0x8000);
    RendererStartup(manager.get());
    ASSERT_NE(manager->CreateDepthPassKind(), nullptr);
    ASSERT_NE(manager->CreateShadowPassKind(), nullptr);
    ASSERT_TRUE(groups.CreatePassGroups(manager.get()));
    hdr = groups.MainGroup();
    ASSERT_NE(hdr, nullptr);

    std::string error;
    ASSERT_TRUE(CompileObjectPackFiles({STANDIN_LIGHTING_SOURCE}, temp_.Path() + "/Lighting", &error)) << error;
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/Lighting").c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ASSERT_NE(overlay, nullptr);
    // State 1 counts as still loading. Each turn runs the queue once, and the bound of 100 turns
    // makes a stalled load fail the check below instead of hanging the test.
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    scene = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
    scene->flags = 1;
  }
  void TearDown() override {
    // The entry was made with the manager and the scene with the manager and the camera, so both
    // go before the node, the groups and the manager are taken down.
    entry.reset();
    scene.reset();
    // Null when SetUp stopped before making the node. The unmount comes first and the queue is run
    // once more before the fixture gives up its own use of the node.
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      ResourceManager::Get()->ProcessQueue();
      node->Release();
      node = nullptr;
    }
    ResourceSystem::ResolvePendingRefs();
    groups.Release();
    RendererShutdown();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  // The roster entry the graphics manager makes, prepared and bound.
  FogVolumeRenderer& MakeEntry(void* resourceContext) {
    RosterContext roster;
    roster.manager = manager.get();
    roster.resourceContext = resourceContext;
    // The reset destroys the entry of an earlier call, so a reference returned by that call must
    // not be used after this one.
    entry.reset(FogVolumeRosterEntry::Make(roster));
    // EXPECT rather than ASSERT, because ASSERT leaves by a plain return and this function has to
    // return a reference.
    EXPECT_EQ(entry->Initialise(), RosterRenderer::kGoOn);
    entry->BuildMaterials();
    return *static_cast<FogVolumeRosterEntry*>(entry.get())->Fog();
  }
  RenderLayer* Alpha() const { return hdr->layers[PipelinePassGroups::kAlphaPass]; }
  static uint16_t FalloffSymbol() {
    // Looked up at each call instead of being kept in a static, since every test acquires and
    // releases the global table.
    oSymbolTable* table = oSymbolTable::Global();
    return table->Find("pFogFalloff", table->Hash("pFogFalloff"));
  }

  test_support::TempFolder temp_{"standin_fog_materials_"};
  // Declared ahead of the manager, which is given its address, so that it is destroyed after it.
  material_test::NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  PipelinePassGroups groups;
  // Borrowed from groups and not released here; usable until groups.Release().
  PassKind* hdr = nullptr;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<RosterRenderer> entry;
};

TEST_F(StandInFogMaterialsTest, EveryBoundNameIsAStandInMaterialOfTheAlphaLayerOnly) {
  // The order matters, as the index is the falloff code: a material whose parameter is 2 must have
  // "Central" in its name and as its technique.
  const char* const falloffs[] = {"Radial", "Directional", "Central", "Axial", "Edge"};
  for (uint32_t shape = 0; shape < FogVolumeRenderer::kShapes; ++shape) {
    for (uint32_t interior = 0; interior < 2; ++interior) {
      for (const char* name : FogVolumeRenderer::kMaterialNames[shape][interior]) {
        SCOPED_TRACE(name);
        FragmentMaterial* material = FragmentMaterialHandle::FromName(name, node, true).Data();
        ASSERT_NE(material, nullptr) << "not in the stand-in lighting set";
        EXPECT_STREQ(material->EffectNameText(), interior != 0 ? "StandInFogInterior" : "StandInFogExterior");
        // Starts below the valid range, so a lookup that reports success without writing a value
        // fails the next check before the value is used as an index.
        int32_t falloff = -1;
        ASSERT_TRUE(material->GetIntParameter(FalloffSymbol(), &falloff));
        ASSERT_GE(falloff, 0);
        ASSERT_LT(falloff, 5);
        EXPECT_NE(std::string(name).find(falloffs[falloff]), std::string::npos) << "the name's falloff is its code";
        EXPECT_STREQ(material->TechniqueNameText(), falloffs[falloff]);
        MaterialInstance* instance =
            manager->GetMaterialInstance(FragmentMaterialHandle(material), nullptr, nullptr, 1, 0);
        ASSERT_NE(instance, nullptr);
        // Every slot is asked, not just the main group's, so a variant made for the depth or
        // shadow kind also fails the test.
        for (uint32_t slot = 0; slot < manager->passKindCount; ++slot) {
          MaterialVariant* variant = instance->Variant(slot);
          if (slot == hdr->slot) {
            ASSERT_NE(variant, nullptr) << "the archive has its pass effect";
            EXPECT_EQ(variant->layer, Alpha());
          } else {
            EXPECT_EQ(variant, nullptr) << "fog draws in no other pass kind (slot " << slot << ")";
          }
        }
        instance->Release();
      }
    }
  }
}

TEST_F(StandInFogMaterialsTest, TheRosterEntryDrawsVolumesWithTheMaterialsOfItsResourceContext) {
  struct Case {
    const char* name;
    void* context;
    std::vector<std::string> draws;
  } cases[] = {
      {"the node", nullptr, {"DrawIndexedInstanced(1440, 1,", "DrawIndexedInstanced(36, 1,", "DrawIndexed(6,"}},
      {"no context", nullptr, {}},
  };
  // The second row keeps its null context, for which the entry must prepare an empty mask and draw
  // nothing.
  cases[0].context = node;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FogVolumeRenderer& fog = MakeEntry(c.context);
    // Whether the camera is inside a volume comes from the block's flag and is not worked out from
    // positions here. The two outside volumes are expected as one instanced mesh draw each, the
    // inside one as a plain six-index draw.
    FogVolumeRenderBlock blocks[] = {FogBlock(kFogSphere, 0, oVector4(1, 0, 0, 1), false),
                                     FogBlock(kFogBox, 2, oVector4(4, 0, 0, 1), false),
                                     FogBlock(kFogCylinder, 1, oVector4(0, 0, 0, 1), true)};
    for (FogVolumeRenderBlock& block : blocks) fog.AcceptVolume(&block, scene.get(), 1);
    RenderContext draw(manager.get(), device, true, 0);
    // Marked before the items are prepared, so the texts read back below include layouts created
    // while preparing as well as while drawing, and nothing from the earlier case.
    const uint64_t mark = recorder.Mark();
    const uint32_t mask = fog.PrepareItems(scene.get(), hdr);
    EXPECT_EQ(mask, c.draws.empty() ? 0u : Alpha()->mask);
    // Each existing layer is drawn, not only Alpha, so that a draw made in a wrong layer shows up
    // as a surplus in the count below.
    for (uint32_t l = 0; l < hdr->layerCapacity; ++l) {
      if (hdr->layers[l] != nullptr) fog.DrawLayer(scene.get(), hdr, hdr->layers[l], 0, &draw);
    }
    const std::vector<std::string> draws =
        recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced, sd3d::Call::DrawIndexed});
    ASSERT_EQ(draws.size(), c.draws.size());
    // rfind from position 0 is a starts-with test: the index and instance counts must match, while
    // the arguments after them are left open.
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].rfind(c.draws[i], 0), 0u) << draws[i];
    // The drawn volumes read their unit mesh per vertex and their records
    // per instance: the shaders' input layouts are built from both.
    const std::vector<std::string> layouts = recorder.Texts(mark, {sd3d::Call::CreateInputLayout});
    if (!c.draws.empty()) {
      ASSERT_FALSE(layouts.empty()) << "no input layout for the fog shaders";
      // Slot 0 advances per vertex and slot 1 by one record per instance; swapped slots would fail
      // both checks.
      EXPECT_NE(layouts[0].find("TEXCOORD0 6 slot 0 +0 vertex 0"), std::string::npos) << layouts[0];
      EXPECT_NE(layouts[0].find("POSITION0 6 slot 1 +0 instance 1"), std::string::npos) << layouts[0];
    }
    fog.ReleaseFrameItems();
  }
}

}  // namespace
}  // namespace standin_fog_materials_test
