// The registrations of the docking components (the ship's launch bay
// client) under their class keys, with their pools, between the module's
// start-up and shutdown. Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterDockingComponents();
void UnregisterDockingComponents();
bool DockingComponentsRegistered();
