// GlobalShaderParams: the shader constants every material shares: the
// scrolling time of animated UV coordinates, the GUI brightness and colour
// matrix, the global self-illumination and image-based-lighting scales, the
// material quality level and the clip-to-world matrix. The handles are
// looked up once in the renderer's global effect; each setter writes the
// effect's constant storage, so the value reaches the GPU at the next apply
// of any material. The graphics manager creates it while the pipeline is
// built and keeps it until the teardown.
//
// Threads: the RunLoop thread. Bad input: a parameter the effect lacks has
// no handle and its setter does nothing; a null effect leaves every handle
// empty.
#pragma once

#include <cstdint>

struct o3dxEffectParam;
class o3dxEffect;

class GlobalShaderParams {
 public:
  static constexpr float kScrollWrap = 10000.0f;

  // Looks the handles up, sets "gGuiColourMatrix" to the identity rows and
  // reads the current material quality level (0 without the parameter).
  explicit GlobalShaderParams(o3dxEffect* globalEffect);
  virtual ~GlobalShaderParams() = default;
  GlobalShaderParams(const GlobalShaderParams&) = delete;
  GlobalShaderParams& operator=(const GlobalShaderParams&) = delete;

  // Adds the seconds; a sum above 10000 is reduced by 10000.
  void AdvanceUVScrollTime(float seconds);
  void SetGuiBrightness(float value);
  // Three rows of four floats.
  void SetGuiColourMatrix(const float rows[12]);
  void SetGlobalSelfIllumScale(float value);
  void SetGlobalIBLScale(float value);
  // Writes the level clamped to 0..3, remembers it unclamped.
  void SetMaterialQualityLevel(int32_t level);
  // Sixteen floats, row by row.
  void SetClipToWorldTransform(const float matrix[16]);
  // The billboards' up reference as (x, y, z, 0); skipped when the effect's
  // parameter cannot hold a vector.
  void SetReferenceBillboardUp(float x, float y, float z);
  // Any float constant of the global effect by name; false when the effect
  // lacks it (or there is no effect).
  bool SetFloat(const char* name, float value);

  float ScrollTime() const { return scrollTime_; }
  int32_t MaterialQualityLevel() const { return materialQualityLevel_; }
  bool HasGuiColourMatrix() const { return guiColourMatrix_ != nullptr; }
  bool HasClipToWorldTransform() const { return clipToWorld_ != nullptr; }

 private:
  o3dxEffect* effect_;
  const o3dxEffectParam* uvScrollTime_ = nullptr;
  const o3dxEffectParam* guiBrightness_ = nullptr;
  const o3dxEffectParam* guiColourMatrix_ = nullptr;
  const o3dxEffectParam* selfIllumScale_ = nullptr;
  const o3dxEffectParam* iblScale_ = nullptr;
  const o3dxEffectParam* materialQuality_ = nullptr;
  const o3dxEffectParam* clipToWorld_ = nullptr;
  const o3dxEffectParam* billboardUp_ = nullptr;
  float scrollTime_ = 0.0f;
  int32_t materialQualityLevel_ = 0;
};
