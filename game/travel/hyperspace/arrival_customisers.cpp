#include "game/travel/hyperspace/arrival_customisers.h"

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/space_location_admin.h"

bool CustomiseArrivalDestination(GameObject* object, const char*) {
  if (object == nullptr) return true;
  const auto* players = object->ProvideInterface<IPlayerService>();
  GameObjectHandle player;
  if (players == nullptr || !players->GetLocalCharacter(&player)) return true;
  const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>();
  BodyReference destination;
  if (character == nullptr || !character->GetJumpDestination(&destination)) return true;
  auto* container = static_cast<ISpaceLocationAdmin*>(object->LookupInterface(InterfaceIdFor<ISpaceLocationAdmin>()));
  if (container != nullptr) container->SetLocation(BodyFrameLocation::FromReference(destination));
  return true;
}

ArrivalCustomisers::ArrivalCustomisers() : registration_(kArrivalDestinationKey, &destination_) {}
