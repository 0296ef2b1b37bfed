/*
 * Tracks the registered locations and answers from them which are near a point and which machine
 * should take an object. Register files each location by its machine; those with local authority
 * also get a set of the region elements they overlap, kept current by UpdateOverlaps and by
 * regions coming and going. These sets and the octree hold raw element pointers, so a region
 * withdraws its elements before it frees them. Each set entry stands for one use of the element's
 * owner, if it has one. Given-up islands wait in a list that the frame update empties as their
 * local objects go.
 */
#include "game/gameflow/location_directory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/net/machine_handle.h"
#include "engine/objects/game_object.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/gameflow/location.h"

namespace {

const UpdatePass<LocationDirectory, &LocationDirectory::updateSlot_, float, &LocationDirectory::Update>
    kDirectoryUpdatePass;

double DistanceBetween(const oVector3d& a, const oVector3d& b) {
  const double x = a.x - b.x;
  const double y = a.y - b.y;
  const double z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// With factor 2 and radius 500 the product is 1000, so a minimum of 1200 wins and the range is
// 1200.
float RangeOf(float factor, float radius, float minimum) { return std::max(factor * radius, minimum); }

const std::vector<Location*>& NoLocations() {
  static const std::vector<Location*> empty;
  return empty;
}

}  // namespace

bool LocationRegionElement::Overlaps(const oVector3d& position, float locationRadius) const {
  const float range = RangeOf(factor, locationRadius, minimumDistance);
  if (shape == kSphere) {
    // Distance counts from the sphere's surface and is 0 inside it. With radius 100 and a position
    // 250 from the centre it is 150, which overlaps for a range of 200 but not of 150, as the test
    // is strict.
    return static_cast<float>(std::max(0.0, DistanceBetween(position, a) - radius)) < range;
  }
  const oVector3d d{b.x - a.x, b.y - a.y, b.z - a.z};
  const double lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  oVector3d closest = a;
  if (lengthSquared > 0.0) {
    double t = ((position.x - a.x) * d.x + (position.y - a.y) * d.y + (position.z - a.z) * d.z) / lengthSquared;
    // Clamping keeps the nearest point on the segment. From a = 0 to b = 1000 on one axis, a
    // position at 1500 gives t = 1.5, cut to 1, so the distance is measured from b: 500.
    t = std::clamp(t, 0.0, 1.0);
    closest = oVector3d{a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
  }
  return static_cast<float>(DistanceBetween(position, closest)) < range;
}

// Withdraws the elements while they still exist, since the overlap sets and the octree point to
// them. A directory destroyed first has set directory_ to null, and then there is nothing to
// leave.
LocationRegion::~LocationRegion() {
  for (std::unique_ptr<LocationRegionElement>& element : elements_) {
    if (directory_ != nullptr) directory_->RemoveElement(element.get());
  }
  if (directory_ != nullptr) directory_->regions_.erase(this);
}

// --- The component -----------------------------------------------------------------------

LocationDirectory::LocationDirectory(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LocationDirectory::~LocationDirectory() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kDirectoryUpdatePass);
  releasing_.clear();
  // Regions that outlive the directory leave nothing behind.
  for (LocationRegion* region : regions_) {
    for (std::unique_ptr<LocationRegionElement>& element : region->elements_) {
      // The region may live on and keep its elements, so each leaves the octree here and gives up
      // its owner. The null directory_ set below keeps the region's destructor from calling back.
      octree_.Remove(element.get());
      element->owner.reset();
    }
    region->directory_ = nullptr;
  }
  regions_.clear();
  octree_.FreeSubtree(const_cast<RegionOctreeNode*>(&octree_.Root()));
}

void LocationDirectory::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationDirectory>(registry, this, clearing);
}

void LocationDirectory::OnAttached() {
  float silence = 0.0f;
  // The component data may begin with a float for the silence limit. It is copied out with memcpy,
  // so its alignment doesn't matter; short data, zero, a negative number, infinity or NaN leave
  // the default.
  if (Data() != nullptr && DataBytes() >= sizeof(silence)) {
    std::memcpy(&silence, Data(), sizeof(silence));
    if (std::isfinite(silence) && silence > 0.0f) maxSilence_ = silence;
  }
}

void LocationDirectory::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kDirectoryUpdatePass) != nullptr;
}

void LocationDirectory::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kDirectoryUpdatePass);
  subscribed_ = false;
}

bool LocationDirectory::InRange(const IHostedLocation& location, const oVector3d& point, float factor, float minimum) {
  const float range = RangeOf(factor, location.GetRadius().x(), minimum);
  return static_cast<float>(DistanceBetween(point, location.GetPosition())) < range;
}

