// The projectile types' materials from the fragment render manager: built
// material records on the stand-in material effects, a lit pass kind of 25
// layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "game/effects/impact_beam_visuals.h"
#include "game/effects/impact_projectile_visuals.h"
#include "game/effects/projectile_renderer.h"
#include "game/effects/weapon_roster_renderers.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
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

// A weapon's projectile on its way to the manager's scenes: the visual
// record and item name of the projectile, its frames at launch and later.
class ProjectileScenesTest : public ProjectileMaterialsTest {
 protected:
  void SetUp() override {
    ProjectileMaterialsTest::SetUp();
    built = std::make_unique<Built>(manager.get());
    built->records["StandInPulse_Projectile"] = InLayer(6);
    roster = std::make_unique<ProjectilesRosterRenderer>(nullptr, manager.get());
    roster->SetMaterials(built.get());
    ASSERT_EQ(roster->Initialise(), RosterRenderer::kGoOn);
    ASSERT_TRUE(roster->TakesPartInFrames());
    params.lengthStart = params.lengthEnd = 4.0f;
    params.fadeTime = 1.0f;
    params.colourStart[0] = params.colourEnd[0] = 1.0f;
    std::memcpy(words, &params, sizeof(params));
    shot.record = WeaponWords(words, 29);
    shot.weaponItemName = "StandInPulse";
    shot.lifetime = 2.0f;
    shot.frame.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    roster.reset();
    built.reset();
    ProjectileMaterialsTest::TearDown();
  }
  // One frame of the manager: the scenes submitted (last frame's lists
  // cleared), the visuals handed to the scene, the frame begun, the
  // scene's lit pass prepared and its projectile layer drawn.
  std::vector<ProjectileDraw> Frame(FragmentScene* scene, ImpactProjectileVisuals& visuals, uint32_t* mask) {
    manager->SubmitScenes(false);
    visuals.SubmitScene(roster->SceneFor(scene));
    manager->BeginFrame();
    *mask = roster->PrepareScene(scene, lit.get());
    std::vector<ProjectileDraw> draws = roster->DrawScene(scene, litLayers[6].get());
    manager->EndFrame();
    return draws;
  }
  const ProjectileInstance* FirstInstance(FragmentScene* scene) {
    const ProjectilePassData* pass = roster->Projectiles()->PassData(roster->SceneFor(scene));
    if (pass == nullptr || pass->instances.size() < sizeof(ProjectileInstance)) return nullptr;
    return reinterpret_cast<const ProjectileInstance*>(pass->instances.data());
  }

  std::unique_ptr<Built> built;
  std::unique_ptr<ProjectilesRosterRenderer> roster;
  ProjectileVisualParams params{};
  uint32_t words[29] = {};
  ImpactProjectileVisual shot;
};

TEST_F(ProjectileScenesTest, AStartedProjectileIsDrawnInTheScenesProjectileLayerFromItsLaunchPointUntilItStops) {
  RenderCamera camera;
  FragmentScene scene(manager.get(), nullptr, &camera);
  ImpactProjectileVisuals visuals(roster->Projectiles());
  visuals.Start(shot);
  ASSERT_NE(visuals.VisualOf(shot), nullptr);
  EXPECT_EQ(visuals.VisualOf(shot)->Type(), roster->Projectiles()->FindOrAddType("StandInPulse"));

  // At launch the streak has no length: head and tail at the muzzle.
  uint32_t mask = 0;
  std::vector<ProjectileDraw> draws = Frame(&scene, visuals, &mask);
  EXPECT_EQ(mask, litLayers[6]->mask);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 1u);
  const ProjectileInstance* instance = FirstInstance(&scene);
  ASSERT_NE(instance, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(instance->tail[i], instance->head[i]) << i;
  EXPECT_FLOAT_EQ(instance->head[0], 10.0f);
  EXPECT_EQ(roster->DrawsLastFrame(), 1u);
  EXPECT_EQ(roster->InstancesLastFrame(), 1u);

  // Flown on: the head follows the frame, the tail trails by the record's
  // length from the launch point, the age is the elapsed time.
  shot.frame.translation = oVector4(10.0f, 0.0f, 50.0f, 1.0f);
  shot.elapsed = 0.25f;
  visuals.Update(shot);
  draws = Frame(&scene, visuals, &mask);
  ASSERT_EQ(draws.size(), 1u);
  instance = FirstInstance(&scene);
  ASSERT_NE(instance, nullptr);
  EXPECT_FLOAT_EQ(instance->head[2], 50.0f);
  EXPECT_FLOAT_EQ(instance->tail[2], 46.0f);
  EXPECT_FLOAT_EQ(instance->values[0], 0.25f);
  EXPECT_FLOAT_EQ(instance->colour[0], 1.0f);

  // Another pass kind's layer draws nothing; a scene with nothing handed
  // to it this frame has no pass.
  EXPECT_TRUE(roster->DrawScene(&scene, litLayers[5].get()).empty());
  manager->SubmitScenes(false);
  EXPECT_EQ(roster->PrepareScene(&scene, lit.get()), 0u) << "last frame's submissions were cleared";

  // Stopped: it leaves the list and the scene.
  visuals.Stop(shot);
  EXPECT_EQ(visuals.LiveCount(), 0u);
  draws = Frame(&scene, visuals, &mask);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(roster->DrawsLastFrame(), 0u);
}

