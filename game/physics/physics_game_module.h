// The physics module's registration and its mirror: the loose-octree
// component type and the "PhysicsSurfacesDatabase" resource type. Counted:
// StartUp and ShutDown pair up; only the first start registers and only the
// last shutdown removes. Call both on the start-up and shutdown thread while
// no object or load runs.
#pragma once

namespace PhysicsGameModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace PhysicsGameModule
