#include "game/graphics/graphics_manager_component.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/graphics/global_shader_params.h"
#include "engine/graphics/graphics_manager_rules.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/app/framework_application.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/platform/time.h"

// View 0's scene target until the view chain is built: it begins its pass,
// which clears its colour target to the scene's clear colour; the HDR node
// reads it.
class StandInMainViewNode final : public RenderNode {
 public:
  explicit StandInMainViewNode(RenderPipeline* owner) : RenderNode(owner) {
    outputSlot = 0;
    SetClearValues(0x1, GraphicsManagerComponent::kSceneClearColour, 1.0f, 0, false);
  }
  void Render(oFragmentPipelineThreadManager*) override {
    o3dSurface* depth = nullptr;
    pipeline->Runner()->BeginAndGetTarget(this, &depth);
    ++renders;
  }
  uint32_t renders = 0;
};

namespace {

// The system-error index of the graphics configuration (any but the
// memory failure's 5).
constexpr int32_t kConfigurationErrorIndex = 0;

bool ValidView(int32_t index) { return index >= 0 && index < 3; }

// The pass's kind and index when it is one of ours.
bool PassOfGroup(const RenderLayer* pass, const PassKind** group, uint32_t* index) {
  if (pass == nullptr || !pass->IsRegistered() || pass->passKind == nullptr) return false;
  *group = pass->passKind;
  *index = pass->index;
  return true;
}

uint32_t Delta(uint64_t now, uint64_t before) { return static_cast<uint32_t>(now >= before ? now - before : 0); }

}  // namespace

GraphicsManagerComponent::GraphicsManagerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (int i = 0; i < 3; ++i) {
    viewMatrices_[i] = oMatrix44::Identity();
    projectionMatrices_[i] = oMatrix44::Identity();
  }
  captureCameraTransform_ = oMatrix44::Identity();
}

GraphicsManagerComponent::~GraphicsManagerComponent() { ReleasePipelineObjects(); }

void GraphicsManagerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGraphicsManager>(registry, static_cast<IGraphicsManager*>(this), clearing);
  RegisterInterface<IRenderingService>(registry, static_cast<IRenderingService*>(this), clearing);
}

uint32_t GraphicsManagerComponent::GetInterfaceId() const { return InterfaceIdFor<IGraphicsManager>(); }

// --- The build ---------------------------------------------------------------------

void GraphicsManagerComponent::SnapshotGraphicsOptions() {
  if (presets_ == nullptr) return;
  displayOptions_ = presets_->displayOptions;
  if (const QualityOptions* current = presets_->CurrentSettings()) qualityOptions_ = *current;
  const uint64_t memory = host_ != nullptr ? host_->GetDedicatedVideoMemory() : 0;
  qualityOptions_.SetTextureQuality(LimitTextureQuality(qualityOptions_.textureQuality, memory != 0, memory));
}

