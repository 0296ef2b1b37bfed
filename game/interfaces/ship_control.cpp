/*
 * Hands the fields of a ship's control block to a message dispatcher as variables and later marks
 * them changed, and answers who is flying the ship. Both dispatcher passes refer to a field by its
 * address, so a field added to one pass has to be added to the other. The name, number and id
 * getters share one lookup that yields a player character only once the pilot object is going live
 * or later, and each has its own fallback for when there is none.
 */
#include "game/interfaces/ship_control.h"

#include "engine/objects/interface_names.h"
#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/replicated_values.h"

namespace {

// One static empty string, so that GetPilotName can return a reference that outlives the call.
const oStringA& NoText() {
  static const oStringA empty;
  return empty;
}

// The pilot's player character while it is going live or later.
IPlayerCharacter* PlayerOf(const GameObjectHandle& pilot) {
  if (!pilot.IsSet() || !pilot.IsGoingLiveOrLater()) return nullptr;
  return static_cast<IPlayerCharacter*>(pilot.QueryInterface(InterfaceIdFor<IPlayerCharacter>()));
}

}  // namespace

IShipControl::IShipControl() {
  for (oVector4& control : controls) control = oVector4::Zero();
}

IShipControl::~IShipControl() = default;

void IShipControl::RegisterControlVariables(MessageDispatcher& dispatcher) {
  for (oVector4& control : controls) dispatcher.AddVariable(MakeVector1Variable(&control));
  dispatcher.AddVariable(MakeReplicatedVariable(&state));
  for (bool& flag : flagsA) dispatcher.AddVariable(MakeReplicatedVariable(&flag));
  for (int i = 0; i < 3; ++i) dispatcher.AddVariable(MakeReplicatedVariable(&flagsC[i]));
  for (bool& flag : flagsB) dispatcher.AddVariable(MakeReplicatedVariable(&flag));
  dispatcher.AddVariable(MakeReplicatedVariable(&secondState));
  for (int i = 3; i < 5; ++i) dispatcher.AddVariable(MakeReplicatedVariable(&flagsC[i]));
  for (bool& flag : flagsD) dispatcher.AddVariable(MakeReplicatedVariable(&flag));
  for (bool& flag : flagsE) dispatcher.AddVariable(MakeReplicatedVariable(&flag));
  dispatcher.AddVariable(MakeReplicatedVariable(&flagF));
  dispatcher.AddVariable(MakeReplicatedVariable(&pilot));
  dispatcher.AddVariable(MakeReplicatedVariable(&shipOwner));
  dispatcher.AddVariable(&shipName);
  dispatcher.AddVariable(MakeReplicatedVariable(&owned));
  dispatcher.AddVariable(MakeReplicatedVariable(&identityFlag));
}

// Marks the state fields on every call, changed or not, but the five identity fields only while
// bit 0 of identityDirty is set.
void IShipControl::MarkControlChanged(MessageDispatcher& dispatcher) {
  for (const oVector4& control : controls) dispatcher.MarkChanged(&control);
  dispatcher.MarkChanged(&state);
  for (const bool& flag : flagsA) dispatcher.MarkChanged(&flag);
  for (int i = 0; i < 3; ++i) dispatcher.MarkChanged(&flagsC[i]);
  for (const bool& flag : flagsB) dispatcher.MarkChanged(&flag);
  dispatcher.MarkChanged(&secondState);
  for (int i = 3; i < 5; ++i) dispatcher.MarkChanged(&flagsC[i]);
  for (const bool& flag : flagsD) dispatcher.MarkChanged(&flag);
  for (const bool& flag : flagsE) dispatcher.MarkChanged(&flag);
  dispatcher.MarkChanged(&flagF);
  if ((identityDirty & 1u) != 0) {
    dispatcher.MarkChanged(&shipName);
    dispatcher.MarkChanged(&pilot);
    dispatcher.MarkChanged(&shipOwner);
    dispatcher.MarkChanged(&owned);
    dispatcher.MarkChanged(&identityFlag);
    // Clears bit 0 alone and keeps the other bits: 3 becomes 2.
    identityDirty = static_cast<uint8_t>(identityDirty & ~1u);
  }
}

// A pilot that is set but has no player character yet gives empty text, not the ship's name.
const oStringA& IShipControl::GetPilotName() const {
  if (!pilot.IsSet()) return shipName;
  if (IPlayerCharacter* player = PlayerOf(pilot)) return player->GetCommanderName();
  return NoText();
}

oStringA IShipControl::GetDisplayName() const {
  if (pilot.IsSet()) {
    IPlayerCharacter* player = PlayerOf(pilot);
    if (player == nullptr) return oStringA();
    return oStringA::FromFormat("&CMDR %s", player->GetCommanderName().Text());
  }
  // An empty name or one starting with '$' is returned as it is; "Trader" becomes "&Trader". The
  // length test comes first so that an empty name's text is not indexed.
  if (shipName.Length() == 0 || shipName.Text()[0] == '$') return shipName;
  return oStringA::FromFormat("&%s", shipName.Text());
}

int32_t IShipControl::GetPilotCharacterNumber() const {
  IPlayerCharacter* player = PlayerOf(pilot);
  return player != nullptr ? player->GetCharacterNumber() : -1;
}

int32_t IShipControl::GetPilotUserId() const {
  IPlayerCharacter* player = PlayerOf(pilot);
  return player != nullptr ? player->GetUserId() : -1;
}

// An owned ship answers with shipOwner's id without looking at the pilot. ~0ull, all 64 bits set,
// stands for no id.
uint64_t ShipControlRef::GetCommanderId(const IShipControl* control) {
  if (control == nullptr) return ~0ull;
  if (control->owned) return control->shipOwner.GetId();
  IPlayerCharacter* player = PlayerOf(control->pilot);
  if (player != nullptr && player->HasCommanderId()) return player->GetCommanderId();
  return ~0ull;
}
