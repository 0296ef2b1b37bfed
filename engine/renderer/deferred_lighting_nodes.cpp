/*
 * Puts deferred lighting into a render pipeline as one lighting node and, if directional shadows
 * may be collected, a collect node ahead of it. The nodes hold no drawing code: their Render calls
 * back into the owner, which gathers the input textures and target and runs the light pass or the
 * collect pass. The wiring methods link the nodes to the G-buffer and record each link so that
 * Unwire can remove exactly those. The collect pass leaves its count in a field that the lighting
 * pass reads and resets, so collection has to be recorded first.
 */
#include "engine/renderer/deferred_lighting_nodes.h"

#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/directional_shadow_collector.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/gbuffer_layout.h"
#include "engine/renderer/light_pass.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/tiled_light_pass.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

constexpr uint32_t kLightingPorts = 8;
constexpr uint32_t kCollectPorts = 5;

}  // namespace

// The lighting and collect nodes: they record through their owner.
class DeferredLightingNodes::Node final : public RenderNode {
 public:
  // Ports are added up to the wanted count, so any the base class already made are included in it.
  Node(RenderPipeline* graph, DeferredLightingNodes* owner, bool lighting, uint32_t ports)
      : RenderNode(graph), owner_(owner), lighting_(lighting) {
    while (inputPorts.Count() < ports) AddInputPort();
  }
  o3dTexture* GetOutputTexture() override {
    // Asks the node behind port 2 first and the one behind port 0 only when port 2 has no link;
    // null when neither is linked.
    for (uint32_t port : {2u, 0u}) {
      const RenderNodeConnection c = GetSingleInput(port);
      if (c.node != nullptr) return c.node->GetOutputTexture();
    }
    return nullptr;
  }
  void OnFrameBegin() override {
    // Only the lighting node forwards the frame events; otherwise attachments would hear them
    // twice whenever a collect node exists.
    if (lighting_) owner_->FrameBegin();
  }
  void OnFrameEnd() override {
    if (lighting_) owner_->FrameEnd();
  }
  void Render(oFragmentPipelineThreadManager*) override {
    if (lighting_) {
      owner_->RecordLighting();
    } else {
      owner_->RecordShadowCollection();
    }
  }

 private:
  DeferredLightingNodes* owner_;
  bool lighting_;
};

DeferredLightingNodes::DeferredLightingNodes(oFragmentRenderManager* manager, RenderPipeline* pipeline,
                                             DeferredLightingRenderer* renderer, DirectionalShadowCollector* collector,
                                             FragmentScene* scene, int32_t maximumCollected, bool useTiled,
                                             DeferredLightingSettings* settings)
    : manager_(manager),
      pipeline_(pipeline),
      scene_(scene),
      settings_(settings),
      renderer_(renderer),
      collector_(collector),
      maximumCollected_(maximumCollected > 0 ? maximumCollected : 0),
      useTiled_(useTiled ? 1 : 0) {
  // This object holds its own reference to the settings, released in the destructor.
  if (settings_ != nullptr) settings_->AddRef();
  if (useTiled_ != 0) {
    pass_ = new TiledLightPass(manager_, renderer_, settings_);
  } else {
    pass_ = new VolumeLightPass(renderer_, manager_, settings_);
  }
  // Without given settings the light pass's own are shared. The light pass therefore has to be
  // built before this point, and the collect pass after it, so that both work from the same
  // settings.
  if (settings_ == nullptr) {
    settings_ = pass_->Settings();
    settings_->AddRef();
  }
  collectPass_ = new DirectionalShadowCollectPass(settings_, collector_, manager_);
  lighting_ = new Node(pipeline_, this, true, kLightingPorts);
  // Only the node depends on the maximum. The collect pass is made in either case, so
  // RecordLighting can read its count without a check.
  if (maximumCollected_ != 0) {
    collect_ = new Node(pipeline_, this, false, kCollectPorts);
    collect_->SetClearValues(1, 0xFFFFFFFFu, 1.0f, 0, false);
  }
}

DeferredLightingNodes::~DeferredLightingNodes() {
  // The nodes go first because they call back into this object and its passes; the settings go
  // last, after the passes that were given them.
  delete collect_;
  delete lighting_;
  delete collectPass_;
  delete pass_;
  if (settings_ != nullptr) settings_->Release();
}

