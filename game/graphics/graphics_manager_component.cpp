/*
 * Builds the render pipeline in numbered steps, drives it each frame and takes it apart before the
 * device goes. BuildPipeline is called until it returns true, and step_ remembers how far it came.
 * RenderFrame then works in a fixed order: display state and options, target sizes and node links,
 * camera records, the list of views, the render itself, then captures and overlays. Several
 * requests only set flags (optionsChanged_, rebuildOutputs_, relinkAux_, auxResizeRequested_) that
 * PreRender and Update act on, since sizes and links depend on one another. ReleasePipelineObjects
 * undoes the build, users before the things they use, for the destructor, the closing host and the
 * readiness teardown.
 */
#include "game/graphics/graphics_manager_component.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "engine/graphics/global_shader_params.h"
#include "engine/graphics/graphics_manager_rules.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/gui_draw_record.h"
#include "engine/graphics/high_res_capture_hook.h"
#include "engine/graphics/hmd_distortion_operator.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/motion_indicator_lines.h"
#include "engine/graphics/pipeline_dump.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/stereo_frame_combine.h"
#include "engine/graphics/view_layer_depths.h"
#include "engine/input/hmd/hmd_device.h"
#include "engine/input/hmd/hmd_display_control.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/input/input_manager_interface.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/objects/root_object_provider.h"
#include "engine/postfx/fullscreen_effect_params.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/builtin_textures.h"
#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/gbuffer_layout.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/scene_copy_view.h"
#include "engine/renderer/scene_normals_view.h"
#include "engine/renderer/shader_globals.h"
#include "engine/renderer/shadow_tile_views.h"
#include "engine/renderer/spot_shadow_renderer.h"
#include "engine/startup_resources/startup_services.h"
#include "engine/ui/font/text_renderer.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_render_node.h"
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "game/effects/weapon_roster_renderers.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/display_settings.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/location_schematic.h"
#include "game/interfaces/resource_service.h"
#include "game/lighting/global_debug_draw.h"
#include "game/physics/physics_system_interface.h"
#include "game/radar/radar_roster_renderers.h"
#include "game/radar/schematic_display.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/main_loop.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/serialisation/type_id.h"

// Hands the dump recorder the targets of the nodes it registered, after
// each has rendered: render views and post nodes by their colour targets,
// a deferred lighting set by its lighting node's targets. Installed as a
// node callback once per node; it forwards nothing while no dump runs.
class PipelineDumpHook final : public NodeCallback {
 public:
  explicit PipelineDumpHook(PipelineDumpRecorder* recorder) : recorder_(recorder) {}
  void Before(RenderNode*, oFragmentPipelineThreadManager*) override {}
  void After(RenderNode* node, oFragmentPipelineThreadManager*) override {
    // A lighting node is reported through its set: the textures go over as they are, without
    // surfaces, and the function returns before the per-target reports and OnNodeDone.
    if (const auto it = shading_.find(node); it != shading_.end()) {
      DumpTextureTarget targets[RenderTargetDescription::kSlots];
      uint32_t count = 0;
      // Stops at the node's actual count or at the size of the local array, whichever comes first.
      for (; count < node->actual.count && count < RenderTargetDescription::kSlots; ++count) {
        targets[count].current = node->targets[count].texture;
        targets[count].alternate = true;
      }
      recorder_->OnDeferredShadingRendered(it->second, targets, count);
      return;
    }
    for (uint32_t j = 0; j < node->actual.count && j < RenderTargetDescription::kSlots; ++j) {
      const RenderTargetRecord& target = node->targets[j];
      // Where a target has a resolve texture, the finished picture is there and not in the plain
      // texture.
      o3dTexture* texture = target.resolveTexture != nullptr ? target.resolveTexture : target.texture;
      o3dSurface* surface = texture != nullptr ? texture->GetSurface(0, 0) : nullptr;
      if (surface == nullptr) continue;
      const oStringA name = oStringA::FromFormat("Target%u", j);
      recorder_->OnTargetRendered(node, surface, name.Text());
      // Gives back the reference GetSurface handed out, once the recorder has used the surface.
      surface->Release();
    }
    recorder_->OnNodeDone(node);
  }
  // Installs the hook on a node once.
  void Hook(RenderPipeline* pipeline, RenderNode* node) {
    // The insert fails for a node that is already in the set. A second dump therefore reuses the
    // callback of the first; another one would report each target twice.
    if (node != nullptr && hooked_.insert(node).second) pipeline->AddNodeCallback(this, node);
  }
  // Keyed by the lighting node, because that is the node After is called with.
  void AddShading(RenderNode* lighting, const void* object) { shading_[lighting] = object; }

 private:
  PipelineDumpRecorder* recorder_;
  std::set<RenderNode*> hooked_;
  std::map<RenderNode*, const void*> shading_;
};

// The pipeline tells it after each build of its targets.
class GraphicsManagerComponent::VideoMemoryListener final : public RenderPipelineObserver {
 public:
  explicit VideoMemoryListener(GraphicsManagerComponent* owner) : owner_(owner) {}
  // The argument is not needed: the sizes are read anew from the pipeline after each build.
  void OnPipelineBuilt(bool) override { owner_->OnPipelineMemoryChanged(); }

 private:
  GraphicsManagerComponent* owner_;
};

namespace {

// The system-error index of the graphics configuration (any but the
// memory failure's 5).
constexpr int32_t kConfigurationErrorIndex = 0;

bool ValidView(int32_t index) { return index >= 0 && index < 3; }

// The pass's kind and index when it is one of ours.
bool PassOfGroup(const RenderLayer* pass, const PassKind** group, uint32_t* index) {
  // On false the two outputs keep what the caller put there, so callers test the result before
  // they use them.
  if (pass == nullptr || !pass->IsRegistered() || pass->passKind == nullptr) return false;
  *group = pass->passKind;
  *index = pass->index;
  return true;
}

// A counter that fell counts as 0 instead of wrapping round: before 10 and now 4 gives 0, not
// 4294967290.
uint32_t Delta(uint64_t now, uint64_t before) { return static_cast<uint32_t>(now >= before ? now - before : 0); }

}  // namespace

// The renderer's layer hubs run the component's depth-range passes.
const UpdatePass<GraphicsManagerComponent, &GraphicsManagerComponent::layerBeginSlot_, const RenderLayer&,
                 &GraphicsManagerComponent::OnLayerBegin>
    GraphicsManagerComponent::kLayerBeginKey;
const UpdatePass<GraphicsManagerComponent, &GraphicsManagerComponent::layerDrawnSlot_, const RenderLayer&,
                 &GraphicsManagerComponent::OnLayerDrawn>
    GraphicsManagerComponent::kLayerDrawnKey;

// The five view records (three views, GUI, far layer) point at one shared viewState_, so a change
// there is seen by all of them.
GraphicsManagerComponent::GraphicsManagerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (int i = 0; i < 3; ++i) {
    viewRecords_[i].viewState = &viewState_;
  }
  guiRecord_.viewState = &viewState_;
  farLayerRecord_.viewState = &viewState_;
  captureCameraTransform_ = oMatrix44::Identity();
}

GraphicsManagerComponent::~GraphicsManagerComponent() {
  // The UI may be gone before its owner's components; the teardown told it
  // already when it ran.
  uiNodeHolder_ = nullptr;
  // With this null, DetachAuxOutput skips its call into the UI during the release that follows.
  auxTextureHolder_ = nullptr;
  ReleasePipelineObjects();
}

void GraphicsManagerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // The casts choose the interface's own base, whose address can differ from the component's. A
  // lookup returns an untyped pointer that is cast straight back to the interface, so the address
  // must already be right here.
  RegisterInterface<IGraphicsManager>(registry, static_cast<IGraphicsManager*>(this), clearing);
  RegisterInterface<IRenderingService>(registry, static_cast<IRenderingService*>(this), clearing);
  RegisterInterface<IGraphicsPresetAccess>(registry, &presetAccess_, clearing);
  RegisterInterface<IParticleRenderAccess>(registry, &particleAccess_, clearing);
  RegisterInterface<IBodyRenderer>(registry, static_cast<IBodyRenderer*>(&bodyRendererAccess_), clearing);
  RegisterInterface<IGeneralEffectsHub>(registry, &generalHub_, clearing);
  RegisterInterface<IFirstEffectsHub>(registry, &firstHub_, clearing);
  RegisterInterface<ISecondEffectsHub>(registry, &secondHub_, clearing);
  RegisterInterface<IViewHeadTransform>(registry, static_cast<IViewHeadTransform*>(this), clearing);
  RegisterInterface<INodeTransforms>(registry, static_cast<INodeTransforms*>(this), clearing);
  RegisterInterface<IRenderPipelineService>(registry, &pipelineAccess_, clearing);
  RegisterInterface<IStereoDisplayService>(registry, &stereoAccess_, clearing);
  RegisterInterface<ISceneServices>(registry, &sceneAccess_, clearing);
  // Registered by hand: a null in place of the hub takes the entry out again when clearing.
  registry.Register(InterfaceIdFor<SchematicOverlayHub>(), clearing ? nullptr : &schematicOverlayHub_);
  RegisterInterface<IMapScene>(registry, static_cast<IMapScene*>(&mapScene_), clearing);
}

oPhysics::World* GraphicsManagerComponent::SceneAccess::GetPhysicsWorld() const {
  // The location the player is in (slot 0), once it is live.
  const auto* locations = owner_.LookupInterface<ILocationManager>();
  // Null is an ordinary answer of this method. It comes back without a location service, without a
  // live location, and when the location has no physics system.
  if (locations == nullptr) return nullptr;
  GameObjectHandle location;
  locations->GetLocation(&location, 0);
  if (!location.IsLive()) return nullptr;
  const auto* physics = location.GetInterfacePlain<IPhysicsSystem>();
  return physics != nullptr ? physics->GetWorld() : nullptr;
}

RadarDisplayRenderer* GraphicsManagerComponent::SceneAccess::GetRadarDisplayRenderer() const {
  return RadarRoster::DisplayRenderer(&owner_);
}

SchematicImpactView* GraphicsManagerComponent::SceneAccess::GetSchematicImpactView() const {
  return RadarRoster::ImpactView(&owner_);
}

void GraphicsManagerComponent::CreateSchematicDisplay() {
  // Needs the holographic displays, whose MainView and MainRestore it takes as layers.
  // BuildPipeline therefore calls it right after making them.
  if (schematic_ != nullptr || holo_ == nullptr || pipeline_ == nullptr) return;
  // Its elements draw the main scene group's passes and are inputs of view
  // 0's MainView and MainRestore.
  RenderNode* layers[kHoloFirstValue] = {holo_->MainView(), holo_->MainRestore()};
  schematic_ = std::make_unique<SchematicDisplay>(pipeline_, GetHdrGroup(), layers, kHoloFirstValue, kHoloSecondValue,
                                                  kSchematicViewFlags);
  // One record for each element. SubmitViews uses the same index for the element and its record,
  // so the array is made and released together with the display.
  schematicRecords_ = std::make_unique<GraphicsViewRecord[]>(schematic_->ElementCount());
}

void GraphicsManagerComponent::ReleaseSchematicDisplay() {
  schematic_.reset();
  schematicRecords_.reset();
}

uint32_t GraphicsManagerComponent::GetInterfaceId() const { return InterfaceIdFor<IGraphicsManager>(); }

// --- The build ---------------------------------------------------------------------

IResourceService* GraphicsManagerComponent::ResourceService() {
  // A service handed in directly wins over the one found through the hierarchy.
  if (resourceService_ != nullptr) return resourceService_;
  GameObject* owner = GetOwner();
  if (owner == nullptr) return nullptr;
  // Looked up through the owner's hierarchy, so a service on another object can answer. While the
  // reference stays unresolved each call tries again, which step 1 of the build relies on as it
  // waits.
  if (!resourcesRef_.ref.IsResolved()) owner->ResolveInHierarchy(resourcesRef_.ref);
  return resourcesRef_.Get();
}

// The frame works on copies of the options. After the build, an edit in the presets takes effect
// when PreRender finds optionsChanged_ set and takes a new snapshot.
void GraphicsManagerComponent::SnapshotGraphicsOptions() {
  if (presets_ == nullptr) return;
  displayOptions_ = presets_->displayOptions;
  if (const QualityOptions* current = presets_->CurrentSettings()) qualityOptions_ = *current;
  const uint64_t memory = host_ != nullptr ? host_->GetDedicatedVideoMemory() : 0;
  // The texture quality is limited by the video memory of the card. A reading of 0, which is also
  // what a missing host gives, is passed on with a false flag beside it.
  qualityOptions_.SetTextureQuality(LimitTextureQuality(qualityOptions_.textureQuality, memory != 0, memory));
}

// Called again until it returns true. A block that succeeds raises step_ and falls through into
// the next, so one call runs as far as it can. A false leaves step_ alone, and the next call
// repeats just the block that had to wait; the null tests inside the blocks keep a repeat from
// making things twice.
bool GraphicsManagerComponent::BuildPipeline(ReadinessReporter& reporter) {
  if (step_ == kLastBuildStep) return true;
  ++buildCalls_;
  if (step_ == 0) {
    if (host_ == nullptr && GetOwner() != nullptr) host_ = LookupInterface<IRenderHost>();
    if (host_ == nullptr || host_->GetRenderManager() == nullptr) {
      // Headless: nothing to render with, nothing to build.
      host_ = nullptr;
      // step_ jumps to the end, so later calls return true at once. pipelineReady_ stays false,
      // and with it RenderFrame returns before doing any work.
      headless_ = true;
      step_ = kLastBuildStep;
      if (!headlessLogged_) {
        headlessLogged_ = true;
        FrameworkApplication::LogLine(oStringA("Graphics manager: no display; nothing is rendered"));
      }
      return true;
    }
    presets_ = std::make_unique<GraphicsPresets>(oStringA(host_->GetSettingsFolder()));
    presets_->ReadDisplayOptions();
    // The quality presets are loaded only in step 8, against the feature set, and a second
    // snapshot follows there.
    SnapshotGraphicsOptions();
    manager_ = host_->GetRenderManager();
    // A manager without pipelines gives null. The steps in between test for it, and step 8 reports
    // it as the reason for waiting.
    pipeline_ = manager_->Pipelines().Count() != 0 ? manager_->Pipelines()[0] : nullptr;
    CreateEffectsQueue();
    if (manager_->shaderGlobals != nullptr && manager_->shaderGlobals->globalEffect != nullptr) {
      globals_ = std::make_unique<GlobalShaderParams>(manager_->shaderGlobals->globalEffect);
      globals_->SetGlobalSelfIllumScale(1.0f);
      globals_->SetGlobalIBLScale(1.0f);
    }
    // The high-resolution capture writes into the host's output folder.
    highResCapture_ = std::make_unique<HighResCaptureHook>(manager_);
    highResCapture_->SetOutputFolder(oStringA(host_->GetOutputFolder()));
    // From here on there is something to release. ReleasePipelineObjects sets objectsReleased_
    // only when this flag is on.
    renderersCreated_ = true;
    step_ = 1;
  }
  if (step_ == 1) {
    // The renderers load through the resource system: it must be ready.
    if (IResourceService* resources = ResourceService(); resources != nullptr && !resources->IsReady()) {
      // A service reached through the reference is reported with that reference, one handed in
      // directly by its interface name.
      if (resourceService_ == nullptr) {
        reporter.AppendInterfaceWait(*this, InterfaceIdFor<IResourceService>(), resourcesRef_.ref);
      } else {
        ReportText::AppendNamed(reporter, IResourceService::kInterfaceName, nullptr);
      }
      return false;
    }
    step_ = 2;
  }
  if (step_ == 2) {
    // The renderer's own depth and shadow pass groups.
    if (manager_->depthPassKind == nullptr) manager_->CreateDepthPassKind();
    if (manager_->shadowPassKind == nullptr) manager_->CreateShadowPassKind();
    // On failure step_ stays at 2, and the next call tries again. The two kinds above are then
    // found and not made a second time.
    if (!passGroups_.CreatePassGroups(manager_)) {
      reporter.AddReason(oStringA("Graphics manager: the pass groups could not be made"));
      return false;
    }
    step_ = 3;
  }
  if (step_ == 3) {
    // Must follow the pass groups: it makes lighting slots for their pass kinds, and a kind that
    // is missing is passed over there without a report.
    CreateLightingEnvironments();
    step_ = 4;
  }
  if (step_ == 4) {
    CreateSharedTextures();
    // The materials a fragment falls back to: none, a broken effect, not
    // loaded yet.
    for (uint32_t slot = 0; slot < 3; ++slot) {
      manager_->SetDefaultMaterial(slot, FragmentMaterialHandle::FromName(kFallbackMaterials[slot], nullptr, true));
    }
    step_ = 5;
  }
  if (step_ == 5) {
    RosterContext context;
    context.manager = manager_;
    context.owner = static_cast<IGraphicsManager*>(this);
    // Renderers find their named resources (the fog volume materials) in
    // the core resource node: the root provider's, else the process's.
    const auto* provider = GetOwner() != nullptr ? LookupInterface<IRootObjectProvider>() : nullptr;
    ResourceObject* core = provider != nullptr ? provider->GetCoreResourceNode() : nullptr;
    context.resourceContext = core != nullptr ? core : GetCoreResourceNode();
    // Kept after the build, since MakeDustMoteField loads its material from the same node.
    rosterResources_ = static_cast<ResourceObject*>(context.resourceContext);
    roster_.Create(context);
    step_ = 6;
  }
  if (step_ == 6) {
    const RendererRoster::PollResult poll = roster_.Poll();
    // The roster may name a reason on many calls in a row. Materials are built only once it names
    // none.
    if (poll.reason != nullptr) {
      reporter.AddReason(oStringA(poll.reason));
      return false;
    }
    // The particle renderer gets the effects queue before its materials are built.
    if (RosterRenderer* particles = roster_.At(RendererRoster::kParticles)) particles->SetEffectsQueue(effectsQueue_);
    // Roster positions count from 1, so the loop includes kPositions itself.
    for (uint32_t position = 1; position <= RendererRoster::kPositions; ++position) {
      if (RosterRenderer* renderer = roster_.At(position)) renderer->BuildMaterials();
    }
    step_ = 7;
  }
  if (step_ == 7) {
    // The pipeline's target memory is charged after each of its builds.
    if (pipeline_ != nullptr && memoryListener_ == nullptr) {
      memoryListener_ = std::make_unique<VideoMemoryListener>(this);
      pipeline_->AddObserver(memoryListener_.get());
    }
    // The light renderer the views' deferred shading draws with, and view
    // 0's chain; views 1 and 2 are made when they are needed.
    if (lightRenderer_ == nullptr) {
      // The light renderer takes lookupTexture_, which step 4 has made.
      lightRenderer_ = std::make_unique<DeferredLightingRenderer>(manager_, lookupTexture_);
    }
    if (lightSettings_ == nullptr) lightSettings_ = new DeferredLightingSettings();
    CreateLightingSetups();
    // View 0 is built while there is no feature set yet, so the chain is given a null features
    // pointer this time. RebuildOutputs links the chain to the features in step 8.
    if (pipeline_ != nullptr) BuildViewChain(0, true);
    // The displays hang on view 0's scene, MainView and MainRestore, so without a built view 0
    // they are left out, and the schematic with them.
    if (holo_ == nullptr && views_[0].IsBuilt()) {
      holo_ = std::make_unique<HoloDisplayParams>(views_[0].scene, views_[0].mainView, views_[0].mainRestore,
                                                  kHoloFirstValue, kHoloSecondValue, kHoloCapacity);
      CreateSchematicDisplay();
    }
    step_ = 8;
  }
  if (step_ == 8) {
    // A device without a pipeline keeps the build waiting here, with its reason reported on each
    // call.
    if (pipeline_ == nullptr) {
      reporter.AddReason(oStringA("Graphics manager: the renderer has no pipeline"));
      return false;
    }
    oStringA error;
    // A configuration that cannot be loaded ends the program, because the code below uses
    // configuration_ without a test.
    configuration_ = LightData::LoadConfiguration(oStringA(host_->GetDataFolder()), nullptr, &error);
    if (configuration_ == nullptr) {
      FrameworkApplication::LogLine(oStringA("Graphics manager: ") + error);
      ShowSystemErrorAndExit(kConfigurationErrorIndex, 1);
    }
    // Drawing size and output size start equal. SetDisplaySize lets them differ later, when a
    // stereo mode is on.
    displayWidth_ = outputWidth_ = host_->GetDisplayWidth();
    displayHeight_ = outputHeight_ = host_->GetDisplayHeight();
    UpdateViewportMapping();
    features_ = std::make_unique<RenderFeatureSet>(this);
    features_->Init({pipeline_, displayWidth_, displayHeight_, configuration_.get()});
    // Init is handed the configuration, so its document is let go only afterwards.
    configuration_->ReleaseDocument();
    presets_->LoadPresets(*features_);
    SnapshotGraphicsOptions();
    // Update reads bit 0x2000 every frame; while it is set, the beam renderer's flag is off.
    features_->flags |= 0x8000u | 0x2000u;
    if (RosterRenderer* particles = roster_.At(RendererRoster::kParticles)) particles->FinishSetUp();
    // Both setups light with the shared record's two textures.
    o3dTexture* const recordTextures[2] = {dynamic_cast<o3dTexture*>(lightingRecord_->textureA),
                                           dynamic_cast<o3dTexture*>(lightingRecord_->textureB)};
    // A record that was just made has no textures, so both entries are null then. The count is 2
    // all the same.
    SetLightingTargets(recordTextures, 2);
    // The environment-map capture service, heard by the Aux request
    // listener; it saves its captures under "_Screenshots/".
    if (envmap_ == nullptr) {
      envmap_ = std::make_unique<EnvmapCaptureService>(host_->GetDevice(), manager_->quads);
      // The observer is the component's listener that hears of a capture's start. Teardown cancels
      // the captures first and only then takes the observer off.
      envmap_->SetOutputFolder(kEnvmapFolder);
      envmap_->SetObserver(&auxListener_);
      // No environment-map level provider is built here: its kind is 0. The
      // filter draws with the service's device and the manager's effects.
      const PipelineDrawTools tools{host_->GetDevice(), manager_->effectSystem, manager_->quads};
      envmapFilter_.reset(CreateEnvmapFilter(0, EnvmapFilterSize{kEnvmapFilterEdge, kEnvmapFilterMips}, tools));
      envmap_->SetFilter(envmapFilter_.get());
      // Maps captured through an earlier pipeline went with it.
      const std::vector<IRenderingChangeListener*> told = changeListeners_;
      // The loop runs over a copy, since a listener may remove itself or another while it is told.
      // The search skips one that has left the current list in the meantime.
      for (IRenderingChangeListener* listener : told) {
        if (std::find(changeListeners_.begin(), changeListeners_.end(), listener) != changeListeners_.end()) {
          listener->OnRenderingChanged();
        }
      }
    }
    ApplyGraphicsOptions();
    CreateStereoCombineNode();
    // The shadow sets are made on view 0's lighting nodes, which step 7 has built.
    CreateShadowSets();
    guiDraw_ = std::make_unique<GuiDrawRecord>(pipeline_);
    debugText_ = std::make_unique<DebugTextRenderer>(manager_->effectSystem, kDebugTextCapacity, kDebugTextWidth,
                                                     kDebugTextHeight);
    if (TextRenderer* global = TextRenderer::Global()) global->SetEnabled(true);
    // The program's debug-draw instance comes with the first renderer.
    if (!ownsDebugDraw_) {
      // The result says whether this component also has to shut the instance down. With false,
      // teardown leaves the instance running.
      ownsDebugDraw_ = global_debug_draw::StartUp(manager_->effectSystem, static_cast<int32_t>(displayWidth_),
                                                  static_cast<int32_t>(displayHeight_));
    }
    if (displayQuery_ == nullptr) displayQuery_ = std::make_unique<DisplayDeviceQuery>();
    displayQueryReady_ = displayQuery_->SetUp(host_->GetDevice());
    depthLink_ = std::make_unique<DepthDownsampleLink>(pipeline_);
    if (projectileBatch_ == nullptr) projectileBatch_ = std::make_unique<ProjectileBatchNode>(pipeline_);
    if (cockpitGlass_ == nullptr) {
      cockpitGlass_ = std::make_unique<CockpitGlassEffects>(
          manager_->shaderGlobals != nullptr ? manager_->shaderGlobals->globalEffect : nullptr);
    }
    CreateOverlays();
    // The node is entered before ApplyHdrAndIbl runs, so it is among those the configuration
    // knows. CreateView keeps the same order for the other views.
    if (HDREffectNode* hdr = features_->HdrNode(0)) configuration_->AddHdrNode(hdr);
    configuration_->ApplyHdrAndIbl();
    CreateEffectStack();
    fullscreenParams_ = std::make_unique<FullscreenEffectParams>(manager_);
    // The Aux view, idle until a capture asks for it.
    SetAuxSize(kBuildAuxSize, kBuildAuxSize);
    // View 2 is built without post nodes.
    CreateView(2, auxWidth_, auxHeight_, false, false);
    // The aspect ratio comes first because ResizeViewTargets limits the height by it.
    // RebuildOutputs then links nodes that already have their sizes.
    UpdateAspectRatio(displayWidth_, displayHeight_);
    ResizeViewTargets();
    RebuildOutputs();
    // The first frame makes and links the auxiliary output.
    relinkAux_ = true;
    pipelineReady_ = true;
    if (namedTargets_ == nullptr) namedTargets_ = std::make_unique<NamedTargetMap>();
    // The map scene works with the shader values, the named targets and the first shared camera.
    // Teardown binds nulls before these go.
    mapScene_.Bind(globals_.get(), namedTargets_.get(), &viewCameras_[0]);
    step_ = kLastBuildStep;
    // Set only now, after pipelineReady_: the host may call RenderFrame from here on, and that
    // uses nearly all that was built above.
    host_->SetFrameDriver(this);
    driverSet_ = true;
    JoinLayerHubs();
    RegisterDebugActions();
    // The device presents through the component from now on.
    presentHooks_.SetPresenter(this);
    host_->SetPresenterFactory(&presentHooks_);
    presenterSet_ = true;
    const GraphicsPresets::Entry* preset = presets_->CurrentEntry();
    FrameworkApplication::LogLine(oStringA::FromFormat("Graphics manager: pipeline built in %u frames (%u renderers)",
                                                       buildCalls_, RendererRoster::kPositions));
    FrameworkApplication::LogLine(oStringA("Graphics manager: configuration ") + configuration_->Path() +
                                  oStringA(", preset ") + (preset != nullptr ? preset->name : oStringA("(none)")));
  }
  return true;
}