TEST_F(ProjectileScenesTest, AVisualOnARebuiltRendererKeepsItsLaunchPointAndABadRecordDrawsNothing) {
  ImpactProjectileVisuals visuals(roster->Projectiles());
  visuals.Start(shot);
  shot.frame.translation = oVector4(10.0f, 0.0f, 50.0f, 1.0f);
  shot.elapsed = 0.5f;
  visuals.Update(shot);
  // The pipeline is rebuilt: a new roster entry.
  auto rebuilt = std::make_unique<ProjectilesRosterRenderer>(nullptr, manager.get());
  rebuilt->SetMaterials(built.get());
  ASSERT_EQ(rebuilt->Initialise(), RosterRenderer::kGoOn);
  visuals.SetRenderer(rebuilt->Projectiles());
  roster.swap(rebuilt);
  rebuilt.reset();
  const ProjectileVisual* drawn = visuals.VisualOf(shot);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->Type(), roster->Projectiles()->FindOrAddType("StandInPulse"));
  EXPECT_FLOAT_EQ(drawn->start[0], 10.0f);
  EXPECT_FLOAT_EQ(drawn->start[2], 0.0f);
  EXPECT_FLOAT_EQ(drawn->age, 0.5f);
  RenderCamera camera;
  FragmentScene scene(manager.get(), nullptr, &camera);
  uint32_t mask = 0;
  ASSERT_EQ(Frame(&scene, visuals, &mask).size(), 1u);
  EXPECT_FLOAT_EQ(FirstInstance(&scene)->tail[2], 46.0f);
  // No renderer: kept, drawn nowhere, made again when one comes.
  visuals.SetRenderer(nullptr);
  EXPECT_EQ(visuals.VisualOf(shot), nullptr);
  EXPECT_EQ(visuals.LiveCount(), 1u);
  visuals.SetRenderer(roster->Projectiles());
  ASSERT_NE(visuals.VisualOf(shot), nullptr);
  EXPECT_FLOAT_EQ(visuals.VisualOf(shot)->start[2], 0.0f);
  visuals.Stop(shot);

  // Records that fail their check: never live, nothing submitted.
  struct Case {
    const char* name;
    uint32_t words;
    float value;
  };
  for (const Case& c : {Case{"short", 28, 0.0f}, Case{"not finite", 29, std::numeric_limits<float>::quiet_NaN()},
                        Case{"too many muzzle quads", 29, 5000.0f}}) {
    uint32_t bad[29];
    std::memcpy(bad, words, sizeof(bad));
    const uint32_t at = std::isnan(c.value) ? 2u : 22u;  // a colour, the muzzle quad count
    std::memcpy(&bad[at], &c.value, 4);
    ImpactProjectileVisual refused = shot;
    refused.record = WeaponWords(bad, c.words);
    visuals.Start(refused);
    EXPECT_EQ(visuals.VisualOf(refused), nullptr) << c.name;
    EXPECT_EQ(visuals.LiveCount(), 0u) << c.name;
  }
  EXPECT_TRUE(Frame(&scene, visuals, &mask).empty());
}

