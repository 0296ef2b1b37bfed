// The damage decal renderer as a renderer of the fragment render manager:
// a decal set per scene, collect per view and pass kind, the sources
// flushed when a view begins, drawing by render layer and the fragments of
// the decals of depth-sorted runs.
#include <algorithm>
#include <new>

#include "engine/models/damage_decal_renderer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"

namespace {

// One depth-sorted decal's fragment: the fragment its layer sorts, the
// decal's copy of its run and the set holding it until the view ends.
struct DecalLayerFragment {
  Fragment fragment;
  const DecalFragment* decal;
  const DecalSet* set;
};

// Whether two decals draw with the same state (one instanced draw).
bool SameDraw(const DecalLayerFragment& a, const DecalLayerFragment& b) {
  return a.set == b.set && a.decal->boxSet == b.decal->boxSet && a.decal->materialA == b.decal->materialA &&
         a.decal->materialB == b.decal->materialB && a.decal->passRecord == b.decal->passRecord;
}

}  // namespace

bool DamageDecalRenderer::Initialise() {
  const bool ok = CreateResources() == 1;
  if (manager != nullptr) manager->AttachRendererToViews(this);
  initialised = ok ? 1 : 0;
  return ok;
}

void DamageDecalRenderer::OnSceneAdded(FragmentScene* scene) {
  std::unique_ptr<DecalSet>& set = sets_[scene];
  if (set == nullptr) set = std::make_unique<DecalSet>();
}

void DamageDecalRenderer::OnSceneRemoved(FragmentScene* scene) { sets_.erase(scene); }

DecalSet* DamageDecalRenderer::SetOf(FragmentScene* scene) const {
  const auto it = sets_.find(scene);
  return it != sets_.end() ? it->second.get() : nullptr;
}

uint32_t DamageDecalRenderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  DecalSet* set = SetOf(scene);
  if (set == nullptr || passKind == nullptr) return 0;
  Model2PassDescription pass;
  pass.pass = passKind->slot;
  pass.groupCount = passKind->numberedLayers > 0 ? passKind->numberedLayers : 1;
  // The key's sizes span every pass record and material index of the runs:
  // smaller ones let a material's index reach into the next technique
  // group, and the runs of a layer would sort among another layer's.
  for (const DecalFragment& f : set->fragments) {
    if (pass.pass >= Model2Material::kPasses) break;
    if (const Model2MaterialPass* m = f.bindingA != nullptr ? f.bindingA->passes[pass.pass] : nullptr) {
      pass.materialCount = std::max<uint32_t>(pass.materialCount, uint32_t{m->index} + 1);
    }
    if (f.renderObject != nullptr) {
      pass.passRecordCount = std::max(pass.passRecordCount, f.renderObject->passRecords[pass.pass] + 1);
    }
  }
  pass.camera = scene->mainCamera;
  if (pass.camera != nullptr) {
    const oVector4& position = pass.camera->transform.Row(3);
    for (int i = 0; i < 3; ++i) set->camera[i] = position.Lane(i);
  }
  Collect(set, pass);
  uint32_t mask = 0;
  for (const DecalFragment& f : set->sorted) {
    if (RenderLayer* layer = Model2LayerOfOrdinal(passKind, f.techniquePass)) mask |= layer->mask;
  }
  if (set->depthSorted.empty() || manager == nullptr) return mask;
  const int32_t thread = manager->CallingThreadIndex();
  if (thread < 0 || !manager->Arena(static_cast<uint32_t>(thread)).IsValid()) return mask;
  for (const DecalFragment& d : set->depthSorted) {
    RenderLayer* layer = Model2LayerOfOrdinal(passKind, d.techniquePass);
    if (layer == nullptr) continue;
    void* storage = manager->Arena(static_cast<uint32_t>(thread)).Allocate(sizeof(DecalLayerFragment), 8);
    if (storage == nullptr) break;
    auto* f = new (storage) DecalLayerFragment{};
    f->fragment.sortKey = d.key;  // the depth key
    f->fragment.keyPointer = &f->fragment.sortKey;
    f->fragment.callback = &fragmentCallback_;
    f->decal = &d;
    f->set = set;
    manager->AddFragment(layer, &f->fragment);
    mask |= layer->mask;
  }
  return mask;
}

void DamageDecalRenderer::BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) {
  (void)scene, (void)passKind, (void)device;
  drawPosition_ = 0;
  FlushSources();
}

void DamageDecalRenderer::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                                    RenderContext* context) {
  (void)passKind, (void)jobIndex;
  DecalSet* set = SetOf(scene);
  if (set == nullptr || layer == nullptr || layer->depthSorted != 0 || layer->ordinal < 0) return;
  Model2ContextDrawTarget target(context);
  Draw(set, static_cast<uint32_t>(layer->ordinal), set->camera, Model2TargetFor(drawTarget_, &target, context));
}

void DamageDecalRenderer::EndFrame() {
  std::vector<DecalSet*> sets;
  sets.reserve(sets_.size());
  for (auto& [scene, set] : sets_) sets.push_back(set.get());
  EndFrame(sets.data(), static_cast<uint32_t>(sets.size()));
}

Fragment* DamageDecalRenderer::DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context) {
  auto* renderer = static_cast<DamageDecalRenderer*>(user);
  Model2ContextDrawTarget contextTarget(context);
  Model2DrawTarget* target = Model2TargetFor(renderer->drawTarget_, &contextTarget, context);
  std::vector<const DecalFragment*> group;
  Fragment* f = fragment;
  while (f != nullptr && f->callback == fragment->callback) {
    const auto* first = reinterpret_cast<const DecalLayerFragment*>(f);
    group.clear();
    group.push_back(first->decal);
    f = f->next;
    while (f != nullptr && f->callback == fragment->callback &&
           SameDraw(*first, *reinterpret_cast<const DecalLayerFragment*>(f))) {
      group.push_back(reinterpret_cast<const DecalLayerFragment*>(f)->decal);
      f = f->next;
    }
    const float* camera = first->set->camera;
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, camera[0], camera[1], camera[2], 1};
    target->SetWorld(world);
    renderer->DrawInstances(*first->set, group.data(), group.size(), camera, target);
  }
  target->SetStream(0, nullptr, 0, nullptr);
  target->SetStream(1, nullptr, 0, nullptr);
  target->SetInstancing(0, 0);
  return f;
}
