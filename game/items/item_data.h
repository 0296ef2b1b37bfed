// ItemData: the data unit of one item (its per-item overlay
// "Win32/Items/<folder>/Data.ovl") and ItemDataManager: the one place where
// units are loaded, unloaded, parked for quick reuse and evicted when the
// streaming side asks for memory.
//
// Units count their users (ItemDataRef); every add-use and every last
// release records the unit in the manager's set of units to visit, under the
// manager's recursive lock, so references may change on any thread. Once a
// frame the manager's Update visits the recorded units: it advances loading
// units (state 0 -> 2 -> 4, dependencies first) and unloads units nobody
// uses. Unloaded units whose overlay is loaded, whose static sizes are
// known and which hold no audio are parked (their overlay stays open) in one
// of four lists: index = (peak use count > 10 ? 1 : 0) + (graphics memory of
// the "STATIC" part != 0 ? 2 : 0); ReleaseMemory closes parked overlays,
// list heads first.
//
// Bad input: a data path whose overlay cannot be opened at all counts as a
// failed load ("processing:dead"); a failed overlay is reported and retried
// at each visit while the unit has users. Dependency cycles end at a unit
// already on the chain being examined (it counts as not loaded).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class ItemDataManager;
class ResourceObject;
class ResourceOverlay;
class ResourceOverlayNode;
namespace oWeb {
class ITelemetry;
}

// The live or parked overlay state of a unit.
struct ItemOverlayState {
  ResourceOverlay* overlay = nullptr;  // counted
};

class ItemData final : public ItemDataUnit {
 public:
  static constexpr int32_t kUnloaded = 0;
  static constexpr int32_t kLoading = 2;
  static constexpr int32_t kLoaded = 4;
  // Node slots: four type handlers, the parent node, the own overlay, then
  // one per dependency.
  static constexpr uint32_t kParentSlot = 4;
  static constexpr uint32_t kOwnSlot = 5;
  static constexpr uint32_t kFirstDependencySlot = 6;

  // dataPath "Win32/Items/<folder>/Data" or empty. Reports "MissingItemData"
  // when the data file does not exist.
  ItemData(const oStringA& dataPath, ItemEntry* entry, ItemDataManager* manager, ResourceObject* parent);
  ~ItemData();
  ItemData(const ItemData&) = delete;
  ItemData& operator=(const ItemData&) = delete;

  void AddRef() override;
  void Release() override;
  bool IsLoadedDeep() const override;
  const oStringA& DataPath() const override { return dataPath_; }
  ResourceObject* DataScope() const override;
  void DeliverResources(ResourceVisitor* listener) const override;

  // One step of the load state machine; true only when loaded (state 4).
  bool Update();
  // Takes the own overlay out of the node, parks or closes it, drops the
  // dependency references; state 0.
  void Unload();
  // "unloaded", "loaded", "processing:unloaded", "processing:loading",
  // "processing:loaded", "processing:dead <failure>" or
  // "processing:unknown state <n>".
  static oStringA DescribeState(const ItemDataRef& ref);

  int32_t State() const { return state_; }
  int32_t UseCount() const { return useCount_.load(); }
  int32_t PeakUseCount() const { return peakUseCount_; }
  ItemEntry* Entry() const { return entry_; }
  ResourceOverlayNode* Node() const { return node_; }
  ResourceOverlay* LiveOverlay() const { return live_.overlay; }
  int32_t ParkingIndex() const { return parkingIndex_; }
  bool StaticSizesKnown() const { return (flags_ & kStaticSizesKnown) != 0; }
  bool HoldsAudio() const { return (flags_ & kHoldsAudio) != 0; }
  uint32_t StaticMainMemory() const { return staticMain_; }
  uint32_t StaticGraphicsMemory() const { return staticGraphics_; }
  // The overlay's load state as the state text reads it (2 when the unit
  // has no data path, -1 when it has no overlay object).
  int32_t OverlayLoadState() const;

 private:
  friend class ItemDataManager;
  static constexpr uint16_t kStaticSizesKnown = 1;
  static constexpr uint16_t kHoldsAudio = 2;

