// The projectile types' materials from the fragment render manager: built
// material records on the stand-in material effects, a lit pass kind of 25
// layers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_layer.h"
#include "game/effects/projectile_renderer.h"
#include "game/effects/weapon_roster_renderers.h"
#include "tests/engine/renderer/material_test_support.h"

namespace projectile_materials_test {
namespace {

using material_test::MaterialDescription;
using material_test::Raw;

class ProjectileMaterialsTest : public material_test::MaterialTest {
 protected:
  FragmentMaterial* InLayer(int32_t layer, const char* effect = "StandInGhost") {
    MaterialDescription d;
    d.effect = effect;
    d.values = {{"pRenderLayer", 5, Raw<int32_t>({layer})}};
    return Material(d);
  }
  // The instance the manager shares for the material (one use, given back
  // by the caller).
  MaterialInstance* Shared(FragmentMaterial* m) {
    return manager->GetMaterialInstance(FragmentMaterialHandle(m), nullptr, nullptr, 1, 0);
  }
};

// Named materials resolved to the built records.
class Built final : public IProjectileMaterials {
 public:
  explicit Built(oFragmentRenderManager* manager) : manager_(manager) {}
  IProjectileMaterialSet* CreateLayerSet(const char* name) override {
    const auto it = records.find(name);
    return FragmentProjectileMaterials::MakeSet(
        manager_, it != records.end() ? FragmentMaterialHandle(it->second) : FragmentMaterialHandle());
  }
  std::map<std::string, FragmentMaterial*> records;

 private:
  oFragmentRenderManager* manager_;
};

TEST_F(ProjectileMaterialsTest, ASetHoldsTheSharedInstanceAndAnswersItsVariantInTheMaterialsLayerOnly) {
  FragmentMaterial* six = InLayer(6);
  MaterialInstance* shared = Shared(six);
  ASSERT_NE(shared, nullptr);
  const int32_t uses = shared->RefCount();
  std::unique_ptr<IProjectileMaterialSet> set(
      FragmentProjectileMaterials::MakeSet(manager.get(), FragmentMaterialHandle(six)));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(shared->RefCount(), uses + 1) << "the set holds the manager's instance";
  const ProjectileMaterial* material = set->ForLayer(6);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->variant, shared->Variant(kLit));
  EXPECT_EQ(material->variant->layer, litLayers[6].get());
  EXPECT_EQ(set->ForLayer(5), nullptr);
  EXPECT_EQ(set->ForLayer(7), nullptr);
  set.reset();
  EXPECT_EQ(shared->RefCount(), uses);
  shared->Release();

  // Not ready: no material loaded under the name, no manager.
  struct Case {
    const char* name;
    oFragmentRenderManager* manager;
    FragmentMaterialHandle handle;
  };
  for (const Case& c : {Case{"a name that resolves to nothing", manager.get(),
                             FragmentMaterialHandle::FromName("StandInNowhere_Projectile", nullptr, true)},
                        Case{"no material", manager.get(), FragmentMaterialHandle()},
                        Case{"no manager", nullptr, FragmentMaterialHandle(six)}}) {
    EXPECT_EQ(FragmentProjectileMaterials::MakeSet(c.manager, c.handle), nullptr) << c.name;
  }
  FragmentProjectileMaterials byName(manager.get(), nullptr);
  EXPECT_EQ(byName.CreateLayerSet("StandInNowhere_Projectile"), nullptr);
  EXPECT_EQ(byName.CreateLayerSet(""), nullptr);
}

TEST_F(ProjectileMaterialsTest, TypesSortByTheirVariantsNumbersOfTheFrameAndDrawOneRunEach) {
  Built built(manager.get());
  built.records["StandInA_Projectile"] = InLayer(6);
  built.records["StandInB_Projectile"] = InLayer(6, "StandInPlain");
  ProjectileRenderer renderer(6, &built, nullptr);
  ASSERT_EQ(renderer.CreateResources(), 1u);
  ProjectileScene scene;
  scene.layer = 6;
  renderer.CreatePassData(&scene);
  const ProjectileVisualParams params{};
  // B's shots first, then A's, then a type without a material.
  std::vector<std::unique_ptr<ProjectileVisual>> shots;
  for (const char* type : {"StandInB", "StandInB", "StandInA", "StandInMissing"}) {
    shots.push_back(std::make_unique<ProjectileVisual>(&renderer, type, 1.0f, &params));
  }
  renderer.PrepareMaterials();
  manager->BeginFrame();  // the variants are numbered
  manager->EndFrame();
  renderer.PrepareMaterials();  // the frame's numbers
  const ProjectileMaterial* a = renderer.FindOrAddType("StandInA")->set->ForLayer(6);
  const ProjectileMaterial* b = renderer.FindOrAddType("StandInB")->set->ForLayer(6);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(renderer.FindOrAddType("StandInMissing")->set, nullptr);
  EXPECT_EQ(a->sortKey, a->variant->Ordinal());
  EXPECT_EQ(b->sortKey, b->variant->Ordinal());
  ASSERT_NE(a->sortKey, b->sortKey);
  for (const auto& shot : shots) shot->Submit(&scene);
  EXPECT_NE(renderer.PreparePass(&scene), 0u);
  const std::vector<ProjectileDraw> draws = renderer.DrawPass(&scene, 6);
  ASSERT_EQ(draws.size(), 2u) << "one run per material, the type without one left out";
  const ProjectileMaterial* first = a->sortKey < b->sortKey ? a : b;
  EXPECT_EQ(draws[0].material, first);
  EXPECT_EQ(draws[0].instances, first == a ? 1u : 2u);
  EXPECT_EQ(draws[1].material, first == a ? b : a);
  EXPECT_EQ(draws[1].firstInstance, draws[0].instances);
  renderer.ClearPassLists();
}

TEST_F(ProjectileMaterialsTest, RosterFourteensRendererTakesItsTypesMaterialsAtTheManagersFrameBegin) {
  Built built(manager.get());
  built.records["StandInA_Projectile"] = InLayer(6);
  auto roster = std::make_unique<ProjectilesRosterRenderer>(nullptr, manager.get());
  roster->SetMaterials(&built);
  ProjectileType* type = roster->Projectiles()->FindOrAddType("StandInA");
  EXPECT_EQ(type->set, nullptr);
  manager->BeginFrame();
  manager->EndFrame();
  ASSERT_NE(type->set, nullptr);
  EXPECT_NE(type->set->ForLayer(6), nullptr);
  // Gone, it has left the manager's frames.
  roster.reset();
  manager->BeginFrame();
  manager->EndFrame();
}

}  // namespace
}  // namespace projectile_materials_test
