// ProjectileBatchNode: the render node the projectiles draw their vertex
// batches from. Each frame it begins its own pass, then runs its draw
// callbacks in the order they were added; the callbacks read the render
// size the node was given last (its size in the pipeline). The graphics manager makes one with its
// pipeline, reads it before view 0's main view and sizes it with the views.
//
// RunLoop thread (callbacks are added, removed and run there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/render_node.h"

class ProjectileBatchNode final : public RenderNode {
 public:
  class DrawCallback {
   public:
    virtual void Draw(ProjectileBatchNode& node) = 0;

   protected:
    ~DrawCallback() = default;
  };

  explicit ProjectileBatchNode(RenderPipeline* owner) : RenderNode(owner) {}

  // Adding one that is there, or null, changes nothing.
  void AddCallback(DrawCallback* callback);
  void RemoveCallback(DrawCallback* callback);
  size_t CallbackCount() const { return callbacks_.size(); }

  // The node's size in the pipeline (it has no colour target of its own).
  void SetRenderSize(uint32_t width, uint32_t height) { SetTargetSize(width, height, 0, 0); }
  uint32_t RenderWidth() const { return configured.width; }
  uint32_t RenderHeight() const { return configured.height; }

  void Render(oFragmentPipelineThreadManager* threads) override;

 private:
  std::vector<DrawCallback*> callbacks_;
};
