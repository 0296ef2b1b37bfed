#include "src/core/app/command_line.h"

#include <strings.h>

#include <cstring>

namespace command_line_detail {

constexpr char kNonInteractiveSwitch[] = "-noninteractive";
constexpr size_t kNonInteractiveLength = sizeof(kNonInteractiveSwitch) - 1;  // 15

char gBuffer[CommandLine::kBufferBytes];
uint32_t gBufferUsed = 0;
const char* gArguments[CommandLine::kMaxArguments];
uint32_t gCount = 0;

void StoreToken(const char* token, size_t length) {
  if (length >= kNonInteractiveLength && strncasecmp(token, kNonInteractiveSwitch, kNonInteractiveLength) == 0) {
    InteractiveDebuggingFlag = 0;
    return;
  }
  if (length + 1 > CommandLine::kBufferBytes - gBufferUsed) return;
  char* stored = gBuffer + gBufferUsed;
  std::memcpy(stored, token, length);
  stored[length] = '\0';
  gBufferUsed += static_cast<uint32_t>(length + 1);
  if (gCount < CommandLine::kMaxArguments) gArguments[gCount++] = stored;
}

}  // namespace command_line_detail

void CommandLine::Parse(const char* text) {
  using namespace command_line_detail;
  gBufferUsed = 0;
  gCount = 0;
  if (text == nullptr) return;
  const char* p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && *p != ' ') ++p;
    StoreToken(start, static_cast<size_t>(p - start));
  }
}

uint32_t CommandLine::Count() { return command_line_detail::gCount; }

const char* CommandLine::Get(uint32_t i) {
  return i < command_line_detail::gCount ? command_line_detail::gArguments[i] : nullptr;
}

const char* const* CommandLine::Arguments() { return command_line_detail::gArguments; }

uint32_t CommandLine::Find(const char* text, uint32_t start) {
  using namespace command_line_detail;
  if (text == nullptr) return gCount;
  for (uint32_t i = start; i < gCount; ++i) {
    if (strcasecmp(gArguments[i], text) == 0) return i;
  }
  return gCount;
}

uint32_t CommandLine::BufferBytesUsed() { return command_line_detail::gBufferUsed; }
