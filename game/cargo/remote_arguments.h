// The remote method arguments of the cargo objects beyond the replication
// layer's own: object handles (handle_argument.h) and doses of damage in
// their own wire form (peer_dose.h).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/peer_dose.h"
