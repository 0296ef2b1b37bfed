// oFileStream: the byte-stream interface over an open oFile (the caller's,
// kept open while the stream is used). Read, Write and Flush forward to the
// file; Seek moves the file position (origin 0 start, 1 current, 2 end);
// Size and Tell are the file's 64-bit size and position; the stream is at
// its end when the position is at or beyond the size. A file that fails
// reads and writes no more bytes.
//
// One thread at a time, like the file.
#pragma once

#include <cstdint>

#include "src/core/file/stream.h"

class oFile;

class oFileStream : public oStream {
 public:
  explicit oFileStream(oFile* file);

  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  uint64_t Read(void* buffer, uint64_t count) override;
  uint64_t Write(const void* data, uint64_t count) override;
  bool AtEnd() override;
  void Flush() override;
  uint64_t Size() const override;
  uint64_t Tell() const override;
  bool Seek(int64_t offset, int32_t origin) override;

 private:
  oFile* file_;
};
