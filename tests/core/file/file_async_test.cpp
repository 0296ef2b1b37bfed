#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/core/file/file_async.h"
#include "src/core/file/file_io_worker.h"
#include "src/core/file/file_zlib.h"
#include "src/core/file/native_device.h"
#include "src/core/platform/time.h"
#include "tests/core/file/file_test_support.h"
#include "tests/support/memory_file_device.h"
#include "tools/packwriter/pack_writer.h"

namespace file_async_test {

std::string LogicalBytes(size_t n) {
  std::string bytes(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>((i / 64) % 3 == 0 ? (x >> 24) : 'A' + (i % 23));
  }
  return bytes;
}

std::string ZlibOf(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), 6),
            Z_OK);
  out.resize(size);
  return out;
}

// Records completions in order and wakes the test when the expected number
// has arrived. Its end waits until no completion is inside it: the test
// wakes while the I/O thread is still leaving the call that woke it.
class RecordingListener : public oFileRequestListener {
 public:
  ~RecordingListener() override {
    for (int i = 0; i < 60000 && inside_.load() != 0; ++i) SleepMilliseconds(1);
  }
  void OnComplete(oFileRequest* request, bool ok) override {
    inside_.fetch_add(1);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(request->context)));
      oks.push_back(ok);
      statuses.push_back(request->Status());
      if (order.size() >= expected) done.Set();
    }
    inside_.fetch_sub(1);
  }
  void OnRequestDone(void*, bool) override {}
  void Expect(size_t n) { expected = n; }
  bool WaitAll() { return done.Wait(60000); }

  std::mutex mutex_;
  std::vector<int> order;
  std::vector<bool> oks;
  std::vector<int32_t> statuses;
  size_t expected = 1;
  oEvent done{true};

 private:
  std::atomic<int> inside_{0};
};

// Holds the I/O thread inside its listener call until released, so that
// requests queue up behind it.
class GateListener : public oFileRequestListener {
 public:
  void OnRequestDone(void*, bool) override {
    entered.Set();
    gate.Wait(60000);
  }
  oEvent entered{true};
  oEvent gate{true};
};

class FileAsyncTest : public file_test::TempFolderTest {};

}  // namespace file_async_test
using namespace file_async_test;

TEST(FileRequestOrder, DeadlinesWithinTheToleranceGoByPriority) {
  struct Case {
    uint64_t deadlineA;
    int32_t priorityA;
    uint64_t deadlineB;
    int32_t priorityB;
    uint64_t tolerance;
    bool aFirst;
  };
  const Case cases[] = {
      {100, 100, 110, 200, 25, false},                                  // within T: the higher priority
      {110, 200, 100, 100, 25, true},  {100, 100, 125, 200, 25, true},  // 25 apart is not within T: the earlier
      {100, 100, 100, 100, 25, true},                                   // equal: at least the other's priority
      {100, 50, 100, 60, 0, false},                                     // the plain rule
      {100, 60, 110, 90, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.deadlineA << "/" << c.priorityA << " vs " << c.deadlineB << "/" << c.priorityB
                                    << " T=" << c.tolerance);
    oFileRequest* a = new oFileRequest;
    oFileRequest* b = new oFileRequest;
    a->deadline = c.deadlineA;
    a->priority = c.priorityA;
    b->deadline = c.deadlineB;
    b->priority = c.priorityB;
    EXPECT_EQ(FileRequestGoesBefore(*a, *b, c.tolerance), c.aFirst);
    a->Release();
    b->Release();
  }
}