bool LocationDirectory::IsAcceptable(const oNet2::MachineHandle& machine, const GameObjectHandle& object) const {
  if (!machine) return false;
  // The local machine passes without a shared session or a silence check. A remote one needs both:
  // with the default limit of 5 s, one last heard 5.0 s ago is refused.
  if (machine.IsLocal()) return true;
  bool shares = false;
  for (auto it = object.BeginLinked(); it != object.EndLinked() && !shares; ++it) {
    shares = *it != nullptr && (*it)->HasMember(machine);
  }
  return shares && machine.GetTimeSinceReceive() < maxSilence_;
}

// --- Registration and overlaps ----------------------------------------------------------

void LocationDirectory::Register(Location& location) {
  if (std::find(locations_.begin(), locations_.end(), &location) != locations_.end()) return;
  locations_.push_back(&location);
  const oNet2::MachineHandle machine = location.GetAuthorityMachine();
  registeredMachine_[&location] = machine;
  auto entry = std::find_if(byMachine_.begin(), byMachine_.end(), [&](const auto& e) { return e.first == machine; });
  if (entry == byMachine_.end()) {
    byMachine_.push_back({machine, {}});
    entry = byMachine_.end() - 1;
  }
  entry->second.push_back(&location);
  if (location.HasLocalAuthority()) {
    // The key alone matters: LocalLocationCount and ListLocalLocations read the keys of overlaps_,
    // so a location without any overlap still needs its entry.
    overlaps_[&location];
    UpdateOverlaps(location);
  }
}

void LocationDirectory::UpdateOverlaps(Location& location) {
  if (!location.HasLocalAuthority()) return;
  if (std::find(locations_.begin(), locations_.end(), &location) == locations_.end()) return;
  const oVector3d position = location.GetPosition();
  const float radius = location.GetRadius().x();
  const double centre[3] = {position.x, position.y, position.z};
  std::unordered_set<LocationRegionElement*> found;
  // The octree only narrows the candidates: a radius of 500 searches 500 x 4000 = 2,000,000 around
  // the position, and Overlaps then decides.
  RegionOctree::Query query = octree_.QuerySphere(centre, static_cast<double>(radius) * kQueryScale);
  while (RegionOctreeElement* item = query.Next()) {
    auto* element = static_cast<LocationRegionElement*>(item);
    if (!element->Overlaps(position, radius) || !found.insert(element).second) continue;
    if (element->owner != nullptr) element->owner->AddUse();
  }
  std::unordered_set<LocationRegionElement*>& set = overlaps_[&location];
  // After the swap found holds the previous set. New uses were added above before the old ones are
  // released below, so an owner whose element is in both sets does not drop to 0 in between and
  // gets no false end and begin.
  set.swap(found);
  for (LocationRegionElement* element : found) {
    if (element->owner != nullptr) element->owner->ReleaseUse();
  }
}

void LocationDirectory::Unregister(Location& location) {
  auto it = std::find(locations_.begin(), locations_.end(), &location);
  if (it == locations_.end()) return;
  locations_.erase(it);
  // The machine may have changed since Register: every entry is searched.
  registeredMachine_.erase(&location);
  for (auto entry = byMachine_.begin(); entry != byMachine_.end();) {
    auto& list = entry->second;
    list.erase(std::remove(list.begin(), list.end(), &location), list.end());
    entry = list.empty() ? byMachine_.erase(entry) : entry + 1;
  }
  auto overlap = overlaps_.find(&location);
  if (overlap != overlaps_.end()) {
    for (LocationRegionElement* element : overlap->second) {
      if (element->owner != nullptr) element->owner->ReleaseUse();
    }
    overlaps_.erase(overlap);
  }
}

// --- Regions ----------------------------------------------------------------------------

void LocationDirectory::AddElement(LocationRegion& region, std::unique_ptr<LocationRegionElement> element) {
  // Local locations already registered pick up the new element at once, without waiting for their
  // next UpdateOverlaps. AddUse can call OnOverlapBegin inside this walk of overlaps_, so an owner
  // must not register or unregister a location from there.
  for (auto& [location, set] : overlaps_) {
    if (element->Overlaps(location->GetPosition(), location->GetRadius().x())) {
      set.insert(element.get());
      if (element->owner != nullptr) element->owner->AddUse();
    }
  }
  octree_.Insert(element.get());
  region.elements_.push_back(std::move(element));
}

void LocationDirectory::RemoveElement(LocationRegionElement* element) {
  for (auto& [location, set] : overlaps_) {
    if (set.erase(element) != 0 && element->owner != nullptr) element->owner->ReleaseUse();
  }
  octree_.Remove(element);
}

