/*
 * Failures arrive from the installed allocator, or from a device through its callback, and end in
 * OnGpuAllocationFailed, which works on one shared state. The per-frame update supplies that
 * state's sink and runs its timer down, so without updates neither a first report nor a later
 * spaced one comes. Functions here that touch the state take its lock.
 */
#include "engine/graphics/gpu_memory_report.h"

#include <cinttypes>
#include <cstdio>

#include "engine/webservices/web_api_interfaces.h"
#include "src/core/app/framework_application.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

namespace {

constexpr int32_t kGpuMemoryTextIndex = 5;
constexpr int32_t kGpuMemoryExitCode = 2;

struct State {
  oCriticalSection lock;
  GpuMemoryAllocator* allocator = nullptr;
  oWeb::ITelemetry* telemetry = nullptr;
  GpuMemoryReportState values;
  GpuMemoryFatalExit exit = nullptr;
};

State& Get() {
  static State state;
  return state;
}

// The callback given to the device; it forwards to the shared handler.
bool DeviceHandler(uint32_t bytes) { return OnGpuAllocationFailed(bytes); }
void NoCompanion() {}

}  // namespace

uint64_t DeviceGpuMemory::CommittedBytes() const { return device_ != nullptr ? device_->GetTotalMemory() : 0; }
uint64_t DeviceGpuMemory::HighWaterMark() const { return device_ != nullptr ? device_->GetPeakMemory() : 0; }

void DeviceGpuMemory::InstallFailureHandlers(bool (*handler)(uint32_t), void (*)()) {
  // The handler argument only decides whether the callback is set or cleared; failures reach
  // OnGpuAllocationFailed through DeviceHandler either way.
  if (device_ != nullptr) device_->SetOutOfMemoryCallback(handler != nullptr ? DeviceHandler : nullptr);
}

void DeviceGpuMemory::RemoveFailureHandlers() {
  if (device_ != nullptr) device_->SetOutOfMemoryCallback(nullptr);
}

void InstallGpuMemoryFailureHandler(GpuMemoryAllocator* allocator) {
  State& s = Get();
  oScopedLock<oCriticalSection> guard(s.lock);
  // A replaced allocator loses its handlers first, so its failures are no longer counted beside
  // the new one's; installing the same allocator again skips the removal.
  if (s.allocator != nullptr && s.allocator != allocator) s.allocator->RemoveFailureHandlers();
  s.allocator = allocator;
  if (allocator != nullptr) allocator->InstallFailureHandlers(&OnGpuAllocationFailed, &NoCompanion);
}

void FormatGpuMemoryReport(char* out, uint32_t size, int32_t failedSize, int32_t failures, uint64_t committed,
                           uint64_t highWater, bool fatal) {
  std::snprintf(out, size, "Alloc=%i&Failures=%i&Commit=%" PRIu64 "&HWM=%" PRIu64 "&Fatal=%s", failedSize, failures,
                committed, highWater, fatal ? "true" : "false");
}

bool OnGpuAllocationFailed(uint32_t size) {
  State& s = Get();
  bool fatal = false;
  {
    oScopedLock<oCriticalSection> guard(s.lock);
    GpuMemoryReportState& v = s.values;
    ++v.failuresSinceReport;
    v.lastFailedSize = static_cast<int32_t>(size);
    const uint64_t committed = s.allocator != nullptr ? s.allocator->CommittedBytes() : 0;
    const uint64_t highWater = s.allocator != nullptr ? s.allocator->HighWaterMark() : 0;
    fatal = v.fatal;
    // Without a sink the count and timer stay untouched: after three unsent failures, a fourth
    // with a sink posts Failures=4. A fatal failure ignores the timer.
    if (s.telemetry != nullptr && (v.reportTimer <= 0.0f || fatal)) {
      char text[160];
      FormatGpuMemoryReport(text, sizeof(text), v.lastFailedSize, v.failuresSinceReport, committed, highWater, fatal);
      s.telemetry->PostEvent(oStringA("OutOfGPUMemory"), oStringA(text));
      // The timer takes the interval before it doubles: the first report sets 1 second and leaves
      // 2 for the next. Fatal reports double it too.
      v.reportTimer = v.reportInterval;
      v.reportInterval *= 2.0f;
      v.failuresSinceReport = 0;
    }
  }
  // Tested after the guard's scope, so the process ending runs without the lock held.
  if (!fatal) return false;
  if (s.exit != nullptr) {
    s.exit(kGpuMemoryTextIndex, kGpuMemoryExitCode);
    return false;
  }
  ShowSystemErrorAndExit(kGpuMemoryTextIndex, kGpuMemoryExitCode);
}

void UpdateGpuMemoryReport(oWeb::ITelemetry* telemetry, float seconds) {
  State& s = Get();
  oScopedLock<oCriticalSection> guard(s.lock);
  s.telemetry = telemetry;
  // May run far below zero; the next report sets the timer afresh, so idle time earns no extra
  // reports.
  s.values.reportTimer -= seconds;
}

void SetGpuMemoryFailureFatal(bool fatal) {
  State& s = Get();
  oScopedLock<oCriticalSection> guard(s.lock);
  s.values.fatal = fatal;
}

GpuMemoryReportState GetGpuMemoryReportState() {
  State& s = Get();
  oScopedLock<oCriticalSection> guard(s.lock);
  return s.values;
}

void ResetGpuMemoryReport() {
  State& s = Get();
  oScopedLock<oCriticalSection> guard(s.lock);
  // Must come before the pointer is cleared. The exit replacement survives a reset.
  if (s.allocator != nullptr) s.allocator->RemoveFailureHandlers();
  s.allocator = nullptr;
  s.telemetry = nullptr;
  s.values = GpuMemoryReportState();
}

void SetGpuMemoryFatalExit(GpuMemoryFatalExit exitFunction) {
  State& s = Get();
  oScopedLock<oCriticalSection> guard(s.lock);
  s.exit = exitFunction;
}
