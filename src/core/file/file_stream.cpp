#include "src/core/file/file_stream.h"

#include "src/core/file/buffered_file.h"

oFileStream::oFileStream(oFile* file) : oStream(false, false), file_(file) {}

uint64_t oFileStream::Read(void* buffer, uint64_t count) {
  const int64_t n = file_->Read(buffer, count);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

uint64_t oFileStream::Write(const void* data, uint64_t count) {
  const int64_t n = file_->Write(data, count);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

bool oFileStream::AtEnd() { return file_->GetPosition() >= file_->GetSize(); }

void oFileStream::Flush() { file_->Flush(); }

uint64_t oFileStream::Size() const { return file_->GetSize(); }

uint64_t oFileStream::Tell() const { return file_->GetPosition(); }

bool oFileStream::Seek(int64_t offset, int32_t origin) {
  const int32_t fileOrigin = origin == 1 ? kFileSeekCurrent : origin == 2 ? kFileSeekEnd : kFileSeekBegin;
  return file_->Seek(offset, fileOrigin) >= 0;
}
