// IUIMovieRenderSide: where the movies drawn at their own size are drawn
// off-screen (the UI render node). A registered movie view is drawn into a
// render target made for it; the UI publishes that target as the movie's
// render texture under the movie's name.
//
// Threads: the UI registers and unregisters on the game thread; the render
// side draws on the rendering thread (it guards its map).
#pragma once

class UIMovieView;
class o3dTexture;

class IUIMovieRenderSide {
 public:
  // The view's target: made when the view registers (at the movie's own
  // size, or at the UI kit's texture size in both directions when
  // `kitSize`), made anew when the movie's size changed since; null when
  // none can be made. The render side keeps the target's reference.
  virtual o3dTexture* RegisterMovie(UIMovieView* source, bool kitSize) = 0;
  // Destroys the view's target and forgets the view.
  virtual void UnregisterMovie(UIMovieView* source) = 0;

 protected:
  ~IUIMovieRenderSide() = default;
};
