/*
 * Sets up a pass kind and enters it in its manager's table, then withdraws it on destruction.
 * Registration comes last in the constructor because it hands out `this`, which by then has its
 * arrays and an empty lighting-slot ring. Only a pass kind that was accepted is unregistered,
 * before its layer and renderer arrays are freed.
 */
#include "engine/renderer/pass_kind.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_layer.h"
#include "src/core/memory/allocator.h"

// Slot 3 gives mask 8; from slot 32 on the mask is 0, as a 32-bit value cannot be shifted that
// far.
PassKind::PassKind(oFragmentRenderManager* owner, const char* name, uint32_t slotIndex, uint32_t layers_,
                   uint32_t value, const char* const* names, uint32_t nameCount)
    : kindValue(value),
      slot(slotIndex),
      mask(slotIndex < 32 ? 1u << slotIndex : 0u),
      layerCapacity(layers_),
      manager(owner),
      notifyManager(owner) {
  (void)name;  // the name is not kept
  for (uint32_t i = 0; i < nameCount; ++i) techniqueNames.Append(oStringA(names[i]));
  layers = new RenderLayer*[layerCapacity]();
  const uint32_t words = owner != nullptr ? owner->rendererCapacity : 0;
  rendererWords = new uintptr_t[words > 0 ? words : 1]();
  // A sentinel linked to itself is the empty ring, so slots can be linked and unlinked without
  // null checks.
  lightingSlots.next = &lightingSlots;
  lightingSlots.previous = &lightingSlots;
  lightingSlots.ordinal = -1;
  registered_ = owner != nullptr && owner->RegisterPassKind(this, slotIndex);
}

PassKind::~PassKind() {
  techniqueNames.Free();
  if (registered_) manager->UnregisterPassKind(this);
  delete[] layers;
  delete[] rendererWords;
}
