/*
 * Draws changed or newly targeted UI movies into textures held in a map keyed by view, then draws
 * the submitted menu background in the node's own pass. RegisterMovie makes a texture and AddMovie
 * borrows one; Render fills them and DrawOnScreen lays them over the bound target. One mutex
 * guards the map and stays held while movies are drawn or blitted, so a target can't be released
 * while in use. The redraw-all byte lives in the subscription record, where the display change
 * list reaches it by address.
 */
#include "engine/ui/ui_render_node.h"

#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/app/display_change_hub.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

const UIRenderNodeListHandler& UIRenderNodeListHandler::Key() {
  static const UIRenderNodeListHandler key;
  return key;
}

// Pending nodes are committed before the walk so that a node subscribed since the last commit is
// marked too.
void UIRenderNodeListHandler::OnDisplayChanged(ComponentUpdateSystem& list, uint32_t, uint32_t) {
  list.CommitPendingAdds();
  const bool hole = list.Walk([](SubscriberSlot* slot) {
    // The list knows just the slot's address; the cast back to the record holds because slot is
    // its first member, which the constructor asserts.
    reinterpret_cast<UIRenderNode::Subscription*>(slot)->redrawAll = 1;
    return false;
  });
  if (hole) list.Compact();
}

void UIRenderNodeListHandler::Invoke(ComponentUpdateSystem& list, const void* argument) const {
  const auto* change = static_cast<const DisplayChange*>(argument);
  OnDisplayChanged(list, change != nullptr ? change->width : 0, change != nullptr ? change->height : 0);
}

UIRenderNode::UIRenderNode(RenderPipeline* owner, uint32_t textureSize) : RenderNode(owner), textureSize_(textureSize) {
  static_assert(offsetof(Subscription, slot) == 0, "the list holds the subscription's address");
  SubscriberSlot::SubscribeHub(subscription_.slot, gDisplayChangeHub, UIRenderNodeListHandler::Key());
  SetTargetSize(textureSize, textureSize, kTargetFormat, 1);
}

UIRenderNode::~UIRenderNode() {
  // The list holds this record's raw address, so the node leaves it before its memory goes; a
  // display change after that would write the flag into freed memory.
  SubscriberSlot::UnsubscribeHub(subscription_.slot, gDisplayChangeHub, UIRenderNodeListHandler::Key());
  if (Pipeline() != nullptr) Pipeline()->MarkDirty();
  // The UI unregisters its movies (destroying their targets) before the
  // node goes; only the entries are freed here.
  std::lock_guard<std::mutex> guard(moviesLock_);
  movies_.clear();
}

void UIRenderNode::SetRenderSize(uint32_t width, uint32_t height) {
  RenderTargetDescription description = configured;
  description.width = width;
  description.height = height;
  SetTargetDescription(description);
}

uint32_t UIRenderNode::DrawBackground() {
  backgroundQuads_ = 0;
  UIMenuBackgroundDraw* background = background_;
  // Cleared before the tests, so a submission is used up even when the node is hidden or has no
  // pipeline, and can't turn up in a later draw step.
  background_ = nullptr;
  if (background == nullptr || hidden_ != 0 || Pipeline() == nullptr) return 0;
  backgroundQuads_ = background->Draw(Pipeline()->Device(), quads_);
  return backgroundQuads_;
}

uint32_t UIRenderNode::DrawOnScreen(UIMovieView* const* views, uint32_t count) {
  onScreenQuads_ = 0;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || quads_ == nullptr || quads_->Effect() == nullptr || hidden_ != 0 || Pipeline() == nullptr) {
    return 0;
  }
  o3dBlendState* const previous = context->GetBlendState();
  o3dBlendState* const over = UIPremultipliedOverBlend(Pipeline()->Device());
  std::lock_guard<std::mutex> guard(moviesLock_);
  for (uint32_t i = 0; i < count; ++i) {
    auto it = movies_.find(views[i]);
    if (it == movies_.end() || it->second.target == nullptr) continue;
    if (over != nullptr) context->SetBlendState(over);
    // Corners from -1 to 1 cover the whole bound target and the texture coordinates run from 0 to
    // 1, so a movie target of another size is stretched to fit.
    quads_->BlitDefaultUV(oVector4(-1.0f, -1.0f, 0, 0), oVector4(1.0f, 1.0f, 0, 0), oVector4(0, 0, 0, 0),
                          oVector4(1, 1, 0, 0), it->second.target);
    ++onScreenQuads_;
  }
  context->SetBlendState(previous);
  return onScreenQuads_;
}

// Needs moviesLock_ held. A target the node made is released; one lent through AddMovie is just
// forgotten. The kitSize and redraw marks are left to the caller.
void UIRenderNode::DropEntry(Entry& entry) {
  if (entry.made && entry.target != nullptr) entry.target->Release();
  entry.target = nullptr;
  entry.made = false;
}

