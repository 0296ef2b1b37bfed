/*
 * Turns a station's docking data and rig nodes into an entrance, approach lanes and pad routes,
 * answers questions about them, and runs the entrance tickets. The data is read once and gives the
 * routes their names; activation then looks those names up in the rig and fills in defaults where
 * nodes are absent. The entrance is kept in station space and brought into the world at each
 * query, while waypoints hang on a node or hold world coordinates. Ticket calls change the shared
 * traffic state here or on the authority and mark the object dirty, and the frame update steps
 * that traffic only with authority.
 */
#include "game/stations/docking/launch_bay_component.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_group_member.h"
#include "game/interfaces/door_controller.h"
#include "game/interfaces/location.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_location_registry.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station.h"
#include "game/items/ship_item_record.h"
#include "game/stations/docking/pad_candidates.h"
#include "src/core/memory/resource_arena.h"

const UpdatePass<LaunchBayComponent, &LaunchBayComponent::slot_, float, &LaunchBayComponent::Update>
    LaunchBayComponent::kPass;
const UpdatePass<LaunchBayComponent, &LaunchBayComponent::shiftSlot_, const oMatrix44&,
                 &LaunchBayComponent::OnReferenceFrameShift>
    LaunchBayComponent::kShiftPass;

namespace {

constexpr float kTwoPi = 6.2831855f;
// Above the pad, and out from the entrance, on a route without waypoints.
constexpr float kPadApproachHeight = 80.0f;
constexpr float kEntranceApproachDistance = 200.0f;

// Slot 0, a missing arena and a null text all give the empty string, so callers can format or
// compare the result without a null check.
const char* BayText(uint32_t slot) {
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = slot != 0 && arena != nullptr ? arena->TextAt(slot, 256) : nullptr;
  return text != nullptr ? text : "";
}

// count records of T at an arena slot, when they lie wholly in the arena.
template <class T>
std::vector<T> RecordsAt(uint32_t slot, uint32_t count) {
  std::vector<T> records;
  const ResourceArena* arena = ResourceArena::Get();
  if (slot == 0 || count == 0 || arena == nullptr) return records;
  const void* at = arena->PointerAt(slot);
  // The byte count is worked out in 64 bits, so a large count cannot wrap to a small one that
  // passes. Records that do not fit wholly give an empty list, not a shortened one.
  if (at == nullptr || !arena->Contains(at, uint64_t{count} * sizeof(T))) return records;
  records.resize(count);
  // Copied as bytes, so T has to be trivially copyable, while the arena address need not be
  // aligned for it.
  std::memcpy(records.data(), at, count * sizeof(T));
  return records;
}

oMatrix44 BayNodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

// The turn of the part carrying a node, in the world.
oMatrix44 PartTurnWorld(const KinematicOutput& node) {
  // The translation is dropped at the end, so what remains is the part's turn alone. A node
  // without a part gives identity.
  oMatrix44 part = oMatrix44::Identity();
  if (node.partWorld == nullptr) return part;
  part = node.rigRoot != nullptr ? TransformFrame(*node.partWorld, *node.rigRoot) : *node.partWorld;
  part.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return part;
}

}  // namespace

LaunchBayComponent::LaunchBayComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
}

LaunchBayComponent::~LaunchBayComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // The shift slot has no subscribed flag like the frame slot's; a resolved hub is the test, so
  // this also runs after OnDeactivated has unsubscribed.
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
}

void LaunchBayComponent::ReadData() {
  if (dataRead_) return;
  // Set before the checks: missing or short data is not tried again and leaves the pad and lane
  // lists empty. RegisterInterfaces and OnAttached both call this, and the first call does the
  // work.
  dataRead_ = true;
  if (Data() == nullptr || DataBytes() < sizeof(LaunchBayData)) return;
  LaunchBayData data;
  std::memcpy(&data, Data(), sizeof(data));
  bayValue_ = std::isfinite(data.bayValue) ? data.bayValue : 0.0f;
  option_ = data.option;
  // A NaN margin would make the later comparison with dockingRadius_ false for each pad and leave
  // the radius at 0, so a non-finite value counts as 0.
  radiusMargin_ = std::isfinite(data.radiusMargin) ? data.radiusMargin : 0.0f;
  lanePrefix_ = oStringA(BayText(data.lanePrefix));
  entranceA_ = oStringA(BayText(data.entranceA));
  entranceB_ = oStringA(BayText(data.entranceB));
  innerNode_ = oStringA(BayText(data.innerNode));
  innerLength_ = std::isfinite(data.innerLength) ? data.innerLength : 0.0f;
  innerRadius_ = std::isfinite(data.innerRadius) ? data.innerRadius : 0.0f;
  // A count above the limit is cut down, not rejected: the first kMaxPads entries are used. The
  // index has to fit the uint8_t in which pads are passed around.
  padEntries_ = RecordsAt<LaunchBayPadEntry>(data.padEntries, data.padCount > kMaxPads ? kMaxPads : data.padCount);
  laneEntries_ =
      RecordsAt<LaunchBayLaneEntry>(data.laneEntries, data.laneCount > kMaxLanes ? kMaxLanes : data.laneCount);
  const char* prefix = BayText(data.padPrefix);
  routes_.clear();
  for (uint32_t i = 0; i < padEntries_.size(); ++i) {
    auto route = std::make_shared<PadRoute>();
    route->pad = static_cast<uint8_t>(i);
    const int32_t number = padEntries_[i].numberOverride;
    // The override changes the name and not the pad index. With prefix P, entry 2 is named P2, or
    // P7 when its override is 7, and stays pad 2 in both cases; a negative override means the
    // index is used.
    route->name = oStringA::FromFormat("%s%u", prefix, number >= 0 ? static_cast<unsigned>(number) : i);
    routes_.push_back(std::move(route));
  }
}

