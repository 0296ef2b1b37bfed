/*
 * Wraps a recursive pthread mutex whose Enter tries spinCount_ times before blocking; the owner's
 * nested Enter succeeds at once, and each successful entry needs its own Leave.
 */
#include "src/core/platform/critical_section.h"

#include <cstdlib>

PlatformCriticalSection::PlatformCriticalSection(uint32_t spinCount) : spinCount_(spinCount) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Aborts because a constructor has no result through which to report an unusable mutex.
  if (pthread_mutex_init(&mutex_, &attr) != 0) std::abort();
  pthread_mutexattr_destroy(&attr);
}

PlatformCriticalSection::~PlatformCriticalSection() { pthread_mutex_destroy(&mutex_); }

void PlatformCriticalSection::Enter() {
  for (uint32_t i = 0; i < spinCount_; ++i) {
    if (pthread_mutex_trylock(&mutex_) == 0) return;
    CpuPause();
  }
  pthread_mutex_lock(&mutex_);
}

bool PlatformCriticalSection::TryEnter() { return pthread_mutex_trylock(&mutex_) == 0; }

void PlatformCriticalSection::Leave() { pthread_mutex_unlock(&mutex_); }
