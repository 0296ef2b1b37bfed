#include "src/core/file/buffered_file.h"

#include <cstring>

#include "src/core/memory/allocator.h"

namespace {

constexpr uint32_t kFileBufferAlignment = 65536;
// Attempts at a unique temporary name that another opener took first.
constexpr int kFileTempNameAttempts = 16;

uint64_t FileRoundUpPowerOfTwo(uint64_t n) {
  if (n == 0) return 0;
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

oFile::oFile(const oStringA& name, uint32_t flags, oFileSectionSource* source, uint64_t bufferSize)
    : name_(name), givenName_(name), bufferSize_(FileRoundUpPowerOfTwo(bufferSize)), flags_(flags) {
  if ((flags_ & (kFileRead | kFileWrite)) == (kFileRead | kFileWrite) && (flags_ & kFileKeepContents) != 0) {
    flags_ &= ~kFileTruncate;
  }
  if (source != nullptr) {
    if (!sources_.Insert(source->GetTag(), source).inserted) delete source;
  }
  if ((flags_ & kFileDeferredOpen) == 0) Open();
}

oFile::oFile(const char* name, uint32_t flags, oFileSectionSource* source, uint64_t bufferSize)
    : oFile(oStringA(name), flags, source, bufferSize) {}

oFile::~oFile() {
  Close();
  // Whatever became of the close, nothing writes the temporary file now.
  if (holdsTempEntry_) oFileSystem::ReleaseTempFile(this);
  for (oTreeLink* link = sources_.Begin(); link != sources_.End(); link = sources_.Next(link)) {
    delete oTreeMap<uint32_t, oFileSectionSource*>::AsNode(link)->value;
  }
  sources_.DeleteAll();
  if (buffer_.data != nullptr) EngineHeapFree(buffer_.data);
  buffer_.data = nullptr;
}

bool oFile::OpenTempName() {
  // A unique temporary name is created exclusively: when another opener
  // takes the same name first, a new number is drawn.
  const oStringA finalName = name_;
  oStringA candidate;
  for (int attempt = 0; attempt < kFileTempNameAttempts; ++attempt) {
    candidate = oFileSystem::MakeTempName(finalName, true);
    uint32_t deviceFlags = flags_ | kFileCreateNew;
    handle_ = device_->Open(candidate, deviceFlags, baseOffset_, this, device_);
    if (handle_ != 0) {
      flags_ = deviceFlags & ~kFileCreateNew;
      break;
    }
    if (!device_->Exists(candidate)) break;
  }
  name_ = candidate;
  RegisterTemp();
  return handle_ != 0;
}

void oFile::RegisterTemp() {
  // A temporary file open for writing is not committed until it is closed.
  const bool writing = (flags_ & kFileWrite) != 0;
  oFileSystem::RegisterTempFile(name_, writing ? this : nullptr);
  if (writing) holdsTempEntry_ = true;
}

bool oFile::Open() {
  if (open_) return true;
  if (device_ == nullptr) {
    oStringA full;
    device_ = oFileSystem::Resolve(name_, &full);
    if (device_ == nullptr) {
      good_ = false;
      return false;
    }
    name_ = full;
  }
  flags_ &= ~kFileIgnoredFlag;
  if ((flags_ & kFileUnbuffered) != 0 && (flags_ & kFileWrite) != 0) flags_ &= ~kFileUnbuffered;

  const bool unique = (flags_ & kFileUniqueTempName) != 0 && (flags_ & kFileWrite) != 0;
  if (unique && !oFileSystem::IsTempName(name_)) {
    OpenTempName();
  } else {
    if ((flags_ & (kFileTempName | kFileUniqueTempName)) != 0) {
      name_ = oFileSystem::MakeTempName(name_, (flags_ & kFileUniqueTempName) != 0);
      RegisterTemp();
    }
    handle_ = device_->Open(name_, flags_, baseOffset_, this, device_);
  }
  open_ = handle_ != 0;
  if (open_) {
    mapped_ = baseOffset_ != 0 ? 1 : 0;
    oFileSystem::NotifyOpened(this);
    if (buffer_.capacity == 0 && bufferSize_ > 0) {
      buffer_.data = static_cast<uint8_t*>(EngineHeapAlloc(kFileBufferAlignment, bufferSize_, 0));
      if (buffer_.data != nullptr) {
        std::memset(buffer_.data, 0, bufferSize_);
        buffer_.capacity = bufferSize_;
      }
    }
    if ((flags_ & kFileWrite) == 0) {
      const int64_t size = device_->GetSize(handle_, name_);
      size_ = size < 0 ? 0 : static_cast<uint64_t>(size);
    }
  } else {
    oFileSystem::NotifyOpenFailed(this);
  }
  good_ = open_;
  return open_;
}

uint64_t oFile::GetSize() {
  uint64_t size = size_;
  if (open_ && (flags_ & kFileWrite) != 0) {
    const int64_t current = device_->GetSize(handle_, name_);
    size = current < 0 ? 0 : static_cast<uint64_t>(current);
  }
  return size + baseOffset_;
}

uint64_t oFile::UnderlyingEnd() {
  if (IsWindow()) return windowBase_ + windowLength_;
  uint64_t end = GetSize();
  if (mapped_ == 0) end -= baseOffset_;
  // Bytes still waiting in the buffer are part of the file.
  if (!buffer_.readMode && buffer_.filePosition + buffer_.valid > end) end = buffer_.filePosition + buffer_.valid;
  return end;
}

uint64_t oFile::VisibleSize() {
  if (IsWindow()) return windowLength_;
  return UnderlyingEnd();
}

bool oFile::SetSize(uint64_t size) {
  if (!open_ || device_ == nullptr) return false;
  return device_->SetSize(handle_, size);
}

bool oFile::Fill(uint64_t underlying) {
  const uint64_t capacity = buffer_.capacity;
  const uint64_t start = underlying & ~(capacity - 1);
  const uint64_t end = UnderlyingEnd();
  buffer_.filePosition = start;
  buffer_.offset = underlying - start;
  uint64_t request = start < end ? end - start : 0;
  if (request > capacity) request = capacity;
  if ((flags_ & kFileUnbuffered) != 0 && request > 0) request = capacity;
  buffer_.valid = 0;
  if (request == 0) {
    std::memset(buffer_.data, 0, capacity);
    return true;
  }
  const int64_t got = device_->ReadAt(handle_, flags_, start, request, buffer_.data);
  if (got < 0) {
    std::memset(buffer_.data, 0, capacity);
    good_ = false;
    return false;
  }
  // The tail past what arrived is zero and never handed out.
  std::memset(buffer_.data + got, 0, capacity - static_cast<uint64_t>(got));
  buffer_.valid = static_cast<uint64_t>(got);
  return true;
}

int64_t oFile::ChunkRead(uint8_t* out, uint64_t count) {
  if (!buffer_.readMode) {
    if (!WriteOut()) return -1;
    buffer_.readMode = true;
    buffer_.valid = 0;
  }
  uint64_t at = Underlying(position_);
  uint64_t copied = 0;
  while (copied < count) {
    const uint64_t end = UnderlyingEnd();
    if (at >= end) break;
    if (at < buffer_.filePosition || at >= buffer_.filePosition + buffer_.valid) {
      if (!Fill(at)) return copied > 0 ? static_cast<int64_t>(copied) : -1;
      if (at >= buffer_.filePosition + buffer_.valid) break;
      continue;
    }
    const uint64_t offset = at - buffer_.filePosition;
    uint64_t limit = buffer_.filePosition + buffer_.valid;
    if (limit > end) limit = end;
    uint64_t take = limit - at;
    if (take > count - copied) take = count - copied;
    std::memcpy(out + copied, buffer_.data + offset, take);
    copied += take;
    at += take;
    buffer_.offset = offset + take;
  }
  return static_cast<int64_t>(copied);
}

int64_t oFile::DirectRead(void* buffer, uint64_t count) {
  if (count == 0 || buffer == nullptr || handle_ == 0 || device_ == nullptr || !open_ || !good_) return -1;
  const uint64_t end = VisibleSize();
  const uint64_t available = position_ < end ? end - position_ : 0;
  if (count > available) count = available;
  int64_t got = 0;
  if (count > 0) {
    got = device_->ReadAt(handle_, flags_, Underlying(position_), count, buffer);
    if (got < 0) {
      good_ = false;
    } else {
      position_ += static_cast<uint64_t>(got);
    }
  }
  oFileSystem::NotifyRead(this, buffer, got);
  return got;
}

int64_t oFile::Read(void* buffer, uint64_t count) {
  if ((flags_ & kFileRead) == 0) return -1;
  if (count == 0) return 0;
  if (buffer_.data == nullptr || ((flags_ & kFileUnbuffered) == 0 && count > buffer_.capacity)) {
    if (!buffer_.readMode && !WriteOut()) return -1;
    return DirectRead(buffer, count);
  }
  if (!open_ || buffer == nullptr) return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t total = 0;
  while (total < count) {
    uint64_t chunk = count - total;
    if (chunk > buffer_.capacity) chunk = buffer_.capacity;
    const int64_t got = ChunkRead(out + total, chunk);
    if (got < 0) return -1;
    position_ += static_cast<uint64_t>(got);
    total += static_cast<uint64_t>(got);
    if (static_cast<uint64_t>(got) < chunk) break;
  }
  return static_cast<int64_t>(total);
}

bool oFile::WriteOut() {
  if (buffer_.readMode || buffer_.offset == 0) return true;
  const uint64_t pending = buffer_.offset;
  const int64_t written = device_->WriteAt(handle_, flags_, buffer_.filePosition, pending, buffer_.data);
  const bool ok = written >= 0 && static_cast<uint64_t>(written) == pending;
  if (!ok) good_ = false;
  buffer_.filePosition += pending;
  buffer_.offset = 0;
  buffer_.valid = 0;
  return ok;
}

int64_t oFile::Write(const void* buffer, uint64_t count) {
  if ((flags_ & kFileWrite) == 0) return -1;
  if (buffer_.data == nullptr || count > buffer_.capacity) {
    if (buffer_.data != nullptr && !buffer_.readMode && buffer_.offset > 0 && !WriteOut()) return -1;
    if (count == 0 || buffer == nullptr || handle_ == 0 || device_ == nullptr || !open_ || !good_) return -1;
    const int64_t written = device_->WriteAt(handle_, flags_, Underlying(position_), count, buffer);
    if (written < 0) {
      good_ = false;
      return -1;
    }
    // Read-ahead data may cover the bytes just written.
    if (buffer_.readMode) buffer_.valid = 0;
    position_ += static_cast<uint64_t>(written);
    return written;
  }
  if (!open_ || !good_) return -1;
  if (buffer_.readMode) {
    buffer_.readMode = false;
    buffer_.filePosition = Underlying(position_);
    buffer_.offset = 0;
    buffer_.valid = 0;
  }
  if (count == 0) return 0;
  const uint64_t at = Underlying(position_);
  if (at == buffer_.filePosition + buffer_.offset && buffer_.capacity - buffer_.valid >= count) {
    std::memcpy(buffer_.data + buffer_.valid, buffer, count);
    buffer_.valid += count;
    buffer_.offset = buffer_.valid;
  } else {
    if (!WriteOut()) return -1;
    buffer_.filePosition = at;
    std::memcpy(buffer_.data, buffer, count);
    buffer_.offset = count;
    buffer_.valid = count;
  }
  position_ += count;
  return static_cast<int64_t>(count);
}

int64_t oFile::DirectSeek(int64_t offset, int32_t origin) {
  if ((flags_ & kFileKeepPosition) != 0 || IsWindow() || mapped_ != 0) {
    int64_t target = offset;
    if (origin == kFileSeekCurrent) target = static_cast<int64_t>(position_) + offset;
    if (origin == kFileSeekEnd) target = static_cast<int64_t>(VisibleSize()) + offset;
    if (target < 0) return -1;
    if ((flags_ & kFileWrite) == 0 && static_cast<uint64_t>(target) >= VisibleSize()) return -1;
    position_ = static_cast<uint64_t>(target);
    return target;
  }
  if (device_ == nullptr || handle_ == 0) return -1;
  // Transfers are positioned by the file's own position, so a seek from
  // the current position is made from it.
  int64_t deviceOffset = offset;
  int32_t deviceOrigin = origin;
  if (origin == kFileSeekCurrent) {
    deviceOffset = static_cast<int64_t>(position_) + offset;
    deviceOrigin = kFileSeekBegin;
  }
  const int64_t r = device_->Seek(handle_, deviceOffset, deviceOrigin);
  if (r < 0) {
    good_ = false;
    return -1;
  }
  position_ = static_cast<uint64_t>(r);
  return r;
}

int64_t oFile::Seek(int64_t offset, int32_t origin) {
  if (buffer_.data == nullptr) return DirectSeek(offset, origin);
  int64_t target = offset;
  if (origin == kFileSeekCurrent) target = static_cast<int64_t>(position_) + offset;
  if (origin == kFileSeekEnd) target = static_cast<int64_t>(VisibleSize()) + offset;
  if (target < 0) return -1;
  if ((flags_ & kFileWrite) == 0 && static_cast<uint64_t>(target) >= VisibleSize()) return -1;
  if ((flags_ & kFileRead) != 0 && !buffer_.readMode) {
    if (!WriteOut()) return -1;
    buffer_.readMode = true;
    if (!Fill(Underlying(static_cast<uint64_t>(target)))) return -1;
  }
  position_ = static_cast<uint64_t>(target);
  return target;
}

bool oFile::Flush() {
  if (!open_) return good_;
  bool ok = WriteOut();
  if (WritesTempName() && !device_->Flush(handle_)) {
    good_ = false;
    ok = false;
  }
  return ok && good_;
}

bool oFile::Close() {
  if (open_) {
    WriteOut();
    // Data bound for a commit must be on the disk before it is published.
    if (WritesTempName() && good_ && !device_->Flush(handle_)) good_ = false;
    if (device_->Close(handle_)) {
      open_ = false;
      handle_ = 0;
      if (holdsTempEntry_) {
        oFileSystem::ReleaseTempFile(this);
        holdsTempEntry_ = false;
      }
    }
    oFileSystem::NotifyClosed(this);
  }
  return !open_ && good_;
}
