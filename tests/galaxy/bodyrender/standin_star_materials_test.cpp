// A star's and an atmosphere's materials as the client meets them: the
// stand-in star and planet materials compiled by the object pack compiler
// and mounted in a node, the stand-in
// effects archive with its shader globals, and the pipeline's own pass
// groups. The star visual turns the names of its appearance into the five
// effects of its record, and the star binder draws the record with them on
// the recording device: the surface in pass 1, then corona, hotspots,
// glare and limb in pass 2, each with its own material's kernels.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics/pass_groups.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_globals.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/planet_atmosphere_renderer.h"
#include "galaxy/bodyrender/planet_ring_renderer.h"
#include "galaxy/bodyrender/star_binder.h"
#include "galaxy/bodyrender/star_visual.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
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

namespace standin_star_materials_test {
namespace {

// The names the stand-in "Default" star gives in words 57-61.
const char* const kNames[StarAppearanceRecord::kMaterialNames] = {"StarSurface", "StarSurfaceHotspots", "StarCorona",
                                                                  "StarGlare", "StarEdge"};

class StandInStarMaterialsTest : public standin_materials::StandInMaterialsTest {
 protected:
  void SetUp() override {
    SetUpWith({STANDIN_STAR_MATERIALS_SOURCE, STANDIN_PLANET_MATERIALS_SOURCE}, "Stars");
    context = manager->GetRenderContext(true);
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    visual.reset();
    MaterialBinding::RunRebuildList(nullptr);
    StandInMaterialsTest::TearDown();
  }

  // A star visual whose appearance names `names`, its materials set up
  // with the fixture's services.
  void MakeVisual(const char* const* names) {
    StarAppearanceRecord appearance;
    for (uint32_t i = 0; i < StarAppearanceRecord::kMaterialNames; ++i)
      appearance.materialNames[i] = oStringA(names[i]);
    StarVisualSetup setup;
    setup.radius[0] = 10.0;
    visual = std::make_unique<StarVisual>(appearance, setup, nullptr);
    visual->SetUpMaterials({manager.get(), node, &provider, context});
  }
  std::vector<StarPassInstance*> Instances() {
    StarRenderRecord& r = visual->StarRecord();
    return {&r.surface, &r.hotspot, &r.corona, &r.glare, &r.edge};
  }
  static std::string EffectName(const o3dxEffect* effect) {
    return effect != nullptr && effect->Definition() != nullptr ? effect->Definition()->Name() : "";
  }
  // The pixel stage of an effect's first technique (null: none).
  static const o3dShader* PixelStage(const o3dxEffect* effect) {
    if (effect == nullptr || effect->Definition() == nullptr) return nullptr;
    for (const auto& t : effect->Definition()->Techniques()) {
      if (t.variants.empty() || t.variants[0] == nullptr) continue;
      if (t.variants[0]->stage[1].shader != nullptr) return t.variants[0]->stage[1].shader;
    }
    return nullptr;
  }

