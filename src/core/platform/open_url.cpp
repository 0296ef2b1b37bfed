/*
 * Starts the desktop's opener with a checked web address and maps a start error to an
 * OpenUrlResult code. The program name is shared state, copied out under its lock so that no lock
 * is held while the process starts.
 */
#include "src/core/platform/open_url.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::mutex gProgramLock;
std::string gProgram = "xdg-open";

bool HasPrefixNoCase(const char* text, const char* prefix) {
  const size_t length = std::char_traits<char>::length(prefix);
  // The comparison stops at the end of a shorter text, so "http" simply does not match.
  return strncasecmp(text, prefix, length) == 0;
}

}  // namespace

bool IsBrowserUrl(const char* url) {
  return url != nullptr && (HasPrefixNoCase(url, "http://") || HasPrefixNoCase(url, "https://"));
}

void SetUrlOpenerProgram(const char* program) {
  std::lock_guard<std::mutex> hold(gProgramLock);
  gProgram = program != nullptr ? program : "xdg-open";
}

int32_t OpenUrlInBrowser(const char* url) {
  if (!IsBrowserUrl(url)) return OpenUrlResult::kUnknownError;
  std::string program;
  {
    std::lock_guard<std::mutex> hold(gProgramLock);
    program = gProgram;
  }
  char* argv[] = {program.data(), const_cast<char*>(url), nullptr};
  pid_t child = 0;
  // posix_spawnp searches PATH for the program and returns the error number itself instead of
  // setting errno.
  const int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
  switch (error) {
    case 0:
      break;
    case EACCES:
    case EPERM:
      return OpenUrlResult::kPermissionDenied;
    case ENOENT:
    case ENOTDIR:
      return OpenUrlResult::kNoBrowserPresent;
    default:
      return OpenUrlResult::kUnknownError;
  }
  // The opener usually hands the address to a browser and ends; its exit
  // is collected so that it does not linger.
  std::thread([child] {
    int status = 0;
    // Only an interrupted wait is repeated. The exit status is dropped, so kDone says nothing
    // about whether a browser opened.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return OpenUrlResult::kDone;
}
