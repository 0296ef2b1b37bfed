// The registrations of the station components (the station, its layout and
// attach components, its modules and its parts) under their class keys, with their pools, between the
// module's start-up and shutdown. Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterStationComponents();
void UnregisterStationComponents();
bool StationComponentsRegistered();
