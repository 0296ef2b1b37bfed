/*
 * Decides, window by window, whether the cursor is hidden, replaced or left alone, and applies
 * that to the headless display. Focus events and set-cursor messages update a controller's two
 * inputs, focus and being over the client area, and a change in the outcome adjusts the display.
 * The map of controllers in the shared cursor state settles ownership: whoever erases an entry
 * under the cursor lock must detach and free that controller. Detaching happens outside this lock,
 * because listener notifications take it. The display's own lock may be taken inside the cursor
 * lock, so code holding the display lock must not ask for the cursor lock.
 */
#include "src/core/window/cursor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/platform/main_thread_requests.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"
#include "src/core/window/window_internal.h"

// --- The cursor ------------------------------------------------------------------------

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
    // After Forget the pointer is null and a late notification does nothing, although the set
    // still holds this object.
    if (controller == nullptr) return;
    if (event_ == oWindow::kFocusGained) controller->OnFocus(true);
    if (event_ == oWindow::kFocusLost) controller->OnFocus(false);
    if (event_ == oWindow::kDestroying) controller->OnDestroying();
  }
  // Cuts the link without freeing the object. It is used where the listener set remains the one to
  // delete the registration.
  void Forget() { controller_.store(nullptr, std::memory_order_release); }
  int32_t Event() const { return event_; }

 private:
  std::atomic<CursorController*> controller_;
  int32_t event_;
};

namespace window_system_detail {
// The index here is also the index into the controller's registrations_, so both must keep the
// same length and order.
constexpr int32_t kControllerEvents[3] = {oWindow::kFocusGained, oWindow::kFocusLost, oWindow::kDestroying};
}  // namespace window_system_detail

CursorController::CursorController(WindowSystem* system, oWindow* window, int32_t mode, uint32_t flags,
                                   CursorHandle custom)
    : system_(system), window_(window), mode_(mode), flags_(flags), custom_(custom) {}

// Without kCursorHideWhenInactive the window must be active and the cursor over its client area.
// With the flag, being over the client area is enough: overClient_ true and active_ false gives
// true.
bool CursorController::Wanted() const {
  return overClient_ && ((flags_ & WindowSystem::kCursorHideWhenInactive) != 0 || active_);
}

// Puts the decision into force and returns whether the controller now governs the cursor. A
// display count below zero hides the cursor, so hidden mode sets -1 and the other paths return it
// to 0. Releasing control restores the count only; the cursor set last stays current.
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

// Runs under the cursor lock. Apply returns the same answer as Wanted, so applied_ follows it and
// the display is touched only on a change. Repeated set-cursor messages over the same client area
// therefore do no further work.
void CursorController::Evaluate() {
  const bool wanted = Wanted();
  if (wanted != applied_) applied_ = Apply();
}

void CursorController::OnFocus(bool gained) {
  // The lock keeps active_ and the evaluation together, since the message hook changes overClient_
  // and evaluates under the same lock.
  oScopedLock guard(system_->state_->lock);
  active_ = gained;
  Evaluate();
}

void CursorController::OnDestroying() {
  // Whoever takes the controller out of the map frees it.
  WindowSystem::CursorState* state = system_->state_;
  bool owner = false;
  {
    oScopedLock guard(state->lock);
    auto* node = state->controllers.Find(window_->Handle());
    // Comparing with this matters as well as finding an entry: after a mode change the window's
    // entry may belong to a newer controller, which must stay in the map.
    owner = node != nullptr && node->value == this;
    if (owner) state->controllers.Erase(window_->Handle());
  }
  // Another path has already erased the entry and will free the controller, so deleting it here
  // would free it twice.
  if (!owner) return;
  // Detaching comes first because it clears the pointers the registrations hold. Nothing may touch
  // a member after the delete.
  WindowSystemDetail::DetachController(this, true);
  delete this;
}

// Breaks the links between a controller and its registrations before the controller is freed. Call
// it without the cursor lock and only after taking the controller out of the map. The flag tells
// whether the call comes from within the destroying notification, whose registration must not be
// removed from its set.
void WindowSystemDetail::DetachController(CursorController* controller, bool insideDestroyingEvent) {
  for (int32_t i = 0; i < 3; ++i) {
    CursorController::Registration* registration = controller->registrations_[i];
    if (registration == nullptr) continue;
    // The slot is emptied first, so a second pass over the controller would skip it.
    controller->registrations_[i] = nullptr;
    if (insideDestroyingEvent && registration->Event() == oWindow::kDestroying) {
      // Its set is being notified: the set frees it with the window's sets.
      registration->Forget();
      continue;
    }
    // A successful Remove hands the registration back to be deleted here. If the set no longer has
    // it, the set's side frees it, and only the back pointer is cleared.
    if (controller->window_->Listeners(registration->Event()).Remove(registration)) {
      delete registration;
    } else {
      registration->Forget();
    }
  }
}

