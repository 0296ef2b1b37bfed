// The planet atmosphere layer over the stand-in "PlanetSky" and
// "PlanetClouds" materials and the stand-in shader globals, on the
// recording device: the shell pass draws the cloud shell, then the sky,
// and leaves the cloud slots with the defaults; the surface pass draws the
// planet's own mesh with its own material, the cloud shadows bound and the
// scattering constants written only for a lit planet; the cloud shell's
// rows for a clouded planet without atmosphere; sky and cloud sets a record
// hands over draw in place of the layer's own.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_filter.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/shader_globals.h"
#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/planet_atmosphere_renderer.h"
#include "galaxy/bodyrender/star_visual.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "tests/galaxy/bodyrender/standin_materials_fixture.h"

namespace planet_atmosphere_layer_test {
namespace {

// An item that only carries a render layer and a lighting environment.
class PlanetTestItem final : public RenderItem {
 public:
  explicit PlanetTestItem(uint32_t layer) : RenderItem(nullptr) { layerOrdinal = layer; }
  void BeginDraw(RenderContext*) override {}
  void Draw(RenderContext*) override {}
};

class PlanetAtmosphereLayerTest : public standin_materials::StandInMaterialsTest {
 protected:
  void SetUp() override {
    SetUpWith({STANDIN_PLANET_MATERIALS_SOURCE}, "Planets");
    context = manager->GetRenderContext(true);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(manager->shaderGlobals, nullptr);
    globals = manager->shaderGlobals->globalEffect;
    ASSERT_NE(globals, nullptr);
    layer = std::make_unique<PlanetAtmosphereRenderer>(device, globals, &provider, node);
    ASSERT_TRUE(layer->GeometryReady());
    layer->SetWanted(true, true);
    layer->CreateMaterials(context);
    ASSERT_NE(layer->Sky().set, nullptr);
    ASSERT_NE(layer->Clouds().set, nullptr);
    fallback = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 1, 1, 1, 0);
    ASSERT_NE(fallback, nullptr);
    layer->SetDefaultTexture(fallback);

    sampler = device->GetSamplerState(o3dSamplerDesc());
    ASSERT_NE(sampler, nullptr);
    AtmosphereCloudResources resources;
    for (uint32_t i = 0; i < 3; ++i) {
      textures[i] = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0);
      ASSERT_NE(textures[i], nullptr);
      views[i] = device->GetTextureBinding(textures[i], sampler);
      ASSERT_NE(views[i], nullptr);
      resources.textures[i] = textures[i];
      resources.views[i] = views[i];
      resources.samplers[i] = sampler;
    }
    planet = std::make_unique<AtmosphereInstance>();
    planet->SetCloudResources(resources, nullptr);
    planet->visible = 1;
    planet->hasAtmosphere = 1;
    planet->hasClouds = 1;
    planet->innerRadius = 5.988f;
    planet->outerRadius = 6.5f;
    planet->cloudRadius = 6.03f;
    planet->cloudSpecularPower = 3.5f;
    planet->frame.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    planet->position = planet->centre = planet->frame.translation;
    planet->radius = 6.0f;

    dc = context->DeviceContext();
    o3dDeviceContext::SetThreadOverride(dc);
    layer->SetRenderContext(context);
    BodyViewState state;
    state.passKind = groups.MainGroup()->slot;
    layer->SetViewState(state);
  }
  void TearDown() override {
    if (layer != nullptr) layer->SetRenderContext(nullptr);
    o3dDeviceContext::SetThreadOverride(nullptr);
    planet.reset();
    layer.reset();
    MaterialBinding::RunRebuildList(nullptr);
    for (o3dTextureBindingObject* view : views)
      if (view != nullptr) view->Release();
    for (o3dTexture* texture : textures)
      if (texture != nullptr) texture->Release();
    if (sampler != nullptr) sampler->Release();
    if (fallback != nullptr) fallback->Release();
    StandInMaterialsTest::TearDown();
  }

