// DepthDownsampleLink: keeps view 0's depth downsample node between a
// source node's output slot (a G-buffer target) and the node that reads
// the reduced depth (the lighting). Attaching makes the node anew at the
// link's size (when the link has a pipeline and a size and both ends are
// given), links the source's slot into its input 2 and makes the target
// wait for it; detaching removes both connections and deletes the node.
//
// Threads: the RunLoop thread, while the pipeline is not played back. Bad
// input: a link without a size, source or target makes no node.
#pragma once

#include <cstdint>

class DepthDownsampleNode;
class RenderNode;
class RenderPipeline;

class DepthDownsampleLink {
 public:
  static constexpr uint32_t kValueA = 3;
  static constexpr uint32_t kValueB = 2;

  explicit DepthDownsampleLink(RenderPipeline* pipeline) : pipeline_(pipeline) {}
  // Deletes the node; removes no connection itself.
  ~DepthDownsampleLink();
  DepthDownsampleLink(const DepthDownsampleLink&) = delete;
  DepthDownsampleLink& operator=(const DepthDownsampleLink&) = delete;

  void Attach(RenderNode* source, int32_t sourceSlot, RenderNode* target);
  void Detach();
  // The render size the node is made at; a change attaches the node again.
  void SetSize(uint32_t width, uint32_t height);

  DepthDownsampleNode* Node() const { return node_; }
  RenderNode* Source() const { return source_; }
  RenderNode* Target() const { return target_; }
  int32_t SourceSlot() const { return slot_; }

 private:
  RenderPipeline* pipeline_;
  DepthDownsampleNode* node_ = nullptr;
  RenderNode* source_ = nullptr;
  RenderNode* target_ = nullptr;
  int32_t slot_ = -1;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};
