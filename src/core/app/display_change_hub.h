// DisplayChangeHub: the global subscriber hub that the application's
// display code runs once after it has applied a display configuration that
// differs from the current one, with the new screen size. Every list of the
// hub with live or pending entries gets its pass with the DisplayChange; a
// run is skipped while the hub is idle (it ran nothing in its last two runs
// and nothing subscribed since).
//
// Threads: run on the thread that applies display configurations; members
// subscribe and unsubscribe from any thread (subscriber_hub.h).
#pragma once

#include <cstdint>

#include "src/core/app/subscriber_hub.h"

struct DisplayChange {
  uint32_t width;
  uint32_t height;
};

extern SubscriberHub gDisplayChangeHub;

// Runs the hub unless it is idle; true when a list ran.
bool RunDisplayChangeHub(uint32_t width, uint32_t height);