TEST_F(FileAsyncTest, PlainReadsDeliverTheFileAndClipAtItsEnd) {
  const std::string bytes = LogicalBytes(100000);
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("plain.bin"), bytes));
  oFileAsync file(Name("plain.bin"), kFileRead, nullptr, 0);
  ASSERT_TRUE(file.IsGood());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.GetSize(), bytes.size());

  std::string got(bytes.size() + 50, '\0');
  oFileRequestRef ref;
  ASSERT_TRUE(file.Read(got.data(), got.size(), nullptr, nullptr, 100, 0, &ref));
  ref.Wait();
  EXPECT_EQ(ref.Get()->Status(), kFileRequestSucceeded);
  EXPECT_EQ(ref.GetBytesDone(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(got.substr(0, bytes.size()), bytes);

  // At the end, and of 0 bytes: succeeded at once with nothing moved.
  RecordingListener listener;
  listener.Expect(2);
  EXPECT_TRUE(file.Read(got.data(), 10, &listener, reinterpret_cast<void*>(1), 100, 0, nullptr));
  ASSERT_TRUE(file.SetPosition(10, 0));
  EXPECT_TRUE(file.Read(got.data(), 0, &listener, reinterpret_cast<void*>(2), 100, 0, nullptr));
  ASSERT_TRUE(listener.WaitAll());
  EXPECT_EQ(listener.statuses, (std::vector<int32_t>{kFileRequestSucceeded, kFileRequestSucceeded}));
  EXPECT_EQ(file.GetPosition(), 10u);
  // Beyond the end is refused and leaves the handle not good.
  EXPECT_FALSE(file.SetPosition(1, 2));
  EXPECT_FALSE(file.IsGood());
  EXPECT_TRUE(file.CloseAndWait() || !file.IsGood());
}

TEST_F(FileAsyncTest, ANameNoMountServesFailsTheOpen) {
  RecordingListener listener;
  oFileAsync file("Nowhere:\\file.bin", kFileRead | kFileDeferredOpen, nullptr, 0);
  EXPECT_TRUE(file.IsGood());
  EXPECT_FALSE(file.Open(&listener, nullptr, 100, 0, nullptr));
  ASSERT_TRUE(listener.WaitAll());
  EXPECT_EQ(listener.oks, std::vector<bool>{false});
  EXPECT_EQ(listener.statuses, std::vector<int32_t>{kFileRequestFailed});
  EXPECT_FALSE(file.IsGood());
  // Reads on it fail at once.
  char byte;
  oFileRequestRef ref;
  file.Read(&byte, 1, nullptr, nullptr, 100, 0, &ref);
  ASSERT_NE(ref.Get(), nullptr);
  EXPECT_EQ(ref.Get()->Status(), kFileRequestFailed);
}

TEST_F(FileAsyncTest, ReadsThroughSectionsGiveTheLogicalBytes) {
  // Logical layout: stored [0,1000) | zlib [1000,151000) | stored gap
  // [151000,152000) | stored section [152000,162000) | zlib [162000,300000).
  const std::string logical = LogicalBytes(300000);
  const std::string zA = ZlibOf(logical.substr(1000, 150000));
  const std::string zC = ZlibOf(logical.substr(162000));
  const std::string physical =
      logical.substr(0, 1000) + zA + logical.substr(151000, 1000) + logical.substr(152000, 10000) + zC;
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("sections.bin"), physical));
  const uint64_t bStart = 1000 + zA.size() + 1000;
  const FileSection sections[] = {
      {1000, zA.size(), 1000, 150000, oFileZlib::kTag, 0},
      {bStart, 10000, 152000, 10000, 0, 0},
      {bStart + 10000, zC.size(), 162000, 138000, oFileZlib::kTag, 0},
  };
  struct Case {
    uint64_t offset;
    uint64_t length;
  };
  const Case cases[] = {
      {0, 300000},      // everything
      {500, 1000},      // gap into a section
      {140000, 30000},  // inside a section (skip), across the gap and the stored section, into the next
      {151500, 500},    // only the gap
      {299990, 10},     // the last bytes
      {299990, 100},    // clipped at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    oFileAsync file(Name("sections.bin"), kFileRead, new oFileZlib, 4096);
    ASSERT_TRUE(file.IsGood());
    ASSERT_TRUE(file.SetSections(sections, 3));
    EXPECT_EQ(file.GetSize(), logical.size());
    ASSERT_TRUE(file.SetPosition(static_cast<int64_t>(c.offset), 0));
    std::string got(c.length, '\0');
    oFileRequestRef ref;
    ASSERT_TRUE(file.Read(got.data(), c.length, nullptr, nullptr, 100, 0, &ref));
    ref.Wait();
    ASSERT_EQ(ref.Get()->Status(), kFileRequestSucceeded);
    const uint64_t expected = std::min<uint64_t>(c.length, logical.size() - c.offset);
    EXPECT_EQ(ref.GetBytesDone(), static_cast<int64_t>(expected));
    EXPECT_TRUE(got.compare(0, expected, logical, c.offset, expected) == 0);
  }

  // Small reads in order continue the processor where it stopped.
  oFileAsync file(Name("sections.bin"), kFileRead, new oFileZlib, 4096);
  ASSERT_TRUE(file.SetSections(sections, 3));
  std::string all(logical.size(), '\0');
  RecordingListener listener;
  const uint64_t piece = 7001;
  listener.Expect((logical.size() + piece - 1) / piece);
  for (uint64_t at = 0; at < logical.size(); at += piece) {
    ASSERT_TRUE(file.Read(all.data() + at, piece, &listener, nullptr, 100, 0, nullptr));
  }
  ASSERT_TRUE(listener.WaitAll());
  EXPECT_TRUE(all == logical);
}

