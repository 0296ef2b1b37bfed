// ISpaceLocationAdmin: a location's container as other code reaches it: the
// place in the galaxy (a body address with a double frame), the star-system
// request held for it, creation of the location's shared objects by
// prototype name (at once or queued until the location asks for them), and
// the container state, an integer the game flow sets and reads (3 when the
// location manager clears the slot, 4 after construction; the others are
// the game flow's).
//
// Two implementations: the "LocationContainer" object's LocationAdmin
// component (kind code 0) and the passive FixedLocationContainer (kind code
// 1, IsFixed true), which only reports a place.
//
// IAIUnitValues: the two opaque unit values an AI unit is handed when its
// object is created in a location (declared here for the AI groups
// subsystem to implement).
//
// The player list: the players in the location with their ships and the
// ships' positions (the translation of their transforms), for the code
// that acts on players nearby.
//
// Game thread. SystemRequestRef is only declared.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/vector.h"

class SystemRequestRef;

struct LocationPlayerEntry {
  GameObjectHandle player;
  GameObjectHandle ship;
  oVector4 position;
};

// The serialised generic parameters of an object to create: a bit count and
// the 32-bit words that hold those bits (null for no bits).
struct ObjectParamBits {
  uint32_t bitCount = 0;
  const uint32_t* words = nullptr;
};

// The body nearest to a ship inside a restricted zone: its object, its kind
// and its position in the location's frame.
struct RestrictedZoneBody {
  GameObjectHandle body;
  int32_t kind = 0;
  oVector4 position = oVector4::Zero();
};

class ISpaceLocationAdmin {
 public:
  static constexpr const char* kInterfaceName = "ISpaceLocationAdmin";

  // An admin answers "no location" unless it says otherwise.
  virtual void SetLocation(const BodyFrameLocation& location) { (void)location; }
  virtual BodyFrameLocation GetLocation() const { return BodyFrameLocation(); }
  // The new object's handle; empty when objectId names a record that is
  // not NoObject or when nothing could be made.
  virtual GameObjectHandle CreateObject(uint64_t objectId, const char* prototypeName, const ObjectParamBits& params,
                                        uint32_t a, uint32_t b) {
    (void)objectId, (void)prototypeName, (void)params, (void)a, (void)b;
    return GameObjectHandle();
  }
  virtual void QueueObject(uint64_t objectId, const char* prototypeName, const ObjectParamBits& params, uint32_t a,
                           uint32_t b) {
    (void)objectId, (void)prototypeName, (void)params, (void)a, (void)b;
  }
  virtual void CreateQueuedObjects() {}
  virtual const SystemRequestRef* GetSystemRequest() const { return nullptr; }
  virtual uint32_t GetKindCode() const { return 0; }
  virtual int32_t GetState() const { return 0; }
  virtual void SetState(int32_t state) { (void)state; }
  virtual bool IsFixed() const { return false; }
  // The players in the location, in list order (none for a container that
  // keeps no list).
  virtual void GetPlayers(std::vector<LocationPlayerEntry>& out) const { out.clear(); }
  // The installations registered with the location (stations and the
  // like; ships are listed apart), in list order (none for a container
  // that keeps no list).
  virtual void GetInstallations(std::vector<GameObjectHandle>& out) const { out.clear(); }
  // The ships in the location, in list order (none for a container that
  // keeps no list).
  virtual void GetShips(std::vector<GameObjectHandle>& out) const { out.clear(); }
  // True while the ship is inside a restricted zone; *nearest (may be
  // null) then names the nearest body.
  virtual bool IsInRestrictedZone(const GameObjectHandle& ship, RestrictedZoneBody* nearest) const {
    (void)ship;
    (void)nearest;
    return false;
  }
  // An object that joins the location while it takes part (an AI pilot
  // while it is active), and its leaving.
  virtual void RegisterObject(const GameObjectHandle& object) { (void)object; }
  virtual void UnregisterObject(const GameObjectHandle& object) { (void)object; }

 protected:
  ~ISpaceLocationAdmin() = default;
};

class IAIUnitValues {
 public:
  static constexpr const char* kInterfaceName = "IAIUnitValues";

  virtual void SetValueA(uint32_t value) = 0;
  virtual void SetValueB(uint32_t value) = 0;

 protected:
  ~IAIUnitValues() = default;
};
