/*
 * Builds one activity type for each AI behaviour class, plus the registration of one set-up
 * handler, and deletes them all again. Everything hangs on a single static state with a start
 * count: the first Startup builds, the matching last Shutdown releases, and calls in between only
 * move the count. After two Startups and one Shutdown, for example, all types are still in place.
 * A new behaviour needs three matching edits: a field, a MakeType line and a Release line.
 */
#include "game/ai_pilots/ai_behaviour_module.h"

#include <cstdint>
#include <new>

#include "engine/activities/activity_type.h"
#include "game/ai_pilots/behaviour_catalogue.h"
#include "game/ai_pilots/cruise_patrol.h"
#include "game/ai_pilots/duty_behaviours.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/piracy_behaviours.h"
#include "game/ai_pilots/scan_behaviours.h"
#include "game/ai_pilots/self_preservation.h"
#include "game/ai_pilots/situation_commands.h"
#include "game/ai_pilots/station_behaviours.h"

namespace AIBehaviourModule {

namespace {

// The pointers own their objects. Null means not built yet, failed to allocate or already
// released.
struct BehaviourState {
  uint32_t starts = 0;
  // In the catalogue's order of registration.
  ActivityType<AIAttackTarget>* attackTarget = nullptr;
  ActivityType<AICapitalShip>* capitalShip = nullptr;
  ActivityType<AICargoManagement>* cargoManagement = nullptr;
  ActivityType<AICruisePatrol>* cruisePatrol = nullptr;
  ActivityType<AIDockAtStation>* dockAtStation = nullptr;
  ActivityType<AIDocked>* docked = nullptr;
  ActivityType<AIEjectCargo>* ejectCargo = nullptr;
  ActivityType<AIJumpAway>* jumpAway = nullptr;
  ActivityType<AIFlee>* flee = nullptr;
  ActivityType<AIMineAsteroids>* mineAsteroids = nullptr;
  ActivityType<AIPassThrough>* passThrough = nullptr;
  ActivityType<AIPirate>* pirate = nullptr;
  ActivityType<AIPiracyResponse>* piracyResponse = nullptr;
  ActivityType<AIRandomChatter>* randomChatter = nullptr;
  ActivityType<AIRespondToTransmission>* respondToTransmission = nullptr;
  ActivityType<AIScanReaction>* scanReaction = nullptr;
  ActivityType<AIScanShips>* scanShips = nullptr;
  ActivityType<AIScoopCargo>* scoopCargo = nullptr;
  ActivityType<AITimedStateChange>* timedStateChange = nullptr;
  ActivityType<AIWaitNearStation>* waitNearStation = nullptr;
  ActivityType<AttackNearestHostile>* attackNearestHostile = nullptr;
  ActivityType<SelfPreservation>* selfPreservation = nullptr;
  ActivityType<CheckParentSituation>* checkParentSituation = nullptr;
  ActivityType<PatrolHere>* patrolHere = nullptr;
  ActivityType<AIReactions>* reactions = nullptr;
  ActivityType<AIPerformActionConditional>* performActionConditional = nullptr;
  // Held by value and declared ahead of the registration that receives its address. It lives as
  // long as the static state, and so longer than any registration made in Startup.
  PirateMinCargoHandler pirateMinCargo;
  SetupHandlerRegistration* pirateMinCargoKey = nullptr;
};

BehaviourState& TheState() {
  // Built on the first call, so it does not depend on the order in which static objects of
  // different files are initialised.
  static BehaviourState state;
  return state;
}

template <class T>
ActivityType<T>* MakeType() {
  // The key is passed explicitly from the catalogue, and the pool size is the same for all
  // behaviours. On a failed allocation the result is null and Startup goes on with the next class.
  return new (std::nothrow) ActivityType<T>(T::kClassName, BehaviourCatalogue::kPoolElements,
                                            FixedPool::kUnlimitedBlocks, BehaviourCatalogue::KeyOf(T::kClassName));
}

template <class T>
void Release(T*& object) {
  // Deleting null does nothing, so a class that failed to allocate needs no test. Taking the
  // pointer by reference lets it be reset, and a later Startup begins from null again.
  delete object;
  object = nullptr;
}

}  // namespace

void Startup() {
  BehaviourState& s = TheState();
  // The old count is tested: 0 goes on to build, while 1 or more returns at once. A type that
  // failed to allocate is therefore not tried again until a full shutdown and a new start.
  if (s.starts++ != 0) return;
  s.attackTarget = MakeType<AIAttackTarget>();
  s.capitalShip = MakeType<AICapitalShip>();
  s.cargoManagement = MakeType<AICargoManagement>();
  s.cruisePatrol = MakeType<AICruisePatrol>();
  s.dockAtStation = MakeType<AIDockAtStation>();
  s.docked = MakeType<AIDocked>();
  s.ejectCargo = MakeType<AIEjectCargo>();
  s.jumpAway = MakeType<AIJumpAway>();
  s.flee = MakeType<AIFlee>();
  s.mineAsteroids = MakeType<AIMineAsteroids>();
  s.passThrough = MakeType<AIPassThrough>();
  s.pirate = MakeType<AIPirate>();
  s.piracyResponse = MakeType<AIPiracyResponse>();
  s.randomChatter = MakeType<AIRandomChatter>();
  s.respondToTransmission = MakeType<AIRespondToTransmission>();
  s.scanReaction = MakeType<AIScanReaction>();
  s.scanShips = MakeType<AIScanShips>();
  s.scoopCargo = MakeType<AIScoopCargo>();
  s.timedStateChange = MakeType<AITimedStateChange>();
  s.waitNearStation = MakeType<AIWaitNearStation>();
  s.attackNearestHostile = MakeType<AttackNearestHostile>();
  s.selfPreservation = MakeType<SelfPreservation>();
  s.checkParentSituation = MakeType<CheckParentSituation>();
  s.patrolHere = MakeType<PatrolHere>();
  s.reactions = MakeType<AIReactions>();
  s.performActionConditional = MakeType<AIPerformActionConditional>();
  // The registration gets the address of a handler inside the static state, so that state must not
  // be copied or moved.
  s.pirateMinCargoKey = new (std::nothrow) SetupHandlerRegistration(PirateMinCargoHandler::kKey, &s.pirateMinCargo);
}

void Shutdown() {
  BehaviourState& s = TheState();
  // The zero test must come first: the count is unsigned, and taking 1 from 0 would wrap to
  // 4294967295, after which IsStarted would answer true and the next Startup would not build.
  if (s.starts == 0 || --s.starts != 0) return;
  // Each type's destruction removes its registration and gives its pool
  // back.
  Release(s.attackTarget);
  // The types go in the order they were built, not in reverse. One left out here would stay
  // registered after shutdown, and the next Startup would overwrite its pointer and leak it.
  Release(s.capitalShip);
  Release(s.cargoManagement);
  Release(s.cruisePatrol);
  Release(s.dockAtStation);
  Release(s.docked);
  Release(s.ejectCargo);
  Release(s.jumpAway);
  Release(s.flee);
  Release(s.mineAsteroids);
  Release(s.passThrough);
  Release(s.pirate);
  Release(s.piracyResponse);
  Release(s.randomChatter);
  Release(s.respondToTransmission);
  Release(s.scanReaction);
  Release(s.scanShips);
  Release(s.scoopCargo);
  Release(s.timedStateChange);
  Release(s.waitNearStation);
  Release(s.attackNearestHostile);
  Release(s.selfPreservation);
  Release(s.checkParentSituation);
  Release(s.patrolHere);
  Release(s.reactions);
  Release(s.performActionConditional);
  // Only the registration is deleted; the handler it refers to stays in the static state, ready
  // for the next Startup.
  Release(s.pirateMinCargoKey);
}

// True from the moment the first Startup raises the count, and no proof that each allocation
// succeeded.
bool IsStarted() { return TheState().starts != 0; }

}  // namespace AIBehaviourModule
