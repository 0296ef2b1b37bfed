// The model parts' log lines (bindings, parameter sets, overrides and the
// batcher): written to the process log and kept, the last few, for the
// tools and tests that show what was refused.
//
// Any thread (the kept lines sit under a lock).
#pragma once

#include <string>
#include <vector>

void ModelPartsLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The lines written since the last call (at most the last 64), oldest first.
std::vector<std::string> TakeModelPartsLogLines();