TEST_F(ProjectileScenesTest, ASceneGoneFromTheManagerTakesItsPassDataAlong) {
  ImpactProjectileVisuals visuals(roster->Projectiles());
  visuals.Start(shot);
  ProjectileScene* projectiles = nullptr;
  {
    RenderCamera camera;
    FragmentScene scene(manager.get(), nullptr, &camera);
    projectiles = roster->SceneFor(&scene);
    ASSERT_NE(projectiles, nullptr);
    EXPECT_EQ(roster->SceneFor(&scene), projectiles) << "one projectile scene per scene";
    EXPECT_NE(roster->Projectiles()->PassData(projectiles), nullptr);
  }
  EXPECT_EQ(roster->Projectiles()->PassData(projectiles), nullptr);
  // Without the manager's frames no scene is handed out.
  ProjectilesRosterRenderer alone(nullptr);
  RenderCamera camera;
  FragmentScene scene(manager.get(), nullptr, &camera);
  EXPECT_EQ(alone.SceneFor(&scene), nullptr);
  visuals.Stop(shot);
}

// The renderer on the recording device: its objects made there, a pass's
// instances in its own dynamic buffer and its runs drawn instanced.
class ProjectileDeviceTest : public ProjectileMaterialsTest {
 protected:
  void SetUp() override {
    ProjectileMaterialsTest::SetUp();
    built = std::make_unique<Built>(manager.get());
    built->records["StandInA_Projectile"] = InLayer(6);
    built->records["StandInB_Projectile"] = InLayer(6, "StandInPlain");
    params.lengthStart = params.lengthEnd = 4.0f;
    params.fadeTime = 1.0f;
    params.colourStart[1] = params.colourEnd[1] = 0.5f;
    params.muzzleQuads = 3.0f;
    params.muzzleLength = 2.0f;
    params.muzzleRadius = 1.0f;
  }
  void TearDown() override {
    shots.clear();
    renderer.reset();
    built.reset();
    ProjectileMaterialsTest::TearDown();
  }
  // A renderer on the device with its types' materials of this frame.
  void Make() {
    scene.layer = 6;
    renderer = std::make_unique<ProjectileRenderer>(6, built.get(), nullptr, device, effects);
    ASSERT_EQ(renderer->CreateResources(), 1u);
    renderer->CreatePassData(&scene);
    renderer->FindOrAddType("StandInA");
    renderer->FindOrAddType("StandInB");
    renderer->PrepareMaterials();
    manager->BeginFrame();
    manager->EndFrame();
    renderer->PrepareMaterials();
  }
  void Shoot(const char* type, float z) {
    shots.push_back(std::make_unique<ProjectileVisual>(renderer.get(), type, 1.0f, &params));
    shots.back()->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
  }
  // One pass: every shot submitted, prepared, drawn on the context.
  std::vector<ProjectileDraw> Pass(RenderContext* on, const RenderLayer* layer) {
    for (const auto& shot : shots) shot->Submit(&scene);
    renderer->PreparePass(&scene);
    std::vector<ProjectileDraw> draws = renderer->DrawPass(&scene, 6, on, layer);
    renderer->ClearPassLists();
    return draws;
  }
  const ProjectileMaterial* MaterialOf(const char* type) { return renderer->FindOrAddType(type)->set->ForLayer(6); }

  std::unique_ptr<Built> built;
  std::unique_ptr<ProjectileRenderer> renderer;
  std::vector<std::unique_ptr<ProjectileVisual>> shots;
  ProjectileScene scene;
  ProjectileVisualParams params{};
};

