#include "src/core/diagnostics/interactive_debugging.h"

uint8_t InteractiveDebuggingFlag = 1;
