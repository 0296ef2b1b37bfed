// The process's skeleton: the entry that splits the command line, the
// platform main that builds the application object and hands the game to
// the "RunLoop" thread, and the main thread's request pump (the requests
// themselves are in src/core/platform/main_thread_requests.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "src/core/platform/main_thread_requests.h"

class oThread;
class oEvent;

// The application object's interface to the platform.
class RunLoopInterface {
 public:
  virtual ~RunLoopInterface() = default;
  // Main thread, right after construction.
  virtual void OnConstructed() = 0;
  // Main thread, last call before destruction.
  virtual void BeforeDestroy() = 0;
  // RunLoop thread, first call; the application keeps the thread object.
  virtual void SetRunLoopThread(oThread* thread) = 0;
  // RunLoop thread: the application's whole start-up. The status is not
  // examined by the platform.
  virtual int32_t Init() = 0;
  // RunLoop thread: the application's teardown.
  virtual void ShutDown() = 0;
  // RunLoop thread: the main loop, returning when the game ends.
  virtual void Run() = 0;
  // Main thread, after the RunLoop thread has ended.
  virtual void OnRunLoopFinished() = 0;
};

// How the entry describes the application to the platform main.
class ApplicationFactory {
 public:
  virtual ~ApplicationFactory() = default;
  // First call, on the main thread, before anything else.
  virtual void PreInit() = 0;
  // Bytes and alignment of the application object.
  virtual uint32_t ObjectSize() = 0;
  virtual uint32_t ObjectAlignment() = 0;
  // Builds the application object in memory given by the caller (at least
  // ObjectSize() bytes, aligned to ObjectAlignment()) and returns its
  // interface.
  virtual RunLoopInterface* ConstructInPlace(void* memory, uint32_t size) = 0;
  // Destroys the object without freeing its memory.
  virtual void DestroyInPlace(RunLoopInterface* application) = 0;
  // Heap forms (not used by the platform main).
  virtual RunLoopInterface* Create() = 0;
  virtual void Delete(RunLoopInterface* application) = 0;
  // Last call: the framework's final shut-down. The value left in *result
  // is the process's exit code.
  virtual void Finish(int* result) = 0;
};

// Bytes of the main thread's stack that hold the small engine heap used
// while the RunLoop thread object is created.
constexpr uint32_t kMainStackHeapBytes = 9904;

// Runs the application: pre-init, construction on the main thread's stack,
// the RunLoop thread (job-thread number 1, named "RunLoop"), the request
// pump until the RunLoop thread has finished, destruction and finish.
// SIGINT and SIGTERM raise the platform's quit request while it runs.
// Returns the exit code that ApplicationFactory::Finish leaves (0).
int PlatformMain(ApplicationFactory& factory);

// The process entry: joins argv[1..argc-1] with blanks, splits the result
// with CommandLine::Parse and runs PlatformMain.
int PlatformEntry(int argc, char** argv, ApplicationFactory& factory);

// Entry of the RunLoop thread: SetRunLoopThread, Init, Run, ShutDown.
void RunLoopThreadMain(oThread* thread);
