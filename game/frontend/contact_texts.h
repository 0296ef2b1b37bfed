// The texts panels show for a sensor contact. Names other players choose
// (pilot, ship) go into texts and token parameters only as
// ContactTexts::SanitisedName makes them: at most 63 bytes, with ';' and
// '#' replaced, so that a name can neither end a token's parameter nor
// start another. Game thread.
#pragma once

#include "src/core/text/string.h"

class GameObjectHandle;

namespace ContactTexts {

constexpr int32_t kMaxNameBytes = 63;

// The name cut at 63 bytes, ';' and '#' each replaced by '_'.
oStringA SanitisedName(const oStringA& name);
// "$DerelictShip;" for a derelict ship; else the display name of the
// contact's ship control (sanitised); "" for a contact that has none.
oStringA GetName(const GameObjectHandle& contact);

}  // namespace ContactTexts
