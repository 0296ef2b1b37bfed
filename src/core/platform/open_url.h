// OpenUrlInBrowser: asks the desktop to open a web address in the user's
// browser. Only "http://" and "https://" addresses are opened (the scheme
// in any letter case); the address goes to the desktop's opener
// ("xdg-open") as its one argument, started directly (no shell reads it).
// The opener's exit is waited for on a thread of its own.
//
// Results: 0 the opener was started, 1 any other failure (an address that
// is not http or https among them), 2 the opener may not be run
// (permission denied), 3 there is no opener (no browser present).
//
// Any thread.
#pragma once

#include <cstdint>

namespace OpenUrlResult {
constexpr int32_t kDone = 0;
constexpr int32_t kUnknownError = 1;
constexpr int32_t kPermissionDenied = 2;
constexpr int32_t kNoBrowserPresent = 3;
}  // namespace OpenUrlResult

int32_t OpenUrlInBrowser(const char* url);

// Whether the address is one OpenUrlInBrowser hands on.
bool IsBrowserUrl(const char* url);

// The program started in the opener's place (tests); null restores
// "xdg-open".
void SetUrlOpenerProgram(const char* program);