void GraphicsManagerComponent::UpdateViewportMapping() {
  // Half the size serves as both scale and offset in the ProjectToScreen methods. At 1920 by 1080
  // the value is (960, 540, 0, 0): a projected x of 0.5 gives 960 * 0.5 + 960 = 1440, and a y of
  // -1 gives 0.
  viewportMapping_ =
      oVector4(0.5f * static_cast<float>(outputWidth_), 0.5f * static_cast<float>(outputHeight_), 0.0f, 0.0f);
}

// Works before the feature set and the configuration exist, with stereoMode_ and a minimum of 0 in
// their place. The present ratio goes in as the last argument, so the result can depend on it.
void GraphicsManagerComponent::UpdateAspectRatio(uint32_t width, uint32_t height) {
  const bool fixed = features_ != nullptr && (features_->Flags() & RenderFeatureSet::kFlagForcePresentation) != 0;
  const float minimum = configuration_ != nullptr ? configuration_->minimumAspectRatio : 0.0f;
  const int32_t mode = features_ != nullptr ? features_->StereoMode() : stereoMode_;
  aspectRatio_ = ComputeAspectRatio(width, height, IsHmdStereo(), fixed, minimum, mode, aspectRatio_);
}

uint32_t GraphicsManagerComponent::BackBufferFormat() const {
  o3dSurface* backBuffer = host_ != nullptr ? host_->GetBackBuffer() : nullptr;
  // Without a back buffer the 32 bit B8G8R8A8 format stands in, so target descriptions always get
  // a format.
  return backBuffer != nullptr ? static_cast<uint32_t>(backBuffer->Format())
                               : static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In32);
}

// Null when the built-in image is not found or the shader globals are missing. The combine node
// and the distortion operator are made with whatever comes back.
o3dxEffect* GraphicsManagerComponent::StereoCombineEffect() const {
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(kStereoCombineEffect);
  if (image == nullptr || manager_ == nullptr || manager_->shaderGlobals == nullptr) return nullptr;
  return manager_->shaderGlobals->GetBuiltInEffect(image->bytes, image->size);
}

void GraphicsManagerComponent::CreateStereoCombineNode() {
  auto* combine = new (std::nothrow) StereoFrameCombineNode(pipeline_, manager_->quads, StereoCombineEffect(), false);
  // With no memory for the node combine_ stays null, which its later users test for.
  if (combine == nullptr) return;
  // The feature set owns the node from now on and deletes it with its others. combine_ is only a
  // borrowed pointer, which teardown must clear before the set goes.
  features_->SetStereoOutput(combine);
  combine_ = combine;
  // A display connected before the pipeline was built.
  if (distortion_ != nullptr) combine_->SetOperator(distortion_.get(), false);
  // The layout of the stereo mode already chosen.
  features_->SetStereoMode(features_->StereoMode());
}

// Rebuilds one view. Whatever holds on to the old chain is noted, let go before Build and joined
// again afterwards, whether Build succeeded or not. For view 0 that means throwing the shadow sets
// away and making them again, because they are made on that view's lighting.
bool GraphicsManagerComponent::BuildViewChain(uint32_t view, bool withPostNodes) {
  if (view >= 3 || pipeline_ == nullptr) return false;
  // The shadow sets must not keep the lighting that is about to go.
  const bool consumer = shadowConsumer_[view];
  const bool owner = view == 0 && cascadeSet_ != nullptr;
  if (consumer) SetShadowConsumer(view, false);
  if (owner) ReleaseShadowSets();
  // Not attached again here. The rebuildOutputs_ flag set below makes the next Update run
  // RebuildOutputs, which attaches it to the new nodes.
  if (view == 0 && depthLink_ != nullptr) depthLink_->Detach();
  SceneViewChainContext context;
  context.manager = manager_;
  context.pipeline = pipeline_;
  context.groups = &passGroups_;
  context.lightRenderer = lightRenderer_.get();
  context.lightSettings = lightSettings_;
  context.features = features_.get();
  context.guiDepth = guiDepth_;
  context.withPostNodes = withPostNodes;
  rebuildOutputs_ = true;
  // A rebuilt view gets a new atlas on its new main view.
  viewAtlases_.RemoveFor(static_cast<int32_t>(view));
  const bool built = views_[view].Build(context, view);
  if (built) {
    viewAtlases_.CreateFor(static_cast<int32_t>(view), views_[view].mainView, pipeline_, displayWidth_, displayHeight_);
  }
  // Far layer and UI node are made once and survive later rebuilds of view 0. Their inputs into
  // the new MainView are added by RebuildOutputs.
  if (built && view == 0) CreateFarLayer();
  if (built && view == 0 && withPostNodes) CreateUiRenderNode();
  // Comes before the consumer line: with new sets in place a secondary view can be attached to
  // them at once.
  if (owner) CreateShadowSets();
  if (consumer) SetShadowConsumer(view, true);
  return built;
}

void GraphicsManagerComponent::CreateSharedTextures() {
  o3dDevice* device = GetDevice();
  // One texture stands for all three in this test, since they are made together and released
  // together.
  if (device != nullptr && normalsEncodeTexture_ == nullptr) {
    normalsEncodeTexture_ = CreateNormalEncodingTexture(device);
    lookupTexture_ = CreateAngleJitterTexture(device);
    noiseTexture_ = CreateHighEnergyNoiseTexture(device);
  }
  o3dxEffect* globals =
      manager_ != nullptr && manager_->shaderGlobals != nullptr ? manager_->shaderGlobals->globalEffect : nullptr;
  if (globals != nullptr && noiseTexture_ != nullptr) {
    effect_values::WriteTexture(globals, globals->FindParameter("gHighEnergyNoiseTexture"), noiseTexture_);
  }
  // The reference starts looking along z with y up. UpdateBillboardReference turns it with the
  // camera from there.
  billboardForward_ = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  billboardUp_ = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  billboardValid_ = true;
}

void GraphicsManagerComponent::ReleaseSharedTextures() {
  for (o3dTexture** texture : {&normalsEncodeTexture_, &lookupTexture_, &noiseTexture_}) {
    if (*texture != nullptr) (*texture)->Release();
    *texture = nullptr;
  }
}

// Carries a forward and up pair from frame to frame and turns it with the camera by the least
// twist. An up vector taken afresh from the camera each time would make billboards roll with it.
void GraphicsManagerComponent::UpdateBillboardReference(const RenderCamera& camera) {
  if (!billboardValid_) {
    billboardForward_ = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    billboardUp_ = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    billboardValid_ = true;
  }
  // The work is done on copies that are stored only after the finite test. One broken camera
  // therefore cannot spoil the pair that all later frames build on.
  oVector4 forward = billboardForward_, up = billboardUp_;
  TrackMinimalTwistFrame(&forward, &up, camera.transform);
  // A camera without a direction leaves the reference as it was.
  for (int lane = 0; lane < 3; ++lane) {
    if (!std::isfinite(forward.Lane(lane)) || !std::isfinite(up.Lane(lane))) return;
  }
  billboardForward_ = forward;
  billboardUp_ = up;
  if (globals_ != nullptr) globals_->SetReferenceBillboardUp(up.Lane(0), up.Lane(1), up.Lane(2));
}

void GraphicsManagerComponent::CreateLightingEnvironments() {
  // The first entry stands for all of them, so a second call makes nothing.
  if (environments_[0] != nullptr || manager_ == nullptr) return;
  for (LightingEnvironment*& environment : environments_) environment = new LightingEnvironment(manager_);
  // The position in this list is the index into kListEnvironments. Bit e of that mask decides
  // whether the list gets a slot in environment e, so for e = 2 the test is against 0x4. A change
  // of order here must be made in the table too.
  PassKind* const lists[7] = {manager_->depthPassKind,
                              manager_->shadowPassKind,
                              passGroups_.Get(PipelinePassGroups::kHdr),
                              passGroups_.Get(PipelinePassGroups::kPostGui),
                              passGroups_.Get(PipelinePassGroups::kGBuffer),
                              passGroups_.Get(PipelinePassGroups::kGBufferStampNormals),
                              passGroups_.Get(PipelinePassGroups::kReducedSize)};
  for (uint32_t l = 0; l < 7; ++l) {
    if (lists[l] == nullptr) continue;
    for (uint32_t e = 0; e < kLightingEnvironments; ++e) {
      if ((kListEnvironments[l] & (1u << e)) == 0) continue;
      // The slots are collected for teardown, which releases them one by one before the
      // environments.
      if (PassLightingSlot* slot = environments_[e]->CreatePassSlot(lists[l])) listSlots_.push_back(slot);
    }
  }
}

const void* GraphicsManagerComponent::GetManagerListObject() const {
  const PassKind* first = manager_ != nullptr ? manager_->depthPassKind : nullptr;
  // The depth kind's slot number is checked against the table size before it is used as an index.
  if (environments_[0] == nullptr || first == nullptr || first->slot >= LightingEnvironment::kMaxPassSlots) {
    return nullptr;
  }
  return environments_[0]->PassSlot(first->slot);
}

// Makes the given context share environment 0's slots for five pass kinds. The HDR kind is treated
// differently, and the post-GUI kind is not touched at all.
void GraphicsManagerComponent::BindGroupListsToContext(LightingEnvironment* context) {
  if (context == nullptr || environments_[0] == nullptr || manager_ == nullptr) return;
  PassKind* const lists[5] = {
      manager_->depthPassKind, manager_->shadowPassKind, passGroups_.Get(PipelinePassGroups::kGBuffer),
      passGroups_.Get(PipelinePassGroups::kGBufferStampNormals), passGroups_.Get(PipelinePassGroups::kReducedSize)};
  for (PassKind* list : lists) {
    if (list == nullptr || list->slot >= LightingEnvironment::kMaxPassSlots) continue;
    context->SetPassSlot(list->slot, environments_[0]->PassSlot(list->slot));
  }
  PassKind* hdr = passGroups_.Get(PipelinePassGroups::kHdr);
  // The HDR slot is emptied instead of shared, so the context does not take over environment 0's
  // lighting for that kind.
  if (hdr != nullptr && hdr->slot < LightingEnvironment::kMaxPassSlots) context->SetPassSlot(hdr->slot, nullptr);
}

void GraphicsManagerComponent::RegisterLightingEnvironment(LightingEnvironment* environment) {
  if (environment == nullptr || manager_ == nullptr) return;
  if (std::find(registeredLighting_.begin(), registeredLighting_.end(), environment) != registeredLighting_.end()) {
    return;
  }
  // One reference belongs to each entry of the list. A second registration returns above without
  // another, so a single unregister gives it back.
  environment->AddRef();
  registeredLighting_.push_back(environment);
}

void GraphicsManagerComponent::UnregisterLightingEnvironment(LightingEnvironment* environment) {
  const auto it = std::find(registeredLighting_.begin(), registeredLighting_.end(), environment);
  if (it == registeredLighting_.end()) return;
  // Leaves the list before the release, which may destroy the environment.
  registeredLighting_.erase(it);
  environment->Release();
}

void GraphicsManagerComponent::ReleaseLightingEnvironments() {
  for (LightingEnvironment* environment : registeredLighting_) environment->Release();
  registeredLighting_.clear();
  // Slots go before the environments they were made by. The caller's registered environments have
  // already been given back above.
  for (PassLightingSlot* slot : listSlots_) slot->Release();
  listSlots_.clear();
  for (LightingEnvironment*& environment : environments_) {
    if (environment != nullptr) environment->Release();
    environment = nullptr;
  }
}

void GraphicsManagerComponent::CreateShadowSets() {
  // Called from the build and again after each rebuild of view 0. Existing sets, or a view without
  // lighting, make it return without doing anything.
  if (cascadeSet_ != nullptr || manager_ == nullptr || pipeline_ == nullptr) return;
  DeferredLightingNodes* lighting = views_[0].deferredShading;
  PassKind* shadowKind = manager_->shadowPassKind;
  if (lighting == nullptr || shadowKind == nullptr) return;
  // No variance maps here: filter mode 4 with its extra option.
  ShadowRenderOptions options;
  options.varianceMaps = 0;
  // Both sets are made on view 0's lighting; the other views join as consumers.
  cascadeSet_ = std::make_unique<ShadowTileViews>(pipeline_, shadowKind, lighting, options);
  cascadeSet_->SetFilterMode(kCascadeFilterMode);
  spotSet_ = std::make_unique<SpotShadowRenderer>(pipeline_, shadowKind, options.spotMapSize, lighting);
  for (uint32_t v = 1; v < 3; ++v) {
    if (shadowConsumer_[v]) {
      // Carries out wishes that were noted while there were no sets. The flag is cleared first
      // because SetShadowConsumer returns at once when it already has the wanted value.
      shadowConsumer_[v] = false;
      SetShadowConsumer(v, true);
    }
  }
}

void GraphicsManagerComponent::ReleaseShadowSets() {
  bool consumers[3];
  std::copy(shadowConsumer_, shadowConsumer_ + 3, consumers);
  // The consumers are detached while the sets still exist. This also clears their flags, which is
  // why a copy was taken first.
  for (uint32_t v = 1; v < 3; ++v) SetShadowConsumer(v, false);
  // Kept as wishes: the sets made again take them on.
  std::copy(consumers, consumers + 3, shadowConsumer_);
  spotSet_.reset();
  cascadeSet_.reset();
}

void GraphicsManagerComponent::SetShadowConsumer(uint32_t view, bool on) {
  // View 0 is refused: the sets are made with its lighting, so it is never an added consumer.
  if (view == 0 || view >= 3) return;
  DeferredLightingNodes* lighting = views_[view].deferredShading;
  if (on == shadowConsumer_[view]) return;
  // Noted before the sets are tested. Without sets, or without lighting in that view, only the
  // flag remains, and CreateShadowSets or BuildViewChain acts on it later.
  shadowConsumer_[view] = on;
  if (cascadeSet_ == nullptr || lighting == nullptr) return;
  if (on) {
    cascadeSet_->AttachConsumer(lighting);
    spotSet_->AttachConsumer(lighting);
  } else {
    cascadeSet_->DetachConsumer(lighting);
    spotSet_->DetachConsumer(lighting);
  }
}

DirectionalShadowRenderer* GraphicsManagerComponent::GetShadowCascadeSet() const {
  return cascadeSet_ != nullptr ? &cascadeSet_->Cascades() : nullptr;
}

void GraphicsManagerComponent::CreateView(uint32_t view, uint32_t width, uint32_t height, bool withPostNodes,
                                          bool linkPostNodes) {
  (void)linkPostNodes;  // the two HDR input nodes come with the lighting environments
  // A view that is built already is left alone, so callers may ask for it on every rebuild.
  if (view >= 3 || views_[view].IsBuilt() || features_ == nullptr) return;
  if (!BuildViewChain(view, withPostNodes)) return;
  features_->CreateViewPostNodes(view, width, height);
  // The two eye views replace the size given with the eye size; the Aux view keeps the caller's
  // size.
  if (view < 2) GetEyeSize(&width, &height);
  RenderTargetDescription colour;
  colour.SetCount(1);
  colour.formats[0] = o3dFormat_R16G16B16A16f_In16;
  colour.width = width;
  colour.height = height;
  views_[view].mainView->SetTargetDescription(colour);
  if (configuration_ != nullptr) {
    if (HDREffectNode* hdr = features_->HdrNode(view)) configuration_->AddHdrNode(hdr);
    configuration_->ApplyHdrAndIbl();
  }
  // auxActive_ is kept outside the chain, so an Aux view that is built again comes back in the
  // state it had.
  if (view == 2) views_[2].SetActive(features_.get(), auxActive_);
}

void GraphicsManagerComponent::CreateSecondaryView() {
  o3dSurface* backBuffer = host_ != nullptr ? host_->GetBackBuffer() : nullptr;
  const uint32_t width = backBuffer != nullptr ? backBuffer->Width() : displayWidth_;
  const uint32_t height = backBuffer != nullptr ? backBuffer->Height() : displayHeight_;
  // Noted before the call, so that targets are sized again only when the view is really new and
  // not each time it is asked for.
  const bool made = !views_[1].IsBuilt();
  CreateView(1, width, height, true, true);
  if (made && views_[1].IsBuilt()) ResizeViewTargets();
}

