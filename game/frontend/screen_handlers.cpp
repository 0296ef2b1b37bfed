/*
 * Keeps one listener registered with at most one movie at a time.
 */
#include "game/frontend/screen_handlers.h"

#include "engine/ui/ui_movie_interface.h"

ScreenHandlers::ScreenHandlers(UIEventOwner* owner, void (*fill)(UIHandlerTable*)) : owner_(owner) {
  if (fill != nullptr) fill(&table_);
}

void ScreenHandlers::Attach(UIMovieInterface* movie) {
  if (movie == movie_) return;
  Detach(movie_);
  if (movie == nullptr) return;
  movie->AttachListener(this);
  movie_ = movie;
}

void ScreenHandlers::Detach(UIMovieInterface* live) {
  // movie_ may point to a movie that is gone, so it is compared with live before it is
  // dereferenced.
  if (movie_ != nullptr && movie_ == live) movie_->DetachListener(this);
  movie_ = nullptr;
}
