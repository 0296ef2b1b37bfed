#include "platform/sound/ssnd_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

namespace ssnd::log {
namespace {

// Made on first use and never destroyed: the program's heaps may be gone
// when the process's exit handlers run. The lines are a ring of the newest
// kMaxLines whose strings keep their buffers, so a call takes no memory once
// the ring has been round. A call keeps its name (the kit's own literal) and
// its ids as they came and is written out as text only when the lines are
// read, so recording costs a call little; what a reader sees is the same.
constexpr size_t kMaxLines = 1 << 16;
constexpr size_t kKeptArgs = 6;

struct Line {
  // Set: the call not yet written out; null: `text` is the line.
  const char* name = nullptr;
  uint32_t argc = 0;
  uint64_t args[kKeptArgs];
  std::string text;
};

// "name a b c" into a buffer of the caller's.
size_t Format(char* out, size_t size, const char* name, const char* text, const uint64_t* args, size_t argc) {
  size_t n = 0;
  const auto put = [&](const char* from, size_t length) {
    const size_t k = std::min(length, size - 1 - n);
    std::memcpy(out + n, from, k);
    n += k;
  };
  put(name, std::strlen(name));
  if (text != nullptr) {
    put(" '", 2);
    put(text, std::strlen(text));
    put("'", 1);
  }
  for (size_t i = 0; i < argc; ++i) {
    char digits[24];
    digits[0] = ' ';
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, args[i]).ptr;
    put(digits, static_cast<size_t>(end - digits));
  }
  out[n] = 0;
  return n;
}

// The line's text, written out on its first read.
const std::string& TextOf(Line& line) {
  if (line.name != nullptr) {
    char buffer[512];
    const size_t n = Format(buffer, sizeof buffer, line.name, nullptr, line.args, line.argc);
    line.text.assign(buffer, n);
    line.name = nullptr;
  }
  return line.text;
}

struct State {
  std::mutex lock;
  std::vector<Line> ring = std::vector<Line>(kMaxLines);
  size_t first = 0, count = 0;
  std::map<std::string, int64_t, std::less<>> counters;
  std::map<std::string, int32_t, std::less<>> faults;

  template <typename F>
  void ForEach(F f) {
    for (size_t i = 0; i < count; ++i) f(TextOf(ring[(first + i) % kMaxLines]));
  }
};
State& S() {
  static State* state = new State;
  return *state;
}

// The next slot of the ring (the oldest line's when it is full).
Line& Next() {
  State& s = S();
  Line& slot = s.ring[(s.first + s.count) % kMaxLines];
  if (s.count < kMaxLines) {
    ++s.count;
  } else {
    s.first = (s.first + 1) % kMaxLines;
  }
  return slot;
}

void Append(const std::string& line) {
  Line& slot = Next();
  slot.name = nullptr;
  slot.text.assign(line);
}

}  // namespace

void Call(const char* name, std::initializer_list<uint64_t> args) {
  if (args.size() > kKeptArgs) {
    char line[512];
    const size_t n = Format(line, sizeof line, name, nullptr, args.begin(), args.size());
    std::lock_guard guard(S().lock);
    Append(std::string(line, n));
    return;
  }
  std::lock_guard guard(S().lock);
  Line& slot = Next();
  slot.name = name;
  slot.argc = static_cast<uint32_t>(args.size());
  std::copy(args.begin(), args.end(), slot.args);
}

void CallText(const char* name, const char* text, std::initializer_list<uint64_t> args) {
  char line[1024];
  const size_t n = Format(line, sizeof line, name, text ? text : "", args.begin(), args.size());
  std::lock_guard guard(S().lock);
  Line& slot = Next();
  slot.name = nullptr;
  slot.text.assign(line, n);
}

std::vector<std::string> Lines() {
  std::lock_guard guard(S().lock);
  std::vector<std::string> out;
  out.reserve(S().count);
  S().ForEach([&](const std::string& l) { out.push_back(l); });
  return out;
}

std::vector<std::string> LinesSince(const std::string& mark) {
  std::vector<std::string> all = Lines();
  const std::string line = "mark " + mark;
  for (size_t i = all.size(); i-- > 0;) {
    if (all[i] == line) return std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(i) + 1, all.end());
  }
  return all;
}

size_t CountOf(const std::string& prefix) {
  std::lock_guard guard(S().lock);
  size_t n = 0;
  S().ForEach([&](const std::string& l) { n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0; });
  return n;
}

void Mark(const std::string& mark) {
  std::lock_guard guard(S().lock);
  Append("mark " + mark);
}

void Clear() {
  std::lock_guard guard(S().lock);
  S().first = S().count = 0;
  S().counters.clear();
}

void Count(const char* counter, int64_t delta) {
  std::lock_guard guard(S().lock);
  auto it = S().counters.find(std::string_view(counter));
  if (it == S().counters.end()) it = S().counters.emplace(counter, 0).first;
  it->second += delta;
}

int64_t Counter(const char* counter) {
  std::lock_guard guard(S().lock);
  auto it = S().counters.find(std::string_view(counter));
  return it == S().counters.end() ? 0 : it->second;
}

void CountMax(const char* counter, int64_t value) {
  std::lock_guard guard(S().lock);
  auto it = S().counters.find(std::string_view(counter));
  if (it == S().counters.end()) it = S().counters.emplace(counter, value).first;
  if (value > it->second) it->second = value;
}

void FailNext(const char* name, int32_t times) {
  std::lock_guard guard(S().lock);
  S().faults[name] = times;
}

bool Fails(const char* name) {
  std::lock_guard guard(S().lock);
  if (S().faults.empty()) return false;
  auto it = S().faults.find(std::string_view(name));
  if (it == S().faults.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

void ClearFaults() {
  std::lock_guard guard(S().lock);
  S().faults.clear();
}

}  // namespace ssnd::log
