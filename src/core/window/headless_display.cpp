/*
 * Simulates a desktop in memory: windows, focus, foreground window, cursor, clip and monitors live
 * in one state object behind one lock. Window handles are ids looked up in the window list, so a
 * handle of a destroyed window finds nothing. Injected messages first update this state and are
 * then delivered to the window system on the main thread. The queries copy their answer out under
 * the lock, so it may be outdated as soon as they return. Functions that take a record or the
 * state itself expect the caller to hold the lock.
 */
#include "src/core/window/headless_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/platform/main_thread_requests.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"
#include "src/core/window/window_internal.h"

namespace window_system_detail {

HeadlessState& Headless() {
  // Never destroyed: windows may be looked up during process exit.
  alignas(HeadlessState) static unsigned char storage[sizeof(HeadlessState)];
  // A function-local static is initialised once even when several threads arrive together.
  static HeadlessState* state = new (storage) HeadlessState();
  return *state;
}

// Under the headless lock.
NativeWindowRecord* FindNative(HeadlessState& s, WindowHandle handle) {
  if (handle == nullptr) return nullptr;
  // The handle's value is the id and not an address, so it is compared and never dereferenced.
  const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
  for (NativeWindowRecord* record : s.windows) {
    if (record->id == id) return record;
  }
  return nullptr;
}

// Shrinks the outer rectangle by the frame. A window at (100, 50) of 200 x 100 with the frame {3,
// 26, 3, 3} has the client area {103, 76, 297, 147}.
ClientRect ClientOnScreen(const NativeWindowRecord& w) {
  const ClientRect f = HeadlessDisplay::FrameFor(w.style);
  return {w.x + f.left, w.y + f.top, w.x + w.width - f.right, w.y + w.height - f.bottom};
}

// Adds a window record and returns its handle, or null for an unknown parent. Width and height are
// outer sizes, frame included. Focus and foreground stay unchanged and no message is sent.
WindowHandle CreateNativeWindow(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                WindowHandle parent) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  // The system refuses a parent that is not a window.
  if (parent != nullptr && FindNative(s, parent) == nullptr) return nullptr;
  NativeWindowRecord* record = new NativeWindowRecord();
  // The counter only moves forward, so a new window does not take over the id of one destroyed
  // earlier.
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
  return HandleOf(record);
}

// Frees the record, which the window list owned until now. An unknown or null handle is ignored,
// so a repeated call does no harm.
void DestroyNativeWindow(WindowHandle handle) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  NativeWindowRecord* record = FindNative(s, handle);
  if (record != nullptr) {
    s.windows.Remove(record);
    delete record;
    // Comparing after the delete is fine because the handle is only an id. Without these resets
    // the focus and foreground queries would return a window that is gone.
    if (s.focus == handle) s.focus = nullptr;
    if (s.foreground == handle) s.foreground = nullptr;
  }
}

bool FindTopLevelWithTitle(const char* title) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  bool found = false;
  for (NativeWindowRecord* record : s.windows) {
    // Only windows without a parent and with this window system's class name count. Titles must
    // match exactly, including case, and a null title looks for an empty one.
    if (record->parent == nullptr && std::strcmp(record->className.Text(), kWindowClassName) == 0 &&
        std::strcmp(record->title.Text(), title != nullptr ? title : "") == 0) {
      found = true;
      break;
    }
  }
  return found;
}

// Brings the display count to exactly target, one step at a time.
void ShowCursorUntil(int32_t target) {
  // The lock is held across both loops, so two threads with different targets cannot pull the
  // count back and forth. At most one of the loops runs.
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  while (s.cursorDisplayCount < target) ++s.cursorDisplayCount;
  while (s.cursorDisplayCount > target) --s.cursorDisplayCount;
}

void SetCurrentCursor(CursorHandle cursor) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  s.cursor = cursor;
}

// Treats high as exclusive: for the span 0 to 1920, the value 1920 becomes 1919 and -5 becomes 0.
// An empty or reversed span gives low, which is what lets a clip of no size hold the cursor on one
// point.
int32_t ClampToSpan(int32_t value, int32_t low, int32_t high) {
  const int32_t last = high > low ? high - 1 : low;
  return value < low ? low : (value > last ? last : value);
}

