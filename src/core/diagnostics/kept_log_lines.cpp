#include "src/core/diagnostics/kept_log_lines.h"

#include <cstdio>

#include "src/core/diagnostics/log_file.h"

void KeptLogLines::Write(const char* text) {
  if (LogFile* log = LogFile::Instance()) log->Write(1, oStringA(text));
  std::lock_guard<std::mutex> guard(lock_);
  lines_.emplace_back(text);
  if (lines_.size() > kKept) lines_.pop_front();
}

void KeptLogLines::WriteFormatted(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  Write(text);
}

std::vector<std::string> KeptLogLines::Take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> out(lines_.begin(), lines_.end());
  lines_.clear();
  return out;
}
