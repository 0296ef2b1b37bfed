/*
 * Does all its work in Start, walking from the player service to the character, its current ship
 * and that ship's messages, and giving up silently at the first gap.
 */
#include "game/cockpit/send_to_message_log.h"

#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/ship_messages.h"

SendToMessageLog::SendToMessageLog(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) players_ = owner->LookupInterface<IPlayerService>();
}

void SendToMessageLog::Start() {
  if (players_ == nullptr) return;
  const char* key = DataText(Param(1));
  if (key == nullptr) return;
  // Looked up at the start rather than at construction, so the message goes to the ship the player
  // has at that moment.
  const GameObjectHandle player = players_->GetLocalCharacter();
  if (!player.IsSet() || player.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return;
  const IPlayerCharacter* character = player.GetInterfacePlain<IPlayerCharacter>();
  if (character == nullptr) return;
  const GameObjectHandle ship = character->GetCurrentShip();
  if (!ship.IsSet() || ship.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return;
  IShipMessages* messages = ship.GetInterfacePlain<IShipMessages>();
  if (messages == nullptr) return;
  oStringA text;
  // A key of GearStuck becomes "$GearStuck;".
  text.Format("$%s;", key);
  messages->Broadcast(static_cast<int32_t>(Param(0)), text);
}
