// Feeds fuzzed patterns, subjects, replacements and formats to string.find,
// string.match, string.gsub and string.format: errors are fine, crashes and
// runaway recursion are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"

namespace {

// The 64 MB limit applies to each block alone, not to their sum.
void* Alloc(lua_State*, void*, void* block, size_t, size_t newSize) {
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  return newSize > (64u << 20) ? nullptr : std::realloc(block, newSize);
}

// Splits the input at zero bytes into up to four parts.
int Split(const uint8_t* data, size_t size, const char* parts[4], size_t lengths[4]) {
  int n = 0;
  size_t start = 0;
  // Running to i == size closes the last part without a zero byte: "ab", zero, "c" gives lengths 2
  // and 1. The end test comes first so that data[size] is not read, and bytes after a fourth zero
  // are dropped.
  for (size_t i = 0; i <= size && n < 4; i++) {
    if (i == size || data[i] == 0) {
      parts[n] = reinterpret_cast<const char*>(data + start);
      lengths[n] = i - start;
      n++;
      start = i + 1;
    }
  }
  return n;
}

// Errors raised by the called function are caught and ignored, since bad patterns and formats are
// expected here.
void CallString(lua_State* L, const char* function, const char* const* args, const size_t* lengths, int count,
                bool numberLast) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, function);
  lua_remove(L, -2);
  for (int i = 0; i < count; i++) {
    // Parts point into the input and the last has no terminator, so lengths are passed explicitly;
    // the string is copied.
    lua_pushlstring(L, args[i], lengths[i]);
  }
  if (numberLast) {
    lua_pushnumber(L, 3.5f);
    count++;
  }
  lua_pcall(L, count, 0, 0);
  // This drops any error message, so the next call starts on an empty stack.
  lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = lua_newstate(&Alloc, nullptr);
  if (L == nullptr) {
    return 0;
  }
  lua_pushcfunction(L, luaopen_string);
  lua_call(L, 0, 0);
  // Split leaves entries it does not reach alone, so short inputs pass empty strings for them.
  const char* parts[4] = {"", "", "", ""};
  size_t lengths[4] = {0, 0, 0, 0};
  Split(data, size, parts, lengths);
  // The input's first part is the pattern, but the library takes the subject first, hence the
  // swap.
  const char* subjectPattern[2] = {parts[1], parts[0]};
  const size_t subjectPatternLengths[2] = {lengths[1], lengths[0]};
  CallString(L, "find", subjectPattern, subjectPatternLengths, 2, false);
  CallString(L, "match", subjectPattern, subjectPatternLengths, 2, false);
  const char* gsubArgs[3] = {parts[1], parts[0], parts[2]};
  const size_t gsubLengths[3] = {lengths[1], lengths[0], lengths[2]};
  CallString(L, "gsub", gsubArgs, gsubLengths, 3, false);
  const char* formatArgs[2] = {parts[3], parts[1]};
  const size_t formatLengths[2] = {lengths[3], lengths[1]};
  // Count 1 leaves out the subject, so the format gets only 3.5; the next call gives it the
  // subject instead.
  CallString(L, "format", formatArgs, formatLengths, 1, true);
  CallString(L, "format", formatArgs, formatLengths, 2, false);
  lua_close(L);
  return 0;
}
