// DisplayDeviceQuery: what the display adapters tell the graphics manager
// each frame about the device's frames: the GPU group the frame goes to,
// how many groups take turns (alternate-frame rendering), and whether the
// group is new. The device layer here drives one GPU and no driver offers
// alternate frames, so a set-up over a device always polls group 0 of 1.
//
// Game thread (the RunLoop thread). Bad input: without a device the set-up
// fails and the poll keeps the single-GPU answer.
#pragma once

#include "engine/ui/ui_render_node.h"

class o3dDevice;

class DisplayDeviceQuery {
 public:
  virtual ~DisplayDeviceQuery() = default;
  // True when the query can poll the device's frames.
  virtual bool SetUp(o3dDevice* device) { return device != nullptr; }
  virtual MultiGpuFrameState Poll() { return MultiGpuFrameState(); }
};
