// Making the pilot of a ship: a child object of the ship, from the
// "AIPilot" prototype for a computer-flown ship or "PlayerPilot" for a
// player's, given the ship, its default (cruise) state, its role, a rolled
// skill and temperament, the leadership of its group and its customisers,
// then made live. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/setup_handler.h"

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

// CreatePilotForShip as the set-up handler of a ship: its record (32 bytes,
// read in place) holds +4 the role (text slot), +8 skill base, +12 skill
// spread, +16 temperament base, +20 temperament spread (f32), +24 a slot of
// an array of customiser record slots and +28 their count. A record too
// short, or an array that runs out of the arena, is refused; each
// customiser record is bounded by the arena's end.
class PilotCreationHandler final : public ISetupHandler {
 public:
  static constexpr uint32_t kKey = 0x83749BFDu;
  static constexpr uint32_t kRecordBytes = 32;
  bool Apply(ServiceResolver* context, const GameObjectHandle& ship, const void* record, uint32_t bytes) override;
};
