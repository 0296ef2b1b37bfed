// The cursor: one controller per window that hides the cursor over the
// window's client area or shows a custom one, following focus and
// activation; and the cursor clip. Any thread.
#pragma once

#include <cstdint>

#include "src/core/window/window_system.h"

// Null window releases the clip; null rectangle means the client rectangle.
void ClipCursorToRect(oWindow* window, const ClientRect* rect);

// The per-window cursor controller.
class CursorController {
 public:
  static constexpr int32_t kModeHidden = 1;
  static constexpr int32_t kModeCustom = 2;

  bool IsActive() const { return active_; }
  bool IsOverClient() const { return overClient_; }
  bool IsApplied() const { return applied_; }
  int32_t Mode() const { return mode_; }

 private:
  friend class WindowSystem;
  friend struct WindowSystemDetail;
  class Registration;
  CursorController(WindowSystem* system, oWindow* window, int32_t mode, uint32_t flags, CursorHandle custom);

  bool Wanted() const;
  bool Apply();
  void Evaluate();
  void OnFocus(bool gained);
  void OnDestroying();

  WindowSystem* system_;
  oWindow* window_;
  int32_t mode_;
  uint32_t flags_;
  CursorHandle custom_;
  bool active_ = false;
  bool overClient_ = false;
  Registration* registrations_[3] = {};  // sets 5, 4 and 8
  bool applied_ = false;
};
