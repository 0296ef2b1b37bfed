// The lines the object and replication layers write to the process log
// (levels as the log file takes them). A test may install an observer that
// sees every line as well. Callable from any thread; the observer is set
// while no line is being written.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

using ObjectLogObserver = void (*)(uint32_t level, const oStringA& line, void* user);

void ObjectLogWrite(uint32_t level, const oStringA& line);
void ObjectLogFormat(uint32_t level, const char* format, ...) O_PRINTF_FORMAT(2, 3);
// Installs (or with null removes) the observer.
void SetObjectLogObserver(ObjectLogObserver observer, void* user);

// Whether a line of the level would be written anywhere (an observer is
// installed, or the process log's threshold takes it): callers skip
// building costly texts otherwise.
bool ObjectLogEnabled(uint32_t level);
