// GraphicsManagerComponent: the one game component that owns what the
// client renders with. It lives on the root game object and builds the
// render pipeline in its first readiness phase as a resumable step machine
// (the options, the global shader parameters, the pass groups, the renderer
// roster polled until every renderer is ready, the graphics configuration,
// the feature set and presets, and the frame's outputs linked into the
// presentation node over the back buffer), then drives every frame through
// the application's render host, and tears the pipeline down in its third
// readiness phase (or earlier, when the host closes its device first).
// It answers `IGraphicsManager` (the game's accessors),
// `IRenderingService`, `IBodyRenderer` (the pipeline's body renderer,
// handed to the body render objects of the scenes below the root),
// `IRenderPipelineService` (named passes run once a frame with the frame's
// views), `IStereoDisplayService` and `ISceneServices` (the physics world
// of the player's location, the radar display renderer, the view state,
// the schematic display and the schematic impact view). The schematic
// display is made with the holographic block: four elements drawing the
// main scene group, inputs of view 0's MainView and MainRestore, their
// scenes flagged 0x40000 and shown in the frame's views like the
// holographic displays' while switched on; each frame it is fitted with the frame camera and
// takes the GUI brightness, and whenever the view targets are sized its
// elements take the holographic target size and the render size. The
// component also holds the schematic overlay draw hub (registered as
// "SchematicOverlayDraw"): every frame each switched-on element runs it
// once with its view (its displays' objects, the schematic display as the
// draw, the model renderer's view of the element's scene).
//
// Headless (no render host) the component is inert: its build is ready at
// once with one log line, and the accessors answer null, zero or false.
//
// Game thread (the RunLoop thread); `AddUser`/`ReleaseUser` are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/depth_downsample_link.h"
#include "engine/graphics/display_device_query.h"
#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_options.h"
#include "engine/graphics/graphics_value_notifier.h"
#include "engine/graphics/graphics_view_record.h"
#include "engine/graphics/hmd_distortion_operator.h"
#include "engine/graphics/holo_display_params.h"
#include "engine/graphics/lighting_setups.h"
#include "engine/graphics/map_scene_switch.h"
#include "engine/graphics/named_target_map.h"
#include "engine/graphics/pass_groups.h"
#include "engine/graphics/present_hook.h"
#include "engine/graphics/render_feature_targets.h"
#include "engine/graphics/render_host.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/graphics/renderer_roster.h"
#include "engine/graphics/scene_colour_copy_node.h"
#include "engine/graphics/scene_view_chain.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/particles/projectile_batch_node.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "engine/postfx/effect_state.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/replication/game_object_handle.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/graphics/in_flight_scene_lighting.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/node_transforms.h"
#include "game/interfaces/resource_service.h"
#include "game/interfaces/scene_services.h"
#include "game/lighting/full_screen_overlay.h"
#include "game/lighting/view_atlas.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class CelestialBodyRenderer;
class ApplicationClock;
class DisplayDeviceQuery;
class DebugTextRenderer;
class FullscreenEffectParams;
class GlobalShaderParams;
class GuiDrawRecord;
class HighResCaptureHook;
class o3dxEffect;
class IAudioServiceGate;
class HmdDevice;
class IInputManager;
class IUserInterface;
class IOculus;
class IHmdDisplayControl;
class IDisplaySettings;
class GraphicsPresets;
class LightData;
class RenderFeatureSet;
class UIRenderNode;
class DeferredLightingRenderer;
class PipelineDumpHook;
class PipelineDumpRecorder;
class DeferredLightingSettings;
class ShadowTileViews;
class PassLightingSlot;
class RenderPipeline;
class ResourceObject;
class SchematicDisplay;
class SchematicImpactView;

