// PopupListDialog: a list dialog a screen or activity opens of its own
// accord, in a binding of its own beside its own movie (if any): the
// binding, the proxy while the dialog is open and the handler sub-object
// that hands the movie's "ItemSelected" to the owner's item-selected
// events.
//
// Show opens the movie the first time (the handlers join it) and sends
// "SetData" {"title", "dialog", "defaultItem" 0, "showWaitAnim", "items"
// [{"label", "id" (its index), "selectable" true}], "embiggen"} and "Show";
// a dialog already open only takes the new data. A movie that lacks one of
// the dialog's methods is closed again and nothing is shown. Close lets
// the handlers go and closes an open movie.
//
// Game thread.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/screen_handlers.h"
#include "game/frontend/ui_screen_activity.h"

class IUserInterface;
class UIMovieProxy;

class PopupListDialog final {
 public:
  PopupListDialog(IUserInterface* ui, const char* movie, IUIItemSelectedEvents* events);
  ~PopupListDialog();
  PopupListDialog(const PopupListDialog&) = delete;
  PopupListDialog& operator=(const PopupListDialog&) = delete;

  // False when there is no dialog to show it in (see above).
  bool Show(const char* title, const char* dialog, std::initializer_list<const char*> buttons, bool showWaitAnim,
            bool embiggen);
  // "SetCountdownTime" (whole seconds, below 0 for none) while open.
  void SetCountdownTime(int32_t seconds);
  void Close();

  bool IsOpen() const { return proxy_ != nullptr; }
  ScreenMovieBinding& Binding() { return binding_; }
  const ScreenMovieBinding& Binding() const { return binding_; }

 private:
  ScreenMovieBinding binding_;
  UIMovieProxy* proxy_ = nullptr;
  ScreenHandlers handlers_;
};
