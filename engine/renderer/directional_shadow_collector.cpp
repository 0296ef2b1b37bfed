/*
 * Runs the screen-space collection of cascaded directional shadows, from the choice of lights down
 * to the box draws. The pass's Render writes the view constants once, then for each shadow-casting
 * light sets a partition camera, stencil reference and viewport before handing over to DrawNested
 * or DrawBlended. Those write the light's constants, upload its cascade boxes as transient
 * vertices and draw the part of them that the partition's frustum needs. Parameters go into one
 * shared effect and blend states into the caller's context, so a draw depends on what the calls
 * before it left set. Full-screen triangles before and after the partitions handle the pixels that
 * the boxes do not.
 */
#include "engine/renderer/directional_shadow_collector.h"

#include <cstring>

#include "engine/renderer/builtin_textures.h"
#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/effect_param_writer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/light_provider.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"

// Indexed by the Technique enum, so the order here must match it; a swapped pair would still be
// found by name but would be drawn in place of the other.
const char* const DirectionalShadowCollector::kTechniqueNames[kTechniqueCount] = {
    "RenderInnerDirectionalShadowCascade",
    "RenderFadeOutDirectionalShadowCascade",
    "RenderFadeOutFinalDirectionalShadowCascade",
    "RenderFadeInDirectionalShadowCascade",
    "RenderNestedDirectionalShadowCascades",
    "RenderShadowBackFaces",
    "RenderDefaultShadow",
    "ClearAlreadyWritten",
};

// Indexed by the Parameter enum in the same order. The constructor looks up entry i into
// params_[i], and every setter then addresses the parameter by that index.
const char* const DirectionalShadowCollector::kParameterNames[kParameterCount] = {
    "c_viewTransform",
    "c_viewProjTransform",
    "c_projTransform",
    "c_invProjTransform",
    "c_uvToLightingTransform",
    "c_depthTexelOffset",
    "c_cameraPosition",
    "c_cameraForward",
    "c_unpackZ",
    "c_nearZ",
    "c_farZ",
    "c_depthTexture",
    "c_normalGlossTexture",
    "c_albedoFlagsTexture",
    "c_stencilRef",
    "c_gammaSpaceShadowFilter",
    "c_shadowFilterMode",
    "c_highEnergyAngleJitterTexture",
    "c_highEnergyJitterTexture",
    "c_normalsEncoding",
    "c_directionalLightDirection",
    "c_directionalShadowUs",
    "c_directionalShadowVs",
    "c_directionalShadowDepths",
    "c_directionalShadowKernelMADDs",
    "c_directionalShadowEndDistances",
    "c_directionalShadowMapSizes",
    "c_directionalShadowTexture",
    "c_directionalShadowJitterTextures",
    "c_directionalShadowPreFilteredTexture",
};

