// The client's own module table: the rows the application's start-up runs
// in order when no other table was set (and whose shutdowns it runs in
// reverse once the world, the root and the resources are gone). The first
// row registers the generic parameter logic (its component and activity
// types and the "LODGroupDesc" resource type). The galaxy
// row registers the galaxy module (its resource types, tables and component
// factories, then the generator data) for the application's life; a failed
// registration is logged and leaves the galaxy out.
//
// Main thread only (the application's start-up and shutdown); the
// registered flag may be read from the game thread between them.
#pragma once

#include <cstdint>

#include "src/core/app/module_registration.h"

// The table and its row count (the rows are static).
const ModuleStartUp* ClientModuleTable(uint32_t* count);
// True between a successful start-up of the galaxy row and its shutdown.
bool IsClientGalaxyModuleRegistered();
