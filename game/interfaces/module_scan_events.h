// IModuleScanEvents: what a scanner module's point scanner tells its module
// (declared minimal here for the module component to implement): a scan of
// a point object started (code 0), was aborted (1) or completed (2), with
// the progress at the time, and the progress while it runs. Game thread.
#pragma once

#include <cstdint>

class GameObjectHandle;

class IModuleScanEvents {
 public:
  static constexpr const char* kInterfaceName = "IModuleScanEvents";
  enum Code : int32_t { kStarted = 0, kAborted = 1, kCompleted = 2 };

  virtual void OnScanEvent(int32_t code, const GameObjectHandle& object, float value) = 0;
  virtual void OnScanProgress(const GameObjectHandle& object, float progress) = 0;

 protected:
  ~IModuleScanEvents() = default;
};
