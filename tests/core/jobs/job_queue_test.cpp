// Job queues on the test thread alone: the ring, batches and fences,
// barriers, cancelling and polling waits, and the refusals of posts that
// could never complete.
#include <cstring>
#include <thread>

#include "job_test_support.h"

namespace {

class JobQueueTest : public JobSystemFixture {
 protected:
  // No workers are started here, so records run only when the test thread calls RunOneJobNow,
  // waits with help or posts into a full ring. That is what lets the tests expect exact offsets
  // and run counts between steps.
  void SetUp() override { StartJobs(2); }
};

// Ring bytes for b records whose payloads total a bytes, each payload padded
// to 16: H x b + 16 x k + round16(a - k), k = min(b - 1, a). The 64-bit
// record header H is 32 bytes (16 in the 32-bit layout, where the same
// worst case reads 16 x (b + k) + round16(a - k)).
TEST(JobQueueSpace, WorstCaseFormulaWith64BitHeader) {
  EXPECT_EQ(kJobRecordHeaderSize, 32u);
  struct Case {
    uint32_t payloadBytes;
    uint32_t records;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 1, 32},    // header only
      {1, 1, 48},    // one padded payload line
      {16, 1, 48},   //
      {17, 1, 64},   //
      {40, 1, 80},   //
      {0, 2, 64},    // two bare headers
      {1, 2, 80},    // 1 + 0: 48 + 32
      {32, 2, 112},  // 1 + 31: 48 + 64
      {32, 3, 160},  // 1 + 1 + 30: 48 + 48 + 64
      {2, 4, 160},   // k = 2, limited by the payload: 1 + 1 + 0 + 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JobQueue::SpaceNeeded(c.payloadBytes, c.records), c.expected)
        << c.payloadBytes << " bytes in " << c.records << " records";
  }
  // The length of one record is the header plus its payload rounded up to 16: 5 bytes give 32 +
  // 16, 40 bytes give 32 + 48.
  EXPECT_EQ(JobQueue::RecordLength(0), 32u);
  EXPECT_EQ(JobQueue::RecordLength(5), 48u);
  EXPECT_EQ(JobQueue::RecordLength(40), 80u);
}