bool GraphicsManagerComponent::BuildPipeline(ReadinessReporter& reporter) {
  if (step_ == kLastBuildStep) return true;
  ++buildCalls_;
  if (step_ == 0) {
    if (host_ == nullptr && GetOwner() != nullptr) host_ = LookupInterface<IRenderHost>();
    if (host_ == nullptr || host_->GetRenderManager() == nullptr) {
      // Headless: nothing to render with, nothing to build.
      host_ = nullptr;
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
    SnapshotGraphicsOptions();
    manager_ = host_->GetRenderManager();
    pipeline_ = manager_->Pipelines().Count() != 0 ? manager_->Pipelines()[0] : nullptr;
    if (manager_->shaderGlobals != nullptr && manager_->shaderGlobals->globalEffect != nullptr) {
      globals_ = std::make_unique<GlobalShaderParams>(manager_->shaderGlobals->globalEffect);
      globals_->SetGlobalSelfIllumScale(1.0f);
      globals_->SetGlobalIBLScale(1.0f);
    }
    renderersCreated_ = true;
    step_ = 2;
  }
  if (step_ == 2) {
    if (!passGroups_.CreatePassGroups(manager_)) {
      reporter.AddReason(oStringA("Graphics manager: the pass groups could not be made"));
      return false;
    }
    step_ = 5;
  }
  if (step_ == 5) {
    RosterContext context;
    context.manager = manager_;
    context.owner = static_cast<IGraphicsManager*>(this);
    roster_.Create(context);
    step_ = 6;
  }
  if (step_ == 6) {
    const RendererRoster::PollResult poll = roster_.Poll();
    if (poll.reason != nullptr) {
      reporter.AddReason(oStringA(poll.reason));
      return false;
    }
    step_ = 8;
  }
  if (step_ == 8) {
    if (pipeline_ == nullptr) {
      reporter.AddReason(oStringA("Graphics manager: the renderer has no pipeline"));
      return false;
    }
    oStringA error;
    configuration_ = LightData::LoadConfiguration(oStringA(host_->GetDataFolder()), nullptr, &error);
    if (configuration_ == nullptr) {
      FrameworkApplication::LogLine(oStringA("Graphics manager: ") + error);
      ShowSystemErrorAndExit(kConfigurationErrorIndex, 1);
    }
    displayWidth_ = host_->GetDisplayWidth();
    displayHeight_ = host_->GetDisplayHeight();
    features_ = std::make_unique<RenderFeatureSet>(this);
    features_->Init({pipeline_, displayWidth_, displayHeight_, configuration_.get()});
    configuration_->ReleaseDocument();
    presets_->LoadPresets(*features_);
    SnapshotGraphicsOptions();
    features_->flags |= 0x8000u | 0x2000u;
    features_->ApplyGraphicsOptions(qualityOptions_);
    mainView_ = new StandInMainViewNode(pipeline_);
    UpdateAspectRatio(displayWidth_, displayHeight_);
    RebuildOutputs();
    pipelineReady_ = true;
    step_ = kLastBuildStep;
    host_->SetFrameDriver(this);
    driverSet_ = true;
    const GraphicsPresets::Entry* preset = presets_->CurrentEntry();
    FrameworkApplication::LogLine(oStringA::FromFormat("Graphics manager: pipeline built in %u frames (%u renderers)",
                                                       buildCalls_, RendererRoster::kPositions));
    FrameworkApplication::LogLine(oStringA("Graphics manager: configuration ") + configuration_->Path() +
                                  oStringA(", preset ") + (preset != nullptr ? preset->name : oStringA("(none)")));
  }
  return true;
}

void GraphicsManagerComponent::UpdateAspectRatio(uint32_t width, uint32_t height) {
  const bool fixed = features_ != nullptr && (features_->Flags() & RenderFeatureSet::kFlagForcePresentation) != 0;
  const float minimum = configuration_ != nullptr ? configuration_->minimumAspectRatio : 0.0f;
  const int32_t mode = features_ != nullptr ? features_->StereoMode() : stereoMode_;
  aspectRatio_ = ComputeAspectRatio(width, height, IsHmdStereo(), fixed, minimum, mode, aspectRatio_);
}

void GraphicsManagerComponent::RebuildOutputs() {
  if (pipeline_ == nullptr || features_ == nullptr || mainView_ == nullptr || host_ == nullptr) return;
  const uint32_t width = displayWidth_ != 0 ? displayWidth_ : 1;
  const uint32_t height = displayHeight_ != 0 ? displayHeight_ : 1;
  o3dSurface* backBuffer = host_->GetBackBuffer();
  const uint32_t backFormat = backBuffer != nullptr ? static_cast<uint32_t>(backBuffer->Format())
                                                    : static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In32);
  mainView_->SetTargetSize(width, height, o3dFormat_R8G8B8A8un_In32, 0);
  features_->ResizeTargets(width, height, width, height, auxWidth_, auxHeight_, o3dFormat_R8G8B8A8un_In32,
                           o3dFormat_R8G8B8A8un_In32);
  HDREffectNode* hdr = features_->HdrNode(0);
  PresentationNode* presentation = features_->Presentation();
  if (hdr == nullptr || presentation == nullptr) return;
  presentation->Resize(width, height, backFormat);
  // The scene into view 0's HDR node, the HDR node into the presentation
  // node, which draws into the back buffer.
  if (!pipeline_->IsLinked(mainView_, 1, -1, hdr, PostProcessNode::kPictureInput, -1)) {
    pipeline_->Link(mainView_, 1, hdr, PostProcessNode::kPictureInput);
  }
  if (!pipeline_->IsLinked(hdr, 1, -1, presentation, PostProcessNode::kPictureInput, -1)) {
    pipeline_->Link(hdr, 1, presentation, PostProcessNode::kPictureInput);
  }
  pipeline_->SetRoot(presentation, backBuffer);
  presented_ = presentation;
  pipeline_->MarkDirty();
  rebuildOutputs_ = false;
  outputWidth_ = width;
  outputHeight_ = height;
}

