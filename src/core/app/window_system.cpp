#include "src/core/app/window_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/app/platform_main.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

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

HeadlessState& Headless() {
  // Never destroyed: windows may be looked up during process exit.
  alignas(HeadlessState) static unsigned char storage[sizeof(HeadlessState)];
  static HeadlessState* state = new (storage) HeadlessState();
  return *state;
}

WindowHandle HandleOf(const NativeWindowRecord* record) { return reinterpret_cast<WindowHandle>(record->id); }

// Under the headless lock.
NativeWindowRecord* FindNative(HeadlessState& s, WindowHandle handle) {
  if (handle == nullptr) return nullptr;
  const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
  for (NativeWindowRecord* record : s.windows) {
    if (record->id == id) return record;
  }
  return nullptr;
}

bool RectIsEmpty(const MonitorRect& r) { return r.right <= r.left || r.bottom <= r.top; }

ClientRect ClientOnScreen(const NativeWindowRecord& w) {
  const ClientRect f = HeadlessDisplay::FrameFor(w.style);
  return {w.x + f.left, w.y + f.top, w.x + w.width - f.right, w.y + w.height - f.bottom};
}

WindowHandle CreateNativeWindow(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width,
                                int32_t height, WindowHandle parent) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  if (parent != nullptr && FindNative(s, parent) == nullptr) {
    // The system refuses a parent that is not a window.
    s.lock.Unlock();
    return nullptr;
  }
  NativeWindowRecord* record = new NativeWindowRecord();
  record->id = s.nextId++;
  record->title = title;
  record->className = kWindowClassName;
  record->style = style;
  record->x = x;
  record->y = y;
  record->width = width;
  record->height = height;
  record->parent = parent;
  s.windows.Append(record);
  const WindowHandle handle = HandleOf(record);
  s.lock.Unlock();
  return handle;
}

void DestroyNativeWindow(WindowHandle handle) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  NativeWindowRecord* record = FindNative(s, handle);
  if (record != nullptr) {
    s.windows.Remove(record);
    delete record;
    if (s.focus == handle) s.focus = nullptr;
    if (s.foreground == handle) s.foreground = nullptr;
  }
  s.lock.Unlock();
}

bool FindTopLevelWithTitle(const char* title) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  bool found = false;
  for (NativeWindowRecord* record : s.windows) {
    if (record->parent == nullptr && std::strcmp(record->className.Text(), kWindowClassName) == 0 &&
        std::strcmp(record->title.Text(), title != nullptr ? title : "") == 0) {
      found = true;
      break;
    }
  }
  s.lock.Unlock();
  return found;
}

// Brings the display count to exactly target, one step at a time.
void ShowCursorUntil(int32_t target) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  while (s.cursorDisplayCount < target) ++s.cursorDisplayCount;
  while (s.cursorDisplayCount > target) --s.cursorDisplayCount;
  s.lock.Unlock();
}

void SetCurrentCursor(CursorHandle cursor) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  s.cursor = cursor;
  s.lock.Unlock();
}

int32_t ClampToSpan(int32_t value, int32_t low, int32_t high) {
  const int32_t last = high > low ? high - 1 : low;
  return value < low ? low : (value > last ? last : value);
}

void MoveCursor(int32_t x, int32_t y) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  if (s.clipped) {
    x = ClampToSpan(x, s.clip.left, s.clip.right);
    y = ClampToSpan(y, s.clip.top, s.clip.bottom);
  }
  s.cursorPosition = {x, y};
  s.lock.Unlock();
}

void ClipCursorScreen(const ClientRect* rect) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  s.clipped = rect != nullptr;
  if (rect != nullptr) {
    s.clip = *rect;
    // The cursor moves into the clip at once.
    s.cursorPosition = {ClampToSpan(s.cursorPosition.x, rect->left, rect->right),
                        ClampToSpan(s.cursorPosition.y, rect->top, rect->bottom)};
  }
  s.lock.Unlock();
}

bool ClientOrigin(WindowHandle handle, int32_t* x, int32_t* y) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  NativeWindowRecord* record = FindNative(s, handle);
  if (record != nullptr) {
    const ClientRect client = ClientOnScreen(*record);
    *x = client.left;
    *y = client.top;
  }
  s.lock.Unlock();
  return record != nullptr;
}

// --- The layer ------------------------------------------------------------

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

std::atomic<LayerState*> gLayer{nullptr};
std::atomic<WindowSystem*> gCursorSystem{nullptr};

// Enumerates the configured monitors into the layer (under its lock); with
// withModes the monitors' mode lists are read as well.
void EnumerateMonitors(LayerState& layer, bool withModes) {
  HeadlessState& s = Headless();
  s.lock.Lock();
  for (const ConfiguredMonitor& monitor : s.monitors) {
    if (RectIsEmpty(monitor.rect)) break;  // its information cannot be read
    if (monitor.primary) layer.primary = static_cast<int32_t>(layer.monitorCount);
    layer.monitors.Append(monitor.rect);
    if (withModes) {
      oArray<DisplayMode> modes;
      if (!modes.CopyBytes(monitor.modes.Data(), monitor.modes.Count()) || layer.modes.Append(std::move(modes)) == nullptr) {
        std::fprintf(stderr, "WindowSystem: out of memory for the display mode list of monitor %u\n",
                     layer.monitorCount);
        std::fflush(stderr);
        std::abort();
      }
    }
    ++layer.monitorCount;
  }
  s.lock.Unlock();
}

