/*
 * Steers the physics services through three flags held in one process-wide state. Start raises the
 * world services, then sets the hook and the module; the frame call polls the root object until
 * its resource directory is built and hands the surfaces table over; shutdown undoes the start in
 * reverse.
 */
#include "client/client_physics.h"

#include "engine/objects/game_object.h"
#include "engine/physics/mesh_pair_routines.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/physics/world.h"
#include "engine/startup_resources/resource_directory.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_game_module.h"

namespace {

struct ClientPhysicsState {
  bool started = false;
  bool worldServices = false;
  bool surfacesHandled = false;
};

ClientPhysicsState& State() {
  static ClientPhysicsState state;
  return state;
}

// A newline is added only ahead of a further line, so the first line in an empty log gets none.
void Append(oStringA* log, const oStringA& line) {
  if (log == nullptr) return;
  if (!log->IsEmpty()) *log += oStringA("\n");
  *log += line;
}

}  // namespace

bool StartClientPhysics(oStringA* log) {
  ClientPhysicsState& state = State();
  if (state.started) return state.worldServices;
  // Set before the outcome is known: a failed start is not retried, and later calls return the
  // stored result.
  state.started = true;
  state.worldServices = oPhysics::World::Initialise();
  Append(log, oStringA(state.worldServices ? "Physics: world services started"
                                           : "Physics: the world services could not start; no world can step"));
  // The hook and the module are set up even when the world services failed, so shutdown undoes
  // both regardless.
  oPhysics::UnsupportedPairHook = &PhysicsBodies::UnsupportedPairRoutine;
  PhysicsGameModule::StartUp();
  return state.worldServices;
}

void ClientPhysicsFrame(const GameObjectHandle& root, oStringA* log) {
  ClientPhysicsState& state = State();
  if (!state.started || state.surfacesHandled || !root.IsSet()) return;
  GameObject* object = GameObject::FromHandle(root);
  auto* directory = object != nullptr ? object->ProvideInterface<IResourceDirectory>() : nullptr;
  if (directory == nullptr) return;
  const auto* reader = static_cast<const ResourceDirectory*>(directory);
  if (!reader->Built()) return;
  // Set before the table is looked at, so a missing or refused table is logged once and not tried
  // again every frame.
  state.surfacesHandled = true;
  const void* table = reader->SurfacesTable();
  if (table == nullptr) {
    Append(log, oStringA("Physics surfaces: no \"PhysicsSurfacesDatabase\" was loaded; impacts name no surface"));
    return;
  }
  oStringA error;
  if (!PhysicsGameModule::LoadSurfaces(table, &error)) {
    Append(log, oStringA("Physics surfaces: ") + error);
    return;
  }
  Append(log, oStringA::FromFormat("Physics surfaces: %u from \"PhysicsSurfacesDatabase\"",
                                   PhysicsGameModule::SurfacesDatabase()->EntryCount()));
}

void ShutDownClientPhysics() {
  ClientPhysicsState& state = State();
  if (!state.started) return;
  PhysicsGameModule::ShutDown();
  oPhysics::UnsupportedPairHook = nullptr;
  if (state.worldServices) oPhysics::World::Shutdown();
  // Clearing the flags lets a later start run in full and take the surfaces again.
  state = ClientPhysicsState();
}
