/*
 * Prefilters an environment cube into a LightingRecord: a specular cube whose mips grow blurrier,
 * and a small diffuse cube. FilterCube or BeginFaces takes the inputs and starts a new result;
 * repeated calls of Step then make the targets, copy the inputs, filter the specular mips and fill
 * the diffuse faces, a piece at a time. state_ and subStep_ hold the position between calls, and a
 * piece not reported complete is done again at the next Step. ImportancePixel does the specular
 * filtering with the parameters that FilterFaceMip sets.
 */
#include "engine/postfx/importance_envmap_filter.h"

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

// The order must agree with the indices used on params_ in FilterFaceMip, which start with
// kInputTexture.
const char* const ImportanceEnvmapFilter::kParamNames[kParamCount] = {
    "c_inputTexture", "c_outputCubeBaseUV", "c_outputCubeUDirection", "c_outputCubeVDirection", "c_normalisationFactor",
    "c_specularExp",  "c_selMipP1",
};

namespace {

constexpr uint32_t kImportanceFormat = o3dFormat_R16G16B16A16f_In16;
constexpr uint32_t kImportanceSamples = 32;
// Rounding to the nearest half float turns 65519 into 65504, the largest finite one, while 65520
// would already become infinity.
constexpr float kImportanceLargestHalf = 65519.0f;

// Rounds down: 256 and 300 both give 8. 0 and 1 both give 0.
uint32_t FloorLog2(uint32_t v) {
  uint32_t n = 0;
  while (v > 1) v >>= 1, ++n;
  return n;
}

void ImportanceNormalise(float d[3]) {
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero vector is left as it is, which avoids a division by zero.
  if (length > 0.0f) {
    for (int i = 0; i < 3; ++i) d[i] /= length;
  }
}

void ImportanceCross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// "FilterImportanceSampled": registers 0-2 the output face frame, 3 the
// exponent, 4 the normalisation factor, 5 the mip bias; view 0 the mipped
// cube.
bool ImportancePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float base[4], ud[4], vd[4], e[4], norm[4], bias[4];
  EnvmapKernelRegister(inputs, 0, base);
  EnvmapKernelRegister(inputs, 1, ud);
  EnvmapKernelRegister(inputs, 2, vd);
  EnvmapKernelRegister(inputs, 3, e);
  EnvmapKernelRegister(inputs, 4, norm);
  EnvmapKernelRegister(inputs, 5, bias);
  const float u = in[0][0], v = in[0][1];
  // `base` is the direction at (0, 0) of the output face, and u and v move it along the face's two
  // axes.
  float n[3] = {base[0] + u * ud[0] + v * vd[0], base[1] + u * ud[1] + v * vd[1], base[2] + u * ud[2] + v * vd[2]};
  ImportanceNormalise(n);
  // The auxiliary axis is -Y unless N is within 0.9999 of the X axis, then
  // -X; an axis that N lies along (the centres of the X and Y faces) would
  // give no tangents and every sample along N, so the other one is taken.
  bool alongY = std::fabs(n[0]) < 0.9999f;
  // For N = (0, 1, 0) the first test picks Y, and this one finds N along it and turns to X. For N
  // = (1, 0, 0) the two tests go from X to Y.
  if (std::fabs(alongY ? n[1] : n[0]) > 0.9999f) alongY = !alongY;
  const float aux[3] = {alongY ? 0.0f : -1.0f, alongY ? -1.0f : 0.0f, 0.0f};
  float t[3], b[3];
  ImportanceCross(aux, n, t);
  // The auxiliary axis is seldom perpendicular to N, so the cross product is usually shorter than
  // 1.
  ImportanceNormalise(t);
  ImportanceCross(n, t, b);
  ImportanceNormalise(b);
  float sum[3] = {};
  for (uint32_t k = 0; k < kImportanceSamples; ++k) {
    float x, y;
    ImportanceSamplePair(k, &x, &y);
    // Draws the angle from a cosine lobe: the larger the exponent, the closer cosT stays to 1. For
    // x = 0.5 an exponent of 1 gives 0.707 and one of 409.6 gives 0.998.
    const float cosT = std::pow(x, 1.0f / (e[0] + 1.0f));
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float a = 6.284f * y;
    float l[3];
    for (int i = 0; i < 3; ++i) l[i] = t[i] * sinT * std::cos(a) + b[i] * sinT * std::sin(a) + n[i] * cosT;
    const float cosine = std::clamp(l[0] * n[0] + l[1] * n[1] + l[2] * n[2], 0.0f, 1.0f);
    const float density = norm[0] * std::pow(cosine, e[0]);
    // Where samples lie densely each stands for a small area and reads a sharp mip; sparse ones
    // read a blurred mip. With a bias of 5.5 and a density of 81.7, log2 is 6.35 and the mip is
    // 5.5 - 3.18 = 2.32. The lower limit of 0 is the full-size level.
    const float mip = std::max(bias[0] - 0.5f * std::log2(density), 0.0f);
    float c[4];
    inputs.SampleCube(0, 0, l, mip, c);
    // Negative texels count as 0, so they can't darken the mean.
    for (int i = 0; i < 3; ++i) sum[i] += std::max(c[i], 0.0f);
  }
  for (int i = 0; i < 3; ++i) {
    const float mean = sum[i] / static_cast<float>(kImportanceSamples);
    // One infinite sample makes the whole mean infinite; the target gets a finite value in its
    // place.
    out[0][i] = std::isinf(mean) ? kImportanceLargestHalf : mean;
  }
  out[0][3] = 0.0f;
  return true;
}

}  // namespace

