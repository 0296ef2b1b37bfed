/*
 * Turns the six faces of an environment cube into one output cube whose mips hold ever wider
 * lobes, sharing the work between background tasks and GPU draws. Begin takes references to the
 * faces, creates the cube and its record, maps the surfaces the tasks use and starts them. Step is
 * then called repeatedly: it does nothing while tasks run, then unmaps and draws one face of one
 * GPU mip per call until Finish. Abort returns to idle from any state, and both Begin and the
 * destructor go through it. The two pixel kernels compute in C++ what the effect's techniques
 * draw.
 */
#include "engine/postfx/sh_envmap_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/postfx/envmap_filter_frame.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/quad_renderer.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace HighDynamicRange {

// The order follows enum Param, because params_ is filled from this list and read by Param index;
// an entry moved in one place must move in the other.
const char* const SHFilterCore::kParamNames[kParamCount] = {
    "c_inputTexture",  "c_solidAngleTexture", "c_sampleRadius", "c_texelSize", "c_maxCosine",
    "c_specularPower", "c_normalisationTerm", "c_uvDirections", "c_baseUV",
};

namespace {

// Also the format Begin demands of a surface before mapping it, so a change here alters which
// input faces the tasks receive.
constexpr uint32_t kSHOutputFormat = o3dFormat_R16G16B16A16f_In16;
constexpr uint32_t kSHSolidAngleFormat = o3dFormat_R16f_In16;
// The largest window the kernel sums (the filter uses 25).
constexpr int32_t kSHLargestRadius = 256;

// Neighbour and orientation across edge j (0 left, 1 top, 2 right, 3
// bottom) of each face.
constexpr uint8_t kSHNeighbour[6][4] = {{4, 2, 5, 3}, {5, 2, 4, 3}, {1, 5, 0, 4},
                                        {1, 4, 0, 5}, {1, 2, 0, 3}, {0, 2, 1, 3}};
// Each entry picks a row of kSHOrientVectors: face 0, left edge holds 2, so B is (1, 0), T is (1,
// 1) and D is (1, 0).
constexpr uint8_t kSHOrient[6][4] = {{2, 2, 0, 2}, {2, 0, 0, 0}, {1, 1, 1, 1},
                                     {3, 3, 3, 3}, {2, 3, 0, 1}, {2, 1, 0, 3}};
// B, T and D of each orientation.
constexpr float kSHOrientVectors[4][3][2] = {
    {{0, 1}, {0, 0}, {-1, 0}},
    {{0, 0}, {1, 0}, {0, -1}},
    {{1, 0}, {1, 1}, {1, 0}},
    {{1, 1}, {0, 1}, {0, 1}},
};

// Techniques 0 and 1: registers 0 "c_baseUV", 1 "c_uvDirections", 2
// "c_texelSize", 3 "c_sampleRadius", 4 "c_maxCosine", 5 "c_specularPower",
// 6 "c_normalisationTerm"; view 0 the input face, view 1 the solid angles.
bool SHConvolvePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  // Each register is read as four floats even where only the first counts.
  float base[4], dirs[4], size[4], radius[4], maxCos[4], power[4], norm[4];
  EnvmapKernelRegister(inputs, 0, base);
  EnvmapKernelRegister(inputs, 1, dirs);
  EnvmapKernelRegister(inputs, 2, size);
  EnvmapKernelRegister(inputs, 3, radius);
  EnvmapKernelRegister(inputs, 4, maxCos);
  EnvmapKernelRegister(inputs, 5, power);
  EnvmapKernelRegister(inputs, 6, norm);
  int32_t r;
  // The radius is set with SetInt, so the register holds integer bits; copying the bytes keeps the
  // value, where a float conversion would not.
  std::memcpy(&r, radius, 4);
  r = std::clamp(r, 0, kSHLargestRadius);
  const float u = in[0][0], v = in[0][1], t = size[0];
  // The quad's 0..1 coordinates become a position on the sampled face. The centre draw uses the
  // identity mapping; a strip's mapping gives positions beyond the neighbour's border.
  const float px = base[0] + u * dirs[0] + v * dirs[2], py = base[1] + u * dirs[1] + v * dirs[3];
  float n[3] = {2.0f * px - 1.0f, 2.0f * py - 1.0f, 1.0f};
  const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& c : n) c /= nl;
  // Doubles limit the rounding error over the many taps: radius 25 gives 51 x 51 = 2601 of them.
  double weights = 0.0, colour[4] = {};
  for (int32_t j = -r; j <= r; ++j) {
    for (int32_t i = -r; i <= r; ++i) {
      const float q[3] = {n[0] + 2.0f * static_cast<float>(i) * t, n[1] + 2.0f * static_cast<float>(j) * t, n[2]};
      const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      const float cosine = (n[0] * q[0] + n[1] * q[1] + n[2] * q[2]) / ql;
      // The lower clamp keeps the base of pow from going negative. The factor norm scales both
      // sums alike and cancels in the final division.
      const float w = std::pow(std::max(std::min(cosine, maxCos[0]), 0.0f), power[0]) * norm[0];
      float a[4];
      // The solid-angle texture covers one quadrant of the face plane, so the absolute values fold
      // the other three onto it.
      inputs.Sample(1, 1, std::fabs(q[0]), std::fabs(q[1]), a);
      const float aw = a[0] * w;
      // The weight is added before the border test on purpose. Both the centre and the strip draws
      // divide by the weight of the whole window, so each yields only its own face's share;
      // counting only the taps that hit would make every share a full average.
      weights += aw;
      const float sx = px + static_cast<float>(i) * t, sy = py + static_cast<float>(j) * t;
      if (sx < 0.0f || sx > 1.0f || sy < 0.0f || sy > 1.0f) continue;
      float c[4];
      inputs.Sample(0, 0, sx, sy, c);
      for (int k = 0; k < 4; ++k) colour[k] += static_cast<double>(aw) * c[k];
    }
  }
  // A window without weight gives black instead of a division by zero.
  for (int k = 0; k < 4; ++k) out[0][k] = weights > 0.0 ? static_cast<float>(colour[k] / weights) : 0.0f;
  return true;
}

