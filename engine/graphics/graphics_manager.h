// IGraphicsManager: the accessor interface of the graphics manager component
// (the one game component that owns the render pipeline). HUD, cockpit,
// radar, galaxy map, cameras, effects, tools and the body texture generators
// reach the pipeline's views, renderers, matrices, capture and stereo state
// through it. The operations keep the component's slot order (0-145);
// "renderer k" is position k of the component's renderer roster.
//
// Game thread (the RunLoop thread) only; `AddUser`/`ReleaseUser` are atomic.
// Accessors answer null, zero or false where the object they read is absent
// (and for view indices outside 0-2); the others read objects that exist once
// `IsPipelineReady` is true and are called only by code that has seen it.
#pragma once

#include <cstdint>

#include "src/core/text/symbol.h"

struct oMatrix44;
struct oVector4;
namespace HighDynamicRange {
class EffectBlendingStack;
}
struct DisplayOptions;
struct QualityOptions;
class CockpitGlassEffects;
class DebugTextRenderer;
class EnvmapCaptureRequestBase;
class DepthDownsampleLink;
class DirectionalShadowRenderer;
class FragmentRenderer;
class FullScreenOverlay;
class GraphicsValueNotifier;
class HoloDisplayParams;
class InstanceRecordList;
class LightingEnvironment;
class LightingRecord;
class NamedTargetMap;
class PassKind;
class RenderCamera;
class RenderContext;
class RenderFeatureSet;
class RenderLayer;
class RenderNode;
class SpotShadowRenderer;
class UIMenuBackgroundDraw;
class oFragmentRenderManager;
class o3dDevice;
class o3dSurface;
class o3dTexture;
struct GraphicsViewRecord;
struct SceneOutputRecord;

// An environment-map capture request (slots 96, 97): the request object the
// capture's status and result go to, the cube to filter in place of a
// capture (none: the surroundings are captured), the camera by name (0 for
// the active camera), a value, the capture size and seven switches that
// become bits 0-6 of the capture's flag byte.
struct EnvmapCaptureRequest {
  EnvmapCaptureRequestBase* target = nullptr;
  o3dTexture* secondTarget = nullptr;
  oSymbol cameraName;
  uint32_t value = 0;
  uint32_t size = 0;
  bool switches[7] = {};
};

