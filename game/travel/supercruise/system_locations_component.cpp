/*
 * Keeps the list of places a ship's pilot can see and select, and refreshes on each running update
 * which are visible, which one is pointed at and where each lies. ReadinessPhase2 fills store_
 * over several calls, first from the ship's star system, then from a search of nearby systems.
 * OnActivated subscribes Update, which clears the view flags, walks the system's rows, settles
 * each record and hands the results back to store_. The store in turn asks the component for
 * positions through the callbacks set in the constructor.
 */
#include "game/travel/supercruise/system_locations_component.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/node_transforms.h"
#include "game/interfaces/ship_docking.h"
#include "game/travel/shipcomponents/location_view_selection.h"
#include "game/travel/supercruise/system_space.h"

const UpdatePass<SystemLocationsComponent, &SystemLocationsComponent::slot_, float, &SystemLocationsComponent::Update>
    SystemLocationsComponent::kPass;

namespace {

namespace fm = frame_maths;

namespace view_space {
oVector3d Sub(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace view_space

// The ship's place and axes in the system's space: records are seen from it.
struct ShipView {
  const StarSystem* system = nullptr;
  oVector3d position{0.0, 0.0, 0.0};
  oVector3d axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

  // The record's position in the ship's axes, relative to the ship; false
  // when its body is not in the ship's system.
  bool InShipSpace(const LocationRecord& record, oVector3d* out) const {
    // Goes through the system's space first, so a record anchored to a moving or turned body and
    // the ship are compared in one set of axes.
    oVector3d at;
    if (system == nullptr || !supercruise::RecordInSystemSpace(*system, record, &at)) return false;
    *out = FromSystem(at);
    return true;
  }
  // A point of the system's space in the ship's axes, relative to the ship.
  oVector3d FromSystem(const oVector3d& at) const { return Along(view_space::Sub(at, position)); }
  // A direction of the system's space in the ship's axes.
  oVector3d Along(const oVector3d& d) const {
    // Projects onto each ship axis. Lengths are kept only while the axes are unit and at right
    // angles, which the identity defaults are.
    return oVector3d{view_space::Dot(d, axes[0]), view_space::Dot(d, axes[1]), view_space::Dot(d, axes[2])};
  }
};

// Cosine of the angle between d and the axis when the axis has unit length: 1 straight ahead, 0
// abeam, -1 behind. A point at the ship itself has no direction and gets -1, so it ranks with
// those straight behind.
float ViewAlignment(const oVector3d& d, const oVector3d& axis) {
  const double length = fm::Length(d);
  if (!(length > 0.0) || !std::isfinite(length)) return -1.0f;
  return static_cast<float>(view_space::Dot(d, axis) / length);
}

}  // namespace

// Both callbacks capture this, so they may be called only while the component lives at this
// address.
SystemLocationsComponent::SystemLocationsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  SystemLocations::PositionSource source;
  source.place = [this](uint64_t bodyKey, const oMatrix44d& frame, oVector3d* position) {
    return PlaceFromShip(bodyKey, frame, position);
  };
  source.system = [this](uint64_t systemAddress, oVector3d* position) {
    return SystemFromShip(systemAddress, position);
  };
  store_.SetPositionSource(std::move(source));
}

bool SystemLocationsComponent::PlaceFromShip(uint64_t bodyKey, const oMatrix44d& frame, oVector3d* position) {
  IKilnstar* galaxy = LookupInterface<IKilnstar>();
  const supercruise::SystemPlace ship = supercruise::FindSystemPlace(LookupInterface<ILocation>(), galaxy);
  // The service answers a pair it cannot relate with the identity: only a
  // place whose body lies in the ship's own system is asked for.
  if (!ship.placed || (bodyKey & BodyAddress::kSystemMask) != ship.location.System().Value() ||
      !ship.system->FindBody(BodyAddress(bodyKey))) {
    return false;
  }
  // Takes the place from the body's frame into the ship's; only the origin is kept, as the caller
  // wants a point and not a facing.
  const oMatrix44d inShip =
      galaxy->TransformBetween(BodyReference(BodyAddress(bodyKey), frame), ship.location.ToReference());
  *position = fm::Origin(inShip);
  return true;
}

bool SystemLocationsComponent::SystemFromShip(uint64_t systemAddress, oVector3d* position) {
  IKilnstar* galaxy = LookupInterface<IKilnstar>();
  const supercruise::SystemPlace ship = supercruise::FindSystemPlace(LookupInterface<ILocation>(), galaxy);
  if (!ship.placed) return false;
  oVector3d towards{0.0, 0.0, 0.0};
  const double distance = galaxy->DistanceToSystem(ship.location.ToReference(), SystemAddress(systemAddress), &towards);
  // Written as a negation so that NaN fails too, along with a negative distance.
  if (!(distance >= 0.0) || !std::isfinite(distance)) return false;
  // The direction runs along the system's axes; the ship's rows turn it
  // into the ship's.
  double along[3];
  // Each ship axis is turned into the system's space and the direction projected onto it, then
  // scaled by the distance. With the ship's rows along the system's axes, a direction of (0, 0, 1)
  // and a distance of 4 give (0, 0, 4).
  for (int row = 0; row < 3; ++row) {
    const oVector3d axis{ship.location.orientation[row][0], ship.location.orientation[row][1],
                         ship.location.orientation[row][2]};
    oVector3d inSystem;
    // The parts are gathered in along first, so a failure on a later row leaves *position
    // unwritten.
    if (!supercruise::DirectionInSystem(*ship.system.Get(), ship.location, axis, &inSystem)) return false;
    along[row] = view_space::Dot(towards, inSystem) * distance;
  }
  *position = oVector3d{along[0], along[1], along[2]};
  return true;
}

void SystemLocationsComponent::OnAttached() {
  // The size is checked before the copy, so data too short for a float keeps the member's default.
  if (Data() != nullptr && DataBytes() >= sizeof(float)) {
    std::memcpy(&visibilityRange_, Data(), sizeof(float));
    // With a range of 0 the strict distance test in Update never makes a record visible.
    if (!std::isfinite(visibilityRange_)) visibilityRange_ = 0.0f;
  }
}

void SystemLocationsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISystemLocations>(registry, &store_, clearing);
}