bool MonitorRectOf(uint32_t monitor, MonitorRect* rect) {
  LayerState* layer = gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return false;
  layer->lock.Lock();
  const bool ok = monitor < layer->monitorCount && monitor < layer->monitors.Count();
  if (ok) *rect = layer->monitors[monitor];
  layer->lock.Unlock();
  return ok;
}

void RaiseEvent(oWindow* window, int32_t event, uintptr_t second = 0, uintptr_t third = 0) {
  ListenerSet::Arguments arguments = {{reinterpret_cast<uintptr_t>(window), second, third}};
  window->Listeners(event).NotifyWith(arguments);
}

// The system's default handling of the messages the layer passes on.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t /*wParam*/, intptr_t lParam) {
  switch (message) {
    case kWmClose:
      DestroyNativeWindow(window);
      return 0;
    case kWmSetCursor:
      if ((static_cast<uintptr_t>(lParam) & 0xFFFFu) == kHitTestClient) {
        WindowSystem* system = gCursorSystem.load(std::memory_order_acquire);
        // The class cursor is the arrow.
        SetCurrentCursor(system != nullptr ? system->ArrowCursor() : nullptr);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace window_system_detail


// Friend of the window and cursor classes: the main-thread bodies.
struct WindowSystemDetail {
  static oWindow* CreateOnMainThread(const WindowDesc& desc, int32_t* status);
  static void DestroyOnMainThread(oWindow* window);
  static bool CursorHook(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam);
  static void DetachController(CursorController* controller, bool insideDestroyingEvent);
};

// --- WindowDesc -------------------------------------------------------------------

WindowDesc::WindowDesc()
    : title(window_system_detail::kDefaultWindowTitle),
      icon(nullptr),
      smallIcon(nullptr),
      width(window_system_detail::kDefaultClientWidth),
      height(window_system_detail::kDefaultClientHeight),
      mode(kWindowed),
      findExisting(0),
      visible(1),
      monitor(WindowSystem::PrimaryMonitorIndex()),
      parent(nullptr),
      hasCaption(1),
      resizable(0),
      x(0),
      y(0) {}

uint32_t WindowDesc::Style() const {
  uint32_t style = 0;
  if (parent != nullptr) {
    style = kStyleChild;
  } else if (mode == kWindowed) {
    if (hasCaption != 0) {
      style = kStyleCaption | kStyleSysMenu;
      if (resizable != 0) style |= kStyleThickFrame | kStyleMinimizeBox | kStyleMaximizeBox;
    }
  } else if (mode == kBorderless) {
    style = kStylePopup | kStyleMinimizeBox;
  }
  if (visible != 0) style |= kStyleVisible;
  return style;
}

void WindowDesc::CentreOnMonitor() {
  MonitorRect rect;
  if (monitor < 0 || !window_system_detail::MonitorRectOf(static_cast<uint32_t>(monitor), &rect)) return;
  const ClientRect frame = HeadlessDisplay::FrameFor(Style());
  const int32_t outerWidth = width + frame.left + frame.right;
  const int32_t outerHeight = height + frame.top + frame.bottom;
  x = (rect.right - rect.left) / 2 - outerWidth / 2;
  y = (rect.bottom - rect.top) / 2 - outerHeight / 2;
}

// --- oWindow ------------------------------------------------------------------------

oWindow* WindowSystemDetail::CreateOnMainThread(const WindowDesc& desc, int32_t* status) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  MonitorRect monitor;
  if (desc.monitor < 0 || !window_system_detail::MonitorRectOf(static_cast<uint32_t>(desc.monitor), &monitor)) {
    *status = kWindowBadMonitor;
    return nullptr;
  }
  if (desc.mode == WindowDesc::kFullscreen &&
      !WindowSystem::IsDisplayModeSupported(static_cast<uint32_t>(desc.monitor), static_cast<uint32_t>(desc.width),
                                            static_cast<uint32_t>(desc.height))) {
    *status = kWindowModeNotListed;
    return nullptr;
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  if (!s.classRegistered) {
    s.classRegistered = true;
    s.classIcon = desc.icon;
    s.classSmallIcon = desc.smallIcon;
  }
  s.lock.Unlock();
  if (desc.findExisting != 0 && window_system_detail::FindTopLevelWithTitle(desc.title)) {
    *status = kWindowAlreadyExists;
    return nullptr;
  }
  const uint32_t style = desc.Style();
  const ClientRect frame = HeadlessDisplay::FrameFor(style);
  int32_t width = desc.width + frame.left + frame.right;
  int32_t height = desc.height + frame.top + frame.bottom;
  int32_t x, y;
  if (desc.x == kWindowDefaultPosition) {
    // The system places the window horizontally (at the primary monitor's
    // left edge); y is taken as given.
    MonitorRect primary;
    x = window_system_detail::MonitorRectOf(static_cast<uint32_t>(WindowSystem::PrimaryMonitorIndex()), &primary) ? primary.left : 0;
    y = desc.y;
  } else {
    x = monitor.left + desc.x;
    y = monitor.top + desc.y;
  }
  if (desc.mode == WindowDesc::kBorderless) {
    x = monitor.left;
    y = monitor.top;
    width = monitor.right - monitor.left;
    height = monitor.bottom - monitor.top;
  }
  const WindowHandle handle = window_system_detail::CreateNativeWindow(desc.title, style, x, y, width, height, desc.parent);
  if (handle == nullptr || layer == nullptr) {
    if (handle != nullptr) window_system_detail::DestroyNativeWindow(handle);
    *status = kWindowSystemRefused;
    return nullptr;
  }
  oWindow* window = new oWindow(desc, handle);
  layer->lock.Lock();
  layer->windows.Append(window);
  layer->map.Insert(handle, window);
  layer->lock.Unlock();
  *status = kWindowCreated;
  return window;
}

oWindow* oWindow::Create(const WindowDesc& desc, int32_t* status) {
  int32_t localStatus = kWindowSystemRefused;
  int32_t* statusWord = &localStatus;
  const WindowDesc copy = desc;
  MainThreadResult<oWindow*> result = RunOnMainThreadAndWait(
      [copy, statusWord]() { return WindowSystemDetail::CreateOnMainThread(copy, statusWord); });
  if (!result.hasValue) localStatus = kWindowSystemRefused;
  if (status != nullptr) *status = localStatus;
  return result.hasValue ? result.value : nullptr;
}

void WindowSystemDetail::DestroyOnMainThread(oWindow* window) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  bool listed = false;
  if (layer != nullptr) {
    layer->lock.Lock();
    listed = layer->map.Erase(window->handle_) != 0;
    listed = layer->windows.Remove(window) != 0 || listed;
    layer->lock.Unlock();
  }
  if (!listed) return;  // already destroyed
  window_system_detail::RaiseEvent(window, oWindow::kDestroying);
  window_system_detail::DestroyNativeWindow(window->handle_);
}

void oWindow::Destroy() {
  oWindow* self = this;
  auto call = MakeMainThreadCall([self]() { WindowSystemDetail::DestroyOnMainThread(self); });
  if (!RunOnMainThreadSync(call)) {
    // Nobody runs the main thread's window code any more: destroy here so
    // that no listener outlives the window.
    WindowSystemDetail::DestroyOnMainThread(self);
  }
  for (int32_t i = kEventCount - 1; i >= 0; --i) {
    sets_[i].Notify(reinterpret_cast<uintptr_t>(this));
    sets_[i].~ListenerSet();
    new (&sets_[i]) ListenerSet();
  }
}

int32_t oWindow::Reconfigure(const WindowDesc& desc) {
  MonitorRect monitor;
  if (desc.monitor < 0 || !window_system_detail::MonitorRectOf(static_cast<uint32_t>(desc.monitor), &monitor)) return kWindowBadMonitor;
  if (desc.mode == WindowDesc::kFullscreen &&
      !WindowSystem::IsDisplayModeSupported(static_cast<uint32_t>(desc.monitor), static_cast<uint32_t>(desc.width),
                                            static_cast<uint32_t>(desc.height))) {
    return kWindowModeNotListed;
  }
  WindowDesc applied = desc;
  const uint32_t style = desc.Style();
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  if (record == nullptr) {
    s.lock.Unlock();
    return kWindowSystemRefused;
  }
  record->style = style;
  if (desc.mode == WindowDesc::kWindowed) {
    const ClientRect frame = HeadlessDisplay::FrameFor(style);
    record->width = desc.width + frame.left + frame.right;
    record->height = desc.height + frame.top + frame.bottom;
    record->x = monitor.left + desc.x;
    record->y = monitor.top + desc.y;
  } else {
    record->x = monitor.left;
    record->y = monitor.top;
    record->width = monitor.right - monitor.left;
    record->height = monitor.bottom - monitor.top;
    if (desc.mode == WindowDesc::kBorderless) {
      applied.width = record->width;
      applied.height = record->height;
      applied.x = 0;
      applied.y = 0;
    }
  }
  if (desc.visible != 0) {
    record->style |= kStyleVisible;
  } else if (desc.mode != WindowDesc::kWindowed) {
    record->style &= ~kStyleVisible;
  }
  record->title = desc.title;
  s.lock.Unlock();
  desc_ = applied;
  return kWindowCreated;
}

bool oWindow::IsActive() const {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const bool active = s.foreground == handle_ || s.focus == handle_;
  s.lock.Unlock();
  return active;
}

void oWindow::Minimise() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  if (record != nullptr) record->minimised = true;
  s.lock.Unlock();
}

