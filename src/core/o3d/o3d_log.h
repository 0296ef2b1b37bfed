// Log lines of the graphics layer: written to the process log when it
// exists; the count and the last line are kept for tests. Any thread.
#pragma once

#include <cstdint>
#include <string>

void o3dLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t o3dLogLineCount();
std::string o3dLastLogLine();