  // The indexed draws one pass of the layer makes, by index count.
  std::vector<uint32_t> Draw(uint32_t pass) {
    D3DContext()->ClearDraws();
    layer->Draw(*planet, pass);
    std::vector<uint32_t> counts;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) counts.push_back(d.count);
    return counts;
  }
  const o3dDeviceObject* Object(PlanetAtmosphereRenderer::CloudParameter p) const {
    const o3dxEffectParam* param = layer->CloudHandle(p);
    return param != nullptr ? globals->ReadObject(param->handle) : nullptr;
  }
  void SetFloat(const char* name, float value) {
    const o3dxEffectParam* param = globals->FindParameter(name, true);
    ASSERT_NE(param, nullptr) << name;
    globals->SetFloat(param, value);
  }
  float Float(const char* name) const {
    const o3dxEffectParam* param = globals->FindParameter(name, true);
    return param != nullptr ? std::bit_cast<float>(globals->ReadInt(param->handle)) : NAN;
  }
  // The pixel stage of a material set's effect.
  static const o3dShader* PixelStage(const RingMaterialBinding& material) {
    const MaterialInstance* entry = material.set->Entry(0);
    StarPassInstance effect;
    TakeMaterialEffect(entry, &effect);
    if (effect.instance.effect == nullptr) return nullptr;
    for (const auto& t : effect.instance.effect->Definition()->Techniques()) {
      if (!t.variants.empty() && t.variants[0] != nullptr && t.variants[0]->stage[1].shader != nullptr)
        return t.variants[0]->stage[1].shader;
    }
    return nullptr;
  }
  void ExpectCloudSlotsHold(const o3dDeviceObject* const expected[6]) const {
    for (uint32_t slot = 0; slot < 6; ++slot) {
      SCOPED_TRACE(
          PlanetAtmosphereRenderer::kCloudParameterNames[PlanetAtmosphereRenderer::kCloudDiffuseTexture + slot]);
      EXPECT_EQ(Object(static_cast<PlanetAtmosphereRenderer::CloudParameter>(
                    PlanetAtmosphereRenderer::kCloudDiffuseTexture + slot)),
                expected[slot]);
    }
  }
  void ExpectCloudSlotsAtDefaults() const {
    const o3dDeviceObject* defaults[6] = {fallback, nullptr, fallback, nullptr, fallback, nullptr};
    ExpectCloudSlotsHold(defaults);
  }
  void ExpectCloudSlotsBound() const {
    const o3dDeviceObject* bound[6] = {textures[0], views[0], textures[1], views[1], textures[2], views[2]};
    ExpectCloudSlotsHold(bound);
  }

  // The planet's own surface: its sphere mesh at resolution 8, a material
  // (the cloud material stands for the planet's own) and a lit item for
  // the main group's pass kind.
  void GiveSurface() {
    mesh.vertices = meshVertices.data();
    mesh.indices = meshIndices.data();
    mesh.vertexCapacity = kSmallSphereMeshVertices;
    mesh.indexCapacity = kSmallSphereMeshIndices;
    ASSERT_TRUE(BuildSphereMesh(6.0f, 8, &mesh));
    mesh.built = true;
    planet->mesh = &mesh;
    planet->surfaceMaterial = layer->Clouds().set;
    lighting = new LightingEnvironment(nullptr);
    item.SetLightingEnvironment(lighting);
    lighting->Release();
    planet->items[groups.MainGroup()->slot] = &item;
  }

  MaterialBindingProvider provider;
  std::vector<float> meshVertices = std::vector<float>(3 * kSmallSphereMeshVertices);
  std::vector<uint16_t> meshIndices = std::vector<uint16_t>(kSmallSphereMeshIndices);
  DynamicMeshWriteSet mesh;
  LightingEnvironment* lighting = nullptr;
  PlanetTestItem item{17};
  RenderContext* context = nullptr;
  o3dDeviceContext* dc = nullptr;
  o3dxEffect* globals = nullptr;
  std::unique_ptr<PlanetAtmosphereRenderer> layer;
  std::unique_ptr<AtmosphereInstance> planet;
  o3dTexture* fallback = nullptr;
  o3dSamplerState* sampler = nullptr;
  o3dTexture* textures[3] = {};
  o3dTextureBindingObject* views[3] = {};
};

