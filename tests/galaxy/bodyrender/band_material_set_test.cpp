// A band's material set through the material system: built once its
// resources have loaded, one binding per definition entry whose set's
// first material draws the slot, never built from a missing resource,
// and cleared back to a free band with its bindings returned.
#include "galaxy/bodyrender/band_material_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/models/model2_draw.h"
#include "engine/renderer/render_context.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/material_writer.h"

namespace band_material_set_test {

// Two rock materials written as a pack and mounted in a node.
class BandMaterialSetTest : public material_test::MaterialTest {
 protected:
  // Writes the pack to a temporary folder, mounts it and processes the resource queue before the
  // load state is checked. The binding provider and the render context are put into the services
  // last, once the materials can be found.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    MaterialTest::SetUp();
    node_ = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node_, nullptr);
    std::vector<MaterialWriterDesc> pack;
    // The two materials differ only in their name, so getting two different pointers later means
    // that each entry found its own material.
    for (const char* name : {"BandRockA", "BandRockB"}) {
      MaterialWriterDesc d;
      d.name = name;
      d.effect = "StandInPanel";
      d.valueParams = {{"pRenderLayer", 5, material_test::Raw<int32_t>({4})}};
      pack.push_back(d);
    }
    PackWriterOutput written;
    std::string error;
    ASSERT_TRUE(WriteMaterialPack(pack, written, &error)) << error;
    ASSERT_TRUE(written.WriteFiles(temp_.Path() + "/bands"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/bands").c_str()));
    overlay_ = MountOverlay(node_, 1, base.Text());
    ResourceManager::Get()->ProcessQueue();
    ASSERT_NE(overlay_, nullptr);
    ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
    services_.bindings = &provider_;
    services_.context = manager->GetRenderContext(true);
    ASSERT_NE(services_.context, nullptr);
  }
  // The order matters: the resource references into the node go first, then the material rebuild
  // list is run, and only then is the overlay unmounted and the node released. The base TearDown
  // comes last, since the steps before it still use the systems it closes.
  void TearDown() override {
    resources_.clear();
    MaterialBinding::RunRebuildList(nullptr);
    // A failed assertion in SetUp ends it early but TearDown still runs, so the node and the
    // overlay may be null here.
    if (node_ != nullptr) {
      if (overlay_ != nullptr) UnmountOverlay(node_, 1, &overlay_);
      ResourceManager::Get()->ProcessQueue();
      node_->Release();
    }
    node_ = nullptr;
    ResourceSystem::ResolvePendingRefs();
    MaterialTest::TearDown();
  }
  // A definition of the named materials in the pack's node, waiting on
  // the named resources.
  BandMaterialDefinition Definition(std::vector<const char*> names, std::vector<const char*> resources) {
    // The definition holds bare pointers to the references, which the fixture owns until TearDown.
    // They are stored through unique_ptr, so a second call that grows the vector does not move
    // those handed out before.
    BandMaterialDefinition d;
    for (const char* m : names) d.entries.push_back({oStringA(m), node_});
    for (const char* r : resources) {
      resources_.push_back(std::make_unique<BandResourceRef>(r, node_));
      d.resources.push_back(resources_.back().get());
    }
    return d;
  }

  test_support::TempFolder temp_{"band_material_set_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  MaterialBindingProvider provider_;
  BandMaterialServices services_;
  std::vector<std::unique_ptr<BandResourceRef>> resources_;
};

TEST_F(BandMaterialSetTest, ALoadedBandBuildsOneBindingPerEntryOnceAndClearsBackToFree) {
  // The third name has no material in the pack and no resource to wait for, so it does not keep
  // the band from loading.
  const BandMaterialDefinition definition =
      Definition({"BandRockA", "BandRockB", "NotInThePack"}, {"BandRockA:fgm", "BandRockB:fgm"});
  BandMaterialSet band;
  EXPECT_FALSE(band.Build(services_, 7));  // no definition yet
  band.Take(&definition);
  ASSERT_TRUE(band.ResourcesLoaded());
  EXPECT_EQ(band.PendingLoads(), 0u);
  // Without the material system nothing is made, and it is tried again.
  EXPECT_FALSE(band.Build(BandMaterialServices{}, 7));
  // The failed attempt leaves the band as it was, which lets the next Build succeed with the same
  // definition.
  EXPECT_FALSE(band.Built());

  ASSERT_TRUE(band.Build(services_, 7));
  EXPECT_TRUE(band.Built());
  EXPECT_EQ(band.BodyIndex(), 7u);
  // The unknown material gets a binding as well, keeping slots and definition entries at the same
  // index. Only the first two are checked for a material below.
  ASSERT_EQ(band.Bindings().size(), 3u);
  EXPECT_EQ(provider_.LiveBindings(), 3u);
  const std::vector<const Model2Material*> drawn = band.Materials();
  ASSERT_EQ(drawn.size(), 3u);
  for (uint32_t slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    const MaterialRenderState* set = band.Bindings()[slot].set;
    ASSERT_NE(set, nullptr);
    // The material drawn for a slot is the first one in the draw table of its binding's set.
    EXPECT_EQ(drawn[slot], set->DrawBlock().table[0]);
    EXPECT_NE(drawn[slot], nullptr);
  }
  EXPECT_NE(drawn[0], drawn[1]);
  // A second build, or another definition, changes nothing.
  const BandMaterialDefinition other = Definition({"BandRockB"}, {});
  // Take is ignored while the band has a definition, and Build fails once it is built, so the body
  // index stays 7 and no binding is added.
  band.Take(&other);
  EXPECT_FALSE(band.Build(services_, 9));
  // The band keeps the address of the definition and makes no copy, so a definition has to outlive
  // its use by the band.
  EXPECT_EQ(band.Definition(), &definition);
  EXPECT_EQ(band.BodyIndex(), 7u);
  EXPECT_EQ(provider_.LiveBindings(), 3u);

  // Clearing returns the bindings to the provider, from three live ones to none, and drops the
  // definition so that Take works again.
  band.Clear();
  EXPECT_EQ(provider_.LiveBindings(), 0u);
  EXPECT_FALSE(band.HasDefinition());
  EXPECT_FALSE(band.Built());
  EXPECT_TRUE(band.Bindings().empty());
  EXPECT_TRUE(band.Materials().empty());
  // The free band takes a definition again.
  band.Take(&other);
  // This definition lists no resources, which counts as loaded, so the band can be built at once.
  ASSERT_TRUE(band.Build(services_, 9));
  EXPECT_EQ(band.Bindings().size(), 1u);
  EXPECT_EQ(provider_.LiveBindings(), 1u);
}

TEST_F(BandMaterialSetTest, AMissingResourceIsNotPendingAndTheBandIsNeverBuilt) {
  const BandMaterialDefinition definition = Definition({"BandRockA"}, {"BandRockA:fgm", "Nowhere:fgm"});
  // The references are stored in the order the names were given, so index 1 is the one that does
  // not exist.
  EXPECT_EQ(resources_[0]->LoadState(), BandLoadState::kLoaded);
  EXPECT_EQ(resources_[1]->LoadState(), BandLoadState::kMissing);
  BandMaterialSet band;
  band.Take(&definition);
  // No pending loads is not the same as loaded: a missing resource is no longer waited for, but it
  // still keeps ResourcesLoaded false. A caller that looked only at the pending count would take
  // this band for ready.
  EXPECT_EQ(band.PendingLoads(), 0u);
  EXPECT_FALSE(band.ResourcesLoaded());
  EXPECT_FALSE(band.Build(services_, 1));
  // The refused build must not leave a binding behind for the entry whose own resource did load.
  EXPECT_EQ(provider_.LiveBindings(), 0u);
}

}  // namespace band_material_set_test
