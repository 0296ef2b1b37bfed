// ReferenceEnvmapFilter: the plain environment filter (kinds 1 and 3). Its
// specular cube is the environment's own mip chain, each mip a downsampled
// copy of the one above (no lobe convolution), and its irradiance cube is
// the 16-texel sum of DiffuseIrradianceFilter. The result LightingRecord
// carries the irradiance cube first and the specular cube second, both
// with mode 1.
//
// The work is spread over Steps: the targets, then one face of the mip
// chain a step (repeated on every GPU), the irradiance inputs once, and one
// irradiance face a step (on every GPU).
//
// Threads: the rendering thread; every Step brackets its work with the
// device's frame and the effect system's use. Bad input: a target the
// device cannot make is tried again at the next Step; a face given without
// a texture leaves that face of the specular cube unfilled.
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

namespace HighDynamicRange {

class ReferenceEnvmapFilter final : public EnvmapFilter {
 public:
  enum State : uint32_t { kIdle = 0, kTargets = 1, kMipChain = 2, kDiffuseInputs = 3, kDiffuseFaces = 4, kDone = 5 };
  static constexpr uint32_t kIrradianceEdge = 16;
  static constexpr uint16_t kOutputFlags = 2;
  static constexpr const char* kInputFaceName = "ReferenceEnvmapFiltering_InputFace";
  static constexpr const char* kSpecularName = "ReferenceEnvmapFiltering_SpecularOutput";
  static constexpr const char* kDiffuseName = "ReferenceEnvmapFiltering_DiffuseOutput";

  explicit ReferenceEnvmapFilter(const PipelineDrawTools& tools);
  ~ReferenceEnvmapFilter() override;

  // Copies mip 0 of each face of `cube` into a face texture of its own and
  // starts a job on them.
  void FilterCube(o3dTexture* cube) override;
  // Starts a job on the six faces (one reference taken each).
  void BeginFaces(o3dTexture* const faces[6]) override;
  void Step(o3dDeviceContext* context, GpuProgressMask* progress) override;
  LightingRecord* const& GetResult() override { return result_; }
  void Reset() override;
  bool IsFinished() override { return result_ != nullptr && state_ == kDone; }

  uint32_t GetState() const { return state_; }
  uint32_t SubStep() const { return subStep_; }
  uint32_t Edge() const { return edge_; }
  uint32_t MipCount() const { return mips_; }
  o3dTexture* Input(uint32_t face) const { return face < 6 ? inputs_[face] : nullptr; }
  uint64_t ChargedBytes() const;
  DiffuseIrradianceFilter* Diffuse() const { return diffuse_.get(); }

 private:
  void Start(uint32_t edge);
  void ReleaseInputs();
  bool MakeTargets();
  void CopyMipChain(o3dDeviceContext* context, o3dTexture* specular, uint32_t face);
  // Marks this GPU's part of a per-GPU step; true when every GPU has done it.
  static bool Completes(GpuProgressMask* progress);

  PipelineDrawTools tools_;
  std::unique_ptr<DiffuseIrradianceFilter> diffuse_;
  o3dTexture* inputs_[6] = {};
  MemoryCharge charges_[6];
  LightingRecord* result_ = nullptr;
  uint32_t edge_ = 0;
  uint32_t mips_ = 0;
  uint32_t state_ = kIdle;
  uint32_t subStep_ = 0;
};

// floor(log2(edge)), at least 1: the mips of a specular chain from `edge`
// down to 2 texels.
uint32_t ReferenceMipCount(uint32_t edge);

}  // namespace HighDynamicRange
