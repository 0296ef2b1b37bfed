// The instanced model renderers as renderers of the fragment render
// manager: a set per scene, collect per view and pass kind, upload when
// the view begins, drawing by render layer and the fragments of the
// instances of depth-sorted runs.
#include <new>

#include "engine/models/instanced_model_renderer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"

namespace {

// One depth-sorted instance's fragment: the fragment its layer sorts, the
// instance it draws and the set that holds it until the view ends.
struct InstanceLayerFragment {
  // Must stay the first member: DrawFragmentRun casts the Fragment pointers of its list straight
  // back to this struct.
  Fragment fragment;
  const InstanceDepthFragment* instance;
  const InstanceSet* set;
};

}  // namespace

// Attaching to the manager's views happens even when CreateResources fails; a failure shows in the
// return value and in initialised.
bool omInstancedModelRenderer::Initialise() {
  const bool ok = CreateResources();
  if (manager != nullptr) manager->AttachRendererToViews(this);
  initialised = ok ? 1 : 0;
  return ok;
}

// A scene announced twice keeps the set it has, so pointers already handed out by SetOf stay good.
void omInstancedModelRenderer::OnSceneAdded(FragmentScene* scene) {
  std::unique_ptr<InstanceSet>& set = sets_[scene];
  if (set == nullptr) set = std::make_unique<InstanceSet>();
}

// Destroys the scene's set. A batch may still be bound to it, so bound_ is cleared first;
// AddInstance and End then do nothing instead of writing to freed memory.
void omInstancedModelRenderer::OnSceneRemoved(FragmentScene* scene) {
  const auto it = sets_.find(scene);
  if (it == sets_.end()) return;
  if (bound_ == it->second.get()) bound_ = nullptr;
  sets_.erase(it);
}

InstanceSet* omInstancedModelRenderer::SetOf(FragmentScene* scene) const {
  const auto it = sets_.find(scene);
  return it != sets_.end() ? it->second.get() : nullptr;
}

// A scene without a set binds null, and the instances of later batches are dropped until another
// Bind.
void omInstancedModelRenderer::Bind(FragmentScene* scene, uint32_t passMask) { Bind(SetOf(scene), passMask); }

// Returns the mask of the layers that have something to draw. Collect splits the set's runs in
// two: batched runs just mark their layer here and are drawn by DrawLayer, while each depth-sorted
// instance becomes a fragment of its own in its layer.
uint32_t omInstancedModelRenderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  InstanceSet* set = SetOf(scene);
  if (set == nullptr || passKind == nullptr) return 0;
  Model2PassDescription pass;
  pass.pass = passKind->slot;
  // At least one group, because Collect gives up when any of its key sizes is zero.
  pass.groupCount = passKind->numberedLayers > 0 ? passKind->numberedLayers : 1;
  pass.camera = scene->mainCamera;
  // Kept in the set because BeginView subtracts this position from the instances and DrawLayer
  // adds it back through the world matrix; both must use the same one.
  if (pass.camera != nullptr) {
    const oVector4& position = pass.camera->transform.Row(3);
    for (int i = 0; i < 3; ++i) set->camera[i] = position.Lane(i);
  }
  Collect(set, pass);
  uint32_t mask = 0;
  for (const InstanceFragment& f : set->sorted) {
    if (RenderLayer* layer = Model2LayerOfOrdinal(passKind, f.techniquePass)) mask |= layer->mask;
  }
  if (set->depthSorted.empty() || manager == nullptr) return mask;
  const int32_t thread = manager->CallingThreadIndex();
  // Fragments come from the calling thread's arena. Without one the depth-sorted instances are
  // left out, and the mask of the batched runs still stands.
  if (thread < 0 || !manager->Arena(static_cast<uint32_t>(thread)).IsValid()) return mask;
  for (const InstanceDepthFragment& d : set->depthSorted) {
    RenderLayer* layer = Model2LayerOfOrdinal(passKind, d.fragment.techniquePass);
    if (layer == nullptr) continue;
    void* storage = manager->Arena(static_cast<uint32_t>(thread)).Allocate(sizeof(InstanceLayerFragment), 8);
    // When the arena is full the fragments added so far stay. The list is in ascending key order,
    // so the instances left out are those with the highest depth keys.
    if (storage == nullptr) break;
    auto* f = new (storage) InstanceLayerFragment{};
    f->fragment.sortKey = d.depthKey;
    // Points into the fragment itself, so the fragment must not be copied or moved once it is
    // added.
    f->fragment.keyPointer = &f->fragment.sortKey;
    f->fragment.callback = &fragmentCallback_;
    // Points into depthSorted, which the next Collect or EndFrame of this set clears; the fragment
    // must be drawn before that.
    f->instance = &d;
    f->set = set;
    manager->AddFragment(layer, &f->fragment);
    mask |= layer->mask;
  }
  return mask;
}

