// The in-flight sky's global shader parameters, written once a frame: the
// galaxy rotation, the black holes (count, power, radius factor and each
// active one's direction and size) and the local stars (each record's
// direction and size, their count and the additional info). Handles are
// looked up by name in the renderer's global effect; a parameter the
// effect lacks is not written. Counts are written as the effect declares
// them (integer or float).
//
// The renderer's update thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/skybox_galaxy_rules.h"
#include "src/core/maths/matrix.h"

class o3dxEffect;
struct o3dxEffectParam;

namespace skybox_galaxy {

struct SkyFrame {
  oMatrix33 orientation = oMatrix33::Identity();
  const IBlackHoleList* blackHoles = nullptr;  // none: no black holes
  float blackHolePower = 3.0f;
  float blackHoleRadiusFactor = 1.0f;
  const std::vector<LocalStarRecord>* localStars = nullptr;
  uint32_t localStarCount = 0;
  float localStarInfoX = 1.2f;
  float localStarInfoY = 3.0f;
};

class SkyGlobals {
 public:
  void Bind(o3dxEffect* globalEffect);
  bool IsBound() const { return effect_ != nullptr; }
  void Upload(const SkyFrame& frame);

 private:
  void SetVector(const o3dxEffectParam* param, oVector4 value);
  void SetCount(const o3dxEffectParam* param, uint32_t value);
  void SetScalar(const o3dxEffectParam* param, float value);

  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* rotation_ = nullptr;
  const o3dxEffectParam* blackHoles_[kSkyRecords] = {};
  const o3dxEffectParam* blackHolePower_ = nullptr;
  const o3dxEffectParam* blackHoleCount_ = nullptr;
  const o3dxEffectParam* blackHoleRadius_ = nullptr;
  const o3dxEffectParam* localStars_[kSkyRecords] = {};
  const o3dxEffectParam* localStarInfo_ = nullptr;
  const o3dxEffectParam* localStarCount_ = nullptr;
};

}  // namespace skybox_galaxy