// Pass 2 draws the cloud shell first, then the sky shell, each only when
// the planet has it and it is switched on (a clouded planet without
// atmosphere gets its clouds); after a cloud draw the six cloud texture
// and sampler slots hold the defaults again, and the cloud values are the
// planet's.
TEST_F(PlanetAtmosphereLayerTest, TheShellPassDrawsTheCloudShellBeforeTheSkyAndLeavesTheCloudSlotsWithTheDefaults) {
  for (uint32_t p = 0; p < PlanetAtmosphereRenderer::kCloudParameterCount; ++p)
    EXPECT_NE(layer->CloudHandle(static_cast<PlanetAtmosphereRenderer::CloudParameter>(p)), nullptr)
        << PlanetAtmosphereRenderer::kCloudParameterNames[p];
  const o3dShader* skyStage = PixelStage(layer->Sky());
  const o3dShader* cloudStage = PixelStage(layer->Clouds());
  ASSERT_NE(skyStage, nullptr);
  ASSERT_NE(cloudStage, nullptr);
  ASSERT_NE(skyStage, cloudStage);
  const uint32_t sphere = layer->Sphere().indexCount;

  enum Last { kNone, kClouds, kSky };
  const struct {
    const char* what;
    uint8_t atmosphere, clouds;
    bool skyOn, cloudsOn;
    size_t shells;
    Last last;
  } rows[] = {
      {"sky and clouds", 1, 1, true, true, 2, kSky},
      {"clouds without atmosphere", 0, 1, true, true, 1, kClouds},
      {"atmosphere without clouds", 1, 0, true, true, 1, kSky},
      {"clouds switched off", 1, 1, true, false, 1, kSky},
      {"sky switched off", 1, 1, false, true, 1, kClouds},
      {"neither", 0, 0, true, true, 0, kNone},
  };
  ASSERT_NO_FATAL_FAILURE(GiveSurface());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The surface pass of a clouded planet leaves its cloud textures bound.
    planet->hasClouds = 1;
    ASSERT_EQ(Draw(PlanetAtmosphereRenderer::kSurfacePass).size(), 1u);
    ExpectCloudSlotsBound();
    planet->hasAtmosphere = row.atmosphere;
    planet->hasClouds = row.clouds;
    layer->skyEnabled = row.skyOn;
    layer->cloudsEnabled = row.cloudsOn;
    EXPECT_EQ(layer->PassMask(*planet) & (1u << PlanetAtmosphereRenderer::kShellPass),
              row.shells > 0 ? 1u << PlanetAtmosphereRenderer::kShellPass : 0u);
    SetFloat("gCloudSpecularPower", 0.0f);
    dc->SetPixelShader(nullptr);
    const std::vector<uint32_t> drawn = Draw(PlanetAtmosphereRenderer::kShellPass);
    EXPECT_EQ(drawn, std::vector<uint32_t>(row.shells, sphere));
    EXPECT_EQ(dc->GetShader(1), row.last == kSky ? skyStage : row.last == kClouds ? cloudStage : nullptr);
    if (row.clouds != 0 && row.cloudsOn) {
      ExpectCloudSlotsAtDefaults();
      EXPECT_EQ(Float("gCloudSpecularPower"), 3.5f);
    } else {
      ExpectCloudSlotsBound();  // no cloud draw: nothing unbound
    }
    for (uint32_t pass : {0u, 3u}) EXPECT_TRUE(Draw(pass).empty()) << pass;
  }
}

// A feature filter that counts its applications and the draws made before
// each, standing for a binding's own values.
class CountingFilter final : public MaterialFeatureFilter {
 public:
  explicit CountingFilter(sd3d::DeviceContext* recorder) : recorder_(recorder) {}
  void Apply(o3dxEffect* effect, const void*) const override {
    ++applied;
    appliedTo = effect;
    drawsBefore = recorder_->Draws().size();
  }
  void* Prepare(o3dxEffect*) const override { return nullptr; }
  void FreePrepared(void*) const override {}
  bool Accepts(const o3dxEffect*) const override { return true; }
  mutable int applied = 0;
  mutable o3dxEffect* appliedTo = nullptr;
  mutable size_t drawsBefore = 0;

 private:
  sd3d::DeviceContext* recorder_;
};

