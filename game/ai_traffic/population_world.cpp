/*
 * Carries out what the spawner asks by looking up engine interfaces through the owner at each
 * call; no interface found is kept. A missing one is no error: the call then does nothing or
 * returns an empty or default result, and the spawner gives up or goes on. The spawner sets the
 * order: make a ship, customise it, place it, then let it go live. LocalShipAllocations stands
 * apart and answers requests from the numbers alone.
 */
#include "game/ai_traffic/population_world.h"

#include <algorithm>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/setup_handler.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_intent.h"
#include "game/ai_pilots/group_customisation.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/interfaces/ambient_spawner.h"
#include "game/interfaces/broadphase_box_query.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/hosted_location.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/ship_customisation.h"
#include "game/interfaces/supercruise.h"
#include "src/core/memory/resource_arena.h"

// lookups_ points at this object's own member, so a copy would look through the object it was
// copied from; copying must stay deleted.
OwnerPopulationWorld::OwnerPopulationWorld(ComponentBase* owner)
    : componentOwner_(owner), lookups_(&componentOwner_), context_(owner) {}

// A null owner is accepted: lookups then find nothing and Host is empty. The context stays null
// when the owner's object has no components.
OwnerPopulationWorld::OwnerPopulationWorld(IActivityOwner* owner) : componentOwner_(nullptr), lookups_(owner) {
  GameObject* host = owner != nullptr ? owner->GetGameObject() : nullptr;
  context_ = host != nullptr && !host->Components().empty() ? host->Components().front() : nullptr;
}

GameObjectHandle OwnerPopulationWorld::Host() const {
  GameObject* host = lookups_ != nullptr ? lookups_->GetGameObject() : nullptr;
  return host != nullptr ? host->Handle() : GameObjectHandle();
}

bool OwnerPopulationWorld::Offline() const {
  const IMainGameFlow* flow = Lookup<IMainGameFlow>();
  // No game flow counts as offline.
  return flow == nullptr || !flow->IsOnline();
}

void OwnerPopulationWorld::NotifyAmbientSpawner() {
  if (!Host().HasLocalAuthority()) return;
  const IPlayerService* players = Lookup<IPlayerService>();
  const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
  // Setup makes this call once per run, so a ship that is not yet going live is not told later in
  // that run.
  if (!ship.IsGoingLiveOrLater()) return;
  if (IAmbientSpawner* spawner = ship.GetInterface<IAmbientSpawner>()) spawner->NotifyGroupStarted();
}

// A false ends the spawner's cycle, so the next look comes at least 15 s later, not on the next
// update.
bool OwnerPopulationWorld::PlayerHasFocus() const {
  const IPlayerService* players = Lookup<IPlayerService>();
  const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  if (!character.IsLive()) return false;
  const IPlayerCharacter* player = character.GetInterface<IPlayerCharacter>();
  const GameObjectHandle focus = player != nullptr ? player->GetPointOfFocus() : GameObjectHandle();
  return focus.IsLive() && focus.GetInterface<IHostedLocation>() != nullptr;
}

uint32_t OwnerPopulationWorld::CountTagged(const char*) const { return 0; }

ServerAllocationRef OwnerPopulationWorld::RequestAllocation(const oStringA& group, uint32_t ships, uint32_t room) {
  IShipAllocations* allocations = Lookup<IShipAllocations>();
  if (allocations == nullptr) return nullptr;
  return allocations->RequestAllocation(Host().GetId(), group, ships, room, Offline());
}

GameObjectHandle OwnerPopulationWorld::MakeShip(const char* model) {
  IPrototypeSpawner* factory = Lookup<IPrototypeSpawner>();
  if (factory == nullptr) return GameObjectHandle();
  const GameObjectHandle ship = factory->CreateObject(model, Offline(), GameObject::ParentHandleOf(Host()));
  if (!ship.IsSet()) return ship;
  const IPlayerService* players = Lookup<IPlayerService>();
  const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  if (ISessionMap* sessions = character.IsSet() ? character.GetInterfacePlain<ISessionMap>() : nullptr) {
    sessions->AddObjectToAll(ship);
  }
  return ship;
}

