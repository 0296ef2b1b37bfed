/*
 * Computes screen-space ambient occlusion for a frame and either composites it over the colour
 * input or merges it into the output's alpha. SSGIEffectParams holds the effect, its parameters
 * and two shuffled pattern textures; SSAOEffectNode owns the render targets and runs the passes;
 * SSAOGlobalsBinder hands the finished term to other shaders through global parameters. A frame
 * goes from depth reduction to the estimate, then blur, dilation, blending with the previous
 * frame, and output. Two target sets alternate between frames, and each occlusion pass writes to a
 * spare target that is then swapped into the current set. SetCamera has to run once per rendered
 * frame, because it also decides which camera counts as the previous one.
 */
#include "engine/postfx/ssao_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr uint32_t kInputs = 5;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr uint32_t kBlendOpMin = 3;

// Each row holds two xy offsets, the second about twice as far out along the same direction as the
// first. The sixteen floats are sent to the effect as one contiguous block.
const float kRegularOffsets[4][4] = {
    {-0.35f, -0.35f, -0.71f, -0.71f},
    {-0.35f, 0.35f, -0.71f, 0.71f},
    {0.0f, -0.5f, 0.0f, -1.0f},
    {-0.5f, 0.0f, -1.0f, 0.0f},
};
const float kScatteredOffsets[4][4] = {
    {-0.678866f, 0.438866f, -0.152198f, 0.823672f},
    {-0.08171f, 0.436644f, 0.168772f, 0.918848f},
    {0.642283f, 0.745848f, 0.983015f, 0.094066f},
    {-0.53021f, 0.792866f, 0.660724f, 0.172103f},
};

// Every cell exchanged with one at a random row and column.
template <typename Cell>
void Shuffle(Cell (&grid)[ssao::kPatternSize][ssao::kPatternSize], int32_t (*randomInt)(int32_t)) {
  // Cells are only swapped, so the grid keeps exactly the values it started with, in another
  // order. The clamps below keep both indices inside the grid whatever the callback returns.
  const int32_t last = static_cast<int32_t>(ssao::kPatternSize) - 1;
  for (uint32_t i = 0; i < ssao::kPatternSize; ++i) {
    for (uint32_t j = 0; j < ssao::kPatternSize; ++j) {
      const int32_t row = std::clamp(randomInt(last), 0, last);
      const int32_t column = std::clamp(randomInt(last), 0, last);
      std::swap(grid[i][j], grid[row][column]);
    }
  }
}

// Scales to a signed normalised byte: 1 gives 127, -1 gives -127 and 0.5 gives 64 (63.5 rounded
// away from zero). -128 is never produced.
int8_t Snorm(float v) { return static_cast<int8_t>(std::lround(127.0f * std::clamp(v, -1.0f, 1.0f))); }

// Views the matrix as sixteen consecutive floats without copying, so the pointer is valid only as
// long as the matrix; a temporary such as Inverse() lasts until the end of the call it is passed
// to.
const float* Floats(const oMatrix44& m) { return reinterpret_cast<const float*>(&m); }

ShaderGlobals* GlobalsOf(oFragmentRenderManager* manager) {
  return manager != nullptr ? manager->shaderGlobals : nullptr;
}

}  // namespace

