// ICaptureProgress: told by environment map activities below it whether a
// capture of theirs is pending (1) or done (0).
#pragma once

#include <cstdint>

class ICaptureProgress {
 public:
  static constexpr const char* kInterfaceName = "ICaptureProgress";
  virtual void SetCapturePending(uint32_t pending) = 0;

 protected:
  ~ICaptureProgress() = default;
};
