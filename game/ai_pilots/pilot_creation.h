// Making the pilot of a ship: a child object of the ship, from the
// "AIPilot" prototype for a computer-flown ship or "PlayerPilot" for a
// player's, given the ship, its default (cruise) state, its role, a rolled
// skill and temperament, the leadership of its group and its customisers,
// then made live. Game thread.
#pragma once

#include <cstdint>

class GameObjectHandle;
class ServiceResolver;

// One further customisation record for the pilot object: it begins with
// the key of its handler in the "objcust" registry.
struct PilotCustomiser {
  const void* record = nullptr;
  uint32_t bytes = 0;
};

struct PilotSpawnInfo {
  const char* role = "";
  float skillBase = 0.0f;
  float skillSpread = 0.0f;
  float temperamentBase = 0.0f;
  float temperamentSpread = 0.0f;
  const PilotCustomiser* customisers = nullptr;
  uint32_t customiserCount = 0;
};

// The context's services (the prototype spawner, the game flow, the
// session map) are found through its hierarchy; whether the context's own
// object offers ISupercruise picks the default state. A computer-flown
// ship that already has a pilot keeps it.
void CreatePilotForShip(ServiceResolver* context, const GameObjectHandle& ship, const PilotSpawnInfo& info);
