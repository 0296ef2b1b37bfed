/*
 * Carries file requests from a shared stack through per-file queues to the device calls, all on
 * one worker thread. Submit stamps and pushes a request; Run gathers new ones with TakeIncoming,
 * chooses one with PickNext, executes it and then drops the reference Submit took. The queues and
 * read-aheads are used here without a lock because the functions that touch them run on the
 * worker's thread. A read through sections is cut into pieces, each going to ReadDirect for stored
 * bytes or to ReadProcessed, which feeds a processor from the file's read-ahead.
 */
#include "src/core/file/file_io_worker.h"

#include <cstring>

#include "src/core/file/file_async.h"
#include "src/core/file/file_request.h"
#include "src/core/file/file_system.h"
#include "src/core/file/file_zlib.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/time.h"

namespace {

// FileRequestGoesBefore answers true both ways on a tie, so both directions are asked. With equal
// priorities, deadlines 100 and 110 tie (gap 10 is under 25) and neither is strictly before; with
// 100 and 130 the first is.
bool StrictlyBefore(const oFileRequest& a, const oFileRequest& b) {
  return FileRequestGoesBefore(a, b, oFileIoWorker::kTolerance) &&
         !FileRequestGoesBefore(b, a, oFileIoWorker::kTolerance);
}

}  // namespace

oFileIoWorker::oFileIoWorker(oFileDevice* device, int32_t jobThread, const char* name)
    : device_(device), name_(name), jobThread_(jobThread) {
  InitPerformanceCounter();
  // The clock origin and the array must be ready before Resume, since the loop may use them at
  // once.
  clockOrigin_ = GetPerformanceCounter();
  files_.Reserve(8);
  thread_ = new oThread(&oFileIoWorker::Loop, this, jobThread, 0);
  thread_->SetName(name_);
  thread_->SetPriority(kThreadPriorityCodeHighest);
  thread_->Resume();
}

void oFileIoWorker::BeginStop() {
  stop_.store(true, std::memory_order_release);
  thread_->Wake();
}

oFileIoWorker::~oFileIoWorker() {
  stop_.store(true, std::memory_order_release);
  thread_->Wake();
  // The thread object's end repeats the wake and sleeps until the loop has
  // run every request it holds and returned. A spinning wait here kept the
  // thread it waits for off its core on a busy machine until the next
  // scheduler tick, a few milliseconds for each device at shutdown.
  delete thread_;
  for (oFileAsyncState* state : files_) state->Release();
}

void oFileIoWorker::OnMount(int32_t waitMode) {
  waitMode_ = waitMode;
  const bool single = waitMode == kSingleRequestMode;
  overlappedLimit_ = single ? 1 : 63;
  inFlightLimit_ = single ? 2 : 126;
  setUp_ = true;
}

// The counter runs in nanoseconds; the division gives the milliseconds in which deadlines are
// kept.
uint64_t oFileIoWorker::Now() const { return static_cast<uint64_t>(GetPerformanceCounter() - clockOrigin_) / 1000000u; }

bool oFileIoWorker::Submit(oFileRequest* request) {
  if (request == nullptr || stop_.load(std::memory_order_acquire)) return false;
  // The caller gives a delay, 50 for example; submitted at 1200 it becomes the absolute deadline
  // 1250.
  request->deadline += Now();
  // Status and reference are set before the push: once the request is on the stack, the thread may
  // run, finish and release it at any moment.
  request->status.store(kFileRequestQueued, std::memory_order_release);
  request->AddRef();
  // Only the thread takes from the stack, and always all of it, so a push
  // needs no guard against a top taken and pushed again meanwhile.
  oFileRequest* top = incoming_.load(std::memory_order_relaxed);
  do {
    request->incomingLink = top;
  } while (!incoming_.compare_exchange_weak(top, request, std::memory_order_release, std::memory_order_relaxed));
  thread_->Wake();
  return true;
}

void oFileIoWorker::Loop(oThread* thread) { static_cast<oFileIoWorker*>(thread->GetArgument())->Run(); }

void oFileIoWorker::Run() {
  for (;;) {
    // New requests are taken in before every pick, so a cancel or a more urgent request takes
    // effect ahead of those already queued.
    const bool tookAny = TakeIncoming();
    if (!files_.IsEmpty() && static_cast<uint32_t>(inFlight_.load(std::memory_order_relaxed)) < inFlightLimit_) {
      oFileRequest* request = PickNext();
      inFlight_.fetch_add(1, std::memory_order_relaxed);
      Execute(request);
      inFlight_.fetch_sub(1, std::memory_order_relaxed);
      // Drops the reference taken in Submit; until here it keeps the request valid even if its
      // waiter has let go.
      request->Release();
      continue;
    }
    if (tookAny) continue;
    if (stop_.load(std::memory_order_acquire)) {
      // Stopping drains first: the loop returns only when it finds both the stack and the file
      // list empty.
      if (incoming_.load(std::memory_order_acquire) == nullptr && files_.IsEmpty()) {
        inFlight_.store(-1, std::memory_order_release);
        return;
      }
      continue;
    }
    if (SpinForIncoming()) continue;
    thread_->WaitForWake();
  }
}

