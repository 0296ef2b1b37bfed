#include "src/core/diagnostics/log_file.h"

#include "src/core/platform/thread_context.h"

#include <atomic>
#include <ctime>
#include <new>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/time.h"

namespace {

std::atomic<LogFile*> gLogFileInstance{nullptr};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kLogEpochOffsetSeconds = 11644473600LL;

int64_t LogNowUnixSeconds() { return oTime(false).seconds - kLogEpochOffsetSeconds; }

struct tm LogLocalTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm fields {};
  localtime_r(&t, &fields);
  return fields;
}

struct tm LogUniversalTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm fields {};
  gmtime_r(&t, &fields);
  return fields;
}

}  // namespace

LogFile* LogFile::Instance() {
  LogFile* log = gLogFileInstance.load(std::memory_order_acquire);
  if (log != nullptr) return log;
  void* memory = EngineHeapAlloc(16, sizeof(LogFile), 0);
  if (memory == nullptr) return nullptr;
  LogFile* fresh = ::new (memory) LogFile();
  if (gLogFileInstance.compare_exchange_strong(log, fresh, std::memory_order_acq_rel)) return fresh;
  // Another thread made it first.
  fresh->~LogFile();
  EngineHeapFree(fresh);
  return log;
}

LogFile::~LogFile() {
  Close();
  queue_.Reset();
}

oStringA LogFile::MakeFileName(const oStringA& baseName, bool dated, int64_t unixSeconds, uint32_t partNumber) {
  if (!dated) return baseName.PlusCString(".log");
  const struct tm local = LogLocalTime(unixSeconds);
  char stamp[64];
  if (std::strftime(stamp, sizeof(stamp), ".%y%m%d%H%M", &local) == 0) stamp[0] = '\0';
  return oStringA::FromFormat("%s%s.%02d.log", baseName.Text(), stamp, static_cast<int>(partNumber));
}

oStringA LogFile::MakeHeader(int64_t unixSeconds, uint32_t partNumber) {
  const struct tm local = LogLocalTime(unixSeconds);
  const struct tm universal = LogUniversalTime(unixSeconds);
  char localText[128];
  char universalText[64];
  if (std::strftime(localText, sizeof(localText), "%y-%m-%d-%H:%M %Z  ", &local) == 0) localText[0] = '\0';
  if (std::strftime(universalText, sizeof(universalText), "(%H:%M GMT)", &universal) == 0) universalText[0] = '\0';
  return oStringA::FromFormat("%s%s - part %d\r\n", localText, universalText, static_cast<int>(partNumber));
}

void LogFile::Open(const oStringA& baseName, bool dated, uint32_t logToDebugger, uint32_t level) {
  dated_ = dated;
  logToDebugger_ = logToDebugger;
  level_ = level;
  ownerMask_ = JobSystem::CurrentThreadMask();
  ownerSerial_ = GetThreadSerial();
  if (!baseName.IsEmpty()) {
    baseName_ = baseName;
    OpenNextFile();
  }
}

void LogFile::OpenNextFile() {
  if (file_ != nullptr) Close();
  const int64_t now = LogNowUnixSeconds();
  if (dated_) ++partNumber_;
  const oStringA name = MakeFileName(baseName_, dated_, now, partNumber_);
  const oStringA header = MakeHeader(now, dated_ ? partNumber_ : 0);
  fileName_ = name;
  lineCount_ = 0;
  oFileSystem::DeleteFile(name);
  void* memory = EngineHeapAlloc(16, sizeof(oFile), 0);
  if (memory == nullptr) return;
  file_ = ::new (memory) oFile(name, kOpenFlags, nullptr, kFileBufferBytes);
  if (file_->IsOpen()) {
    file_->Write(header.Text(), static_cast<uint64_t>(header.Length()));
    file_->Flush();
  }
}

void LogFile::Close() {
  if (file_ == nullptr) return;
  file_->Close();
  file_->~oFile();
  EngineHeapFree(file_);
  file_ = nullptr;
}

void LogFile::WriteLine(const oStringA& message) {
  const int64_t now = LogNowUnixSeconds();
  const struct tm local = LogLocalTime(now);
  char stamp[21];
  if (std::strftime(stamp, sizeof(stamp), "{%H:%M:%S} ", &local) == 0) stamp[0] = '\0';
  oStringA line(stamp);
  line.Append(message);
  line.AppendChars("\r\n", 2);
  file_->Seek(0, kFileSeekEnd);
  file_->Write(line.Text(), static_cast<uint64_t>(line.Length()));
  file_->Flush();
  ++lineCount_;
  if (dated_ && lineCount_ > rotationLines_) {
    Close();
    OpenNextFile();
  }
}

// The owner is the thread that opened the log, known by its serial: a job
// mask would match every thread outside the job system when the log was
// opened outside it, and the owner's own mask is gone once the job system
// has shut down.
bool LogFile::IsOwnerThread() const { return GetThreadSerial() == ownerSerial_; }

void LogFile::Write(uint32_t level, const oStringA& message) {
  if (IsOwnerThread()) {
    if (file_ != nullptr && level <= level_ && file_->IsOpen()) WriteLine(message);
    return;
  }
  if (level > level_) return;
  lock_.Lock();
  queue_.Append(message);
  lock_.Unlock();
}

void LogFile::FlushQueued() {
  // Only the owner writes the file; elsewhere the messages would only be
  // queued again.
  if (!IsOwnerThread()) return;
  lock_.Lock();
  for (uint32_t i = 0; i < queue_.Count(); ++i) Write(0, queue_[i]);
  queue_.Clear();
  lock_.Unlock();
}

uint32_t LogFile::QueuedCount() {
  lock_.Lock();
  const uint32_t count = queue_.Count();
  lock_.Unlock();
  return count;
}
