/*
 * Holds the three job-thread masks and answers whether the calling thread's job bit is in one; a
 * thread whose bit lies outside 0 to 31 matches none, which also avoids an invalid shift.
 */
#include "src/core/jobs/job_masks.h"

#include "src/core/platform/thread_context.h"

constinit std::atomic<uint32_t> gRunLoopThreadMask{0};
constinit std::atomic<uint32_t> gRenderThreadMask{0};
constinit std::atomic<uint32_t> gWorkerThreadsMask{0};

namespace {

bool JobBitInMask(const std::atomic<uint32_t>& mask) {
  const int32_t bit = ThreadContext::Current().jobThreadBit;
  if (bit < 0 || bit >= 32) return false;
  return (mask.load(std::memory_order_acquire) & (1u << bit)) != 0;
}

}  // namespace

bool IsRunLoopThread() { return JobBitInMask(gRunLoopThreadMask); }

bool IsRenderThread() { return JobBitInMask(gRenderThreadMask); }