namespace ssao {

// Equal weights over the frames held in the history, summing to one (0.9999 for three). An empty
// history gives all zeros, and four or more frames give a quarter each.
std::array<float, 4> ValidFramesMask(uint32_t historyCount) {
  switch (historyCount) {
    case 0:
      return {0.0f, 0.0f, 0.0f, 0.0f};
    case 1:
      return {1.0f, 0.0f, 0.0f, 0.0f};
    case 2:
      return {0.5f, 0.5f, 0.0f, 0.0f};
    case 3:
      return {0.3333f, 0.3333f, 0.3333f, 0.0f};
    default:
      return {0.25f, 0.25f, 0.25f, 0.25f};
  }
}

// Solves scale * z + offset for 1 at `start` and 0 at `end`. With start 10 and end 20 this gives
// -0.1 and 2, so a distance of 15 yields 0.5. The two distances must differ, since their
// difference is the divisor.
std::array<float, 2> DistanceFadeScaleOffset(float start, float end) {
  const float range = end - start;
  return {-1.0f / range, 1.0f + start / range};
}

const float (&AoOffsets(bool regularSamples))[4][4] { return regularSamples ? kRegularOffsets : kScatteredOffsets; }

// Turns two softness values into Gaussian widths and tabulates the weights. A softness of 0 gives
// a width of about 0.00001, 0.5 gives about 1 and 1 gives about 99999; the lower bound on the
// divisor keeps a softness of 1 finite.
BilateralWeights BilateralBlurWeights(float xySoftness, float depthSoftness) {
  const float sxy = 1.0f / std::max(1.0f - xySoftness, 0.00001f) - 0.99999f;
  const float sd = 1.0f / std::max(1.0f - depthSoftness, 0.00001f) - 0.99999f;
  // Weight at k texels from the centre. For a width of 1, g(1) is 6.283 * exp(-0.25), about 4.89.
  auto g = [&](float k) { return (kTwoPi / sxy) * std::exp(-k * k / (4.0f * sxy * sxy)); };
  BilateralWeights w{};
  // Stored from the farthest tap inwards: 3, 2, then 1 texel away. The last entry is the centre
  // weight, g(0) multiplied by the peak of the depth Gaussian.
  w.distance[0] = g(3.0f);
  w.distance[1] = g(2.0f);
  w.distance[2] = g(1.0f);
  w.distance[3] = (kTwoPi / sd) * (kTwoPi / sxy);
  // The depth Gaussian cannot be tabulated because it depends on each sample's depth, so its peak
  // and its exponent factor are passed on instead.
  w.data[0] = kTwoPi / sd;
  w.data[1] = -1.0f / (4.0f * sd * sd);
  w.extra[0] = g(4.0f);
  w.extra[1] = g(5.0f);
  return w;
}

// Spreads the angles evenly over the full circle, one per cell, and then shuffles them. Since no
// angle is repeated, the pattern covers all directions uniformly however the shuffle turns out.
PatternTexels JitterTexels(int32_t (*randomInt)(int32_t)) {
  float angles[kPatternSize][kPatternSize][2];
  for (uint32_t k = 0; k < kPatternSize * kPatternSize; ++k) {
    const float a = kTwoPi * static_cast<float>(k) / static_cast<float>(kPatternSize * kPatternSize);
    angles[k / kPatternSize][k % kPatternSize][0] = std::cos(a);
    angles[k / kPatternSize][k % kPatternSize][1] = std::sin(a);
  }
  struct Pair {
    float cs[2];
  };
  Pair grid[kPatternSize][kPatternSize];
  for (uint32_t i = 0; i < kPatternSize; ++i) {
    for (uint32_t j = 0; j < kPatternSize; ++j) grid[i][j] = {{angles[i][j][0], angles[i][j][1]}};
  }
  Shuffle(grid, randomInt);
  PatternTexels out{};
  for (uint32_t i = 0; i < kPatternSize; ++i) {
    for (uint32_t j = 0; j < kPatternSize; ++j) {
      const float c = grid[i][j].cs[0], s = grid[i][j].cs[1];
      // A 2 x 2 rotation matrix, (cos, sin) followed by (-sin, cos). The angle 0 is stored as
      // (127, 0, 0, 127).
      out[i * kPatternSize + j] = {Snorm(c), Snorm(s), Snorm(-s), Snorm(c)};
    }
  }
  return out;
}

// Gives each texel a single channel at full value with the others at zero, so a dot product with
// it picks one of four values. Before the shuffle, each run of 256 consecutive cells shares a
// channel.
PatternTexels SelectTexels(int32_t (*randomInt)(int32_t)) {
  uint8_t grid[kPatternSize][kPatternSize];
  for (uint32_t i = 0; i < kPatternSize; ++i) {
    for (uint32_t j = 0; j < kPatternSize; ++j) grid[i][j] = static_cast<uint8_t>((i * kPatternSize + j) / 256);
  }
  Shuffle(grid, randomInt);
  PatternTexels out{};
  for (uint32_t i = 0; i < kPatternSize; ++i) {
    // The mask keeps the channel index within the texel's four bytes.
    for (uint32_t j = 0; j < kPatternSize; ++j) out[i * kPatternSize + j][grid[i][j] & 3] = 127;
  }
  return out;
}

// A box standing on y = 0, with x and z from -1 to 1 and y from 0 to 1. The bits of a vertex index
// choose its corner: bit 0 is x, bit 1 is z and bit 2 is y, so vertex 5 is (1, 1, -1). The indices
// rely on this order.
const float kUnitBoxVertices[8][3] = {
    {-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1},
};
// Two triangles per face, six indices each, in the order bottom, -x, +z, +x, -z, top. All are
// wound alike: the cross product of a triangle's first two edges from its first vertex points out
// of the box.
const uint16_t kUnitBoxIndices[36] = {0, 1, 2, 2, 1, 3, 0, 2, 4, 4, 2, 6, 2, 3, 6, 6, 3, 7,
                                      3, 1, 7, 7, 1, 5, 0, 4, 1, 1, 4, 5, 4, 6, 5, 5, 6, 7};

}  // namespace ssao

