/*
 * Draws the sky renderer's star layers into the device's back buffer, with just enough of the
 * engine built around that renderer to run it. Open makes the parts in order of need and Close
 * takes them down. Frame, which needs an Open that returned true, aims the camera, runs the star
 * pass and collects the submitted items. Draw then draws those items and Project uses the same
 * camera, so both follow a Frame.
 */
#include "tools/galaxymap/sky_layer_picture.h"

#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/sky_layer_kernels.h"
#include "game/galaxymap/skybox_galaxy_renderer.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/resource/resource_manager.h"
#include "tools/galaxymap/galaxy_map_tool.h"

namespace galaxy_map_tool {
namespace sky_picture {

// The turns the item set and the package's unit are given to load.
constexpr int kLoadTurns = 2000;
// The layers of the sky's pass kind (the materials name layer 7).
constexpr uint32_t kLayers = 25;

// The host the render manager is given. Its callback does nothing, because Frame takes the items
// out of the scene itself and Draw draws them one by one.
class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Passes the sky renderer the device and render manager it is to use. Both are plain pointers that
// it does not own, so Close drops this object before the manager.
class ManagerRendering final : public IRenderingService {
 public:
  ManagerRendering(o3dDevice* device, oFragmentRenderManager* manager) : device_(device), manager_(manager) {}
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device_; }
  oFragmentRenderManager* GetRenderManager() const override { return manager_; }

 private:
  o3dDevice* device_;
  oFragmentRenderManager* manager_;
};

// One turn of loading: the resource queue first, then the items. Close passes null to run the
// queue once more after the item database has gone.
void Pump(ItemDatabase* items) {
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
  if (items != nullptr) items->UpdateAll();
}

}  // namespace sky_picture

using sky_picture::kLayers;

// Declared in the order they are made; Close lets them go in reverse.
struct SkyLayerPicture::Parts {
  o3dDevice* device = nullptr;
  sky_picture::NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  // These flags, and kernels below, record the steps that are undone by a call and not by a
  // destructor, so that Close undoes just those that were done.
  bool files = false;
  bool rendererStarted = false;
  bool itemTypes = false;
  std::unique_ptr<PassKind> pass;
  std::vector<std::unique_ptr<RenderLayer>> layers;
  std::unique_ptr<ItemDatabase> items;
  std::unique_ptr<sky_picture::ManagerRendering> rendering;
  // The scene is made with this camera's address, so Frame changes it in place and never replaces
  // it.
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  // A copy of the camera's frustum, kept here because the entry in views holds its address after
  // Frame has returned.
  FrustumPlanes frustum;
  std::vector<skybox_layers::SkyView> views;
  std::unique_ptr<SkyboxGalaxyRenderer> renderer;
  // Filled by Frame and read by Draw. The pointers are not owned, and Close clears them along with
  // the renderer.
  std::vector<RenderItem*> submitted;
  bool kernels = false;
};

SkyLayerPicture::SkyLayerPicture() = default;
SkyLayerPicture::~SkyLayerPicture() { Close(); }

// Stops at the first part that fails, with the reason in error. What was made by then stays in
// place until Close, which the destructor and the next Open both call. The device is kept as a
// plain pointer and must outlive the parts.
bool SkyLayerPicture::Open(o3dDevice* device, o3dxEffectSystem* effects, IKilnstarSkyboxMap* sky, std::string* error) {
  Close();
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.device = device;
  // The item set and the effects archive are read from the disk.
  p.files = oFileSystem::StartUp(true);
  p.itemTypes = RegisterItemDatabaseTypes();
  if (!p.itemTypes) {
    *error = "the item types cannot be registered";
    return false;
  }
  oStringA archive;
  NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
  p.manager = std::make_unique<oFragmentRenderManager>(&p.host, device, effects, archive.Text(), 7, 24, 0x8000);
  RendererStartup(p.manager.get());
  p.rendererStarted = true;
  // A pass kind that takes the materials' own techniques; the layer items
  // made after it have its variants.
  static const char* const kPlainTechniques[] = {""};
  p.pass =
      std::make_unique<PassKind>(p.manager.get(), "Sky", p.manager->passKindCount, kLayers, 1, kPlainTechniques, 1);
  for (uint32_t l = 0; l < kLayers; ++l)
    p.layers.push_back(std::make_unique<RenderLayer>(p.pass.get(), "", l, l, false));

  oStringA root;
  NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
  p.items = std::make_unique<ItemDatabase>(root);
  p.items->LoadInstanceOverlays();
  if (!p.items->BuildDatabaseNow(nullptr, sky_picture::kLoadTurns)) {
    *error = std::string("the stand-in items under \"") + STANDIN_ITEMS_DATA + "\" did not load";
    return false;
  }
  // Checked apart from the load, so that a set which loaded without this item gets its own
  // message, with the number of items found.
  if (p.items->FindItem(SkyboxGalaxyRenderer::kItemName).IsEmpty()) {
    *error = std::string("the stand-in items hold no \"") + SkyboxGalaxyRenderer::kItemName + "\" (" +
             std::to_string(p.items->Entries().size()) + " items)";
    return false;
  }

  p.rendering = std::make_unique<sky_picture::ManagerRendering>(device, p.manager.get());
  p.scene = std::make_unique<FragmentScene>(p.manager.get(), nullptr, &p.camera);
  p.scene->flags |= 1;
  p.renderer = std::make_unique<SkyboxGalaxyRenderer>(nullptr, nullptr);
  SkyboxGalaxyRenderer::Services services;
  services.rendering = p.rendering.get();
  services.items = p.items.get();
  services.skyboxMap = sky;
  p.renderer->UseServices(services);
  bool ready = false;
  std::string reason;
  // The start check waits for the package's data unit to load.
  for (int turn = 0; !ready && turn < sky_picture::kLoadTurns; ++turn) {
    // A new reporter each turn keeps the reason to what the latest check said, and that is the
    // text reported if the turns run out.
    ReadinessReporter reporter(true);
    ready = p.renderer->ReadinessPhase1(reporter);
    reason = reporter.Text().IsEmpty() ? std::string() : std::string(reporter.Text().Text());
    if (!ready) sky_picture::Pump(p.items.get());
  }
  if (!ready) {
    *error = "the sky renderer is not ready: " + reason;
    return false;
  }
  p.renderer->OnActivated();
  // Registered last, once nothing more can fail, so a failed Open leaves no kernels for Close to
  // take back.
  RegisterSkyLayerKernels();
  p.kernels = true;
  return true;
}