// More than a plain question: in an HMD mode it also records the resolution scale and uploads the
// distortion meshes again. Either output pointer may be null.
void GraphicsManagerComponent::GetEyeSize(uint32_t* width, uint32_t* height) {
  o3dSurface* backBuffer = host_ != nullptr ? host_->GetBackBuffer() : nullptr;
  const uint32_t backWidth = backBuffer != nullptr ? backBuffer->Width() : outputWidth_;
  const uint32_t backHeight = backBuffer != nullptr ? backBuffer->Height() : outputHeight_;
  const int32_t mode = features_ != nullptr ? features_->StereoMode() : stereoMode_;
  uint32_t w = EyeWidth(backWidth, mode), h = backHeight;
  HmdDevice* hmd = Hmd();
  const HmdDevice::Constants display = hmd != nullptr ? hmd->GetConstants() : HmdDevice::Constants();
  if (IsHmdStereo() && hmd != nullptr && display.width > 1) {
    // The display's recommended eye size at the service's pixel density,
    // scaled to half the back buffer.
    const IOculus* service = HmdService();
    const HmdDevice::TextureSizes sizes =
        hmd->GetFovTextureSizes(service != nullptr ? service->GetPixelsPerDisplayPixel() : 1.0f);
    // Both eyes share one size, so the larger value of each side is taken: 1100 by 1300 and 1150
    // by 1280 give 1150 by 1300.
    const int32_t eyeWidth = std::max(sizes.width[0], sizes.width[1]);
    const int32_t eyeHeight = std::max(sizes.height[0], sizes.height[1]);
    if (eyeWidth > 0 && eyeHeight > 0) {
      const EyeRenderSize size = HmdEyeRenderSize(eyeWidth, eyeHeight, display.width, backWidth);
      w = size.width;
      h = size.height;
      // The size the device grants a texture of it.
      o3dDevice* device = GetDevice();
      if (o3dTexture* probe = device != nullptr && w != 0 && h != 0
                                  ? device->CreateTexture(o3dFormat_B8G8R8A8un_In8, w, h, 1, 0)
                                  : nullptr) {
        // The texture is made only to read its size and is released at once. Without a device, or
        // if the creation fails, the computed size stands.
        w = probe->Width();
        h = probe->Height();
        probe->Release();
      }
      SetResolutionScale(w, h);
    }
  }
  // The display's distortion meshes follow every eye size asked in an HMD
  // mode.
  if (IsHmdStereo()) BuildDistortionMeshes();
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void GraphicsManagerComponent::SetResolutionScale(uint32_t width, uint32_t height) {
  o3dSurface* backBuffer = host_ != nullptr ? host_->GetBackBuffer() : nullptr;
  const uint32_t backWidth = backBuffer != nullptr ? backBuffer->Width() : outputWidth_;
  const uint32_t backHeight = backBuffer != nullptr ? backBuffer->Height() : outputHeight_;
  // The scale is measured against the back buffer, or against the output size while there is none.
  resolutionScale_ = ResolutionScaleOf(width, height, backWidth, backHeight);
}

// Compares the mode the features ask for with stereoMode_, the mode last carried out. An early
// return leaves the two different, so the change is tried again in the next frame.
void GraphicsManagerComponent::ApplyStereoModeChange() {
  if (features_ == nullptr) return;
  const int32_t requested = features_->StereoMode();
  if (requested == stereoMode_) return;
  // HMD modes need an HMD; one whose mode query says no waits until the
  // display runs full screen at the HMD's resolution.
  if ((requested == 3 || requested == 4) && hmdState_ == 0) return;
  // hmdState_ is 0 before the first connection check, 1 with a display and 2 without one. In state
  // 2 CheckHmdConnection has already taken the HMD modes back.
  if ((requested == 3 || requested == 4) && hmdState_ == 1 && !HmdModeReady()) return;
  const int32_t before = stereoMode_;
  stereoMode_ = requested;
  if (requested != 0) {
    // A change from one stereo mode to another passes through the off state, so shadow consumer
    // and eye size are set up afresh for the new mode.
    if (before != 0) DisableSecondaryOutputs();
    EnableSecondaryOutputs();
  } else {
    DisableSecondaryOutputs();
  }
  o3dSurface* backBuffer = host_ != nullptr ? host_->GetBackBuffer() : nullptr;
  // The sizes come after the outputs were switched: the second view exists by now and is sized
  // along with the first.
  SetDisplaySize(backBuffer != nullptr ? backBuffer->Width() : outputWidth_,
                 backBuffer != nullptr ? backBuffer->Height() : outputHeight_);
  // In an HMD mode the views' quad copy nodes show the GUI on the display.
  const bool hmd = requested == 3 || requested == 4;
  for (uint32_t v = 0; v < 2; ++v) {
    QuadCopyNode* node = views_[v].extraNode;
    if (node == nullptr) continue;
    if (hmd) {
      // Both eyes' nodes use the one screenCamera_, so its device is refreshed before binding.
      // With no device the node is bound with a null camera.
      screenCamera_.device = Hmd();
      node->Bind(views_[v].gui, screenCamera_.device != nullptr ? &screenCamera_ : nullptr);
    } else {
      node->Unbind();
    }
  }
  if (hmd && views_[0].extraNode != nullptr && views_[1].extraNode != nullptr) {
    // The second eye follows the first one's placement, so that the GUI lies the same way in both.
    views_[1].extraNode->placementMode = views_[0].extraNode->placementMode;
  }
}

// Without a display control to ask, or when its query says yes, the mode is ready. Only after a no
// must the output run full screen at exactly the HMD's resolution.
bool GraphicsManagerComponent::HmdModeReady() {
  const IHmdDisplayControl* control = HmdDisplayControl();
  if (control == nullptr || control->QueryDisplayMode()) return true;
  const IDisplaySettings* displays = DisplaySettingsService();
  // Every service that is missing from here on means not ready, and ApplyStereoModeChange then
  // waits.
  if (displays == nullptr || !CurrentDisplayMode(*displays).fullScreen) return false;
  const IOculus* service = HmdService();
  if (service == nullptr) return false;
  const HmdDevice::Constants resolution = service->GetDeviceConstants();
  o3dSurface* backBuffer = host_ != nullptr ? host_->GetBackBuffer() : nullptr;
  const uint32_t width = backBuffer != nullptr ? backBuffer->Width() : outputWidth_;
  const uint32_t height = backBuffer != nullptr ? backBuffer->Height() : outputHeight_;
  return resolution.width > 0 && resolution.height > 0 && width == static_cast<uint32_t>(resolution.width) &&
         height == static_cast<uint32_t>(resolution.height);
}

void GraphicsManagerComponent::EnableSecondaryOutputs() {
  rebuildOutputs_ = true;
  if (pipeline_ != nullptr) pipeline_->MarkDirty();
  // The view is made before its shadow consumer is switched on, because that attaches to the
  // view's lighting.
  CreateSecondaryView();
  SetShadowConsumer(1, true);
  viewRecords_[0].outputMode = 1;
  if (features_ != nullptr) {
    uint32_t width = 0, height = 0;
    GetEyeSize(&width, &height);
    features_->CreateAntiAliasNodes(width, height);
  }
}

// The second view stays built. The next Update unlinks it through rebuildOutputs_, and a later
// stereo mode can use it again without building it.
void GraphicsManagerComponent::DisableSecondaryOutputs() {
  rebuildOutputs_ = true;
  SetShadowConsumer(1, false);
  viewRecords_[0].outputMode = 0;
}

// Takes the size of the output and derives the drawing size from it. Everything that hangs on
// either is updated here, ending with a request to link the outputs again.
void GraphicsManagerComponent::SetDisplaySize(uint32_t width, uint32_t height) {
  outputWidth_ = width;
  outputHeight_ = height;
  UpdateViewportMapping();
  const int32_t mode = features_ != nullptr ? features_->StereoMode() : stereoMode_;
  uint32_t eyeWidth = width, eyeHeight = height;
  if (mode != 0) GetEyeSize(&eyeWidth, &eyeHeight);
  // From mode 2 up the display holds two eye widths: eyes 960 wide give 1920. Modes 0 and 1 keep a
  // single eye's width.
  displayWidth_ = mode >= 2 ? 2 * eyeWidth : eyeWidth;
  displayHeight_ = eyeHeight;
  UpdateAspectRatio(eyeWidth, eyeHeight);
  ResizeViewTargets();
  // At 1920 by 1080 this is about 1.78 from mode 2 up; in the other modes, and with a height of 0,
  // it is 1.
  displayAspect_ = mode >= 2 && height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  std::copy(whole, whole + 4, quadRecord_);
  for (uint32_t v = 0; v < 2; ++v) {
    if (views_[v].extraNode != nullptr) views_[v].extraNode->xOffset = 0.0f;
  }
  if (guiDraw_ != nullptr) guiDraw_->SetXOffset(0.0f);
  if (IUserInterface* ui = UserInterface()) {
    uint32_t viewport[6] = {};
    // Read after UpdateAspectRatio above, because the viewport's height is derived from the aspect
    // ratio.
    GetAuxViewport(&viewport[0], &viewport[1], &viewport[2], &viewport[3], &viewport[4], &viewport[5]);
    ui->SetAuxViewport(viewport, displayAspect_);
  }
  rebuildOutputs_ = true;
}

// The shaders that write the G-buffer and the lighting that reads it must agree on the encoding of
// normals. Both get the same number here, the shaders through the global effect and the lighting
// through its settings.
void GraphicsManagerComponent::PushNormalsEncoding() {
  o3dxEffect* globals =
      manager_ != nullptr && manager_->shaderGlobals != nullptr ? manager_->shaderGlobals->globalEffect : nullptr;
  if (globals == nullptr) return;
  effect_values::WriteInt(globals, globals->FindParameter("gDeferredNormalsEncoding"), normalsEncoding_);
  if (normalsEncodeTexture_ != nullptr) {
    effect_values::WriteTexture(globals, globals->FindParameter("gBFNEncodeTexture"), normalsEncodeTexture_);
  }
  if (lightSettings_ != nullptr) lightSettings_->SetNormalsEncoding(normalsEncoding_);
}

// The identity comes back for an unknown name, and while there is no valid camera.
oMatrix44 GraphicsManagerComponent::GetNodeTransform(const char* name) const {
  oMatrix44 transform = oMatrix44::Identity();
  FindNode(name, &transform);
  return transform;
}

// Only the exact name "MainView" is known. On false the output keeps its old value.
bool GraphicsManagerComponent::FindNode(const char* name, oMatrix44* transform) const {
  if (name == nullptr || transform == nullptr || std::strcmp(name, "MainView") != 0) return false;
  // Before BuildFrameViews has filled the records for the first time there is no camera to tell
  // of.
  if ((cameraFlags_ & kCameraMonoValid) == 0) return false;
  *transform = cameraRecords_[0].transform;
  return true;
}

const ShadowSettings* GraphicsManagerComponent::GetCurrentShadowSettings() const {
  // Level 0 and below give null without asking the features.
  return shadowQuality_ > 0 && features_ != nullptr ? features_->GetShadowSettings(shadowQuality_) : nullptr;
}

void GraphicsManagerComponent::ApplyShadowQuality(int32_t level) {
  // Kept even when one of the returns below is taken, so GetCurrentShadowSettings already answers
  // for the new level.
  shadowQuality_ = level;
  const ShadowSettings* block = features_ != nullptr ? features_->GetShadowSettings(level) : nullptr;
  if (block == nullptr || lightSettings_ == nullptr) return;
  bool any = false;
  for (const SceneViewChain& chain : views_) any = any || chain.deferredShading != nullptr;
  // As long as no view has lighting there is nothing to set, and no rebuild is asked for.
  if (!any) return;
  rebuildOutputs_ = true;
  lightSettings_->directionalShadowFilterMode = static_cast<int32_t>(block->filterQuality);
  lightSettings_->spotShadowFilterMode = static_cast<int32_t>(block->spotFilterQuality);
  lightSettings_->SetCascadeBlending(block->crossFadeCascades ? 1 : 0);
}

// Runs every frame because the depth is computed from each view's scene camera, which can change
// at any time. The restore node is optional, so it alone is tested.
void GraphicsManagerComponent::SetFarLayerDepths() {
  for (SceneViewChain& chain : views_) {
    if (chain.mainView == nullptr || chain.scene == nullptr || chain.scene->mainCamera == nullptr) continue;
    const float depth = ComputeFarLayerDepth(chain.scene->mainCamera);
    SetFarLayerDepth(chain.mainView, depth);
    SetFarLayerDepth(chain.deferredBuffer, depth);
    if (chain.deferredRestore != nullptr) SetFarLayerDepth(chain.deferredRestore, depth);
  }
}

// Gives all targets their sizes in one pass, from the display size, the stereo mode, the minimum
// aspect and the supersampling factor. A caller only has to change one of these inputs and set
// auxResizeRequested_.
void GraphicsManagerComponent::ResizeViewTargets() {
  auxResizeRequested_ = false;
  if (pipeline_ == nullptr || features_ == nullptr) return;
  const int32_t mode = features_->StereoMode();
  // A side of 0 is raised to 1, since a texture cannot have an empty side.
  uint32_t width = displayWidth_ != 0 ? displayWidth_ : 1;
  uint32_t height = displayHeight_ != 0 ? displayHeight_ : 1;
  // In a stereo mode one eye's size replaces the display size, which may be two eyes wide.
  if (mode != 0) GetEyeSize(&width, &height);
  // Screens narrower than the configuration's minimum aspect draw a shorter
  // main view.
  const bool keep = (features_->Flags() & RenderFeatureSet::kFlagForcePresentation) != 0;
  const float minimum = configuration_ != nullptr ? configuration_->minimumAspectRatio : 0.0f;
  height = LimitHeightToMinimumAspect(width, height, minimum, aspectRatio_, keep, mode);
  // A factor of 2 turns 1920 by 1080 into 3840 by 2160, four times the pixels.
  renderWidth_ = width * supersampling_;
  renderHeight_ = height * supersampling_;
  RenderTargetDescription colour;
  colour.SetCount(1);
  colour.formats[0] = o3dFormat_R16G16B16A16f_In16;
  RenderTargetDescription gbuffer;
  // The layout depends on normalsEncoding_, so the same value must reach the shaders;
  // PushNormalsEncoding does that further down.
  GBufferLayout5(&gbuffer, normalsEncoding_);
  const uint32_t backFormat = BackBufferFormat();
  for (uint32_t v = 0; v < 3; ++v) {
    SceneViewChain& chain = views_[v];
    if (!chain.IsBuilt()) continue;
    // The Aux view has its own size, set by a capture, and is not touched by supersampling.
    colour.width = gbuffer.width = v == 2 ? auxWidth_ : renderWidth_;
    colour.height = gbuffer.height = v == 2 ? auxHeight_ : renderHeight_;
    chain.SetTargetDescriptions(colour, gbuffer);
    viewAtlases_.SetSize(static_cast<int32_t>(v), colour.width, colour.height);
    if (chain.extraNode != nullptr) chain.extraNode->SetTargetSize(colour.width, colour.height, backFormat, 0);
    if (chain.gui != nullptr) chain.gui->SetTargetSize(renderWidth_, renderHeight_, backFormat, 0);
    if (chain.guiDepth != nullptr) chain.guiDepth->SetTargetSize(renderWidth_, renderHeight_, o3dFormat_R32f_In32, 0);
  }
  // The feature nodes are sized right after the views, with the same numbers, so a post node fits
  // the picture it reads.
  features_->ResizeTargets(renderWidth_, renderHeight_, renderWidth_, renderHeight_, auxWidth_, auxHeight_,
                           o3dFormat_R16G16B16A16f_In16, backFormat);
  PushNormalsEncoding();
  if (auxOutput_ != nullptr) auxOutput_->SetTargetSize(auxWidth_, auxHeight_, o3dFormat_R16G16B16A16f_In16, 0);
  SizeFarLayer();
  if (depthLink_ != nullptr) depthLink_->SetSize(renderWidth_, renderHeight_);
  if (uiNode_ != nullptr) uiNode_->SetRenderSize(renderWidth_, renderHeight_);
  if (projectileBatch_ != nullptr) projectileBatch_->SetRenderSize(renderWidth_, renderHeight_);
  if (holo_ != nullptr) {
    holo_->SetTargetSizes(HoloDisplayParams::kTargetSize, HoloDisplayParams::kTargetSize,
                          HoloDisplayParams::kTargetFormat, renderWidth_, renderHeight_);
  }
  // The schematic's elements draw into targets of the holographic size and
  // are fitted to the render size.
  if (schematic_ != nullptr) {
    schematic_->SetTargetSize(HoloDisplayParams::kTargetSize, HoloDisplayParams::kTargetSize,
                              HoloDisplayParams::kTargetFormat, 0);
    schematic_->SetFitSize(renderWidth_, renderHeight_);
  }
}

// Tells whether the back buffer has changed its size since the pipeline's root was given its
// target. A missing surface on either side counts as no mismatch.
bool GraphicsManagerComponent::OutputSizeMismatch() const {
  if (pipeline_ == nullptr || host_ == nullptr) return false;
  o3dSurface* target = nullptr;
  pipeline_->GetRoot(nullptr, &target);
  const o3dSurface* back = host_->GetBackBuffer();
  if (target == nullptr || back == nullptr) return false;
  return target->Width() != back->Width() || target->Height() != back->Height();
}

void GraphicsManagerComponent::SetAuxViewActive(bool on) {
  auxActive_ = on;
  views_[2].SetActive(features_.get(), on);
}

// Takes all links between the views, the Aux output, the combine node and the presentation apart.
// RebuildOutputs starts from this state, so old links never remain beside new ones.
void GraphicsManagerComponent::UnlinkViews() {
  if (pipeline_ == nullptr) return;
  if (depthLink_ != nullptr) depthLink_->Detach();
  for (uint32_t v = 0; v < 3; ++v) views_[v].Unlink(features_.get());
  if (auxOutputBuilt_ && auxOutput_ != nullptr && auxFinal_ != nullptr) {
    const uint32_t port = SceneColourCopyNode::kSceneInput;
    // Asked first, so that Unlink is called only for a link that exists.
    if (pipeline_->IsLinked(auxFinal_, 1, -1, auxOutput_.get(), port, -1)) {
      pipeline_->Unlink(auxFinal_, 1, auxOutput_.get(), port);
    }
  }
  // The last node of the Aux branch is known only through links, so it is forgotten with them.
  // RebuildOutputs finds it again.
  auxFinal_ = nullptr;
  if (features_ != nullptr) {
    DetachAllInputs(features_->StereoOutput(), pipeline_);
    DetachAllInputs(features_->Presentation(), pipeline_);
  }
  pipeline_->SetRoot(nullptr, host_ != nullptr ? host_->GetBackBuffer() : nullptr);
  presented_ = nullptr;
}

// Links the graph from the scene views to the presentation node. colour0 walks along the chain: it
// starts at view 0's MainRestore, Link moves it to the view's last colour node, the stereo node
// may take its place, and what remains feeds the presentation.
void GraphicsManagerComponent::RebuildOutputs() {
  if (pipeline_ == nullptr || features_ == nullptr || host_ == nullptr || !views_[0].IsBuilt()) return;
  PresentationNode* presentation = features_->Presentation();
  // An early return leaves rebuildOutputs_ set, so Update tries again in the next frame.
  if (presentation == nullptr) return;
  const bool shadows = qualityOptions_.shadowQuality != 0;
  const int32_t stereo = features_->StereoMode();
  SceneViewChain::LinkOptions options;
  options.useRestore = useRestore_;
  options.shadows = shadows;
  options.antiAliasMode = features_->AntiAliasMode();
  // View 0, and view 1 in a stereo mode.
  RenderNode* colour0 = views_[0].mainRestore;
  RenderNode* depth0 = colour0;
  options.extraNode = views_[0].extraNode;
  views_[0].Link(features_.get(), &colour0, &depth0, options);
  // The far layer's view draws into the far-layer node, which MainView 0
  // reads.
  if (farLayerView_ != nullptr && farLayerNode_ != nullptr) {
    LinkInput(farLayerView_.get(), farLayerNode_.get(), SceneColourCopyNode::kSceneInput);
    // Asked before adding, because these inputs survive a rebuild of the links and would otherwise
    // be entered again each time.
    if (views_[0].mainView != nullptr && !pipeline_->HasNodeInput(farLayerNode_.get(), views_[0].mainView)) {
      pipeline_->AddNodeInput(farLayerNode_.get(), views_[0].mainView);
    }
  }
  // MainView 0 draws after the projectiles' batches and the UI's
  // off-screen movies.
  if (projectileBatch_ != nullptr && views_[0].mainView != nullptr &&
      !pipeline_->HasNodeInput(projectileBatch_.get(), views_[0].mainView)) {
    pipeline_->AddNodeInput(projectileBatch_.get(), views_[0].mainView);
  }
  if (uiNode_ != nullptr && views_[0].mainView != nullptr &&
      !pipeline_->HasNodeInput(uiNode_.get(), views_[0].mainView)) {
    pipeline_->AddNodeInput(uiNode_.get(), views_[0].mainView);
  }
  // View 0's lighting waits for the reduced copy of the G-buffer's depth.
  if (depthLink_ != nullptr && views_[0].deferredShading != nullptr) {
    depthLink_->Attach(views_[0].deferredBuffer, 0, views_[0].deferredShading->LightingNode());
  }
  RenderNode* colour1 = nullptr;
  // Only a stereo mode links view 1. Outside of one it may still be built, but nothing leads from
  // it to the screen.
  if (stereo != 0) {
    CreateSecondaryView();
    if (views_[1].IsBuilt()) {
      colour1 = views_[1].mainRestore;
      RenderNode* depth1 = colour1;
      // The second eye takes over all options of the first except the extra node, which belongs to
      // its own chain.
      SceneViewChain::LinkOptions second = options;
      second.extraNode = views_[1].extraNode;
      views_[1].Link(features_.get(), &colour1, &depth1, second);
    }
  }
  // The Aux branch: its lighting over the G-buffer alone, MainRestore into
  // its HDR node.
  if (views_[2].IsBuilt()) {
    RenderNode* colour2 = views_[2].mainRestore;
    RenderNode* depth2 = colour2;
    SceneViewChain::LinkOptions aux = options;
    // The Aux branch goes without extra node, restore and anti-aliasing, whatever the main view
    // uses.
    aux.extraNode = nullptr;
    aux.useRestore = false;
    aux.antiAliasMode = 0;
    views_[2].Link(features_.get(), &colour2, &depth2, aux);
    auxFinal_ = colour2;
    if (auxOutputBuilt_ && auxOutput_ != nullptr)
      LinkInput(auxFinal_, auxOutput_.get(), SceneColourCopyNode::kSceneInput);
  }
  // View 0's picture enters at port 2 and view 1's at port 3. If the second picture or the stereo
  // node is missing, view 0 goes straight on to the presentation.
  if (stereo != 0 && colour1 != nullptr) {
    if (StereoOutputNode* combine = features_->StereoOutput()) {
      LinkInput(colour0, combine, 2);
      LinkInput(colour1, combine, 3);
      colour0 = combine;
    }
  }
  const uint32_t width = displayWidth_ != 0 ? displayWidth_ : 1;
  const uint32_t height = displayHeight_ != 0 ? displayHeight_ : 1;
  presentation->Resize(width, height, BackBufferFormat());
  LinkInput(colour0, presentation, PostProcessNode::kPictureInput);
  pipeline_->SetRoot(presentation, host_->GetBackBuffer());
  presented_ = presentation;
  pipeline_->MarkDirty();
  // Cleared only here, after everything is linked. linkedStereoMode_ records which mode these
  // links serve; Update compares it with the wanted mode and asks for another rebuild when they
  // differ.
  rebuildOutputs_ = false;
  linkedStereoMode_ = stereo;
}

void GraphicsManagerComponent::CreateFarLayer() {
  if (pipeline_ == nullptr) return;
  // Each part is made only if it is missing, so a call after a failed allocation continues where
  // the earlier one stopped.
  if (farLayerScene_ == nullptr) {
    farLayerScene_.reset(new (std::nothrow) FragmentScene(pipeline_));
    if (farLayerScene_ == nullptr) return;
    farLayerScene_->flags |= kFarLayerSceneFlag;
  }
  if (farLayerView_ == nullptr) {
    PassKind* hdr = passGroups_.Get(PipelinePassGroups::kHdr);
    farLayerView_.reset(new (std::nothrow) RenderView(pipeline_, farLayerScene_.get(), hdr));
    if (farLayerView_ == nullptr) return;
    // Covers every layer of the HDR kind; without that kind the range is empty.
    farLayerView_->SetLayerRange(0, hdr != nullptr ? hdr->layerCount : 0);
    farLayerView_->SetClearValues(kFarLayerClearFlags, SceneViewChain::kOpaqueBlack, kFarLayerClearDepth, 0, false);
    // No allocation, no node: the view then draws for nobody.
    farLayerNode_.reset(new (std::nothrow) SceneColourCopyNode(pipeline_));
    SizeFarLayer();
  }
}

IUserInterface* GraphicsManagerComponent::UserInterface() const {
  // A UI handed in wins. Otherwise it is looked up on every call and never stored here, as it may
  // come and go.
  if (userInterface_ != nullptr) return userInterface_;
  return GetOwner() != nullptr ? LookupInterface<IUserInterface>() : nullptr;
}

void GraphicsManagerComponent::CreateUiRenderNode() {
  if (uiNode_ != nullptr || pipeline_ == nullptr) return;
  uiNode_.reset(new (std::nothrow) UIRenderNode(pipeline_, kUiNodeTextureSize));
  if (uiNode_ != nullptr && manager_ != nullptr) uiNode_->SetQuadRenderer(manager_->quads);
  HandUiRenderNode();
}

void GraphicsManagerComponent::SubmitMenuBackgroundDraw(UIMenuBackgroundDraw* draw, const float offsets[4]) {
  if (draw != nullptr) draw->SetOffsets(offsets);
  // A null draw is passed on to the node as well; only the offsets need a real one.
  if (uiNode_ != nullptr) uiNode_->SubmitBackground(draw);
}

// uiNodeHolder_ remembers which UI has the node, so it is handed over once and the same UI is told
// at the release. PreRender calls this each frame until a UI is there.
void GraphicsManagerComponent::HandUiRenderNode() {
  if (uiNode_ == nullptr || uiNodeHolder_ != nullptr) return;
  IUserInterface* ui = UserInterface();
  if (ui == nullptr) return;
  ui->SetRenderNode(uiNode_.get());
  uiNodeHolder_ = ui;
}

// The UI forgets the node first, then the pipeline loses its links to it, and only then is it
// deleted. In any other order one of them would keep a dead pointer.
void GraphicsManagerComponent::ReleaseUiRenderNode() {
  if (uiNodeHolder_ != nullptr) uiNodeHolder_->SetRenderNode(nullptr);
  uiNodeHolder_ = nullptr;
  if (uiNode_ != nullptr && pipeline_ != nullptr) {
    DetachAllInputs(uiNode_.get(), pipeline_);
    for (SceneViewChain& chain : views_) {
      if (chain.mainView != nullptr && pipeline_->HasNodeInput(uiNode_.get(), chain.mainView)) {
        pipeline_->RemoveNodeInput(uiNode_.get(), chain.mainView);
      }
    }
  }
  uiNode_.reset();
}

void GraphicsManagerComponent::ReleaseProjectileBatch() {
  if (projectileBatch_ != nullptr && pipeline_ != nullptr) {
    // The batch is taken off every main view that has it as an input. This needs the views, so
    // teardown calls it before the chains are released.
    for (SceneViewChain& chain : views_) {
      if (chain.mainView != nullptr && pipeline_->HasNodeInput(projectileBatch_.get(), chain.mainView)) {
        pipeline_->RemoveNodeInput(projectileBatch_.get(), chain.mainView);
      }
    }
  }
  projectileBatch_.reset();
}

void GraphicsManagerComponent::ReleaseFarLayer() {
  if (pipeline_ != nullptr) {
    if (farLayerNode_ != nullptr) DetachAllInputs(farLayerNode_.get(), pipeline_);
    for (SceneViewChain& chain : views_) {
      if (farLayerNode_ != nullptr && chain.mainView != nullptr &&
          pipeline_->HasNodeInput(farLayerNode_.get(), chain.mainView)) {
        pipeline_->RemoveNodeInput(farLayerNode_.get(), chain.mainView);
      }
    }
  }
  // Node, view and scene go in the reverse order of their making, since the view was made with the
  // scene.
  farLayerNode_.reset();
  farLayerView_.reset();
  farLayerScene_.reset();
}

// View and copy node get the same size, as the one draws into the other.
void GraphicsManagerComponent::SizeFarLayer() {
  if (farLayerView_ != nullptr) {
    farLayerView_->SetTargetSize(sidePassWidth_, sidePassHeight_, o3dFormat_B8G8R8A8un_In8, 0);
  }
  if (farLayerNode_ != nullptr) {
    farLayerNode_->SetTargetSize(sidePassWidth_, sidePassHeight_, o3dFormat_B8G8R8A8un_In8, 0);
  }
}

void GraphicsManagerComponent::SyncSidePass() {
  // The mark is cleared only when there is a view to size, so a size set before the build is not
  // lost.
  if (sidePassChanged_ && farLayerView_ != nullptr) {
    SizeFarLayer();
    sidePassChanged_ = false;
  }
  const FragmentScene* scene = views_[0].scene;
  if (farLayerScene_ == nullptr || scene == nullptr) return;
  // The far layer sees through copies of view 0's cameras. A culling camera that is the same
  // object as the main one needs no second copy.
  if (farLayerScene_->mainCamera != nullptr && scene->mainCamera != nullptr) {
    farLayerScene_->mainCamera->CopyFrom(*scene->mainCamera);
  }
  if (farLayerScene_->cullCamera != nullptr && farLayerScene_->cullCamera != farLayerScene_->mainCamera &&
      scene->cullCamera != nullptr) {
    farLayerScene_->cullCamera->CopyFrom(*scene->cullCamera);
  }
}

// Makes the Aux picture available to the UI as a named texture. Any return on a failure leaves
// relinkAux_ set, so the next Update tries again.
void GraphicsManagerComponent::LinkAuxiliaryOutput() {
  if (auxOutputBuilt_) {
    relinkAux_ = false;
    return;
  }
  if (pipeline_ == nullptr || features_ == nullptr) return;
  CreateView(2, auxWidth_, auxHeight_, false, false);
  if (auxOutput_ == nullptr) {
    auxOutput_.reset(new (std::nothrow) SceneColourCopyNode(pipeline_));
    if (auxOutput_ == nullptr) return;
  }
  if (auxFinal_ != nullptr) LinkInput(auxFinal_, auxOutput_.get(), SceneColourCopyNode::kSceneInput);
  // Makes the copy an input of MainView 0, so the Aux picture is ready before the main view, and
  // with it what shows the texture, is drawn.
  if (views_[0].mainView != nullptr) pipeline_->AddNodeInput(auxOutput_.get(), views_[0].mainView);
  SetShadowConsumer(2, true);
  if (IUserInterface* ui = UserInterface()) {
    ui->RegisterSceneTexture(oSymbol(oStringA(kAuxTextureName)), auxOutput_.get());
    // Remembers the UI that took the texture, so DetachAuxOutput can take it back from the same
    // one.
    auxTextureHolder_ = ui;
  }
  // View 2 or its output may have been made just now and still needs a size.
  ResizeViewTargets();
  relinkAux_ = false;
  auxOutputBuilt_ = true;
  SetAuxViewActive(captureRequested_);
}

// Takes the output off its users but keeps the node and its view for the next link. Called when
// the texture was never given out, it does hardly more than clear flags.
void GraphicsManagerComponent::DetachAuxOutput() {
  SetShadowConsumer(2, false);
  if (auxOutput_ != nullptr && pipeline_ != nullptr && views_[0].mainView != nullptr) {
    pipeline_->RemoveNodeInput(auxOutput_.get(), views_[0].mainView);
  }
  if (auxTextureHolder_ != nullptr) auxTextureHolder_->UnregisterSceneTexture(auxOutput_.get());
  auxTextureHolder_ = nullptr;
  auxOutputBuilt_ = false;
}

// Accepts null nodes, so callers can pass optional ones untested. Missing ports are added first:
// port 3 on a node with two ports adds two more. A link that exists is not made again.
void GraphicsManagerComponent::LinkInput(RenderNode* source, RenderNode* target, uint32_t port) {
  if (source == nullptr || target == nullptr) return;
  while (target->inputPorts.Count() <= port) target->AddInputPort();
  if (!pipeline_->IsLinked(source, 1, -1, target, port, -1)) pipeline_->Link(source, 1, target, port);
}

void GraphicsManagerComponent::ApplyGraphicsOptions() {
  optionsChanged_ = false;
  if (features_ == nullptr) return;
  // Another supersampling factor sizes the targets again.
  const uint32_t factor = std::clamp(displayOptions_.supersampling, 1u, 16u);
  // The factor was limited to 1 to 16 above: 0 counts as 1 and 20 as 16. Only a real change asks
  // for new target sizes.
  if (factor != supersampling_) {
    supersampling_ = factor;
    auxResizeRequested_ = true;
  }
  // This only states the wish. ApplyStereoModeChange carries it out in PreRender, once the display
  // allows it.
  features_->SetStereoMode(displayOptions_.stereoMode);
  features_->SetEyeSeparation(displayOptions_.eyeSeparation);
  features_->SetStereoFocalDistance(displayOptions_.stereoFocalDistance);
  features_->SetAmdCrashFix(displayOptions_.amdCrashFix);
  features_->SetGammaOffset(displayOptions_.gammaOffset);
  features_->ApplyGraphicsOptions(qualityOptions_);
  ApplyFeatureConsequences();
}

// Handles the settings that reach beyond the feature set. Each is compared with the value in use
// first, so applying unchanged options again causes neither a pipeline rebuild nor a shader write.
void GraphicsManagerComponent::ApplyFeatureConsequences() {
  if (const DamageDecalsLevel* decals = features_->damageDecals.Current();
      decals != nullptr && decals->enabled != damageDecalsEnabled_) {
    damageDecalsEnabled_ = decals->enabled;
    RequestPipelineRebuild();
  }
  if (const MaterialsLevel* materials = features_->materials.Current(); materials != nullptr && globals_ != nullptr) {
    const auto level = static_cast<int32_t>(materials->materialQualityLevel);
    if (level != globals_->MaterialQualityLevel()) globals_->SetMaterialQualityLevel(level);
  }
  if (IsHmdStereo()) SetHmdScale(qualityOptions_.hmdPixelDensity);
  particleSettingsChanged_ = false;
}

// --- The frame ---------------------------------------------------------------------

void GraphicsManagerComponent::PreRender() {
  if (features_ == nullptr) return;
  // Comes first, because new options can change the supersampling, the stereo mode and the resize
  // request that the lines below act on.
  if (optionsChanged_) {
    SnapshotGraphicsOptions();
    ApplyGraphicsOptions();
  }
  features_->UpdateFrame(supersampling_ > 1);
  ApplyStereoModeChange();
  // A display that wants another distortion variant gets targets sized
  // again.
  if (stereoMode_ == 3 || stereoMode_ == 4) {
    const IHmdDisplayControl* control = HmdDisplayControl();
    if (control != nullptr && control->GetDistortionVariant() != kDistortionVariant) auxResizeRequested_ = true;
  }
  // Answers all the reasons for new sizes gathered so far with a single resize.
  if (auxResizeRequested_ || OutputSizeMismatch()) ResizeViewTargets();
  // The GUI depth views follow the GUI depth setting.
  for (SceneViewChain& chain : views_) {
    if (chain.guiDepth != nullptr && (chain.guiDepth->active != 0) != guiDepth_) chain.SetGuiDepthActive(guiDepth_);
  }
  // The display's GPU groups: with more than one taking turns, each
  // group's copies of the UI's targets must be drawn every frame.
  if (displayQuery_ != nullptr) {
    if (displayQueryReady_) displaySample_ = displayQuery_->Poll();
    if (uiNode_ != nullptr) uiNode_->ApplyMultiGpuState(displayQueryReady_, displaySample_);
  }
  ChargeViewMemory();
  // The listeners run after the sizes are settled and before any view of the frame is submitted.
  for (uint32_t i = 0; i < renderListenerCount_; ++i) renderListeners_[i]->ProcessQueue();
  // A UI that came after the build takes the node now.
  HandUiRenderNode();
}

const ApplicationClock* GraphicsManagerComponent::FrameClock() const {
  if (clock_ != nullptr || GetOwner() == nullptr) return clock_;
  return static_cast<const ApplicationClock*>(LookupInterface(InterfaceIdOf<ApplicationClock>()));
}

// Keeps the accounting of video memory in step with what the views really hold. It runs each frame
// and also after each pipeline build.
void GraphicsManagerComponent::ChargeViewMemory() {
  for (uint32_t v = 0; v < 3; ++v) {
    DeferredLightingNodes* set = views_[v].deferredShading;
    if (set == nullptr) {
      // A view without lighting gives its charge back. Otherwise the charge is set only when the
      // lighting reports that its targets were allocated.
      viewCharges_[v].Clear();
    } else if (set->TakeTargetsAllocated()) {
      viewCharges_[v].Set(set->TargetBytes());
    }
  }
  if (lightRenderer_ != nullptr && lightRenderer_->GpuBytes() != lightRendererCharge_.Amount()) {
    lightRendererCharge_.Set(lightRenderer_->GpuBytes());
  }
  MemoryCharge transient;
  for (const SceneViewChain& chain : views_) {
    if (chain.deferredShading == nullptr) continue;
    // Set and cleared at once: the bytes pass through the accounting but do not stay charged after
    // this call.
    transient.Set(chain.deferredShading->TakeTransientBytes());
    transient.Clear();
  }
}

void GraphicsManagerComponent::OnPipelineMemoryChanged() {
  if (pipeline_ != nullptr) pipelineCharge_.Set(pipeline_->TargetBytes());
  ChargeViewMemory();
}

// A listener that is already in counts as success and is not added twice. A full table gives
// false. Listeners are called in the order they came.
bool GraphicsManagerComponent::AddRenderListener(IRenderListener* listener) {
  if (listener == nullptr) return false;
  for (uint32_t i = 0; i < renderListenerCount_; ++i) {
    if (renderListeners_[i] == listener) return true;
  }
  if (renderListenerCount_ == kRenderListeners) return false;
  renderListeners_[renderListenerCount_++] = listener;
  return true;
}

void GraphicsManagerComponent::RemoveRenderListener(IRenderListener* listener) {
  for (uint32_t i = 0; i < renderListenerCount_; ++i) {
    if (renderListeners_[i] != listener) continue;
    // Moves the later entries down by one, so the table stays without gaps and in order: taking B
    // out of A B C leaves A C.
    for (uint32_t j = i + 1; j < renderListenerCount_; ++j) renderListeners_[j - 1] = renderListeners_[j];
    --renderListenerCount_;
    return;
  }
}

// Brings sizes, links and per-frame values up to date. The camera copies made near its end use the
// records BuildFrameViews filled in the frame before, since that runs only after Update.
void GraphicsManagerComponent::Update(float seconds) {
  if (features_ == nullptr) return;
  if (host_ != nullptr && (host_->GetDisplayWidth() != outputWidth_ || host_->GetDisplayHeight() != outputHeight_)) {
    SetDisplaySize(host_->GetDisplayWidth(), host_->GetDisplayHeight());
  }
  if (features_->StereoMode() != linkedStereoMode_) rebuildOutputs_ = auxResizeRequested_ = true;
  HandleDebugActions();
  if (rebuildOutputs_ || relinkAux_) {
    // The Aux output comes off before the views are unlinked and goes back on last, because it is
    // tied both to MainView 0 and to the final node of the Aux branch.
    DetachAuxOutput();
    if (rebuildOutputs_) {
      UnlinkViews();
      // Sized between unlinking and linking, so that the new links join nodes that already have
      // their final sizes.
      if (auxResizeRequested_) ResizeViewTargets();
      RebuildOutputs();
    }
    LinkAuxiliaryOutput();
  }
  if (host_ != nullptr) host_->SetNoHmdMode(!IsHmdStereo());
  // captureRequested_ is the capture service's answer from its last tick. The view is switched
  // only when that answer changes.
  if (auxActive_ != captureRequested_) SetAuxViewActive(captureRequested_);
  if (auxResizeRequested_) ResizeViewTargets();
  SyncSidePass();
  // Follows the relinking, so the dump names the nodes this frame really draws.
  WritePipelineDump();
  SetFarLayerDepths();
  if (highResCapture_ != nullptr) {
    captureState_ = static_cast<uint32_t>(highResCapture_->AdvanceState(
        static_cast<int32_t>(captureState_), captureSettings_.values[0], captureSettings_.values[1]));
  }
  if (const ApplicationClock* clock = FrameClock(); globals_ != nullptr && (clock == nullptr || !clock->IsPaused())) {
    // Scrolling stands still while the clock is paused and otherwise follows its factor: a factor
    // of 0.5 over 0.016 seconds advances it by 0.008. Without a clock the factor is 1.
    globals_->AdvanceUVScrollTime((clock != nullptr ? clock->TimeFactor() : 1.0f) * seconds);
  }
  ApplyGuiBrightness(features_->GuiBrightness());
  // Feature flag 0x4 skips view 0's user-interface layer, 0x8 the UI's
  // off-screen movies.
  if (views_[0].extraNode != nullptr) views_[0].extraNode->skip = (features_->Flags() & 0x4u) != 0;
  if (uiNode_ != nullptr) uiNode_->skip = (features_->Flags() & 0x8u) != 0;
  if (RosterRenderer* beams = roster_.At(kBeamPosition)) beams->SetBeamFlag((features_->Flags() & 0x2000u) == 0);
  if (RosterRenderer* impact = roster_.At(kSchematicImpactPosition)) impact->AdvanceFrame();
  UpdatePointOfView();
  UpdateViewCameras(seconds);
  // Each view's ambient occlusion works from its own scene camera.
  for (uint32_t v = 0; v < 2; ++v) {
    SSAOEffectNode* ssao = features_->GetSsaoNode(v);
    if (ssao != nullptr && views_[v].scene != nullptr && views_[v].scene->mainCamera != nullptr) {
      ssao->SetCamera(*views_[v].scene->mainCamera);
    }
  }
  if (effectStack_ != nullptr) {
    // Blends the stack once and hands the one result to all three views, each of which passes it
    // to its own HDR node.
    effectStack_->Blend();
    HighDynamicRange::EffectStateView* views[3] = {&effectStackViews_[0], &effectStackViews_[1], &effectStackViews_[2]};
    effectStack_->ApplyToViews(views, 3);
  }
  // The effects come last, after the camera step above has run.
  RunEffectsHubs(seconds);
}

// Each part that draws interface elements keeps a factor of its own, so they are all told, every
// frame. Those that do not exist are passed over.
void GraphicsManagerComponent::ApplyGuiBrightness(float factor) {
  if (globals_ != nullptr) globals_->SetGuiBrightness(factor);
  for (uint32_t position : {kRadarPosition, kSchematicPosition, kSchematicImpactPosition}) {
    if (RosterRenderer* renderer = roster_.At(position)) renderer->SetGuiBrightness(factor);
  }
  if (holo_ != nullptr) holo_->SetGuiBrightness(factor);
  if (schematic_ != nullptr) schematic_->SetBrightness(factor);
  if (guiDraw_ != nullptr) guiDraw_->SetBrightness(factor);
}

bool GraphicsManagerComponent::GetDepthRange(float* nearest, float* farthest) const {
  // Without the reduced depth there is no measurement: the answer is false and both distances are
  // 0.
  if (depthLink_ != nullptr) return depthLink_->GetDepthRange(nearest, farthest);
  if (nearest != nullptr) *nearest = 0.0f;
  if (farthest != nullptr) *farthest = 0.0f;
  return false;
}

void GraphicsManagerComponent::CreateEffectStack() {
  if (effectStack_ != nullptr || configuration_ == nullptr) return;
  effectStack_ = std::make_unique<HighDynamicRange::EffectBlendingStack>();
  HighDynamicRange::EffectState& base = baseEffectState_;
  base = HighDynamicRange::EffectState();
  // The configuration holds two sets of HDR values, and its useReference switch decides which of
  // them forms the base state.
  const HdrSettings& block = configuration_->useReference ? configuration_->hdrNodeReference : configuration_->hdrNode;
  base.exposure = block.manualExposure;
  const HdrToneCurve& curve = block.toneCurve;
  // The seven values go over by position, so their order here is part of what EffectState expects.
  const float filmic[7] = {curve.shoulderStrength, curve.linearStrength, curve.linearAngle, curve.toeStrength,
                           curve.toeNumerator,     curve.toeDenominator, curve.linearWhite};
  std::copy(std::begin(filmic), std::end(filmic), base.filmic);
  base.gradingIndex = 0;
  base.gradingAmount = 1.0f;
  for (uint32_t flag : {0u, 1u, 2u, 3u, 4u}) base.SetGroupFlag(flag, 1);
  base.weight = 1.0f;
  for (uint32_t v = 0; v < 3; ++v) effectStackViews_[v] = EffectStackView{};
  for (uint32_t v = 0; v < 3; ++v) {
    effectStackViews_[v].owner = this;
    effectStackViews_[v].view = v;
  }
  // The same state is entered twice, with 0 and with 2 as the last argument. ReleaseEffectStack
  // has to name the same pairs to get both out. The stack is given the member's address, so the
  // state must live as long as the stack.
  effectStack_->Push(0, &base, 0);
  effectStack_->Push(0, &base, 2);
}

void GraphicsManagerComponent::ReleaseEffectStack() {
  if (effectStack_ == nullptr) return;
  effectStack_->Remove(0, &baseEffectState_, 0);
  effectStack_->Remove(0, &baseEffectState_, 2);
  effectStack_.reset();
}

o3dTexture* GraphicsManagerComponent::ResolveGradingTable(int32_t) const { return nullptr; }

void GraphicsManagerComponent::EffectStackView::ApplyBlendedState(const HighDynamicRange::EffectState& blended) {
  RenderFeatureSet* features = owner != nullptr ? owner->features_.get() : nullptr;
  HDREffectNode* hdr = features != nullptr ? features->HdrNode(view) : nullptr;
  // This one test covers a missing owner, missing features and a missing node, so owner can be
  // used freely below.
  if (hdr == nullptr) return;
  hdr->ApplyEffectState(blended, features->GetViewValue(view), owner->ResolveGradingTable(blended.gradingIndex));
}

void GraphicsManagerComponent::JoinLayerHubs() {
  if (host_ == nullptr || layerBeginHub_ != nullptr) return;
  SubscriberHub* begin = host_->GetLayerBeginHub();
  SubscriberHub* drawn = host_->GetLayerDrawnHub();
  if (begin == nullptr || drawn == nullptr) return;
  // A hub is remembered only if the subscription was made, so LeaveLayerHubs leaves exactly those
  // that were joined.
  if (SubscriberSlot::Subscribe(layerBeginSlot_, *begin, kLayerBeginKey) != nullptr) layerBeginHub_ = begin;
  if (SubscriberSlot::Subscribe(layerDrawnSlot_, *drawn, kLayerDrawnKey) != nullptr) layerDrawnHub_ = drawn;
}

void GraphicsManagerComponent::LeaveLayerHubs() {
  if (layerBeginHub_ != nullptr) SubscriberSlot::Unsubscribe(layerBeginSlot_, *layerBeginHub_, kLayerBeginKey);
  if (layerDrawnHub_ != nullptr) SubscriberSlot::Unsubscribe(layerDrawnSlot_, *layerDrawnHub_, kLayerDrawnKey);
  layerBeginHub_ = layerDrawnHub_ = nullptr;
  rangedCamera_ = nullptr;
}

// True for the four scene nodes of any view, which is where OnLayerBegin may change the camera.
// Post and GUI nodes are not among them.
bool GraphicsManagerComponent::IsScenePassNode(const RenderNode* node) const {
  if (node == nullptr) return false;
  for (const SceneViewChain& chain : views_) {
    if (node == chain.deferredBuffer || node == chain.deferredRestore || node == chain.mainView ||
        node == chain.mainRestore) {
      return true;
    }
  }
  return false;
}

// Runs before a layer is drawn. Early and late scene passes get a depth range of their own: the
// scene camera's near and far distances are swapped here and put back by OnLayerDrawn. It returns
// false on every path, which keeps the slot subscribed.
bool GraphicsManagerComponent::OnLayerBegin(const RenderLayer& layer) {
  if (manager_ == nullptr || objectsReleased_) return false;
  const PassKind* group = nullptr;
  uint32_t index = 0;
  if (!PassOfGroup(&layer, &group, &index) || !IsSceneGroup(group)) return false;
  const RenderNode* active = manager_->activeView;
  // The GUI record is drawn at the start of this pass, once for each eye's MainRestore. The index
  // given to Draw is the eye.
  if (index == kCockpitLatePass && guiDraw_ != nullptr && active != nullptr) {
    if (active == views_[0].mainRestore) {
      guiDraw_->Draw(0);
    } else if (active == views_[1].mainRestore) {
      guiDraw_->Draw(1);
    }
  }
  FragmentScene* scene = manager_->activeViewScene;
  RenderCamera* camera = scene != nullptr ? scene->mainCamera : nullptr;
  if (!IsScenePassNode(active) || camera == nullptr) return false;
  const bool early = IsEarlyPassIndex(index), late = IsLatePassIndex(index);
  // Only one camera can be changed at a time, since there is a single pair of saved distances. A
  // second change before OnLayerDrawn would overwrite the true values.
  if ((early || late) && rangedCamera_ == nullptr) {
    rangedCamera_ = camera;
    savedNear_ = camera->nearDistance;
    savedFar_ = camera->farDistance;
    camera->nearDistance = early ? kEarlyNear : kLateNear;
    camera->farDistance = early ? kEarlyFar : kLateFar;
    // Without these bits the camera would go on using matrices computed from the old distances.
    camera->dirty |= RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection | RenderCamera::kDirtyFrustum;
  }
  if (globals_ != nullptr && globals_->HasClipToWorldTransform()) {
    // Taken after the swap above, so the inverse belongs to the projection this very layer is
    // drawn with.
    const oMatrix44 clipToWorld = camera->GetViewProjection().Inverse();
    float rows[16];
    for (int r = 0; r < 4; ++r) {
      const oVector4& row = clipToWorld.Row(r);
      // Laid out row after row: the element in row 2, column 1 lands at index 9.
      for (int c = 0; c < 4; ++c) rows[r * 4 + c] = row.Lane(c);
    }
    globals_->SetClipToWorldTransform(rows);
  }
  return false;
}

bool GraphicsManagerComponent::OnLayerDrawn(const RenderLayer& layer) {
  // After a MainView's alpha-sorted pass the debug text sees through its
  // camera.
  if (debugText_ != nullptr && manager_ != nullptr && layer.index == kAlphaSortPass &&
      IsMainView(manager_->activeView)) {
    FragmentScene* scene = manager_->activeViewScene;
    if (RenderCamera* camera = scene != nullptr ? scene->mainCamera : nullptr) {
      const oMatrix44& viewProjection = camera->GetViewProjection();
      float rows[16];
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) rows[r * 4 + c] = viewProjection.Row(r).Lane(c);
      }
      debugText_->SetCamera(rows);
    }
  }
  // Null means that this layer had no range of its own, so there is nothing to put back.
  if (rangedCamera_ == nullptr) return false;
  rangedCamera_->nearDistance = savedNear_;
  rangedCamera_->farDistance = savedFar_;
  // Marks the derived matrices again, or the next layer would be drawn with those of the swapped
  // range.
  rangedCamera_->dirty |=
      RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection | RenderCamera::kDirtyFrustum;
  rangedCamera_ = nullptr;
  return false;
}

