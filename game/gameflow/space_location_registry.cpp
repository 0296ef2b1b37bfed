/*
 * Keeps the ships and stations of a space location in two lists of pooled entries, with one map
 * from object to entry for both and an index of ship handles for counting. WaitPass waits for the
 * previous job batch, MainPass posts the next one and sorts the ships around the player's ship,
 * and the two physics passes dispatch probes and wait for their fence. The nearest-ship queries
 * rely on the order that sort leaves. Shutdown goes in steps: the index is cleared, both lists
 * must become empty, then the jobs are waited for and the queue is released.
 */
#include "game/gameflow/space_location_registry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/world.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"

namespace {

const UpdatePass<SpaceLocationRegistry, &SpaceLocationRegistry::waitSlot_, float, &SpaceLocationRegistry::WaitPass>
    kRegistryWaitPass;
const UpdatePass<SpaceLocationRegistry, &SpaceLocationRegistry::mainSlot_, float, &SpaceLocationRegistry::MainPass>
    kRegistryMainPass;
const UpdatePass<SpaceLocationRegistry, &SpaceLocationRegistry::physicsPostSlot_, float,
                 &SpaceLocationRegistry::PostPhysicsPass>
    kRegistryPhysicsPostPass;
const UpdatePass<SpaceLocationRegistry, &SpaceLocationRegistry::physicsWaitSlot_, float,
                 &SpaceLocationRegistry::WaitPhysicsPass>
    kRegistryPhysicsWaitPass;

template <class I>
I* OwnedInterface(GameObject* object) {
  return static_cast<I*>(object->LookupInterface(InterfaceIdFor<I>()));
}

}  // namespace

SpaceLocationRegistry::SpaceLocationRegistry(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      entries_(&entrySource_, sizeof(SpaceObjectEntry),
               kEntriesPerBlock * sizeof(SpaceObjectEntry) + FixedAllocator::kBlockHeaderBytes) {
  physicsPostSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubB>());
  physicsWaitSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) {
    owner->ResolveInParents(physicsPostSlot_.hub);
    owner->ResolveInParents(physicsWaitSlot_.hub);
  }
  // The list is chosen before OnActivated subscribes the slot, so the pass joins its hub already
  // in the right place.
  SubscriberSlot::MoveToList(physicsPostSlot_, kRegistryPhysicsPostPass, kPhysicsPostList);
}

SpaceLocationRegistry::~SpaceLocationRegistry() {
  // The order matters: no pass may run and no posted job may be unfinished when the entries go
  // back to the pool, and WaitForJobs needs the queue, which is released last.
  Unsubscribe();
  WaitForJobs();
  shipIndex_.clear();
  for (SpaceObjectEntry* entry : ships_) Release(entry);
  for (SpaceObjectEntry* entry : stations_) Release(entry);
  if (queue_ != nullptr) queue_->Release();
}

void SpaceLocationRegistry::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISpaceLocationRegistry>(registry, this, clearing);
}

void SpaceLocationRegistry::OnAttached() {
  // The count sits at bytes 8 to 11; a record under 12 bytes leaves it at 0, and
  // IsAmongNearestShips then looks at one entry.
  if (Data() != nullptr && DataBytes() >= 3 * sizeof(uint32_t)) {
    std::memcpy(&nearestCount_, static_cast<const uint8_t*>(Data()) + 2 * sizeof(uint32_t), sizeof(uint32_t));
  }
}

JobQueue* SpaceLocationRegistry::Queue() const { return queue_ != nullptr ? queue_->Queue() : nullptr; }

void SpaceLocationRegistry::WaitForJobs() {
  JobQueue* queue = Queue();
  // A fence of 0 means there is no batch to wait for, so a second call returns at once.
  if (jobFence_ != 0 && queue != nullptr) queue->WaitForFence(jobFence_, kJobWaitHelp);
  jobFence_ = 0;
}

bool SpaceLocationRegistry::ReadinessPhase2(ReadinessReporter& reporter) {
  if (queue_ == nullptr) {
    auto* provider = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
    if (provider != nullptr) queue_ = provider->GetQueue(oStringA());
  }
  if (queue_ == nullptr) {
    reporter.AppendFormat("Waiting for interface %s that isn't bound", "IJobQueueProvider");
    return false;
  }
  jobFence_ = 0;
  return true;
}