TEST_F(FileAsyncTest, ACorruptSectionFailsItsRead) {
  const std::string logical = LogicalBytes(50000);
  std::string z = ZlibOf(logical);
  z[z.size() / 2] ^= 0x5A;
  z[z.size() / 2 + 1] ^= 0x33;
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("bad.bin"), z));
  const FileSection section{0, z.size(), 0, logical.size(), oFileZlib::kTag, 0};
  oFileAsync file(Name("bad.bin"), kFileRead, new oFileZlib, 4096);
  ASSERT_TRUE(file.SetSections(&section, 1));
  std::string got(logical.size(), '\0');
  oFileRequestRef ref;
  file.Read(got.data(), got.size(), nullptr, nullptr, 100, 0, &ref);
  ref.Wait();
  EXPECT_EQ(ref.Get()->Status(), kFileRequestFailed);
  EXPECT_FALSE(file.IsGood());
}

TEST_F(FileAsyncTest, SectionTablesThatDoNotFitTheFileAreRefused) {
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("table.bin"), std::string(1000, 'x')));
  struct Case {
    const char* name;
    std::vector<FileSection> sections;
  };
  const Case cases[] = {
      {"unsorted", {{500, 100, 500, 200, oFileZlib::kTag, 0}, {100, 100, 100, 200, oFileZlib::kTag, 0}}},
      {"overlapping logical ranges", {{100, 100, 100, 300, oFileZlib::kTag, 0}, {200, 100, 300, 50, 0, 0}}},
      {"overlapping stored bytes", {{100, 300, 100, 300, oFileZlib::kTag, 0}, {300, 100, 500, 100, 0, 0}}},
      {"gap overlapping the next section", {{0, 100, 0, 100, 0, 0}, {150, 100, 200, 100, 0, 0}}},
      {"beyond the file", {{900, 200, 900, 500, oFileZlib::kTag, 0}}},
      {"stored section shorter than its bytes", {{0, 10, 0, 20, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oFileAsync file(Name("table.bin"), kFileRead, new oFileZlib, 0);
    EXPECT_FALSE(file.SetSections(c.sections.data(), static_cast<uint32_t>(c.sections.size())));
    EXPECT_EQ(file.GetSize(), 1000u);
  }
}

TEST_F(FileAsyncTest, QueuedRequestsRunInOrderAndCancelledOnesReportCancelled) {
  const std::string bytes = LogicalBytes(1000);
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("order.bin"), bytes));
  oFileAsync file(Name("order.bin"), kFileRead, nullptr, 0);
  ASSERT_TRUE(file.IsGood());

  GateListener gate;
  ASSERT_TRUE(file.Sync(&gate, nullptr, 100, 0, nullptr));
  ASSERT_TRUE(gate.entered.Wait(60000));

  // Behind the held barrier: deadlines far apart decide; close ones with
  // equal priorities keep their submission order.
  RecordingListener listener;
  listener.Expect(5);
  std::vector<char> buffers(100, '\0');
  auto read = [&](int id, uint64_t deadline, int32_t priority, oFileRequestRef* ref) {
    ASSERT_TRUE(file.Read(buffers.data() + id * 10, 10, &listener, reinterpret_cast<void*>(intptr_t{id}), priority,
                          deadline, ref));
  };
  read(1, 20000, 100, nullptr);
  read(2, 10000, 100, nullptr);
  read(3, 0, 300, nullptr);
  oFileRequestRef cancelled;
  read(4, 0, 50, &cancelled);
  read(5, 0, 50, nullptr);
  RecordingListener cancelListener;
  ASSERT_TRUE(file.Cancel(cancelled.Get(), &cancelListener, nullptr, nullptr));
  gate.gate.Set();
  ASSERT_TRUE(listener.WaitAll());
  ASSERT_TRUE(cancelListener.WaitAll());
  // The cancel is handled as soon as the thread takes it: first.
  EXPECT_EQ(listener.order, (std::vector<int>{4, 3, 5, 2, 1}));
  EXPECT_EQ(listener.statuses[0], kFileRequestCancelled);
  EXPECT_TRUE(listener.oks[0]);
  EXPECT_EQ(cancelled.GetBytesDone(), 0);
  EXPECT_EQ(std::string(buffers.data() + 40, 10), std::string(10, '\0'));
  // Reads advanced the position at issue: each has its own range.
  EXPECT_EQ(std::string(buffers.data() + 10, 10), bytes.substr(0, 10));
  EXPECT_EQ(std::string(buffers.data() + 50, 10), bytes.substr(40, 10));
  EXPECT_TRUE(file.IsGood());
}

