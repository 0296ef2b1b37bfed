// ShadowRendererOwner: what a shadow renderer asks of the lighting nodes it
// feeds: its owner (the main view's deferred lighting nodes) and every
// consumer (further views' lighting nodes, operations 0-3 only). The
// renderer attaches itself (frame begin and end reach it through its
// LightingAttachment), reports each output node it makes and drops, finds
// the owner's scene and target size, and registers the passes it makes.
//
// Threads: the RunLoop thread, while the pipeline is not played. Bad
// input: null objects are ignored by the implementations.
#pragma once

#include <cstdint>

class DeferredShadowPass;
class FragmentScene;
class LightingAttachment;
class RenderNode;

class ShadowRendererOwner {
 public:
  // 0, 1: attach and detach a renderer.
  virtual void AddAttachment(LightingAttachment* object) = 0;
  virtual void RemoveAttachment(LightingAttachment* object) = 0;
  // 2, 3: a new output node of the renderer, and one that goes.
  virtual void AddInput(RenderNode* node) = 0;
  virtual void RemoveInput(RenderNode* node) = 0;
  // 4: the owner's scene (its second camera drives the cascades).
  virtual FragmentScene* GetScene() const = 0;
  // 5, 6: a pass the renderer made, and its removal.
  virtual void AddPass(DeferredShadowPass* pass) = 0;
  virtual void RemovePass(DeferredShadowPass* pass) = 0;
  // 7: width, height, MSAA quality and sample count of the lit image.
  virtual void GetTargetInfo(uint32_t* width, uint32_t* height, uint32_t* quality, uint32_t* samples) const = 0;

 protected:
  virtual ~ShadowRendererOwner() = default;
};