bool oWindow::ContainsScreenPoint(int32_t x, int32_t y) const {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  const bool inside = record != nullptr && x >= record->x && x <= record->x + record->width && y >= record->y &&
                      y <= record->y + record->height;
  s.lock.Unlock();
  return inside;
}

// --- WindowSystem: the layer ---------------------------------------------------------

void WindowSystem::Init(const DisplayConfiguration* config) {
  if (window_system_detail::gLayer.load(std::memory_order_acquire) != nullptr) return;
  HeadlessDisplay::Configure(config);
  window_system_detail::LayerState* layer = new window_system_detail::LayerState();
  layer->lock.Lock();
  window_system_detail::EnumerateMonitors(*layer, true);
  layer->lock.Unlock();
  window_system_detail::gLayer.store(layer, std::memory_order_release);
}

void WindowSystem::Shutdown() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return;
  for (;;) {
    layer->lock.Lock();
    oWindow* window = layer->windows.IsEmpty() ? nullptr : layer->windows.Back();
    layer->lock.Unlock();
    if (window == nullptr) break;
    window->Destroy();
    delete window;
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  s.classRegistered = false;
  s.classIcon = s.classSmallIcon = nullptr;
  s.lock.Unlock();
  window_system_detail::gLayer.store(nullptr, std::memory_order_release);
  delete layer;
}

