// The replicated form of one duty-parameter map: a value type of the
// owner's replicated variables whose type name is the map's, written and
// read in the map's wire form (DutyParameters), read into a pending copy
// that is exchanged with the map once the letter read cleanly, and
// snapshot as a copy compared as the maps compare. A map that does not
// check is reported to the stream (the letter fails) and logged once for
// the unit; the map stays as it was.
//
// Game thread.
#pragma once

#include "engine/replication/replicated_variable.h"
#include "game/ai_groups/duty_parameters.h"

ReplRef<ReplicatedVariable> MakeDutyMapVariable(DutyParameters* parameters, DutyKind kind);
