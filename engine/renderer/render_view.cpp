/*
 * Draws the layers of one pass kind from a scene into the targets of a render node. The node
 * callback brackets the drawing: OnBeginPass makes the view active and publishes global shader
 * values, Render runs the layer loop between the hooks, and OnEndPass undoes what the start set
 * up. Views may split a pass kind into layer ranges; the one starting at layer 0 opens the
 * manager's view and the one reaching the last layer closes it. Hooks and extra readers of the
 * output are counted as prepass users, and the first of them makes the view provide a depth
 * output. Users, children and hooks reach the view through its attachment.
 */
#include "engine/renderer/render_view.h"

#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3dx/o3dx_effect.h"

// The pipeline runs these around the view's drawing.
class RenderView::PassCallback : public NodeCallback {
 public:
  explicit PassCallback(RenderView* view) : view_(view) {}
  void Before(RenderNode* node, oFragmentPipelineThreadManager* threads) override {
    view_->RunPassBegin(node, threads);
  }
  void After(RenderNode* node, oFragmentPipelineThreadManager* threads) override { view_->RunPassEnd(node, threads); }

 private:
  // Not owned. The view creates this object in Setup, and its destructor takes it off the callback
  // list before deleting it.
  RenderView* view_;
};

namespace {

// Null without a manager, shader globals or effect. Construct then skips the parameter lookup.
o3dxEffect* GlobalEffectOf(oFragmentRenderManager* manager) {
  return manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
}

// Both flags are needed: the combined matrix depends on the projection and would otherwise keep
// the old near scale.
void MarkProjectionDirty(RenderCamera* camera, float nearScale) {
  camera->nearScale = nearScale;
  camera->dirty |= RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection;
}

}  // namespace

// The view owns this scene and deletes it in its destructor; a scene passed in to the other
// constructor stays with whoever made it.
RenderView::RenderView(RenderPipeline* graph, PassKind* drawnKind) : RenderNode(graph), attachment(this) {
  ownsScene = 1;
  Construct(new FragmentScene(graph), drawnKind);
}

RenderView::RenderView(RenderPipeline* graph, FragmentScene* shared, PassKind* drawnKind)
    : RenderNode(graph), attachment(this) {
  Construct(shared, drawnKind);
}

void RenderView::Construct(FragmentScene* drawn, PassKind* drawnKind) {
  Setup(drawn, drawnKind);
  if (o3dxEffect* global = GlobalEffectOf(pipeline->Manager())) {
    sceneColourAvailable = global->FindParameter("gSceneColourTextureAvailable");
    sceneDepthAvailable = global->FindParameter("gSceneDepthTextureAvailable");
    sceneColourTexture = global->FindParameter("gSceneColourTexture");
    sceneDepthTexture = global->FindParameter("gSceneDepthTexture");
  }
}

// The prepass view draws the same scene, so it goes first, and it is unlinked before it is deleted
// so that the graph keeps no pointer to it. The manager is cleared only if this view is the active
// one, and a user only if it still points at this attachment.
RenderView::~RenderView() {
  if (depthPrepassView != nullptr) {
    pipeline->RemoveNodeInput(depthPrepassView, this);
    delete depthPrepassView;
    depthPrepassView = nullptr;
  }
  oFragmentRenderManager* manager = pipeline->Manager();
  if (manager != nullptr && manager->activeView == this) {
    manager->activeView = nullptr;
    manager->activeViewScene = nullptr;
  }
  if (ownsScene != 0) delete scene;
  scene = nullptr;
  for (RenderViewUser* user : users) {
    if (user->owner == &attachment) user->owner = nullptr;
  }
  for (uint32_t i = 0; i < callbacks.Count(); ++i) {
    if (callbacks[i] == passCallback_) {
      callbacks.EraseAt(i);
      break;
    }
  }
  delete passCallback_;
}