bool WindowSystem::IsInitialised() { return window_system_detail::gLayer.load(std::memory_order_acquire) != nullptr; }

uint32_t WindowSystem::MonitorCount() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  layer->lock.Lock();
  const uint32_t count = layer->monitorCount;
  layer->lock.Unlock();
  return count;
}

int32_t WindowSystem::PrimaryMonitorIndex() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  layer->lock.Lock();
  const int32_t primary = layer->primary;
  layer->lock.Unlock();
  return primary;
}

bool WindowSystem::GetMonitorRect(uint32_t monitor, MonitorRect* rect) { return window_system_detail::MonitorRectOf(monitor, rect); }

bool WindowSystem::IsDisplayModeSupported(uint32_t monitor, uint32_t width, uint32_t height) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return false;
  bool found = false;
  layer->lock.Lock();
  if (monitor < layer->modes.Count()) {
    for (const DisplayMode& mode : layer->modes[monitor]) {
      if (mode.width == width && mode.height == height) {
        found = true;
        break;
      }
    }
  }
  layer->lock.Unlock();
  return found;
}

void WindowSystem::UpdateMonitors() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return;
  layer->lock.Lock();
  layer->monitors.Clear();
  // The list is enumerated afresh: its count restarts with it, so that no
  // index beyond the new list (or beyond the mode lists) looks valid.
  layer->monitorCount = 0;
  window_system_detail::EnumerateMonitors(*layer, false);
  layer->lock.Unlock();
}

void WindowSystem::AddMessageHook(MessageHook hook) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr || hook == nullptr) return;
  layer->lock.Lock();
  layer->hooks.Append(hook);
  layer->lock.Unlock();
}

void WindowSystem::RemoveMessageHook(MessageHook hook) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return;
  layer->lock.Lock();
  layer->hooks.Remove(hook);
  layer->lock.Unlock();
}

uint32_t WindowSystem::MessageHookCount() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  layer->lock.Lock();
  const uint32_t count = layer->hooks.Count();
  layer->lock.Unlock();
  return count;
}

oWindow* WindowSystem::FindWindow(WindowHandle handle) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return nullptr;
  layer->lock.Lock();
  auto* node = layer->map.Find(handle);
  oWindow* window = node != nullptr ? node->value : nullptr;
  layer->lock.Unlock();
  return window;
}

WindowHandle WindowSystem::GetMainWindowHandle() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return nullptr;
  layer->lock.Lock();
  const WindowHandle handle = layer->windows.IsEmpty() ? nullptr : layer->windows[0]->Handle();
  layer->lock.Unlock();
  return handle;
}

WindowHandle WindowSystem::GetRootWindow() {
  WindowHandle window = GetMainWindowHandle();
  if (window == nullptr) return nullptr;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  for (window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window); record != nullptr && record->parent != nullptr;
       record = window_system_detail::FindNative(s, record->parent)) {
    window = record->parent;
  }
  s.lock.Unlock();
  return window;
}

uint32_t WindowSystem::WindowCount() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  layer->lock.Lock();
  const uint32_t count = layer->windows.Count();
  layer->lock.Unlock();
  return count;
}

