/*
 * Lights one view by walking the depth partitions of the settings for one group of lights after
 * another. For the local lights, Render asks the light provider, which calls back into the Add
 * methods of the same pass; these copy instance records into a locked vertex batch or fill a list
 * of shadowed spot lights. The members spots_, points_, tubes_ and shadowedSpots_ link the two
 * halves and are set only during their own group, so an add at another time draws nothing.
 * BeginPartition has to precede the draws of a partition, because it sets their camera, stencil
 * reference and viewport.
 */
#include "engine/renderer/light_pass.h"

#include <cmath>
#include <cstring>

#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/directional_light_batch.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

constexpr uint32_t kPassTriangleList = 4;

void SetDepthViewport(o3dDeviceContext* context, uint32_t width, uint32_t height, float minDepth, float maxDepth) {
  const o3dViewport viewport{0, 0, width, height, minDepth, maxDepth};
  context->SetViewport(&viewport);
}

}  // namespace

// Either branch leaves one reference for the destructor to release. settings_ is not null after
// construction, and the other methods use it untested.
LightPass::LightPass(DeferredLightingSettings* settings) : settings_(settings) {
  if (settings_ != nullptr) {
    settings_->AddRef();
  } else {
    settings_ = new DeferredLightingSettings();
  }
}

LightPass::~LightPass() { settings_->Release(); }

// Null is dropped here because the notify loops call the entries untested. The pass does not own
// its listeners, and one added twice is told twice.
void LightPass::AddListener(LightPassListener* listener) {
  if (listener != nullptr) listeners_.Append(listener);
}

void LightPass::RemoveListener(LightPassListener* listener) { listeners_.Remove(listener); }

void LightPass::NotifyGroup(void* target, const char* group) {
  for (uint32_t i = 0; i < listeners_.Count(); ++i) listeners_[i]->OnLightGroupDrawn(this, target, group);
}

void LightPass::NotifyDone() {
  for (uint32_t i = 0; i < listeners_.Count(); ++i) listeners_[i]->OnLightingDone(this);
}

void LightPass::DrawImageBasedLighting(DeferredLightingRenderer* renderer, oFragmentRenderManager* manager,
                                       const LightPassInputs& in) {
  const DeferredLightingSettings& s = *settings_;
  for (uint32_t p = 0; p < s.partitions.Count(); ++p) {
    const DepthPartition& partition = s.partitions[p];
    RenderCamera copy;
    BeginPartition(renderer, in, partition, &copy);
    if (s.envmapVolumes != nullptr) {
      for (uint32_t v = 0; v < s.envmapVolumes->Count(); ++v) {
        renderer->DrawEnvmapVolume(in.context, (*s.envmapVolumes)[v], &copy, partition.stencilRef);
      }
    }
    // iblRecords runs parallel to the partitions, so it needs a record for each of them. A record
    // without a texture set skips only the image-based part; the envmap volumes of the partition
    // are already drawn by then.
    const IBLRecord& ibl = s.iblRecords[p];
    if (ibl.textureSet == nullptr) continue;
    renderer->SetStencilRef(partition.stencilRef);
    renderer->ApplyIBL(ibl.boxMin, ibl.boxMax, ibl.capturePosition, ibl.textureSet, ibl.diffuseScale, ibl.specularScale,
                       ibl.axisAligned == 0, ibl.rotation, &copy);
    if (manager != nullptr && manager->quads != nullptr) manager->quads->DrawFullScreenQuad(false, false);
  }
}

// Renderer and manager are kept without taking a reference, so both must outlive the pass. With a
// null renderer Render returns at once; with a null manager the full-screen draws are left out.
VolumeLightPass::VolumeLightPass(DeferredLightingRenderer* renderer, oFragmentRenderManager* manager,
                                 DeferredLightingSettings* settings)
    : LightPass(settings), renderer_(renderer), manager_(manager) {}

float VolumeLightPass::NearCornerDistance(float nearDistance, float fieldOfView, float aspect) {
  const float t = std::tan(fieldOfView * 0.5f);
  const float x = nearDistance * t, y = nearDistance * t * aspect;
  return std::sqrt(nearDistance * nearDistance + x * x + y * y);
}

