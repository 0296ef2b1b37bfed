// The crime module: registers the crime and law component, the law
// registry and the no-fire zone component under their class keys; the
// mirror routine removes them. Both count their users (the last
// unregistration removes the types). Game thread, at start-up and shutdown.
#pragma once

void RegisterCrimeModule();
void UnregisterCrimeModule();
