/*
 * Counts the processors in the calling thread's affinity set, falling back to the online count and
 * finally to 1.
 */
#include "src/core/platform/processor_count.h"

#include <sched.h>
#include <unistd.h>

uint32_t GetProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint32_t>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 1u;
}