bool SpaceLocationRegistry::ReadinessPhase3(ReadinessReporter& reporter) {
  // Ships still listed stop counting in CountShips from here on. The lists shrink only through
  // RemoveShip and RemoveStation, and this step answers false until both are empty.
  shipIndex_.clear();
  if (!ships_.empty()) {
    reporter.AppendArrayWait("m_spaceShips", ships_);
    return false;
  }
  if (!stations_.empty()) {
    reporter.AppendArrayWait("m_spaceStations", stations_);
    return false;
  }
  return true;
}

bool SpaceLocationRegistry::ReadinessPhase4(ReadinessReporter&) {
  // The wait needs the queue, so it comes before the release; the null then keeps the destructor
  // from releasing the queue again.
  WaitForJobs();
  if (queue_ != nullptr) queue_->Release();
  queue_ = nullptr;
  return true;
}

void SpaceLocationRegistry::OnActivated() {
  // The flag keeps a repeated activation from subscribing the slots twice and lets both
  // OnDeactivated and the destructor call Unsubscribe.
  if (subscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(waitSlot_, kRegistryWaitPass);
  SubscriberSlot::SubscribeFrameUpdate(mainSlot_, kRegistryMainPass);
  SubscriberSlot::SubscribeLocal(physicsPostSlot_, kRegistryPhysicsPostPass);
  SubscriberSlot::SubscribeLocal(physicsWaitSlot_, kRegistryPhysicsWaitPass);
  subscribed_ = true;
}

void SpaceLocationRegistry::Unsubscribe() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(waitSlot_, kRegistryWaitPass);
  SubscriberSlot::UnsubscribeFrameUpdate(mainSlot_, kRegistryMainPass);
  SubscriberSlot::UnsubscribeLocal(physicsPostSlot_, kRegistryPhysicsPostPass);
  SubscriberSlot::UnsubscribeLocal(physicsWaitSlot_, kRegistryPhysicsWaitPass);
  subscribed_ = false;
}

void SpaceLocationRegistry::OnDeactivated() {
  Unsubscribe();
  WaitForJobs();
}

// --- Members ------------------------------------------------------------------------------

SpaceObjectEntry* SpaceLocationRegistry::Add(GameObject* object, std::vector<SpaceObjectEntry*>& list) {
  if (object == nullptr) return nullptr;
  // The map covers ships and stations alike, so an object can be in one of the two lists but not
  // in both.
  if (objects_.count(object) != 0) {
    ObjectLogFormat(1, "SpaceLocationRegistry: %s is already registered", object->Name().Text());
    return nullptr;
  }
  void* memory = entries_.Alloc();
  if (memory == nullptr) return nullptr;
  // The interface pointers are looked up once and used again by later sorts, so an object has to
  // be removed here before it is destroyed.
  auto* entry =
      ::new (memory) SpaceObjectEntry{object, object->Handle(), OwnedInterface<ILocation>(object),
                                      OwnedInterface<IDamageable>(object), OwnedInterface<IShipControl>(object)};
  list.push_back(entry);
  objects_[object] = entry;
  return entry;
}

// Takes the entry out of the list and the map without freeing it: RemoveShip still reads its
// handle, and the caller must then pass it to Release.
SpaceObjectEntry* SpaceLocationRegistry::Remove(GameObject* object, std::vector<SpaceObjectEntry*>& list) {
  auto found = objects_.find(object);
  if (found == objects_.end()) return nullptr;
  SpaceObjectEntry* entry = found->second;
  // Checked before anything changes, so RemoveStation called with a registered ship leaves that
  // ship in place.
  if (std::find(list.begin(), list.end(), entry) == list.end()) return nullptr;
  list.erase(std::remove(list.begin(), list.end(), entry), list.end());
  objects_.erase(found);
  return entry;
}

void SpaceLocationRegistry::Release(SpaceObjectEntry* entry) {
  // The entry was built with placement new in pool memory, so its destructor is called by hand
  // before the memory goes back.
  entry->~SpaceObjectEntry();
  entries_.Free(entry);
}

