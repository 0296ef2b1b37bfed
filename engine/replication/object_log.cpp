/*
 * Sends each line first to an optional observer, then to the process log if one exists; the
 * observer and its user pointer are two atomics shared by the setter, the writer and the level
 * check.
 */
#include "engine/replication/object_log.h"

#include <atomic>
#include <cstdarg>

#include "src/core/diagnostics/log_file.h"

namespace {
std::atomic<ObjectLogObserver> gObserver{nullptr};
std::atomic<void*> gObserverUser{nullptr};
}  // namespace

void ObjectLogWrite(uint32_t level, const oStringA& line) {
  if (ObjectLogObserver observer = gObserver.load(std::memory_order_acquire)) {
    observer(level, line, gObserverUser.load(std::memory_order_relaxed));
  }
  if (LogFile* log = LogFile::Instance()) log->Write(level, line);
}

void ObjectLogFormat(uint32_t level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  oStringA line = oStringA::FromFormatV(format, arguments);
  va_end(arguments);
  ObjectLogWrite(level, line);
}

void SetObjectLogObserver(ObjectLogObserver observer, void* user) {
  // Stored before the release store of the function: a writer whose acquire load sees the new
  // observer then also sees its user pointer.
  gObserverUser.store(user, std::memory_order_relaxed);
  gObserver.store(observer, std::memory_order_release);
}

bool ObjectLogEnabled(uint32_t level) {
  if (gObserver.load(std::memory_order_acquire) != nullptr) return true;
  LogFile* log = LogFile::Instance();
  return log != nullptr && log->HasFile() && log->Level() >= level;
}
