/*
 * Keeps lighting slots in a ring around their pass kind's sentinel and deletes each one when its
 * reference count runs out.
 */
#include "engine/renderer/pass_lighting_slot.h"

#include "engine/renderer/pass_kind.h"
#include "src/core/platform/engine_assert.h"

PassLightingSlot::PassLightingSlot(PassKind* kind, LightingFrame* lightingFrame)
    : frame(lightingFrame), passKind(kind) {
  ENGINE_ASSERT(kind != nullptr);
  NumberedLink& sentinel = kind->lightingSlots;
  link.ordinal = -1;
  link.next = &sentinel;
  link.previous = sentinel.previous;
  // The old tail is reached through sentinel.previous, so it must be linked before the next line
  // overwrites that pointer.
  sentinel.previous->next = &link;
  sentinel.previous = &link;
  kind->numberedLightingSlots = 0;
}

PassLightingSlot::~PassLightingSlot() {
  link.previous->next = link.next;
  link.next->previous = link.previous;
  link.next = link.previous = &link;
  passKind->numberedLightingSlots = 0;
}

void PassLightingSlot::Release() {
  ENGINE_ASSERT(refCount > 0);
  if (--refCount == 0) {
    // With the count back at 1, an AddRef and Release pair during destruction cannot reach zero
    // and delete the slot twice.
    refCount = 1;
    delete this;
  }
}

// ownFrame is not yet constructed here; the base constructor only stores its address.
FramedLightingSlot::FramedLightingSlot(PassKind* kind) : PassLightingSlot(kind, &ownFrame) {}

// The frame's record is released with ownFrame, before the base destructor
// unlinks the slot.
FramedLightingSlot::~FramedLightingSlot() = default;
