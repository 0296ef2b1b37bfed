// The window layer over a headless display: the monitors and display modes
// come from configuration (none means no display), windows are records in an
// in-process window table, window messages are injected by their sources
// (tests, the input layer) through the window procedure, the cursor keeps
// its state (position, visibility count, shape, clip) and the clipboard is
// an in-process text buffer.
//
// Windows are created and destroyed on the main thread (callers elsewhere go
// through the main-thread requests and wait); the window procedure runs on
// the main thread.
#pragma once

#include <cstdint>

#include "src/core/containers/listener_set.h"

class oStringW;
class oWindow;
class CursorController;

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
  // when it was not created (a refused main-thread request gives 1).
  static oWindow* Create(const WindowDesc& desc, int32_t* status);
  // Destroys the window on the main thread and waits; then sends every
  // set's listeners the detach notification (Notify with the window) and
  // clears the set, set 10 first. The caller frees the record afterwards.
  void Destroy();
  // Changes style, position, size and title; status 0, 1, 2 or 4.
  int32_t Reconfigure(const WindowDesc& desc);

  bool IsActive() const;
  void Minimise();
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

// A rectangle in client coordinates.
struct ClientRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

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

// The text clipboard (an in-process buffer).
class Clipboard {
 public:
  static bool HasText();
  static bool GetText(oStringW* text);
  static bool SetText(const oStringW& text);
};

// The headless display's own state, as the system would keep it: window
// table, focus and foreground, cursor. The inject calls stand for the
// system's input: they update that state as the system would and deliver
// the message through the window procedure on the main thread.
namespace HeadlessDisplay {
// Replaces the configured monitors (read by the next enumeration).
void Configure(const DisplayConfiguration* config);
// Delivers a message to the window procedure on the main thread and waits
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
