// IMapScene: the scene the galaxy map draws into, as the map renderer's
// frame update reaches it: the scene effect's float parameters, a render of
// the main view into one of the scene's named targets, the scene's map
// mode, the visibility of a point seen from an eye, and the value of the
// scene's final pass. The renderer of the scene implements it; the map
// renderer does without each step while none is bound.
//
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class IMapScene {
 public:
  static constexpr const char* kInterfaceName = "IMapScene";

  virtual void SetEffectParameter(const char* name, float value) = 0;
  // Renders the main view into the scene's target of that name with the
  // given scale and flags, `viewFlag` as both view flags; false when the
  // scene has no such target.
  virtual bool RenderMainViewInto(const char* target, float scale, uint32_t flags, bool viewFlag) = 0;
  // The map mode on (the scene drawn for the map) or off.
  virtual void SetMapMode(bool on) = 0;
  // Whether a point can be seen from the eye looking along the direction.
  virtual bool IsVisibleFrom(const oVector4& eye, const oVector4& direction, const oVector4& point) const = 0;
  virtual void SetFinalPassValue(float value) = 0;

 protected:
  ~IMapScene() = default;
};
