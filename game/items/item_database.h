// ItemDatabase: the items of the game, built from the "item" resources
// (ItemDatabaseItem, one item each) and "fittable" resources (Fittable, the
// fitting record of the item of the same name) of the item overlays:
//
//   "Win32/Items/*_Instance.ovl"       instances, enumerated for items
//   "Win32/Items/*_Balancing.ovl"      game balancing, enumerated after them
//   "ClientResource/Win32/Balancing/Items/*_Balancing.ovl"
//                                      client balancing, lookups only, opened
//                                      by LoadClientBalancing
//   "Win32/<shared item data name>"    shared item data, lookups only
//
// Keys are the case-insensitive DJB2 hash of the name; the first
// registration of a key wins. Each item gets a data unit (ItemData) that
// loads its "Win32/Items/<folder>/Data.ovl" on demand.
//
// Life: LoadInstanceOverlays (the object-started hook), RegisterReleaser
// (switch-on), BuildDatabase (readiness phase 1: waits for the overlays,
// then builds; not ready while waiting), UpdateAll once a frame, TearDown
// (phase 3: not ready while handles or loaded units remain).
//
// Threads: the game thread for everything but the lookups and the handles,
// which any thread may use once the database is ready.
//
// Bad input: every item record is checked before its item is made (the root
// record's 23 words, the data folder name and the dependency list: count x
// pointer inside the block, every name terminated inside its block); an item
// that fails is refused with a log line.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/objects/prototype_item.h"
#include "game/interfaces/item_database.h"
#include "game/items/item_data.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"

class GenericResourceType;
class ReadinessReporter;
class ResourceObject;
class ResourceOverlay;
class ResourceOverlayNode;
class ResourceTypeInfo;

// The resource types of items; registered by RegisterItemDatabaseTypes.
struct ItemResourceTypes {
  static constexpr const char* kGroup = "Project";
  static constexpr const char* kItemTypeName = "ItemDatabaseItem";
  static constexpr const char* kItemTag = "item";
  static constexpr uint32_t kItemVersion = 2;
  static constexpr const char* kFittableTypeName = "Fittable";
  static constexpr const char* kFittableTag = "fittable";
  static constexpr uint32_t kFittableVersion = 1;
  // The words of a definition record.
  static constexpr uint32_t kDefinitionWords = 23;
  // Word 8 of a fitting record: the class text.
  static constexpr uint32_t kFittingClassWord = 8;
  static constexpr uint32_t kFittingWords = 9;
};

// Registers / drops the "item" and "fittable" types (counted).
bool RegisterItemDatabaseTypes();
void UnregisterItemDatabaseTypes();
const ResourceTypeInfo* ItemDefinitionType();
const ResourceTypeInfo* ItemFittingType();

// Checks an item's definition record at an arena offset against the loaded
// blocks (see the header text); false with a reason when it does not hold.
bool CheckItemDefinition(uint32_t offset, const ArenaItemChecker& checker, oStringA* error);
// Checks a fitting record's root words and class text.
bool CheckItemFitting(uint32_t offset, const ArenaItemChecker& checker, oStringA* error);

class ItemDatabase final : public IItemDatabase {
 public:
  static constexpr int32_t kBuilding = 0;
  static constexpr int32_t kReady = 2;
  static constexpr int32_t kShuttingDown = 3;
  // The shared node's first pack slot (the type handlers come before).
  static constexpr uint32_t kSharedFirstSlot = 4;

  // root: the resource root folder the item paths are relative to; shared:
  // the shared item data name relative to "Win32/" (null: none), or several
  // separated by commas, mounted in that order (those whose file is missing
  // left out).
  explicit ItemDatabase(const oStringA& root, const char* sharedDataName = nullptr);
  ~ItemDatabase();
  ItemDatabase(const ItemDatabase&) = delete;
  ItemDatabase& operator=(const ItemDatabase&) = delete;

