/*
 * Runs the load state machine of item data units and decides what happens to their overlays once
 * nobody uses them. Taking or dropping a use only records the unit; the manager's Update later
 * moves it step by step through StartLoad, waiting and FinishLoad, or through Unload. Unload hands
 * the open overlay to the manager, which parks it for a later StartLoad or closes it, and
 * ReleaseMemory closes parked ones on demand. The manager's lock is recursive because a visit
 * reaches AddRef, Release and ParkOrClose, which lock again.
 */
#include "game/items/item_data.h"

#include <algorithm>
#include <mutex>

#include "engine/webservices/web_api_interfaces.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/hex.h"

namespace {

// Finds audio banks and external audio sources among an overlay's resources.
class AudioFinder : public ResourceVisitor {
 public:
  bool VisitResource(const char*, const char*, void*, const ResourceTypeInfo* type) override {
    if (type == nullptr) return true;
    const uint32_t tag = type->TagHash();
    // One bank or external source is enough to bar the unit from parking, so the answer turns
    // false at the first hit.
    if (tag == ResourceSystem::HashTag("bnk") || tag == ResourceSystem::HashTag("extSource")) found = true;
    return !found;
  }
  bool found = false;
};

void PostTelemetry(oWeb::ITelemetry* telemetry, const char* event, const oStringA& query) {
  if (telemetry != nullptr) telemetry->PostEvent(oStringA(event), query);
}

}  // namespace

// --- ItemData -----------------------------------------------------------------

ItemData::ItemData(const oStringA& dataPath, ItemEntry* entry, ItemDataManager* manager, ResourceObject* parent)
    : manager_(manager), dataPath_(dataPath), entry_(entry) {
  // A null entry gives a unit without dependencies. An item with 3 dependencies gets 3 + 6 = 9
  // slots: handlers in 0 to 3, the parent in 4, the own overlay in 5, dependencies in 6 to 8.
  const uint32_t dependencyCount = entry != nullptr ? static_cast<uint32_t>(entry->dependencies.size()) : 0;
  node_ = ResourceSystem::NewOverlayNode(dependencyCount + kFirstDependencySlot);
  if (!dataPath_.IsEmpty()) {
    const oStringA file = oStringA::FromFormat("%s.ovl", FilePath().Text());
    // A missing file is only reported here; the unit is still made, and StartLoad will try to
    // mount the overlay once the unit has a user.
    if (!oFileSystem::Exists(file)) {
      const oStringA name = oStringA::FromFormat("%s.ovl", dataPath_.Text());
      PostTelemetry(manager_->Telemetry(), "MissingItemData",
                    oStringA::FromFormat("filename=%s", HexEncodeString(name).Text()));
    }
  }
  if (node_ != nullptr) {
    ResourceLock lock;
    // The handler and parent slots are filled once and survive Unload, which clears only slot 5
    // and the slots from 6 up.
    for (uint32_t i = 0; i < 4; ++i) {
      if (manager_->TypeHandler(i) != nullptr) node_->SetSlot(i, manager_->TypeHandler(i));
    }
    if (parent != nullptr) node_->SetSlot(kParentSlot, parent);
  }
}

ItemData::~ItemData() {
  dependencyRefs_.clear();
  // Releasing the dependencies records them (and may record this one):
  // a destroyed unit is visited no more.
  if (manager_ != nullptr) manager_->Forget(this);
  ItemDataManager::CloseOverlayState(&live_);
  ItemDataManager::CloseOverlayState(&parked_);
  if (node_ != nullptr) {
    {
      ResourceLock lock;
      node_->Clear();
    }
    node_->Release();
    node_ = nullptr;
  }
}

oStringA ItemData::FilePath() const {
  if (manager_->ResourceRoot().IsEmpty()) return dataPath_;
  oStringA path;
  CombinePath(path, manager_->ResourceRoot(), dataPath_, 0);
  return path;
}

