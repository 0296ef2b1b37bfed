// The in-flight sky's layers drawn on the recording device: the built
// "SkyboxStars_BG" package read by the skybox galaxy renderer (its start
// check, both layers made over the package's materials), the star pass's
// layer submitted to the view's scene, and the "sky_layer" kernels
// lighting a star's pixel where its direction projects, by its magnitude,
// and nothing for a star behind the eye.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/sky_layer_kernels.h"
#include "game/galaxymap/skybox_black_holes.h"
#include "game/galaxymap/skybox_galaxy_renderer.h"
#include "game/galaxymap/skybox_map_component.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"

namespace sky_layer_items_test {
namespace {

// The skybox map's eight octants, complete, each holding what a test puts
// there (an octant left empty keeps the whole layer from being submitted,
// so each gets a star too faint to light anything).
class Sky final : public IKilnstarSkyboxMap {
 public:
  Sky() {
    for (uint32_t i = 0; i < 8; ++i) {
      octants[i].signs = oVector4((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 0.0f);
      octants[i].records.push_back(Record(octants[i].signs, 30.0f));
    }
  }
  static skybox_sky::SkyRecord Record(oVector4 direction, float magnitude, uint32_t colour = 0xFFFFFF) {
    skybox_sky::SkyRecord r{};
    const oVector4 d = Normalise3(direction);
    r.direction[0] = d.x();
    r.direction[1] = d.y();
    r.direction[2] = d.z();
    r.colour = colour;
    r.magnitude = magnitude;
    return r;
  }
  void SetCentre(const oVector4&, bool) override {}
  const SkyOctant* Octants() const override { return octants; }
  bool IsSkyComplete() const override { return true; }
  bool AreNamesResolved() const override { return true; }
  const SkyboxMapPosition* PositionsBegin() const override { return nullptr; }
  const SkyboxMapPosition* PositionsEnd() const override { return nullptr; }
  bool IsStopping() const override { return false; }
  GalaxyOctree* Octree() override { return nullptr; }
  void SetClientFlag(bool) override {}
  bool ClientFlag() const override { return false; }
  void GetBasis(oVector4 out[3]) const override {
    out[0] = oVector4(1, 0, 0, 0);
    out[1] = oVector4(0, 1, 0, 0);
    out[2] = oVector4(0, 0, 1, 0);
  }
  void SetBasis(const oVector4[3]) override {}
  float ColourMix() const override { return 0.0f; }
  const std::vector<SkyOutlineSet>& ReadyOutlineSets() const override { return outlines; }
  void Lock() override {}
  void Unlock() override {}
  SkyOctant octants[8];
  std::vector<SkyOutlineSet> outlines;
};

// The eye at the sky's centre looking down +z (x right, y up), a 64 x 64
// target, the sky package mounted and the sky layer kernels registered.
class SkyLayerItemsTest : public material_test::MaterialTest {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kScenePass = kLit + 1;

  void SetUp() override {
    MaterialTest::SetUp();
    static const char* const kPlainTechniques[] = {""};
    scenePass = std::make_unique<PassKind>(manager.get(), "Scene", kScenePass, kLitLayers, 1, kPlainTechniques, 1);
    for (uint32_t l = 0; l < kLitLayers; ++l) {
      sceneLayers.push_back(std::make_unique<RenderLayer>(scenePass.get(), "", l, l, false));
    }
    node = ResourceSystem::NewOverlayNode(4);
    ASSERT_NE(node, nullptr);
    oStringA base;
    NormalisePath(base, oStringA((std::string(STANDIN_ITEMS_DATA) + "/Win32/Items/SkyboxStars_BG/Data").c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ASSERT_NE(overlay, nullptr);
    for (int turn = 0; turn < 100 && overlay->GetLoadState() == 1; ++turn) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    items.unit.scope = node;
    items.unit.loaded = true;
    rendering.device = device;
    rendering.manager = manager.get();

    camera.transform = oMatrix44::Identity();
    camera.nearDistance = 0.1f;
    camera.farDistance = 1000.0f;
    camera.aspectRatio = 1.0f;
    camera.fieldOfView = 1.0f;
    camera.dirty = RenderCamera::kDirtyAll;
    scene = std::make_unique<FragmentScene>(manager.get(), nullptr, &camera);
    scene->flags = 1;
    camera.UpdateViewProjection();
    camera.UpdateFrustum();
    target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kSize, kSize, kO3dUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->EnsureResource());
    RegisterSkyLayerKernels();
  }
  void TearDown() override {
    UnregisterSkyLayerKernels();
    if (renderer != nullptr) {
      ReadinessReporter reporter(false);
      renderer->OnDeactivated();
      renderer->ReadinessPhase4(reporter);
      renderer.reset();
    }
    if (target != nullptr) target->Release();
    scene.reset();
    sceneLayers.clear();
    scenePass.reset();
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      ResourceManager::Get()->ProcessQueue();
      node->Release();
    }
    ResourceSystem::ResolvePendingRefs();
    MaterialTest::TearDown();
  }