// Technique 2: the solid angle of the square of edge "c_texelSize"
// (register 0) centred on the texel.
bool SHSolidAnglePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float size[4];
  EnvmapKernelRegister(inputs, 0, size);
  // The texel's 0..1 coordinate is used directly as a face-plane coordinate, where a whole face
  // spans -1..1. For a 256 face the texture has 128 texels of size 1/128, which equals the 2/256 a
  // face texel covers.
  const float x = in[0][0], y = in[0][1], half = 0.5f * size[0];
  const float w = TexelSolidAngle(x - half, y - half, x + half, y + half);
  out[0][0] = out[0][1] = out[0][2] = out[0][3] = w;
  return true;
}

}  // namespace

// The exponent falls evenly with the mip. With 8 mips, mip 0 gives 2^11 / 4 = 512, mip 2 gives
// 2^8.5 / 4, about 90.5, and mip 7 gives 2^2.25 / 4, about 1.19. A count of 0 is treated as 1.
float SHLobePower(uint32_t mip, uint32_t mipCount) {
  const double m = mipCount > 0 ? static_cast<double>(mipCount) : 1.0;
  return static_cast<float>(std::pow(2.0, 10.0 * (1.0 - static_cast<double>(mip) / m) + 1.0) / 4.0);
}

float SHNormalisationTerm(float power) { return (power + 2.0f) * 0.15915494f; }

// For edge 256 this is about 0.99902, so taps very near the centre share one weight. Edge 0 is
// treated as 1.
float SHMaxCosine(uint32_t edge) {
  return static_cast<float>(1.0 / std::sqrt(1.0 + 0.5 / static_cast<double>(std::max(edge, 1u))));
}

// Builds the strip from the edge's B, T and D vectors: B to T runs along the shared edge, and D
// leads away from the neighbour. Face 0, edge 0 with r = 25/256 gives neighbour 4, a quad from x =
// -1 to about -0.805, and a sample position running from 1 to about 1.098. There only the taps
// that reach back to 1 or less hit the neighbour. A face above 5 is clamped and the edge wraps
// modulo 4.
SHEdgeStrip SHEdgeStripOf(uint32_t face, uint32_t edge, float r) {
  SHEdgeStrip s;
  face = std::min(face, 5u);
  edge &= 3u;
  s.neighbour = kSHNeighbour[face][edge];
  const float(*o)[2] = kSHOrientVectors[kSHOrient[face][edge]];
  const float b[2] = {o[0][0], o[0][1]}, t[2] = {o[1][0], o[1][1]}, d[2] = {o[2][0], o[2][1]};
  auto set = [](float* to, float x, float y) { to[0] = x, to[1] = y; };
  switch (edge) {
    case 0:
      set(s.quadMin, -1.0f, -1.0f), set(s.quadMax, -1.0f + 2.0f * r, 1.0f);
      set(s.baseUV, b[0], b[1]);
      set(s.uvDirections, r * d[0], r * d[1]), set(s.uvDirections + 2, t[0] - b[0], t[1] - b[1]);
      break;
    case 1:
      set(s.quadMin, -1.0f, 1.0f - 2.0f * r), set(s.quadMax, 1.0f, 1.0f);
      set(s.baseUV, t[0], t[1]);
      set(s.uvDirections, b[0] - t[0], b[1] - t[1]), set(s.uvDirections + 2, r * d[0], r * d[1]);
      break;
    // Here and in the bottom case the quad's coordinate starts at the inner side and ends at the
    // shared edge. The base is therefore already shifted by r * D and the direction runs back
    // along -D.
    case 2:
      set(s.quadMin, 1.0f - 2.0f * r, -1.0f), set(s.quadMax, 1.0f, 1.0f);
      set(s.baseUV, t[0] + r * d[0], t[1] + r * d[1]);
      set(s.uvDirections, -r * d[0], -r * d[1]), set(s.uvDirections + 2, b[0] - t[0], b[1] - t[1]);
      break;
    default:
      set(s.quadMin, -1.0f, -1.0f), set(s.quadMax, 1.0f, -1.0f + 2.0f * r);
      set(s.baseUV, b[0] + r * d[0], b[1] + r * d[1]);
      set(s.uvDirections, t[0] - b[0], t[1] - b[1]), set(s.uvDirections + 2, -r * d[0], -r * d[1]);
      break;
  }
  return s;
}

