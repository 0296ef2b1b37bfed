// SHEnvmapFilter: the hybrid environment filter (kind 0). Its one output
// cube of 8 mips (256 down to 2 texels) holds in every mip the environment
// under a lobe of power p(m) = 2^(10 (1 - m/N) + 1) / 4: mips 0-2 by direct
// convolution over a window of the six faces on the GPU ("SHCubemapFilter":
// each face's own window, then a strip along each edge from the neighbour
// across it), mips 3-7 on the CPU from a spherical-harmonics projection of
// the environment by six worker threads (SHFaceTasks) while frames go on.
// The result LightingRecord carries the cube first with mode 1 and second
// with mode 0.
//
// The front (SHEnvmapFilter) fixes the configuration of its working state
// (SHFilterCore). States: 0 idle, 1 CPU tasks running, 2 GPU mips, 3
// finished, 4 abort requested.
//
// Threads: the rendering thread maps, unmaps and draws; the tasks write the
// mapped CPU mips, and the rendering thread touches them only once the
// pool is idle. Bad input: a face that is not half-float RGBA, or whose
// mapping fails, is left out of the projection; an output mip whose
// mapping fails is not written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/postfx/envmap_capture.h"
#include "engine/postfx/envmap_sh.h"
#include "engine/renderer/builtin_effect.h"

class LightingRecord;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

namespace HighDynamicRange {

constexpr const char* kSHCubemapEffectName = "SHCubemapFilter";

struct SHFilterConfig {
  uint32_t bandLimit = kSHBandLimit;
  uint32_t firstCpuMip = SHFaceTasks::kFirstCpuMip;
  uint32_t mipCount = SHFaceTasks::kMipCount;
  uint32_t edge = 256;
  uint32_t sampleRadius = 25;
};

// The lobe power of mip m of n: 2^(10 (1 - m/n) + 1) / 4, and the GPU
// passes' normalisation term (p + 2) / (2 pi) and cosine ceiling
// 1 / sqrt(1 + 0.5 / edge).
float SHLobePower(uint32_t mip, uint32_t mipCount);
float SHNormalisationTerm(float power);
float SHMaxCosine(uint32_t edge);

// One edge strip of a target face: the neighbour across edge j (0 left, 1
// top, 2 right, 3 bottom in clip space) and how the strip's texture
// coordinates map into it.
struct SHEdgeStrip {
  uint32_t neighbour = 0;
  float quadMin[2] = {};
  float quadMax[2] = {};
  float baseUV[2] = {};
  float uvDirections[4] = {};
};
// `r` is the window half-width in face units (S / E).
SHEdgeStrip SHEdgeStripOf(uint32_t face, uint32_t edge, float r);

class SHFilterCore {
 public:
  enum State : int32_t { kIdle = 0, kCpuTasks = 1, kGpuMips = 2, kFinished = 3, kAbortRequested = 4 };
  enum Param : uint32_t {
    kInputTexture,
    kSolidAngleTexture,
    kSampleRadius,
    kTexelSize,
    kMaxCosine,
    kSpecularPower,
    kNormalisationTerm,
    kUvDirections,
    kBaseUV,
    kParamCount
  };
  static const char* const kParamNames[kParamCount];
  enum Technique : int32_t { kConvolveCentre = 0, kConvolveOverlap = 1, kFillSolidAngle = 2 };
  static constexpr const char* kTechniqueNames[3] = {"ConvolveViaSamplesCentre", "ConvolveViaSamplesOverlap",
                                                     "FillSolidAngleTexture"};
  static constexpr const char* kSolidAngleName = "SHCubemapFilter_SolidAngleTexture";
  static constexpr const char* kOutputName = "SHCubemapFilter_OutputCube";
  static constexpr uint16_t kOutputFlags = 2;

  SHFilterCore(const PipelineDrawTools& tools, const SHFilterConfig& config);
  ~SHFilterCore();
  SHFilterCore(const SHFilterCore&) = delete;
  SHFilterCore& operator=(const SHFilterCore&) = delete;

  void Begin(o3dTexture* const faces[6]);
  void Step(o3dDeviceContext* context, GpuProgressMask* progress);
  void Abort();
  bool IsFinished() const { return state_ == kFinished; }
  LightingRecord* const& Result() const { return result_; }

  int32_t GetState() const { return state_; }
  uint32_t GpuStep() const { return gpuStep_; }
  const SHFilterConfig& Config() const { return config_; }
  o3dTexture* SolidAngleTexture() const { return solidAngle_; }
  o3dTexture* OutputCube() const { return output_; }
  o3dTexture* Input(uint32_t face) const { return face < 6 ? inputs_[face] : nullptr; }
  o3dxEffect* Effect() const { return effect_; }
  const SHFaceTasks& Tasks() const { return *tasks_; }
  bool Mapped() const { return !mapped_.empty(); }

  // One face of one GPU mip (step k: mip k / 6, face k mod 6); true on the
  // last step.
  bool ConvolveFaceMip(o3dDeviceContext* context, GpuProgressMask* progress);

 private:
  void Finish();
  void Unmap();
  void ReleaseInputs();
  void SetFloat(Param p, float value);
  void SetBytes(Param p, const float* values, uint32_t count);

  PipelineDrawTools tools_;
  SHFilterConfig config_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParamCount] = {};
  o3dTexture* solidAngle_ = nullptr;
  o3dTexture* inputs_[6] = {};
  o3dTexture* output_ = nullptr;
  LightingRecord* result_ = nullptr;
  std::unique_ptr<SHFaceTasks> tasks_;
  std::vector<o3dSurface*> mapped_;
  int32_t state_ = kIdle;
  uint32_t gpuStep_ = 0;
};

class SHEnvmapFilter final : public EnvmapFilter {
 public:
  static constexpr const char* kInputFaceName = "SHEnvmapFiltering_InputFace";

  // `a` and `edge` are the graphics manager's two numbers (1024 and the
  // size entry's edge), kept and not used.
  SHEnvmapFilter(const PipelineDrawTools& tools, uint32_t a, uint32_t edge);
  // The same working state with another configuration.
  SHEnvmapFilter(const PipelineDrawTools& tools, const SHFilterConfig& config);

  // Copies mip 0 of each face of `cube` into a face texture and begins.
  void FilterCube(o3dTexture* cube) override;
  void BeginFaces(o3dTexture* const faces[6]) override { core_.Begin(faces); }
  void Step(o3dDeviceContext* context, GpuProgressMask* progress) override { core_.Step(context, progress); }
  LightingRecord* const& GetResult() override { return core_.Result(); }
  void Reset() override { core_.Abort(); }
  bool IsFinished() override { return core_.IsFinished(); }

  SHFilterCore& Core() { return core_; }

 private:
  PipelineDrawTools tools_;
  SHFilterCore core_;
  uint32_t a_ = 0;
  uint32_t edge_ = 0;
};

// The recording device's pixel kernels of "SHCubemapFilter":
// "sh_convolve_window" and "sh_solid_angle".
void RegisterSHCubemapKernels();
void UnregisterSHCubemapKernels();

}  // namespace HighDynamicRange
