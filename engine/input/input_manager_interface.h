// IInputManager: the input manager's face to input nodes and game code,
// found on the game object that carries the input manager (the root).
//
//   Update                the frame update (the application calls it once a
//                         frame, after the frame-update hub and the three
//                         hubs that follow it)
//   RequestGroupEnabled / RequestGroupDisabled
//                         a counted request for a control group to run or
//                         not (null for a name not in the group table)
//   GetControl            a counted handle to a named control, made on
//                         first use (null or empty: the empty name)
//   GroupsBegin / GroupsEnd
//                         the group table in its own order
//   GetCursorPosition / GetCursorPositionNormalised
//                         the cursor in the main window's client area
//                         (false without a window system or main window,
//                         or when asked while the window is not active)
//
// Update thread (the "RunLoop"); GetControl from any thread.
#pragma once

#include <cstdint>

#include "engine/input/control_groups.h"
#include "src/core/input/input_control_ref.h"

class IInputManager {
 public:
  static constexpr const char* kInterfaceName = "IInputManager";
  using GroupIterator = ControlGroupTable::Map::const_iterator;

  virtual void Update(float dt) = 0;
  virtual ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) = 0;
  virtual ControlGroupRequestRef RequestGroupDisabled(const char* name, uint32_t priority) = 0;
  virtual InputControlRef GetControl(const char* name) = 0;
  virtual GroupIterator GroupsBegin() const = 0;
  virtual GroupIterator GroupsEnd() const = 0;
  virtual bool GetCursorPositionNormalised(float* x, float* y, bool onlyWhenActive) = 0;
  virtual bool GetCursorPosition(int32_t* x, int32_t* y, bool onlyWhenActive) = 0;

 protected:
  ~IInputManager() = default;
};
