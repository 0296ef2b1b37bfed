// ResourceBlockReader: what a handler reads one load step through. Reads and
// seeks stay inside the step's bytes: going outside them marks the reader
// failed (and fails the step); the loader skips what the handler left
// unread. Used on the loader's thread, during the handler's read step only.
#pragma once

#include <cstdint>

class oFileAsync;

class ResourceBlockReader {
 public:
  ResourceBlockReader(oFileAsync* file, uint64_t stepBytes) : file_(file), size_(stepBytes) {}

  // Reads bytes into buffer; false (and failed) beyond the step or on error.
  bool Read(void* buffer, uint64_t bytes);
  // Moves within the step (relative); false (and failed) outside it.
  bool Skip(int64_t bytes);
  bool Seek(uint64_t position);
  uint64_t Position() const { return position_; }
  uint64_t Size() const { return size_; }
  bool Failed() const { return failed_; }

 private:
  oFileAsync* file_;
  uint64_t size_;
  uint64_t position_ = 0;
  bool failed_ = false;
};
