// The registrations of the supercruise component, its proximity warnings,
// the nearby body list, the ship's location records, its interdiction
// component and the random event spawner under their class
// keys, with their pools, between the module's start-up and shutdown.
// Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterSupercruiseComponents();
void UnregisterSupercruiseComponents();
bool SupercruiseComponentsRegistered();
