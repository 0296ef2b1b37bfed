// IRenderingService: the rendering service, implemented by the graphics
// manager component (the owner of the render pipeline). The start-up
// resource manager asks only whether it is ready (start-up) and whether it
// lets the resource groups go (shutdown); the body textures, the star-system
// scene and the celestial bodies reach the device, the renderer's manager
// and the per-frame records it draws through it.
//
// The in-flight star-system scene hands it one word of its settings block,
// the scene's dust-mote field renderer ("MotionLinesField") and its
// speed-particle node, both records the scene owns and fills every frame.
// Operations beyond the two start-up queries have plain defaults (nothing is
// drawn, null objects, one GPU) for doubles and for objects not built yet.
//
// Game thread (the RunLoop thread).
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class DebugDraw;
class EnvmapCaptureRequestBase;
class LightingRecord;
class LightParamObject;
class SpotLightParamObject;
class o3dDevice;
class o3dTexture;
class oFragmentRenderManager;
struct EnvmapCaptureRequest;
class omModel2Renderer;
class RenderView;
struct ShadowSettings;

// A dust-mote field renderer and its field object: the values the scene
// sets for the renderer to draw.
struct DustMoteFieldRecord {
  static constexpr uint32_t kCapacity = 1024;

  oStringA materialName;  // of the render node the field is attached to
  oStringA fieldName;     // the field object's name ("MotionLinesField")
  uint32_t capacity = kCapacity;
  bool fieldCreated = false;
  // Field object: colour and size, with a change counter each.
  float colour[3] = {0.0f, 0.0f, 0.0f};
  float size = 0.0f;
  uint32_t colourChanges = 0;
  uint32_t sizeChanges = 0;
  // Renderer state.
  float baseDensity = 1.0f;
  float density = 0.0f;
  float scaledDensity = 0.0f;
  float ranges[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float speed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float frameTime = 0.0f;
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float referencePosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float cockpitPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool rebuildRequested = false;
  bool busy = false;
  uint32_t rebuilds = 0;
};

// The speed-particle node (capacity 300) and its parameter words.
struct SpeedParticleRecord {
  static constexpr uint32_t kCapacity = 300;
  static constexpr uint32_t kWordCount = 28;

  uint32_t capacity = kCapacity;
  float words[kWordCount] = {};
  float cameraPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t updates = 0;
};

// The GPU a frame is recorded for: its index, the GPU count and the reset
// flag word (set when the current GPU's copies of render targets must be
// drawn again).
struct MultiGpuFrameInfo {
  uint32_t gpuIndex = 0;
  uint32_t gpuCount = 1;
  uint32_t resetFlag = 0;
};

// Work the renderer runs once a frame before the views are drawn (the
// texture work queue spends its pixel budget there).
class LightingEnvironment;
class IRenderListener {
 public:
  virtual void ProcessQueue() = 0;

 protected:
  ~IRenderListener() = default;
};

// What the renderer reads of the lit location's lights for one view: each
// call of the per-view light source hands its consumer one view's records.
// Point, spot and beam records are packed floats, 8, 15 and 19 a light.
class IViewLightConsumer {
 public:
  static constexpr uint32_t kPointWords = 8;
  static constexpr uint32_t kSpotWords = 15;
  static constexpr uint32_t kBeamWords = 19;
  virtual void TakePointLights(const float* records, uint32_t count) = 0;
  virtual void TakeSpotLights(const float* records, uint32_t count) = 0;
  virtual void TakeBeamLights(const float* records, uint32_t count) = 0;
  // The shadow-casting spot light objects of the shadow slots.
  virtual void TakeShadowObjects(SpotLightParamObject* const* objects, uint32_t count) = 0;
  // The directional lights registered for objects.
  virtual void TakeDirectionalLights(LightParamObject* const* lights, uint32_t count) = 0;

 protected:
  ~IViewLightConsumer() = default;
};

// The view a per-view light source is asked for: its index (which selects
// the culled arrays) and its mask bits.
struct LightSourceView {
  uint32_t index = 0;
  uint32_t maskBits = 0;
};

// The lit location's lights per view, as the rendering service's current
// per-view light source.
class IPerViewLightSource {
 public:
  virtual void GivePointLights(IViewLightConsumer& consumer, const LightSourceView& view) const = 0;
  virtual void GiveSpotLights(IViewLightConsumer& consumer, const LightSourceView& view) const = 0;
  virtual void GiveShadowData(IViewLightConsumer& consumer, const LightSourceView& view) const = 0;
  virtual void GiveBeamLights(IViewLightConsumer& consumer, const LightSourceView& view) const = 0;
  virtual void GiveDirectionalLights(IViewLightConsumer& consumer, const LightSourceView& view) const = 0;

 protected:
  ~IPerViewLightSource() = default;
};

// Told when what the renderer made for its users is gone (its pipeline was
// built again): captured environment maps are to be asked for again.
class IRenderingChangeListener {
 public:
  virtual void OnRenderingChanged() = 0;

 protected:
  ~IRenderingChangeListener() = default;
};

class IRenderingService {
 public:
  static constexpr const char* kInterfaceName = "IRenderingService";
  virtual bool IsReady() const = 0;
  virtual bool LetsResourcesGo() const = 0;