// Starts the view afresh for a scene and pass kind. The layer range becomes empty, so nothing is
// drawn until SetLayerRange is called afterwards. Children and depth ranges are dropped, while
// hooks and users stay.
void RenderView::Setup(FragmentScene* drawn, PassKind* drawnKind) {
  firstLayer = 0;
  layerCount = 0;
  children.Clear();
  layerDepthRanges.Clear();
  nextChange = 0;
  if (drawn != nullptr && drawnKind != nullptr) drawn->AddKindFlags(drawnKind->kindValue);
  pipeline->MarkDirty();
  // The callback is made once and kept; registering it on each call would run the begin and end
  // steps several times per frame.
  if (passCallback_ == nullptr) {
    passCallback_ = new PassCallback(this);
    pipeline->AddNodeCallback(passCallback_, this);
  }
  scene = drawn;
  passKind = drawnKind;
  // The mask has 32 bits, and shifting by 32 or more is undefined, so higher slots are left out.
  if (scene != nullptr && passKind != nullptr && passKind->slot < 32) scene->passKindMask |= 1u << passKind->slot;
  depthBias = 0.0f;
}

// Chooses the texture that stands for the view's depth. With applied settings and an output mode
// it is the view's own; otherwise the chained node comes first, then the first dependency, then
// the prepass view, and the view's own output is the last resort.
o3dTexture* RenderView::FetchOutput() {
  if (pipeline->settingsApplied != 0 && outputMode != 0) return RenderNode::GetOutputTexture();
  const RenderNodeConnection chained = GetSingleInput(0);
  if (chained.node != nullptr) return chained.node->GetOutputTexture();
  if (dependencies.Count() > 0 && dependencies[0] != nullptr) return dependencies[0]->GetOutputTexture();
  if (depthPrepassView != nullptr) return depthPrepassView->GetOutputTexture();
  return RenderNode::GetOutputTexture();
}

o3dTexture* RenderView::GetOutputTexture() { return FetchOutput(); }

void RenderView::OnFrameBegin() {
  if (scene != nullptr) scene->pending = scene->enabled;
  for (RenderViewChild* child : children) child->OnFrameReset(this);
}

void RenderView::OnFrameEnd() {
  for (RenderViewChild* child : children) child->OnFrameEnd(this);
}

// The first link on port 1 is not counted, each further one adds a prepass user. The counts
// balance when both calls come after the port list has changed: three links add two users, and
// removing them with 2, 1 and 0 left takes away two.
void RenderView::OnOutputAdded(uint32_t port, int32_t, RenderNode*, uint32_t, int32_t) {
  if (port == 1 && port < outputPorts.Count() && outputPorts[port].Count() > 1) AddPrepassUser();
}

void RenderView::OnOutputRemoved(uint32_t port, int32_t, RenderNode*, uint32_t, int32_t) {
  if (port == 1 && port < outputPorts.Count() && outputPorts[port].Count() >= 1) RemovePrepassUser();
}

// For callers that have worked out the culling volume themselves: a null camera leaves the scene's
// copy as it was, and the volume is not derived from either camera. The two shorter forms need
// their cameras and derive the culling through CullFrom.
void RenderView::SetCameras(RenderCamera* main, RenderCamera* cull, const FrustumPlanes& volume, oVector4 position,
                            oVector4 lodReference, float lodScale) {
  if (scene == nullptr) return;
  if (main != nullptr) scene->mainCamera->CopyFrom(*main);
  if (cull != nullptr) scene->cullCamera->CopyFrom(*cull);
  scene->cullingVolume = volume;
  scene->cullPosition = position;
  scene->lodReferencePosition = lodReference;
  scene->lodScale = lodScale;
}

void RenderView::SetCameras(RenderCamera* main, RenderCamera* cull) {
  if (scene == nullptr || main == nullptr || cull == nullptr) return;
  scene->mainCamera->CopyFrom(*main);
  scene->cullCamera->CopyFrom(*cull);
  scene->CullFrom(scene->cullCamera);
}

void RenderView::SetCamera(RenderCamera* camera) {
  if (scene == nullptr || camera == nullptr) return;
  scene->mainCamera->CopyFrom(*camera);
  scene->cullCamera->CopyFrom(*camera);
  scene->CullFrom(scene->mainCamera);
}

