// Debris chunks: the description of one chunk (DebrisChunkSpawn) that its
// maker hands to the location's debris spawner (IDebrisSpawner), and the
// graveyard's configuration interface (IDebrisGraveyard).
//
// A description lives on its maker's stack for one request: made empty,
// filled, handed to IDebrisSpawner::Spawn (the spawner keeps its own copy
// in its queue and builds the chunk later) and released at once. A copy
// holds its own references on the kind, the item and the name and its own
// parts storage, so releasing the maker's record leaves the copy whole.
//
// Game thread; the spawner guards its queue itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/interfaces/item_database.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

// One part of a chunk: its value in the first word, the other three 0.
struct DebrisChunkPart {
  uint32_t value = 0;
  uint32_t reserved[3] = {0, 0, 0};
};

// The members are declared in record order, so that release runs as the
// record's does: parts, name, item, kind.
struct DebrisChunkSpawn {
  // The chunk kind, looked up by the spawner in the item's data; empty
  // after construction.
  oSymbol kind;
  // The debris item whose data holds the chunk's model.
  ItemHandle item;
  // Rows 0 to 2 of the chunk's frame in world space.
  oVector4 orientation[3];
  oVector4 position;
  oVector4 velocity;
  oVector4 angularVelocity;
  // Added by the spawner to the velocity and the angular velocity.
  oVector4 outwardVelocity;
  oVector4 spin;
  // The sound event started on the chunk's emitter (empty: no sound).
  oStringA name;
  // Set: the sound starts only when the spawner's own threshold allows it.
  uint32_t soundGate = 0;
  std::vector<DebrisChunkPart> parts;
};

// The location's debris system; the bodies of debris chunks answer it through
// their owner, which is how impacts know the bodies they push (minimal; its
// owner extends it).
class IDebrisSystem {
 public:
  static constexpr const char* kInterfaceName = "IDebrisSystem";

 protected:
  ~IDebrisSystem() = default;
};

class IDebrisSpawner {
 public:
  static constexpr const char* kInterfaceName = "IDebrisSpawner";

  // Queues a copy of the description.
  virtual void Spawn(const DebrisChunkSpawn& description) = 0;
  virtual bool IsReady() const = 0;

 protected:
  ~IDebrisSpawner() = default;
};

// The sound of one debris piece: an emitter of the set "Debris_" placed at
// the piece, carrying the piece's sound event and the game parameter
// "debris_flyby_speed_difference". Made switched off; dropping it stops
// and releases everything.
class IDebrisSound {
 public:
  virtual ~IDebrisSound() = default;
  virtual bool IsPlaying() const = 0;
  virtual void SetPlaying(bool on) = 0;
  // Places the emitter (its velocity for the sound's pitch).
  virtual void SetTransform(const oVector4 rows[4], oVector4 velocity) = 0;
  // The game parameter's value.
  virtual void SetFlybySpeed(float speed) = 0;
  // Advances the emitter by the frame's time step.
  virtual void Advance(float timeStep) = 0;
};

// The audio side of debris, offered by the audio module: the pieces'
// sounds, and the velocity of the object the listener follows.
class IDebrisAudio {
 public:
  static constexpr const char* kInterfaceName = "IDebrisAudio";

  // A sound of that event for a piece at rows (null when none can be
  // made).
  virtual std::unique_ptr<IDebrisSound> CreateSound(const oVector4 rows[4], const oStringA& event) = 0;
  // False when the listener's object gives no velocity.
  virtual bool TargetVelocity(oVector4* velocity) const = 0;

 protected:
  ~IDebrisAudio() = default;
};

// The configuration record of a graveyard, as its item data's set-up
// record holds it: 32-bit words, texts and lists as arena slots.
struct DebrisGraveyardDesc {
  uint32_t itemName;
  uint32_t mainKindName;
  uint32_t mainParts;
  uint32_t mainPartCount;
  float radius;
  // Pairs {kind name, count}.
  uint32_t kinds;
  uint32_t kindCount;
  uint32_t scatterParts;
  uint32_t scatterPartCount;
};
static_assert(sizeof(DebrisGraveyardDesc) == 36);

class IDebrisGraveyard {
 public:
  static constexpr const char* kInterfaceName = "IDebrisGraveyard";

  // Appends the record's lists to the graveyard's and takes its item.
  virtual void Configure(const DebrisGraveyardDesc* desc) = 0;

 protected:
  ~IDebrisGraveyard() = default;
};