void SpaceLocationRegistry::AddShip(GameObject* object) {
  SpaceObjectEntry* entry = Add(object, ships_);
  if (entry == nullptr) return;
  // A ship without ISpaceShip is still listed and sorted, but CountShips does not see it.
  if (const auto* ship = OwnedInterface<ISpaceShip>(object)) {
    shipIndex_[ship->GetClassBit()][ship->GetCategory()].insert(entry->handle);
  }
}

void SpaceLocationRegistry::RemoveShip(GameObject* object) {
  SpaceObjectEntry* entry = Remove(object, ships_);
  if (entry == nullptr) return;
  // Class bit and category are read afresh, so the handle is found only while both are what they
  // were in AddShip.
  if (const auto* ship = OwnedInterface<ISpaceShip>(object)) {
    shipIndex_[ship->GetClassBit()][ship->GetCategory()].erase(entry->handle);
  }
  Release(entry);
}

void SpaceLocationRegistry::AddStation(GameObject* object) { Add(object, stations_); }

void SpaceLocationRegistry::RemoveStation(GameObject* object) {
  if (SpaceObjectEntry* entry = Remove(object, stations_)) Release(entry);
}

void SpaceLocationRegistry::QueueJob(JobDescriptor* job) {
  if (job != nullptr) pendingJobs_.push_back(job);
}

void SpaceLocationRegistry::RemoveTrackedObject(const GameObjectHandle& object) {
  // Removes every copy of the handle, since AddTrackedObject does not look for duplicates.
  // Pointers from TrackedBegin must not be kept across this call.
  tracked_.erase(std::remove(tracked_.begin(), tracked_.end(), object), tracked_.end());
  // With a capacity of 8, having 3 handles left asks for a shrink and having 4 does not.
  if (tracked_.size() < tracked_.capacity() / 2) tracked_.shrink_to_fit();
}

int32_t SpaceLocationRegistry::CountShips(uint32_t classKey, uint32_t category) const {
  size_t count = 0;
  for (const auto& [key, categories] : shipIndex_) {
    // Key 0 stands for every class. With 3 ships under class 1, category 2 and 1 ship under class
    // 4, category 2, the arguments (0, 2) give 4 and (1, kEveryCategory) give 3.
    if (classKey != 0 && key != classKey) continue;
    for (const auto& [kind, ships] : categories) {
      if (category == kEveryCategory || kind == category) count += ships.size();
    }
  }
  return static_cast<int32_t>(count);
}

GameObjectHandle SpaceLocationRegistry::PlayerShip() const {
  const auto* players = LookupInterface<IPlayerService>();
  GameObjectHandle character;
  if (players == nullptr || !players->GetLocalCharacter(&character)) return GameObjectHandle();
  const auto* player = character.GetInterfacePlain<IPlayerCharacter>();
  return player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
}

// Looks for the ship among the first entries of the sorted list. The player's own ship is expected
// in front at distance 0, hence one entry more than the ships asked for: 2 for the nearest other
// ship, 4 when nearestCount_ is 3. The player's ship itself gets false.
bool SpaceLocationRegistry::NearestWalk(const GameObjectHandle& ship, size_t entries) const {
  for (size_t i = 0; i < ships_.size() && i < entries; ++i) {
    if (ship == PlayerShip()) return false;
    if (ships_[i]->handle == ship) return true;
  }
  return false;
}

bool SpaceLocationRegistry::IsNearestOtherShip(const GameObjectHandle& ship) const { return NearestWalk(ship, 2); }

bool SpaceLocationRegistry::IsAmongNearestShips(const GameObjectHandle& ship) const {
  return NearestWalk(ship, static_cast<size_t>(nearestCount_) + 1);
}

// --- Passes ---------------------------------------------------------------------------------

bool SpaceLocationRegistry::WaitPass(float) {
  WaitForJobs();
  return false;
}