// A display-mode request of the rendering service (slots 126, 127): the
// adapter, output and format the mode list is read for, the chosen mode and
// its flags, and the size the head-mounted display recommends.
struct DisplayModeRequest {
  uint32_t adapter = 0;
  uint32_t output = 0;
  uint32_t format = 0;
  int32_t modeIndex = -1;
  // The refresh rate's index among the mode's rates.
  int32_t rateIndex = -1;
  bool useMode = false;
  bool fullScreen = false;
  bool windowed = true;
  bool hmdRequested = false;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The capture settings of slot 135: three 32-bit values and a flag byte.
struct CaptureSettings {
  uint32_t values[3] = {0, 0, 0};
  uint8_t flag = 0;
};

// The six capture values of slot 123.
struct CaptureConfiguration {
  float values[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

class RosterRenderer;

class IGraphicsManager {
 public:
  static constexpr const char* kInterfaceName = "IGraphicsManager";

  // 0-2: identity and validity (destruction is the component's).
  virtual uint32_t GetInterfaceId() const = 0;
  virtual bool IsValid() const = 0;
  // 3-6: build and teardown state.
  virtual bool AreRenderersCreated() const = 0;
  virtual bool IsPipelineReady() const = 0;
  virtual bool IsTeardownFinished() const = 0;
  virtual bool ArePipelineObjectsReleased() const = 0;
  // 7: the top of the camera-name stack, the default name when it is empty.
  virtual oSymbol GetActiveCameraName() const = 0;
  // 8: view record 0-2 (null outside).
  virtual GraphicsViewRecord* GetViewRecord(int32_t index) = 0;
  // 9: the rendering service's device.
  virtual o3dDevice* GetRenderDevice() const = 0;
  // 10: loads the graphics configuration again from `path`.
  virtual bool ReloadGraphicsConfiguration(const char* path) = 0;
  // 11, 12: two byte flags that start true.
  virtual bool GetFirstFlag() const = 0;
  virtual bool GetSecondFlag() const = 0;
  // 13, 14: high-resolution capture.
  virtual bool IsHighResCaptureActive() const = 0;
  virtual bool IsHighResCaptureRunning() const = 0;
  // 15, 16: view `index`'s matrices (identity outside 0-2).
  virtual void GetViewMatrix(oMatrix44* out, int32_t index) const = 0;
  virtual void GetProjectionMatrix(oMatrix44* out, int32_t index) const = 0;
  // 17: the world transform of view 0's second scene camera; identity when
  // there is none.
  virtual void GetSecondSceneTransform(oMatrix44* out) = 0;
  // 18-21: the point as a position (its w read as 1) x view x projection / w
  // (true when w > 0); the screen forms
  // map the result through the viewport mapping vector v (out = v x out + v,
  // v half the output size): pixels of the output, x from its left edge and
  // y from its bottom edge.
  virtual bool ProjectWithCamera(const oVector4& point, const RenderCamera& camera, oVector4* out) const = 0;
  virtual bool ProjectWithView(const oVector4& point, int32_t index, oVector4* out) const = 0;
  virtual bool ProjectToScreenWithCamera(const oVector4& point, const RenderCamera& camera, oVector4* out) const = 0;
  virtual bool ProjectToScreenWithView(const oVector4& point, int32_t index, oVector4* out) const = 0;
  // 22-24.
  virtual DisplayOptions* GetDisplayOptions() = 0;
  virtual QualityOptions* GetQualityOptions() = 0;
  virtual HighDynamicRange::EffectBlendingStack* GetEffectBlendingStack() const = 0;
  // 25-27: the field of view kept for screens narrower than 16:9.
  virtual float AdjustFieldOfView(float angle) const = 0;
  virtual bool UpdateFieldOfView(float angle) = 0;
  virtual void ClearFieldUsable() = 0;
  // 28-33.
  virtual oFragmentRenderManager* GetFragmentRenderManager() const = 0;
  virtual void SetLightingSetupValue(uint32_t value) = 0;
  virtual uint32_t GetLightingSetupValue() const = 0;
  virtual DirectionalShadowRenderer* GetShadowCascadeSet() const = 0;
  virtual SpotShadowRenderer* GetSpotShadowSet() const = 0;
  virtual const void* GetManagerListObject() const = 0;
  // 34-54: the pass groups and their predicates.
  virtual PassKind* GetHdrGroup() const = 0;
  virtual PassKind* GetPostGuiGroup() const = 0;
  virtual PassKind* GetGBufferGroup() const = 0;
  virtual PassKind* GetStampNormalsGroup() const = 0;
  // 38, 42 take a fragment's pass-group mask.
  virtual bool IsInSceneGroups(uint32_t passGroupMask) const = 0;
  virtual bool IsSceneGroup(const PassKind* group) const = 0;
  virtual uint32_t PassThroughA(uint32_t first, uint32_t second) const = 0;
  virtual uint32_t PassThroughB(uint32_t first, uint32_t second) const = 0;
  virtual bool IsInPostGuiGroup(uint32_t passGroupMask) const = 0;
  virtual bool IsPostGuiGroup(const PassKind* group) const = 0;
  virtual uint32_t PassThroughC(uint32_t first, uint32_t second) const = 0;
  virtual uint32_t PassThroughD(uint32_t first, uint32_t second) const = 0;
  virtual bool IsManagerListObject(const void* object) const = 0;
  virtual bool IsHdrGroup(const PassKind* group) const = 0;
  virtual bool IsPostGuiGroupB(const PassKind* group) const = 0;
  virtual bool IsGBufferGroup(const PassKind* group) const = 0;
  virtual bool IsStampNormalsGroup(const PassKind* group) const = 0;
  virtual bool IsEarlyPass(const RenderLayer* pass) const = 0;
  virtual bool IsLatePass(const RenderLayer* pass) const = 0;
  virtual bool IsScenePass(const RenderLayer* pass, uint32_t index) const = 0;
  virtual bool IsPostGuiPass(const RenderLayer* pass, uint32_t index) const = 0;
  // 55-58: the four lighting environments (build order 0, 1, 3, 2).
  virtual LightingEnvironment* GetLightingEnvironment(uint32_t which) const = 0;
  // 59: the fragment lists of the renderer's two default groups and of
  // "GBuffer", "GBufferStampNormals" and "ReducedSize" into the
  // environment's per-group entries (the old entries released); its "HDR"
  // entry emptied.
  virtual void BindGroupListsToContext(LightingEnvironment* context) = 0;
  // 60-65: the MainView nodes of the three views.
  virtual bool IsMainViewOutput(const void* output) const = 0;
  virtual bool IsMainView(const RenderNode* node) const = 0;
  virtual bool IsAuxMainView(const RenderNode* node) const = 0;
  virtual uint32_t GetPrimaryMainViewWidth() const = 0;
  virtual uint32_t GetPrimaryMainViewHeight() const = 0;
  virtual o3dSurface* GetPrimaryMainViewSurface() const = 0;
  // 66-95: renderers of the roster and the objects of the build (null where
  // the roster position has no renderer or the member is never set).
  virtual FragmentRenderer* GetGenericRenderer() const = 0;
  virtual RenderNode* GetProjectileBatch() const = 0;
  virtual FragmentRenderer* GetGalaxyBackgroundRenderer() const = 0;
  virtual void* GetHdrProcessor() const = 0;
  virtual FragmentRenderer* GetBeamRenderer() const = 0;
  virtual FragmentRenderer* GetProjectileRenderer() const = 0;
  virtual FragmentRenderer* GetRadarRenderer() const = 0;
  virtual FragmentRenderer* GetModelRenderer() const = 0;
  virtual FragmentRenderer* GetInstancedModelRendererA() const = 0;
  virtual FragmentRenderer* GetInstancedModelRendererDynamic() const = 0;
  virtual FragmentRenderer* GetInstancedModelRendererB() const = 0;
  virtual FragmentRenderer* GetStarRendererA() const = 0;
  virtual FragmentRenderer* GetNodeRenderer() const = 0;
  virtual FragmentRenderer* GetMotionLinesRenderer() const = 0;
  // The line list that renderer draws (null without one).
  virtual InstanceRecordList* GetLineList() { return nullptr; }
  virtual FragmentRenderer* GetStarRendererB() const = 0;
  virtual RenderNode* GetFarLayerNode() const = 0;
  virtual FragmentRenderer* GetFogVolumeRenderer() const = 0;
  virtual CockpitGlassEffects* GetCockpitGlassEffects() const = 0;
  // The cockpit's dimming of every GUI drawn (1: none) and whether the
  // cockpit uses its alternate screen layout; a manager without either
  // keeps full brightness and the normal layout.
  virtual void SetGuiBrightness(float brightness) { (void)brightness; }
  virtual bool IsAlternateCockpitLayout() const { return false; }
  virtual FullScreenOverlay* GetColourOverlay() const = 0;
  virtual FullScreenOverlay* GetBreathingMaskOverlay() const = 0;
  virtual void* GetOptionalRendererA() const = 0;
  virtual FragmentRenderer* GetGalaxyMapCopyPass() const = 0;
  virtual HoloDisplayParams* GetHoloDisplayParams() const = 0;
  virtual void* GetOptionalRendererB() const = 0;
  virtual FragmentRenderer* GetSchematicRendererA() const = 0;
  virtual FragmentRenderer* GetTrailRenderer() const = 0;
  virtual FragmentRenderer* GetSchematicRendererB() const = 0;
  virtual FragmentRenderer* GetSchematicRendererC() const = 0;
  virtual FragmentRenderer* GetSchematicImpactRenderer() const = 0;
  virtual RenderFeatureSet* GetRenderFeatureSet() const = 0;
  // The value notifier (null: none).
  virtual GraphicsValueNotifier* GetValueNotifier() { return nullptr; }
  // 96, 97: environment-map captures (sizes below 257 capture at 256).
  virtual void RequestEnvmapCapture(const EnvmapCaptureRequest& request) = 0;
  virtual void CancelEnvmapCapture(const EnvmapCaptureRequest& request) = 0;
  // 98-102: the two lighting setups and the global lighting scales.
  virtual void SetLightingTargets(o3dTexture* const* textures, uint32_t count) = 0;
  virtual void SetLightingSize(uint32_t a, uint32_t b) = 0;
  virtual void SetLightingSettings(const void* record, uint32_t size) = 0;
  virtual LightingRecord* GetLightingRecord() = 0;
  virtual void SetGlobalLightingScales(float ibl, float selfIllum) = 0;
  // 103, 104.
  virtual DebugTextRenderer* GetDebugTextRenderer() const = 0;
  // The pipeline roster's renderer at a position (null before the build,
  // after the teardown, or without one there).
  virtual RosterRenderer* GetRosterEntry(uint32_t position) const {
    (void)position;
    return nullptr;
  }
  virtual DepthDownsampleLink* GetDepthDownsampleLink() const = 0;
  // 105-107: reserved, answer 0.
  virtual uint32_t Reserved105() const = 0;
  virtual uint32_t Reserved106() const = 0;
  virtual uint32_t Reserved107() const = 0;
  // 108-110: stereo.
  virtual bool IsStereoEnabled() const = 0;
  // The world transform of eye 0 (left) or 1 (right) while stereo output
  // runs; false otherwise.
  virtual bool GetEyeTransform(uint32_t eye, oMatrix44* out) const {
    (void)eye;
    (void)out;
    return false;
  }
  virtual bool IsHmdStereo() const = 0;
  virtual bool HasSecondaryOrAuxMainView() const = 0;
  // 111-123: the Aux view, side pass and capture.
  virtual uint32_t GetAuxWidth() const = 0;
  virtual uint32_t GetAuxHeight() const = 0;
  virtual int32_t GetAuxSceneIndex() const = 0;
  virtual void GetCaptureRect(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h) const = 0;
  virtual float GetCaptureScale() const = 0;
  virtual void SetCaptureRequested(bool requested) = 0;
  virtual bool IsCaptureRequested() const = 0;
  // The two cameras (drawing, culling) to the Aux view's main view, whose
  // scene copies them and culls from the second.
  virtual void ForwardToAuxMainView(RenderCamera* main, RenderCamera* cull) = 0;
  virtual void SetAuxSize(uint32_t width, uint32_t height) = 0;
  virtual bool SetSidePassSize(uint32_t width, uint32_t height) = 0;
  virtual float GetHmdFieldScale() const = 0;
  virtual void GetAuxViewport(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* vw, uint32_t* vh) const = 0;
  virtual float ConfigureCapture(const CaptureConfiguration& values) = 0;
  // 124-132.
  virtual void SetInstancedModelOption(uint8_t value) = 0;
  virtual uint32_t GetRenderFlags() const = 0;
  virtual bool SelectHmdMode(uint32_t kind, DisplayModeRequest* request) = 0;
  virtual void FillHmdRequest(DisplayModeRequest* out) = 0;
  virtual void SetNamedCameraTransform(const char* name, const oMatrix44& matrix) = 0;
  virtual void SetHmdScale(float value) = 0;
  virtual void SetHdrNodeSetting(const uint32_t value[4]) = 0;
  virtual uint32_t GetOutputWidth() const = 0;
  virtual uint32_t GetOutputHeight() const = 0;
  // 133, 134: the camera-name stack.
  virtual void PushCameraName(const char* name) = 0;
  virtual void RemoveCameraName(const char* name) = 0;
  // 135-145.
  virtual void GetCaptureSettings(CaptureSettings* out) const = 0;
  virtual NamedTargetMap* GetNamedTargetMap() const = 0;
  virtual void AddExtraObject(void* object, uint32_t index) = 0;
  virtual void RemoveExtraObject(void* object, uint32_t index) = 0;
  virtual void SetCaptureCameraTransform(const char* name, const oMatrix44& matrix) = 0;
  virtual const RenderCamera* GetViewCamera(uint32_t kind) const = 0;
  virtual SceneOutputRecord* GetSceneOutputRecord(int32_t index) = 0;
  virtual void AddUser() = 0;
  virtual void ReleaseUser() = 0;
  virtual void SetAuxiliaryOutputsLinked(bool linked) = 0;
  virtual void SetQuadPlacementMode(uint32_t mode) = 0;
  // Switches the space mist renderer on or off when there is one.
  virtual void SetSpaceMistEnabled(bool enabled) = 0;
  // The views' aspect ratio (width over height) as the display and the
  // minimum-aspect rule last set it.
  virtual float GetAspectRatio() const = 0;
  // The UI's menu background draw for this frame with the background
  // scroll's current texture offsets ({u, v} of its first layer, then of
  // its second); the UI render node draws it in its pass. Null: none.
  virtual void SubmitMenuBackgroundDraw(UIMenuBackgroundDraw* draw, const float offsets[4]) = 0;

 protected:
  ~IGraphicsManager() = default;
};

class GraphicsPresets;
class JobQueue;
class ParticleManager;
class SubscriberHub;

// The graphics presets and the options-changed request (the options screen,
// the audio code's global object), under an interface id of its own: after
// `SetOptionsChanged` the next pre-render applies the options.
class IGraphicsPresetAccess {
 public:
  static constexpr const char* kInterfaceName = "IGraphicsPresetAccess";
  virtual uint32_t GetInterfaceId() const = 0;
  virtual bool IsValid() const = 0;
  // Null before the build and headless.
  virtual GraphicsPresets* GetGraphicsPresets() const = 0;
  virtual void SetOptionsChanged() = 0;

 protected:
  ~IGraphicsPresetAccess() = default;
};

// The particle renderer and the effects job queue of the pipeline (both made
// by the build; null before it and headless), under an interface id of their
// own.
class IParticleRenderAccess {
 public:
  static constexpr const char* kInterfaceName = "IParticleRenderAccess";
  virtual uint32_t GetInterfaceId() const = 0;
  virtual bool IsValid() const = 0;
  virtual ParticleManager* GetParticleRenderer() const = 0;
  virtual JobQueue* GetEffectsQueue() const = 0;

 protected:
  ~IParticleRenderAccess() = default;
};

// What the effects hubs' passes receive: the effects queue (null without a
// job system: run the work inline) and the frame time.
struct EffectsHubArgument {
  JobQueue* queue = nullptr;
  float seconds = 0.0f;
};

// The graphics manager's three effects hubs, each found by the interface id
// of its own access interface; components subscribe their per-type passes
// to them (SubscriberSlot::SubscribeHub). Each frame's update runs the
// general hub first, then the first and the second effects hub, each of the
// two followed by the close of the effects queue's batch and a wait for it;
// a hub that is idle is not run.
class IEffectsHubAccess {
 public:
  virtual uint32_t GetInterfaceId() const = 0;
  virtual bool IsValid() const = 0;
  virtual SubscriberHub& Hub() = 0;

 protected:
  ~IEffectsHubAccess() = default;
};
class IGeneralEffectsHub : public IEffectsHubAccess {
 public:
  static constexpr const char* kInterfaceName = "IGeneralEffectsHub";

 protected:
  ~IGeneralEffectsHub() = default;
};
class IFirstEffectsHub : public IEffectsHubAccess {
 public:
  static constexpr const char* kInterfaceName = "IFirstEffectsHub";

 protected:
  ~IFirstEffectsHub() = default;
};
class ISecondEffectsHub : public IEffectsHubAccess {
 public:
  static constexpr const char* kInterfaceName = "ISecondEffectsHub";

 protected:
  ~ISecondEffectsHub() = default;
};