// A state machine that is called again until it returns true; returning false names what it waits
// for. kToBuild fills the store and moves to kToMerge, which waits for the search, merges and ends
// in kBuilt. kAwaitingExternal joins at the merge without a rebuild. kBuilt and kNotBuilt return
// at once.
bool SystemLocationsComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (state_ == kBuilt || state_ == kNotBuilt) return true;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (state_ == kToBuild) {
    // A ship without a pilot gets no records; kNotBuilt makes later calls return true without
    // trying again.
    if (control == nullptr || !control->pilot.IsSet()) {
      state_ = kNotBuilt;
      return true;
    }
    const supercruise::SystemPlace ship =
        supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
    if (!ship.system || ship.system.Get()->GetState() != StarSystem::kReady) {
      reporter.AddReasonText("SystemLocations: waiting for the ship's star system");
      return false;
    }
    // Kept in a member because a later call may do the merge, after the local ship place is gone.
    system_ = ship.system;
    store_.BuildFromSystem(*system_.Get(), LookupInterface<IStationTypes>());
    if (const ILocationSelectionControl* selection = LookupInterface<ILocationSelectionControl>()) {
      // The lock is asked for whenever the callback runs, not copied now, so a later change of the
      // lock is seen.
      store_.SetSelectionLock([selection] { return selection->IsSelectionLocked(); });
    }
    if (SystemAccess* access = LookupInterface<SystemAccess>()) {
      store_.SetSystemAccess(access);
      const LocationRecord* root = store_.Root();
      if (root != nullptr) search_.Start(*access, SystemAddress(root->SystemAddress()));
    }
    // Set before the search is waited on: the early return below would otherwise send the next
    // call back through the build.
    state_ = kToMerge;
  }
  // One step a call, so the search is spread over the readiness calls.
  if (search_.Started() && !search_.Step()) {
    reporter.AddReasonText("SystemLocations: searching the systems nearby");
    return false;
  }
  if (state_ == kAwaitingExternal) state_ = kToMerge;
  store_.AddNearbySystems(search_.Take());
  const StarSystem& system = *system_.Get();
  // Distance between two places that may hang on different bodies: both are brought into the
  // system's space and subtracted there.
  store_.MergeExternal([&system](uint64_t a, const oMatrix44d& fa, uint64_t b, const oMatrix44d& fb) {
    BodyFrameLocation la, lb;
    la.bodyAddress = a;
    la.SetFrame(fa);
    lb.bodyAddress = b;
    lb.SetFrame(fb);
    oVector3d pa, pb, forward;
    if (!supercruise::InSystemSpace(system, la, &pa, &forward) ||
        !supercruise::InSystemSpace(system, lb, &pb, &forward)) {
      // A place that cannot be brought into the system's space counts as infinitely far, so it
      // compares as farther than any finite limit.
      return HUGE_VAL;
    }
    return fm::Length(view_space::Sub(pa, pb));
  });
  store_.SetSystemFlags();
  const int32_t pending = store_.PendingId();
  store_.ApplyPendingSelection();
  // The test for pending >= 0 is needed because a negative id stands for none; two negative ids
  // that happen to match must not pass as a selection taken.
  const bool pendingTaken = pending >= 0 && store_.GetSelectedId() == pending;
  const IPlayerCharacter* character = control != nullptr ? control->pilot.GetInterface<IPlayerCharacter>() : nullptr;
  BodyReference destination;
  // The pilot's jump destination is a fallback: it is added and selected only when no pending
  // selection was taken, so it cannot override one.
  if (!pendingTaken && character != nullptr && character->GetJumpDestination(&destination)) {
    store_.SelectLocation(store_.AddLocation(destination.address, destination.frame));
  }
  state_ = kBuilt;
  ObjectLogFormat(kBuildLogLevel, "SystemLocations: %zu records, %zu systems", store_.Count(), store_.SystemCount());
  return true;
}