bool oFileIoWorker::SpinForIncoming() {
  for (int32_t i = 0; i < kIdleSpins; ++i) {
    // A stop also returns true, so that Run goes round to its stop check instead of sleeping.
    if (incoming_.load(std::memory_order_relaxed) != nullptr || stop_.load(std::memory_order_acquire)) return true;
    SpinPause(32);
  }
  return false;
}

bool oFileIoWorker::TakeIncoming() {
  // A look before the exchange leaves the line with the submitters while
  // nothing is new.
  if (incoming_.load(std::memory_order_relaxed) == nullptr) return false;
  // The acquire pairs with the release in Submit's push, making the submitter's writes to the
  // request visible here.
  oFileRequest* top = incoming_.exchange(nullptr, std::memory_order_acquire);
  if (top == nullptr) return false;
  // The stack holds the newest first: turn it into submission order.
  oFileRequest* first = nullptr;
  // Pushes A, B, C arrive linked as C, B, A; moving each to the front of a new list gives A, B, C.
  while (top != nullptr) {
    oFileRequest* next = top->incomingLink;
    top->incomingLink = first;
    first = top;
    top = next;
  }
  while (first != nullptr) {
    oFileRequest* request = first;
    // The link is read before the request is handled, because HandleCancel may drop its last
    // reference.
    first = request->incomingLink;
    request->incomingLink = nullptr;
    request->sequence = ++sequence_;
    // Earlier requests of the same batch are already queued by now, so a cancel finds a target
    // submitted just before it.
    if (request->operation == kFileOpCancel) {
      HandleCancel(request);
    } else {
      Enqueue(request);
    }
  }
  return true;
}

void oFileIoWorker::Enqueue(oFileRequest* request) {
  oFileAsyncState* state = request->state;
  // A file is listed in files_ just while its queue holds something, and the list has its own
  // reference on the state. The first request also starts the two bounds afresh.
  if (state->queue.IsEmpty()) {
    state->AddRef();
    files_.Append(state);
    state->queueLatestDeadline = request->deadline;
    state->queueLowestPriority = request->priority;
    state->queue.Append(request);
    return;
  }
  // A request due no earlier than every queued one and of no higher
  // priority goes before none of them: it joins the end without the walk.
  // The two bounds cover every request queued since the queue was last
  // empty, so they hold for those still queued.
  uint32_t at = state->queue.Count();
  // With one request queued at deadline 100 and priority 100, a new one at 110 with priority 200
  // takes the walk and lands at index 0: the gap of 10 is within the tolerance, so priority
  // decides.
  if (request->deadline < state->queueLatestDeadline || request->priority > state->queueLowestPriority) {
    for (uint32_t i = 0; i < state->queue.Count(); ++i) {
      if (StrictlyBefore(*request, *state->queue[i])) {
        at = i;
        break;
      }
    }
  }
  if (request->deadline > state->queueLatestDeadline) state->queueLatestDeadline = request->deadline;
  if (request->priority < state->queueLowestPriority) state->queueLowestPriority = request->priority;
  state->queue.Insert(at, request);
}

void oFileIoWorker::HandleCancel(oFileRequest* cancel) {
  oFileRequest* target = static_cast<oFileRequest*>(cancel->buffer);
  oFileAsyncState* state = target != nullptr ? target->state : nullptr;
  // Only a target still waiting in a queue can be withdrawn. One already run is left alone, and
  // the cancel succeeds all the same.
  if (state != nullptr && target->Status() == kFileRequestQueued) {
    for (uint32_t i = 0; i < state->queue.Count(); ++i) {
      if (state->queue[i] != target) continue;
      state->queue.EraseAt(i);
      if (state->queue.IsEmpty()) {
        // PickNext reads the first request of every listed file, so a file whose queue has become
        // empty must leave the list.
        for (uint32_t f = 0; f < files_.Count(); ++f) {
          if (files_[f] == state) {
            files_.EraseAt(f);
            state->Release();
            break;
          }
        }
      }
      // A cancelled request completes as ok, so it leaves the state's good flag untouched.
      target->Finish(kFileRequestCancelled);
      target->Release();  // the queue's reference
      break;
    }
  }
  cancel->Finish(kFileRequestSucceeded);
  cancel->Release();
}

