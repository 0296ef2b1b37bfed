// Whether a person may be asked anything: 1 at start, cleared by the
// "-noninteractive" switch. While it is 0 the process shows no dialogs and
// never waits for an answer; the framework's report handling only writes.
#pragma once

#include <cstdint>

extern uint8_t InteractiveDebuggingFlag;