SSGIEffectParams::SSGIEffectParams(oFragmentRenderManager* manager)
    : SSGIEffectParams(DrawToolsOf(manager).device, DrawToolsOf(manager).effects, DrawToolsOf(manager).quads,
                       GlobalsOf(manager) != nullptr ? GlobalsOf(manager)->blackTexture : nullptr) {}

SSGIEffectParams::SSGIEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads,
                                   o3dTexture* defaultTexture)
    : device_(device), effects_(effects), quads_(quads), defaultTexture_(defaultTexture) {
  effect_ =
      LoadBuiltinEffect(effects, kEffectName, kParamNames, kParams, params_, kTechniqueNames, kTechniques, techniques_);
  // Without a device both pattern pointers stay as they are and only the effect has been loaded;
  // the destructor checks each of them before releasing.
  if (device_ == nullptr) return;
  jitter_ = MakePattern(ssao::JitterTexels(RandomInt), "SSAO jitter");
  select_ = MakePattern(ssao::SelectTexels(RandomInt), "SSAO select");
}

SSGIEffectParams::~SSGIEffectParams() {
  ReleaseBuiltinEffect(effect_, params_, kParams);
  if (jitter_ != nullptr) jitter_->Release();
  if (select_ != nullptr) select_->Release();
}

// The caller receives the texture's reference and must release it; the surface reference is given
// back here. If the surface or its lock cannot be had, the texture is still returned, but without
// the pattern written.
o3dTexture* SSGIEffectParams::MakePattern(const ssao::PatternTexels& texels, const char* name) {
  o3dTexture* t = device_->CreateTexture(o3dFormat_R8G8B8A8sn_In8, ssao::kPatternSize, ssao::kPatternSize, 1, 0, name);
  o3dSurface* s = t != nullptr ? t->GetSurface(0, 0) : nullptr;
  if (s == nullptr) return t;
  const o3dLockedRect r = s->Lock(nullptr, 3);
  if (r.bits != nullptr) {
    for (uint32_t y = 0; y < ssao::kPatternSize; ++y) {
      // Copied row by row because the locked pitch may be larger than the four bytes per texel
      // that a row needs.
      std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch, texels[y * ssao::kPatternSize].data(),
                  4 * ssao::kPatternSize);
    }
    s->Unlock();
  }
  s->Release();
  return t;
}

void SSGIEffectParams::SetTexture(uint32_t param, o3dTexture* texture) const {
  effect_values::WriteTexture(effect_, Param(param), texture);
}

// A parameter that cannot hold `count` floats is skipped without an error. The sizes are in bytes,
// four per float.
void SSGIEffectParams::SetFloats(uint32_t param, const float* values, uint32_t count) const {
  const o3dxEffectParam* p = Param(param);
  if (effect_values::FitsValue(p, 4 * count)) effect_->SetBytes(p, values, 4 * count);
}

void SSGIEffectParams::SetInt(uint32_t param, int32_t value) const {
  effect_values::WriteInt(effect_, Param(param), value);
}

// Draws one full pass and reports whether it happened. A missing effect, current context or
// technique returns false before any state changes.
bool SSGIEffectParams::Draw(uint32_t technique, o3dSurface* target, o3dBlendState* blend) const {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (effect_ == nullptr || context == nullptr || Technique(technique) < 0) return false;
  if (blend != nullptr) context->SetBlendState(blend);
  const BuiltinPassDepth none{};
  const bool drawn = DrawBuiltinPass(effects_, effect_, Technique(technique), quads_, target, &none);
  // The custom blend state is undone even when the pass failed, so later draws do not inherit it.
  if (blend != nullptr && device_ != nullptr) context->SetBlendState(device_->GetDefaultBlendState());
  return drawn;
}

void SSAOGlobalsBinder::Find() {
  // Set before the null check, so that missing globals are not looked up again on every call.
  found_ = true;
  if (globals_ == nullptr) return;
  texture_ = globals_->FindParameter(kTexture);
  colour_ = globals_->FindParameter(kColour);
  lumLerp_ = globals_->FindParameter(kLumLerp);
  affect_ = globals_->FindParameter(kAffectDiffuseSpecular);
}

