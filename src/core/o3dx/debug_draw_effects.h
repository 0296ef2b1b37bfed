// DebugDrawEffects: the three debug-draw effects of one effect system
// ("DebugPrimitive", "DebugFont", "DebugTextured", built from the images
// compiled into the program) and their parameters, shared by every
// DebugDraw of that system through a global list; counted, the last release
// leaves the list and releases the effects.
//
// Used on the thread that renders. A missing image or parameter leaves a
// null entry, which the drawer skips.
#pragma once

#include <cstdint>

class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

struct DebugDrawEffects {
  // The holder of the system, found or made (one more reference).
  static DebugDrawEffects* Acquire(o3dxEffectSystem* system);
  void Release();

  o3dxEffectSystem* system = nullptr;
  int32_t references = 1;
  DebugDrawEffects* next = nullptr;

  o3dxEffect* primitive = nullptr;
  const o3dxEffectParam* primitiveTransform = nullptr;
  const o3dxEffectParam* enableZClamping = nullptr;
  const o3dxEffectParam* enableZScaling = nullptr;
  const o3dxEffectParam* forceToBackPlane = nullptr;
  const o3dxEffectParam* cameraPos = nullptr;
  const o3dxEffectParam* zFar = nullptr;
  const o3dxEffectParam* maxDiscernable = nullptr;
  const o3dxEffectParam* primitiveZBuffered = nullptr;

  o3dxEffect* font = nullptr;
  const o3dxEffectParam* fontTransform = nullptr;
  const o3dxEffectParam* fontTexture = nullptr;
  const o3dxEffectParam* fontZBuffered = nullptr;

  o3dxEffect* textured = nullptr;
  const o3dxEffectParam* texturedTransform = nullptr;
  const o3dxEffectParam* texture = nullptr;
  const o3dxEffectParam* texturedZBuffered = nullptr;
};