// The lobe widens with the level. Of 5 filtered mips, level 0 has the exponent 2^11 = 2048 and a
// specularExp of 409.6, and level 4 has 2^3 = 8 and 1.6. A count of 0 is taken as 1 to avoid
// dividing by zero.
ImportanceLobe ImportanceLobeOf(uint32_t level, uint32_t filteredMips) {
  ImportanceLobe lobe;
  const double m = filteredMips > 0 ? static_cast<double>(filteredMips) : 1.0;
  lobe.exponent = std::pow(2.0, (1.0 - static_cast<double>(level) / m) * 10.0 + 1.0);
  lobe.specularExp = static_cast<float>(0.2 * lobe.exponent);
  lobe.normalisationFactor = static_cast<float>((lobe.exponent + 6.0) * 0.039788734);
  return lobe;
}

// An edge of 256 gives 0.5 * log2(2048) = 5.5, and each halving of the edge takes off 1. Small
// edges go negative, which ImportancePixel limits after subtracting the density term.
float ImportanceSelMip(uint32_t edge) {
  const double w = static_cast<double>(edge);
  return static_cast<float>(0.5 * std::log2(w * w / 32.0));
}

// `k` runs from 0 to 31, and x from 1/32 to 1, never 0, which keeps cosT above 0 and the log of
// the density finite. For k = 5 the bits of 6 are 110, mirrored to 0.011 in binary, so y = 0.25 +
// 0.125 = 0.375.
void ImportanceSamplePair(uint32_t k, float* x, float* y) {
  *x = static_cast<float>(k + 1) / static_cast<float>(kImportanceSamples);
  // Bits of k + 1 mirrored about the binary point.
  uint32_t bits = k + 1;
  float inverse = 0.0f, place = 0.5f;
  while (bits != 0) {
    if ((bits & 1u) != 0) inverse += place;
    bits >>= 1;
    place *= 0.5f;
  }
  *y = inverse;
}

ImportanceEnvmapFilter::ImportanceEnvmapFilter(const PipelineDrawTools& tools, uint32_t edge, uint32_t filteredMips,
                                               EnvmapTextureLookup lookup)
    : tools_(tools), filteredMips_(filteredMips) {
  // The specular cube has filteredMips + 1 levels, so its edge must be at least 2^filteredMips: 5
  // filtered mips need 32, whose levels run from 32 to 1. The test against 31 keeps the shift
  // within 32 bits.
  edge_ = std::max(edge, filteredMips < 31 ? 1u << filteredMips : 0u);
  RegisterImportanceEnvmapKernels();
  {
    EnvmapFilterFrame bracket(tools_);
    // The lighting table lives as long as the filter; the filter never
    // binds it.
    if (lookup != nullptr) lut_ = lookup(kLutResourceName);
    diffuse_ = std::make_unique<DiffuseIrradianceFilter>(kIrradianceEdge, tools_);
  }
  effect_ = LoadBuiltinEffect(tools_.effects, kImportanceEnvmapEffectName, kParamNames, kParamCount, params_);
}

// Reset comes first because it still calls diffuse_ to release its inputs.
ImportanceEnvmapFilter::~ImportanceEnvmapFilter() {
  Reset();
  diffuse_.reset();
  ReleaseBuiltinEffect(effect_, params_, kParamCount);
  if (lut_ != nullptr) lut_->Release();
}

// Counts the inputs and the mipped cube; the textures of the result are not in the sum.
uint64_t ImportanceEnvmapFilter::ChargedBytes() const {
  uint64_t total = cubeCharge_.Amount() + mippedCharge_.Amount();
  for (const MemoryCharge& c : faceCharges_) total += c.Amount();
  return total;
}

// Handles both input forms, whichever was in use. Pointers and charges are cleared along with the
// references, so a second call does nothing more.
void ImportanceEnvmapFilter::ReleaseInputs() {
  for (uint32_t i = 0; i < 6; ++i) {
    if (faces_[i] != nullptr) faces_[i]->Release();
    faces_[i] = nullptr;
    faceCharges_[i].Set(0);
  }
  if (cube_ != nullptr) cube_->Release();
  cube_ = nullptr;
  cubeCharge_.Set(0);
}

