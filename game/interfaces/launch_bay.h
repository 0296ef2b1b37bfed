// The docking exchange between a ship and a station's docking controllers:
// ILaunchBay (a controller, as far as docking requests reach it),
// ILaunchBayList (the station's list of controllers), ILaunchBayClient (the
// ship's request channel), LaunchBayRequest (one request as its requester
// holds it), IDockingRequestCallback (the requester's answers) and
// IPadReservation (the location's answer to a pad reservation). Declared
// here, minimal, for the docking controllers and the location's
// reservation service to extend. A pad index is 8 bits, 0xFF for none.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class LaunchBayRequest;

class IPadReservation {
 public:
  enum Status : int32_t { kRefused = 0, kPending = 1, kGranted = 2 };
  virtual int32_t GetStatus() const = 0;
  // The reserved value (its low byte is the pad index).
  virtual uint32_t GetGrantedValue() const = 0;
  virtual ~IPadReservation() = default;
};

class IDockingRequestCallback {
 public:
  virtual void OnGranted(const LaunchBayRequest& request) = 0;
  virtual void OnRefused(const LaunchBayRequest& request) = 0;
  virtual void OnFailed(const LaunchBayRequest& request) = 0;

 protected:
  ~IDockingRequestCallback() = default;
};

class LaunchBayRequest {
 public:
  enum State : int32_t { kNew = 0, kSent = 1, kFinished = 2 };
  static constexpr float kTimeoutSeconds = 15.0f;
  static constexpr uint8_t kNoPad = 0xFF;

  enum class Kind : uint8_t { kDocking, kControllerProbe };

  LaunchBayRequest(Kind kind, uint32_t id, const GameObjectHandle& station, IDockingRequestCallback* callback)
      : kind_(kind), id_(id), station_(station), callback_(callback) {}

  uint32_t GetId() const { return id_; }
  Kind GetKind() const { return kind_; }
  int32_t GetState() const { return state_; }
  float TimeLeft() const { return timeLeft_; }
  const GameObjectHandle& GetStation() const { return station_; }
  // The granted pad of a finished request; kNoPad without a reservation.
  uint8_t GetGrantedPad() const {
    return result_ != nullptr ? static_cast<uint8_t>(result_->GetGrantedValue() & 0xFFu) : kNoPad;
  }
  // The requester goes: no answer reaches it any more.
  void DropCallback() { callback_ = nullptr; }

 private:
  friend class LaunchBayClientRequests;
  Kind kind_;
  uint32_t id_;
  GameObjectHandle station_;
  IDockingRequestCallback* callback_;
  std::shared_ptr<IPadReservation> result_;
  int32_t state_ = kNew;
  float timeLeft_ = kTimeoutSeconds;
};

class ILaunchPad;
class ItemHandle;

// The location's arbiter of pad reservations between machines: one of the
// pads, in order of preference, reserved for the object under the key.
class IPadReservationService {
 public:
  static constexpr const char* kInterfaceName = "IPadReservationService";
  virtual std::shared_ptr<IPadReservation> Reserve(uint64_t objectId, const char* key, const int32_t* values,
                                                   uint32_t count, int32_t a, int32_t b, int32_t c, bool lastFlag) = 0;
  // The value granted under (object, key) is free again.
  virtual void Release(uint64_t objectId, const char* key, int32_t value) {
    (void)objectId;
    (void)key;
    (void)value;
  }

 protected:
  ~IPadReservationService() = default;
};

// A docking controller: its pads by index (0xFF: none), their routes and
// lanes (poses in the world unless named local: the station's frame), and
// its entrance.
class ILaunchBay {
 public:
  static constexpr const char* kInterfaceName = "ILaunchBay";

  // Queues the ship's request (a second one for the same ship only changes
  // the id the answer carries).
  virtual void RegisterDockingRequest(const GameObjectHandle& ship, uint32_t requestId) = 0;

