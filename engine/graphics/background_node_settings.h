// BackgroundNodeSettings: the look of the galaxy backdrop: its orientation
// (three rows), the nebula's colour and alpha scales, the falloff colour
// and curve, the black hole extent, the star alpha, brightness, gamma, the
// unpack mode and the nebula texture (nothing is drawn without one), and
// GalaxyBackgroundParams, which writes a view's settings into the
// backdrop effect's parameters.
//
// Threads: the RunLoop thread. Bad input: parameters the effect lacks or
// holds in another shape are skipped (effect_values).
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class o3dTexture;
class o3dxEffect;

class BackgroundNodeSettings {
 public:
  BackgroundNodeSettings();
  // Copies the rows and the values through the texture (one more reference
  // to it); the per-view words are not copied.
  BackgroundNodeSettings(const BackgroundNodeSettings& other);
  BackgroundNodeSettings& operator=(const BackgroundNodeSettings& other) {
    CopyFrom(other);
    return *this;
  }
  virtual ~BackgroundNodeSettings();

  // The copy of the rows, the values and the texture reference.
  void CopyFrom(const BackgroundNodeSettings& other);
  // The new texture is referenced before the old one is released.
  void SetTexture(o3dTexture* texture);
  o3dTexture* Texture() const { return texture_; }

  oVector4 rows[3];
  float nebulaColourScale[3] = {1.0f, 1.0f, 1.0f};
  float falloffColour[3] = {0.0f, 0.0f, 0.0f};
  float word = 1.0f;
  float twoWords[2] = {0.0f, 0.0f};
  float blackHoleExtent = 0.0f;
  float nebulaAlphaScale = 0.36f;
  float starAlphaScale = 1.0f;
  float falloffSpread = 0.0f;
  float falloffScale = 0.0f;
  float falloffPower = 0.0f;
  float brightness = 1.0f;
  float gamma = 2.1f;
  int32_t unpackMode = 0;
  // Per-view bookkeeping: the backdrop model (not owned; not copied by the
  // copy rule), the present flag and the value word.
  const void* model = nullptr;
  uint32_t present = 0;
  uint32_t valueWord = 0;

 private:
  o3dTexture* texture_ = nullptr;
};

// The bodies the celestial rendering adds to the backdrop: three black
// holes and three local stars.
struct BackgroundBodies {
  oVector4 blackHoles[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  float blackHoleRadiusFactor = 1.0f;
  float blackHolePower = 1.0f;
  int32_t blackHoleCount = 0;
  oVector4 localStarDirections[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  float localStarValues[3] = {0.0f, 0.0f, 0.0f};
  float localStarRadiusDimming = 0.7f;
  int32_t localStarCount = 0;
};

namespace GalaxyBackgroundParams {

constexpr uint32_t kBrightnessOverride = 8;

// The view's own brightness under the override flag, else the settings'.
float Brightness(const BackgroundNodeSettings& settings, uint32_t viewFlags, float viewBrightness);
// The inverse of the orientation rows turned by the view's rotation, then
// projected: the clip-to-world direction matrix of the backdrop.
oMatrix44 InverseViewProjection(const BackgroundNodeSettings& settings, const oMatrix44& view,
                                const oMatrix44& projection);
// Writes every parameter of the draw; false (nothing written) without a
// nebula texture.
bool Write(o3dxEffect* effect, const BackgroundNodeSettings& settings, const BackgroundBodies& bodies, float brightness,
           const oMatrix44& view, const oMatrix44& projection);

}  // namespace GalaxyBackgroundParams
