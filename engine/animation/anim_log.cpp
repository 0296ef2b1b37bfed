#include "engine/animation/anim_log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "src/core/diagnostics/log_file.h"

namespace {

std::mutex gLinesLock;
std::deque<std::string>& Lines() {
  static std::deque<std::string>* lines = new std::deque<std::string>();
  return *lines;
}

}  // namespace

void AnimLog(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (LogFile* log = LogFile::Instance()) log->Write(1, oStringA(text));
  std::lock_guard<std::mutex> guard(gLinesLock);
  Lines().emplace_back(text);
  if (Lines().size() > 64) Lines().pop_front();
}

std::vector<std::string> TakeAnimLogLines() {
  std::lock_guard<std::mutex> guard(gLinesLock);
  std::vector<std::string> out(Lines().begin(), Lines().end());
  Lines().clear();
  return out;
}
