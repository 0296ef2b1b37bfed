/*
 * Builds and registers the basic AI command types, the group set-up handlers, the pilot and comms
 * component types and the pilot's creation handler, and takes them all down again. One static
 * state owns everything and counts the starts, so only the first Startup builds and only the last
 * matching Shutdown releases. Each allocation may fail on its own: its pointer stays null, the
 * rest is still built, and Release copes with the gap. Fields, building and release each follow an
 * order of their own, so an added type has to be entered in all three places.
 */
#include "game/ai_pilots/ai_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "game/ai_pilots/ai_pilot_component.h"
#include "game/ai_pilots/basic_commands.h"
#include "game/ai_pilots/fighter_commands.h"
#include "game/ai_pilots/fire_styles.h"
#include "game/ai_pilots/group_commands.h"
#include "game/ai_pilots/group_customisation.h"
#include "game/ai_pilots/orientation_commands.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/ai_pilots/pursuit_commands.h"
#include "game/ai_pilots/ship_comms_component.h"
#include "game/ai_pilots/situation_commands.h"
#include "game/ai_pilots/weapon_commands.h"

namespace AIModule {

namespace {

// Pairs a handler with the registration that refers to it, so one allocation makes both and one
// delete removes both.
struct Handler {
  // The registration receives the address of the member beside it, so a Handler must stay where it
  // was built; a copy's registration would refer to the original's handler.
  Handler(uint32_t key, GroupCustomisationHandler::Function function)
      : handler(function), registration(key, &handler) {}
  // Must stay declared before the registration: members are built in this order and destroyed in
  // reverse, so the registration is gone before the handler it refers to.
  GroupCustomisationHandler handler;
  SetupHandlerRegistration registration;
};

// Owns through its pointers, where null stands for not built, failed or released. The creation
// handler is the exception, being held by value.
struct State {
  // Counts the Startup calls not yet matched by a Shutdown.
  uint32_t starts = 0;
  // Commands, in the catalogue's order of registration.
  ActivityType<CheckSituation>* checkSituation = nullptr;
  ActivityType<CruiseToTarget>* cruiseToTarget = nullptr;
  ActivityType<FlyFromTarget>* flyFromTarget = nullptr;
  ActivityType<FlyToTarget>* flyToTarget = nullptr;
  ActivityType<GetBehindTarget>* getBehindTarget = nullptr;
  ActivityType<HoldDistanceFromTarget>* holdDistanceFromTarget = nullptr;
  ActivityType<ThrustToTarget>* thrustToTarget = nullptr;
  ActivityType<TargetBehindObject>* targetBehindObject = nullptr;
  ActivityType<JumpOut>* jumpOut = nullptr;
  ActivityType<ExecuteManeuver>* executeManeuver = nullptr;
  ActivityType<IdleFlight>* idleFlight = nullptr;
  ActivityType<SetOrientation>* setOrientation = nullptr;
  ActivityType<SetThrusters>* setThrusters = nullptr;
  ActivityType<SpawnGroup>* spawnGroup = nullptr;
  ActivityType<DeployHardpoints>* deployHardpoints = nullptr;
  ActivityType<DeployOwnHardpoints>* deployOwnHardpoints = nullptr;
  ActivityType<ManageFighters>* manageFighters = nullptr;
  ActivityType<SetFormation>* setFormation = nullptr;
  ActivityType<SetLeaderPriorities>* setLeaderPriorities = nullptr;
  ActivityType<SetObstructionIgnores>* setObstructionIgnores = nullptr;
  ActivityType<SetOrientationExecuteManeuver>* setOrientationExecuteManeuver = nullptr;
  ActivityType<FireFirehoseStyle>* fireFirehoseStyle = nullptr;
  ActivityType<FireHeatSink>* fireHeatSink = nullptr;
  ActivityType<CarrierStatus>* carrierStatus = nullptr;
  ActivityType<HostileNearCarrier>* hostileNearCarrier = nullptr;
  ActivityType<ChaseTarget>* chaseTarget = nullptr;
  ActivityType<FaceTarget>* faceTarget = nullptr;
  ActivityType<FireGuidedMissiles>* fireGuidedMissiles = nullptr;
  ActivityType<UseLimpets>* useLimpets = nullptr;
  ActivityType<UseMineLauncher>* useMineLauncher = nullptr;
  // Handlers.
  Handler* formation = nullptr;
  Handler* members = nullptr;
  Handler* attack = nullptr;
  Handler* patrol = nullptr;
  Handler* wingman = nullptr;
  // The pilot component and the pilot's creation from a ship's set-up.
  ComponentType<AIPilotComponent>* pilot = nullptr;
  // A computer-flown ship's comms over its chat and chatter.
  ComponentType<ShipCommsComponent>* comms = nullptr;
  // Part of the static state, so its address stays valid for as long as the registration below can
  // exist.
  PilotCreationHandler pilotCreation;
  SetupHandlerRegistration* pilotCreationKey = nullptr;
};

State& TheState() {
  // Created on first use, so Startup finds it ready whatever the order of static initialisation
  // elsewhere.
  static State state;
  return state;
}

template <class T>
ActivityType<T>* MakeType() {
  // Each command class brings its own name and pool size, so T must declare both kClassName and
  // kPoolElements. No key is passed here, unlike the component types further down.
  return new (std::nothrow) ActivityType<T>(T::kClassName, T::kPoolElements);
}

template <class T>
void Release(T*& object) {
  // Serves activity types, component types, handlers and registrations alike. Null is accepted by
  // delete, and the reset pointer prevents a second delete of the same object.
  delete object;
  object = nullptr;
}

}  // namespace

void Startup() {
  State& s = TheState();
  // Tests the count from before the increment, so a nested Startup returns here without building
  // twice. The count is raised even if allocations below fail, so each call still needs its
  // Shutdown.
  if (s.starts++ != 0) return;
  s.checkSituation = MakeType<CheckSituation>();
  s.flyFromTarget = MakeType<FlyFromTarget>();
  s.cruiseToTarget = MakeType<CruiseToTarget>();
  s.flyToTarget = MakeType<FlyToTarget>();
  s.getBehindTarget = MakeType<GetBehindTarget>();
  s.holdDistanceFromTarget = MakeType<HoldDistanceFromTarget>();
  s.thrustToTarget = MakeType<ThrustToTarget>();
  s.jumpOut = MakeType<JumpOut>();
  s.executeManeuver = MakeType<ExecuteManeuver>();
  s.idleFlight = MakeType<IdleFlight>();
  s.setOrientation = MakeType<SetOrientation>();
  s.setThrusters = MakeType<SetThrusters>();
  s.spawnGroup = MakeType<SpawnGroup>();
  s.deployHardpoints = MakeType<DeployHardpoints>();
  s.deployOwnHardpoints = MakeType<DeployOwnHardpoints>();
  s.manageFighters = MakeType<ManageFighters>();
  s.setFormation = MakeType<SetFormation>();
  s.setLeaderPriorities = MakeType<SetLeaderPriorities>();
  s.setObstructionIgnores = MakeType<SetObstructionIgnores>();
  s.setOrientationExecuteManeuver = MakeType<SetOrientationExecuteManeuver>();
  s.fireFirehoseStyle = MakeType<FireFirehoseStyle>();
  s.fireHeatSink = MakeType<FireHeatSink>();
  s.carrierStatus = MakeType<CarrierStatus>();
  s.hostileNearCarrier = MakeType<HostileNearCarrier>();
  s.chaseTarget = MakeType<ChaseTarget>();
  s.faceTarget = MakeType<FaceTarget>();
  s.fireGuidedMissiles = MakeType<FireGuidedMissiles>();
  s.useLimpets = MakeType<UseLimpets>();
  s.useMineLauncher = MakeType<UseMineLauncher>();
  // The five group handlers differ only in key and function: each key in a set-up leads to the one
  // GroupCustomisation function given with it.
  s.formation = new (std::nothrow) Handler(GroupCustomisation::kFormationKey, &GroupCustomisation::ApplyFormation);
  s.members = new (std::nothrow) Handler(GroupCustomisation::kMembersKey, &GroupCustomisation::ApplyMembers);
  s.attack = new (std::nothrow) Handler(GroupCustomisation::kAttackKey, &GroupCustomisation::ApplyAttack);
  s.patrol = new (std::nothrow) Handler(GroupCustomisation::kPatrolKey, &GroupCustomisation::ApplyPatrol);
  s.wingman = new (std::nothrow) Handler(GroupCustomisation::kWingmanKey, &GroupCustomisation::ApplyWingman);
  // Built after the group handlers although its field stands among the commands.
  s.targetBehindObject = MakeType<TargetBehindObject>();
  // The component types are given an explicit class key and an unlimited number of pool blocks, so
  // kPoolElements does not cap how many pilots can exist.
  s.pilot =
      new (std::nothrow) ComponentType<AIPilotComponent>(AIPilotComponent::kClassName, AIPilotComponent::kPoolElements,
                                                         FixedPool::kUnlimitedBlocks, AIPilotComponent::kClassKey);
  s.comms = new (std::nothrow)
      ComponentType<ShipCommsComponent>(ShipCommsComponent::kClassName, ShipCommsComponent::kPoolElements,
                                        FixedPool::kUnlimitedBlocks, ShipCommsComponent::kClassKey);
  // Registered last, when the pilot component type has already been built, so the handler is not
  // announced ahead of the type it is there for.
  s.pilotCreationKey = new (std::nothrow) SetupHandlerRegistration(PilotCreationHandler::kKey, &s.pilotCreation);
}

void Shutdown() {
  State& s = TheState();
  // A Shutdown without a Startup returns on the zero test, before the unsigned count could wrap.
  // With two starts, the first Shutdown takes the count from 2 to 1 and returns; the second
  // reaches 0 and releases.
  if (s.starts == 0 || --s.starts != 0) return;
  // Each type's destruction removes its registration and gives its pool
  // back.
  Release(s.fireGuidedMissiles);
  Release(s.getBehindTarget);
  Release(s.holdDistanceFromTarget);
  Release(s.thrustToTarget);
  Release(s.flyFromTarget);
  Release(s.cruiseToTarget);
  Release(s.flyToTarget);
  Release(s.jumpOut);
  Release(s.checkSituation);
  Release(s.executeManeuver);
  Release(s.idleFlight);
  Release(s.spawnGroup);
  Release(s.setThrusters);
  Release(s.setOrientation);
  Release(s.deployHardpoints);
  Release(s.deployOwnHardpoints);
  Release(s.manageFighters);
  Release(s.setFormation);
  Release(s.setLeaderPriorities);
  Release(s.setObstructionIgnores);
  Release(s.setOrientationExecuteManeuver);
  Release(s.fireFirehoseStyle);
  Release(s.fireHeatSink);
  Release(s.carrierStatus);
  Release(s.hostileNearCarrier);
  Release(s.chaseTarget);
  Release(s.faceTarget);
  Release(s.useLimpets);
  Release(s.useMineLauncher);
  // The group handlers go in reverse of their building order. Each delete ends the registration
  // first and then the handler.
  Release(s.wingman);
  Release(s.patrol);
  Release(s.attack);
  Release(s.members);
  Release(s.formation);
  Release(s.targetBehindObject);
  // The pilot type goes before the registration of its creation handler, which is two lines below.
  // No ship may be set up while this runs, since its handler would still be registered with the
  // pilot type already gone.
  Release(s.pilot);
  Release(s.comms);
  // Deletes the registration alone; pilotCreation itself remains in the static state for a later
  // Startup.
  Release(s.pilotCreationKey);
}

// Reports the count, not the outcome: it is true once Startup has been entered, even if some types
// could not be allocated, and turns false only when the last Shutdown begins releasing.
bool IsStarted() { return TheState().starts != 0; }

}  // namespace AIModule