void MoveCursor(int32_t x, int32_t y) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  // Only an active clip limits the position; without one any coordinates are stored, even outside
  // the monitors.
  if (s.clipped) {
    x = ClampToSpan(x, s.clip.left, s.clip.right);
    y = ClampToSpan(y, s.clip.top, s.clip.bottom);
  }
  s.cursorPosition = {x, y};
}

void ClipCursorScreen(const ClientRect* rect) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  // Null releases the clip and leaves the cursor where it is. The old rectangle stays stored, so
  // clipped must be checked before clip is read.
  s.clipped = rect != nullptr;
  if (rect != nullptr) {
    s.clip = *rect;
    // The cursor moves into the clip at once.
    s.cursorPosition = {ClampToSpan(s.cursorPosition.x, rect->left, rect->right),
                        ClampToSpan(s.cursorPosition.y, rect->top, rect->bottom)};
  }
}

// Gives the client area's top left corner on the screen. For an unknown window it returns false
// and does not write the outputs.
bool ClientOrigin(WindowHandle handle, int32_t* x, int32_t* y) {
  HeadlessState& s = Headless();
  oScopedLock guard(s.lock);
  NativeWindowRecord* record = FindNative(s, handle);
  if (record != nullptr) {
    const ClientRect client = ClientOnScreen(*record);
    *x = client.left;
    *y = client.top;
  }
  return record != nullptr;
}

}  // namespace window_system_detail

// --- HeadlessDisplay ------------------------------------------------------------------

void HeadlessDisplay::Configure(const DisplayConfiguration* config) {
  // The list is built before the lock is taken, so other threads never see it half filled. It then
  // replaces the previous configuration as a whole; a null configuration or monitor array leaves
  // no monitors.
  oArray<window_system_detail::ConfiguredMonitor> monitors;
  if (config != nullptr && config->monitors != nullptr) {
    for (uint32_t i = 0; i < config->monitorCount; ++i) {
      const MonitorConfig& source = config->monitors[i];
      window_system_detail::ConfiguredMonitor monitor;
      monitor.rect = source.rect;
      monitor.primary = source.primary;
      // A monitor given without modes is still added, with an empty mode list.
      if (source.modes != nullptr && source.modeCount > 0) monitor.modes.CopyBytes(source.modes, source.modeCount);
      monitors.Append(std::move(monitor));
    }
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  s.monitors = std::move(monitors);
}

// Updates the simulated state as the message implies, then has the main thread deliver it. The
// state comes first so that handlers querying the display see the new values. Messages outside the
// switch are delivered without changing the state.
bool HeadlessDisplay::InjectMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  {
    oScopedLock guard(s.lock);
    window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
    switch (message) {
      case kWmSetFocus:
        s.focus = window;
        break;
      case kWmKillFocus:
        // Only the current holder loses the focus. If B has gained it before A's kill-focus
        // message arrives, B keeps it.
        if (s.focus == window) s.focus = nullptr;
        break;
      case kWmActivate:
        // The activation code is the low 16 bits of wParam: 0x00200001 is read as 0x0001.
        if ((wParam & 0xFFFFu) != kActivateInactive) {
          s.foreground = window;
        } else if (s.foreground == window) {
          // As with focus, deactivating a window that is not in the foreground changes nothing.
          s.foreground = nullptr;
        }
        break;
      case kWmSize:
        if (record != nullptr && (wParam == kSizeRestored || wParam == kSizeMaximized)) {
          // The message carries the client size, while the record stores the outer size, so the
          // frame is added back. An lParam of 0x02580320 means 800 x 600, and with the frame {3,
          // 26, 3, 3} the record becomes 806 x 629.
          const ClientRect f = FrameFor(record->style);
          record->width = static_cast<int32_t>(static_cast<uintptr_t>(lParam) & 0xFFFFu) + f.left + f.right;
          record->height = static_cast<int32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFFu) + f.top + f.bottom;
          record->minimised = false;
        }
        break;
      default:
        break;
    }
  }
  // The lock is released by now, and has to be: this thread waits for the main thread, whose
  // handlers take the same lock. The arguments are captured by value.
  auto call = MakeMainThreadCall([=]() { WindowSystem::DeliverMessage(window, message, wParam, lParam); });
  return RunOnMainThreadSync(call);
}

