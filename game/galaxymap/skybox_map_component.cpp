/*
 * Moves a centre through a small state machine until eight octant lists hold the sky seen from it.
 * FrameEndUpdate turns the configured names into system requests, Update builds the named objects
 * from those once, and then steps through named objects, octree query, octree stars and sort.
 * SetCentre restarts that walk from any state by emptying the lists, resetting the walk positions
 * and joining the frame pass again. Star ids noted while the named objects are placed keep the
 * octree stage from adding the same star twice. Long stages keep their position in members, so a
 * call that runs out of time resumes where it stopped.
 */
#include "game/galaxymap/skybox_map_component.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/objects/interface_wait.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "game/interfaces/map_visibility.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"

const UpdatePass<SkyboxMapComponent, &SkyboxMapComponent::frameSlot_, float, &SkyboxMapComponent::Update>
    SkyboxMapComponent::kFramePass;
const UpdatePass<SkyboxMapComponent, &SkyboxMapComponent::frameEndSlot_, float, &SkyboxMapComponent::FrameEndUpdate>
    SkyboxMapComponent::kFrameEndPass;

namespace skybox_map_component_detail {

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes
// above 127 are where char is signed. An empty name gives an empty key.
std::string LowerName(const oStringA& name) {
  std::string lower(name.IsEmpty() ? "" : name.Text());
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A slot counts as joined in every state but these two.
bool Listed(uint32_t state) { return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved; }

// The first prime at or above n.
size_t PrimeAtLeast(size_t n) {
  // Trial division up to the square root: 18 fails at 2, then 19 survives 2, 3 and 4 and is
  // returned. An n of 0 or 1 ends at 2.
  for (;; ++n) {
    bool prime = n >= 2;
    for (size_t d = 2; prime && d * d <= n; ++d) prime = n % d != 0;
    if (prime) return n;
  }
}

// Uses x, y and z only; w plays no part.
float Distance(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace skybox_map_component_detail

SkyboxMapComponent::SkyboxMapComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The index bits select the signs: bit 0 is x, bit 1 is y, bit 2 is z. Octant 5 (binary 101)
  // gets (1, -1, 1).
  for (uint32_t i = 0; i < 8; ++i) {
    octants_[i].signs =
        oVector4((i & 1u) != 0 ? 1.0f : -1.0f, (i & 2u) != 0 ? 1.0f : -1.0f, (i & 4u) != 0 ? 1.0f : -1.0f, 0.0f);
  }
  basis_[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  basis_[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  basis_[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  namedObjects_.rehash(kNamedObjectBuckets);
  // At the end means nothing left to place, which Update's idle test relies on before any object
  // has been built.
  namedWalk_ = namedObjects_.end();
  shownIds_.rehash(kShownIdBuckets);
}

SkyboxMapComponent::~SkyboxMapComponent() {
  // The passes go first, since Update works through octree_ and must not be scheduled on one that
  // is being taken down.
  LeavePasses();
  StopOctree();
  // The octree's handle of the own queue goes first; the provider's, the
  // last, destroys the queue once its jobs are done.
  octree_.reset();
  ownQueues_.reset();
}

void SkyboxMapComponent::OnAttached() {
  positions_.clear();
  skyEnabled_ = false;
  // The block is read by memcpy into typed storage, so it needs no particular alignment.
  const auto* bytes = static_cast<const unsigned char*>(Data());
  if (bytes == nullptr || DataBytes() < sizeof(SkyboxMapDescription)) return;
  SkyboxMapDescription head;
  std::memcpy(&head, bytes, sizeof(head));
  skyEnabled_ = head.skyEnabled != 0;
  // Dividing the bytes that are left avoids multiplying an unchecked count. With an 8-byte header
  // and 24-byte positions, 80 bytes have room for (80 - 8) / 24 = 3; a count of 4 leaves the list
  // empty, while the sky flag already read stays in force.
  const uint64_t room = (DataBytes() - sizeof(SkyboxMapDescription)) / sizeof(SkyboxMapPosition);
  if (head.positionCount > room) return;
  positions_.resize(head.positionCount);
  if (head.positionCount != 0) {
    std::memcpy(positions_.data(), bytes + sizeof(SkyboxMapDescription), positions_.size() * sizeof(SkyboxMapPosition));
  }
  for (SkyboxMapPosition& p : positions_) {
    p.x += kOffsetX;
    p.y += kOffsetY;
    p.z += kOffsetZ;
  }
}

// Can be called repeatedly: an octree already made is kept, and after a failed attempt ownQueues_
// survives, so a retry doesn't create a second queue.
bool SkyboxMapComponent::MakeOctree() {
  if (octree_ != nullptr) return true;
  auto* sectors = Find<IGalaxySectors>();
  auto* access = Find<SystemAccess>();
  auto* queues = static_cast<IJobQueueProvider*>(Find(InterfaceIdOf<IJobQueueProvider>()));
  // Without a queue provider above it the sky generates its cells on a
  // queue of its own, served by the application's worker threads (none
  // without them: a queue no thread serves would never finish).
  const uint32_t workers = gWorkerThreadsMask.load(std::memory_order_acquire);
  if (queues == nullptr && ownQueues_ == nullptr && workers != 0) {
    if (JobSystem* jobs = JobSystem::Instance()) {
      JobQueue* queue = jobs->CreateQueueNamed(kOwnQueueName, kOwnQueueEntries, workers, 1);
      if (queue != nullptr) ownQueues_ = std::make_unique<OneQueueProvider>(queue);
    }
  }
  if (queues == nullptr) queues = ownQueues_.get();
  octree_ = GalaxyOctree::MakeOver(sectors, access, queues, &gFrameUpdateHub);
  if (octree_ == nullptr) return false;
  return true;
}

void SkyboxMapComponent::StopOctree() {
  // The octree object itself stays, so MakeOctree finds it again. Clearing queryApplied_ makes the
  // next ApplyQuery rebuild the query that Reset dropped.
  if (octree_ != nullptr) octree_->Reset();
  queryApplied_ = false;
}

bool SkyboxMapComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const auto* access = Find<SystemAccess>();
  if (access == nullptr || !access->IsReady()) {
    return AppendInterfaceWait<SystemAccess>(reporter, *this, ServiceRef(InterfaceIdFor<SystemAccess>()));
  }
  // Either step may fail on early calls. Returning false leaves the check unfinished, and the
  // reason text is only added when somebody collects it.
  if (!MakeOctree() || !octree_->Bind()) {
    if (reporter.IsCollecting()) reporter.AddReasonText(GalaxyOctree::kNotReadyReason);
    return false;
  }
  const auto* settings = Find<IGalaxySettings>();
  const size_t named = settings != nullptr ? settings->NamedObjectCount() : 0;
  // Sizes the table before FrameEndUpdate fills it. 100 names ask for 101, which is prime already;
  // no names, or no settings, give 17.
  namedSystems_.rehash(skybox_map_component_detail::PrimeAtLeast(std::max<size_t>(17, named + 1)));
  namedSystemPosition_ = 0;
  SubscriberSlot::SubscribeFrameEnd(frameEndSlot_, kFrameEndPass);
  return true;
}

bool SkyboxMapComponent::ReadinessPhase3(ReadinessReporter&) {
  // From here SetClientFlag is ignored and ClientFlag reads false, while the octree and the passes
  // carry on until the next check.
  stopping_ = true;
  return true;
}

bool SkyboxMapComponent::ReadinessPhase4(ReadinessReporter&) {
  StopOctree();
  LeavePasses();
  return true;
}

void SkyboxMapComponent::JoinFramePass() { SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass); }

void SkyboxMapComponent::LeavePasses() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeFrameEnd(frameEndSlot_, kFrameEndPass);
}

bool SkyboxMapComponent::InFramePass() const { return skybox_map_component_detail::Listed(frameSlot_.GetState()); }

bool SkyboxMapComponent::InFrameEndPass() const {
  return skybox_map_component_detail::Listed(frameEndSlot_.GetState());
}

void SkyboxMapComponent::OnActivated() {
  if (!skyEnabled_) {
    // A disabled sky has no named objects to wait for; left set, the flag would only describe work
    // that Update never does.
    namedPending_ = false;
  } else if (namedPending_) {
    JoinFramePass();
  }
  const auto* settings = Find<IGalaxySettings>();
  auto* region = Find<IGalacticRegion>();
  auto* access = Find<SystemAccess>();
  if (settings != nullptr) {
    const OutlineSetEntry* sets = settings->OutlineSets();
    for (size_t s = 0; s < settings->OutlineSetCount(); ++s) {
      PendingOutlineSet pending;
      pending.setId = sets[s].setId;
      // Without the region or access service the set is still added, but with no pairs, and
      // UpdateOutlineSets then passes it on as a ready set without lines.
      for (size_t p = 0; p < sets[s].pairCount && region != nullptr && access != nullptr; ++p) {
        const SystemAddress a = region->FindSystemByName(sets[s].pairs[p][0]);
        const SystemAddress b = region->FindSystemByName(sets[s].pairs[p][1]);
        PendingPair pair{access->GetSystem(a), access->GetSystem(b)};
        // Found: resolving or resolved.
        if (pair.first && pair.second && pair.first->State() != SystemRequest::kNoStar &&
            pair.second->State() != SystemRequest::kNoStar) {
          pending.pairs.push_back(std::move(pair));
        }
      }
      pendingOutlines_.push_back(std::move(pending));
    }
  }
  // Joined even with the sky disabled, because the outline sets are resolved by the same pass.
  JoinFramePass();
}

void SkyboxMapComponent::OnDeactivated() {
  stopping_ = true;
  // Held across the whole teardown, so a reader that takes the lock sees either the old lists or
  // empty ones.
  lock_.Lock();
  StopOctree();
  LeavePasses();
  for (SkyOctant& octant : octants_) octant.records.clear();
  labels_.clear();
  labelDirections_.clear();
  namedObjects_.clear();
  // clear() invalidates the stored iterator, so it has to be set again before anything compares
  // it.
  namedWalk_ = namedObjects_.end();
  namedSystems_.clear();
  namedSystemPosition_ = 0;
  pendingOutlines_.clear();
  readyOutlines_.clear();
  nodeWalk_ = 0;
  entryWalk_ = 0;
  lock_.Unlock();
}

void SkyboxMapComponent::GetBasis(oVector4 out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = basis_[i];
}

void SkyboxMapComponent::SetBasis(const oVector4 basis[3]) {
  for (int i = 0; i < 3; ++i) basis_[i] = basis[i];
}

const oStringA& SkyboxMapComponent::Label(const skybox_sky::SkyRecord& record) const {
  static const oStringA kNone;
  // Labels are numbered from 1, so 0 can mean none: label 1 is labels_[0]. The empty string is
  // static because a reference to it is returned.
  return record.label != 0 && record.label <= labels_.size() ? labels_[record.label - 1] : kNone;
}

bool SkyboxMapComponent::LabelDirection(const char* name, oVector4* out) const {
  // The keys are names as the systems spell them, not the lower-case keys of namedObjects_, so the
  // case must match.
  const auto found = labelDirections_.find(name);
  if (found == labelDirections_.end()) return false;
  *out = found->second;
  return true;
}

bool SkyboxMapComponent::OverBudget(Clock::time_point start) {
  // Callers test this after finishing an item, so every call makes progress however slow the item
  // was. The cast drops fractions, so 1000.9 us still counts as within budget.
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() > kBudgetMicroseconds;
}

// --- Moving the centre ----------------------------------------------------------

void SkyboxMapComponent::SetCentre(const oVector4& position, bool force) {
  // An unforced move of no more than kSameCentre keeps the sky already gathered. hasCentre_ lets
  // the first centre through whatever centre_ held before.
  if (!force && hasCentre_) {
    const float dx = position.x() - centre_.x(), dy = position.y() - centre_.y(), dz = position.z() - centre_.z();
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= kSameCentre) return;
  }
  centre_ = position;
  hasCentre_ = true;
  shownIds_.clear();
  // Buckets are set aside up front so that adding the named stars seldom has to rehash.
  shownIds_.rehash(kShownIdBucketsAfterMove);
  lock_.Lock();
  labelDirections_.clear();
  lock_.Unlock();
  skyComplete_ = false;
  if (skyEnabled_) {
    state_ = kNamedObjects;
    const SystemAddress cell = SystemAddress::CellFromPosition(position, 0);
    const auto* sectors = Find<IGalaxySectors>();
    const auto* visibility = Find<IMapVisibility>();
    // The density is scaled by 1/32768, so 16384 becomes 0.5. A missing service gives 0 for its
    // value and the radii are still computed.
    const float density = sectors != nullptr ? static_cast<float>(sectors->SectorDensity(cell)) / 32768.0f : 0.0f;
    const float distance = visibility != nullptr ? visibility->VisibilityDistance(cell) : 0.0f;
    skybox_map::LevelRadii(density, distance, radii_);
    // Records refer to labels by index, so both are emptied under one hold of the lock; otherwise
    // a reader could pair an old record with a new label. The walk positions go too, as they index
    // the nodes of the previous query.
    lock_.Lock();
    for (SkyOctant& octant : octants_) octant.records.clear();
    labels_.clear();
    nodeWalk_ = 0;
    entryWalk_ = 0;
    queryApplied_ = false;
    // Starts the new query at once, so cells can be generated while the named objects are placed.
    // Without an octree this does nothing and the query state tries again.
    ApplyQuery();
    lock_.Unlock();
    // If the named objects are not built yet the map is empty and this equals end();
    // BuildNamedObjects sets it again.
    namedWalk_ = namedObjects_.begin();
  }
  // The pass leaves the hub when a sky is complete, so every accepted move has to join it again.
  JoinFramePass();
}

void SkyboxMapComponent::ApplyQuery() {
  // Rebuilds once per centre: queryApplied_ makes later calls cheap until SetCentre or StopOctree
  // clears it. Both callers hold lock_.
  if (queryApplied_ || octree_ == nullptr) return;
  octree_->Rebuild(OctreeFocusRegion::FromFocus(SetW(centre_, 0.0f), radii_));
  queryApplied_ = true;
}

// --- Frame-end pass: the named systems ------------------------------------------

bool SkyboxMapComponent::FrameEndUpdate(float) {
  const Clock::time_point start = Clock::now();
  if (skyEnabled_) {
    const auto* settings = Find<IGalaxySettings>();
    const size_t n = settings != nullptr ? settings->NamedObjectCount() : 0;
    if (n != 0) {
      auto* region = Find<IGalacticRegion>();
      auto* access = Find<SystemAccess>();
      // Returning false stays in the pass, so the services are looked up again on the next call.
      if (region == nullptr || access == nullptr) return false;
      const char* const* names = settings->NamedObjects();
      while (namedSystemPosition_ < n) {
        const SystemAddress address = region->FindSystemByName(names[namedSystemPosition_]);
        // A name the region doesn't know is skipped. The key is the name's index, so gaps are
        // harmless.
        if (address.Value() != 0) {
          namedSystems_[static_cast<uint32_t>(namedSystemPosition_)] = access->GetSystem(address);
        }
        // Advanced before the budget test, so the next call starts on the following name. The last
        // name never causes an extra call, even over budget.
        ++namedSystemPosition_;
        if (namedSystemPosition_ < n && OverBudget(start)) return false;
      }
    }
  }
  // Also reached with the sky disabled or no names listed, since SkyboxMapQueue::ReadinessPhase2
  // waits for this flag.
  namesResolved_ = true;
  return true;
}

// --- Frame pass -------------------------------------------------------------------

bool SkyboxMapComponent::UpdateOutlineSets() {
  // The index moves on only past sets that must wait; erasing a finished one brings the next into
  // the same place. A set without pairs is ready at once.
  for (size_t s = 0; s < pendingOutlines_.size();) {
    PendingOutlineSet& pending = pendingOutlines_[s];
    bool resolved = true;
    for (PendingPair& pair : pending.pairs) {
      // Goes on after a failure, so later pairs in the set are asked to resolve in the same call.
      if (!pair.first.Resolve() || !pair.second.Resolve()) resolved = false;
    }
    if (!resolved) {
      ++s;
      continue;
    }
    SkyOutlineSet ready;
    ready.setId = pending.setId;
    for (const PendingPair& pair : pending.pairs) {
      const oVector4 a = pair.first.GetPosition();
      const oVector4 b = pair.second.GetPosition();
      ready.lines.push_back(SkyOutlineLine{{a.x(), a.y(), a.z()}, {b.x(), b.y(), b.z()}, {1.0f, 1.0f, 1.0f, 1.0f}});
    }
    readyOutlines_.push_back(std::move(ready));
    pendingOutlines_.erase(pendingOutlines_.begin() + static_cast<std::ptrdiff_t>(s));
  }
  return pendingOutlines_.empty();
}

bool SkyboxMapComponent::SourceOf(const SystemRequestRef& request, const oVector4& position, skybox_map::SkySource* out,
                                  int32_t* starId) const {
  // Fails for a null request as well as for one that has no star yet.
  SectorStar* star = request ? request->Star() : nullptr;
  // Companions (a star with a primary) are drawn with their primary.
  if (star == nullptr || star->primaryId != -1) return false;
  const int32_t magnitude = sector_star::GetAbsoluteMagnitude(*star);
  out->position = position;
  // The stored magnitude is in 1/65536 steps: 327680 reads as 5.0, and 3276800 would be 50 but is
  // capped at 40. Size and second size below are scaled the same way, with divisors of their own.
  out->absoluteMagnitude = std::min(static_cast<float>(magnitude) / 65536.0f, kNoMagnitude);
  skybox_map::MixColours(sector_star::GetClassColour(*star), sector_star::GetKindColour(*star), out->rgb);
  out->kind = star->Kind();
  out->size = static_cast<float>(star->radius) / 32768.0f;
  out->secondSize = static_cast<float>(sector_star::GetMass(*star)) / 4096.0f;
  *starId = star->ownId;
  return true;
}

bool SkyboxMapComponent::BuildNamedObjects() {
  // Waits until FrameEndUpdate has gone through the whole list; after that namedSystems_ is no
  // longer being filled.
  if (!namesResolved_) return false;
  for (auto& [index, request] : namedSystems_) {
    if (!request.Resolve()) continue;
    const oVector4 position = request.GetPosition();
    if (skybox_map_component_detail::Distance(position, centre_) <= kSameCentre) continue;
    NamedObject object;
    if (!SourceOf(request, position, &object.source, &object.starId)) continue;
    object.name = request.GetName();
    if (object.name.IsEmpty()) continue;
    // Names that differ only in case share one entry, and the one visited last stays.
    namedObjects_[skybox_map_component_detail::LowerName(object.name)] = object;
  }
  namedPending_ = false;
  // Insertions may have rehashed the map and invalidated the old iterator, so the walk starts over
  // from the front.
  namedWalk_ = namedObjects_.begin();
  return true;
}

void SkyboxMapComponent::AddRecord(uint32_t octant, const skybox_sky::SkyRecord& record) {
  // The mask keeps the index within the eight lists. Callers hold lock_.
  octants_[octant & 7u].records.push_back(record);
}

bool SkyboxMapComponent::RunNamedObjects(Clock::time_point start) {
  while (namedWalk_ != namedObjects_.end()) {
    const NamedObject& object = namedWalk_->second;
    const char* name = object.name.Text();
    skybox_sky::SkyRecord record;
    uint32_t octant = 0;
    if (skybox_map::NamedObjectRecord(object.source, centre_, &record, &octant)) {
      // RunOctreeStars skips the ids gathered here, so this stage has to finish first. Objects
      // without an id can't be matched and aren't noted.
      if (object.starId != -1) shownIds_.insert(object.starId);
      // The number is the record's magnitude rounded to two places: "Name, -1.46" for -1.456.
      oStringA label = oStringA::FromFormat("%s, %.2f", name, static_cast<double>(record.magnitude));
      // Readers look labels up under the lock.
      lock_.Lock();
      labelDirections_[name] = oVector4(record.direction[0], record.direction[1], record.direction[2], 0.0f);
      // Pushed before the size is read, so the first label gets number 1 and 0 remains free for
      // records without one.
      labels_.push_back(std::move(label));
      record.label = static_cast<uint32_t>(labels_.size());
      AddRecord(octant, record);
      lock_.Unlock();
    }
    ++namedWalk_;
    // The iterator is already past the placed object, so the next call goes on from there. With
    // nothing left the stage ends even if time is up.
    if (namedWalk_ != namedObjects_.end() && OverBudget(start)) return false;
  }
  return true;
}

bool SkyboxMapComponent::RunOctreeStars(Clock::time_point start) {
  const std::vector<GalaxyOctreeNode*>& nodes = octree_->Nodes();
  // Held shared for the whole slice, so the points can be read while other readers are let in.
  octree_->Lock().LockShared();
  bool done = true;
  // The entry index is reset only when a node is finished. Stopping after entry 41 of node 3
  // leaves nodeWalk_ at 3 and entryWalk_ at 42, and the next call takes up there.
  for (; nodeWalk_ < nodes.size() && done; ++nodeWalk_, entryWalk_ = 0) {
    // A cell's stars only: its body entries are its nebulae and clusters,
    // which the map draws as volumes of their own.
    const std::vector<OctreePointEntry>& points = nodes[nodeWalk_]->points;
    while (entryWalk_ < points.size()) {
      // Advanced before the star is handled, so running out of time can't add it twice.
      const OctreePointEntry& p = points[entryWalk_++];
      skybox_map::SkySource source;
      int32_t id = -1;
      // A star without an id can't be compared with the named ones, so it is let through.
      if (SourceOf(p.request, oVector4(p.x, p.y, p.z, 0.0f), &source, &id) && (id == -1 || shownIds_.count(id) == 0)) {
        skybox_sky::SkyRecord record;
        uint32_t octant = 0;
        if (skybox_map::StarRecord(source, centre_, &record, &octant)) AddRecord(octant, record);
      }
      // Tested for skipped entries too, so a long run of companions or stars already shown can't
      // overrun the slice.
      if (OverBudget(start)) {
        done = false;
        break;
      }
    }
    // Leaves before the loop's increment, which would otherwise skip the rest of this node.
    if (!done) break;
  }
  octree_->Lock().UnlockShared();
  return done;
}

bool SkyboxMapComponent::Update(float) {
  const Clock::time_point start = Clock::now();
  // Runs on every call, whatever the sky's state, since the outline sets don't depend on a centre.
  const bool outlinesDone = UpdateOutlineSets();
  if (namedPending_ && skyEnabled_) {
    if (!BuildNamedObjects()) return false;
    // The sky of a centre already set still has to be gathered.
    return outlinesDone && state_ == kIdle;
  }
  // At most one stage runs per call, and a stage that isn't done keeps its state for the next.
  switch (state_) {
    case kNamedObjects:
      if (RunNamedObjects(start)) state_ = kOctreeQuery;
      break;
    case kOctreeQuery:
      if (octree_ == nullptr) break;
      lock_.Lock();
      ApplyQuery();
      lock_.Unlock();
      // Both are needed: reading the cells sooner would leave out stars still being generated or a
      // change of nodes still to come.
      if (octree_->AllNodesGenerated() && !octree_->WantsUpdate()) {
        // An eighth of the stars, but never more than a list keeps: around
        // Sol the query holds some six million stars, and reserving for all
        // of them ran the heap out.
        const uint32_t share = std::min(octree_->CountGeneratedStars() / 8, skybox_map::kOctantRecords);
        lock_.Lock();
        // Added to the current size because the named objects are in the lists already.
        for (SkyOctant& octant : octants_) octant.records.reserve(octant.records.size() + share);
        lock_.Unlock();
        state_ = kOctreeStars;
      }
      break;
    case kOctreeStars: {
      lock_.Lock();
      const bool done = RunOctreeStars(start);
      lock_.Unlock();
      if (done) state_ = kSort;
      break;
    }
    case kSort:
      lock_.Lock();
      // The octree stage appends in node order and without a limit, so order and length are
      // settled here, before the sky can be reported complete.
      for (SkyOctant& octant : octants_) skybox_map::SortAndCut(octant.records);
      lock_.Unlock();
      state_ = kIdle;
      break;
    default:
      break;
  }
  // After the sort this already holds in the same call. Outline sets that are still resolving keep
  // the pass running even so.
  const bool idle = !skyEnabled_ || (!namedPending_ && namedWalk_ == namedObjects_.end() && state_ == kIdle);
  if (idle && outlinesDone) {
    skyComplete_ = true;
    return true;
  }
  return false;
}
