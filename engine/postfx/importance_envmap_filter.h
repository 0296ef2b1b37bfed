// ImportanceEnvmapFilter: the glossy environment filter (kinds 2 and 4).
// Its specular cube holds the captured environment in mip 0 and, in mips 1
// to M, the environment convolved with Blinn-Phong lobes of falling
// exponent, each texel the mean of 32 fixed importance samples of a mipped
// copy of the environment ("ImportanceEnvmapFiltering"); its irradiance
// cube is the 16-texel sum of DiffuseIrradianceFilter. The result
// LightingRecord carries the irradiance cube first and the specular cube
// second, both with mode 1.
//
// The work is spread over Steps: the targets and the copies, then one face
// of mip 1 a step and the lower mips together, the irradiance inputs, and
// one irradiance face a step; every step but the targets is repeated on
// each GPU before the filter moves on.
//
// Threads: the rendering thread; every Step brackets its work with the
// device's frame and the effect system's use. Bad input: a target the
// device cannot make is tried again at the next Step.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/postfx/diffuse_irradiance_filter.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/streaming/memory_charge.h"

class LightingRecord;
class o3dDeviceContext;
class o3dTexture;
struct o3dxEffectParam;

namespace HighDynamicRange {

constexpr const char* kImportanceEnvmapEffectName = "ImportanceEnvmapFiltering";

// The lobe of filtered level a (output mip a + 1) of M: exponent
// n = 2^((1 - a/M) 10 + 1) and the shader's two values from it.
struct ImportanceLobe {
  double exponent = 0.0;
  float specularExp = 0.0f;          // 0.2 n
  float normalisationFactor = 0.0f;  // (n + 6) / (8 pi)
};
ImportanceLobe ImportanceLobeOf(uint32_t level, uint32_t filteredMips);
// The mip bias of a mipped cube of edge w: 0.5 log2(w w / 32).
float ImportanceSelMip(uint32_t edge);
// Sample k (0..31) of the fixed set: ((k + 1) / 32, the base-2 radical
// inverse of k + 1).
void ImportanceSamplePair(uint32_t k, float* x, float* y);

// What a filter is given of the resource system: the texture of a named
// texture resource with one reference for the caller, or null.
using EnvmapTextureLookup = o3dTexture* (*)(const char* name);

class ImportanceEnvmapFilter final : public EnvmapFilter {
 public:
  enum State : uint32_t {
    kIdle = 0,
    kTargets = 1,
    kCopies = 2,
    kFilteredMips = 3,
    kDiffuseSource = 4,
    kDiffuseInputs = 5,
    kDiffuseFaces = 6,
    kDone = 7
  };
  enum Param : uint32_t {
    kInputTexture,
    kOutputCubeBaseUV,
    kOutputCubeUDirection,
    kOutputCubeVDirection,
    kNormalisationFactor,
    kSpecularExp,
    kSelMipP1,
    kParamCount
  };
  static const char* const kParamNames[kParamCount];
  static constexpr const char* kTechniqueName = "FilterImportanceSampled";
  static constexpr const char* kLutResourceName = "BlinnPhongFresnelLUT";
  static constexpr const char* kMippedCubeName = "ImportanceEnvmapFiltering_MippedCube";
  static constexpr const char* kSpecularName = "ImportanceEnvmapFiltering_SpecularOutput";
  static constexpr const char* kDiffuseName = "ImportanceEnvmapFiltering_DiffuseOutput";
  static constexpr uint32_t kIrradianceEdge = 16;
  static constexpr uint16_t kOutputFlags = 2;
  static constexpr uint16_t kMippedFlags = 2050;  // a render target whose mips the device makes

  // `edge` is the requested output edge and `filteredMips` M; the output
  // edge is the larger of `edge` and 2^M. `lookup` gives the lighting
  // table's texture (none without it).
  ImportanceEnvmapFilter(const PipelineDrawTools& tools, uint32_t edge, uint32_t filteredMips,
                         EnvmapTextureLookup lookup = nullptr);
  ~ImportanceEnvmapFilter() override;

  // Takes the cube (one reference) as the job's input.
  void FilterCube(o3dTexture* cube) override;
  // Takes the six faces (one reference each) as the job's input.
  void BeginFaces(o3dTexture* const faces[6]) override;
  void Step(o3dDeviceContext* context, GpuProgressMask* progress) override;
  LightingRecord* const& GetResult() override { return result_; }
  void Reset() override;
  bool IsFinished() override { return result_ != nullptr && state_ == kDone; }

  uint32_t GetState() const { return state_; }
  uint32_t SubStep() const { return subStep_; }
  uint32_t Edge() const { return edge_; }
  uint32_t FilteredMips() const { return filteredMips_; }
  o3dTexture* MippedCube() const { return mipped_; }
  o3dTexture* Lut() const { return lut_; }
  o3dxEffect* Effect() const { return effect_; }
  DiffuseIrradianceFilter* Diffuse() const { return diffuse_.get(); }
  uint64_t ChargedBytes() const;

  // Level `level` of face `face`: the lobe of that level into mip level + 1
  // of the specular output.
  void FilterFaceMip(uint32_t face, uint32_t level);

 private:
  void ReleaseInputs();
  void NewResult();
  bool MakeTargets();
  void CopyInputs(o3dDeviceContext* context);

  PipelineDrawTools tools_;
  std::unique_ptr<DiffuseIrradianceFilter> diffuse_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParamCount] = {};
  o3dTexture* faces_[6] = {};
  MemoryCharge faceCharges_[6];
  o3dTexture* cube_ = nullptr;
  MemoryCharge cubeCharge_;
  bool cubeForm_ = false;
  o3dTexture* mipped_ = nullptr;
  MemoryCharge mippedCharge_;
  o3dTexture* lut_ = nullptr;
  LightingRecord* result_ = nullptr;
  uint32_t filteredMips_ = 0;
  uint32_t edge_ = 0;
  uint32_t state_ = kIdle;
  uint32_t subStep_ = 0;
};

// The recording device's pixel kernel of "ImportanceEnvmapFiltering":
// "importance_filter_face".
void RegisterImportanceEnvmapKernels();
void UnregisterImportanceEnvmapKernels();

}  // namespace HighDynamicRange