intptr_t WindowSystem::WindowProc(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  oWindow* window = FindWindow(handle);
  if (window != nullptr) {
    switch (message) {
      case kWmSize:
        if (wParam == kSizeRestored || wParam == kSizeMaximized) {
          const uintptr_t bits = static_cast<uintptr_t>(lParam);
          window_system_detail::RaiseEvent(window, oWindow::kResized, bits & 0xFFFFu, (bits >> 16) & 0xFFFFu);
        }
        break;
      case kWmShowWindow:
        if (static_cast<uintptr_t>(lParam) == kShowParentClosing) window_system_detail::RaiseEvent(window, oWindow::kOwnerMinimised);
        if (static_cast<uintptr_t>(lParam) == kShowParentOpening) window_system_detail::RaiseEvent(window, oWindow::kOwnerRestored);
        break;
      case kWmClose:
      case kWmQuit: {
        uint8_t cancel = 0;
        window_system_detail::RaiseEvent(window, oWindow::kCloseRequested, reinterpret_cast<uintptr_t>(&cancel));
        if (cancel != 0) return 0;
        break;
      }
      case kWmKillFocus:
        window_system_detail::RaiseEvent(window, oWindow::kFocusLost);
        break;
      case kWmSetFocus:
        window_system_detail::RaiseEvent(window, oWindow::kFocusGained);
        break;
      case kWmActivate:
        window_system_detail::RaiseEvent(window, (wParam & 0xFFFFu) == kActivateInactive ? oWindow::kDeactivated : oWindow::kActivated);
        break;
      case kWmDisplayChange:
        UpdateMonitors();
        window_system_detail::RaiseEvent(window, oWindow::kDisplayChanged);
        break;
      case kWmDwmCompositionChanged:
      case kWmDwmNcRenderingChanged:
        window_system_detail::RaiseEvent(window, oWindow::kCompositionChanged);
        break;
      default:
        break;
    }
  }
  if (message == kWmGetMinMaxInfo && lParam != 0) {
    // Windows may be larger than the screen.
    MinMaxInfo* info = reinterpret_cast<MinMaxInfo*>(lParam);
    info->maxTrackSize = {window_system_detail::kUnlimitedTrackSize, window_system_detail::kUnlimitedTrackSize};
  }

  intptr_t result = 0;
  bool handled = false;
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer != nullptr) {
    layer->lock.Lock();
    // Every hook runs, in list order, even after one has handled the message.
    for (uint32_t i = 0; i < layer->hooks.Count(); ++i) {
      if (layer->hooks[i](&result, handle, message, wParam, lParam)) handled = true;
    }
    layer->lock.Unlock();
  }
  if (handled) return result;
  return window_system_detail::DefaultWindowProc(handle, message, wParam, lParam);
}

// --- The cursor ------------------------------------------------------------------------

struct WindowSystem::CursorState {
  oCriticalSection lock;
  oHashMap<const NativeWindow*, CursorController*> controllers;
  oHashSet<const NativeWindow*> inClient;
};

// One of the controller's listener registrations in a window's event set.
// The set owns it; the controller is cleared when the controller goes first.
class CursorController::Registration final : public ListenerSet::Listener {
 public:
  Registration(CursorController* controller, int32_t event) : controller_(controller), event_(event) {}
  void Notify(uintptr_t /*window*/) override {
    // Detached because the window is being destroyed: the controller goes
    // with it if the destroying event did not already take it.
    CursorController* controller = controller_.load(std::memory_order_acquire);
    if (controller != nullptr && event_ == oWindow::kDestroying) controller->OnDestroying();
  }
  void NotifyWith(const ListenerSet::Arguments& /*arguments*/) override {
    CursorController* controller = controller_.load(std::memory_order_acquire);
    if (controller == nullptr) return;
    if (event_ == oWindow::kFocusGained) controller->OnFocus(true);
    if (event_ == oWindow::kFocusLost) controller->OnFocus(false);
    if (event_ == oWindow::kDestroying) controller->OnDestroying();
  }
  void Forget() { controller_.store(nullptr, std::memory_order_release); }
  int32_t Event() const { return event_; }

 private:
  std::atomic<CursorController*> controller_;
  int32_t event_;
};

namespace window_system_detail {
constexpr int32_t kControllerEvents[3] = {oWindow::kFocusGained, oWindow::kFocusLost, oWindow::kDestroying};
}  // namespace window_system_detail

CursorController::CursorController(WindowSystem* system, oWindow* window, int32_t mode, uint32_t flags,
                                   CursorHandle custom)
    : system_(system), window_(window), mode_(mode), flags_(flags), custom_(custom) {}

bool CursorController::Wanted() const {
  return overClient_ && ((flags_ & WindowSystem::kCursorHideWhenInactive) != 0 || active_);
}

bool CursorController::Apply() {
  if (!Wanted()) {
    window_system_detail::ShowCursorUntil(0);
    return false;
  }
  if (mode_ == kModeHidden) {
    window_system_detail::ShowCursorUntil(-1);
  } else {
    window_system_detail::ShowCursorUntil(0);
    if (mode_ == kModeCustom) window_system_detail::SetCurrentCursor(custom_);
  }
  return true;
}

void CursorController::Evaluate() {
  const bool wanted = Wanted();
  if (wanted != applied_) applied_ = Apply();
}

void CursorController::OnFocus(bool gained) {
  system_->state_->lock.Lock();
  active_ = gained;
  Evaluate();
  system_->state_->lock.Unlock();
}

