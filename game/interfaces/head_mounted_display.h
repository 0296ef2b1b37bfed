// IHeadMountedDisplayNotices: the head-mounted display support's notices
// for the player (the direct-mode message and the warning), minimal for the
// display support to implement: whether its device is there and ready,
// whether the display is active, whether a notice applies now (with the
// 64-bit value it comes with and the seconds it stays), and that the player
// acknowledged it. Game thread.
#pragma once

#include <cstdint>

class IHeadMountedDisplayNotices {
 public:
  static constexpr const char* kInterfaceName = "IHeadMountedDisplayNotices";
  enum Notice : uint32_t { kDirectModeMessage = 0, kWarning = 1 };

  virtual bool IsDeviceReady() const = 0;
  virtual bool IsActive() const = 0;
  virtual bool GetNotice(uint32_t notice, uint64_t* value, float* seconds) const = 0;
  virtual void AcknowledgeNotice(uint32_t notice) = 0;

 protected:
  ~IHeadMountedDisplayNotices() = default;
};