// Keeps a list of change points sorted by layer, with one point per layer, as BeginPass expects.
// On an empty list, layers 2 to 5 with depth 0 to 0.1 give a point at 2 with that range and a
// point at 5 that restores 0 to 1.
void RenderView::SetLayerDepthRange(uint32_t first, uint32_t end, float minDepth, float maxDepth) {
  // An empty or reversed range would leave a restore point in front of its
  // own change point.
  if (first >= end) return;
  uint32_t at = 0;
  while (at < layerDepthRanges.Count() && layerDepthRanges[at].layer < first) ++at;
  float previousMin = 0.0f;
  float previousMax = 1.0f;
  if (at > 0) {
    previousMin = layerDepthRanges[at - 1].minDepth;
    previousMax = layerDepthRanges[at - 1].maxDepth;
  }
  layerDepthRanges.Insert(at, DepthChange{first, minDepth, maxDepth});
  const uint32_t following = at + 1;
  // Points inside the new range, including an older one at its first layer, are replaced by it.
  while (following < layerDepthRanges.Count() && layerDepthRanges[following].layer < end) {
    layerDepthRanges.EraseAt(following);
  }
  if (following < layerDepthRanges.Count()) {
    if (layerDepthRanges[following].layer <= end) layerDepthRanges[following].layer = end;
    return;
  }
  // A range reaching the pass kind's capacity needs no restore point: the layer loop ends before
  // it, and BeginPass sets the full depth range again at the end.
  const uint32_t lastLayer = passKind != nullptr ? passKind->layerCapacity : 0;
  if (end >= lastLayer) return;
  layerDepthRanges.Append(DepthChange{end, previousMin, previousMax});
}

// Only the first rectangle marks the graph dirty. Later ones are read whenever SetLayerViewport
// fills the viewport, where a zero width or height means the size of the target.
void RenderView::SetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  viewportRect[0] = x;
  viewportRect[1] = y;
  viewportRect[2] = width;
  viewportRect[3] = height;
  if (viewportRectSet == 0) pipeline->MarkDirty();
  viewportRectSet = 1;
}

void RenderView::SetOptionFlag(uint8_t value) {
  optionFlag = value;
  pipeline->MarkDirty();
}

void RenderView::Attach(RenderViewUser* user) {
  if (user == nullptr) return;
  users.Append(user);
  user->owner = &attachment;
}

// Removes one entry. The owner is cleared only if it is still this attachment, so a user that has
// since been attached to another view keeps its new owner.
void RenderView::Detach(RenderViewUser* user) {
  for (uint32_t i = 0; i < users.Count(); ++i) {
    if (users[i] == user) {
      users.EraseAt(i);
      if (user->owner == &attachment) user->owner = nullptr;
      return;
    }
  }
}

bool RenderView::IsAttached(const RenderViewUser* user) const {
  for (RenderViewUser* u : users) {
    if (u == user) return true;
  }
  return false;
}

// Only the step from 0 to 1 users does anything. With applied settings the view switches to its
// own output, which needs a rebuild. Otherwise it adds a prepass view with the same scene and
// target description, unless a dependency already exists, as FetchOutput would use that one.
void RenderView::AddPrepassUser() {
  if (prepassUsers++ != 0) return;
  if (pipeline->settingsApplied != 0) {
    outputMode = 1;
    pipeline->MarkDirty();
    return;
  }
  oFragmentRenderManager* manager = pipeline->Manager();
  if (dependencies.Count() != 0 || manager == nullptr || manager->depthPassKind == nullptr || scene == nullptr) return;
  depthPrepassView = new DepthPrepassView(pipeline, scene, manager->depthPassKind);
  depthPrepassView->SetTargetDescription(configured);
  pipeline->AddNodeInput(depthPrepassView, this);
}

// Undoes the above when the last user leaves. Calls at a count of 0 are ignored, which keeps the
// unsigned count from wrapping.
void RenderView::RemovePrepassUser() {
  if (prepassUsers == 0 || --prepassUsers != 0) return;
  if (depthPrepassView != nullptr) {
    pipeline->RemoveNodeInput(depthPrepassView, this);
    delete depthPrepassView;
    depthPrepassView = nullptr;
  } else {
    outputMode = 0;
    pipeline->MarkDirty();
  }
}

