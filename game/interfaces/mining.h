// Mining as its parts reach each other (minimal declarations for the
// weapons, bodies, models and audio to extend): a mined fragment's object
// (IMiningChunk), what a scoop collects (ICollectable), the health answer
// chunks and canisters share (IHealth), the ship's chunk spawner
// (IChunkSpawner), a mineable body's minerals (IMineralSource with its
// MineralRecord), and the transform, model, hardpoint and sound calls the
// spawner and the chunk make. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/refinery.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/symbol.h"

// 0 rock, 1 ice, 2 metal; any other value counts as rock.
using ChunkKind = int32_t;

class IMiningChunk {
 public:
  static constexpr const char* kInterfaceName = "IMiningChunk";

  // Appends the material with the fraction kept within [0.01, 1].
  virtual void AddMineral(const ItemHandle& material, float fraction) = 0;
  virtual const oArray<FragmentShare>* GetContents() const = 0;
  virtual void SetKind(ChunkKind kind) = 0;
  virtual void SetLinkedObject(const GameObjectHandle& object) = 0;
  virtual GameObjectHandle GetLinkedObject() const = 0;
  virtual const oStringA* GetDisplayToken() const = 0;

 protected:
  ~IMiningChunk() = default;
};

class ICollectable {
 public:
  static constexpr const char* kInterfaceName = "ICollectable";

  // Destroys the object on every machine.
  virtual void Collect() = 0;

 protected:
  ~ICollectable() = default;
};

// A damage query's answer: the scale the value is given in (1.0) and the
// value.
struct HealthPair {
  float scale = 0.0f;
  float value = 0.0f;
};

class IHealth {
 public:
  static constexpr const char* kInterfaceName = "IHealth";

  // 1 when whole, 0 when gone.
  virtual float GetHealthFraction() const = 0;
  // The damage taken as a fraction of the maximum and as an amount.
  virtual HealthPair GetDamageFraction() const { return {}; }
  virtual HealthPair GetDamageAmount() const { return {}; }

 protected:
  ~IHealth() = default;
};

// How a body lookup object answers interfaces (the hit body of ReportHit).
class IInterfaceLookup {
 public:
  virtual void* LookupInterface(InterfaceId id) const = 0;

 protected:
  ~IInterfaceLookup() = default;
};

class IChunkSpawner {
 public:
  static constexpr const char* kInterfaceName = "IChunkSpawner";

  // A mining beam's contact this frame: the hit point and direction, the
  // body hit (its interface lookup object), the contact time, the weapon
  // item and the hardpoint's object.
  virtual void ReportHit(const oVector4& position, const oVector4& direction, const IInterfaceLookup* body,
                         float miningTime, const ItemHandle& weapon, const GameObjectHandle* hardpoint) = 0;

 protected:
  ~IChunkSpawner() = default;
};

// The two minerals of a mineable body and their amounts; a symbol of 0 is
// no mineral. Copies hold references on the symbols.
struct MineralRecord {
  oSymbol first;
  oSymbol second;
  float firstAmount = 0.0f;
  float secondAmount = 0.0f;
};

class IMineralSource {
 public:
  static constexpr const char* kInterfaceName = "IMineralSource";

  virtual MineralRecord GetMineralRecord() const = 0;
  virtual ChunkKind GetKind() const = 0;

 protected:
  ~IMineralSource() = default;
};

class IWorldTransform {
 public:
  static constexpr const char* kInterfaceName = "IWorldTransform";

  // Places the object at a local transform in a frame.
  virtual void PlaceInFrame(const oMatrix44d& frame, const oMatrix44& local) = 0;
  virtual void SetVelocity(const oVector4& velocity) = 0;
  // Places the object at a double-precision location expressed in the frame
  // of another object (a location's container).
  virtual void PlaceInFrameDouble(const GameObjectHandle& frameObject, const BodyFrameLocation& location) = 0;
  // Takes the object's state from its physics body: velocities and
  // transform, with the frame time (-1: none given) and whether the
  // remote copies may smooth towards it.
  virtual void SetFromBody(const oVector4& velocity, const oVector4& angularVelocity, const oMatrix44& transform,
                           float frameTime, int32_t smoothing) = 0;

 protected:
  ~IWorldTransform() = default;
};

class IModelComponent {
 public:
  static constexpr const char* kInterfaceName = "IModelComponent";

  virtual void ShowModel(const ItemHandle& item, const oStringA& name) = 0;

 protected:
  ~IModelComponent() = default;
};

class IMiningAudio {
 public:
  static constexpr const char* kInterfaceName = "IMiningAudio";

  virtual void PlayChunkSpawnSound(const GameObjectHandle& chunk, ChunkKind kind, const oMatrix44& local,
                                   bool localPlayer) = 0;
  // A canister or chunk was destroyed.
  virtual void PlayDestructionSound(const GameObjectHandle& object) { (void)object; }

 protected:
  ~IMiningAudio() = default;
};

// An object a mining beam draws units from: one unit at a time, of its
// commodity item.
class IMineable {
 public:
  static constexpr const char* kInterfaceName = "IMineable";

  virtual void YieldUnit() = 0;
  virtual ItemHandle GetCommodity() const = 0;

 protected:
  ~IMineable() = default;
};
