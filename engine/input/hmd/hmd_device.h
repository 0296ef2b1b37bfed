// HmdDevice: the head-mounted display as the game uses it, over the display
// runtime (platform/hmd). Create opens a real HMD or a virtual one; the rest
// answers the display, the tracking, the timing and the poses of the device.
// Times are seconds on the runtime's clock.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace shmd {
struct Hmd;
}

class HmdDevice {
 public:
  // Capabilities enabled on a real HMD: low persistence and dynamic
  // prediction.
  static constexpr uint32_t kEnabledCaps = 0x280;
  // Tracking asked of a real HMD: orientation, yaw correction and position,
  // of which orientation is required.
  static constexpr uint32_t kTrackingSupported = 0x70;
  static constexpr uint32_t kTrackingRequired = 0x10;

  struct DisplayInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t monitor = -1;
  };
  struct HmdInfo {
    uint8_t kind = 0;  // 0 none, 1 DK1, 2 DKHD, 4 DK2, 5 other
    float cameraFrustumH = 0.0f;
    float cameraFrustumV = 0.0f;
    bool hasPositionTracking = false;
  };
  struct TimingInfo {
    float interval = 0.0f;
    float delay1 = 0.0f;
    float delay2 = 0.0f;
    int32_t scanOutKind = 4;  // 0 to 3; any other reported kind is 4
  };
  struct HealthWarningState {
    bool displayed = false;
    double secondsUntilDismissible = 0.0;
  };

  HmdDevice() = default;
  ~HmdDevice();
  HmdDevice(const HmdDevice&) = delete;
  HmdDevice& operator=(const HmdDevice&) = delete;

  // Mode 0: the first real HMD only; mode 1: a real HMD, else a virtual one
  // of the kind; mode 2: the virtual HMD only. False (and no HMD held) when
  // the runtime does not start, no HMD is present or a real HMD's tracking
  // cannot be configured.
  bool Create(int32_t kind, int32_t mode);
  bool IsValid() const { return hmd_ != nullptr; }

  // Window 0 detaches.
  bool AttachToWindow(uintptr_t window);
  bool IsAttached() const { return window_ != 0; }
  bool IsExtendedDesktop() const;

  // True when the HMD's display was found (always in direct mode).
  bool GetDisplayInfo(DisplayInfo* out) const;
  void GetHmdInfo(HmdInfo* out) const;
  TimingInfo GetTimingInfo() const;
  double GetTime() const;

  // The head pose at a time; the status has bit 0x01 always and bit 0x02
  // when the position is tracked.
  uint32_t PoseAt(double time, oMatrix44* out) const;
  // The head pose at a time moved by the eye's offset (eye 0 or 1).
  uint32_t EyePoseAt(int32_t eye, double time, oMatrix44* out) const;
  void RecenterPose();
  HealthWarningState GetHealthWarningState() const;
  bool DismissHealthWarning();

 private:
  void Destroy();

  shmd::Hmd* hmd_ = nullptr;
  uintptr_t window_ = 0;
};