// Loads the effect and draws the solid-angle texture once, for use by every later run. Any early
// return leaves the object idle, with the texture missing or not filled.
SHFilterCore::SHFilterCore(const PipelineDrawTools& tools, const SHFilterConfig& config)
    : tools_(tools), config_(config), tasks_(std::make_unique<SHFaceTasks>()) {
  RegisterSHCubemapKernels();
  effect_ = LoadBuiltinEffect(tools_.effects, kSHCubemapEffectName, kParamNames, kParamCount, params_);
  // An edge below 2 would make the half-size texture zero texels wide.
  if (effect_ == nullptr || tools_.device == nullptr || config_.edge < 2) return;
  EnvmapFilterFrame bracket(tools_);
  const uint32_t half = config_.edge / 2;
  solidAngle_ = tools_.device->CreateTexture(kSHSolidAngleFormat, half, half, 1, kOutputFlags, kSolidAngleName);
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dSurface* surface = solidAngle_ != nullptr ? solidAngle_->GetSurface(0, 0) : nullptr;
  if (surface == nullptr || context == nullptr) {
    if (surface != nullptr) surface->Release();
    return;
  }
  SetFloat(kTexelSize, 1.0f / static_cast<float>(half));
  context->SetRenderTarget(0, surface);
  effect_->SetTechnique(kFillSolidAngle);
  if (effect_->Apply() && tools_.quads != nullptr) tools_.quads->DrawFullScreenTriangle(false, false);
  // The target is unbound before the texture serves as a shader input in ConvolveFaceMip.
  context->SetRenderTarget(0, nullptr);
  surface->Release();
}

// Abort comes first because it waits for the tasks, which may still be using mapped surfaces; only
// then can the pool be destroyed.
SHFilterCore::~SHFilterCore() {
  Abort();
  tasks_.reset();
  if (solidAngle_ != nullptr) solidAngle_->Release();
  ReleaseBuiltinEffect(effect_, params_, kParamCount);
}

void SHFilterCore::SetFloat(Param p, float value) {
  if (params_[p] != nullptr) effect_->SetFloat(params_[p], value);
}

// The count is in floats, not bytes. A parameter the effect lacks is skipped.
void SHFilterCore::SetBytes(Param p, const float* values, uint32_t count) {
  if (params_[p] != nullptr) effect_->SetBytes(params_[p], values, count * sizeof(float));
}

void SHFilterCore::ReleaseInputs() {
  for (o3dTexture*& input : inputs_) {
    if (input != nullptr) input->Release();
    input = nullptr;
  }
}

// Call only while the tasks are idle. Clearing the mappings as well keeps the tasks from holding
// pointers into unlocked surfaces.
void SHFilterCore::Unmap() {
  for (o3dSurface* s : mapped_) {
    s->Unlock();
    s->Release();
  }
  mapped_.clear();
  for (uint32_t f = 0; f < 6; ++f) {
    tasks_->SetInput(f, SHFaceMapping{});
    for (uint32_t m = config_.firstCpuMip; m < config_.mipCount; ++m) tasks_->SetOutput(m, f, SHFaceMapping{});
  }
}