  bool IsLoadedOnChain(std::vector<const ItemData*>& chain) const;
  void StartLoad();
  void FinishLoad();
  void ComputeStaticSizes();
  oStringA FilePath() const;

  // Parking link.
  ItemData* parkNext_ = nullptr;
  ItemData* parkPrev_ = nullptr;
  std::atomic<int32_t> useCount_{0};
  int32_t peakUseCount_ = 0;
  ItemDataManager* manager_;
  oStringA dataPath_;
  ItemEntry* entry_;
  ResourceOverlayNode* node_ = nullptr;
  ItemOverlayState live_;
  int32_t state_ = kUnloaded;
  std::vector<ItemDataRef> dependencyRefs_;
  uint32_t staticMain_ = 0;
  uint32_t staticGraphics_ = 0;
  uint16_t flags_ = 0;
  ItemOverlayState parked_;
  int32_t parkingIndex_ = -1;
};

// Memory amounts {main, graphics}.
struct ItemMemoryAmounts {
  uint32_t main = 0;
  uint32_t graphics = 0;
};

class ItemDataManager {
 public:
  static constexpr uint32_t kParkingLists = 4;
  static constexpr int32_t kOftenUsedPeak = 10;

  ItemDataManager();
  ~ItemDataManager();
  ItemDataManager(const ItemDataManager&) = delete;
  ItemDataManager& operator=(const ItemDataManager&) = delete;

  // The folder data paths are relative to (the resource root), the
  // telemetry service (may be null) and the shared type-handler objects of
  // the unit nodes' slots 0 to 3 (null slots stay empty).
  void SetResourceRoot(const oStringA& root) { root_ = root; }
  const oStringA& ResourceRoot() const { return root_; }
  void SetTelemetry(oWeb::ITelemetry* telemetry) { telemetry_ = telemetry; }
  oWeb::ITelemetry* Telemetry() const { return telemetry_; }
  void SetTypeHandlers(ResourceObject* const handlers[4]);
  ResourceObject* TypeHandler(uint32_t i) const { return handlers_[i]; }

  // Records a unit for the next visit (under the lock).
  void Record(ItemData* unit);
  // A unit being destroyed leaves the units to visit.
  void Forget(ItemData* unit);
  // Visits the recorded units: loads units with users, unloads units
  // without (unless unloads are held).
  void Update(bool holdUnloads);
  // Registers / unregisters as the memory releaser; parking happens only
  // while registered.
  void RegisterReleaser();
  void UnregisterReleaser();
  bool ReleaserRegistered() const { return releaserRegistered_; }

  // On unload: parks the live state (true) or closes it.
  bool ParkOrClose(ItemData* unit, ItemOverlayState* live);
  // Moves a parked state back into live; false when the unit is not parked.
  bool RestoreParked(ItemData* unit, ItemOverlayState* live);
  // Closes parked overlays, list heads first, until the wanted amounts are
  // freed or the lists are empty; returns what was freed.
  ItemMemoryAmounts ReleaseMemory(ItemMemoryAmounts wanted);
  void ClearParkingLists();
  static void CloseOverlayState(ItemOverlayState* state);

  // Units in a parking list, head first (tests and the item dump).
  std::vector<ItemData*> ParkedUnits(uint32_t list) const;
  // Units recorded for the next visit.
  size_t PendingCount() const;

  std::recursive_mutex& Lock() const { return lock_; }

 private:
  void Link(uint32_t list, ItemData* unit);
  void Unlink(ItemData* unit);
  ItemMemoryAmounts EvictFromList(uint32_t list, ItemMemoryAmounts remaining);

  mutable std::recursive_mutex lock_;
  std::unordered_set<ItemData*> toVisit_;
  // Sentinels of the four lists.
  struct ListHead {
    ItemData* head = nullptr;
    ItemData* tail = nullptr;
  } lists_[kParkingLists];
  bool releaserRegistered_ = false;
  oStringA root_;
  oWeb::ITelemetry* telemetry_ = nullptr;
  ResourceObject* handlers_[4] = {};
};