  // --- IItemDatabase -----------------------------------------------------
  ItemHandle FindItemByDefinition(uintptr_t address) const override;
  ItemHandle FindItemByKey(uint32_t key) const override;
  ItemHandle FindItemByName(const oStringA& name) const override;
  ItemHandle FindItem(const char* name) const override;
  std::vector<ItemEntry*> Entries() const override;
  bool IsIdle() const override;
  void LoadClientBalancing() override;
  bool IsReady() const override { return state_ == kReady; }
  void HoldUnloads(bool hold) override;

  // --- Life --------------------------------------------------------------
  // Lists and opens the instance, game balancing and shared overlays (the
  // shared one only when its file is there: a root without it has no
  // shared item data).
  void LoadInstanceOverlays();
  // Opens a balancing group: game (true) or client (false; nothing when the
  // client folder does not exist). A client group already open is closed
  // first.
  void LoadBalancingOverlays(bool game);
  // Registers the data manager as memory releaser (once).
  void RegisterReleaser() { manager_.RegisterReleaser(); }
  // Readiness phase 1; reports "Waiting for overlay <path>" while an overlay
  // loads.
  bool BuildDatabase(ReadinessReporter* reporter);
  // The frame's pass: the data manager's update, unloads held while the
  // hold count is above 0.
  void UpdateAll();
  // Readiness phase 3; "Item Database logging is disabled" while handles or
  // loaded units remain.
  bool TearDown(ReadinessReporter* reporter);
  // Off the frame loop (tools): the build, or the tear-down, asked up to
  // `asks` times with the resource queue processed before each build ask
  // and after each tear-down ask. False when it is still not done.
  bool BuildDatabaseNow(ReadinessReporter* reporter, int asks);
  bool TearDownNow(int asks);

  // The resource listener: one resource of an enumerated overlay.
  // The checker answers for the blocks of the file the resource lies in.
  void OnResourceFound(const char* name, const void* root, const ResourceTypeInfo* type,
                       const ArenaItemChecker& checker);

  int32_t State() const { return state_; }
  int32_t UnloadHoldCount() const { return unloadHolds_.load(); }
  ItemDataManager& Manager() { return manager_; }
  ResourceOverlayNode* InstanceNode() const { return instanceNode_; }
  ResourceOverlayNode* BalancingNode() const { return balancingNode_; }
  ResourceOverlayNode* SharedDataNode() const { return sharedNode_; }
  const std::vector<ResourceOverlay*>& InstanceOverlays() const { return instances_; }
  const std::vector<ResourceOverlay*>& GameBalancingOverlays() const { return gameBalancing_; }
  const std::vector<ResourceOverlay*>& ClientBalancingOverlays() const { return clientBalancing_; }
  // Items refused by the record checks, with their reasons.
  const std::vector<oStringA>& RefusedItems() const { return refused_; }

  // Paths of a group's files, without ".ovl", in listing order.
  static std::vector<oStringA> ListGroup(const oStringA& root, const char* folder, const char* pattern);

 private:
  ItemEntry* FindEntryByName(const char* name) const;
  void CreateDataUnits();
  void CloseOverlays();
  void CloseGroup(ResourceOverlayNode** group, std::vector<ResourceOverlay*>* overlays);
  ResourceOverlayNode* TypeHandlerNode();

  oStringA root_;
  oStringA sharedDataName_;
  int32_t state_ = kBuilding;
  std::atomic<int32_t> unloadHolds_{0};
  // Entries live in the map's nodes, which never move (a rehash relinks
  // them), so handles may point at them.
  oHashMap<uint32_t, ItemEntry> items_;
  oHashMap<uint32_t, uint32_t> definitions_;
  std::vector<oStringA> refused_;

  ResourceOverlayNode* instanceNode_ = nullptr;
  ResourceOverlayNode* balancingNode_ = nullptr;
  ResourceOverlayNode* typeHandlerNode_ = nullptr;
  ResourceOverlayNode* gameGroup_ = nullptr;
  ResourceOverlayNode* clientGroup_ = nullptr;
  ResourceOverlayNode* sharedNode_ = nullptr;
  std::vector<ResourceOverlay*> shared_;
  std::vector<ResourceOverlay*> instances_;
  std::vector<ResourceOverlay*> gameBalancing_;
  std::vector<ResourceOverlay*> clientBalancing_;

  ItemDataManager manager_;
};
