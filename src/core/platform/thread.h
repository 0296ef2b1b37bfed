// Engine threads: the thread object every engine thread runs in, the thread
// registry that numbers live engine threads, events and the debugger name.
#pragma once

#include <atomic>
#include <cstdint>

// Wait time-out meaning "no time-out" (0 means the same for these waits).
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Event, manual or automatic reset, initially not signalled.
struct PlatformEvent;
class oEvent {
 public:
  // The name is accepted for callers' sake; events are private to the
  // process here.
  explicit oEvent(bool manualReset = false, const char* name = nullptr);
  ~oEvent();
  oEvent(const oEvent&) = delete;
  oEvent& operator=(const oEvent&) = delete;

  void Set();
  void Reset();
  // True when signalled; false on time-out or failure. 0 and kInfinite both
  // wait without a time-out. An automatic-reset event is reset by the wait
  // that it releases.
  bool Wait(uint32_t milliseconds);
  // Releases the platform event; later waits fail.
  void Close();

  bool IsManualReset() const { return manualReset_; }

 private:
  PlatformEvent* handle_;
  bool manualReset_;
};

// Thread priority codes understood by oThread::SetPriority; any other value
// is taken as a platform priority level as it is.
enum : int32_t {
  kThreadPriorityCodeTimeCritical = -105,
  kThreadPriorityCodeHighest = -104,
  kThreadPriorityCodeAboveNormal = -103,
  kThreadPriorityCodeNormal = -102,
  kThreadPriorityCodeBelowNormal = -101,
  kThreadPriorityCodeLowest = -100,
};

// Platform priority levels.
enum : int32_t {
  kThreadPriorityIdle = -15,
  kThreadPriorityLowest = -2,
  kThreadPriorityBelowNormal = -1,
  kThreadPriorityNormal = 0,
  kThreadPriorityAboveNormal = 1,
  kThreadPriorityHighest = 2,
  kThreadPriorityTimeCritical = 15,
};

// The platform priority level for a priority code.
int32_t ThreadPriorityLevel(int32_t code);
// The scheduler's nice value that stands for a platform priority level.
int32_t ThreadPriorityNiceValue(int32_t level);

struct PlatformThread;

class oThread {
 public:
  using EntryFunction = void (*)(oThread* thread);

  // Creates the thread suspended; it runs `entry` after Resume. Stack size 0
  // means the system default. Ends the process when the system refuses to
  // create the thread.
  oThread(EntryFunction entry, void* argument, int32_t jobThreadNumber, uint32_t stackSize);
  // Stops the thread (waits for the entry function to return) and releases it.
  ~oThread();
  oThread(const oThread&) = delete;
  oThread& operator=(const oThread&) = delete;

  void Resume();
  // Records the code and applies its priority level (best effort).
  void SetPriority(int32_t code);
  // The owner sets the name before Resume and keeps the text alive.
  void SetName(const char* name) { name_ = name; }

  // Wake count + 1, then signals the wake event.
  void Wake();
  // Waits for the wake event, then records and returns the wake count.
  int32_t WaitForWake();
  // The same with a time-out in milliseconds (0 and kInfinite: none).
  int32_t WaitForWakeTimeout(uint32_t milliseconds);
  // Asks the thread to end and waits until its entry function returned.
  // Must not be called from the thread itself.
  void Stop();
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  oEvent* GetWakeEvent();

  // Polled by entry functions: return when set.
  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
  void* GetArgument() const { return argument_; }
  int32_t GetJobThreadNumber() const { return jobThreadNumber_; }
  const char* GetName() const { return name_; }
  int32_t GetPriority() const { return priority_; }

 private:
  friend uint32_t ThreadStartRoutine(void* parameter);
  friend struct PlatformThread;

  void* argument_;
  int32_t jobThreadNumber_;
  int32_t userWord_ = -1;
  PlatformThread* platform_;
  EntryFunction entry_;
  std::atomic<bool> stop_{false};
  const char* name_ = nullptr;
  int32_t priority_ = kThreadPriorityCodeNormal;
  std::atomic<bool> finished_{false};
};

// The entry of every oThread once it is resumed: registers the thread, names
// it for the debugger, sets the floating-point mode, runs the entry
// function, unregisters and sets the finished flag. Returns 0.
uint32_t ThreadStartRoutine(void* parameter);

// Names the calling thread for debuggers and system tools (at most 15
// characters are kept).
void SetDebuggerThreadName(const char* name);

// Process-wide table of live engine threads.
class ThreadRegistry {
 public:
  static constexpr int kEntryCount = 32;

  // Registers the calling thread with a new engine thread id. Outputs the id
  // and the entry index; returns false (both outputs -1) when the table is
  // full. The slot is not stored in the thread's context here.
  static bool Register(uint32_t* id, int32_t* slot, int32_t jobThreadNumber);
  // Registers the calling thread and records the slot and id in its context.
  static bool RegisterCurrent(int32_t jobThreadNumber);
  // Frees the calling thread's entry; nothing when it has none.
  static void Unregister();
  // Next engine thread id: never 0, never the id of a live entry.
  static uint32_t NewThreadId();
  // The calling thread's engine thread id, 0 when not registered.
  static uint32_t CurrentThreadId();
  // The job-thread number recorded in an entry (-1 for a free entry).
  static int32_t JobThreadNumber(int32_t slot);
};
