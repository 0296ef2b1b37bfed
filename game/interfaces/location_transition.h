// The two helpers by which other subsystems start a location transition
// without a state machine: BeginTransition prepares location slot 1 under
// a location name (not started, no listeners, scene value 0), hands the
// jump destination to that location's container and starts the slot;
// MakeStartDelayNamed holds back the start of a slot under a delay name
// for as long as the returned token lives (an empty token without a
// manager). A slot whose location or container is missing gets no
// destination; the manager's rules for unknown slots hold.
//
// Game thread (the token may be dropped on any thread).
#pragma once

#include <cstdint>

#include "game/interfaces/location_manager.h"

struct BodyReference;

void BeginTransition(ILocationManager& manager, const BodyReference& destination, const char* name);
LocationDelay MakeStartDelayNamed(ILocationManager& manager, uint32_t slot, const char* name);
