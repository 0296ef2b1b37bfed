// A view of a UI movie: the kit movie made from a definition with the view's
// memory parameters, its viewport, scale, background and the two display
// values used when it is drawn; advancing, pausing, capturing a frame for
// drawing and the input events the kit knows.
//
// Threads: one thread at a time (the kit's rule); BindToCurrentThread hands
// the movie to the thread that advances it.
#pragma once

#include <cstdint>

namespace sui {
class Movie;
class MovieDef;
}  // namespace sui

class UIMovieView {
 public:
  // Memory parameters of a view's movie.
  static constexpr uint32_t kMinAlignment = 16;
  static constexpr uint32_t kHeapGranularity = 8192;
  static constexpr uint32_t kHeapReserve = 8192;
  static constexpr float kHeapLimitMultiplier = 0.25f;
  static constexpr uint32_t kMaxCollectionRoots = 50;
  static constexpr uint32_t kFramesBetweenCollections = 10;
  static constexpr uint32_t kBackground = 0xFF000000u;

  // Null when the kit cannot make the movie. `canDraw`: a render context
  // exists (headless views never report drawing enabled).
  static UIMovieView* Create(sui::MovieDef* def, float firstDisplayValue, float secondDisplayValue, bool canDraw);
  ~UIMovieView();
  UIMovieView(const UIMovieView&) = delete;
  UIMovieView& operator=(const UIMovieView&) = delete;

  sui::Movie* Movie() const { return movie_; }
  float FirstDisplayValue() const { return displayValues_[0]; }
  float SecondDisplayValue() const { return displayValues_[1]; }

  // Viewport (0, 0, width, height) of a buffer of the same size.
  void SetViewport(int32_t width, int32_t height);
  void SetViewportScale(float scale);
  float ViewportScale() const { return scale_; }
  void SetBackgroundColour(uint32_t argb);
  // Advances only while active; while paused only when forced. Up to
  // `catchUpFrames` frames run when the movie is behind. Returns false when
  // nothing ran.
  bool Advance(float seconds, bool force = false, uint32_t catchUpFrames = 2);
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  void BindToCurrentThread();
  void Pause(bool paused);
  bool IsPaused() const { return paused_; }
  // Captures the current frame for drawing: drawing is enabled when the
  // movie's display handle shows something (and the view can draw).
  void Capture();
  bool DrawingEnabled() const { return drawingEnabled_; }
  bool FrameChanged() const { return frameChanged_; }

  // Input events by the kit's codes.
  void OnChar(uint32_t character);
  void OnKeyDown(uint32_t key);
  void OnKeyUp(uint32_t key);
  void OnMouseMove(uint32_t mouse, float x, float y, float extra = 0);
  void OnMouseDown(uint32_t mouse, int32_t button, float x, float y, float extra = 0);
  void OnMouseUp(uint32_t mouse, int32_t button, float x, float y, float extra = 0);
  void OnMouseWheel(uint32_t mouse, int32_t delta, float x, float y, float extra = 0);

 private:
  UIMovieView(sui::Movie* movie, float first, float second, bool canDraw);
  void Send(uint32_t type, uint32_t code, uint32_t mouse, int32_t button, float x, float y, float extra);
  sui::Movie* movie_;
  float displayValues_[2];
  float scale_ = 1.0f;
  bool canDraw_;
  bool active_ = true;
  bool paused_ = false;
  bool drawingEnabled_ = false;
  bool frameChanged_ = false;
};
