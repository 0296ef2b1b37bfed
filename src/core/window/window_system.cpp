#include "src/core/window/window_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/platform/main_thread_requests.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"
#include "src/core/window/window_internal.h"

namespace window_system_detail {

std::atomic<LayerState*> gLayer{nullptr};
std::atomic<WindowSystem*> gCursorSystem{nullptr};

// Enumerates the configured monitors into the layer (under its lock); with
// withModes the monitors' mode lists are read as well.
void EnumerateMonitors(LayerState& layer, bool withModes) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  for (const ConfiguredMonitor& monitor : s.monitors) {
    if (RectIsEmpty(monitor.rect)) break;  // its information cannot be read
    if (monitor.primary) layer.primary = static_cast<int32_t>(layer.monitorCount);
    layer.monitors.Append(monitor.rect);
    if (withModes) {
      oArray<DisplayMode> modes;
      if (!modes.CopyBytes(monitor.modes.Data(), monitor.modes.Count()) ||
          layer.modes.Append(std::move(modes)) == nullptr) {
        std::fprintf(stderr, "WindowSystem: out of memory for the display mode list of monitor %u\n",
                     layer.monitorCount);
        std::fflush(stderr);
        std::abort();
      }
    }
    ++layer.monitorCount;
  }
}

bool MonitorRectOf(uint32_t monitor, MonitorRect* rect) {
  LayerState* layer = gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return false;
  oScopedLock guard(layer->lock);
  const bool ok = monitor < layer->monitorCount && monitor < layer->monitors.Count();
  if (ok) *rect = layer->monitors[monitor];
  return ok;
}

void RaiseEvent(oWindow* window, int32_t event, uintptr_t second, uintptr_t third) {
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
  {
    oScopedLock guard(s.lock);
    if (!s.classRegistered) {
      s.classRegistered = true;
      s.classIcon = desc.icon;
      s.classSmallIcon = desc.smallIcon;
    }
  }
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
    x = window_system_detail::MonitorRectOf(static_cast<uint32_t>(WindowSystem::PrimaryMonitorIndex()), &primary)
            ? primary.left
            : 0;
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
  const WindowHandle handle =
      window_system_detail::CreateNativeWindow(desc.title, style, x, y, width, height, desc.parent);
  if (handle == nullptr || layer == nullptr) {
    if (handle != nullptr) window_system_detail::DestroyNativeWindow(handle);
    *status = kWindowSystemRefused;
    return nullptr;
  }
  oWindow* window = new oWindow(desc, handle);
  {
    oScopedLock guard(layer->lock);
    layer->windows.Append(window);
    layer->map.Insert(handle, window);
  }
  // A top-level window created visible is shown as the system shows it:
  // it becomes the foreground window and takes the keyboard focus, the
  // window that held them being told it lost them first. Without that no
  // window of the program would ever be the active one, and the input
  // layer, which reads the keyboard only while its window is in front,
  // would read nothing.
  if (desc.visible != 0 && desc.parent == nullptr) {
    WindowHandle previousForeground = nullptr, previousFocus = nullptr;
    {
      oScopedLock guard(s.lock);
      previousForeground = s.foreground;
      previousFocus = s.focus;
      s.foreground = handle;
      s.focus = handle;
    }
    if (previousFocus != nullptr && previousFocus != handle) {
      WindowSystem::DeliverMessage(previousFocus, kWmKillFocus, reinterpret_cast<uintptr_t>(handle), 0);
    }
    if (previousForeground != nullptr && previousForeground != handle) {
      WindowSystem::DeliverMessage(previousForeground, kWmActivate, kActivateInactive,
                                   reinterpret_cast<intptr_t>(handle));
    }
    WindowSystem::DeliverMessage(handle, kWmActivate, kActivateActive, reinterpret_cast<intptr_t>(previousForeground));
    WindowSystem::DeliverMessage(handle, kWmSetFocus, reinterpret_cast<uintptr_t>(previousFocus), 0);
  }
  *status = kWindowCreated;
  return window;
}

oWindow* oWindow::Create(const WindowDesc& desc, int32_t* status) {
  int32_t localStatus = kWindowSystemRefused;
  int32_t* statusWord = &localStatus;
  const WindowDesc copy = desc;
  MainThreadResult<oWindow*> result =
      RunOnMainThreadAndWait([copy, statusWord]() { return WindowSystemDetail::CreateOnMainThread(copy, statusWord); });
  if (!result.hasValue) localStatus = kWindowSystemRefused;
  if (status != nullptr) *status = localStatus;
  return result.hasValue ? result.value : nullptr;
}

