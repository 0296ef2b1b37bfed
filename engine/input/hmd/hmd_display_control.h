// IHmdDisplayControl: what the render pipeline asks of the head-mounted
// display layer besides IOculus: the display's mode query (false: the
// pipeline takes on an HMD stereo mode only once it runs full screen at the
// display's resolution), the display setting that the pipeline keeps equal
// to its own first HMD option, and the distortion variant the display wants
// (the pipeline draws variant 1; any other answer makes it size its targets
// again). Nothing in the client answers it yet; without
// it the pipeline keeps its HMD options to itself.
//
// Game thread.
#pragma once

#include <cstdint>

class IHmdDisplayControl {
 public:
  static constexpr const char* kInterfaceName = "IHmdDisplayControl";

  virtual bool QueryDisplayMode() const = 0;
  virtual bool GetDisplaySetting() const = 0;
  virtual void SetDisplaySetting(bool on) = 0;
  virtual int32_t GetDistortionVariant() const = 0;

 protected:
  ~IHmdDisplayControl() = default;
};
