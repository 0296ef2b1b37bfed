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
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  {
    std::lock_guard<std::mutex> guard(gLastLock);
    gLast = buffer;
  }
  gLines.fetch_add(1);
  if (LogFile* log = LogFile::Instance()) log->Write(0, oStringA(buffer));
}

uint32_t o3dLogLineCount() { return gLines.load(); }

std::string o3dLastLogLine() {
  std::lock_guard<std::mutex> guard(gLastLock);
  return gLast;
}
