// InputControlTable: every named control of the input manager, found by
// name without regard to case. GetControl makes a control on first use
// (all values 0) and hands out a counted handle; the last handle's release
// makes the table forget the control (under the table's lock, so a lookup
// never returns a control that is being freed; getting the name again makes
// a new control). BeginFrame ages every control: the current fields become
// the previous ones and are cleared.
//
// Any thread: GetControl, Forget and BeginFrame take the table's recursive
// lock. A null or empty name names the control with the empty name.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "src/core/input/input_control_ref.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class InputControlTable final : public InputControlOwner {
 public:
  InputControlTable() = default;
  // Controls still held elsewhere lose their owner (their last release
  // then only frees them).
  ~InputControlTable() override;
  InputControlTable(const InputControlTable&) = delete;
  InputControlTable& operator=(const InputControlTable&) = delete;

  InputControlRef GetControl(const char* name);
  void BeginFrame();
  uint32_t Count() const;
  // The control of a name without taking a reference (null when none).
  InputControl* Peek(const char* name) const;

  // InputControlOwner.
  void LockControls() override { lock_.Lock(); }
  void UnlockControls() override { lock_.Unlock(); }
  void ForgetNamedRecord(const oStringA& name, InputControl* record) override;

 private:
  struct NoCaseHash {
    size_t operator()(const oStringA& s) const { return HashStringNoCase(s.Text()); }
  };
  struct NoCaseEqual {
    bool operator()(const oStringA& a, const oStringA& b) const { return oStringA::EqualsNoCase(a, b); }
  };
  mutable oCriticalSection lock_;
  std::unordered_map<oStringA, InputControl*, NoCaseHash, NoCaseEqual> controls_;
};
