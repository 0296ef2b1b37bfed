// The texts panels show for a sensor contact. Names other players choose
// (pilot, ship) go into texts and token parameters only as
// ContactTexts::SanitisedName makes them: at most 63 bytes, with ';' and
// '#' replaced, so that a name can neither end a token's parameter nor
// start another. A contact that is not live, or lacks what a text reads,
// gives the empty text (nothing is reported). Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class GameObjectHandle;

namespace ContactTexts {

constexpr int32_t kMaxNameBytes = 63;

// The name cut at 63 bytes, ';' and '#' each replaced by '_'.
oStringA SanitisedName(const oStringA& name);
// "$DerelictShip;" for a derelict ship; else the display name of the
// contact's ship control (sanitised); "" for a contact that has none.
oStringA GetName(const GameObjectHandle& contact);
// The contact's type text, the first that applies: "" when it is not
// live; the name key of the item it carries (a module's, a munition's);
// "$CargoCanister_of:#content=" + its cargo item's name key + ";" for a
// cargo canister; a mined chunk's name; a location's display name; a
// frame shift wake's own name; the name key of its rig's item; its debug
// name.
oStringA GetPrototype(const GameObjectHandle& contact);
// The texture name its rig's model gives ("" when the model names none);
// the type text for a contact without a rig.
oStringA GetTexture(const GameObjectHandle& contact);
// "$Rank_Type1_" + rank + ";" for a live ship with a ship control: the
// rank is its live pilot's combat rank (commander rank 0), else its AI
// pilot's skill rank, else 0; *rank takes the number. Anything else gives
// "" and leaves *rank as it was.
oStringA FormatPilotRankKey(const GameObjectHandle& ship, int32_t* rank);

}  // namespace ContactTexts