o3dTexture* UIRenderNode::RegisterMovie(UIMovieView* source, bool kitSize) {
  if (source == nullptr || source->Movie() == nullptr) return nullptr;
  uint32_t width = textureSize_, height = textureSize_;
  if (!kitSize) {
    const sui::Viewport viewport = source->Movie()->GetViewport();
    // A negative extent would wrap to a huge unsigned size, -1 to 4294967295; as 0 it leads to no
    // target.
    width = viewport.width > 0 ? static_cast<uint32_t>(viewport.width) : 0;
    height = viewport.height > 0 ? static_cast<uint32_t>(viewport.height) : 0;
  }
  std::lock_guard<std::mutex> guard(moviesLock_);
  Entry& entry = movies_[source];
  // A borrowed target, or one made under the other size rule, is replaced even if the dimensions
  // match. A movie registered at 512 by 256 and again at 1024 by 256 gets a new texture, and the
  // node lets go of the first.
  if (entry.target != nullptr && entry.made && entry.kitSize == kitSize && entry.target->Width() == width &&
      entry.target->Height() == height) {
    return entry.target;
  }
  DropEntry(entry);
  entry.kitSize = kitSize;
  o3dDevice* device = Pipeline() != nullptr ? Pipeline()->Device() : nullptr;
  // When no texture can be made the entry stays in the map with a null target: MovieCount counts
  // it, and both draw loops pass over it.
  if (device != nullptr && width != 0 && height != 0) {
    entry.target = device->CreateTexture(kTargetFormat, width, height, 1, kTargetFlags, "UIMovieTarget");
    entry.made = entry.target != nullptr;
    // A new target holds nothing yet: the movie is drawn into it at the
    // next draw step whether or not it changed.
    if (entry.made) entry.redraw = true;
  }
  return entry.target;
}

void UIRenderNode::UnregisterMovie(UIMovieView* source) {
  std::lock_guard<std::mutex> guard(moviesLock_);
  auto it = movies_.find(source);
  if (it == movies_.end()) return;
  DropEntry(it->second);
  movies_.erase(it);
}

o3dTexture* UIRenderNode::TargetOf(const UIMovieView* source) const {
  std::lock_guard<std::mutex> guard(moviesLock_);
  auto it = movies_.find(const_cast<UIMovieView*>(source));
  return it == movies_.end() ? nullptr : it->second.target;
}

void UIRenderNode::AddMovie(UIMovieView* view, o3dTexture* target) {
  if (view == nullptr) return;
  std::lock_guard<std::mutex> guard(moviesLock_);
  Entry& entry = movies_[view];
  DropEntry(entry);
  entry.target = target;
}

void UIRenderNode::RemoveMovie(UIMovieView* view) { UnregisterMovie(view); }

size_t UIRenderNode::MovieCount() const {
  std::lock_guard<std::mutex> guard(moviesLock_);
  return movies_.size();
}

void UIRenderNode::ApplyMultiGpuState(bool present, const MultiGpuFrameState& state) {
  if (present && state.groupCount > 1) subscription_.redrawAll |= 1;
}

void UIRenderNode::Render(oFragmentPipelineThreadManager*) {
  cleared_ = drawn_ = backgroundQuads_ = 0;
  if (skip) {
    background_ = nullptr;
    return;
  }
  o3dDeviceContext* context = o3dDeviceContext::Current();
  UIKitSystem* kit = UIKitSystem::Get();
  // std::mutex isn't recursive: code reached from RenderDisplays on this thread must not register,
  // unregister or look up a movie here.
  std::unique_lock<std::mutex> guard(moviesLock_);
  for (auto& [view, entry] : movies_) {
    o3dTexture* target = entry.target;
    if (context == nullptr || target == nullptr || !view->DrawingEnabled()) continue;
    if (subscription_.redrawAll == 0 && !entry.redraw && !view->FrameChanged()) continue;
    entry.redraw = false;
    o3dSurface* surface = target->GetSurface(0, 0);
    if (surface == nullptr) continue;
    o3dSurface* previous = context->GetRenderTarget(0);
    // Binding the movie surface may drop the context's own reference to the previous target, so
    // one is held here until that target is bound again.
    if (previous != nullptr) previous->AddRef();
    context->SetRenderTarget(0, surface);
    context->Clear(kClearMask, 0, 1.0f, 0);
    ++cleared_;
    if (hidden_ == 0 && kit != nullptr) {
      UIMovieView* const views[] = {view};
      kit->RenderDisplays(surface, nullptr, views, 1, nullptr);
      ++drawn_;
    }
    context->SetRenderTarget(0, previous);
    if (previous != nullptr) previous->Release();
    surface->Release();
  }
  guard.unlock();
  subscription_.redrawAll = 0;
  if (Pipeline() == nullptr || Pipeline()->Runner() == nullptr) {
    background_ = nullptr;
    return;
  }
  if (Pipeline()->Runner()->BeginAndGetTarget(this, nullptr) != nullptr) {
    DrawBackground();
  } else {
    background_ = nullptr;
  }
}