void CursorController::OnDestroying() {
  // Whoever takes the controller out of the map frees it.
  WindowSystem::CursorState* state = system_->state_;
  state->lock.Lock();
  auto* node = state->controllers.Find(window_->Handle());
  const bool owner = node != nullptr && node->value == this;
  if (owner) state->controllers.Erase(window_->Handle());
  state->lock.Unlock();
  if (!owner) return;
  WindowSystemDetail::DetachController(this, true);
  delete this;
}

void WindowSystemDetail::DetachController(CursorController* controller, bool insideDestroyingEvent) {
  for (int32_t i = 0; i < 3; ++i) {
    CursorController::Registration* registration = controller->registrations_[i];
    if (registration == nullptr) continue;
    controller->registrations_[i] = nullptr;
    if (insideDestroyingEvent && registration->Event() == oWindow::kDestroying) {
      // Its set is being notified: the set frees it with the window's sets.
      registration->Forget();
      continue;
    }
    if (controller->window_->Listeners(registration->Event()).Remove(registration)) {
      delete registration;
    } else {
      registration->Forget();
    }
  }
}

bool WindowSystemDetail::CursorHook(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t /*wParam*/,
                                    intptr_t lParam) {
  if (message != kWmSetCursor) return false;
  WindowSystem* system = window_system_detail::gCursorSystem.load(std::memory_order_acquire);
  if (system == nullptr) return false;
  WindowSystem::CursorState* state = system->state_;
  const bool client = (static_cast<uintptr_t>(lParam) & 0xFFFFu) == kHitTestClient;
  bool applied = false;
  state->lock.Lock();
  if (client) {
    state->inClient.FindOrInsert(window);
  } else {
    state->inClient.Erase(window);
  }
  auto* node = state->controllers.Find(window);
  if (node != nullptr) {
    CursorController* controller = node->value;
    controller->overClient_ = client;
    controller->Evaluate();
    applied = controller->applied_;
  }
  state->lock.Unlock();
  if (client && applied) {
    // The controller's cursor is in force: the class cursor is not set.
    *result = 0;
    return true;
  }
  return false;
}

WindowSystem::WindowSystem() : state_(new CursorState()), arrow_(reinterpret_cast<CursorHandle>(uintptr_t{0x7F00})) {}

WindowSystem::~WindowSystem() { delete state_; }

WindowSystem* WindowSystem::Create() {
  WindowSystem* existing = window_system_detail::gCursorSystem.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;
  WindowSystem* system = new WindowSystem();
  window_system_detail::gCursorSystem.store(system, std::memory_order_release);
  AddMessageHook(&WindowSystemDetail::CursorHook);
  return system;
}

void WindowSystem::Destroy() {
  WindowSystem* system = window_system_detail::gCursorSystem.load(std::memory_order_acquire);
  if (system == nullptr) return;
  // After the removal no hook call is in progress: hooks run under the
  // window-system lock.
  RemoveMessageHook(&WindowSystemDetail::CursorHook);
  for (;;) {
    system->state_->lock.Lock();
    auto* node = system->state_->controllers.First();
    CursorController* controller = node != nullptr ? node->value : nullptr;
    if (controller != nullptr) {
      const NativeWindow* key = node->key;
      system->state_->controllers.Erase(key);
    }
    system->state_->lock.Unlock();
    if (controller == nullptr) break;
    WindowSystemDetail::DetachController(controller, false);
    delete controller;
  }
  window_system_detail::gCursorSystem.store(nullptr, std::memory_order_release);
  delete system;
}

WindowSystem* WindowSystem::Get() { return window_system_detail::gCursorSystem.load(std::memory_order_acquire); }

void WindowSystem::RemoveController(CursorController* controller) {
  WindowSystemDetail::DetachController(controller, false);
  delete controller;
}

CursorController* WindowSystem::SetCursorMode(oWindow* window, int32_t mode, uint32_t flags, CursorHandle custom) {
  if (window == nullptr) return nullptr;
  const WindowHandle handle = window->Handle();
  // Read before the cursor lock: the window-system lock is never taken
  // inside it.
  bool over = false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const ScreenPoint at = s.cursorPosition;
  s.lock.Unlock();
  oWindow* mainWindow = FindWindow(GetMainWindowHandle());
  if (mainWindow != nullptr && mainWindow->ContainsScreenPoint(at.x, at.y)) over = true;
  if (!over && window->Desc().parent != nullptr) {
    ClientRect parentRect;
    if (HeadlessDisplay::GetWindowRect(window->Desc().parent, &parentRect)) {
      over = at.x >= parentRect.left && at.x <= parentRect.right && at.y >= parentRect.top && at.y <= parentRect.bottom;
    }
  }
  const bool active = window->IsActive();

  CursorController* created = nullptr;
  state_->lock.Lock();
  CursorController* previous = nullptr;
  if (auto* node = state_->controllers.Find(handle); node != nullptr) {
    previous = node->value;
    state_->controllers.Erase(handle);
  }
  if (mode == CursorController::kModeHidden || mode == CursorController::kModeCustom) {
    created = new CursorController(this, window, mode, flags, custom);
    created->active_ = active;
    created->overClient_ = over;
    created->Evaluate();
    state_->controllers.Insert(handle, created);
  }
  state_->lock.Unlock();

  // Listener sets are changed outside the cursor lock: their notifications
  // take it.
  if (previous != nullptr) RemoveController(previous);
  if (created != nullptr) {
    for (int32_t i = 0; i < 3; ++i) {
      auto* registration = new CursorController::Registration(created, window_system_detail::kControllerEvents[i]);
      created->registrations_[i] = registration;
      window->Listeners(window_system_detail::kControllerEvents[i]).Add(registration);
    }
    // Where the cursor already is: the system reports it again at once.
    SetCursorPos(nullptr, at.x, at.y);
  }
  return created;
}

