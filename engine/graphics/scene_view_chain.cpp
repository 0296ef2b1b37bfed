/*
 * Creates one view's render nodes, connects them into the pipeline and takes them apart again.
 * Build deletes the old nodes before making new ones, and Link and the sizing method do nothing
 * until mainView exists. Link moves the caller's two cursors from node to node and records its
 * choices in members such as restoreLinked, guiDepthAfter and antiAliasLinked. Unlink relies on
 * those records to remove the same edges, so a step added to one needs its counterpart in the
 * other. Scenes outlive rebuilds and go only in Release, after the nodes that draw them.
 */
#include "engine/graphics/scene_view_chain.h"

#include <cstring>
#include <new>

#include "engine/graphics/pass_groups.h"
#include "engine/graphics/post_process.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/view_layer_depths.h"
#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/gbuffer_layout.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/scene_copy_view.h"
#include "engine/renderer/scene_normals_view.h"
#include "engine/renderer/shader_globals.h"

namespace {

// Copies the bits instead of converting the number: 0x7CCCCCCC is about 2.09e9 as an integer, but
// as a float it is 1.6 times 2 to the power 122, about 8.5e36.
float FarClearValue() {
  float value;
  const uint32_t bits = SceneViewChain::kFarClearBits;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Clear values with one float in all four channels of every target.
void SetFloatClear(RenderNode* node, uint32_t flags, float channel, float depth) {
  node->SetClearValues(flags, 0, depth, 0, false);
  for (auto& colour : node->clearColourFloats) {
    for (float& c : colour) c = channel;
  }
}

// Ports are only appended: asking for port 6 on a node with two ports adds five, and a node that
// has enough is left alone.
void EnsureInputPort(RenderNode* node, uint32_t port) {
  while (node->inputPorts.Count() <= port) node->AddInputPort();
}

// Output 1 (the colour target `key`, -1: the node's output) of `source` into
// input `port` of `target`.
void LinkColour(RenderPipeline* pipeline, RenderNode* source, int32_t key, RenderNode* target, uint32_t port) {
  if (source == nullptr || target == nullptr) return;
  EnsureInputPort(target, port);
  if (key < 0) {
    pipeline->Link(source, 1, target, port);
  } else {
    pipeline->Link(source, 1, key, target, port);
  }
}

void UnlinkColour(RenderPipeline* pipeline, RenderNode* source, int32_t key, RenderNode* target, uint32_t port) {
  // Mirrors LinkColour; a port the target does not have cannot hold a link, so there is nothing to
  // undo.
  if (source == nullptr || target == nullptr || target->inputPorts.Count() <= port) return;
  if (key < 0) {
    pipeline->Unlink(source, 1, target, port);
  } else {
    pipeline->Unlink(source, 1, key, target, port);
  }
}

// The number of passes of a group (0 without one).
uint32_t PassesOf(const PassKind* kind) { return kind != nullptr ? kind->layerCount : 0; }

}  // namespace

bool SceneViewChain::Build(const SceneViewChainContext& context, uint32_t index) {
  if (index >= kViews || context.pipeline == nullptr || context.groups == nullptr) return false;
  // Must run before view and pipeline are overwritten, since Unlink finds the old links through
  // their old values. A failure after this point leaves the chain without nodes.
  DeleteNodes(context.features);
  view = index;
  pipeline = context.pipeline;
  pipeline->MarkDirty();
  const PipelinePassGroups& groups = *context.groups;
  if (scene == nullptr) scene = new (std::nothrow) FragmentScene(pipeline);
  if (scene == nullptr) return false;
  const bool withGui = index < 2;
  if (withGui && guiScene == nullptr) {
    guiScene = new (std::nothrow) FragmentScene(pipeline);
    if (guiScene != nullptr) guiScene->flags |= kGuiSceneFlag;
  }
  if (index == 2) scene->flags |= kAuxSceneFlag;

  PassKind* gbufferKind = groups.Get(PipelinePassGroups::kGBuffer);
  deferredBuffer = new RenderView(pipeline, scene, gbufferKind);
  deferredBuffer->SetLayerRange(0, PassesOf(gbufferKind));
  SetFloatClear(deferredBuffer, kGBufferClearFlags, FarClearValue(), 1.0f);
  const float cleared[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Target 4 gets zeros in place of the far value, so this has to follow SetFloatClear, which
  // writes every target.
  deferredBuffer->SetClearColour(4, cleared);
  SetDefaultLayerDepths(deferredBuffer);

  if (withGui) {
    // The restore view comes with a scene of its own; it draws view i's.
    PassKind* stampKind = groups.Get(PipelinePassGroups::kGBufferStampNormals);
    deferredRestore = new SceneNormalsView(pipeline, stampKind);
    FragmentScene* own = deferredRestore->scene;
    // The node gives up ownership because it will draw the view's shared scene; otherwise deleting
    // the node would delete a scene that other views use and that Release deletes as well. The
    // constructor's own scene was saved above, since Setup replaces the pointer, and is deleted
    // once nothing refers to it here.
    deferredRestore->ownsScene = 0;
    deferredRestore->Setup(scene, stampKind);
    delete own;
    deferredRestore->SetLayerRange(0, PassesOf(stampKind));
    SetDefaultLayerDepths(deferredRestore);
  }

  PassKind* hdrKind = groups.Get(PipelinePassGroups::kHdr);
  mainView = new RenderView(pipeline, scene, hdrKind);
  mainView->SetLayerRange(kMainFirstPass, kMainPassCount);
  mainView->SetClearValues(0, kOpaqueBlack, 1.0f, 0, false);
  SetDefaultLayerDepths(mainView);

  // Without a GUI scene both GUI nodes stay null, and Link then leaves the cursors where they are
  // at its GUI step.
  if (withGui && guiScene != nullptr) {
    // The renderer's own "Depth" group when it has made one; without it
    // the GUI depth view draws nothing.
    PassKind* depthKind = context.manager != nullptr ? context.manager->depthPassKind : nullptr;
    guiDepth = new RenderView(pipeline, guiScene, depthKind);
    guiDepth->SetLayerRange(0, PassesOf(depthKind));
    // Comes after guiDepth is made, because the call returns early without the node and its clear
    // values would stay unset.
    SetGuiDepthActive(context.guiDepth);
    PassKind* postGuiKind = groups.Get(PipelinePassGroups::kPostGui);
    gui = new RenderView(pipeline, guiScene, postGuiKind);
    gui->SetLayerRange(0, PassesOf(postGuiKind));
  }

  if (context.withPostNodes) extraNode = new (std::nothrow) QuadCopyNode(pipeline, index == 0 ? 0 : 1);

  mainRestore = new SceneCopyView(pipeline, scene, hdrKind);
  // Starts where MainView's window ends: 0 + 13 = 13, then 12 passes up to 24. The two windows
  // must stay adjacent, or passes of the HDR group would be skipped or drawn twice.
  mainRestore->SetLayerRange(kRestoreFirstPass, kRestorePassCount);
  mainRestore->SetClearValues(0, kOpaqueBlack, 1.0f, 0, false);
  SetDefaultLayerDepths(mainRestore);

  deferredShading = new DeferredLightingNodes(context.manager, pipeline, context.lightRenderer, nullptr, scene, 0,
                                              false, context.lightSettings);

  PassKind* reducedKind = groups.Get(PipelinePassGroups::kReducedSize);
  reducedSize = new RenderView(pipeline, scene, reducedKind);
  reducedSize->SetLayerRange(0, PassesOf(reducedKind));
  reducedSize->SetClearValues(kReducedSizeClearFlags, kOpaqueBlack, 1.0f, 0, false);
  reducedSize->SetSecondaryFlag(false);

  // The binders MainView reads the lighting's normals and the half-size
  // target through.
  o3dxEffect* globals = context.manager != nullptr && context.manager->shaderGlobals != nullptr
                            ? context.manager->shaderGlobals->globalEffect
                            : nullptr;
  // The binder survives rebuilds, so its pair is added only the first time; later builds just
  // point it at the new lighting set.
  if (normalsBinder == nullptr) {
    normalsBinder = std::make_unique<SceneNormalsTextureBinder>(deferredShading, globals);
    normalsBinder->AddPair(SceneNormalsTextureBinder::kNormalsSlot, SceneNormalsTextureBinder::kNormalsParameter);
  } else {
    normalsBinder->SetShading(deferredShading);
  }
  // Registered on each build because mainView is a new node each time, even when the binder is an
  // old one.
  pipeline->AddNodeCallback(normalsBinder.get(), mainView);
  if (reducedSizeBinder == nullptr) {
    reducedSizeBinder = std::make_unique<ReducedSizeTextureBinder>(reducedSize, globals);
  } else {
    reducedSizeBinder->SetView(reducedSize);
  }
  pipeline->AddNodeCallback(reducedSizeBinder.get(), mainView);
  linked = false;
  return true;
}

SceneViewChain::~SceneViewChain() { Release(nullptr); }

void SceneViewChain::SetGuiDepthActive(bool on) {
  if (guiDepth == nullptr) return;
  guiDepth->SetActive(on);
  // Switching off also sets the clear flags to 0, while the far value and depth 1 are written in
  // both cases.
  SetFloatClear(guiDepth, on ? kGuiDepthClearFlags : 0, FarClearValue(), 1.0f);
}

void SceneViewChain::SetTargetDescriptions(const RenderTargetDescription& colour,
                                           const RenderTargetDescription& gbuffer) {
  if (!IsBuilt()) return;
  mainView->SetTargetDescription(colour);
  deferredBuffer->SetTargetDescription(gbuffer);
  if (deferredShading != nullptr) {
    deferredShading->SetTargetSizes(colour.width, colour.height, colour.formats[0], 0);
  }
  if (deferredRestore != nullptr) {
    // The restore keeps the G-buffer's formats but takes the colour size: with a 1280x720 G-buffer
    // and 1920x1080 colour, it becomes 1920x1080.
    RenderTargetDescription restore = gbuffer;
    restore.width = colour.width;
    restore.height = colour.height;
    deferredRestore->SetTargetDescription(restore);
  }
  RenderTargetDescription half = colour;
  // Integer division drops an odd pixel: 1921 by 1081 becomes 960 by 540.
  half.width = colour.width / 2;
  half.height = colour.height / 2;
  reducedSize->SetTargetDescription(half);
  mainRestore->SetTargetDescription(colour);
  mainRestore->SetSecondaryFlag(true);
}

void SceneViewChain::Link(RenderFeatureSet* features, RenderNode** colour, RenderNode** depth,
                          const LinkOptions& options) {
  if (!IsBuilt() || colour == nullptr || depth == nullptr) return;
  // The G-buffer (or its restore) into the lighting, the lit image into
  // MainView.
  restoreLinked = options.useRestore && deferredRestore != nullptr;
  // With the restore in use the lighting is wired to two nodes, the restore and the original
  // G-buffer; without it the G-buffer alone serves.
  if (restoreLinked) {
    LinkGBufferSlotsToNode(pipeline, deferredBuffer, deferredRestore);
    deferredShading->WireSeparateDepth(deferredRestore, deferredBuffer, options.shadows);
  } else {
    deferredShading->WireCombined(deferredBuffer, options.shadows);
  }
  deferredShading->ConnectOutput(mainView);
  // MainView reads the half-size pass's target (its binder).
  pipeline->AddNodeInput(reducedSize, mainView);

  // Blur, SSAO, bloom and anti-aliasing are linked only for views 0 and 1, whereas the HDR node
  // further down is looked up for view 2 as well.
  const bool eyeView = view < 2 && features != nullptr;
  if (eyeView) {
    // The scene blur reads MainView; MainRestore and GUI wait for it and
    // read its result through its globals binder.
    if (SceneBlurNode* blur = features->GetBlurNode(view)) {
      LinkColour(pipeline, mainView, -1, blur, SceneBlurNode::kSourceInput);
      pipeline->AddNodeInput(blur, mainRestore);
      features->AddBlurBinder(view, mainRestore);
      if (gui != nullptr) {
        pipeline->AddNodeInput(blur, gui);
        features->AddBlurBinder(view, gui);
      }
    }
    // SSAO reads the G-buffer's first target and depth and feeds the
    // lighting; MainView waits for it.
    if (SSAOEffectNode* ssao = features->GetSsaoNode(view)) {
      // With the restore linked, SSAO waits for it, though its picture still comes from target 0
      // of the original G-buffer.
      RenderNode* depthSource = restoreLinked ? static_cast<RenderNode*>(deferredRestore) : deferredBuffer;
      LinkColour(pipeline, deferredBuffer, 0, ssao, SSAOEffectNode::kDepthInput);
      pipeline->AddNodeInput(depthSource, ssao);
      // Remembered because the edge starts at one of two nodes, and Unlink must remove the one
      // that was added.
      ssaoDepth = depthSource;
      LinkColour(pipeline, ssao, -1, deferredShading->LightingNode(), 6);
      features->AddSsaoBinder(view, deferredShading->LightingNode());
      pipeline->AddNodeInput(ssao, mainView);
      features->MarkSsaoLinked(view, true);
    }
    if ((features->Flags() & 0x1u) == 0) {
      if (BloomEffectNode* bloom = features->GetBloomNode(view)) {
        // Bloom is a side branch: it reads the colour cursor without moving it, so HDR receives
        // the same picture at its picture input and the bloom result at input 3.
        LinkColour(pipeline, *colour, -1, bloom, BloomEffectNode::kSourceInput);
        LinkColour(pipeline, bloom, -1, features->HdrNode(view), 3);
        features->MarkBloomLinked(view, true);
      }
    }
  }
  if (features != nullptr) {
    if (HDREffectNode* hdr = features->HdrNode(view)) {
      LinkColour(pipeline, *colour, -1, hdr, PostProcessNode::kPictureInput);
      *colour = hdr;
    }
  }
  extraLinked = options.extraNode;
  if (extraLinked != nullptr) {
    LinkColour(pipeline, *colour, -1, extraLinked, 1);
    *colour = extraLinked;
  }
  preGuiOutput = nullptr;
  if (view < 2 && gui != nullptr) {
    // Taken before the cursor moves to gui, so it names the last node ahead of the interface: the
    // extra node if given, else HDR if there is one, else the node the cursor came in with.
    preGuiOutput = *colour;
    LinkColour(pipeline, *colour, -1, gui, 1);
    // This edge and the next make the earlier passes, the GUI depth and the GUI run in that order.
    pipeline->AddNodeInput(*depth, guiDepth);
    pipeline->AddNodeInput(guiDepth, gui);
    // Saved before the depth cursor moves on to gui. A non-null value also tells Unlink that the
    // GUI pair was linked.
    guiDepthAfter = *depth;
    LinkColour(pipeline, guiDepth, 0, gui, 2);
    *colour = gui;
    *depth = gui;
  }
  antiAliasLinked = nullptr;
  // Modes outside 1 to 4 link nothing: with 0 or 5 the cursors stay where the GUI step left them,
  // and that node becomes the final output.
  if (eyeView && options.antiAliasMode >= 1 && options.antiAliasMode <= kLastAntiAliasMode) {
    if (RenderNode* aa = features->AntiAliasNodeForMode(view, options.antiAliasMode)) {
      LinkColour(pipeline, *colour, -1, aa, PostProcessNode::kPictureInput);
      pipeline->AddNodeInput(*depth, aa);
      // Also saved before the cursor changes: it is gui when the view has one, otherwise the
      // incoming depth node.
      antiAliasAfter = *depth;
      antiAliasLinked = aa;
      *colour = aa;
      *depth = aa;
    }
  }
  // Bound to MainView: it draws on in MainView's targets, reading its
  // colour and depth.
  mainRestore->Connect(SceneCopySources{mainView, mainView, nullptr, nullptr});
  LinkColour(pipeline, mainView, -1, mainRestore, 1);
  mainRestore->SetSecondaryFlag(true);
  finalOutput = *colour;
  linked = true;
}

void SceneViewChain::Unlink(RenderFeatureSet* features) {
  // Link sets the mark as its last step and Unlink clears it, so a second call in a row returns
  // here.
  if (!linked || !IsBuilt()) return;
  // Without a feature set, the links to its nodes are left in place, so pass the same set that
  // Link was given.
  if (features != nullptr && view < 2) {
    if (SSAOEffectNode* ssao = features->GetSsaoNode(view); ssao != nullptr && features->IsSsaoLinked(view)) {
      DetachAllInputs(ssao, pipeline);
      if (ssaoDepth != nullptr) pipeline->RemoveNodeInput(ssaoDepth, ssao);
      UnlinkColour(pipeline, ssao, -1, deferredShading->LightingNode(), 6);
      features->RemoveSsaoBinder(view, deferredShading->LightingNode());
      pipeline->RemoveNodeInput(ssao, mainView);
      features->MarkSsaoLinked(view, false);
    }
  }
  if (restoreLinked) UnlinkGBufferSlotsFromNode(pipeline, deferredBuffer, deferredRestore);
  deferredShading->Unwire();
  deferredShading->DisconnectOutput();
  pipeline->RemoveNodeInput(reducedSize, mainView);
  if (features != nullptr) {
    if (view < 2) {
      features->DetachViewPostNodes(view, mainRestore, gui);
      if (SceneBlurNode* blur = features->GetBlurNode(view)) DetachAllInputs(blur, pipeline);
      if (features->IsBloomLinked(view)) {
        features->MarkBloomLinked(view, false);
        DetachAllInputs(features->GetBloomNode(view), pipeline);
      }
      features->DetachAntiAliasNodes(view);
      // Works from the recorded pair, since Unlink is not told which anti-aliasing mode Link was
      // given.
      if (antiAliasLinked != nullptr && antiAliasAfter != nullptr) {
        pipeline->RemoveNodeInput(antiAliasAfter, antiAliasLinked);
      }
    }
    DetachAllInputs(features->HdrNode(view), pipeline);
  }
  DetachAllInputs(gui, pipeline);
  DetachAllInputs(guiDepth, pipeline);
  if (guiDepthAfter != nullptr) {
    pipeline->RemoveNodeInput(guiDepthAfter, guiDepth);
    pipeline->RemoveNodeInput(guiDepth, gui);
  }
  DetachAllInputs(extraLinked, pipeline);
  UnlinkColour(pipeline, mainView, -1, mainRestore, 1);
  mainRestore->Disconnect();
  restoreLinked = false;
  // Cleared so that a later Unlink cannot follow a record of this link to a node that has since
  // been deleted.
  ssaoDepth = guiDepthAfter = antiAliasAfter = nullptr;
  extraLinked = nullptr;
  antiAliasLinked = nullptr;
  preGuiOutput = nullptr;
  finalOutput = nullptr;
  linked = false;
}

// The restore, the GUI pair and the extra node are not touched, so in views 0 and 1 they keep
// their own state.
void SceneViewChain::SetActive(RenderFeatureSet* features, bool on) {
  if (!IsBuilt()) return;
  deferredBuffer->SetActive(on);
  deferredShading->SetActive(on);
  mainView->SetActive(on);
  reducedSize->SetActive(on);
  mainRestore->SetActive(on);
  if (features != nullptr) {
    if (HDREffectNode* hdr = features->HdrNode(view)) hdr->SetActive(on);
  }
}

void SceneViewChain::DeleteNodes(RenderFeatureSet* features) {
  // Unlink dereferences the nodes, so it must run while all of them still exist.
  if (linked) Unlink(features);
  // Readers before the nodes they read.
  delete gui;
  delete extraNode;
  extraNode = nullptr;
  delete guiDepth;
  delete reducedSize;
  delete mainRestore;
  delete deferredShading;
  delete mainView;
  delete deferredRestore;
  delete deferredBuffer;
  gui = guiDepth = reducedSize = mainView = deferredBuffer = nullptr;
  // The binders outlive the nodes and would otherwise hold pointers to deleted ones until the next
  // build.
  if (normalsBinder != nullptr) normalsBinder->SetShading(nullptr);
  if (reducedSizeBinder != nullptr) reducedSizeBinder->SetView(nullptr);
  mainRestore = nullptr;
  deferredShading = nullptr;
  deferredRestore = nullptr;
  linked = false;
}

void SceneViewChain::Release(RenderFeatureSet* features) {
  // Nodes go first because the views point at these scenes. Both scene pointers end null, so
  // Release can be repeated and a later Build makes new scenes.
  DeleteNodes(features);
  delete guiScene;
  delete scene;
  guiScene = scene = nullptr;
}
