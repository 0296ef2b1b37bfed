/*
 * Exercises the queue through which other threads have calls run on the main thread, and then the
 * complete platform entry that relies on it. A posting thread either waits for its call or
 * releases the handle, while the main thread serves the queue until it is closed. The PlatformMain
 * tests pass in factories and an application that write each step and its thread into a RunRecord,
 * which is compared with the expected sequence afterwards. The queue, the quit request, the
 * command line and the interactive flag are process-wide, so tests must leave them as they found
 * them.
 */
#include "src/core/app/platform_main.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/core/app/command_line.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/console.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"

namespace {

// Serves requests on the calling thread until done() holds.
template <typename Done>
void PumpUntil(Done done) {
  while (!done()) {
    MainThreadRequests::Serve();
    // The wait is bounded so that done() is looked at again even if no further request arrives, as
    // when a poster sets its flag after its last call.
    MainThreadRequests::WaitForRequests(10);
  }
  // Requests may have been queued between the last Serve and the moment done() turned true; this
  // runs them.
  MainThreadRequests::Serve();
}

class MainThreadRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThreadRequests::Open(); }
  // Also runs after the test that closes the queue itself, so Close has to tolerate a second call.
  void TearDown() override { MainThreadRequests::Close(); }
};

TEST_F(MainThreadRequestTest, OnTheMainThreadRunsAtOnceWithoutHandle) {
  int ran = 0;
  auto call = MakeMainThreadCall([&ran]() { ++ran; });
  // Starts as a non-null value that is never dereferenced, to show that the handle is overwritten
  // with null when the call runs at once.
  MainThreadRequest* handle = reinterpret_cast<MainThreadRequest*>(uintptr_t{1});
  EXPECT_TRUE(RunOnMainThread(&handle, call));
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(RunOnMainThreadSync(call));
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(MainThreadRequests::Serve(), 0u);
}

TEST_F(MainThreadRequestTest, PostedRequestsRunOnTheMainThreadInOrder) {
  const int32_t mainSerial = GetThreadSerial();
  std::vector<int> order;
  std::vector<int32_t> serials;
  std::atomic<bool> finished{false};
  std::atomic<int> results{0};
  std::thread poster([&]() {
    for (int i = 0; i < 3; ++i) {
      auto call = MakeMainThreadCall([&order, &serials, i]() {
        // The vectors need no lock: the pumping thread alone fills them, and the checks read them
        // after the join.
        order.push_back(i);
        serials.push_back(GetThreadSerial());
      });
      if (RunOnMainThreadSync(call)) results.fetch_add(1);
    }
    // A value comes back through the result holder.
    MainThreadResult<int> value = RunOnMainThreadAndWait([]() { return 41 + 1; });
    if (value.hasValue && value.value == 42) results.fetch_add(1);
    finished.store(true);
  });
  PumpUntil([&]() { return finished.load(); });
  poster.join();
  // Three synchronous calls and one returned value make 4.
  EXPECT_EQ(results.load(), 4);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (int32_t serial : serials) EXPECT_EQ(serial, mainSerial);
}

TEST_F(MainThreadRequestTest, ManyThreadsKeepTheirOwnOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<int> seen[kThreads];
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t]() {
      for (int i = 0; i < kEach; ++i) {
        auto call = MakeMainThreadCall([&seen, t, i]() { seen[t].push_back(i); });
        MainThreadRequest* request = nullptr;
        ASSERT_TRUE(RunOnMainThread(&request, call));
        ASSERT_NE(request, nullptr);
        request->Release();  // not waited for: the queue keeps its own reference
      }
      // Counts threads that have posted everything, not requests that have run, so some requests
      // may still be queued when the count reaches kThreads.
      done.fetch_add(1);
    });
  }
  PumpUntil([&]() { return done.load() == kThreads; });
  for (std::thread& thread : threads) thread.join();
  MainThreadRequests::Serve();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    // Order is promised only within one posting thread; how the four threads interleave is left
    // open.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST_F(MainThreadRequestTest, AcceptedRequestsCompleteWhenThePumpEnds) {
  std::atomic<int> ran{0};
  // The start value -1 tells a call that never returned from one that returned false.
  std::atomic<int> answer{-1};
  std::thread poster([&]() {
    auto call = MakeMainThreadCall([&ran]() { ran.fetch_add(1); });
    answer.store(RunOnMainThreadSync(call) ? 1 : 0);
  });
  // Wait until the request is queued, then end the pump without serving.
  while (!MainThreadRequests::WaitForRequests(10)) {
  }
  // Close runs what was already accepted, so the poster gets true and is not left waiting.
  MainThreadRequests::Close();
  poster.join();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(ran.load(), 1);
}