// Without a location the frame is identity, so station space and world space are then the same.
oMatrix44 LaunchBayComponent::StationFrame() const {
  oMatrix44 frame = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&frame);
  return frame;
}

// Matrices act on row vectors, so the inverse station frame stands on the right. For an unturned
// station at (100, 0, 0), a world point at (130, 0, 0) becomes (30, 0, 0).
oMatrix44 LaunchBayComponent::ToLocal(const oMatrix44& world) const {
  return RowProduct(world, StationFrame().Inverse());
}

// Worked out anew at each call, so the entrance follows the station as it moves and turns. An
// entrance that is not valid is returned as it stands.
launch_bay::Entrance LaunchBayComponent::WorldEntrance() const {
  launch_bay::Entrance world = entrance_;
  if (entrance_.IsValid()) world.frame = RowProduct(entrance_.frame, StationFrame());
  return world;
}

float LaunchBayComponent::Omega(bool* rotating) const {
  const IStationRotation* rotation = LookupInterface<IStationRotation>();
  *rotating = rotation != nullptr && rotation->GetSpeed() != 0.0f;
  // Treats the speed as turns per minute and gives radians per second: 3 becomes 3 / 60 *
  // 6.2831855, about 0.314. Whether the station counts as rotating is decided by GetSpeed, but the
  // value comes from GetEffectiveSpeed.
  return *rotating ? rotation->GetEffectiveSpeed() * (1.0f / 60.0f) * kTwoPi : 0.0f;
}

void LaunchBayComponent::BuildRoutes() {
  if (built_) return;
  // The build is done once, and a later activation keeps its result. Nodes the rig cannot give at
  // this moment stay missing. The order below matters: lanes may need the entrance for a default
  // approach, and pads need both.
  built_ = true;
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const auto find = [rig](const char* name) { return rig != nullptr ? rig->FindOutput(name) : nullptr; };
  const oMatrix44 station = StationFrame();
  const oMatrix44 toStation = station.Inverse();

  // The entrance.
  const KinematicOutput* nodeA = nullptr;
  launch_bay::Entrance world;
  // Needs the rotation interface, even if the station stands still, and both entrance nodes. If
  // one is missing, world stays as constructed and the steps below that test it take their way for
  // an open bay.
  if (LookupInterface<IStationRotation>() != nullptr && !entranceA_.IsEmpty() && !entranceB_.IsEmpty()) {
    nodeA = find(entranceA_.Text());
    const KinematicOutput* nodeB = find(entranceB_.Text());
    if (nodeA != nullptr && nodeB != nullptr) {
      world = launch_bay::Entrance::Between(BayNodeWorld(*nodeA), BayNodeWorld(*nodeB));
      entrance_ = world;
      // The local world copy serves the rest of this build; the member is kept relative to the
      // station, so it does not go stale when the station moves.
      entrance_.frame = RowProduct(world.frame, toStation);
      dockingRadius_ = 0.0f;
    }
  }

  // The lanes.
  lanes_.clear();
  for (uint32_t i = 0; i < laneEntries_.size(); ++i) {
    auto lane = std::make_shared<ApproachLane>();
    for (int k = 0; k < 3; ++k) lane->values[k] = laneEntries_[i].values[k];
    lane->flag = laneEntries_[i].flag == 1;
    // Nodes are numbered from 0 and the walk stops at the first gap: for lane 2 with prefix L,
    // nodes L2_0, L2_1 and L2_3 give two waypoints.
    for (uint32_t j = 0; j < 1024; ++j) {
      const oStringA name =
          oStringA::FromFormat("%s%d_%d", lanePrefix_.Text(), static_cast<int>(i), static_cast<int>(j));
      const KinematicOutput* node = find(name.Text());
      if (node == nullptr) break;
      lane->waypoints.push_back({oMatrix44::Identity(), node});
    }
    if (lane->waypoints.empty()) {
      if (world.IsValid()) {
        // These two points have no node, so their matrices hold world coordinates themselves.
        oMatrix44 first, second;
        launch_bay::DefaultApproach(world, &first, &second);
        lane->waypoints.push_back({first, nullptr});
        lane->waypoints.push_back({second, nullptr});
      } else {
        // With neither nodes nor an entrance there is nothing to build an approach from; pads that
        // name this lane become unusable below.
        lane->noNodes = true;
      }
    }
    if (!lane->waypoints.empty()) {
      // The first point is taken out of the path and kept as the start. Three nodes thus leave a
      // start and two waypoints, while a single node leaves a start and an empty path, which
      // LaneWithStart treats as no lane.
      lane->start = lane->waypoints.front();
      lane->waypoints.erase(lane->waypoints.begin());
    }
    lane->inner = find(oStringA::FromFormat("%s%d_Inner", lanePrefix_.Text(), static_cast<int>(i)).Text());
    lanes_.push_back(std::move(lane));
  }

  // The pads' routes.
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    PadRoute& route = *routes_[i];
    const KinematicOutput* node = find(route.name.Text());
    if (node == nullptr) {
      // The route stays in the list though it cannot be used, so that list positions go on
      // matching pad indices.
      route.unusable = true;
      continue;
    }
    if (world.IsValid()) {
      // The docking radius grows to the pad node farthest from the axis plus the margin. Pads at
      // 90 and 120 with a margin of 15 give 105 and then 135. Pads found unusable further down
      // have already been counted.
      const float d = world.DistanceToAxis(BayNodeWorld(*node).translation) + radiusMargin_;
      if (d > dockingRadius_) dockingRadius_ = d;
    }
    for (uint32_t k = 0; k < 1024; ++k) {
      const KinematicOutput* waypoint = find(oStringA::FromFormat("%s_%u", route.name.Text(), k).Text());
      if (waypoint == nullptr) break;
      route.waypoints.push_back({oMatrix44::Identity(), waypoint});
    }
    // An index outside the list, such as -1, leaves the pad without a lane but does not by itself
    // make it unusable.
    const int32_t laneIndex = padEntries_[i].lane;
    if (laneIndex >= 0 && static_cast<uint32_t>(laneIndex) < lanes_.size()) {
      route.lane = lanes_[laneIndex];
      if (route.lane->noNodes) route.unusable = true;
    }
    // Waypoints named in the rig win; the defaults below serve pads that have none.
    if (!route.waypoints.empty()) continue;
    const ILaunchPad* pad = GetPad(static_cast<uint8_t>(i));
    const KinematicOutput* landing = pad != nullptr ? pad->GetLandingNode() : nullptr;
    if (landing == nullptr) {
      route.unusable = true;
      continue;
    }
    if (world.IsValid()) {
      // The default route with an entrance has two points: one above the landing node and one out
      // from the first entrance node. An offset height of 5 becomes 85 here.
      oMatrix44 above = pad->GetHeightOffsetTransform();
      above.translation = oVector4(above.translation.Lane(0), above.translation.Lane(1) + kPadApproachHeight,
                                   above.translation.Lane(2), 1.0f);
      route.waypoints.push_back({above, landing});
      // nodeA is set whenever world is valid, because world is filled only after both nodes were
      // found. The offset is turned by the part that carries the node, not by the node's own
      // frame.
      oMatrix44 out = PartTurnWorld(*nodeA);
      out.translation = oVector4(0.0f, 0.0f, kEntranceApproachDistance, 1.0f);
      route.waypoints.push_back({out, nodeA});
    } else if (route.lane != nullptr && !route.lane->waypoints.empty()) {
      route.waypoints.push_back({pad->GetHeightOffsetTransform(), landing});
      // Without an inner node the route ends at the lane's first remaining waypoint, which is the
      // second lane node, since the first was taken out as the start.
      route.waypoints.push_back(route.lane->inner != nullptr
                                    ? launch_bay::PathWaypoint{oMatrix44::Identity(), route.lane->inner}
                                    : route.lane->waypoints.front());
    } else {
      // Reached without an entrance when the pad has no lane or its lane has no waypoint left
      // after the start.
      route.unusable = true;
    }
  }

  // The pads by size.
  std::vector<launch_pad::PadSize> sizes(routes_.size());
  // The pointers refer into sizes, which therefore has its full length from the beginning and must
  // not grow. A pad without an object keeps a null at its place, so positions still match pad
  // indices. The sizes are read once, so the order does not follow later changes.
  std::vector<const launch_pad::PadSize*> pointers(routes_.size(), nullptr);
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    if (const ILaunchPad* pad = GetPad(routes_[i]->pad)) {
      pad->GetPadSize(&sizes[i].width, &sizes[i].length);
      pointers[i] = &sizes[i];
    }
  }
  padsBySize_ = launch_bay::SortPadsBySize(pointers);
}

