/*
 * Gives a view's shaders two textures to sample, by writing them to the global effect before the
 * layer loop and clearing them after it. Connecting stores the sources and links them to the input
 * ports; the begin callback then looks the textures up afresh on each run, the draw step runs the
 * layers, and the end callback undoes the writes. The stored sources and the connected flag decide
 * both where the lookups go and what disconnecting has to undo.
 */
#include "engine/renderer/scene_copy_view.h"

#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

o3dxEffect* CopyGlobalEffect(RenderPipeline* pipeline) {
  oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr;
  return manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
}

o3dTexture* SlotTexture(const RenderNode* node, int32_t key) {
  // A key outside the slot range falls back to slot 0, so key -1 reads the first target.
  const uint32_t slot =
      key >= 0 && key < static_cast<int32_t>(RenderTargetDescription::kSlots) ? static_cast<uint32_t>(key) : 0u;
  const RenderTargetRecord& record = node->targets[slot];
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}

}  // namespace

SceneCopyView::SceneCopyView(RenderPipeline* graph, PassKind* kindOfPass) : RenderView(graph, kindOfPass) {
  AddPorts();
}

SceneCopyView::SceneCopyView(RenderPipeline* graph, FragmentScene* shared, PassKind* kindOfPass)
    : RenderView(graph, shared, kindOfPass) {
  AddPorts();
}

SceneCopyView::~SceneCopyView() { Disconnect(); }

// Stops once port index 3 exists, that is at four ports, and adds none if the base already made
// enough.
void SceneCopyView::AddPorts() {
  while (inputPorts.Count() <= kDepthPort) AddInputPort();
}

void SceneCopyView::Connect(const SceneCopySources& sources) {
  if (sources.colour == nullptr || sources.depth == nullptr) return;
  // Must run before sources_ is overwritten, because the old links are found through it.
  Disconnect();
  sources_ = sources;
  connected_ = 1;
  if (sources_.user != nullptr) Attach(sources_.user);
  pipeline->Link(sources_.colour, 1, this, kColourPort);
  pipeline->Link(sources_.depth, 1, this, kDepthPort);
  if (sources_.intermediate != nullptr) pipeline->AddNodeInput(sources_.intermediate, this);
  SetTargetDescription(sources_.depth->configured);
}

void SceneCopyView::Connect(RenderViewAttachment* owner, RenderViewUser* user) {
  if (owner == nullptr || owner->View() == nullptr) return;
  SceneCopySources sources;
  sources.colour = owner->View();
  sources.depth = owner->View();
  sources.user = user;
  Connect(sources);
}

// Undoes Connect with the same arguments. The flag makes a repeated call, or the destructor's, do
// nothing; sources_ is cleared last because the steps above it read it.
void SceneCopyView::Disconnect() {
  if (connected_ == 0) return;
  pipeline->Unlink(sources_.colour, 1, this, kColourPort);
  pipeline->Unlink(sources_.depth, 1, this, kDepthPort);
  if (sources_.intermediate != nullptr) pipeline->RemoveNodeInput(sources_.intermediate, this);
  if (sources_.user != nullptr) Detach(sources_.user);
  sources_ = SceneCopySources();
  connected_ = 0;
}

o3dTexture* SceneCopyView::ColourInput() const {
  if (connected_ != 0) return sources_.colour->GetOutputTexture();
  const RenderNodeConnection c = GetSingleInput(kColourPort);
  return c.node != nullptr ? SlotTexture(c.node, c.nodeKey) : nullptr;
}

o3dTexture* SceneCopyView::DepthInput() const {
  if (connected_ != 0) return sources_.depth->depthTexture;
  const RenderNodeConnection c = GetSingleInput(kDepthPort);
  return c.node != nullptr ? c.node->depthTexture : nullptr;
}

// A null texture would match an empty record, so the caller tests for null first.
bool SceneCopyView::IsOwnColourTarget(const o3dTexture* texture) const {
  for (const RenderTargetRecord& record : targets) {
    if (texture == record.texture || texture == record.resolveTexture) return true;
  }
  return false;
}

void SceneCopyView::WriteAvailability(int32_t value) {
  o3dxEffect* global = CopyGlobalEffect(pipeline);
  effect_values::WriteInt(global, sceneColourAvailable, value);
  effect_values::WriteInt(global, sceneDepthAvailable, value);
}

void SceneCopyView::RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  if (node != this) {
    WriteAvailability(0);
    return;
  }
  // On false the globals keep their values and no user is told.
  if (!BeginView(recorder)) return;
  o3dxEffect* global = CopyGlobalEffect(pipeline);
  o3dTexture* colour = ColourInput();
  o3dTexture* depth = DepthInput();
  effect_values::WriteTexture(global, sceneColourTexture, colour);
  effect_values::WriteTexture(global, sceneDepthTexture, depth);
  // A texture cannot be sampled while it is being drawn to. If colour is the resolve texture of
  // one of this view's targets, it is still written above, but both flags become 0.
  const bool usable = colour != nullptr && depth != nullptr && !IsOwnColourTarget(colour);
  WriteAvailability(usable ? 1 : 0);
  const uint32_t argument = attachment.View() == nullptr ? 1u : 0u;
  for (RenderViewUser* user : users) user->OnViewBegin(argument);
}

void SceneCopyView::RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  if (node != this || pipeline->Manager() == nullptr || scene == nullptr || passKind == nullptr) return;
  o3dxEffect* global = CopyGlobalEffect(pipeline);
  // Unbound before EndPass, so that later drawing does not find these textures still set as
  // inputs.
  effect_values::WriteTexture(global, sceneColourTexture, nullptr);
  effect_values::WriteTexture(global, sceneDepthTexture, nullptr);
  WriteAvailability(0);
  EndPass(recorder);
  const uint32_t argument = attachment.View() == nullptr ? 1u : 0u;
  for (RenderViewUser* user : users) user->OnViewEnd(argument);
}

void SceneCopyView::Render(oFragmentPipelineThreadManager* recorder) {
  // Drops last frame's surfaces; colour slots 1 to 7 then stay null.
  targetSet = RenderViewTargetSet();
  // Comes before the check below, so the runner's call is made even when there are no layers to
  // draw.
  targetSet.colour[0] = pipeline->Runner()->BeginAndGetTarget(this, &targetSet.depth);
  if (pipeline->Manager() == nullptr || scene == nullptr || passKind == nullptr) return;
  BeginPass(recorder);
}
