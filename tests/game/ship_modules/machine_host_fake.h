// A module object's machine host that knows one machine: a state asked
// for is entered at once (unless it holds), and the state last asked for
// is kept.
#pragma once

#include <string>

#include "engine/activities/state_machine_host.h"

namespace module_test {

class MachineHost final : public IStateMachineHost, public IBoundImplementation {
 public:
  explicit MachineHost(const char* name) : name_(name) {}
  bool HasEntry(const char* name) const override { return name_ == name; }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t, const char* text) override {
    target = text;
    if (!holds) state = text;
    return true;
  }
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return target.c_str(); }
  bool IsBoundRunning(int32_t) const override { return true; }

  std::string state = "Fine";
  std::string target = "Fine";
  bool holds = false;  // requests are kept but not entered yet

 private:
  std::string name_;
};

}  // namespace module_test