// Works on a half-built set too, since the steps that need a part look at its flag or pointer
// first. A second call finds no parts and returns at once.
void SkyLayerPicture::Close() {
  if (parts_ == nullptr) return;
  Parts& p = *parts_;
  if (p.kernels) UnregisterSkyLayerKernels();
  if (p.renderer != nullptr) {
    ReadinessReporter reporter(false);
    p.renderer->OnDeactivated();
    p.renderer->ReadinessPhase4(reporter);
    p.renderer.reset();
    // The items belonged to the layers of the renderer just destroyed, so these pointers must not
    // outlive it.
    p.submitted.clear();
  }
  p.scene.reset();
  p.rendering.reset();
  if (p.items != nullptr) {
    p.items->TearDownNow(sky_picture::kLoadTurns);
    p.items.reset();
    sky_picture::Pump(nullptr);
  }
  // The layers were made on the pass and the pass on the manager, so they go in that order, and
  // the manager itself goes only after the renderer's shutdown.
  p.layers.clear();
  p.pass.reset();
  if (p.rendererStarted) RendererShutdown();
  p.manager.reset();
  if (p.itemTypes) UnregisterItemDatabaseTypes();
  if (p.files) oFileSystem::ShutDown();
  parts_.reset();
}

// Runs the sky renderer for one view at a fixed step of 1/60 second and leaves the camera, the
// submitted items and fresh counts behind. The height must not be zero, as the aspect ratio
// divides by it.
void SkyLayerPicture::Frame(const oMatrix44& turn, float fieldOfView, uint32_t width, uint32_t height) {
  counts_ = Counts();
  if (parts_ == nullptr) return;
  Parts& p = *parts_;
  p.camera.transform = oMatrix44::Identity();
  // Only the three turning rows are taken. The fourth stays that of the identity, which keeps the
  // eye at the origin whatever place the given matrix holds.
  for (int i = 0; i < 3; ++i) p.camera.transform.rows[i] = turn.rows[i];
  p.camera.fieldOfView = fieldOfView;
  p.camera.aspectRatio = static_cast<float>(width) / static_cast<float>(height);
  p.camera.nearDistance = kNearClip;
  p.camera.farDistance = kFarClip;
  // Marked before the two updates, so that they work from the values just set; the frustum is
  // copied only after them.
  p.camera.dirty = RenderCamera::kDirtyAll;
  p.camera.UpdateViewProjection();
  p.camera.UpdateFrustum();
  p.frustum = p.camera.frustum;
  skybox_layers::SkyView view;
  view.key = 1;
  view.scene = p.scene.get();
  view.enabled = true;
  view.mainView = true;
  view.frustum = &p.frustum;
  p.views = {view};
  // The frame's items start afresh.
  ItemFragmentRenderer* owner = nullptr;
  // The item renderer is reached through a star layer that has an item. While no layer has one,
  // owner stays null and there is no earlier submission to reset.
  for (const auto& [key, layer] : p.renderer->StarLayers().Layers(skybox_layers::SkyboxStarLayers::kStars)) {
    if (layer.item != nullptr) owner = layer.item->renderer;
  }
  if (owner != nullptr) owner->BeginSubmission();
  p.renderer->SetFrameViews(&p.views);
  p.renderer->Update(1.0f / 60.0f);
  p.renderer->SkyboxStarPass(p.views);
  // The views are lent for this one update and taken back, so the renderer keeps no pointer to a
  // list that the next Frame replaces.
  p.renderer->SetFrameViews(nullptr);
  const skybox_layers::SkyboxStarLayers& layers = p.renderer->StarLayers();
  for (const auto& [key, layer] : layers.Layers(skybox_layers::SkyboxStarLayers::kStars)) {
    if (layer.item == nullptr) continue;
    for (const StarSpriteItem::List& list : layer.item->Lists()) {
      // Only visible lists count as groups and star points, whereas the local stars below are
      // counted from every list.
      if (!list.visible) continue;
      ++counts_.groups;
      counts_.starPoints += static_cast<uint32_t>(list.records.size());
    }
  }
  for (const auto& [key, layer] : layers.Layers(skybox_layers::SkyboxStarLayers::kLocalStars)) {
    if (layer.item == nullptr) continue;
    for (const StarSpriteItem::List& list : layer.item->Lists()) {
      counts_.localPoints += static_cast<uint32_t>(list.records.size());
    }
  }
  // What the star pass submitted to the view's scene, through the layer
  // items' own renderer.
  p.submitted.clear();
  for (const auto& [key, layer] : layers.Layers(skybox_layers::SkyboxStarLayers::kStars)) {
    ItemFragmentRenderer* renderer = layer.item != nullptr ? layer.item->renderer : nullptr;
    auto* node = renderer != nullptr
                     ? static_cast<ItemFragmentRenderer::SceneNode*>(p.scene->RendererNode(renderer->slot))
                     : nullptr;
    if (node == nullptr) continue;
    for (const ItemFragmentRenderer::Submission& submission : node->items) p.submitted.push_back(submission.item);
    // One node holds what this item renderer was given for the scene, so going on to the next
    // layer could add the same items again.
    break;
  }
  counts_.items = static_cast<uint32_t>(p.submitted.size());
}