TEST_F(ProjectileDeviceTest, TheIndicesBaseMeshesAndDeclarationsAreMadeOnTheDeviceAndAFailedLockIsRetried) {
  // Each of the three locks fails once in turn: that buffer stays missing
  // and the renderer is not ready until the next call makes it.
  for (uint32_t failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    ProjectileRenderer r(6, built.get(), nullptr, device, effects);
    recorder.FailNext(sd3d::Call::Map, 1, sd3d::kFail, failing);
    EXPECT_EQ(r.CreateResources(), 2u);
    EXPECT_FALSE(r.IsReady());
    EXPECT_EQ(r.IndexBuffer() == nullptr, failing == 0);
    EXPECT_EQ(r.BaseVertexBuffer() == nullptr, failing == 1);
    EXPECT_EQ(r.MuzzleVertexBuffer() == nullptr, failing == 2);
    o3dIndexBuffer* indices = r.IndexBuffer();
    EXPECT_EQ(r.CreateResources(), 1u);
    EXPECT_TRUE(r.IsReady());
    if (failing != 0) {
      EXPECT_EQ(r.IndexBuffer(), indices) << "made once";
    }
  }
  ProjectileRenderer r(6, built.get(), nullptr, device, effects);
  ASSERT_EQ(r.CreateResources(), 1u);
  ASSERT_NE(r.IndexBuffer(), nullptr);
  EXPECT_EQ(r.IndexBuffer()->Count(), 18u);
  const uint8_t* indexBytes = r.IndexBuffer()->Holder()->buffer->Bytes();
  EXPECT_EQ(std::memcmp(indexBytes, r.Indices().data(), 36), 0);
  const uint16_t* index = reinterpret_cast<const uint16_t*>(indexBytes);
  EXPECT_EQ(index[12], 8u);
  EXPECT_EQ(index[17], 11u) << "the third quad's 4k + 3";
  struct Buffer {
    const char* name;
    o3dVertexBuffer* buffer;
    uint32_t count;
    const std::vector<uint8_t>* bytes;
  };
  for (const Buffer& b : {Buffer{"projectile base", r.BaseVertexBuffer(), 12, &r.BaseVertices()},
                          Buffer{"muzzle base", r.MuzzleVertexBuffer(), 4, &r.MuzzleVertices()}}) {
    ASSERT_NE(b.buffer, nullptr) << b.name;
    EXPECT_EQ(b.buffer->Count(), b.count) << b.name;
    EXPECT_EQ(b.buffer->Usage(), 0u) << b.name << ": static";
    EXPECT_EQ(std::memcmp(b.buffer->Holder()->buffer->Bytes(), b.bytes->data(), b.bytes->size()), 0) << b.name;
  }
  struct Layout {
    uint32_t stride, stream, elements;
  };
  const Layout layouts[4] = {{52, 2, 4}, {12, 1, 2}, {32, 2, 2}, {8, 1, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_NE(r.Declaration(i), nullptr) << i;
    EXPECT_EQ(r.Declaration(i)->Stride(), layouts[i].stride) << i;
    EXPECT_EQ(r.Declaration(i)->Stream(), layouts[i].stream) << i;
    EXPECT_EQ(r.Declaration(i)->ElementCount(), layouts[i].elements) << i;
  }
  EXPECT_NE(r.Effects().muzzle, nullptr);
  EXPECT_GE(r.Effects().muzzleTechnique, 0);
  EXPECT_NE(r.Effects().projectile, nullptr);
}

TEST_F(ProjectileDeviceTest, EachMaterialsRunIsOneInstancedDrawFromItsFirstInstanceInTheVariantsLayerOnly) {
  Make();
  const ProjectileMaterial* a = MaterialOf("StandInA");
  const ProjectileMaterial* b = MaterialOf("StandInB");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (float z : {10.0f, 20.0f, 30.0f}) Shoot("StandInB", z);
  Shoot("StandInA", 40.0f);
  RenderContext renderContext(manager.get(), device, true, 0);
  uint64_t mark = recorder.Mark();
  std::vector<ProjectileDraw> draws = Pass(&renderContext, litLayers[6].get());
  ASSERT_EQ(draws.size(), 2u);
  const bool aFirst = a->sortKey < b->sortKey;
  const std::vector<std::string> issued = recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced});
  ASSERT_EQ(issued.size(), 2u);
  // 6 triangles (18 indices) per instance, the run's length as the count.
  EXPECT_EQ(issued[0], aFirst ? "DrawIndexedInstanced(18, 1, 0, 0, 0)" : "DrawIndexedInstanced(18, 3, 0, 0, 0)");
  EXPECT_EQ(issued[1], aFirst ? "DrawIndexedInstanced(18, 3, 0, 0, 0)" : "DrawIndexedInstanced(18, 1, 0, 0, 0)");
  // The second run reads stream 1 from the first run's end: 52 bytes an
  // instance.
  const std::vector<std::string> bound = recorder.Texts(mark, {sd3d::Call::IASetVertexBuffers});
  const std::string secondOffset = "/52/" + std::to_string(52 * draws[1].firstInstance) + "]";
  bool found = false;
  for (const std::string& t : bound) found = found || t.find(secondOffset) != std::string::npos;
  EXPECT_TRUE(found) << "no stream bound at " << secondOffset;

  // The instances went into the pass's dynamic buffer, not the recorded
  // bytes; the tail trails the head by the length limit.
  const ProjectilePassData* pass = renderer->PassData(&scene);
  ASSERT_NE(pass->instanceBuffer, nullptr);
  EXPECT_EQ(pass->instanceBuffer->Count(), 4u);
  EXPECT_NE(pass->instanceBuffer->Usage() & kO3dBufferDynamic, 0u);
  EXPECT_TRUE(pass->instances.empty());
  const auto* written = reinterpret_cast<const ProjectileInstance*>(pass->instanceBuffer->Holder()->buffer->Bytes());
  const ProjectileInstance& last = written[3];
  EXPECT_FLOAT_EQ(last.head[2], aFirst ? 30.0f : 40.0f);
  EXPECT_FLOAT_EQ(last.tail[2], last.head[2] - 4.0f);
  EXPECT_FLOAT_EQ(last.colour[1], 0.5f);

  // The same pass in a layer no variant belongs to: nothing is bound or
  // drawn.
  mark = recorder.Mark();
  EXPECT_TRUE(Pass(&renderContext, litLayers[5].get()).empty());
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).empty());

  // Fewer shots reuse the buffer, more replace it with one of exactly
  // their count.
  o3dVertexBuffer* kept = pass->instanceBuffer;
  shots.pop_back();
  Pass(&renderContext, litLayers[6].get());
  EXPECT_EQ(pass->instanceBuffer, kept);
  for (float z : {50.0f, 60.0f, 70.0f}) Shoot("StandInA", z);
  Pass(&renderContext, litLayers[6].get());
  EXPECT_EQ(pass->instanceBuffer->Count(), 6u);

  // A failed lock of the instance buffer skips the projectiles that pass.
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kFail);
  mark = recorder.Mark();
  EXPECT_TRUE(Pass(&renderContext, litLayers[6].get()).empty());
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).empty());
  mark = recorder.Mark();
  EXPECT_EQ(Pass(&renderContext, litLayers[6].get()).size(), 2u);
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).size(), 2u);
}

