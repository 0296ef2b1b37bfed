// omModel2Renderer as one of the fragment render manager's renderers: the
// per-scene view records, the frame cycle, collecting per view and pass
// kind, drawing by render layer and the fragments of depth-sorted layers.
#include <algorithm>
#include <new>

#include "engine/models/model2_draw.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_renderer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"

namespace {

// A depth-sorted entry's fragment: the fragment the layer sorts, then the
// entry it draws (the view record keeps the entries until the view ends).
struct Model2Fragment {
  Fragment fragment;
  const Model2DrawEntry* entry;
};

}  // namespace

RenderLayer* Model2LayerOfOrdinal(PassKind* kind, uint32_t ordinal) {
  for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
    RenderLayer* layer = kind->layers[l];
    if (layer != nullptr && layer->ordinal >= 0 && static_cast<uint32_t>(layer->ordinal) == ordinal) return layer;
  }
  return nullptr;
}

void omModel2Renderer::BeginSubmission() {
  BeginFrame();
  for (auto& [scene, view] : views_) view->submissions.clear();
}

bool omModel2Renderer::Initialise() {
  if (manager != nullptr) manager->AttachRendererToViews(this);
  const bool ok = simulationDeclaration_ != nullptr || CreateResources();
  initialised = ok ? 1 : 0;
  return ok;
}

void omModel2Renderer::BeginFrame(o3dDevice* device, o3dDeviceContext* context) {
  (void)device, (void)context;
  Prepare();
}

void omModel2Renderer::OnSceneAdded(FragmentScene* scene) {
  std::unique_ptr<Model2ViewContext>& view = views_[scene];
  if (view == nullptr) view = std::make_unique<Model2ViewContext>();
}

void omModel2Renderer::OnSceneRemoved(FragmentScene* scene) { views_.erase(scene); }

Model2ViewContext* omModel2Renderer::View(FragmentScene* scene) const {
  const auto it = views_.find(scene);
  return it != views_.end() ? it->second.get() : nullptr;
}

uint32_t omModel2Renderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  Model2ViewContext* view = View(scene);
  if (view == nullptr || passKind == nullptr || manager == nullptr) return 0;
  Model2PassDescription pass;
  pass.pass = passKind->slot;
  pass.groupCount = std::max<uint32_t>(passKind->numberedLayers, 1);
  pass.depthSortedBoundary = passKind->sortedLayerCount;
  pass.camera = scene->mainCamera;
  if (pass.camera != nullptr) {
    // The camera transform's third row is its viewing direction.
    const oVector4& forward = pass.camera->transform.Row(2);
    pass.cameraForward[0] = forward.Lane(0);
    pass.cameraForward[1] = forward.Lane(1);
    pass.cameraForward[2] = forward.Lane(2);
  }
  Collect(view, pass);
  uint32_t mask = 0;
  for (const Model2DrawEntry& e : view->entries) {
    if (RenderLayer* layer = Model2LayerOfOrdinal(passKind, e.groupDigit / 2)) mask |= layer->mask;
  }
  if (view->depthSorted.empty()) return mask;
  const int32_t thread = manager->CallingThreadIndex();
  if (thread < 0 || !manager->Arena(static_cast<uint32_t>(thread)).IsValid()) return mask;
  for (const Model2DrawEntry& e : view->depthSorted) {
    RenderLayer* layer = Model2LayerOfOrdinal(passKind, e.groupDigit / 2);
    if (layer == nullptr) continue;
    void* storage = manager->Arena(static_cast<uint32_t>(thread)).Allocate(sizeof(Model2Fragment), 8);
    if (storage == nullptr) break;
    auto* f = new (storage) Model2Fragment{};
    f->fragment.sortKey = static_cast<uint32_t>(e.depth);
    f->fragment.keyPointer = &f->fragment.sortKey;
    f->fragment.callback = &fragmentCallback_;
    f->entry = &e;
    manager->AddFragment(layer, &f->fragment);
    mask |= layer->mask;
  }
  return mask;
}

void omModel2Renderer::BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) {
  (void)scene, (void)passKind, (void)device;
}

void omModel2Renderer::PrepareFrameDraw(RenderContext* context) {
  (void)context;
  Flush();
}

void omModel2Renderer::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                                 RenderContext* context) {
  (void)passKind, (void)jobIndex;
  Model2ViewContext* view = View(scene);
  if (view == nullptr || layer == nullptr || layer->depthSorted != 0 || layer->ordinal < 0) return;
  const uint32_t group = static_cast<uint32_t>(layer->ordinal);
  // The entries are in key order, so in order of their group digit; the
  // pipeline may draw the layers in any order.
  const auto first = std::lower_bound(view->entries.begin(), view->entries.end(), 2 * group,
                                      [](const Model2DrawEntry& e, uint32_t digit) { return e.groupDigit < digit; });
  view->drawPosition = static_cast<size_t>(first - view->entries.begin());
  Model2ContextDrawTarget target(context);
  Draw(view, group, Model2TargetFor(drawTarget_, &target, context));
}

Fragment* omModel2Renderer::DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context) {
  auto* renderer = static_cast<omModel2Renderer*>(user);
  Model2ContextDrawTarget target(context);
  Fragment* f = fragment;
  while (f != nullptr && f->callback == fragment->callback) {
    // Each fragment is drawn alone: its neighbours in depth order may belong
    // to other instances and digits.
    renderer->DrawRun(reinterpret_cast<Model2Fragment*>(f)->entry, 1,
                      Model2TargetFor(renderer->drawTarget_, &target, context));
    f = f->next;
  }
  return f;
}
