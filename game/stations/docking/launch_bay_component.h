// LaunchBayComponent (key 0xD8D253CF): a station's docking controller. It
// knows its pads by index (through the station's pad registry), builds each
// pad's route on going live from the station rig's nodes ("%s%u" of the pad
// prefix, then "%s_%u" waypoints; lanes from "%s%d_%d" nodes, the first
// being the lane's start, and "%s%d_Inner"), orders the pads by size,
// builds the entrance between its two named nodes, and answers where pads
// are, the poses along routes and lanes, and the entrance's volume and turn.
// It also queues and processes the ships' docking requests each frame, on
// every machine, and, on the station's authority, lets ships through its
// entrance one direction at a time (EntranceTraffic): the six ticket queues
// and the ticket counter are replicated, and the six traffic calls are
// remote methods run on the authority. It joins the docking controller
// list above it when it starts and leaves it when it stops. Readiness phase
// 2 waits for the station's rig, then for the station's module provider,
// when it has one, to be ready.
//
// Ship code asks the same controller as the station's docking service
// (IStationDocking) and as the docking bay a ship flies into (IDockingBay):
// it takes requests once fully ready, its holding area is its entrance, a
// pad's approach is its lane, the nearest bay is the nearest controller of
// the station's own list (itself without one); the interior is the
// entrance volume and the inner region (nothing for a bay without an
// entrance), the bay's velocity at a point the station's turn there, and
// it has no rail: the entrance axis stands for it. It claims no hangars.
//
// Data: {update list index, pad prefix slot, lane prefix slot, pad entries
// slot, pad count, lane entries slot, lane count, bay value f32, entrance
// node A slot, node B slot, option word, radius margin f32, inner node slot,
// inner length f32, inner radius f32}; a pad entry is {lane index i32 (<0:
// none), number override i32 (<0: none)}, a lane entry {three i32, the third
// its door id; a flag byte; three bytes}. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/station_docking.h"
#include "game/stations/docking/docking_requests.h"
#include "game/stations/docking/entrance_traffic.h"
#include "game/stations/docking/launch_bay_geometry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

struct LaunchBayData {
  uint32_t updateList = 0;
  uint32_t padPrefix = 0;
  uint32_t lanePrefix = 0;
  uint32_t padEntries = 0;
  uint32_t padCount = 0;
  uint32_t laneEntries = 0;
  uint32_t laneCount = 0;
  float bayValue = 0.0f;
  uint32_t entranceA = 0;
  uint32_t entranceB = 0;
  uint32_t option = 0;
  float radiusMargin = 0.0f;
  uint32_t innerNode = 0;
  float innerLength = 0.0f;
  float innerRadius = 0.0f;
};
static_assert(sizeof(LaunchBayData) == 60);

struct LaunchBayPadEntry {
  int32_t lane = -1;
  int32_t numberOverride = -1;
};
static_assert(sizeof(LaunchBayPadEntry) == 8);

struct LaunchBayLaneEntry {
  int32_t values[3] = {0, 0, 0};
  uint8_t flag = 0;
  uint8_t unused[3] = {0, 0, 0};
};
static_assert(sizeof(LaunchBayLaneEntry) == 16);