// Restarts cleanly from any state, since Abort drops the previous run first. Null faces are
// allowed, and the caller may release its own references afterwards.
void SHFilterCore::Begin(o3dTexture* const faces[6]) {
  Abort();
  for (uint32_t f = 0; f < 6; ++f) {
    inputs_[f] = faces[f];
    if (inputs_[f] != nullptr) inputs_[f]->AddRef();
  }
  if (tools_.device != nullptr) {
    output_ =
        tools_.device->CreateCubeTexture(kSHOutputFormat, config_.edge, config_.mipCount, kOutputFlags, kOutputName);
  }
  // This reference belongs to the filter until Abort. Result() returns the record from now on,
  // before the cube is filled, so IsFinished tells when its contents are ready.
  result_ = new LightingRecord();
  result_->AddRef();
  result_->SetTextureA(output_, 1);
  result_->SetTextureB(output_, 0);
  // The record holds the cube from here on.
  if (output_ != nullptr) output_->Release();

  // Half-float faces are mapped for the projection, the CPU mips for the
  // evaluation; anything else stays unmapped and is left out.
  auto map = [this](o3dSurface* s, uint32_t mode) -> SHFaceMapping {
    // The lambda takes over the surface reference: it releases it on failure and otherwise leaves
    // it in mapped_ for Unmap.
    if (s == nullptr) return {};
    // Only square surfaces pass, because the mapping carries a single size.
    if (s->Format() != kSHOutputFormat || s->Width() != s->Height()) {
      s->Release();
      return {};
    }
    const o3dLockedRect r = s->Lock(nullptr, mode);
    if (r.bits == nullptr) {
      s->Release();
      return {};
    }
    mapped_.push_back(s);
    return SHFaceMapping{static_cast<uint8_t*>(r.bits), r.pitch, s->Width()};
  };
  for (uint32_t f = 0; f < 6; ++f) {
    tasks_->SetInput(f, map(inputs_[f] != nullptr ? inputs_[f]->GetSurface(0, 0) : nullptr, 0));
    for (uint32_t m = config_.firstCpuMip; m < config_.mipCount; ++m) {
      tasks_->SetOutput(m, f, map(output_ != nullptr ? output_->GetSurface(f, m) : nullptr, 3));
    }
  }
  state_ = kCpuTasks;
  gpuStep_ = 0;
  tasks_->Begin(config_.edge);
}

void SHFilterCore::Step(o3dDeviceContext* context, GpuProgressMask* progress) {
  if (state_ == kCpuTasks) {
    if (tasks_->Running()) return;
    // Reached only when the tasks have stopped; the first GPU face is drawn within this same call.
    Unmap();
    state_ = kGpuMips;
    gpuStep_ = 0;
  }
  if (state_ == kGpuMips && ConvolveFaceMip(context, progress)) Finish();
}

