// What the window layer's parts share inside src/core/window: the
// headless display's state (window table, focus, cursor), the layer's state
// (windows, hooks, monitors) and the helpers over both. Not for use outside
// the folder.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"
#include "src/core/window/cursor.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"

namespace window_system_detail {

constexpr char kWindowClassName[] = "CorvaneWorksAppWinClass";
constexpr char kDefaultWindowTitle[] = "CorvaneWorksApp";
constexpr int32_t kDefaultClientWidth = 640;
constexpr int32_t kDefaultClientHeight = 480;
// Frame of the headless display's windows: border, caption bar and the
// extra sizing border of resizable windows.
constexpr int32_t kFrameBorder = 3;
constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kSizingBorder = 4;
constexpr int32_t kUnlimitedTrackSize = 0x7FFFFFFF;

// --- The headless display (what the system keeps) ----------------------------

struct NativeWindowRecord {
  uintptr_t id = 0;
  oStringA title;
  oStringA className;
  uint32_t style = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;  // outer rectangle
  WindowHandle parent = nullptr;
  bool minimised = false;
};

struct ConfiguredMonitor {
  MonitorRect rect;
  bool primary;
  oArray<DisplayMode> modes;
};

struct HeadlessState {
  oCriticalSection lock;
  oArray<NativeWindowRecord*> windows;
  uintptr_t nextId = 0x10000;
  WindowHandle focus = nullptr;
  WindowHandle foreground = nullptr;
  oArray<ConfiguredMonitor> monitors;
  bool classRegistered = false;
  IconHandle classIcon = nullptr;
  IconHandle classSmallIcon = nullptr;
  int32_t cursorDisplayCount = 0;
  CursorHandle cursor = nullptr;
  ScreenPoint cursorPosition = {0, 0};
  bool clipped = false;
  ClientRect clip = {0, 0, 0, 0};
};

HeadlessState& Headless();
inline WindowHandle HandleOf(const NativeWindowRecord* record) { return reinterpret_cast<WindowHandle>(record->id); }

// Under the headless lock.
NativeWindowRecord* FindNative(HeadlessState& s, WindowHandle handle);
inline bool RectIsEmpty(const MonitorRect& r) { return r.right <= r.left || r.bottom <= r.top; }

ClientRect ClientOnScreen(const NativeWindowRecord& w);
WindowHandle CreateNativeWindow(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                WindowHandle parent);
void DestroyNativeWindow(WindowHandle handle);
bool FindTopLevelWithTitle(const char* title);
void ShowCursorUntil(int32_t target);
void SetCurrentCursor(CursorHandle cursor);
int32_t ClampToSpan(int32_t value, int32_t low, int32_t high);
void MoveCursor(int32_t x, int32_t y);
void ClipCursorScreen(const ClientRect* rect);
bool ClientOrigin(WindowHandle handle, int32_t* x, int32_t* y);

struct LayerState {
  oCriticalSection lock;
  oArray<oWindow*> windows;
  oHashMap<const NativeWindow*, oWindow*> map;
  oArray<MessageHook> hooks;
  oArray<MonitorRect> monitors;
  uint32_t monitorCount = 0;
  int32_t primary = 0;
  oArray<oArray<DisplayMode>> modes;
};

extern std::atomic<LayerState*> gLayer;
extern std::atomic<WindowSystem*> gCursorSystem;

void EnumerateMonitors(LayerState& layer, bool withModes);
bool MonitorRectOf(uint32_t monitor, MonitorRect* rect);
void RaiseEvent(oWindow* window, int32_t event, uintptr_t second = 0, uintptr_t third = 0);
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t /*wParam*/, intptr_t lParam);

}  // namespace window_system_detail

// Friend of the window and cursor classes: the main-thread bodies.
struct WindowSystemDetail {
  static oWindow* CreateOnMainThread(const WindowDesc& desc, int32_t* status);
  static void DestroyOnMainThread(oWindow* window);
  static bool CursorHook(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static void DetachController(CursorController* controller, bool insideDestroyingEvent);
};

struct WindowSystem::CursorState {
  oCriticalSection lock;
  oHashMap<const NativeWindow*, CursorController*> controllers;
  oHashSet<const NativeWindow*> inClient;
};
