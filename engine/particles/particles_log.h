// The particle layer's log lines: written to the process log and kept, the
// last few, for the tools and tests that show what the particle system
// reported.
//
// Any thread (the kept lines sit under a lock).
#pragma once

#include <string>
#include <vector>

void ParticlesLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The lines written since the last call (at most the last 64), oldest first.
std::vector<std::string> TakeParticlesLogLines();
