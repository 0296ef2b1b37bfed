// LightPass: the deferred lighting of one view into its lighting target,
// per depth partition of the lighting settings, with lights from the
// settings' light provider. VolumeLightPass draws image-based lighting and
// envmap volumes, directional lights merged into full-screen passes of up
// to eight, instanced spot, point and tube light volumes in batches of 512
// from the transient upload ring, shadowed spot lights one by one, and the
// ambient-occlusion pass. Listeners hear of every light group drawn.
//
// Threads: Render runs on the thread recording the lighting node, on that
// thread's device context; the provider calls the sink only from inside it.
// Settings and listeners change between frames. Bad input: a failed
// transient lock drops the rest of that add call; more than 32 shadowed
// spot lights are cut to 32; null textures are bound as none; a null
// provider skips every light group after the directional one.
#pragma once

#include <cstdint>

#include "engine/renderer/light_provider.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

class DeferredLightingRenderer;
class DeferredLightingSettings;
class RenderCamera;
class oFragmentRenderManager;
class o3dDevice;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;
class o3dVertexDeclaration;
struct DepthPartition;
struct LightVolumeMesh;

// What the lighting node hands a light pass each frame.
struct LightPassInputs {
  o3dSurface* target = nullptr;
  o3dDevice* device = nullptr;
  o3dDeviceContext* context = nullptr;
  void* scene = nullptr;
  RenderCamera* camera = nullptr;
  RenderCamera* secondCamera = nullptr;
  o3dTexture* depth = nullptr;
  o3dTexture* normalGloss = nullptr;
  o3dTexture* albedoFlags = nullptr;
  o3dTexture* specColourAO = nullptr;
  o3dTexture* ssao = nullptr;
  o3dTexture* shadowCollect = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t collectedShadows = 0;
};

class LightPass : public LightSink {
 public:
  static constexpr uint32_t kMaxShadowedSpotLights = 32;

  // Holds the settings, or makes default ones when null.
  explicit LightPass(DeferredLightingSettings* settings);
  ~LightPass() override;
  LightPass(const LightPass&) = delete;
  LightPass& operator=(const LightPass&) = delete;

  virtual void Render(const LightPassInputs& in) = 0;

  void AddListener(LightPassListener* listener);
  void RemoveListener(LightPassListener* listener);
  DeferredLightingSettings* Settings() const { return settings_; }

  // The bytes of the targets the pass holds itself (outside the pipeline's
  // planned targets), and whether a frame made them anew since the last
  // question (the mark is cleared by asking).
  virtual uint64_t OwnTargetBytes() const { return 0; }
  virtual bool TakeTargetsRecreated() { return false; }

  // Statistics read (and reset) by the render pipeline.
  uint64_t gpuBytes = 0;
  uint64_t uploadedBytes = 0;
  uint8_t resourcesReady = 0;

 protected:
  void NotifyGroup(void* target, const char* group);
  void NotifyDone();
  // A copy of the camera with the partition's near and far, made the
  // renderer's partition camera, with its stencil reference and viewport.
  static void BeginPartition(DeferredLightingRenderer* renderer, const LightPassInputs& in,
                             const DepthPartition& partition, RenderCamera* copy);
  // Envmap volumes and each partition's image-based lighting.
  void DrawImageBasedLighting(DeferredLightingRenderer* renderer, oFragmentRenderManager* manager,
                              const LightPassInputs& in);

  oArray<LightPassListener*> listeners_;
  DeferredLightingSettings* settings_;
};

// The instances of one light kind being written to the transient ring.
struct InstanceBatch {
  o3dDeviceContext* context = nullptr;
  o3dVertexDeclaration* declaration = nullptr;
  oVector4 cameraPosition;
  oVector4 cameraForward;
  // Near-plane corner distance (spot and point lights) or near distance
  // (tube lights).
  float distance = 0.0f;
  uint8_t* data = nullptr;
  uint32_t count = 0;
  uint32_t stride = 0;
  const LightVolumeMesh* mesh = nullptr;
};

class VolumeLightPass final : public LightPass {
 public:
  static constexpr uint32_t kBatchInstances = 512;

  VolumeLightPass(DeferredLightingRenderer* renderer, oFragmentRenderManager* manager,
                  DeferredLightingSettings* settings);

  void Render(const LightPassInputs& in) override;

  int32_t AddTubeLights(const void* records, uint32_t count) override;
  void AddShadowedSpotLights(SpotLightParamObject* const* lights, uint32_t count) override;
  int32_t AddSpotLights(const void* records, uint32_t count) override;
  int32_t AddPointLights(const void* records, uint32_t count) override;

  // The near-plane corner distance of a camera with near distance n.
  static float NearCornerDistance(float nearDistance, float fieldOfView, float aspect);

 private:
  int32_t AddInstances(InstanceBatch* batch, const void* records, uint32_t count);
  void Flush(InstanceBatch* batch);
  void DrawLocalLights(const LightPassInputs& in, InstanceBatch* batch, uint32_t technique, bool tubes,
                       void (LightProvider::*add)(LightSink*, void*));
  void FullScreenQuad();

  DeferredLightingRenderer* renderer_;
  oFragmentRenderManager* manager_;
  InstanceBatch* spots_ = nullptr;
  InstanceBatch* points_ = nullptr;
  InstanceBatch* tubes_ = nullptr;
  SpotLightParamObject** shadowedSpots_ = nullptr;
  uint32_t shadowedSpotCount_ = 0;
};
