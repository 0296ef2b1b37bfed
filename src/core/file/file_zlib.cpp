/*
 * Inflates one section at a time through a heap-allocated z_stream, held in a block with the
 * state, the counters and the event to signal. Decompress and Skip go into RunDecompress and
 * RunSkip, which feed input, inflate into a stack window and leave through Finish. A job runs the
 * same two loops in bigger steps once it has lifted the busy mark. The queue for those jobs sits
 * in an atomic pointer, so threads that race to create it end up sharing one.
 */
#include "src/core/file/file_zlib.h"

#include <atomic>
#include <cstring>

#include "src/core/file/zlib_support.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/thread.h"

struct FileZlibBlock {
  z_stream* stream;
  oEvent* completion;
  // Adds up over the calls since Begin, while produced and consumed restart with each call: after
  // calls making 100 and 50 bytes, outputEnd is 150 and produced is 50.
  uint64_t outputEnd;
  uint64_t produced;
  uint64_t consumed;
  uint64_t skipRemaining;
  int32_t state;
  int32_t windowBits;
};

namespace {

constexpr uint32_t kProcessorChunk = 16384;
constexpr uint32_t kJobChunk = 32768;

// zlib counts in uInt: feed at most this much input per inflate call.
constexpr uint64_t kMaxInflateInput = 0x40000000u;

void FileZlibSetInput(z_stream& s, const void* input, uint64_t length) {
  s.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  s.avail_in = static_cast<uInt>(length < kMaxInflateInput ? length : kMaxInflateInput);
}

}  // namespace

oFileZlib::oFileZlib() {
  block_ = static_cast<FileZlibBlock*>(EngineHeapAlloc(16, sizeof(FileZlibBlock), 0));
  std::memset(block_, 0, sizeof *block_);
  block_->windowBits = 15;
  block_->stream = static_cast<z_stream*>(EngineHeapAlloc(16, sizeof(z_stream), 0));
  std::memset(block_->stream, 0, sizeof(z_stream));
  ZlibUseEngineAllocator(*block_->stream);
  block_->state = inflateInit2(block_->stream, 15) == Z_OK ? kStateIdle : kStateFailed;
  if (block_->state == kStateFailed) {
    EngineHeapFree(block_->stream);
    // A null stream marks a missing inflater: the destructor skips inflateEnd, Begin fails, and
    // Init allocates a new stream.
    block_->stream = nullptr;
  }
}

oFileZlib::~oFileZlib() {
  if (block_->stream != nullptr) {
    inflateEnd(block_->stream);
    EngineHeapFree(block_->stream);
  }
  EngineHeapFree(block_);
}

bool oFileZlib::Init(int32_t windowBits) {
  mode_ = kModeReady;
  block_->windowBits = windowBits;
  block_->outputEnd = block_->produced = block_->consumed = block_->skipRemaining = 0;
  if (block_->stream == nullptr) {
    block_->stream = static_cast<z_stream*>(EngineHeapAlloc(16, sizeof(z_stream), 0));
  } else {
    // Has to come before the memset below, which wipes the pointer to zlib's internal state and
    // would leak that memory.
    inflateEnd(block_->stream);
  }
  std::memset(block_->stream, 0, sizeof(z_stream));
  ZlibUseEngineAllocator(*block_->stream);
  if (inflateInit2(block_->stream, windowBits) != Z_OK) {
    EngineHeapFree(block_->stream);
    block_->stream = nullptr;
    block_->state = kStateFailed;
    return false;
  }
  block_->state = kStateIdle;
  return true;
}

bool oFileZlib::Begin(oEvent* completion) {
  mode_ = kModeReady;
  block_->outputEnd = block_->produced = block_->consumed = block_->skipRemaining = 0;
  block_->completion = completion;
  // inflateReset keeps the window bits and the memory zlib already holds. A failure here does not
  // signal the event, so the caller must look at the return value.
  if (block_->stream == nullptr || inflateReset(block_->stream) != Z_OK) {
    block_->state = kStateFailed;
    return false;
  }
  // inflateReset leaves these fields alone; without this, a first call without input would go on
  // with bytes from the previous section.
  block_->stream->next_in = nullptr;
  block_->stream->avail_in = 0;
  block_->state = kStateIdle;
  return true;
}