void DeferredLightingNodes::Add(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target,
                                uint32_t targetPort) {
  // A negative key selects the link form without a source key. The key is recorded as given, so
  // Unwire can pick the matching form.
  if (sourceKey < 0) {
    pipeline_->Link(source, sourcePort, target, targetPort);
  } else {
    pipeline_->Link(source, sourcePort, sourceKey, target, targetPort);
  }
  wired_.Append(WiredLink{source, sourcePort, sourceKey, target, targetPort});
}

void DeferredLightingNodes::WireSeparateDepth(RenderNode* g, RenderNode* d, bool collect) {
  // Clears only the record, not the links in the pipeline, so an earlier wiring has to be undone
  // with Unwire before a new one is made.
  wired_.Clear();
  Add(d, 1, 0, lighting_, 2);
  Add(g, 1, 0, lighting_, 3);
  Add(g, 1, 1, lighting_, 4);
  Add(g, 1, 2, lighting_, 5);
  // The G-buffer's slot 3 is the colour target the lighting renders into, while slots 0 to 2 are
  // inputs it reads. Port 6 is left unlinked by both wirings.
  Add(g, 1, 3, lighting_, 1);
  if (collect_ != nullptr && collect) {
    Add(d, 1, 0, collect_, 2);
    Add(g, 1, 0, collect_, 3);
    Add(g, 1, 1, collect_, 4);
    Add(collect_, 1, -1, lighting_, 7);
    // The ordering link runs from the G-buffer through the collect node to the lighting node, so
    // the collected shadows are ready before lighting reads them on port 7.
    Add(g, 0, -1, collect_, 0);
    Add(collect_, 0, -1, lighting_, 0);
    collectWired = 1;
  } else {
    // With no collect node in between, the ordering link goes straight to lighting and port 7
    // stays unlinked.
    Add(g, 0, -1, lighting_, 0);
    collectWired = 0;
  }
  gbuffer_ = g;
  depth_ = d;
  separateDepth = 1;
}

void DeferredLightingNodes::WireCombined(RenderNode* g, bool collect) {
  wired_.Clear();
  // Here depth is slot 0 of the G-buffer itself, so every slot number is one higher than with a
  // separate depth node: slots 0 to 3 feed ports 2 to 5 and slot 4 is the colour target.
  for (int32_t i = 0; i < 4; ++i) Add(g, 1, i, lighting_, static_cast<uint32_t>(i) + 2);
  Add(g, 1, 4, lighting_, 1);
  if (collect_ != nullptr && collect) {
    Add(g, 1, 0, collect_, 2);
    Add(g, 1, 1, collect_, 3);
    Add(g, 1, 2, collect_, 4);
    Add(collect_, 1, -1, lighting_, 7);
    Add(g, 0, -1, collect_, 0);
    Add(collect_, 0, -1, lighting_, 0);
    collectWired = 1;
  } else {
    Add(g, 0, -1, lighting_, 0);
    collectWired = 0;
  }
  gbuffer_ = g;
}

void DeferredLightingNodes::Unwire() {
  // A set G-buffer node marks that a wiring exists.
  if (gbuffer_ == nullptr) return;
  for (uint32_t i = 0; i < wired_.Count(); ++i) {
    const WiredLink& l = wired_[i];
    // Each link is removed in the form it was made in. Links from ConnectOutput are not in this
    // record and need DisconnectOutput.
    if (l.sourceKey < 0) {
      pipeline_->Unlink(l.source, l.sourcePort, l.target, l.targetPort);
    } else {
      pipeline_->Unlink(l.source, l.sourcePort, l.sourceKey, l.target, l.targetPort);
    }
  }
  wired_.Clear();
  gbuffer_ = nullptr;
  depth_ = nullptr;
  separateDepth = 0;
  collectWired = 0;
}

