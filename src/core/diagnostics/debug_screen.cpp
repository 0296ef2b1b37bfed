#include "src/core/diagnostics/debug_screen.h"

#include "src/core/platform/scoped_lock.h"
#include "src/core/serialisation/type_id.h"

namespace {

oCriticalSection& ListLock() {
  static oCriticalSection lock;
  return lock;
}

}  // namespace

DebugScreen::DebugScreen(EndMarkerTag) : next_(this), previous_(this), owner_(nullptr), initial_(0), active_(0) {}

// The list's end marker: a screen of its own kind (no owner) that is never
// listed.
DebugScreen* DebugScreen::End() {
  static DebugScreen marker{EndMarkerTag{}};
  return &marker;
}

oCriticalSection& DebugScreen::ScreenListLock() { return ListLock(); }

DebugScreen* DebugScreen::First() { return End()->next_; }

DebugScreen::DebugScreen(bool initialFlag) : owner_(this), initial_(initialFlag ? 1 : 0), active_(0) {
  oScopedLock<oCriticalSection> guard(ListLock());
  DebugScreen* end = End();
  next_ = end->next_;
  previous_ = end;
  end->next_->previous_ = this;
  end->next_ = this;
}

DebugScreen::~DebugScreen() {
  if (owner_ == nullptr) return;  // the end marker
  oScopedLock<oCriticalSection> guard(ListLock());
  previous_->next_ = next_;
  next_->previous_ = previous_;
  next_ = previous_ = this;
}

void DebugScreen::Bind(DebugBindSource* source) {
  OnBind(source != nullptr ? source->QueryInterface(InterfaceIdOfScreens()) : nullptr);
}

void DebugScreen::GetName(oStringA& out) const { out = oStringA("DEBUGSCREEN"); }

InterfaceId DebugScreen::InterfaceIdOfScreens() { return InterfaceIdOf<DebugScreen>(); }
