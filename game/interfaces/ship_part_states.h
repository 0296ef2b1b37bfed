// IShipPartStates: the registry of a ship's named moving parts (hatches,
// gear doors, arms), each with a state machine that has an on and an off
// state. Callers hold request tokens: while a token lives its level counts
// (0 asks for off, 1 for on; a level-1 request that applies to a part wins
// over level-0 ones). The owner drives each part towards the state its
// requests give once a frame.
//
// Indexes are entry indexes in [0, GetPartCount()); an index outside the
// entries (or of a part since unregistered) answers null, empty, false or
// 0 and is logged once per registry. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

// A registered part, made and owned by the code that registers it; the
// registry keeps its address until the part is unregistered.
struct ShipPartRecord {
  // The settled and requested states.
  static constexpr int32_t kOn = 1;
  static constexpr int32_t kOff = 4;

  // 0: located by its object's entrance volume; 1-3: other kinds.
  int32_t kind = 0;
  // The state last arrived in (kOn, kOff); 0 until it first arrives, and
  // a part still at 0 is not driven.
  int32_t settledState = 0;
  // The state last asked for (kOn, kOff; 0 before any).
  int32_t requestedState = 0;
  BoundInterface stateMachine;
  // Wildcard patterns of the two states.
  oStringA offStateName;
  oStringA onStateName;
  // The state without requests: odd is on.
  uint8_t defaultOn = 0;
  GameObjectHandle partObject;
  // Unique within the registry.
  oSymbol name;
  // What the part carries for its users; cleared by every request made for
  // the part.
  std::shared_ptr<void> attached;
};

class ShipPartRequest;
using ShipPartRequestRef = std::shared_ptr<ShipPartRequest>;
using ShipPartRequestList = std::vector<ShipPartRequestRef>;

class IShipPartStates {
 public:
  static constexpr const char* kInterfaceName = "IShipPartStates";

  virtual oSymbol GetPartStateName(int32_t index) const = 0;
  // Tokens for the whole registry (index -1) or one part; null for a level
  // other than 0 and 1 or an index outside the entries.
  virtual ShipPartRequestRef MakeRequest(int32_t level) = 0;
  virtual ShipPartRequestRef MakePartRequest(int32_t index, int32_t level) = 0;
  virtual GameObjectHandle GetPartHandle(int32_t index) const = 0;
  // False, and nothing changes, for a name already registered.
  virtual bool RegisterPart(ShipPartRecord* part) = 0;
  // True when no such part is registered.
  virtual bool UnregisterPartByName(const char* name) = 0;
  // False for an unregistered part, and false (the part stays, its
  // requests dropped) while it holds requests.
  virtual bool UnregisterPart(ShipPartRecord* part) = 0;
  // The nearest part of the kind to the transform's position; empty / 0
  // when none qualifies.
  virtual GameObjectHandle FindNearestHandle(const oMatrix44& transform, int32_t kind) const = 0;
  virtual int32_t FindNearestIndex(const oMatrix44& transform, int32_t kind) const = 0;
  virtual oStringA GetNearestPartName(const oMatrix44& transform, int32_t kind) const = 0;
  // Appends a level-0 (off) or level-1 (on) token per part of the kind.
  virtual void RequestKindOff(int32_t kind, ShipPartRequestList& tokens) = 0;
  virtual void RequestKindOn(int32_t kind, ShipPartRequestList& tokens) = 0;
  // Empties the part's requests (its tokens stop counting).
  virtual void DropPartRequests(ShipPartRecord* part) = 0;
  virtual GameObjectHandle GetPartHandleByName(const char* name) const = 0;
  // -1 for an unregistered name.
  virtual int32_t FindPartIndex(const char* name) const = 0;
  // A part is busy while its state machine runs and has not arrived.
  virtual bool IsKindBusy(int32_t kind) = 0;
  virtual bool IsPartBusyByName(const char* name) = 0;
  virtual bool IsPartBusy(int32_t index) = 0;
  virtual ShipPartRequestRef RequestPartOffByName(const char* name) = 0;
  virtual ShipPartRequestRef RequestPartOff(int32_t index) = 0;
  virtual ShipPartRequestRef RequestPartOnByName(const char* name) = 0;
  virtual ShipPartRequestRef RequestPartOn(int32_t index) = 0;
  virtual int32_t GetPartCount() const = 0;
  virtual oStringA GetPartName(int32_t index) const = 0;
  virtual std::shared_ptr<void> GetPartAttachment(int32_t index) const = 0;
  virtual void SetPartAttachment(int32_t index, std::shared_ptr<void> object) = 0;
  virtual void ClearPartAttachment(int32_t index) = 0;
  virtual int32_t GetPartRequestedState(int32_t index) const = 0;

 protected:
  ~IShipPartStates() = default;
};
