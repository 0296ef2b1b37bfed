// IScannerState: how far the ship's scanners have got with another object
// (declared minimal here for the scanners to implement). Game thread.
#pragma once

#include <cstdint>

class GameObjectHandle;

class IScannerState {
 public:
  static constexpr const char* kInterfaceName = "IScannerState";
  static constexpr int32_t kCargoScan = 0;
  static constexpr int32_t kCrimeScan = 1;
  static constexpr int32_t kComplete = 3;

  // 0 not started to 3 complete, for one kind of scan.
  virtual int32_t GetScanState(const GameObjectHandle& target, int32_t kind) const = 0;
  // How far that scan has got, 0 to 1.
  virtual float GetScanProgress(const GameObjectHandle& target, int32_t kind) const {
    (void)target;
    (void)kind;
    return 0.0f;
  }

 protected:
  ~IScannerState() = default;
};