void GraphicsManagerComponent::RegisterDebugActions() {
  if (debugActionsRegistered_) return;
  IInputManager* input = input_;
  if (input == nullptr && GetOwner() != nullptr) input = LookupInterface<IInputManager>();
  // Without an input manager the registered flag stays false, and HandleDebugActions then returns
  // at once.
  if (input == nullptr) return;
  for (uint32_t a = 0; a < kDebugActions; ++a) debugActions_[a] = input->GetControl(kDebugActionNames[a]);
  debugActionsRegistered_ = true;
}

void GraphicsManagerComponent::ReleaseDebugActions() {
  // The last release of a handle unregisters its action.
  for (InputControlRef& action : debugActions_) action = InputControlRef();
  debugActionsRegistered_ = false;
}

namespace {

// The table index of a debug action, found while compiling: a name outside
// the table is not a constant expression.
void UnknownDebugAction() {}
consteval uint32_t DebugActionIndex(std::string_view name) {
  for (uint32_t a = 0; a < GraphicsManagerComponent::kDebugActions; ++a) {
    if (name == GraphicsManagerComponent::kDebugActionNames[a]) return a;
  }
  UnknownDebugAction();
  return GraphicsManagerComponent::kDebugActions;
}

}  // namespace

void GraphicsManagerComponent::HandleDebugActions() {
  if (!debugActionsRegistered_) return;
  auto fired = [this](uint32_t index) {
    const InputControl* record = debugActions_[index].Record();
    // A handle without a record counts as not pressed.
    return record != nullptr && record->presses > 0;
  };
  if (fired(DebugActionIndex("SaveRenderConfigFile")) && configuration_ != nullptr) {
    configuration_->BuildSaveDocument();
  }
  if (fired(DebugActionIndex("DumpRenderPipeline"))) RequestPipelineDump();
  // A press is ignored unless captureState_ is 0 and a capture can start.
  if (fired(DebugActionIndex("TakeHighResScreenshot")) && captureState_ == 0 && CanStartHighResCapture()) {
    RequestHighResCapture();
  }
  HDREffectNode* hdr = features_ != nullptr ? features_->HdrNode(0) : nullptr;
  if (hdr != nullptr) {
    HighDynamicRange::HdrNodeSettings& settings = hdr->Stage().settings;
    if (fired(DebugActionIndex("ShowHDRText"))) settings.showDebugText = settings.showDebugText != 0 ? 0 : 1;
    if (fired(DebugActionIndex("ShowHDRImg"))) settings.showDebugTextures = settings.showDebugTextures != 0 ? 0 : 1;
  }
  // Flips both bits at once. Update reads them each frame to skip view 0's extra node and the UI's
  // movies, so one press hides both and the next brings them back.
  if (fired(DebugActionIndex("Debug_ToggleRender")) && features_ != nullptr) features_->flags ^= 0x4u | 0x8u;
}