void DeferredLightingNodes::ConnectOutput(RenderNode* consumer) {
  // A previous consumer is unlinked first, so the lit image feeds one consumer at a time through
  // this object.
  if (consumer_ != nullptr) {
    pipeline_->Unlink(lighting_, 1, consumer_, 1);
    pipeline_->Unlink(lighting_, 0, consumer_, 0);
  }
  pipeline_->Link(lighting_, 1, consumer, 1);
  pipeline_->Link(lighting_, 0, consumer, 0);
  consumer_ = consumer;
}

void DeferredLightingNodes::DisconnectOutput() {
  if (consumer_ == nullptr) return;
  pipeline_->Unlink(lighting_, 1, consumer_, 1);
  pipeline_->Unlink(lighting_, 0, consumer_, 0);
  consumer_ = nullptr;
}

void DeferredLightingNodes::SetTargetSizes(uint32_t width, uint32_t height, uint32_t format, uint32_t samples) {
  lighting_->SetTargetSize(width, height, format, samples);
  if (collect_ == nullptr) return;
  // The collect target has the lighting target's size and sample count but its own format, chosen
  // from the shader model and the maximum count. Without a manager or device the shader model
  // counts as 0.
  const uint32_t shaderModel =
      manager_ != nullptr && manager_->Device() != nullptr ? manager_->Device()->Caps().shaderModel : 0;
  collect_->SetTargetSize(width, height, ShadowCollectTargetFormat(shaderModel, maximumCollected_), samples);
}

void DeferredLightingNodes::SetActive(bool on) {
  lighting_->SetActive(on);
  if (collect_ != nullptr) collect_->SetActive(on);
}

void DeferredLightingNodes::AddInput(RenderNode* node) {
  // Registered with both nodes, since either may read what the input node produces; RemoveInput
  // has to mirror this.
  pipeline_->AddNodeInput(node, lighting_);
  if (collect_ != nullptr) pipeline_->AddNodeInput(node, collect_);
}

void DeferredLightingNodes::RemoveInput(RenderNode* node) {
  pipeline_->RemoveNodeInput(node, lighting_);
  if (collect_ != nullptr) pipeline_->RemoveNodeInput(node, collect_);
}

void DeferredLightingNodes::AddAttachment(LightingAttachment* object) {
  if (object != nullptr) attachments_.Append(object);
}

void DeferredLightingNodes::RemoveAttachment(LightingAttachment* object) {
  for (uint32_t i = 0; i < attachments_.Count(); ++i) {
    if (attachments_[i] != object) continue;
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    // Only the first match goes, so an object added twice has to be removed twice.
    attachments_[i] = attachments_[attachments_.Count() - 1];
    attachments_.Resize(attachments_.Count() - 1, nullptr);
    return;
  }
}

void DeferredLightingNodes::GetTargetInfo(uint32_t* width, uint32_t* height, uint32_t* quality,
                                          uint32_t* samples) const {
  *width = lighting_->configured.width;
  *height = lighting_->configured.height;
  *quality = 0;
  *samples = lighting_->configured.sampleCount;
}

void DeferredLightingNodes::FrameBegin() {
  for (uint32_t i = 0; i < attachments_.Count(); ++i) attachments_[i]->OnLightingFrameBegin();
}

void DeferredLightingNodes::FrameEnd() {
  for (uint32_t i = 0; i < attachments_.Count(); ++i) attachments_[i]->OnLightingFrameEnd();
}

o3dTexture* DeferredLightingNodes::InputTexture(RenderNode* node, uint32_t port) { return node->InputTexture(port); }

void DeferredLightingNodes::RecordLighting() {
  LightPassInputs in;
  in.width = lighting_->configured.width;
  in.height = lighting_->configured.height;
  in.depth = InputTexture(lighting_, 2);
  in.normalGloss = InputTexture(lighting_, 3);
  in.albedoFlags = InputTexture(lighting_, 4);
  in.specColourAO = InputTexture(lighting_, 5);
  in.ssao = InputTexture(lighting_, 6);
  in.shadowCollect = InputTexture(lighting_, 7);
  o3dSurface* depthTarget = nullptr;
  // Without a runner the target stays null and the light pass is still called.
  in.target =
      pipeline_->Runner() != nullptr ? pipeline_->Runner()->BeginAndGetTarget(lighting_, &depthTarget) : nullptr;
  in.device = manager_ != nullptr ? manager_->Device() : nullptr;
  in.context = o3dDeviceContext::Current();
  in.scene = scene_;
  in.camera = scene_ != nullptr ? scene_->mainCamera : nullptr;
  in.secondCamera = scene_ != nullptr ? scene_->cullCamera : nullptr;
  in.collectedShadows = collectPass_->collected;
  pass_->Render(in);
  // The count serves one lighting pass only; left standing, it would carry over into a frame in
  // which nothing is collected.
  collectPass_->collected = 0;
}

