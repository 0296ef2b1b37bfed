/*
 * Passes the job's record by reference to the current device; the payload is not freed here.
 */
#include "src/core/o3d/o3d_async_swap.h"

#include "src/core/o3d/o3d_device.h"

void o3dAsyncSwapRun(void* payload) {
  o3dDevice* device = o3dDevice::Current();
  if (device == nullptr || payload == nullptr) return;
  device->PresentRecord(*static_cast<const o3dPresentRecord*>(payload));
}
