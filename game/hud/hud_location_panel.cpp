/*
 * Feeds the navigation list, the location markers and the place texts from the ship's known
 * locations. Bind takes marker ids and attaches the page; after that Update decides what is shown
 * and sends it, while Tick moves the markers to their current positions. The two share entries_:
 * Update assigns locations to entries, and Tick writes back the directions that the next Update
 * compares. The records behind the last sent list stay in sentList_, which the page reaches
 * through records_. Unbind gives the marker ids back and detaches the page.
 */
#include "game/hud/hud_location_panel.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_data_builders.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/value_keys.h"
#include "game/hud/hud_cruise_info.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/route_plan.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"

namespace hud_location {

BodyFrameLocation PlaceOf(const LocationRecord& record) {
  BodyFrameLocation place;
  place.bodyAddress = record.bodyKey;
  place.SetFrame(record.frame);
  return place;
}

// The unit vector; (0, 0, 1) for one that cannot be normalised.
oVector3d Normalised(const oVector3d& v) {
  // The negated test also catches a length that is not a number, which a plain comparison with 0
  // would let through.
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0) || !std::isfinite(length)) return oVector3d{0.0, 0.0, 1.0};
  return oVector3d{v.x / length, v.y / length, v.z / length};
}

bool IsZero(const oVector3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

}  // namespace hud_location

// Fills only what the ship's own interfaces provide. The system, scans, texts and permitted
// sources are not set here and stay at their defaults until the caller sets them.
HudLocationSources HudLocationSources::FromShip(const GameObjectHandle& ship) {
  HudLocationSources sources;
  sources.destinations = ship.GetInterface<ISystemLocations>();
  sources.drive = ship.GetInterface<IFrameShiftDrive>();
  sources.markers = ship.GetInterface<IIndicatorPanel>();
  sources.location = ship.GetInterface<ILocation>();
  sources.supercruise = ship.GetInterface<ISupercruise>();
  sources.driveProperties = ship.GetInterface<IDriveProperties>();
  sources.mass = ship.GetInterface<IShipMass>();
  sources.route = ship.GetInterface<IRoutePlan>();
  sources.targeting = ship.GetInterface<ITargeting>();
  sources.control = ship.GetInterface<IShipControl>();
  sources.exploration = ship.GetInterface<IExplorationData>();
  return sources;
}

// The page holds the address of records_, and records_ that of sentList_, so the panel must stay
// where it was built. page_ is also built from sources_, which must therefore be declared before
// it.
HudLocationPanel::HudLocationPanel(HudLocationSources sources)
    : sources_(std::move(sources)),
      page_(&records_, nullptr, sources_.destinations, nullptr, sources_.supercruise, sources_.exploration) {
  records_.list = &sentList_;
}

void HudLocationPanel::Bind(ExternalDataPanelProxy* external, InfoPanelProxy* info, GaugePanelProxy* gauge) {
  // Both tests compare with the movie bound before, so binding the same one again neither detaches
  // nor attaches the page. external_ may change only after them.
  if (external_ != nullptr && external_ != external) external_->Target()->DetachListener(&page_);
  if (external != nullptr && external_ != external) external->Target()->AttachListener(&page_);
  external_ = external;
  info_ = info;
  gauge_ = gauge;
  page_.SetMovie(external);

  // Back on tab 0, the destination data waits until the navigation tab is reported.
  records_.tab = 0;
  records_.tabChanged = false;
  records_.popupKind = 0;
  records_.chosenRecord = 0;

  if (sources_.markers != nullptr) {
    int32_t ids[kEntries];
    sources_.markers->AddIndicators(kDestinationMarkerKind, ids, kEntries);
    // Each entry keeps its marker id for the whole binding; what changes is the location the entry
    // stands for.
    for (uint32_t i = 0; i < kEntries; ++i) entries_[i].markerId = ids[i];
    sources_.markers->AddIndicators(kLocalDestinationMarkerKind, &destinationMarkerId_, 1);
  }
  frameShift_.Bind();
  // Clearing the two flags makes the next sends go out even when nothing differs from the previous
  // binding.
  destinationDataSent_ = false;
  locationInfoSent_ = false;

  kindTable_.AppendBindingRows();
  if (sources_.system != nullptr && sources_.location != nullptr) {
    sources_.system->FetchSystem(sources_.location->GetSystemAddress());
  }
  texts_ = NavigationListTexts();
}

