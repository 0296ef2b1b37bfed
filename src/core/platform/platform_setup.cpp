#include "src/core/platform/platform_setup.h"

#include "src/core/platform/thread.h"
#include "src/core/platform/time.h"
#include "src/core/platform/virtual_memory.h"

void PlatformOneTimeSetUp() {
  // The main thread is an engine thread with job-thread number 0.
  ThreadRegistry::RegisterCurrent(0);
  (void)SystemPageSize();
  InitPerformanceCounter();
  StartClocks();
}

void PlatformOneTimeTearDown() { ThreadRegistry::Unregister(); }
