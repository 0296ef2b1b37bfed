// ScreenProxy: the typed proxy of a screen's movie whose calls are the
// base's own (Invoke, Show, SetCountdownTime, ...): the class is made by
// the method list the movie must have, so every screen on the same kind of
// movie shares one proxy class and one type id. `kMethods` is a
// null-terminated list with linkage (UIMethodLists or a list at namespace
// scope).
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_ref.h"

template <const char* const* kMethods>
class ScreenProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return kMethods; }
};

// The list dialog movies ("DialogBox", "StationDialogBox").
using ListDialogProxy = ScreenProxy<UIMethodLists::kListDialog>;
// The options screen movie.
using OptionsProxy = ScreenProxy<UIMethodLists::kOptions>;