CursorController* WindowSystem::FindController(WindowHandle window) {
  state_->lock.Lock();
  auto* node = state_->controllers.Find(window);
  CursorController* controller = node != nullptr ? node->value : nullptr;
  state_->lock.Unlock();
  return controller;
}

bool WindowSystem::IsCursorInClientArea() {
  state_->lock.Lock();
  const bool inside = !state_->inClient.IsEmpty();
  state_->lock.Unlock();
  return inside;
}

bool WindowSystem::GetCursorPos(oWindow* window, int32_t* x, int32_t* y) {
  state_->lock.Lock();
  const ScreenPoint at = HeadlessDisplay::CursorPosition();
  int32_t originX = 0, originY = 0;
  const bool ok = window == nullptr || window_system_detail::ClientOrigin(window->Handle(), &originX, &originY);
  if (ok) {
    *x = at.x - originX;
    *y = at.y - originY;
  }
  state_->lock.Unlock();
  return ok;
}

void WindowSystem::SetCursorPos(oWindow* window, int32_t x, int32_t y) {
  state_->lock.Lock();
  int32_t originX = 0, originY = 0;
  if (window == nullptr || window_system_detail::ClientOrigin(window->Handle(), &originX, &originY)) window_system_detail::MoveCursor(x + originX, y + originY);
  state_->lock.Unlock();
}

void WindowSystem::ClipCursorToCentre(oWindow* window) {
  state_->lock.Lock();
  int32_t originX = 0, originY = 0;
  if (window == nullptr) {
    window_system_detail::ClipCursorScreen(nullptr);
  } else if (window_system_detail::ClientOrigin(window->Handle(), &originX, &originY)) {
    const int32_t cx = originX + window->Desc().width / 2;
    const int32_t cy = originY + window->Desc().height / 2;
    const ClientRect point = {cx, cy, cx, cy};
    window_system_detail::ClipCursorScreen(&point);
  }
  state_->lock.Unlock();
}

void ClipCursorToRect(oWindow* window, const ClientRect* rect) {
  if (window == nullptr) {
    window_system_detail::ClipCursorScreen(nullptr);
    return;
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window->Handle());
  ClientRect screen = {0, 0, 0, 0};
  if (record != nullptr) {
    const ClientRect client = window_system_detail::ClientOnScreen(*record);
    screen = rect != nullptr ? ClientRect{client.left + rect->left, client.top + rect->top, client.left + rect->right,
                                          client.top + rect->bottom}
                             : client;
  }
  s.lock.Unlock();
  if (record != nullptr) window_system_detail::ClipCursorScreen(&screen);
}

// --- Clipboard -------------------------------------------------------------------------

namespace window_system_detail {
struct ClipboardState {
  oCriticalSection lock;
  bool hasText = false;
  oStringW text;
};
ClipboardState& ClipboardBuffer() {
  alignas(ClipboardState) static unsigned char storage[sizeof(ClipboardState)];
  static ClipboardState* state = new (storage) ClipboardState();
  return *state;
}
}  // namespace window_system_detail

bool Clipboard::HasText() {
  window_system_detail::ClipboardState& c = window_system_detail::ClipboardBuffer();
  c.lock.Lock();
  const bool has = c.hasText;
  c.lock.Unlock();
  return has;
}

bool Clipboard::GetText(oStringW* text) {
  window_system_detail::ClipboardState& c = window_system_detail::ClipboardBuffer();
  c.lock.Lock();
  const bool has = c.hasText;
  if (has) *text = c.text;
  c.lock.Unlock();
  return has;
}

bool Clipboard::SetText(const oStringW& text) {
  // A private copy: later changes to the caller's string never reach it.
  oStringW copy = oStringW::FromCharsMax(text.Text(), static_cast<uint32_t>(text.Length()));
  if (copy.Length() != text.Length()) return false;
  window_system_detail::ClipboardState& c = window_system_detail::ClipboardBuffer();
  c.lock.Lock();
  c.text = copy;
  c.hasText = true;
  c.lock.Unlock();
  return true;
}

// --- HeadlessDisplay ------------------------------------------------------------------

