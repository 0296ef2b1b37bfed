#include "engine/ui/ui_render_node.h"

#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_menu_background_draw.h"
#include "engine/ui/ui_movie_view.h"
#include "src/core/app/display_change_hub.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

const UIRenderNodeListHandler& UIRenderNodeListHandler::Key() {
  static const UIRenderNodeListHandler key;
  return key;
}

void UIRenderNodeListHandler::OnDisplayChanged(ComponentUpdateSystem& list, uint32_t, uint32_t) {
  list.CommitPendingAdds();
  const bool hole = list.Walk([](SubscriberSlot* slot) {
    reinterpret_cast<UIRenderNode::Subscription*>(slot)->redrawAll = 1;
    return false;
  });
  if (hole) list.Compact();
}

void UIRenderNodeListHandler::Invoke(ComponentUpdateSystem& list, const void* argument) const {
  const auto* change = static_cast<const DisplayChange*>(argument);
  OnDisplayChanged(list, change != nullptr ? change->width : 0, change != nullptr ? change->height : 0);
}

UIRenderNode::UIRenderNode(RenderPipeline* owner, uint32_t textureSize) : RenderNode(owner) {
  static_assert(offsetof(Subscription, slot) == 0, "the list holds the subscription's address");
  SubscriberSlot::SubscribeHub(subscription_.slot, gDisplayChangeHub, UIRenderNodeListHandler::Key());
  SetTargetSize(textureSize, textureSize, kTargetFormat, 1);
}

UIRenderNode::~UIRenderNode() {
  SubscriberSlot::UnsubscribeHub(subscription_.slot, gDisplayChangeHub, UIRenderNodeListHandler::Key());
  if (Pipeline() != nullptr) Pipeline()->MarkDirty();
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
  background_ = nullptr;
  if (background == nullptr || hidden_ != 0 || Pipeline() == nullptr) return 0;
  backgroundQuads_ = background->Draw(Pipeline()->Device(), quads_);
  return backgroundQuads_;
}

void UIRenderNode::AddMovie(UIMovieView* view, o3dTexture* target) {
  if (view != nullptr) movies_[view] = target;
}

void UIRenderNode::RemoveMovie(UIMovieView* view) { movies_.erase(view); }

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
  for (const auto& [view, target] : movies_) {
    if (context == nullptr || target == nullptr || !view->DrawingEnabled()) continue;
    if (subscription_.redrawAll == 0 && !view->FrameChanged()) continue;
    o3dSurface* surface = target->GetSurface(0, 0);
    if (surface == nullptr) continue;
    o3dSurface* previous = context->GetRenderTarget(0);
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
