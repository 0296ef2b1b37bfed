// The headless display: the monitors and display modes come from
// configuration (none means no display), and the display keeps what the
// system would keep (window table, focus and foreground, cursor). Tests and
// the input layer inject messages through it. Any thread; injected messages
// are delivered on the main thread.
#pragma once

#include <cstdint>

#include "src/core/window/window_types.h"

// A monitor in virtual-screen coordinates.
struct MonitorRect {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};
struct DisplayMode {
  uint32_t width;
  uint32_t height;
};
// One monitor of the display configuration. A monitor whose rectangle is
// empty cannot be read: enumeration stops there.
struct MonitorConfig {
  MonitorRect rect;
  bool primary;
  const DisplayMode* modes;  // every listed mode, duplicates included
  uint32_t modeCount;
};
// The display: no monitors means no display.
struct DisplayConfiguration {
  const MonitorConfig* monitors = nullptr;
  uint32_t monitorCount = 0;
};

// The headless display's own state, as the system would keep it: window
// table, focus and foreground, cursor. The inject calls stand for the
// system's input: they update that state as the system would and deliver
// the message through the window procedure on the main thread.
namespace HeadlessDisplay {
// Replaces the configured monitors (read by the next enumeration).
void Configure(const DisplayConfiguration* config);
// Delivers a message (the message filters, then the window procedure) on
// the main thread and waits
// (false when the main thread refused it). Focus and activation messages
// first move the focus or the foreground window.
bool InjectMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool IsWindow(WindowHandle window);
bool IsVisible(WindowHandle window);
bool IsMinimised(WindowHandle window);
// Outer rectangle and client rectangle (screen coordinates).
bool GetWindowRect(WindowHandle window, ClientRect* rect);
bool GetClientRectOnScreen(WindowHandle window, ClientRect* rect);
bool GetWindowTitle(WindowHandle window, char* buffer, uint32_t size);
bool GetWindowClassName(WindowHandle window, char* buffer, uint32_t size);
uint32_t GetWindowStyle(WindowHandle window);
WindowHandle GetFocusWindow();
WindowHandle GetForegroundWindow();
// The cursor's display count (visible while not negative), shape and clip.
int32_t CursorDisplayCount();
CursorHandle CurrentCursor();
ScreenPoint CursorPosition();
bool GetCursorClip(ClientRect* rect);
// Frame added to the client area by a style (left, top, right, bottom).
ClientRect FrameFor(uint32_t style);
}  // namespace HeadlessDisplay