IOculus* GraphicsManagerComponent::HmdService() {
  if (hmdService_ != nullptr) return hmdService_;
  return GetOwner() != nullptr ? LookupInterface<IOculus>() : nullptr;
}

void GraphicsManagerComponent::HmdScreenCamera::GetLayerCamera(bool secondEye, float scaleX, float scaleY,
                                                               float distance, oMatrix44* out) const {
  *out = oMatrix44::Identity();
  // Without a device the caller gets the identity set above.
  if (device != nullptr) device->EyeOrthoProjection(secondEye ? 1 : 0, scaleX, scaleY, distance, out);
}

HmdDevice* GraphicsManagerComponent::Hmd() const {
  if (hmd_ != nullptr) return hmd_;
  const IOculus* service = hmdService_ != nullptr  ? hmdService_
                           : GetOwner() != nullptr ? LookupInterface<IOculus>()
                                                   : nullptr;
  return service != nullptr ? service->GetHmdDevice() : nullptr;
}

void GraphicsManagerComponent::SetHmdScale(float value) {
  IOculus* service = HmdService();
  // The same density again returns here, so applying options that did not change it does not cost
  // a resize.
  if (service == nullptr || !service->IsInitialised() || service->GetPixelsPerDisplayPixel() == value) return;
  service->SetPixelsPerDisplayPixel(value);
  auxResizeRequested_ = true;
}

// Runs at the start of every frame, before PreRender, which reads hmdState_ when it decides on a
// stereo mode.
void GraphicsManagerComponent::CheckHmdConnection() {
  IOculus* service = HmdService();
  const bool connected = service != nullptr && service->HasHmd();
  hmdState_ = connected ? 1 : 2;
  // One distortion operator serves every connection: it is made the first
  // time a display is connected and kept until the teardown.
  if (connected && distortion_ == nullptr && pipeline_ != nullptr) {
    distortion_ = std::make_unique<HmdDistortionOperator>(GetDevice(), StereoCombineEffect());
    if (combine_ != nullptr) combine_->SetOperator(distortion_.get(), false);
  }
  // A lost display turns stereo off in two places. With only the features changed, the next
  // snapshot of the preset's options would bring the HMD mode back.
  if (!connected && features_ != nullptr && (features_->StereoMode() == 3 || features_->StereoMode() == 4)) {
    if (presets_ != nullptr) presets_->displayOptions.stereoMode = 0;
    features_->SetStereoMode(0);
  }
  // The display mode an HMD mode needs.
  SwitchDisplayMode();
}

IHmdDisplayControl* GraphicsManagerComponent::HmdDisplayControl() const {
  if (hmdControl_ != nullptr) return hmdControl_;
  return GetOwner() != nullptr ? LookupInterface<IHmdDisplayControl>() : nullptr;
}

// Passes the user's three options on to the display. They matter only while one is connected,
// which is state 1.
void GraphicsManagerComponent::SyncHmdOptions() {
  if (hmdState_ != 1) return;
  IHmdDisplayControl* control = HmdDisplayControl();
  if (control == nullptr) return;
  const bool setting = control->GetDisplaySetting();
  if (setting != hmdOptions_[0]) control->SetDisplaySetting(hmdOptions_[0]);
  if (distortion_ != nullptr) {
    // Judged by the setting as it was read above, so a change made in this call counts for the
    // timewarp from the next frame on.
    distortion_->SetTimewarp(hmdOptions_[1] && setting);
    distortion_->SetOverdrive(hmdOptions_[2]);
  }
}

void GraphicsManagerComponent::DistortionTimewarp::EyeTimewarp(int32_t eye, const oMatrix44& renderPose,
                                                               oMatrix44 out[2]) const {
  // Without a service the two matrices stay as the caller had them.
  if (IOculus* service = owner->HmdService()) service->GetEyeTimewarpMatrices(eye, renderPose, out);
}

bool GraphicsManagerComponent::BuildDistortionMeshes() {
  IOculus* service = HmdService();
  HmdDistortionMeshes meshes;
  // Any missing part gives false, and nothing is uploaded.
  if (distortion_ == nullptr || service == nullptr || !service->GetDistortionMeshes(&meshes)) return false;
  return distortion_->UploadMeshes(meshes, &distortionTimewarp_);
}

void GraphicsManagerComponent::UpdatePointOfView() {
  // Looked up each frame: the audio service may come and go before this.
  IAudioServiceGate* audio = audio_;
  if (audio == nullptr && GetOwner() != nullptr) audio = LookupInterface<IAudioServiceGate>();
  if (audio != nullptr) audio->SetNamedValue("pov", viewState_.IsInside() ? "in" : "out");
}

void GraphicsManagerComponent::CreateEffectsQueue() {
  JobSystem* jobs = JobSystem::Instance();
  // With a queue already there nothing is made, so a repeated call keeps the first one.
  if (effectsQueue_ != nullptr || jobs == nullptr) return;  // without job threads effects run inline
  effectsQueue_ = jobs->CreateQueueNamed(kEffectsQueueName, kEffectsQueueBytes, kEffectsQueueMask, kEffectsQueueLevel);
}

void GraphicsManagerComponent::DestroyEffectsQueue() {
  if (effectsQueue_ == nullptr) return;
  // Its last batch is waited for, helping with it.
  DestroyJobQueue(effectsQueue_, kJobWaitHelp);
  effectsQueue_ = nullptr;
}

// Lets the subscribers of the three hubs do their effects work. They get the queue, which may be
// null, and the frame's time.
void GraphicsManagerComponent::RunEffectsHubs(float seconds) {
  const EffectsHubArgument argument{effectsQueue_, seconds};
  if (!generalHub_.Hub().IsIdle()) generalHub_.Hub().Run(&argument);
  // The two hubs run one after the other, each followed by a wait, so work queued by the second
  // starts only after the first one's is done. The general hub gets no wait of its own.
  for (SubscriberHub* hub : {&firstHub_.Hub(), &secondHub_.Hub()}) {
    if (hub->IsIdle()) continue;
    hub->Run(&argument);
    if (effectsQueue_ != nullptr) effectsQueue_->WaitForFence(effectsQueue_->CloseBatch(), kJobWaitHelp);
  }
  RosterRenderer* particles = roster_.At(RendererRoster::kParticles);
  if (particles == nullptr) return;
  // The particle renderer takes over the batch that is closed here. Without a queue the batch
  // number is 0.
  particles->TakeEffectsBatch(effectsQueue_, effectsQueue_ != nullptr ? effectsQueue_->CloseBatch() : 0);
}

void GraphicsManagerComponent::WritePipelineDump() {
  if (!dumpRequested_) return;
  // Cleared before the tests, so a request that cannot be met is dropped and not tried again each
  // frame.
  dumpRequested_ = false;
  if (pipeline_ == nullptr || features_ == nullptr || host_ == nullptr) return;
  // Recorder and hook are made with the first dump and kept, because nodes go on calling the hook
  // until teardown releases them.
  if (dumpRecorder_ == nullptr) {
    dumpRecorder_ = std::make_unique<PipelineDumpRecorder>(host_->GetDevice(), oStringA(host_->GetOutputFolder()));
    dumpHook_ = std::make_unique<PipelineDumpHook>(dumpRecorder_.get());
  }
  const oDateTime now = oDateTime::FromTime(oTime(false), oDateTime::kUtc);
  if (!dumpRecorder_->BeginDump(PipelineDumpRecorder::DumpName(now))) {
    FrameworkApplication::LogLine(oStringA("Graphics manager: the pipeline dump folder could not be made"));
    return;
  }
  // Each cascade's last tile view, then views 0 and 1 (the Aux view is not
  // dumped).
  if (cascadeSet_ != nullptr) {
    for (uint32_t atlas = 0; atlas < cascadeSet_->AtlasCount(); ++atlas) {
      RenderNode* last = nullptr;
      for (uint32_t tile = 0; tile < ShadowTileViews::kMaxTiles; ++tile) {
        RenderNode* view = cascadeSet_->GetTileView(atlas, tile);
        // Tiles are asked for in order, and the first null ends the search.
        if (view == nullptr) break;
        last = view;
      }
      if (last == nullptr) continue;
      dumpRecorder_->AddNode(last, oStringA::FromFormat("ShadowFrustum_%u", atlas));
      dumpHook_->Hook(pipeline_, last);
    }
  }
  for (uint32_t v = 0; v < 2; ++v) {
    const SceneViewChain& chain = views_[v];
    if (!chain.IsBuilt()) continue;
    const char* view = SceneViewChain::kViewNames[v];
    // Enters one pass under the view's name, an underscore and the pass name, and hooks its node.
    // A feature that has no node in this view is passed over.
    auto add = [&](RenderNode* node, const char* pass) {
      if (node == nullptr) return;
      dumpRecorder_->AddNode(node, oStringA::FromFormat("%s_%s", view, pass));
      dumpHook_->Hook(pipeline_, node);
    };
    add(chain.deferredBuffer, "DeferredBuffer");
    add(chain.deferredRestore, "DeferredRestore");
    add(chain.reducedSize, "ReducedSize");
    add(features_->GetSsaoNode(v), "SSAO");
    if (chain.deferredShading != nullptr) {
      RenderNode* lighting = chain.deferredShading->LightingNode();
      dumpRecorder_->AddDeferredShading(chain.deferredShading, oStringA::FromFormat("%s_DeferredShading", view));
      // The set is recorded under its own address while the callback arrives with the lighting
      // node. This entry connects the two, and it is made before the node is hooked.
      dumpHook_->AddShading(lighting, chain.deferredShading);
      dumpHook_->Hook(pipeline_, lighting);
    }
    add(chain.mainView, "MainView");
    add(chain.mainRestore, "MainRestore");
    add(chain.guiDepth, "GUIDepth");
    add(chain.gui, "GUI");
    add(features_->GetBloomNode(v), "Bloom");
    add(features_->HdrNode(v), "HDR");
    add(features_->GetAntiAliasNode(v, AntiAliasNode::kFxaa), "FXAA");
    add(features_->GetAntiAliasNode(v, AntiAliasNode::kMlaa), "MLAA");
  }
  FrameworkApplication::LogLine(oStringA("Graphics manager: dumping the render pipeline into ") +
                                dumpRecorder_->DumpFolder());
}

void GraphicsManagerComponent::SubmitViews() {
  frameViews_.Clear();
  // The views take the frame's camera records once they are valid (before
  // that, the scenes' own cameras): view 0's scene with the main record (the
  // first eye's with an eye pair) and the shared camera record, its GUI
  // scene with the user-interface record; with an eye pair the second eye's
  // pair; the far-layer scene with the main entry's camera; the views of
  // the holographic displays with it; the Aux view while it runs.
  const bool records = (cameraFlags_ & kCameraMonoValid) != 0;
  // Before the first valid records the answer comes from the linked stereo mode, and the scenes'
  // own cameras are used.
  const bool pair = records ? (cameraFlags_ & kCameraEyePair) != 0 : linkedStereoMode_ != 0;
  auto cameraOf = [&](FragmentScene* scene, uint32_t record) {
    return records ? &cameraRecords_[record] : scene->mainCamera;
  };
  const SharedCameraRecord* shared = &viewCameras_[0];
  const SceneViewChain& first = views_[0];
  // The map's mode reaches both eyes' scenes; while it is on the views that
  // lay the flight scene under the main view from beside it (the far layer,
  // the holographic displays and the schematic's elements) are left out.
  mapScene_.ApplyTo(first.scene);
  mapScene_.ApplyTo(views_[1].scene);
  const bool besideViews = !mapScene_.IsMapMode();
  RenderCamera* mainCamera = nullptr;
  if (first.scene != nullptr) {
    // Record 2 is the first eye's drawing camera and record 4 the second eye's; 8 and 9 are the
    // GUI's. BuildFrameViews fills them.
    mainCamera = cameraOf(first.scene, pair ? 2 : 0);
    frameViews_.Add(first.scene, mainCamera, shared, &viewRecords_[0], true, true);
  }
  if (first.guiScene != nullptr) {
    frameViews_.Add(first.guiScene, cameraOf(first.guiScene, 8), nullptr, &guiRecord_, true, false);
  }
  const SceneViewChain& second = views_[1];
  // A second view that is built but not linked is left out, since nothing would show its picture.
  if (pair && second.scene != nullptr && second.linked) {
    frameViews_.Add(second.scene, cameraOf(second.scene, 4), shared, &viewRecords_[1], false, false);
    if (second.guiScene != nullptr) {
      frameViews_.Add(second.guiScene, cameraOf(second.guiScene, 9), nullptr, &guiRecord_, false, false);
    }
  }
  // mainCamera is null only without a first scene or camera; the views that borrow it are then
  // left out as well.
  if (farLayerScene_ != nullptr && mainCamera != nullptr && besideViews) {
    frameViews_.Add(farLayerScene_.get(), mainCamera, nullptr, &farLayerRecord_, false, false);
  }
  // The holographic displays' views see through the main camera, and so do
  // the schematic's elements that are switched on.
  if (holo_ != nullptr && mainCamera != nullptr && besideViews) {
    for (const HoloDisplayParams::View& view : holo_->Views()) {
      frameViews_.Add(view.scene, mainCamera, nullptr, view.record, false, false);
    }
  }
  // Both lists below use this, so that they agree on which elements are shown. The index passed
  // with a scene is also the index of its record.
  const auto forShownElements = [this, besideViews](auto&& use) {
    if (schematic_ == nullptr || !besideViews) return;
    for (uint32_t i = 0; i < schematic_->ElementCount(); ++i) {
      FragmentScene* scene = schematic_->ElementScene(i);
      if (scene != nullptr && scene->enabled != 0) use(scene, &schematicRecords_[i]);
    }
  };
  if (mainCamera != nullptr) {
    forShownElements([&](FragmentScene* scene, GraphicsViewRecord* record) {
      frameViews_.Add(scene, mainCamera, nullptr, record, false, false);
    });
  }
  // The overlays of the shown elements' displays, for the elements' views.
  if (schematic_ != nullptr && besideViews) {
    omModel2Renderer* models = GetModelManager();
    for (uint32_t i = 0; i < schematic_->ElementCount(); ++i) {
      FragmentScene* scene = schematic_->ElementScene(i);
      if (scene == nullptr || scene->enabled == 0) continue;
      // Without a model renderer the overlay is run with a null view.
      schematic_->RunOverlayDraw(i, &schematicOverlayHub_, models != nullptr ? models->View(scene) : nullptr);
    }
  }
  const SceneViewChain& aux = views_[2];
  RenderCamera* auxCamera = nullptr;
  if (aux.scene != nullptr && auxActive_) {
    // A capture draws with the face camera of its service and not with the scene's own.
    auxCamera = envmap_ != nullptr ? &envmap_->Camera() : aux.scene->mainCamera;
    frameViews_.Add(aux.scene, auxCamera, shared, &viewRecords_[2], false, false);
  }
  // The same scene views for the named passes; only the main scenes take
  // lens flares.
  passViews_.clear();
  // Collects the views for the passes registered by name. A view without scene or camera is
  // dropped here, so those passes need not test for it.
  auto passView = [&](FragmentScene* scene, RenderCamera* camera, bool flares, int32_t stereoPair, uint32_t eye) {
    if (scene == nullptr || camera == nullptr) return;
    PipelinePassView view;
    view.scene = scene;
    view.camera = camera;
    view.allowsLensFlares = flares;
    view.stereoPair = stereoPair;
    view.eye = eye;
    passViews_.push_back(view);
  };
  const bool eyes = pair && first.scene != nullptr && second.scene != nullptr && second.linked;
  // Outside a pair a view carries pair -1 and eye 0. With both eyes, the two scenes carry pair 0
  // and the eyes 1 and 2.
  if (first.scene != nullptr) passView(first.scene, mainCamera, true, eyes ? 0 : -1, eyes ? 1 : 0);
  if (eyes) passView(second.scene, cameraOf(second.scene, 4), true, 0, 2);
  if (first.guiScene != nullptr) passView(first.guiScene, cameraOf(first.guiScene, 8), false, -1, 0);
  if (eyes && second.guiScene != nullptr) passView(second.guiScene, cameraOf(second.guiScene, 9), false, -1, 0);
  if (farLayerScene_ != nullptr && besideViews) passView(farLayerScene_.get(), mainCamera, false, -1, 0);
  if (holo_ != nullptr && besideViews) {
    for (const HoloDisplayParams::View& view : holo_->Views()) passView(view.scene, mainCamera, false, -1, 0);
  }
  forShownElements([&](FragmentScene* scene, GraphicsViewRecord*) { passView(scene, mainCamera, false, -1, 0); });
  if (auxCamera != nullptr) passView(aux.scene, auxCamera, false, -1, 0);
  // The shadow views are added last because they depend on the main camera chosen above.
  SubmitShadowViews(mainCamera);
  if (manager_ != nullptr) manager_->SubmitScenes(false);
}

bool GraphicsManagerComponent::AttachDustMoteField(DustMoteFieldRecord* field) {
  if (field == nullptr || headless_) return false;
  // A field attached twice has one entry, and the call still succeeds. What it needs from the
  // renderer is made later, by MakeDustMoteField.
  if (DustMoteFieldOf(field) == nullptr) dustFields_.push_back(std::make_unique<InFlightSceneLighting>(field));
  return true;
}

void GraphicsManagerComponent::DetachDustMoteField(DustMoteFieldRecord* field) {
  InFlightSceneLighting* lighting = DustMoteFieldOf(field);
  if (lighting == nullptr) return;
  // The plain pointer leaves the submitted list before the owning entry is erased, since that
  // destroys the object.
  dustSubmitted_.erase(std::remove(dustSubmitted_.begin(), dustSubmitted_.end(), lighting), dustSubmitted_.end());
  dustFields_.erase(std::find_if(dustFields_.begin(), dustFields_.end(),
                                 [&](const std::unique_ptr<InFlightSceneLighting>& f) { return f.get() == lighting; }));
}

InFlightSceneLighting* GraphicsManagerComponent::DustMoteFieldOf(const DustMoteFieldRecord* field) const {
  for (const std::unique_ptr<InFlightSceneLighting>& f : dustFields_) {
    if (field != nullptr && f->Record() == field) return f.get();
  }
  return nullptr;
}

void GraphicsManagerComponent::MakeDustMoteField(InFlightSceneLighting* field) {
  // Makes the field's render side on the first submission after the build. Whatever is missing
  // leaves Field() null, so the next submission tries again.
  if (field->Field() != nullptr || !pipelineReady_ || objectsReleased_) return;
  // A renderer of another type at this position gives null here, and the field waits.
  auto* renderer = dynamic_cast<ItemFragmentRenderer*>(RendererAt(4));
  if (renderer == nullptr) return;
  // The material is loaded once and shared by all fields. Teardown resets the handle, so the next
  // build loads it again.
  if (dustMaterial_.Ref().Name().IsEmpty() && rosterResources_ != nullptr) {
    dustMaterial_ = FragmentMaterialHandle::FromName(InFlightSceneLighting::kMaterialName, rosterResources_, true);
  }
  // The field is unlit, as the quads are: the first environment.
  field->MakeField(renderer, dustMaterial_, GetDevice(), GetLightingEnvironment(0));
}