void DeferredLightingNodes::RecordShadowCollection() {
  if (collect_ == nullptr) return;
  // The size is read from the lighting node; SetTargetSizes gives both nodes the same one.
  const uint32_t width = lighting_->configured.width, height = lighting_->configured.height;
  o3dSurface* depthTarget = nullptr;
  if (pipeline_->Runner() != nullptr) pipeline_->Runner()->BeginAndGetTarget(collect_, &depthTarget);
  collectPass_->Render(o3dDeviceContext::Current(), scene_, scene_ != nullptr ? scene_->mainCamera : nullptr,
                       InputTexture(collect_, 2), InputTexture(collect_, 3), InputTexture(collect_, 4),
                       maximumCollected_, width, height);
}

void LinkGBufferSlotsToNode(RenderPipeline* pipeline, RenderNode* g, RenderNode* n) {
  // The target key i names the slot on the receiving node, so G-buffer slot 1 lands in slot 0 and
  // slot 4 in slot 3. Slot 1 is linked a second time below, to port 2.
  for (int32_t i = 0; i < 4; ++i) pipeline->Link(g, 1, i + 1, n, 1, i);
  pipeline->Link(g, 0, n, 0);
  pipeline->Link(g, 1, 1, n, 2);
}

void UnlinkGBufferSlotsFromNode(RenderPipeline* pipeline, RenderNode* g, RenderNode* n) {
  for (int32_t i = 0; i < 4; ++i) pipeline->Unlink(g, 1, i + 1, n, 1, i);
  pipeline->Unlink(g, 0, n, 0);
  pipeline->Unlink(g, 1, 1, n, 2);
}

void InsertNodeOnLink(RenderPipeline* pipeline, RenderNode* a, RenderNode* b, RenderNode* inserted,
                      RenderNode* target) {
  RenderNode* source = b != nullptr ? b : a;
  // The keys match what the wirings link to lighting port 5: slot 2 with a separate depth node,
  // slot 3 with a combined G-buffer. At least one of the two sources has to be given.
  const int32_t key = b != nullptr ? 2 : 3;
  pipeline->Unlink(source, 1, key, target, 5);
  pipeline->Link(source, 1, key, inserted, 1);
  pipeline->Link(inserted, 1, target, 5);
}

void RemoveNodeFromLink(RenderPipeline* pipeline, RenderNode* a, RenderNode* b, RenderNode* inserted,
                        RenderNode* target) {
  RenderNode* source = b != nullptr ? b : a;
  const int32_t key = b != nullptr ? 2 : 3;
  // Undoes InsertNodeOnLink and restores the direct link. Neither function updates the wiring
  // record, which still lists the direct link, so the inserted node should be taken out before
  // Unwire.
  pipeline->Unlink(inserted, 1, target, 5);
  pipeline->Unlink(source, 1, key, inserted, 1);
  pipeline->Link(source, 1, key, target, 5);
}

uint64_t DeferredLightingNodes::TargetBytes() const { return pass_ != nullptr ? pass_->OwnTargetBytes() : 0; }

bool DeferredLightingNodes::TakeTargetsAllocated() { return pass_ != nullptr && pass_->TakeTargetsRecreated(); }

uint64_t DeferredLightingNodes::TakeTransientBytes() {
  if (pass_ == nullptr) return 0;
  // Reading resets the counter, so a second call without new uploads returns 0.
  const uint64_t bytes = pass_->uploadedBytes;
  pass_->uploadedBytes = 0;
  return bytes;
}

RenderNode* DeferredLightingNodes::LightingNode() const { return lighting_; }

RenderNode* DeferredLightingNodes::CollectNode() const { return collect_; }