void ItemData::AddRef() {
  std::lock_guard<std::recursive_mutex> guard(manager_->Lock());
  // The count changes under the lock so that the peak and the visit record agree with it; it is
  // atomic as well because UseCount reads it without the lock.
  const int32_t count = useCount_.fetch_add(1) + 1;
  peakUseCount_ = std::max(peakUseCount_, count);
  manager_->Record(this);
}

void ItemData::Release() {
  std::lock_guard<std::recursive_mutex> guard(manager_->Lock());
  // fetch_sub returns the count before the drop, so 1 means that the last user left. Nothing is
  // unloaded here: a use taken again before the next visit keeps the unit loaded.
  if (useCount_.fetch_sub(1) == 1) manager_->Record(this);
}

bool ItemData::IsLoadedDeep() const {
  std::vector<const ItemData*> chain;
  return IsLoadedOnChain(chain);
}

bool ItemData::IsLoadedOnChain(std::vector<const ItemData*>& chain) const {
  // A unit already on the chain closes a cycle: not loaded.
  if (std::find(chain.begin(), chain.end(), this) != chain.end()) return false;
  if (state_ != kLoaded) return false;
  chain.push_back(this);
  bool loaded = true;
  for (const ItemDataRef& ref : dependencyRefs_) {
    const auto* unit = static_cast<const ItemData*>(ref.Unit());
    if (unit == nullptr || !unit->IsLoadedOnChain(chain)) {
      loaded = false;
      break;
    }
  }
  // The chain is the current path, not the units seen so far. If A needs B and C and both need D,
  // D has been popped before C is checked and is not mistaken for a cycle. If A needs B and B
  // needs A, the second A is found on the path and neither counts as loaded.
  chain.pop_back();
  return loaded;
}

int32_t ItemData::OverlayLoadState() const {
  // This test comes first because a unit without a path has a null overlay too, and would
  // otherwise be reported as -1.
  if (dataPath_.IsEmpty()) return 2;
  if (live_.overlay == nullptr) return -1;
  return live_.overlay->GetLoadState();
}

// Takes one step per call. A unit is mounted by one call, finished by a later one once its overlay
// reports 2, and answers true only on the call after that, when the manager can drop it from the
// visit set.
bool ItemData::Update() {
  switch (state_) {
    case kUnloaded:
      StartLoad();
      return false;
    case kLoading: {
      // Dependencies come first because FinishLoad puts their live overlays into this unit's node.
      // Until they are loaded the own overlay's state is not looked at, not even a failure.
      for (const ItemDataRef& ref : dependencyRefs_) {
        if (ref.IsEmpty() || !ref.Unit()->IsLoadedDeep()) return false;
      }
      if (dataPath_.IsEmpty()) {
        FinishLoad();
        return false;
      }
      const int32_t loadState = OverlayLoadState();
      if (loadState == -1) {
        const oStringA name = oStringA::FromFormat("%s.ovl", dataPath_.Text());
        const oStringA reason =
            live_.overlay != nullptr ? live_.overlay->LoadInfo()->FailureText() : oStringA("no overlay");
        PostTelemetry(manager_->Telemetry(), "ItemDataDeadOverlay",
                      oStringA::FromFormat("filename=%s&reason=%s", HexEncodeString(name).Text(),
                                           HexEncodeString(reason).Text()));
        // The unit returns to kUnloaded, and the false returned below keeps it recorded, so the
        // next visit mounts the overlay anew.
        Unload();
      } else if (loadState == 2) {
        FinishLoad();
      }
      return false;
    }
    case kLoaded:
      return true;
    default:
      return false;
  }
}

void ItemData::StartLoad() {
  dependencyRefs_.clear();
  if (entry_ != nullptr) {
    // Each reference counts as a use and records the dependency, which is what starts it loading.
    // dataUnit is read now rather than in the constructor, when the dependency's unit may not have
    // been made yet.
    for (ItemEntry* dependency : entry_->dependencies) dependencyRefs_.emplace_back(dependency->dataUnit);
  }
  if (!dataPath_.IsEmpty() && node_ != nullptr) {
    ResourceCountedLock lock;
    // A parked overlay is still open and only needs its slot back; mounting is for units with
    // nothing parked.
    if (manager_->RestoreParked(this, &live_)) {
      node_->SetSlot(kOwnSlot, live_.overlay);
    } else {
      live_.overlay = MountOverlay(node_, kOwnSlot, FilePath().Text());
    }
  }
  state_ = kLoading;
}

