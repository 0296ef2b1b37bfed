#include "game/frontend/contact_texts.h"

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/reputation.h"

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
  if (control->derelict) return oStringA("$DerelictShip;");
  return SanitisedName(control->GetDisplayName());
}

oStringA ContactTexts::GetPrototype(const GameObjectHandle& contact) {
  if (!contact.IsLive()) return oStringA();
  if (const auto* canister = contact.GetInterface<ICargoCanister>()) {
    oStringA text("$CargoCanister_of:#content=");
    text.Append(canister->GetCargoItem().GetNameKey());
    text.AppendChar(';');
    return text;
  }
  if (const auto* wake = contact.GetInterface<IHyperspaceCloud>()) return wake->GetDisplayName();
  if (const auto* rig = contact.GetInterface<IKinematicRig>()) {
    const ItemHandle item = rig->GetItem();
    if (!item.IsEmpty()) return item.GetNameKey();
  }
  return contact.GetDebugName();
}

oStringA ContactTexts::GetTexture(const GameObjectHandle& contact) {
  const auto* rig = contact.IsLive() ? contact.GetInterface<IKinematicRig>() : nullptr;
  return rig != nullptr ? rig->GetTextureName() : GetPrototype(contact);
}

oStringA ContactTexts::FormatPilotRankKey(const GameObjectHandle& ship, int32_t* rank) {
  if (!ship.IsLive()) return oStringA();
  const auto* control = ship.GetInterface<IShipControl>();
  if (control == nullptr) return oStringA();
  int32_t value = 0;
  const auto* commander = control->pilot.IsLive() ? control->pilot.GetInterface<IReputation>() : nullptr;
  if (commander != nullptr) {
    value = commander->GetRank(0);
  } else if (const auto* ai = ship.GetInterface<IAIPilot>()) {
    value = ai->GetSkillRank();
  }
  if (rank != nullptr) *rank = value;
  return oStringA::FromFormat("$Rank_Type1_%i;", value);
}