// Stores the state before setting the event, so a thread woken by it finds the result in place.
void oFileZlib::Finish(int32_t state) {
  block_->state = state;
  if (block_->completion != nullptr) block_->completion->Set();
}

int32_t oFileZlib::State() const { return block_->state; }
uint64_t oFileZlib::OutputEnd() const { return block_->outputEnd; }
uint64_t oFileZlib::Produced() const { return block_->produced; }
uint64_t oFileZlib::Consumed() const { return block_->consumed; }
uint64_t oFileZlib::SkipRemaining() const { return block_->skipRemaining; }

bool oFileZlib::Decompress(const void* input, uint64_t inputLength, bool moreInput, void* output,
                           uint64_t outputLength) {
  return RunDecompress(input, inputLength, moreInput, output, outputLength, kProcessorChunk);
}

bool oFileZlib::Skip(const void* input, uint64_t inputLength, uint64_t bytesToSkip) {
  return RunSkip(input, inputLength, bytesToSkip, kProcessorChunk);
}

bool oFileZlib::RunDecompress(const void* input, uint64_t inputLength, bool moreInput, void* output,
                              uint64_t outputLength, uint32_t chunkBytes) {
  mode_ = kModeDecompress;
  FileZlibBlock& b = *block_;
  b.produced = b.consumed = 0;
  if (b.state == kStateFailed || b.state == kStateBusy || b.stream == nullptr) {
    Finish(b.state == kStateBusy ? kStateBusy : kStateFailed);
    return false;
  }
  z_stream& s = *b.stream;
  if ((input != nullptr && inputLength != 0) || moreInput) FileZlibSetInput(s, input, inputLength);
  // The window sits at the destination's position modulo 16, so the copy out
  // is aligned the same way on both sides.
  alignas(16) uint8_t window[kJobChunk + 16];
  uint8_t* const out = static_cast<uint8_t*>(output);
  // For an output address ending in hex 7, place is window + 7; the 16 spare bytes cover the
  // largest shift, 15. chunkBytes must not exceed kJobChunk, or inflate would write past the
  // window.
  uint8_t* const place = window + (reinterpret_cast<uintptr_t>(output) & 15u);
  // An empty input with moreInput set drops what was left, and the call ends in need input; with
  // moreInput clear, the call carries on with the bytes still in the stream.
  uint64_t remainingInput = (input != nullptr && inputLength != 0) || moreInput ? inputLength : s.avail_in;
  for (;;) {
    if (s.avail_in == 0 && remainingInput > s.avail_in) {
      // Input beyond what one inflate call takes.
      FileZlibSetInput(s, s.next_in, remainingInput);
    }
    if (remainingInput == 0 || b.produced >= outputLength) {
      // When input and output run out together, the state is need input, not output done.
      Finish(remainingInput != 0 ? kStateOutputDone : kStateNeedInput);
      return true;
    }
    const uint64_t left = outputLength - b.produced;
    // With 16384-byte steps and enough input, 40000 bytes come out as 16384, 16384 and 7232.
    const uInt chunk = static_cast<uInt>(left < chunkBytes ? left : chunkBytes);
    const uInt inBefore = s.avail_in;
    s.next_out = place;
    s.avail_out = chunk;
    const int result = inflate(&s, Z_SYNC_FLUSH);
    const uInt used = inBefore - s.avail_in;
    const uInt made = chunk - s.avail_out;
    remainingInput -= used;
    b.consumed += used;
    if (made != 0) std::memcpy(out + b.produced, place, made);
    b.produced += made;
    b.outputEnd += made;
    // Tested after the copy, so the last bytes are delivered, and before the error test, because
    // Z_STREAM_END also differs from Z_OK.
    if (result == Z_STREAM_END) {
      Finish(kStateEnd);
      return true;
    }
    if (result != Z_OK) {
      Finish(kStateFailed);
      return false;
    }
  }
}