void WindowSystemDetail::DestroyOnMainThread(oWindow* window) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  bool listed = false;
  if (layer != nullptr) {
    oScopedLock guard(layer->lock);
    listed = layer->map.Erase(window->handle_) != 0;
    listed = layer->windows.Remove(window) != 0 || listed;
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
  if (desc.monitor < 0 || !window_system_detail::MonitorRectOf(static_cast<uint32_t>(desc.monitor), &monitor))
    return kWindowBadMonitor;
  if (desc.mode == WindowDesc::kFullscreen &&
      !WindowSystem::IsDisplayModeSupported(static_cast<uint32_t>(desc.monitor), static_cast<uint32_t>(desc.width),
                                            static_cast<uint32_t>(desc.height))) {
    return kWindowModeNotListed;
  }
  WindowDesc applied = desc;
  const uint32_t style = desc.Style();
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  if (record == nullptr) return kWindowSystemRefused;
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
  desc_ = applied;
  return kWindowCreated;
}

bool oWindow::IsActive() const {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const bool active = s.foreground == handle_ || s.focus == handle_;
  return active;
}

bool oWindow::Show(int32_t command) {
  if (command != kHide && command != kShowNoActivate) return false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  if (record == nullptr) return false;
  if (command == kShowNoActivate) {
    record->style |= kStyleVisible;
  } else {
    record->style &= ~kStyleVisible;
  }
  return true;
}

void oWindow::Minimise() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  if (record != nullptr) record->minimised = true;
}

bool oWindow::ContainsScreenPoint(int32_t x, int32_t y) const {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, handle_);
  const bool inside = record != nullptr && x >= record->x && x <= record->x + record->width && y >= record->y &&
                      y <= record->y + record->height;
  return inside;
}

// --- WindowSystem: the layer ---------------------------------------------------------

void WindowSystem::Init(const DisplayConfiguration* config) {
  if (window_system_detail::gLayer.load(std::memory_order_acquire) != nullptr) return;
  HeadlessDisplay::Configure(config);
  window_system_detail::LayerState* layer = new window_system_detail::LayerState();
  {
    oScopedLock guard(layer->lock);
    window_system_detail::EnumerateMonitors(*layer, true);
  }
  window_system_detail::gLayer.store(layer, std::memory_order_release);
}

void WindowSystem::Shutdown() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return;
  for (;;) {
    oWindow* window = nullptr;
    {
      oScopedLock guard(layer->lock);
      window = layer->windows.IsEmpty() ? nullptr : layer->windows.Back();
    }
    if (window == nullptr) break;
    window->Destroy();
    delete window;
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  {
    oScopedLock guard(s.lock);
    s.classRegistered = false;
    s.classIcon = s.classSmallIcon = nullptr;
  }
  window_system_detail::gLayer.store(nullptr, std::memory_order_release);
  delete layer;
}

bool WindowSystem::IsInitialised() { return window_system_detail::gLayer.load(std::memory_order_acquire) != nullptr; }

uint32_t WindowSystem::MonitorCount() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  oScopedLock guard(layer->lock);
  const uint32_t count = layer->monitorCount;
  return count;
}

int32_t WindowSystem::PrimaryMonitorIndex() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  oScopedLock guard(layer->lock);
  const int32_t primary = layer->primary;
  return primary;
}

bool WindowSystem::GetMonitorRect(uint32_t monitor, MonitorRect* rect) {
  return window_system_detail::MonitorRectOf(monitor, rect);
}

bool WindowSystem::IsDisplayModeSupported(uint32_t monitor, uint32_t width, uint32_t height) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return false;
  bool found = false;
  oScopedLock guard(layer->lock);
  if (monitor < layer->modes.Count()) {
    for (const DisplayMode& mode : layer->modes[monitor]) {
      if (mode.width == width && mode.height == height) {
        found = true;
        break;
      }
    }
  }
  return found;
}

void WindowSystem::UpdateMonitors() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return;
  oScopedLock guard(layer->lock);
  layer->monitors.Clear();
  // The list is enumerated afresh: its count restarts with it, so that no
  // index beyond the new list (or beyond the mode lists) looks valid.
  layer->monitorCount = 0;
  window_system_detail::EnumerateMonitors(*layer, false);
}