// Ids are released one by one and set to -1, which marks them as not held, so a second call
// releases nothing. The page is detached before the proxy pointer is dropped.
void HudLocationPanel::Unbind() {
  if (sources_.markers != nullptr) {
    for (Entry& e : entries_) {
      if (e.markerId >= 0) sources_.markers->ReleaseIndicators(&e.markerId, 1);
      e.markerId = -1;
    }
    if (destinationMarkerId_ >= 0) sources_.markers->ReleaseIndicators(&destinationMarkerId_, 1);
    destinationMarkerId_ = -1;
  }
  if (external_ != nullptr) external_->Target()->DetachListener(&page_);
  external_ = nullptr;
  info_ = nullptr;
  gauge_ = nullptr;
  page_.SetMovie(nullptr);
  kindTable_.Clear();
}

BodyFrameLocation HudLocationPanel::ShipPlace() const {
  return sources_.location != nullptr ? sources_.location->GetLocation() : BodyFrameLocation();
}

// Gives the origin when there is no location source, so callers need no check of their own.
void HudLocationPanel::ShipPosition(oVector3d* out) const {
  *out = oVector3d{0.0, 0.0, 0.0};
  if (sources_.location == nullptr) return;
  oMatrix44 transform;
  sources_.location->GetTransform(&transform);
  // Store writes four floats, so the array needs its fourth element although only three are used.
  float p[4];
  transform.translation.Store(p);
  *out = oVector3d{p[0], p[1], p[2]};
}

bool HudLocationPanel::InSupercruise() const {
  return sources_.supercruise != nullptr && sources_.supercruise->IsSupercruising();
}

NavigationDestination HudLocationPanel::DestinationOf(const LocationRecord& record) const {
  NavigationDestination d;
  d.body = record.bodyKey;
  d.name = record.name;
  // A negative kind becomes 0xFFFFFFFF, as the destination's type is unsigned.
  d.locationType = record.kind >= 0 ? static_cast<uint32_t>(record.kind) : 0xFFFFFFFFu;
  d.kind = record.systemFlag;
  d.knownFlag = record.knownFlag;
  return d;
}

void HudLocationPanel::Update() {
  UpdateFrameShiftInfo();
  UpdateLocationMarkers();
  // The flag limits this to one call per showing. Tick lowers it when the destination can no
  // longer be placed, after which the marker may be shown again.
  if (sources_.drive != nullptr && sources_.drive->IsLocalDestinationJump() && !destinationMarkerShown_) {
    destinationMarkerShown_ = true;
    if (sources_.markers != nullptr) {
      sources_.markers->UpdateIndicator(UIData::MakeUid(static_cast<uint32_t>(destinationMarkerId_)));
    }
  }
  UpdateLocationInfo();
  // Lowered last, so a tab change stays visible to every step of this update and to no later one.
  records_.tabChanged = false;
}

// Moves the markers without choosing them: entries without a usable location are switched off, the
// others follow the ship and their target.
void HudLocationPanel::Tick(float dt) {
  oVector3d own;
  ShipPosition(&own);
  const oVector3d zero{0.0, 0.0, 0.0};
  for (Entry& e : entries_) {
    oVector3d direction{0.0, 0.0, 0.0};
    double distance = 0.0;
    // The tests run from left to right, so GetBearing is asked only for a location that is still
    // known.
    const bool placed = e.shown && sources_.destinations != nullptr &&
                        sources_.destinations->IsKnownLocation(e.destinationId) &&
                        sources_.destinations->GetBearing(e.destinationId, &direction, &distance);
    if (sources_.markers == nullptr) continue;
    if (placed) {
      // Kept for UpdateLocationMarker, which compares the directions of two entries.
      e.direction = direction;
      // The bearing is relative to the ship: from (100, 0, 0), direction (0, 0, 1) and distance
      // 500 give (100, 0, 500).
      const oVector3d at{own.x + direction.x * distance, own.y + direction.y * distance,
                         own.z + direction.z * distance};
      sources_.markers->PlaceIndicator(e.markerId, at, true);
    } else {
      sources_.markers->PlaceIndicator(e.markerId, zero, false);
    }
  }
  if (destinationMarkerShown_) {
    BodyFrameLocation place;
    oVector3d at;
    // The marker needs a local destination and a world position for it. If either is missing, it
    // is hidden once and the flag ends further attempts.
    if (sources_.drive != nullptr && sources_.drive->GetLocalDestination(&place) && sources_.system != nullptr &&
        sources_.system->WorldPosition(place, &at)) {
      if (sources_.markers != nullptr) sources_.markers->PlaceIndicator(destinationMarkerId_, at, true);
    } else {
      destinationMarkerShown_ = false;
      if (sources_.markers != nullptr) sources_.markers->PlaceIndicator(destinationMarkerId_, zero, false);
    }
  }
  // Set to 1 with each send of the destination data; once the dt values have used it up, the data
  // is sent again even if unchanged.
  if (tickCountdown_ > 0.0f) tickCountdown_ -= dt;
}

