/*
 * Wraps one kit movie: it is made from a definition with fixed memory settings, then advanced,
 * captured for drawing and fed input through the view. The view holds its own active and paused
 * flags, which decide whether an advance reaches the kit at all. Capture stores what the display
 * handle reports, so the drawing queries answer from the last capture and not from the live movie.
 * Every input call ends in one shared event builder.
 */
#include "engine/ui/ui_movie_view.h"

#include "platform/uikit/sui_movie.h"

UIMovieView* UIMovieView::Create(sui::MovieDef* def, float firstDisplayValue, float secondDisplayValue, bool canDraw) {
  if (def == nullptr) return nullptr;
  sui::MemoryParams memory;
  memory.minAlign = kMinAlignment;
  memory.granularity = kHeapGranularity;
  memory.reserve = kHeapReserve;
  memory.limitMultiplier = kHeapLimitMultiplier;
  memory.maxCollectionRoots = kMaxCollectionRoots;
  memory.framesBetweenCollections = kFramesBetweenCollections;
  sui::Movie* movie = def->CreateInstance(memory);
  if (movie == nullptr) return nullptr;
  // From here the view owns the movie's reference and gives it back in its destructor, so deleting
  // the view ends its hold on the movie.
  auto* view = new UIMovieView(movie, firstDisplayValue, secondDisplayValue, canDraw);
  movie->SetBackgroundColor(kBackground);
  view->SetViewport(static_cast<int32_t>(def->GetWidth()), static_cast<int32_t>(def->GetHeight()));
  movie->SetViewScaleMode(sui::kScaleNoScale);
  movie->SetViewAlignment(sui::kAlignTopLeft);
  return view;
}

UIMovieView::UIMovieView(sui::Movie* movie, float first, float second, bool canDraw)
    : movie_(movie), displayValues_{first, second}, canDraw_(canDraw) {}

UIMovieView::~UIMovieView() { movie_->Release(); }

void UIMovieView::SetViewport(int32_t width, int32_t height) {
  // Starts from the movie's current viewport so that fields and flags not set below keep their
  // values.
  sui::Viewport viewport = movie_->GetViewport();
  viewport.bufferWidth = viewport.width = width;
  viewport.bufferHeight = viewport.height = height;
  viewport.left = viewport.top = 0;
  viewport.flags |= sui::Viewport::kAlphaComposite;
  movie_->SetViewport(viewport);
}

// Only stored for whoever reads ViewportScale; the movie's own viewport stays as it is.
void UIMovieView::SetViewportScale(float scale) { scale_ = scale; }

void UIMovieView::SetBackgroundColour(uint32_t argb) { movie_->SetBackgroundColor(argb); }

bool UIMovieView::Advance(float seconds, bool force, uint32_t catchUpFrames) {
  // Inactive outranks force: an inactive view returns false even when forced, while a paused but
  // active one goes on if forced.
  if (!active_ || (paused_ && !force)) return false;
  // The kit's pause is lifted just for this advance and put back after it; paused_ stays true
  // throughout, which is what makes the second test restore it.
  if (paused_) movie_->SetPause(false);
  movie_->Advance(seconds, catchUpFrames, false);
  if (paused_) movie_->SetPause(true);
  return true;
}

void UIMovieView::BindToCurrentThread() { movie_->SetCaptureThread(sui::ThreadToken()); }

void UIMovieView::Pause(bool paused) {
  paused_ = paused;
  movie_->SetPause(paused);
}

void UIMovieView::Capture() {
  movie_->Capture(true);
  sui::DisplayHandle* handle = movie_->GetDisplayHandle();
  // A view made with canDraw false reports drawing disabled whatever the handle says, though
  // FrameChanged still follows the handle.
  drawingEnabled_ = canDraw_ && handle->NeedsDrawing();
  frameChanged_ = handle->Changed();
}

void UIMovieView::Send(uint32_t type, uint32_t code, uint32_t mouse, int32_t button, float x, float y, float extra) {
  sui::Event event;
  event.type = type;
  event.code = code;
  event.mouseIndex = mouse;
  event.button = button;
  event.x = x;
  event.y = y;
  event.extra = extra;
  movie_->HandleEvent(event);
}

void UIMovieView::OnChar(uint32_t character) { Send(sui::kEventChar, character, 0, 0, 0, 0, 0); }
void UIMovieView::OnKeyDown(uint32_t key) { Send(sui::kEventKeyDown, key, 0, 0, 0, 0, 0); }
void UIMovieView::OnKeyUp(uint32_t key) { Send(sui::kEventKeyUp, key, 0, 0, 0, 0, 0); }
void UIMovieView::OnMouseMove(uint32_t mouse, float x, float y, float extra) {
  Send(sui::kEventMouseMove, 0, mouse, 0, x, y, extra);
}
void UIMovieView::OnMouseDown(uint32_t mouse, int32_t button, float x, float y, float extra) {
  Send(sui::kEventMouseDown, 0, mouse, button, x, y, extra);
}
void UIMovieView::OnMouseUp(uint32_t mouse, int32_t button, float x, float y, float extra) {
  Send(sui::kEventMouseUp, 0, mouse, button, x, y, extra);
}
void UIMovieView::OnMouseWheel(uint32_t mouse, int32_t delta, float x, float y, float extra) {
  // The wheel delta travels in the event's button field, sign included.
  Send(sui::kEventMouseWheel, 0, mouse, delta, x, y, extra);
}
