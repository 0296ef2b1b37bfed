/*
 * Draws the directional shadow of the visible scene into a screen-sized texture by projecting
 * scene depth into the cascades of a shadow atlas. DeferredShadowPass owns the collector, hands it
 * the first atlas record and publishes its textures to the render context. The collector picks a
 * filter mode, fills the effect's parameters, draws one full-screen triangle and, when
 * blurComposite is on, runs Blur over the result. Positions are handled relative to the camera
 * throughout, so the matrix and the cascade rows must be changed together. Render puts back the
 * caller's targets and viewport before it returns.
 */
#include "engine/renderer/deferred_shadow_collector.h"

#include <cstring>

#include "engine/renderer/builtin_textures.h"
#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/directional_shadow_renderer.h"
#include "engine/renderer/effect_param_writer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/serialisation/random.h"

// Indexed by Parameter: the constructor stores the handle found for name i in params_[i], so the
// order here must match the enum.
const char* const DeferredShadowCollector::kParameterNames[kParameterCount] = {
    "c_invProjMatrix",
    "c_shadowUs",
    "c_shadowVs",
    "c_shadowDepths",
    "c_shadowEndDistances",
    "c_shadowMapSize",
    "c_shadowFadeData",
    "c_shadowClearColour",
    "c_texelSize",
    "c_lastFrustum",
    "c_projectedTextureU",
    "c_projectedTextureV",
    "c_projectedTextureOpacity",
    "c_projectedTextureType",
    "c_shadowTexture",
    "c_depthTexture",
    "c_projectedTexture",
    "c_dropCamDepthTransform",
    "c_enableDropCam",
    "c_blurRadius",
    "c_blurredShadowTexture",
    "c_shadowKernelMADDs",
    "c_sampleJitterScaleOffset",
    "c_frustumJitterScales",
    "c_sampleJitterTextures",
    "c_frustumJitterTexture",
    "c_frustumLerpScales",
    "c_extraVSMSamples",
    "c_msaaQuality",
};

// Indexed by Technique in the same way, so a new entry needs the same place in both the enum and
// this list.
const char* const DeferredShadowCollector::kTechniqueNames[kTechniqueCount] = {
    "Blur2",
    "Inv",
    "VSM",
    "VSMCross",
    "OneTapPCF",
    "FiveTapPCF",
    "EightJitterTap",
    "TwelveJitterTap",
    "SixteenJitterTap",
};

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint16_t kShadowTextureFlags = 18;
constexpr uint16_t kBlurTextureFlags = 2;
constexpr uint32_t kClearAll = 1u | 0x100u | 0x200u;

// Angle ranges of the jitter textures of modes 5, 6 and 7.
const float kJitter5[2][4] = {{-kPi, 0.0f, 0.0f, kPi}, {-kPi / 2, kPi / 2, kPi / 2, 3 * kPi / 2}};
// Columns 0-1 and 2-3 are two angle ranges for one texture. Taken down the three rows, each pair
// of columns goes once round the circle in steps of a third.
const float kJitter6[3][4] = {{-kPi, -kPi / 3, 0.0f, 2 * kPi / 3},
                              {-kPi / 3, kPi / 3, 2 * kPi / 3, 4 * kPi / 3},
                              {kPi / 3, kPi, -2 * kPi / 3, 0.0f}};
// Rows 0 and 1 together cover the circle in quarters; rows 2 and 3 cover it again, turned by an
// eighth of a circle.
const float kJitter7[4][4] = {{-kPi, -kPi / 2, 0.0f, kPi / 2},
                              {-kPi / 2, 0.0f, kPi / 2, kPi},
                              {kPi / 4, 3 * kPi / 4, -3 * kPi / 4, -kPi / 4},
                              {3 * kPi / 4, 5 * kPi / 4, -kPi / 4, kPi / 4}};

float ShadowDot3(oVector4 a, oVector4 b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// A row made camera-relative: its w gains the dot product of its first
// three components with the camera position.
oVector4 CameraRelative(oVector4 row, oVector4 position) {
  // Lets the row take a camera-relative point and give the result it gave for the world point.
  // With row (2, 0, 0, 1) and the camera at x = 3, w becomes 7; world x = 5 is relative x = 2, and
  // 2 * 2 + 7 equals 2 * 5 + 1.
  return oVector4(row.x(), row.y(), row.z(), row.w() + ShadowDot3(row, position));
}

}  // namespace