TEST_F(FileAsyncTest, MountSetsTheWorkerLimits) {
  for (int32_t mode : {0, oFileIoWorker::kSingleRequestMode}) {
    SCOPED_TRACE(mode);
    oNativeFileDevice device(oStringA("Limits:\\"), oStringA(folder_.c_str()), 0, mode, 0, 0, 0, 0, 1);
    EXPECT_FALSE(device.GetIoWorker()->IsSetUp());
    EXPECT_EQ(device.GetIoWorker()->InFlightLimit(), 2u);
    ASSERT_TRUE(device.OnMount());
    EXPECT_TRUE(device.GetIoWorker()->IsSetUp());
    EXPECT_EQ(device.GetIoWorker()->OverlappedLimit(), mode == 2 ? 1u : 63u);
    EXPECT_EQ(device.GetIoWorker()->InFlightLimit(), mode == 2 ? 2u : 126u);
    EXPECT_NE(device.GetIoEvent(), nullptr);
  }
}

TEST_F(FileAsyncTest, AWrittenZlibPackedFileReadsBackThroughSections) {
  // The same description written stored and as zlib streams.
  auto describe = [](bool zlib) {
    PackWriter w;
    w.zlib = zlib;
    const uint32_t t = w.AddType("G:T:tag", 1, 1);
    w.AddItem("thing", t);
    for (const char* name : {"STATIC", "Later"}) {
      PackWriterStream s;
      s.name = name;
      PackWriterBlock b;
      const std::string text = LogicalBytes(40000 + std::strlen(name) * 1000);
      b.bytes.assign(text.begin(), text.end());
      b.pointerSlots = {0, 100};
      s.blocks = {b};
      w.AddStream(s);
    }
    return w;
  };
  PackWriter storedWriter = describe(false);
  PackWriter zlibWriter = describe(true);
  PackWriterOutput stored;
  PackWriterOutput packed;
  ASSERT_TRUE(storedWriter.Build(stored, nullptr));
  ASSERT_TRUE(zlibWriter.Build(packed, nullptr));
  ASSERT_TRUE(packed.WriteFiles(Platform("Pack")));

  PackedResourceFile header(oStringA("Pack"));
  oStringA message;
  ASSERT_TRUE(header.ReadMainFile(packed.main.data(), packed.main.size(), PackedFileSettings(), 18, message));
  ASSERT_EQ(header.ProcessorType(), 1u);
  const uint64_t dataEnd = packed.headerDataStart + packed.layout.headerDataBytes;
  const uint64_t storedDataEnd = stored.headerDataStart + stored.layout.headerDataBytes;

  PackedResourceFile storedHeader(oStringA("Pack"));
  ASSERT_TRUE(storedHeader.ReadMainFile(stored.main.data(), stored.main.size(), PackedFileSettings(), 18, message));

  // One zlib section per stream, in file order, back to back in the logical
  // range.
  std::vector<uint32_t> order = {0, 1};
  if (header.Streams()[1].dataOffset < header.Streams()[0].dataOffset) order = {1, 0};
  std::vector<FileSection> sections;
  std::vector<uint64_t> logicalOf(2);
  uint64_t logical = dataEnd;
  for (uint32_t s : order) {
    const ResourceStreamRecord& r = header.Streams()[s];
    sections.push_back({dataEnd + r.dataOffset, r.storedSize, logical, r.dataSize, oFileZlib::kTag, 0});
    logicalOf[s] = logical;
    logical += r.dataSize;
  }
  oFileAsync file(Name("Pack.ovl"), kFileRead, new oFileZlib, 16384);
  ASSERT_TRUE(file.IsGood());
  ASSERT_TRUE(file.SetSections(sections.data(), static_cast<uint32_t>(sections.size())));
  // Later stream first: the processor starts over for the earlier one.
  for (uint32_t s : {order[1], order[0]}) {
    SCOPED_TRACE(s);
    const ResourceStreamRecord& r = header.Streams()[s];
    std::string got(r.dataSize, '\0');
    ASSERT_TRUE(file.SetPosition(static_cast<int64_t>(logicalOf[s]), 0));
    oFileRequestRef ref;
    ASSERT_TRUE(file.Read(got.data(), got.size(), nullptr, nullptr, 100, 0, &ref));
    ref.Wait();
    ASSERT_EQ(ref.Get()->Status(), kFileRequestSucceeded);
    const std::string plain(
        reinterpret_cast<const char*>(stored.main.data()) + storedDataEnd + storedHeader.Streams()[s].dataOffset,
        r.dataSize);
    EXPECT_TRUE(got == plain);
  }
}

