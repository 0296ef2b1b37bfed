/*
 * Makes a movie's view and its communication bridge, and hands both over only once the view
 * exists, so a failed load leaves the caller's pointers as they were. The render texture calls go
 * on to the render side, which is addressed by the target's view.
 */
#include "engine/ui/ui_kit_movie_loader.h"

#include <algorithm>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"

bool UIKitMovieLoader::LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                                 std::unique_ptr<UICommunicationBridge>* bridge) {
  UIKitSystem* kit = UIKitSystem::Get();
  if (kit == nullptr || target == nullptr) return false;
  const UIMovieDefinition& definition = target->Definition();
  std::unique_ptr<UIMovieView> made =
      kit->CreateMovieView(definition.name.c_str(), kFirstDisplayValue, kSecondDisplayValue);
  if (made == nullptr) return false;
  int32_t width = width_, height = height_;
  if (definition.Has(UIMovieDefinition::kOwnSize)) {
    const sui::MovieDef* def = made->Movie()->GetMovieDef();
    // At least 1, so that an empty stage cannot cause a division by zero.
    const float stageW = static_cast<float>(std::max<uint32_t>(1, def->GetWidth()));
    const float stageH = static_cast<float>(std::max<uint32_t>(1, def->GetHeight()));
    // The smaller ratio keeps the whole stage inside the display: a 960 x 400 stage on 1920 x 1080
    // has ratios 2 and 2.7, and becomes 1920 x 800.
    const float scale = std::min(static_cast<float>(width_) / stageW, static_cast<float>(height_) / stageH);
    width = static_cast<int32_t>(stageW * scale);
    height = static_cast<int32_t>(stageH * scale);
  }
  made->SetViewport(width, height);
  *bridge = std::make_unique<UICommunicationManager>(target);
  *view = std::move(made);
  return true;
}

o3dTexture* UIKitMovieLoader::RenderTextureOf(UIMovieInterface* target) {
  if (side_ == nullptr || target == nullptr || target->View() == nullptr) return nullptr;
  return side_->RegisterMovie(target->View(), false);
}

void UIKitMovieLoader::ReleaseRenderTextureOf(UIMovieInterface* target) {
  if (side_ != nullptr && target != nullptr && target->View() != nullptr) side_->UnregisterMovie(target->View());
}
