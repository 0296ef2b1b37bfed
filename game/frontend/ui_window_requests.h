// The window system's pointer requests as the UI sends them: kind 1 takes
// the pointer away from a window, kind 2 brings it up with a setting (the
// cursor to show). Without a request sink they go to the window system's
// cursor modes.
//
// Threads: the game thread.
#pragma once

#include <cstdint>

class oWindow;

// What the native presentation is shown with.
class IUiWindowProvider {
 public:
  virtual oWindow* ProviderWindow() const = 0;
  virtual uintptr_t ProviderSetting() const = 0;

 protected:
  ~IUiWindowProvider() = default;
};

// The window system's requests (kind, 0, setting) for a window.
class IUiWindowRequests {
 public:
  static constexpr int32_t kTakeAway = 1;
  static constexpr int32_t kBringUp = 2;
  virtual void Request(oWindow* window, int32_t kind, uint32_t flags, uintptr_t setting) = 0;

 protected:
  ~IUiWindowRequests() = default;
};

// Sends one request (nothing for a null window).
void SendWindowRequest(IUiWindowRequests* requests, oWindow* window, int32_t kind, uintptr_t setting);