// Ends the open batch: the vertices must be unlocked before the draw can read them. Clearing data
// marks the batch as closed, so a second Flush does nothing and the next add locks afresh.
void VolumeLightPass::Flush(InstanceBatch* batch) {
  if (batch->data == nullptr) return;
  batch->context->UnlockTransientVertices(1);
  if (batch->count > 0) {
    batch->context->DrawIndexedInstanced(kPassTriangleList, batch->mesh->triangles, batch->count, 0,
                                         batch->mesh->vertices, 0, 0);
  }
  batch->data = nullptr;
  batch->count = 0;
}

// Records may span batches and calls: a partly filled batch stays locked on return, and the next
// add continues behind its last record. Starting with no open batch, 600 records copy and draw
// 512, lock again and leave 88 waiting for the final Flush. The result depends on count alone,
// here (600 + 511) / 512 = 2.
int32_t VolumeLightPass::AddInstances(InstanceBatch* batch, const void* records, uint32_t count) {
  if (count == 0) return 0;
  const uint32_t batches = (count + kBatchInstances - 1) / kBatchInstances;
  if (batch == nullptr || batch->context == nullptr || batch->mesh == nullptr || records == nullptr) {
    return static_cast<int32_t>(batches);
  }
  // Counts whole batches, as each lock below asks for kBatchInstances whatever the fill: 600
  // records of 60 bytes add 60 * 512 * 2 = 61440. Starting from a 64-bit stride keeps the product
  // from wrapping at 32 bits.
  uploadedBytes += uint64_t{batch->stride} * kBatchInstances * batches;
  const uint8_t* in = static_cast<const uint8_t*>(records);
  uint32_t i = 0;
  while (i < count) {
    if (batch->data == nullptr) {
      batch->data =
          static_cast<uint8_t*>(batch->context->LockTransientVertices(1, batch->declaration, kBatchInstances));
      batch->count = 0;
      // data stays null here, so the closing Flush has nothing to draw and a later add tries the
      // lock again.
      if (batch->data == nullptr) break;
    }
    // Copy as many as fit in the locked batch at once.
    uint32_t n = kBatchInstances - batch->count;
    if (n > count - i) n = count - i;
    std::memcpy(batch->data + size_t{batch->count} * batch->stride, in + size_t{i} * batch->stride,
                size_t{n} * batch->stride);
    batch->count += n;
    i += n;
    if (batch->count == kBatchInstances) Flush(batch);
  }
  return static_cast<int32_t>(batches);
}

int32_t VolumeLightPass::AddSpotLights(const void* records, uint32_t count) {
  return AddInstances(spots_, records, count);
}

int32_t VolumeLightPass::AddPointLights(const void* records, uint32_t count) {
  return AddInstances(points_, records, count);
}

int32_t VolumeLightPass::AddTubeLights(const void* records, uint32_t count) {
  return AddInstances(tubes_, records, count);
}

// Copies the pointers, so the provider's array is not needed after the call. No reference is
// taken, so the lights must live until this group has been drawn.
void VolumeLightPass::AddShadowedSpotLights(SpotLightParamObject* const* lights, uint32_t count) {
  if (shadowedSpots_ == nullptr || lights == nullptr) return;
  if (count > kMaxShadowedSpotLights) count = kMaxShadowedSpotLights;
  for (uint32_t i = 0; i < count; ++i) shadowedSpots_[i] = lights[i];
  shadowedSpotCount_ = count;
}

void LightPass::BeginPartition(DeferredLightingRenderer* renderer, const LightPassInputs& in,
                               const DepthPartition& partition, RenderCamera* copy) {
  copy->CopyFrom(*in.camera);
  // A negative distance means the camera's own value stays. With a camera of 0.1 to 1000 and a
  // partition of -1 and 50, the copy spans 0.1 to 50.
  if (partition.nearDistance >= 0.0f) copy->nearDistance = partition.nearDistance;
  if (partition.farDistance >= 0.0f) copy->farDistance = partition.farDistance;
  if (partition.nearDistance >= 0.0f || partition.farDistance >= 0.0f) {
    // The projection, view-projection and frustum depend on near and far, so they are marked for
    // rebuilding before the renderer gets the copy. The view is not marked, since the camera has
    // not moved.
    copy->dirty |= RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection | RenderCamera::kDirtyFrustum;
  }
  // The renderer receives a pointer, which is why callers keep the copy in scope for all draws of
  // the partition.
  renderer->SetPartitionCamera(copy);
  renderer->SetStencilRef(partition.stencilRef);
  SetDepthViewport(in.context, in.width, in.height, partition.minDepth, partition.maxDepth);
}