TEST_F(JobQueueTest, CapacityIsRoundedUpTo16) {
  JobQueue* queue = MakeQueue(100, 1, 0);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->Capacity(), 112u);
  EXPECT_EQ(queue->AffinityMask(), 1u);
  EXPECT_EQ(queue->Info()->creatorMask, 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(queue->Info()->ringBase) % 16, 0u);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, FenceNumbersFollowClosesAndOutstandingRecords) {
  JobQueue* queue = MakeQueue(1024, 1, 0);
  CountingJob job;
  EXPECT_EQ(queue->CloseBatch(), 0u) << "nothing posted, nothing closed";
  EXPECT_TRUE(queue->WaitForFence(0, kJobWaitHelp));

  ASSERT_TRUE(queue->PostJob(&job, 0));
  EXPECT_EQ(queue->CloseBatch(), 1u);
  // Batch 2 has no records of its own, but it cannot complete before batch 1, so the close hands
  // out a new number. Once nothing is outstanding, a close returns the last number again, as the
  // third one below does.
  EXPECT_EQ(queue->CloseBatch(), 2u) << "the new batch is still held by batch 1";
  EXPECT_EQ(queue->CompletedFence(), 0u);

  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(job.runs.load(), 1);
  EXPECT_EQ(queue->CompletedFence(), 2u) << "batch 2 completes with batch 1";
  EXPECT_EQ(queue->CloseBatch(), 2u) << "nothing new since";
  EXPECT_TRUE(queue->WaitForFence(2, kJobWaitPoll)) << "complete at once, even polling";

  ASSERT_TRUE(queue->PostJob(&job, 0));
  EXPECT_EQ(queue->CloseBatch(), 3u);
  EXPECT_TRUE(queue->WaitForFence(3, kJobWaitHelp)) << "the waiting thread runs the job itself";
  EXPECT_EQ(job.runs.load(), 2);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, PayloadIsCopiedAlignedAndFlagsCarryTheDescriptorValue) {
  struct Recorder : JobDescriptor {
    // The descriptor's 0x40 is combined with the flag passed to Reserve, which is why the header
    // shows 0x41.
    Recorder() : JobDescriptor("Recorder", 0x40) {}
    void Run(void* payload) override {
      aligned = reinterpret_cast<uintptr_t>(payload) % 16 == 0;
      std::memcpy(seen, payload, sizeof(seen));
    }
    bool aligned = false;
    char seen[24] = {};
  } recorder;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  char* payload = static_cast<char*>(queue->Reserve(&recorder, 24, kJobFlagStoreFence));
  ASSERT_NE(payload, nullptr);
  // The first record of a new ring starts at offset 0, so its header can be read straight from the
  // ring base.
  const JobRecordHeader* header = reinterpret_cast<const JobRecordHeader*>(queue->Info()->ringBase);
  EXPECT_EQ(header->kind, kJobRecordJob);
  EXPECT_EQ(header->flags, 0x41);
  // The header keeps the size as requested; only the space in the ring is padded.
  EXPECT_EQ(header->payloadSize, 24u);
  EXPECT_EQ(header->descriptor, &recorder);
  // Twenty-three characters and the terminating zero fill the 24 bytes exactly, so the copy can be
  // compared as a string.
  std::memcpy(payload, "twenty-three characters", 24);
  queue->Publish();
  // A header of 32 and 24 payload bytes padded to 32.
  EXPECT_EQ(queue->WriteOffset(), 32u + 32u);
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_TRUE(recorder.aligned);
  EXPECT_STREQ(recorder.seen, "twenty-three characters");
  EXPECT_EQ(queue->ReadOffset(), 64u);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, PublishSizedShrinksTheLastRecord) {
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  ASSERT_NE(queue->Reserve(&job, 40, 0), nullptr);
  // Reserving 40 bytes takes 80 in the ring. Publishing 5 cuts the payload to 16, and the header
  // must carry the new size because the reader steps by it: with the old one it would move to 80,
  // past the write offset of 48.
  queue->PublishSized(5);
  const JobRecordHeader* header = reinterpret_cast<const JobRecordHeader*>(queue->Info()->ringBase);
  EXPECT_EQ(header->payloadSize, 16u);
  EXPECT_EQ(queue->WriteOffset(), 48u) << "header 32 + payload 16";
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(queue->ReadOffset(), 48u);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, ReservationsWithoutPublishAreNotLost) {
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  *static_cast<int32_t*>(queue->Reserve(&job, 4, 0)) = 1;
  *static_cast<int32_t*>(queue->Reserve(&job, 4, 0)) = 2;
  // A single publish covers both records reserved since the last one, 2 x 48 bytes.
  queue->Publish();
  EXPECT_EQ(queue->WriteOffset(), 96u);
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 2);
  EXPECT_EQ(job.last.load(), 2);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, SeveralRecordsReservedWithOneWait) {
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  // The first number is the payload of all three records together. The worst case for 12 bytes in
  // 3 records is 96 + 2 x 16 + round16(10) = 144, just what three 4-byte records take.
  ASSERT_TRUE(queue->EnsureSpace(12, 3));
  for (int32_t i = 0; i < 3; ++i) *static_cast<int32_t*>(queue->ReserveUnchecked(&job, 4, 0)) = 10 + i;
  queue->Publish();
  EXPECT_EQ(queue->WriteOffset(), 3u * 48u);
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 3);
  EXPECT_EQ(job.last.load(), 12);
  DestroyJobQueue(queue, kJobWaitHelp);
}

// Capacity 64 with 32-byte records: a record that would end exactly at the
// capacity needs the reader away from 0.
TEST_F(JobQueueTest, RingEndingAtCapacityNeedsReaderAwayFromZero) {
  CountingJob job;
  JobQueue* queue = MakeQueue(64, 1, 0);
  bool posted[3] = {};
  // Posted from a thread that is not a job thread: it fails instead of
  // waiting when the ring is full.
  std::thread([&] {
    // The first record fills 0 to 32. The second would end at 64 and wrap the write offset to 0,
    // where the reader still stands, and equal offsets are also how an empty ring looks.
    posted[0] = queue->PostJob(&job, 0);
    posted[1] = queue->PostJob(&job, 0);
  }).join();
  EXPECT_TRUE(posted[0]);
  EXPECT_FALSE(posted[1]);
  EXPECT_EQ(queue->WriteOffset(), 32u);
  EXPECT_GE(queue->FullCount(), 1u);

  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(queue->ReadOffset(), 32u);
  // With the reader at 32, a write offset of 0 can no longer be mistaken for an empty ring, so the
  // same post now succeeds.
  std::thread([&] { posted[2] = queue->PostJob(&job, 0); }).join();
  EXPECT_TRUE(posted[2]);
  EXPECT_EQ(queue->WriteOffset(), 0u) << "written at 32, the write offset wraps to 0";
  // The two records were never in the ring together, so the peak stays at one record.
  EXPECT_EQ(queue->PeakBytes(), 32u);
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(queue->ReadOffset(), 0u);
  EXPECT_EQ(job.runs.load(), 2);
  DestroyJobQueue(queue, kJobWaitHelp);
}

