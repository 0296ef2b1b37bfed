// UiWindowComponent: shows a pointer either natively over a window
// (presentation 0) or as a UI movie (presentation 1), as its desired flag
// says (set: native). When the flag and the presentation disagree, the
// update leaves the current presentation (native: the window system takes
// it away from the component's window, request kind 1; movie: the binding
// closes), enters the other (native: kind 2 for the provider's window with
// the provider's setting; movie: the binding opens) and marks the change.
// The update never moves the component to its other update list.
//
// Threads: the game thread (the component's update system).
#pragma once

#include <cstdint>

#include "game/frontend/ui_window_requests.h"

class UIInterfaceRef;

class UiWindowComponent {
 public:
  static constexpr int32_t kNative = 0;
  static constexpr int32_t kMovie = 1;

  // Requests null: the window system's own (the cursor modes of its
  // windows).
  UiWindowComponent(oWindow* window, IUiWindowProvider* provider, UIInterfaceRef* binding,
                    IUiWindowRequests* requests = nullptr);

  void SetDesired(bool native) { desired_ = native; }
  // Always false.
  bool UpdatePresentation();

  int32_t Presentation() const { return presentation_; }
  bool Changed() const { return changed_; }

 private:
  oWindow* window_;
  IUiWindowProvider* provider_;
  UIInterfaceRef* binding_;
  IUiWindowRequests* requests_;
  int32_t presentation_ = kNative;
  bool desired_ = true;
  bool changed_ = false;
};
