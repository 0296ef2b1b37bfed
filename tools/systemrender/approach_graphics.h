// The graphics manager of the approach: what the planets' texture builders
// and view steps ask the client's graphics manager for, answered over the
// approach's own recording device and render manager. The generators draw
// their passes with that manager's effect system and quads on that device;
// the view steps read the approach's screen size, aspect and field of view
// (fitted as the client fits it to a screen of that aspect). The pipeline
// the client builds (its views, roster, lighting, capture and stereo) is
// not made here: those accessors answer null, zero or false and the
// requests are dropped.
//
// Beside it, what the client's root gives the planets for their surface
// textures: the texture work queue and the generators' class effects, each
// stepped once a frame, and the material bindings of the surfaces, made by
// the approach's binding provider.
//
// Single-threaded (the tool's frame loop, which is the device thread).
#pragma once

#include <cstdint>

#include "engine/graphics/graphics_manager.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/texture_work_queue.h"
#include "galaxy/bodytextures/astro_effect_cache.h"

class IRenderingService;
class MaterialBindingProvider;

namespace systemrender {

// The answers that carry real data come from four values set at construction. No method changes
// them, so another screen size or another device needs a new object.
class ApproachGraphics final : public IGraphicsManager {
 public:
  // Both pointers are borrowed: the destructor frees nothing, so the device and the manager must
  // outlive this object. Neither is checked here; a null one is handed on as null by its accessor.
  ApproachGraphics(o3dDevice* device, oFragmentRenderManager* manager, uint32_t width, uint32_t height)
      : device_(device), manager_(manager), width_(width), height_(height) {}
  virtual ~ApproachGraphics() = default;

  uint32_t GetInterfaceId() const override { return 0; }
  // Depends on the manager alone: a null device or a zero size still answers true. The next two
  // questions use the same test, so all three change together and there is no half-ready stage to
  // wait for.
  bool IsValid() const override { return manager_ != nullptr; }
  bool AreRenderersCreated() const override { return manager_ != nullptr; }
  bool IsPipelineReady() const override { return manager_ != nullptr; }
  o3dDevice* GetRenderDevice() const override { return device_; }
  oFragmentRenderManager* GetFragmentRenderManager() const override { return manager_; }
  // The aspect comes from GetAspectRatio, so a zero height passes an aspect of 0 into the fitting.
  float AdjustFieldOfView(float angle) const override;
  float GetAspectRatio() const override;
  // Main view and output share one size, so a caller that scales from one to the other gets a
  // factor of 1 for any nonzero size.
  uint32_t GetPrimaryMainViewWidth() const override { return width_; }
  uint32_t GetPrimaryMainViewHeight() const override { return height_; }
  uint32_t GetOutputWidth() const override { return width_; }
  uint32_t GetOutputHeight() const override { return height_; }