// --- The frame ---------------------------------------------------------------------

void GraphicsManagerComponent::PreRender() {
  if (!optionsChanged_ || features_ == nullptr) return;
  optionsChanged_ = false;
  SnapshotGraphicsOptions();
  features_->ApplyGraphicsOptions(qualityOptions_);
}

void GraphicsManagerComponent::Update() {
  if (features_ == nullptr) return;
  features_->UpdateFrame(false);
  if (host_ != nullptr && (host_->GetDisplayWidth() != displayWidth_ || host_->GetDisplayHeight() != displayHeight_)) {
    displayWidth_ = host_->GetDisplayWidth();
    displayHeight_ = host_->GetDisplayHeight();
    UpdateAspectRatio(displayWidth_, displayHeight_);
    rebuildOutputs_ = true;
  }
  if (rebuildOutputs_) RebuildOutputs();
}

void GraphicsManagerComponent::SubmitViews() {
  frameViews_.Clear();
  if (manager_ != nullptr) manager_->SubmitScenes(false);
}

void GraphicsManagerComponent::RenderFrame() {
  if (!pipelineReady_ || objectsReleased_ || manager_ == nullptr) return;
  PreRender();
  Update();
  SubmitViews();
  manager_->RenderFrame(true);
  ++framesRendered_;
  nodesRun_ = pipeline_ != nullptr ? static_cast<uint32_t>(pipeline_->Graph().ordered.Count()) : 0;
  LogFrameLine();
}

void GraphicsManagerComponent::LogFrameLine() {
  if (host_ == nullptr) return;
  const RenderDeviceCounters now = host_->GetDeviceCounters();
  const RenderDeviceCounters before = lastCounters_;
  lastCounters_ = now;
  // The first frame's counts include the set-up's; the second frame gives
  // the first line, then one a second.
  if (framesRendered_ < 2) return;
  const int64_t ticks = GetPerformanceCounter();
  if (lastLineTicks_ != 0 && TicksToSeconds(ticks - lastLineTicks_) < kFrameLineSeconds) return;
  lastLineTicks_ = ticks;
  // The counts are those since the previous frame: one whole frame, its
  // present included.
  lastFrameLine_ = oStringA::FromFormat(
      "Render: frame %u: %d views, %u nodes, %u draws (%u screen passes), %u clears, %u present", framesRendered_,
      frameViews_.Count(), nodesRun_, Delta(now.draws, before.draws), Delta(now.screenPasses, before.screenPasses),
      Delta(now.clears, before.clears), Delta(now.presents, before.presents));
  if (LogFile* log = LogFile::Instance()) log->Write(kFrameLineLevel, lastFrameLine_);
}

// --- Teardown ------------------------------------------------------------------------

void GraphicsManagerComponent::ReleasePipelineObjects() {
  if (driverSet_ && host_ != nullptr) host_->SetFrameDriver(nullptr);
  driverSet_ = false;
  if (pipeline_ != nullptr) {
    RenderNode* root = nullptr;
    o3dSurface* surface = nullptr;
    pipeline_->GetRoot(&root, &surface);
    if (root != nullptr && root == presented_) pipeline_->SetRoot(nullptr, nullptr);
  }
  presented_ = nullptr;
  delete mainView_;
  mainView_ = nullptr;
  if (features_ != nullptr) features_->ReleaseTargets();
  features_.reset();
  configuration_.reset();
  roster_.Release();
  passGroups_.Release();
  globals_.reset();
  pipeline_ = nullptr;
  manager_ = nullptr;
  if (renderersCreated_) objectsReleased_ = true;
  pipelineReady_ = false;
}

