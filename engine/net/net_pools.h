// The transport's two process-wide pools: letter objects and queued letters.
// They exist while a transport lives or any element is still out, and go
// away with the last of both.
//
// Alloc and Free are lock-free and callable from any thread; Acquire and
// Release (per transport) take a process-wide mutex.
#pragma once

#include <cstdint>

namespace oNet2 {

struct NetPools {
  static void AcquireForTransport(uint32_t letterBytes, uint32_t queuedLetterBytes);
  static void ReleaseForTransport();
  // Null when no pool exists or memory ran out.
  static void* AllocLetter();
  static void FreeLetter(void* element);
  static void* AllocQueuedLetter();
  static void FreeQueuedLetter(void* element);
  // Elements out of either pool.
  static uint32_t LiveElements();
  static bool Exist();
};

}  // namespace oNet2