ILaunchPad* LaunchBayComponent::GetPad(uint8_t pad) const {
  const ILaunchPadRegistry* registry = LookupInterface<ILaunchPadRegistry>();
  return registry != nullptr ? registry->GetPad(pad) : nullptr;
}

oMatrix44 LaunchBayComponent::GetPadWorldTransform(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  const ILaunchPad* launchPad = route != nullptr ? GetPad(route->pad) : nullptr;
  return launchPad != nullptr ? launchPad->GetLandingPointWorld() : oMatrix44::Identity();
}

// Reports a missing pad with false and leaves the output untouched, whereas GetPadWorldTransform
// returns identity, which cannot be told from a real place.
bool LaunchBayComponent::GetPadTransform(uint8_t pad, oMatrix44* out) const {
  const PadRoute* route = Route(pad);
  const ILaunchPad* launchPad = route != nullptr ? GetPad(route->pad) : nullptr;
  if (launchPad == nullptr) return false;
  *out = launchPad->GetLandingPointWorld();
  return true;
}

// Without a list, or with an empty one, this controller stands in as the nearest. When the list
// has entries but its search fails, the handle returned is an unset one.
GameObjectHandle LaunchBayComponent::FindNearestBay(const oMatrix44& shipTransform) const {
  const ILaunchBayList* list = LookupInterface<ILaunchBayList>();
  if (list == nullptr || list->GetCount() == 0) return GetOwnerHandle();
  GameObjectHandle nearest;
  return list->FindNearest(shipTransform, &nearest) ? nearest : GameObjectHandle();
}

// The entrance has to be tested first: without one, IsInInnerRegion returns true for each point,
// which would put all of space inside.
bool LaunchBayComponent::IsInsideInterior(const oVector4& position) const {
  // An open bay encloses nothing.
  return HasEntrance() && (IsInsideEntranceVolume(position) || IsInInnerRegion(position));
}

GameObjectHandle LaunchBayComponent::GetEntranceMarker(const oMatrix44& shipTransform) const {
  (void)shipTransform;
  // The controller's own object carries the station rig the entrance hangs
  // on.
  return GetOwnerHandle();
}

// Default waypoints made by BuildRoutes count here as well as named ones, and the unusable mark is
// not looked at.
bool LaunchBayComponent::HasOwnRoute(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  return route != nullptr && !route->waypoints.empty();
}