void GraphicsManagerComponent::OnHostClosing() {
  driverSet_ = false;  // the host forgot the driver already
  ReleasePipelineObjects();
  host_ = nullptr;
  FrameworkApplication::LogLine(oStringA("Graphics manager: pipeline released with the device"));
}

bool GraphicsManagerComponent::ReadinessPhase3(ReadinessReporter&) {
  if (teardownFinished_) return true;
  const bool built = renderersCreated_ && !objectsReleased_;
  ReleasePipelineObjects();
  host_ = nullptr;
  teardownFinished_ = true;
  if (built) FrameworkApplication::LogLine(oStringA("Graphics manager: pipeline torn down"));
  return true;
}

// --- Accessors -----------------------------------------------------------------------

o3dDevice* GraphicsManagerComponent::GetDevice() const { return host_ != nullptr ? host_->GetDevice() : nullptr; }

oSymbol GraphicsManagerComponent::GetActiveCameraName() const {
  return cameraNames_.empty() ? oSymbol(oStringA(kDefaultCameraName)) : cameraNames_.back();
}

GraphicsViewRecord* GraphicsManagerComponent::GetViewRecord(int32_t index) {
  return ValidView(index) ? &viewRecords_[index] : nullptr;
}

bool GraphicsManagerComponent::ReloadGraphicsConfiguration(const char* path) {
  if (configuration_ == nullptr || path == nullptr) return false;
  configuration_->SetPath(oStringA(path));
  return configuration_->Load();
}

void GraphicsManagerComponent::GetViewMatrix(oMatrix44* out, int32_t index) const {
  if (out != nullptr) *out = ValidView(index) ? viewMatrices_[index] : oMatrix44::Identity();
}

void GraphicsManagerComponent::GetProjectionMatrix(oMatrix44* out, int32_t index) const {
  if (out != nullptr) *out = ValidView(index) ? projectionMatrices_[index] : oMatrix44::Identity();
}

void GraphicsManagerComponent::GetSecondSceneTransform(oMatrix44* out) {
  if (out != nullptr) *out = oMatrix44::Identity();  // view 0 has no second scene camera yet
}

namespace {
bool Project(const oVector4& point, const oMatrix44& view, const oMatrix44& projection, oVector4* out) {
  const oVector4 clip = projection.TransformVector4(view.TransformVector4(point));
  const float w = clip.w();
  if (out != nullptr) *out = clip / oVector4(w, w, w, w);
  return w > 0.0f;
}
}  // namespace

bool GraphicsManagerComponent::ProjectWithCamera(const oVector4& point, const RenderCamera& camera,
                                                 oVector4* out) const {
  return Project(point, camera.view, camera.projection, out);
}

bool GraphicsManagerComponent::ProjectWithView(const oVector4& point, int32_t index, oVector4* out) const {
  if (!ValidView(index)) {
    if (out != nullptr) *out = point;
    return false;
  }
  return Project(point, viewMatrices_[index], projectionMatrices_[index], out);
}

bool GraphicsManagerComponent::ProjectToScreenWithCamera(const oVector4& point, const RenderCamera& camera,
                                                         oVector4* out) const {
  oVector4 projected;
  const bool visible = ProjectWithCamera(point, camera, &projected);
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
  fieldUsable_ = !(IsHmdStereo() && IsStereoEnabled());
  if (features_ != nullptr) features_->SetFieldOfView(AdjustFieldOfView(angle));
  return fieldUsable_;
}

bool GraphicsManagerComponent::IsInSceneGroups(uint32_t passGroupMask) const {
  return (passGroupMask & passGroups_.SceneGroupMask()) != 0;
}

bool GraphicsManagerComponent::IsInPostGuiGroup(uint32_t passGroupMask) const {
  const PassKind* group = passGroups_.Get(PipelinePassGroups::kPostGui);
  return group != nullptr && (passGroupMask & group->mask) != 0;
}