NodeCallback* RenderView::PassCallbackObject() const { return passCallback_; }

// The callback may be run for another node; only this view's own pass counts.
void RenderView::RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  if (node == this) OnBeginPass(recorder);
}

void RenderView::RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  if (node == this) OnEndPass(recorder);
}

// The view is made active first so that the users and hooks called next can find it. If BeginView
// refuses, nothing is started; OnEndPass tests the same three pointers and so skips its part as
// well.
void RenderView::OnBeginPass(oFragmentPipelineThreadManager* recorder) {
  if (!BeginView(recorder)) return;
  oFragmentRenderManager* manager = pipeline->Manager();
  attachment.Begin(0);
  o3dxEffect* global = GlobalEffectOf(manager);
  effect_values::WriteInt(global, sceneColourAvailable, 0);
  if (pipeline->sceneDepthAvailable != 0) {
    // The flag follows the texture: with no output, shaders are told that there is no depth and
    // the texture parameter is set to null.
    o3dTexture* output = FetchOutput();
    effect_values::WriteInt(global, sceneDepthAvailable, output != nullptr ? 1 : 0);
    effect_values::WriteTexture(global, sceneDepthTexture, output);
  } else {
    effect_values::WriteInt(global, sceneDepthAvailable, 0);
  }
  for (RenderViewHook* hook : hooks) hook->Begin(this);
}

bool RenderView::BeginView(oFragmentPipelineThreadManager* recorder) {
  oFragmentRenderManager* manager = pipeline->Manager();
  if (manager == nullptr || scene == nullptr || passKind == nullptr) return false;
  for (RenderViewChild* child : children) child->OnViewBegin(this);
  manager->activeView = this;
  manager->activeViewScene = scene;
  MarkProjectionDirty(scene->mainCamera, depthBias);
  if (pipeline->listener != nullptr) pipeline->listener->OnViewBegin(this);
  if (manager->shaderGlobals != nullptr && manager->shaderGlobals->hardwareGammaWrites != 0 &&
      (passKind->kindValue & 1) != 0) {
    if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetSpareStateB(1);
  }
  // Several views can share a pass kind by layer range. With 32 layers split into 0 to 9 and 10 to
  // 31, the first view opens the manager's view here, and EndPass of the second closes it because
  // 10 + 22 is 32.
  if (firstLayer == 0) manager->BeginView(scene, passKind, recorder);
  return true;
}

void RenderView::Render(oFragmentPipelineThreadManager* recorder) {
  // Reset for each draw so that no surface of an earlier build is left in it; the runner then
  // fills in the current targets.
  targetSet = RenderViewTargetSet();
  pipeline->Runner()->Begin(this, targetSet.colour, &targetSet.depth);
  oFragmentRenderManager* manager = pipeline->Manager();
  if (manager == nullptr || scene == nullptr || passKind == nullptr) return;
  if (hooks.Count() > 0) {
    // Fetched only when there are hooks to use it. It is fetched again after all hooks have
    // finished if at least one of them asks for that.
    fetchedOutput_ = FetchOutput();
    for (RenderViewHook* hook : hooks) hook->Prepare(this, targetSet);
  }
  for (RenderViewHook* hook : hooks) hook->BeforeLayers(manager);
  BeginPass(recorder);
  for (RenderViewHook* hook : hooks) hook->AfterLayers(manager);
  bool refetch = false;
  for (RenderViewHook* hook : hooks) {
    hook->Finish(this, targetSet);
    refetch = refetch || hook->refetchOutput != 0;
  }
  if (refetch) fetchedOutput_ = FetchOutput();
}

void RenderView::SetLayerViewport(const DepthChange& change) {
  viewport.x = viewportRect[0];
  viewport.y = viewportRect[1];
  viewport.width = viewportRect[2] != 0 ? viewportRect[2] : actual.width;
  viewport.height = viewportRect[3] != 0 ? viewportRect[3] : actual.height;
  viewport.minZ = change.minDepth;
  viewport.maxZ = change.maxDepth;
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetViewport(&viewport);
}