void HudLocationPanel::UpdateFrameShiftInfo() {
  // Runs before the tab test because the central warning must be kept up on every tab.
  const FrameShiftReading r = frameShift_.Update(sources_.drive, records_.tab, info_, external_);
  if (records_.tab != HudFrameShiftInfo::kNavigationTab) return;

  ISystemLocations* destinations = sources_.destinations;
  const LocationRecord* selected = destinations != nullptr ? destinations->GetSelectedLocation() : nullptr;
  const BodyFrameLocation target = selected != nullptr ? hud_location::PlaceOf(*selected) : BodyFrameLocation();
  const uint32_t revision = destinations != nullptr ? destinations->GetRevision() : 0;
  const float mass = sources_.mass != nullptr ? sources_.mass->GetMass(kMassEverything) : 0.0f;

  bool changed = false;
  // While the drive is engaged, a new revision or mass does not cause a send by itself; the moving
  // fraction does.
  if (r.engaged) {
    lastRevision_ = 0;
  } else {
    // The mass has a tolerance: from 350.0 to 350.05 counts as unchanged, to 350.2 as changed.
    changed = revision != lastRevision_ || std::fabs(mass - lastMass_) > 0.1f;
  }
  // The send is skipped only if all of these hold. The fraction is compared exactly, so a running
  // charge sends at each update in which it moved.
  if (destinationDataSent_ && target.Equals(lastTarget_) && !changed && r.engaged == lastEngaged_ &&
      r.fraction == lastFraction_ && tickCountdown_ > 0.0f) {
    return;
  }
  tickCountdown_ = 1.0f;
  destinationDataSent_ = true;
  lastTarget_ = target;
  lastEngaged_ = r.engaged;
  lastFraction_ = r.fraction;
  lastRevision_ = revision;
  lastMass_ = mass;
  SendDestinationData(r, target);
}

