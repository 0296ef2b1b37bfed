/*
 * Spawns a story object at the arrival point when the location being left was interdicted. The
 * constructor captures the jump destination and takes a reference to its star system, and Start
 * later uses that destination to place the object. Start creates the object, configures it through
 * whichever interfaces it offers, and sets it live at the end.
 */
#include "game/travel/hyperspace/interdiction_fragment_activity.h"

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/location_interdiction.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/supercruise_services.h"

namespace {

constexpr const char* kFragmentPrototype = "InterdictionClientFragment";
constexpr uint32_t kNewLocationSlot = 2;
constexpr uint32_t kLeftLocationSlot = 1;

}  // namespace

SpawnInterdictionFragmentIfInterdicted::SpawnInterdictionFragmentIfInterdicted(IActivityOwner* owner,
                                                                               const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const IPlayerService* players = owner != nullptr ? owner->LookupInterface<IPlayerService>() : nullptr;
  GameObjectHandle player;
  // The character is read only from a player object that has reached at least the going-live
  // state; otherwise hasDestination_ stays false and no system is requested.
  if (players != nullptr && players->GetLocalCharacter(&player) && player.IsGoingLiveOrLater()) {
    if (const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
      hasDestination_ = character->GetJumpDestination(&destination_);
    }
  }
  IKilnstar* kilnstar = owner != nullptr ? owner->LookupInterface<IKilnstar>() : nullptr;
  if (hasDestination_ && kilnstar != nullptr) {
    // The mask keeps the system part of the body address. Start does not use system_; the member
    // is there to hold the reference.
    system_ = kilnstar->GetStarSystem(SystemAddress(destination_.address & BodyAddress::kSystemMask), 0, 0, 0);
  }
}

void SpawnInterdictionFragmentIfInterdicted::Start() {
  IActivityOwner* owner = Owner();
  ILocationManager* manager = owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr;
  IPrototypeSpawner* spawner = owner != nullptr ? owner->LookupInterface<IPrototypeSpawner>() : nullptr;
  if (manager == nullptr || spawner == nullptr) return;
  GameObjectHandle arrival, left;
  manager->GetLocation(&arrival, kNewLocationSlot);
  manager->GetLocation(&left, kLeftLocationSlot);
  // A location that is empty or not yet going live yields null here, which ends Start below with
  // no fragment made.
  const ILocationInterdiction* interdiction =
      left.IsGoingLiveOrLater() ? left.GetInterfacePlain<ILocationInterdiction>() : nullptr;
  if (interdiction == nullptr || !interdiction->IsInterdicted()) return;
  // Kept in a local so that both Text() pointers passed to ConfigureMachine stay valid during the
  // call.
  const oStringA story = interdiction->GetStoryName();
  fragment_ = spawner->CreateObject(kFragmentPrototype, true, arrival);
  // Each interface is optional: a fragment lacking one skips that step and still goes live.
  if (IStateMachineHost* host = fragment_.GetInterfacePlain<IStateMachineHost>()) {
    host->ConfigureMachine("StoryStateMachine", story.Text(), story.Text(), "Begin", "End");
  }
  if (ILocationPlacement* placement = fragment_.GetInterfacePlain<ILocationPlacement>()) {
    placement->PlaceAt(arrival, destination_);
  }
  // GetMissionData hands back a pointer to the entries, not an array of its own. It is called only
  // when the fragment can take them, and entries is checked before use.
  uint64_t missionId = 0;
  const oArray<MissionLocationEntry>* entries = nullptr;
  if (IMissionLocationData* mission = fragment_.GetInterfacePlain<IMissionLocationData>();
      mission != nullptr && interdiction->GetMissionData(&missionId, &entries) && entries != nullptr) {
    mission->SetEntries(entries->Data(), entries->Count(), missionId);
  }
  // Comes last so that the state machine, placement and mission entries are in place before the
  // object goes live.
  if (GameObject* object = GameObject::FromHandle(fragment_)) object->GoLive();
}