void GraphicsManagerComponent::SubmitDustMoteField(DustMoteFieldRecord* field, const void*) {
  InFlightSceneLighting* lighting = DustMoteFieldOf(field);
  if (lighting == nullptr) return;
  MakeDustMoteField(lighting);
  // Once a frame, however many primary views submit it.
  lighting->Update(framesRendered_);
  // Several views may submit the same field in one frame; it is drawn once per scene all the same.
  if (std::find(dustSubmitted_.begin(), dustSubmitted_.end(), lighting) == dustSubmitted_.end()) {
    dustSubmitted_.push_back(lighting);
  }
}

void GraphicsManagerComponent::SubmitDustMoteFields() {
  // The scene views 0 and 1 (both eyes) among the frame's pass views: the
  // second eye only while the frame has an eye pair.
  const std::vector<InFlightSceneLighting*> submitted = std::move(dustSubmitted_);
  // Starts the next frame with an empty list, so a field has to be submitted again every frame to
  // stay visible.
  dustSubmitted_.clear();
  for (const PipelinePassView& view : passViews_) {
    if (view.scene == nullptr || (view.scene != views_[0].scene && view.scene != views_[1].scene)) continue;
    for (InFlightSceneLighting* field : submitted) field->SubmitTo(view.scene);
  }
}

void GraphicsManagerComponent::SubmitShadowViews(const RenderCamera* camera) {
  if (camera == nullptr) return;
  // The cascades fit themselves to view 0's culling camera (the main
  // entry's camera), the spot shadows rank their lights from its position.
  oArray<ShadowCullingFrustum> frusta;
  if (cascadeSet_ != nullptr) cascadeSet_->CollectCullingFrusta(&frusta);
  // This count is the border in the common list: entries below it came from the cascades, the rest
  // from the spot shadows. The loop below gives the two kinds different switches by it.
  const uint32_t cascades = frusta.Count();
  if (spotSet_ != nullptr) spotSet_->CollectCullingFrusta(camera->transform.translation, &frusta);
  for (uint32_t i = 0; i < frusta.Count(); ++i) {
    const ShadowCullingFrustum& frustum = frusta[i];
    if (frustum.camera == nullptr) continue;
    ViewRegistration registration;
    registration.scene = frustum.scene;
    FrameViewList::FillFromCamera(const_cast<RenderCamera*>(frustum.camera), &registration);
    registration.switches = i < cascades ? kCascadeViewFlags : kSpotShadowViewFlags;
    frameViews_.Append(registration);
  }
}

bool GraphicsManagerComponent::RegisterRenderPass(const char* name, IPipelinePassRenderer* renderer) {
  if (name == nullptr || name[0] == '\0' || renderer == nullptr) return false;
  for (const NamedPass& pass : passes_) {
    // Names are unique; a second pass of the same name is refused and the first one stays.
    if (std::strcmp(pass.name.Text(), name) == 0) return false;
  }
  NamedPass pass;
  pass.name = oStringA(name);
  pass.renderer = renderer;
  passes_.push_back(pass);
  return true;
}

void GraphicsManagerComponent::AddDeviceObjectHolder(IDeviceObjectHolder* holder) {
  if (holder == nullptr) return;
  // Each holder is entered once, so teardown tells it once.
  if (std::find(deviceHolders_.begin(), deviceHolders_.end(), holder) == deviceHolders_.end()) {
    deviceHolders_.push_back(holder);
  }
}

void GraphicsManagerComponent::RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) {
  deviceHolders_.erase(std::remove(deviceHolders_.begin(), deviceHolders_.end(), holder), deviceHolders_.end());
}

void GraphicsManagerComponent::UnregisterRenderPass(const char* name, IPipelinePassRenderer* renderer) {
  if (name == nullptr) return;
  for (auto it = passes_.begin(); it != passes_.end(); ++it) {
    // Name and renderer must both match, so nobody can take out another's pass by its name alone.
    if (it->renderer == renderer && std::strcmp(it->name.Text(), name) == 0) {
      passes_.erase(it);
      return;
    }
  }
}

// Runs the named passes in the order they were registered, each with the same list of this frame's
// views.
void GraphicsManagerComponent::RunRenderPasses() {
  if (passes_.empty()) return;
  // A pass that unregisters (itself or another) while it runs leaves the
  // copy's later entries to be checked against the current list.
  const std::vector<NamedPass> passes = passes_;
  for (const NamedPass& pass : passes) {
    bool registered = false;
    // The copy may still point at a renderer that an earlier pass removed, so only one found in
    // the current list is called.
    for (const NamedPass& current : passes_) registered = registered || current.renderer == pass.renderer;
    if (!registered) continue;
    pass.renderer->RenderPass(passViews_.data(), static_cast<uint32_t>(passViews_.size()));
  }
}

// Runs one frame from start to end. The order matters: connection and options settle the sizes,
// the sizes settle the links, the cameras come next, and only then are views listed and drawn.
void GraphicsManagerComponent::RenderFrame() {
  if (!pipelineReady_ || objectsReleased_ || manager_ == nullptr) return;
  const int64_t now = GetPerformanceCounter();
  // The first frame has no predecessor and counts as 0 seconds, and so does a counter that did not
  // advance.
  const float seconds =
      lastFrameTicks_ != 0 && now > lastFrameTicks_ ? static_cast<float>(TicksToSeconds(now - lastFrameTicks_)) : 0.0f;
  lastFrameTicks_ = now;
  // Sets hmdState_ before PreRender, where it decides whether an HMD mode may start.
  CheckHmdConnection();
  SyncHmdOptions();
  PreRender();
  Update(seconds);
  // The records must be filled before SubmitViews picks from them. The dust fields then need the
  // list of pass views that SubmitViews makes.
  BuildFrameViews();
  SubmitViews();
  SubmitDustMoteFields();
  // The frame's views are known: the game's objects submit to them now.
  if (host_ != nullptr) host_->OnFrameViews(&frameViews_);
  RunRenderPasses();
  // A running high-resolution capture renders its sub-frame with view 0's
  // camera shifted onto it, then stores view 0's GUI pass; the camera is put
  // back afterwards (nothing else recomputes it each frame here). An idle
  // capture (nothing requested or running) has nothing to begin or end this
  // frame: the camera is left alone.
  RenderCamera* camera = views_[0].scene != nullptr ? views_[0].scene->mainCamera : nullptr;
  const bool capturing = highResCapture_ != nullptr && camera != nullptr && highResCapture_->IsBusy();
  RenderCamera kept;
  if (capturing) {
    // The whole camera is saved, since BeforeRender may change any part of it.
    kept.CopyFrom(*camera);
    highResCapture_->BeforeRender(camera, displayWidth_, displayHeight_);
  }
  manager_->RenderFrame(true);
  // This and the next two steps read or draw over pictures of the frame, so they follow the
  // render.
  RenderRequestedView();
  HandCaptureView();
  DrawOverlays();
  if (debugText_ != nullptr) debugText_->EndFrame();
  if (capturing) {
    // AfterRender is called only while a sub-frame is really being taken. The GUI target may be
    // missing, in which case it gets a null surface.
    if (highResCapture_->Capturing()) {
      o3dTexture* output = views_[0].gui != nullptr ? views_[0].gui->targets[0].texture : nullptr;
      o3dSurface* surface = output != nullptr ? output->GetSurface(0, 0) : nullptr;
      highResCapture_->AfterRender(surface);
      if (surface != nullptr) surface->Release();
    }
    camera->CopyFrom(kept);
  }
  // Raised after the render, so during a frame it holds the number of frames before it. The dust
  // fields use it to tell frames apart.
  ++framesRendered_;
  nodesRun_ = pipeline_ != nullptr ? static_cast<uint32_t>(pipeline_->Graph().ordered.Count()) : 0;
  LogFrameLine();
}

void GraphicsManagerComponent::RenderRequestedView() {
  const MapSceneSwitch::RenderRequest request = mapScene_.TakeRequest();
  // The main view's picture of this frame (before the user interface),
  // laid over the whole target at the request's scale.
  RenderView* main = views_[0].mainView;
  o3dTexture* picture = main != nullptr ? main->targets[0].texture : nullptr;
  QuadRenderer* quads = manager_ != nullptr ? manager_->quads : nullptr;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  // Most frames have no request and end here. A missing picture, quad renderer or device context
  // ends the call too.
  if (request.target == nullptr || picture == nullptr || quads == nullptr || context == nullptr) return;
  o3dSurface* surface = request.target->GetSurface(0, 0);
  if (surface == nullptr) return;
  o3dSurface* const previous = context->GetRenderTarget(0);
  // Holds the old target while it is not bound. The reference is given back after the target has
  // been set again.
  if (previous != nullptr) previous->AddRef();
  // Unbound first, because the depth buffer belongs to the earlier target and may not fit the size
  // of this one.
  context->SetDepthStencil(nullptr);
  context->SetRenderTarget(0, surface);
  context->SetViewport(nullptr);
  const float k = request.scale;
  // The quad runs from -1 to 1 and covers the whole target. Of the rows behind the picture the
  // first three scale red, green and blue by k, so k = 0.5 halves them; the fourth keeps alpha.
  quads->Blit(oVector4(-1.0f, -1.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 0.0f, 0.0f),
              oVector4(1.0f, 1.0f, 0.0f, 0.0f), picture, oVector4(k, 0, 0, 0), oVector4(0, k, 0, 0),
              oVector4(0, 0, k, 0), oVector4(0, 0, 0, 1), oVector4(0, 0, 0, 0), false, false);
  context->SetRenderTarget(0, previous);
  if (previous != nullptr) previous->Release();
  surface->Release();
}

void GraphicsManagerComponent::LogFrameLine() {
  if (host_ == nullptr) return;
  const RenderDeviceCounters now = host_->GetDeviceCounters();
  const RenderDeviceCounters before = lastCounters_;
  // Stored every frame, also when no line is written. The next line then counts a single frame and
  // not a whole second.
  lastCounters_ = now;
  // The first frame's counts include the set-up's; the second frame gives
  // the first line, then one a second.
  if (framesRendered_ < 2) return;
  const int64_t ticks = GetPerformanceCounter();
  // lastLineTicks_ is 0 until the first line, which therefore is not held back.
  if (lastLineTicks_ != 0 && TicksToSeconds(ticks - lastLineTicks_) < kFrameLineSeconds) return;
  lastLineTicks_ = ticks;
  // The counts are those since the previous frame: one whole frame, its
  // present included.
  lastFrameLine_ = oStringA::FromFormat(
      "Render: frame %u: %d views, %u nodes, %u draws (%u screen passes), %u clears, %u present", framesRendered_,
      frameViews_.Count(), nodesRun_, Delta(now.draws, before.draws), Delta(now.screenPasses, before.screenPasses),
      Delta(now.clears, before.clears), Delta(now.presents, before.presents));
  if (LogFile* log = LogFile::Instance()) log->Write(kFrameLineLevel, lastFrameLine_);
  // With it, view 0's exposure.
  HDREffectNode* hdr = features_ != nullptr ? features_->HdrNode(0) : nullptr;
  const std::string hdrLine = hdr != nullptr ? hdr->Stage().StatusLine(0) : std::string();
  if (LogFile* log = LogFile::Instance(); log != nullptr && !hdrLine.empty()) {
    log->Write(kFrameLineLevel, oStringA(hdrLine.c_str()));
  }
}

namespace {

// The whole present-parameter record, field by field.
bool SamePresentParameters(const o3dDisplayDesc& a, const o3dDisplayDesc& b) {
  // Compares each field, so that even a small difference from the device's own request keeps
  // PresentFrame from handing the frame to the HMD.
  return a.window == b.window && a.windowed == b.windowed && a.outputIndex == b.outputIndex &&
         a.modeIndex == b.modeIndex && a.format == b.format && a.width == b.width && a.height == b.height &&
         a.multisample == b.multisample && a.vsync == b.vsync && a.presentInterval == b.presentInterval &&
         a.presenterFactory == b.presenterFactory && a.fixedSize == b.fixedSize;
}

const void* FinalImage(const SceneViewChain& view) {
  const RenderNode* node = view.finalOutput;
  if (node == nullptr) return nullptr;
  const RenderTargetRecord& record = node->targets[0];
  // Gives a borrowed pointer to the picture the view ended with; the resolve texture goes first
  // where there is one.
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}

}  // namespace

int32_t GraphicsManagerComponent::PresentFrame(const o3dDisplayDesc& parameters, const o3dPresentRecord& record) {
  ++framesPresented_;
  o3dDevice* device = GetDevice();
  HmdDevice* hmd = Hmd();
  // The HMD's runtime gets the frame only if it does the rendering itself and the parameters are
  // those the device was asked for. Anything else goes to the swap chain below.
  if (IsHmdStereo() && hmd != nullptr && hmd->GetRenderingState() == HmdDevice::kRuntimeRenders && device != nullptr &&
      SamePresentParameters(parameters, device->GetRequestedDesc())) {
    const void* const eyes[2] = {FinalImage(views_[0]), FinalImage(views_[1])};
    ++framesToHmd_;
    // A frame index of 0 counts as a failure and becomes -1.
    return hmd->EndFrame(eyes).frameIndex != 0 ? 0 : -1;
  }
  o3dPresentSwapChain(record, o3dSyncInterval(parameters));
  return 0;
}

// --- Teardown ------------------------------------------------------------------------

void GraphicsManagerComponent::ReleasePipelineObjects() {
  // Holders outside the pipeline let their device objects go first, while
  // the device and the render manager they were made with still exist.
  const std::vector<IDeviceObjectHolder*> holders = std::move(deviceHolders_);
  // The list is emptied before the holders are told. One that removes itself meanwhile does not
  // disturb the loop, which runs over its own list.
  deviceHolders_.clear();
  for (IDeviceObjectHolder* holder : holders) holder->ReleaseDeviceObjects();
  // The dust-mote fields are items of the roster's generic renderer; their
  // records stay attached for the next build's fields.
  for (const std::unique_ptr<InFlightSceneLighting>& field : dustFields_) field->ReleaseField();
  dustSubmitted_.clear();
  dustMaterial_ = FragmentMaterialHandle();
  // Left early, so that no layer callback arrives while the objects it reads are going.
  LeaveLayerHubs();
  ReleaseDebugActions();
  if (driverSet_ && host_ != nullptr) host_->SetFrameDriver(nullptr);
  driverSet_ = false;
  // Hooks the device still holds present by themselves.
  presentHooks_.SetPresenter(nullptr);
  if (presenterSet_ && host_ != nullptr) host_->SetPresenterFactory(nullptr);
  presenterSet_ = false;
  if (pipeline_ != nullptr) {
    RenderNode* root = nullptr;
    o3dSurface* surface = nullptr;
    pipeline_->GetRoot(&root, &surface);
    // Only a root that this component set is taken off at this point; another's stays until the
    // general reset further down.
    if (root != nullptr && root == presented_) pipeline_->SetRoot(nullptr, nullptr);
  }
  presented_ = nullptr;
  // A running capture is cancelled (its request hears it) before the
  // pipeline it captures through goes.
  if (envmap_ != nullptr) {
    envmap_->CancelAll();
    envmap_->SetObserver(nullptr);
  }
  envmap_.reset();
  envmapFilter_.reset();
  captureViewAsked_ = false;
  captureCamera_ = nullptr;
  // Both calls need the views' nodes and must run before the chains are released.
  DetachAuxOutput();
  UnlinkViews();
  if (auxOutput_ != nullptr && pipeline_ != nullptr) DetachAllInputs(auxOutput_.get(), pipeline_);
  auxOutput_.reset();
  // These three are inputs of the main views and take themselves off there, which works only while
  // the views still exist.
  ReleaseFarLayer();
  ReleaseUiRenderNode();
  ReleaseProjectileBatch();
  cockpitGlass_.reset();
  // Switched off first, so ReleaseShadowSets finds no consumers and keeps no wishes for a later
  // build.
  for (uint32_t v = 1; v < 3; ++v) SetShadowConsumer(v, false);
  ReleaseShadowSets();
  ReleaseEffectStack();
  fullscreenParams_.reset();
  colourOverlay_.reset();
  breathingMaskOverlay_.reset();
  overlayNode_.reset();
  depthLink_.reset();
  guiDraw_.reset();
  ReleaseSchematicDisplay();
  // Goes after the schematic display, which was made on its two layer nodes, and before the chain
  // of view 0 that it was made on itself.
  holo_.reset();
  debugText_.reset();
  if (ownsDebugDraw_) global_debug_draw::ShutDown();
  ownsDebugDraw_ = false;
  displayQuery_.reset();
  displayQueryReady_ = false;
  // Unbound before the named targets and the shader values it was given are destroyed.
  mapScene_.Bind(nullptr, nullptr, nullptr);
  if (namedTargets_ != nullptr) namedTargets_->Clear();
  namedTargets_.reset();
  if (pipeline_ != nullptr) pipeline_->SetRoot(nullptr, nullptr);
  // Each view's atlas goes with the view it serves.
  for (uint32_t v = 0; v < SceneViewChain::kViews; ++v) viewAtlases_.RemoveFor(static_cast<int32_t>(v));
  // Needs the feature set, which is therefore destroyed only further down.
  for (SceneViewChain& chain : views_) chain.Release(features_.get());
  // The combine node lets go of the distortion operator, and is forgotten
  // here, before the feature set deletes it with its other nodes.
  if (combine_ != nullptr) combine_->SetOperator(nullptr, false);
  combine_ = nullptr;
  // The nodes go before the dump hook they call.
  if (features_ != nullptr) features_->ReleaseTargets();
  dumpHook_.reset();
  dumpRecorder_.reset();
  // The settings are counted by reference, so this gives up the component's share and does not
  // delete them directly.
  if (lightSettings_ != nullptr) lightSettings_->Release();
  lightSettings_ = nullptr;
  lightRenderer_.reset();
  ReleaseLightingSetups();
  // Taken off before the charges are cleared, so no later build can charge memory again.
  if (memoryListener_ != nullptr && pipeline_ != nullptr) pipeline_->RemoveObserver(memoryListener_.get());
  memoryListener_.reset();
  pipelineCharge_.Clear();
  for (MemoryCharge& charge : viewCharges_) charge.Clear();
  lightRendererCharge_.Clear();
  ReleaseSharedTextures();
  features_.reset();
  distortion_.reset();
  configuration_.reset();
  // The renderers go before the effects queue, since the particle renderer was given that queue
  // and may have a batch on it.
  roster_.Release();
  highResCapture_.reset();
  DestroyEffectsQueue();
  ReleaseLightingEnvironments();
  passGroups_.Release();
  globals_.reset();
  // A second call, as from the destructor after a finished teardown, finds these null and leaves
  // out the parts that need them.
  pipeline_ = nullptr;
  manager_ = nullptr;
  // Set only if a build had begun. RenderFrame and the layer callbacks test it and then do
  // nothing.
  if (renderersCreated_) objectsReleased_ = true;
  pipelineReady_ = false;
}

void GraphicsManagerComponent::OnHostClosing() {
  driverSet_ = false;  // the host forgot the driver already
  ReleasePipelineObjects();
  // Cleared only after the release, which still uses the host to take the presenter factory back.
  host_ = nullptr;
  FrameworkApplication::LogLine(oStringA("Graphics manager: pipeline released with the device"));
}

bool GraphicsManagerComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (teardownFinished_) return true;
  // Read before the release, which changes objectsReleased_. Without a build there is nothing the
  // UI could still draw with, so it is not waited for.
  const bool built = renderersCreated_ && !objectsReleased_;
  // The UI's render side may still draw through the pipeline.
  if (built) {
    const IUserInterface* ui = uiNodeHolder_ != nullptr ? uiNodeHolder_ : UserInterface();
    if (ui != nullptr && (ui->IsClosingMovies() || ui->HasPendingJobs())) {
      return reporter.AddReasonText("Graphics manager: waiting for the UI's movies and jobs");
    }
  }
  ReleasePipelineObjects();
  host_ = nullptr;
  // Makes later calls return true at once, without another release.
  teardownFinished_ = true;
  if (built) FrameworkApplication::LogLine(oStringA("Graphics manager: pipeline torn down"));
  return true;
}

// --- Accessors -----------------------------------------------------------------------

omModel2Renderer* GraphicsManagerComponent::GetModelManager() const {
  // Null until the pipeline is ready, although the roster is filled earlier, in step 5.
  const RosterRenderer* renderer = pipelineReady_ ? roster_.At(1) : nullptr;
  return renderer != nullptr ? renderer->ModelRenderer() : nullptr;
}

InstanceRecordList* GraphicsManagerComponent::GetLineList() {
  auto* lines = dynamic_cast<MotionIndicatorLinesRenderer*>(RendererAt(MotionLinesRosterRenderer::kPosition));
  return lines != nullptr ? &lines->Lines() : nullptr;
}

FragmentRenderer* GraphicsManagerComponent::RendererAt(uint32_t position) const {
  const RosterRenderer* renderer = roster_.At(position);
  // A position without an entry gives null, so callers have only one case to test.
  return renderer != nullptr ? renderer->Renderer() : nullptr;
}

CelestialBodyRenderer* GraphicsManagerComponent::BodyRenderer() const {
  // The cast also covers an empty position, which gives null.
  const auto* entry = dynamic_cast<const CelestialBodyRosterEntry*>(roster_.At(CelestialBodyRosterEntry::kPosition));
  return entry != nullptr ? entry->Bodies() : nullptr;
}

AtmosphereInstance* GraphicsManagerComponent::BodyRendererAccess::CreateAtmosphereInstance(
    const AtmosphereDescription& description) {
  // Each call of this access object looks the renderer up anew. Before the build and after
  // teardown the calls therefore do nothing or give null, and holders of the interface never reach
  // a renderer that is gone.
  CelestialBodyRenderer* bodies = owner_.BodyRenderer();
  return bodies != nullptr ? bodies->CreateAtmosphereInstance(description) : nullptr;
}

void GraphicsManagerComponent::BodyRendererAccess::RegisterBodyItem(AtmosphereInstance* record) {
  if (CelestialBodyRenderer* bodies = owner_.BodyRenderer()) bodies->RegisterBodyItem(record);
}

void GraphicsManagerComponent::BodyRendererAccess::RemoveBodyItem(AtmosphereInstance* record) {
  if (CelestialBodyRenderer* bodies = owner_.BodyRenderer()) bodies->RemoveBodyItem(record);
}

void GraphicsManagerComponent::BodyRendererAccess::SubmitToView(const BodyRenderView& view,
                                                                AtmosphereInstance* record) {
  if (CelestialBodyRenderer* bodies = owner_.BodyRenderer()) bodies->SubmitToView(view, record);
}

o3dTexture* GraphicsManagerComponent::BodyRendererAccess::DefaultTexture() const {
  const CelestialBodyRenderer* bodies = owner_.BodyRenderer();
  return bodies != nullptr ? bodies->DefaultTexture() : nullptr;
}

void GraphicsManagerComponent::BodyRendererAccess::SubmitNode(const BodyRenderView& view, BodyGroupNode* node) {
  if (CelestialBodyRenderer* bodies = owner_.BodyRenderer()) bodies->SubmitNode(view, node);
}

BodyNodeBinder* GraphicsManagerComponent::BodyRendererAccess::StarNodeBinder() const {
  const CelestialBodyRenderer* bodies = owner_.BodyRenderer();
  return bodies != nullptr ? bodies->StarNodeBinder() : nullptr;
}

ParticleManager* GraphicsManagerComponent::ParticleRenderer() const {
  const RosterRenderer* renderer = roster_.At(RendererRoster::kParticles);
  return renderer != nullptr ? renderer->Particles() : nullptr;
}

o3dDevice* GraphicsManagerComponent::GetDevice() const { return host_ != nullptr ? host_->GetDevice() : nullptr; }

