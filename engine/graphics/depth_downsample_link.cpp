/*
 * Builds, wires and removes a depth analysis node between two pipeline nodes. Attach records both
 * ends even when it cannot make the node yet, so a later SetSize can try again with them, while
 * Detach undoes the wiring and forgets the ends.
 */
#include "engine/graphics/depth_downsample_link.h"

#include "engine/graphics/post_process.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_format.h"

DepthDownsampleLink::~DepthDownsampleLink() {
  delete node_;
  node_ = nullptr;
}

void DepthDownsampleLink::Attach(RenderNode* source, int32_t sourceSlot, RenderNode* target) {
  // This must come before the members change, because the old links are undone with the ends and
  // slot they were made with.
  Detach();
  source_ = source;
  slot_ = sourceSlot;
  target_ = target;
  if (pipeline_ == nullptr || width_ == 0 || height_ == 0 || source == nullptr || target == nullptr) return;
  node_ = GetPostProcessFactory().CreateDepthDownsample(pipeline_, width_, height_, kReadBackCount, kHoleFillLevel);
  if (node_ == nullptr) return;
  node_->SetTargetSize(width_, height_, o3dFormat_R32f_In32, 0);
  node_->farClipEnabled = true;
  node_->stencilEnabled = false;
  // A negative slot picks the Link overload without a slot argument; Detach makes the same test so
  // each link is undone in its own form.
  if (slot_ >= 0) {
    pipeline_->Link(source_, 1, slot_, node_, DepthAnalysisNode::kDepthInput);
  } else {
    pipeline_->Link(source_, 1, node_, DepthAnalysisNode::kDepthInput);
  }
  pipeline_->AddNodeInput(node_, target_);
}

void DepthDownsampleLink::Detach() {
  // A node exists only if Attach had a pipeline, so pipeline_ needs no check here.
  if (node_ != nullptr) {
    if (slot_ >= 0) {
      pipeline_->Unlink(source_, 1, slot_, node_, DepthAnalysisNode::kDepthInput);
    } else {
      pipeline_->Unlink(source_, 1, node_, DepthAnalysisNode::kDepthInput);
    }
    pipeline_->RemoveNodeInput(node_, target_);
    delete node_;
    node_ = nullptr;
  }
  source_ = nullptr;
  target_ = nullptr;
  slot_ = -1;
}

void DepthDownsampleLink::SetSize(uint32_t width, uint32_t height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // Attach takes its arguments by value, so they survive Detach resetting these members.
  if (source_ != nullptr && target_ != nullptr) Attach(source_, slot_, target_);
}

void DepthDownsampleLink::SetCamera(const RenderCamera& camera) {
  if (node_ != nullptr) node_->SetCamera(camera);
}

bool DepthDownsampleLink::GetDepthRange(float* nearest, float* farthest) const {
  float n = 0.0f;
  float f = 0.0f;
  const bool valid = node_ != nullptr && node_->GetDepthRange(&n, &f);
  if (nearest != nullptr) *nearest = n;
  if (farthest != nullptr) *farthest = f;
  return valid;
}