class LaunchBayComponent final : public ComponentBase,
                                 public ILaunchBay,
                                 public IStationDocking,
                                 public IDockingBay,
                                 private DockingRequestStation {
 public:
  static constexpr const char* kClassName = "LaunchBayComponent";
  static constexpr uint32_t kClassKey = 0xD8D253CFu;
  static constexpr uint32_t kPoolElements = 20;
  // At most this many pads and lanes are read from the data.
  static constexpr uint32_t kMaxPads = 255;
  static constexpr uint32_t kMaxLanes = 64;

  struct ApproachLane {
    launch_bay::PathWaypoint start;
    std::vector<launch_bay::PathWaypoint> waypoints;
    const KinematicOutput* inner = nullptr;
    int32_t values[3] = {0, 0, 0};
    bool flag = false;
    bool noNodes = false;
  };
  struct PadRoute {
    uint8_t pad = 0;
    bool unusable = false;
    std::vector<launch_bay::PathWaypoint> waypoints;
    std::shared_ptr<ApproachLane> lane;
    oStringA name;
  };

  LaunchBayComponent(GameObject* owner, const void* data);
  ~LaunchBayComponent() override;

  // ILaunchBay.
  void RegisterDockingRequest(const GameObjectHandle& ship, uint32_t requestId) override {
    requests_.Register(ship, requestId);
  }
  oMatrix44 GetPadWorldTransform(uint8_t pad) const override;
  float GetBayValue() const override { return bayValue_; }
  bool HasOwnRoute(uint8_t pad) const override;
  float GetRouteLength(uint8_t pad) const override;
  oMatrix44 SampleRoute(float distance, uint8_t pad) const override;
  oMatrix44 SampleRouteLocal(float distance, uint8_t pad) const override;
  oMatrix44 SampleRouteReverse(float distance, uint8_t pad) const override;
  oMatrix44 SampleRouteReverseLocal(float distance, uint8_t pad) const override;
  float GetLaneLength(uint8_t pad) const override;
  oMatrix44 SampleLane(float distance, uint8_t pad) const override;
  oMatrix44 SampleLaneLocal(float distance, uint8_t pad) const override;
  bool GetLaneFlag(uint8_t pad) const override;
  oMatrix44 SampleLaneReverseLocal(float distance, uint8_t pad) const override;
  float GetLaneStartSpan(uint8_t pad) const override;
  oMatrix44 PointFromLaneStart(float distance, uint8_t pad) const override;
  oMatrix44 PointFromLaneStartLocal(float distance, uint8_t pad) const override {
    return ToLocal(PointFromLaneStart(distance, pad));
  }
  oMatrix44 PointTowardLaneStart(float distance, uint8_t pad) const override;
  oMatrix44 PointTowardLaneStartLocal(float distance, uint8_t pad) const override {
    return ToLocal(PointTowardLaneStart(distance, pad));
  }
  uint8_t GetLaneDoorState(uint8_t pad) const override;
  void ForwardDoorCommand(int32_t a, int32_t b) override;
  float DistanceFromLaneStart(const oMatrix44& transform) const override;
  ILaunchPad* FindPadBelow(const GameObjectHandle& ship, const oMatrix44& transform) const override;
  oVector4 GetAngularVelocity() const override;
  float DistanceToEntranceAxis(const oVector4& point, oVector4* closest) const override {
    return WorldEntrance().DistanceToAxis(point, closest);
  }
  uint8_t FindPadByName(const char* name) const override;
  void AssignPad(uint8_t pad, const GameObjectHandle& ship) override;
  bool GetBayFlag() const override { return option_ == 1; }
  uint8_t FirstAvailablePad() const override;
  uint8_t NearestFreePad(const oMatrix44& transform) const override;
  uint8_t NearestPad(const oMatrix44& transform) const override;
  oVector4 RotationVelocityAt(const oVector4& point) const override;
  float GetAngularSpeed() const override;
  bool HasEntrance() const override { return entrance_.IsValid(); }
  bool IsInsideEntranceVolume(const oVector4& point) const override;
  bool IsInsideEntranceVolumeScaled(const oVector4& point, float scale) const override;
  bool IsInInnerRegion(const oVector4& point) const override;
  bool IsFullyReady() const override;
  ILaunchPad* GetPad(uint8_t pad) const override;
  std::vector<uint8_t> FindCandidatePadsForShip(const ItemHandle& shipItem) override;
  void RequestTicket(const GameObjectHandle& ship, bool docking, bool priority) override;
  void RequestClearance(const GameObjectHandle& ship, uint32_t ticket, bool docking, bool priority) override;
  void ReleaseTicket(const GameObjectHandle& ship, uint32_t ticket, bool docking) override;
  void EnterEntrance(uint32_t ticket, bool docking) override;
  void SchedulePurge(uint32_t ticket) override;
  void CancelPurge(uint32_t ticket) override;
  // Counts the unowned, not exempt ships near the start of the first lane,
  // from the location's ship list (ISpaceLocationRegistry in the
  // ancestors), else from ISpaceLocationAdmin's ships.
  bool IsEntranceBusy() override;

  // IStationDocking.
  GameObjectHandle TakePadWithFreeHangar() override { return GameObjectHandle(); }
  bool HasHoldingArea() const override { return HasEntrance(); }
  oMatrix44 GetApproachPoint(uint8_t pad, float distance) const override { return SampleLane(distance, pad); }
  float GetApproachLength(uint8_t pad) const override { return GetLaneLength(pad); }
  bool GetPadTransform(uint8_t pad, oMatrix44* out) const override;
  bool AcceptsDocking() const override { return IsFullyReady(); }
  GameObjectHandle FindNearestBay(const oMatrix44& shipTransform) const override;
  bool IsReady() const override { return IsFullyReady(); }

  // IDockingBay (GetAngularVelocity is ILaunchBay's).
  bool IsInsideInterior(const oVector4& position) const override;
  oVector4 GetVelocityAt(const oVector4& point) const override { return RotationVelocityAt(point); }
  void GetRailShape(float* radius, float* coneAngle) const override {
    *radius = 0.0f;
    *coneAngle = 0.0f;
  }
  float GetClosestRailPoint(const oVector4& position, oVector4* point) const override {
    return DistanceToEntranceAxis(position, point);
  }
  GameObjectHandle GetEntranceMarker(const oMatrix44& shipTransform) const override;
  oVector4 GetDistanceTo(const oMatrix44& shipTransform) const override {
    return oVector4(DistanceFromLaneStart(shipTransform), 0.0f, 0.0f, 0.0f);
  }

  // The entrance frame in the world (NaN rows without an entrance), and
  // the entrance in the station's frame.
  oMatrix44 GetEntranceFrameWorld() const;
  const launch_bay::Entrance& EntranceInStation() const { return entrance_; }
  // The scene's frame of reference moved: the waypoints held in world
  // coordinates move with it (those on nodes follow their nodes; the lanes'
  // start waypoints stay).
  bool OnReferenceFrameShift(const oMatrix44& shift);

  // Builds the routes, lanes, size order and entrance once.
  void BuildRoutes();
  // The fitting free pads for a footprint, smallest class first.
  std::vector<uint8_t> FindCandidatePadsForFootprint(const launch_pad::PadSize& footprint,
                                                     const GameObjectHandle& owner = GameObjectHandle());

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { authority_ = false; }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  bool Update(float dt);

  const std::vector<std::shared_ptr<PadRoute>>& Routes() const { return routes_; }
  const std::vector<std::shared_ptr<ApproachLane>>& Lanes() const { return lanes_; }
  const std::vector<uint8_t>& PadsBySize() const { return padsBySize_; }
  float DockingRadius() const { return dockingRadius_; }
  const DockingRequestQueue& Requests() const { return requests_; }
  const EntranceTraffic& Traffic() const { return traffic_; }

 private:
  // DockingRequestStation.
  bool ShipFootprint(const GameObjectHandle& ship, launch_pad::PadSize* footprint) const override;
  std::vector<uint8_t> CandidatePads(const GameObjectHandle& ship, const launch_pad::PadSize& footprint) override;
  std::shared_ptr<IPadReservation> ReservePad(const char* key, const std::vector<int32_t>& pads) override;
  uint32_t PadCount() const override { return static_cast<uint32_t>(routes_.size()); }

  const PadRoute* Route(uint8_t pad) const { return pad < routes_.size() ? routes_[pad].get() : nullptr; }
  // The pad's lane with a start and a first waypoint (null otherwise).
  const ApproachLane* LaneWithStart(uint8_t pad) const;
  oMatrix44 StationFrame() const;
  oMatrix44 ToLocal(const oMatrix44& world) const;
  float Omega(bool* rotating) const;
  launch_bay::Entrance WorldEntrance() const;
  void ReadData();
  void MarkDirty();
  // The ship's request channel, when the ship is going live or later.
  static ILaunchBayClient* ClientOf(const GameObjectHandle& ship);
  int32_t CountShipsNearLaneStart() const;

  float bayValue_ = 0.0f;
  uint32_t option_ = 0;
  float radiusMargin_ = 0.0f;
  oStringA lanePrefix_;
  oStringA entranceA_;
  oStringA entranceB_;
  oStringA innerNode_;
  float innerLength_ = 0.0f;
  float innerRadius_ = 0.0f;
  std::vector<LaunchBayPadEntry> padEntries_;
  std::vector<LaunchBayLaneEntry> laneEntries_;

  std::vector<std::shared_ptr<PadRoute>> routes_;
  bool dataRead_ = false;
  std::vector<uint8_t> padsBySize_;
  std::vector<std::shared_ptr<ApproachLane>> lanes_;
  // The entrance in the station's frame; WorldEntrance carries it along.
  launch_bay::Entrance entrance_;
  float dockingRadius_ = 0.0f;
  int32_t readiness_ = 0;
  bool built_ = false;
  DockingRequestQueue requests_;
  EntranceTraffic traffic_;
  bool authority_ = false;
  TypedRemoteMethod<GameObjectHandle, bool, bool>* requestTicket_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, uint32_t, bool, bool>* requestClearance_ = nullptr;
  TypedRemoteMethod<uint32_t, bool>* enterEntrance_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, uint32_t, bool>* releaseTicket_ = nullptr;
  TypedRemoteMethod<uint32_t, uint32_t>* schedulePurge_ = nullptr;
  TypedRemoteMethod<uint32_t, uint32_t>* cancelPurge_ = nullptr;

  SubscriberSlot slot_;
  bool subscribed_ = false;
  UpdateSlot shiftSlot_;
  static const UpdatePass<LaunchBayComponent, &LaunchBayComponent::slot_, float, &LaunchBayComponent::Update> kPass;
  static const UpdatePass<LaunchBayComponent, &LaunchBayComponent::shiftSlot_, const oMatrix44&,
                          &LaunchBayComponent::OnReferenceFrameShift>
      kShiftPass;
};