void VolumeLightPass::FullScreenQuad() {
  if (manager_ != nullptr && manager_->quads != nullptr) manager_->quads->DrawFullScreenQuad(false, false);
}

// Draws one kind of instanced light in every partition. Stream 0 holds the corners of the volume
// mesh and stream 1 the instances. The provider is asked anew for each partition through the given
// method, and its records come back through the matching Add method of this pass, so the caller
// must have set the member for this batch beforehand.
void VolumeLightPass::DrawLocalLights(const LightPassInputs& in, InstanceBatch* batch, uint32_t technique, bool tubes,
                                      void (LightProvider::*add)(LightSink*, void*)) {
  const DeferredLightingSettings& s = *settings_;
  o3dDeviceContext* context = in.context;
  context->SetStreamSource(0, batch->mesh->vertexBuffer, 0, renderer_->CornerDeclaration());
  context->SetIndexBuffer(batch->mesh->indexBuffer, 0, 0);
  for (uint32_t p = 0; p < s.partitions.Count(); ++p) {
    const DepthPartition& partition = s.partitions[p];
    RenderCamera copy;
    BeginPartition(renderer_, in, partition, &copy);
    renderer_->SetFloat(DeferredLightingRenderer::kGlobalLightScale, partition.lightScale);
    batch->context = context;
    batch->cameraPosition = copy.transform.translation;
    batch->cameraForward = copy.transform.rows[2];
    batch->distance =
        tubes ? copy.nearDistance : NearCornerDistance(copy.nearDistance, copy.fieldOfView, copy.aspectRatio);
    batch->data = nullptr;
    batch->count = 0;
    renderer_->SelectTechnique(static_cast<DeferredLightingRenderer::Technique>(technique));
    context->SetRasterizerState(renderer_->BackFacesState());
    (s.lightProvider->*add)(this, in.scene);
    // Draws the last, partly filled batch while the camera and stencil reference of its partition
    // are still set; left open, it would lose its records at the reset in the next round.
    Flush(batch);
  }
  // Unbinds the instance stream, so that the shadowed spot lights and later draws, which use no
  // instances, do not keep the transient buffer bound.
  context->SetStreamSource(1, nullptr, 0, nullptr);
}

