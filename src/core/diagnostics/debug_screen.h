// DebugScreen: the base of every developer debug screen page. Each screen is
// linked into one global list (newest first) while it lives; the list is
// guarded by one recursive critical section, so a screen may be created and
// destroyed on any thread. A new screen is inactive.
//
// Bind asks a source for the screen's interface (the id handed out for
// DebugScreen) and gives the answer to OnBind. The list walk functions are
// for callers that hold the list lock (ScreenListLock) while they walk.
#pragma once

#include <cstdint>

#include "src/core/platform/locks.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class DebugLineSource;

// What a screen binds to: answers an interface by id (null when it has none).
class DebugBindSource {
 public:
  virtual void* QueryInterface(InterfaceId id) = 0;

 protected:
  ~DebugBindSource() = default;
};

class DebugScreen {
 public:
  explicit DebugScreen(bool initialFlag);
  // Unlinks the screen under the list lock.
  virtual ~DebugScreen();
  DebugScreen(const DebugScreen&) = delete;
  DebugScreen& operator=(const DebugScreen&) = delete;

  virtual void OnBind(void* boundInterface) { (void)boundInterface; }
  // Calls source->QueryInterface(InterfaceId()) and hands the result to
  // OnBind. A null source binds null.
  virtual void Bind(DebugBindSource* source);
  virtual void OnInput(const void* input) { (void)input; }
  // Writes "DEBUGSCREEN".
  virtual void GetName(oStringA& out) const;
  // Writes null: the base has no line source.
  virtual void GetLineSource(DebugLineSource*& out) const { out = nullptr; }
  virtual void GetChildSource(DebugLineSource*& out, uint32_t index) const {
    (void)index;
    out = nullptr;
  }
  virtual bool HandleKey(uint32_t key, uint32_t modifiers) {
    (void)key;
    (void)modifiers;
    return false;
  }
  virtual bool IsActive() const { return active_ != 0; }
  virtual void SetActive(bool active) { active_ = active ? 1 : 0; }
  virtual bool GetInitialFlag() const { return initial_ != 0; }

  // The interface id of debug screens.
  static InterfaceId InterfaceIdOfScreens();

  // The global list: First() is the newest screen; Next() of the oldest is
  // End(). Walk only while holding ScreenListLock().
  static DebugScreen* First();
  DebugScreen* Next() const { return next_; }
  DebugScreen* Previous() const { return previous_; }
  static DebugScreen* End();
  static oCriticalSection& ScreenListLock();

 private:
  struct EndMarkerTag {};
  explicit DebugScreen(EndMarkerTag);

  DebugScreen* next_;
  DebugScreen* previous_;
  DebugScreen* owner_;
  uint8_t initial_;
  uint8_t active_;
};
