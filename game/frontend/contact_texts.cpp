/*
 * Turns a sensor contact into display text by asking its handle for one interface after another
 * and using the first answer that holds something. The results are plain names or "$token;"
 * strings with parameters. GetTexture falls back on GetPrototype, and GetName passes the ship's
 * display name through SanitisedName. No state is kept between calls.
 */
#include "game/frontend/contact_texts.h"

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_objects.h"

// Replaces byte for byte, so "A#B;C" becomes "A_B_C" and the length stays the same up to the cut.
oStringA ContactTexts::SanitisedName(const oStringA& name) {
  const int32_t length = name.Length() < kMaxNameBytes ? name.Length() : kMaxNameBytes;
  oStringA out;
  for (int32_t i = 0; i < length; ++i) {
    const char c = name.Text()[i];
    out.AppendChar(c == ';' || c == '#' ? '_' : c);
  }
  return out;
}

oStringA ContactTexts::GetName(const GameObjectHandle& contact) {
  const auto* control = contact.GetInterface<IShipControl>();
  if (control == nullptr) return oStringA();
  // Tested before the name, so a derelict never shows the display name its control may still hold.
  if (control->derelict) return oStringA("$DerelictShip;");
  return SanitisedName(control->GetDisplayName());
}

oStringA ContactTexts::GetPrototype(const GameObjectHandle& contact) {
  if (!contact.IsLive()) return oStringA();
  // An object that carries an item of its own: a module, a munition.
  ItemHandle carried;
  if (const auto* module = contact.GetInterface<IModule>()) carried = module->GetItem();
  // The munition is asked when there is no module or the module's item is empty.
  if (carried.IsEmpty()) {
    if (const auto* munition = contact.GetInterface<IMunition>()) carried = munition->GetItem();
  }
  if (!carried.IsEmpty()) return carried.GetNameKey();
  if (const auto* canister = contact.GetInterface<ICargoCanister>()) {
    oStringA text("$CargoCanister_of:#content=");
    text.Append(canister->GetCargoItem().GetNameKey());
    text.AppendChar(';');
    return text;
  }
  // A chunk whose token is null or empty falls through to the tests below.
  if (const auto* chunk = contact.GetInterface<IMiningChunk>()) {
    const oStringA* token = chunk->GetDisplayToken();
    if (token != nullptr && !token->IsEmpty()) return *token;
  }
  if (const auto* place = contact.GetInterface<ILocationInfo>()) {
    if (place->HasName() && !place->GetName().IsEmpty()) return place->GetName();
  }
  // Unlike its neighbours this returns without an emptiness test, so a wake with an empty name
  // gives "" and never reaches the debug name.
  if (const auto* wake = contact.GetInterface<IHyperspaceCloud>()) return wake->GetDisplayName();
  if (const auto* rig = contact.GetInterface<IKinematicRig>()) {
    const ItemHandle item = rig->GetItem();
    if (!item.IsEmpty()) return item.GetNameKey();
  }
  return contact.GetDebugName();
}

oStringA ContactTexts::GetTexture(const GameObjectHandle& contact) {
  // A contact that is not live takes the GetPrototype path too, which answers "".
  const auto* rig = contact.IsLive() ? contact.GetInterface<IKinematicRig>() : nullptr;
  return rig != nullptr ? rig->GetTextureName() : GetPrototype(contact);
}

oStringA ContactTexts::FormatPilotRankKey(const GameObjectHandle& ship, int32_t* rank) {
  if (!ship.IsLive()) return oStringA();
  const auto* control = ship.GetInterface<IShipControl>();
  if (control == nullptr) return oStringA();
  int32_t value = 0;
  const auto* commander = control->pilot.IsLive() ? control->pilot.GetInterface<IReputation>() : nullptr;
  // A live pilot without IReputation also falls to the AI branch; with neither, value stays 0.
  // Rank 5 gives "$Rank_Type1_5;".
  if (commander != nullptr) {
    value = commander->GetRank(0);
  } else if (const auto* ai = ship.GetInterface<IAIPilot>()) {
    value = ai->GetSkillRank();
  }
  // Written after the early returns, which is why a refused contact leaves the caller's number
  // alone.
  if (rank != nullptr) *rank = value;
  return oStringA::FromFormat("$Rank_Type1_%i;", value);
}
