/*
 * Keeps the location records in a map by id that owns them; the body, system and parent/child
 * links are plain pointers into that map, so a removal has to clear them before the record is
 * freed. Bodies go in first, since the root record they set decides which nearby systems are
 * skipped, how records are flagged and which position source answers. Merging then needs the body
 * records as parents, and flagging follows because merging sets no system flag. Changes to records
 * end in a fresh stamp, against which the cached pointed-at answer is checked.
 */
#include "game/travel/shipcomponents/system_locations.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"

namespace {

// The stamps of every store of the process: each write takes the next.
uint64_t NextLocationChange() {
  static std::atomic<uint64_t> last{0};
  // Relaxed order is enough because only the uniqueness of the number matters. The first stamp is
  // 1, so the 0 that pointedAtChanges_ starts with matches no store.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

SystemLocations::SystemLocations() : changes_(NextLocationChange()) {}

// The map owns the record through a unique_ptr, so the raw pointer returned stays valid while
// other records come and go, until RemoveLocation erases this one. Ids only count up and are not
// reused after a removal.
LocationRecord* SystemLocations::NewRecord(uint64_t bodyKey, const oMatrix44d& frame) {
  auto record = std::make_unique<LocationRecord>();
  record->id = nextId_++;
  record->bodyKey = bodyKey;
  record->frame = frame;
  LocationRecord* raw = record.get();
  records_[raw->id] = std::move(record);
  ++revision_;
  changes_ = NextLocationChange();
  return raw;
}

void SystemLocations::AddTree(const SystemBody* body, LocationRecord* parent, uint32_t depth,
                              const IStationTypes* types) {
  // The primary body has depth 0, so depths 0 to 10 get records, and the children of a body at
  // depth 10 are left out with all below them.
  if (body == nullptr || depth > kMaxDepth) return;
  LocationRecord* record = NewRecord(body->Address().Value(), oMatrix44d::Identity());
  record->captureRadius = body->influenceRadius;
  record->kind = BodyCategory(types, *body);
  record->body = body;
  record->name = body->name;
  byBody_[body] = record;
  record->parent = parent;
  if (parent != nullptr) parent->children.push_back(record);
  if (root_ == nullptr) root_ = record;
  // NewRecord took its stamp before the fields above were filled in, so another one marks the
  // finished record.
  changes_ = NextLocationChange();
  for (const SystemBody* child : body->Children()) AddTree(child, record, depth + 1, types);
}

void SystemLocations::BuildFromSystem(const StarSystem& system, const IStationTypes* types) {
  types_ = types;
  const SystemBodyRef primary = system.GetPrimaryBody();
  AddTree(primary.Get(), nullptr, 0, types);
}

void SystemLocations::AddNearbySystems(std::vector<NearbySystem> systems) {
  std::stable_sort(systems.begin(), systems.end(),
                   [](const NearbySystem& a, const NearbySystem& b) { return a.distance < b.distance; });
  const uint64_t current = root_ != nullptr ? root_->SystemAddress() : 0;
  uint32_t made = 0;
  for (const NearbySystem& system : systems) {
    // Only records made count towards the limit: if the 3 nearest of 60 systems are refused, the
    // next 50 that pass still get in.
    if (made == kMaxNearbySystems) break;
    if (system.address == current || !system.accepted || system.starIndex != -1) continue;
    LocationRecord* record = NewRecord(system.address, oMatrix44d::Identity());
    record->kind = 0;
    record->name = system.name;
    bySystem_[system.address] = record;
    if (system.request) systemRequests_[system.address] = system.request;
    changes_ = NextLocationChange();
    ++made;
  }
}

LocationRecord* SystemLocations::TopmostOf(uint64_t bodyKey) const {
  for (const auto& [id, record] : records_) {
    if (record->bodyKey != bodyKey) continue;
    LocationRecord* top = record.get();
    while (top->parent != nullptr && top->parent->bodyKey == bodyKey) top = top->parent;
    return top;
  }
  return nullptr;
}

void SystemLocations::MergeExternal(const FrameDistance& distance) {
  for (const ExternalLocation& entry : external_) {
    LocationRecord* match = nullptr;
    // The first record in id order within the limit is taken, not the nearest. Records made for
    // earlier entries are searched too, so of two new entries 500 m apart on one body the second
    // takes over the record of the first.
    for (const auto& [id, record] : records_) {
      if (record->bodyKey != entry.bodyKey) continue;
      const double d = distance(record->bodyKey, record->frame, entry.bodyKey, entry.frame);
      if (d < kMergeDistance) {
        match = record.get();
        break;
      }
    }
    if (match != nullptr) {
      match->frame = entry.frame;
      match->kind = 7;
      match->knownFlag = 1;
      ++revision_;
      changes_ = NextLocationChange();
      continue;
    }
    // Looked up before NewRecord, otherwise the search could return the new record as its own
    // parent.
    LocationRecord* parent = TopmostOf(entry.bodyKey);
    LocationRecord* record = NewRecord(entry.bodyKey, entry.frame);
    record->kind = 7;
    record->knownFlag = 1;
    record->captureRadius = kExternalCaptureRadius;
    record->parent = parent;
    if (parent != nullptr) parent->children.push_back(record);
    changes_ = NextLocationChange();
  }
}

void SystemLocations::SetSystemFlags() {
  const uint64_t current = root_ != nullptr ? root_->SystemAddress() : ~0ull;
  for (const auto& [id, record] : records_) {
    if (record->SystemAddress() != current) {
      record->systemFlag = 2;
    } else {
      record->systemFlag = record->kind != 0 ? 1 : 0;
    }
  }
  changes_ = NextLocationChange();
}

void SystemLocations::SetBearings(std::map<uint32_t, Bearing> bearings, const oVector3d& forward) {
  bearings_ = std::move(bearings);
  forward_ = forward;
  // Bearings take no stamp, so the cached answer has to be dropped here; GetPointedAtId would
  // otherwise go on returning the place found with the old bearings.
  pointedAtFound_ = false;
}

int32_t SystemLocations::GetPointedAtId() const {
  if (pointedAtFound_ && pointedAtChanges_ == changes_) return pointedAt_;
  pointedAt_ = -1;
  // Starting below any finite dot product lets a place behind the ship win when there is nothing
  // better: of alignments -0.9 and -0.2 the second is chosen.
  double best = -HUGE_VAL;
  for (const auto& [id, bearing] : bearings_) {
    const LocationRecord* record = GetLocation(id);
    if (record == nullptr || record->kind != 7 || !IsKnownLocation(id)) continue;
    const oVector3d& d = bearing.direction;
    const double alignment = d.x * forward_.x + d.y * forward_.y + d.z * forward_.z;
    if (std::isfinite(alignment) && alignment > best) {
      best = alignment;
      pointedAt_ = static_cast<int32_t>(id);
    }
  }
  pointedAtChanges_ = changes_;
  pointedAtFound_ = true;
  return pointedAt_;
}

bool SystemLocations::GetBearing(uint32_t id, oVector3d* direction, double* distance) const {
  const auto found = bearings_.find(id);
  if (found == bearings_.end() || !IsKnownLocation(id)) return false;
  *direction = found->second.direction;
  *distance = found->second.distance;
  return true;
}

void SystemLocations::GetRecords(std::vector<const LocationRecord*>* out) const {
  out->clear();
  out->reserve(records_.size());
  for (const auto& [id, record] : records_) out->push_back(record.get());
}

void SystemLocations::ApplyPendingSelection() {
  if (pending_ >= 0 && IsKnownLocation(static_cast<uint32_t>(pending_))) selected_ = pending_;
  pending_ = -1;
}

bool SystemLocations::IsKnownLocation(uint32_t id) const {
  const LocationRecord* record = GetLocation(id);
  return record != nullptr && record->bodyKey != 0 && IsFiniteTransformD(record->frame);
}

const LocationRecord* SystemLocations::GetLocation(uint32_t id) const {
  const auto found = records_.find(id);
  return found != records_.end() ? found->second.get() : nullptr;
}

const LocationRecord* SystemLocations::FindLocationAt(uint64_t bodyKey, const oVector3d& position) const {
  for (const auto& [id, record] : records_) {
    if ((record->kind != 5 && record->kind != 6) || record->bodyKey != bodyKey) continue;
    const double dx = record->frame.rows[3][0] - position.x;
    const double dy = record->frame.rows[3][1] - position.y;
    const double dz = record->frame.rows[3][2] - position.z;
    // The first hit in id order is returned, even if another place is nearer. The radius itself is
    // outside: a position offset by (300, 400, 0) is 500 m away, so a capture radius of 500 misses
    // and 501 hits.
    if (record->captureRadius > std::sqrt(dx * dx + dy * dy + dz * dz)) return record.get();
  }
  return nullptr;
}

const LocationRecord* SystemLocations::FindSystemLocation(uint64_t systemAddress) const {
  const auto found = bySystem_.find(systemAddress);
  return found != bySystem_.end() ? found->second : nullptr;
}

SystemRequestRef SystemLocations::SystemRequestOf(uint64_t systemAddress) const {
  const auto found = systemRequests_.find(systemAddress);
  return found != systemRequests_.end() ? found->second : SystemRequestRef();
}

const LocationRecord* SystemLocations::FindByBody(const SystemBody* body) const {
  const auto found = byBody_.find(body);
  return found != byBody_.end() ? found->second : nullptr;
}

bool SystemLocations::IsInCurrentSystem(uint32_t id) const { return IsInCurrentSystemRecord(GetLocation(id)); }

bool SystemLocations::IsInCurrentSystemRecord(const LocationRecord* record) const {
  return record != nullptr && root_ != nullptr && record->SystemAddress() == root_->SystemAddress();
}

bool SystemLocations::GetRelativePosition(uint64_t bodyKey, const oMatrix44d& frame, oVector3d* position) const {
  if (bodyKey == 0) return false;
  // The low 55 bits of a body key are its system address and the bits above them are masked off: a
  // key of (3 << 55) + 42 gives system 42.
  const uint64_t system = bodyKey & ((uint64_t{1} << 55) - 1);
  oVector3d at;
  bool placed = false;
  if (root_ != nullptr && system == root_->SystemAddress()) {
    placed = positions_.place && positions_.place(bodyKey, frame, &at);
  } else {
    placed = positions_.system && positions_.system(system, &at);
  }
  // The result is written only once it is known to be finite; on false the caller's vector is
  // unchanged.
  if (!placed || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return false;
  *position = at;
  return true;
}

bool SystemLocations::GetLocationPosition(uint32_t id, oVector3d* position) const {
  if (!IsKnownLocation(id)) return false;
  const LocationRecord* record = GetLocation(id);
  return GetRelativePosition(record->bodyKey, record->frame, position);
}

void SystemLocations::SelectLocation(uint32_t id) {
  if (records_.empty()) {
    pending_ = static_cast<int32_t>(id);
    return;
  }
  if (locked_ && locked_()) return;
  // The id is stored unchecked; HasSelection looks it up each time, so an unknown or later removed
  // id reads as no selection, while GetSelectedId still returns it.
  selected_ = static_cast<int32_t>(id);
}

const LocationRecord* SystemLocations::GetSelectedLocation() const {
  return HasSelection() ? GetLocation(static_cast<uint32_t>(selected_)) : nullptr;
}

uint32_t SystemLocations::AddLocation(uint64_t bodyKey, const oMatrix44d& frame) {
  LocationRecord* record = NewRecord(bodyKey, frame);
  const uint64_t system = record->SystemAddress();
  if (root_ == nullptr || system != root_->SystemAddress()) {
    record->kind = 0;
    record->systemFlag = 2;
    bySystem_[system] = record;
    if (access_ != nullptr) {
      SystemRequestRef request = access_->GetSystem(SystemAddress(system));
      if (request.Resolve()) record->name = request.GetName();
      // Kept even if it did not resolve. The name has to be read first, as the move gives the
      // request away.
      if (request) systemRequests_[system] = std::move(request);
    }
    changes_ = NextLocationChange();
    return record->id;
  }
  record->kind = 7;
  record->knownFlag = 1;
  record->systemFlag = 1;
  LocationRecord* parent = TopmostOf(bodyKey);
  // The new record has the highest id, so the search meets it last. Getting it back means no other
  // record has this key, and the root becomes the parent, as a record must not be its own.
  if (parent == record) parent = root_;
  record->parent = parent;
  if (parent != nullptr) parent->children.push_back(record);
  changes_ = NextLocationChange();
  return record->id;
}

void SystemLocations::RemoveLocation(uint32_t id) {
  const auto found = records_.find(id);
  if (found == records_.end()) return;
  ++revision_;
  LocationRecord* record = found->second.get();
  if (record->parent != nullptr) {
    auto& siblings = record->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), record), siblings.end());
  }
  // Its children move up to its parent.
  for (LocationRecord* child : record->children) {
    child->parent = record->parent;
    if (record->parent != nullptr) record->parent->children.push_back(child);
  }
  if (record->kind == 0) {
    const auto bySystem = bySystem_.find(record->SystemAddress());
    // A later record of the same system may have taken over the index entry; that entry and its
    // request then stay.
    if (bySystem != bySystem_.end() && bySystem->second == record) {
      bySystem_.erase(bySystem);
      systemRequests_.erase(record->SystemAddress());
    }
  }
  // The index entries and root_ must be cleared before the erase, which frees the record they
  // point to. A selection of this id needs no clearing, as lookups of it fail from then on.
  if (record->body != nullptr) byBody_.erase(record->body);
  if (root_ == record) root_ = nullptr;
  records_.erase(found);
  changes_ = NextLocationChange();
}