float LaunchBayComponent::GetRouteLength(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  return route != nullptr ? launch_bay::PathLength(route->waypoints) : 0.0f;
}

oMatrix44 LaunchBayComponent::SampleRoute(float distance, uint8_t pad) const {
  const PadRoute* route = Route(pad);
  return route != nullptr ? launch_bay::SamplePath(distance, route->waypoints) : oMatrix44::Identity();
}

oMatrix44 LaunchBayComponent::SampleRouteLocal(float distance, uint8_t pad) const {
  return ToLocal(SampleRoute(distance, pad));
}

oMatrix44 LaunchBayComponent::SampleRouteReverse(float distance, uint8_t pad) const {
  const PadRoute* route = Route(pad);
  return route != nullptr ? launch_bay::SamplePathReverse(distance, route->waypoints) : oMatrix44::Identity();
}

oMatrix44 LaunchBayComponent::SampleRouteReverseLocal(float distance, uint8_t pad) const {
  return ToLocal(SampleRouteReverse(distance, pad));
}

// Measures the path after the lane's start. The stretch from the start to the first waypoint is
// not included; GetLaneStartSpan gives that one.
float LaunchBayComponent::GetLaneLength(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  return route != nullptr && route->lane != nullptr ? launch_bay::PathLength(route->lane->waypoints) : 0.0f;
}

oMatrix44 LaunchBayComponent::SampleLane(float distance, uint8_t pad) const {
  const PadRoute* route = Route(pad);
  if (route == nullptr || route->lane == nullptr) return oMatrix44::Identity();
  return launch_bay::SamplePath(distance, route->lane->waypoints);
}

oMatrix44 LaunchBayComponent::SampleLaneLocal(float distance, uint8_t pad) const {
  const PadRoute* route = Route(pad);
  // An unusable route gives identity here, while SampleLane still samples the lane of such a
  // route.
  if (route == nullptr || route->unusable || route->lane == nullptr) return oMatrix44::Identity();
  return ToLocal(launch_bay::SamplePath(distance, route->lane->waypoints));
}

// Returns a lane only when it has a waypoint besides its start, so callers may read the front
// waypoint without a test of their own.
const LaunchBayComponent::ApproachLane* LaunchBayComponent::LaneWithStart(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  if (route == nullptr || route->lane == nullptr || route->lane->waypoints.empty()) return nullptr;
  return route->lane.get();
}

bool LaunchBayComponent::GetLaneFlag(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  return route != nullptr && route->lane != nullptr && route->lane->flag;
}

oMatrix44 LaunchBayComponent::SampleLaneReverseLocal(float distance, uint8_t pad) const {
  const PadRoute* route = Route(pad);
  if (route == nullptr || route->lane == nullptr) return oMatrix44::Identity();
  return ToLocal(launch_bay::SamplePathReverse(distance, route->lane->waypoints));
}

float LaunchBayComponent::GetLaneStartSpan(uint8_t pad) const {
  const ApproachLane* lane = LaneWithStart(pad);
  if (lane == nullptr) return 0.0f;
  return Length3f(lane->waypoints.front().World().translation - lane->start.World().translation);
}

// The distance runs from the start toward the first waypoint and is not clamped. With the start at
// the origin and the waypoint at (0, 0, 400), 100 gives (0, 0, 100) and the full span of 400 gives
// the waypoint. The orientation is the start's.
oMatrix44 LaunchBayComponent::PointFromLaneStart(float distance, uint8_t pad) const {
  const ApproachLane* lane = LaneWithStart(pad);
  if (lane == nullptr) return oMatrix44::Identity();
  oMatrix44 point = lane->start.World();
  const oVector4 from = point.translation;
  const oVector4 way = Normalise3(lane->waypoints.front().World().translation - from);
  const oVector4 at = from + way * distance;
  // Rebuilt with a fourth component of 1, since the sum above does not guarantee it and a matrix
  // needs it there to place points.
  point.translation = oVector4(at.Lane(0), at.Lane(1), at.Lane(2), 1.0f);
  return point;
}

// Measured from the first waypoint back toward the start, so for a start at the origin and a
// waypoint at (0, 0, 400), a distance of 100 gives (0, 0, 300).
oMatrix44 LaunchBayComponent::PointTowardLaneStart(float distance, uint8_t pad) const {
  const ApproachLane* lane = LaneWithStart(pad);
  if (lane == nullptr) return oMatrix44::Identity();
  oMatrix44 point = lane->start.World();
  const oVector4 start = point.translation;
  const oVector4 first = lane->waypoints.front().World().translation;
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  // Negating two rows is a half turn about the remaining one, so the frame faces the other way.
  // Negating a single row would mirror it.
  point.rows[0] = zero - point.rows[0];
  point.rows[2] = zero - point.rows[2];
  const oVector4 at = first + Normalise3(start - first) * distance;
  point.translation = oVector4(at.Lane(0), at.Lane(1), at.Lane(2), 1.0f);
  return point;
}

uint8_t LaunchBayComponent::GetLaneDoorState(uint8_t pad) const {
  const PadRoute* route = Route(pad);
  if (route == nullptr || route->lane == nullptr) return 0;
  const IDoorController* doors = LookupInterface<IDoorController>();
  // A missing door controller and an unknown door both end as kNoDoor and return 4, so doors is
  // not null where its state is read. A pad without a lane returns 0 instead.
  const int32_t index = doors != nullptr ? doors->FindDoor(route->lane->values[2]) : IDoorController::kNoDoor;
  return index == IDoorController::kNoDoor ? 4 : doors->GetDoorState(index);
}

void LaunchBayComponent::ForwardDoorCommand(int32_t a, int32_t b) {
  if (IDoorController* doors = LookupInterface<IDoorController>()) doors->Command(a, b, 0);
}