// Builds the whole navigation list anew from the location records. The vectors records and map
// share one index, which is how the list's entries lead back to their records.
void HudLocationPanel::SendDestinationData(const FrameShiftReading& r, const BodyFrameLocation& target) {
  const BodyFrameLocation ship = ShipPlace();
  const uint64_t ownSystem = ship.bodyAddress & BodyAddress::kSystemMask;
  const IFrameShiftDrive* drive = sources_.drive;
  // The drive gives its ranges in light years while the bearings use the smaller unit, so the
  // ranges are multiplied here and the distance is divided again for the fuel cost.
  const float jumpRange = drive != nullptr ? static_cast<float>(drive->GetCurrentRange() * kLightYear) : 0.0f;
  const float maxRange = drive != nullptr ? static_cast<float>(drive->GetMaxRange() * kLightYear) : 0.0f;
  const float fuel = drive != nullptr ? drive->GetFuelLevel() : 0.0f;
  const uint64_t next = sources_.route != nullptr ? sources_.route->GetNextSystem(ownSystem) : 0;

  // The destination map, in its own order.
  std::vector<const LocationRecord*> records;
  if (sources_.destinations != nullptr) sources_.destinations->GetRecords(&records);
  std::unordered_map<const LocationRecord*, int32_t> indexOf;
  // The index must be complete before the views are filled, as a parent may stand later in the
  // records than its child.
  for (size_t i = 0; i < records.size(); ++i) indexOf[records[i]] = static_cast<int32_t>(i);
  std::vector<NavigationDestinationView> map(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const LocationRecord& record = *records[i];
    NavigationDestinationView& v = map[i];
    v.id = record.id;
    v.kind = record.systemFlag;
    v.bodyAddress = record.bodyKey;
    v.systemAddress = record.SystemAddress();
    v.locationType = record.kind;
    const auto parent = record.parent != nullptr ? indexOf.find(record.parent) : indexOf.end();
    // The parent becomes an index into the map, or -1 for a record without a parent or with one
    // that is not among the records.
    v.parent = parent != indexOf.end() ? parent->second : -1;
    oVector3d direction;
    double distance = 0.0;
    // A location without a bearing gets kNotClosing as its distance.
    v.distance = sources_.destinations->GetBearing(record.id, &direction, &distance) ? static_cast<float>(distance)
                                                                                     : kNotClosing;
    int32_t scanned = 0;
    v.known = IsLocationKnown(sources_.exploration, DestinationOf(record), &v.label, &v.shownType, &scanned);
    // Selected by place and not by id, so two records at the same place are both marked.
    v.selected = hud_location::PlaceOf(record).Equals(target);
    // Without a permission source every system counts as permitted.
    v.permitted = !sources_.permitted || sources_.permitted(v.systemAddress);
    v.fuelCost = drive != nullptr ? drive->FuelForDistance(static_cast<float>(v.distance / kLightYear)) : 0.0f;
  }
  int32_t matched = -1;
  const std::vector<NavigationRecord> list = NavigationList::Build(map, maxRange, ship.bodyAddress, next, &matched);
  const std::vector<UIData::LocationEntry> rows = NavigationList::Rows(map, list, fuel, jumpRange, texts_);

  // Refilled in place, since records_ points at this vector. Its records follow the order of the
  // list just built.
  sentList_.clear();
  sentList_.reserve(list.size());
  for (const NavigationRecord& record : list) {
    NavigationListRecord sent;
    sent.id = map[record.destination].id;
    sent.destinationId = sent.id;
    sent.destination = DestinationOf(*records[record.destination]);
    sent.current = record.current;
    sent.currentLocation = record.currentLocation;
    sentList_.push_back(std::move(sent));
  }

  UIRef<UIValueArray> array = UIValueArray::Create(static_cast<uint32_t>(rows.size()));
  // If the array cannot be created, the rest of the data still goes out with an empty reference
  // for the list.
  if (array) {
    for (const UIData::LocationEntry& row : rows) array->Append(UIData::MakeLocationEntry(row));
  }

  LocationInfo here;
  BuildBodyLocationTexts(&here, sources_.texts, ship, sources_.scans);

  UIData::FrameShiftInfo info;
  info.system = here.systemName;
  info.location = here.locationName;
  info.jurisdiction = here.jurisdiction;
  info.destinationList = array;
  // matched is an index into list, not into map. Without a match the destination's name and
  // distance keep their defaults.
  if (matched >= 0) {
    const NavigationRecord& record = list[static_cast<size_t>(matched)];
    int32_t type = 0;
    int32_t scanned = 0;
    IsLocationKnown(sources_.exploration, DestinationOf(*records[record.destination]), &info.destination, &type,
                    &scanned);
    info.distance = FormatDistanceKey(true, record.distance);
  }
  info.jumping = r.engaged;
  // This is also true for a drive at rest, so it says something only together with jumping.
  info.charging = !r.departing;
  info.timeLeft = r.secondsLeft;
  info.totalTime = r.duration;
  if (external_ != nullptr) external_->SetDestinationData(UIData::MakeFrameShiftInfo(info));
}

// Null when no entry stands for that id.
HudLocationPanel::Entry* HudLocationPanel::FindLocationMarker(uint32_t destinationId) {
  for (Entry& e : entries_) {
    if (e.destinationId == destinationId) return &e;
  }
  return nullptr;
}

