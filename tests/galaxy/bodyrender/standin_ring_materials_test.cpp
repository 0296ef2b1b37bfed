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
#include "tests/galaxy/bodyrender/standin_materials_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace standin_ring_materials_test {
namespace {

class StandInRingMaterialsTest : public standin_materials::StandInMaterialsTest {
 protected:
  void SetUp() override {
    SetUpWith({STANDIN_RING_MATERIALS_SOURCE}, "Rings");
    hdr = groups.MainGroup();
    ASSERT_NE(hdr, nullptr);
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

  PassKind* hdr = nullptr;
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