TEST_F(FileAsyncTest, UnbufferedReadsAtAnyAlignmentDeliverTheFile) {
  const std::string bytes = LogicalBytes(20000);
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("direct.bin"), bytes));
  oFileAsync file(Name("direct.bin"), kFileRead | kFileUnbuffered, nullptr, 0);
  ASSERT_TRUE(file.IsGood());
  // An odd position, length and buffer address: the bypass refuses them,
  // the read goes through the cache.
  std::vector<char> buffer(5000);
  ASSERT_TRUE(file.SetPosition(333, 0));
  oFileRequestRef ref;
  ASSERT_TRUE(file.Read(buffer.data() + 1, 4001, nullptr, nullptr, 100, 0, &ref));
  ref.Wait();
  ASSERT_EQ(ref.Get()->Status(), kFileRequestSucceeded);
  EXPECT_EQ(std::string(buffer.data() + 1, 4001), bytes.substr(333, 4001));
}

namespace file_async_test {

// Holds its device's I/O thread until the other device's worker has been
// told to stop (a deadline only guards against a hang). It then keeps the
// thread until the other listener has stopped looking at its device too:
// a device is destroyed once its thread ends, and the other listener may
// still be looking at it.
class StopWatchListener : public oFileRequestListener {
 public:
  void OnRequestDone(void*, bool) override {
    bool stopping = other->GetIoWorker()->IsStopping();
    for (int i = 0; i < 30000 && !stopping; ++i) {
      SleepMilliseconds(1);
      stopping = other->GetIoWorker()->IsStopping();
    }
    sawOtherStopping = stopping;
    done->fetch_add(1);
    for (int i = 0; i < 30000 && done->load() < 2; ++i) SleepMilliseconds(1);
  }
  oNativeFileDevice* other = nullptr;
  std::atomic<int>* done = nullptr;
  std::atomic<bool> sawOtherStopping{false};
};

}  // namespace file_async_test

