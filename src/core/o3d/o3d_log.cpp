/*
 * Measures and formats a line, stores it as the last one under a mutex, counts it atomically, then
 * hands it to the process log if one exists.
 */
#include "src/core/o3d/o3d_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "src/core/diagnostics/log_file.h"

namespace {
std::atomic<uint32_t> gLines{0};
std::mutex gLastLock;
std::string gLast;
}  // namespace

void o3dLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // This pass only measures and uses up the copy, leaving args unread for the second.
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string buffer(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
  if (n > 0) vsnprintf(buffer.data(), buffer.size() + 1, format, args);
  va_end(args);
  {
    std::lock_guard<std::mutex> guard(gLastLock);
    gLast = buffer;
  }
  gLines.fetch_add(1);
  if (LogFile* log = LogFile::Instance()) log->Write(0, oStringA(buffer.c_str()));
}

uint32_t o3dLogLineCount() { return gLines.load(); }

std::string o3dLastLogLine() {
  std::lock_guard<std::mutex> guard(gLastLock);
  return gLast;
}