// Handles the set-cursor message. It returns true, which consumes the message, only when the
// cursor is over the client area and a controller is in force; otherwise the message goes on to
// its usual handling.
bool WindowSystemDetail::CursorHook(intptr_t* result, WindowHandle window, uint32_t message, uintptr_t /*wParam*/,
                                    intptr_t lParam) {
  if (message != kWmSetCursor) return false;
  WindowSystem* system = window_system_detail::gCursorSystem.load(std::memory_order_acquire);
  if (system == nullptr) return false;
  WindowSystem::CursorState* state = system->state_;
  // The low 16 bits of lParam hold the hit-test code and the upper bits are ignored: for
  // 0x02000001 the value compared is 0x0001.
  const bool client = (static_cast<uintptr_t>(lParam) & 0xFFFFu) == kHitTestClient;
  bool applied = false;
  {
    oScopedLock guard(state->lock);
    if (client) {
      // This set is kept for windows without a controller too, because IsCursorInClientArea
      // answers from it.
      state->inClient.FindOrInsert(window);
    } else {
      state->inClient.Erase(window);
    }
    auto* node = state->controllers.Find(window);
    if (node != nullptr) {
      CursorController* controller = node->value;
      controller->overClient_ = client;
      // Leaving the client area also passes through here, which is how a hidden cursor comes back
      // over the frame.
      controller->Evaluate();
      applied = controller->applied_;
    }
  }
  if (client && applied) {
    // The controller's cursor is in force: the class cursor is not set.
    *result = 0;
    return true;
  }
  return false;
}

WindowSystem::WindowSystem() : state_(new CursorState()), arrow_(reinterpret_cast<CursorHandle>(uintptr_t{0x7F00})) {}

WindowSystem::~WindowSystem() { delete state_; }

// Returns the existing system on a repeated call. The pointer is published before the hook is
// added, so the first hook call already finds the system.
WindowSystem* WindowSystem::Create() {
  WindowSystem* existing = window_system_detail::gCursorSystem.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;
  WindowSystem* system = new WindowSystem();
  window_system_detail::gCursorSystem.store(system, std::memory_order_release);
  AddMessageHook(&WindowSystemDetail::CursorHook);
  return system;
}

// Tears down in a fixed order: the hook, then the controllers, then the global pointer, then the
// state. Without a system it does nothing.
void WindowSystem::Destroy() {
  WindowSystem* system = window_system_detail::gCursorSystem.load(std::memory_order_acquire);
  if (system == nullptr) return;
  // After the removal no hook call is in progress: hooks run under the
  // window-system lock.
  RemoveMessageHook(&WindowSystemDetail::CursorHook);
  // Takes one controller per round, because the lock has to be dropped before each one is
  // detached. Erasing it first makes this loop its owner, so a destroying event that arrives
  // meanwhile will not free it.
  for (;;) {
    CursorController* controller = nullptr;
    {
      oScopedLock guard(system->state_->lock);
      auto* node = system->state_->controllers.First();
      controller = node != nullptr ? node->value : nullptr;
      if (controller != nullptr) {
        // The key is copied out because the node is gone once its entry is erased.
        const NativeWindow* key = node->key;
        system->state_->controllers.Erase(key);
      }
    }
    if (controller == nullptr) break;
    WindowSystemDetail::DetachController(controller, false);
    delete controller;
  }
  window_system_detail::gCursorSystem.store(nullptr, std::memory_order_release);
  delete system;
}

WindowSystem* WindowSystem::Get() { return window_system_detail::gCursorSystem.load(std::memory_order_acquire); }

// The caller must have erased the controller from the map and must not hold the cursor lock.
void WindowSystem::RemoveController(CursorController* controller) {
  WindowSystemDetail::DetachController(controller, false);
  delete controller;
}