// The first call only looks the parameters up; values are written from the second call on.
void SSAOGlobalsBinder::Bind() {
  if (!found_) {
    Find();
    return;
  }
  const SSAOSettings& s = node_->settings;
  effect_values::WriteTexture(globals_, texture_, node_->CurrentOcclusion());
  effect_values::WriteVectors(globals_, colour_, s.Colour);
  effect_values::WriteVector(globals_, lumLerp_, s.LumLerpScale, s.LumLerpOffset, 0.0f, 0.0f);
  effect_values::WriteVector(globals_, affect_, s.AffectDiffuse, s.AffectSpecular, 0.0f, 0.0f);
}

// Puts neutral values back, so that shaders drawn afterwards see no occlusion term: the default
// texture, a zero colour, a luminance scale of 1 with offset 0, and no effect on diffuse or
// specular. Nothing is written before the lookup has run.
void SSAOGlobalsBinder::Unbind() {
  if (!found_) return;
  const SSGIEffectParams* p = node_->Parameters();
  effect_values::WriteTexture(globals_, texture_, p != nullptr ? p->DefaultTexture() : nullptr);
  effect_values::WriteVector(globals_, colour_, 0.0f, 0.0f, 0.0f, 0.0f);
  effect_values::WriteVector(globals_, lumLerp_, 1.0f, 0.0f, 0.0f, 0.0f);
  effect_values::WriteVector(globals_, affect_, 0.0f, 0.0f, 0.0f, 0.0f);
}

SSAOEffectNode::SSAOEffectNode(RenderPipeline* owner, SSGIEffectParams* parameters, o3dxEffect* globals, uint32_t width,
                               uint32_t height, bool composite)
    : RenderNode(owner),
      width_(width),
      height_(height),
      parameters_(parameters),
      binder_(this, globals),
      composite_(composite) {
  while (inputPorts.Count() < kInputs) AddInputPort();
  // Needed only when the term is merged into an existing target instead of composited. With the
  // minimum, a target alpha of 0.6 and a term of 0.4 leave 0.4, while a term of 0.8 leaves 0.6.
  if (o3dDevice* device = parameters_ != nullptr ? parameters_->Device() : nullptr) {
    // The smaller of the target's alpha and the term; colour untouched.
    o3dBlendDesc d{};
    for (uint8_t& e : d.enable) e = 1;
    d.srcBlend = d.srcBlendAlpha = o3dBlend_One;
    d.destBlend = d.destBlendAlpha = o3dBlend_Zero;
    d.blendOp = d.blendOpAlpha = kBlendOpMin;
    d.writeMask[0] = 8;
    alphaMin_ = device->GetBlendState(d);
  }
  RenderNode::SetTargetSize(width, height, o3dFormat_B8G8R8A8un_sRGB_In8, 0);
  BuildTargets();
}

// Releases only what the node created; the shared parameters are not released here.
SSAOEffectNode::~SSAOEffectNode() {
  ReleaseTargets();
  if (alphaMin_ != nullptr) alphaMin_->Release();
}

// An empty Target comes back when there is no device or a dimension is zero, which happens when a
// tiny size is shifted down. Callers therefore have to check the pointers.
SSAOEffectNode::Target SSAOEffectNode::MakeTarget(uint32_t format, uint32_t width, uint32_t height, const char* name) {
  Target t;
  o3dDevice* device = parameters_ != nullptr ? parameters_->Device() : nullptr;
  if (device == nullptr || width == 0 || height == 0) return t;
  t.texture = device->CreateTexture(format, width, height, 1, kO3dTextureRenderTarget, name);
  t.surface = t.texture != nullptr ? t.texture->GetSurface(0, 0) : nullptr;
  // Both formats used for the targets take four bytes a texel, so a 960 x 540 target counts as
  // 2,073,600 bytes.
  if (t.texture != nullptr) targetMemory_ += uint64_t{width} * height * 4;
  return t;
}

// Recreates every target at the requested resolution, which is a right shift of the full size. At
// 1920 x 1080, level 2 gives sets of 480 x 270 plus a half depth of 960 x 540 as the intermediate
// step.
void SSAOEffectNode::BuildTargets() {
  ReleaseTargets();
  builtResolution_ = requestedResolution_;
  const uint32_t w = width_ >> builtResolution_, h = height_ >> builtResolution_;
  const char* names[2][2] = {{"SSAO depth 0", "SSAO occlusion 0"}, {"SSAO depth 1", "SSAO occlusion 1"}};
  for (uint32_t i = 0; i < 2; ++i) {
    const Target depth = MakeTarget(o3dFormat_R32f_In32, w, h, names[i][0]);
    const Target occlusion = MakeTarget(o3dFormat_B8G8R8A8un_sRGB_In8, w, h, names[i][1]);
    sets_[i] = {depth.texture, depth.surface, occlusion.texture, occlusion.surface};
  }
  spare_ = MakeTarget(o3dFormat_B8G8R8A8un_sRGB_In8, w, h, "SSAO occlusion spare");
  if (builtResolution_ == 2) halfDepth_ = MakeTarget(o3dFormat_R32f_In32, width_ >> 1, height_ >> 1, "SSAO half depth");
  // The new textures hold no earlier frame, so blending with the previous one has to start over.
  historyCount_ = 0;
  targetsRebuilt_ = true;
}