oMatrix44 LaunchBayComponent::GetEntranceFrameWorld() const { return WorldEntrance().frame; }

bool LaunchBayComponent::OnReferenceFrameShift(const oMatrix44& shift) {
  const auto move = [&shift](std::vector<launch_bay::PathWaypoint>& path) {
    for (launch_bay::PathWaypoint& waypoint : path) {
      // Without a node the matrix holds world coordinates and has to move with the origin: a shift
      // of (-1000, 0, 0) takes a waypoint at (1200, 0, 0) to (200, 0, 0). With a node it is an
      // offset from that node, and shifting it would move the point wrongly.
      if (waypoint.node == nullptr) waypoint.local = RowProduct(waypoint.local, shift);
    }
  };
  for (const std::shared_ptr<ApproachLane>& lane : lanes_) move(lane->waypoints);
  for (const std::shared_ptr<PadRoute>& route : routes_) move(route->waypoints);
  return false;
}

// Uses the lane of pad 0 for the whole bay and measures to the beginning of its path, which is the
// waypoint after the one kept as start. Without a usable lane the distance is to the station's
// origin.
float LaunchBayComponent::DistanceFromLaneStart(const oMatrix44& transform) const {
  const PadRoute* route = Route(0);
  if (route == nullptr || route->unusable || route->lane == nullptr) {
    return Length3f(transform.translation - StationFrame().translation);
  }
  return Length3f(transform.translation - SampleLane(0.0f, 0).translation);
}

ILaunchPad* LaunchBayComponent::FindPadBelow(const GameObjectHandle& ship, const oMatrix44& transform) const {
  const oVector4 top = transform.translation;
  // The search line runs 2000 along the ship's own downward axis, so for a tilted ship it is
  // tilted too. The pad nearest to that line wins, with no limit on how far off it may be.
  const oVector4 down = transform.rows[1] * -2000.0f;
  const float lengthSquared = Dot3f(down, down);
  ILaunchPad* best = nullptr;
  float bestDistance = INFINITY;
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    ILaunchPad* pad = GetPad(routes_[i]->pad);
    // A pad taken by another ship is passed over, but the one this ship holds stays in the search.
    if (pad == nullptr || (pad->IsTaken() && pad->GetOwner() != ship)) continue;
    const oVector4 p = pad->GetLandingPointWorld().translation;
    // The place on the line nearest the pad, as a fraction of its length. A pad 500 straight below
    // gives 500 * 2000 / 2000^2 = 0.25, which is the pad's own place, so its distance is 0. The
    // clamp below keeps the place between the two ends.
    float t = lengthSquared > 0.0f ? Dot3f(p - top, down) / lengthSquared : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float d = Length3f(p - (top + down * t));
    if (d < bestDistance) {
      bestDistance = d;
      best = pad;
    }
  }
  return best;
}

oVector4 LaunchBayComponent::GetAngularVelocity() const {
  bool rotating = false;
  const float omega = Omega(&rotating);
  const launch_bay::Entrance world = WorldEntrance();
  // Written as a negated test so that a NaN speed gives zero as well as a speed that is not
  // positive. The axis is the third row of the entrance frame, so without an entrance there is
  // none to turn about.
  if (!rotating || !(omega > 0.0f) || !world.IsValid()) return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  return world.frame.rows[2] * omega;
}

uint8_t LaunchBayComponent::FindPadByName(const char* name) const {
  if (name == nullptr) return launch_pad::kNoPadIndex;
  // Names may repeat when two entries have the same number override; the lowest index is then
  // returned.
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    if (std::strcmp(routes_[i]->name.Text(), name) == 0) return static_cast<uint8_t>(i);
  }
  return launch_pad::kNoPadIndex;
}

void LaunchBayComponent::AssignPad(uint8_t pad, const GameObjectHandle& ship) {
  if (ILaunchPad* launchPad = GetPad(pad)) launchPad->SetOwner(ship);
}

// Goes in index order, not by size or distance, and needs both a usable route and a pad that
// reports itself available.
uint8_t LaunchBayComponent::FirstAvailablePad() const {
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i]->unusable) continue;
    const ILaunchPad* pad = GetPad(routes_[i]->pad);
    if (pad != nullptr && pad->IsAvailable()) return static_cast<uint8_t>(i);
  }
  return launch_pad::kNoPadIndex;
}