bool HeadlessDisplay::IsWindow(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const bool exists = window_system_detail::FindNative(s, window) != nullptr;
  return exists;
}

bool HeadlessDisplay::IsVisible(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  // Looks at the window's own style bit only; a hidden parent does not change the answer.
  const bool visible = record != nullptr && (record->style & kStyleVisible) != 0;
  return visible;
}

bool HeadlessDisplay::IsMinimised(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  // An unknown window counts as not minimised, so false does not prove that the window exists.
  const bool minimised = record != nullptr && record->minimised;
  return minimised;
}

bool HeadlessDisplay::GetWindowRect(WindowHandle window, ClientRect* rect) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  // This is the outer rectangle with the frame, where right and bottom are position plus size. The
  // output is written only when the window is found.
  if (record != nullptr) *rect = {record->x, record->y, record->x + record->width, record->y + record->height};
  return record != nullptr;
}

bool HeadlessDisplay::GetClientRectOnScreen(WindowHandle window, ClientRect* rect) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  // The same client rectangle that the cursor clip and the client origin are based on, so all
  // three agree.
  if (record != nullptr) *rect = window_system_detail::ClientOnScreen(*record);
  return record != nullptr;
}

bool HeadlessDisplay::GetWindowTitle(WindowHandle window, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  // The copy is cut to fit and always terminated: the title "Window" in a buffer of 5 bytes
  // becomes "Wind". The result is still true after a cut.
  if (record != nullptr) std::snprintf(buffer, size, "%s", record->title.Text());
  return record != nullptr;
}

bool HeadlessDisplay::GetWindowClassName(WindowHandle window, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  if (record != nullptr) std::snprintf(buffer, size, "%s", record->className.Text());
  return record != nullptr;
}

uint32_t HeadlessDisplay::GetWindowStyle(WindowHandle window) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  window_system_detail::NativeWindowRecord* record = window_system_detail::FindNative(s, window);
  // Zero is returned for an unknown window as well as for a style without bits; IsWindow tells
  // them apart.
  const uint32_t style = record != nullptr ? record->style : 0;
  return style;
}

WindowHandle HeadlessDisplay::GetFocusWindow() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const WindowHandle focus = s.focus;
  return focus;
}

WindowHandle HeadlessDisplay::GetForegroundWindow() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const WindowHandle foreground = s.foreground;
  return foreground;
}

int32_t HeadlessDisplay::CursorDisplayCount() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  // Zero or more means the cursor is shown, and a negative count means it is hidden.
  const int32_t count = s.cursorDisplayCount;
  return count;
}

CursorHandle HeadlessDisplay::CurrentCursor() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const CursorHandle cursor = s.cursor;
  return cursor;
}

ScreenPoint HeadlessDisplay::CursorPosition() {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const ScreenPoint at = s.cursorPosition;
  return at;
}

bool HeadlessDisplay::GetCursorClip(ClientRect* rect) {
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  oScopedLock guard(s.lock);
  const bool clipped = s.clipped;
  // Without an active clip the rectangle is not written, so check the result before reading it.
  if (clipped) *rect = s.clip;
  return clipped;
}

// Gives the frame's thickness on each side, not a position. Both directions between outer and
// client size use it, so a change here moves client areas and resized windows together.
ClientRect HeadlessDisplay::FrameFor(uint32_t style) {
  ClientRect frame = {0, 0, 0, 0};
  // Child windows have no frame here, whatever caption or sizing bits they carry, so their client
  // area equals their outer rectangle.
  if ((style & kStyleChild) != 0) return frame;
  // The whole caption mask must be present; a style with only part of its bits gets no caption
  // height.
  if ((style & kStyleCaption) == kStyleCaption)
    frame = {window_system_detail::kFrameBorder,
             window_system_detail::kFrameBorder + window_system_detail::kCaptionHeight,
             window_system_detail::kFrameBorder, window_system_detail::kFrameBorder};
  // The sizing border is added to what the caption gave, so a style with both has the sum on each
  // side.
  if ((style & kStyleThickFrame) != 0) {
    frame.left += window_system_detail::kSizingBorder;
    frame.top += window_system_detail::kSizingBorder;
    frame.right += window_system_detail::kSizingBorder;
    frame.bottom += window_system_detail::kSizingBorder;
  }
  return frame;
}
