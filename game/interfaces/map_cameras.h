// The map views' cameras as the audio reaches them: the system map's camera
// (ISystemMapCamera), whose zoom the map audio follows, is declared with the
// rest of the system map object's interfaces.
// Game thread.
#pragma once

#include "game/interfaces/system_map.h"