oSymbol GraphicsManagerComponent::GetActiveCameraName() const {
  // The name pushed last is the active one; the default stands in while none is pushed.
  return cameraNames_.empty() ? oSymbol(oStringA(kDefaultCameraName)) : cameraNames_.back();
}

GraphicsViewRecord* GraphicsManagerComponent::GetViewRecord(int32_t index) {
  // The records 0 and 1 belong to the two eyes and 2 to the Aux view. Any other index gives null.
  return ValidView(index) ? &viewRecords_[index] : nullptr;
}

bool GraphicsManagerComponent::ReloadGraphicsConfiguration(const char* path) {
  if (configuration_ == nullptr || path == nullptr) return false;
  // The path is changed before loading, so it is the new one even if Load fails.
  configuration_->SetPath(oStringA(path));
  return configuration_->Load();
}

void GraphicsManagerComponent::GetViewMatrix(oMatrix44* out, int32_t index) const {
  // An index outside 0 to 2 gives the identity.
  if (out != nullptr) *out = ValidView(index) ? viewCameras_[index].view : oMatrix44::Identity();
}

void GraphicsManagerComponent::GetProjectionMatrix(oMatrix44* out, int32_t index) const {
  if (out != nullptr) *out = ValidView(index) ? viewCameras_[index].projection : oMatrix44::Identity();
}

class GraphicsManagerComponent::OverlayNode final : public FullScreenOverlayNode {
 public:
  explicit OverlayNode(const GraphicsManagerComponent* owner) : owner_(owner) {}
  bool DrawsFrameTwice() const override { return owner_->IsStereoEnabled(); }
  // View 0's projection, then its view: each view row multiplied by the
  // projection is world-to-clip.
  void GetCameraMatrices(oMatrix44* first, oMatrix44* second) const override {
    owner_->GetProjectionMatrix(first, 0);
    owner_->GetViewMatrix(second, 0);
  }
  o3dxEffect* GetOverlayEffect() const override { return nullptr; }
  QuadRenderer* GetQuadRenderer() const override { return nullptr; }

 private:
  const GraphicsManagerComponent* owner_;
};

void GraphicsManagerComponent::CreateOverlays() {
  // Made before the overlays, which are given its address, and destroyed after them in teardown.
  overlayNode_ = std::make_unique<OverlayNode>(this);
  colourOverlay_ = std::make_unique<FullScreenOverlay>(overlayNode_.get(), nullptr, nullptr,
                                                       FullScreenOverlay::kColourOverlayMaterial, kOverlayPassMask);
  breathingMaskOverlay_ = std::make_unique<FullScreenOverlay>(
      overlayNode_.get(), nullptr, nullptr, FullScreenOverlay::kBreathingMaskMaterial, kOverlayPassMask);
}

void GraphicsManagerComponent::DrawOverlays() {
  // In stereo each overlay is drawn twice in a row, once for each eye.
  const uint32_t eyes = IsStereoEnabled() ? 2 : 1;
  for (uint32_t eye = 0; eye < eyes; ++eye) {
    if (colourOverlay_ != nullptr) colourOverlay_->DrawSecondKind(0);
    if (breathingMaskOverlay_ != nullptr) breathingMaskOverlay_->DrawSecondKind(0);
  }
}

void GraphicsManagerComponent::GetSecondSceneTransform(oMatrix44* out) {
  if (out != nullptr) *out = oMatrix44::Identity();  // view 0 has no second scene camera yet
}

namespace {
bool Project(const oVector4& point, const oMatrix44& view, const oMatrix44& projection, oVector4* out) {
  // A position, whatever its fourth lane holds (game positions often keep
  // 0 there): with w = 0 the view's translation would be lost.
  const oVector4 position(point.x(), point.y(), point.z(), 1.0f);
  const oVector4 clip = projection.TransformVector4(view.TransformVector4(position));
  const float w = clip.w();
  // The division by w gives the projected position: clip (1, 2, 3, 4) becomes (0.25, 0.5, 0.75,
  // 1). A point behind the camera has w below 0 and is still written, mirrored, so the position
  // counts only when the result is true.
  if (out != nullptr) *out = clip / oVector4(w, w, w, w);
  return w > 0.0f;
}
}  // namespace

bool GraphicsManagerComponent::ProjectWithCamera(const oVector4& point, const RenderCamera& camera,
                                                 oVector4* out) const {
  return Project(point, camera.view, camera.projection, out);
}

bool GraphicsManagerComponent::ProjectWithView(const oVector4& point, int32_t index, oVector4* out) const {
  // With an unknown view the point comes back unprojected, together with false.
  if (!ValidView(index)) {
    if (out != nullptr) *out = point;
    return false;
  }
  return Project(point, viewCameras_[index].view, viewCameras_[index].projection, out);
}

bool GraphicsManagerComponent::ProjectToScreenWithCamera(const oVector4& point, const RenderCamera& camera,
                                                         oVector4* out) const {
  oVector4 projected;
  const bool visible = ProjectWithCamera(point, camera, &projected);
  // Scales and shifts by half the output size, giving pixels: a projected x of 0 lands in the
  // middle. y is not turned over here. The value is written even if the point is not visible.
  if (out != nullptr) *out = viewportMapping_ * projected + viewportMapping_;
  return visible;
}

bool GraphicsManagerComponent::ProjectToScreenWithView(const oVector4& point, int32_t index, oVector4* out) const {
  oVector4 projected;
  const bool visible = ProjectWithView(point, index, &projected);
  if (out != nullptr) *out = viewportMapping_ * projected + viewportMapping_;
  return visible;
}

float GraphicsManagerComponent::AdjustFieldOfView(float angle) const {
  const bool keep = features_ != nullptr && (features_->Flags() & RenderFeatureSet::kFlagForcePresentation) != 0;
  return ::AdjustFieldOfView(angle, aspectRatio_, IsHmdStereo(), keep);
}

bool GraphicsManagerComponent::UpdateFieldOfView(float angle) {
  // In HMD stereo the display supplies the projections, so a field of view asked for has no effect
  // there and callers are told so. The features get the angle in any case.
  fieldUsable_ = !(IsHmdStereo() && IsStereoEnabled());
  if (features_ != nullptr) features_->SetFieldOfView(AdjustFieldOfView(angle));
  return fieldUsable_;
}

bool GraphicsManagerComponent::IsInSceneGroups(uint32_t passGroupMask) const {
  // One shared bit between the two masks is enough.
  return (passGroupMask & passGroups_.SceneGroupMask()) != 0;
}

bool GraphicsManagerComponent::IsInPostGuiGroup(uint32_t passGroupMask) const {
  const PassKind* group = passGroups_.Get(PipelinePassGroups::kPostGui);
  return group != nullptr && (passGroupMask & group->mask) != 0;
}

bool GraphicsManagerComponent::IsHdrGroup(const PassKind* group) const {
  // The null test matters: while the groups are not made, both sides can be null and would count
  // as equal.
  return group != nullptr && group == passGroups_.Get(PipelinePassGroups::kHdr);
}

bool GraphicsManagerComponent::IsGBufferGroup(const PassKind* group) const {
  return group != nullptr && group == passGroups_.Get(PipelinePassGroups::kGBuffer);
}

bool GraphicsManagerComponent::IsStampNormalsGroup(const PassKind* group) const {
  return group != nullptr && group == passGroups_.Get(PipelinePassGroups::kGBufferStampNormals);
}

bool GraphicsManagerComponent::IsEarlyPass(const RenderLayer* pass) const {
  const PassKind* group = nullptr;
  uint32_t index = 0;
  return PassOfGroup(pass, &group, &index) && IsSceneGroup(group) && IsEarlyPassIndex(index);
}

bool GraphicsManagerComponent::IsLatePass(const RenderLayer* pass) const {
  const PassKind* group = nullptr;
  uint32_t index = 0;
  return PassOfGroup(pass, &group, &index) && IsSceneGroup(group) && IsLatePassIndex(index);
}

bool GraphicsManagerComponent::IsScenePass(const RenderLayer* pass, uint32_t index) const {
  const PassKind* group = nullptr;
  uint32_t own = 0;
  return PassOfGroup(pass, &group, &own) && IsSceneGroup(group) && own == index;
}

bool GraphicsManagerComponent::IsPostGuiPass(const RenderLayer* pass, uint32_t index) const {
  const PassKind* group = nullptr;
  uint32_t own = 0;
  return PassOfGroup(pass, &group, &own) && IsPostGuiGroup(group) && own == index;
}

bool GraphicsManagerComponent::IsMainViewOutput(const void* output) const {
  const RenderView* main = views_[0].mainView;
  // A view without a texture yet must not match a null output, hence the first test.
  return output != nullptr && main != nullptr && output == main->targets[0].texture;
}

RenderNode* GraphicsManagerComponent::MainViewNode() const { return views_[0].mainView; }

bool GraphicsManagerComponent::IsMainView(const RenderNode* node) const {
  // Counts both eyes. The Aux view's main view has its own question below.
  return node != nullptr && (node == views_[0].mainView || node == views_[1].mainView);
}

bool GraphicsManagerComponent::IsAuxMainView(const RenderNode* node) const {
  return node != nullptr && node == views_[2].mainView;
}

// The size is 0 until view 0 is built, even if a render size was already computed.
uint32_t GraphicsManagerComponent::GetPrimaryMainViewWidth() const { return views_[0].IsBuilt() ? renderWidth_ : 0; }

uint32_t GraphicsManagerComponent::GetPrimaryMainViewHeight() const { return views_[0].IsBuilt() ? renderHeight_ : 0; }

o3dSurface* GraphicsManagerComponent::GetPrimaryMainViewSurface() const {
  const RenderNode* main = MainViewNode();
  o3dTexture* texture = main != nullptr ? main->targets[0].texture : nullptr;
  // The surface carries a reference that passes to the caller, who has to release it.
  return texture != nullptr ? texture->GetSurface(0, 0) : nullptr;
}

void GraphicsManagerComponent::RequestEnvmapCapture(const EnvmapCaptureRequest& request) {
  if (envmap_ == nullptr) return;
  ICameraStackService* cameras = CameraStackService();
  const ICameraStack* stack = nullptr;
  if (!request.cameraName.IsValid()) return;
  // A camera name picks that stack. An empty name means the active one, and an invalid name ends
  // the request above.
  if (!request.cameraName.IsEmpty()) {
    stack = cameras != nullptr ? cameras->FindStack(request.cameraName.Text()) : nullptr;
  } else {
    stack = ActiveCameraStack();
  }
  const CameraSettings* camera = stack != nullptr ? stack->TopCamera() : nullptr;
  if (camera == nullptr) return;
  EnvmapCaptureSettings settings;
  for (uint32_t bit = 0; bit < 7; ++bit) {
    // Switch number and bit number are the same: switches 0 and 2 give 0x05.
    // OnEnvmapCaptureStarted takes the bits apart again by the same numbers.
    if (request.switches[bit]) settings.flags = static_cast<uint8_t>(settings.flags | (1u << bit));
  }
  settings.value = request.value;
  // Every size up to and including the minimum gives the minimum; larger ones pass unchanged.
  settings.faceSize = request.size < kEnvmapMinimumSize + 1 ? kEnvmapMinimumSize : request.size;
  const oVector4& position = camera->transform.translation;
  envmap_->RequestCapture(position, position, position, camera->nearDistance, camera->farDistance, request.target,
                          request.secondTarget, 0, settings);
  // Update sees this and switches the Aux view on. After that the capture service's tick decides
  // each frame whether the view is still wanted.
  captureRequested_ = true;
}

void GraphicsManagerComponent::CancelEnvmapCapture(const EnvmapCaptureRequest& request) {
  if (envmap_ != nullptr) envmap_->Cancel(request.target);
}

void GraphicsManagerComponent::CancelEnvmapCaptureOf(EnvmapCaptureRequestBase* request) {
  if (envmap_ != nullptr && request != nullptr) envmap_->Cancel(request);
}

bool GraphicsManagerComponent::GetCurrentEnvironmentTextures(o3dTexture** first, o3dTexture** second) const {
  o3dTexture* a = lightingRecord_ != nullptr ? dynamic_cast<o3dTexture*>(lightingRecord_->textureA) : nullptr;
  o3dTexture* b = lightingRecord_ != nullptr ? dynamic_cast<o3dTexture*>(lightingRecord_->textureB) : nullptr;
  if (first != nullptr) *first = a;
  if (second != nullptr) *second = b;
  // One texture is enough for true, so a caller that needs a particular one still tests it.
  return a != nullptr || b != nullptr;
}

void GraphicsManagerComponent::AddChangeListener(IRenderingChangeListener* listener) {
  if (listener == nullptr) return;
  // A listener is entered once, so it hears of each change once.
  if (std::find(changeListeners_.begin(), changeListeners_.end(), listener) == changeListeners_.end()) {
    changeListeners_.push_back(listener);
  }
}

void GraphicsManagerComponent::RemoveChangeListener(IRenderingChangeListener* listener) {
  changeListeners_.erase(std::remove(changeListeners_.begin(), changeListeners_.end(), listener),
                         changeListeners_.end());
}

// Spreads the request's bits over the Aux record and the second lighting setup. Flags 0x31 switch
// on switches[0], captureFlags[0] and captureFlags[1] and leave the rest off.
void GraphicsManagerComponent::OnEnvmapCaptureStarted(const EnvmapCaptureSettings& settings) {
  const uint8_t flags = settings.flags;
  GraphicsViewRecord& aux = viewRecords_[2];
  aux.switches[0] = flags & 0x01u;
  aux.switches[1] = (flags >> 1) & 0x01u;
  aux.switches[2] = 0;
  aux.captureFlags[0] = (flags >> 4) & 0x01u;
  aux.captureFlags[1] = (flags >> 5) & 0x01u;
  aux.captureFlags[2] = (flags >> 6) & 0x01u;
  aux.captureValue = settings.value;
  lightingSetups_[1].envmapFlagA = (flags & 0x04u) != 0;
  lightingSetups_[1].envmapFlagB = (flags & 0x08u) != 0;
  // Only notes the size and asks for a resize, which the frame's steps carry out later. An
  // unchanged size costs nothing.
  SetAuxSize(settings.faceSize, settings.faceSize);
}

uint32_t GraphicsManagerComponent::CaptureContext::GpuIndex() const {
  // Asked anew on every call, so the three answers of this context always describe the present
  // state.
  MultiGpuFrameInfo info;
  owner->GetMultiGpuFrameInfo(&info);
  return info.gpuIndex;
}

uint32_t GraphicsManagerComponent::CaptureContext::GpuCount() const {
  MultiGpuFrameInfo info;
  owner->GetMultiGpuFrameInfo(&info);
  return info.gpuCount;
}

bool GraphicsManagerComponent::CaptureContext::GpuReset() const {
  MultiGpuFrameInfo info;
  owner->GetMultiGpuFrameInfo(&info);
  return info.resetFlag != 0;
}

void GraphicsManagerComponent::HandCaptureView() {
  if (!captureViewAsked_) return;
  // Cleared before the picture is handed over, so a request made during the call below would count
  // for the next frame.
  captureViewAsked_ = false;
  captureCamera_ = nullptr;
  if (envmap_ == nullptr) return;
  o3dTexture* output = auxFinal_ != nullptr ? auxFinal_->targets[0].texture : nullptr;
  o3dSurface* picture = output != nullptr ? output->GetSurface(0, 0) : nullptr;
  // Called with a null picture too, so the service learns that the view brought none.
  envmap_->OnCaptureViewRendered(&captureContext_, picture);
  if (picture != nullptr) picture->Release();
}

void GraphicsManagerComponent::SetGlobalLightingScales(float ibl, float selfIllum) {
  if (globals_ != nullptr) {
    globals_->SetGlobalIBLScale(ibl);
    globals_->SetGlobalSelfIllumScale(selfIllum);
  }
  // Both setups get the same four factors. With ibl 1 and selfIllum 0.5 they are 1, 0.5, 2.5 and
  // 1.
  for (LightingSetup& setup : lightingSetups_) {
    setup.scales[0] = 1.0f;
    setup.scales[1] = selfIllum;
    setup.scales[2] = 2.5f * ibl;
    setup.scales[3] = ibl;
  }
  selfIllumScale_ = selfIllum;
}

void GraphicsManagerComponent::CreateLightingSetups() {
  if (lightingReferences_ == nullptr) {
    lightingReferences_ = std::make_unique<LightingReferenceMap>();
    // The map hears of lighting changes as an observer. ReleaseLightingSetups takes it off again
    // before it is destroyed.
    AddLightingObserver(lightingReferences_.get());
  }
  // No environment-map level provider is built here: its kind is 0.
  const EnvmapKindFlagPair flags = EnvmapKindFlags(0);
  for (LightingSetup& setup : lightingSetups_) {
    setup.envmapFlagA = flags.a;
    setup.envmapFlagB = flags.b;
    setup.SetShadowLighting(LightingSetup::kStartShadowValues, LightingSetup::kStartShadowEntries,
                            LightingSetup::kStartShadowMode, lightingSetupValue_);
  }
  if (lightingRecord_ == nullptr) {
    // The renderer keeps no default textures of its own: the record starts
    // without textures.
    lightingRecord_ = new LightingRecord();
    // The component's own reference, given back in ReleaseLightingSetups. Others may keep the
    // record longer through GetLightingRecord.
    lightingRecord_->AddRef();
  }
}

void GraphicsManagerComponent::ReleaseLightingSetups() {
  if (lightingRecord_ != nullptr) lightingRecord_->Release();
  lightingRecord_ = nullptr;
  if (lightingReferences_ != nullptr) RemoveLightingObserver(lightingReferences_.get());
  lightingReferences_.reset();
  for (LightingSetup& setup : lightingSetups_) {
    // The setups are members and outlive the textures and the settings copy they point at, so the
    // pointers are cleared.
    setup.SetTargets(nullptr, 0);
    setup.settings = nullptr;
  }
}

void GraphicsManagerComponent::SetLightingSetupValue(uint32_t value) {
  lightingSetupValue_ = value;
  for (LightingSetup& setup : lightingSetups_) setup.lightPassValue = value;
}

void GraphicsManagerComponent::SetLightingTargets(o3dTexture* const* textures, uint32_t count) {
  for (LightingSetup& setup : lightingSetups_) setup.SetTargets(textures, count);
}

// The first argument is the height and the second the width.
void GraphicsManagerComponent::SetLightingSize(uint32_t a, uint32_t b) {
  for (LightingSetup& setup : lightingSetups_) {
    setup.width = b;
    setup.height = a;
  }
}

// Keeps a copy of the bytes, so the caller's record may go after the call. Null or a size of 0
// leaves the setups without settings.
void GraphicsManagerComponent::SetLightingSettings(const void* record, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  if (bytes != nullptr) {
    lightingSettings_.assign(bytes, bytes + size);
  } else {
    lightingSettings_.clear();
  }
  const void* copy = lightingSettings_.empty() ? nullptr : lightingSettings_.data();
  // Set again on every call, because storing new bytes may move the copy to another address.
  for (LightingSetup& setup : lightingSetups_) setup.settings = copy;
}

LightingRecord* GraphicsManagerComponent::GetLightingRecord() {
  // Adds a reference for the caller, who has to release it.
  if (lightingRecord_ != nullptr) lightingRecord_->AddRef();
  return lightingRecord_;
}

void GraphicsManagerComponent::ApplyGuiColourMatrix(const oVector4 rows[3]) {
  if (rows == nullptr) return;
  if (globals_ != nullptr && globals_->HasGuiColourMatrix()) {
    float values[12];
    for (int r = 0; r < 3; ++r) {
      // _mm_store_ps writes to an address that must be a multiple of 16, hence the alignment.
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, rows[r].v);
      // The twelve values lie row after row: row 1, column 2 is at index 6.
      for (int c = 0; c < 4; ++c) values[r * 4 + c] = lanes[c];
    }
    globals_->SetGuiColourMatrix(values);
  }
  // The radar display takes the GUI's colour transform.
  if (RosterRenderer* radar = roster_.At(kRadarPosition)) radar->SetColourMatrix(rows);
}

IBeamLightTarget* GraphicsManagerComponent::GetBeamRenderer() {
  auto* beams = dynamic_cast<BeamsRosterRenderer*>(roster_.At(BeamsRosterRenderer::kPosition));
  return beams != nullptr ? beams->Beams() : nullptr;
}

bool GraphicsManagerComponent::GetOutputSize(uint32_t& width, uint32_t& height) {
  // On false the two outputs keep their values.
  if (host_ == nullptr || host_->GetBackBuffer() == nullptr) return false;
  width = host_->GetDisplayWidth();
  height = host_->GetDisplayHeight();
  return true;
}

void GraphicsManagerComponent::GetCaptureRect(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h) const {
  if (x != nullptr) *x = captureRect_[0];
  if (y != nullptr) *y = captureRect_[1];
  if (w != nullptr) *w = captureRect_[2];
  if (h != nullptr) *h = captureRect_[3];
}

void GraphicsManagerComponent::SetAuxSize(uint32_t width, uint32_t height) {
  // An unchanged size returns here, so asking for it again does not make all targets anew.
  if (width == auxWidth_ && height == auxHeight_) return;
  auxWidth_ = width;
  auxHeight_ = height;
  auxResizeRequested_ = true;
}

bool GraphicsManagerComponent::SetSidePassSize(uint32_t width, uint32_t height) {
  // The mark stays set until SyncSidePass has sized the far layer. The result therefore tells
  // whether a change is waiting, which may be one from an earlier call.
  if (width != sidePassWidth_ || height != sidePassHeight_) sidePassChanged_ = true;
  sidePassWidth_ = width;
  sidePassHeight_ = height;
  return sidePassChanged_;
}

void GraphicsManagerComponent::GetAuxViewport(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* vw,
                                              uint32_t* vh) const {
  const uint32_t width = captureRect_[2];
  // The height follows from the width and the aspect ratio and is cut to a whole number: 500 at
  // 1.5 gives 333. Without a valid ratio it is 0.
  const uint32_t height = aspectRatio_ > 0.0f ? static_cast<uint32_t>(static_cast<float>(width) / aspectRatio_) : 0;
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (w != nullptr) *w = width;
  if (vw != nullptr) *vw = width;
  if (h != nullptr) *h = height;
  if (vh != nullptr) *vh = height;
}

float GraphicsManagerComponent::ConfigureCapture(const CaptureConfiguration& values) {
  for (int i = 0; i < 4; ++i) {
    const float v = values.values[i];
    // Each value is forced into 0 to 65535 before the conversion, which would be undefined for
    // larger or non-finite numbers: -3 gives 0, 12.7 gives 12 and 70000 gives 65535.
    captureRect_[i] = std::isfinite(v) && v > 0.0f ? static_cast<uint32_t>(std::min(v, 65535.0f)) : 0;
  }
  const float scale = values.values[4];
  // A scale that is not a positive number counts as 1.
  captureScale_ = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  return GetCaptureScale();
}

bool GraphicsManagerComponent::IsHighResCaptureActive() const {
  return highResCapture_ != nullptr && highResCapture_->IsBusy();
}

int32_t GraphicsManagerComponent::GetAuxSceneIndex() const {
  const FragmentScene* scene = views_[2].scene;
  // -1 tells that there is no Aux scene, since a real bit number is never negative.
  return scene != nullptr ? static_cast<int32_t>(scene->sceneBitNumber) : -1;
}

