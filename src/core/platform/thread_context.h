// Per-thread record of the engine, kept in static thread-local storage, and
// the per-thread exit callbacks that run when a thread ends.
#pragma once

#include <cstdint>

class EngineHeap;

constexpr int kThreadContextStackDepth = 64;

// Size of the process-wide reader-slot pool (indexes into every oRWLock's
// per-slot reader counts).
constexpr int kReaderSlotCount = 128;

struct ThreadContext {
  // Allocation-tag stack depth (the heap registry's second per-thread stack).
  int32_t tagStackDepth = 0;
  // Number of entries in heapStack (at most 64).
  int32_t heapStackDepth = 0;
  // Slot in the 32-entry thread registry, -1 when not registered.
  int32_t registrySlot = -1;
  // Index into the reader counts of every oRWLock, -1 until first needed;
  // kNoReaderSlot when the pool was empty at that time (the thread then
  // works without a slot for the rest of its life).
  int32_t readerSlot = -1;
  // Lock-owner number, -1 until first needed (first value 1, never reused).
  int32_t threadSerial = -1;
  // Spin-lock statistics.
  int32_t contendedSpinWaits = 0;
  int32_t spinLocksTaken = 0;
  const void* lockWaitedFor = nullptr;
  // Allocation tags pushed around resource loads.
  int32_t tagStack[kThreadContextStackDepth] = {};
  // Current heaps; the top entry serves EngineHeapAlloc.
  EngineHeap* heapStack[kThreadContextStackDepth] = {};
  // Job thread's context and its bit in queue affinity masks.
  void* jobContext = nullptr;
  int32_t jobThreadBit = -1;
  // Engine thread id given by the thread registry (0 = not registered).
  uint32_t engineThreadId = 0;
  // Per-thread generator state for lock back-off (0 = not seeded yet).
  uint32_t backoffState = 0;
  // The graphics layer's device contexts of this thread: the default one
  // (the immediate context on the thread that made the device) and an
  // override set while the thread records elsewhere. Null when unset; typed
  // by the graphics layer.
  void* defaultDeviceContext = nullptr;
  void* overrideDeviceContext = nullptr;
  // Library callbacks this thread is running now (the HTTP client's events).
  int32_t callbacksInProgress = 0;

  static constexpr int32_t kNoReaderSlot = -2;

  // The calling thread's record.
  static ThreadContext& Current();
  // The calling thread's registry slot (-1 when not registered).
  static int32_t CurrentIndex();
  // The calling thread's reader-lock slot (0..127), claimed on first use and
  // given back when the thread ends; -1 when the pool was empty.
  static int32_t ReaderSlot();
};

// The calling thread's serial number, assigned on first use from one
// process-wide counter (first value 1, never reused; never 0 or -1).
int32_t GetThreadSerial();

// Per-thread exit callbacks: each runs once, in the order added, on the
// thread that added it when that thread ends. Returns false when the record
// could not be allocated (the callback will then not run).
using ThreadExitCallback = void (*)(void* argument);
bool AddThreadExitCallback(ThreadExitCallback function, void* argument);
