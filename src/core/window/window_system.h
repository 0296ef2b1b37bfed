// The window layer over a headless display: windows are records in an
// in-process window table, window messages reach the window procedure on
// the main thread, listeners hear of each window's events, and the layer
// keeps the monitors and their display modes.
//
// Windows are created and destroyed on the main thread (callers elsewhere go
// through the main-thread requests and wait); the window procedure runs on
// the main thread. The cursor controllers are in cursor.h, the clipboard in
// clipboard.h, the display itself in headless_display.h.
#pragma once

#include <cstdint>

#include "src/core/containers/listener_set.h"
#include "src/core/window/window_types.h"

struct DisplayConfiguration;
struct MonitorRect;
class CursorController;

// Status codes of window creation and reconfiguration.
enum : int32_t {
  kWindowCreated = 0,
  kWindowSystemRefused = 1,
  kWindowBadMonitor = 2,
  kWindowModeNotListed = 4,
  kWindowAlreadyExists = 32,
};

// x value that lets the system choose.
constexpr int32_t kWindowDefaultPosition = static_cast<int32_t>(0x80000000u);

struct WindowDesc {
  enum Mode : int32_t { kWindowed = 0, kFullscreen = 1, kBorderless = 2 };

  // Defaults; the monitor is the primary one.
  WindowDesc();

  const char* title;
  IconHandle icon;
  IconHandle smallIcon;
  int32_t width;
  int32_t height;
  int32_t mode;
  uint8_t findExisting;
  uint8_t visible;
  int32_t monitor;
  WindowHandle parent;
  uint8_t hasCaption;
  uint8_t resizable;
  int32_t x;
  int32_t y;

  uint32_t Style() const;
  // Centres the outer rectangle on the monitor (nothing without monitors).
  void CentreOnMonitor();
};

class alignas(16) oWindow {
 public:
  // The event sets, in order.
  enum Event : int32_t {
    kResized = 0,
    kOwnerMinimised = 1,
    kOwnerRestored = 2,
    kCloseRequested = 3,
    kFocusLost = 4,
    kFocusGained = 5,
    kActivated = 6,
    kDeactivated = 7,
    kDestroying = 8,
    kDisplayChanged = 9,
    kCompositionChanged = 10,
    kEventCount = 11,
  };

  // Creates the window on the main thread and waits. Null with the status
  // when it was not created (a refused main-thread request gives 1). A
  // visible top-level window becomes the foreground and focus window (its
  // activation and focus messages are delivered before Create returns).
  static oWindow* Create(const WindowDesc& desc, int32_t* status);
  // Destroys the window on the main thread and waits; then sends every
  // set's listeners the detach notification (Notify with the window) and
  // clears the set, set 10 first. The caller frees the record afterwards.
  void Destroy();
  // Changes style, position, size and title; status 0, 1, 2 or 4.
  int32_t Reconfigure(const WindowDesc& desc);

  bool IsActive() const;
  void Minimise();
  // Show commands: hide, and show without activating.
  enum ShowCommand : int32_t { kHide = 0, kShowNoActivate = 8 };
  // Shows or hides the window; focus and foreground stay where they are.
  // False when the window no longer exists or the command is another.
  bool Show(int32_t command);
  // Inside the window rectangle, edges included.
  bool ContainsScreenPoint(int32_t x, int32_t y) const;

  WindowHandle Handle() const { return handle_; }
  const WindowDesc& Desc() const { return desc_; }
  ListenerSet& Listeners(int32_t event) { return sets_[event]; }

 private:
  friend class WindowSystem;
  friend struct WindowSystemDetail;
  oWindow(const WindowDesc& desc, WindowHandle handle) : desc_(desc), handle_(handle) {}

  WindowDesc desc_;
  WindowHandle handle_;
  ListenerSet sets_[kEventCount];
};

// A message hook: sees every message of the window procedure; true when it
// handled the message (the result word is then returned).
using MessageHook = bool (*)(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);

class WindowSystem {
 public:
  // --- The layer (RunLoop thread unless noted) ---
  // Creates the lists and enumerates the configured monitors and their
  // modes (null: no display).
  static void Init(const DisplayConfiguration* config);
  // Destroys every remaining window and frees the layer.
  static void Shutdown();
  static bool IsInitialised();

  static uint32_t MonitorCount();
  static int32_t PrimaryMonitorIndex();
  static bool GetMonitorRect(uint32_t monitor, MonitorRect* rect);
  static bool IsDisplayModeSupported(uint32_t monitor, uint32_t width, uint32_t height);
  // Enumerates the monitor rectangles again.
  static void UpdateMonitors();

  static void AddMessageHook(MessageHook hook);
  // Erases every entry equal to the hook.
  static void RemoveMessageHook(MessageHook hook);
  static uint32_t MessageHookCount();

  // The window-message filters: one global list (kept under its own lock,
  // also while the layer is down). Every message delivered to a window runs
  // the filters in the order they were added, on the main thread, before
  // the window procedure; the first that handles it ends the delivery.
  // Once RemoveMessageFilter has returned, the filter runs no more. Any
  // thread; a null filter is refused.
  static void AddMessageFilter(MessageHook filter);
  // Erases every entry equal to the filter.
  static void RemoveMessageFilter(MessageHook filter);
  static uint32_t MessageFilterCount();
  // The delivery of one message: the filters, then (unless one handled it)
  // the window procedure. The window may be null (a process without
  // windows: the filters still hear the message).
  static intptr_t DeliverMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Whether one of the layer's windows is active (oWindow::IsActive).
  static bool HasActiveWindow();

  static oWindow* FindWindow(WindowHandle handle);
  static WindowHandle GetRootWindow();
  static WindowHandle GetMainWindowHandle();
  static uint32_t WindowCount();

  // The window procedure (main thread).
  static intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // --- The cursor (any thread) ---
  static WindowSystem* Create();
  static void Destroy();
  static WindowSystem* Get();

  // Replaces the window's controller: mode 1 hides the cursor over it, mode
  // 2 shows the custom cursor, mode 0 leaves the system cursor. Returns the
  // new controller (null for mode 0).
  CursorController* SetCursorMode(oWindow* window, int32_t mode, uint32_t flags, CursorHandle custom);
  CursorController* FindController(WindowHandle window);
  bool IsCursorInClientArea();
  // Client coordinates of the window when given, else screen coordinates;
  // false when the window no longer exists.
  bool GetCursorPos(oWindow* window, int32_t* x, int32_t* y);
  void SetCursorPos(oWindow* window, int32_t x, int32_t y);
  // Clips the cursor to the centre of the window's described client size;
  // null releases the clip.
  void ClipCursorToCentre(oWindow* window);
  CursorHandle ArrowCursor() const { return arrow_; }

  // Cursor flag: hide even when the window is not active.
  static constexpr uint32_t kCursorHideWhenInactive = 1;

 private:
  friend struct WindowSystemDetail;
  friend class CursorController;
  WindowSystem();
  ~WindowSystem();
  void RemoveController(CursorController* controller);

  // Members live in the implementation (hash map, set, lock).
  struct CursorState;
  CursorState* state_;
  CursorHandle arrow_;
};
