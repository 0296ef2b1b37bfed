// The physics module's registration and its mirror: the component types
// PhysicsSystem (0xEE59E1F0, pool of 1), PhysicsImpactComponent
// (0x75F9FEC3, pools of 32), PhysicsDebugRender (0x5152F1CE, pool of 1)
// and the loose-octree component, the "PhysicsSurfacesDatabase" resource
// type, the process's surfaces table that impacts read names from, and the
// model physics builder (PhysicsLayerModelBuilder) model instances make
// their bodies through, installed unless another one already is.
// Counted: StartUp and ShutDown pair up; only the first start registers and
// only the last shutdown removes. Call both on the start-up and shutdown
// thread while no object or load runs.
#pragma once

class oStringA;

namespace oPhysics {
class PhysicsSurfacesDatabase;
}

namespace PhysicsGameModule {

void StartUp();
void ShutDown();
bool IsStarted();

// The surfaces table (null while the module is not started; empty until
// LoadSurfaces filled it).
const oPhysics::PhysicsSurfacesDatabase* SurfacesDatabase();
// Fills the table from a loaded "PhysicsSurfacesDatabase" resource (its
// header in the resource arena). False with an error text (the table is
// then empty), also when the module is not started.
bool LoadSurfaces(const void* header, oStringA* error);

}  // namespace PhysicsGameModule