// Some options depend on others and are worked out after them: flags of 0x100 alone leave
// blurComposite off because bit 0 is clear, while 0x101 turns on both it and the collector. In the
// same way smallSpotMaps needs varianceMaps.
ShadowRenderOptions ShadowRenderOptions::FromStartup(uint32_t flags, uint32_t flags2, uint32_t) {
  ShadowRenderOptions o;
  o.collectorEnabled = (flags & 1u) != 0 ? 1 : 0;
  o.blurComposite = (flags & 0x100u) != 0 && o.collectorEnabled != 0 ? 1 : 0;
  o.varianceMaps = (flags & 0x10000u) != 0 ? 1 : 0;
  o.smallSpotMaps = (flags & 0x1000000u) != 0 && o.varianceMaps != 0 ? 1 : 0;
  o.spotMapSize = o.smallSpotMaps != 0 ? 512 : 1024;
  o.spotMapSizeFloat = static_cast<float>(o.spotMapSize);
  o.msaaCollection = 0;
  o.projectedTexture = (flags2 & 0x10000u) != 0 ? 1 : 0;
  return o;
}

// Modes without jitter textures get null and a count of 0, so the loop in EnsureJitter does not
// run for them.
const float (*DeferredShadowCollector::JitterRanges(int32_t mode, uint32_t* n))[4] {
  switch (mode) {
    case 5:
      *n = 2;
      return kJitter5;
    case 6:
      *n = 3;
      return kJitter6;
    case 7:
      *n = 4;
      return kJitter7;
    default:
      *n = 0;
      return nullptr;
  }
}

void DeferredShadowCollector::FillFrustumJitter(uint8_t out[1024]) {
  // Column order, the value advancing every four texels.
  for (uint32_t i = 0; i < 1024; ++i) {
    const uint32_t column = i / 32, row = i % 32;
    // For i = 37 the column is 1 and the row 5, so texel 161 gets the value 9. The last value is
    // 1023 / 4 = 255, which just fits a byte.
    out[row * 32 + column] = static_cast<uint8_t>(i / 4);
  }
  // RandomInt(n) answers 0 to n inclusive: a row and a column of 0-31.
  for (uint32_t i = 0; i < 1024; ++i) {
    // Texels are only swapped, so after the shuffle each value from 0 to 255 still occurs exactly
    // four times.
    const uint32_t j = static_cast<uint32_t>(RandomInt(31)) * 32 + static_cast<uint32_t>(RandomInt(31));
    const uint8_t t = out[i];
    out[i] = out[j];
    out[j] = t;
  }
}

// Modes 0 and 1 share a technique and are told apart by c_extraVSMSamples, which Render sets to 1
// for mode 1. Mode 7 and any value outside the listed ones take the sixteen-tap technique.
DeferredShadowCollector::Technique DeferredShadowCollector::TechniqueForMode(int32_t mode) {
  switch (mode) {
    case 0:
    case 1:
      return kVSMCross;
    case 2:
      return kOneTapPCF;
    case 3:
      return kVSM;
    case 4:
      return kFiveTapPCF;
    case 5:
      return kEightJitterTap;
    case 6:
      return kTwelveJitterTap;
    default:
      return kSixteenJitterTap;
  }
}