// Draws what the last Frame collected onto a cleared black back buffer, and counts the drawn
// points afresh each time. Without a back buffer it returns with the counts unchanged.
void SkyLayerPicture::Draw() {
  if (parts_ == nullptr) return;
  Parts& p = *parts_;
  o3dSurface* back = p.device->GetBackBufferSurface();
  if (back == nullptr) return;
  // Set for the length of the drawing only, and put back to null at the end.
  p.manager->activeViewScene = p.scene.get();
  RenderContext drawing(p.manager.get(), p.device, true, 0);
  drawing.viewFlags = 1;
  o3dDeviceContext* context = drawing.DeviceContext();
  context->SetRenderTarget(0, back);
  context->SetDepthStencil(nullptr);
  const o3dViewport viewport = {0, 0, back->Width(), back->Height(), 0.0f, 1.0f};
  context->SetViewport(&viewport);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  context->ClearTargets(1, black, 1.0f, 0);
  counts_.drawnPoints = 0;
  for (RenderItem* item : p.submitted) {
    ItemFragmentRenderer* owner = item->renderer;
    // The item renderer is switched to this pass kind's slot for a single draw, then given its
    // former slot back.
    const uint32_t slot = owner->preparedPassKindSlot;
    owner->preparedPassKindSlot = p.pass->slot;
    // The stand-in effects' points keep their size in pixels on the target.
    MaterialVariant* variant =
        item->materialInstance != nullptr ? item->materialInstance->Variant(p.pass->slot) : nullptr;
    if (variant != nullptr) {
      sky_layer_kernels::SetScreen(variant->instance, static_cast<float>(back->Width()),
                                   static_cast<float>(back->Height()));
    }
    // Cutting the link makes each item a run of its own, so its drawn points can be counted
    // straight after the call.
    item->next = nullptr;
    owner->DrawItemRun(item, &drawing);
    owner->preparedPassKindSlot = slot;
    // The sky renderer's item renderer makes nothing but its layers.
    counts_.drawnPoints += static_cast<uint32_t>(static_cast<const StarSpriteItem*>(item)->Drawn().size());
  }
  context->SetRenderTarget(0, nullptr);
  p.manager->activeViewScene = nullptr;
}

// Uses three rows of the matrix only, as a direction has no place to shift. On 800 x 600, clip
// values x = y = 0.5 with w = 1 give (600, 150). Nothing is clamped, so a true result may still
// lie outside the picture.
bool SkyLayerPicture::Project(const oVector4& direction, float* x, float* y) const {
  if (parts_ == nullptr) return false;
  const Parts& p = *parts_;
  const oMatrix44& vp = p.camera.viewProjection;
  float clip[4];
  (vp.rows[0] * direction.x() + vp.rows[1] * direction.y() + vp.rows[2] * direction.z()).Store(clip);
  // A direction beside or behind the eye has no place on the picture. Written this way round, the
  // test also turns away a w that is not a number, and x and y stay untouched.
  if (!(clip[3] > 0.0f)) return false;
  const o3dSurface* back = p.device->GetBackBufferSurface();
  // Without a back buffer the results are fractions of the picture, from 0 to 1 within it.
  const float width = back != nullptr ? static_cast<float>(back->Width()) : 1.0f;
  const float height = back != nullptr ? static_cast<float>(back->Height()) : 1.0f;
  *x = (clip[0] / clip[3] * 0.5f + 0.5f) * width;
  *y = (0.5f - clip[1] / clip[3] * 0.5f) * height;
  return true;
}

}  // namespace galaxy_map_tool