  // What the approach does not build.
  bool IsTeardownFinished() const override { return false; }
  // Like the teardown question above, this stays false for the object's whole life, even with a
  // null manager; a loop that waits for either to turn true would not end.
  bool ArePipelineObjectsReleased() const override { return false; }
  oSymbol GetActiveCameraName() const override { return {}; }
  // The index is not read: negative, zero or large, it gets the same null, so callers must test
  // the pointer and not the index.
  GraphicsViewRecord* GetViewRecord(int32_t) override { return nullptr; }
  bool ReloadGraphicsConfiguration(const char*) override { return false; }
  bool GetFirstFlag() const override { return false; }
  bool GetSecondFlag() const override { return false; }
  bool IsHighResCaptureActive() const override { return false; }
  bool IsHighResCaptureRunning() const override { return false; }
  // The matrix is left as the caller passed it, here and in the two getters below. There is no
  // result to test, so a caller has to initialise it first: an identity passed in is still an
  // identity afterwards.
  void GetViewMatrix(oMatrix44*, int32_t) const override {}
  void GetProjectionMatrix(oMatrix44*, int32_t) const override {}
  void GetSecondSceneTransform(oMatrix44*) override {}
  // False also means that the output vector was not written, in all four projections; its contents
  // may be used only after a true answer.
  bool ProjectWithCamera(const oVector4&, const RenderCamera&, oVector4*) const override { return false; }
  bool ProjectWithView(const oVector4&, int32_t, oVector4*) const override { return false; }
  bool ProjectToScreenWithCamera(const oVector4&, const RenderCamera&, oVector4*) const override { return false; }
  bool ProjectToScreenWithView(const oVector4&, int32_t, oVector4*) const override { return false; }
  DisplayOptions* GetDisplayOptions() override { return nullptr; }
  QualityOptions* GetQualityOptions() override { return nullptr; }
  HighDynamicRange::EffectBlendingStack* GetEffectBlendingStack() const override { return nullptr; }
  // The angle is dropped. AdjustFieldOfView keeps no state either: its result follows from its
  // argument and the stored size alone.
  bool UpdateFieldOfView(float) override { return false; }
  void ClearFieldUsable() override {}
  // Nothing is stored, so a set value cannot be read back: after SetLightingSetupValue(5) the
  // getter below still answers 0.
  void SetLightingSetupValue(uint32_t) override {}
  uint32_t GetLightingSetupValue() const override { return {}; }
  DirectionalShadowRenderer* GetShadowCascadeSet() const override { return nullptr; }
  SpotShadowRenderer* GetSpotShadowSet() const override { return nullptr; }
  const void* GetManagerListObject() const override { return nullptr; }
  PassKind* GetHdrGroup() const override { return nullptr; }
  PassKind* GetPostGuiGroup() const override { return nullptr; }
  PassKind* GetGBufferGroup() const override { return nullptr; }
  PassKind* GetStampNormalsGroup() const override { return nullptr; }
  bool IsInSceneGroups(uint32_t) const override { return false; }
  bool IsSceneGroup(const PassKind*) const override { return false; }
  // Despite the name neither argument comes back: PassThroughA(3, 7) answers 0, and B, C and D do
  // the same.
  uint32_t PassThroughA(uint32_t, uint32_t) const override { return {}; }
  uint32_t PassThroughB(uint32_t, uint32_t) const override { return {}; }
  bool IsInPostGuiGroup(uint32_t) const override { return false; }
  bool IsPostGuiGroup(const PassKind*) const override { return false; }
  uint32_t PassThroughC(uint32_t, uint32_t) const override { return {}; }
  uint32_t PassThroughD(uint32_t, uint32_t) const override { return {}; }
  bool IsManagerListObject(const void*) const override { return false; }
  // False even for the null that GetHdrGroup returns. Asking this and comparing against that
  // pointer therefore differ here: null equals null, yet this says no. The other group questions
  // behave alike.
  bool IsHdrGroup(const PassKind*) const override { return false; }
  bool IsPostGuiGroupB(const PassKind*) const override { return false; }
  bool IsGBufferGroup(const PassKind*) const override { return false; }
  bool IsStampNormalsGroup(const PassKind*) const override { return false; }
  // A layer is neither early nor late here, so "not early" must not be read as "late".
  bool IsEarlyPass(const RenderLayer*) const override { return false; }
  bool IsLatePass(const RenderLayer*) const override { return false; }
  bool IsScenePass(const RenderLayer*, uint32_t) const override { return false; }
  bool IsPostGuiPass(const RenderLayer*, uint32_t) const override { return false; }
  LightingEnvironment* GetLightingEnvironment(uint32_t) const override { return nullptr; }
  // The environment is neither read nor kept, so the caller may free it straight after the call.
  void BindGroupListsToContext(LightingEnvironment*) override {}
  bool IsMainViewOutput(const void*) const override { return false; }
  bool IsMainView(const RenderNode*) const override { return false; }
  bool IsAuxMainView(const RenderNode*) const override { return false; }
  // Null although the width and height above are real: a known size does not promise a surface.
  o3dSurface* GetPrimaryMainViewSurface() const override { return nullptr; }
  // The renderer accessors from here on answer null even while AreRenderersCreated answers true.
  // Callers must test each pointer; the flag speaks for the manager alone.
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
  // Requests are not recorded, so a request needs no matching cancel and nothing in it has to stay
  // alive after the call.
  void RequestEnvmapCapture(const EnvmapCaptureRequest&) override {}
  void CancelEnvmapCapture(const EnvmapCaptureRequest&) override {}
  // Neither the array nor its textures are touched and no reference is taken; ownership stays with
  // the caller.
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
  // The auxiliary sizes are 0, in line with HasSecondaryOrAuxMainView answering false. Ask that
  // first, since dividing by either size would be a division by zero.
  uint32_t GetAuxWidth() const override { return {}; }
  uint32_t GetAuxHeight() const override { return {}; }
  // This 0 cannot be told from a real index by its value; HasSecondaryOrAuxMainView is what says
  // there is no such scene.
  int32_t GetAuxSceneIndex() const override { return {}; }
  // None of the four outputs is written, so they keep what the caller put in them.
  void GetCaptureRect(uint32_t*, uint32_t*, uint32_t*, uint32_t*) const override {}
  // An empty float initialiser is 0, not a neutral 1: a width of 1280 multiplied by this scale
  // becomes 0.
  float GetCaptureScale() const override { return {}; }
  // The request is not remembered: after SetCaptureRequested(true), IsCaptureRequested still
  // answers false.
  void SetCaptureRequested(bool) override {}
  bool IsCaptureRequested() const override { return false; }
  void ForwardToAuxMainView(RenderCamera*, RenderCamera*) override {}
  void SetAuxSize(uint32_t, uint32_t) override {}
  bool SetSidePassSize(uint32_t, uint32_t) override { return false; }
  float GetHmdFieldScale() const override { return {}; }
  void GetAuxViewport(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) const override {}
  // The configuration is ignored and the answer is 0.0, whatever was asked for.
  float ConfigureCapture(const CaptureConfiguration&) override { return {}; }
  void SetInstancedModelOption(uint8_t) override {}
  uint32_t GetRenderFlags() const override { return {}; }
  // The request is left unwritten along with the false answer, and FillHmdRequest leaves it
  // unwritten too.
  bool SelectHmdMode(uint32_t, DisplayModeRequest*) override { return false; }
  void FillHmdRequest(DisplayModeRequest*) override {}
  void SetNamedCameraTransform(const char*, const oMatrix44&) override {}
  void SetHmdScale(float) override {}
  void SetHdrNodeSetting(const uint32_t[4]) override {}
  // No stack of names exists behind this pair, so unbalanced calls change nothing and
  // GetActiveCameraName keeps answering a default symbol.
  void PushCameraName(const char*) override {}
  void RemoveCameraName(const char*) override {}
  void GetCaptureSettings(CaptureSettings*) const override {}
  NamedTargetMap* GetNamedTargetMap() const override { return nullptr; }
  // The pointer is not stored, so the object is not kept alive by this call and need not be
  // removed before it is destroyed.
  void AddExtraObject(void*, uint32_t) override {}
  void RemoveExtraObject(void*, uint32_t) override {}
  void SetCaptureCameraTransform(const char*, const oMatrix44&) override {}
  const RenderCamera* GetViewCamera(uint32_t) const override { return nullptr; }
  SceneOutputRecord* GetSceneOutputRecord(int32_t) override { return nullptr; }
  // Users are not counted: the last ReleaseUser destroys nothing, and an AddUser does not extend
  // this object's life. Whoever constructed it ends it.
  void AddUser() override {}
  void ReleaseUser() override {}
  void SetAuxiliaryOutputsLinked(bool) override {}
  void SetQuadPlacementMode(uint32_t) override {}
  void SetSpaceMistEnabled(bool) override {}
  void SubmitMenuBackgroundDraw(UIMenuBackgroundDraw*, const float[4]) override {}