TEST_F(ProjectileDeviceTest, MuzzleQuadsAreOneInstancedDrawOfTheMuzzleEffectSeenFromTheScenesCamera) {
  Make();
  scene.camera.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  MuzzleFlashEntry flash;
  flash.params = &params;
  flash.age = 0.25f;
  renderer->SubmitMuzzle(&scene, flash);
  renderer->SubmitMuzzle(&scene, flash);
  RenderContext renderContext(manager.get(), device, true, 0);
  renderer->PreparePass(&scene);
  const uint64_t mark = recorder.Mark();
  const std::vector<ProjectileDraw> draws = renderer->DrawPass(&scene, 6, &renderContext, litLayers[6].get());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].muzzle);
  const std::vector<std::string> issued = recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced});
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_EQ(issued[0], "DrawIndexedInstanced(6, 6, 0, 0, 0)") << "2 triangles, three quads of each entry";
  const ProjectilePassData* pass = renderer->PassData(&scene);
  ASSERT_NE(pass->muzzleBuffer, nullptr);
  const auto* quads = reinterpret_cast<const MuzzleInstance*>(pass->muzzleBuffer->Holder()->buffer->Bytes());
  EXPECT_FLOAT_EQ(quads[0].centre[0], 1.0f) << "the radius along the right row";
  EXPECT_FLOAT_EQ(quads[0].values[0], 0.25f);
  EXPECT_FLOAT_EQ(FloatAt(renderer->Effects().muzzle, "c_cameraPosition", 2), 3.0f);
  renderer->ClearPassLists();
}