// Shares out the entries in two passes, so that a location keeps its marker while it stays in
// view. With entries for 7 and 9 and with 9 and 12 in view, 9 keeps its entry and 12 takes over
// the one that held 7.
void HudLocationPanel::UpdateLocationMarkers() {
  ISystemLocations* destinations = sources_.destinations;
  if (destinations == nullptr) return;
  const std::vector<uint32_t>& inView = destinations->GetInView();
  // With nothing in view the entries stay as they are and no list is sent.
  if (inView.empty()) return;
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(inView.size()));
  std::vector<Entry*> unmatched;
  for (Entry& e : entries_) unmatched.push_back(&e);
  std::vector<const LocationRecord*> waiting;
  for (uint32_t id : inView) {
    if (!destinations->IsKnownLocation(id)) continue;
    const LocationRecord* location = destinations->GetLocation(id);
    if (location == nullptr) continue;
    auto match = unmatched.end();
    for (auto it = unmatched.begin(); it != unmatched.end(); ++it) {
      if ((*it)->destinationId == id) {
        match = it;
        break;
      }
    }
    if (match != unmatched.end()) {
      // Must come before the erase, which makes the match iterator invalid.
      UpdateLocationMarker(**match, *location, list.Get());
      unmatched.erase(match);
    } else {
      waiting.push_back(location);
    }
  }
  size_t next = 0;
  size_t free = 0;
  // Ends at the shorter of the two, so locations beyond the number of entries get no marker.
  while (free < unmatched.size() && next < waiting.size()) {
    UpdateLocationMarker(*unmatched[free++], *waiting[next++], list.Get());
  }
  // Entries left over are only flagged here; the next Tick switches their markers off.
  for (; free < unmatched.size(); ++free) unmatched[free]->shown = false;
  if (sources_.markers != nullptr) sources_.markers->UpdateIndicatorsList(list);
}

// Works out what one marker should show, stores it in the entry and appends it to the list only if
// something changed.
void HudLocationPanel::UpdateLocationMarker(Entry& e, const LocationRecord& o, UIValueArray* list) {
  ISystemLocations* destinations = sources_.destinations;
  if (!destinations->IsKnownLocation(o.id)) return;
  oVector3d direction{0.0, 0.0, 0.0};
  double distance = 0.0;
  if (!destinations->GetBearing(o.id, &direction, &distance)) distance = 0.0;
  const float d = static_cast<float>(distance);
  const oStringA distanceText = FormatDistanceKey(true, d);

  float closing = 0.0f;
  if (sources_.location != nullptr) {
    oVector4 velocity;
    sources_.location->GetVelocity(&velocity);
    oMatrix44 transform;
    sources_.location->GetTransform(&transform);
    float v[4];
    float f[4];
    velocity.Store(v);
    transform.rows[2].Store(f);
    // The part of the velocity that lies along the transform's third row: velocity (0, 0, 200)
    // with row (0, 0, 1) gives 200, sideways movement gives 0.
    closing = v[0] * f[0] + v[1] * f[1] + v[2] * f[2];
  }
  float t = kNotClosing;
  if (closing > kClosingSpeed) {
    const float speed = sources_.driveProperties != nullptr ? sources_.driveProperties->GetSpeed() : 0.0f;
    // The test avoids a division by zero when the drive reports no speed or is missing.
    t = speed > 0.0f ? d / speed : kNotClosing;
    // Moves a tenth of the way to the new estimate so that the shown time does not jump: from 100
    // towards 80 gives 98. A stored kNotClosing is not blended, as it is no real time.
    if (e.arrivalTime != kNotClosing) t = e.arrivalTime + (t - e.arrivalTime) * 0.1f;
  }

  int32_t state = 0;
  oStringA eta;
  // -1 stands for no selection, so the sign is tested before the id is compared as unsigned.
  const int32_t selectedId = destinations->HasSelection() ? destinations->GetSelectedId() : -1;
  const int32_t pointedId = destinations->GetPointedAtId();
  if (selectedId >= 0 && static_cast<uint32_t>(selectedId) == o.id) {
    // State 2 is the selected location, 1 the one pointed at and 0 neither. Selection is tested
    // first, so a location that is both gets 2.
    state = 2;
    if (closing > kClosingSpeed) eta = FormatDurationKey(t);
    if (o.kind == 5 || o.kind == 6) {
      const GameObjectHandle target =
          sources_.targeting != nullptr ? sources_.targeting->GetTarget() : GameObjectHandle();
      const IShipControl* control = target.IsLive() ? target.GetInterface<IShipControl>() : nullptr;
      // For these two kinds the state falls back to 0 while the ship's current target is live and
      // dockable.
      if (control != nullptr && control->dockable) state = 0;
    }
  } else if (pointedId >= 0 && static_cast<uint32_t>(pointedId) == o.id) {
    state = 1;
    const Entry* chosen = selectedId >= 0 ? FindLocationMarker(static_cast<uint32_t>(selectedId)) : nullptr;
    // A zero direction means that Tick has not stored one for that entry yet, so there is nothing
    // to compare.
    if (chosen != nullptr && !hud_location::IsZero(chosen->direction)) {
      const oVector3d a = hud_location::Normalised(chosen->direction);
      const oVector3d b = hud_location::Normalised(e.direction);
      // The dot product of two unit vectors is the cosine of the angle between them, so a value
      // near 1 means that both markers lie almost on top of each other.
      if (a.x * b.x + a.y * b.y + a.z * b.z > kSameDirection) state = 0;
    }
  }

  // This block reads the id and state left by the last update, so it must run before the
  // assignments below.
  if (!destinations->IsKnownLocation(e.destinationId)) {
    e.destinationId = 0xFFFFFFFFu;
    e.shown = false;
    e.arrivalTime = 0.0f;
  } else {
    e.shown = InSupercruise() || e.state == 2;
  }

  oStringA label;
  int32_t shownType = 0;
  int32_t scanned = 0;
  if (!IsLocationKnown(sources_.exploration, DestinationOf(o), &label, &shownType, &scanned)) {
    label = oStringA();
    scanned = 0;
  }
  // The type is looked up only for a scanned location; the others all get 18.
  const int32_t markerType = scanned != 0 ? LocationMarkerType(o) : 18;
  const int32_t occluded = IsLocationOccluded(o) ? 1 : 0;

  // The distance is compared exactly, so a marker goes out whenever its distance has changed at
  // all.
  if (e.destinationId == o.id && e.distance == d && label == e.label && state == e.state && occluded == e.occluded &&
      t == e.arrivalTime) {
    return;
  }
  e.destinationId = o.id;
  e.label = label;
  e.distance = d;
  e.markerType = markerType;
  e.state = state;
  e.arrivalTime = t;
  e.occluded = occluded;
  // The entry is already up to date here, even if there is no list to append to.
  if (list != nullptr) {
    list->Append(UIData::MakeLocationMarker(static_cast<uint32_t>(e.markerId), markerType, label, distanceText, eta,
                                            state, occluded));
  }
}