// Without a pilot nothing is subscribed, so Update does not run. The pilot is kept for
// PassesFilter, which reads the known bodies from it.
void SystemLocationsComponent::OnActivated() {
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr || !control->pilot.IsSet()) return;
  pilot_ = control->pilot;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void SystemLocationsComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool SystemLocationsComponent::PassesFilter(const LocationRecord& record) const {
  const IPilotBodyRecords* known = pilot_.GetInterface<IPilotBodyRecords>();
  // A pilot without body records is treated as knowing every body, so only the record's kind
  // decides.
  return location_view::PassesKindFilter(record.kind, known == nullptr || known->KnowsBody(record.bodyKey));
}

// Works in a fixed order: the select request, clearing of flags, the ship's view, the walk over
// the rows, then one pass over the records. It returns false on every path.
bool SystemLocationsComponent::Update(float dt) {
  (void)dt;
  // While landed nothing is touched, so the flags, bearings and view results of the last running
  // update stay in place.
  if (const IShipDocking* docking = LookupInterface<IShipDocking>(); docking != nullptr && docking->IsLanded()) {
    return false;
  }
  IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->selectRequest) {
    const ILocationSelectionControl* selection = LookupInterface<ILocationSelectionControl>();
    if (selection != nullptr && selection->AcceptsSelectRequest()) {
      // Runs before the new view is worked out, so the request picks the target found by the
      // previous update. With no current target it clears the selection instead.
      if (store_.GetCurrentId() < 0) {
        store_.ClearSelection();
      } else {
        store_.SelectLocation(static_cast<uint32_t>(store_.GetCurrentId()));
      }
    }
  }
  // Flags are only ever set further down, so they must start from false or a record would stay
  // visible or pinned from the last update.
  store_.ForEachWithViewFlags([](const LocationRecord&, bool& visible, bool& pinned) { visible = pinned = false; });

  ShipView view;
  const supercruise::SystemPlace ship =
      supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
  const LocationRecord* root = store_.Root();
  if (!ship.placed || root == nullptr) {
    // Without a placed ship or a root record the old target and bearings mean nothing, so both are
    // emptied.
    store_.SetViewResults(-1, {});
    store_.SetBearings({});
    return false;
  }
  view.system = ship.system.Get();
  view.position = ship.position;
  for (int row = 0; row < 3; ++row) {
    const oVector3d axis{ship.location.orientation[row][0], ship.location.orientation[row][1],
                         ship.location.orientation[row][2]};
    supercruise::DirectionInSystem(*view.system, ship.location, axis, &view.axes[row]);
  }
  // The ship's forward axis, unless a "Location" node exists, whose third row then takes its place
  // for all alignments below.
  oVector3d viewAxis{0.0, 0.0, 1.0};
  oMatrix44 node;
  if (const INodeTransforms* nodes = LookupInterface<INodeTransforms>();
      nodes != nullptr && nodes->FindNode("Location", &node)) {
    const oVector4 row = node.Row(2);
    viewAxis = oVector3d{row.x(), row.y(), row.z()};
  }

  // The selected location's point, when it lies in the ship's system.
  const LocationRecord* selected = store_.GetSelectedLocation();
  oVector3d selectedPoint{0.0, 0.0, 0.0};
  // Stays at -1 when nothing is selected or the selection lies outside the ship's system, which
  // turns off the pinning below.
  double selectedDistance = -1.0;
  if (selected != nullptr && store_.IsInCurrentSystem(selected->id) && view.InShipSpace(*selected, &selectedPoint)) {
    selectedDistance = fm::Length(selectedPoint);
  }

  // A ring's frame lies at its planet's centre: its own radius is its
  // separation (the rows keep it).
  const uint64_t systemAddress = ship.location.System().Value();
  location_view::ViewResult& walk = walk_;
  // The rows are walked only while the store was built for the system the ship is in. Otherwise
  // the kept result is reset, so that nothing from an earlier walk is shown.
  if (root->SystemAddress() == systemAddress) {
    viewRows_.Refresh(*view.system, store_);
    supercruise::WalkViewRows(
        viewRows_, *view.system, [&view](const oVector3d& at) { return view.FromSystem(at); },
        [](const LocationRecord&) {
          return oVector3d{0.0, 0.0, 0.0};
        },
        [this](const LocationRecord& record) { return !record.pinned && PassesFilter(record); }, viewAxis, &walk,
        nullptr);
  } else {
    walk = location_view::ViewResult{};
  }
  // Must come before the pass over the records, which reads this flag to choose the candidates.
  for (const LocationRecord* record : walk.visible) {
    store_.SetVisible(record->id);
  }
  // The walk's best is the mark to beat for the kind 7 records judged in the pass below.
  int32_t current = walk.currentId;
  float best = walk.bestAlignment;

  // Records merged into the selected marker, locations handed in, and the
  // in-view candidates, each record placed once: a record's own flags are
  // settled by the end of its turn (the walk's visibility, then its pin
  // and range here).
  std::vector<location_view::ViewCandidate> candidates;
  // The ship's axes in the scene, for the bearings the cockpit marks with.
  oMatrix44 scene = oMatrix44::Identity();
  // Without a location interface the scene stays the identity and bearings come out in the ship's
  // own axes.
  if (const ILocation* own = LookupInterface<ILocation>()) own->GetTransform(&scene);
  std::map<uint32_t, SystemLocations::Bearing> bearings;
  // A unit direction in the ship's axes along the scene's.
  const auto inScene = [&scene](const oVector3d& along) {
    // Sums the scene's rows weighted by the parts of the direction: (0, 0, 1) gives row 2. The
    // translation row is left out, as a direction has no place.
    oVector3d direction{0.0, 0.0, 0.0};
    const double a[3] = {along.x, along.y, along.z};
    for (int axis = 0; axis < 3; ++axis) {
      direction.x += a[axis] * scene.rows[axis].x();
      direction.y += a[axis] * scene.rows[axis].y();
      direction.z += a[axis] * scene.rows[axis].z();
    }
    return direction;
  };
  // Another system's record lies where the galaxy puts its star.
  IKilnstar* galaxy = LookupInterface<IKilnstar>();
  const BodyReference from = ship.location.ToReference();
  store_.ForEachWithViewFlags([&](const LocationRecord& record, bool& visible, bool& pinned) {
    // A record of another system gets at most a bearing; it returns before it could be pinned,
    // made visible or become the target.
    if (record.SystemAddress() != systemAddress) {
      oVector3d towards{0.0, 0.0, 0.0};
      const double distance =
          galaxy != nullptr ? galaxy->DistanceToSystem(from, SystemAddress(record.SystemAddress()), &towards) : 0.0;
      // A missing galaxy service leaves the distance at 0 and so fails here too.
      if (distance > 0.0 && std::isfinite(distance) && store_.IsKnownLocation(record.id)) {
        const oVector3d along = view.Along(towards);
        bearings[record.id] = SystemLocations::Bearing{inScene(along), distance};
      }
      return;
    }
    oVector3d c;
    if (!view.InShipSpace(record, &c)) return;
    const double length = fm::Length(c);
    if (length > 0.0 && std::isfinite(length)) {
      bearings[record.id] =
          SystemLocations::Bearing{inScene(oVector3d{c.x / length, c.y / length, c.z / length}), length};
    }
    // The limit grows with the distance to the selection, so it acts roughly as an angle seen from
    // the ship: twice as far away, the pinning radius doubles. The selected record itself is left
    // out, since its separation is 0.
    if (selectedDistance >= 0.0 && &record != selected &&
        fm::Length(view_space::Sub(c, selectedPoint)) < location_view::kChildSeparation * selectedDistance) {
      pinned = true;
    }
    // Read after the pin is settled, so a record merged into the selected marker is neither a
    // target nor a candidate.
    const bool passes = !pinned && PassesFilter(record);
    if (record.kind == 7) {
      if (passes) {
        const float alignment = ViewAlignment(c, viewAxis);
        // Strictly greater, so on equal alignment the walk's choice or the earlier record stays.
        if (alignment > best) {
          best = alignment;
          current = static_cast<int32_t>(record.id);
        }
      }
      // Range alone makes the record visible, even when the filter rejects it; the candidate list
      // below still needs both.
      if (fm::Length(c) < visibilityRange_) visible = true;
    }
    if (visible && passes) {
      candidates.push_back(location_view::ViewCandidate{record.id, ViewAlignment(c, viewAxis)});
    }
  });
  // The ship's forward direction goes along in the same scene axes, so bearings can be compared
  // with it directly.
  store_.SetBearings(std::move(bearings), inScene(oVector3d{0.0, 0.0, 1.0}));
  store_.SetViewResults(current,
                        location_view::BuildInViewList(std::move(candidates), store_.GetSelectedId(), current));
  return false;
}
