// A graphics manager that has nothing: every answer empty, null or false,
// every request dropped, except the space mist switch, which it records.
// For components that ask the graphics manager for something headless code
// never gets.
#pragma once

#include <array>
#include <vector>

#include "engine/graphics/graphics_manager.h"

namespace graphics_test {

// Stands in for the graphics manager where a component needs one but nothing is rendered. Queries
// give null, false, zero or an empty value whatever their arguments, and setters keep nothing, so
// a value set is not seen by the matching getter. Two requests are the exception: space mist
// switches and menu background submissions are appended to public vectors, which a test reads
// after running the component. The vectors are separate, so they give the order within each kind
// of call but not between the two, and they grow until the test clears them.
class NullGraphicsManager : public IGraphicsManager {
 public:
  // Each member below is marked override, so a signature changed in the interface fails to compile
  // here instead of leaving a function that is no longer called through it.
  virtual ~NullGraphicsManager() = default;
  // Empty braces value-initialise the return type: 0 for integers, 0.0f for floats, a
  // default-constructed object for oSymbol.
  uint32_t GetInterfaceId() const override { return {}; }
  bool IsValid() const override { return false; }
  bool AreRenderersCreated() const override { return false; }
  // Readiness never arrives, however often it is asked for, so code that loops until the pipeline
  // is ready would not finish with this manager.
  bool IsPipelineReady() const override { return false; }
  // This stays false too, so a teardown that waits for it must not be driven by this class.
  bool IsTeardownFinished() const override { return false; }
  bool ArePipelineObjectsReleased() const override { return false; }
  oSymbol GetActiveCameraName() const override { return {}; }
  // The index is ignored: there is no view record for any value, 0 included.
  GraphicsViewRecord* GetViewRecord(int32_t) override { return nullptr; }
  o3dDevice* GetRenderDevice() const override { return nullptr; }
  bool ReloadGraphicsConfiguration(const char*) override { return false; }
  bool GetFirstFlag() const override { return false; }
  bool GetSecondFlag() const override { return false; }
  bool IsHighResCaptureActive() const override { return false; }
  bool IsHighResCaptureRunning() const override { return false; }
  // Nothing is written through the pointer, not even an identity matrix. The caller's matrix keeps
  // what it held before the call, so it has to be initialised first.
  void GetViewMatrix(oMatrix44*, int32_t) const override {}
  void GetProjectionMatrix(oMatrix44*, int32_t) const override {}
  void GetSecondSceneTransform(oMatrix44*) override {}
  // The four projections report failure and leave the output vector untouched, so the result may
  // be read only after checking the return value.
  bool ProjectWithCamera(const oVector4&, const RenderCamera&, oVector4*) const override { return false; }
  bool ProjectWithView(const oVector4&, int32_t, oVector4*) const override { return false; }
  bool ProjectToScreenWithCamera(const oVector4&, const RenderCamera&, oVector4*) const override { return false; }
  bool ProjectToScreenWithView(const oVector4&, int32_t, oVector4*) const override { return false; }
  DisplayOptions* GetDisplayOptions() override { return nullptr; }
  QualityOptions* GetQualityOptions() override { return nullptr; }
  HighDynamicRange::EffectBlendingStack* GetEffectBlendingStack() const override { return nullptr; }
  // The angle passed in does not come back: AdjustFieldOfView(1.2f) gives 0, not 1.2.
  float AdjustFieldOfView(float) const override { return {}; }
  // Zero, not 1: code that divides by the aspect ratio has to cope with that before it is tested
  // with this class.
  float GetAspectRatio() const override { return {}; }
  bool UpdateFieldOfView(float) override { return false; }
  void ClearFieldUsable() override {}
  oFragmentRenderManager* GetFragmentRenderManager() const override { return nullptr; }
  // The value is dropped, so the getter that follows still answers 0 after
  // SetLightingSetupValue(3).
  void SetLightingSetupValue(uint32_t) override {}
  uint32_t GetLightingSetupValue() const override { return {}; }
  DirectionalShadowRenderer* GetShadowCascadeSet() const override { return nullptr; }
  SpotShadowRenderer* GetSpotShadowSet() const override { return nullptr; }
  const void* GetManagerListObject() const override { return nullptr; }
  // The group getters return null, and the group tests further down answer false even for null.
  // IsHdrGroup(GetHdrGroup()) is therefore false here, and two missing groups do not count as a
  // match.
  PassKind* GetHdrGroup() const override { return nullptr; }
  PassKind* GetPostGuiGroup() const override { return nullptr; }
  PassKind* GetGBufferGroup() const override { return nullptr; }
  PassKind* GetStampNormalsGroup() const override { return nullptr; }
  bool IsInSceneGroups(uint32_t) const override { return false; }
  bool IsSceneGroup(const PassKind*) const override { return false; }
  // Neither argument is passed through; the four PassThrough functions answer 0 for every pair.
  uint32_t PassThroughA(uint32_t, uint32_t) const override { return {}; }
  uint32_t PassThroughB(uint32_t, uint32_t) const override { return {}; }
  bool IsInPostGuiGroup(uint32_t) const override { return false; }
  bool IsPostGuiGroup(const PassKind*) const override { return false; }
  uint32_t PassThroughC(uint32_t, uint32_t) const override { return {}; }
  uint32_t PassThroughD(uint32_t, uint32_t) const override { return {}; }
  bool IsManagerListObject(const void*) const override { return false; }
  bool IsHdrGroup(const PassKind*) const override { return false; }
  bool IsPostGuiGroupB(const PassKind*) const override { return false; }
  bool IsGBufferGroup(const PassKind*) const override { return false; }
  bool IsStampNormalsGroup(const PassKind*) const override { return false; }
  bool IsEarlyPass(const RenderLayer*) const override { return false; }
  bool IsLatePass(const RenderLayer*) const override { return false; }
  bool IsScenePass(const RenderLayer*, uint32_t) const override { return false; }
  bool IsPostGuiPass(const RenderLayer*, uint32_t) const override { return false; }
  // No index has a lighting environment, so code that walks them must accept null from the first
  // one on.
  LightingEnvironment* GetLightingEnvironment(uint32_t) const override { return nullptr; }
  void BindGroupListsToContext(LightingEnvironment*) override {}
  bool IsMainViewOutput(const void*) const override { return false; }
  bool IsMainView(const RenderNode*) const override { return false; }
  bool IsAuxMainView(const RenderNode*) const override { return false; }
  // Width and height are both 0, which matches the null surface below: there is no main view to
  // measure.
  uint32_t GetPrimaryMainViewWidth() const override { return {}; }
  uint32_t GetPrimaryMainViewHeight() const override { return {}; }
  o3dSurface* GetPrimaryMainViewSurface() const override { return nullptr; }
  FragmentRenderer* GetGenericRenderer() const override { return nullptr; }
  RenderNode* GetProjectileBatch() const override { return nullptr; }
  FragmentRenderer* GetGalaxyBackgroundRenderer() const override { return nullptr; }
  void* GetHdrProcessor() const override { return nullptr; }
  FragmentRenderer* GetBeamRenderer() const override { return nullptr; }
  FragmentRenderer* GetProjectileRenderer() const override { return nullptr; }
  FragmentRenderer* GetRadarRenderer() const override { return nullptr; }
  FragmentRenderer* GetModelRenderer() const override { return nullptr; }
  FragmentRenderer* GetInstancedModelRendererA() const override { return nullptr; }
  FragmentRenderer* GetInstancedModelRendererDynamic() const override { return nullptr; }
  FragmentRenderer* GetInstancedModelRendererB() const override { return nullptr; }
  FragmentRenderer* GetStarRendererA() const override { return nullptr; }
  FragmentRenderer* GetNodeRenderer() const override { return nullptr; }
  FragmentRenderer* GetMotionLinesRenderer() const override { return nullptr; }
  FragmentRenderer* GetStarRendererB() const override { return nullptr; }
  RenderNode* GetFarLayerNode() const override { return nullptr; }
  FragmentRenderer* GetFogVolumeRenderer() const override { return nullptr; }
  CockpitGlassEffects* GetCockpitGlassEffects() const override { return nullptr; }
  FullScreenOverlay* GetColourOverlay() const override { return nullptr; }
  FullScreenOverlay* GetBreathingMaskOverlay() const override { return nullptr; }
  void* GetOptionalRendererA() const override { return nullptr; }
  FragmentRenderer* GetGalaxyMapCopyPass() const override { return nullptr; }
  HoloDisplayParams* GetHoloDisplayParams() const override { return nullptr; }
  void* GetOptionalRendererB() const override { return nullptr; }
  FragmentRenderer* GetSchematicRendererA() const override { return nullptr; }
  FragmentRenderer* GetTrailRenderer() const override { return nullptr; }
  FragmentRenderer* GetSchematicRendererB() const override { return nullptr; }
  FragmentRenderer* GetSchematicRendererC() const override { return nullptr; }
  FragmentRenderer* GetSchematicImpactRenderer() const override { return nullptr; }
  RenderFeatureSet* GetRenderFeatureSet() const override { return nullptr; }
  // Capture requests are neither queued nor kept, so nothing refers to the request after the call
  // and cancelling one that was never made is harmless.
  void RequestEnvmapCapture(const EnvmapCaptureRequest&) override {}
  void CancelEnvmapCapture(const EnvmapCaptureRequest&) override {}
  // The array is not read, so neither its pointer nor its count matters here.
  void SetLightingTargets(o3dTexture* const*, uint32_t) override {}
  void SetLightingSize(uint32_t, uint32_t) override {}
  void SetLightingSettings(const void*, uint32_t) override {}
  LightingRecord* GetLightingRecord() override { return nullptr; }
  void SetGlobalLightingScales(float, float) override {}
  DebugTextRenderer* GetDebugTextRenderer() const override { return nullptr; }
  DepthDownsampleLink* GetDepthDownsampleLink() const override { return nullptr; }
  uint32_t Reserved105() const override { return {}; }
  uint32_t Reserved106() const override { return {}; }
  uint32_t Reserved107() const override { return {}; }
  bool IsStereoEnabled() const override { return false; }
  bool IsHmdStereo() const override { return false; }
  bool HasSecondaryOrAuxMainView() const override { return false; }
  uint32_t GetAuxWidth() const override { return {}; }
  uint32_t GetAuxHeight() const override { return {}; }
  // The answer is 0, not a negative number, so it cannot be told from a real first index by its
  // sign. HasSecondaryOrAuxMainView is the one that says there is no such view.
  int32_t GetAuxSceneIndex() const override { return {}; }
  // None of the four outputs is written. A caller that passes uninitialised variables would go on
  // with indeterminate values, so they need a starting value.
  void GetCaptureRect(uint32_t*, uint32_t*, uint32_t*, uint32_t*) const override {}
  // A scale of 0 turns any finite size multiplied by it into 0; it is not a neutral factor of 1.
  float GetCaptureScale() const override { return {}; }
  // The request is forgotten at once: IsCaptureRequested answers false right after
  // SetCaptureRequested(true).
  void SetCaptureRequested(bool) override {}
  bool IsCaptureRequested() const override { return false; }
  void ForwardToAuxMainView(RenderCamera*, RenderCamera*) override {}
  void SetAuxSize(uint32_t, uint32_t) override {}
  bool SetSidePassSize(uint32_t, uint32_t) override { return false; }
  float GetHmdFieldScale() const override { return {}; }
  void GetAuxViewport(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) const override {}
  float ConfigureCapture(const CaptureConfiguration&) override { return {}; }
  void SetInstancedModelOption(uint8_t) override {}
  uint32_t GetRenderFlags() const override { return {}; }
  // Refused for every mode, and the request record stays as the caller filled it.
  bool SelectHmdMode(uint32_t, DisplayModeRequest*) override { return false; }
  void FillHmdRequest(DisplayModeRequest*) override {}
  void SetNamedCameraTransform(const char*, const oMatrix44&) override {}
  void SetHmdScale(float) override {}
  void SetHdrNodeSetting(const uint32_t[4]) override {}
  uint32_t GetOutputWidth() const override { return {}; }
  uint32_t GetOutputHeight() const override { return {}; }
  void PushCameraName(const char*) override {}
  void RemoveCameraName(const char*) override {}
  // The settings record is left as it was, so defaults have to come from the caller.
  void GetCaptureSettings(CaptureSettings*) const override {}
  NamedTargetMap* GetNamedTargetMap() const override { return nullptr; }
  void AddExtraObject(void*, uint32_t) override {}
  void RemoveExtraObject(void*, uint32_t) override {}
  void SetCaptureCameraTransform(const char*, const oMatrix44&) override {}
  const RenderCamera* GetViewCamera(uint32_t) const override { return nullptr; }
  SceneOutputRecord* GetSceneOutputRecord(int32_t) override { return nullptr; }
  // Users are not counted. A missing or surplus ReleaseUser goes unnoticed, so balance cannot be
  // tested with this class.
  void AddUser() override {}
  void ReleaseUser() override {}
  void SetAuxiliaryOutputsLinked(bool) override {}
  void SetQuadPlacementMode(uint32_t) override {}
  // Each call is appended even when the value repeats: true, true, false leaves three elements. A
  // test can thus tell a redundant switch from a single one.
  void SetSpaceMistEnabled(bool enabled) override { mistCalls.push_back(enabled); }
  void SubmitMenuBackgroundDraw(UIMenuBackgroundDraw* draw, const float offsets[4]) override {
    // An array parameter is really a pointer, so the four floats are copied here and the caller
    // may reuse its array afterwards. It must point to at least four readable floats; null is not
    // handled.
    backgroundDraws.push_back({draw, {offsets[0], offsets[1], offsets[2], offsets[3]}});
  }

  // Each SetSpaceMistEnabled in order.
  std::vector<bool> mistCalls;
  // Each menu background submission in order.
  struct BackgroundDraw {
    // Just the address is kept, without ownership. It can be compared at any time, but reading
    // through it needs the caller's object to be still alive.
    UIMenuBackgroundDraw* draw;
    // A std::array, unlike a built-in array, can be copied and compared with == as a whole.
    std::array<float, 4> offsets;
  };
  std::vector<BackgroundDraw> backgroundDraws;
};

}  // namespace graphics_test