// Replaces the window's controller. A mode other than hidden or custom only removes the old one
// and returns null. The returned controller belongs to the map and is freed on the next mode
// change, on window destruction or by Destroy.
CursorController* WindowSystem::SetCursorMode(oWindow* window, int32_t mode, uint32_t flags, CursorHandle custom) {
  if (window == nullptr) return nullptr;
  const WindowHandle handle = window->Handle();
  // Read before the cursor lock: the window-system lock is never taken
  // inside it.
  bool over = false;
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  ScreenPoint at = {0, 0};
  {
    oScopedLock guard(s.lock);
    at = s.cursorPosition;
  }
  // This gives only a starting value for overClient_: the cursor is in the main window or, failing
  // that, within the outer rectangle of this window's parent. Later set-cursor messages overwrite
  // it.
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
  CursorController* previous = nullptr;
  {
    // Erasing the old entry and inserting the new one under one lock means other threads do not
    // see the gap between them.
    oScopedLock guard(state_->lock);
    if (auto* node = state_->controllers.Find(handle); node != nullptr) {
      previous = node->value;
      state_->controllers.Erase(handle);
    }
    if (mode == CursorController::kModeHidden || mode == CursorController::kModeCustom) {
      created = new CursorController(this, window, mode, flags, custom);
      created->active_ = active;
      created->overClient_ = over;
      // Evaluated before any listener is attached, so the new mode takes effect now instead of at
      // the next focus change or message.
      created->Evaluate();
      state_->controllers.Insert(handle, created);
    }
  }

  // Listener sets are changed outside the cursor lock: their notifications
  // take it.
  if (previous != nullptr) RemoveController(previous);
  if (created != nullptr) {
    for (int32_t i = 0; i < 3; ++i) {
      auto* registration = new CursorController::Registration(created, window_system_detail::kControllerEvents[i]);
      // The controller keeps this pointer for detaching, while Add below hands ownership to the
      // window's listener set.
      created->registrations_[i] = registration;
      window->Listeners(window_system_detail::kControllerEvents[i]).Add(registration);
    }
    // Where the cursor already is: the system reports it again at once.
    SetCursorPos(nullptr, at.x, at.y);
  }
  return created;
}

CursorController* WindowSystem::FindController(WindowHandle window) {
  oScopedLock guard(state_->lock);
  auto* node = state_->controllers.Find(window);
  CursorController* controller = node != nullptr ? node->value : nullptr;
  return controller;
}

bool WindowSystem::IsCursorInClientArea() {
  oScopedLock guard(state_->lock);
  const bool inside = !state_->inClient.IsEmpty();
  return inside;
}

// Null asks for screen coordinates; otherwise the client origin is subtracted. With the client
// area at (104, 130), a cursor at (110, 140) gives (6, 10), and a cursor left of or above it gives
// negative values. An unknown window returns false and leaves both outputs alone.
bool WindowSystem::GetCursorPos(oWindow* window, int32_t* x, int32_t* y) {
  oScopedLock guard(state_->lock);
  const ScreenPoint at = HeadlessDisplay::CursorPosition();
  int32_t originX = 0, originY = 0;
  const bool ok = window == nullptr || window_system_detail::ClientOrigin(window->Handle(), &originX, &originY);
  if (ok) {
    *x = at.x - originX;
    *y = at.y - originY;
  }
  return ok;
}

// The reverse of GetCursorPos: client coordinates are moved to the screen. A window that no longer
// exists leaves the cursor where it is, and an active clip still limits the result.
void WindowSystem::SetCursorPos(oWindow* window, int32_t x, int32_t y) {
  oScopedLock guard(state_->lock);
  int32_t originX = 0, originY = 0;
  if (window == nullptr || window_system_detail::ClientOrigin(window->Handle(), &originX, &originY))
    window_system_detail::MoveCursor(x + originX, y + originY);
}

// Pins the cursor by clipping it to a rectangle of no size. With the client origin at (100, 50)
// and a 801 x 600 client area, integer division gives the point (500, 350). Null releases the
// clip.
void WindowSystem::ClipCursorToCentre(oWindow* window) {
  oScopedLock guard(state_->lock);
  int32_t originX = 0, originY = 0;
  if (window == nullptr) {
    window_system_detail::ClipCursorScreen(nullptr);
  } else if (window_system_detail::ClientOrigin(window->Handle(), &originX, &originY)) {
    const int32_t cx = originX + window->Desc().width / 2;
    const int32_t cy = originY + window->Desc().height / 2;
    const ClientRect point = {cx, cy, cx, cy};
    window_system_detail::ClipCursorScreen(&point);
  }
}

void ClipCursorToRect(oWindow* window, const ClientRect* rect) {
  if (window == nullptr) {
    window_system_detail::ClipCursorScreen(nullptr);
    return;
  }
  window_system_detail::HeadlessState& s = window_system_detail::Headless();
  window_system_detail::NativeWindowRecord* record = nullptr;
  ClientRect screen = {0, 0, 0, 0};
  {
    // The lock covers only the calculation, and record serves afterwards merely as a found flag.
    // It must not be dereferenced there, since the window may be gone.
    oScopedLock guard(s.lock);
    record = window_system_detail::FindNative(s, window->Handle());
    if (record != nullptr) {
      const ClientRect client = window_system_detail::ClientOnScreen(*record);
      // The rectangle is relative to the client area: {10, 10, 200, 100} with the client's corner
      // at (103, 126) becomes {113, 136, 303, 226}. It is not cut to the client's size.
      screen = rect != nullptr ? ClientRect{client.left + rect->left, client.top + rect->top, client.left + rect->right,
                                            client.top + rect->bottom}
                               : client;
    }
  }
  if (record != nullptr) window_system_detail::ClipCursorScreen(&screen);
}