// A record that does not fit behind the writer goes to offset 0 once the
// reader has moved far enough; the reader follows the wrap.
TEST_F(JobQueueTest, WriterWrapsToTheStartAndReaderFollows) {
  CountingJob job;
  // Three records end at 144, and a fourth would need 192 of the 160 bytes.
  JobQueue* queue = MakeQueue(160, 1, 0);
  for (int32_t i = 0; i < 3; ++i) *static_cast<int32_t*>(queue->Reserve(&job, 4, 0)) = i;  // 3 x 48
  queue->Publish();
  EXPECT_EQ(queue->WriteOffset(), 144u);
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(queue->ReadOffset(), 96u);
  *static_cast<int32_t*>(queue->Reserve(&job, 4, 0)) = 3;
  queue->Publish();
  EXPECT_EQ(queue->WriteOffset(), 48u);
  // The wrap offset marks where the records before the wrap end, so that the reader does not take
  // the unused 16 bytes at the end for a record.
  EXPECT_EQ(queue->WrapOffset(), 144u);
  // This runs the record at 96, which ends at the wrap offset; the next call has to continue at 0.
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(job.last.load(), 2);
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(job.last.load(), 3);
  EXPECT_EQ(queue->ReadOffset(), 48u);
  EXPECT_FALSE(JobSystem::RunOneJobNow());
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, FullRingFailsForThreadsWithoutJobContext) {
  CountingJob job;
  JobQueue* queue = MakeQueue(256, 1, 0);
  int32_t posted = 0;
  // A start value other than null, so that the null checked below must have come from Reserve.
  void* lastReserve = reinterpret_cast<void*>(1);
  std::thread([&] {
    // A plain thread has no job bit and therefore cannot help to drain the ring; waiting for space
    // could block it for good, so its posts fail instead.
    EXPECT_EQ(JobSystem::CurrentThreadMask(), 0u);
    while (queue->PostJob(&job, 0)) ++posted;
    lastReserve = queue->Reserve(&job, 8, 0);
    EXPECT_FALSE(queue->EnsureSpace(0, 2));
  }).join();
  EXPECT_EQ(posted, 7) << "eight 32-byte records would end at the capacity with the reader at 0";
  EXPECT_EQ(lastReserve, nullptr);
  // The refused posts leave no trace: the seven accepted records still form a batch that the test
  // thread can run.
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 7);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, FullRingMakesJobThreadHelp) {
  CountingJob job;
  JobQueue* queue = MakeQueue(128, 1, 0);
  // The test thread is a job thread, so a full ring makes it run queued records and then go on
  // posting, and no post fails.
  for (int32_t i = 0; i < 50; ++i) ASSERT_TRUE(queue->PostJob(&job, 0));
  EXPECT_GT(queue->FullCount(), 0u);
  // The ring has room for four 32-byte records at the very most, so by the last post at least 50 -
  // 4 must have run.
  EXPECT_GE(job.runs.load(), 46) << "the poster ran jobs to make room";
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 50);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, RecordThatCanNeverFitIsRefusedAtOnce) {
  CountingJob job;
  JobQueue* queue = MakeQueue(64, 1, 0);
  // A helping wait could not end here, since even an empty ring is too small. The check against
  // the capacity has to come before any waiting.
  EXPECT_EQ(queue->Reserve(&job, 40, 0), nullptr) << "80 bytes never fit 64, even for a job thread";
  EXPECT_FALSE(queue->EnsureSpace(0, 2)) << "64 bytes: not below the capacity";
  EXPECT_EQ(queue->WriteOffset(), 0u);
  // The refusals moved nothing, so a record that fits is still accepted.
  EXPECT_TRUE(queue->PostJob(&job, 0));
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 1);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, BarrierHoldsLaterRecordsUntilAnotherQueuesFence) {
  CountingJob first("first"), second("second"), other("other");
  JobQueue* queue = MakeQueue(1024, 1, 0);
  JobQueue* unserved = MakeQueue(1024, 2, 0);  // bit 1 has no thread
  ASSERT_TRUE(unserved->PostJob(&other, 0));
  // With no thread to run the record, this fence stays open until the test cancels it, which keeps
  // the barrier closed for as long as needed.
  const uint32_t otherFence = unserved->CloseBatch();
  ASSERT_EQ(otherFence, 1u);

  const uint32_t before = queue->WriteOffset();
  // Fence 0 counts as complete from the start, so there is nothing to wait for.
  EXPECT_TRUE(queue->PostBarrier(0));
  EXPECT_EQ(queue->WriteOffset(), before) << "a barrier on fence 0 posts nothing";

  ASSERT_TRUE(queue->PostJob(&first, 0));
  ASSERT_TRUE(queue->PostBarrierOn(unserved, otherFence));
  ASSERT_TRUE(queue->PostJob(&second, 0));
  EXPECT_EQ(queue->WriteOffset(), 32u + 64u + 32u) << "a barrier record is 64 bytes with the 64-bit header";
  // Runs until nothing more can be run: the first job goes, then the barrier stops the reader.
  while (JobSystem::RunOneJobNow()) {
  }
  EXPECT_EQ(first.runs.load(), 1);
  EXPECT_EQ(second.runs.load(), 0) << "held by the barrier";
  EXPECT_EQ(other.runs.load(), 0);

  // Cancelling discards the record without running it, yet still completes its batch, and that
  // opens the barrier in the other queue.
  EXPECT_TRUE(unserved->WaitForFence(otherFence, kJobWaitCancel));
  EXPECT_EQ(other.cancels.load(), 1);
  // One call is enough to pass the opened barrier and run the job behind it; the barrier does not
  // count as a job.
  EXPECT_TRUE(JobSystem::RunOneJobNow());
  EXPECT_EQ(second.runs.load(), 1);
  DestroyJobQueue(queue, kJobWaitHelp);
  DestroyJobQueue(unserved, kJobWaitHelp);
}

