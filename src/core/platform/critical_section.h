// The platform's recursive critical section: a mutex that the owning thread
// may enter again, which spins a while before it blocks.
#pragma once

#include <pthread.h>
#include <cstdint>

class PlatformCriticalSection {
 public:
  explicit PlatformCriticalSection(uint32_t spinCount = 0);
  ~PlatformCriticalSection();
  PlatformCriticalSection(const PlatformCriticalSection&) = delete;
  PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

  void Enter();
  bool TryEnter();
  void Leave();

  pthread_mutex_t* NativeHandle() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
  uint32_t spinCount_;
};

// Processor pause instruction for spin loops.
inline void CpuPause() { __builtin_ia32_pause(); }