// The starting filter mode follows the kind of shadow map: 0 uses a variance technique, 7 a plain
// one, and only the techniques of the chosen kind are looked up below. Without a manager there is
// no device or effect, and the object stays empty.
DeferredShadowCollector::DeferredShadowCollector(oFragmentRenderManager* manager, uint32_t width, uint32_t height,
                                                 uint32_t quality, const ShadowRenderOptions& options)
    : filterMode(options.varianceMaps != 0 ? 0 : 7),
      msaaQuality(quality),
      manager_(manager),
      device_(manager != nullptr ? manager->Device() : nullptr),
      options_(options),
      width_(width),
      height_(height) {
  // -1 marks a technique that was not looked up.
  for (int32_t& t : techniques_) t = -1;
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage("DeferredShadowCollector");
  if (manager_ != nullptr && manager_->shaderGlobals != nullptr && image != nullptr) {
    effect_ = manager_->shaderGlobals->GetBuiltInEffect(image->bytes, image->size);
  }
  if (effect_ != nullptr) {
    for (uint32_t i = 0; i < kParameterCount; ++i) {
      // Relies on the enum keeping the five kernel and jitter parameters next to each other; one
      // inserted between them would be skipped with variance maps too.
      const bool plainOnly = i >= kShadowKernelMADDs && i <= kFrustumJitterTexture;
      const bool varianceOnly = i == kFrustumLerpScales || i == kExtraVSMSamples;
      if ((plainOnly && options_.varianceMaps != 0) || (varianceOnly && options_.varianceMaps == 0)) continue;
      if (i == kMsaaQuality && options_.msaaCollection == 0) continue;
      params_[i] = effect_->FindParameter(kParameterNames[i], false);
    }
    // Each configuration looks up only its own techniques.
    techniques_[kBlur2] = effect_->FindTechnique(kTechniqueNames[kBlur2]);
    if (options_.blurComposite != 0) techniques_[kInv] = effect_->FindTechnique(kTechniqueNames[kInv]);
    const Technique variance[] = {kVSM, kVSMCross};
    const Technique plain[] = {kOneTapPCF, kFiveTapPCF, kEightJitterTap, kTwelveJitterTap, kSixteenJitterTap};
    if (options_.varianceMaps != 0) {
      for (Technique t : variance) techniques_[t] = effect_->FindTechnique(kTechniqueNames[t]);
    } else {
      for (Technique t : plain) techniques_[t] = effect_->FindTechnique(kTechniqueNames[t]);
    }
  }
  // Without a device shadow_ is never created here, and Render returns early on that.
  if (device_ == nullptr) return;
  shadow_ = device_->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1, kShadowTextureFlags);
  // The blur works at a quarter of the size, with a floor of 1: 1920 by 1080 gives 480 by 270, and
  // a width of 3 gives 1 instead of 0.
  const uint32_t bw = width / 4 > 0 ? width / 4 : 1, bh = height / 4 > 0 ? height / 4 : 1;
  for (o3dTexture*& b : blur_) b = device_->CreateTexture(o3dFormat_B8G8R8A8un_In32, bw, bh, 1, kBlurTextureFlags);
  if (options_.blurComposite != 0) {
    composite_ = device_->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1, kBlurTextureFlags);
  }
}

DeferredShadowCollector::~DeferredShadowCollector() {
  // The frustum jitter, like the textures in jitter_, is made on first use, and the composite only
  // with blurComposite, so empty slots are normal here. The manager and device are borrowed and
  // not released.
  for (o3dTexture* t : {shadow_, blur_[0], blur_[1], composite_, frustumJitter_}) {
    if (t != nullptr) t->Release();
  }
  for (o3dTexture* t : jitter_) {
    if (t != nullptr) t->Release();
  }
  if (effect_ != nullptr) effect_->Release();
}

// Turns the requested mode into one the options allow, leaving filterMode itself untouched.
// Without variance maps 3 becomes 2; with MSAA collection on and a quality above 0, modes 2, 3, 4
// and 6 become 5, so a request for 3 can pass through both steps.
int32_t DeferredShadowCollector::EffectiveMode() const {
  int32_t mode = filterMode;
  if (options_.varianceMaps == 0 && mode == 3) mode = 2;
  if (options_.msaaCollection != 0 && msaaQuality > 0 && (mode == 2 || mode == 3 || mode == 4 || mode == 6)) mode = 5;
  return mode;
}

// This setter and the ones below build a short-lived writer over the effect and the two handle
// tables, so nothing is carried from one call to the next.
void DeferredShadowCollector::SetRows(Parameter p, const oMatrix44& m) {
  EffectParamWriter(effect_, params_, techniques_).Rows(p, m);
}

void DeferredShadowCollector::SetVectors(Parameter p, const oVector4* v, uint32_t count) {
  EffectParamWriter(effect_, params_, techniques_).Vectors(p, v, count);
}

