// The kit's record of what it is asked: one line per call naming the call
// and every id it passed ("PostEvent 2718 5 ..."), named counters, marks a
// test sets between phases, and scripted faults that make the next calls of
// a name fail. Any thread; one lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ssnd::log {

void Call(const char* name, std::initializer_list<uint64_t> args = {});
template <typename... Args>
void Call(const char* name, Args... args) {
  Call(name, {static_cast<uint64_t>(args)...});
}
// Call with a text argument (names, paths).
void CallText(const char* name, const char* text, std::initializer_list<uint64_t> args = {});

// The lines since the start or the last Clear; Lines(mark) those after the mark.
std::vector<std::string> Lines();
std::vector<std::string> LinesSince(const std::string& mark);
size_t CountOf(const std::string& prefix);
void Mark(const std::string& mark);
void Clear();

void Count(const char* counter, int64_t delta = 1);
// The counter's value; the maximum counters keep their highest value.
int64_t Counter(const char* counter);
void CountMax(const char* counter, int64_t value);

// The next `times` calls whose fault name is `name` fail (-1: every call).
void FailNext(const char* name, int32_t times = 1);
// Called by the kit: true when a scripted fault takes this call.
bool Fails(const char* name);
void ClearFaults();

}  // namespace ssnd::log