class GraphicsManagerComponent final : public ComponentBase,
                                       public IGraphicsManager,
                                       public IRenderingService,
                                       public IRenderFrameDriver,
                                       public IFramePresenter,
                                       public IViewHeadTransform,
                                       public INodeTransforms,
                                       public RenderFeatureOwner {
 public:
  static constexpr const char* kClassName = "GraphicsManagerComponent";
  // The build's steps; it is ready only at the last.
  static constexpr uint32_t kLastBuildStep = 9;
  // The clear colour of the scene's render context: (7, 10, 28) / 255.
  static constexpr uint32_t kSceneClearColour = 0xFF070A1Cu;
  static constexpr float kStartAspectRatio = 1.7777778f;
  static constexpr uint32_t kStartAuxSize = 512;
  // The Aux view's size when the build makes it.
  static constexpr uint32_t kBuildAuxSize = 256;
  static constexpr uint32_t kStartOutputWidth = 1280;
  static constexpr uint32_t kStartOutputHeight = 800;
  static constexpr uint32_t kHmdOutputWidth = 1920;
  static constexpr uint32_t kHmdOutputHeight = 1080;
  static constexpr const char* kDefaultCameraName = "DefaultCamera";
  static constexpr const char* kStereoCombineEffect = "Stereoscopic_FrameCombineNode";
  static constexpr uint32_t kLightingEnvironments = 4;
  // Which lighting environments each fragment list (the renderer's depth
  // and shadow groups, then the five pass groups) is registered with: bit
  // k for environment k.
  static constexpr uint8_t kListEnvironments[7] = {0x5, 0x1, 0xB, 0x5, 0x9, 0x9, 0x9};
  // The environment each of the four accessor slots answers.
  static constexpr uint32_t kEnvironmentOrder[kLightingEnvironments] = {0, 1, 3, 2};
  // The cascade set's filter mode on plain (not variance) shadow maps.
  static constexpr int32_t kCascadeFilterMode = 4;
  // The job queue the particle effects are advanced on: its name, bytes,
  // the job threads that serve it (all) and its level.
  static constexpr const char* kEffectsQueueName = "Particle.EffectsQueue";
  static constexpr uint32_t kEffectsQueueBytes = 0x40000;
  static constexpr uint32_t kEffectsQueueMask = 0xFF;
  static constexpr uint32_t kEffectsQueueLevel = 1;
  // The debug actions, registered with the input manager in this order.
  static constexpr uint32_t kDebugActions = 10;
  static constexpr const char* kDebugActionNames[kDebugActions] = {
      "SaveRenderConfigFile", "LightingDebugModeCycle", "ShowHDRText",        "ShowHDRImg",
      "ShowPipelineImg",      "CyclePipelineSortOrder", "Debug_ToggleRender", "ToggleStatusInfo",
      "DumpRenderPipeline",   "TakeHighResScreenshot"};
  // The frame line's log level and the seconds between two lines.
  static constexpr uint32_t kFrameLineLevel = 2;
  static constexpr double kFrameLineSeconds = 1.0;

  GraphicsManagerComponent(GameObject* owner, const void* data);
  ~GraphicsManagerComponent() override;

  // --- ComponentBase ---
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Phase 1 builds the pipeline (`BuildPipeline`), phase 3 tears it down.
  bool ReadinessPhase1(ReadinessReporter& reporter) override { return BuildPipeline(reporter); }
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  bool BuildPipeline(ReadinessReporter& reporter);
  // The render host the build uses; without one set before the build, it
  // is looked up through the owner (none: headless).
  void SetRenderHost(IRenderHost* host) { host_ = host; }
  // The resource service the build waits for (step 1): the one set here,
  // else the owner's or its ancestors'; without either the build goes on.
  void SetResourceService(IResourceService* service) { resourceService_ = service; }
  IResourceService* ResourceService();
  // The fragment render manager's fallback materials 0 to 2, by name.
  static constexpr const char* kFallbackMaterials[3] = {"NULL", "BADEFFECT", "UNLOADED"};
  // The audio service the frame gives the named value "pov"; without one
  // set, it is looked up through the owner each frame.
  void SetAudioService(IAudioServiceGate* audio) { audio_ = audio; }
  // The view state all three view records point to.
  ViewStateRecord& ViewState() { return viewState_; }
  // "pov" = "in" while the view state says the point of view is inside,
  // else "out".
  void UpdatePointOfView();
  uint32_t BuildStep() const { return step_; }
  // Phase-1 calls the build took (the frames of the log line).
  uint32_t BuildCalls() const { return buildCalls_; }
  bool IsHeadless() const { return headless_; }
  // Relinks the frame's outputs (run by the build and by the frame when a
  // rebuild was requested).
  void RebuildOutputs();
  // Takes apart what the last `RebuildOutputs` linked.
  void UnlinkViews();
  // Makes view 2 and the auxiliary output node (a scene colour copy of
  // view 2's final output, read before view 0's MainView) once, and links
  // them; `DetachAuxOutput` takes the node out of view 0 again.
  void LinkAuxiliaryOutput();
  void DetachAuxOutput();
  SceneColourCopyNode* AuxOutputNode() const { return auxOutput_.get(); }
  // View 0's far layer, made once with view 0's chain: a scene of its own
  // (flag 0x20000) drawn by a view of the "HDR" group (clear flags 255,
  // opaque black, depth 3.4028235e38) into the far-layer node, a scene
  // colour copy read before view 0's MainView. Both draw at the side-pass
  // size in B8G8R8A8un.
  static constexpr uint32_t kFarLayerSceneFlag = FragmentScene::kFarLayer;
  static constexpr uint32_t kFarLayerClearFlags = 255;
  static constexpr float kFarLayerClearDepth = 3.4028235e38f;
  FragmentScene* FarLayerScene() const { return farLayerScene_.get(); }
  RenderView* FarLayerView() const { return farLayerView_.get(); }
  // The update's side-pass step: a changed side-pass size goes to the far
  // layer's view and node; the far-layer scene takes view 0's two cameras.
  void SyncSidePass();
  bool IsAuxOutputBuilt() const { return auxOutputBuilt_; }
  // The next update relinks the views and rebuilds the outputs.
  bool IsRebuildOutputsRequested() const { return rebuildOutputs_; }
  // Builds one view's node chain; creates a whole view once (its chain,
  // its post nodes, its main target) and asks for new links.
  bool BuildViewChain(uint32_t view, bool withPostNodes);
  void CreateView(uint32_t view, uint32_t width, uint32_t height, bool withPostNodes, bool linkPostNodes);
  void CreateSecondaryView();
  // The render size of one eye in the current stereo mode: in an HMD mode
  // from the display's recommended eye sizes scaled to the back buffer (as
  // the device grants it; the resolution scale follows), else the back
  // buffer's width (stereo mode 1) or half of it, and its height.
  void GetEyeSize(uint32_t* width, uint32_t* height);
  // The eye size's share of half the back buffer, at least 1.
  void SetResolutionScale(uint32_t width, uint32_t height);
  float ResolutionScale() const { return resolutionScale_; }
  // A stereo mode asked of the feature set is taken on by the next
  // pre-render: the second view's outputs on or off, the display size
  // renewed. HMD modes wait while no HMD is available.
  void ApplyStereoModeChange();
  // An HMD mode may be taken on: the display control's mode query says so,
  // or the display runs full screen with the back buffer (the output size
  // without one) at the HMD's resolution; true without a display control.
  bool HmdModeReady();
  void EnableSecondaryOutputs();
  void DisableSecondaryOutputs();
  // The output size: the display size is the eye size (twice its width from
  // stereo mode 2 on), the aspect ratio and the view targets follow.
  void SetDisplaySize(uint32_t width, uint32_t height);
  uint32_t DisplayWidth() const { return displayWidth_; }
  uint32_t DisplayHeight() const { return displayHeight_; }
  // Output width over height from stereo mode 2 on, else 1.
  float DisplayAspect() const { return displayAspect_; }
  // The normals encoding into "gDeferredNormalsEncoding", the normals-encode
  // texture into "gBFNEncodeTexture".
  void PushNormalsEncoding();
  // The three shared textures of the build (made over the host's device;
  // null without one): the normals-encode texture (512 x 512, 7 levels),
  // the lookup texture the light renderer reads and the noise tile bound to
  // "gHighEnergyNoiseTexture".
  o3dTexture* NormalsEncodeTexture() const { return normalsEncodeTexture_; }
  o3dTexture* LookupTexture() const { return lookupTexture_; }
  o3dTexture* NoiseTexture() const { return noiseTexture_; }
  // The billboards' reference frame: forward and up, reset to (0, 0, 1)
  // and (0, 1, 0) by the build and on the first update after a reset
  // request; each update turns both by the smallest rotation that takes
  // the forward reference to the camera's viewing direction and writes the
  // up reference into "gReferenceBillboardUp".
  void UpdateBillboardReference(const RenderCamera& camera);
  // --- Frame cameras ---
  // The ten camera records the views take each frame: 0 and 1 the main
  // view's (drawing and culling), 2 and 3 the left eye's, 4 and 5 the right
  // eye's, 6 and 7 the component's own camera for the left and right eye (6
  // alone in mono), 8 and 9 the user-interface views (the main or left eye,
  // the right eye). The camera flags say which are valid.
  static constexpr uint32_t kCameraRecords = 10;
  static constexpr uint32_t kCameraMonoValid = 0x1;
  static constexpr uint32_t kCameraEyePair = 0x2;
  // The near plane of the user-interface views.
  static constexpr float kGuiNearDistance = 0.1f;
  // The camera stacks the frame reads (the one set here, else the owner's
  // or its ancestors', else one held by a child of the owner).
  void SetCameraStackService(ICameraStackService* service) { cameraService_ = service; }
  // The UI that takes the UI render node and holds the teardown back while
  // busy (the one set here, else the owner's).
  void SetUserInterface(IUserInterface* ui) { userInterface_ = ui; }
  IUserInterface* UserInterface() const;
  // View 0's UI render node, made with its chain's post nodes: an input of
  // MainView 0, handed to the UI until the teardown.
  UIRenderNode* GetUiRenderNode() const { return uiNode_.get(); }
  // The texture size of the UI render node's own target.
  static constexpr uint32_t kUiNodeTextureSize = 1024;
  // The name the UI keeps the auxiliary output's picture under.
  static constexpr const char* kAuxTextureName = "SecondViewSceneTexture";
  ICameraStackService* CameraStackService() const;
  // The stack of the active camera name; with no name pushed, the
  // service's default stack.
  ICameraStack* ActiveCameraStack() const;
  // A stack's camera onto a render camera: the field of view adjusted to
  // the display, its planes, the component's aspect ratio and its depth
  // mode. (The scene passes of this renderer keep one depth state, so the
  // mode's depth comparison is not handed on.)
  void ApplyViewDescription(const CameraSettings& description, RenderCamera* camera) const;
  // A head-mounted display's eye camera: the display's projection for that
  // eye (its depth rebuilt from the planes), the planes, the orientation
  // rows and the position. Without a display the projection is identity.
  void BuildEyeCamera(uint32_t eye, const oVector4& position, const oMatrix33& rows, float nearDistance,
                      float farDistance, RenderCamera* out) const;
  // Both eyes of a camera transform: each eye's view is the eye's offset
  // along its x axis (the display's view offset) in front of the camera.
  // No distortion renderer takes the offsets here.
  void ComputeHmdEyeViews(const oMatrix44& camera, float nearDistance, float farDistance, RenderCamera* left,
                          RenderCamera* right) const;
  // Once a frame, before the views are submitted: the active stack's top
  // camera into the main record and its user-interface copy, the objects
  // it weighs, the billboard reference, and the eye records in a stereo
  // mode (the main records split by the eye separation) or the own
  // camera's record in mono. Without a camera nothing is written. The head
  // offset is identity again afterwards.
  void BuildFrameViews();
  // The update's camera step, idle until the mono records are valid: view
  // 0's shared camera record follows record 0; the views take their
  // records (view 0's scene records 0 and 1 and its GUI scene record 8;
  // with an eye pair records 2/3 and 4/5 for views 0 and 1, 8 and 9 for
  // their GUI scenes); last the depth analysis takes MainView 0's camera
  // and the feature set advances by `seconds`.
  void UpdateViewCameras(float seconds);
  const RenderCamera& CameraRecord(uint32_t index) const { return cameraRecords_[index < kCameraRecords ? index : 0]; }
  uint32_t CameraFlags() const { return cameraFlags_; }
  // The component's own camera (view 0's GUI camera as the build made it).
  RenderCamera& OwnCamera() { return ownCamera_; }
  // An offset put in front of the own camera's transform for one frame.
  void SetHeadOffset(const oMatrix44& offset) { headOffset_ = offset; }
  const oMatrix44& HeadOffset() const { return headOffset_; }
  // --- INodeTransforms ---
  // The views by name: "MainView" is view 0's camera (its drawing record)
  // once a frame has built it. The root has no transform of its own:
  // identity for any other name.
  oMatrix44 GetNodeTransform(const char* name) const override;
  bool FindNode(const char* name, oMatrix44* transform) const override;
  // --- IViewHeadTransform ---
  // Only the active stack's head reaches the views; a name of any other
  // stack (or none) changes nothing. The head's local transform becomes the
  // frame's head offset.
  void SetHeadTransform(const char* stackName, const oMatrix44& local) override;
  // A display's view of the active stack: the next frame's head offset is
  // the stack's camera relative to this base (the head pose the display
  // put on top of it), in place of a local head transform.
  void SetDisplayBaseTransform(const char* stackName, const oMatrix44& camera) override;
  bool IsHeadMountedRendering() const override { return IsHmdStereo(); }
  // Through the active stack's view (view 0's shared camera record): x and
  // y from 0 to 1 across and down the screen; false for another stack or a
  // point behind the camera.
  bool ProjectToScreen(const char* stackName, oVector4 world, float* x, float* y) const override;
  // Whether `stackName` names the stack the frame cameras come from.
  bool IsActiveStack(const char* stackName) const;
  // A far distance for the own camera's records in place of the view's.
  void SetFarDistanceOverride(bool on, float value) {
    farOverride_ = on;
    farOverrideValue_ = value;
  }
  // The eye pair's distance between the eyes and the horizontal shift of
  // their projections per unit of it (0: parallel eyes).
  void SetEyeConvergence(float factor) { eyeConvergence_ = factor; }
  // The objects the last frame's camera weighs above 0.
  const std::vector<GameObjectHandle>& CameraObjects() const { return cameraObjects_; }
  // Made with the pipeline (the base state pushed), released before it.
  void CreateEffectStack();
  void ReleaseEffectStack();
  void RequestBillboardReset() { billboardValid_ = false; }
  const oVector4& BillboardForward() const { return billboardForward_; }
  const oVector4& BillboardUp() const { return billboardUp_; }
  bool IsBillboardReferenceValid() const { return billboardValid_; }
  // The configuration's shadow block of a broadcast level into the views'
  // light settings (filter modes and cascade blending); relinks.
  void ApplyShadowQuality(int32_t level);
  // Layer 4 of each view's scene passes at the camera's far plane less 3000.
  void SetFarLayerDepths();
  // Sizes every view's targets to the display (or eye) size and the Aux
  // size.
  void ResizeViewTargets();
  // True only while both the pipeline's presented target and the host's
  // back buffer exist and differ in width or height (the back buffer was
  // made anew at another size); the pre-render sizes the targets again.
  bool OutputSizeMismatch() const;
  void SetAuxViewActive(bool on);
  // Whether views 0 and 1 read the G-buffer through its restore (on at the
  // start); a change relinks on the next frame.
  // The GUI depth pass on or off; the next pre-render switches the views.
  void SetGuiDepthSetting(bool on) { guiDepth_ = on; }
  void SetRestoreSetting(bool on) {
    useRestore_ = on;
    rebuildOutputs_ = true;
  }
  const SceneViewChain& View(uint32_t index) const { return views_[index < 3 ? index : 0]; }
  // The view atlases, one per built view under its index.
  ViewAtlasManager& ViewAtlases() { return viewAtlases_; }
  // The render size: the display (or eye) size times the supersampling
  // factor of the display options applied last; and its half.
  uint32_t RenderWidth() const { return renderWidth_; }
  uint32_t RenderHeight() const { return renderHeight_; }
  uint32_t HalfRenderWidth() const { return renderWidth_ / 2; }
  uint32_t HalfRenderHeight() const { return renderHeight_ / 2; }
  uint32_t Supersampling() const { return supersampling_; }
  // The aspect-ratio rule over a display size.
  void UpdateAspectRatio(uint32_t width, uint32_t height);
  // Half the output size: the screen projections map clip space onto the
  // output's pixels, x from the left edge and y from the bottom edge.
  void UpdateViewportMapping();
  float AspectRatio() const { return aspectRatio_; }
  void SetStereoMode(int32_t mode, uint32_t hmdState) {
    stereoMode_ = mode;
    hmdState_ = hmdState;
  }
  // The display query the build makes over the device (one set here before
  // the build is used instead). Each pre-render polls it while its set-up
  // succeeded; the UI render node redraws every movie each frame once the
  // poll shows more than one GPU group taking turns.
  void SetDisplayDeviceQuery(std::unique_ptr<DisplayDeviceQuery> query) { displayQuery_ = std::move(query); }
  DisplayDeviceQuery* GetDisplayDeviceQuery() const { return displayQuery_.get(); }
  bool IsDisplayQueryReady() const { return displayQueryReady_; }
  const MultiGpuFrameState& DisplaySample() const { return displaySample_; }
  // The frame clock the UV scroll follows: it stands still while the clock
  // is paused and runs at the clock's time factor. The one set here, else
  // the owner's; without either it runs at the frame time.
  void SetFrameClock(const ApplicationClock* clock) { clock_ = clock; }
  const ApplicationClock* FrameClock() const;
  // The frame's parts: options applied, the feature set's frame, the views
  // submitted, the pipeline played back.
  void PreRender();
  // The options into the feature set: the display values (stereo mode, eye
  // separation, focal distance, AMD crash fix, gamma offset), then the
  // quality levels, then what the chosen levels change here: a DamageDecals
  // switch that differs rebuilds the outputs, another Materials level goes
  // to the shaders, an HMD output takes the HMD pixel density, and the
  // particle-settings flag is cleared. Clears the options-changed flag.
  void ApplyGraphicsOptions();
  // `seconds`: the frame's time (the UV scroll and the post nodes advance
  // by it).
  void Update(float seconds = 0.0f);
  void SubmitViews();
  // The shadow sets' views, after the others: one a cascade tile (view
  // flags 15), one a shadow-casting spot light (view flags 7), their cameras
  // fitted to `camera` (view 0's main entry). Nothing without a camera.
  void SubmitShadowViews(const RenderCamera* camera);
  static constexpr uint8_t kCascadeViewFlags = 15;
  static constexpr uint8_t kSpotShadowViewFlags = 7;
  const FrameViewList& FrameViews() const { return frameViews_; }
  // The video memory the views hold outside the pipeline's planned
  // targets: each view's deferred lighting set charges its own targets
  // when they were made anew (a view without one charges nothing), the
  // light renderer charges its buffers when their size changed; then each
  // set's transient uploads of the last frame are charged for one frame
  // (charged and released at once, so the scope counts them until its next
  // ring advance) and reset. Run by each pre-render and by the pipeline's
  // video-memory listener.
  void ChargeViewMemory();
  // The video-memory listener's work, after each build of the pipeline's
  // targets: the planned targets' bytes as the pipeline's charge, then the
  // views' memory again.
  void OnPipelineMemoryChanged();
  const MemoryCharge& PipelineMemoryCharge() const { return pipelineCharge_; }
  const MemoryCharge& ViewMemoryCharge(uint32_t view) const { return viewCharges_[view < 3 ? view : 0]; }
  const MemoryCharge& LightRendererMemoryCharge() const { return lightRendererCharge_; }
  // Releases every pipeline object (the teardown's work; also when the
  // host closes its device first). May run twice.
  void ReleasePipelineObjects();
  RenderPipeline* Pipeline() const { return pipeline_; }
  // View 0's MainView node (null before the build).
  RenderNode* MainViewNode() const;
  const RendererRoster& Roster() const { return roster_; }
  const PipelinePassGroups& PassGroups() const { return passGroups_; }
  GraphicsPresets* Presets() const { return presets_.get(); }
  LightData* Configuration() const { return configuration_.get(); }
  const GlobalShaderParams* GlobalParams() const { return globals_.get(); }
  // The full-screen effect binding, made with the pipeline.
  FullscreenEffectParams* FullscreenParams() const { return fullscreenParams_.get(); }
  // The effect stack's base state, "Base Game State": flags 0, 1, 2 and 4,
  // the configuration's selected HDR block's exposure and tone curve,
  // grading index 0 with amount 1.0, flag 3 with blocks A and B left at
  // zero (no settings entries fill them yet), weight 1.0.
  static constexpr const char* kBaseEffectStateName = "Base Game State";
  const HighDynamicRange::EffectState& BaseEffectState() const { return baseEffectState_; }
  // The grading table of a blended grading index: none, as no grading
  // tables are listed yet (the HDR node's grading is then cleared).
  o3dTexture* ResolveGradingTable(int32_t index) const;
  uint32_t FramesRendered() const { return framesRendered_; }
  uint32_t NodesRunLastFrame() const { return nodesRun_; }
  // The views the last frame registered.
  int32_t GetViewCount() const { return frameViews_.Count(); }
  // The last frame line ("" before the first).
  const oStringA& LastFrameLine() const { return lastFrameLine_; }

  // The "DumpRenderPipeline" debug action: the next frame's update
  // registers the passes of views 0 and 1 with the dump recorder, which
  // writes their targets into a new dump folder as they next render.
  void RequestPipelineDump() { dumpRequested_ = true; }
  bool IsPipelineDumpRequested() const { return dumpRequested_; }
  // The ten debug actions: registered with the input manager (the one set
  // here, else the owner's) when the build ends, released at teardown.
  void SetInputManager(IInputManager* input) { input_ = input; }
  void RegisterDebugActions();
  void ReleaseDebugActions();
  const InputControlRef& DebugAction(uint32_t index) const { return debugActions_[index < kDebugActions ? index : 0]; }
  // Once a frame, by the update: each action that fired this frame (its
  // press count above 0) does its work: "SaveRenderConfigFile" builds the
  // configuration's save document, "DumpRenderPipeline" asks for a dump,
  // "TakeHighResScreenshot" starts a capture when none runs and one can
  // start, "ShowHDRText" and "ShowHDRImg" toggle view 0's HDR node's debug
  // flags, "Debug_ToggleRender" toggles feature flags 0x4 and 0x8; the other
  // four are registered only.
  void HandleDebugActions();
  // Whether a high-resolution capture may start: the player and game-flow
  // checks that can forbid it need the player's character, which this tree
  // does not have, so it may.
  bool CanStartHighResCapture() const { return true; }
  void WritePipelineDump();
  // The recorder of the dumps (null before the first).
  const PipelineDumpRecorder* DumpRecorder() const { return dumpRecorder_.get(); }

  // The per-pass depth ranges, run by the renderer's layer hubs around each
  // layer a view draws. Before a layer: the cockpit's late pass (20) of a
  // scene group in view 0's or view 1's MainRestore first draws the GUI
  // record for that eye; then in one of the twelve scene pass nodes
  // (DeferredBuffer, DeferredRestore, MainView, MainRestore of the three
  // views) an early pass (0-4) draws with near 0.01 and far 8.507059e36, a
  // late pass (above 15 but 21) with near 0.1 and far 27; and
  // "gClipToWorldTransform" follows the active view's camera. After the
  // layer the camera's own planes come back.
  bool OnLayerBegin(const RenderLayer& layer);
  bool OnLayerDrawn(const RenderLayer& layer);
  static constexpr float kEarlyNear = 0.01f;
  static constexpr float kEarlyFar = 8.507059e36f;
  static constexpr float kLateNear = 0.1f;
  static constexpr float kLateFar = 27.0f;
  // The pass of the cockpit's late GUI draw.
  static constexpr uint32_t kCockpitLatePass = 20;
  GuiDrawRecord* GetGuiDrawRecord() const { return guiDraw_.get(); }
  // Whether `node` is one of the twelve scene pass nodes.
  bool IsScenePassNode(const RenderNode* node) const;

  // --- IFramePresenter ---
  // In HMD stereo, while the display composes the frames itself and the
  // present parameters are the device's own, both eyes' final images go to
  // the display; otherwise the swap chain presents with the parameters'
  // sync interval.
  int32_t PresentFrame(const o3dDisplayDesc& parameters, const o3dPresentRecord& record) override;
  // The head-mounted display the stereo output goes to: the one set here,
  // else the HMD service's connected device (null without either).
  void SetHmdDevice(HmdDevice* device) { hmd_ = device; }
  HmdDevice* Hmd() const;
  // The frame's HMD connection check: the HMD state is 1 while the HMD
  // service reports a connected device, else 2; the first connection makes
  // the distortion operator; without a device, an HMD stereo mode (3, 4) of
  // the feature set and of the presets falls back to 0; last the display
  // mode is switched as an HMD mode needs (`SwitchDisplayMode`). The
  // service is the one set here, else the owner's.
  void CheckHmdConnection();
  void SetHmdService(IOculus* service) { hmdService_ = service; }
  // The display control the HMD options and the distortion variant go
  // through (the one set here, else the owner's; null without either).
  void SetHmdDisplayControl(IHmdDisplayControl* control) { hmdControl_ = control; }
  IHmdDisplayControl* HmdDisplayControl() const;
  // The three HMD options: the display setting, timewarp and overdrive
  // (all off at the start).
  void SetHmdOptions(bool displaySetting, bool timewarp, bool overdrive) {
    hmdOptions_[0] = displaySetting;
    hmdOptions_[1] = timewarp;
    hmdOptions_[2] = overdrive;
  }
  bool HmdOption(uint32_t index) const { return index < 3 && hmdOptions_[index]; }
  // Once a frame on the render side while the HMD state is 1: the
  // display's setting is set to the first option when it differs; the
  // distortion times its warp while the second option is on and the
  // setting read was on, and compensates overdrive by the third.
  void SyncHmdOptions();
  // The distortion variant this pipeline draws.
  static constexpr int32_t kDistortionVariant = 1;
  // The display set-up the HMD modes switch the display mode through (the
  // one set here, else the one the owner finds).
  void SetDisplaySettings(IDisplaySettings* displays) { displaySettings_ = displays; }
  IDisplaySettings* DisplaySettingsService() const;
  // The connection check's last step: the current display mode through
  // `SelectHmdMode` with the feature set's stereo mode; a different mode
  // (adapter, output, mode, rate, full screen), or a true answer, is
  // applied. The mark that the mode was chosen does not count as a change,
  // so a mode already in force is not applied again each frame.
  void SwitchDisplayMode();
  static DisplayModeRequest CurrentDisplayMode(const IDisplaySettings& displays);
  // The HMD distortion operator (made on the first connection, installed,
  // not owned, into the stereo frame combine node; null before) and the
  // rebuild of its meshes from the HMD service's data (false without an
  // operator, a service, data, or with data that fails its checks).
  HmdDistortionOperator* DistortionOperator() const { return distortion_.get(); }
  bool BuildDistortionMeshes();
  // The stereo output the build made (null before the build).
  StereoFrameCombineNode* StereoCombineNode() const { return combine_; }
  // The service set here, else the owner's (null without either).
  IOculus* HmdService();
  uint32_t HmdState() const { return hmdState_; }
  uint32_t FramesPresented() const { return framesPresented_; }
  uint32_t FramesPresentedToHmd() const { return framesToHmd_; }
  const PresentHookFactory& PresentHooks() const { return presentHooks_; }

  // --- IRenderFrameDriver ---
  void RenderFrame() override;
  void OnHostClosing() override;

  // --- RenderFeatureOwner ---
  void RequestPipelineRebuild() override { rebuildOutputs_ = true; }
  IPlanetQualityTarget* GetStarRendererA() override { return nullptr; }
  // The beam renderer of roster position 13 (null before the roster is
  // made or without one).
  IBeamLightTarget* GetBeamRenderer() override;
  ISwitchTarget* GetSpaceMistTarget() override { return nullptr; }
  void ApplyGuiColourMatrix(const oVector4 rows[3]) override;
  bool* ParticleSettingsChangedFlag() override { return &particleSettingsChanged_; }
  void BroadcastShadowQuality(int32_t quality) override { ApplyShadowQuality(quality); }
  bool GetOutputSize(uint32_t& width, uint32_t& height) override;

  // --- IRenderingService ---
  bool IsReady() const override { return headless_ || renderersCreated_; }
  bool LetsResourcesGo() const override { return headless_ || !renderersCreated_ || objectsReleased_; }
  o3dDevice* GetDevice() const override;
  oFragmentRenderManager* GetRenderManager() const override { return pipelineReady_ ? manager_ : nullptr; }
  // The roster's model renderer (position 1) once the pipeline is built.
  omModel2Renderer* GetModelManager() const override;
  bool AddRenderListener(IRenderListener* listener) override;
  void RemoveRenderListener(IRenderListener* listener) override;
  // The configuration's block of the last broadcast shadow level (none at 0).
  const ShadowSettings* GetCurrentShadowSettings() const override;
  // A capture request as the capture message of slot 96 carries it; the
  // cancel reaches the capture service at once.
  void SubmitEnvmapCapture(const EnvmapCaptureRequest& request) override { RequestEnvmapCapture(request); }
  void CancelEnvmapCaptureOf(EnvmapCaptureRequestBase* request) override;
  // The shared lighting record's two textures; the record itself is the
  // default body map.
  bool GetCurrentEnvironmentTextures(o3dTexture** first, o3dTexture** second) const override;
  LightingRecord* GetDefaultBodyMap() const override { return lightingRecord_; }
  // Held until unregistered or until the pipeline objects are released
  // (they were made on its render manager); none while no pipeline is built.
  void RegisterLightingEnvironment(LightingEnvironment* environment) override;
  void UnregisterLightingEnvironment(LightingEnvironment* environment) override;
  const std::vector<LightingEnvironment*>& RegisteredLightingEnvironments() const { return registeredLighting_; }
  void SetPerViewLightSource(const IPerViewLightSource* source) override { lightSource_ = source; }
  const IPerViewLightSource* GetPerViewLightSource() const override { return lightSource_; }
  // Told once the capture service of a newly built pipeline is there.
  void AddChangeListener(IRenderingChangeListener* listener) override;
  void RemoveChangeListener(IRenderingChangeListener* listener) override;
  // The scene's dust-mote field: each attached record gets its field
  // (InFlightSceneLighting), made once the generic item renderer (roster
  // position 4) exists and "MotionLinesField" has loaded from the roster's
  // resources, and made again after a pipeline build. A submission
  // updates the field from its record (once a frame) and hands it to the
  // frame's scene views 0 and, with an eye pair, 1. Headless, or for a
  // null record, the attach is refused; a record attached twice keeps one
  // field; detaching one never attached does nothing.
  bool AttachDustMoteField(DustMoteFieldRecord* field) override;
  void DetachDustMoteField(DustMoteFieldRecord* field) override;
  void SubmitDustMoteField(DustMoteFieldRecord* field, const void* renderContext) override;
  // The field of an attached record (null when it is not attached).
  InFlightSceneLighting* DustMoteFieldOf(const DustMoteFieldRecord* field) const;

  // --- IGraphicsManager ---
  uint32_t GetInterfaceId() const override;
  bool IsValid() const override { return true; }
  bool AreRenderersCreated() const override { return renderersCreated_; }
  bool IsPipelineReady() const override { return pipelineReady_; }
  bool IsTeardownFinished() const override { return teardownFinished_; }
  bool ArePipelineObjectsReleased() const override { return objectsReleased_; }
  oSymbol GetActiveCameraName() const override;
  GraphicsViewRecord* GetViewRecord(int32_t index) override;
  o3dDevice* GetRenderDevice() const override { return GetDevice(); }
  bool ReloadGraphicsConfiguration(const char* path) override;
  bool GetFirstFlag() const override { return firstFlag_; }
  bool GetSecondFlag() const override { return secondFlag_; }
  // The capture object exists and is running or has a capture pending.
  bool IsHighResCaptureActive() const override;
  bool IsHighResCaptureRunning() const override { return captureState_ == 2 || captureState_ == 3; }
  void GetViewMatrix(oMatrix44* out, int32_t index) const override;
  void GetProjectionMatrix(oMatrix44* out, int32_t index) const override;
  void GetSecondSceneTransform(oMatrix44* out) override;
  bool ProjectWithCamera(const oVector4& point, const RenderCamera& camera, oVector4* out) const override;
  bool ProjectWithView(const oVector4& point, int32_t index, oVector4* out) const override;
  bool ProjectToScreenWithCamera(const oVector4& point, const RenderCamera& camera, oVector4* out) const override;
  bool ProjectToScreenWithView(const oVector4& point, int32_t index, oVector4* out) const override;
  DisplayOptions* GetDisplayOptions() override { return &displayOptions_; }
  QualityOptions* GetQualityOptions() override { return &qualityOptions_; }
  HighDynamicRange::EffectBlendingStack* GetEffectBlendingStack() const override { return effectStack_.get(); }
  float AdjustFieldOfView(float angle) const override;
  float GetAspectRatio() const override { return aspectRatio_; }
  // Sets the draw's offsets and hands it to the UI render node for its next
  // draw step (nothing without the node).
  void SubmitMenuBackgroundDraw(UIMenuBackgroundDraw* draw, const float offsets[4]) override;
  bool UpdateFieldOfView(float angle) override;
  void ClearFieldUsable() override { fieldUsable_ = false; }
  oFragmentRenderManager* GetFragmentRenderManager() const override { return manager_; }
  // Stored and handed to both lighting setups as their light-pass value.
  void SetLightingSetupValue(uint32_t value) override;
  uint32_t GetLightingSetupValue() const override { return lightingSetupValue_; }
  DirectionalShadowRenderer* GetShadowCascadeSet() const override;
  SpotShadowRenderer* GetSpotShadowSet() const override { return spotSet_.get(); }
  // The cascade set's views (null before the build or without a shadow
  // pass group).
  ShadowTileViews* CascadeSet() const { return cascadeSet_.get(); }
  // The fragment list of the renderer's first default group (as it lights
  // with environment 0); null before the build.
  const void* GetManagerListObject() const override;
  PassKind* GetHdrGroup() const override { return passGroups_.Get(PipelinePassGroups::kHdr); }
  PassKind* GetPostGuiGroup() const override { return passGroups_.Get(PipelinePassGroups::kPostGui); }
  PassKind* GetGBufferGroup() const override { return passGroups_.Get(PipelinePassGroups::kGBuffer); }
  PassKind* GetStampNormalsGroup() const override { return passGroups_.Get(PipelinePassGroups::kGBufferStampNormals); }
  bool IsInSceneGroups(uint32_t passGroupMask) const override;
  bool IsSceneGroup(const PassKind* group) const override { return passGroups_.IsSceneGroup(group); }
  uint32_t PassThroughA(uint32_t, uint32_t second) const override { return second; }
  uint32_t PassThroughB(uint32_t, uint32_t second) const override { return second; }
  bool IsInPostGuiGroup(uint32_t passGroupMask) const override;
  bool IsPostGuiGroup(const PassKind* group) const override { return passGroups_.IsPostGuiGroup(group); }
  uint32_t PassThroughC(uint32_t, uint32_t second) const override { return second; }
  uint32_t PassThroughD(uint32_t, uint32_t second) const override { return second; }
  bool IsManagerListObject(const void* object) const override { return object == GetManagerListObject(); }
  bool IsHdrGroup(const PassKind* group) const override;
  bool IsPostGuiGroupB(const PassKind* group) const override { return IsPostGuiGroup(group); }
  bool IsGBufferGroup(const PassKind* group) const override;
  bool IsStampNormalsGroup(const PassKind* group) const override;
  bool IsEarlyPass(const RenderLayer* pass) const override;
  bool IsLatePass(const RenderLayer* pass) const override;
  bool IsScenePass(const RenderLayer* pass, uint32_t index) const override;
  bool IsPostGuiPass(const RenderLayer* pass, uint32_t index) const override;
  // Slots 55-58 answer the environments in the order 0, 1, 3, 2.
  LightingEnvironment* GetLightingEnvironment(uint32_t which) const override {
    return which < kLightingEnvironments ? environments_[kEnvironmentOrder[which]] : nullptr;
  }
  // Puts the fragment lists of the renderer's depth and shadow groups and
  // of "GBuffer", "GBufferStampNormals" and "ReducedSize" (each list as it
  // lights with environment 0, which every list is registered with) into
  // the environment's entries of their groups, releasing what was there,
  // and empties its "HDR" entry.
  void BindGroupListsToContext(LightingEnvironment* context) override;
  bool IsMainViewOutput(const void* output) const override;
  bool IsMainView(const RenderNode* node) const override;
  bool IsAuxMainView(const RenderNode* node) const override;
  uint32_t GetPrimaryMainViewWidth() const override;
  uint32_t GetPrimaryMainViewHeight() const override;
  // Colour surface 0 of view 0's MainView with one reference for the
  // caller (null before the build).
  o3dSurface* GetPrimaryMainViewSurface() const override;
  FragmentRenderer* GetGenericRenderer() const override { return RendererAt(4); }
  // The projectile vertex batch node, made by the build and read before
  // view 0's MainView; it takes the render size with the views.
  RenderNode* GetProjectileBatch() const override { return projectileBatch_.get(); }
  FragmentRenderer* GetGalaxyBackgroundRenderer() const override { return RendererAt(10); }
  void* GetHdrProcessor() const override { return nullptr; }
  FragmentRenderer* GetBeamRenderer() const override { return RendererAt(13); }
  FragmentRenderer* GetProjectileRenderer() const override { return RendererAt(14); }
  FragmentRenderer* GetRadarRenderer() const override { return RendererAt(15); }
  FragmentRenderer* GetModelRenderer() const override { return RendererAt(1); }
  FragmentRenderer* GetInstancedModelRendererA() const override { return RendererAt(6); }
  FragmentRenderer* GetInstancedModelRendererDynamic() const override { return RendererAt(2); }
  FragmentRenderer* GetInstancedModelRendererB() const override { return RendererAt(3); }
  FragmentRenderer* GetStarRendererA() const override { return RendererAt(11); }
  FragmentRenderer* GetNodeRenderer() const override { return RendererAt(12); }
  FragmentRenderer* GetMotionLinesRenderer() const override { return RendererAt(5); }
  InstanceRecordList* GetLineList() override;
  FragmentRenderer* GetStarRendererB() const override { return RendererAt(20); }
  RenderNode* GetFarLayerNode() const override { return farLayerNode_.get(); }
  FragmentRenderer* GetFogVolumeRenderer() const override { return RendererAt(21); }
  // Made by the build, deleted by the teardown.
  CockpitGlassEffects* GetCockpitGlassEffects() const override { return cockpitGlass_.get(); }
  FullScreenOverlay* GetColourOverlay() const override { return colourOverlay_.get(); }
  FullScreenOverlay* GetBreathingMaskOverlay() const override { return breathingMaskOverlay_.get(); }
  void* GetOptionalRendererA() const override { return nullptr; }
  FragmentRenderer* GetGalaxyMapCopyPass() const override { return RendererAt(7); }
  // The holographic displays' block, made with view 0's chain: values 2 and
  // 4, 0x40000 bytes.
  HoloDisplayParams* GetHoloDisplayParams() const override { return holo_.get(); }
  static constexpr uint32_t kHoloFirstValue = 2;
  static constexpr uint32_t kHoloSecondValue = 4;
  static constexpr uint32_t kHoloCapacity = 0x40000;
  // The schematic elements' view flags (their scenes gain 2 as well).
  static constexpr uint32_t kSchematicViewFlags = 0x40000;
  // The schematic display of the pipeline (null before the build and
  // headless).
  SchematicDisplay* GetSchematicDisplay() const { return schematic_.get(); }
  SubscriberHub& SchematicOverlayDrawHub() { return schematicOverlayHub_; }
  void* GetOptionalRendererB() const override { return nullptr; }
  FragmentRenderer* GetSchematicRendererA() const override { return RendererAt(16); }
  FragmentRenderer* GetTrailRenderer() const override { return RendererAt(9); }
  RosterRenderer* GetRosterEntry(uint32_t position) const override { return roster_.At(position); }
  FragmentRenderer* GetSchematicRendererB() const override { return RendererAt(17); }
  FragmentRenderer* GetSchematicRendererC() const override { return RendererAt(18); }
  FragmentRenderer* GetSchematicImpactRenderer() const override { return RendererAt(19); }
  GraphicsValueNotifier* GetValueNotifier() override { return &valueNotifier_; }
  RenderFeatureSet* GetRenderFeatureSet() const override { return features_.get(); }
  // The camera of the request's name (the active camera without one) gives
  // the capture its position and planes; the seven switches become the
  // flag byte, a size below 257 becomes 256. Nothing without the camera or
  // the capture service.
  void RequestEnvmapCapture(const EnvmapCaptureRequest& request) override;
  void CancelEnvmapCapture(const EnvmapCaptureRequest& request) override;
  // The environment-map capture service, made by the build over the
  // device (null before). It captures through the Aux view: each update
  // asks it whether the Aux view is wanted (its answer is the Aux view
  // request) after its face camera is set, the Aux view is submitted with
  // its camera, and after a frame in which it asked for a capture view it
  // takes the Aux view's final picture. Without a filter (none is made
  // when no filter maker is registered) a capture ends without a result.
  EnvmapCaptureService* EnvmapCapture() const { return envmap_.get(); }
  static constexpr const char* kEnvmapFolder = "_Screenshots/";
  // The filter of the environment-map kind (0: no level provider gives
  // another), made for a 256 edge with 8 mips.
  EnvmapFilter* EnvmapCaptureFilter() const { return envmapFilter_.get(); }
  static constexpr uint32_t kEnvmapFilterEdge = 256;
  static constexpr uint32_t kEnvmapFilterMips = 8;
  static constexpr uint32_t kEnvmapMinimumSize = 256;
  // The Aux size a capture that ended leaves.
  static constexpr uint32_t kAuxRestSize = 256;
  // The capture's start (its flag byte, value and face size): view 2's
  // record takes bits 0, 1, 4, 5 and 6 (the switch after bit 1's is
  // cleared) and the value, the second lighting setup bits 2 and 3 as its
  // two environment-map flags, and the Aux view the face size.
  void OnEnvmapCaptureStarted(const EnvmapCaptureSettings& settings);
  bool IsCaptureViewInProgress() const { return captureInProgress_; }
  // The lighting setups' targets, their size (as (b, a)) and a settings
  // record, copied here and pointed at by both.
  void SetLightingTargets(o3dTexture* const* textures, uint32_t count) override;
  void SetLightingSize(uint32_t a, uint32_t b) override;
  void SetLightingSettings(const void* record, uint32_t size) override;
  // The shared lighting record with one reference for the caller (null
  // before the build).
  LightingRecord* GetLightingRecord() override;
  // The two lighting setups (0 the scene views', 1 the Aux view's) and the
  // reference map the build registers with the lighting records.
  const LightingSetup& GetLightingSetup(uint32_t which) const { return lightingSetups_[which < 2 ? which : 0]; }
  const LightingReferenceMap* LightingReferences() const { return lightingReferences_.get(); }
  // Build step 7's lighting: the reference map registered, both setups
  // given the environment-map kind's flags and the shadow-lighting block,
  // and the shared lighting record; and their release.
  void CreateLightingSetups();
  void ReleaseLightingSetups();
  void SetGlobalLightingScales(float ibl, float selfIllum) override;
  // The debug text renderer of the pipeline (capacity 1000 glyphs on a
  // 1280 x 720 virtual screen), made by the build: it takes the camera of
  // a MainView after its "AlphaSort" pass (11) and draws its text at the
  // frame's end.
  DebugTextRenderer* GetDebugTextRenderer() const override { return debugText_.get(); }
  static constexpr uint32_t kDebugTextCapacity = 1000;
  static constexpr uint32_t kDebugTextWidth = 1280;
  static constexpr uint32_t kDebugTextHeight = 720;
  static constexpr uint32_t kAlphaSortPass = 11;
  DepthDownsampleLink* GetDepthDownsampleLink() const override { return depthLink_.get(); }
  // View 0's measured depth range (the depth analysis node's last valid
  // nearest and farthest distances) and true; 0, 0 and false before one.
  bool GetDepthRange(float* nearest, float* farthest) const;
  uint32_t Reserved105() const override { return 0; }
  uint32_t Reserved106() const override { return 0; }
  uint32_t Reserved107() const override { return 0; }
  bool IsStereoEnabled() const override { return stereoMode_ != 0; }
  bool IsHmdStereo() const override { return (stereoMode_ == 3 || stereoMode_ == 4) && hmdState_ == 1; }
  bool HasSecondaryOrAuxMainView() const override { return views_[1].IsBuilt() || views_[2].IsBuilt(); }
  uint32_t GetAuxWidth() const override { return auxWidth_; }
  uint32_t GetAuxHeight() const override { return auxHeight_; }
  // View 2's scene's bit among the manager's scenes; -1 without the scene.
  int32_t GetAuxSceneIndex() const override;
  void GetCaptureRect(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h) const override;
  float GetCaptureScale() const override { return captureScale_; }
  void SetCaptureRequested(bool requested) override { captureRequested_ = requested; }
  // The flag counts only while the auxiliary output node exists.
  bool IsCaptureRequested() const override { return captureRequested_ && auxOutput_ != nullptr; }
  // Nothing before the Aux view is made.
  void ForwardToAuxMainView(RenderCamera* main, RenderCamera* cull) override;
  void SetAuxSize(uint32_t width, uint32_t height) override;
  bool SetSidePassSize(uint32_t width, uint32_t height) override;
  float GetHmdFieldScale() const override { return IsHmdStereo() ? hmdFieldScale_ : 1.0f; }
  void GetAuxViewport(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* vw, uint32_t* vh) const override;
  float ConfigureCapture(const CaptureConfiguration& values) override;
  void SetInstancedModelOption(uint8_t) override {}
  uint32_t GetRenderFlags() const override;
  // While the HMD state is 1. Kinds other than 3 and 4: true when an HMD
  // stereo mode is on and the display has gone. Kinds 3 and 4: true when
  // the display has gone; with the display on the request's output, the
  // output's mode with the highest refresh rate (the first of equals) goes
  // into the request, full screen; false then and in every other case.
  bool SelectHmdMode(uint32_t kind, DisplayModeRequest* request) override;
  // While the HMD state is 1 and the HMD service has started: the request
  // is marked as the HMD's, and in HMD stereo it takes the display's size.
  void FillHmdRequest(DisplayModeRequest* out) override;
  // For the active camera's name (without case) the matrix goes into the
  // camera service's transform record; other names change nothing.
  void SetNamedCameraTransform(const char* name, const oMatrix44& matrix) override;
  // With an HMD service that is ready and a value it does not have yet:
  // the service's pixels per display pixel, and the view targets are sized
  // again by the next update.
  void SetHmdScale(float value) override;
  void SetHdrNodeSetting(const uint32_t value[4]) override;
  uint32_t GetOutputWidth() const override { return IsHmdStereo() ? kHmdOutputWidth : outputWidth_; }
  uint32_t GetOutputHeight() const override { return IsHmdStereo() ? kHmdOutputHeight : outputHeight_; }
  void PushCameraName(const char* name) override;
  void RemoveCameraName(const char* name) override;
  void GetCaptureSettings(CaptureSettings* out) const override;
  // The capture settings; the first value is the scale of a high-resolution
  // screenshot (tiles x tiles; 0 refuses it), the second its anti-aliasing
  // level (0-3).
  void SetCaptureSettings(const CaptureSettings& settings) { captureSettings_ = settings; }
  // Starts a high-resolution capture when none runs (capture state 0 -> 1):
  // the next updates arm it (2) and configure it (3); it is rendered a
  // sub-frame a frame around the renderer's frame, written as
  // "HighResScreenShot_<date>.bmp" into the output folder, and the state
  // returns to 0 once the capture is no longer busy.
  void RequestHighResCapture() {
    if (captureState_ == 0) captureState_ = 1;
  }
  uint32_t CaptureState() const { return captureState_; }
  HighResCaptureHook* HighResCapture() const { return highResCapture_.get(); }
  // The targets shared by name, made at the end of the build; the teardown
  // releases every entry's target.
  NamedTargetMap* GetNamedTargetMap() const override { return namedTargets_.get(); }
  void AddExtraObject(void* object, uint32_t index) override;
  void RemoveExtraObject(void* object, uint32_t index) override;
  void SetCaptureCameraTransform(const char* name, const oMatrix44& matrix) override;
  // Kind 0: the main view's record (the left eye's with an eye pair); kind
  // 1: the right eye's with an eye pair, else the main; kind 2: the own
  // camera's.
  const RenderCamera* GetViewCamera(uint32_t kind) const override;
  SceneOutputRecord* GetSceneOutputRecord(int32_t) override { return nullptr; }
  void AddUser() override { users_.fetch_add(1); }
  void ReleaseUser() override { users_.fetch_sub(1); }
  void SetAuxiliaryOutputsLinked(bool) override { relinkAux_ = true; }
  // The placement mode of view 0's quad copy node and, when it exists, of
  // view 1's.
  void SetQuadPlacementMode(uint32_t mode) override;
  // The space mist renderer's switch (the pipeline makes no such renderer
  // yet, so there is nothing to switch).
  void SetSpaceMistEnabled(bool enabled) override {
    if (ISwitchTarget* mist = GetSpaceMistTarget()) mist->SetSwitch(enabled);
  }

  // The roster positions the frame hands values to: the beams (the
  // inverted feature flag 0x2000), the radar display (the GUI brightness and
  // colour matrix), the first schematic view (the brightness) and the
  // schematic impact view (the brightness and the frame's advance).
  static constexpr uint32_t kBeamPosition = 13;
  static constexpr uint32_t kRadarPosition = 15;
  static constexpr uint32_t kSchematicPosition = 16;
  static constexpr uint32_t kSchematicImpactPosition = 19;
  // The fragment renderer at roster position k (null for a placeholder).
  FragmentRenderer* RendererAt(uint32_t position) const;

  // The particle renderer and the effects queue (IParticleRenderAccess).
  ParticleManager* ParticleRenderer() const;
  // The pipeline's body renderer (the roster's celestial body renderer):
  // null before the build made it and once the pipeline is released. The
  // body render objects reach it as IBodyRenderer.
  CelestialBodyRenderer* BodyRenderer() const;
  JobQueue* EffectsQueue() const { return effectsQueue_; }
  // The three effects hubs (general, first, second) the frame's update
  // runs with the effects queue.
  SubscriberHub& GeneralEffectsHub() { return generalHub_.Hub(); }
  SubscriberHub& FirstEffectsHub() { return firstHub_.Hub(); }
  SubscriberHub& SecondEffectsHub() { return secondHub_.Hub(); }
  // The update's effects step: the general hub, then the first and the
  // second hub each followed by the queue's batch closed and waited for;
  // then the particle renderer takes the queue and the fence of the batch
  // closed last, without a wait.
  void RunEffectsHubs(float seconds);

  // The named render passes: each frame, once the views are registered
  // and the game's objects have submitted to them, every registered pass
  // (in registration order) is handed the frame's scene views: view 0's
  // scene and, with an eye pair, view 1's as eyes 1 and 2 of pair 0 (both
  // allow lens flares), then the GUI, far-layer, holographic and Aux
  // scenes, which do not.
  bool RegisterRenderPass(const char* name, IPipelinePassRenderer* renderer);
  void UnregisterRenderPass(const char* name, IPipelinePassRenderer* renderer);
  uint32_t RenderPassCount() const { return static_cast<uint32_t>(passes_.size()); }
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder);
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder);
  const std::vector<PipelinePassView>& PassViews() const { return passViews_; }
  void RunRenderPasses();
  // Stereo output is active while the frame's cameras form an eye pair;
  // each eye's scale is the HMD field scale (1 outside HMD stereo).
  bool IsStereoOutputActive() const { return (cameraFlags_ & kCameraEyePair) != 0; }

  int32_t Users() const { return users_.load(); }
  uint32_t ExtraObjectCount(uint32_t index) const {
    return index < 3 ? static_cast<uint32_t>(extras_[index].size()) : 0;
  }
  const oMatrix44& CaptureCameraTransform() const { return captureCameraTransform_; }
  float SelfIllumScale() const { return selfIllumScale_; }
  bool IsFieldUsable() const { return fieldUsable_; }
  bool CameraChanged() const { return cameraChanged_; }

 private:
  // The access interfaces with interface ids of their own.
  class ParticleAccess final : public IParticleRenderAccess {
   public:
    explicit ParticleAccess(const GraphicsManagerComponent& owner) : owner_(owner) {}
    uint32_t GetInterfaceId() const override { return InterfaceIdFor<IParticleRenderAccess>(); }
    bool IsValid() const override { return true; }
    ParticleManager* GetParticleRenderer() const override { return owner_.ParticleRenderer(); }
    JobQueue* GetEffectsQueue() const override { return owner_.EffectsQueue(); }

   private:
    const GraphicsManagerComponent& owner_;
  };
  class PresetAccess final : public IGraphicsPresetAccess {
   public:
    explicit PresetAccess(GraphicsManagerComponent& owner) : owner_(owner) {}
    uint32_t GetInterfaceId() const override { return InterfaceIdFor<IGraphicsPresetAccess>(); }
    bool IsValid() const override { return true; }
    GraphicsPresets* GetGraphicsPresets() const override { return owner_.Presets(); }
    void SetOptionsChanged() override { owner_.optionsChanged_ = true; }

   private:
    GraphicsManagerComponent& owner_;
  };
  // IBodyRenderer for the body render objects: each call goes to the
  // pipeline's body renderer of the moment. Without one no record is made
  // and the other calls do nothing, so a visual that outlives the pipeline
  // still lets its record go safely.
  class BodyRendererAccess final : public IBodyRenderer {
   public:
    explicit BodyRendererAccess(const GraphicsManagerComponent& owner) : owner_(owner) {}
    AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& description) override;
    void RegisterBodyItem(AtmosphereInstance* record) override;
    void RemoveBodyItem(AtmosphereInstance* record) override;
    void SubmitToView(const BodyRenderView& view, AtmosphereInstance* record) override;
    o3dTexture* DefaultTexture() const override;
    void SubmitNode(const BodyRenderView& view, BodyGroupNode* node) override;
    BodyNodeBinder* StarNodeBinder() const override;

   private:
    const GraphicsManagerComponent& owner_;
  };
  class PipelineAccess final : public IRenderPipelineService {
   public:
    explicit PipelineAccess(GraphicsManagerComponent& owner) : owner_(owner) {}
    bool RegisterRenderPass(const char* name, IPipelinePassRenderer* renderer) override {
      return owner_.RegisterRenderPass(name, renderer);
    }
    void UnregisterRenderPass(const char* name, IPipelinePassRenderer* renderer) override {
      owner_.UnregisterRenderPass(name, renderer);
    }
    void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override { owner_.AddDeviceObjectHolder(holder); }
    void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override { owner_.RemoveDeviceObjectHolder(holder); }

   private:
    GraphicsManagerComponent& owner_;
  };
  class StereoAccess final : public IStereoDisplayService {
   public:
    explicit StereoAccess(const GraphicsManagerComponent& owner) : owner_(owner) {}
    bool IsActive() const override { return owner_.IsStereoOutputActive(); }
    float EyeScale(uint32_t) const override { return owner_.GetHmdFieldScale(); }

   private:
    const GraphicsManagerComponent& owner_;
  };
  // The scene's services: the physics world of the location the player is
  // in (location slot 0), the pipeline's radar display renderer (roster
  // position 15) and the view state.
  class SceneAccess final : public ISceneServices {
   public:
    explicit SceneAccess(GraphicsManagerComponent& owner) : owner_(owner) {}
    oPhysics::World* GetPhysicsWorld() const override;
    RadarDisplayRenderer* GetRadarDisplayRenderer() const override;
    const ViewStateRecord* GetViewState() const override { return &owner_.viewState_; }
    SchematicDisplay* GetSchematicDisplay() const override { return owner_.schematic_.get(); }
    SchematicImpactView* GetSchematicImpactView() const override;

   private:
    GraphicsManagerComponent& owner_;
  };
  struct NamedPass {
    oStringA name;
    IPipelinePassRenderer* renderer = nullptr;
  };
  template <class I>
  class HubAccess final : public I {
   public:
    uint32_t GetInterfaceId() const override { return InterfaceIdFor<I>(); }
    bool IsValid() const override { return true; }
    SubscriberHub& Hub() override { return hub_; }

   private:
    SubscriberHub hub_;
  };

  void SnapshotGraphicsOptions();
  void ApplyFeatureConsequences();
  // Build step 4's textures and billboard reference, and their release.
  void CreateSharedTextures();
  void ReleaseSharedTextures();
  void CreateEffectsQueue();
  void DestroyEffectsQueue();
  void JoinLayerHubs();
  void LeaveLayerHubs();
  // The four lighting environments with the fragment lists' slots, and
  // their release.
  void CreateLightingEnvironments();
  void ReleaseLightingEnvironments();
  // The cascade and spot-shadow sets over view 0's lighting, and their
  // release (consumers detached first).
  void CreateShadowSets();
  void ReleaseShadowSets();
  // A view's lighting as a further consumer of both sets, or not.
  void SetShadowConsumer(uint32_t view, bool on);
  uint32_t BackBufferFormat() const;
  // The stereo output of the feature set becomes the frame combine node.
  void CreateStereoCombineNode();
  // The built-in frame-combine effect (null without the manager's globals).
  o3dxEffect* StereoCombineEffect() const;
  // The far layer's scene, view and node when missing, sized.
  void CreateFarLayer();
  void CreateUiRenderNode();
  // The GUI brightness into "gGuiBrightness" and the GUI draws' colour
  // scale.
  void ApplyGuiBrightness(float factor);
  void HandUiRenderNode();
  void ReleaseUiRenderNode();
  // The schematic display beside the holographic block; released before it.
  void CreateSchematicDisplay();
  void ReleaseSchematicDisplay();
  void ReleaseFarLayer();
  void CreateOverlays();
  // Each overlay's second pass kind, once per eye of the rendered frame.
  void DrawOverlays();
  static constexpr uint32_t kOverlayPassMask = FullScreenOverlay::kSecondPassKind;
  // The far layer's view and node at the side-pass size.
  void SizeFarLayer();
  // Output 1 of `source` into input `port` of `target`, once.
  void LinkInput(RenderNode* source, RenderNode* target, uint32_t port);
  void LogFrameLine();

  IRenderHost* host_ = nullptr;
  IResourceService* resourceService_ = nullptr;
  InterfaceRef<IResourceService> resourcesRef_;
  IAudioServiceGate* audio_ = nullptr;
  ViewStateRecord viewState_;
  oFragmentRenderManager* manager_ = nullptr;
  JobQueue* effectsQueue_ = nullptr;
  ParticleAccess particleAccess_{*this};
  PresetAccess presetAccess_{*this};
  BodyRendererAccess bodyRendererAccess_{*this};
  PipelineAccess pipelineAccess_{*this};
  StereoAccess stereoAccess_{*this};
  SceneAccess sceneAccess_{*this};
  std::vector<NamedPass> passes_;
  std::vector<IDeviceObjectHolder*> deviceHolders_;
  std::vector<PipelinePassView> passViews_;
  HubAccess<IGeneralEffectsHub> generalHub_;
  HubAccess<IFirstEffectsHub> firstHub_;
  HubAccess<ISecondEffectsHub> secondHub_;
  RenderPipeline* pipeline_ = nullptr;
  bool headless_ = false;
  bool headlessLogged_ = false;

  // Build state.
  uint32_t step_ = 0;
  uint32_t buildCalls_ = 0;
  bool renderersCreated_ = false;
  bool pipelineReady_ = false;
  bool objectsReleased_ = false;
  bool teardownFinished_ = false;
  bool firstFlag_ = true;
  bool secondFlag_ = true;
  bool rebuildOutputs_ = false;
  bool optionsChanged_ = false;
  bool particleSettingsChanged_ = false;
  // The DamageDecals level's switch the pipeline was last built for.
  bool damageDecalsEnabled_ = false;
  bool driverSet_ = false;

  // Display state.
  float aspectRatio_ = kStartAspectRatio;
  uint32_t displayWidth_ = 0;
  uint32_t displayHeight_ = 0;
  uint32_t outputWidth_ = kStartOutputWidth;
  uint32_t outputHeight_ = kStartOutputHeight;
  bool fieldUsable_ = false;

  // Options and the objects of the build.
  DisplayOptions displayOptions_;
  QualityOptions qualityOptions_;
  std::unique_ptr<GraphicsPresets> presets_;
  std::unique_ptr<LightData> configuration_;
  std::unique_ptr<RenderFeatureSet> features_;
  std::unique_ptr<GlobalShaderParams> globals_;
  // The effect blending stack of the pipeline, its base state (pushed on
  // layer 0 for view ids 0 and 2) and the views it applies to.
  class EffectStackView final : public HighDynamicRange::EffectStateView {
   public:
    void ApplyBlendedState(const HighDynamicRange::EffectState& blended) override;
    GraphicsManagerComponent* owner = nullptr;
    uint32_t view = 0;
  };
  std::unique_ptr<HighDynamicRange::EffectBlendingStack> effectStack_;
  std::unique_ptr<FullscreenEffectParams> fullscreenParams_;
  HighDynamicRange::EffectState baseEffectState_;
  EffectStackView effectStackViews_[3];
  PipelinePassGroups passGroups_;
  RendererRoster roster_;
  // The resource node the roster's renderers find their named resources
  // in (set by the build).
  ResourceObject* rosterResources_ = nullptr;
  // The attached dust-mote fields, the material they are made with and
  // those submitted for the frame being rendered.
  std::vector<std::unique_ptr<InFlightSceneLighting>> dustFields_;
  FragmentMaterialHandle dustMaterial_;
  std::vector<InFlightSceneLighting*> dustSubmitted_;
  void MakeDustMoteField(InFlightSceneLighting* field);
  void SubmitDustMoteFields();
  FrameViewList frameViews_;
  SceneViewChain views_[3];
  // One atlas per built view, under the view's index. Its views hang from
  // no node the root reaches until a producer links them in, so none of
  // them is built or drawn before then.
  ViewAtlasManager viewAtlases_;
  // This component started the global debug-draw instance.
  bool ownsDebugDraw_ = false;
  std::unique_ptr<DeferredLightingRenderer> lightRenderer_;
  // Registered with the pipeline by the build, removed by the teardown.
  class VideoMemoryListener;
  std::unique_ptr<VideoMemoryListener> memoryListener_;
  MemoryCharge pipelineCharge_;
  MemoryCharge viewCharges_[3];
  MemoryCharge lightRendererCharge_;
  std::unique_ptr<ShadowTileViews> cascadeSet_;
  std::unique_ptr<DepthDownsampleLink> depthLink_;
  // The two full-screen overlays (pass mask 2) and the node they draw
  // for: view 0's camera, stereo drawing each frame twice. No overlay
  // material factory exists here, so they draw no quad; they are counted
  // down once per eye after each rendered frame.
  class OverlayNode;
  std::unique_ptr<OverlayNode> overlayNode_;
  std::unique_ptr<FullScreenOverlay> colourOverlay_;
  std::unique_ptr<FullScreenOverlay> breathingMaskOverlay_;
  std::unique_ptr<HighResCaptureHook> highResCapture_;
  std::unique_ptr<GuiDrawRecord> guiDraw_;
  std::unique_ptr<HoloDisplayParams> holo_;
  // The schematic display, made with the holographic block (its layers,
  // element count and view flags), and its elements' view records.
  std::unique_ptr<SchematicDisplay> schematic_;
  std::unique_ptr<GraphicsViewRecord[]> schematicRecords_;
  SubscriberHub schematicOverlayHub_;
  std::unique_ptr<DebugTextRenderer> debugText_;
  std::unique_ptr<DisplayDeviceQuery> displayQuery_;
  std::unique_ptr<NamedTargetMap> namedTargets_;
  // The galaxy map's scene (IMapScene): its mode reaches the main scenes in
  // every frame's submission, its render request is carried out after the
  // frame.
  MapSceneSwitch mapScene_;
  void RenderRequestedView();
  bool displayQueryReady_ = false;
  MultiGpuFrameState displaySample_;
  const ApplicationClock* clock_ = nullptr;
  // The layer hubs' slots, the hubs they joined and the camera planes a
  // pass replaced.
  SubscriberSlot layerBeginSlot_;
  SubscriberSlot layerDrawnSlot_;
  static const UpdatePass<GraphicsManagerComponent, &GraphicsManagerComponent::layerBeginSlot_, const RenderLayer&,
                          &GraphicsManagerComponent::OnLayerBegin>
      kLayerBeginKey;
  static const UpdatePass<GraphicsManagerComponent, &GraphicsManagerComponent::layerDrawnSlot_, const RenderLayer&,
                          &GraphicsManagerComponent::OnLayerDrawn>
      kLayerDrawnKey;
  SubscriberHub* layerBeginHub_ = nullptr;
  SubscriberHub* layerDrawnHub_ = nullptr;
  RenderCamera* rangedCamera_ = nullptr;
  float savedNear_ = 0.0f;
  float savedFar_ = 0.0f;
  std::unique_ptr<SpotShadowRenderer> spotSet_;
  bool shadowConsumer_[3] = {false, false, false};
  LightingEnvironment* environments_[kLightingEnvironments] = {};
  // Outside environments registered with the service, one reference each.
  std::vector<LightingEnvironment*> registeredLighting_;
  std::vector<PassLightingSlot*> listSlots_;
  DeferredLightingSettings* lightSettings_ = nullptr;
  // Views 0 and 1 read the G-buffer through its restore.
  bool useRestore_ = true;
  int32_t normalsEncoding_ = 0;
  o3dTexture* normalsEncodeTexture_ = nullptr;
  o3dTexture* lookupTexture_ = nullptr;
  o3dTexture* noiseTexture_ = nullptr;
  oVector4 billboardForward_{0.0f, 0.0f, 1.0f, 0.0f};
  oVector4 billboardUp_{0.0f, 1.0f, 0.0f, 0.0f};
  bool billboardValid_ = false;
  bool guiDepth_ = false;
  // The per-frame render listeners, in the order added.
  static constexpr uint32_t kRenderListeners = 8;
  IRenderListener* renderListeners_[kRenderListeners] = {};
  uint32_t renderListenerCount_ = 0;
  bool auxActive_ = false;
  int32_t linkedStereoMode_ = 0;
  bool dumpRequested_ = false;
  std::unique_ptr<PipelineDumpRecorder> dumpRecorder_;
  PresentHookFactory presentHooks_;
  bool presenterSet_ = false;
  HmdDevice* hmd_ = nullptr;
  IInputManager* input_ = nullptr;
  InputControlRef debugActions_[kDebugActions];
  bool debugActionsRegistered_ = false;
  IOculus* hmdService_ = nullptr;
  IHmdDisplayControl* hmdControl_ = nullptr;
  bool hmdOptions_[3] = {false, false, false};
  IDisplaySettings* displaySettings_ = nullptr;
  // The distortion's timewarp through the HMD service.
  class DistortionTimewarp final : public HmdTimewarpSource {
   public:
    explicit DistortionTimewarp(GraphicsManagerComponent* component) : owner(component) {}
    void EyeTimewarp(int32_t eye, const oMatrix44& renderPose, oMatrix44 out[2]) const override;
    GraphicsManagerComponent* owner;
  };
  DistortionTimewarp distortionTimewarp_{this};
  // What the capture service hears of and asks of the pipeline.
  // The HMD's eye cameras for the views' virtual screens.
  class HmdScreenCamera final : public VirtualScreenCameraSource {
   public:
    void GetLayerCamera(bool secondEye, float scaleX, float scaleY, float distance, oMatrix44* out) const override;
    HmdDevice* device = nullptr;
  };
  HmdScreenCamera screenCamera_;
  class AuxRequestListener final : public EnvmapCaptureObserver {
   public:
    explicit AuxRequestListener(GraphicsManagerComponent* component) : owner(component) {}
    void CaptureStarted(const EnvmapCaptureSettings& settings) override { owner->OnEnvmapCaptureStarted(settings); }
    void CaptureFinished() override { owner->SetAuxSize(kAuxRestSize, kAuxRestSize); }
    void CaptureCancelled() override { owner->SetAuxSize(kAuxRestSize, kAuxRestSize); }
    GraphicsManagerComponent* owner;
  };
  class CaptureContext final : public EnvmapCaptureContext {
   public:
    explicit CaptureContext(GraphicsManagerComponent* component) : owner(component) {}
    uint32_t GpuIndex() const override;
    uint32_t GpuCount() const override;
    bool GpuReset() const override;
    void SetCaptureFlag(bool on) override { owner->captureInProgress_ = on; }
    void RenderCaptureView(RenderCamera* camera) override {
      owner->captureCamera_ = camera;
      owner->captureViewAsked_ = camera != nullptr;
    }
    GraphicsManagerComponent* owner;
  };
  // After the frame: the Aux view's final picture to the capture service
  // when it asked for a capture view this frame.
  void HandCaptureView();
  std::unique_ptr<EnvmapCaptureService> envmap_;
  std::unique_ptr<EnvmapFilter> envmapFilter_;
  std::unique_ptr<ProjectileBatchNode> projectileBatch_;
  std::unique_ptr<CockpitGlassEffects> cockpitGlass_;
  void ReleaseProjectileBatch();
  AuxRequestListener auxListener_{this};
  CaptureContext captureContext_{this};
  RenderCamera* captureCamera_ = nullptr;
  bool captureViewAsked_ = false;
  bool captureInProgress_ = false;
  std::unique_ptr<HmdDistortionOperator> distortion_;
  StereoFrameCombineNode* combine_ = nullptr;
  uint32_t framesPresented_ = 0;
  uint32_t framesToHmd_ = 0;
  // The auxiliary output: view 2's final output copied for other readers.
  std::unique_ptr<SceneColourCopyNode> auxOutput_;
  std::unique_ptr<FragmentScene> farLayerScene_;
  std::unique_ptr<RenderView> farLayerView_;
  std::unique_ptr<SceneColourCopyNode> farLayerNode_;
  std::unique_ptr<UIRenderNode> uiNode_;
  IUserInterface* userInterface_ = nullptr;
  // The UI the node was handed to, told when it goes.
  IUserInterface* uiNodeHolder_ = nullptr;
  // The UI that holds the auxiliary output's picture.
  IUserInterface* auxTextureHolder_ = nullptr;
  RenderNode* auxFinal_ = nullptr;
  bool auxOutputBuilt_ = false;
  bool relinkAux_ = false;
  std::unique_ptr<PipelineDumpHook> dumpHook_;
  uint32_t renderWidth_ = 0;
  uint32_t renderHeight_ = 0;
  uint32_t supersampling_ = 1;
  RenderNode* presented_ = nullptr;
  int32_t shadowQuality_ = 0;

  // Views.
  GraphicsViewRecord viewRecords_[3];
  // The records the user-interface scenes and the far-layer scene are
  // registered with.
  GraphicsViewRecord guiRecord_;
  GraphicsViewRecord farLayerRecord_;
  SharedCameraRecord viewCameras_[3];
  // Clip space to output pixels: half the output size.
  oVector4 viewportMapping_{0.5f * kStartOutputWidth, 0.5f * kStartOutputHeight, 0.0f, 0.0f};

  // Aux view, side pass, capture.
  uint32_t auxWidth_ = kStartAuxSize;
  uint32_t auxHeight_ = kStartAuxSize;
  bool auxResizeRequested_ = false;
  uint32_t sidePassWidth_ = kStartAuxSize;
  uint32_t sidePassHeight_ = kStartAuxSize;
  bool sidePassChanged_ = false;
  bool captureRequested_ = false;
  uint32_t captureState_ = 0;
  uint32_t captureRect_[4] = {0, 0, 0, 0};
  float captureScale_ = 1.0f;
  CaptureSettings captureSettings_;
  std::vector<oSymbol> cameraNames_;
  bool cameraChanged_ = false;
  oMatrix44 captureCameraTransform_;

  // Frame cameras.
  ICameraStackService* cameraService_ = nullptr;
  RenderCamera cameraRecords_[kCameraRecords];
  RenderCamera ownCamera_;
  uint32_t cameraFlags_ = 0;
  oMatrix44 headOffset_ = oMatrix44::Identity();
  oMatrix44 displayBase_ = oMatrix44::Identity();
  bool displayBaseSet_ = false;
  bool farOverride_ = false;
  float farOverrideValue_ = 0.0f;
  float eyeConvergence_ = 0.0f;
  int32_t frameStereoMode_ = 0;
  std::vector<GameObjectHandle> cameraObjects_;

  // Stereo.
  int32_t stereoMode_ = 0;
  float resolutionScale_ = 1.0f;
  float displayAspect_ = 1.0f;
  float quadRecord_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  uint32_t hmdState_ = 0;
  float hmdFieldScale_ = 1.0f;

  uint32_t lightingSetupValue_ = 0;
  std::unique_ptr<LightingReferenceMap> lightingReferences_;
  LightingSetup lightingSetups_[2];
  LightingRecord* lightingRecord_ = nullptr;
  const IPerViewLightSource* lightSource_ = nullptr;
  std::vector<IRenderingChangeListener*> changeListeners_;
  GraphicsValueNotifier valueNotifier_;
  std::vector<uint8_t> lightingSettings_;
  float selfIllumScale_ = 1.0f;
  std::vector<void*> extras_[3];
  std::atomic<int32_t> users_{0};

  // Frame statistics.
  uint32_t framesRendered_ = 0;
  uint32_t nodesRun_ = 0;
  RenderDeviceCounters lastCounters_;
  int64_t lastLineTicks_ = 0;
  int64_t lastFrameTicks_ = 0;
  oStringA lastFrameLine_;
};