int32_t HudLocationPanel::LocationMarkerType(const LocationRecord& o) const {
  StarClassBytes star;
  // The star class is asked for kind 2 only. If it is not available, a null pointer is passed on
  // in its place.
  const bool haveStar = o.kind == 2 && sources_.system != nullptr && sources_.system->StarClass(o.bodyKey, &star);
  return LocationMarkerTypeOf(o.kind, true, kindTable_, haveStar ? &star : nullptr);
}

// Without a system source or a bearing the location counts as not occluded.
bool HudLocationPanel::IsLocationOccluded(const LocationRecord& o) const {
  if (sources_.system == nullptr || sources_.destinations == nullptr) return false;
  OcclusionQuery query;
  query.systemReady = sources_.system->IsReady();
  query.locationKind = o.kind;
  query.locationBody = o.bodyKey;
  sources_.system->ShipPosition(query.ship);
  oVector3d direction;
  double distance = 0.0;
  if (!sources_.destinations->GetBearing(o.id, &direction, &distance)) return false;
  const oVector3d unit = hud_location::Normalised(direction);
  query.direction[0] = unit.x;
  query.direction[1] = unit.y;
  query.direction[2] = unit.z;
  // The leading :: picks the free function; without it the name would find this method, which
  // takes other arguments.
  return ::IsLocationOccluded(query, sources_.system->Bodies());
}

void HudLocationPanel::UpdateLocationInfo() {
  LocationInfo here;
  BuildBodyLocationTexts(&here, sources_.texts, ShipPlace(), sources_.scans);
  // Runs on every tab, but after the first send only a place that differs from the last one goes
  // out.
  if (locationInfoSent_ && hud_cruise::SameLocation(here, lastLocationInfo_)) return;
  lastLocationInfo_ = here;
  locationInfoSent_ = true;
  if (gauge_ != nullptr) gauge_->SetLocationInfo(UIData::MakeLocationInfo(here));
}