void ItemData::FinishLoad() {
  if (node_ != nullptr) {
    ResourceLock lock;
    for (size_t i = 0; i < dependencyRefs_.size(); ++i) {
      const auto* unit = static_cast<const ItemData*>(dependencyRefs_[i].Unit());
      if (unit != nullptr && unit->live_.overlay != nullptr) {
        // The slot follows the dependency's index, so one without an overlay leaves a gap instead
        // of shifting the rest: index 2 is slot 8 whatever 0 and 1 hold.
        node_->SetSlot(kFirstDependencySlot + static_cast<uint32_t>(i), unit->live_.overlay);
      }
    }
  }
  // Measured once per unit. The sizes and the audio flag outlive Unload, since ParkOrClose and
  // EvictFromList rely on them.
  if (!StaticSizesKnown()) ComputeStaticSizes();
  state_ = kLoaded;
}

void ItemData::ComputeStaticSizes() {
  staticMain_ = staticGraphics_ = 0;
  if (live_.overlay != nullptr) {
    ResourceLock lock;
    ResourceLoadInfo* info = live_.overlay->LoadInfo();
    const uint32_t stream = info->MainStream();
    uint32_t main = 0;
    uint32_t graphics = 0;
    if (stream != 0xFFFF && info->StreamMemory(stream, true, &main, &graphics)) {
      staticMain_ = main;
      staticGraphics_ = graphics;
    }
    AudioFinder finder;
    live_.overlay->Visit(&finder);
    if (finder.found) flags_ |= kHoldsAudio;
  }
  // Set also when there was no overlay or no sizes came back; the zeros then stand and are not
  // measured again.
  flags_ |= kStaticSizesKnown;
}

void ItemData::Unload() {
  if (!dataPath_.IsEmpty() && node_ != nullptr) {
    {
      ResourceLock lock;
      // The node lets go of the overlay before it is parked or closed, so a parked overlay is no
      // longer in this unit's slots.
      if (node_->Slot(kOwnSlot) != nullptr) node_->SetSlot(kOwnSlot, nullptr);
    }
    manager_->ParkOrClose(this, &live_);
  }
  if (node_ != nullptr) {
    ResourceLock lock;
    for (uint32_t i = kFirstDependencySlot; i < node_->SlotCount(); ++i) {
      if (node_->Slot(i) != nullptr) node_->SetSlot(i, nullptr);
    }
  }
  // Dropping the last use of a dependency records it, so a later visit unloads it after its user.
  dependencyRefs_.clear();
  state_ = kUnloaded;
}

oStringA ItemData::DescribeState(const ItemDataRef& ref) {
  // A unit of another kind (a caller's own ItemDataUnit) answers only
  // whether it is loaded.
  const ItemDataUnit* any = ref.Unit();
  if (any == nullptr) return oStringA("unloaded");
  // The full check comes first, so a load state of 2 further down means that the overlay is in but
  // the unit or one of its dependencies is not finished.
  if (any->IsLoadedDeep()) return oStringA("loaded");
  const auto* unit = dynamic_cast<const ItemData*>(any);
  if (unit == nullptr) return oStringA("unloaded");
  if (unit->state_ == kUnloaded) return oStringA("unloaded");
  const int32_t loadState = unit->OverlayLoadState();
  switch (loadState) {
    case 0:
    case 3:
      return oStringA("processing:unloaded");
    case 1:
      return oStringA("processing:loading");
    case 2:
      return oStringA("processing:loaded");
    case -1: {
      oStringA text("processing:dead ");
      text.Append(unit->live_.overlay != nullptr ? unit->live_.overlay->LoadInfo()->FailureText()
                                                 : oStringA("no overlay"));
      return text;
    }
    default:
      return oStringA::FromFormat("processing:unknown state %d", loadState);
  }
}

