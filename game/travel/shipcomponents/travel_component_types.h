// The registrations of the travel ship components (the message hub, the
// owner link, the location anchor, the drive module, life support and the
// motion trail sampler, the motion streaks and the condition parameters)
// under their class keys, with their pools, between
// the module's start-up and shutdown. Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterTravelComponents();
void UnregisterTravelComponents();
// Whether the three are registered.
bool TravelComponentsRegistered();