  MaterialBindingProvider provider;
  RenderContext* context = nullptr;
  std::unique_ptr<StarVisual> visual;
};

TEST_F(StandInStarMaterialsTest, TheDefaultStarsNamesGiveEachOfItsFiveDrawsItsOwnStandInEffect) {
  MakeVisual(kNames);
  const char* const expected[] = {"StandInStarSurface", "StandInStarHotspots", "StandInStarCorona", "StandInStarGlare",
                                  "StandInStarEdge"};
  const std::vector<StarPassInstance*> instances = Instances();
  for (size_t i = 0; i < instances.size(); ++i) {
    SCOPED_TRACE(kNames[i]);
    ASSERT_TRUE(instances[i]->Exists());
    EXPECT_NE(EffectName(instances[i]->instance.effect).find(expected[i]), std::string::npos)
        << EffectName(instances[i]->instance.effect);
    EXPECT_EQ(instances[i]->instance.passes, 1u);
  }
  // The surface in pass 1, the rest in pass 2.
  EXPECT_EQ(visual->StarRecord().surface.passMask, 1u << 1);
  for (size_t i = 1; i < instances.size(); ++i) EXPECT_EQ(instances[i]->passMask, 1u << 2);
  // The surface materials are the manager's shared instances, the
  // parameter sets bindings holding their technique sets.
  for (uint32_t i = 0; i < 2; ++i) EXPECT_NE(visual->SurfaceMaterial(i), nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(visual->ParameterSet(i), nullptr);
    EXPECT_NE(visual->ParameterSet(i)->binding, nullptr);
    EXPECT_NE(visual->ParameterSet(i)->set, nullptr);
  }

  // Given back: no effects, no bindings.
  visual->ReleaseMaterials();
  for (StarPassInstance* p : Instances()) EXPECT_FALSE(p->Exists());
  EXPECT_EQ(visual->SurfaceMaterial(0), nullptr);
  EXPECT_EQ(visual->ParameterSet(0), nullptr);
}

TEST_F(StandInStarMaterialsTest, ANameThatFindsNoMaterialLeavesOnlyItsOwnDrawWithoutAnEffect) {
  const struct {
    uint32_t missing;  // the name replaced, in record order
  } cases[] = {{0}, {1}, {2}, {3}, {4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    const char* names[StarAppearanceRecord::kMaterialNames];
    for (uint32_t i = 0; i < StarAppearanceRecord::kMaterialNames; ++i)
      names[i] = i == c.missing ? "StarNoSuchMaterial" : kNames[i];
    MakeVisual(names);
    const std::vector<StarPassInstance*> instances = Instances();
    for (uint32_t i = 0; i < instances.size(); ++i) EXPECT_EQ(instances[i]->Exists(), i != c.missing) << i;
  }
  // Without services nothing is made, and nothing is drawn.
  StarAppearanceRecord appearance;
  StarVisual bare(appearance, StarVisualSetup{}, nullptr);
  bare.SetUpMaterials({});
  for (StarPassInstance* p : {&bare.StarRecord().surface, &bare.StarRecord().edge}) EXPECT_FALSE(p->Exists());
}

TEST_F(StandInStarMaterialsTest, TheStarBinderDrawsTheRecordWithEachMaterialsKernelsInItsPass) {
  MakeVisual(kNames);
  ASSERT_NE(manager->shaderGlobals, nullptr);
  o3dxEffect* globals = manager->shaderGlobals->globalEffect;
  ASSERT_NE(globals, nullptr);
  StarBinder binder(device, globals);
  ASSERT_TRUE(binder.GeometryReady());
  ASSERT_TRUE(binder.CreateEdgeRing());
  // The stand-in globals carry every star parameter the binder writes.
  for (uint32_t p = 0; p < StarBinder::kStarParameterCount; ++p)
    EXPECT_NE(binder.StarHandle(static_cast<StarBinder::StarParameter>(p)), nullptr)
        << StarBinder::kStarParameterNames[p];

  StarRenderRecord& star = visual->StarRecord();
  star.position = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  star.centre = star.position;
  star.radius = 10.0f;
  star.visible = 1;
  star.model = &binder.Sphere();
  star.hotspotTransforms.assign(2, oMatrix44::Identity());
  star.projectedSize = 0.1f;

  // Each of the five draws has its own material's kernel.
  const StarPassInstance* order[] = {&star.surface, &star.corona, &star.hotspot, &star.glare, &star.edge};
  std::vector<const o3dShader*> expected;
  for (const StarPassInstance* p : order) {
    expected.push_back(PixelStage(p->instance.effect));
    EXPECT_NE(expected.back(), nullptr);
  }
  for (size_t i = 1; i < expected.size(); ++i) EXPECT_NE(expected[i], expected[i - 1]);

  // Drawn as the pipeline draws: the context's device context is the
  // thread's. Each draw is seen with the pixel stage its effect set.
  struct Seen {
    uint32_t pass;
    uint32_t count;
    uint32_t instances;
    const o3dShader* pixel;
    uint32_t inputLayout = 0;
    uint32_t vertexShader = 0;
  };
  std::vector<Seen> seen;
  o3dDeviceContext* dc = context->DeviceContext();
  o3dDeviceContext::SetThreadOverride(dc);
  binder.SetRenderContext(context);
  for (uint32_t pass = 0; pass < 4; ++pass) {
    D3DContext()->ClearDraws();
    binder.Draw(star, pass);
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) {
      seen.push_back({pass, d.count, d.instances, nullptr, d.inputLayout, d.vertexShader});
    }
  }
  binder.SetRenderContext(nullptr);
  o3dDeviceContext::SetThreadOverride(nullptr);
  // The draws in order: the surface sphere instanced once in pass 1; the
  // corona quad, the two hotspots instanced, the glare quad and the limb
  // ring in pass 2; nothing in passes 0 and 3.
  // (-1: a draw that is not instanced.)
  const std::vector<std::tuple<uint32_t, uint32_t, int>> draws = {
      {1, 15876, 1}, {2, 6, -1}, {2, 6, 2}, {2, 6, -1}, {2, 600, -1}};
  ASSERT_EQ(seen.size(), draws.size());
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].pass, std::get<0>(draws[i]));
    EXPECT_EQ(seen[i].count, std::get<1>(draws[i]));
    if (std::get<2>(draws[i]) >= 0) {
      EXPECT_EQ(seen[i].instances, static_cast<uint32_t>(std::get<2>(draws[i])));
    }
    // The mesh and its instance records feed the material's vertex shader.
    EXPECT_NE(seen[i].inputLayout, 0u);
    EXPECT_NE(seen[i].vertexShader, 0u);
  }
  // Drawn one at a time, each pass leaves the pixel stage of the last
  // material it drew with on the context.
  const struct {
    uint32_t pass;
    void (*strip)(StarRenderRecord&);
    size_t material;  // in draw order
  } lasts[] = {
      {1, [](StarRenderRecord&) {}, 0},
      {2, [](StarRenderRecord& r) { (void)r; }, 4},
      {2, [](StarRenderRecord& r) { r.edge.instance.effect = nullptr; }, 3},
      {2, [](StarRenderRecord& r) { r.glare.instance.effect = nullptr; }, 2},
      {2, [](StarRenderRecord& r) { r.hotspot.instance.effect = nullptr; }, 1},
  };
  o3dDeviceContext::SetThreadOverride(dc);
  binder.SetRenderContext(context);
  for (const auto& l : lasts) {
    SCOPED_TRACE(l.material);
    l.strip(star);
    dc->SetPixelShader(nullptr);
    binder.Draw(star, l.pass);
    EXPECT_EQ(dc->GetShader(1), expected[l.material]);
  }
  // Each effect draws only in the pass kind whose variant it is: the main
  // group's, not the depth or shadow kinds'.
  ASSERT_NE(groups.MainGroup(), nullptr);
  EXPECT_EQ(star.surface.passKind, groups.MainGroup()->slot);
  const struct {
    uint32_t passKind;
    size_t draws;
  } kinds[] = {{groups.MainGroup()->slot, 1},
               {manager->depthPassKind->slot, 0},
               {manager->shadowPassKind->slot, 0},
               {BodyViewState::kAnyPassKind, 1}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.passKind);
    BodyViewState state;
    state.passKind = k.passKind;
    binder.SetViewState(state);
    D3DContext()->ClearDraws();
    binder.Draw(star, StarRenderRecord::kSurfacePass);
    EXPECT_EQ(D3DContext()->Draws().size(), k.draws);
  }
  binder.SetRenderContext(nullptr);
  o3dDeviceContext::SetThreadOverride(nullptr);
}