void VolumeLightPass::Render(const LightPassInputs& in) {
  // This return also skips the listeners, so OnLightingDone is not sent for such a call.
  if (renderer_ == nullptr || in.context == nullptr || in.camera == nullptr) return;
  const DeferredLightingSettings& s = *settings_;
  o3dDeviceContext* context = in.context;
  // 1. View constants; the depth surface is held for the pass.
  renderer_->SetViewConstants(in.camera, in.depth, in.normalGloss, in.albedoFlags, in.specColourAO, in.ssao,
                              in.shadowCollect, s.iblModel, s.specularModel, s.normalsEncoding);
  renderer_->SetAOControls(s.diffuseAOControl, s.specularAOControl);
  renderer_->SetInt(DeferredLightingRenderer::kGammaSpaceShadowFilter, s.gammaSpaceShadowFilter);
  renderer_->SetFloat(DeferredLightingRenderer::kEnvMapBoostValue, s.envmapBoost);
  o3dSurface* depthSurface = in.depth != nullptr ? in.depth->GetSurface(0, 0) : nullptr;

  // 2. Image-based lighting and envmap volumes.
  if (s.iblEnabled != 0) DrawImageBasedLighting(renderer_, manager_, in);

  // 3. Directional lights, merged per partition.
  if (s.directionalLightsEnabled != 0) {
    for (uint32_t p = 0; p < s.partitions.Count(); ++p) {
      RenderCamera copy;
      BeginPartition(renderer_, in, s.partitions[p], &copy);
      if (s.lightProvider == nullptr) continue;
      LightParamObject* const* lights = nullptr;
      const uint32_t count = s.lightProvider->GetDirectionalLights(in.scene, &lights);
      if (count == 0 || lights == nullptr) continue;
      DirectionalLightBatch batch;
      // A light that Plan hands to the callback gets a full-screen quad of its own. The lights
      // left in the batch's slots share the single quad below, which is skipped when no slot is
      // filled.
      batch.Plan(lights, count, in.collectedShadows, [&](LightParamObject* light, int32_t shadowIndex) {
        renderer_->SetDirectionalLight(light, shadowIndex, true);
        if (renderer_->SelectTechnique(DeferredLightingRenderer::kRenderDirectionalLight)) FullScreenQuad();
      });
      if (batch.slotCount > 0) {
        renderer_->ApplyDirectionalLights(batch.slotCount, batch.lights, batch.shadowIndices, true);
        FullScreenQuad();
      }
    }
    NotifyGroup(in.target, "DirectionalLights");
  }

  if (s.lightProvider != nullptr) {
    // 4. Spot lights.
    InstanceBatch spots, points, tubes;
    spots.declaration = renderer_->SpotDeclaration();
    // AddInstances copies records as raw bytes, so each stride must equal the record size the
    // provider writes. Points and tubes share the cube mesh but differ in stride and declaration.
    spots.stride = DeferredLightingRenderer::kSpotInstanceBytes;
    spots.mesh = &renderer_->ConeMesh();
    points.declaration = renderer_->PointDeclaration();
    points.stride = DeferredLightingRenderer::kPointInstanceBytes;
    points.mesh = &renderer_->CubeMesh();
    tubes.declaration = renderer_->TubeDeclaration();
    tubes.stride = DeferredLightingRenderer::kTubeInstanceBytes;
    tubes.mesh = &renderer_->CubeMesh();
    spots_ = &spots;
    DrawLocalLights(in, &spots, DeferredLightingRenderer::kRenderStandardSpotLights, false,
                    &LightProvider::AddSpotLights);
    spots_ = nullptr;
    NotifyGroup(in.target, "SpotLights");

    // 5. Shadowed spot lights, one draw each.
    SpotLightParamObject* list[kMaxShadowedSpotLights] = {};
    shadowedSpots_ = list;
    shadowedSpotCount_ = 0;
    s.lightProvider->AddShadowedSpotLights(this, in.scene);
    if (shadowedSpotCount_ > 0) {
      const LightVolumeMesh& cone = renderer_->ConeMesh();
      context->SetStreamSource(0, cone.vertexBuffer, 0, renderer_->CornerDeclaration());
      context->SetIndexBuffer(cone.indexBuffer, 0, 0);
      // The view matrix must be current before it is inverted. One inverse serves all partitions,
      // because their camera copies change only near and far.
      if ((in.camera->dirty & RenderCamera::kDirtyView) != 0) in.camera->UpdateView();
      const oMatrix44 inverseView = in.camera->view.Inverse();
      for (uint32_t p = 0; p < s.partitions.Count(); ++p) {
        const DepthPartition& partition = s.partitions[p];
        RenderCamera copy;
        BeginPartition(renderer_, in, partition, &copy);
        renderer_->SetFloat(DeferredLightingRenderer::kGlobalLightScale, partition.lightScale);
        for (uint32_t i = 0; i < shadowedSpotCount_; ++i) {
          if (list[i] == nullptr) continue;
          renderer_->ApplyShadowedSpotLight(context, list[i], inverseView, s.spotShadowFilterMode);
          context->DrawIndexedPrimitive(kPassTriangleList, cone.triangles, 0, cone.vertices, 0, 0);
        }
      }
    }
    shadowedSpots_ = nullptr;
    shadowedSpotCount_ = 0;
    NotifyGroup(in.target, "ShadowedSpotLights");

    // 6. Point lights.
    points_ = &points;
    DrawLocalLights(in, &points, DeferredLightingRenderer::kRenderStandardPointLights, false,
                    &LightProvider::AddPointLights);
    points_ = nullptr;
    NotifyGroup(in.target, "PointLights");

    // 7. Tube lights.
    tubes_ = &tubes;
    DrawLocalLights(in, &tubes, DeferredLightingRenderer::kRenderBackfaceTubeLights, true,
                    &LightProvider::AddTubeLights);
    tubes_ = nullptr;
    NotifyGroup(in.target, "TubeLights");
    // The last partition left its own depth range in the viewport; the full range is put back for
    // the ambient-occlusion draw and whatever follows.
    SetDepthViewport(context, in.width, in.height, 0.0f, 1.0f);

    // 8. Ambient occlusion.
    if (in.ssao != nullptr) {
      if (renderer_->SelectTechnique(DeferredLightingRenderer::kRenderSSAO) && manager_ != nullptr &&
          manager_->quads != nullptr) {
        manager_->quads->DrawFullScreenTriangle();
      }
      NotifyGroup(in.target, "SSAO");
    }
  }

  // 9.
  NotifyDone();
  // Released only after the listeners have been told, so the surface is still held during their
  // calls.
  if (depthSurface != nullptr) depthSurface->Release();
}
