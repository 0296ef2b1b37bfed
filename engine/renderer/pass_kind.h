// PassKind: a kind of render pass (depth-only, shadow, G-buffer, HDR...)
// with its technique name suffixes and its render layers, registered in the
// manager's pass-kind table at the slot its creator gives (the current
// pass-kind count). Every registered renderer hears of it.
//
// Threads: made and destroyed on the RunLoop thread. Bad input: a slot
// outside the table or already taken is refused with a report: the pass
// kind then stays out of the table and no renderer hears of it.
#pragma once

#include <cstdint>

#include "engine/renderer/fragment.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class oFragmentRenderManager;
class RenderLayer;

class PassKind {
 public:
  PassKind(oFragmentRenderManager* manager, const char* name, uint32_t slot, uint32_t layerCapacity, uint32_t kindValue,
           const char* const* techniqueNames, uint32_t techniqueNameCount);
  virtual ~PassKind();
  PassKind(const PassKind&) = delete;
  PassKind& operator=(const PassKind&) = delete;

  bool IsRegistered() const { return registered_; }

  oArray<oStringA> techniqueNames;
  uint32_t kindValue;
  int32_t defaultLayer = -1;
  int32_t alphaLayer = -1;
  int32_t sortedAlphaLayer = -1;
  int32_t fourthLayer = -1;
  uint32_t slot;
  uint32_t mask;
  uint32_t layerCapacity;
  RenderLayer** layers = nullptr;
  uint32_t layerCount = 0;
  uint32_t numberedLayers = 0;
  uint32_t numberedLightingSlots = 0;
  uint32_t maxVariantsPerLayer = 0;
  uint32_t variantsCounted = 0;
  uint32_t sortedLayerCount = 0;
  oFragmentRenderManager* manager;
  oFragmentRenderManager* notifyManager;
  void* defaultLightingSlot = nullptr;
  uintptr_t* rendererWords = nullptr;
  NumberedLink lightingSlots;  // sentinel of the pass kind's lighting slots

 private:
  bool registered_ = false;
};