// The atmosphere layer binds "PlanetSky" and "PlanetClouds" and draws a
// planet's sky shell, once, in pass 2 of the pass kind the sky material
// draws in, after writing the shell's outer radius into the globals; a
// record without an atmosphere, one not ready, or the sky switched off
// draws nothing, and without wanting them no bindings are made.
TEST_F(StandInStarMaterialsTest, TheAtmosphereLayerDrawsThePlanetsSkyShellWithItsMaterialInPassTwo) {
  ASSERT_NE(manager->shaderGlobals, nullptr);
  o3dxEffect* globals = manager->shaderGlobals->globalEffect;
  ASSERT_NE(globals, nullptr);
  {
    PlanetAtmosphereRenderer unwanted(device, globals, &provider, node);
    unwanted.CreateMaterials(context);
    EXPECT_EQ(unwanted.Sky().set, nullptr);
    EXPECT_EQ(unwanted.Clouds().set, nullptr);
  }
  PlanetAtmosphereRenderer layer(device, globals, &provider, node);
  ASSERT_TRUE(layer.GeometryReady());
  layer.SetWanted(true, true);
  layer.CreateMaterials(context);
  ASSERT_NE(layer.Sky().set, nullptr) << "\"PlanetSky\" is not in the stand-in set";
  ASSERT_NE(layer.Clouds().set, nullptr) << "\"PlanetClouds\" is not in the stand-in set";
  for (const char* name : {"gAtmosphereOuterRadius", "gWorldMatrixAtmo", "gAtmo2_K_R", "gAtmo2_Scale_H"})
    EXPECT_NE(globals->FindParameter(name, true), nullptr) << name;

  AtmosphereInstance planet;
  planet.visible = 1;
  planet.hasAtmosphere = 1;
  planet.innerRadius = 6.0f;
  planet.outerRadius = 6.5f;
  planet.frame.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  planet.position = planet.frame.translation;
  planet.radius = 6.0f;
  EXPECT_EQ(layer.PassMask(planet), 1u << PlanetAtmosphereRenderer::kShellPass);

  o3dDeviceContext* dc = context->DeviceContext();
  o3dDeviceContext::SetThreadOverride(dc);
  layer.SetRenderContext(context);
  // The shell draws: per pass, the sphere's draws.
  auto drawn = [&](uint32_t passKind) {
    BodyViewState state;
    state.passKind = passKind;
    layer.SetViewState(state);
    std::vector<uint32_t> perPass;
    for (uint32_t pass = 0; pass < 4; ++pass) {
      D3DContext()->ClearDraws();
      layer.Draw(planet, pass);
      uint32_t shells = 0;
      for (const sd3d::DrawRecord& d : D3DContext()->Draws()) shells += d.count == layer.Sphere().indexCount ? 1 : 0;
      perPass.push_back(shells);
    }
    return perPass;
  };
  const std::vector<uint32_t> once = {0, 0, 1, 0}, none = {0, 0, 0, 0};
  const uint32_t main = groups.MainGroup()->slot;
  EXPECT_EQ(drawn(main), once);
  const o3dxEffectParam* outer = globals->FindParameter("gAtmosphereOuterRadius", true);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(std::bit_cast<float>(globals->ReadInt(outer->handle)), 6.5f);
  EXPECT_EQ(drawn(manager->depthPassKind->slot), none);

  const struct {
    const char* what;
    void (*change)(AtmosphereInstance&, PlanetAtmosphereRenderer&);
  } cases[] = {
      {"no atmosphere", [](AtmosphereInstance& p, PlanetAtmosphereRenderer&) { p.hasAtmosphere = 0; }},
      {"not ready", [](AtmosphereInstance& p, PlanetAtmosphereRenderer&) { p.ready = 0; }},
      {"not visible", [](AtmosphereInstance& p, PlanetAtmosphereRenderer&) { p.visible = 0; }},
      {"not enabled", [](AtmosphereInstance& p, PlanetAtmosphereRenderer&) { p.enabled = 0; }},
      {"sky off", [](AtmosphereInstance&, PlanetAtmosphereRenderer& l) { l.skyEnabled = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(planet, layer);
    EXPECT_EQ(drawn(main), none);
    planet.hasAtmosphere = planet.ready = planet.visible = planet.enabled = 1;
    layer.skyEnabled = true;
  }
  EXPECT_EQ(drawn(main), once);
  layer.SetRenderContext(nullptr);
  o3dDeviceContext::SetThreadOverride(nullptr);
}

}  // namespace
}  // namespace standin_star_materials_test
