/*
 * Keeps one process-wide failure callback in an atomic and sends every non-zero result to it;
 * positive codes are reported yet still count as success.
 */
#include "src/core/o3d/o3d_check_result.h"

#include <atomic>

#include "platform/d3d11/sd3d_device.h"

namespace {
std::atomic<o3dFailureCallback> gFailureCallback{nullptr};
}  // namespace

o3dFailureCallback o3dSetCurrentFailureCallback(o3dFailureCallback callback) {
  return gFailureCallback.exchange(callback);
}

o3dFailureCallback o3dGetCurrentFailureCallback() { return gFailureCallback.load(); }

bool o3dCheckResult(int32_t result, sd3d::Device* device, const char* sourceFile, int32_t line) {
  if (result != 0) {
    uint32_t reason = 0;
    if (result == sd3d::kErrorDeviceRemoved && device != nullptr) {
      reason = static_cast<uint32_t>(device->GetDeviceRemovedReason());
    }
    // Loaded once, so a callback cleared by another thread after the test cannot become a null
    // call.
    const o3dFailureCallback callback = gFailureCallback.load();
    if (callback != nullptr) callback(result, reason, sourceFile, line);
  }
  return result >= 0;
}
