/*
 * Copies one SkyFrame into the shader parameters of the global effect. Bind looks the handles up
 * once and keeps them with the effect; Upload then writes through small setters that skip null
 * handles. Bind has to come first, since Upload does nothing without an effect.
 */
#include "game/galaxymap/skybox_galaxy_globals.h"

#include <algorithm>

#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"

namespace skybox_galaxy {

// A null effect leaves the earlier handles in place, but Upload tests effect_ before it reaches
// them.
void SkyGlobals::Bind(o3dxEffect* globalEffect) {
  effect_ = globalEffect;
  if (effect_ == nullptr) return;
  rotation_ = effect_->FindParameter("gGalaxyRotation", true);
  constexpr const char* kBlackHoles[kSkyRecords] = {"gDirectionAndSizeBH1", "gDirectionAndSizeBH2",
                                                    "gDirectionAndSizeBH3"};
  constexpr const char* kLocalStars[kSkyRecords] = {"gLocalStarDirectionSize1", "gLocalStarDirectionSize2",
                                                    "gLocalStarDirectionSize3"};
  for (uint32_t i = 0; i < kSkyRecords; ++i) {
    blackHoles_[i] = effect_->FindParameter(kBlackHoles[i], true);
    localStars_[i] = effect_->FindParameter(kLocalStars[i], true);
  }
  blackHolePower_ = effect_->FindParameter("gBlackHolePower", true);
  blackHoleCount_ = effect_->FindParameter("gBlackHoleNumActive", true);
  blackHoleRadius_ = effect_->FindParameter("gBlackHoleRadiusMult", true);
  localStarInfo_ = effect_->FindParameter("gLocalStarAdditionalInfo", true);
  localStarCount_ = effect_->FindParameter("gLocalStarNumActive", true);
}

// The lanes are copied into a plain array so that SetBytes gets 16 contiguous bytes in x, y, z, w
// order.
void SkyGlobals::SetVector(const o3dxEffectParam* param, oVector4 value) {
  if (param == nullptr) return;
  const float lanes[4] = {value.Lane(0), value.Lane(1), value.Lane(2), value.Lane(3)};
  effect_->SetBytes(param, lanes, sizeof(lanes));
}

void SkyGlobals::SetScalar(const o3dxEffectParam* param, float value) {
  if (param != nullptr) effect_->SetFloat(param, value);
}

void SkyGlobals::SetCount(const o3dxEffectParam* param, uint32_t value) {
  if (param == nullptr) return;
  // The same count has different bits as an integer and as a float, so the declared type picks the
  // setter.
  if (DescribeEffectParam(*param).type == 2) {
    effect_->SetInt(param, static_cast<int32_t>(value));
  } else {
    effect_->SetFloat(param, static_cast<float>(value));
  }
}

void SkyGlobals::Upload(const SkyFrame& frame) {
  if (effect_ == nullptr) return;
  if (rotation_ != nullptr) {
    // The matrix goes up transposed: each row written here starts with a column of the
    // orientation. Four lanes a row make the 12 floats.
    const oMatrix33 t = frame.orientation.Transposed();
    float rows[12];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) rows[4 * r + c] = t.rows[r].Lane(c);
    }
    effect_->SetMatrix3x4(rotation_, rows);
  }
  const uint32_t holes = frame.blackHoles != nullptr ? frame.blackHoles->GetCount() : 0;
  SetCount(blackHoleCount_, holes);
  SetScalar(blackHolePower_, frame.blackHolePower);
  SetScalar(blackHoleRadius_, frame.blackHoleRadiusFactor);
  // The cap keeps the index within the three handles whatever the list counts. Slots past the
  // count are not written.
  for (uint32_t i = 0; i < std::min(holes, kSkyRecords); ++i) {
    SetVector(blackHoles_[i], frame.blackHoles->GetRecord(i).directionSize);
  }
  // Star records are sent for as many slots as the vector has, up to three; how many of them are
  // filled is told by localStarCount, which travels separately.
  const size_t stars = frame.localStars != nullptr ? std::min(frame.localStars->size(), size_t{kSkyRecords}) : 0;
  for (size_t i = 0; i < stars; ++i) SetVector(localStars_[i], (*frame.localStars)[i].directionSize);
  SetCount(localStarCount_, frame.localStarCount);
  SetVector(localStarInfo_, oVector4(frame.localStarInfoX, frame.localStarInfoY, 0.0f, 0.0f));
}

}  // namespace skybox_galaxy