// Needs the manager, scene and pass kind, which Render has checked.
void RenderView::BeginPass(oFragmentPipelineThreadManager* recorder) {
  oFragmentRenderManager* manager = pipeline->Manager();
  FragmentRenderHost* host = manager->Host();
  if (pipeline->listener != nullptr) pipeline->listener->OnPassBegin(this);
  nextChange = 0;
  // Runs over the whole capacity, not just this view's layers, so that change points in front of
  // the first layer take effect too: a view starting at layer 10 still gets the depth range set at
  // layer 5. One point is taken per layer, so a second point on the same layer would stop all
  // later ones.
  for (uint32_t i = 0; i < passKind->layerCapacity; ++i) {
    if (nextChange < layerDepthRanges.Count() && layerDepthRanges[nextChange].layer == i) {
      SetLayerViewport(layerDepthRanges[nextChange]);
      ++nextChange;
    }
    RenderLayer* layer = passKind->layers[i];
    // The test against the first layer must come before the subtraction, which would wrap for
    // lower layers.
    if (layer == nullptr || i < firstLayer || i - firstLayer >= layerCount) continue;
    manager->PrepareLayer(layer);
    manager->DrawLayer(layer, recorder);
    if (host != nullptr) host->OnLayerDrawn(layer);
    // A biased layer can leave another near scale in the camera, so the view's own value is put
    // back before the next layer.
    if ((layer->layerValue & RenderLayer::kZBiased) != 0) MarkProjectionDirty(scene->mainCamera, depthBias);
  }
  if (layerDepthRanges.Count() > 0) SetLayerViewport(DepthChange{0, 0.0f, 1.0f});
}

void RenderView::OnEndPass(oFragmentPipelineThreadManager* recorder) {
  oFragmentRenderManager* manager = pipeline->Manager();
  if (manager == nullptr || scene == nullptr || passKind == nullptr) return;
  for (RenderViewChild* child : children) child->OnPassEnd(this);
  for (RenderViewHook* hook : hooks) hook->End(this);
  o3dxEffect* global = GlobalEffectOf(manager);
  // The textures are unbound here because a later pass may render into them, and the flags go to 0
  // so that other draws do not sample them.
  effect_values::WriteTexture(global, sceneColourTexture, nullptr);
  effect_values::WriteTexture(global, sceneDepthTexture, nullptr);
  effect_values::WriteInt(global, sceneColourAvailable, 0);
  effect_values::WriteInt(global, sceneDepthAvailable, 0);
  EndPass(recorder);
  // Comes after EndPass, so users and hooks called from here no longer find an active view, unlike
  // in OnBeginPass.
  attachment.End(0);
}

void RenderView::EndPass(oFragmentPipelineThreadManager* recorder) {
  (void)recorder;
  oFragmentRenderManager* manager = pipeline->Manager();
  if (firstLayer + layerCount == passKind->layerCount) manager->EndView();
  if (o3dDeviceContext* context = o3dDeviceContext::Current()) context->SetSpareStateB(0);
  for (RenderViewChild* child : children) child->OnViewEnd(this);
  if (pipeline->listener != nullptr) pipeline->listener->OnViewEnd(this);
  manager->activeView = nullptr;
  manager->activeViewScene = nullptr;
}

DepthPrepassView::DepthPrepassView(RenderPipeline* graph, FragmentScene* shared, PassKind* drawnKind)
    : RenderView(graph, shared, drawnKind) {
  // No pipeline builder places it: it draws every layer of its pass kind.
  if (drawnKind != nullptr) SetLayerRange(0, drawnKind->layerCount);
}

