// UIRenderNode: the render pipeline node in which the UI's off-screen
// movies are drawn into their own render targets. The UI registers each
// movie view for off-screen drawing and the node makes the view's target
// (format 74, at the movie's own size or, when the view's registration asks
// for it, at the UI kit's texture size in both directions); unregistering
// destroys the target (the movie map). Every draw step draws the views
// whose movie changed or whose target is new (it holds nothing yet), or all
// of them while the redraw-all flag is set (set at construction, by every display change, by the
// multi-GPU marking and by the graphics manager's stereoscopic switches;
// cleared by the draw step). While the hidden flag is set the targets are
// cleared and no movie is drawn; while the skip flag is set the node draws
// nothing at all and the views wait, changed, for the next draw step that
// runs. The node's own target: one colour target
// of format 74 (B8G8R8A8un_In32), made at the UI kit's texture size; the
// graphics manager sizes it to the render size whenever it sizes its views
// (SetRenderSize keeps the target and its format). A node nobody sizes (the
// UI tools' nodes) keeps the kit's size.
//
// In its own pass the node draws the menu background the graphics manager
// handed it for the frame (the UI's companion with the scroll offsets of
// the frame), unless hidden; each submission serves one draw step.
//
// Every node is in the UI render nodes' list of the DisplayChangeHub
// (UIRenderNodeListHandler is the list's key): a display change marks every
// node for redrawing, whatever the new size.
//
// Threads: constructed, drawn and destroyed on the rendering thread; the
// display change runs on the thread applying display configurations;
// movies register and unregister from the UI's thread (the map's lock
// guards them against the draw step). The flags are plain bytes. The node
// never owns the views; it holds the targets it made until their views
// unregister (the node's destruction leaves them to the UI).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "engine/renderer/render_node.h"
#include "engine/ui/ui_movie_render_side.h"
#include "src/core/app/subscriber_hub.h"

class QuadRenderer;
class UIMenuBackgroundDraw;
class o3dTexture;
class UIMovieView;

// The graphics manager's alternate-frame-rendering state of this frame.
struct MultiGpuFrameState {
  uint32_t group = 0;
  uint32_t groupCount = 1;
  uint8_t newGroup = 0;
};

class UIRenderNodeListHandler final : public UpdatePassInvoker {
 public:
  static const UIRenderNodeListHandler& Key();
  // Commits the pending nodes, sets the redraw-all flag of every live node
  // and compacts the list when a destroyed node left a hole.
  static void OnDisplayChanged(ComponentUpdateSystem& list, uint32_t width, uint32_t height);
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override;
};

class UIRenderNode final : public RenderNode, public IUIMovieRenderSide {
 public:
  static constexpr uint32_t kTargetFormat = 74;
  static constexpr uint32_t kClearMask = 1023;
  // The movie targets: drawn into and sampled.
  static constexpr uint16_t kTargetFlags = 0x006;

  // Sized at the kit's texture size (textureSize), subscribed to the
  // DisplayChangeHub.
  UIRenderNode(RenderPipeline* owner, uint32_t textureSize);
  ~UIRenderNode() override;

  // The render size: the node's target keeps its format (74) and takes
  // the new width and height.
  void SetRenderSize(uint32_t width, uint32_t height);

  // The screen quads the background is drawn with (the fragment render
  // manager's; null: no background is drawn).
  void SetQuadRenderer(QuadRenderer* quads) { quads_ = quads; }
  // The menu background of the next draw step (null: none). Withdraw
  // forgets it when it is that one (its owner destroys it).
  void SubmitBackground(UIMenuBackgroundDraw* background) { background_ = background; }
  void WithdrawBackground(const UIMenuBackgroundDraw* background) {
    if (background_ == background) background_ = nullptr;
  }
  const UIMenuBackgroundDraw* SubmittedBackground() const { return background_; }
  // The background step of the node's own pass: draws the submitted
  // background into the bound target unless hidden, and forgets it; the
  // quads drawn.
  uint32_t DrawBackground();

  // The movies drawn off-screen put on the screen: each view's target laid
  // over the bound target of the calling thread's context by its alpha (a
  // target holds premultiplied colour), in the order given, through the screen quads (a view without a target is
  // skipped; nothing while hidden or without quads). The quads drawn.
  uint32_t DrawOnScreen(UIMovieView* const* views, uint32_t count);
  uint32_t OnScreenQuadsDrawn() const { return onScreenQuads_; }

  // The movie map upkeep (IUIMovieRenderSide): the view's target, of
  // format 74 at the movie's own size (its viewport) or, with `kitSize`, at
  // the kit's texture size; made anew when that size changed. Null without
  // a view, a device or a size.
  o3dTexture* RegisterMovie(UIMovieView* source, bool kitSize) override;
  void UnregisterMovie(UIMovieView* source) override;
  // The view's target (null when not registered).
  o3dTexture* TargetOf(const UIMovieView* source) const;
  // A view drawn into a target of the caller's (kept by the caller; the
  // UI tools' nodes), and its removal.
  void AddMovie(UIMovieView* view, o3dTexture* target);
  void RemoveMovie(UIMovieView* view);
  size_t MovieCount() const;
  uint32_t TextureSize() const { return textureSize_; }

  // Set by the graphics manager from its feature flags each frame.
  bool skip = false;

  void SetHidden(bool hidden) { hidden_ = hidden ? 1 : 0; }
  bool Hidden() const { return hidden_ != 0; }
  void SetRedrawAll() { subscription_.redrawAll = 1; }
  uint8_t RedrawAll() const { return subscription_.redrawAll; }
  const SubscriberSlot& DisplaySlot() const { return subscription_.slot; }

  // Under multi-GPU rendering (present, more than one group) every movie is
  // redrawn every frame; the flag is never cleared here.
  void ApplyMultiGpuState(bool present, const MultiGpuFrameState& state);

  // Draws the changed views and those with a new target (all while
  // redraw-all is set) into their targets: bind, clear (mask 1023, colour 0), draw unless hidden, unbind;
  // then clears redraw-all, begins the node's own pass and draws the
  // background into it.
  void Render(oFragmentPipelineThreadManager* threads) override;
  // What the last draw step did.
  uint32_t TargetsCleared() const { return cleared_; }
  uint32_t MoviesDrawn() const { return drawn_; }
  uint32_t BackgroundQuadsDrawn() const { return backgroundQuads_; }

 private:
  friend class UIRenderNodeListHandler;
  // The list holds the record's address; the handler writes the flag
  // through it.
  struct Subscription {
    SubscriberSlot slot;
    uint8_t redrawAll = 1;
  };
  struct Entry {
    o3dTexture* target = nullptr;
    bool made = false;  // the node made the target and holds its reference
    bool kitSize = false;
    bool redraw = false;  // a new target waits for its first draw
  };
  void DropEntry(Entry& entry);

  Subscription subscription_;
  uint32_t textureSize_;
  mutable std::mutex moviesLock_;
  std::map<UIMovieView*, Entry> movies_;
  uint8_t hidden_ = 0;
  QuadRenderer* quads_ = nullptr;
  UIMenuBackgroundDraw* background_ = nullptr;
  uint32_t backgroundQuads_ = 0;
  uint32_t onScreenQuads_ = 0;
  uint32_t cleared_ = 0;
  uint32_t drawn_ = 0;
};
