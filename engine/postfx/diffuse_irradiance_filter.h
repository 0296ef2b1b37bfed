// DiffuseIrradianceFilter: reduces an environment cube to six
// solid-angle-weighted 16 x 16 input faces, then sums them, cosine-weighted,
// into each face of a small irradiance cube, all on the GPU with the
// built-in effect "DiffuseIrradianceFilter". The specular filters own one
// each and drive it a step at a time. Faces and their frames are those of
// CubeFace.
//
// Threads: the rendering thread, between the device's begin-frame and
// end-frame and inside the effect system's use (the owner brackets every
// call, construction included). The kernels that draw the passes on the
// recording device keep no state.
#pragma once

#include <cstdint>

#include "engine/postfx/envmap_sh.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/streaming/memory_charge.h"

class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

namespace HighDynamicRange {

constexpr const char* kDiffuseIrradianceEffectName = "DiffuseIrradianceFilter";

class DiffuseIrradianceFilter {
 public:
  enum Technique : int32_t {
    kFillSolidAngleTexture = 0,
    kMultiplyBySolidAngle2D = 1,
    kMultiplyBySolidAngleCube = 2,
    kFilterFaceOpaque = 3,
    kFilterFaceAdditive = 4,
  };
  static constexpr const char* kTechniqueNames[5] = {"FillSolidAngleTexture", "MultiplyBySolidAngle_2D",
                                                     "MultiplyBySolidAngle_Cube", "FilterFaceOpaque",
                                                     "FilterFaceAdditive"};
  enum Param : uint32_t {
    kInputTexture,
    kSolidAngleTexture,
    kInputTextureRes,
    kInputTexelSize,
    kBaseUV,
    kUvDirections,
    kInputMip,
    kInputCubeBaseUV,
    kInputCubeUDirection,
    kInputCubeVDirection,
    kOutputCubeBaseUV,
    kOutputCubeUDirection,
    kOutputCubeVDirection,
    kParamCount
  };
  static const char* const kParamNames[kParamCount];
  // Texture flags of the solid-angle and input textures.
  static constexpr uint16_t kTextureFlags = 66;

  // Looks the effect up and fills the solid-angle texture (edge
  // `inputResolution` / 2).
  DiffuseIrradianceFilter(uint32_t inputResolution, const PipelineDrawTools& tools);
  ~DiffuseIrradianceFilter();
  DiffuseIrradianceFilter(const DiffuseIrradianceFilter&) = delete;
  DiffuseIrradianceFilter& operator=(const DiffuseIrradianceFilter&) = delete;

  // A new job: the source cube (one reference taken) at mip `mip`, nothing
  // prepared yet.
  void SetSource(o3dTexture* cube, uint32_t mip);
  // Weights the six input faces, continuing from the last face made; false
  // when the device gives no texture (the next call goes on from there).
  bool PrepareInputs();
  // The cosine-weighted sum of the five input faces that face `face` sees,
  // into `target`.
  void FilterFace(o3dSurface* target, uint32_t face);
  void ReleaseInputs();

  uint32_t InputResolution() const { return resolution_; }
  uint32_t PreparedCount() const { return prepared_; }
  o3dTexture* SolidAngleTexture() const { return solidAngle_; }
  const MemoryCharge& SolidAngleCharge() const { return solidAngleCharge_; }
  o3dTexture* PreparedInput(uint32_t face) const { return face < 6 ? inputs_[face] : nullptr; }
  o3dTexture* Source() const { return source_; }
  o3dxEffect* Effect() const { return effect_; }

 private:
  void SetFrame(Param base, const CubeFaceFrame& frame);
  // Applies technique `technique` and draws one full-screen triangle into
  // the bound target.
  void Pass(int32_t technique);

  PipelineDrawTools tools_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParamCount] = {};
  uint32_t resolution_ = 0;
  o3dTexture* solidAngle_ = nullptr;
  MemoryCharge solidAngleCharge_;
  o3dTexture* inputs_[6] = {};
  o3dTexture* source_ = nullptr;
  uint32_t sourceMip_ = 0;
  uint32_t prepared_ = 0;
};

// The recording device's pixel kernels of "DiffuseIrradianceFilter":
// "irradiance_solid_angle", "irradiance_weight_face",
// "irradiance_weight_cube" and "irradiance_filter_face". Constants in
// constant buffer 0 of the pixel stage, one 16-byte register a value, in the
// order the effect's pixel stages list them.
void RegisterDiffuseIrradianceKernels();
void UnregisterDiffuseIrradianceKernels();

}  // namespace HighDynamicRange