void DeferredShadowCollector::SetFloat(Parameter p, float value) {
  EffectParamWriter(effect_, params_, techniques_).Float(p, value);
}

void DeferredShadowCollector::SetInt(Parameter p, int32_t value) {
  EffectParamWriter(effect_, params_, techniques_).Int(p, value);
}

void DeferredShadowCollector::SetTexture(Parameter p, o3dTexture* texture) {
  EffectParamWriter(effect_, params_, techniques_).Texture(p, texture);
}

bool DeferredShadowCollector::Apply(Technique t) {
  return EffectParamWriter(effect_, params_, techniques_).Technique(t);
}

// Leaves the depth-stencil target alone; callers that must draw without one clear it themselves.
void DeferredShadowCollector::BindTarget(o3dSurface* surface) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || surface == nullptr) return;
  context->SetRenderTarget(0, surface);
  // The whole of the new target.
  const o3dViewport viewport{0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
  context->SetViewport(&viewport);
}

// Fills the missing jitter textures of one mode and answers the index of its first slot. jitter_
// is shared out in fixed runs: slots 0-1 for mode 5, 2-4 for mode 6 and 5-8 for mode 7. A change
// to a table's length has to move the runs after it.
uint32_t DeferredShadowCollector::EnsureJitter(int32_t mode, uint32_t* count) {
  uint32_t n = 0;
  const float(*ranges)[4] = JitterRanges(mode, &n);
  const uint32_t first = mode == 5 ? 0 : mode == 6 ? 2 : 5;
  *count = n;
  for (uint32_t i = 0; i < n && device_ != nullptr; ++i) {
    // Textures are kept between frames, so switching modes back and forth builds each one once; a
    // slot that is still null is tried again on the next call.
    if (jitter_[first + i] != nullptr) continue;
    jitter_[first + i] = CreateRangedJitterTexture(device_, ranges[i][0], ranges[i][1], 0.1f, 1.0f, ranges[i][2],
                                                   ranges[i][3], 0.1f, 1.0f);
  }
  return first;
}

