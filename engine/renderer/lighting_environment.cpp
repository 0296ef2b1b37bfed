/*
 * Keeps counted lighting slots per pass kind and per view around one embedded lighting frame. Each
 * stored slot holds one reference, taken when it is set and given back when it is replaced or the
 * environment dies.
 */
#include "engine/renderer/lighting_environment.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/view_lighting_slot.h"
#include "src/core/platform/engine_assert.h"

LightingEnvironment::LightingEnvironment(oFragmentRenderManager* owner) : manager(owner) {
  if (owner == nullptr) return;
  // A manager with more pass kinds than kMaxPassSlots has the rest ignored; with fewer, the
  // remaining entries stay null.
  const uint32_t count = owner->passKindCapacity < kMaxPassSlots ? owner->passKindCapacity : kMaxPassSlots;
  for (uint32_t i = 0; i < count; ++i) {
    PassKind* kind = owner->PassKindAt(i);
    auto* slot = kind != nullptr ? static_cast<PassLightingSlot*>(kind->defaultLightingSlot) : nullptr;
    if (slot != nullptr) slot->AddRef();
    passSlots[i] = slot;
  }
}

// The entries go first; the frame's record goes with the frame afterwards.
LightingEnvironment::~LightingEnvironment() {
  for (PassLightingSlot*& slot : passSlots) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
  }
  for (ViewLightingSlot*& slot : viewSlots) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
  }
}

void LightingEnvironment::Release() {
  ENGINE_ASSERT(refCount > 0);
  if (--refCount == 0) {
    // With the count at 1, a paired AddRef and Release during destruction cannot reach zero and
    // delete twice.
    refCount = 1;
    delete this;
  }
}

PassLightingSlot* LightingEnvironment::CreatePassSlot(PassKind* passKind) {
  ENGINE_ASSERT(passKind != nullptr && passKind->slot < kMaxPassSlots);
  auto* slot = new PassLightingSlot(passKind, &frame);
  SetPassSlot(passKind->slot, slot);
  return slot;
}

void LightingEnvironment::SetPassSlot(uint32_t index, PassLightingSlot* slot) {
  ENGINE_ASSERT(index < kMaxPassSlots);
  // Referencing first matters when the same slot is set again: a count of 1 goes to 2 and back,
  // not to 0.
  if (slot != nullptr) slot->AddRef();
  if (passSlots[index] != nullptr) passSlots[index]->Release();
  passSlots[index] = slot;
}

bool LightingEnvironment::SetViewSlot(uint32_t index, ViewLightingSlot* slot) {
  // A refused slot keeps its count unchanged.
  if (index >= kMaxViewSlots) return false;
  if (slot != nullptr) slot->AddRef();
  if (viewSlots[index] != nullptr) viewSlots[index]->Release();
  viewSlots[index] = slot;
  return true;
}