void SSAOEffectNode::ReleaseTargets() {
  // The pointers are taken by reference and cleared, so a second call finds nothing left to
  // release.
  auto release = [](o3dTexture*& t, o3dSurface*& s) {
    if (s != nullptr) s->Release();
    if (t != nullptr) t->Release();
    t = nullptr;
    s = nullptr;
  };
  for (TargetSet& set : sets_) {
    release(set.depth, set.depthSurface);
    release(set.occlusion, set.occlusionSurface);
  }
  release(spare_.texture, spare_.surface);
  release(halfDepth_.texture, halfDepth_.surface);
  targetMemory_ = 0;
}

void SSAOEffectNode::Resize(uint32_t width, uint32_t height) {
  // An unchanged size keeps the targets and, with them, the accumulated history.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  RenderNode::SetTargetSize(width, height, o3dFormat_B8G8R8A8un_sRGB_In8, 0);
  BuildTargets();
}

// Overwrites the older of two slots, which leaves the last camera in the other one for
// reprojection. Calling it twice in a frame would make the first call's camera pass for the
// previous frame's.
void SSAOEffectNode::SetCamera(const RenderCamera& camera) {
  currentCamera_ ^= 1;
  cameras_[currentCamera_].CopyFrom(camera);
}

void SSAOEffectNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  o3dSurface* output = runner->BeginAndGetTarget(this, &depth);
  RenderSsao(InputTexture(kColourInput), InputTexture(kDepthInput), InputTexture(kHalfDepthInput), output);
}

// Makes the texture just drawn the current occlusion and the old one the next destination. A pass
// cannot read the texture it renders to, hence the swap after every occlusion pass.
void SSAOEffectNode::ExchangeSpare() {
  TargetSet& c = sets_[current_];
  std::swap(c.occlusion, spare_.texture);
  std::swap(c.occlusionSurface, spare_.surface);
}

void SSAOEffectNode::OcclusionPass(uint32_t technique) {
  o3dTexture* from = sets_[current_].occlusion;
  if (from == nullptr) return;
  // Taken from the texture being read, so the step is right at any working resolution.
  const float texel[2] = {1.0f / static_cast<float>(from->Width()), 1.0f / static_cast<float>(from->Height())};
  parameters_->SetFloats(SSGIEffectParams::kTexelSize, texel, 2);
  parameters_->SetTexture(SSGIEffectParams::kSsaoTexture, from);
  parameters_->Draw(technique, spare_.surface);
  ExchangeSpare();
}

