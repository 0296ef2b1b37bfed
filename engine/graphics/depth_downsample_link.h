// DepthDownsampleLink: keeps view 0's depth analysis node between a source
// node's output slot (a G-buffer target) and the node that waits for it
// (the lighting). Attaching makes the node anew at the link's size (when
// the link has a pipeline and a size and both ends are given) with three
// read-back frames and hole filling at level 2, far clipping on and the
// stencil test off, links the source's slot into its depth input 2 and
// makes the target wait for it; detaching removes both connections and
// deletes the node. The pipeline asks the node's measured depth range
// through GetDepthRange.
//
// Threads: the RunLoop thread, while the pipeline is not played back. Bad
// input: a link without a size, source or target makes no node.
#pragma once

#include <cstdint>

class DepthAnalysisNode;
class RenderCamera;
class RenderNode;
class RenderPipeline;

class DepthDownsampleLink {
 public:
  static constexpr int32_t kReadBackCount = 3;
  static constexpr int32_t kHoleFillLevel = 2;

  explicit DepthDownsampleLink(RenderPipeline* pipeline) : pipeline_(pipeline) {}
  // Deletes the node; removes no connection itself.
  ~DepthDownsampleLink();
  DepthDownsampleLink(const DepthDownsampleLink&) = delete;
  DepthDownsampleLink& operator=(const DepthDownsampleLink&) = delete;

  void Attach(RenderNode* source, int32_t sourceSlot, RenderNode* target);
  void Detach();
  // The render size the node is made at; a change attaches the node again.
  void SetSize(uint32_t width, uint32_t height);

  // The node's camera (its far plane scales the depths); nothing without
  // a node.
  void SetCamera(const RenderCamera& camera);
  // The node's last valid nearest and farthest distances and true; 0, 0
  // and false without a node or a valid result.
  bool GetDepthRange(float* nearest, float* farthest) const;

  DepthAnalysisNode* Node() const { return node_; }
  RenderNode* Source() const { return source_; }
  RenderNode* Target() const { return target_; }
  int32_t SourceSlot() const { return slot_; }

 private:
  RenderPipeline* pipeline_;
  DepthAnalysisNode* node_ = nullptr;
  RenderNode* source_ = nullptr;
  RenderNode* target_ = nullptr;
  int32_t slot_ = -1;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};