uint32_t GraphicsManagerComponent::GetRenderFlags() const { return features_ != nullptr ? features_->Flags() : 0; }

// Fills in the display mode an HMD mode needs. True asks SwitchDisplayMode to apply the
// configuration even if nothing in the request changed; with false it applies only what did
// change.
bool GraphicsManagerComponent::SelectHmdMode(uint32_t kind, DisplayModeRequest* request) {
  if (hmdState_ != 1 || request == nullptr) return false;
  IOculus* service = HmdService();
  // The display may have gone since the frame's connection check.
  const bool available = service != nullptr && service->HasHmd();
  // For a mode without HMD the answer is true only while an HMD mode is still running and its
  // display has gone.
  if (kind != 3 && kind != 4) return (stereoMode_ == 3 || stereoMode_ == 4) && !available;
  if (!available) return true;
  HmdDevice::DisplayInfo display;
  // Only the output the HMD is attached to is switched; a game running on another output keeps its
  // mode.
  if (!service->GetDisplayInfo(&display) || display.monitor < 0 ||
      static_cast<uint32_t>(display.monitor) != request->output) {
    return false;
  }
  IDisplaySettings* displays = DisplaySettingsService();
  if (displays == nullptr) return false;
  const std::vector<DisplayAdapterEntry> list = displays->GetDisplayList();
  if (request->adapter >= list.size() || request->output >= list[request->adapter].outputs.size()) return false;
  // The output's mode with the highest refresh rate; the first of equals.
  const std::vector<DisplayOutputMode>& modes = list[request->adapter].outputs[request->output];
  int32_t bestMode = -1, bestRate = -1;
  double best = 0.0;
  for (size_t m = 0; m < modes.size(); ++m) {
    for (size_t r = 0; r < modes[m].rates.size(); ++r) {
      const DisplayModeRate& rate = modes[m].rates[r];
      // A rate without a denominator cannot be turned into hertz.
      if (rate.denominator == 0) continue;
      // Compared as a fraction, so 60000 over 1001, about 59.94, wins over 59 over 1.
      const double hertz = static_cast<double>(rate.numerator) / rate.denominator;
      if (bestMode >= 0 && hertz <= best) continue;
      best = hertz;
      bestMode = static_cast<int32_t>(m);
      bestRate = static_cast<int32_t>(r);
    }
  }
  // Without any usable rate the request stays as it came, and nothing is switched.
  if (bestMode < 0) return false;
  request->modeIndex = bestMode;
  request->rateIndex = bestRate;
  request->useMode = true;
  request->fullScreen = true;
  request->windowed = false;
  return false;
}

void GraphicsManagerComponent::FillHmdRequest(DisplayModeRequest* out) {
  IOculus* service = HmdService();
  if (out == nullptr || hmdState_ != 1 || service == nullptr || !service->IsInitialised()) return;
  // Set for any display that is ready. The size is given only while an HMD mode is on and the
  // display knows it.
  out->hmdRequested = true;
  HmdDevice::DisplayInfo display;
  if (IsHmdStereo() && service->GetDisplayInfo(&display) && display.width > 0 && display.height > 0) {
    out->width = static_cast<uint32_t>(display.width);
    out->height = static_cast<uint32_t>(display.height);
  }
}

IDisplaySettings* GraphicsManagerComponent::DisplaySettingsService() const {
  if (displaySettings_ != nullptr) return displaySettings_;
  return GetOwner() != nullptr ? LookupInterface<IDisplaySettings>() : nullptr;
}

DisplayModeRequest GraphicsManagerComponent::CurrentDisplayMode(const IDisplaySettings& displays) {
  const DisplayModeConfiguration configuration = displays.GetDisplayConfiguration();
  DisplayModeRequest mode;
  mode.adapter = configuration.selection.adapter;
  mode.output = configuration.selection.output;
  mode.modeIndex = static_cast<int32_t>(configuration.selection.mode);
  mode.rateIndex = static_cast<int32_t>(configuration.selection.rate);
  // Two separate flags, so that a value other than 0 or 1 sets neither. SwitchDisplayMode then
  // leaves the stored value alone.
  mode.fullScreen = configuration.fullScreen == 1;
  mode.windowed = configuration.fullScreen == 0;
  return mode;
}

void GraphicsManagerComponent::SwitchDisplayMode() {
  IDisplaySettings* displays = DisplaySettingsService();
  if (displays == nullptr || features_ == nullptr) return;
  const DisplayModeRequest current = CurrentDisplayMode(*displays);
  DisplayModeRequest request = current;
  const bool asked = SelectHmdMode(static_cast<uint32_t>(features_->StereoMode()), &request);
  // This runs every frame through CheckHmdConnection. Without the comparison the display
  // configuration would be applied again each time.
  const bool same = request.adapter == current.adapter && request.output == current.output &&
                    request.modeIndex == current.modeIndex && request.rateIndex == current.rateIndex &&
                    request.fullScreen == current.fullScreen && request.windowed == current.windowed;
  if (!asked && same) return;
  DisplayModeConfiguration configuration = displays->GetDisplayConfiguration();
  configuration.selection.adapter = request.adapter;
  configuration.selection.output = request.output;
  // An index below 0 means none was chosen and must not be stored as an unsigned number.
  if (request.modeIndex >= 0) configuration.selection.mode = static_cast<uint32_t>(request.modeIndex);
  if (request.rateIndex >= 0) configuration.selection.rate = static_cast<uint32_t>(request.rateIndex);
  if (request.fullScreen) configuration.fullScreen = 1;
  if (request.windowed) configuration.fullScreen = 0;
  displays->SetDisplayConfiguration(configuration);
  displays->ApplyDisplayConfiguration();
}

void GraphicsManagerComponent::SetHdrNodeSetting(const uint32_t value[4]) {
  if (value == nullptr || features_ == nullptr) return;
  // The four words as they are: three floats and a word.
  for (uint32_t v = 0; v < 2; ++v) {
    HDREffectNode* hdr = features_->HdrNode(v);
    if (hdr == nullptr) continue;
    // Copied as bits and not as numbers: the word 0x3F800000 arrives as 1.0f, where an assignment
    // would convert the integer.
    std::memcpy(hdr->setting, value, sizeof hdr->setting);
    hdr->settingWord = value[3];
  }
}

void GraphicsManagerComponent::SetQuadPlacementMode(uint32_t mode) {
  for (uint32_t v = 0; v < 2; ++v) {
    if (views_[v].extraNode != nullptr) views_[v].extraNode->placementMode = static_cast<int32_t>(mode);
  }
}

void GraphicsManagerComponent::PushCameraName(const char* name) {
  if (name == nullptr) return;
  cameraNames_.push_back(oSymbol(oStringA(name)));
  cameraChanged_ = true;
}

void GraphicsManagerComponent::RemoveCameraName(const char* name) {
  if (name == nullptr) return;
  const oSymbol symbol{oStringA(name)};
  // Takes out every entry of that name and not only the last. If it was the active one, the name
  // pushed before it becomes active.
  cameraNames_.erase(std::remove(cameraNames_.begin(), cameraNames_.end(), symbol), cameraNames_.end());
  cameraChanged_ = true;
}

void GraphicsManagerComponent::GetCaptureSettings(CaptureSettings* out) const {
  if (out != nullptr) *out = captureSettings_;
}

void GraphicsManagerComponent::AddExtraObject(void* object, uint32_t index) {
  if (index < 3) extras_[index].push_back(object);
}

void GraphicsManagerComponent::RemoveExtraObject(void* object, uint32_t index) {
  if (index >= 3) return;
  // An object added several times is taken out completely.
  extras_[index].erase(std::remove(extras_[index].begin(), extras_[index].end(), object), extras_[index].end());
}

void GraphicsManagerComponent::ForwardToAuxMainView(RenderCamera* main, RenderCamera* cull) {
  if (views_[2].mainView != nullptr) views_[2].mainView->SetCameras(main, cull);
}

void GraphicsManagerComponent::SetNamedCameraTransform(const char* name, const oMatrix44& matrix) {
  // Names are compared without regard to case. A transform for a camera that is not active is
  // dropped.
  if (name == nullptr || strcasecmp(GetActiveCameraName().Text(), name) != 0) return;
  if (ICameraStackService* service = CameraStackService()) service->SetCameraTransformRecord(matrix);
}

void GraphicsManagerComponent::SetCaptureCameraTransform(const char* name, const oMatrix44& matrix) {
  if (name == nullptr) return;
  // While no name is pushed, a transform is taken under any name; otherwise only under the active
  // one.
  if (cameraNames_.empty() || strcasecmp(cameraNames_.back().Text(), name) == 0) captureCameraTransform_ = matrix;
}

ICameraStackService* GraphicsManagerComponent::CameraStackService() const {
  if (cameraService_ != nullptr) return cameraService_;
  if (auto* service = LookupInterface<ICameraStackService>()) return service;
  // The cameras may live on an object beneath this one.
  GameObject* owner = GetOwner();
  if (owner == nullptr) return nullptr;
  // The first child that offers the service wins. Only direct children are asked, not theirs.
  for (GameObject* child : owner->Children()) {
    if (child == nullptr) continue;
    if (void* service = child->LookupInterface(InterfaceIdFor<ICameraStackService>())) {
      return static_cast<ICameraStackService*>(service);
    }
  }
  return nullptr;
}

ICameraStack* GraphicsManagerComponent::ActiveCameraStack() const {
  ICameraStackService* service = CameraStackService();
  if (service == nullptr) return nullptr;
  // A pushed name decides alone. The service's default, and after it kDefaultCameraName, count
  // only while no name is pushed.
  if (!cameraNames_.empty()) return service->FindStack(GetActiveCameraName().Text());
  const oStringA& fallback = service->DefaultStackName();
  return fallback.Length() != 0 ? service->FindStack(fallback) : service->FindStack(kDefaultCameraName);
}

void GraphicsManagerComponent::ApplyViewDescription(const CameraSettings& description, RenderCamera* camera) const {
  if (camera != nullptr) {
    MapCameraOntoRenderCamera(description, AdjustFieldOfView(description.fieldOfView), aspectRatio_, camera);
  }
}

namespace {

// A user-interface copy of a view record: the same camera with its own
// near plane.
void CopyAsGuiRecord(const RenderCamera& source, float nearDistance, RenderCamera* out) {
  out->CopyFrom(source);
  out->nearDistance = nearDistance;
  // The new near plane makes the copied matrices out of date, so all of them are marked.
  out->dirty = RenderCamera::kDirtyAll;
}

// One eye of a record: moved along the record's right axis by half the
// separation (left eye to -x), its projection shifted toward the other
// eye by the convergence share of the separation.
void SplitEyeRecord(const RenderCamera& source, float separation, float convergence, float side, RenderCamera* out) {
  out->CopyFrom(source);
  const oVector4 right = source.transform.Row(0);
  oVector4 position = source.transform.Row(3);
  // With a separation of 0.06 the left eye (side -1) moves by 0.5 * 0.06 * -1 = -0.03 along the
  // right axis.
  position = position + right * oVector4::Splat(0.5f * separation * side);
  out->transform.Row(3) = position;
  // The shift goes against the movement: with a convergence of 0.5 and a separation of 0.06 the
  // left eye's shift grows by 0.03 and the right eye's shrinks by it.
  out->shiftX = source.shiftX - side * convergence * separation;
  out->dirty = RenderCamera::kDirtyAll;
}

// The own camera's record for a frame: the head offset in front of its
// transform, the override or the view's far plane, the view's projection
// kind.
void OwnCameraRecord(const RenderCamera& own, const oMatrix44& headOffset, const RenderCamera& view, bool override,
                     float overrideFar, RenderCamera* out) {
  out->CopyFrom(own);
  out->transform = RowProduct(headOffset, own.transform);
  out->farDistance = override ? overrideFar : view.farDistance;
  // The own camera is drawn together with the frame's view, so it takes over that view's kind of
  // projection.
  out->projectionKind = view.projectionKind;
  out->dirty = RenderCamera::kDirtyAll;
}

}  // namespace

void GraphicsManagerComponent::BuildEyeCamera(uint32_t eye, const oVector4& position, const oMatrix33& rows,
                                              float nearDistance, float farDistance, RenderCamera* out) const {
  if (out == nullptr) return;
  out->projectionKind = RenderCamera::kCustomRebuiltDepth;
  // The display supplies a projection for each eye from the two distances. Without one an identity
  // replaces whatever the record held before.
  if (HmdDevice* hmd = Hmd()) {
    hmd->EyeProjection(static_cast<int32_t>(eye), nearDistance, farDistance, &out->customProjection);
  } else {
    out->customProjection = oMatrix44::Identity();
  }
  out->nearDistance = nearDistance;
  out->farDistance = farDistance;
  for (int r = 0; r < 3; ++r) out->transform.Row(r) = rows.rows[r];
  out->transform.translation = position;
  out->dirty = RenderCamera::kDirtyAll;
}

void GraphicsManagerComponent::ComputeHmdEyeViews(const oMatrix44& camera, float nearDistance, float farDistance,
                                                  RenderCamera* left, RenderCamera* right) const {
  RenderCamera* eyes[2] = {left, right};
  // Start as the camera itself, so an eye whose output is null still gives the distortion a usable
  // pose.
  oMatrix44 poses[2] = {camera, camera};
  const HmdDevice* hmd = Hmd();
  for (uint32_t eye = 0; eye < 2; ++eye) {
    if (eyes[eye] == nullptr) continue;
    oMatrix44 offset = oMatrix44::Identity();
    const float shift = hmd != nullptr ? hmd->GetEyeValue(static_cast<int32_t>(eye), HmdDevice::kViewOffsetX) : 0.0f;
    // Placed in front of the camera's transform, so the eye moves along the camera's own x axis
    // and not the world's.
    offset.translation = oVector4(shift, 0.0f, 0.0f, 1.0f);
    const oMatrix44 view = RowProduct(offset, camera);
    BuildEyeCamera(eye, view.translation, view, nearDistance, farDistance, eyes[eye]);
    poses[eye] = view;
  }
  // The distortion's timewarp turns each eye back to the pose it was drawn
  // with.
  if (distortion_ != nullptr) distortion_->SetEyeTransforms(poses[0], poses[1]);
}

// Fills the frame's ten camera records: 0 is the main camera and 1 its culling copy, 2 and 3 the
// same for the left eye, 4 and 5 for the right, 6 and 7 the own camera's eyes, 8 and 9 the GUI's.
void GraphicsManagerComponent::BuildFrameViews() {
  ICameraStack* stack = ActiveCameraStack();
  const CameraSettings* camera = stack != nullptr ? stack->TopCamera() : nullptr;
  // Without a camera the records and flags of the last frame stay in use, but the head pose is
  // dropped.
  if (camera == nullptr) {
    headOffset_ = oMatrix44::Identity();
    displayBaseSet_ = false;
    return;
  }
  // A display's head pose is what lies between its base and the camera.
  if (displayBaseSet_) headOffset_ = RowProduct(camera->transform, displayBase_.Inverse());
  RenderCamera& main = cameraRecords_[0];
  ApplyViewDescription(*camera, &main);
  UpdateBillboardReference(main);
  cameraRecords_[1].CopyFrom(main);
  CopyAsGuiRecord(main, kGuiNearDistance, &cameraRecords_[8]);
  cameraObjects_.clear();
  for (const auto* node = camera->objectWeights.First(); node != nullptr; node = camera->objectWeights.Next(node)) {
    // Only objects with a weight above 0 count. The list is made anew each frame.
    if (node->value > 0.0f) cameraObjects_.push_back(node->key);
  }
  frameStereoMode_ = features_ != nullptr ? features_->StereoMode() : 0;
  // An HMD mode without a device does not come in here; it falls to the plain eye pair below.
  if (frameStereoMode_ != 0 && IsHmdStereo() && Hmd() != nullptr) {
    // The display's eyes: the main pair from the camera, the GUI pair as
    // their copies with the near plane 0.1, the own camera's pair with the
    // far override or the eye's far plane; the main record takes the
    // larger far plane and the left eye's projection.
    RenderCamera& left = cameraRecords_[2];
    RenderCamera& right = cameraRecords_[4];
    ComputeHmdEyeViews(main.transform, main.nearDistance, main.farDistance, &left, &right);
    cameraRecords_[3].CopyFrom(left);
    cameraRecords_[5].CopyFrom(right);
    CopyAsGuiRecord(left, kGuiNearDistance, &cameraRecords_[8]);
    CopyAsGuiRecord(right, kGuiNearDistance, &cameraRecords_[9]);
    // Written before the own camera's eyes are computed below, since those use the main record's
    // distances.
    main.farDistance = std::max(left.farDistance, right.farDistance);
    main.projectionKind = left.projectionKind;
    main.customProjection = left.customProjection;
    main.dirty = RenderCamera::kDirtyAll;
    ComputeHmdEyeViews(ownCamera_.transform, main.nearDistance, main.farDistance, &cameraRecords_[6],
                       &cameraRecords_[7]);
    for (uint32_t eye = 0; eye < 2; ++eye) {
      if (farOverride_) cameraRecords_[6 + eye].farDistance = farOverrideValue_;
    }
    cameraFlags_ |= kCameraMonoValid | kCameraEyePair;
  } else if (frameStereoMode_ != 0) {
    const float separation = features_->EyeSeparation();
    RenderCamera gui;
    // Kept as a copy because the loop writes the left eye's GUI camera over record 8 in its first
    // round, and the right eye must start from the unsplit one.
    gui.CopyFrom(cameraRecords_[8]);
    for (uint32_t eye = 0; eye < 2; ++eye) {
      const float side = eye == 0 ? -1.0f : 1.0f;
      // Eye 0 fills the records 2, 3, 6 and 8, eye 1 the records 4, 5, 7 and 9.
      RenderCamera& view = cameraRecords_[2 + 2 * eye];
      SplitEyeRecord(main, separation, eyeConvergence_, side, &view);
      cameraRecords_[3 + 2 * eye].CopyFrom(view);
      SplitEyeRecord(gui, separation, eyeConvergence_, side, &cameraRecords_[8 + eye]);
      RenderCamera own;
      SplitEyeRecord(ownCamera_, separation, eyeConvergence_, side, &own);
      OwnCameraRecord(own, headOffset_, view, farOverride_, farOverrideValue_, &cameraRecords_[6 + eye]);
    }
    cameraFlags_ |= kCameraMonoValid | kCameraEyePair;
  } else {
    OwnCameraRecord(ownCamera_, headOffset_, main, farOverride_, farOverrideValue_, &cameraRecords_[6]);
    // The pair bit is taken away, or the second eye's records of an earlier stereo frame would
    // still be drawn.
    cameraFlags_ = (cameraFlags_ | kCameraMonoValid) & ~kCameraEyePair;
  }
  // The head pose counts for one frame. Whoever tracks the head has to set it again each time, or
  // the view returns to the plain camera.
  headOffset_ = oMatrix44::Identity();
  displayBaseSet_ = false;
}

bool GraphicsManagerComponent::IsActiveStack(const char* stackName) const {
  if (stackName == nullptr) return false;
  const ICameraStack* stack = ActiveCameraStack();
  return stack != nullptr && stack->GetName() == oStringA(stackName);
}

void GraphicsManagerComponent::SetHeadTransform(const char* stackName, const oMatrix44& local) {
  // A pose for a stack that is not active is dropped, so a camera in the background cannot turn
  // the view.
  if (IsActiveStack(stackName)) SetHeadOffset(local);
}

void GraphicsManagerComponent::SetDisplayBaseTransform(const char* stackName, const oMatrix44& camera) {
  if (!IsActiveStack(stackName)) return;
  displayBase_ = camera;
  // Only noted here. BuildFrameViews computes the head pose from it, and that pose then replaces
  // one given through SetHeadTransform for the same frame.
  displayBaseSet_ = true;
}

bool GraphicsManagerComponent::ProjectToScreen(const char* stackName, oVector4 world, float* x, float* y) const {
  if (!IsActiveStack(stackName)) return false;
  oVector4 projected;
  if (!ProjectWithView(oVector4(world.x(), world.y(), world.z(), 1.0f), 0, &projected)) return false;
  // Gives shares of the screen from 0 to 1 with y pointing down: the projected point (0, 1),
  // middle of the top edge, becomes (0.5, 0).
  if (x != nullptr) *x = 0.5f + 0.5f * projected.x();
  if (y != nullptr) *y = 0.5f - 0.5f * projected.y();
  return true;
}

// Hands the camera records to everything that draws with them. Before the first BuildFrameViews
// there are none, and it returns at once.
void GraphicsManagerComponent::UpdateViewCameras(float seconds) {
  if ((cameraFlags_ & kCameraMonoValid) == 0) return;
  RenderCamera& frame = cameraRecords_[0];
  // The view and projection are derived values and must be brought up to date before they are
  // copied.
  frame.UpdateViewProjection();
  viewCameras_[0].view = frame.view;
  viewCameras_[0].projection = frame.projection;
  if (holo_ != nullptr) holo_->SetCamera(frame);
  if (schematic_ != nullptr) schematic_->Fit(frame);
  // The capture service sets its face camera, then says whether it wants
  // the Aux view.
  if (envmap_ != nullptr) {
    envmap_->PrepareFaceCamera();
    // Update has already compared this flag for the present frame, so the Aux view follows the
    // answer in the next one.
    captureRequested_ = envmap_->Tick(&captureContext_);
  }
  // Copies a drawing and a culling camera into a scene. Where both are the same object the second
  // copy is left out, as it would overwrite the drawing camera.
  auto take = [](FragmentScene* scene, const RenderCamera& drawing, const RenderCamera& culling) {
    if (scene == nullptr) return;
    if (scene->mainCamera != nullptr) scene->mainCamera->CopyFrom(drawing);
    if (scene->cullCamera != nullptr && scene->cullCamera != scene->mainCamera) scene->cullCamera->CopyFrom(culling);
  };
  if ((cameraFlags_ & kCameraEyePair) == 0) {
    // Without a pair only view 0 is given cameras. View 1 may still be built, but its scenes are
    // not submitted.
    take(views_[0].scene, cameraRecords_[0], cameraRecords_[1]);
    take(views_[0].guiScene, cameraRecords_[8], cameraRecords_[8]);
  } else {
    take(views_[0].scene, cameraRecords_[2], cameraRecords_[3]);
    take(views_[1].scene, cameraRecords_[4], cameraRecords_[5]);
    take(views_[0].guiScene, cameraRecords_[8], cameraRecords_[8]);
    take(views_[1].guiScene, cameraRecords_[9], cameraRecords_[9]);
  }
  // The depth analysis measures with MainView 0's camera.
  if (depthLink_ != nullptr && views_[0].scene != nullptr && views_[0].scene->mainCamera != nullptr) {
    depthLink_->SetCamera(*views_[0].scene->mainCamera);
  }
  if (features_ != nullptr) features_->Advance(seconds);
}

// Kinds 0 and 1 are the two eyes and both fall back to the main record outside a pair. Kind 2 is
// the own camera, and any other number gives the main record, so the result is never null.
const RenderCamera* GraphicsManagerComponent::GetViewCamera(uint32_t kind) const {
  const bool pair = (cameraFlags_ & kCameraEyePair) != 0;
  switch (kind) {
    case 0:
      return &cameraRecords_[pair ? 2 : 0];
    case 1:
      return &cameraRecords_[pair ? 4 : 0];
    case 2:
      return &cameraRecords_[6];
    default:
      return &cameraRecords_[0];
  }
}
