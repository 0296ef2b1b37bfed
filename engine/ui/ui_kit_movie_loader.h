// Loads the kit movie of a movie interface through the UI kit system: the
// movie's view with display values 1.0 and 2.0, sized to the display, or,
// for definitions with flag bit 17, to the movie's own stage scaled
// uniformly to fit the display; and the movie's CommunicationManager. It is
// also the texture provider of the movies drawn off-screen: a movie's render
// texture is the target the render side made for the movie's view.
//
// Threads: the game thread (the manager's Update).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/ui_movie_manager.h"

class UIKitMovieLoader final : public IUIMovieLoader {
 public:
  static constexpr float kFirstDisplayValue = 1.0f;
  static constexpr float kSecondDisplayValue = 2.0f;

  UIKitMovieLoader(int32_t displayWidth, int32_t displayHeight) : width_(displayWidth), height_(displayHeight) {}
  // False without a kit system or when the kit has no movie of that name.
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override;
  // The target the render side keeps for the movie's view (registering the
  // view when it is not yet; remade at a new size); null without a render
  // side or a loaded view.
  o3dTexture* RenderTextureOf(UIMovieInterface* target) override;
  void ReleaseRenderTextureOf(UIMovieInterface* target) override;
  void SetRenderSide(IUIMovieRenderSide* side) override { side_ = side; }

 private:
  int32_t width_, height_;
  IUIMovieRenderSide* side_ = nullptr;
};