// A weapon's beam on its way to the manager's scenes through roster
// position 13.
class BeamScenesTest : public ProjectileMaterialsTest {
 protected:
  struct Unit final : public ItemDataUnit {
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    oStringA path;
  };
  // Every texture asked for exists (the beams draw once their records
  // resolve).
  struct Everything final : public IBeamTextures {
    o3dTexture* Find(const ItemDataRef&, const char*) override { return reinterpret_cast<o3dTexture*>(this); }
    void Release(o3dTexture*) override {}
  };
  void SetUp() override {
    ProjectileMaterialsTest::SetUp();
    record = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(512, 16));
    std::memset(record, 0, 512);
    char* texts = reinterpret_cast<char*>(record + 300);
    std::strcpy(texts, "Beams");
    std::strcpy(texts + 16, "Cloud");
    auto& block = *reinterpret_cast<BeamVisualParams*>(record + 8);
    block.beamsTexture = ResourceArena::Get()->OffsetOf(texts);
    block.cloudTexture = ResourceArena::Get()->OffsetOf(texts + 16);
    block.f1 = 0.25f;
    block.f2 = 0.5f;
    block.f3 = 0.75f;
    block.w0 = block.w1 = block.w2 = 2.0f;
    entry.name = "StandInBeam";
    entry.dataUnit = &unit;
    shot.record = WeaponWords(reinterpret_cast<const uint32_t*>(record), 107);
    shot.item = ItemHandle::FromEntry(&entry);
    shot.itemName = "StandInBeam";
    shot.duration = 2.0f;
    shot.endFrame.translation = oVector4(0, 0, 30, 1);
    roster = std::make_unique<BeamsRosterRenderer>(manager.get());
    roster->SetTextures(&textures);
    ASSERT_EQ(roster->Initialise(), RosterRenderer::kGoOn);
  }
  void TearDown() override {
    shot.item = ItemHandle();
    roster.reset();
    ResourceArena::Get()->Free(record);
    ProjectileMaterialsTest::TearDown();
  }
  // One frame of the manager: the scenes submitted, the beams handed in,
  // the frame begun, the lit pass prepared and its beam layer drawn.
  std::vector<BeamDraw> Frame(FragmentScene* scene, ImpactBeamVisuals& visuals, uint32_t* mask) {
    manager->SubmitScenes(false);
    visuals.SubmitScene(roster->SceneFor(scene));
    manager->BeginFrame();
    *mask = roster->PrepareScene(scene, lit.get());
    std::vector<BeamDraw> draws = roster->DrawScene(scene, litLayers[6].get());
    manager->EndFrame();
    return draws;
  }

  uint8_t* record = nullptr;
  Unit unit;
  ItemEntry entry;
  Everything textures;
  ImpactBeamVisual shot;
  std::unique_ptr<BeamsRosterRenderer> roster;
};

TEST_F(BeamScenesTest, AStartedBeamIsDrawnInTheScenesBeamLayerEachFrameUntilItStops) {
  RenderCamera camera;
  FragmentScene scene(manager.get(), nullptr, &camera);
  ImpactBeamVisuals visuals(roster->Beams());
  visuals.Start(shot);
  ASSERT_NE(visuals.VisualOf(shot), nullptr);
  uint32_t mask = 0;
  std::vector<BeamDraw> draws;
  // The texture records resolve at the first pass update: drawn from then
  // on, one batch a frame.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    shot.elapsed += 0.25f;
    visuals.Update(shot);
    draws = Frame(&scene, visuals, &mask);
    if (frame == 0) continue;
    EXPECT_EQ(mask, litLayers[6]->mask);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].item, "StandInBeam");
    ASSERT_EQ(draws[0].instances.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].instances[0].shape[0], shot.elapsed);
    EXPECT_FLOAT_EQ(draws[0].instances[0].shape[1], 30.0f);
    EXPECT_EQ(roster->DrawsLastFrame(), 1u);
    EXPECT_EQ(roster->InstancesLastFrame(), 1u);
  }
  // Another layer draws nothing; last frame's batches are gone once the
  // scenes are submitted again.
  EXPECT_TRUE(roster->DrawScene(&scene, litLayers[5].get()).empty());
  manager->SubmitScenes(false);
  EXPECT_EQ(roster->PrepareScene(&scene, lit.get()), 0u);
  // Stopped: nothing more to draw.
  visuals.Stop(shot);
  draws = Frame(&scene, visuals, &mask);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(draws.empty());
  // The scene goes: its pass data with it; without the manager's frames no
  // scene is handed out.
  BeamScene* beams = roster->SceneFor(&scene);
  ASSERT_NE(beams, nullptr);
  {
    RenderCamera other;
    FragmentScene gone(manager.get(), nullptr, &other);
    beams = roster->SceneFor(&gone);
    EXPECT_NE(roster->Beams()->PassData(beams), nullptr);
  }
  EXPECT_EQ(roster->Beams()->PassData(beams), nullptr);
  BeamsRosterRenderer alone;
  EXPECT_EQ(alone.SceneFor(&scene), nullptr);
}

}  // namespace
}  // namespace projectile_materials_test
