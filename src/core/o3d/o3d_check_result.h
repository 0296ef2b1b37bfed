// The graphics layer's one failure path: every failed device or display call
// goes, with the device-removed reason, the reporting source file and line,
// to the current device's failure callback (dropped while no device has set
// its callbacks). Positive status codes are reported too; the check answers
// result >= 0. Any thread.
#pragma once

#include <cstdint>

namespace sd3d {
class Device;
}

using o3dFailureCallback = void (*)(int32_t result, uint32_t removedReason, const char* sourceFile, int32_t line);

// Installs the callback reports go to (the current device's); answers the
// one installed before. Null drops reports.
o3dFailureCallback o3dSetCurrentFailureCallback(o3dFailureCallback callback);
o3dFailureCallback o3dGetCurrentFailureCallback();

// True when result >= 0. A non-zero result is reported; the removed reason
// is asked of `device` when the result is "device removed" (0x887A0005).
bool o3dCheckResult(int32_t result, sd3d::Device* device, const char* sourceFile, int32_t line);