// A record that hands over its own sky and cloud sets has the shells drawn
// with those in place of the renderer's (here the two swapped, so each
// shell's pixel stage tells which set drew it), each set's own values
// applied into its effect before its draw; a renderer without materials of
// its own then draws the shells too. Without them the renderer's own sets
// draw as before and no binding values are applied.
TEST_F(PlanetAtmosphereLayerTest, AHandedOverSkyAndCloudMaterialDrawTheShellsInPlaceOfTheRenderersOwn) {
  ASSERT_NO_FATAL_FAILURE(GiveSurface());
  const o3dShader* skyStage = PixelStage(layer->Sky());
  const o3dShader* cloudStage = PixelStage(layer->Clouds());
  ASSERT_NE(skyStage, nullptr);
  ASSERT_NE(cloudStage, nullptr);
  ASSERT_NE(skyStage, cloudStage);
  RingMaterialBinding givenSky, givenClouds;
  givenSky.Create(PlanetAtmosphereRenderer::kCloudMaterial, context, &provider, node);
  givenClouds.Create(PlanetAtmosphereRenderer::kSkyMaterial, context, &provider, node);
  ASSERT_NE(givenSky.set, nullptr);
  ASSERT_NE(givenClouds.set, nullptr);
  StarPassInstance skyEffect, cloudEffect;
  TakeMaterialEffect(givenSky.set->Entry(0), &skyEffect);
  TakeMaterialEffect(givenClouds.set->Entry(0), &cloudEffect);
  MaterialVariant* skyVariant = givenSky.set->Entry(0)->Variant(skyEffect.passKind);
  MaterialVariant* cloudVariant = givenClouds.set->Entry(0)->Variant(cloudEffect.passKind);
  ASSERT_NE(skyVariant, nullptr);
  ASSERT_NE(cloudVariant, nullptr);
  ASSERT_EQ(skyVariant->filterB, nullptr);
  ASSERT_EQ(cloudVariant->filterB, nullptr);
  CountingFilter skyValues(D3DContext()), cloudValues(D3DContext());
  skyVariant->filterB = &skyValues;
  cloudVariant->filterB = &cloudValues;
  const uint32_t sphere = layer->Sphere().indexCount;
  const uint32_t shell = 1u << PlanetAtmosphereRenderer::kShellPass;

  // Without handed-over sets: the renderer's own, no binding values.
  EXPECT_EQ(Draw(PlanetAtmosphereRenderer::kShellPass), (std::vector<uint32_t>{sphere, sphere}));
  EXPECT_EQ(dc->GetShader(1), skyStage);
  EXPECT_EQ(skyValues.applied + cloudValues.applied, 0);

  planet->skyMaterial = givenSky.set;
  planet->cloudMaterial = givenClouds.set;
  D3DContext()->ClearDraws();
  ASSERT_TRUE(layer->DrawClouds(*planet));
  EXPECT_EQ(dc->GetShader(1), skyStage);  // the handed-over cloud set
  EXPECT_EQ(cloudValues.applied, 1);
  EXPECT_EQ(cloudValues.appliedTo, cloudVariant->instance);
  EXPECT_EQ(cloudValues.drawsBefore, 0u);
  ExpectCloudSlotsAtDefaults();
  ASSERT_TRUE(layer->DrawSky(*planet));
  EXPECT_EQ(dc->GetShader(1), cloudStage);  // the handed-over sky set
  EXPECT_EQ(skyValues.applied, 1);
  EXPECT_EQ(skyValues.appliedTo, skyVariant->instance);
  EXPECT_EQ(skyValues.drawsBefore, 1u);
  EXPECT_EQ(D3DContext()->Draws().size(), 2u);

  // Only one handed over: the other shell stays the renderer's.
  planet->skyMaterial = nullptr;
  ASSERT_TRUE(layer->DrawSky(*planet));
  EXPECT_EQ(dc->GetShader(1), skyStage);
  EXPECT_EQ(skyValues.applied, 1);

  // A renderer with no materials of its own draws nothing for the shells
  // until the record hands its sets over.
  {
    PlanetAtmosphereRenderer bare(device, globals, nullptr, nullptr);
    bare.SetDefaultTexture(fallback);
    bare.SetRenderContext(context);
    BodyViewState state;
    state.passKind = groups.MainGroup()->slot;
    bare.SetViewState(state);
    planet->skyMaterial = planet->cloudMaterial = nullptr;
    EXPECT_EQ(bare.PassMask(*planet) & shell, 0u);
    D3DContext()->ClearDraws();
    bare.Draw(*planet, PlanetAtmosphereRenderer::kShellPass);
    EXPECT_TRUE(D3DContext()->Draws().empty());
    planet->skyMaterial = givenSky.set;
    planet->cloudMaterial = givenClouds.set;
    EXPECT_EQ(bare.PassMask(*planet) & shell, shell);
    D3DContext()->ClearDraws();
    bare.Draw(*planet, PlanetAtmosphereRenderer::kShellPass);
    EXPECT_EQ(D3DContext()->Draws().size(), 2u);
    EXPECT_EQ(dc->GetShader(1), cloudStage);
    bare.SetRenderContext(nullptr);
  }
  planet->skyMaterial = planet->cloudMaterial = nullptr;
  skyVariant->filterB = nullptr;
  cloudVariant->filterB = nullptr;
  givenClouds.Release(&provider);
  givenSky.Release(&provider);
}

