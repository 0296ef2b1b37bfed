// IModuleServiceCompletion: told once a station service has been applied
// to every slot of a module (after a rearm, for instance), so that the
// module can take up its new state at once. A module without it needs no
// word. Game thread.
#pragma once

class IModuleServiceCompletion {
 public:
  static constexpr const char* kInterfaceName = "IModuleServiceCompletion";

  virtual void OnServiceCompleted() = 0;

 protected:
  ~IModuleServiceCompletion() = default;
};
