/*
 * Computes diffuse irradiance cube faces from an environment cube in two stages, weighting and
 * summing. The constructor draws a table of texel solid angles once; SetSource starts a job,
 * PrepareInputs draws six small faces multiplied by that table, and FilterFace adds up five of
 * them under a cosine for each output face. The weighted faces in inputs_ and the counter
 * prepared_ carry a job between calls, so PrepareInputs must have returned true before FilterFace
 * is used. The kernels at the top do the same passes' arithmetic for the recording device, reading
 * their constants by register number.
 */
#include "engine/postfx/diffuse_irradiance_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/postfx/envmap_filter_frame.h"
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

// The order must match the Param enumeration, which indexes the looked-up handles. Each base, U
// and V triple must also stay together, because SetFrame reaches the second and third by adding 1
// and 2.
const char* const DiffuseIrradianceFilter::kParamNames[kParamCount] = {
    "c_inputTexture",
    "c_solidAngleTexture",
    "c_inputTextureRes",
    "c_inputTexelSize",
    "c_baseUV",
    "c_uvDirections",
    "c_inputMip",
    "c_inputCubeBaseUV",
    "c_inputCubeUDirection",
    "c_inputCubeVDirection",
    "c_outputCubeBaseUV",
    "c_outputCubeUDirection",
    "c_outputCubeVDirection",
};

namespace {

const char* const kSolidAngleTextureName = "DiffuseIrradianceFilter_SolidAngleTexture";
const char* const kInputTextureName = "DiffuseIrradianceFilter_InputTexture";
constexpr uint32_t kFilterFormat = o3dFormat_R16G16B16A16f_In16;
// The largest value below the half-float overflow, for sums that overflow.
constexpr float kLargestHalf = 65519.0f;
// The kernels sum at most this many texels a side (the filters use 16).
constexpr int32_t kLargestInputResolution = 1024;

// Registers arrive as floats, but this one holds an integer's bits, so they are copied, not
// converted. The integer 16 seen as a float is about 2.2e-44, and a cast would turn it into 0.
int32_t IntRegister(const sd3d::KernelInputs& inputs, uint32_t reg) {
  float r[4];
  EnvmapKernelRegister(inputs, reg, r);
  int32_t v;
  std::memcpy(&v, r, 4);
  return v;
}

// The direction base + u uDirection + v vDirection from the three
// registers from `first`.
void FrameDirection(const sd3d::KernelInputs& inputs, uint32_t first, float u, float v, float out[3]) {
  float base[4], ud[4], vd[4];
  EnvmapKernelRegister(inputs, first, base);
  EnvmapKernelRegister(inputs, first + 1, ud);
  EnvmapKernelRegister(inputs, first + 2, vd);
  for (int i = 0; i < 3; ++i) out[i] = base[i] + u * ud[i] + v * vd[i];
}

void Normalise(float d[3]) {
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero vector is left as it is, which avoids a division by zero.
  if (length > 0.0f) {
    for (int i = 0; i < 3; ++i) d[i] /= length;
  }
}

// Technique 0: the solid angle of the square of edge "c_inputTexelSize"
// (register 0) centred on the texel, in every channel.
bool SolidAnglePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float size[4];
  EnvmapKernelRegister(inputs, 0, size);
  const float x = in[0][0], y = in[0][1], half = 0.5f * size[0];
  const float w = TexelSolidAngle(x - half, y - half, x + half, y + half);
  // The weight goes into every channel; WeightPixel reads the first.
  out[0][0] = out[0][1] = out[0][2] = out[0][3] = w;
  return true;
}

// Techniques 1 and 2: the input texel times the solid angle of its quadrant
// texel (view 1), clamped at 0, alpha 0.
bool WeightPixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4], bool cube) {
  const float u = in[0][0], v = in[0][1];
  float w[4], c[4];
  // Solid angles are symmetric about the face centre, so the table stores one quadrant and the
  // coordinates are folded onto it. On a 16-texel face, texels 7 and 8 have u = 0.46875 and
  // 0.53125; both fold to 0.0625, the centre of the first of the table's 8 texels.
  inputs.Sample(1, 1, std::fabs(2.0f * u - 1.0f), std::fabs(2.0f * v - 1.0f), w);
  if (cube) {
    float mip[4], d[3];
    EnvmapKernelRegister(inputs, 0, mip);
    // A cube lookup depends on direction alone, so the vector is not normalised first.
    FrameDirection(inputs, 1, u, v, d);
    inputs.SampleCube(0, 0, d, mip[0], c);
  } else {
    // The stand-in reads a face at its most detailed level.
    inputs.Sample(0, 0, u, v, c);
  }
  for (int i = 0; i < 3; ++i) out[0][i] = std::max(w[0] * c[i], 0.0f);
  out[0][3] = 0.0f;
  return true;
}