TEST_F(JobQueueTest, CloseBatchAndBarrierOrdersLaterRecordsAfterEarlierOnes) {
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  ASSERT_TRUE(queue->PostJob(&job, 0));
  // A queue may hold a barrier on its own closed batch, because the records of that batch lie
  // ahead of the barrier and can still run.
  ASSERT_TRUE(queue->CloseBatchAndBarrier());
  ASSERT_TRUE(queue->PostJob(&job, 0));
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 2);
  DestroyJobQueue(queue, kJobWaitHelp);
}

// Waits and barriers on a fence that no close ever gave out would never end:
// they are reported and refused.
TEST_F(JobQueueTest, NeverClosedFenceIsRefused) {
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  JobQueue* other = MakeQueue(1024, 1, 0);
  // Nothing has been closed yet, so 1 is the number the open batch will get. A barrier on it would
  // belong to the very batch it waits for.
  EXPECT_FALSE(queue->PostBarrier(1)) << "own open batch: would wait on itself";
  EXPECT_FALSE(queue->PostBarrierOn(other, 3));
  EXPECT_EQ(queue->WriteOffset(), 0u);
  EXPECT_FALSE(queue->WaitForFence(7, kJobWaitHelp));
  ASSERT_TRUE(other->PostJob(&job, 0));
  // The same kind of barrier is accepted once a close has given out the number. The wait below is
  // on this queue, but the helping thread has to run the other queue's job first to open the
  // barrier.
  EXPECT_TRUE(queue->PostBarrierOn(other, other->CloseBatch()));
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 1);
  DestroyJobQueue(queue, kJobWaitHelp);
  DestroyJobQueue(other, kJobWaitHelp);
}

