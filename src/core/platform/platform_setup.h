// One-time set-up of the platform layer, run by the core run-time's first
// start-up: the main thread's registry entry, the page size, the performance
// counter and the clocks.
#pragma once

void PlatformOneTimeSetUp();
void PlatformOneTimeTearDown();