// Drops the filter's reference to the previous record and restarts the steps, also in the middle
// of a run. The mipped cube is kept for the new run.
void ImportanceEnvmapFilter::NewResult() {
  if (result_ != nullptr) result_->Release();
  result_ = new LightingRecord();
  result_->AddRef();
  subStep_ = 0;
  state_ = kTargets;
}

// The old inputs are released before `cube` is counted, so the caller's own reference must hold it
// through the call.
void ImportanceEnvmapFilter::FilterCube(o3dTexture* cube) {
  cubeForm_ = true;
  ReleaseInputs();
  if (cube != nullptr) {
    cube->AddRef();
    cubeCharge_.Set(TextureChainBytes(cube));
  }
  cube_ = cube;
  NewResult();
}

void ImportanceEnvmapFilter::BeginFaces(o3dTexture* const faces[6]) {
  cubeForm_ = false;
  ReleaseInputs();
  for (uint32_t i = 0; i < 6; ++i) {
    faces_[i] = faces[i];
    // A null face is allowed; CopyInputs then skips it.
    if (faces_[i] == nullptr) continue;
    faces_[i]->AddRef();
    faceCharges_[i].Set(TextureChainBytes(faces_[i]));
  }
  NewResult();
}

// Each target is made only if it is missing, so after a failure the next Step keeps what exists
// and tries the rest.
bool ImportanceEnvmapFilter::MakeTargets() {
  if (tools_.device == nullptr || result_ == nullptr) return false;
  auto make = [&](uint32_t edge, uint32_t mips, uint16_t flags, const char* name) -> o3dTexture* {
    o3dTexture* t = tools_.device->CreateCubeTexture(kImportanceFormat, edge, mips, flags, name);
    // A cube with another number of levels is refused, since the later steps address levels by
    // number.
    if (t != nullptr && t->Levels() == mips) return t;
    if (t != nullptr) t->Release();
    return nullptr;
  };
  if (mipped_ == nullptr) {
    // An edge of 256 gets 8 levels, from 256 down to 2, without the 1 x 1 level; an edge of 1
    // still gets one.
    mipped_ = make(edge_, std::max(FloorLog2(edge_), 1u), kMippedFlags, kMippedCubeName);
    if (mipped_ == nullptr) return false;
    mippedCharge_.Set(TextureChainBytes(mipped_));
  }
  if (result_->textureB == nullptr) {
    o3dTexture* specular = make(edge_, filteredMips_ + 1, kOutputFlags, kSpecularName);
    if (specular == nullptr) return false;
    result_->SetTextureB(specular, 1);
    // Drops the reference from creation; from here on the record holds the texture.
    specular->Release();
  }
  if (result_->textureA == nullptr) {
    o3dTexture* diffuse = make(kIrradianceEdge, 1, kOutputFlags, kDiffuseName);
    if (diffuse == nullptr) return false;
    result_->SetTextureA(diffuse, 1);
    diffuse->Release();
  }
  return true;
}

// Copies each input face into level 0 of both cubes. In the specular cube that level stays
// unfiltered, which is why FilterFaceMip writes to level + 1.
void ImportanceEnvmapFilter::CopyInputs(o3dDeviceContext* context) {
  o3dTexture* specular = static_cast<o3dTexture*>(result_->textureB);
  for (uint32_t face = 0; face < 6 && context != nullptr; ++face) {
    o3dSurface* from = cubeForm_ ? (cube_ != nullptr ? cube_->GetSurface(face, 0) : nullptr)
                                 : (faces_[face] != nullptr ? faces_[face]->GetSurface(0, 0) : nullptr);
    if (from == nullptr) continue;
    for (o3dTexture* into : {mipped_, specular}) {
      o3dSurface* to = into->GetSurface(face, 0);
      context->CopySurface(from, nullptr, to, nullptr);
      if (to != nullptr) to->Release();
    }
    from->Release();
  }
  // Must follow the copies, as the lower levels are computed from level 0.
  if (context != nullptr) context->GenerateMips(mipped_);
}