// Pass 1 draws the planet's own sphere mesh once with its own material and
// its item's render layer; a clouded planet gets its cloud textures, views
// and values bound for the cloud shadows, one without clouds the defaults;
// the scattering constants follow the planet's own values only while a
// primary light lights it. Without lighting, material, mesh or the switch
// nothing is drawn.
TEST_F(PlanetAtmosphereLayerTest, TheSurfacePassDrawsThePlanetsMeshWithItsOwnMaterialAndTheCloudShadows) {
  ASSERT_NO_FATAL_FAILURE(GiveSurface());
  const uint32_t indices = SphereIndexCount(8);
  EXPECT_EQ(layer->PassMask(*planet),
            (1u << PlanetAtmosphereRenderer::kSurfacePass) | (1u << PlanetAtmosphereRenderer::kShellPass));
  planet->hasPrimaryLight = 1;
  planet->lightDirection = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  planet->scattering.kR = 0.02f;
  context->renderLayer = 0;
  EXPECT_EQ(Draw(PlanetAtmosphereRenderer::kSurfacePass), std::vector<uint32_t>{indices});
  EXPECT_EQ(context->renderLayer, 17u);
  ExpectCloudSlotsBound();
  const o3dxEffectParam* hasClouds = layer->CloudHandle(PlanetAtmosphereRenderer::kHasClouds);
  ASSERT_NE(hasClouds, nullptr);
  EXPECT_EQ(globals->ReadInt(hasClouds->handle), 1);
  EXPECT_EQ(Float("gAtmo2_K_R"), 0.02f);
  EXPECT_EQ(Float("gAtmosphereInnerRadius"), 5.988f);

  // Unlit: the light and scattering values stay as they were.
  planet->hasPrimaryLight = 0;
  planet->scattering.kR = 0.03f;
  EXPECT_EQ(Draw(PlanetAtmosphereRenderer::kSurfacePass).size(), 1u);
  EXPECT_EQ(Float("gAtmo2_K_R"), 0.02f);

  // Without clouds the cloud slots are emptied for the surface.
  planet->hasClouds = 0;
  EXPECT_EQ(Draw(PlanetAtmosphereRenderer::kSurfacePass).size(), 1u);
  ExpectCloudSlotsAtDefaults();

  const struct {
    const char* what;
    std::function<void()> change;
  } none[] = {
      {"surface switched off", [this] { layer->surfaceEnabled = false; }},
      {"no item", [this] { planet->items[groups.MainGroup()->slot] = nullptr; }},
      {"an item without lighting", [this] { item.SetLightingEnvironment(nullptr); }},
      {"no material", [this] { planet->surfaceMaterial = nullptr; }},
      {"no mesh", [this] { planet->mesh = nullptr; }},
      {"a mesh not built", [this] { mesh.built = false; }},
      {"not ready", [this] { planet->ready = 0; }},
  };
  for (const auto& c : none) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(Draw(PlanetAtmosphereRenderer::kSurfacePass).empty());
    layer->surfaceEnabled = true;
    planet->items[groups.MainGroup()->slot] = &item;
    planet->surfaceMaterial = layer->Clouds().set;
    planet->mesh = &mesh;
    mesh.built = true;
    planet->ready = 1;
    lighting = new LightingEnvironment(nullptr);
    item.SetLightingEnvironment(lighting);
    lighting->Release();
    EXPECT_EQ(Draw(PlanetAtmosphereRenderer::kSurfacePass).size(), 1u);
  }
}

