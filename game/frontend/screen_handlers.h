// ScreenHandlers: a screen's handler sub-object, the listener it registers
// with its movie while the movie is open. Its table holds the screen's
// registration set; the handlers receive the screen (as the event owner
// the set's interfaces are found on). Attach joins the movie's listeners
// once; Detach leaves them when the movie it is handed is the one attached
// to, and otherwise only forgets it (the UI went first and took its
// movies). The screen detaches before the sub-object goes.
//
// Game thread.
#pragma once

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"

class UIMovieInterface;

class ScreenHandlers final : public UIInterfaceListener {
 public:
  // `fill` adds the screen's registration set to the table.
  ScreenHandlers(UIEventOwner* owner, void (*fill)(UIHandlerTable*));
  ~ScreenHandlers() override = default;
  ScreenHandlers(const ScreenHandlers&) = delete;
  ScreenHandlers& operator=(const ScreenHandlers&) = delete;

  const UIHandlerTable* Handlers() const override { return &table_; }
  void* HandlerOwner() override { return owner_; }

  void Attach(UIMovieInterface* movie);
  // `live`: the screen's movie as its binding holds it now (null once the
  // binding let go).
  void Detach(UIMovieInterface* live);
  UIMovieInterface* AttachedTo() const { return movie_; }

 private:
  UIEventOwner* owner_;
  UIHandlerTable table_;
  UIMovieInterface* movie_ = nullptr;
};