// Techniques 3 and 4: the sum over the weighted input face (view 0) of each
// texel times the clamped cosine between the output texel's direction and
// the texel's.
bool FilterPixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float n[3];
  FrameDirection(inputs, 0, in[0][0], in[0][1], n);
  Normalise(n);
  float size[4];
  EnvmapKernelRegister(inputs, 6, size);
  const float t = size[0];
  // Clamping bounds the double loop; zero or a negative count gives a black result.
  const int32_t r = std::clamp(IntRegister(inputs, 7), 0, kLargestInputResolution);
  float sum[3] = {};
  for (int32_t j = 0; j < r; ++j) {
    for (int32_t i = 0; i < r; ++i) {
      // Adding a half aims at texel centres: with t = 1/16 the first sample is at 0.03125 and the
      // last at 0.96875.
      const float u = (static_cast<float>(i) + 0.5f) * t, v = (static_cast<float>(j) + 0.5f) * t;
      float l[3], c[4];
      FrameDirection(inputs, 3, u, v, l);
      Normalise(l);
      const float cosine = std::clamp(n[0] * l[0] + n[1] * l[1] + n[2] * l[2], 0.0f, 1.0f);
      // Texels behind the output direction would add nothing, so their texture read is saved.
      if (cosine == 0.0f) continue;
      inputs.Sample(0, 0, u, v, c);
      for (int k = 0; k < 3; ++k) sum[k] += c[k] * cosine;
    }
  }
  // WeightPixel clamps its output at 0 and the cosine is never negative, so an infinite sum of
  // such inputs is positive and one replacement value is enough.
  for (int k = 0; k < 3; ++k) out[0][k] = std::isinf(sum[k]) ? kLargestHalf : sum[k];
  out[0][3] = 0.0f;
  return true;
}

}  // namespace

DiffuseIrradianceFilter::DiffuseIrradianceFilter(uint32_t inputResolution, const PipelineDrawTools& tools)
    : tools_(tools), resolution_(inputResolution) {
  RegisterDiffuseIrradianceKernels();
  effect_ = LoadBuiltinEffect(tools_.effects, kDiffuseIrradianceEffectName, kParamNames, kParamCount, params_);
  // Below 2 the halved edge would be 0, which is no valid texture size. After this return
  // solidAngle_ stays null.
  if (effect_ == nullptr || tools_.device == nullptr || resolution_ < 2) return;
  const uint32_t edge = resolution_ / 2;
  solidAngle_ = tools_.device->CreateTexture(kFilterFormat, edge, edge, 1, kTextureFlags, kSolidAngleTextureName);
  if (solidAngle_ == nullptr) return;
  solidAngleCharge_.Set(o3dSurfaceSize(kFilterFormat, edge, edge));
  // Must be set before the pass below, which derives each texel's square from it.
  effect_->SetFloat(params_[kInputTexelSize], 1.0f / static_cast<float>(resolution_));
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dSurface* surface = solidAngle_->GetSurface(0, 0);
  if (context != nullptr && surface != nullptr) {
    context->SetRenderTarget(0, surface);
    Pass(kFillSolidAngleTexture);
    // Unbound because the table is read as an input by the weighting passes, and Direct3D does not
    // let a texture be a target and an input at once.
    context->SetRenderTarget(0, nullptr);
  }
  if (surface != nullptr) surface->Release();
}

DiffuseIrradianceFilter::~DiffuseIrradianceFilter() {
  ReleaseInputs();
  if (solidAngle_ != nullptr) solidAngle_->Release();
  ReleaseBuiltinEffect(effect_, params_, kParamCount);
  solidAngleCharge_.Set(0);
}

void DiffuseIrradianceFilter::SetSource(o3dTexture* cube, uint32_t mip) {
  // The new reference is taken before the old one is dropped, so that passing the cube already
  // held cannot destroy it in between.
  if (cube != nullptr) cube->AddRef();
  if (source_ != nullptr) source_->Release();
  source_ = cube;
  sourceMip_ = mip;
  // Restarts the count but keeps the old faces in inputs_. With a null cube, PrepareInputs weights
  // those faces instead of sampling a cube.
  prepared_ = 0;
}

void DiffuseIrradianceFilter::SetFrame(Param base, const CubeFaceFrame& frame) {
  effect_->SetBytes(params_[base], frame.base, sizeof(frame.base));
  effect_->SetBytes(params_[base + 1], frame.u, sizeof(frame.u));
  effect_->SetBytes(params_[base + 2], frame.v, sizeof(frame.v));
}

void DiffuseIrradianceFilter::Pass(int32_t technique) {
  effect_->SetTechnique(technique);
  // If the effect cannot be applied nothing is drawn, and the target keeps its contents.
  if (effect_->Apply() && tools_.quads != nullptr) tools_.quads->DrawFullScreenTriangle(false, false);
}