int32_t SystemLocations::AddLocationFromBody(const SystemBody* body) {
  if (body == nullptr || byBody_.count(body) != 0) return -1;
  if (body->System() == nullptr || body->System()->GetState() != StarSystem::kReady) return -1;
  LocationRecord* record = NewRecord(body->Address().Value(), oMatrix44d::Identity());
  record->captureRadius = body->influenceRadius;
  record->kind = BodyCategory(types_, *body);
  record->body = body;
  record->name = body->name;
  record->systemFlag =
      root_ != nullptr && record->SystemAddress() == root_->SystemAddress() ? (record->kind != 0 ? 1 : 0) : 2;
  byBody_[body] = record;
  // Under its parent body's record, else under the root.
  LocationRecord* parent =
      body->Parent() != nullptr ? const_cast<LocationRecord*>(FindByBody(body->Parent())) : nullptr;
  // The parent body may have no record, for example when it lies below the depth limit.
  if (parent == nullptr) parent = root_;
  record->parent = parent;
  if (parent != nullptr) parent->children.push_back(record);
  if (root_ == nullptr) root_ = record;
  changes_ = NextLocationChange();
  bodyLocation_ = static_cast<int32_t>(record->id);
  return bodyLocation_;
}

void SystemLocations::RemoveBodyLocation() {
  if (bodyLocation_ < 0) return;
  // If the record was already removed by its id, this call does nothing, as ids are not reused.
  RemoveLocation(static_cast<uint32_t>(bodyLocation_));
  bodyLocation_ = -1;
}
