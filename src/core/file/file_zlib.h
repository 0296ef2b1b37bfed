// oFileZlib: the section processor that inflates the zlib-compressed sections
// of resource files while asynchronous reads run (oFileAsync). One section at
// a time: Begin, then Decompress or Skip calls until the state is end (2),
// failed (1) or skip completed (5). Every call signals the completion event
// given to Begin. A processor is used by one request at a time, on the
// device's I/O thread or a job thread.
//
// Corrupt input puts the processor into the failed state; later calls answer
// false at once until Init or Begin succeeds. Inputs are the caller's bytes
// and must stay alive while the processor continues with "the input left".
//
// Also here: the "oFileZlib" job type, which runs the same work in 32 KB
// chunks on the "oFileAsyncZlibProcessor" queue.
#pragma once

#include <cstdint>

#include "src/core/jobs/job_queue.h"

class oEvent;
class JobQueue;
struct FileZlibBlock;

class oFileZlib {
 public:
  // The four characters ZLIB read as a big-endian number.
  static constexpr uint32_t kTag = 0x5A4C4942;

  enum : int32_t {
    kStateIdle = 0,
    kStateFailed = 1,
    kStateEnd = 2,
    kStateNeedInput = 3,
    kStateOutputDone = 4,
    kStateSkipDone = 5,
    kStateBusy = 6,
  };
  enum : int32_t { kModeSkip = 0, kModeDecompress = 1, kModeReady = 3 };

  // Inflates with a zlib header (window bits 15); state 1 when zlib refuses.
  oFileZlib();
  virtual ~oFileZlib();
  oFileZlib(const oFileZlib&) = delete;
  oFileZlib& operator=(const oFileZlib&) = delete;

  // Restarts the inflater with these window bits (negative: raw deflate).
  virtual bool Init(int32_t windowBits);
  // Clears the counters and resets the inflater for a new section.
  virtual bool Begin(oEvent* completion);
  // Inflates and discards up to bytesToSkip bytes; a non-empty input
  // replaces the input left from the previous call. Ends in state 2 (end of
  // the stream), 1 (error), 5 (nothing left to skip) or 3 (input used up).
  virtual bool Skip(const void* input, uint64_t inputLength, uint64_t bytesToSkip);
  // Inflates into output. Given input (non-empty, or with moreInput set)
  // replaces the input left; ends in state 2, 1, 4 (output full, input left)
  // or 3 (input used up).
  virtual bool Decompress(const void* input, uint64_t inputLength, bool moreInput, void* output, uint64_t outputLength);

  uint32_t Tag() const { return tag_; }
  int32_t State() const;
  int32_t Mode() const { return mode_; }
  // Logical bytes produced (delivered or skipped) since Begin.
  uint64_t OutputEnd() const;
  uint64_t Produced() const;
  uint64_t Consumed() const;
  uint64_t SkipRemaining() const;
  // The logical position the asynchronous file layer notes after each step.
  uint64_t logicalPosition = 0;

  // Runs Decompress or Skip with output steps of at most chunkBytes (the
  // processor's own calls use 16 KB, the job 32 KB).
  bool RunDecompress(const void* input, uint64_t inputLength, bool moreInput, void* output, uint64_t outputLength,
                     uint32_t chunkBytes);
  bool RunSkip(const void* input, uint64_t inputLength, uint64_t bytesToSkip, uint32_t chunkBytes);
  // State 6 while a job holds the processor; the job puts it back to idle
  // before it runs (failed stays failed).
  void MarkBusy();
  void ClearBusy();

 private:
  void Finish(int32_t state);

  FileZlibBlock* block_;
  int32_t mode_ = kModeReady;
  uint32_t tag_ = kTag;
};

// The job type "oFileZlib": a payload of FileZlibJobPayload runs one
// Decompress (or Skip) of the named processor in 32 KB chunks. The
// processor is in state 6 (busy) from posting until the job signals it.
struct FileZlibJobPayload {
  oFileZlib* processor;
  const void* input;
  uint64_t inputLength;
  void* output;     // null: skip
  uint64_t length;  // output length, or bytes to skip
  bool moreInput;
};

class FileZlibJob : public JobDescriptor {
 public:
  FileZlibJob() : JobDescriptor("oFileZlib", 0) {}
  void Run(void* payload) override;
};
FileZlibJob& FileZlibJobType();

// The queue "oFileAsyncZlibProcessor" (2560 bytes, level 0, the job threads
// other than the first two); created once the job system runs, destroyed
// before it stops. Create answers the queue (the existing one when called
// again), null without a job system.
JobQueue* CreateFileZlibQueue();
JobQueue* GetFileZlibQueue();
void DestroyFileZlibQueue();
