// DeferredLightingNodes: deferred lighting in a view's pipeline graph. It
// owns the lighting node (eight input ports: 0 ordering, 1 the colour
// target it renders into, 2 depth, 3 normal-gloss, 4 albedo-flags, 5
// spec-colour-AO, 6 SSAO, 7 shadow-collect), the shadow-collect node when
// directional shadows are collected (five input ports, colour slot 0
// cleared to all ones each frame), the light pass (volume or tiled) and the
// collect pass, and wires them to a G-buffer node, an optional separate
// depth node and the node that consumes the lit image. Attached objects
// (the shadow renderers) hear of frame begin and end.
//
// Threads: wiring, sizes and activation on the RunLoop thread while the
// pipeline is not played; the Record operations run in pass-recording jobs
// on the recording thread's device context, the collect node's first.
// Bad input: Unwire without a wiring and DisconnectOutput without a
// consumer do nothing; a negative maximum counts as 0 (no collect node).
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"
#include "engine/renderer/shadow_renderer_owner.h"
#include "src/core/containers/array.h"

class DeferredLightingRenderer;
class DeferredLightingSettings;
class DirectionalShadowCollectPass;
class DirectionalShadowCollector;
class FragmentScene;
class LightPass;
class oFragmentRenderManager;

// An object attached to the lighting node (its frame begin and end).
class LightingAttachment {
 public:
  virtual void OnLightingFrameBegin() = 0;
  virtual void OnLightingFrameEnd() = 0;

 protected:
  virtual ~LightingAttachment() = default;
};

class DeferredLightingNodes final : public ShadowRendererOwner {
 public:
  // One link the wiring made: keyed (source key) or short form.
  struct WiredLink {
    RenderNode* source;
    uint32_t sourcePort;
    int32_t sourceKey;  // -1: the short form
    RenderNode* target;
    uint32_t targetPort;
  };

  DeferredLightingNodes(oFragmentRenderManager* manager, RenderPipeline* pipeline, DeferredLightingRenderer* renderer,
                        DirectionalShadowCollector* collector, FragmentScene* scene, int32_t maximumCollected,
                        bool useTiled, DeferredLightingSettings* settings);
  ~DeferredLightingNodes() override;
  DeferredLightingNodes(const DeferredLightingNodes&) = delete;
  DeferredLightingNodes& operator=(const DeferredLightingNodes&) = delete;

  void WireSeparateDepth(RenderNode* gbuffer, RenderNode* depth, bool collect);
  void WireCombined(RenderNode* gbuffer, bool collect);
  void Unwire();
  void ConnectOutput(RenderNode* consumer);
  void DisconnectOutput();
  void SetTargetSizes(uint32_t width, uint32_t height, uint32_t format, uint32_t samples);
  void SetActive(bool on);
  // ShadowRendererOwner.
  void AddInput(RenderNode* node) override;
  void RemoveInput(RenderNode* node) override;
  void AddAttachment(LightingAttachment* object) override;
  void RemoveAttachment(LightingAttachment* object) override;
  void GetTargetInfo(uint32_t* width, uint32_t* height, uint32_t* quality, uint32_t* samples) const override;
  FragmentScene* GetScene() const override { return scene_; }
  // The pipeline builder runs the deferred shadow pass around the lighting;
  // the nodes keep nothing of it.
  void AddPass(DeferredShadowPass*) override {}
  void RemovePass(DeferredShadowPass*) override {}

  // The nodes' Render.
  void RecordLighting();
  void RecordShadowCollection();

  // The memory the set holds besides the pipeline's planned targets (its
  // light pass's own targets); whether they were made anew since the last
  // question (asking clears the mark); the frame's transient uploads, read
  // and reset to 0.
  uint64_t TargetBytes() const;
  bool TakeTargetsAllocated();
  uint64_t TakeTransientBytes();

  RenderNode* LightingNode() const;
  RenderNode* CollectNode() const;
  LightPass* Pass() const { return pass_; }
  DirectionalShadowCollectPass* CollectPass() const { return collectPass_; }
  DeferredLightingSettings* Settings() const { return settings_; }
  const oArray<WiredLink>& Wiring() const { return wired_; }
  RenderNode* Consumer() const { return consumer_; }
  uint8_t separateDepth = 0;
  uint8_t collectWired = 0;

 private:
  class Node;
  void Add(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target, uint32_t targetPort);
  // The texture behind a node's input port (its single connection's slot).
  static o3dTexture* InputTexture(RenderNode* node, uint32_t port);
  void FrameBegin();
  void FrameEnd();

  oFragmentRenderManager* manager_;
  RenderPipeline* pipeline_;
  FragmentScene* scene_;
  DeferredLightingSettings* settings_;
  DeferredLightingRenderer* renderer_;
  DirectionalShadowCollector* collector_;
  LightPass* pass_ = nullptr;
  DirectionalShadowCollectPass* collectPass_ = nullptr;
  Node* lighting_ = nullptr;
  Node* collect_ = nullptr;
  int32_t maximumCollected_;
  uint8_t useTiled_;
  oArray<LightingAttachment*> attachments_;
  oArray<WiredLink> wired_;
  RenderNode* gbuffer_ = nullptr;
  RenderNode* depth_ = nullptr;
  RenderNode* consumer_ = nullptr;
};

// The G-buffer's slots 1-4 to a node's slots 0-3, its ordering port and
// its normals to the node's port 2 (and back).
void LinkGBufferSlotsToNode(RenderPipeline* pipeline, RenderNode* gbuffer, RenderNode* node);
void UnlinkGBufferSlotsFromNode(RenderPipeline* pipeline, RenderNode* gbuffer, RenderNode* node);
// Puts `inserted` between the source (B with key 2, or A with key 3) and
// port 5 of `target`, and takes it out again.
void InsertNodeOnLink(RenderPipeline* pipeline, RenderNode* a, RenderNode* b, RenderNode* inserted, RenderNode* target);
void RemoveNodeFromLink(RenderPipeline* pipeline, RenderNode* a, RenderNode* b, RenderNode* inserted,
                        RenderNode* target);