// --- ItemDataManager ----------------------------------------------------------

ItemDataManager::ItemDataManager() = default;

ItemDataManager::~ItemDataManager() { ClearParkingLists(); }

void ItemDataManager::SetTypeHandlers(ResourceObject* const handlers[4]) {
  // Unit nodes take the handlers when a unit is constructed, so handlers set later do not reach
  // existing units.
  for (uint32_t i = 0; i < 4; ++i) handlers_[i] = handlers[i];
}

void ItemDataManager::Record(ItemData* unit) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  toVisit_.insert(unit);
}

void ItemDataManager::Forget(ItemData* unit) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  toVisit_.erase(unit);
}

size_t ItemDataManager::PendingCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return toVisit_.size();
}

void ItemDataManager::Update(bool holdUnloads) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unordered_set<ItemData*> work;
  // The visit walks a swapped-out set, because visited units call Record, and an insertion could
  // rehash the set and invalidate the iterator.
  work.swap(toVisit_);
  for (auto it = work.begin(); it != work.end();) {
    ItemData* unit = *it;
    bool done = false;
    if (unit->useCount_.load() > 0) {
      done = unit->Update();
    } else if (!holdUnloads) {
      switch (unit->state_) {
        case ItemData::kUnloaded:
          done = true;
          break;
        case ItemData::kLoading:
          if (unit->dataPath_.IsEmpty()) {
            unit->Unload();
          } else if (unit->OverlayLoadState() == 2) {
            unit->state_ = ItemData::kLoaded;
            unit->Unload();
          }
          break;
        case ItemData::kLoaded:
          unit->Unload();
          break;
        default:
          break;
      }
    }
    // After an unload done is still false; the next visit finds kUnloaded and drops the unit.
    // Unused units stay recorded in the same way while unloads are held.
    it = done ? work.erase(it) : std::next(it);
  }
  // Units recorded during the visit join the unfinished ones.
  toVisit_.insert(work.begin(), work.end());
}

void ItemDataManager::RegisterReleaser() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  releaserRegistered_ = true;
}

void ItemDataManager::UnregisterReleaser() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  releaserRegistered_ = false;
}

bool ItemDataManager::ParkOrClose(ItemData* unit, ItemOverlayState* live) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // ReleaseMemory counts what it frees by the static sizes, so a unit without known sizes is not
  // parked.
  const bool parkable = unit->StaticSizesKnown() && !unit->HoldsAudio() && live->overlay != nullptr &&
                        live->overlay->GetLoadState() == 2 && releaserRegistered_;
  if (!parkable) {
    CloseOverlayState(live);
    return false;
  }
  CloseOverlayState(&unit->parked_);
  // The counted pointer moves: live is reset without a Release and parked_ now owns that count.
  // The unit must not be in a list already, as Link overwrites its links.
  unit->parked_ = *live;
  *live = ItemOverlayState();
  // Peak 11 without static graphics memory gives list 1, peak 3 with it gives list 2; a peak of
  // exactly 10 does not count as often used.
  const uint32_t list = (unit->peakUseCount_ > kOftenUsedPeak ? 1u : 0u) + (unit->staticGraphics_ != 0 ? 2u : 0u);
  Link(list, unit);
  return true;
}

bool ItemDataManager::RestoreParked(ItemData* unit, ItemOverlayState* live) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (unit->parkingIndex_ == -1) return false;
  // Whatever live still holds is closed first, or its count would be lost in the assignment.
  CloseOverlayState(live);
  *live = unit->parked_;
  unit->parked_ = ItemOverlayState();
  Unlink(unit);
  return true;
}

// Appends at the tail while eviction takes the head, so within a list the overlay parked longest
// goes first.
void ItemDataManager::Link(uint32_t list, ItemData* unit) {
  ListHead& l = lists_[list];
  unit->parkPrev_ = l.tail;
  unit->parkNext_ = nullptr;
  if (l.tail != nullptr)
    l.tail->parkNext_ = unit;
  else
    l.head = unit;
  l.tail = unit;
  unit->parkingIndex_ = static_cast<int32_t>(list);
}