// The camera, light, shadow texture and device context are required, and nothing is touched
// without them. A null quads still clears the shadow texture and sets the parameters but draws
// nothing. The restore targets are what the caller wants bound afterwards; they are not read from
// the context.
void DeferredShadowCollector::Render(QuadRenderer* quads, const LightParamObject* light, RenderCamera* camera,
                                     RenderCamera* reference, o3dTexture* depth, o3dSurface* restoreTarget,
                                     o3dSurface* restoreDepth) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || camera == nullptr || light == nullptr || shadow_ == nullptr) return;
  // 1-2.
  const int32_t mode = EffectiveMode();
  // Taken before BindTarget, which replaces the viewport with one the size of the shadow texture.
  const o3dViewport saved = context->Viewport();
  // The context holds no reference to its targets: the shadow surface is held
  // until the previous targets are back.
  o3dSurface* const shadowSurface = shadow_->GetSurface(0, 0);
  BindTarget(shadowSurface);
  context->SetDepthStencil(nullptr);
  // The same value goes to the effect as c_shadowClearColour, so the shader and the cleared texels
  // agree.
  const float clear[4] = {clearValue, clearValue, clearValue, 1.0f};
  context->ClearTargets(kClearAll, clear, 1.0f, 0);
  // 3. Clip to camera-relative world: the inverse projection, then back
  // through the camera's axes.
  if ((camera->dirty & (RenderCamera::kDirtyView | RenderCamera::kDirtyProjection)) != 0)
    camera->UpdateViewProjection();
  // Only the camera's three axes are copied and its translation is left out, so positions come out
  // relative to the camera, as the rows from CameraRelative expect.
  oMatrix44 axes = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) axes.rows[i] = ClearW(camera->transform.rows[i]);
  SetRows(kInvProjMatrix, RowProduct(camera->projection.Inverse(), axes));
  // 4. A reference camera elsewhere brings the drop-camera transform.
  const oVector4 position = ClearW(camera->transform.translation);
  bool dropped = false;
  if (reference != nullptr) {
    const oVector4 rp = ClearW(reference->transform.translation), rf = ClearW(reference->transform.rows[2]);
    // The comparison is exact, so the smallest move counts. Only the position and the third axis
    // matter: rolling the camera about that axis leaves depth along it unchanged and does not
    // count as dropped.
    dropped = MoveMask(CmpNe4(rp, position)) != 0 || MoveMask(CmpNe4(rf, ClearW(camera->transform.rows[2]))) != 0;
    if (dropped) {
      // Dotting a camera-relative point with this row gives its depth from the reference camera.
      // With rf = (0, 0, 1), the camera at z = 10 and the reference at z = 4, w is 6, so a point 5
      // ahead of the camera is 11 ahead of the reference.
      const oVector4 t(rf.x(), rf.y(), rf.z(), ShadowDot3(position - rp, rf));
      SetVectors(kDropCamDepthTransform, &t, 1);
    }
  }
  // Set in both cases, so a value from an earlier frame cannot linger once the cameras coincide
  // again.
  SetInt(kEnableDropCam, dropped ? 1 : 0);
  // 5. Cascade inputs.
  oVector4 us[4], vs[4], ds[4];
  for (int i = 0; i < 4; ++i) {
    us[i] = CameraRelative(light->rowsU[i], position);
    vs[i] = CameraRelative(light->rowsV[i], position);
    ds[i] = CameraRelative(light->rowsDepth[i], position);
  }
  SetVectors(kShadowUs, us, 4);
  SetVectors(kShadowVs, vs, 4);
  SetVectors(kShadowDepths, ds, 4);
  const oVector4 ends(light->usedEndDistances[0], light->usedEndDistances[1], light->usedEndDistances[2],
                      light->usedEndDistances[3]);
  SetVectors(kShadowEndDistances, &ends, 1);
  SetInt(kLastFrustum, light->lastCascade);
  const oVector4 fade(light->fadeData.x(), light->fadeData.y(), 0.0f, 0.0f);
  SetVectors(kShadowFadeData, &fade, 1);
  SetFloat(kShadowClearColour, clearValue);
  SetInt(kMsaaQuality, static_cast<int32_t>(msaaQuality));
  // Guards the divisions below against a depth texture with no size.
  if (depth != nullptr && depth->Width() != 0 && depth->Height() != 0) {
    const oVector4 texel(1.0f / static_cast<float>(depth->Width()), 1.0f / static_cast<float>(depth->Height()), 0.0f,
                         0.0f);
    SetVectors(kTexelSize, &texel, 1);
  }
  SetTexture(kShadowTexture, light->atlasTexture);
  // Shifted by one so that 0 can mean no projected texture: projectedType 0 is sent as 1.
  SetInt(kProjectedTextureType, projectedTexture != nullptr ? projectedType + 1 : 0);
  SetTexture(kProjectedTexture, projectedTexture);
  SetVectors(kProjectedTextureU, &projectedU, 1);
  SetVectors(kProjectedTextureV, &projectedV, 1);
  SetFloat(kProjectedTextureOpacity, projectedOpacity);
  SetTexture(kDepthTexture, depth);
  // 6-7.
  float w = 0.0f, h = 0.0f;
  light->atlasLayout.AtlasSize(&w, &h);
  // Modes 5 to 7 take the jittered kernels; the others take the shadow map size and, with variance
  // maps, the cascade lerp scales.
  if (mode >= 5 && mode <= 7) {
    if (frustumJitter_ == nullptr && device_ != nullptr) {
      frustumJitter_ = device_->CreateTexture(o3dFormat_L8un_In8, 32, 32, 1, 0);
      if (frustumJitter_ != nullptr) {
        o3dSurface* s = frustumJitter_->GetSurface(0, 0);
        // A missing surface yields null bits, which skips the fill just as a failed lock does.
        const o3dLockedRect r = s != nullptr ? s->Lock(nullptr, 2) : o3dLockedRect{0, nullptr};
        if (r.bits != nullptr) {
          uint8_t values[1024];
          FillFrustumJitter(values);
          for (uint32_t row = 0; row < 32; ++row) {
            // Copied row by row because the locked pitch may be wider than the 32 bytes of a row.
            std::memcpy(static_cast<uint8_t*>(r.bits) + row * r.pitch, values + row * 32, 32);
          }
          s->Unlock();
        }
        if (s != nullptr) s->Release();
      }
    }
    oVector4 kernels[4];
    // An atlas without a size gives a zero scale here instead of a division by zero.
    const oVector4 texelScale(w > 0.0f ? 1.0f / w : 0.0f, h > 0.0f ? 1.0f / h : 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) kernels[i] = light->CascadeKernelMADD(texelScale, i, true);
    SetVectors(kShadowKernelMADDs, kernels, 4);
    float scales[4];
    for (int i = 0; i < 4; ++i) {
      // Each cascade uses the texel size of the next one and the last uses its own, so the indices
      // run 1, 2, 3, 3. The larger of x and y counts: (0.02, 0.03) gives a scale of 0.3.
      const oVector4 t = light->texelWorldSizes[i < 3 ? i + 1 : 3];
      scales[i] = 10.0f * (t.x() > t.y() ? t.x() : t.y());
    }
    const oVector4 frustumScales(scales[0], scales[1], scales[2], scales[3]);
    SetVectors(kFrustumJitterScales, &frustumScales, 1);
    SetTexture(kFrustumJitterTexture, frustumJitter_);
    // The offset is minus half the scale, so a sample from 0 to 1 is centred on zero: an atlas
    // 1024 wide gives 128 and -64, a range of -64 to 64.
    const oVector4 sampleScale(0.125f * w, 0.125f * h, -0.0625f * w, -0.0625f * h);
    SetVectors(kSampleJitterScaleOffset, &sampleScale, 1);
    uint32_t count = 0;
    const uint32_t first = EnsureJitter(mode, &count);
    if (effect_ != nullptr && params_[kSampleJitterTextures] != nullptr) {
      // All four slots are passed every time; mode 5 fills two and leaves two null, so textures
      // from a mode with more are not left bound.
      o3dDeviceObject* slots[4] = {};
      for (uint32_t i = 0; i < count; ++i) slots[i] = jitter_[first + i];
      effect_->SetResources(params_[kSampleJitterTextures], slots, 4);
    }
  } else {
    if (options_.varianceMaps != 0) {
      // The extensions are divisors, so all four cascades need a non-zero one, including those
      // past lastCascade.
      oVector4 lerp(1.0f / light->cascadeEndExtension[0], 1.0f / light->cascadeEndExtension[1],
                    1.0f / light->cascadeEndExtension[2], 1.0f / light->cascadeEndExtension[3]);
      SetVectors(kFrustumLerpScales, &lerp, 1);
      SetInt(kExtraVSMSamples, mode == 1 ? 1 : 0);
    }
    SetVectors(kShadowMapSize, &light->atlasSize, 1);
  }
  // 8.
  if (Apply(TechniqueForMode(mode)) && quads != nullptr) quads->DrawFullScreenTriangle();
  // 9.
  if (options_.blurComposite != 0) Blur(quads, restoreTarget, restoreDepth);
  context->SetRenderTarget(0, restoreTarget);
  context->SetDepthStencil(restoreDepth);
  // Blur puts back the viewport it found, which is the shadow texture's, so this line is what
  // brings back the caller's.
  context->SetViewport(&saved);
  if (shadowSurface != nullptr) shadowSurface->Release();
}