TEST_F(FileAsyncTest, ShutDownTellsEveryIoThreadToStopBeforeDestroyingAny) {
  // Each device's thread is held until the other's has been told to stop;
  // were the devices stopped one after another, the first one's thread
  // would wait in vain and its listener would see the other still running.
  oNativeFileDevice* a = new oNativeFileDevice(oStringA("StopA:\\"), oStringA(folder_.c_str()), 0, 0, 0, 0, 0, 0, 1);
  oNativeFileDevice* b = new oNativeFileDevice(oStringA("StopB:\\"), oStringA(folder_.c_str()), 0, 0, 0, 0, 0, 0, 1);
  ASSERT_TRUE(oFileSystem::AddMount(a));
  ASSERT_TRUE(oFileSystem::AddMount(b));
  StopWatchListener onA;
  StopWatchListener onB;
  std::atomic<int> done{0};
  onA.other = b;
  onB.other = a;
  onA.done = &done;
  onB.done = &done;
  for (auto [device, listener] : {std::pair{a, &onA}, std::pair{b, &onB}}) {
    oFileRequest* request = new oFileRequest;
    request->state = new oFileAsyncState;
    request->operation = kFileOpBarrier;
    request->listener = listener;
    ASSERT_TRUE(device->Submit(request));
    request->Release();
  }
  oFileSystem::ShutDown();
  EXPECT_TRUE(onA.sawOtherStopping);
  EXPECT_TRUE(onB.sawOtherStopping);
  ASSERT_TRUE(oFileSystem::StartUp(true));  // for the fixture's shut-down
}

TEST_F(FileAsyncTest, DestroyingADeviceRunsEveryRequestItsThreadHoldsFirst) {
  // The thread is held inside a barrier's listener with three barriers
  // queued behind it when the device is destroyed; the destructor returns
  // only once the thread has run them all.
  oNativeFileDevice* device =
      new oNativeFileDevice(oStringA("Held:\\"), oStringA(folder_.c_str()), 0, 0, 0, 0, 0, 0, 1);
  GateListener gate;
  RecordingListener queued;
  queued.Expect(3);
  auto submit = [device](oFileRequestListener* listener, intptr_t id) {
    oFileRequest* request = new oFileRequest;
    request->state = new oFileAsyncState;
    request->operation = kFileOpBarrier;
    request->listener = listener;
    request->context = reinterpret_cast<void*>(id);
    ASSERT_TRUE(device->Submit(request));
    request->Release();
  };
  submit(&gate, 0);
  ASSERT_TRUE(gate.entered.Wait(60000));
  for (intptr_t id = 1; id <= 3; ++id) submit(&queued, id);
  std::atomic<bool> destroyed{false};
  // The worker outlives the device's destructor until the gate opens: its
  // thread is held in the gate's request, and the worker's end waits for it.
  oFileIoWorker* worker = device->GetIoWorker();
  std::thread destroyer([&] {
    delete device;
    destroyed = true;
  });
  // Released once the destructor has told the thread to stop (a deadline
  // only guards against a hang).
  for (int i = 0; i < 30000 && !worker->IsStopping(); ++i) SleepMilliseconds(1);
  EXPECT_FALSE(destroyed.load());
  gate.gate.Set();
  destroyer.join();
  EXPECT_EQ(queued.order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queued.statuses, (std::vector<int32_t>(3, kFileRequestSucceeded)));
}