void ItemDataManager::Unlink(ItemData* unit) {
  if (unit->parkingIndex_ < 0) return;
  ListHead& l = lists_[unit->parkingIndex_];
  if (unit->parkPrev_ != nullptr)
    unit->parkPrev_->parkNext_ = unit->parkNext_;
  else
    l.head = unit->parkNext_;
  if (unit->parkNext_ != nullptr)
    unit->parkNext_->parkPrev_ = unit->parkPrev_;
  else
    l.tail = unit->parkPrev_;
  unit->parkNext_ = unit->parkPrev_ = nullptr;
  unit->parkingIndex_ = -1;
}

// Evicts whole units, and at least one if the list has any: with 100 main wanted and units of 60
// and 70 at the head, both go and the sum is 130.
ItemMemoryAmounts ItemDataManager::EvictFromList(uint32_t list, ItemMemoryAmounts remaining) {
  ItemMemoryAmounts sums;
  while (ItemData* unit = lists_[list].head) {
    sums.main += unit->staticMain_;
    sums.graphics += unit->staticGraphics_;
    CloseOverlayState(&unit->parked_);
    Unlink(unit);
    if (sums.main >= remaining.main && sums.graphics >= remaining.graphics) break;
  }
  return sums;
}

ItemMemoryAmounts ItemDataManager::ReleaseMemory(ItemMemoryAmounts wanted) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ItemMemoryAmounts freed;
  ItemMemoryAmounts remaining = wanted;
  for (uint32_t attempts = 0; attempts < 4;) {
    int32_t chosen = -1;
    // Graphics memory is sought first and only in lists 2 and 3, whose units have some, the less
    // used ones in 2 before those in 3. The main amount chooses a list only when this finds none.
    if (remaining.graphics > 0) {
      if (lists_[2].head != nullptr)
        chosen = 2;
      else if (lists_[3].head != nullptr)
        chosen = 3;
    }
    if (chosen < 0) {
      if (remaining.main == 0) break;
      for (uint32_t l = 0; l < kParkingLists && chosen < 0; ++l) {
        if (lists_[l].head != nullptr) chosen = static_cast<int32_t>(l);
      }
      if (chosen < 0) break;
    }
    const ItemMemoryAmounts sums = EvictFromList(static_cast<uint32_t>(chosen), remaining);
    // The min keeps the unsigned amounts from wrapping when more is freed than was asked: 100 less
    // 130 becomes 0.
    remaining.main -= std::min(remaining.main, sums.main);
    remaining.graphics -= std::min(remaining.graphics, sums.graphics);
    freed.main += sums.main;
    freed.graphics += sums.graphics;
    ++attempts;
    if (!(freed.main < remaining.main || freed.graphics < remaining.graphics)) break;
  }
  return freed;
}

void ItemDataManager::ClearParkingLists() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (uint32_t l = 0; l < kParkingLists; ++l) {
    while (ItemData* unit = lists_[l].head) {
      CloseOverlayState(&unit->parked_);
      Unlink(unit);
    }
  }
}

// Resetting the pointer makes a second close do nothing, which callers use by passing states that
// may be empty.
void ItemDataManager::CloseOverlayState(ItemOverlayState* state) {
  if (state->overlay != nullptr) {
    state->overlay->CancelLoad();
    state->overlay->Release();
    state->overlay = nullptr;
  }
}

std::vector<ItemData*> ItemDataManager::ParkedUnits(uint32_t list) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<ItemData*> units;
  for (ItemData* unit = list < kParkingLists ? lists_[list].head : nullptr; unit != nullptr; unit = unit->parkNext_) {
    units.push_back(unit);
  }
  return units;
}

ResourceObject* ItemData::DataScope() const { return node_; }

void ItemData::DeliverResources(ResourceVisitor* listener) const {
  // Nothing is delivered while the unit is loading, even if its own overlay is already in.
  if (listener == nullptr || state_ != kLoaded || live_.overlay == nullptr) return;
  live_.overlay->Visit(listener);
}