  virtual oMatrix44 GetPadWorldTransform(uint8_t pad) const {
    (void)pad;
    return oMatrix44::Identity();
  }
  virtual float GetBayValue() const { return 0.0f; }
  virtual bool HasOwnRoute(uint8_t pad) const {
    (void)pad;
    return false;
  }
  virtual float GetRouteLength(uint8_t pad) const {
    (void)pad;
    return 0.0f;
  }
  virtual oMatrix44 SampleRoute(float distance, uint8_t pad) const {
    (void)distance;
    (void)pad;
    return oMatrix44::Identity();
  }
  virtual oMatrix44 SampleRouteLocal(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual oMatrix44 SampleRouteReverse(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual oMatrix44 SampleRouteReverseLocal(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual float GetLaneLength(uint8_t pad) const {
    (void)pad;
    return 0.0f;
  }
  virtual oMatrix44 SampleLane(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual oMatrix44 SampleLaneLocal(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual bool GetLaneFlag(uint8_t pad) const {
    (void)pad;
    return false;
  }
  virtual oMatrix44 SampleLaneReverseLocal(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  // From the lane's start waypoint to its first waypoint.
  virtual float GetLaneStartSpan(uint8_t pad) const {
    (void)pad;
    return 0.0f;
  }
  virtual oMatrix44 PointFromLaneStart(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual oMatrix44 PointFromLaneStartLocal(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual oMatrix44 PointTowardLaneStart(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  virtual oMatrix44 PointTowardLaneStartLocal(float distance, uint8_t pad) const { return SampleRoute(distance, pad); }
  // The state of the door of the pad's lane: 0 for no such pad, 4 when the
  // station's door controller has no such door.
  virtual uint8_t GetLaneDoorState(uint8_t pad) const {
    (void)pad;
    return 0;
  }
  virtual void ForwardDoorCommand(int32_t a, int32_t b) {
    (void)a;
    (void)b;
  }
  virtual float DistanceFromLaneStart(const oMatrix44& transform) const {
    (void)transform;
    return 0.0f;
  }
  // The free pad (or the ship's own) nearest below the ship; null when none.
  virtual ILaunchPad* FindPadBelow(const GameObjectHandle& ship, const oMatrix44& transform) const {
    (void)ship;
    (void)transform;
    return nullptr;
  }
  virtual oVector4 GetAngularVelocity() const { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  virtual float DistanceToEntranceAxis(const oVector4& point, oVector4* closest) const {
    (void)point;
    (void)closest;
    return 0.0f;
  }
  virtual uint8_t FindPadByName(const char* name) const {
    (void)name;
    return 0xFF;
  }
  virtual void AssignPad(uint8_t pad, const GameObjectHandle& ship) {
    (void)pad;
    (void)ship;
  }
  virtual bool GetBayFlag() const { return false; }
  virtual uint8_t FirstAvailablePad() const { return 0xFF; }
  virtual uint8_t NearestFreePad(const oMatrix44& transform) const {
    (void)transform;
    return 0xFF;
  }
  virtual uint8_t NearestPad(const oMatrix44& transform) const {
    (void)transform;
    return 0xFF;
  }
  virtual oVector4 RotationVelocityAt(const oVector4& point) const {
    (void)point;
    return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
  virtual float GetAngularSpeed() const { return 0.0f; }
  virtual bool HasEntrance() const { return false; }
  virtual bool IsInsideEntranceVolume(const oVector4& point) const {
    (void)point;
    return false;
  }
  virtual bool IsInsideEntranceVolumeScaled(const oVector4& point, float scale) const {
    (void)point;
    (void)scale;
    return false;
  }
  virtual bool IsInInnerRegion(const oVector4& point) const {
    (void)point;
    return true;
  }
  virtual bool IsFullyReady() const { return false; }
  virtual ILaunchPad* GetPad(uint8_t pad) const {
    (void)pad;
    return nullptr;
  }
  // The pads a ship of that item could be given now, by the footprint of
  // its ship record ({0, 0} without one), smallest size class first, each
  // class shuffled; its own pads are not added.
  virtual std::vector<uint8_t> FindCandidatePadsForShip(const ItemHandle& shipItem) {
    (void)shipItem;
    return {};
  }

  // Entrance traffic (each runs on the station's authority, at once when
  // this machine is it): a ticket for docking (with priority or not) or
  // launching, clearance to pass, passing the entrance, giving the ticket
  // back, and purging the ticket of a ship that left after 10 s (or not).
  virtual void RequestTicket(const GameObjectHandle& ship, bool docking, bool priority) {
    (void)ship;
    (void)docking;
    (void)priority;
  }
  virtual void RequestClearance(const GameObjectHandle& ship, uint32_t ticket, bool docking, bool priority) {
    (void)ship;
    (void)ticket;
    (void)docking;
    (void)priority;
  }
  virtual void ReleaseTicket(const GameObjectHandle& ship, uint32_t ticket, bool docking) {
    (void)ship;
    (void)ticket;
    (void)docking;
  }
  virtual void EnterEntrance(uint32_t ticket, bool docking) {
    (void)ticket;
    (void)docking;
  }
  virtual void SchedulePurge(uint32_t ticket) { (void)ticket; }
  virtual void CancelPurge(uint32_t ticket) { (void)ticket; }
  // Other ships near the start of the first approach lane.
  virtual bool IsEntranceBusy() { return false; }

 protected:
  ~ILaunchBay() = default;
};

// The docking controllers below an object (a station, a location branch),
// in the order they joined. Available: the controller's FirstAvailablePad
// is not 0xFF. Searches skip objects that are not going live yet.
class ILaunchBayList {
 public:
  static constexpr const char* kInterfaceName = "ILaunchBayList";

  // The controller handle of an entry (empty past the end).
  virtual GameObjectHandle GetHandle(uint32_t index) const {
    (void)index;
    return GameObjectHandle();
  }
  // The live controller whose lane start lies nearest the transform, closer
  // than 20000 m; false (and *out empty) when none.
  virtual bool FindNearest(const oMatrix44& transform, GameObjectHandle* out) const {
    (void)transform;
    *out = GameObjectHandle();
    return false;
  }
  // The first controller with an available pad (empty when none).
  virtual GameObjectHandle FirstWithAvailablePad() const = 0;
  // Appends every controller handle, in order.
  virtual void GetAll(std::vector<GameObjectHandle>& out) const { (void)out; }
  virtual uint32_t GetCount() const { return 0; }
  // Every controller is fully ready (true for none).
  virtual bool AllFullyReady() const { return true; }
  // A controller joins or leaves (passed on to the manager above).
  virtual void Add(const GameObjectHandle& controller) { (void)controller; }
  virtual void Remove(const GameObjectHandle& controller) { (void)controller; }

 protected:
  ~ILaunchBayList() = default;
};

// Every docking controller of a branch of the object tree, for traffic
// that picks one among those with a free pad.
class ILaunchBayManager {
 public:
  static constexpr const char* kInterfaceName = "ILaunchBayManager";

  // A random controller among the going-live ones with an available pad
  // (empty when none).
  virtual GameObjectHandle PickRandomWithAvailablePad() const = 0;
  // The first such controller's ILaunchBay (null when none).
  virtual ILaunchBay* FirstWithAvailablePad() const = 0;
  virtual void Add(const GameObjectHandle& controller) = 0;
  virtual void Remove(const GameObjectHandle& controller) = 0;
  virtual uint32_t GetCount() const = 0;

 protected:
  ~ILaunchBayManager() = default;
};

class ILaunchBayClient {
 public:
  static constexpr const char* kInterfaceName = "ILaunchBayClient";

  // A new docking request to the station, answered once through the
  // callback (granted, refused, or failed after 15 s at the latest).
  virtual std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback* callback,
                                                                 const GameObjectHandle& station) = 0;
  virtual void SetEntranceTicket(int32_t ticket) = 0;
  virtual int32_t GetEntranceTicket() const = 0;
  virtual void SetCleared(bool cleared) = 0;
  virtual bool IsCleared() const = 0;
  // The station's answers; ids no longer pending are ignored.
  virtual void GrantRequest(uint32_t id, const std::shared_ptr<IPadReservation>& reservation) = 0;
  virtual void RefuseRequest(uint32_t id) = 0;

 protected:
  ~ILaunchBayClient() = default;
};