// Fills the colour targets with the camera's far distance, so that pixels no geometry covers read
// as farthest away. It is done every frame since the camera may change, and after SetClearValues
// so that this call cannot overwrite it.
void DepthPrepassView::OnFrameBegin() {
  const float far = scene != nullptr ? scene->mainCamera->farDistance : 1.0f;
  SetClearValues(1023, 0, 1.0f, 0, false);
  for (auto& colour : clearColourFloats) {
    for (float& c : colour) c = far;
  }
  uniformClearValues = 0;
  RenderView::OnFrameBegin();
}

// The attachment interface.

void RenderViewAttachment::AddChild(RenderViewChild* child) { view_->children.Append(child); }

// Moves the last child into the gap, so the order of the children is not kept; RemoveHook does
// keep the order of the hooks.
void RenderViewAttachment::RemoveChild(RenderViewChild* child) {
  oArray<RenderViewChild*>& children = view_->children;
  for (uint32_t i = 0; i < children.Count(); ++i) {
    if (children[i] == child) {
      children[i] = children[children.Count() - 1];
      children.EraseAt(children.Count() - 1);
      return;
    }
  }
}

// The mirror nodes get the same dependency as the view, so the input is ordered before them as
// well. RemoveInput must see the same mirrors to undo this.
void RenderViewAttachment::AddInput(RenderNode* node) {
  RenderPipeline* pipeline = view_->Pipeline();
  pipeline->AddNodeInput(node, view_);
  for (const RenderView::InputMirror& mirror : view_->inputMirrors) pipeline->AddNodeInput(node, mirror.node);
}

void RenderViewAttachment::RemoveInput(RenderNode* node) {
  RenderPipeline* pipeline = view_->Pipeline();
  pipeline->RemoveNodeInput(node, view_);
  for (const RenderView::InputMirror& mirror : view_->inputMirrors) pipeline->RemoveNodeInput(node, mirror.node);
}

FragmentScene* RenderViewAttachment::GetScene() { return view_->scene; }

void RenderViewAttachment::AddHook(RenderViewHook* hook) {
  view_->AddPrepassUser();
  view_->hooks.Append(hook);
}

// A prepass user is given back whether or not the hook was found, so each call has to match an
// AddHook.
void RenderViewAttachment::RemoveHook(RenderViewHook* hook) {
  oArray<RenderViewHook*>& hooks = view_->hooks;
  for (uint32_t i = 0; i < hooks.Count(); ++i) {
    if (hooks[i] == hook) {
      hooks.EraseAt(i);
      break;
    }
  }
  view_->RemovePrepassUser();
}

// Reports the configured values, not the actual ones, so it can be asked before a build; a build
// may have lowered the sample count. Null pointers are skipped.
void RenderViewAttachment::GetTargetInfo(uint32_t* width, uint32_t* height, uint32_t* sampleCount,
                                         uint32_t* depthFormat) {
  if (width != nullptr) *width = view_->configured.width;
  if (height != nullptr) *height = view_->configured.height;
  if (sampleCount != nullptr) *sampleCount = view_->configured.sampleCount;
  if (depthFormat != nullptr) *depthFormat = view_->depthFormat;
}

void RenderViewAttachment::Begin(uint32_t argument) {
  oFragmentRenderManager* manager = view_->Pipeline()->Manager();
  for (RenderViewUser* user : view_->users) user->OnViewBegin(argument);
  for (RenderViewHook* hook : view_->hooks) hook->BeforeLayers(manager);
  for (RenderViewChild* child : view_->children) child->OnAttachmentBegin(view_);
}

// Runs in the reverse order of Begin: children, hooks, then users. A nonzero argument also tells
// hooks and users that they are detached; the view itself passes 0 at the end of its pass.
void RenderViewAttachment::End(uint32_t argument) {
  oFragmentRenderManager* manager = view_->Pipeline()->Manager();
  for (RenderViewChild* child : view_->children) child->OnAttachmentEnd(view_);
  for (RenderViewHook* hook : view_->hooks) hook->AfterLayers(manager);
  for (RenderViewUser* user : view_->users) user->OnViewEnd(argument);
  if (argument == 0) return;
  for (RenderViewHook* hook : view_->hooks) hook->Detached();
  for (RenderViewUser* user : view_->users) user->Detached();
}
