// The stand-in ring materials as the client meets them: the celestial set's
// ring materials compiled by the object pack compiler and mounted in a
// node, the stand-in effects archive and the pipeline's own pass groups.
// Every name the planet ring layer binds resolves to a material of its
// kind and type drawing in one layer of the main group only: the ring
// halves' in the sorted alpha layer, the rocks' in the opaque layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/graphics/pass_groups.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "galaxy/bodyrender/planet_ring_layer.h"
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

namespace standin_ring_materials_test {
namespace {

class StandInRingMaterialsTest : public o3dx_test::EffectTest {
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
    ASSERT_TRUE(CompileObjectPackFiles({STANDIN_RING_MATERIALS_SOURCE}, temp_.Path() + "/Rings", &error)) << error;
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/Rings").c_str()));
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
    groups.Release();
    RendererShutdown();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  static int32_t IntOf(FragmentMaterial* material, const char* name) {
    oSymbolTable* table = oSymbolTable::Global();
    int32_t value = -1;
    const uint16_t symbol = table->Find(name, table->Hash(name));
    return symbol != 0 && material->GetIntParameter(symbol, &value) ? value : -1;
  }
  // The material's variants: one in the main group, in `layer`, and none in
  // any other pass kind.
  void ExpectDrawsOnlyIn(FragmentMaterial* material, uint32_t layer) {
    MaterialInstance* instance = manager->GetMaterialInstance(FragmentMaterialHandle(material), nullptr, nullptr, 1, 0);
    ASSERT_NE(instance, nullptr);
    for (uint32_t slot = 0; slot < manager->passKindCount; ++slot) {
      MaterialVariant* variant = instance->Variant(slot);
      if (slot == hdr->slot) {
        ASSERT_NE(variant, nullptr) << "the archive has its pass effect";
        EXPECT_EQ(variant->layer, hdr->layers[layer]);
      } else {
        EXPECT_EQ(variant, nullptr) << "no other pass kind (slot " << slot << ")";
      }
    }
    instance->Release();
  }

  test_support::TempFolder temp_{"standin_ring_materials_"};
  material_test::NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  PipelinePassGroups groups;
  PassKind* hdr = nullptr;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
};

TEST_F(StandInRingMaterialsTest, EveryRingTypeHasItsFourKindsInTheSortedAlphaLayer) {
  using namespace planet_ring_layer;
  for (uint32_t type = 0; type < kRingTypeCount; ++type) {
    for (const RingMaterialKind kind : {kRingPlane, kMiniatureRing, kFogLayer, kDistantCell}) {
      const oStringA name = RingTypeMaterialName(type, kind);
      SCOPED_TRACE(name.Text());
      FragmentMaterial* material = FragmentMaterialHandle::FromName(name.Text(), node, true).Data();
      ASSERT_NE(material, nullptr) << "not in the stand-in ring set";
      EXPECT_STREQ(material->EffectNameText(), "StandInRing");
      EXPECT_EQ(IntOf(material, "pRingKind"), static_cast<int32_t>(kind));
      EXPECT_EQ(IntOf(material, "pRingType"), static_cast<int32_t>(type));
      ExpectDrawsOnlyIn(material, PipelinePassGroups::kAlphaSortPass);
    }
  }
}

TEST_F(StandInRingMaterialsTest, EveryRockMaterialAndEachBatchsMaterialIsAnOpaqueRock) {
  using namespace planet_ring_layer;
  for (uint32_t r = 0; r < kRockTypeCount; ++r) {
    SCOPED_TRACE(RockMaterialName(r));
    FragmentMaterial* material = FragmentMaterialHandle::FromName(RockMaterialName(r), node, true).Data();
    ASSERT_NE(material, nullptr) << "not in the stand-in ring set";
    EXPECT_STREQ(material->EffectNameText(), "StandInMicroRocks");
    EXPECT_EQ(IntOf(material, "pRockType"), static_cast<int32_t>(r));
    ExpectDrawsOnlyIn(material, PipelinePassGroups::kOpaquePass);
    // The batches of every rock type find theirs.
    EXPECT_NE(FragmentMaterialHandle::FromName(RockBatchMaterial(r), node, true).Data(), nullptr);
  }
}

}  // namespace
}  // namespace standin_ring_materials_test
