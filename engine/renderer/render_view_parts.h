// The objects a RenderView calls around its frame: view hooks (attached by
// other subsystems to draw before, between and after the view's layers),
// children (told about every step of the view's frame), users (attached
// objects that own nothing of the view but hear its begin and end), and
// the attachment interface through which hooks, children and users reach
// their view.
//
// Threads: everything on the thread that drives the view's pipeline (the
// RunLoop thread).
#pragma once

#include <cstdint>

class oFragmentRenderManager;
class FragmentScene;
class RenderNode;
class RenderView;
class o3dSurface;

// The eight colour targets and the depth target of a view's render pass.
struct RenderViewTargetSet {
  o3dSurface* colour[8] = {};
  o3dSurface* depth = nullptr;
};

class RenderViewHook {
 public:
  virtual ~RenderViewHook() = default;
  virtual void Begin(RenderView* view) { (void)view; }
  virtual void End(RenderView* view) { (void)view; }
  // Called only when the attachment's end runs with a non-zero argument.
  virtual void Detached() {}
  virtual void BeforeLayers(oFragmentRenderManager* manager) { (void)manager; }
  virtual void AfterLayers(oFragmentRenderManager* manager) { (void)manager; }
  virtual void Prepare(RenderView* view, const RenderViewTargetSet& targets) { (void)view, (void)targets; }
  virtual void Finish(RenderView* view, const RenderViewTargetSet& targets) { (void)view, (void)targets; }

  // Set when the view must fetch its output again after the hooks finished.
  uint8_t refetchOutput = 0;
};

// A child hears the view's frame: reset, frame end, view begin and end,
// pass end, and the attachment's begin and end.
class RenderViewChild {
 public:
  virtual ~RenderViewChild() = default;
  virtual void OnFrameReset(RenderView* view) { (void)view; }
  virtual void OnFrameEnd(RenderView* view) { (void)view; }
  virtual void OnViewBegin(RenderView* view) { (void)view; }
  virtual void OnViewEnd(RenderView* view) { (void)view; }
  virtual void OnPassEnd(RenderView* view) { (void)view; }
  virtual void OnAttachmentBegin(RenderView* view) { (void)view; }
  virtual void OnAttachmentEnd(RenderView* view) { (void)view; }
};

class RenderViewAttachment;

// An attached object; its owner is the view's attachment while attached.
class RenderViewUser {
 public:
  virtual ~RenderViewUser() = default;
  // Called only when the attachment's end runs with a non-zero argument.
  virtual void Detached() {}
  virtual void OnViewBegin(uint32_t argument) { (void)argument; }
  virtual void OnViewEnd(uint32_t argument) { (void)argument; }

  RenderViewAttachment* owner = nullptr;
};

// What attached objects and hooks call on their view.
class RenderViewAttachment {
 public:
  explicit RenderViewAttachment(RenderView* view) : view_(view) {}
  virtual ~RenderViewAttachment() = default;
  RenderViewAttachment(const RenderViewAttachment&) = delete;
  RenderViewAttachment& operator=(const RenderViewAttachment&) = delete;

  virtual void AddChild(RenderViewChild* child);
  // Removes the first equal entry by moving the last entry into its place.
  virtual void RemoveChild(RenderViewChild* child);
  // The node becomes an input of the view and of every input mirror.
  virtual void AddInput(RenderNode* node);
  virtual void RemoveInput(RenderNode* node);
  virtual FragmentScene* GetScene();
  // A hook counts as a depth pre-pass user while attached.
  virtual void AddHook(RenderViewHook* hook);
  // Keeps the order of the other hooks.
  virtual void RemoveHook(RenderViewHook* hook);
  virtual void GetTargetInfo(uint32_t* width, uint32_t* height, uint32_t* sampleCount, uint32_t* depthFormat);
  // Run by the view's own pass callbacks; a non-zero argument also tells
  // every hook and user that it is let go.
  virtual void Begin(uint32_t argument);
  virtual void End(uint32_t argument);

  RenderView* View() const { return view_; }

 private:
  RenderView* view_;
};