// `level` counts filtered mips from 0: with 5 of them the cube has 6 levels, and levels 0 to 4
// write mips 1 to 5. Source and target are separate textures, so the pass doesn't read what it is
// writing.
void ImportanceEnvmapFilter::FilterFaceMip(uint32_t face, uint32_t level) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dTexture* specular = result_ != nullptr ? static_cast<o3dTexture*>(result_->textureB) : nullptr;
  if (effect_ == nullptr || context == nullptr || specular == nullptr || mipped_ == nullptr || face >= 6 ||
      level + 1 >= specular->Levels()) {
    return;
  }
  o3dSurface* target = specular->GetSurface(face, level + 1);
  if (target == nullptr) return;
  const ImportanceLobe lobe = ImportanceLobeOf(level, filteredMips_);
  effect_->SetTexture(params_[kInputTexture], mipped_);
  const CubeFaceFrame& frame = CubeFace(face);
  effect_->SetBytes(params_[kOutputCubeBaseUV], frame.base, sizeof(frame.base));
  effect_->SetBytes(params_[kOutputCubeUDirection], frame.u, sizeof(frame.u));
  effect_->SetBytes(params_[kOutputCubeVDirection], frame.v, sizeof(frame.v));
  effect_->SetFloat(params_[kNormalisationFactor], lobe.normalisationFactor);
  effect_->SetFloat(params_[kSpecularExp], lobe.specularExp);
  // The bias follows the cube being sampled, not the size of the mip being written.
  effect_->SetFloat(params_[kSelMipP1], ImportanceSelMip(mipped_->Width()));
  effect_->SetTechnique(0);
  context->SetRenderTarget(0, target);
  if (effect_->Apply() && tools_.quads != nullptr) tools_.quads->DrawFullScreenTriangle(false, false);
  context->SetRenderTarget(0, nullptr);
  target->Release();
}

// Does one piece of work a call. If nothing has to be repeated a run takes 15 calls: one for
// targets and copies, seven for the specular mips, one for the diffuse inputs and six for the
// diffuse faces.
void ImportanceEnvmapFilter::Step(o3dDeviceContext* context, GpuProgressMask* progress) {
  EnvmapFilterFrame bracket(tools_);
  if (context == nullptr) context = o3dDeviceContext::Current();
  // Without a progress mask a piece counts as complete once issued. When MarkDone returns false
  // the position stays, and the same piece is issued again.
  auto completes = [progress] { return progress == nullptr || progress->MarkDone(); };
  if (state_ == kTargets) {
    // A failure leaves the state at kTargets for another try; success goes on to the copies in
    // this same call.
    if (!MakeTargets()) return;
    subStep_ = 0;
    state_ = kCopies;
  }
  switch (state_) {
    case kCopies:
      CopyInputs(context);
      if (completes()) state_ = kFilteredMips;
      return;
    case kFilteredMips:
      if (subStep_ < 6) {
        FilterFaceMip(subStep_, 0);
      } else {
        // The smaller mips share one sub-step because they're cheap together: for an edge of 256
        // and 5 filtered mips, six faces of 64, 32, 16 and 8 make 32640 pixels, about two faces of
        // mip 1.
        for (uint32_t level = 1; level < filteredMips_; ++level) {
          for (uint32_t face = 0; face < 6; ++face) FilterFaceMip(face, level);
        }
      }
      if (!completes()) return;
      if (++subStep_ > 6) state_ = kDiffuseSource;
      return;
    case kDiffuseSource:
    case kDiffuseInputs:
      // The source is set only once; later tries enter at kDiffuseInputs and go straight to
      // PrepareInputs.
      if (state_ == kDiffuseSource) {
        diffuse_->SetSource(mipped_, 0);
        subStep_ = 0;
        state_ = kDiffuseInputs;
      }
      // Inputs the device cannot make yet are made at the next Step.
      if (!diffuse_->PrepareInputs()) return;
      if (completes()) state_ = kDiffuseFaces;
      return;
    case kDiffuseFaces: {
      o3dTexture* irradiance = static_cast<o3dTexture*>(result_->textureA);
      o3dSurface* target = irradiance->GetSurface(subStep_, 0);
      diffuse_->FilterFace(target, subStep_);
      if (target != nullptr) target->Release();
      if (!completes()) return;
      if (++subStep_ == 6) {
        state_ = kDone;
        // Only the diffuse filter's inputs go here. The cube or faces stay referenced until the
        // next run or Reset.
        diffuse_->ReleaseInputs();
      }
      return;
    }
    default:
      return;
  }
}

// Gives up the mipped cube and the filter's reference to the result as well as the inputs. In
// kIdle a Step filters nothing until FilterCube or BeginFaces starts a run.
void ImportanceEnvmapFilter::Reset() {
  ReleaseInputs();
  if (mipped_ != nullptr) mipped_->Release();
  mipped_ = nullptr;
  mippedCharge_.Set(0);
  if (diffuse_ != nullptr) diffuse_->ReleaseInputs();
  if (result_ != nullptr) result_->Release();
  result_ = nullptr;
  state_ = kIdle;
  subStep_ = 0;
}

void RegisterImportanceEnvmapKernels() { sd3d::RegisterPixelKernel("importance_filter_face", ImportancePixel); }
void UnregisterImportanceEnvmapKernels() { sd3d::RegisterPixelKernel("importance_filter_face", nullptr); }

}  // namespace HighDynamicRange