bool SpaceLocationRegistry::MainPass(float) {
  JobQueue* queue = Queue();
  // Without a queue the jobs stay pending for a later frame. The new fence overwrites the old one,
  // so WaitPass must have waited for that first.
  if (!pendingJobs_.empty() && queue != nullptr) {
    for (JobDescriptor* job : pendingJobs_) queue->PostJob(job, 0);
    jobFence_ = queue->CloseBatch();
    pendingJobs_.clear();
  }
  const GameObjectHandle player = PlayerShip();
  // With no live player ship the list keeps its former order.
  if (player.IsLive()) {
    auto found = objects_.find(GameObject::FromHandle(player));
    const ILocation* location = found != objects_.end() ? found->second->location : nullptr;
    // A player's ship that is not registered here has no cached location, so the object itself is
    // asked.
    if (location == nullptr) {
      if (GameObject* object = GameObject::FromHandle(player)) location = OwnedInterface<ILocation>(object);
    }
    if (location != nullptr) {
      oMatrix44 transform;
      location->GetTransform(&transform);
      const float point[3] = {transform.translation.x(), transform.translation.y(), transform.translation.z()};
      SortEntriesByDistance(ships_.data(), ships_.size(), point);
    }
  }
  return false;
}

bool SpaceLocationRegistry::PostPhysicsPass(float) {
  GameObject* owner = GetOwner();
  auto* physics = owner != nullptr ? OwnedInterface<IPhysicsSystem>(owner) : nullptr;
  oPhysics::World* world = physics != nullptr ? physics->GetWorld() : nullptr;
  if (world == nullptr) return false;
  // Dispatching comes first so that the fence taken next covers these probes.
  physics->DispatchProbes();
  physicsFence_ = oPhysics::World::ProbeFence(world);
  return false;
}

bool SpaceLocationRegistry::WaitPhysicsPass(float) {
  oPhysics::BatchedRayCastProbe::WaitFence(physicsFence_);
  return false;
}

float SpaceLocationRegistry::SquaredDistance(const SpaceObjectEntry* entry, const float point[3]) {
  if (entry->location == nullptr) return 0.0f;
  oMatrix44 transform;
  entry->location->GetTransform(&transform);
  const float x = transform.translation.x() - point[0];
  const float y = transform.translation.y() - point[1];
  const float z = transform.translation.z() - point[2];
  // No square root is needed, as squares sort the same way: an offset of (3, 4, 0) gives 25.
  return x * x + y * y + z * z;
}

// Transforms are read again for each comparison, so they must hold still during the sort; the
// partition scans have no index check and depend on that.
void SpaceLocationRegistry::SortEntriesByDistance(SpaceObjectEntry** entries, size_t count, const float point[3]) {
  auto less = [point](const SpaceObjectEntry* a, const SpaceObjectEntry* b) {
    return SquaredDistance(a, point) < SquaredDistance(b, point);
  };
  while (count > 15) {
    // Median of the first, middle and last as the pivot.
    SpaceObjectEntry** first = entries;
    SpaceObjectEntry** middle = entries + count / 2;
    SpaceObjectEntry** last = entries + count - 1;
    // Distances 9, 1, 4 become 1, 9, 4 and then 1, 4, 9, which leaves the pivot 4 in the middle.
    // The two ends now stop the first scans inside the range.
    if (less(*middle, *first)) std::swap(*middle, *first);
    if (less(*last, *middle)) std::swap(*last, *middle);
    if (less(*middle, *first)) std::swap(*middle, *first);
    const float pivot = SquaredDistance(*middle, point);
    size_t i = 0;
    size_t j = count - 1;
    for (;;) {
      while (SquaredDistance(entries[i], point) < pivot) ++i;
      while (pivot < SquaredDistance(entries[j], point)) --j;
      if (i >= j) break;
      std::swap(entries[i], entries[j]);
      // Stepping past the swapped pair guarantees progress when both equal the pivot, and the pair
      // itself bounds the next scans.
      ++i;
      --j;
    }
    // Recurse into the smaller side, loop on the larger.
    const size_t split = j + 1;
    // With 100 entries and a split of 30, the 30 are sorted by recursion and the 70 by the loop,
    // which keeps the recursion depth within about log2(count).
    if (split < count - split) {
      SortEntriesByDistance(entries, split, point);
      entries += split;
      count -= split;
    } else {
      SortEntriesByDistance(entries + split, count - split, point);
      count = split;
    }
  }
  // For distances 4, 9, 1 the last entry shifts 9 and 4 one place right and lands at index 0. A
  // count of 0 or 1 skips the loop.
  for (size_t i = 1; i < count; ++i) {
    SpaceObjectEntry* moving = entries[i];
    size_t k = i;
    while (k > 0 && less(moving, entries[k - 1])) {
      entries[k] = entries[k - 1];
      --k;
    }
    entries[k] = moving;
  }
}
