// The registration of the supercruise component under its class key, with
// its pool, between the module's start-up and shutdown. Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterSupercruiseComponents();
void UnregisterSupercruiseComponents();
bool SupercruiseComponentsRegistered();
