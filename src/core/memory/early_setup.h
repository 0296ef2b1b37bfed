// The early set-up and the final shut-down of every program: the steps
// that bring the core run-time and the default heap up before anything else
// runs, and take them down last.
#pragma once

// Enters the core run-time (the first entry constructs the heap registry and
// runs the one-time platform set-up) and creates the default heap: 1 GiB of
// reserved virtual memory with small pages.
void FrameworkEarlySetUp();

// Clears every static allocator, then leaves the core run-time; the last
// leave destroys the heap registry and every heap left in it.
void FrameworkFinalShutDown();