uint8_t LaunchBayComponent::NearestFreePad(const oMatrix44& transform) const {
  // The result stays kNoPadIndex when no pad qualifies. The search leaves out missing and taken
  // pads but does not look at the route's unusable mark, unlike FirstAvailablePad.
  uint8_t best = launch_pad::kNoPadIndex;
  float bestDistance = INFINITY;
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    const ILaunchPad* pad = GetPad(routes_[i]->pad);
    if (pad == nullptr || pad->IsTaken()) continue;
    const float d = Length3f(pad->GetLandingPointWorld().translation - transform.translation);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

uint8_t LaunchBayComponent::NearestPad(const oMatrix44& transform) const {
  uint8_t best = launch_pad::kNoPadIndex;
  float bestDistance = INFINITY;
  // Taken pads take part here, which is the difference from NearestFreePad.
  for (uint32_t i = 0; i < routes_.size(); ++i) {
    const ILaunchPad* pad = GetPad(routes_[i]->pad);
    if (pad == nullptr) continue;
    const float d = Length3f(pad->GetLandingPointWorld().translation - transform.translation);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

oVector4 LaunchBayComponent::RotationVelocityAt(const oVector4& point) const {
  bool rotating = false;
  const float omega = Omega(&rotating);
  if (!rotating) return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  // The velocity depends on the point, because it comes from the turn about the entrance axis;
  // GetAngularVelocity gives the turn itself.
  return WorldEntrance().RotationVelocityAt(point, omega);
}

float LaunchBayComponent::GetAngularSpeed() const {
  bool rotating = false;
  return Omega(&rotating);
}

bool LaunchBayComponent::IsInsideEntranceVolume(const oVector4& point) const {
  // The radius is the one BuildRoutes grew to the outermost pad node plus the margin, taken here
  // at scale 1.
  return WorldEntrance().Contains(point, dockingRadius_, 1.0f);
}

bool LaunchBayComponent::IsInsideEntranceVolumeScaled(const oVector4& point, float scale) const {
  return WorldEntrance().Contains(point, dockingRadius_, scale);
}

// Without an entrance the whole of space counts as the inner region. With one, a missing node name
// or node gives false. The node is looked up at each call, so the cylinder follows the rig.
bool LaunchBayComponent::IsInInnerRegion(const oVector4& point) const {
  if (!entrance_.IsValid()) return true;
  if (innerNode_.IsEmpty()) return false;
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const KinematicOutput* node = rig != nullptr ? rig->FindOutput(innerNode_.Text()) : nullptr;
  return node != nullptr && launch_bay::IsInCylinder(BayNodeWorld(*node), innerLength_, innerRadius_, point);
}

// Besides the finished readiness steps, as many pads must be registered as there are routes. With
// 8 routes and 7 pads registered so far, the bay is not fully ready.
bool LaunchBayComponent::IsFullyReady() const {
  const ILaunchPadRegistry* registry = LookupInterface<ILaunchPadRegistry>();
  return readiness_ == 3 && registry != nullptr && registry->GetPadCount() == routes_.size();
}

// Gathers the facts about each pad and leaves the choice to FindCandidatePads. The walk follows
// padsBySize_, so the pads are handed over in size order and not by index.
std::vector<uint8_t> LaunchBayComponent::FindCandidatePadsForFootprint(const launch_pad::PadSize& footprint,
                                                                       const GameObjectHandle& owner) {
  std::vector<PadCandidate> pads;
  pads.reserve(padsBySize_.size());
  const oVector4 size(footprint.width, footprint.length, 0.0f);
  for (uint8_t index : padsBySize_) {
    PadCandidate candidate;
    candidate.index = index;
    const ILaunchPad* pad = GetPad(index);
    // The index is checked before the route is read. A pad without an object still gets an entry,
    // with registered set to false.
    candidate.routeUsable = index < routes_.size() && !routes_[index]->unusable;
    candidate.registered = pad != nullptr;
    if (pad != nullptr) {
      pad->GetPadSize(&candidate.width, &candidate.length);
      candidate.available = pad->IsAvailable();
      candidate.fits = pad->Fits(size);
      candidate.ownedByShip = owner.IsSet() && pad->GetOwner() == owner;
    }
    pads.push_back(candidate);
  }
  std::vector<uint8_t> candidates = FindCandidatePads(pads);
  // Added after the choice, since a pad this ship already holds may not count as available to it.
  if (owner.IsSet()) AddOwnedPads(pads, &candidates);
  return candidates;
}

std::vector<uint8_t> LaunchBayComponent::FindCandidatePadsForShip(const ItemHandle& shipItem) {
  launch_pad::PadSize footprint;
  float width = 0.0f, length = 0.0f;
  // When the footprint cannot be read, the search goes on with the default pad size instead of
  // giving up.
  if (ShipItemRecord::ReadLandingFootprint(shipItem, &width, &length)) {
    footprint.width = width;
    footprint.length = length;
  }
  return FindCandidatePadsForFootprint(footprint);
}

bool LaunchBayComponent::ShipFootprint(const GameObjectHandle& ship, launch_pad::PadSize* footprint) const {
  const ISpaceShip* spaceShip = ship.GetInterfacePlain<ISpaceShip>();
  return spaceShip != nullptr && spaceShip->GetLandingFootprint(&footprint->width, &footprint->length);
}

std::vector<uint8_t> LaunchBayComponent::CandidatePads(const GameObjectHandle& ship,
                                                       const launch_pad::PadSize& footprint) {
  return FindCandidatePadsForFootprint(footprint, ship);
}

std::shared_ptr<IPadReservation> LaunchBayComponent::ReservePad(const char* key, const std::vector<int32_t>& pads) {
  IPadReservationService* service = LocalPadReservationService(LookupInterface<IPlayerService>());
  if (service == nullptr) return nullptr;
  // The reservation is kept on this machine unless the flow makes objects
  // for the network.
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  // Without a flow the reservation stays local as well; sharing it needs both a flow and its flag
  // set.
  const bool localOnly = !(flow != nullptr && flow->GetStoredFlag());
  return service->Reserve(GetOwnerHandle().GetId(), key, pads.data(), static_cast<uint32_t>(pads.size()), 1, 1, 1,
                          localOnly);
}

void LaunchBayComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // The routes are there from construction: a pad made on another machine
  // may register before this station object is initialised, and takes its
  // index from them.
  if (!clearing) ReadData();
  RegisterInterface<ILaunchBay>(registry, this, clearing);
  RegisterInterface<IStationDocking>(registry, this, clearing);
  RegisterInterface<IDockingBay>(registry, this, clearing);
}

// Usually finds the data already read at registration. The bay joins the station's list here,
// before its routes are built, and leaves it in OnDeactivated.
void LaunchBayComponent::OnAttached() {
  ReadData();
  authority_ = GetOwnerHandle().HasLocalAuthority();
  if (ILaunchBayList* list = LookupInterface<ILaunchBayList>()) list->Add(GetOwnerHandle());
}

void LaunchBayComponent::OnActivated() {
  // Built before the subscriptions, so that neither the frame update nor a frame shift meets a bay
  // whose routes are not there yet.
  BuildRoutes();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
  // The hub is looked up in the object's hierarchy until it is found, and the result is kept for
  // later activations. Without a hub there is no subscription, and the paths do not hear of
  // shifts.
  if (GameObject* owner = GetOwner(); owner != nullptr && !shiftSlot_.hub.IsResolved()) {
    owner->ResolveInHierarchy(shiftSlot_.hub);
  }
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Subscribe(shiftSlot_.slot, *hub, kShiftPass);
}

void LaunchBayComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
  // Requests still queued are dropped, so the next activation begins with an empty queue.
  requests_.Clear();
  if (ILaunchBayList* list = LookupInterface<ILaunchBayList>()) list->Remove(GetOwnerHandle());
}

void LaunchBayComponent::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

void LaunchBayComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // The queues and the counter are shared with the other machines. The purge timer, the watches on
  // head tickets and the busy count are not, so a machine that gains authority goes by its own.
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.dockingQueue));
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.priorityList));
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.launchQueue));
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.dockingPassage));
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.launchPassage));
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.purgeList));
  dispatcher.AddVariable(MakeReplicatedVariable(&traffic_.ticketCounter));
  // The handlers repeat the local branch of the public methods further down, so a change to one
  // has to be made in both. The object is marked dirty only when the traffic state reports a
  // change.
  requestTicket_ = dispatcher.AddRemoteHandler<GameObjectHandle, bool, bool>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const bool&, const bool&)>(
          [this](const GameObjectHandle& ship, const bool& docking, const bool& priority) {
            if (traffic_.RequestTicket(ClientOf(ship), docking, priority)) MarkDirty();
          }));
  requestClearance_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint32_t, bool, bool>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint32_t&, const bool&, const bool&)>(
          [this](const GameObjectHandle& ship, const uint32_t& ticket, const bool& docking, const bool& priority) {
            // Clearance for a ship that is not going live is dropped whole. A ticket request or
            // release from such a ship still goes through, with a null client that hears nothing.
            if (!ship.IsGoingLiveOrLater()) return;
            if (traffic_.RequestClearance(ClientOf(ship), ticket, docking, priority, IsEntranceBusy())) MarkDirty();
          }));
  enterEntrance_ = dispatcher.AddRemoteHandler<uint32_t, bool>(
      1, kRouteAuthority,
      std::function<void(const uint32_t&, const bool&)>([this](const uint32_t& ticket, const bool& docking) {
        if (traffic_.EnterEntrance(ticket, docking)) MarkDirty();
      }));
  releaseTicket_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint32_t, bool>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint32_t&, const bool&)>(
          [this](const GameObjectHandle& ship, const uint32_t& ticket, const bool& docking) {
            if (traffic_.ReleaseTicket(ClientOf(ship), ticket, docking)) MarkDirty();
          }));
  // The second argument is ignored here, and the public method sends 0 for it. The purge handlers
  // still need it in their signature to match the call.
  schedulePurge_ = dispatcher.AddRemoteHandler<uint32_t, uint32_t>(
      1, kRouteAuthority,
      std::function<void(const uint32_t&, const uint32_t&)>([this](const uint32_t& ticket, const uint32_t&) {
        if (traffic_.SchedulePurge(ticket)) MarkDirty();
      }));
  cancelPurge_ = dispatcher.AddRemoteHandler<uint32_t, uint32_t>(
      1, kRouteAuthority,
      std::function<void(const uint32_t&, const uint32_t&)>([this](const uint32_t& ticket, const uint32_t&) {
        if (traffic_.CancelPurge(ticket)) MarkDirty();
      }));
}

