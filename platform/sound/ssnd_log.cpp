#include "platform/sound/ssnd_log.h"

#include <map>
#include <mutex>

namespace ssnd::log {
namespace {

// Made on first use and never destroyed: the program's heaps may be gone
// when the process's exit handlers run.
struct State {
  std::mutex lock;
  std::vector<std::string> lines;
  std::map<std::string, int64_t> counters;
  std::map<std::string, int32_t> faults;
};
State& S() {
  static State* state = new State;
  return *state;
}
constexpr size_t kMaxLines = 1 << 16;  // the oldest half goes beyond this

void Append(std::string line) {
  if (S().lines.size() >= kMaxLines) S().lines.erase(S().lines.begin(), S().lines.begin() + kMaxLines / 2);
  S().lines.push_back(std::move(line));
}

}  // namespace

void Call(const char* name, std::initializer_list<uint64_t> args) {
  std::string line = name;
  for (uint64_t a : args) line += " " + std::to_string(a);
  std::lock_guard guard(S().lock);
  Append(std::move(line));
}

void CallText(const char* name, const char* text, std::initializer_list<uint64_t> args) {
  std::string line = name;
  line += " '";
  line += text ? text : "";
  line += "'";
  for (uint64_t a : args) line += " " + std::to_string(a);
  std::lock_guard guard(S().lock);
  Append(std::move(line));
}

std::vector<std::string> Lines() {
  std::lock_guard guard(S().lock);
  return S().lines;
}

std::vector<std::string> LinesSince(const std::string& mark) {
  std::lock_guard guard(S().lock);
  const std::string line = "mark " + mark;
  for (size_t i = S().lines.size(); i-- > 0;) {
    if (S().lines[i] == line) return std::vector<std::string>(S().lines.begin() + i + 1, S().lines.end());
  }
  return S().lines;
}

size_t CountOf(const std::string& prefix) {
  std::lock_guard guard(S().lock);
  size_t n = 0;
  for (const std::string& l : S().lines) n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

void Mark(const std::string& mark) {
  std::lock_guard guard(S().lock);
  Append("mark " + mark);
}

void Clear() {
  std::lock_guard guard(S().lock);
  S().lines.clear();
  S().counters.clear();
}

void Count(const char* counter, int64_t delta) {
  std::lock_guard guard(S().lock);
  S().counters[counter] += delta;
}

int64_t Counter(const char* counter) {
  std::lock_guard guard(S().lock);
  auto it = S().counters.find(counter);
  return it == S().counters.end() ? 0 : it->second;
}

void CountMax(const char* counter, int64_t value) {
  std::lock_guard guard(S().lock);
  int64_t& v = S().counters[counter];
  if (value > v) v = value;
}

void FailNext(const char* name, int32_t times) {
  std::lock_guard guard(S().lock);
  S().faults[name] = times;
}

bool Fails(const char* name) {
  std::lock_guard guard(S().lock);
  auto it = S().faults.find(name);
  if (it == S().faults.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

void ClearFaults() {
  std::lock_guard guard(S().lock);
  S().faults.clear();
}

}  // namespace ssnd::log
