// Physics in the client's start-up and shutdown: the process-wide world
// services (job queues, frame allocator, surface table) once the job system
// and the symbol table are up, the unsupported-pair diagnostic routine and
// the physics module's types; and, once the start-up resource directory on
// the root has read its tables, the "PhysicsSurfacesDatabase" it bound
// handed to the physics module's surfaces table (once).
//
// RunLoop thread only, called by ClientApplication: StartClientPhysics after
// the framework started, ClientPhysicsFrame each frame, ShutDownClientPhysics
// after every game object is gone. A shutdown without its start does
// nothing. Lines worth logging are appended to *log.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

bool StartClientPhysics(oStringA* log);
void ClientPhysicsFrame(const GameObjectHandle& root, oStringA* log);
void ShutDownClientPhysics();