// Softens the shadow texture in four passes between the two small textures, then combines the
// sharp and soft versions into composite_. If a needed texture is missing it returns before
// changing any context state.
void DeferredShadowCollector::Blur(QuadRenderer* quads, o3dSurface* restoreTarget, o3dSurface* restoreDepth) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || shadow_ == nullptr || blur_[0] == nullptr || blur_[1] == nullptr) return;
  const o3dViewport saved = context->Viewport();
  context->SetDepthStencil(nullptr);
  // B from the shadow texture, then A from B, B from A, A from B.
  o3dTexture* const sources[4] = {shadow_, blur_[1], blur_[0], blur_[1]};
  // No pass reads the texture it writes, and the even number of passes leaves the final result in
  // blur_[0], which the composite step reads.
  o3dTexture* const targets[4] = {blur_[1], blur_[0], blur_[1], blur_[0]};
  // Each target's surface is held until the previous targets are back.
  o3dSurface* held[5] = {};
  for (int k = 0; k < 4; ++k) {
    held[k] = targets[k]->GetSurface(0, 0);
    BindTarget(held[k]);
    SetTexture(kShadowTexture, sources[k]);
    // The texel size is that of the source, not the target: with a shadow texture 1920 wide the
    // first pass uses 1/1920 and the later ones 1/480.
    const oVector4 texel(1.0f / static_cast<float>(sources[k]->Width()),
                         1.0f / static_cast<float>(sources[k]->Height()), 0.0f, 0.0f);
    SetVectors(kTexelSize, &texel, 1);
    // The radius grows with each pass, from 1 to 4.
    SetFloat(kBlurRadius, static_cast<float>(k + 1));
    if (Apply(kBlur2) && quads != nullptr) quads->DrawFullScreenTriangle();
  }
  if (composite_ != nullptr) {
    held[4] = composite_->GetSurface(0, 0);
    BindTarget(held[4]);
    // The loop left blur_[1] in this parameter, so the sharp shadow texture has to be set again.
    SetTexture(kShadowTexture, shadow_);
    SetTexture(kBlurredShadowTexture, blur_[0]);
    if (Apply(kInv) && quads != nullptr) quads->DrawFullScreenTriangle();
  }
  context->SetRenderTarget(0, restoreTarget);
  context->SetDepthStencil(restoreDepth);
  context->SetViewport(&saved);
  // blur_[0] and blur_[1] each appear twice as targets, and each GetSurface call is matched by its
  // own release here.
  for (o3dSurface* surface : held) {
    if (surface != nullptr) surface->Release();
  }
}

