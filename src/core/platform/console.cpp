/*
 * Gives the process its console input and output, its quit flag, and checks for a tracer and SIMD
 * support. Signals and RequestQuitFromPlatform both set one atomic flag, which other code polls
 * through IsQuitRequested. A separate counter of signals decides when the handler stops waiting
 * for an orderly quit and ends the process.
 */
#include "src/core/platform/console.h"

#include <cpuid.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace console_detail {

// Written by the signal handler: lock-free atomics only.
std::atomic<int> gQuitRequested{0};
// An atomic that used a lock could deadlock if the signal interrupted the thread holding it.
static_assert(std::atomic<int>::is_always_lock_free);

// The two saved actions mean something only while installed is true.
struct SavedHandlers {
  bool installed = false;
  struct sigaction interrupt;
  struct sigaction terminate;
};
SavedHandlers gSaved;

// Signals seen by the handler; the first asks for an orderly quit, the
// second ends the process (a run that cannot reach its quit check must
// still be stoppable).
std::atomic<int> gQuitSignals{0};

// The first signal finds a count of 0 and only sets the flag; the next exits, with 130 for SIGINT
// or 143 for SIGTERM. ClearQuitRequest does not reset this count.
extern "C" void QuitSignalHandler(int signal) {
  gQuitRequested.store(1, std::memory_order_relaxed);
  if (gQuitSignals.fetch_add(1, std::memory_order_relaxed) != 0) {
    static const char kMessage[] = "Second interrupt: exiting now\n";
    // Uses write and _exit because stdio and normal exit handling must not run inside a signal
    // handler.
    const ssize_t written = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)written;
    _exit(128 + signal);
  }
}

}  // namespace console_detail

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadStdinLine(char* buffer, size_t size, bool* tooLong) {
  if (tooLong != nullptr) *tooLong = false;
  if (buffer == nullptr || size == 0) return false;
  size_t length = 0;
  bool any = false;
  bool over = false;
  for (;;) {
    char c;
    // Reading single bytes leaves everything after the newline for the next reader of the
    // descriptor.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    // One byte is kept for the terminator: with size 4, "abcd" is stored as "abc" and marked too
    // long, while "abc\r\n" fits.
    if (length + 1 < size) {
      buffer[length++] = c;
    } else if (c != '\r') {
      over = true;  // a "\r" just before the line end is not content
    }
  }
  if (tooLong != nullptr) *tooLong = over;
  if (length > 0 && buffer[length - 1] == '\r') --length;
  buffer[length] = '\0';
  // An empty line returns true with an empty string; end of input before any byte returns false.
  return any;
}

void WriteStderr(const char* text) {
  if (text == nullptr) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void InstallQuitSignalHandlers() {
  using namespace console_detail;
  // A second installation would save QuitSignalHandler itself as the previous handler, and removal
  // could no longer restore the original.
  if (gSaved.installed) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = &QuitSignalHandler;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls are restarted: the pump and the readers notice
  // the request at their next poll.
  action.sa_flags = SA_RESTART;
  gQuitSignals.store(0, std::memory_order_relaxed);
  sigaction(SIGINT, &action, &gSaved.interrupt);
  sigaction(SIGTERM, &action, &gSaved.terminate);
  gSaved.installed = true;
}

void RemoveQuitSignalHandlers() {
  using namespace console_detail;
  if (!gSaved.installed) return;
  sigaction(SIGINT, &gSaved.interrupt, nullptr);
  sigaction(SIGTERM, &gSaved.terminate, nullptr);
  gSaved.installed = false;
}

bool IsQuitRequested() { return console_detail::gQuitRequested.load(std::memory_order_relaxed) != 0; }
void RequestQuitFromPlatform() { console_detail::gQuitRequested.store(1, std::memory_order_relaxed); }
void ClearQuitRequest() { console_detail::gQuitRequested.store(0, std::memory_order_relaxed); }

bool IsTracerAttached() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    // The number after the 10-character label is the tracer's process id, and 0 means none.
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(file);
  return attached;
}

int32_t QueryProcessorSimdLevel() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) < 1) return 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  // Tests run from the highest level down, so the first match is the answer.
  if ((ecx & bit_SSE3) != 0) return 3;
  if ((edx & bit_SSE2) != 0) return 2;
  if ((edx & bit_SSE) != 0) return 1;
  return 0;
}