// Each queue is in order already, so comparing the first requests is enough; on a tie the file
// listed earlier wins. Needs a non-empty list, which Run checks.
oFileRequest* oFileIoWorker::PickNext() {
  uint32_t best = 0;
  for (uint32_t f = 1; f < files_.Count(); ++f) {
    if (StrictlyBefore(*files_[f]->queue[0], *files_[best]->queue[0])) best = f;
  }
  oFileAsyncState* state = files_[best];
  oFileRequest* request = state->queue[0];
  state->queue.EraseAt(0);
  if (state->queue.IsEmpty()) {
    files_.EraseAt(best);
    // The state outlives this release, since the request returned holds a reference of its own.
    state->Release();
  }
  return request;
}

void oFileIoWorker::ResetProcessors(oFileAsyncState& state) {
  for (oFileAsyncState::Processor& p : state.processors) {
    p.processor->Begin(&ioEvent_);
    // No section index equals -1, so the next processed read can't continue the old stream and
    // begins its section anew.
    p.section = -1;
  }
  state.readAheadLength = 0;
  state.readAheadUsed = 0;
}

void oFileIoWorker::Execute(oFileRequest* request) {
  oFileAsyncState& state = *request->state;
  // Failure is the default: an unknown operation, or a read, write or seek on a file without a
  // handle, leaves the switch with it.
  int32_t result = kFileRequestFailed;
  request->status.store(kFileRequestIssued, std::memory_order_release);
  switch (request->operation) {
    case kFileOpOpen:
      result = ExecuteOpen(*request);
      break;
    case kFileOpClose:
      result = ExecuteClose(*request);
      break;
    case kFileOpRead:
      if (state.handle == 0) break;
      result = request->sectionReader != nullptr ? ExecuteSectionRead(*request) : ExecutePlainRead(*request);
      break;
    case kFileOpWrite: {
      if (state.handle == 0) break;
      const int64_t wrote =
          state.device->WriteAt(state.handle, state.flags, request->offset, request->length, request->buffer);
      if (wrote >= 0) request->bytesDone = static_cast<uint64_t>(wrote);
      // A short write fails but still reports its count: 1000 of 4096 bytes gives bytesDone 1000
      // and a failed status.
      result = wrote == static_cast<int64_t>(request->length) ? kFileRequestSucceeded : kFileRequestFailed;
      break;
    }
    case kFileOpSeek:
      if (state.handle == 0) break;
      request->seekResult = state.device->Seek(state.handle, static_cast<int64_t>(request->offset), 0);
      result = request->seekResult >= 0 ? kFileRequestSucceeded : kFileRequestFailed;
      break;
    case kFileOpFlush:
      // A file not opened for writing has nothing to flush and succeeds without a device call,
      // even with no handle.
      result = (state.flags & kFileWrite) == 0 || (state.handle != 0 && state.device->Flush(state.handle))
                   ? kFileRequestSucceeded
                   : kFileRequestFailed;
      break;
    case kFileOpBarrier:
      result = kFileRequestSucceeded;
      break;
    case kFileOpResetProcessors:
      ResetProcessors(state);
      result = kFileRequestSucceeded;
      break;
    default:
      break;
  }
  request->Finish(result);
}

