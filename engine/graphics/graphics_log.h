// The log lines of the graphics settings (failed saves, refused documents,
// missing keys): to the application's log, and to an observer that tests
// install. Any thread.
#pragma once

#include "src/core/text/string.h"

void GraphicsLogLine(const oStringA& text);

using GraphicsLogObserver = void (*)(const oStringA& text, void* user);
// Null removes it.
void SetGraphicsLogObserver(GraphicsLogObserver observer, void* user);