PopulationCustomisation OwnerPopulationWorld::ApplyCustomisation(const GameObjectHandle& ship, const uint32_t* record) {
  const uint32_t key = *record;
  ISetupHandler* handler = FindSetupHandler(key);
  if (handler == nullptr) {
    ObjectLogFormat(0, "ShipPopulationSpawner: no customisation handler %08x", key);
    return PopulationCustomisation::kCount;
  }
  ResourceArena* arena = ResourceArena::Get();
  // The record's own length is not known, so the handler gets the bytes left to the arena's end:
  // capacity 1000 and offset 960 give 40. This needs a record inside the arena, which ApplyList
  // has tested; outside it the unsigned subtraction could wrap.
  const size_t left = arena != nullptr ? arena->CapacityBytes() - arena->OffsetOf(record) : sizeof(uint32_t);
  handler->Apply(lookups_->GetGameObject(), ship, record, static_cast<uint32_t>(std::min<size_t>(left, UINT32_MAX)));
  if (key == PilotCreationHandler::kKey) return PopulationCustomisation::kPilot;
  if (key == GroupCustomisation::kMembersKey) return PopulationCustomisation::kGroupMembers;
  return PopulationCustomisation::kCount;
}

oStringA OwnerPopulationWorld::DressForRole(const GameObjectHandle& ship, const oStringA& role,
                                            const bool (&missing)[kPopulationCustomisationKinds]) {
  if (IShipCustomisation* dress = ship.GetInterfacePlain<IShipCustomisation>()) {
    // The flags go by position, from kPilot at 0 to kGroupMembers at 8, so a reordered enum would
    // change their meaning without a compile error.
    dress->Customise(context_, role, missing[0], missing[1], missing[2], missing[3], missing[4], missing[5], missing[6],
                     missing[7], missing[8], oStringA());
  }
  const IShipControl* control = ship.GetInterfacePlain<IShipControl>();
  return control != nullptr ? control->shipName : oStringA();
}

void OwnerPopulationWorld::Place(const GameObjectHandle& ship, const double (&offset)[3], float halfExtent) {
  ILocationControl* place = ship.GetInterfacePlain<ILocationControl>();
  const ILocation* location = Lookup<ILocation>();
  if (place == nullptr || location == nullptr) return;
  oMatrix44 at = oMatrix44::Identity();
  location->GetTransform(&at);
  GameObjectHandle frame;
  location->GetReferenceObject(&frame);
  // Only the owner's translation is used: the offset runs along the frame's axes, whatever way the
  // owner is turned.
  const oVector4 centre = at.translation + oVector4(static_cast<float>(offset[0]), static_cast<float>(offset[1]),
                                                    static_cast<float>(offset[2]), 0.0f);
  oAabb box;
  const oVector4 half(halfExtent, halfExtent, halfExtent, 0.0f);
  box.min = centre - half;
  box.max = centre + half;
  // At most 64 moves; a box still meeting a body then stays (logged).
  ai_intent::MoveBoxClearOfObstacles(&box, Lookup<IBroadphaseBoxQuery>());
  oMatrix44 placed = oMatrix44::Identity();
  // The box's middle after the moves is the ship's position; w is set to 1 because this is a
  // point, and the rotation stays identity.
  const oVector4 middle = (box.min + box.max) * 0.5f;
  placed.translation = oVector4(middle.x(), middle.y(), middle.z(), 1.0f);
  place->SetTransformInScene(frame, placed);
}

void OwnerPopulationWorld::StartArrival(const GameObjectHandle& ship) {
  if (IFrameShiftDrive* drive = ship.GetInterfacePlain<IFrameShiftDrive>()) drive->BeginHyperspaceArrival();
}

void OwnerPopulationWorld::GoLive(const GameObjectHandle& ship, const ServerAllocationRef& allocation) {
  // The allocation is handed over first, so that the record has been given it before the ship goes
  // live.
  if (IShipCreationRecord* record = ship.GetInterfacePlain<IShipCreationRecord>()) record->SetAllocation(allocation);
  if (GameObject* object = GameObject::FromHandle(ship)) object->GoLive();
}

ShipModelEligibility OwnerPopulationWorld::ModelEligibility() const {
  // Read anew at each call; a flag is false when its interface is missing.
  ShipModelEligibility where;
  const ILocationInformation* system = Lookup<ILocationInformation>();
  where.hasData = system != nullptr && system->IsDescribed();
  const ISupercruise* cruise = Lookup<ISupercruise>();
  where.supercruise = cruise != nullptr && cruise->IsSupercruising();
  return where;
}

ServerAllocationRef LocalShipAllocations::RequestAllocation(uint64_t, const oStringA&, uint32_t ships, uint32_t room,
                                                            bool) {
  auto allocation = std::make_shared<ServerAllocation>();
  // State 0 makes TrySpawn give up, 2 lets it go on; 1 is not used, so a request is answered
  // within the same call. Ships equal to the room are granted: 2 into 2 fits, 3 into 2 is refused.
  if (ships > room) {
    allocation->state = 0;
    return allocation;
  }
  allocation->state = 2;
  // A refusal uses no id, so Granted also tells how many requests were granted.
  allocation->grantedId = ++granted_;
  return allocation;
}