 private:
  o3dDevice* device_;
  oFragmentRenderManager* manager_;
  // Unsigned, so a negative size converted on the way in would arrive as a very large one.
  uint32_t width_;
  uint32_t height_;
};

// The body texture work of the approach: the queue the output sets fill and
// the class effects the generators ask for.
class ApproachTextureWork {
 public:
  // The manager is used to make device_ and its pointer is not stored in this class.
  explicit ApproachTextureWork(IGraphicsManager* graphics) : device_(NoisePassDevice::From(graphics)) {}

  // Points into this object, as Effects does: callers must not delete it or use it after this
  // object is gone.
  ITextureWorkQueue* Queue() { return &queue_; }
  IGeneratorEffectCache* Effects() { return &effects_; }
  // One frame: the next class effect is loaded, then the queue spends its
  // pixel budget with the service's GPU record. Answers the cost spent.
  uint32_t Step(const IRenderingService* service);
  // The batches still queued.
  uint32_t Queued() const { return queue_.Size(); }

 private:
  // Declared first, so it is built before the queue and the effects and destroyed after them. Keep
  // it there: Step hands it to effects_.
  NoisePassDevice device_;
  TextureWorkQueue queue_;
  AstroEffectCache effects_;
};

// The surfaces' material bindings, from the provider as the client's root
// makes them (name mode).
class ApproachNodeFactory final : public IRenderNodeFactory {
 public:
  // The provider is borrowed and must outlive the factory. Null is accepted and makes
  // CreateMaterialBinding answer null.
  explicit ApproachNodeFactory(MaterialBindingProvider* provider) : provider_(provider) {}
  virtual ~ApproachNodeFactory() = default;
  MaterialBinding* CreateMaterialBinding() override;
  // Takes the address of the caller's pointer. A null address or a null pointer returns at once. A
  // binding without an owner is deleted and the pointer cleared, so a repeated call on it does
  // nothing.
  void ReleaseMaterialBinding(MaterialBinding** binding) override;

 private:
  // Used for making bindings only; release asks the binding for its owner instead.
  MaterialBindingProvider* provider_;
};

}  // namespace systemrender