DeferredShadowPass::DeferredShadowPass(DeferredShadowCollector* collector, DirectionalShadowRenderer* atlases)
    : collector_(collector), atlases_(atlases) {}

// The pass takes ownership of the collector it was given; the atlas renderer is only borrowed.
DeferredShadowPass::~DeferredShadowPass() { delete collector_; }

void DeferredShadowPass::Release() {
  // The pass may be gone after this call, so a caller must not use its pointer again.
  if (--references_ == 0) delete this;
}

// Makes the shadow texture's resource if it has none, so repeated calls do no extra work.
// ReleaseResources is the counterpart; neither touches the blur or composite textures.
void DeferredShadowPass::Prepare() {
  o3dTexture* shadow = collector_ != nullptr ? collector_->ShadowTexture() : nullptr;
  if (shadow != nullptr && !shadow->HasResource()) shadow->EnsureResource();
}

void DeferredShadowPass::ReleaseResources() {
  o3dTexture* shadow = collector_ != nullptr ? collector_->ShadowTexture() : nullptr;
  if (shadow != nullptr && shadow->HasResource()) shadow->ReleaseResource();
}

void DeferredShadowPass::Bind(RenderContext* context) {
  if (context == nullptr || collector_ == nullptr) return;
  context->SetDeferredShadowTexture(collector_->ShadowTexture());
  // The inverse slot is set only when the composite exists as an option, while Unbind clears both
  // slots in either case.
  if (collector_->Options().blurComposite != 0)
    context->SetDeferredShadowTextureInverse(collector_->CompositeTexture());
}

void DeferredShadowPass::Unbind(RenderContext* context) {
  if (context == nullptr) return;
  context->SetDeferredShadowTexture(nullptr);
  context->SetDeferredShadowTextureInverse(nullptr);
}

void DeferredShadowPass::Render(QuadRenderer* quads, o3dTexture* depth, RenderCamera* camera, RenderCamera* reference,
                                o3dSurface* target, o3dSurface* depthTarget) {
  // The count is checked before record 0 is fetched. Only that first record is used, and without
  // one the collector is not run, so the shadow texture keeps its earlier contents.
  LightParamObject* record = atlases_ != nullptr && atlases_->AtlasCount() > 0 ? atlases_->GetAtlasRecord(0) : nullptr;
  if (collector_ == nullptr || record == nullptr || camera == nullptr || depth == nullptr) return;
  collector_->Render(quads, record, camera, reference, depth, target, depthTarget);
}