// The body renderer gives a clouded record with a cloud radius its three
// cloud textures, each with a sampled view of the one cloud sampler; a
// record without clouds or without a cloud radius gets none.
TEST_F(PlanetAtmosphereLayerTest, TheBodyRendererMakesTheCloudViewsOfACloudedRecord) {
  CelestialBodyRenderer renderer;
  ASSERT_TRUE(renderer.Initialise(device, globals));
  const struct {
    const char* what;
    uint8_t clouds;
    float radius;
    bool views;
  } rows[] = {{"clouded", 1, 6.03f, true}, {"no cloud radius", 1, 0.0f, false}, {"no clouds", 0, 6.03f, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    AtmosphereDescription d;
    d.hasClouds = row.clouds;
    d.cloudRadius = row.radius;
    d.cloudDiffuse = textures[0];
    d.cloudNormal = textures[1];
    d.cloudHeight = textures[2];
    std::unique_ptr<AtmosphereInstance> record(renderer.CreateAtmosphereInstance(d));
    ASSERT_NE(record, nullptr);
    const o3dSamplerState* shared = record->CloudSampler(0);
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(record->CloudTexture(i), row.views ? textures[i] : nullptr);
      EXPECT_EQ(record->CloudView(i) != nullptr, row.views);
      EXPECT_EQ(record->CloudSampler(i) != nullptr, row.views);
      EXPECT_EQ(record->CloudSampler(i), shared);
      if (record->CloudView(i) != nullptr) {
        EXPECT_EQ(record->CloudView(i)->Texture(), textures[i]);
        EXPECT_EQ(record->CloudView(i)->GetSampler(), shared);
      }
    }
  }
}

// The renderer goes with the pipeline, before the device: the records still
// registered with it let their cloud resources go then, each once, while a
// record that left it keeps its own until it goes itself.
TEST_F(PlanetAtmosphereLayerTest, TheRecordsStillRegisteredLetTheirCloudResourcesGoWithTheRenderer) {
  auto renderer = std::make_unique<CelestialBodyRenderer>();
  ASSERT_TRUE(renderer->Initialise(device, globals));
  AtmosphereDescription d;
  d.hasClouds = 1;
  d.cloudRadius = 6.03f;
  d.cloudDiffuse = textures[0];
  d.cloudNormal = textures[1];
  d.cloudHeight = textures[2];
  int32_t before[3];
  for (uint32_t i = 0; i < 3; ++i) before[i] = textures[i]->RefCount();
  std::unique_ptr<AtmosphereInstance> registered(renderer->CreateAtmosphereInstance(d));
  std::unique_ptr<AtmosphereInstance> left(renderer->CreateAtmosphereInstance(d));
  ASSERT_NE(registered, nullptr);
  ASSERT_NE(left, nullptr);
  renderer->RegisterBodyItem(registered.get());
  renderer->RegisterBodyItem(left.get());
  renderer->RemoveBodyItem(left.get());
  // Each record holds its textures; the sampled views may be shared.
  int32_t made[3];
  for (uint32_t i = 0; i < 3; ++i) made[i] = textures[i]->RefCount();

  renderer.reset();
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(registered->CloudTexture(i), nullptr);
    EXPECT_EQ(registered->CloudView(i), nullptr);
    EXPECT_EQ(registered->CloudSampler(i), nullptr);
    EXPECT_NE(left->CloudView(i), nullptr);
    EXPECT_EQ(textures[i]->RefCount(), made[i] - 1);
  }
  registered.reset();  // nothing left to let go twice
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(textures[i]->RefCount(), made[i] - 1);
  left.reset();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(textures[i]->RefCount(), before[i]);
}

// The cloud shell over the unit sphere: every axis of the frame scaled by
// the cloud radius and its squash, the position kept; finite for a clouded
// planet without atmosphere, whose inner radius is 0.
TEST(PlanetCloudShell, TheShellsRowsAreTheFramesAxesAtTheCloudRadiusEvenWithoutAtmosphere) {
  AtmosphereInstance planet;
  planet.hasClouds = 1;
  planet.innerRadius = 0.0f;
  planet.cloudRadius = 6.03f;
  planet.squashScale = oVector4(1.0f, 0.9f, 1.0f, 1.0f);
  // A quarter turn about z, at (10, 20, 30).
  planet.frame.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  planet.frame.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  planet.frame.rows[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  planet.frame.translation = oVector4(10.0f, 20.0f, 30.0f, 0.0f);
  const oMatrix44 world = PlanetAtmosphereRenderer::CloudShellWorld(planet);
  const float expected[4][4] = {{0.0f, 6.03f, 0.0f, 0.0f},
                                {-6.03f * 0.9f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 6.03f, 0.0f},
                                {10.0f, 20.0f, 30.0f, 1.0f}};
  for (int r = 0; r < 4; ++r)
    for (int lane = 0; lane < 4; ++lane) {
      SCOPED_TRACE(4 * r + lane);
      EXPECT_TRUE(std::isfinite(world.Row(r).Lane(lane)));
      EXPECT_FLOAT_EQ(world.Row(r).Lane(lane), expected[r][lane]);
    }
}

}  // namespace
}  // namespace planet_atmosphere_layer_test