TEST_F(JobQueueTest, CancellingWaitDiscardsQueuedRecordsUpToTheFence) {
  CountingJob job;
  // The mask names bit 1 only, and the test thread has bit 0, so even a helping wait could not run
  // these records.
  JobQueue* queue = MakeQueue(1024, 2, 0);  // nobody runs it
  for (int32_t i = 0; i < 3; ++i) *static_cast<int32_t*>(queue->Reserve(&job, 4, 0)) = i;
  queue->Publish();
  const uint32_t fence = queue->CloseBatch();
  ASSERT_TRUE(queue->PostJob(&job, 0));  // in the open batch, later than the fence

  // A polling wait reports the present state and returns at once; false here means not yet
  // complete.
  EXPECT_FALSE(queue->WaitForFence(fence, kJobWaitPoll)) << "polling: nothing can run";
  EXPECT_TRUE(queue->WaitForFence(fence, kJobWaitCancel));
  EXPECT_EQ(job.cancels.load(), 3);
  EXPECT_EQ(job.runs.load(), 0);
  // Cancelling stops at the end of the fence's batch: three records of 48 bytes are gone and the
  // fourth lies untouched behind them.
  EXPECT_EQ(queue->ReadOffset(), 3u * 48u) << "the later record stays queued";
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitCancel));
  EXPECT_EQ(job.cancels.load(), 4);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, DestroyingAQueueRunsItsOutstandingJobs) {
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(queue->PostJob(&job, 0));
  EXPECT_EQ(system_->QueueCount(), 1u);
  // Even with the polling mode, destruction does not leave records behind: all five have run by
  // the time it returns.
  DestroyJobQueue(queue, kJobWaitPoll);
  EXPECT_EQ(job.runs.load(), 5);
  EXPECT_EQ(system_->QueueCount(), 0u);
  // A null queue is accepted.
  DestroyJobQueue(nullptr, kJobWaitHelp);
}

TEST_F(JobQueueTest, HeapObjectPostedAsItsOwnDescriptor) {
  struct SelfJob : JobDescriptor {
    explicit SelfJob(int32_t* out) : JobDescriptor("SelfJob", 0), out_(out) {}
    void Run(void* payload) override {
      *out_ = payload == nullptr ? 7 : -1;
      // The object is gone when Run returns, so the queue must not touch a descriptor after
      // running its record. The result is written to the test's own variable for the same reason.
      delete this;
    }
    int32_t* out_;
  };
  int32_t result = 0;
  JobQueue* queue = MakeQueue(1024, 1, 0);
  ASSERT_TRUE(queue->PostJob(new SelfJob(&result), 0));
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(result, 7);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobQueueTest, LargePayloadIsCopiedOffTheStack) {
  struct Summer : JobDescriptor {
    Summer() : JobDescriptor("Summer", 0) {}
    void Run(void* payload) override {
      const uint8_t* bytes = static_cast<const uint8_t*>(payload);
      // Reading all 2000 bytes shows that the whole payload reached the job, not just its first
      // lines.
      for (int32_t i = 0; i < 2000; ++i) sum += bytes[i];
    }
    int64_t sum = 0;
  } summer;
  JobQueue* queue = MakeQueue(4096, 1, 0);
  uint8_t* payload = static_cast<uint8_t*>(queue->Reserve(&summer, 2000, 0));
  ASSERT_NE(payload, nullptr);
  for (int32_t i = 0; i < 2000; ++i) payload[i] = static_cast<uint8_t>(i % 7);
  queue->Publish();
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  int64_t expected = 0;
  // 285 full rounds of 0 to 6 give 5985, and the last five bytes add 10, so the sum is 5995.
  for (int32_t i = 0; i < 2000; ++i) expected += i % 7;
  EXPECT_EQ(summer.sum, expected);
  DestroyJobQueue(queue, kJobWaitHelp);
}

// A ring whose size is not a multiple of 16 would misalign every record
// after the first wrap: it stops the process. The job system rounds the
// sizes callers ask for.
TEST(JobQueueDeathTest, RingSizeNotAMultipleOfSixteenStopsTheProcess) {
  // The constructor takes the size as given, and 24 leaves a remainder of 8. The death test runs
  // the statement in a child process, so the checks below still run.
  EXPECT_DEATH(JobQueue(24, 1, 1, 0, nullptr), "assertion failed: capacity % 16u == 0");
  ASSERT_TRUE(JobSystem::Init(2));
  // The same 24 bytes asked for through the job system become 32 before the ring is made.
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("Odd", 24, 1, 0);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->Capacity(), 32u);
  DestroyJobQueue(queue, kJobWaitHelp);
  JobSystem::Shutdown();
}

}  // namespace