TEST(MainThreadRequestRefusal, PostAfterThePumpEndedFailsInsteadOfWaiting) {
  MainThreadRequests::Open();
  MainThreadRequests::Close();
  EXPECT_FALSE(MainThreadRequests::IsOpen());
  std::atomic<int> ran{0};
  // All start as true, so each has to be set to false by a refused call for the checks to hold.
  bool syncResult = true, postResult = true, hasValue = true;
  MainThreadRequest* handle = reinterpret_cast<MainThreadRequest*>(uintptr_t{1});
  std::thread other([&]() {
    auto call = MakeMainThreadCall([&ran]() { ran.fetch_add(1); });
    syncResult = RunOnMainThreadSync(call);
    postResult = RunOnMainThread(&handle, call);
    hasValue = RunOnMainThreadAndWait([]() { return 7; }).hasValue;
  });
  other.join();  // would hang if a refused request were waited for
  EXPECT_FALSE(syncResult);
  EXPECT_FALSE(postResult);
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(hasValue);
  EXPECT_EQ(ran.load(), 0);
  // The main thread itself still runs its own calls at once.
  auto call = MakeMainThreadCall([&ran]() { ran.fetch_add(1); });
  EXPECT_TRUE(RunOnMainThreadSync(call));
  EXPECT_EQ(ran.load(), 1);
}

// --- PlatformMain ------------------------------------------------------------------

struct RunRecord {
  std::vector<std::string> calls;
  // Guards calls, which the main thread and the run-loop thread both append to. The other fields
  // are written without it and compared by the test once PlatformMain has returned.
  std::mutex lock;
  int32_t mainSerial = -1;
  int32_t requestSerial = -1;
  int32_t runLoopSerial = -1;
  std::string threadName;
  int32_t jobThreadNumber = -1;
  bool threadFromStackHeap = false;
  bool quitSeen = false;
  bool alignedMemory = false;
  uint32_t sizeGiven = 0;
  int heapDepthAtPreInit = -1;
  int heapDepthAtFinish = -1;
  int heapCountAtPreInit = -1;
  int heapCountAtFinish = -1;
  bool onMainThread[4] = {};  // OnConstructed, OnRunLoopFinished, BeforeDestroy, DestroyInPlace

  void Add(const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(name);
  }
};

