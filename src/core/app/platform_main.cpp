#include "src/core/app/platform_main.h"

#include <alloca.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/app/command_line.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/console.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"
#include "src/core/platform/time.h"

namespace platform_main_detail {

// The pump's wait for input before it tests the RunLoop thread again.
constexpr uint32_t kPumpWaitMilliseconds = 100;
constexpr uint32_t kDefaultObjectAlignment = 16;
constexpr int32_t kRunLoopJobThreadNumber = 1;
constexpr char kRunLoopThreadName[] = "RunLoop";

}  // namespace platform_main_detail

// --- The RunLoop thread and the platform main -------------------------------------

namespace {
// Set by the RunLoop thread once the application has shut down; the pump
// stops serving when it sees it.
std::atomic<bool> gRunLoopDone{false};
}  // namespace

void RunLoopThreadMain(oThread* thread) {
  RunLoopInterface* application = static_cast<RunLoopInterface*>(thread->GetArgument());
  application->SetRunLoopThread(thread);
  (void)application->Init();
  application->Run();
  application->ShutDown();
  // Wake the pump now rather than at the end of its wait.
  gRunLoopDone.store(true, std::memory_order_release);
  auto wake = MakeMainThreadCall([] {});
  MainThreadRequest* request = nullptr;
  if (RunOnMainThread(&request, wake) && request != nullptr) request->Release();
}

int PlatformMain(ApplicationFactory& factory) {
  using namespace platform_main_detail;
  factory.PreInit();

  // The application object lives on this thread's stack.
  const uint32_t size = factory.ObjectSize();
  uint32_t alignment = factory.ObjectAlignment();
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = kDefaultObjectAlignment;
  void* raw = alloca(static_cast<size_t>(size) + alignment);
  void* memory = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + alignment - 1) &
                                         ~static_cast<uintptr_t>(alignment - 1));
  RunLoopInterface* application = factory.ConstructInPlace(memory, size);
  if (application == nullptr) {
    WriteStderr("PlatformMain: the application object could not be constructed\n");
    int failed = 1;
    factory.Finish(&failed);
    return failed;
  }
  application->OnConstructed();

  PlatformStartUp();
  {
    // A small heap in this thread's stack serves the RunLoop thread object.
    alignas(16) unsigned char heapMemory[kMainStackHeapBytes];
    EngineHeap stackHeap(sizeof(heapMemory), heapMemory, 0);
    PushHeap(&stackHeap);
    oThread* runLoop = new oThread(&RunLoopThreadMain, application, kRunLoopJobThreadNumber, 0);
    runLoop->SetName(kRunLoopThreadName);
    PopHeap();

    MainThreadRequests::Open();
    InstallQuitSignalHandlers();
    gRunLoopDone.store(false, std::memory_order_relaxed);
    runLoop->Resume();

    // The pump: serve requests until the RunLoop thread has finished (or
    // says it is about to).
    while (!runLoop->IsFinished() && !gRunLoopDone.load(std::memory_order_acquire)) {
      MainThreadRequests::Serve();
      MainThreadRequests::WaitForRequests(kPumpWaitMilliseconds);
    }
    MainThreadRequests::Close();
    RemoveQuitSignalHandlers();

    runLoop->Stop();
    delete runLoop;  // back into the stack heap
  }
  PlatformShutDown();

  application->OnRunLoopFinished();
  application->BeforeDestroy();
  factory.DestroyInPlace(application);
  int result = 0;
  factory.Finish(&result);
  return result;
}

int PlatformEntry(int argc, char** argv, ApplicationFactory& factory) {
  // The joined line is built with the C library: no engine heap exists yet.
  size_t length = 1;
  for (int i = 1; i < argc; ++i) length += std::strlen(argv[i]) + 1;
  char* line = static_cast<char*>(std::malloc(length));
  if (line != nullptr) {
    size_t used = 0;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) line[used++] = ' ';
      const size_t n = std::strlen(argv[i]);
      std::memcpy(line + used, argv[i], n);
      used += n;
    }
    line[used] = '\0';
    CommandLine::Parse(line);
    std::free(line);
  } else {
    CommandLine::Parse(nullptr);
  }
  return PlatformMain(factory);
}