LocationRegionRef LocationDirectory::CreateSphereRegion(const std::shared_ptr<LocationRegionOwner>& owner,
                                                        const oVector3d& centre, double radius, float factor,
                                                        float minimum) {
  auto region = std::make_shared<LocationRegion>(this);
  // A raw pointer, so the directory does not keep the region alive; the region takes itself out in
  // its destructor.
  regions_.insert(region.get());
  auto element = std::make_unique<LocationRegionElement>();
  element->shape = LocationRegionElement::kSphere;
  element->owner = owner;
  element->factor = factor;
  element->minimumDistance = minimum;
  element->a = centre;
  element->radius = radius;
  const double c[3] = {centre.x, centre.y, centre.z};
  for (int axis = 0; axis < 3; ++axis) {
    // The box holds the sphere alone: centre 100 and radius 30 give 70 to 130. The location's
    // range is not in it and is left to the query's wide radius.
    element->minimum[axis] = c[axis] - radius;
    element->maximum[axis] = c[axis] + radius;
  }
  AddElement(*region, std::move(element));
  return region;
}

LocationRegionRef LocationDirectory::CreateSegmentRegion(const std::shared_ptr<LocationRegionOwner>& owner,
                                                         const oVector3d& start, const oVector3d& end, float factor,
                                                         float minimum) {
  auto region = std::make_shared<LocationRegion>(this);
  regions_.insert(region.get());
  oVector3d current = start;
  double d = DistanceBetween(current, end);
  // The last piece of at most 1000 m up to the end is not covered.
  while (d > kSegmentLength && std::isfinite(d)) {
    // The cap of 0.5 halves what is left below 2000 m. For 2500 m, t = 0.4 gives a piece of 1000
    // and leaves 1500, then t = 0.5 gives 750 and leaves 750, and the loop ends with two elements.
    const double t = std::min(kSegmentLength / d, 0.5);
    const oVector3d next{current.x + (end.x - current.x) * t, current.y + (end.y - current.y) * t,
                         current.z + (end.z - current.z) * t};
    auto element = std::make_unique<LocationRegionElement>();
    element->shape = LocationRegionElement::kSegment;
    element->owner = owner;
    element->factor = factor;
    element->minimumDistance = minimum;
    element->a = current;
    element->b = next;
    const double p[3] = {current.x, current.y, current.z};
    const double q[3] = {next.x, next.y, next.z};
    for (int axis = 0; axis < 3; ++axis) {
      element->minimum[axis] = std::min(p[axis], q[axis]);
      element->maximum[axis] = std::max(p[axis], q[axis]);
    }
    AddElement(*region, std::move(element));
    current = next;
    d = DistanceBetween(current, end);
  }
  return region;
}

// --- Queries ----------------------------------------------------------------------------

std::vector<IHostedLocation*> LocationDirectory::ListLocalLocations() const {
  std::vector<IHostedLocation*> out;
  for (const auto& [location, set] : overlaps_) out.push_back(location);
  return out;
}

std::vector<IHostedLocation*> LocationDirectory::ListLocations() const {
  return std::vector<IHostedLocation*>(locations_.begin(), locations_.end());
}

// Groups follow the machine noted at Register. The returned reference points into byMachine_, so a
// later Register or Unregister can invalidate it; copy the list before changing registrations.
const std::vector<Location*>& LocationDirectory::LocationsOfMachine(const oNet2::MachineHandle& machine) const {
  for (const auto& entry : byMachine_) {
    if (entry.first == machine) return entry.second;
  }
  return NoLocations();
}

bool LocationDirectory::IsClearOfOthers(float factor, float minimum, const oVector3d& point,
                                        const IHostedLocation* exclude) const {
  for (const Location* location : locations_) {
    if (location != exclude && InRange(*location, point, factor, minimum)) return false;
  }
  return true;
}

bool LocationDirectory::HasLocalAuthorityAt(const oVector3d& point, float factor, float minimum) const {
  const Location* chosen = nullptr;
  GameObjectHandle chosenHandle;
  for (const Location* location : locations_) {
    if (!InRange(*location, point, factor, minimum)) continue;
    const GameObjectHandle handle = location->GetOwnerHandle();
    // Of the locations in range, the one with the greatest owner handle decides, so the answer
    // does not hang on registration order.
    if (chosen == nullptr || chosenHandle < handle) {
      chosen = location;
      chosenHandle = handle;
    }
  }
  return chosen != nullptr && chosen->HasLocalAuthority();
}