class RecordingApplication final : public RunLoopInterface {
 public:
  explicit RecordingApplication(RunRecord* record) : record_(record) {}
  ~RecordingApplication() override { record_->Add("~Application"); }
  void OnConstructed() override {
    record_->onMainThread[0] = GetThreadSerial() == record_->mainSerial;
    record_->Add("OnConstructed");
  }
  void BeforeDestroy() override {
    record_->onMainThread[2] = GetThreadSerial() == record_->mainSerial;
    record_->Add("BeforeDestroy");
  }
  // Called on the run-loop thread itself, so the serial and the name read here are that thread's
  // own.
  void SetRunLoopThread(oThread* thread) override {
    record_->Add("SetRunLoopThread");
    record_->runLoopSerial = GetThreadSerial();
    // Linux limits thread names to 16 bytes with the terminator, and pthread_getname_np wants a
    // buffer of at least that size.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    record_->threadName = name;
    record_->jobThreadNumber = thread->GetJobThreadNumber();
    EngineHeap* owner = GetHeapRegistry()->FindHeap(thread);
    // An owner other than the default heap shows that the thread object was allocated while
    // another heap was on top of the stack.
    record_->threadFromStackHeap = owner != nullptr && owner != GetHeapRegistry()->DefaultHeap();
  }
  int32_t Init() override {
    record_->Add("Init");
    return 5;  // not examined
  }
  void ShutDown() override { record_->Add("ShutDown"); }
  void Run() override {
    record_->Add("Run");
    RunRecord* record = record_;
    auto call = MakeMainThreadCall([record]() { record->requestSerial = GetThreadSerial(); });
    // Blocks until the main thread has run the call, so it can only succeed if PlatformMain serves
    // requests while the application runs.
    if (RunOnMainThreadSync(call)) record_->Add("request served");
    // raise returns after the handler has run on this thread, so the quit request can be read on
    // the very next line.
    raise(SIGTERM);  // turned into a quit request while the platform main runs
    record_->quitSeen = IsQuitRequested();
    // The request is process-wide and would otherwise still be set for the next run.
    ClearQuitRequest();
  }
  void OnRunLoopFinished() override {
    record_->onMainThread[1] = GetThreadSerial() == record_->mainSerial;
    record_->Add("OnRunLoopFinished");
  }

 private:
  RunRecord* record_;
};

class RecordingFactory final : public ApplicationFactory {
 public:
  explicit RecordingFactory(RunRecord* record) : record_(record) {}
  void PreInit() override {
    record_->mainSerial = GetThreadSerial();
    // Depth and heap count are taken before PlatformStartUp here, and the count again after
    // PlatformShutDown in Finish, so a heap created in between and not destroyed would make them
    // differ.
    record_->heapDepthAtPreInit = ThreadContext::Current().heapStackDepth;
    record_->heapCountAtPreInit = GetHeapRegistry()->HeapCount();
    PlatformStartUp();
    record_->Add("PreInit");
  }
  uint32_t ObjectSize() override { return sizeof(RecordingApplication); }
  uint32_t ObjectAlignment() override { return 16; }
  RunLoopInterface* ConstructInPlace(void* memory, uint32_t size) override {
    record_->alignedMemory = (reinterpret_cast<uintptr_t>(memory) & 15) == 0;
    record_->sizeGiven = size;
    record_->Add("ConstructInPlace");
    // Placement new builds the object in memory supplied by PlatformMain; the factory never owns
    // that memory.
    return new (memory) RecordingApplication(record_);
  }
  void DestroyInPlace(RunLoopInterface* application) override {
    record_->onMainThread[3] = GetThreadSerial() == record_->mainSerial;
    record_->Add("DestroyInPlace");
    // Calls the destructor without freeing anything. It is virtual, so ~RecordingApplication runs
    // and its entry lands between DestroyInPlace and Finish.
    application->~RunLoopInterface();
  }
  RunLoopInterface* Create() override { return nullptr; }
  void Delete(RunLoopInterface*) override {}
  void Finish(int* result) override {
    record_->Add("Finish");
    record_->heapDepthAtFinish = ThreadContext::Current().heapStackDepth;
    PlatformShutDown();
    record_->heapCountAtFinish = GetHeapRegistry()->HeapCount();
    EXPECT_EQ(*result, 0);
  }

 private:
  RunRecord* record_;
};