// Keeps no dirty flag of its own and marks the whole list at each call. A variable added in
// RegisterVariables needs its line here too.
void LaunchBayComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&traffic_.dockingQueue);
  dispatcher->MarkChanged(&traffic_.priorityList);
  dispatcher->MarkChanged(&traffic_.launchQueue);
  dispatcher->MarkChanged(&traffic_.dockingPassage);
  dispatcher->MarkChanged(&traffic_.launchPassage);
  dispatcher->MarkChanged(&traffic_.purgeList);
  dispatcher->MarkChanged(&traffic_.ticketCounter);
}

void LaunchBayComponent::OnAuthorityGained() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  // How far the former authority's timer had run is not known here, so tickets on the purge list
  // get the full 10 s again.
  traffic_.RestartPurgeTimer();
}

void LaunchBayComponent::OnAuthorityChecked() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  // Restarted only with tickets waiting; an empty purge list leaves the timer as it is.
  if (!traffic_.purgeList.IsEmpty()) traffic_.RestartPurgeTimer();
}

ILaunchBayClient* LaunchBayComponent::ClientOf(const GameObjectHandle& ship) {
  return ship.IsGoingLiveOrLater() ? ship.GetInterface<ILaunchBayClient>() : nullptr;
}

void LaunchBayComponent::RequestTicket(const GameObjectHandle& ship, bool docking, bool priority) {
  // When the remote call returns false, nothing changes on this machine and the handler does the
  // work where the call arrives. Before registration there is no remote method, and the change is
  // made here.
  if (requestTicket_ == nullptr || requestTicket_->Call(ship, docking, priority)) {
    if (traffic_.RequestTicket(ClientOf(ship), docking, priority)) MarkDirty();
  }
}