TEST_F(FileAsyncTest, ReadsQueuedTogetherRunInTheirQueueOrder) {
  // Every case's reads are submitted while a barrier holds the I/O thread,
  // so the thread takes them all in one go. Deadlines are relative (ms) and
  // 0 is "now"; those within 25 ms of each other go by priority, equal
  // priorities by submission.
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, int32_t>> reads;  // deadline, priority
    std::vector<int> order;
  };
  const Case cases[] = {
      {"equal: submission order", {{0, 100}, {0, 100}, {0, 100}, {0, 100}, {0, 100}, {0, 100}}, {1, 2, 3, 4, 5, 6}},
      {"a later higher priority goes first", {{0, 100}, {0, 100}, {0, 200}}, {3, 1, 2}},
      {"a later read passes only the lower priority", {{0, 100}, {0, 50}, {0, 100}}, {1, 3, 2}},
      {"two later reads pass the lower priority in their order", {{0, 50}, {0, 100}, {0, 100}}, {2, 3, 1}},
      {"an earlier deadline passes, a later one joins the end", {{5000, 100}, {100, 100}, {5000, 100}}, {2, 1, 3}},
      {"a higher priority due much later waits", {{0, 100}, {5000, 300}, {0, 100}}, {1, 3, 2}},
  };
  const std::string bytes = LogicalBytes(1000);
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("queue.bin"), bytes));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oFileAsync file(Name("queue.bin"), kFileRead, nullptr, 0);
    ASSERT_TRUE(file.IsGood());
    GateListener gate;
    ASSERT_TRUE(file.Sync(&gate, nullptr, 100, 0, nullptr));
    ASSERT_TRUE(gate.entered.Wait(60000));
    RecordingListener listener;
    listener.Expect(c.reads.size());
    std::vector<char> buffer(10 * c.reads.size(), '\0');
    for (size_t i = 0; i < c.reads.size(); ++i) {
      ASSERT_TRUE(file.Read(buffer.data() + 10 * i, 10, &listener, reinterpret_cast<void*>(intptr_t(i + 1)),
                            c.reads[i].second, c.reads[i].first, nullptr));
    }
    gate.gate.Set();
    ASSERT_TRUE(listener.WaitAll());
    EXPECT_EQ(listener.order, c.order);
    EXPECT_EQ(listener.statuses, std::vector<int32_t>(c.reads.size(), kFileRequestSucceeded));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), bytes.substr(0, buffer.size()));
  }
}

