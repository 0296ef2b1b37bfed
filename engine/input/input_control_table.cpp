#include "engine/input/input_control_table.h"

#include "src/core/platform/scoped_lock.h"

InputControlTable::~InputControlTable() {
  oScopedLock<oCriticalSection> guard(lock_);
  for (auto& entry : controls_) entry.second->owner = nullptr;
  controls_.clear();
}

InputControlRef InputControlTable::GetControl(const char* name) {
  const oStringA key(name != nullptr ? name : "");
  oScopedLock<oCriticalSection> guard(lock_);
  auto it = controls_.find(key);
  if (it != controls_.end()) {
    InputControlRef::AddRef(it->second);
    return InputControlRef(it->second);
  }
  InputControl* control = InputControlRef::NewRecord(key, this);
  if (control == nullptr) return InputControlRef();
  controls_.emplace(key, control);
  return InputControlRef(control);
}

void InputControlTable::ForgetNamedRecord(const oStringA& name, InputControl* record) {
  oScopedLock<oCriticalSection> guard(lock_);
  auto it = controls_.find(name);
  if (it != controls_.end() && it->second == record) controls_.erase(it);
}

void InputControlTable::BeginFrame() {
  oScopedLock<oCriticalSection> guard(lock_);
  for (auto& entry : controls_) entry.second->BeginFrame();
}

uint32_t InputControlTable::Count() const {
  oScopedLock<oCriticalSection> guard(lock_);
  return static_cast<uint32_t>(controls_.size());
}

InputControl* InputControlTable::Peek(const char* name) const {
  oScopedLock<oCriticalSection> guard(lock_);
  auto it = controls_.find(oStringA(name != nullptr ? name : ""));
  return it != controls_.end() ? it->second : nullptr;
}