// Uploads the parameters that hold for the whole frame. It also stores the unit plane size in the
// parameter object, which RenderSsao reads afterwards for the pixel size, so it has to run first.
void SSAOEffectNode::SetFrameParameters() {
  using P = SSGIEffectParams;
  SSGIEffectParams& p = *parameters_;
  const SSAOSettings& s = settings;
  RenderCamera& cur = cameras_[currentCamera_];
  RenderCamera& prev = cameras_[currentCamera_ ^ 1];
  p.SetTexture(P::kJitterTexture, p.JitterTexture());
  p.SetTexture(P::kSelectTexture, p.SelectTexture());

  // Both cameras are brought up to date first because their view matrices are read below.
  cur.UpdateViewProjection();
  prev.UpdateViewProjection();
  p.SetFloats(P::kProjection, Floats(cur.projection), 16);
  p.SetFloats(P::kInvProjection, Floats(cur.projection.Inverse()), 16);
  RenderCamera atOrigin;
  atOrigin.CopyFrom(cur);
  // Removing the camera position leaves rotation and projection only, so the lighting space is
  // centred on the camera. The dirty flags force the copied matrices to be rebuilt; without them
  // the copy would keep the ones that include the position. Working on a copy leaves the frame's
  // own camera unchanged.
  atOrigin.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  atOrigin.dirty |= RenderCamera::kDirtyView | RenderCamera::kDirtyViewProjection;
  const oMatrix44& lightingToClip = atOrigin.GetViewProjection();
  p.SetFloats(P::kLightingToClip, Floats(lightingToClip), 16);
  p.SetFloats(P::kClipToLighting, Floats(lightingToClip.Inverse()), 16);
  // Row-vector order: current view to world first, then world to the previous view.
  p.SetFloats(P::kCurrToPrevView, Floats(RowProduct(cur.view.Inverse(), prev.view)), 16);
  p.SetFloats(P::kPrevProjection, Floats(prev.projection), 16);
  p.SetFloats(P::kAoOffsets, &ssao::AoOffsets(s.RegularSamples)[0][0], 16);

  // The size of the view at distance 1. A 90 degree field of view gives a height of 2, and an
  // aspect ratio of 1.5 then gives a width of 3. The diagonal d, about 3.61 here, scales the
  // filter below.
  p.unitPlaneHeight = 2.0f * std::tan(cur.fieldOfView * 0.5f);
  p.unitPlaneWidth = cur.aspectRatio * p.unitPlaneHeight;
  const float d = std::sqrt(p.unitPlaneWidth * p.unitPlaneWidth + p.unitPlaneHeight * p.unitPlaneHeight);
  const float filterScales[2] = {s.FilterAdjust * s.MaxWorldFilterSize / d, d / s.FilterAdjust};
  p.SetFloats(P::kFilterScales, filterScales, 2);
  const float filterAspect[2] = {1.0f, 1.0f / s.FilterAspect};
  p.SetFloats(P::kFilterAspect, filterAspect, 2);
  // The height is negated because texture rows run downwards while view space y runs upwards.
  const float unitPlane[2] = {p.unitPlaneWidth, -p.unitPlaneHeight};
  p.SetFloats(P::kUnitPlaneSize, unitPlane, 2);

  float jitter[4] = {1.0f / 32, 1.0f / 32, 0.0f, 0.0f};
  if (s.AnimateJitter) {
    // A random sign mirrors the tiled pattern on either axis and a random offset shifts it, so
    // successive frames sample in different directions.
    jitter[0] = (RandomUnit() < 0.5f ? -1.0f : 1.0f) / 32;
    jitter[1] = (RandomUnit() < 0.5f ? -1.0f : 1.0f) / 32;
    const oVector4 uv = RandomVector2(oVector4(1.0f, 1.0f, 0.0f, 0.0f));
    jitter[2] = uv.x();
    jitter[3] = uv.y();
  }
  p.SetFloats(P::kJitterScaleOffset, jitter, 4);

  if (s.BilateralBlur) {
    const ssao::BilateralWeights w =
        ssao::BilateralBlurWeights(s.BilateralBlurXYSoftness, s.BilateralBlurDepthSoftness);
    p.SetFloats(P::kBilateralDistanceWeights, w.distance, 4);
    p.SetFloats(P::kBilateralData, w.data, 2);
    if (s.ExtraBilateralBlurSamples) p.SetFloats(P::kExtraBilateralDistanceWeights, w.extra, 2);
  }

  p.SetFloats(P::kSsaoColour, s.Colour, 4);
  // ExtraSamples halves the factor: a Scale of 2 is sent as 0.5 without it and as 0.25 with it.
  const float scaleOffset[2] = {s.Scale * (s.ExtraSamples ? 0.125f : 0.25f), s.Offset};
  p.SetFloats(P::kScaleOffset, scaleOffset, 2);
  const float worldFilter[2] = {s.MinWorldFilterSize, s.MaxWorldFilterSize};
  p.SetFloats(P::kMinMaxWorldFilterSize, worldFilter, 2);
  // Filter sizes are converted from pixels to a share of the node's full width, not of the reduced
  // target, so they cover the same part of the screen at every resolution: 96 pixels at a width of
  // 1920 become 0.05. The lower bound avoids dividing by zero.
  const float w = static_cast<float>(std::max(width_, 1u));
  const float filter[2] = {s.MinFilterSize / w, s.MaxFilterSize / w};
  p.SetFloats(P::kMinMaxFilterSize, filter, 2);
  const std::array<float, 2> fade = ssao::DistanceFadeScaleOffset(s.DistanceFadeStart, s.DistanceFadeEnd);
  p.SetFloats(P::kDistanceFadeScaleOffset, fade.data(), 2);

  const float lumLerp[2] = {s.LumLerpScale, s.LumLerpOffset};
  p.SetFloats(P::kLumLerpScaleOffset, lumLerp, 2);
  const float backProjectLerp[2] = {1.0f - s.BackProjectLerp, s.BackProjectLerp};
  p.SetFloats(P::kBackProjectSsaoLerp, backProjectLerp, 2);
  p.SetFloat(P::kDepthThreshold, s.DepthThreshold);
  p.SetFloat(P::kBackProjectDepthThreshold, s.BackProjectDepthThreshold);
  p.SetFloat(P::kCurve, s.Curve);
  p.SetFloat(P::kBackProjectSsaoThreshold, s.BackProjectSSAOThreshold);
  p.SetFloat(P::kAttenuationAdjust, s.AttenuationAdjust);
  p.SetFloat(P::kVignetteScale, s.VignetteScale);
  p.SetFloat(P::kAlchemyIntensity, s.AlchemyIntensity * s.MaxWorldFilterSize);
  p.SetFloat(P::kAlchemyBias, s.AlchemyBias);
  p.SetFloat(P::kNearPlaneDist, cur.nearDistance);
  p.SetFloat(P::kFarPlaneDist, cur.farDistance);
  p.SetInt(P::kJitter, s.Jitter ? 1 : 0);
  p.SetInt(P::kExtraSamples, s.ExtraSamples ? 1 : 0);
  p.SetInt(P::kExtraBilateralBlurSamples, s.ExtraBilateralBlurSamples ? 1 : 0);
  p.SetInt(P::kJitterDepthSamples, s.JitterDepthSamples ? 1 : 0);
  // Averaging applies only when the double-resolution depth is off; UseDoubleResDepth overrides
  // the setting.
  p.SetInt(P::kAveragePositions, s.AveragePositions && !s.UseDoubleResDepth ? 1 : 0);
  p.SetInt(P::kUseAlchemyAo, s.UseAlchemyAO ? 1 : 0);
  p.SetTexture(P::kSplatTexture, p.DefaultTexture());
}