TEST_F(FileAsyncTest, ReadsSubmittedOnManyThreadsAtOnceAllRunEachInItsThreadsOrder) {
  constexpr int kThreads = 6;
  constexpr int kReads = 40;
  const std::string bytes = LogicalBytes(kThreads * kReads * 8);
  ASSERT_TRUE(file_test::WritePlatformFile(Platform("many.bin"), bytes));
  oFileAsync file(Name("many.bin"), kFileRead, nullptr, 0);
  ASSERT_TRUE(file.IsGood());
  GateListener gate;
  ASSERT_TRUE(file.Sync(&gate, nullptr, 100, 0, nullptr));
  ASSERT_TRUE(gate.entered.Wait(60000));
  RecordingListener listener;
  listener.Expect(kThreads * kReads);
  std::vector<char> buffer(bytes.size(), '\0');
  std::vector<uint64_t> offsets(kThreads * kReads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kReads; ++i) {
        // Each read lands where its range starts, so its bytes say which
        // range it was given.
        const int id = t * kReads + i;
        oFileRequestRef ref;
        file.Read(buffer.data() + id * 8, 8, &listener, reinterpret_cast<void*>(intptr_t{id}), 100, 0, &ref);
        offsets[static_cast<size_t>(id)] = ref.Get()->offset;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  gate.gate.Set();
  ASSERT_TRUE(listener.WaitAll());
  ASSERT_EQ(listener.order.size(), static_cast<size_t>(kThreads * kReads));
  std::vector<int> last(kThreads, -1);
  for (size_t k = 0; k < listener.order.size(); ++k) {
    const int id = listener.order[k];
    EXPECT_GT(id % kReads, last[id / kReads]) << "read " << id << " ran before an earlier one of its thread";
    last[id / kReads] = id % kReads;
    EXPECT_EQ(listener.statuses[k], kFileRequestSucceeded);
  }
  // Every range was read once, into the read that was given it.
  std::vector<bool> seen(kThreads * kReads, false);
  for (int id = 0; id < kThreads * kReads; ++id) {
    const uint64_t at = offsets[static_cast<size_t>(id)];
    ASSERT_EQ(at % 8, 0u);
    EXPECT_FALSE(seen[at / 8]);
    seen[at / 8] = true;
    EXPECT_EQ(std::string(buffer.data() + id * 8, 8), bytes.substr(at, 8)) << id;
  }
}

TEST_F(FileAsyncTest, AWaitReturnsOnlyOnceItsReadHasEndedWithItsOutcome) {
  // The read is queued behind a held barrier when the wait begins; the
  // barrier is let go a little later from another thread (the pause only
  // makes it likely that the wait starts first; either order must give the
  // read's outcome). Reads up to the size the wait looks for and beyond it,
  // succeeding and failing on the device.
  struct Case {
    uint64_t length;
    bool fail;
  };
  const Case cases[] = {{4096, false},
                        {oFileRequestRef::kWaitLookBytes, false},
                        {oFileRequestRef::kWaitLookBytes * 2, false},
                        {4096, true},
                        {oFileRequestRef::kWaitLookBytes * 2, true}};
  test_support::MemoryFileDevice* device = new test_support::MemoryFileDevice("Held:/");
  const std::string bytes = LogicalBytes(oFileRequestRef::kWaitLookBytes * 2);
  device->SetBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(oFileSystem::AddMount(device));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << (c.fail ? " failing" : ""));
    device->failReads = false;
    oFileAsync file("Held:/data", kFileRead, nullptr, 0);
    ASSERT_TRUE(file.IsGood());
    GateListener gate;
    ASSERT_TRUE(file.Sync(&gate, nullptr, 100, 0, nullptr));
    ASSERT_TRUE(gate.entered.Wait(60000));
    // The I/O thread is held in the barrier's listener: the answer can be
    // set now.
    device->failReads = c.fail;
    std::string got(c.length, '\0');
    oFileRequestRef ref;
    ASSERT_TRUE(file.Read(got.data(), c.length, nullptr, nullptr, 100, 0, &ref));
    std::thread opener([&gate] {
      SleepMilliseconds(20);
      gate.gate.Set();
    });
    ref.Wait();
    const int32_t status = ref.Get()->Status();
    const bool completed = ref.Get()->IsCompleted();
    const bool good = file.IsGood();
    const int64_t done = ref.GetBytesDone();
    const bool same = got == bytes.substr(0, c.length);
    opener.join();
    EXPECT_TRUE(completed);
    EXPECT_EQ(status, c.fail ? kFileRequestFailed : kFileRequestSucceeded);
    EXPECT_EQ(good, !c.fail);
    EXPECT_EQ(done, c.fail ? 0 : static_cast<int64_t>(c.length));
    EXPECT_EQ(same, !c.fail);
    // Waiting again on the ended read returns at once with the same outcome.
    ref.Wait();
    EXPECT_EQ(ref.Get()->Status(), status);
    device->failReads = false;
  }
}