oNet2::MachineHandle LocationDirectory::Choose(float factor, float minimum, const GameObjectHandle& object,
                                               const oVector3d& point, bool excludeLocal,
                                               const SessionHandle* session) const {
  oNet2::MachineHandle result;
  const Location* fallback = nullptr;
  for (const Location* location : locations_) {
    if (session != nullptr && !session->HasObject(location->GetOwnerHandle())) continue;
    bool tested;
    if (location->HasLocalAuthority()) {
      // Noted before the range test, so a local location that is neither open nor closed can serve
      // at any distance, but only if no location qualifies below and no session was given.
      if (session == nullptr && !excludeLocal && !location->IsOpen() && !location->IsClosed()) fallback = location;
      tested = !excludeLocal;
    } else {
      tested = location->IsOpen();
    }
    if (!tested || !InRange(*location, point, factor, minimum)) continue;
    const oNet2::MachineHandle machine = location->GetAuthorityMachine();
    if (!IsAcceptable(machine, object)) continue;
    // The first match stays unless a later one has local authority, which then takes its place.
    if (!result || location->HasLocalAuthority()) result = machine;
  }
  if (!result && fallback != nullptr) result = fallback->GetAuthorityMachine();
  return result;
}

oNet2::MachineHandle LocationDirectory::ChooseMachineAt(float factor, float minimum, const GameObjectHandle& object,
                                                        const oVector3d& point, bool excludeLocal) const {
  return Choose(factor, minimum, object, point, excludeLocal, nullptr);
}

oNet2::MachineHandle LocationDirectory::ChooseMachineInSession(float factor, float minimum,
                                                               const GameObjectHandle& object, const oVector3d& point,
                                                               bool excludeLocal, const SessionHandle& session) const {
  return Choose(factor, minimum, object, point, excludeLocal, &session);
}

oNet2::MachineHandle LocationDirectory::ChooseLeastLoadedMachine(float factor, float minimum,
                                                                 const GameObjectHandle& object, const oVector3d& point,
                                                                 bool excludeLocal) {
  float minLoad = 999000.0f;
  float maxLoad = 0.0f;
  float localLoad = 0.0f;
  Location* local = nullptr;
  Location* best = nullptr;
  oNet2::MachineHandle bestMachine;
  for (Location* location : locations_) {
    bool tested;
    if (location->HasLocalAuthority()) {
      local = location;
      localLoad = location->Load();
      tested = !excludeLocal;
    } else {
      tested = location->IsOpen();
    }
    if (!tested || !InRange(*location, point, factor, minimum)) continue;
    const oNet2::MachineHandle machine = location->GetAuthorityMachine();
    if (!IsAcceptable(machine, object)) continue;
    maxLoad = std::max(maxLoad, location->Load());
    if (location->UnsettledTime() > Location::kUnsettledShown && location->Load() < minLoad) {
      bestMachine = machine;
      minLoad = location->Load();
      best = location;
    }
  }
  // Load moves only between steady locations: the local primary session is
  // not settling, and the candidate has been steady for 15 s.
  const float threshold = (3.0f * maxLoad + minLoad) * 0.25f;
  if (local != nullptr && localLoad > threshold && !local->GetPrimarySession().IsSettling() && best != nullptr &&
      localLoad > kLoadMargin * minLoad) {
    best->ResetUnsettledTime();
    return bestMachine;
  }
  return oNet2::MachineHandle();
}

// --- Session changes and islands --------------------------------------------------------

void LocationDirectory::PublishSessionChange(Location&, SessionChange& change) {
  if (sessionChanges_.IsIdle()) return;
  // The hub takes the address of its argument, and the argument is itself a SessionChange*, so
  // subscribers work on the caller's change.
  SessionChange* argument = &change;
  sessionChanges_.Run(&argument);
}

void LocationDirectory::ReleaseIsland(const std::shared_ptr<IslandClaim>& island) {
  if (island == nullptr) return;
  if (!island->WakeSession().IsSet()) return;
  // The claim goes now, the session later: the island waits in releasing_ until Update finds no
  // local object holding it.
  island->ReleaseClaim();
  releasing_.push_back(island);
}

void LocationDirectory::ReleaseAllIslands() {
  for (const std::shared_ptr<IslandClaim>& island : releasing_) island->WakeSession().LeaveLocalMachine();
  releasing_.clear();
}

bool LocationDirectory::Update(float) {
  for (auto it = releasing_.begin(); it != releasing_.end();) {
    // A reference obtained from the island, so the session is left before erase can free that
    // island.
    const SessionHandle& session = (*it)->WakeSession();
    bool held = false;
    if (session.IsSet()) {
      for (const GameObjectHandle& member : session->Objects()) {
        // One object with local authority that is going live or beyond is enough to keep the
        // island for another frame.
        if (member.IsGoingLiveOrLater() && member.HasLocalAuthority()) {
          held = true;
          break;
        }
      }
    }
    if (held) {
      ++it;
      continue;
    }
    session.LeaveLocalMachine();
    it = releasing_.erase(it);
  }
  return false;
}