// Needs the counts and the sorted list that PrepareItems left through Collect.
void omInstancedModelRenderer::BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) {
  (void)passKind, (void)device;
  if (InstanceSet* set = SetOf(scene)) Upload(set, set->camera);
}

void omInstancedModelRenderer::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer,
                                         uint32_t jobIndex, RenderContext* context) {
  (void)passKind, (void)jobIndex;
  InstanceSet* set = SetOf(scene);
  // Depth-sorted layers are drawn from their fragments by DrawFragmentRun. For the others the
  // ordinal is the technique pass that Draw looks for.
  if (set == nullptr || layer == nullptr || layer->depthSorted != 0 || layer->ordinal < 0) return;
  Model2ContextDrawTarget target(context);
  Draw(set, static_cast<uint32_t>(layer->ordinal), set->camera, Model2TargetFor(drawTarget_, &target, context));
}

void omInstancedModelRenderer::EndView(FragmentScene* scene, PassKind* passKind) {
  (void)scene, (void)passKind;
  EndView();
}

void omInstancedModelRenderer::EndFrame() {
  std::vector<InstanceSet*> sets;
  sets.reserve(sets_.size());
  for (auto& [scene, set] : sets_) sets.push_back(set.get());
  EndFrame(sets.data(), static_cast<uint32_t>(sets.size()));
}

// Draws fragments from the given one for as long as they carry this renderer's callback, and
// returns the first that does not, or null at the end of the list.
Fragment* omInstancedModelRenderer::DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context) {
  auto* renderer = static_cast<omInstancedModelRenderer*>(user);
  Model2ContextDrawTarget contextTarget(context);
  Model2DrawTarget* target = Model2TargetFor(renderer->drawTarget_, &contextTarget, context);
  target->SetNormalDecode(255.0f / 127.0f, -1.0f);
  const Model2MaterialPass* material = nullptr;
  uint32_t mode = 0, power = 0;
  std::vector<const InstanceDepthFragment*> group;
  Fragment* f = fragment;
  while (f != nullptr && f->callback == fragment->callback) {
    // Consecutive fragments of one key and stream (and view) draw as one group.
    const auto* first = reinterpret_cast<const InstanceLayerFragment*>(f);
    group.clear();
    group.push_back(first->instance);
    f = f->next;
    while (f != nullptr && f->callback == fragment->callback) {
      const auto* next = reinterpret_cast<const InstanceLayerFragment*>(f);
      // Just neighbours are joined, which keeps the depth order: keys 7, 7, 9, 7 give draws of
      // two, one and one instances. The set is compared too, because each set has its own camera
      // position.
      if (next->set != first->set || next->instance->fragment.key != first->instance->fragment.key ||
          next->instance->fragment.stream != first->instance->fragment.stream) {
        break;
      }
      group.push_back(next->instance);
      f = f->next;
    }
    // The applied material, mode and power carry over from group to group, so unchanged state is
    // not set again.
    renderer->DrawDepthGroup(group.data(), static_cast<uint32_t>(group.size()), first->set->camera, target, &material,
                             &mode, &power);
  }
  target->SetInstancing(0, 0);
  target->SetNormalDecode(1.0f, 0.0f);
  return f;
}