  // The renderer over the package, started and enabled.
  void MakeRenderer() {
    renderer = std::make_unique<SkyboxGalaxyRenderer>(nullptr, nullptr);
    SkyboxGalaxyRenderer::Services s;
    s.rendering = &rendering;
    s.items = &items;
    s.skyboxMap = &sky;
    renderer->UseServices(s);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(renderer->ReadinessPhase1(reporter)) << (reporter.Text().IsEmpty() ? "" : reporter.Text().Text());
    renderer->OnActivated();
  }
  // One frame of the sky: the octants the view shows marked, then the
  // star pass over the view.
  void RunFrame() {
    frustum = camera.frustum;
    skybox_layers::SkyView view;
    view.key = 1;
    view.scene = scene.get();
    view.enabled = true;
    view.mainView = true;
    view.frustum = &frustum;
    views = {view};
    renderer->SetFrameViews(&views);
    renderer->Update(1.0f / 60.0f);
    renderer->SkyboxStarPass(views);
  }

  // The target cleared, then the items drawn into it in the scene's view.
  void Draw(const std::vector<RenderItem*>& drawn) {
    sd3d::Resource* pixels = target->Gpu()->resource;
    std::memset(pixels->SubresourceBytes(0), 0, size_t{pixels->Layout(0).rowPitch} * kSize);
    manager->activeViewScene = scene.get();
    RenderContext drawing(manager.get(), device, true, 0);
    drawing.viewFlags = 1;
    drawing.DeviceContext()->SetRenderTarget(0, target);
    drawing.DeviceContext()->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
    drawing.DeviceContext()->SetViewport(&viewport);
    for (RenderItem* item : drawn) {
      ItemFragmentRenderer* owner = item->renderer;
      const uint32_t slot = owner->preparedPassKindSlot;
      owner->preparedPassKindSlot = kScenePass;
      if (item->materialInstance != nullptr && item->materialInstance->Variant(kScenePass) != nullptr) {
        sky_layer_kernels::SetScreen(item->materialInstance->Variant(kScenePass)->instance, kSize, kSize);
      }
      item->next = nullptr;
      owner->DrawItemRun(item, &drawing);
      owner->preparedPassKindSlot = slot;
    }
    drawing.DeviceContext()->SetRenderTarget(0, nullptr);
    manager->activeViewScene = nullptr;
  }
  // The pixel a sky direction projects to (false behind the eye).
  bool Project(oVector4 d, int* x, int* y) {
    const oMatrix44& vp = camera.viewProjection;
    float clip[4];
    (vp.rows[0] * d.x() + vp.rows[1] * d.y() + vp.rows[2] * d.z()).Store(clip);
    if (!(clip[3] > 0.0f)) return false;
    *x = int((clip[0] / clip[3] * 0.5f + 0.5f) * kSize);
    *y = int((0.5f - clip[1] / clip[3] * 0.5f) * kSize);
    return true;
  }
  // Red + green + blue at a pixel.
  int Sum(int x, int y) const {
    sd3d::Resource* pixels = target->Gpu()->resource;
    const uint8_t* p = pixels->SubresourceBytes(0) + size_t(y) * pixels->Layout(0).rowPitch + 4 * size_t(x);
    return p[0] + p[1] + p[2];
  }
  int LitPixels() const {
    int count = 0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) count += Sum(int(x), int(y)) != 0 ? 1 : 0;
    return count;
  }
  // The items submitted to the scene through the renderer of an item.
  std::vector<RenderItem*> Submitted(const RenderItem* any) const {
    std::vector<RenderItem*> out;
    ItemFragmentRenderer* owner = any->renderer;
    auto* sceneNode = static_cast<ItemFragmentRenderer::SceneNode*>(scene->RendererNode(owner->slot));
    if (sceneNode == nullptr) return out;
    for (const ItemFragmentRenderer::Submission& s : sceneNode->items) out.push_back(s.item);
    return out;
  }

