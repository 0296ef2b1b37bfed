// The crime module: registers the crime and law component, the crime
// watchers and responders, the law registry, the no-fire zone and the
// station defence under their class keys; the mirror routine removes
// them. The reward module registers the reward activities. Each pair
// counts its users (the last unregistration removes the types). Game
// thread, at start-up and shutdown.
#pragma once

void RegisterCrimeModule();
void UnregisterCrimeModule();
void RegisterRewardModule();
void UnregisterRewardModule();