void HeadlessDisplay::Configure(const DisplayConfiguration* config) {
  oArray<window_system_detail::ConfiguredMonitor> monitors;
  if (config != nullptr && config->monitors != nullptr) {
    for (uint32_t i = 0; i < config->monitorCount; ++i) {
      const MonitorConfig& source = config->monitors[i];
      window_system_detail::ConfiguredMonitor monitor;
      monitor.rect = source.rect;
      monitor.primary = source.primary;
      if (source.modes != nullptr && source.modeCount > 0) monitor.modes.CopyBytes(source.modes, source.modeCount);
      monitors.Append(std::move(monitor));
    }
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  s.monitors = std::move(monitors);
  s.lock.Unlock();
}

bool HeadlessDisplay::InjectMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  switch (message) {
    case kWmSetFocus:
      s.focus = window;
      break;
    case kWmKillFocus:
      if (s.focus == window) s.focus = nullptr;
      break;
    case kWmActivate:
      if ((wParam & 0xFFFFu) != kActivateInactive) {
        s.foreground = window;
      } else if (s.foreground == window) {
        s.foreground = nullptr;
      }
      break;
    case kWmSize:
      if (record != nullptr && (wParam == kSizeRestored || wParam == kSizeMaximized)) {
        const ClientRect f = FrameFor(record->style);
        record->width = static_cast<int32_t>(static_cast<uintptr_t>(lParam) & 0xFFFFu) + f.left + f.right;
        record->height = static_cast<int32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFFu) + f.top + f.bottom;
        record->minimised = false;
      }
      break;
    default:
      break;
  }
  s.lock.Unlock();
  auto call = MakeMainThreadCall([=]() { WindowSystem::WindowProc(window, message, wParam, lParam); });
  return RunOnMainThreadSync(call);
}

bool HeadlessDisplay::IsWindow(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const bool exists = window_system_detail::FindNative(s, window) != nullptr;
  s.lock.Unlock();
  return exists;
}

bool HeadlessDisplay::IsVisible(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  const bool visible = record != nullptr && (record->style & kStyleVisible) != 0;
  s.lock.Unlock();
  return visible;
}

bool HeadlessDisplay::IsMinimised(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  const bool minimised = record != nullptr && record->minimised;
  s.lock.Unlock();
  return minimised;
}

bool HeadlessDisplay::GetWindowRect(WindowHandle window, ClientRect* rect) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  if (record != nullptr) *rect = {record->x, record->y, record->x + record->width, record->y + record->height};
  s.lock.Unlock();
  return record != nullptr;
}

bool HeadlessDisplay::GetClientRectOnScreen(WindowHandle window, ClientRect* rect) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  if (record != nullptr) *rect = window_system_detail::ClientOnScreen(*record);
  s.lock.Unlock();
  return record != nullptr;
}

bool HeadlessDisplay::GetWindowTitle(WindowHandle window, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  if (record != nullptr) std::snprintf(buffer, size, "%s", record->title.Text());
  s.lock.Unlock();
  return record != nullptr;
}

bool HeadlessDisplay::GetWindowClassName(WindowHandle window, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  if (record != nullptr) std::snprintf(buffer, size, "%s", record->className.Text());
  s.lock.Unlock();
  return record != nullptr;
}

uint32_t HeadlessDisplay::GetWindowStyle(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  const uint32_t style = record != nullptr ? record->style : 0;
  s.lock.Unlock();
  return style;
}

WindowHandle HeadlessDisplay::GetFocusWindow() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const WindowHandle focus = s.focus;
  s.lock.Unlock();
  return focus;
}

WindowHandle HeadlessDisplay::GetForegroundWindow() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const WindowHandle foreground = s.foreground;
  s.lock.Unlock();
  return foreground;
}

int32_t HeadlessDisplay::CursorDisplayCount() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const int32_t count = s.cursorDisplayCount;
  s.lock.Unlock();
  return count;
}

CursorHandle HeadlessDisplay::CurrentCursor() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const CursorHandle cursor = s.cursor;
  s.lock.Unlock();
  return cursor;
}

ScreenPoint HeadlessDisplay::CursorPosition() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const ScreenPoint at = s.cursorPosition;
  s.lock.Unlock();
  return at;
}

bool HeadlessDisplay::GetCursorClip(ClientRect* rect) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  s.lock.Lock();
  const bool clipped = s.clipped;
  if (clipped) *rect = s.clip;
  s.lock.Unlock();
  return clipped;
}

ClientRect HeadlessDisplay::FrameFor(uint32_t style) {
  ClientRect frame = {0, 0, 0, 0};
  if ((style & kStyleChild) != 0) return frame;
  if ((style & kStyleCaption) == kStyleCaption) frame = {window_system_detail::kFrameBorder, window_system_detail::kFrameBorder + window_system_detail::kCaptionHeight, window_system_detail::kFrameBorder, window_system_detail::kFrameBorder};
  if ((style & kStyleThickFrame) != 0) {
    frame.left += window_system_detail::kSizingBorder;
    frame.top += window_system_detail::kSizingBorder;
    frame.right += window_system_detail::kSizingBorder;
    frame.bottom += window_system_detail::kSizingBorder;
  }
  return frame;
}
