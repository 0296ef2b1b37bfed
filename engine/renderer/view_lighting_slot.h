// ViewLightingSlot: the lighting of one view for forward-drawn geometry: a
// lighting frame (lighting-space transform and record) and up to twelve
// lights. An environment holds one per view (LightingEnvironment's view
// entries); whoever builds an object's lighting fills it each frame.
//
// Threads: the RunLoop thread (plain counts). Bad input: releasing more
// often than referenced is a contract fault (asserted); AddLight past the
// twelfth light is refused.
#pragma once

#include <cstdint>

#include "engine/renderer/lighting_frame.h"

class LightParamObject;
class oFragmentRenderManager;

class ViewLightingSlot {
 public:
  static constexpr uint32_t kMaxLights = 12;

  // Count 1, no lights, the frame's identity transform.
  ViewLightingSlot(oFragmentRenderManager* owner, uint32_t view) : manager(owner), viewIndex(view) {}
  virtual ~ViewLightingSlot() = default;
  ViewLightingSlot(const ViewLightingSlot&) = delete;
  ViewLightingSlot& operator=(const ViewLightingSlot&) = delete;

  void AddRef() { ++refCount; }
  // At zero the slot is deleted.
  void Release();

  void ClearLights() { lightCount = 0; }
  // False (nothing stored) once twelve lights are held.
  bool AddLight(LightParamObject* light);

  LightingFrame frame;
  LightParamObject* lights[kMaxLights] = {};
  uint8_t lightCount = 0;
  oFragmentRenderManager* manager;
  uint32_t viewIndex;
  int32_t refCount = 1;
};
