/*
 * Puts a layer into its pass kind's table, tells the manager's renderers when it comes and goes,
 * and joins the fragments that threads appended. Each thread list is a head plus the address of
 * the last next pointer, so appending and joining never walk a list.
 */
#include "engine/renderer/render_layer.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/pass_kind.h"
#include "src/core/o3d/o3d_log.h"

RenderLayer::RenderLayer(PassKind* owner, const char* name, uint32_t layerIndex, uint32_t value, bool sorted)
    : layerValue(value),
      passKind(owner),
      index(layerIndex),
      mask(layerIndex < 32 ? 1u << layerIndex : 0u),
      depthSorted(sorted ? 1 : 0) {
  (void)name;  // the name is not kept
  variants.next = &variants;
  variants.previous = &variants;
  variants.ordinal = -1;
  ResetLists();
  // A refused layer stays unregistered, so its destructor leaves the table entry, the count and
  // the renderers alone.
  if (index >= passKind->layerCapacity || passKind->layers[index] != nullptr) {
    o3dLog("Render layer %u refused: the pass kind's table has %u entries or the entry is taken\n", index,
           passKind->layerCapacity);
    return;
  }
  registered_ = true;
  passKind->layers[index] = this;
  ++passKind->layerCount;
  passKind->numberedLayers = 0;
  oFragmentRenderManager* manager = passKind->manager;
  if (manager == nullptr) return;
  for (uint32_t i = 0; i < manager->rendererCapacity; ++i) {
    if (FragmentRenderer* r = manager->renderers[i]) r->OnLayerAdded(this);
  }
}

RenderLayer::~RenderLayer() {
  if (!registered_) return;
  oFragmentRenderManager* manager = passKind->manager;
  if (manager != nullptr) {
    for (uint32_t i = 0; i < manager->rendererCapacity; ++i) {
      if (FragmentRenderer* r = manager->renderers[i]) r->OnLayerRemoved(this);
    }
  }
  passKind->layers[index] = nullptr;
  --passKind->layerCount;
  passKind->numberedLayers = 0;
}

void RenderLayer::ResetLists() {
  for (uint32_t t = 0; t < kThreadLists; ++t) {
    threadHeads[t] = nullptr;
    // Empty means the tail points at the list's own head, the test Merge uses to skip a list.
    threadTails[t] = &threadHeads[t];
  }
}

// If only threads 0 and 2 appended, thread 0's last fragment is linked to thread 2's first. The
// previous merged list is replaced.
void RenderLayer::Merge() {
  Fragment** tail = &mergedHead;
  mergedHead = nullptr;
  for (uint32_t t = 0; t < kThreadLists; ++t) {
    if (threadTails[t] != &threadHeads[t]) {
      *tail = threadHeads[t];
      tail = threadTails[t];
    }
  }
  *tail = nullptr;
  // The tail is the address of the last fragment's next field, so stepping back by that field's
  // offset gives the fragment itself.
  mergedTail = tail == &mergedHead
                   ? nullptr
                   : reinterpret_cast<Fragment*>(reinterpret_cast<uint8_t*>(tail) - offsetof(Fragment, next));
  ResetLists();
}
