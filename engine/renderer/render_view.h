// RenderView: a render node that draws a range of the render layers of one
// pass kind of a scene. When its turn comes the pipeline runs its begin
// callback (the manager's view preparation when the range starts at layer
// 0, camera depth bias, scene-texture globals, hooks), then its Render (the
// render pass, the hooks around the layer loop), then its end callback
// (the manager's end of view when the range ends at the pass kind's last
// layer). Several views may share a scene and a pass kind and split its
// layers between them.
//
// Per-layer depth ranges are change points {layer, min depth, max depth}
// in layer order; the layer loop sets the viewport at each one and restores
// the full range after the last layer.
//
// DepthPrepassView: the child view that draws the scene's "Depth" pass kind
// into the view's input while hooks or other users need depth first.
//
// Threads: made, configured and drawn on the thread that drives the
// pipeline (the RunLoop thread); a view that owns its scene must outlive
// the views sharing it. Bad input: a depth range whose first layer
// is not below its end does nothing; a view without a manager, scene or
// pass kind draws nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"
#include "engine/renderer/render_view_parts.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"
#include "src/core/o3d/o3d_device_context.h"

class FragmentScene;
class PassKind;
class RenderCamera;
class FrustumPlanes;
struct o3dxEffectParam;

class RenderView : public RenderNode {
 public:
  struct DepthChange {
    uint32_t layer;
    float minDepth;
    float maxDepth;
  };
  struct InputMirror {
    RenderNode* node;
    uint32_t word;
  };

  // A view with a scene of its own.
  RenderView(RenderPipeline* graph, PassKind* passKind);
  // A view of an existing scene (not owned).
  RenderView(RenderPipeline* graph, FragmentScene* scene, PassKind* passKind);
  ~RenderView() override;

  // Clears the range and child state, copies the pass kind's flags into the
  // scene, registers the pass callbacks, sets the pass kind's bit in the
  // scene's mask; depth bias 0.
  void Setup(FragmentScene* scene, PassKind* passKind);

  // Node operations.
  o3dTexture* GetOutputTexture() override;
  // Re-arms the scene's pending flag; children hear the reset.
  void OnFrameBegin() override;
  void OnFrameEnd() override;
  void Render(oFragmentPipelineThreadManager* recorder) override;
  void OnOutputAdded(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) override;
  void OnOutputRemoved(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) override;
  FragmentScene* GetScene() const { return scene; }
  void SetCameras(RenderCamera* main, RenderCamera* cull, const FrustumPlanes& cullingVolume, oVector4 cullPosition,
                  oVector4 lodReference, float lodScale);
  void SetCameras(RenderCamera* main, RenderCamera* cull);
  void SetCamera(RenderCamera* camera);

  void SetLayerRange(uint32_t first, uint32_t count) {
    firstLayer = first;
    layerCount = count;
  }
  void SetLayerDepthRange(uint32_t first, uint32_t end, float minDepth, float maxDepth);
  void SetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void SetOptionFlag(uint8_t value);
  void Attach(RenderViewUser* user);
  void Detach(RenderViewUser* user);
  bool IsAttached(const RenderViewUser* user) const;
  void AddPrepassUser();
  void RemovePrepassUser();
  RenderViewAttachment* Attachment() { return &attachment; }

  // What the pass callback object runs for `node` (any node it is
  // registered on): the view's own pass callbacks when the node is the view.
  virtual void RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder);
  virtual void RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder);
  NodeCallback* PassCallbackObject() const;
  // The pass callbacks (run by the pipeline around the view's drawing).
  void OnBeginPass(oFragmentPipelineThreadManager* recorder);
  void OnEndPass(oFragmentPipelineThreadManager* recorder);
  // The layer loop, and the end of the view's share of the pass kind.
  void BeginPass(oFragmentPipelineThreadManager* recorder);
  void EndPass(oFragmentPipelineThreadManager* recorder);

  uint32_t outputMode = 0;
  RenderViewAttachment attachment;
  uint32_t firstLayer = 0;
  uint32_t layerCount = 0;
  uint8_t ownsScene = 0;
  uint32_t prepassUsers = 0;
  // The main camera's near scale while this view draws.
  float depthBias = 0.0f;
  FragmentScene* scene = nullptr;
  PassKind* passKind = nullptr;
  RenderView* depthPrepassView = nullptr;
  // Nodes that get every input added through the attachment; nothing adds
  // to it yet, so it stays empty.
  oArray<InputMirror> inputMirrors;
  oArray<RenderViewHook*> hooks;
  oArray<RenderViewUser*> users;
  const o3dxEffectParam* sceneColourAvailable = nullptr;
  const o3dxEffectParam* sceneDepthAvailable = nullptr;
  const o3dxEffectParam* sceneColourTexture = nullptr;
  const o3dxEffectParam* sceneDepthTexture = nullptr;
  oArray<DepthChange> layerDepthRanges;
  // The viewport of the layer being drawn and the next change point.
  o3dViewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
  uint32_t nextChange = 0;
  oArray<RenderViewChild*> children;
  uint32_t viewportRect[4] = {};
  uint8_t viewportRectSet = 0;
  uint8_t optionFlag = 0;
  RenderViewTargetSet targetSet;

 protected:
  class PassCallback;
  // The surface hooks read: the node's own output once settings are
  // applied with an output mode, the input node's, the pre-pass view's, or
  // the node's own target.
  o3dTexture* FetchOutput();
  // The first step of the begin callback: children, the manager's active
  // view, the depth bias, the gamma-write switch, the renderers' view
  // preparation when the range starts at layer 0. False (nothing done)
  // without a manager, scene or pass kind.
  bool BeginView(oFragmentPipelineThreadManager* recorder);
  void SetLayerViewport(const DepthChange& change);

 private:
  void Construct(FragmentScene* scene, PassKind* passKind);

  PassCallback* passCallback_ = nullptr;
  o3dTexture* fetchedOutput_ = nullptr;
};

class DepthPrepassView : public RenderView {
 public:
  DepthPrepassView(RenderPipeline* graph, FragmentScene* scene, PassKind* passKind);
  // Clears every colour target to the main camera's far distance, depth 1,
  // stencil 0, then resets as any view.
  void OnFrameBegin() override;
};
