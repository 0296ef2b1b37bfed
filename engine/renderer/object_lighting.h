// The records a LightingFrame's parameter words point at, as the lighting
// subsystem fills them for an object or an environment, and the callback
// object told when a frame's lighting is bound. RenderContext's
// BindObjectLighting turns them into the shader globals (the light,
// shadow, fog, environment-map and light-index parameters); the frame's
// `index` is the light-index set number (-1 = none).
//
// Threads: filled on the RunLoop thread, read while items are drawn.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class LightParamObject;
class LightingFrame;
class o3dTexture;
class oFragmentRenderManager;

struct alignas(16) DirectionalLightRecord {
  oVector4 direction;
  oVector4 colour;  // intensity in w
  uint8_t shadowed = 0;
  // The cascade rows, end distances, atlas texture, sizes, selector and
  // fade data the shadow renderer writes each frame.
  const LightParamObject* shadow = nullptr;
};

struct alignas(16) SpotShadowData {
  oMatrix44 transform;  // world to shadow map
  float viewport = 0.0f;
  oVector4 data;
  o3dTexture* map = nullptr;
};

struct alignas(16) SpotLightRecord {
  oVector4 position;
  oVector4 direction;
  oVector4 colour;  // intensity in w
  float range = 0.0f;
  float falloff = 0.0f;
  float outerAngle = 0.0f;  // full cone angles in radians
  float innerAngle = 0.0f;
  const SpotShadowData* shadow = nullptr;
};

struct alignas(16) PointLightRecord {
  oVector4 position;
  oVector4 colour;  // intensity in w
  float range = 0.0f;
  float falloff = 0.0f;
};

// Up to four lights of each kind; counts above four are read as four.
struct ObjectLightGroups {
  static constexpr uint32_t kMaxLights = 4;
  const DirectionalLightRecord* directional[kMaxLights] = {};
  uint32_t directionalCount = 0;
  const SpotLightRecord* spot[kMaxLights] = {};
  uint32_t spotCount = 0;
  const PointLightRecord* point[kMaxLights] = {};
  uint32_t pointCount = 0;
};

struct alignas(16) ShadowBoxRecord {
  oMatrix44 transform;
  float range = 0.0f;
  oVector4 mapSize;
  o3dTexture* map = nullptr;
};

struct DistanceFogRecord {
  float colour[3] = {};
  float data[3] = {};
  uint16_t enabled = 0;
};

struct GroundFogRecord {
  float colour[3] = {};
  float height = 0.0f;
  float values[2] = {};
};

struct ObjectFogRecords {
  const GroundFogRecord* ground = nullptr;
  const DistanceFogRecord* distance = nullptr;
};

class ObjectLightingCallback {
 public:
  virtual ~ObjectLightingCallback() = default;
  // Last step of binding a frame's lighting.
  virtual void OnLightingBound(oFragmentRenderManager* manager, const LightingFrame* frame) = 0;
};
