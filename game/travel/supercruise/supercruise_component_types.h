// The registrations of the supercruise component, its proximity warnings,
// the nearby body list, the ship's location records, its interdiction
// component, the random event spawner and the orbit display under their
// class keys, with their pools, between the module's start-up and shutdown.
// Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterSupercruiseComponents();
void UnregisterSupercruiseComponents();
bool SupercruiseComponentsRegistered();
