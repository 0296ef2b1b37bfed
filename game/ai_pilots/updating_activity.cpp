/*
 * Looks up the per-frame update hub that activities subscribe to, through their owner.
 */
#include "game/ai_pilots/updating_activity.h"

#include "game/interfaces/game_phase_hubs.h"

void* FindActivityUpdateHub(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface(InterfaceIdFor<ActivityUpdateHub>()) : nullptr;
}