int32_t oFileIoWorker::ExecuteOpen(oFileRequest& request) {
  oFileAsyncState& state = *request.state;
  if (state.open.load(std::memory_order_acquire)) return kFileRequestSucceeded;
  uint32_t flags = state.flags;
  uint64_t baseOffset = 0;
  oFileDevice* serving = state.device;
  const oFileHandle handle = state.device->Open(state.name, flags, baseOffset, nullptr, serving);
  if (handle == 0) return kFileRequestFailed;
  state.handle = handle;
  // Another device may have served the open; the handle belongs to it, so later calls must go
  // there.
  if (serving != nullptr) state.device = serving;
  // A window file gets no size here, because ReadDirect asks for the current one before each
  // chunk.
  if ((state.flags & kFileWindow) == 0) {
    const int64_t size = state.device->GetSize(handle, state.name);
    state.size = size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  // Set last, with release order, so a thread that sees the file open also sees its handle, device
  // and size.
  state.open.store(true, std::memory_order_release);
  return kFileRequestSucceeded;
}

int32_t oFileIoWorker::ExecuteClose(oFileRequest& request) {
  oFileAsyncState& state = *request.state;
  if (state.handle == 0) return kFileRequestFailed;
  const bool ok = state.device->Close(state.handle);
  // Cleared even when the device reports failure, so the handle is never used or closed again.
  state.handle = 0;
  state.open.store(false, std::memory_order_release);
  return ok ? kFileRequestSucceeded : kFileRequestFailed;
}

// Returns the bytes read, fewer than asked at the end of the file, or -1 if any call fails, even
// after earlier chunks arrived. For 20000000 bytes, full calls move 8388608, 8388608 and 3222784.
int64_t oFileIoWorker::ReadDirect(oFileAsyncState& state, uint64_t physical, uint64_t count, void* out) {
  uint64_t done = 0;
  uint8_t* bytes = static_cast<uint8_t*>(out);
  while (done < count) {
    uint64_t chunk = count - done < kReadChunk ? count - done : kReadChunk;
    if ((state.flags & kFileWindow) != 0) {
      // The size is whatever the device reports now.
      const int64_t now = state.device->GetSize(state.handle, state.name);
      // A negative size, as well as a position at or past the end, stops the read here. With size
      // 1000 and position 900, the chunk is cut to 100.
      if (now <= static_cast<int64_t>(physical + done)) break;
      const uint64_t left = static_cast<uint64_t>(now) - (physical + done);
      if (chunk > left) chunk = left;
    }
    const int64_t got = state.device->ReadAt(state.handle, state.flags, physical + done, chunk, bytes + done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<uint64_t>(got);
  }
  return static_cast<int64_t>(done);
}

int32_t oFileIoWorker::ExecutePlainRead(oFileRequest& request) {
  oFileAsyncState& state = *request.state;
  const int64_t got = ReadDirect(state, request.offset, request.length, request.buffer);
  if (got < 0) return kFileRequestFailed;
  request.bytesDone = static_cast<uint64_t>(got);
  // A read cut short by the end of the file still succeeds; bytesDone tells how much arrived.
  return kFileRequestSucceeded;
}

bool oFileIoWorker::FillReadAhead(oFileAsyncState& state, uint64_t physical) {
  if (state.readAhead == nullptr) {
    state.readAhead = static_cast<uint8_t*>(EngineHeapAlloc(16, state.bufferSize, 0));
    if (state.readAhead == nullptr) return false;
  }
  uint64_t want = state.bufferSize;
  // Size 0 means no known end, so a whole buffer is asked for. With size 100000, position 90000
  // and a 65536-byte buffer, 10000 bytes are wanted.
  if (state.size != 0) {
    if (physical >= state.size) return false;
    if (want > state.size - physical) want = state.size - physical;
  }
  const int64_t got = ReadDirect(state, physical, want, state.readAhead);
  if (got <= 0) {
    // The failed read may have overwritten the buffer, so its old contents no longer count.
    state.readAheadLength = 0;
    return false;
  }
  state.readAheadOffset = physical;
  state.readAheadLength = static_cast<uint64_t>(got);
  state.readAheadUsed = 0;
  return true;
}

bool oFileIoWorker::ReadProcessed(oFileAsyncState& state, uint32_t index, uint64_t position, uint64_t take,
                                  uint8_t* out) {
  const FileSection& s = state.sections[index];
  oFileAsyncState::Processor* held = nullptr;
  for (oFileAsyncState::Processor& p : state.processors) {
    if (p.tag == s.processorTag) held = &p;
  }
  if (held == nullptr) return false;
  oFileZlib& zlib = *held->processor;
  const uint64_t relative = position - s.logicalOffset;
  const uint64_t storedStart = state.logicalBase + s.physicalOffset;
  const uint64_t storedEnd = storedStart + s.storedSize;
  // The physical position of the next byte the processor has not seen.
  uint64_t& feed = state.readAheadUsed;  // offset inside the read-ahead
  // A stream only moves forward. If its output stands at 5000, a read at 8000 continues by
  // skipping 3000 bytes, while a read at 4000 must restart the section.
  const bool continuing = held->section == static_cast<int64_t>(index) && zlib.OutputEnd() <= relative &&
                          zlib.State() != oFileZlib::kStateFailed;
  if (!continuing) {
    if (!zlib.Begin(&ioEvent_)) return false;
    held->section = index;
    // The read-ahead often holds the section already (sections follow each
    // other in the file).
    if (state.readAheadLength != 0 && storedStart >= state.readAheadOffset &&
        storedStart < state.readAheadOffset + state.readAheadLength) {
      state.readAheadUsed = storedStart - state.readAheadOffset;
    } else if (!FillReadAhead(state, storedStart)) {
      return false;
    }
  }
  // Offers the unread part of the read-ahead, cut at the section's stored end, and refills it when
  // spent. FillReadAhead sets feed back to 0 through the shared field.
  auto input = [&](const uint8_t** bytes, uint64_t* count) -> bool {
    uint64_t at = state.readAheadOffset + feed;
    if (feed >= state.readAheadLength) {
      if (at >= storedEnd || !FillReadAhead(state, at)) return false;
      at = state.readAheadOffset;
    }
    const uint64_t end = state.readAheadOffset + state.readAheadLength < storedEnd
                             ? state.readAheadOffset + state.readAheadLength
                             : storedEnd;
    if (at >= end) return false;
    *bytes = state.readAhead + feed;
    *count = end - at;
    return true;
  };
  while (zlib.OutputEnd() < relative) {
    const uint8_t* bytes = nullptr;
    uint64_t count = 0;
    if (zlib.State() == oFileZlib::kStateEnd || !input(&bytes, &count)) return false;
    if (!zlib.Skip(bytes, count, relative - zlib.OutputEnd())) return false;
    // Only consumed bytes advance the feed; the rest is offered again on the next round.
    feed += zlib.Consumed();
  }
  uint64_t produced = 0;
  while (produced < take) {
    const uint8_t* bytes = nullptr;
    uint64_t count = 0;
    // A stream that ends, or input that runs out, before the wanted bytes are produced fails the
    // read.
    if (zlib.State() == oFileZlib::kStateEnd || !input(&bytes, &count)) return false;
    if (!zlib.Decompress(bytes, count, true, out + produced, take - produced)) return false;
    feed += zlib.Consumed();
    produced += zlib.Produced();
  }
  zlib.logicalPosition = s.logicalOffset + zlib.OutputEnd();
  return true;
}

int32_t oFileIoWorker::ExecuteSectionRead(oFileRequest& request) {
  oFileAsyncState& state = *request.state;
  const FileSection* sections = state.sections.Data();
  const uint32_t count = state.sections.Count();
  uint8_t* out = static_cast<uint8_t*>(request.buffer);
  const uint64_t end = request.offset + request.length;
  uint64_t position = request.offset + request.bytesDone;
  while (position < end) {
    // The first section that ends after the position.
    uint32_t lo = 0;
    uint32_t hi = count;
    // Needs sections sorted by logical offset without overlap. With sections 0-100, 100-200 and
    // 300-400, position 100 finds index 1, while 250 finds index 2, which starts later, so 250
    // lies in a gap.
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (sections[mid].logicalOffset + sections[mid].logicalSize <= position) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo < count && sections[lo].logicalOffset <= position) {
      const FileSection& s = sections[lo];
      const uint64_t sectionEnd = s.logicalOffset + s.logicalSize;
      const uint64_t take = (end < sectionEnd ? end : sectionEnd) - position;
      if (s.processorTag == 0) {
        const uint64_t physical = state.logicalBase + s.physicalOffset + (position - s.logicalOffset);
        if (ReadDirect(state, physical, take, out + (position - request.offset)) != static_cast<int64_t>(take)) {
          return kFileRequestFailed;
        }
      } else {
        // A waiter that sees this status stops spinning and sleeps on the event.
        request.status.store(kFileRequestProcessing, std::memory_order_release);
        if (!ReadProcessed(state, lo, position, take, out + (position - request.offset))) {
          // The stream may have stopped halfway, so its processor is restarted and no later read
          // continues from it.
          for (oFileAsyncState::Processor& p : state.processors) {
            if (p.tag == s.processorTag) {
              p.processor->Begin(&ioEvent_);
              p.section = -1;
            }
          }
          return kFileRequestFailed;
        }
      }
      position += take;
    } else {
      // Stored bytes between sections, shifted as the section before them.
      const uint64_t gapEnd = lo < count && sections[lo].logicalOffset < end ? sections[lo].logicalOffset : end;
      uint64_t shift = state.logicalBase;
      if (lo > 0) {
        const FileSection& p = sections[lo - 1];
        // After a section of 1000 logical bytes stored as 400 at offset 0, the shift is -600 and
        // position 1000 maps to 400. The unsigned wrap cancels out when the position is added.
        shift += (p.physicalOffset + p.storedSize) - (p.logicalOffset + p.logicalSize);
      }
      const uint64_t take = gapEnd - position;
      if (ReadDirect(state, position + shift, take, out + (position - request.offset)) != static_cast<int64_t>(take)) {
        return kFileRequestFailed;
      }
      position = gapEnd;
    }
    request.bytesDone = position - request.offset;
  }
  return kFileRequestSucceeded;
}