bool oFileZlib::RunSkip(const void* input, uint64_t inputLength, uint64_t bytesToSkip, uint32_t chunkBytes) {
  mode_ = kModeSkip;
  FileZlibBlock& b = *block_;
  b.produced = b.consumed = 0;
  b.skipRemaining = bytesToSkip;
  if (b.state == kStateFailed || b.state == kStateBusy || b.stream == nullptr) {
    Finish(b.state == kStateBusy ? kStateBusy : kStateFailed);
    return false;
  }
  z_stream& s = *b.stream;
  if (input != nullptr && inputLength != 0) FileZlibSetInput(s, input, inputLength);
  uint64_t remainingInput = input != nullptr && inputLength != 0 ? inputLength : s.avail_in;
  alignas(16) uint8_t window[kJobChunk];
  for (;;) {
    if (s.avail_in == 0 && remainingInput > s.avail_in) FileZlibSetInput(s, s.next_in, remainingInput);
    // Tested before the input, so skipping zero bytes completes even without any. Input passed in
    // such a call stays in the stream for the next one.
    if (b.skipRemaining == 0) {
      Finish(kStateSkipDone);
      return true;
    }
    if (remainingInput == 0) {
      Finish(kStateNeedInput);
      return true;
    }
    const uInt chunk = static_cast<uInt>(b.skipRemaining < chunkBytes ? b.skipRemaining : chunkBytes);
    const uInt inBefore = s.avail_in;
    s.next_out = window;
    s.avail_out = chunk;
    const int result = inflate(&s, Z_SYNC_FLUSH);
    const uInt used = inBefore - s.avail_in;
    const uInt made = chunk - s.avail_out;
    remainingInput -= used;
    b.consumed += used;
    b.produced += made;
    b.outputEnd += made;
    b.skipRemaining -= made;
    if (result == Z_STREAM_END) {
      Finish(kStateEnd);
      return true;
    }
    if (result != Z_OK) {
      Finish(kStateFailed);
      return false;
    }
  }
}

void oFileZlib::MarkBusy() {
  if (block_->state != kStateFailed) block_->state = kStateBusy;
}

void oFileZlib::ClearBusy() {
  if (block_->state == kStateBusy) block_->state = kStateIdle;
}

// --- The job ----------------------------------------------------------------

void FileZlibJob::Run(void* payload) {
  FileZlibJobPayload job;
  std::memcpy(&job, payload, sizeof job);
  if (job.processor == nullptr) return;
  // Both run methods refuse a busy processor, so the mark must go first. A failed one stays
  // failed, and the run then refuses and signals.
  job.processor->ClearBusy();
  if (job.output != nullptr) {
    job.processor->RunDecompress(job.input, job.inputLength, job.moreInput, job.output, job.length, kJobChunk);
  } else {
    job.processor->RunSkip(job.input, job.inputLength, job.length, kJobChunk);
  }
}

FileZlibJob& FileZlibJobType() {
  static FileZlibJob type;
  return type;
}

namespace {
std::atomic<JobQueue*> gFileZlibQueue{nullptr};
}  // namespace

JobQueue* CreateFileZlibQueue() {
  JobQueue* existing = gFileZlibQueue.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;
  JobSystem* jobs = JobSystem::Instance();
  if (jobs == nullptr) return nullptr;
  JobQueue* queue = jobs->CreateQueueNamed("oFileAsyncZlibProcessor", 2560, kJobMaskNotFirstTwo, 0);
  JobQueue* expected = nullptr;
  // If another thread stored its queue after the load above, the exchange fails and puts that
  // queue in expected; the new one is destroyed.
  if (!gFileZlibQueue.compare_exchange_strong(expected, queue)) {
    DestroyJobQueue(queue, 0);
    return expected;
  }
  return queue;
}

JobQueue* GetFileZlibQueue() { return gFileZlibQueue.load(std::memory_order_acquire); }

// The exchange empties the pointer in one step, so two callers cannot both take the same queue,
// and a later create makes a new one.
void DestroyFileZlibQueue() { DestroyJobQueue(gFileZlibQueue.exchange(nullptr), 0); }
