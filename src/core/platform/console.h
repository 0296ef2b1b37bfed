// The process's console and process-level services: the standard streams as
// the headless stand-in for dialogs and debugger output, the quit request
// raised by SIGINT and SIGTERM, debugger presence and the processor's SIMD
// level.
#pragma once

#include <cstddef>
#include <cstdint>

// True when standard input is a terminal (a person may answer there).
bool StdinIsTerminal();

// Reads one line from standard input into buffer (at most size - 1
// characters), without the line end. A longer line is consumed whole and
// *tooLong set (the buffer then holds its first size - 1 characters; callers
// refuse it rather than run a cut line). False at end of input or on a read
// error. Blocks until a line arrives.
bool ReadStdinLine(char* buffer, size_t size, bool* tooLong = nullptr);

// Writes text to standard error as it is and flushes it.
void WriteStderr(const char* text);

// Installs the handlers that turn SIGINT and SIGTERM into a quit request.
// A second signal while they are installed ends the process at once with
// "Second interrupt: exiting now" on standard error and the exit code
// 128 + the signal's number. Safe to call more than once.
void InstallQuitSignalHandlers();
// Puts the previous handlers back.
void RemoveQuitSignalHandlers();
// True once SIGINT or SIGTERM arrived after the handlers were installed (or
// a quit was requested by RequestQuitFromPlatform).
bool IsQuitRequested();
// Raises the same request from code.
void RequestQuitFromPlatform();
// Forgets a raised request.
void ClearQuitRequest();

// True when a tracer (debugger) is attached to the process.
bool IsTracerAttached();

// 0 none, 1 SSE, 2 SSE2, 3 SSE3, from the processor's feature flags (0 when
// the processor reports no feature leaf).
int32_t QueryProcessorSimdLevel();