void WindowSystem::AddMessageHook(MessageHook hook) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr || hook == nullptr) return;
  oScopedLock guard(layer->lock);
  layer->hooks.Append(hook);
}

void WindowSystem::RemoveMessageHook(MessageHook hook) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return;
  oScopedLock guard(layer->lock);
  layer->hooks.Remove(hook);
}

uint32_t WindowSystem::MessageHookCount() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  oScopedLock guard(layer->lock);
  const uint32_t count = layer->hooks.Count();
  return count;
}

namespace {

// The filter array is made with the first filter and freed with the last,
// so nothing of it outlives the engine's heaps.
struct MessageFilterList {
  oCriticalSection lock;
  oArray<MessageHook>* filters = nullptr;
};
MessageFilterList& Filters() {
  static MessageFilterList list;
  return list;
}

}  // namespace

void WindowSystem::AddMessageFilter(MessageHook filter) {
  if (filter == nullptr) return;
  MessageFilterList& list = Filters();
  oScopedLock guard(list.lock);
  if (list.filters == nullptr) list.filters = new oArray<MessageHook>();
  list.filters->Append(filter);
}

void WindowSystem::RemoveMessageFilter(MessageHook filter) {
  MessageFilterList& list = Filters();
  oScopedLock guard(list.lock);
  if (list.filters != nullptr) {
    list.filters->Remove(filter);
    if (list.filters->Count() == 0) {
      delete list.filters;
      list.filters = nullptr;
    }
  }
}

uint32_t WindowSystem::MessageFilterCount() {
  MessageFilterList& list = Filters();
  oScopedLock guard(list.lock);
  return list.filters != nullptr ? list.filters->Count() : 0;
}

intptr_t WindowSystem::DeliverMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  MessageFilterList& list = Filters();
  intptr_t result = 0;
  bool handled = false;
  {
    oScopedLock guard(list.lock);
    for (uint32_t i = 0; list.filters != nullptr && i < list.filters->Count() && !handled; ++i) {
      handled = (*list.filters)[i](&result, window, message, wParam, lParam);
    }
  }
  if (handled) return result;
  return WindowProc(window, message, wParam, lParam);
}

bool WindowSystem::HasActiveWindow() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return false;
  oScopedLock guard(layer->lock);
  bool active = false;
  for (uint32_t i = 0; i < layer->windows.Count() && !active; ++i) active = layer->windows[i]->IsActive();
  return active;
}

oWindow* WindowSystem::FindWindow(WindowHandle handle) {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return nullptr;
  oScopedLock guard(layer->lock);
  auto* node = layer->map.Find(handle);
  oWindow* window = node != nullptr ? node->value : nullptr;
  return window;
}

WindowHandle WindowSystem::GetMainWindowHandle() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return nullptr;
  oScopedLock guard(layer->lock);
  const WindowHandle handle = layer->windows.IsEmpty() ? nullptr : layer->windows[0]->Handle();
  return handle;
}

WindowHandle WindowSystem::GetRootWindow() {
  WindowHandle window = GetMainWindowHandle();
  if (window == nullptr) return nullptr;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  for (window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
       record != nullptr && record->parent != nullptr; record = window_system_detail::FindNative(s, record->parent)) {
    window = record->parent;
  }
  return window;
}

uint32_t WindowSystem::WindowCount() {
  window_system_detail::LayerState* layer = window_system_detail::gLayer.load(std::memory_order_acquire);
  if (layer == nullptr) return 0;
  oScopedLock guard(layer->lock);
  const uint32_t count = layer->windows.Count();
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
        if (static_cast<uintptr_t>(lParam) == kShowParentClosing)
          window_system_detail::RaiseEvent(window, oWindow::kOwnerMinimised);
        if (static_cast<uintptr_t>(lParam) == kShowParentOpening)
          window_system_detail::RaiseEvent(window, oWindow::kOwnerRestored);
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
        window_system_detail::RaiseEvent(
            window, (wParam & 0xFFFFu) == kActivateInactive ? oWindow::kDeactivated : oWindow::kActivated);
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
    oScopedLock guard(layer->lock);
    // Every hook runs, in list order, even after one has handled the message.
    for (uint32_t i = 0; i < layer->hooks.Count(); ++i) {
      if (layer->hooks[i](&result, handle, message, wParam, lParam)) handled = true;
    }
  }
  if (handled) return result;
  return window_system_detail::DefaultWindowProc(handle, message, wParam, lParam);
}
