// An input manager whose named controls a test sets by hand (a press lasts
// until cleared), with the cursor at the test's normalised position.
#pragma once

#include <map>
#include <string>

#include "engine/input/input_manager_interface.h"
#include "src/core/input/input_control_ref.h"

namespace input_test {

// Serves as manager and as owner of its records. The test and the code under test reach the same
// record by name, and as Update does nothing, a value stays until it is overwritten or cleared.
class ScriptedInput final : public IInputManager, public InputControlOwner {
 public:
  ~ScriptedInput() override {
    // The records name this object as their owner, so the handles are dropped before its members
    // are destroyed.
    for (auto& [name, ref] : refs) ref.Reset();
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override {
    // The key is the exact text, so case matters here, and name must not be null because a
    // std::string is built from it.
    InputControlRef& ref = refs[name];
    if (!ref) ref = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    return ref;
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float* x, float* y, bool) override {
    *x = cursorX;
    *y = cursorY;
    return true;
  }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}

  // The reference outlives the temporary handle because refs keeps one of its own.
  InputControl& operator[](const char* name) { return *GetControl(name).Record(); }
  void ClearAll() {
    // Only value and presses are cleared; other fields keep what was written.
    for (auto& [name, ref] : refs) {
      ref->value = 0.0f;
      ref->presses = 0;
    }
  }

  std::map<std::string, InputControlRef> refs;
  float cursorX = 0.0f, cursorY = 0.0f;
  ControlGroupTable groups;
};

}  // namespace input_test