bool SHFilterCore::ConvolveFaceMip(o3dDeviceContext* context, GpuProgressMask* progress) {
  EnvmapFilterFrame bracket(tools_);
  if (context == nullptr) context = o3dDeviceContext::Current();
  const uint32_t mip = gpuStep_ / 6, face = gpuStep_ % 6;
  o3dSurface* target = output_ != nullptr && effect_ != nullptr ? output_->GetSurface(face, mip) : nullptr;
  // The centre and the four strips build up in a temporary surface, and the cube face receives the
  // combined result in one copy.
  o3dSurface* temp = target != nullptr && tools_.device != nullptr
                         ? tools_.device->CreateSurface(kSHOutputFormat, 0, target->Width(), target->Height(),
                                                        kO3dUsageRenderTarget, "")
                         : nullptr;
  if (temp != nullptr && context != nullptr) {
    context->SetRenderTarget(0, temp);
    const float edge = static_cast<float>(config_.edge);
    const float power = SHLobePower(mip, config_.mipCount);
    if (params_[kSampleRadius] != nullptr) {
      effect_->SetInt(params_[kSampleRadius], static_cast<int32_t>(config_.sampleRadius));
    }
    // The texel size is that of the input face, not of the target mip, so the window covers the
    // same area for every mip and only the lobe power changes.
    SetFloat(kTexelSize, 1.0f / edge);
    SetFloat(kMaxCosine, SHMaxCosine(config_.edge));
    SetFloat(kSpecularPower, power);
    SetFloat(kNormalisationTerm, SHNormalisationTerm(power));
    effect_->SetTexture(params_[kInputTexture], inputs_[face]);
    effect_->SetTexture(params_[kSolidAngleTexture], solidAngle_);
    const float centreBase[2] = {0.0f, 0.0f}, centreDirs[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    SetBytes(kBaseUV, centreBase, 2);
    SetBytes(kUvDirections, centreDirs, 4);
    effect_->SetTechnique(kConvolveCentre);
    if (effect_->Apply() && tools_.quads != nullptr) {
      tools_.quads->DrawQuad(oVector4(-1, -1, 0, 0), oVector4(1, 1, 0, 0), oVector4(0, 0, 0, 0), oVector4(1, 1, 0, 0));
    }
    const float r = static_cast<float>(config_.sampleRadius) / edge;
    for (uint32_t j = 0; j < 4; ++j) {
      const SHEdgeStrip strip = SHEdgeStripOf(face, j, r);
      effect_->SetTexture(params_[kInputTexture], inputs_[strip.neighbour]);
      SetBytes(kBaseUV, strip.baseUV, 2);
      SetBytes(kUvDirections, strip.uvDirections, 4);
      effect_->SetTechnique(kConvolveOverlap);
      if (effect_->Apply() && tools_.quads != nullptr) {
        tools_.quads->DrawQuad(oVector4(strip.quadMin[0], strip.quadMin[1], 0, 0),
                               oVector4(strip.quadMax[0], strip.quadMax[1], 0, 0), oVector4(0, 0, 0, 0),
                               oVector4(1, 1, 0, 0));
      }
    }
    // The temporary stops being the render target before it is read as the copy source.
    context->SetRenderTarget(0, nullptr);
    context->CopySurface(temp, nullptr, target, nullptr);
  }
  if (temp != nullptr) temp->Release();
  if (target != nullptr) target->Release();
  // When MarkDone returns false the step does not advance, and the next call draws the same face
  // again. A face whose surfaces could not be made still counts as a step, so the run can end.
  if (progress != nullptr && !progress->MarkDone()) return false;
  ++gpuStep_;
  // With three GPU mips this is true after step 18.
  return gpuStep_ >= 6 * config_.firstCpuMip;
}

// The inputs are no longer needed, while the record and its cube stay until Abort.
void SHFilterCore::Finish() {
  state_ = kFinished;
  ReleaseInputs();
}

// Waiting for idle matters because the tasks write into mapped memory. output_ is only a borrowed
// pointer, so it is cleared along with the record and not released.
void SHFilterCore::Abort() {
  if (state_ == kCpuTasks) {
    state_ = kAbortRequested;
    tasks_->Abort();
    tasks_->WaitIdle();
  }
  // The cube is unmapped before the record can let it go.
  Unmap();
  if (result_ != nullptr) result_->Release();
  result_ = nullptr;
  output_ = nullptr;
  ReleaseInputs();
  state_ = kIdle;
  gpuStep_ = 0;
}

// Delegates with the default configuration, so edge does not change the size of the cube.
SHEnvmapFilter::SHEnvmapFilter(const PipelineDrawTools& tools, uint32_t a, uint32_t edge)
    : SHEnvmapFilter(tools, SHFilterConfig{}) {
  a_ = a;
  edge_ = edge;
}

SHEnvmapFilter::SHEnvmapFilter(const PipelineDrawTools& tools, const SHFilterConfig& config)
    : tools_(tools), core_(tools, config) {}

void SHEnvmapFilter::FilterCube(o3dTexture* cube) {
  if (cube == nullptr || tools_.device == nullptr) return;
  o3dTexture* faces[6] = {};
  {
    EnvmapFilterFrame bracket(tools_);
    o3dDeviceContext* context = o3dDeviceContext::Current();
    for (uint32_t f = 0; f < 6; ++f) {
      faces[f] =
          tools_.device->CreateTexture(cube->Format(), cube->Width(), cube->Width(), cube->Levels(), 0, kInputFaceName);
      if (faces[f] == nullptr || context == nullptr) continue;
      o3dSurface* from = cube->GetSurface(f, 0);
      o3dSurface* to = faces[f]->GetSurface(0, 0);
      context->CopySurface(from, nullptr, to, nullptr);
      if (from != nullptr) from->Release();
      if (to != nullptr) to->Release();
    }
  }
  BeginFaces(faces);
  // Begin has taken its own references, so the ones from creation are dropped here.
  for (o3dTexture* f : faces) {
    if (f != nullptr) f->Release();
  }
}

// The names are the keys under which the kernels are registered, so UnregisterSHCubemapKernels
// must use the same two strings.
void RegisterSHCubemapKernels() {
  sd3d::RegisterPixelKernel("sh_convolve_window", SHConvolvePixel);
  sd3d::RegisterPixelKernel("sh_solid_angle", SHSolidAnglePixel);
}

void UnregisterSHCubemapKernels() {
  sd3d::RegisterPixelKernel("sh_convolve_window", nullptr);
  sd3d::RegisterPixelKernel("sh_solid_angle", nullptr);
}

}  // namespace HighDynamicRange