TEST(PlatformMainTest, RunsTheApplicationOnTheRunLoopThreadAndEndsWithZero) {
  RunRecord record;
  RecordingFactory factory(&record);
  EXPECT_EQ(PlatformMain(factory), 0);

  // The sequence also shows that the 5 returned by Init neither prevents Run nor becomes the exit
  // code, which stays 0.
  const std::vector<std::string> expected = {
      "PreInit",  "ConstructInPlace",  "OnConstructed", "SetRunLoopThread", "Init",         "Run",   "request served",
      "ShutDown", "OnRunLoopFinished", "BeforeDestroy", "DestroyInPlace",   "~Application", "Finish"};
  EXPECT_EQ(record.calls, expected);
  EXPECT_TRUE(record.alignedMemory);
  EXPECT_EQ(record.sizeGiven, sizeof(RecordingApplication));
  EXPECT_EQ(record.threadName, "RunLoop");
  EXPECT_EQ(record.jobThreadNumber, 1);
  EXPECT_NE(record.runLoopSerial, record.mainSerial);
  EXPECT_EQ(record.requestSerial, record.mainSerial);  // served by the pump
  for (bool onMain : record.onMainThread) EXPECT_TRUE(onMain);
  EXPECT_TRUE(record.quitSeen);
  EXPECT_FALSE(IsQuitRequested());
  // The thread object came from the stack heap, which was pushed, popped and
  // destroyed again (with the C library's allocator behind operator new the
  // object comes from malloc instead).
#ifndef ENGINE_SYSTEM_ALLOCATOR
  EXPECT_TRUE(record.threadFromStackHeap);
#endif
  // Equal depths mean that each heap pushed for the run was popped again before Finish.
  EXPECT_EQ(record.heapDepthAtFinish, record.heapDepthAtPreInit);
  EXPECT_EQ(record.heapCountAtFinish, record.heapCountAtPreInit);
  EXPECT_FALSE(MainThreadRequests::IsOpen());
}

// Supplies a size and an alignment but builds no application. PlatformMain must then skip
// DestroyInPlace, yet still call Finish with the failure code 1; finishedWith starts at -1 so that
// a missing Finish would show.
class NullFactory final : public ApplicationFactory {
 public:
  void PreInit() override {}
  uint32_t ObjectSize() override { return 32; }
  uint32_t ObjectAlignment() override { return 16; }
  RunLoopInterface* ConstructInPlace(void*, uint32_t) override { return nullptr; }
  void DestroyInPlace(RunLoopInterface*) override { destroyed = true; }
  RunLoopInterface* Create() override { return nullptr; }
  void Delete(RunLoopInterface*) override {}
  void Finish(int* result) override { finishedWith = *result; }
  bool destroyed = false;
  int finishedWith = -1;
};

TEST(PlatformMainTest, AnApplicationThatIsNotBuiltEndsWithAFailureCode) {
  NullFactory factory;
  EXPECT_EQ(PlatformMain(factory), 1);
  EXPECT_EQ(factory.finishedWith, 1);
  EXPECT_FALSE(factory.destroyed);
}

TEST(PlatformEntryTest, JoinsTheArgumentsForTheCommandLine) {
  RunRecord record;
  RecordingFactory factory(&record);
  // Writable arrays, because argv holds pointers to non-const char.
  char program[] = "client";
  char first[] = "-LimitWorkers";
  char second[] = "two words";
  char third[] = "-NonInteractive";
  char* argv[] = {program, first, second, third, nullptr};
  InteractiveDebuggingFlag = 1;
  EXPECT_EQ(PlatformEntry(4, argv, factory), 0);
  EXPECT_EQ(InteractiveDebuggingFlag, 0);
  // The program name is left out and the rest is joined with spaces and split again, so "two
  // words" becomes two arguments. That makes four, of which -NonInteractive is taken out to clear
  // the flag, leaving three.
  ASSERT_EQ(CommandLine::Count(), 3u);
  EXPECT_STREQ(CommandLine::Get(0), "-LimitWorkers");
  EXPECT_STREQ(CommandLine::Get(1), "two");
  EXPECT_STREQ(CommandLine::Get(2), "words");
  EXPECT_EQ(record.calls.back(), "Finish");
  // Neither the flag nor the parsed arguments may carry over into later tests.
  InteractiveDebuggingFlag = 1;
  CommandLine::Parse(nullptr);
}

}  // namespace
