// The report of failed graphics memory allocations. The graphics memory
// allocator calls one failure handler with the failed size; the handler
// counts the failure, posts the telemetry event "OutOfGPUMemory" at a rate
// that halves with every report (reports at least 1, 2, 4, 8 ... seconds
// apart, failures in between counted into the next report), and, when the
// allocator marks the failure fatal, reports at once and ends the process
// with the "System Error" box (text 5) and exit code 2. Without a telemetry
// sink nothing is reported and failures keep being counted.
//
// Event text: "Alloc=%i&Failures=%i&Commit=<n>&HWM=<n>&Fatal=true|false",
// the committed bytes and the high-water mark as 64-bit decimals (the same
// text as "%i" below 2^31, no wrap above 2 GiB).
//
// One process-wide state. The handler runs on the thread of the failed
// allocation; the per-frame update on the RunLoop thread; the state is
// guarded by a lock.
#pragma once

#include <cstdint>

namespace oWeb {
class ITelemetry;
}
class o3dDevice;

// The graphics memory allocator's accounting and its failure handler.
class GpuMemoryAllocator {
 public:
  virtual uint64_t CommittedBytes() const = 0;
  virtual uint64_t HighWaterMark() const = 0;
  // The handler answers whether the allocation is tried again; the
  // companion is called when the allocator gives memory back.
  virtual void InstallFailureHandlers(bool (*handler)(uint32_t size), void (*companion)()) = 0;
  virtual void RemoveFailureHandlers() = 0;

 protected:
  ~GpuMemoryAllocator() = default;
};

// The device's GPU memory statistics as the allocator: its total and peak,
// its out-of-memory callback.
class DeviceGpuMemory final : public GpuMemoryAllocator {
 public:
  explicit DeviceGpuMemory(o3dDevice* device) : device_(device) {}
  virtual ~DeviceGpuMemory() = default;
  uint64_t CommittedBytes() const override;
  uint64_t HighWaterMark() const override;
  void InstallFailureHandlers(bool (*handler)(uint32_t size), void (*companion)()) override;
  void RemoveFailureHandlers() override;

 private:
  o3dDevice* device_;
};

// Remembers the allocator and installs the handler and a no-op companion
// (null: removes them from the allocator installed before).
void InstallGpuMemoryFailureHandler(GpuMemoryAllocator* allocator);
// The handler: false (the allocation fails) unless the process ends.
bool OnGpuAllocationFailed(uint32_t size);
// Once a frame: the sink (may be null) and the frame time.
void UpdateGpuMemoryReport(oWeb::ITelemetry* telemetry, float seconds);
// Set by the allocator when a failure cannot be survived.
void SetGpuMemoryFailureFatal(bool fatal);
// The event text of a report.
void FormatGpuMemoryReport(char* out, uint32_t size, int32_t failedSize, int32_t failures, uint64_t committed,
                           uint64_t highWater, bool fatal);

// State for tests and the debug shell.
struct GpuMemoryReportState {
  int32_t lastFailedSize = 0;
  int32_t failuresSinceReport = 0;
  bool fatal = false;
  float reportTimer = 0.0f;
  float reportInterval = 1.0f;
};
GpuMemoryReportState GetGpuMemoryReportState();
// Back to the start values, no allocator and no sink.
void ResetGpuMemoryReport();
// Replaces the process's ending on a fatal failure (tests; null restores
// ShowSystemErrorAndExit).
using GpuMemoryFatalExit = void (*)(int32_t textIndex, int32_t exitCode);
void SetGpuMemoryFatalExit(GpuMemoryFatalExit exitFunction);
