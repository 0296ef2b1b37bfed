// LightingEnvironment: one lighting frame with one lighting slot per pass
// kind (indexed by the pass kind's slot), as render items carry it. Built
// with the pass kinds' default slots; the render pipeline links its own
// slots with SetPassSlot or CreatePassSlot. It also holds one counted view
// lighting slot per view (index = the view's index; none at creation).
//
// Threads: the RunLoop thread (plain counts). Bad input: a pass-kind slot
// index of kMaxPassSlots or more is a contract fault (asserted).
#pragma once

#include <cstdint>

#include "engine/renderer/lighting_frame.h"

class oFragmentRenderManager;
class PassKind;
class PassLightingSlot;
class ViewLightingSlot;

class LightingEnvironment {
 public:
  static constexpr uint32_t kMaxPassSlots = 10;
  static constexpr uint32_t kMaxViewSlots = 16;

  // Count 1; each entry takes the default lighting slot of the manager's
  // pass kind of the same index (null for an empty table entry).
  explicit LightingEnvironment(oFragmentRenderManager* manager);
  virtual ~LightingEnvironment();
  LightingEnvironment(const LightingEnvironment&) = delete;
  LightingEnvironment& operator=(const LightingEnvironment&) = delete;

  void AddRef() { ++refCount; }
  // At zero the count is set back to 1 and the environment is deleted.
  void Release();

  // A new slot of the pass kind supplying this environment's frame, stored at
  // the pass kind's index; the caller holds the creation reference.
  PassLightingSlot* CreatePassSlot(PassKind* passKind);
  // References the new slot (when not null), releases the old entry.
  void SetPassSlot(uint32_t index, PassLightingSlot* slot);
  PassLightingSlot* PassSlot(uint32_t index) const { return index < kMaxPassSlots ? passSlots[index] : nullptr; }
  // References the new view slot (when not null), releases the old entry;
  // an index of kMaxViewSlots or more is refused (false).
  bool SetViewSlot(uint32_t index, ViewLightingSlot* slot);
  ViewLightingSlot* ViewSlot(uint32_t index) const { return index < kMaxViewSlots ? viewSlots[index] : nullptr; }

  LightingFrame frame;
  uint8_t userBlock[16] = {};
  uint16_t userValue = 0;
  uint8_t userByte = 0;
  oFragmentRenderManager* manager;
  int32_t refCount = 1;
  PassLightingSlot* passSlots[kMaxPassSlots] = {};
  ViewLightingSlot* viewSlots[kMaxViewSlots] = {};
};