  std::unique_ptr<PassKind> scenePass;
  std::vector<std::unique_ptr<RenderLayer>> sceneLayers;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  galaxy_map_fakes::Items items{SkyboxGalaxyRenderer::kItemName};
  galaxy_map_fakes::Rendering rendering;
  Sky sky;
  RenderCamera camera;
  FrustumPlanes frustum;
  std::unique_ptr<FragmentScene> scene;
  std::vector<skybox_layers::SkyView> views;
  o3dSurface* target = nullptr;
  std::unique_ptr<SkyboxGalaxyRenderer> renderer;
};

// The renderer reads the built package: its start check passes once the
// item's unit is there, and the view's two layers are made over the
// package's "SkyboxStars" and "SkyboxLocalStars" materials. The star layer
// it submits to the scene draws the skybox map's bright star where its
// direction projects, and nothing for the equally bright star behind the
// eye (in the same octant, so the octant's visibility does not hide it).
TEST_F(SkyLayerItemsTest, ThePackagesStarLayerSubmittedToTheSceneDrawsTheBrightStarWhereItProjects) {
  const oVector4 ahead(0.2f, 0.1f, 1.0f, 0.0f);
  sky.octants[7].records.push_back(Sky::Record(ahead, -1.0f, 0xFFE0C0));
  sky.octants[7].records.push_back(Sky::Record(-ahead, -1.0f));
  MakeRenderer();
  ASSERT_NE(renderer->LayerParameters(skybox_layers::SkyboxStarLayers::kStars), nullptr);
  RunFrame();
  const auto& layers = renderer->StarLayers();
  ASSERT_EQ(layers.Layers(skybox_layers::SkyboxStarLayers::kStars).size(), 1u);
  ASSERT_EQ(layers.Layers(skybox_layers::SkyboxStarLayers::kLocalStars).size(), 1u) << "made, empty";
  StarSpriteItem* stars = layers.Layers(skybox_layers::SkyboxStarLayers::kStars).begin()->second.item;
  ASSERT_NE(stars, nullptr);
  ASSERT_NE(stars->materialInstance, nullptr) << "over the package's material";
  const std::vector<RenderItem*> submitted = Submitted(stars);
  ASSERT_EQ(submitted.size(), 1u) << "the star layer; the local layer has no points";
  EXPECT_EQ(submitted[0], stars);
  Draw(submitted);
  int x = 0, y = 0;
  ASSERT_TRUE(Project(ahead, &x, &y));
  ASSERT_TRUE(x > 1 && y > 1 && x < int(kSize) - 2 && y < int(kSize) - 2) << x << ", " << y;
  EXPECT_GT(Sum(x, y), 200) << "at " << x << ", " << y;
  // The mirror image of the star's pixel, where a star behind the eye
  // drawn without w's sign would land, stays dark; so does all but the
  // bright star's few pixels.
  EXPECT_EQ(Sum(int(kSize) - 1 - x, int(kSize) - 1 - y), 0);
  EXPECT_LT(LitPixels(), 40);
}

// A record's pixel follows its magnitude through the block's cells: full
// at the super-bright magnitude and brighter, by its flux against it
// fainter, none past the dimmest; the local layer's material takes its brightness on a scale of
// 1 where the sky's takes 1000; a record behind the eye lights nothing.
TEST_F(SkyLayerItemsTest, AStarsPixelFollowsItsMagnitudeAndNothingBehindTheEyeIsDrawn) {
  MakeRenderer();
  const oVector4 ahead(-0.15f, 0.2f, 1.0f, 0.0f);
  struct Case {
    const char* what;
    const char* material;
    oVector4 direction;
    float magnitude;
    float brightness;
    int least, most;  // the centre pixel's sum
  } const cases[] = {
      {"brighter than the super-bright magnitude", SkyboxGalaxyRenderer::kStarsEffect, ahead, -3.0f, 1000.0f, 600, 765},
      {"at the super-bright magnitude", SkyboxGalaxyRenderer::kStarsEffect, ahead, 0.0f, 1000.0f, 600, 765},
      {"at the capped magnitude", SkyboxGalaxyRenderer::kStarsEffect, ahead, 2.0f, 1000.0f, 60, 140},
      {"five magnitudes down", SkyboxGalaxyRenderer::kStarsEffect, ahead, 5.0f, 1000.0f, 3, 15},
      {"fainter than the dimmest", SkyboxGalaxyRenderer::kStarsEffect, ahead, 8.5f, 1000.0f, 0, 0},
      {"a local star", SkyboxGalaxyRenderer::kLocalStarsEffect, ahead, -26.0f, 1.0f, 600, 765},
      {"a sky star on the local scale", SkyboxGalaxyRenderer::kStarsEffect, ahead, -26.0f, 1.0f, 0, 3},
  };
  int x = 0, y = 0;
  ASSERT_TRUE(Project(ahead, &x, &y));
  ItemFragmentRenderer owner(manager.get(), device);
  owner.Initialise();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(c.material, node, true);
    ASSERT_NE(material.Data(), nullptr) << "in the package";
    auto* item = new StarSpriteItem(&owner, material, nullptr, device, 1);
    const oVector4 d = Normalise3(c.direction);
    item->Add(0, MakeStarInstance(oVector4(d.x(), d.y(), d.z(), c.magnitude), oVector4(1, 1, 1, c.brightness),
                                  oVector4(0, 0, 1, 1)));
    Draw({item});
    const int at = Sum(x, y);
    EXPECT_GE(at, c.least);
    EXPECT_LE(at, c.most);
    if (c.most == 0) {
      EXPECT_EQ(LitPixels(), 0);
    }
    item->Release();
  }
  // The same bright star turned behind the eye: nothing at all.
  const FragmentMaterialHandle material =
      FragmentMaterialHandle::FromName(SkyboxGalaxyRenderer::kStarsEffect, node, true);
  auto* item = new StarSpriteItem(&owner, material, nullptr, device, 1);
  const oVector4 behind = -Normalise3(ahead);
  item->Add(0, MakeStarInstance(oVector4(behind.x(), behind.y(), behind.z(), -3.0f), oVector4(1, 1, 1, 1000.0f),
                                oVector4(0, 0, 1, 1)));
  Draw({item});
  EXPECT_EQ(LitPixels(), 0);
  item->Release();
}

}  // namespace
}  // namespace sky_layer_items_test
