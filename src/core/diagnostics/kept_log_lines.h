// KeptLogLines: a subsystem's log lines, written to the process log and the
// last 64 kept, so that tools and tests can show what a load or a decode
// refused. Make one with new and keep it for the process (its lines live in
// heap memory that static destructors would free too late).
//
// Any thread (the kept lines sit under a lock).
#pragma once

#include <cstdarg>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class KeptLogLines {
 public:
  static constexpr size_t kKept = 64;

  // Writes the line to the process log (level 1) and keeps it.
  void Write(const char* text);
  // Formats the line (at most 511 characters kept) and writes it.
  void WriteFormatted(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // The lines written since the last call (at most the last kKept), oldest
  // first.
  std::vector<std::string> Take();

 private:
  std::mutex lock_;
  std::deque<std::string> lines_;
};
