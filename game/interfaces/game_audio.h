// IGameAudio: the game-wide one-shot sound player, offered to a location's
// objects: configured one-shot sounds at the place of an object (its
// location's transform while it is live, else the identity), or at a
// transform the caller gives. Operations that have no configured sound, or
// that come while the player is not active, play nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IGameAudio {
 public:
  static constexpr const char* kInterfaceName = "IGameAudio";

  // The default explosion (a munition's end sound), on the object.
  virtual void PlayEndSound(const GameObjectHandle& object) = 0;
  // The explosion of that name ("<event>_<name>"), on the object.
  virtual void PlayNamedEndSound(const GameObjectHandle& object, const oStringA& name) = 0;
  // A ship's explosion by size (0 small, 1 medium, 2 large), "_s" on the
  // local player's ship and "_o" on others.
  virtual void PlayShipExplosion(const GameObjectHandle& object, int32_t size) {
    (void)object;
    (void)size;
  }
  // The three further configured sounds, names unchanged.
  virtual void PlayConfiguredSound(const GameObjectHandle& object, uint32_t which) {
    (void)object;
    (void)which;
  }
  // The two "other" sounds ("_o" appended).
  virtual void PlayOtherSound(const GameObjectHandle& object, uint32_t which) {
    (void)object;
    (void)which;
  }
  // The two distant sounds at a transform ("_o" appended), with the
  // listener's distance in light-seconds, the arrival time at the player's
  // speed and the behind factor as parameters.
  virtual void PlayDistantSound(const GameObjectHandle& object, uint32_t which, const oMatrix44& transform) {
    (void)object;
    (void)which;
    (void)transform;
  }

 protected:
  ~IGameAudio() = default;
};

// A munition's end sound by mode: 0 the default explosion, 1 the explosion
// named by the munition's item; other modes play nothing (nor does a null
// player).
inline void PlayMunitionEndSound(IGameAudio* audio, const GameObjectHandle& object, const ItemHandle& item,
                                 int32_t mode) {
  if (audio == nullptr) return;
  if (mode == 0) {
    audio->PlayEndSound(object);
  } else if (mode == 1) {
    audio->PlayNamedEndSound(object, item.GetName());
  }
}