bool GraphicsManagerComponent::IsHdrGroup(const PassKind* group) const {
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
  return output != nullptr && mainView_ != nullptr && output == mainView_->targets[0].texture;
}

RenderNode* GraphicsManagerComponent::MainViewNode() const { return mainView_; }

bool GraphicsManagerComponent::IsMainView(const RenderNode* node) const { return node != nullptr && node == mainView_; }

uint32_t GraphicsManagerComponent::GetPrimaryMainViewWidth() const { return mainView_ != nullptr ? displayWidth_ : 0; }

uint32_t GraphicsManagerComponent::GetPrimaryMainViewHeight() const {
  return mainView_ != nullptr ? displayHeight_ : 0;
}

void GraphicsManagerComponent::RequestEnvmapCapture(const EnvmapCaptureRequest&) {
  // The environment-map filter is not built: the request is only noted.
  captureRequested_ = true;
}

void GraphicsManagerComponent::SetGlobalLightingScales(float ibl, float selfIllum) {
  if (globals_ != nullptr) {
    globals_->SetGlobalIBLScale(ibl);
    globals_->SetGlobalSelfIllumScale(selfIllum);
  }
  selfIllumScale_ = selfIllum;
}

void GraphicsManagerComponent::ApplyGuiColourMatrix(const oVector4 rows[3]) {
  if (globals_ == nullptr || !globals_->HasGuiColourMatrix() || rows == nullptr) return;
  float values[12];
  for (int r = 0; r < 3; ++r) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, rows[r].v);
    for (int c = 0; c < 4; ++c) values[r * 4 + c] = lanes[c];
  }
  globals_->SetGuiColourMatrix(values);
}

bool GraphicsManagerComponent::GetOutputSize(uint32_t& width, uint32_t& height) {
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
  if (width == auxWidth_ && height == auxHeight_) return;
  auxWidth_ = width;
  auxHeight_ = height;
  auxResizeRequested_ = true;
}

bool GraphicsManagerComponent::SetSidePassSize(uint32_t width, uint32_t height) {
  if (width != sidePassWidth_ || height != sidePassHeight_) sidePassChanged_ = true;
  sidePassWidth_ = width;
  sidePassHeight_ = height;
  return sidePassChanged_;
}

void GraphicsManagerComponent::GetAuxViewport(uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* vw,
                                              uint32_t* vh) const {
  const uint32_t width = captureRect_[2];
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
    captureRect_[i] = std::isfinite(v) && v > 0.0f ? static_cast<uint32_t>(std::min(v, 65535.0f)) : 0;
  }
  const float scale = values.values[4];
  captureScale_ = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  return GetCaptureScale();
}

uint32_t GraphicsManagerComponent::GetRenderFlags() const { return features_ != nullptr ? features_->Flags() : 0; }

bool GraphicsManagerComponent::SelectHmdMode(uint32_t kind, DisplayModeRequest*) {
  // No head-mounted display is connected here: the HMD state is never 1.
  if (hmdState_ != 1) return false;
  return kind != 3 && kind != 4 && (stereoMode_ == 3 || stereoMode_ == 4);
}

void GraphicsManagerComponent::SetHdrNodeSetting(const uint32_t value[4]) {
  (void)value;  // the HDR nodes' four-word setting belongs to the lighting passes
}

void GraphicsManagerComponent::PushCameraName(const char* name) {
  if (name == nullptr) return;
  cameraNames_.push_back(oSymbol(oStringA(name)));
  cameraChanged_ = true;
}

void GraphicsManagerComponent::RemoveCameraName(const char* name) {
  if (name == nullptr) return;
  const oSymbol symbol{oStringA(name)};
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
  extras_[index].erase(std::remove(extras_[index].begin(), extras_[index].end(), object), extras_[index].end());
}

void GraphicsManagerComponent::SetCaptureCameraTransform(const char* name, const oMatrix44& matrix) {
  if (name == nullptr) return;
  if (cameraNames_.empty() || strcasecmp(cameraNames_.back().Text(), name) == 0) captureCameraTransform_ = matrix;
}
