// The display description (o3dDisplayDesc): the window, windowed or full
// screen, the output and mode used in full screen, the back-buffer format
// and size, multisampling, vertical sync and the presenter. A value record,
// copied in and out whole. Also the window host through which the device
// asks the window's client size (the application wires its window layer).
#pragma once

#include <cstdint>

class o3dPresenterFactory;

struct o3dDisplayDesc {
  void* window;
  uint8_t windowed;
  uint32_t outputIndex;
  uint32_t modeIndex;
  uint32_t format;  // o3dFormat
  uint32_t width;
  uint32_t height;
  uint32_t multisample;  // level 0-7
  uint8_t vsync;
  uint8_t presentInterval;  // used when vsync is 1; 0 counts as 1
  o3dPresenterFactory* presenterFactory;
  uint8_t fixedSize;
};

// Sample count of a multisample level: 0 gives 1; 1-2 give 2; 3-5 give 4;
// 6 and above give 8.
inline uint32_t o3dSampleCount(uint32_t level) {
  if (level == 0) return 1;
  if (level <= 2) return 2;
  if (level <= 5) return 4;
  return 8;
}

// The sync interval a present uses.
inline uint32_t o3dSyncInterval(const o3dDisplayDesc& desc) {
  if (desc.vsync != 1) return 0;
  return desc.presentInterval == 0 ? 1 : desc.presentInterval;
}

// The window the device shows: its client size (0 x 0 when minimised).
class o3dWindowHost {
 public:
  virtual ~o3dWindowHost() = default;
  virtual bool GetClientSize(void* window, uint32_t* width, uint32_t* height) = 0;
};