namespace {

constexpr uint32_t kCollectTriangleList = 4;
// A box has six faces of two triangles, so 12 x 3 = 36 indices over 8 corners. Four boxes give the
// 144 entries of kCascadeIndices and of the index buffer.
constexpr uint32_t kBoxIndices = 36;
constexpr uint32_t kBoxTriangles = 12;
constexpr uint32_t kBoxCorners = 8;

// The translation is left at zero, so the rows are purely the cascade box's axes. Callers add or
// subtract the box centre themselves.
oMatrix44 CascadeRotation(const LightParamObject* light, int32_t cascade) {
  oRotationTranslation rt;
  rt.rotation = oQuaternion(light->orientations[cascade]);
  rt.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return oMatrix44::FromQuaternionTranslation(rt);
}

// Ignores w, so rows that carry an offset in w can be passed as they are.
float CollectDot3(oVector4 a, oVector4 b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

}  // namespace

// A closed box over corners numbered by the bits x = 1, y = 2, z = 4, for
// each of the four cascades.
const uint16_t DirectionalShadowCollector::kCascadeIndices[144] = {
#define D7_ROW(c)                                                                                                   \
  8 * c + 0, 8 * c + 1, 8 * c + 2, 8 * c + 2, 8 * c + 1, 8 * c + 3, 8 * c + 0, 8 * c + 4, 8 * c + 1, 8 * c + 1,     \
      8 * c + 4, 8 * c + 5, 8 * c + 0, 8 * c + 2, 8 * c + 4, 8 * c + 4, 8 * c + 2, 8 * c + 6, 8 * c + 1, 8 * c + 5, \
      8 * c + 3, 8 * c + 3, 8 * c + 5, 8 * c + 7, 8 * c + 2, 8 * c + 3, 8 * c + 6, 8 * c + 6, 8 * c + 3, 8 * c + 7, \
      8 * c + 4, 8 * c + 6, 8 * c + 5, 8 * c + 5, 8 * c + 6, 8 * c + 7
    D7_ROW(0), D7_ROW(1), D7_ROW(2), D7_ROW(3)
#undef D7_ROW
};

// The light stores the index of its last cascade, not a count. After the clamp the result is 1 to
// 4: an index of -1 gives 1, 2 gives 3 and 9 gives 4. This keeps loops inside the four-entry
// arrays and the index table.
int32_t DirectionalShadowCollector::CascadeCount(const LightParamObject* light) {
  int32_t last = light->lastCascade;
  if (last < 0) last = 0;
  if (last > 3) last = 3;
  return last + 1;
}

// Starts at the box centre and steps one half extent along each box axis, with the sign taken from
// one bit of the corner number. Corner 5 is binary 101, so it lies at +x, -y, +z. kCascadeIndices
// relies on this numbering, so the two must change together.
void DirectionalShadowCollector::CascadeCorners(const LightParamObject* light, int32_t cascade, bool inner,
                                                oVector4 out[8]) {
  const oMatrix44 r = CascadeRotation(light, cascade);
  const oVector4 h = inner ? light->innerHalfExtents[cascade] : light->outerHalfExtents[cascade];
  const oVector4 c = ClearW(light->positions[cascade]);
  for (int i = 0; i < 8; ++i) {
    const float sx = (i & 1) != 0 ? 1.0f : -1.0f, sy = (i & 2) != 0 ? 1.0f : -1.0f, sz = (i & 4) != 0 ? 1.0f : -1.0f;
    out[i] = c + ClearW(r.rows[0]) * (sx * h.x()) + ClearW(r.rows[1]) * (sy * h.y()) + ClearW(r.rows[2]) * (sz * h.z());
  }
}

// A box is convex, so when all eight corners lie inside it, everything between them does too. The
// search starts at cascade 0 and therefore returns the lowest index that fits, even if later
// cascades would also hold the corners.
int32_t DirectionalShadowCollector::FindContainingCascade(const LightParamObject* light, const oVector4* corners,
                                                          bool inner) {
  const int32_t n = CascadeCount(light);
  for (int32_t i = 0; i < n; ++i) {
    const oMatrix44 r = CascadeRotation(light, i);
    const oVector4 h = inner ? light->innerHalfExtents[i] : light->outerHalfExtents[i];
    const oVector4 c = ClearW(light->positions[i]);
    bool inside = true;
    for (int k = 0; k < 8 && inside; ++k) {
      const oVector4 d = ClearW(corners[k]) - c;
      // Into the cascade's frame: the inverse of a rotation is its transpose.
      const float local[3] = {CollectDot3(d, r.rows[0]), CollectDot3(d, r.rows[1]), CollectDot3(d, r.rows[2])};
      const float half[3] = {h.x(), h.y(), h.z()};
      // The comparison is strict: a corner exactly on a face counts as outside, and a box with a
      // zero half extent holds nothing.
      for (int a = 0; a < 3; ++a) inside = inside && local[a] > -half[a] && local[a] < half[a];
    }
    if (inside) return i;
  }
  return -1;
}

DirectionalShadowCollector::DirectionalShadowCollector(oFragmentRenderManager* manager, o3dTexture* angleJitter,
                                                       o3dTexture* jitter)
    : manager_(manager), device_(manager != nullptr ? manager->Device() : nullptr) {
  // Gives the indices a defined value for the case where no effect is obtained and the lookups
  // below are not reached.
  for (int32_t& t : techniques_) t = -1;
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage("DirectionalShadowCollector");
  if (manager_ != nullptr && manager_->shaderGlobals != nullptr && image != nullptr) {
    effect_ = manager_->shaderGlobals->GetBuiltInEffect(image->bytes, image->size);
  }
  if (effect_ != nullptr) {
    for (uint32_t i = 0; i < kParameterCount; ++i) params_[i] = effect_->FindParameter(kParameterNames[i], false);
    for (uint32_t i = 0; i < kTechniqueCount; ++i) techniques_[i] = effect_->FindTechnique(kTechniqueNames[i]);
  }
  // Without a device the buffers, textures and blend states stay null, which is why the destructor
  // tests each pointer before releasing it.
  if (device_ == nullptr) return;
  // The three elements take 12 + 12 + 4 = 28 bytes, the size of CornerVertex. A change to that
  // struct has to be made here as well.
  const o3dVertexElement corner[] = {{o3dFormat_R32G32B32f_In32, "CornerPosition", 0},
                                     {o3dFormat_R32G32B32f_In32, "InnerCornerPosition", 0},
                                     {o3dFormat_R8G8B8A8u_In8, "CascadeIndex", 0}};
  declaration_ = device_->GetVertexDeclaration(corner, 3, 1, -1);
  indices_ = device_->CreateIndexBuffer(o3dFormat_R16u_In16, 144, 0);
  if (indices_ != nullptr) {
    if (void* p = indices_->Lock(0, 144, 2)) {
      std::memcpy(p, kCascadeIndices, sizeof(kCascadeIndices));
      o3dStreamBuffer::Unlock(indices_, 0xFFFFFFFFu);
    }
    gpuBytes_ += indices_->GetGpuSize();
  }
  preFiltered_ = CreateNoiseCoefficientTexture(device_);
  if (preFiltered_ != nullptr) gpuBytes_ += preFiltered_->GetGpuSize();
  struct Given {
    o3dTexture* given;
    o3dTexture** held;
    o3dTexture* (*make)(o3dDevice*);
  };
  // The loop treats both jitter textures alike. A supplied texture gains a reference, so that the
  // destructor can release it just like one made here. Only textures made here are added to
  // gpuBytes_, since a supplied one is not this collector's memory.
  for (const Given& g : {Given{angleJitter, &angleJitter_, CreateAngleJitterTexture},
                         Given{jitter, &jitter_, CreateHighEnergyNoiseTexture}}) {
    if (g.given != nullptr) {
      g.given->AddRef();
      *g.held = g.given;
    } else {
      *g.held = g.make(device_);
      if (*g.held != nullptr) gpuBytes_ += (*g.held)->GetGpuSize();
    }
  }
  // One pair of states per colour channel. The write mask has a single bit, for example 1 << 2 = 4
  // for the third channel, so drawing one light leaves the channels of the others untouched.
  for (uint32_t k = 0; k < 4; ++k) {
    o3dBlendDesc plain{};
    plain.srcBlend = 2;   // one
    plain.destBlend = 1;  // zero
    plain.blendOp = 1;
    plain.srcBlendAlpha = 2;
    plain.destBlendAlpha = 1;
    plain.blendOpAlpha = 1;
    plain.writeMask[0] = static_cast<uint8_t>(1u << k);
    plain_[k] = device_->GetBlendState(plain);
    // Same mask, but with blending on and both factors one: the new value is added to what the
    // channel already holds. DrawBlended uses this to sum two fading cascades.
    o3dBlendDesc add = plain;
    add.enable[0] = 1;
    add.destBlend = 2;
    add.destBlendAlpha = 2;
    additive_[k] = device_->GetBlendState(add);
  }
}

// Gives back one reference for each object held. The manager and the device are borrowed and are
// not released.
DirectionalShadowCollector::~DirectionalShadowCollector() {
  for (uint32_t k = 0; k < 4; ++k) {
    if (plain_[k] != nullptr) plain_[k]->Release();
    if (additive_[k] != nullptr) additive_[k]->Release();
  }
  for (o3dTexture* t : {preFiltered_, angleJitter_, jitter_}) {
    if (t != nullptr) t->Release();
  }
  if (indices_ != nullptr) indices_->Release();
  if (declaration_ != nullptr) declaration_->Release();
  if (effect_ != nullptr) effect_->Release();
}

// This setter and the ones below build a short-lived writer over the same effect, parameter table
// and technique table, so no write state is kept in the collector between calls.
void DirectionalShadowCollector::SetRows(Parameter p, const oMatrix44& m) {
  EffectParamWriter(effect_, params_, techniques_).Rows(p, m);
}

void DirectionalShadowCollector::SetVector(Parameter p, oVector4 v) { SetVectors(p, &v, 1); }

void DirectionalShadowCollector::SetVectors(Parameter p, const oVector4* v, uint32_t count) {
  EffectParamWriter(effect_, params_, techniques_).Vectors(p, v, count);
}

void DirectionalShadowCollector::SetFloat(Parameter p, float value) {
  EffectParamWriter(effect_, params_, techniques_).Float(p, value);
}

void DirectionalShadowCollector::SetInt(Parameter p, int32_t value) {
  EffectParamWriter(effect_, params_, techniques_).Int(p, value);
}

void DirectionalShadowCollector::SetTexture(Parameter p, o3dTexture* texture) {
  EffectParamWriter(effect_, params_, techniques_).Texture(p, texture);
}

void DirectionalShadowCollector::SetStencilRef(int32_t value) { SetInt(kStencilRef, value); }

bool DirectionalShadowCollector::SelectTechnique(Technique technique) {
  return EffectParamWriter(effect_, params_, techniques_).Technique(technique);
}

// Covers just the parameters that depend on the projection and the near and far distances. It can
// thus be repeated for each partition while the other view constants stay as set.
void DirectionalShadowCollector::SetPartitionCamera(RenderCamera* camera) {
  EffectParamWriter(effect_, params_, techniques_)
      .PartitionCamera(camera, kViewProjTransform, kProjTransform, kInvProjTransform, kNearZ, kFarZ);
}

// The writer gets its parameter slots from this class's own enum. The second jitter texture is not
// among its arguments, so it is written separately afterwards.
void DirectionalShadowCollector::SetViewConstants(RenderCamera* camera, o3dTexture* depth, o3dTexture* normalGloss,
                                                  o3dTexture* albedoFlags, int32_t normalsEncoding) {
  EffectParamWriter(effect_, params_, techniques_)
      .ViewConstants(EffectParamWriter::ViewSlotsOf<DirectionalShadowCollector>(), camera,
                     DeferredLightingRenderer::UvToLightingMatrix(*camera), depth, normalGloss, albedoFlags,
                     angleJitter_, normalsEncoding);
  SetTexture(kJitterTexture, jitter_);
}

// Writes everything that depends on the light. DrawNested and DrawBlended call it on each use,
// because the previous light's values would otherwise remain in the effect.
void DirectionalShadowCollector::SetCascadeConstants(const LightParamObject* light, const RenderCamera* camera,
                                                     int32_t filterMode) {
  const oVector4 p = ClearW(camera->transform.translation);
  SetVector(kShadowMapSizes, light->atlasSize);
  // Caps the mode from above only; a negative mode passes through unchanged.
  SetInt(kShadowFilterMode, filterMode < 2 ? filterMode : 2);
  SetVector(kShadowEndDistances, oVector4(light->usedEndDistances[0], light->usedEndDistances[1],
                                          light->usedEndDistances[2], light->usedEndDistances[3]));
  const ShadowAtlasLayout& layout = light->atlasLayout;
  float w = 0.0f, h = 0.0f;
  layout.AtlasSize(&w, &h);
  // An atlas without a size would make the kernel scales below divide by zero.
  if (w <= 0.0f) w = 1.0f;
  if (h <= 0.0f) h = 1.0f;
  oVector4 us[4], vs[4], depths[4], kernels[4];
  for (int i = 0; i < 4; ++i) {
    // Rebases the row to positions relative to the camera by folding the camera position into w.
    // With row (0.5, 0, 0, 0.1) and the camera at x = 10, w becomes 5.1. A point at x = 12 is then
    // 2 from the camera and gives 1 + 5.1 = 6.1, the same as 0.5 x 12 + 0.1. The V and depth rows
    // work the same way.
    us[i] = ClearW(light->rowsU[i]) + oVector4(0.0f, 0.0f, 0.0f, CollectDot3(light->rowsU[i], p) + light->rowsU[i].w());
    vs[i] = ClearW(light->rowsV[i]) + oVector4(0.0f, 0.0f, 0.0f, CollectDot3(light->rowsV[i], p) + light->rowsV[i].w());
    depths[i] = ClearW(light->rowsDepth[i]) +
                oVector4(0.0f, 0.0f, 0.0f, CollectDot3(light->rowsDepth[i], p) + light->rowsDepth[i].w());
    const oVector4 t = light->texelWorldSizes[i];
    // Scales the kernel by the larger texel side, so that it spans the same distance on both axes
    // even when texels are not square. With kernel size 3, texel sides 0.02 and 0.01 and a 1024 x
    // 1024 atlas, the scales are 3/1024 and 6/1024: 3 texels of 0.02 and 6 texels of 0.01 both
    // cover 0.06.
    const float m = t.x() > t.y() ? t.x() : t.y();
    const float s = light->kernelSizes[i];
    kernels[i] = oVector4(0.0f, 0.0f, s * m / (w * t.x()), s * m / (h * t.y()));
  }
  SetVectors(kShadowUs, us, 4);
  SetVectors(kShadowVs, vs, 4);
  SetVectors(kShadowDepths, depths, 4);
  SetVectors(kShadowKernelMADDs, kernels, 4);
  SetTexture(kShadowTexture, light->atlasTexture);
  if (effect_ != nullptr && params_[kShadowJitterTextures] != nullptr) {
    o3dDeviceObject* slots[4] = {jitterSlots_[0], jitterSlots_[1], jitterSlots_[2], jitterSlots_[3]};
    effect_->SetResources(params_[kShadowJitterTextures], slots, 4);
  }
  SetTexture(kPreFilteredTexture, preFiltered_);
}

// Uploads all cascades of the light, even if fewer are drawn later, so that cascade i always
// starts at vertex 8 x i, as the index table expects. On a false return nothing was locked or
// bound, and the callers skip their draws.
bool DirectionalShadowCollector::UploadCascadeVolumes(o3dDeviceContext* context, const LightParamObject* light) {
  const int32_t n = CascadeCount(light);
  const uint32_t vertices = static_cast<uint32_t>(n) * kBoxCorners;
  if (declaration_ == nullptr) return false;
  CornerVertex* out = static_cast<CornerVertex*>(context->LockTransientVertices(0, declaration_, vertices));
  if (out == nullptr) return false;
  for (int32_t i = 0; i < n; ++i) {
    oVector4 outer[8], inner[8];
    CascadeCorners(light, i, false, outer);
    CascadeCorners(light, i, true, inner);
    for (int k = 0; k < 8; ++k) {
      CornerVertex& v = out[i * 8 + k];
      v.corner[0] = outer[k].x();
      v.corner[1] = outer[k].y();
      v.corner[2] = outer[k].z();
      v.innerCorner[0] = inner[k].x();
      v.innerCorner[1] = inner[k].y();
      v.innerCorner[2] = inner[k].z();
      // Fills all four bytes with the cascade number, so each component of the element reads the
      // same value.
      std::memset(v.cascade, i, 4);
    }
  }
  context->UnlockTransientVertices(0);
  context->SetIndexBuffer(indices_, 0, 0);
  // A running total that is not reset here. A light with four cascades adds 32 x 28 = 896 bytes
  // per upload, and there is one upload per partition.
  transientBytes += uint64_t{vertices} * sizeof(CornerVertex);
  return true;
}

// Draws a run of neighbouring boxes in one call. The indices already contain each box's vertex
// offset, so the base vertex stays 0 and the vertex count reaches from vertex 0 to the end of the
// run. For first 2 and count 1 that is 12 triangles, 24 vertices and start index 72.
void DirectionalShadowCollector::DrawCascades(o3dDeviceContext* context, uint32_t first, uint32_t count) {
  context->DrawIndexedPrimitive(kCollectTriangleList, kBoxTriangles * count, 0, kBoxCorners * (first + count),
                                kBoxIndices * first, 0);
}

// Called at the end of both draw paths, also after a failed upload, so neither the transient
// vertices nor the index buffer stay bound for later draws.
void DirectionalShadowCollector::Unbind(o3dDeviceContext* context) {
  context->SetStreamSource(0, nullptr, 0, nullptr);
  context->SetIndexBuffer(nullptr, 0, 0);
}

// Draws the needed cascades with one technique in a single call. The first cascade whose outer box
// holds the whole partition frustum covers every pixel of it, so larger indices are left out: a
// result of 1 draws boxes 0 and 1. If no box holds the frustum, all cascades are drawn.
void DirectionalShadowCollector::DrawNested(o3dDeviceContext* context, RenderCamera* camera,
                                            const LightParamObject* light, int32_t filterMode, uint32_t channel) {
  SetCascadeConstants(light, camera, filterMode);
  SelectTechnique(kNestedCascades);
  context->SetBlendState(plain_[channel & 3]);
  if (UploadCascadeVolumes(context, light)) {
    camera->UpdateFrustum();
    int32_t i = FindContainingCascade(light, camera->frustum.corners, false);
    if (i < 0) i = CascadeCount(light) - 1;
    DrawCascades(context, 0, static_cast<uint32_t>(i + 1));
  }
  Unbind(context);
}

// Draws each cascade in up to three steps: its inner part, a fade out, and an added fade in. With
// four cascades and a frustum held by inner box 1, cascade 0 takes three draws and cascade 1 only
// its inner one. If no inner box holds the frustum, cascades 0 to 2 take three draws each and
// cascade 3 takes two, 11 in all.
void DirectionalShadowCollector::DrawBlended(o3dDeviceContext* context, RenderCamera* camera,
                                             const LightParamObject* light, int32_t filterMode, uint32_t channel) {
  SetCascadeConstants(light, camera, filterMode);
  if (UploadCascadeVolumes(context, light)) {
    camera->UpdateFrustum();
    const int32_t last = CascadeCount(light) - 1;
    int32_t i = FindContainingCascade(light, camera->frustum.corners, true);
    const bool found = i >= 0;
    if (!found) i = last;
    for (int32_t j = 0; j <= i; ++j) {
      // Set again on every turn, because the previous cascade's fade in left the additive state
      // bound.
      context->SetBlendState(plain_[channel & 3]);
      if (SelectTechnique(kInnerCascade)) DrawCascades(context, static_cast<uint32_t>(j), 1);
      // The frustum lies wholly within this cascade's inner box, so no pixel can fall in its fade
      // region and both fades are skipped.
      if (j == i && found) continue;
      if (j != last) {
        if (SelectTechnique(kFadeOutCascade)) DrawCascades(context, static_cast<uint32_t>(j), 1);
        // The fade in must come after the fade out: the first replaces the channel's value and the
        // second adds to it. The last cascade has no successor to blend with, so it takes the
        // final fade out alone.
        context->SetBlendState(additive_[channel & 3]);
        if (SelectTechnique(kFadeInCascade)) DrawCascades(context, static_cast<uint32_t>(j), 1);
      } else if (SelectTechnique(kFadeOutFinalCascade)) {
        DrawCascades(context, static_cast<uint32_t>(j), 1);
      }
    }
  }
  Unbind(context);
}

// Issues no draw itself. It writes the light direction in view space and selects the technique;
// the caller then draws the full-screen triangle.
void DirectionalShadowCollector::DrawBackFaces(RenderCamera* camera, const LightParamObject* light) {
  if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();
  // Into view space: the light direction along each of the view's rows.
  const oVector4 d = ClearW(light->direction);
  const oVector4 v = camera->view.TransformVector4(d);
  SetVector(kLightDirection, ClearW(v));
  SelectTechnique(kShadowBackFaces);
}

// Only the settings are reference counted here. The collector and the manager are borrowed and
// must outlive the pass.
DirectionalShadowCollectPass::DirectionalShadowCollectPass(DeferredLightingSettings* settings,
                                                           DirectionalShadowCollector* collector,
                                                           oFragmentRenderManager* manager)
    : settings_(settings), collector_(collector), manager_(manager) {
  if (settings_ != nullptr) settings_->AddRef();
}

DirectionalShadowCollectPass::~DirectionalShadowCollectPass() {
  if (settings_ != nullptr) settings_->Release();
}

void DirectionalShadowCollectPass::FullScreenTriangle() {
  if (manager_ != nullptr && manager_->quads != nullptr) manager_->quads->DrawFullScreenTriangle();
}

void DirectionalShadowCollectPass::Render(o3dDeviceContext* context, void* scene, RenderCamera* camera,
                                          o3dTexture* depth, o3dTexture* normalGloss, o3dTexture* albedoFlags,
                                          int32_t maximum, uint32_t width, uint32_t height) {
  // Reset before the early returns, so a frame with nothing to collect does not report the
  // previous count.
  collected = 0;
  if (settings_ == nullptr || collector_ == nullptr || context == nullptr || camera == nullptr) return;
  const DeferredLightingSettings& s = *settings_;
  if (s.directionalLightsEnabled == 0 || s.lightProvider == nullptr) return;
  LightParamObject* const* lights = nullptr;
  const uint32_t count = s.lightProvider->GetDirectionalLights(scene, &lights);
  if (count == 0 || lights == nullptr) return;
  bool anyShadow = false;
  // Looks for a caster first, so that a scene whose lights cast no shadows returns before any
  // effect constant is written.
  for (uint32_t i = 0; i < count; ++i) anyShadow = anyShadow || (lights[i] != nullptr && lights[i]->castsShadows != 0);
  if (!anyShadow || maximum <= 0) return;

  collector_->SetViewConstants(camera, depth, normalGloss, albedoFlags, s.normalsEncoding);
  collector_->SetInt(DirectionalShadowCollector::kGammaSpaceShadowFilter, s.gammaSpaceShadowFilter);
  o3dSurface* depthSurface = depth != nullptr ? depth->GetSurface(0, 0) : nullptr;
  const o3dViewport full{0, 0, width, height, 0.0f, 1.0f};
  camera->UpdateView();
  for (uint32_t l = 0; l < count && collected < maximum; ++l) {
    LightParamObject* light = lights[l];
    if (light == nullptr || light->castsShadows == 0) continue;
    // The channel follows the number of lights collected so far, not the position in the list. If
    // entry 0 casts no shadow and entry 1 does, entry 1 still gets channel 0.
    const uint32_t channel = static_cast<uint32_t>(collected);
    // a. Surfaces facing away from a low light.
    const float facing = CollectDot3(light->direction, camera->transform.rows[2]);
    // For unit vectors the threshold is the cosine of 45 degrees, so the step runs when the light
    // direction is more than 45 degrees away from the camera's third axis, including when it
    // points the opposite way.
    if (s.shadowBackFaces != 0 && facing < 0.70710677f) {
      collector_->SetPartitionCamera(camera);
      collector_->SetStencilRef(0);
      context->SetViewport(&full);
      collector_->DrawBackFaces(camera, light);
      FullScreenTriangle();
    }
    // b. The cascades per partition.
    for (uint32_t p = 0; p < s.partitions.Count(); ++p) {
      const DepthPartition& partition = s.partitions[p];
      // Works on a copy because the near and far distances and the dirty flags change per
      // partition, while the caller's camera is needed unchanged for the full-screen steps and for
      // the next light.
      RenderCamera copy;
      copy.CopyFrom(*camera);
      // A negative distance means that the partition keeps the camera's own value. With near -1
      // and far 50, only the far distance is replaced.
      if (partition.nearDistance >= 0.0f) copy.nearDistance = partition.nearDistance;
      if (partition.farDistance >= 0.0f) copy.farDistance = partition.farDistance;
      // The distances were assigned directly, so the matrices and frustum derived from them must
      // be marked stale. Otherwise the cascade choice would test the frustum of the whole view
      // instead of the partition's. The view itself has not changed and is not marked.
      copy.dirty |= RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection | RenderCamera::kDirtyFrustum;
      collector_->SetPartitionCamera(&copy);
      collector_->SetStencilRef(partition.stencilRef);
      // Restricts the boxes' depth output to the range assigned to this partition; the full range
      // is set again after the loop.
      const o3dViewport viewport{0, 0, width, height, partition.minDepth, partition.maxDepth};
      context->SetViewport(&viewport);
      if (s.cascadeBlending != 0) {
        collector_->DrawBlended(context, &copy, light, s.directionalShadowFilterMode, channel);
      } else {
        collector_->DrawNested(context, &copy, light, s.directionalShadowFilterMode, channel);
      }
    }
    // c. Pixels no cascade wrote, then the written marks.
    collector_->SetPartitionCamera(camera);
    collector_->SetStencilRef(0);
    context->SetViewport(&full);
    // The default fill has to run before the marks are cleared, since it depends on them to find
    // the pixels left over. Clearing them here lets the next light start afresh in its own
    // channel.
    if (collector_->SelectTechnique(DirectionalShadowCollector::kDefaultShadow)) FullScreenTriangle();
    if (collector_->SelectTechnique(DirectionalShadowCollector::kClearAlreadyWritten)) FullScreenTriangle();
    // Advances the channel for the next caster and counts towards the maximum. The light is
    // counted even if one of its techniques was not found.
    ++collected;
  }
  if (depthSurface != nullptr) depthSurface->Release();
}
