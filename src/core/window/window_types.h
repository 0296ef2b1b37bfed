// The window layer's basic vocabulary: opaque handles of windows, cursors
// and icons, the window messages and styles the layer handles, and the
// small point and rectangle records of messages and the cursor.
#pragma once

#include <cstdint>

// Opaque handles of the display's windows, cursors and icons.
struct NativeWindow;
using WindowHandle = NativeWindow*;
struct NativeCursor;
using CursorHandle = NativeCursor*;
struct NativeIcon;
using IconHandle = NativeIcon*;

// Window messages the layer handles (the system's message numbers).
enum : uint32_t {
  kWmSize = 0x0005,
  kWmActivate = 0x0006,
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmShowWindow = 0x0018,
  kWmSetCursor = 0x0020,
  kWmGetMinMaxInfo = 0x0024,
  kWmDisplayChange = 0x007E,
  kWmDwmCompositionChanged = 0x031E,
  kWmDwmNcRenderingChanged = 0x031F,
};
// Message parameters.
enum : uint32_t {
  kSizeRestored = 0,
  kSizeMinimized = 1,
  kSizeMaximized = 2,
  kShowParentClosing = 1,  // WM_SHOWWINDOW status (lParam)
  kShowParentOpening = 3,
  kActivateInactive = 0,  // WM_ACTIVATE state (low word of wParam)
  kActivateActive = 1,
  kHitTestClient = 1,  // WM_SETCURSOR hit test (low word of lParam)
  kHitTestCaption = 2,
};
// Packs two 16-bit values the way size and hit-test parameters carry them.
inline intptr_t PackMessageWords(uint32_t low, uint32_t high) {
  return static_cast<intptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

// Window styles.
enum : uint32_t {
  kStyleChild = 0x40000000u,
  kStylePopup = 0x80000000u,
  kStyleVisible = 0x10000000u,
  kStyleCaption = 0x00C00000u,
  kStyleSysMenu = 0x00080000u,
  kStyleThickFrame = 0x00040000u,
  kStyleMinimizeBox = 0x00020000u,
  kStyleMaximizeBox = 0x00010000u,
};

struct ScreenPoint {
  int32_t x;
  int32_t y;
};
// The record WM_GETMINMAXINFO points at (lParam).
struct MinMaxInfo {
  ScreenPoint reserved;
  ScreenPoint maxSize;
  ScreenPoint maxPosition;
  ScreenPoint minTrackSize;
  ScreenPoint maxTrackSize;
};

// A rectangle in client coordinates.
struct ClientRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