void LaunchBayComponent::RequestClearance(const GameObjectHandle& ship, uint32_t ticket, bool docking, bool priority) {
  if (requestClearance_ == nullptr || requestClearance_->Call(ship, ticket, docking, priority)) {
    if (!ship.IsGoingLiveOrLater()) return;
    if (traffic_.RequestClearance(ClientOf(ship), ticket, docking, priority, IsEntranceBusy())) MarkDirty();
  }
}

void LaunchBayComponent::ReleaseTicket(const GameObjectHandle& ship, uint32_t ticket, bool docking) {
  if (releaseTicket_ == nullptr || releaseTicket_->Call(ship, ticket, docking)) {
    if (traffic_.ReleaseTicket(ClientOf(ship), ticket, docking)) MarkDirty();
  }
}

void LaunchBayComponent::EnterEntrance(uint32_t ticket, bool docking) {
  if (enterEntrance_ == nullptr || enterEntrance_->Call(ticket, docking)) {
    if (traffic_.EnterEntrance(ticket, docking)) MarkDirty();
  }
}

void LaunchBayComponent::SchedulePurge(uint32_t ticket) {
  if (schedulePurge_ == nullptr || schedulePurge_->Call(ticket, 0u)) {
    if (traffic_.SchedulePurge(ticket)) MarkDirty();
  }
}

void LaunchBayComponent::CancelPurge(uint32_t ticket) {
  if (cancelPurge_ == nullptr || cancelPurge_->Call(ticket, 0u)) {
    if (traffic_.CancelPurge(ticket)) MarkDirty();
  }
}

bool LaunchBayComponent::IsEntranceBusy() {
  // The count is handed over as a function, so the walk over the ships runs only when the cached
  // count was let go, not at each clearance request.
  return traffic_.IsBusy([this] { return CountShipsNearLaneStart(); });
}

int32_t LaunchBayComponent::CountShipsNearLaneStart() const {
  // The lane of pad 0 stands for the whole entrance. Without a start and a waypoint there is no
  // stretch to measure against, and the entrance is not busy.
  if (routes_.empty() || LaneWithStart(0) == nullptr) return 0;
  const float span = GetLaneStartSpan(0);
  const oVector4 p0 = PointFromLaneStart(0.0f, 0).translation;
  // At the full span the point is the lane's first waypoint, so p0 and p1 are the two ends of the
  // opening stretch.
  const oVector4 p1 = PointFromLaneStart(span, 0).translation;
  // A ship counts when it is near the lane start, not owned and not exempt
  // from traffic. Most listed ships are far from the lane: the place is
  // read first, and the owner and the traffic group only of those near it.
  const auto counts = [&](const GameObjectHandle& ship, const ILocation* location, const IShipControl* control) {
    if (location == nullptr) return false;
    oMatrix44 transform;
    location->GetTransform(&transform);
    if (!EntranceTraffic::CountsAsBusy(transform.translation, p0, p1, span)) return false;
    // A ship without a control block does not count, but one without a group member does:
    // exemption has to be stated by the ship.
    if (control == nullptr || control->IsOwned()) return false;
    const IAIGroupMember* member = ship.GetInterface<IAIGroupMember>();
    return member == nullptr || !member->IsExemptFromTraffic();
  };
  int32_t count = 0;
  // The location's own ship list: its entries carry each ship's place and
  // control block.
  if (const ISpaceLocationRegistry* registry = LookupInterface<ISpaceLocationRegistry>()) {
    for (SpaceObjectEntry* const* it = registry->ShipsBegin(); it != registry->ShipsEnd(); ++it) {
      const SpaceObjectEntry* entry = *it;
      if (counts(entry->handle, entry->location, entry->shipControl)) ++count;
    }
    // Returns even when the count is 0. The list below is a substitute for a missing registry, not
    // an addition, so no ship is counted from both.
    return count;
  }
  const ISpaceLocationAdmin* admin = LookupInterface<ISpaceLocationAdmin>();
  if (admin == nullptr) return 0;
  std::vector<GameObjectHandle> ships;
  admin->GetShips(ships);
  for (const GameObjectHandle& ship : ships) {
    if (counts(ship, ship.GetInterfacePlain<ILocation>(), ship.GetInterface<IShipControl>())) ++count;
  }
  return count;
}

bool LaunchBayComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  (void)reporter;
  // Reports the state without moving it on; the steps toward 3 are taken in phase 2.
  return readiness_ == 3;
}

bool LaunchBayComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Goes from 0 over 2 to 3, in a single call if nothing has to be waited for. A wait leaves the
  // state where it is, so the next call resumes at that step and does not test the rig again once
  // it was ready. A missing rig holds the bay up, while a missing module provider does not.
  if (readiness_ == 0) {
    const IKinematicRig* rig = LookupInterface<IKinematicRig>();
    if (rig == nullptr || !rig->IsReady()) {
      return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
    }
    readiness_ = 2;
  }
  if (readiness_ == 2) {
    // A station without modules of its own has none to wait for.
    const IModuleProvider* modules = LookupInterface<IModuleProvider>();
    if (modules != nullptr && !modules->IsReady()) {
      return AppendInterfaceWait<IModuleProvider>(reporter, *this, ServiceRef(InterfaceIdFor<IModuleProvider>()));
    }
    readiness_ = 3;
  }
  return true;
}

bool LaunchBayComponent::Update(float dt) {
  if (!std::isfinite(dt)) dt = 0.0f;
  // Requests are processed on each machine that runs this update, but the traffic is stepped under
  // authority alone: its timers change the replicated queues, and other machines receive those
  // changes.
  requests_.Process(*this);
  if (authority_) traffic_.Step(dt);
  return GetOwnerHandle().GetState() == NetObjectRecord::kDying;
}