  // The graphics device and the renderer's manager (null without a device
  // or before the pipeline is built).
  virtual o3dDevice* GetDevice() const { return nullptr; }
  virtual oFragmentRenderManager* GetRenderManager() const { return nullptr; }
  // The second-format model renderer that model instances are drawn by
  // (null headless or before the pipeline is built) and the render value
  // their draws carry.
  virtual omModel2Renderer* GetModelManager() const { return nullptr; }
  virtual uint32_t GetRenderValue() const { return 0; }
  // The renderer's debug draw (null without one).
  virtual DebugDraw* GetDebugDraw() const { return nullptr; }
  // The index of the view being drawn (the camera service's view index).
  virtual uint32_t GetCurrentViewIndex() const { return 0; }
  // The index of the main view.
  virtual uint32_t GetMainViewIndex() const { return 0; }
  // Puts the service's shared per-view lighting slots into an
  // environment's view entries, leaving the main view's entry empty. A
  // service without shared slots puts none.
  virtual void FillViewLightingSlots(LightingEnvironment* environment) const { (void)environment; }
  // A lighting environment made on the render manager outside the pipeline
  // (a tool's or a location's) is registered with the service, which holds
  // a reference to it until it is unregistered or the pipeline goes.
  // Registering one twice keeps one entry; null and an environment never
  // registered change nothing. A service without a pipeline takes none.
  virtual void RegisterLightingEnvironment(LightingEnvironment* environment) { (void)environment; }
  virtual void UnregisterLightingEnvironment(LightingEnvironment* environment) { (void)environment; }
  // Fills the frame's GPU record; answers whether it is valid. One GPU here:
  // index 0, count 1, no reset, valid.
  virtual bool GetMultiGpuFrameInfo(MultiGpuFrameInfo* info) const {
    if (info != nullptr) *info = MultiGpuFrameInfo();
    return true;
  }
  // True when the view is one of the renderer's registered scene views.
  virtual bool ShowsStars(const RenderView* view) const {
    (void)view;
    return false;
  }
  // Stores the star texture size (and a changed flag when it differs).
  virtual void SetStarTextureSize(uint32_t width, uint32_t height) {
    (void)width;
    (void)height;
  }

  // Stores one word of the rendering settings block.
  virtual void SetSettingsWord(uint32_t word, float value) {
    (void)word;
    (void)value;
  }
  // Attaches a dust-mote field renderer to the scene (a render node with
  // the record's material); false when the renderer cannot take it.
  virtual bool AttachDustMoteField(DustMoteFieldRecord* field) {
    (void)field;
    return false;
  }
  virtual void DetachDustMoteField(DustMoteFieldRecord* field) { (void)field; }
  // Submits the field for a view's render context.
  virtual void SubmitDustMoteField(DustMoteFieldRecord* field, const void* renderContext) {
    (void)field;
    (void)renderContext;
  }
  // Registers the speed-particle node: once with the service (context
  // null), then with each primary view context it is drawn in.
  virtual void RegisterSpeedParticles(SpeedParticleRecord* node, const void* renderContext) {
    (void)node;
    (void)renderContext;
  }
  virtual void RemoveSpeedParticles(SpeedParticleRecord* node) { (void)node; }
  // Per-frame listeners, run in the order added; adding one twice or
  // removing one never added does nothing. False when it cannot be taken.
  virtual bool AddRenderListener(IRenderListener* listener) {
    (void)listener;
    return false;
  }
  virtual void RemoveRenderListener(IRenderListener* listener) { (void)listener; }
  // The shadow settings of the current shadow quality level; null at level
  // 0 (no shadows) or without a configuration.
  virtual const ShadowSettings* GetCurrentShadowSettings() const { return nullptr; }
  // The farthest depth the main view saw in its last frame; false when the
  // renderer does not measure it.
  virtual bool GetVisibleFarDepth(float* depth) const {
    (void)depth;
    return false;
  }

  // Environment captures: the request goes to the capture service with the
  // position and planes of the named view (the default view for an empty
  // name); with a source cube the cube is filtered instead of captured. A
  // service without captures drops the request (its object hears nothing).
  virtual void SubmitEnvmapCapture(const EnvmapCaptureRequest& request) { (void)request; }
  virtual void CancelEnvmapCaptureOf(EnvmapCaptureRequestBase* request) { (void)request; }
  // The view mask bits of the capture view (all bits when it has none).
  virtual uint32_t GetCaptureViewMask() const { return 0xFFFFFFFFu; }
  // The environment textures the renderer lights with now (false, both
  // null, when it has none).
  virtual bool GetCurrentEnvironmentTextures(o3dTexture** first, o3dTexture** second) const {
    if (first != nullptr) *first = nullptr;
    if (second != nullptr) *second = nullptr;
    return false;
  }
  // The body map used where a location has none (null: none); the caller
  // takes its own reference.
  virtual LightingRecord* GetDefaultBodyMap() const { return nullptr; }
  // The environment map and rotation (three rows of four) of the default
  // environment of a channel (0, 1).
  virtual void SetDefaultEnvironmentMap(uint32_t channel, LightingRecord* record) {
    (void)channel;
    (void)record;
  }
  virtual void SetDefaultEnvironmentRotation(uint32_t channel, const float rows[3][4]) {
    (void)channel;
    (void)rows;
  }
  // The lit location whose lights the renderer reads per view (null: none).
  virtual void SetPerViewLightSource(const IPerViewLightSource* source) { (void)source; }
  virtual const IPerViewLightSource* GetPerViewLightSource() const { return nullptr; }
  // Change listeners; adding one twice or removing one never added does
  // nothing.
  virtual void AddChangeListener(IRenderingChangeListener* listener) { (void)listener; }
  virtual void RemoveChangeListener(IRenderingChangeListener* listener) { (void)listener; }

 protected:
  ~IRenderingService() = default;
};