void SSAOEffectNode::RenderDisabled(o3dTexture* colour, o3dSurface* output) {
  // Frames passed while disabled leave no occlusion behind, so the stored one must not be blended
  // in when the node is enabled again.
  historyCount_ = 0;
  if (parameters_ == nullptr || output == nullptr) return;
  parameters_->SetTexture(SSGIEffectParams::kColourTexture, colour != nullptr ? colour : parameters_->DefaultTexture());
  parameters_->Draw(SSGIEffectParams::kDisabled, output);
}

void SSAOEffectNode::RenderSsao(o3dTexture* colour, o3dTexture* depth, o3dTexture* halfDepth, o3dSurface* output) {
  using P = SSGIEffectParams;
  if (parameters_ == nullptr || parameters_->Effect() == nullptr) return;
  if (!enabled_) {
    RenderDisabled(colour, output);
    return;
  }
  // A resolution change takes effect here, on the next enabled frame, and restarts the history.
  if (requestedResolution_ != builtResolution_) BuildTargets();
  if (depth == nullptr || sets_[0].depth == nullptr || spare_.surface == nullptr) return;
  // The sets alternate between frames: the last frame's becomes set P.
  current_ ^= 1;
  // A reference, not a copy: ExchangeSpare swaps the members of this set, so c.occlusion names the
  // latest result after every pass below.
  TargetSet& c = sets_[current_];
  const TargetSet& prev = sets_[current_ ^ 1];
  SSGIEffectParams& p = *parameters_;
  SetFrameParameters();

  auto texelOf = [&](const o3dTexture* t) {
    const float texel[2] = {1.0f / static_cast<float>(t->Width()), 1.0f / static_cast<float>(t->Height())};
    p.SetFloats(P::kTexelSize, texel, 2);
  };
  auto reduce = [&](uint32_t technique, o3dTexture* from, o3dSurface* into, float selectOffset) {
    // The offset selects another part of the select pattern, so the half and quarter reductions do
    // not pick their samples with the same texels.
    const float select[4] = {1.0f / 32, 1.0f / 32, selectOffset, 0.0f};
    p.SetFloats(P::kSelectScaleOffset, select, 4);
    texelOf(from);
    p.SetTexture(P::kDepthTexture, from);
    p.Draw(technique, into);
  };

  // The depth at the working resolution.
  o3dTexture* working = depth;
  o3dTexture* half = halfDepth;
  // A half depth supplied as input saves the first reduction. Otherwise it is made here, straight
  // into the current set at level 1, or into the intermediate target at level 2, where the quarter
  // depth takes the set's place.
  if (builtResolution_ >= 1) {
    if (half == nullptr) {
      o3dSurface* into = builtResolution_ == 1 ? c.depthSurface : halfDepth_.surface;
      reduce(P::kHalfDownsampleDepth, depth, into, 0.0f);
      half = builtResolution_ == 1 ? c.depth : halfDepth_.texture;
    }
    working = half;
    if (builtResolution_ == 2) {
      reduce(P::kQuarterDownsampleDepth, half, c.depthSurface, 0.5f);
      working = c.depth;
    }
  }
  // The next frame compares against this frame's depth through its set, so a depth that came from
  // an input has to be copied there. Depths reduced into the set above already are.
  if (settings.BackProjection && working != c.depth) {
    p.SetTexture(P::kDepthTexture, working);
    p.Draw(P::kCopyDepth, c.depthSurface);
    working = c.depth;
  }

  // The estimate (the half-resolution depth only for the quarter one).
  o3dTexture* doubleRes = builtResolution_ == 2 && settings.UseDoubleResDepth ? half : nullptr;
  const float select[4] = {1.0f / 32, 1.0f / 32, 0.0f, 0.5f};
  p.SetFloats(P::kSelectScaleOffset, select, 4);
  p.SetInt(P::kHasDoubleResDepth, doubleRes != nullptr ? 1 : 0);
  texelOf(doubleRes != nullptr ? doubleRes : working);
  p.SetTexture(P::kDepthTexture, working);
  p.SetTexture(P::kDoubleResDepthTexture, doubleRes != nullptr ? doubleRes : working);
  // View-space size of one pixel at distance 1, with y negated as for the unit plane.
  const float pixel[2] = {p.unitPlaneWidth / static_cast<float>(working->Width()),
                          -p.unitPlaneHeight / static_cast<float>(working->Height())};
  p.SetFloats(P::kPixelSize, pixel, 2);
  p.Draw(P::kSsgi, spare_.surface);
  ExchangeSpare();

  // The bilateral blur wins when both kinds are enabled. The bilateral and Gaussian blurs are
  // separable, so each round costs a horizontal and a vertical pass; a count of zero or less skips
  // blurring.
  for (int32_t i = 0; i < settings.NumBlurPasses; ++i) {
    if (settings.BilateralBlur) {
      OcclusionPass(P::kHBilateralBlurSsao);
      OcclusionPass(P::kVBilateralBlurSsao);
    } else if (settings.GaussianBlur) {
      OcclusionPass(P::kHGaussBlurSsao);
      OcclusionPass(P::kVGaussBlurSsao);
    } else {
      OcclusionPass(P::kBlurSsao);
    }
  }
  if (settings.Dilate) OcclusionPass(P::kDilateSsao);

  // Clamped while still signed, since a negative setting would become a huge count once cast to
  // unsigned.
  const uint32_t cap = static_cast<uint32_t>(std::clamp<int32_t>(settings.MaxPrevFrames, 0, kMaxHistory));
  if (historyCount_ > 0 && settings.BackProjection) {
    // Uses the count before this frame is added, as only earlier frames are in the history
    // texture.
    const std::array<float, 4> mask = ssao::ValidFramesMask(historyCount_);
    p.SetFloats(P::kValidFramesMask, mask.data(), 4);
    // Scale then offset from clip space to texture coordinates with y flipped: clip (-1, 1) maps
    // to (0, 0), the top left corner.
    const float clipToTex[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    p.SetFloats(P::kClipToTexCoordScaleOffset, clipToTex, 4);
    p.SetTexture(P::kSsaoTexture, c.occlusion);
    p.SetTexture(P::kPrevSsaoTexture, prev.occlusion);
    p.SetTexture(P::kDepthTexture, c.depth);
    p.SetTexture(P::kPrevDepthTexture, prev.depth);
    p.Draw(P::kBackProjectSsao, spare_.surface);
    ExchangeSpare();
  }
  // Grows by one per frame up to the cap: with a cap of 4 the counts run 1, 2, 3, 4, 4. Without
  // back projection only the current frame counts, so the mask below selects it alone.
  historyCount_ = settings.BackProjection ? std::min(historyCount_ + 1, cap) : 1;

  if (output == nullptr) return;
  if (composite_) {
    const std::array<float, 4> mask = ssao::ValidFramesMask(historyCount_);
    p.SetFloats(P::kValidFramesMask, mask.data(), 4);
    p.SetTexture(P::kColourTexture, colour);
    p.SetTexture(P::kSsaoTexture, c.occlusion);
    p.Draw(P::kCompositeSsao, output);
  } else {
    // Reuses the plain copy technique with the occlusion as its source; the blend state limits the
    // write to alpha and keeps the smaller value.
    p.SetTexture(P::kColourTexture, c.occlusion);
    p.Draw(P::kDisabled, output, alphaMin_);
  }
}