// Can be resumed: prepared_ goes up after a face is stored, so if creating face 3 fails, faces 0
// to 2 stay and the next call starts at 3. The source is held until all six are done. Once they
// are, a further call skips the loop and returns true.
bool DiffuseIrradianceFilter::PrepareInputs() {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (effect_ == nullptr || tools_.device == nullptr || context == nullptr) return false;
  if (source_ != nullptr) effect_->SetTexture(params_[kInputTexture], source_);
  while (prepared_ < 6) {
    const uint32_t face = prepared_;
    o3dTexture* made =
        tools_.device->CreateTexture(kFilterFormat, resolution_, resolution_, 1, kTextureFlags, kInputTextureName);
    if (made == nullptr) return false;
    o3dSurface* surface = made->GetSurface(0, 0);
    context->SetRenderTarget(0, surface);
    effect_->SetTexture(params_[kSolidAngleTexture], solidAngle_);
    effect_->SetFloat(params_[kInputMip], static_cast<float>(sourceMip_));
    if (source_ != nullptr) {
      SetFrame(kInputCubeBaseUV, CubeFace(face));
      Pass(kMultiplyBySolidAngleCube);
    } else {
      // Here the existing face is the input of its own replacement, which is why a new texture is
      // made first and the old one is released after the pass.
      effect_->SetTexture(params_[kInputTexture], inputs_[face]);
      Pass(kMultiplyBySolidAngle2D);
    }
    context->SetRenderTarget(0, nullptr);
    if (surface != nullptr) surface->Release();
    if (inputs_[face] != nullptr) inputs_[face]->Release();
    inputs_[face] = made;
    ++prepared_;
  }
  if (source_ != nullptr) source_->Release();
  source_ = nullptr;
  return true;
}

// Draws five passes into one target, each adding one input face's share. A target that is null or
// a face number of 6 or more is ignored.
void DiffuseIrradianceFilter::FilterFace(o3dSurface* target, uint32_t face) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (effect_ == nullptr || context == nullptr || target == nullptr || face >= 6) return;
  context->SetRenderTarget(0, target);
  SetFrame(kOutputCubeBaseUV, CubeFace(face));
  effect_->SetFloat(params_[kInputTexelSize], 1.0f / static_cast<float>(resolution_));
  effect_->SetInt(params_[kInputTextureRes], static_cast<int32_t>(resolution_));
  bool first = true;
  for (uint32_t i = 0; i < 6; ++i) {
    if (i == OppositeCubeFace(face)) continue;
    effect_->SetTexture(params_[kInputTexture], inputs_[i]);
    SetFrame(kInputCubeBaseUV, CubeFace(i));
    // The first pass overwrites, so the target needs no clearing, and the other four add to it.
    // The flag is needed because the first face drawn is not always face 0: when face 0 is the
    // opposite one, the loop starts drawing at 1.
    Pass(first ? kFilterFaceOpaque : kFilterFaceAdditive);
    first = false;
  }
  context->SetRenderTarget(0, nullptr);
}

// Ends a job at any stage, dropping the source and whatever faces exist. Pointers are set to null,
// so the destructor may call this again after the owner did. The solid-angle table is kept, so the
// next SetSource can start without redrawing it.
void DiffuseIrradianceFilter::ReleaseInputs() {
  if (source_ != nullptr) source_->Release();
  source_ = nullptr;
  for (o3dTexture*& input : inputs_) {
    if (input != nullptr) input->Release();
    input = nullptr;
  }
  prepared_ = 0;
}

// One function serves both weighting kernels; the wrappers fix its last argument, which chooses
// between a flat face and a cube lookup and so also decides whether registers 0 to 3 are read.
void RegisterDiffuseIrradianceKernels() {
  sd3d::RegisterPixelKernel("irradiance_solid_angle", SolidAnglePixel);
  sd3d::RegisterPixelKernel("irradiance_weight_face",
                            [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                              return WeightPixel(inputs, in, out, false);
                            });
  sd3d::RegisterPixelKernel("irradiance_weight_cube",
                            [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                              return WeightPixel(inputs, in, out, true);
                            });
  sd3d::RegisterPixelKernel("irradiance_filter_face", FilterPixel);
}

// The names must stay equal to those registered above; a kernel missing from this list would
// remain registered.
void UnregisterDiffuseIrradianceKernels() {
  for (const char* name :
       {"irradiance_solid_angle", "irradiance_weight_face", "irradiance_weight_cube", "irradiance_filter_face"}) {
    sd3d::RegisterPixelKernel(name, nullptr);
  }
}

}  // namespace HighDynamicRange
