/*
 * Builds the item table from overlays found on disk and answers lookups by key, name or definition
 * address. LoadInstanceOverlays mounts the overlays; BuildDatabase is asked repeatedly until they
 * are loaded, visits them through ItemListener, which calls OnResourceFound, and then makes a data
 * unit for each entry. UpdateAll drives the unit manager from then on, and TearDown is again asked
 * repeatedly until no item is in use. The resource types must be registered before the build,
 * since records are recognised by type pointer. Records hold arena offsets, so they are
 * bounds-checked before they are followed.
 */
#include "game/items/item_database.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/items/item_load_waits.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"

namespace {

// Null until the first registration and again after the last user leaves; gTypeUsers counts the
// users.
GenericResourceType* gItemType = nullptr;
GenericResourceType* gFittingType = nullptr;
int32_t gTypeUsers = 0;

constexpr const char* kInstanceFolder = "Win32/Items/";
constexpr const char* kClientBalancingFolder = "ClientResource/Win32/Balancing/Items/";
constexpr const char* kFittingPrefix = "Fittable_";
// Must stay the length of kFittingPrefix, as OnResourceFound skips this many characters to reach
// the item's name.
constexpr uint32_t kFittingPrefixLength = 9;

// The whole words from offset to the end of its block (0 for a null slot,
// an unaligned one or one outside every block).
uint32_t WordsLeftInBlock(uint32_t offset, const ArenaItemChecker& checker) {
  if (offset == 0 || offset % 4 != 0) return 0;
  const ArenaBlockSpan span = checker.BlockOf(offset);
  // Testing offset < span.start first keeps the unsigned subtraction from wrapping. For a block at
  // 1000 of 64 bytes, offset 1016 passes and leaves (64 - 16) / 4 = 12 words.
  if (span.size == 0 || offset < span.start || offset - span.start >= span.size) return 0;
  return (span.size - (offset - span.start)) / 4;
}

const char* TextAt(uint32_t offset) { return Ptr32<const char>::FromOffset(offset).Get(); }

uint32_t OffsetOf(const void* address) {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr ? arena->OffsetOf(address) : 0;
}

// Hands an overlay's loaded resources to the database.
class ItemListener : public ResourceVisitor {
 public:
  explicit ItemListener(ItemDatabase* database) : database_(database) {}
  void VisitFile(ResourceLoadInfo* file) override {
    // Noted before the base class goes on, so that VisitResource can build a checker for the file
    // the resource belongs to.
    file_ = file;
    ResourceVisitor::VisitFile(file);
  }
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    const ArenaItemChecker checker(&FindLoadedBlock, file_);
    database_->OnResourceFound(name, data, type, checker);
    return true;
  }

 private:
  ItemDatabase* database_;
  ResourceLoadInfo* file_ = nullptr;
};

}  // namespace

// --- Types and record checks --------------------------------------------------

bool RegisterItemDatabaseTypes() {
  // Registration is counted: only the first caller registers the two types, and each call needs
  // its own UnregisterItemDatabaseTypes.
  if (gTypeUsers++ > 0) return true;
  gItemType = RegisterResourceType(ItemResourceTypes::kGroup, ItemResourceTypes::kItemTypeName,
                                   ItemResourceTypes::kItemVersion, ItemResourceTypes::kItemTag);
  gFittingType = RegisterResourceType(ItemResourceTypes::kGroup, ItemResourceTypes::kFittableTypeName,
                                      ItemResourceTypes::kFittableVersion, ItemResourceTypes::kFittableTag);
  return gItemType != nullptr && gFittingType != nullptr;
}

void UnregisterItemDatabaseTypes() {
  // A call without a matching registration is ignored, and the types are deleted only when the
  // last user leaves.
  if (gTypeUsers == 0 || --gTypeUsers > 0) return;
  delete gFittingType;
  gFittingType = nullptr;
  delete gItemType;
  gItemType = nullptr;
}

const ResourceTypeInfo* ItemDefinitionType() { return gItemType; }
const ResourceTypeInfo* ItemFittingType() { return gFittingType; }

// Checks in the order in which the offsets become readable: the record's extent, then its folder
// text, then the extent of the dependency list, then each name in it. Word 0 is the folder text,
// word 1 the list and word 2 its count; a zero folder offset is allowed. The error text is
// optional.
bool CheckItemDefinition(uint32_t offset, const ArenaItemChecker& checker, oStringA* error) {
  auto fail = [error](const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (!checker.Inside(offset, uint64_t{ItemResourceTypes::kDefinitionWords} * 4, 4)) {
    return fail("the definition record is shorter than its words");
  }
  const uint32_t* root = Ptr32<const uint32_t>::FromOffset(offset).Get();
  if (root[0] != 0 && !checker.Text(root[0])) return fail("the data folder name is not terminated");
  const uint32_t count = root[2];
  // With no dependencies the list offset is not checked, so readers must not follow word 1 unless
  // the count is above zero.
  if (count == 0) return true;
  // The size is computed in 64 bits because the count comes from the file: 0x40000000 names times
  // 4 would wrap to 0 in 32 bits and pass as an empty list.
  if (!checker.Inside(root[1], uint64_t{count} * 4, 4)) return fail("the dependency list lies outside its block");
  const uint32_t* names = Ptr32<const uint32_t>::FromOffset(root[1]).Get();
  for (uint32_t i = 0; i < count; ++i) {
    if (!checker.Text(names[i])) return fail("a dependency name is not terminated");
  }
  return true;
}

bool CheckItemFitting(uint32_t offset, const ArenaItemChecker& checker, oStringA* error) {
  if (!checker.Inside(offset, uint64_t{ItemResourceTypes::kFittingWords} * 4, 4)) {
    if (error != nullptr) *error = "the fitting record is shorter than its words";
    return false;
  }
  const uint32_t classText = Ptr32<const uint32_t>::FromOffset(offset).Get()[ItemResourceTypes::kFittingClassWord];
  // A zero offset means that the fitting has no class text, which is valid; OnResourceFound then
  // leaves the long name as it was.
  if (classText != 0 && !checker.Text(classText)) {
    if (error != nullptr) *error = "the fitting class text is not terminated";
    return false;
  }
  return true;
}

// --- ItemDatabase -------------------------------------------------------------

ItemDatabase::ItemDatabase(const oStringA& root, const char* sharedDataName)
    : root_(root), sharedDataName_(sharedDataName) {
  manager_.SetResourceRoot(root);
}

ItemDatabase::~ItemDatabase() {
  // A database dropped without its shutdown phase still frees what it made,
  // in that phase's order: the parking lists emptied and the releaser gone
  // first, so that the units unloaded here are closed rather than parked
  // (a parked unit destroyed below would stay linked in its list).
  if (state_ != kShuttingDown || items_.Count() != 0) {
    {
      std::lock_guard<std::recursive_mutex> guard(manager_.Lock());
      manager_.ClearParkingLists();
      manager_.UnregisterReleaser();
    }
    // Unloading and deleting are separate passes because Unload drops references to other units,
    // which must still exist at that moment.
    for (auto* node = items_.First(); node != nullptr; node = items_.Next(node)) {
      ItemEntry* entry = &node->value;
      if (auto* unit = static_cast<ItemData*>(entry->dataUnit)) {
        if (unit->State() != ItemData::kUnloaded) unit->Unload();
      }
    }
    for (auto* node = items_.First(); node != nullptr; node = items_.Next(node)) {
      delete static_cast<ItemData*>(node->value.dataUnit);
      node->value.dataUnit = nullptr;
    }
    manager_.ClearParkingLists();
    items_.ClearReleasingKeys();
    CloseOverlays();
  }
}

std::vector<oStringA> ItemDatabase::ListGroup(const oStringA& root, const char* folder, const char* pattern) {
  std::vector<oStringA> paths;
  oStringA directory;
  CombinePath(directory, root, oStringA(folder), 0);
  for (oDirectoryIterator it(directory, oStringA(pattern), false); it.IsValid(); it.Next()) {
    const oStringA name = it.GetName();
    const int32_t length = name.Length();
    // Cuts the four characters of ".ovl", as the overlays are mounted by path without extension:
    // "Foo_Instance.ovl" becomes "Foo_Instance". A name shorter than four characters is kept
    // whole.
    const oStringA stem = length >= 4 ? oStringA::Substring(name, 0, static_cast<uint32_t>(length - 4)) : name;
    oStringA path;
    CombinePath(path, directory, stem, 0);
    paths.push_back(path);
  }
  return paths;
}

// Made on first use and then shared: both balancing groups hold this one node in their slot 0.
// Handlers set on the manager after that do not reach it.
ResourceOverlayNode* ItemDatabase::TypeHandlerNode() {
  if (typeHandlerNode_ == nullptr) {
    typeHandlerNode_ = ResourceSystem::NewOverlayNode(4);
    if (typeHandlerNode_ != nullptr) {
      for (uint32_t i = 0; i < 4; ++i) {
        if (manager_.TypeHandler(i) != nullptr) typeHandlerNode_->SetSlot(i, manager_.TypeHandler(i));
      }
    }
  }
  return typeHandlerNode_;
}

void ItemDatabase::LoadInstanceOverlays() {
  const std::vector<oStringA> paths = ListGroup(root_, kInstanceFolder, "*_Instance.ovl");
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr) return;
  resources->Lock();
  // Slot 1 takes the balancing node and the instances start at slot 2, so 3 instance files need 5
  // slots.
  instanceNode_ = ResourceSystem::NewOverlayNode(static_cast<uint32_t>(paths.size()) + 2);
  balancingNode_ = ResourceSystem::NewOverlayNode(2);
  if (instanceNode_ != nullptr && balancingNode_ != nullptr) instanceNode_->SetSlot(1, balancingNode_);
  // Unlocked here because LoadBalancingOverlays takes the lock itself and lists its folder before
  // doing so.
  resources->Unlock();
  LoadBalancingOverlays(true);
  resources->Lock();
  for (size_t i = 0; i < paths.size() && instanceNode_ != nullptr; ++i) {
    ResourceOverlay* overlay = MountOverlay(instanceNode_, static_cast<uint32_t>(i) + 2, paths[i].Text());
    if (overlay != nullptr) instances_.push_back(overlay);
  }
  if (!sharedDataName_.IsEmpty()) {
    // The shared data may name several packs ("A,B"): each in its own slot
    // after the type handlers, in the order named, so that a later pack's
    // references find the records of an earlier one.
    std::vector<std::string> names;
    std::string list = sharedDataName_.Text();
    // Tracing "A,B": the first comma is at 1 and gives "A"; the next search finds none, is cut to
    // the length 3 and gives "B"; start becomes 4 and ends the loop. Empty parts, as in "A,,B",
    // are skipped.
    for (size_t start = 0; start <= list.size();) {
      const size_t comma = std::min(list.find(',', start), list.size());
      if (comma > start) names.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
    sharedNode_ = ResourceSystem::NewOverlayNode(kSharedFirstSlot + static_cast<uint32_t>(names.size()));
    if (sharedNode_ != nullptr) {
      for (uint32_t i = 0; i < kSharedFirstSlot; ++i) {
        if (manager_.TypeHandler(i) != nullptr) sharedNode_->SetSlot(i, manager_.TypeHandler(i));
      }
      for (const std::string& name : names) {
        oStringA relative = oStringA::FromFormat("Win32/%s", name.c_str());
        oStringA path;
        CombinePath(path, root_, relative, 0);
        // A root without a shared pack has none: its overlay would fail
        // and the build would wait on it for ever.
        oStringA file = oStringA::FromFormat("%s.ovl", path.Text());
        // Derived from the packs mounted so far, so a skipped pack leaves no gap and CloseOverlays
        // can work out each slot from the index in shared_.
        const uint32_t slot = kSharedFirstSlot + static_cast<uint32_t>(shared_.size());
        ResourceOverlay* overlay = oFileSystem::Exists(file) ? MountOverlay(sharedNode_, slot, path.Text()) : nullptr;
        if (overlay != nullptr) shared_.push_back(overlay);
      }
    }
  }
  resources->Unlock();
  resources->ProcessQueue();
}

// Opens one group of balancing overlays under the balancing node: the game's in slot 1, the
// client's in slot 0. LoadInstanceOverlays must have made that node first, otherwise nothing
// happens.
void ItemDatabase::LoadBalancingOverlays(bool game) {
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr || balancingNode_ == nullptr) return;
  const char* folder = game ? kInstanceFolder : kClientBalancingFolder;
  if (!game) {
    oStringA directory;
    CombinePath(directory, root_, oStringA(folder), 0);
    // Without a client folder the call changes nothing, and a client group already open stays
    // open.
    if (!oFileSystem::Exists(directory)) return;
    // A client group already open goes first (as the shutdown closes it).
    if (clientGroup_ != nullptr) {
      resources->Lock();
      // The balancing node gives up the old group before its overlays are unmounted, so it does
      // not keep a half-closed group.
      balancingNode_->SetSlot(0, nullptr);
      CloseGroup(&clientGroup_, &clientBalancing_);
      resources->Unlock();
    }
  }
  const std::vector<oStringA> paths = ListGroup(root_, folder, "*_Balancing.ovl");
  resources->Lock();
  // The extra slot is slot 0, which holds the type handler node; the overlays follow from slot 1.
  ResourceOverlayNode* group = ResourceSystem::NewOverlayNode(static_cast<uint32_t>(paths.size()) + 1);
  std::vector<ResourceOverlay*>& overlays = game ? gameBalancing_ : clientBalancing_;
  if (group != nullptr) {
    if (ResourceOverlayNode* handlers = TypeHandlerNode()) group->SetSlot(0, handlers);
    for (size_t i = 0; i < paths.size(); ++i) {
      ResourceOverlay* overlay = MountOverlay(group, static_cast<uint32_t>(i) + 1, paths[i].Text());
      if (overlay != nullptr) overlays.push_back(overlay);
    }
    balancingNode_->SetSlot(game ? 1 : 0, group);
  }
  (game ? gameGroup_ : clientGroup_) = group;
  resources->Unlock();
}

void ItemDatabase::LoadClientBalancing() {
  // BuildDatabase neither waits for nor visits the client overlays, so opening them adds no items
  // to the table.
  LoadBalancingOverlays(false);
  if (ResourceManager* resources = ResourceManager::Get()) resources->ProcessQueue();
  ObjectLogWrite(0, oStringA::FromFormat("ItemDatabase: client balancing group opened with %u overlay(s)",
                                         static_cast<uint32_t>(clientBalancing_.size())));
}

// Called for each resource of the visited overlays. An item record creates an entry; a fitting
// record only completes an entry that already exists, so a fitting met before its item is dropped.
// Resources of other types are ignored.
void ItemDatabase::OnResourceFound(const char* name, const void* root, const ResourceTypeInfo* type,
                                   const ArenaItemChecker& checker) {
  if (type == nullptr || root == nullptr || name == nullptr) return;
  if (type == gItemType) {
    oStringA error;
    if (!CheckItemDefinition(OffsetOf(root), checker, &error)) {
      // A refused record is kept as text and reported, and the rest of the visit goes on without
      // it.
      refused_.push_back(oStringA::FromFormat("%s: %s", name, error.Text()));
      ReportToChannel(kReportWarning, 0, refused_.back(), "ItemDatabase");
      return;
    }
    const uint32_t key = ItemKeyOfName(name);
    if (items_.Find(key) != nullptr) return;  // the first registration wins
    auto* node = items_.FindOrInsert(key);
    if (node == nullptr) return;
    ItemEntry* entry = &node->value;
    entry->name = name;
    entry->key = key;
    // For an item named Foo the three keys are "$Foo_name;", "$Foo_longname;" and "$Foo_info;".
    entry->nameKey = oStringA::FromFormat("$%s_name;", name);
    entry->longNameKey = oStringA::FromFormat("$%s_longname;", name);
    entry->infoKey = oStringA::FromFormat("$%s_info;", name);
    entry->definition = ResourceRef(type->QualifyName(name), instanceNode_);
    const auto* words = static_cast<const uint32_t*>(root);
    for (uint32_t w = 0; w < ItemResourceTypes::kDefinitionWords && w < ItemEntry::kRecordSlots; ++w) {
      // Each record word is tried as an offset, and the entry keeps how many words can be read
      // from there to the end of the block; 0 means that nothing can.
      entry->recordWords[w] = WordsLeftInBlock(words[w], checker);
    }
    // Maps the record's arena offset back to the item key, which is what FindItemByDefinition
    // looks up.
    definitions_.Insert(OffsetOf(root), key);
  } else if (type == gFittingType) {
    if (std::strlen(name) < kFittingPrefixLength) return;
    // "Fittable_Foo" belongs to item "Foo". The length test above keeps this pointer inside the
    // name; a name of exactly nine characters leaves an empty item name.
    const char* itemName = name + kFittingPrefixLength;
    auto* node = items_.Find(ItemKeyOfName(itemName));
    if (node == nullptr) return;
    oStringA error;
    // A refused fitting costs the item only its fitting; the entry itself stays.
    if (!CheckItemFitting(OffsetOf(root), checker, &error)) {
      refused_.push_back(oStringA::FromFormat("%s: %s", name, error.Text()));
      ReportToChannel(kReportWarning, 0, refused_.back(), "ItemDatabase");
      return;
    }
    ItemEntry* entry = &node->value;
    entry->fitting = ResourceRef(type->QualifyName(name), instanceNode_);
    entry->fittingWords = WordsLeftInBlock(OffsetOf(root), checker);
    const uint32_t classText = static_cast<const uint32_t*>(root)[ItemResourceTypes::kFittingClassWord];
    if (classText != 0) {
      // Replaces the plain long name key, so the class text appears after the item's long name.
      entry->longNameKey = oStringA::FromFormat("$%s_longname; %s", itemName, TextAt(classText));
    }
  }
}

bool ItemDatabase::BuildDatabase(ReadinessReporter* reporter) {
  if (state_ == kReady) return true;
  // The first group that is not ready ends this ask, and the caller has to ask again. The shared
  // packs are waited for as well, although they are not visited for items.
  for (const std::vector<ResourceOverlay*>* group : {&instances_, &gameBalancing_, &shared_}) {
    if (!AppendOverlayWait(reporter, *group)) return false;
  }
  ItemListener listener(this);
  // Instances are visited before balancing overlays, and the order matters: the first record of a
  // name wins, so an instance's definition stands over one of the same name in a balancing
  // overlay.
  for (ResourceOverlay* overlay : instances_) overlay->Visit(&listener);
  for (ResourceOverlay* overlay : gameBalancing_) overlay->Visit(&listener);
  // Runs after the visits because dependencies are resolved by name, and an item may name one that
  // was registered later than itself.
  CreateDataUnits();
  state_ = kReady;
  return true;
}

ItemEntry* ItemDatabase::FindEntryByName(const char* name) const {
  if (name == nullptr) return nullptr;
  auto* node = items_.Find(ItemKeyOfName(name));
  if (node == nullptr) return nullptr;
  // Different names can share a key, so the stored name is compared too, ignoring case; a mismatch
  // counts as not found.
  return node->value.name.CompareNoCaseCString(name) == 0 ? &node->value : nullptr;
}

// Dependencies and units keep pointers to entries, so the entries must stay where they are until
// the units are deleted.
void ItemDatabase::CreateDataUnits() {
  for (auto* node = items_.First(); node != nullptr; node = items_.Next(node)) {
    ItemEntry* entry = &node->value;
    ItemHandle handle = ItemHandle::FromEntry(entry);
    const uint32_t* root = handle.GetDefinitionRoot();
    entry->dependencies.clear();
    oStringA dataPath;
    if (root != nullptr) {
      const uint32_t* names = Ptr32<const uint32_t>::FromOffset(root[1]).Get();
      for (uint32_t i = 0; names != nullptr && i < root[2]; ++i) {
        // A dependency that names no known item is left out, so it takes no slot in the unit's
        // node and cannot hold up its load.
        if (ItemEntry* dependency = FindEntryByName(TextAt(names[i]))) entry->dependencies.push_back(dependency);
      }
      if (const char* folder = TextAt(root[0])) dataPath = oStringA::FromFormat("Win32/Items/%s/Data", folder);
    }
    // An entry whose definition gives no root still gets a unit, with an empty path and no
    // dependencies; such a unit loads without mounting an overlay. The shared node becomes the
    // parent in the unit's node.
    entry->dataUnit = new ItemData(dataPath, entry, &manager_, sharedNode_);
  }
}

ItemHandle ItemDatabase::FindItemByDefinition(uintptr_t address) const {
  auto* node = definitions_.Find(OffsetOf(reinterpret_cast<const void*>(address)));
  if (node == nullptr) return ItemHandle();
  return FindItemByKey(node->value);
}

ItemHandle ItemDatabase::FindItemByKey(uint32_t key) const {
  if (key == kNoItemKey) return ItemHandle();
  auto* node = items_.Find(key);
  return node != nullptr ? ItemHandle::FromEntry(&node->value) : ItemHandle();
}

ItemHandle ItemDatabase::FindItemByName(const oStringA& name) const { return FindItem(name.Text()); }

ItemHandle ItemDatabase::FindItem(const char* name) const { return ItemHandle::FromEntry(FindEntryByName(name)); }

std::vector<ItemEntry*> ItemDatabase::Entries() const {
  std::vector<ItemEntry*> entries;
  for (auto* node = items_.First(); node != nullptr; node = items_.Next(node)) entries.push_back(&node->value);
  return entries;
}

bool ItemDatabase::IsIdle() const {
  for (auto* node = items_.First(); node != nullptr; node = items_.Next(node)) {
    const ItemEntry* entry = &node->value;
    if (entry->useCount.load() != 0) return false;
    const auto* unit = static_cast<const ItemData*>(entry->dataUnit);
    // The unit is tested as well as the entry's count, because an unused unit stays loaded until a
    // manager visit unloads it.
    if (unit != nullptr && unit->State() != ItemData::kUnloaded) return false;
  }
  return true;
}

// Holds are counted, so several callers can hold at once and unloading resumes when the last one
// lets go. Each call with true needs exactly one with false.
void ItemDatabase::HoldUnloads(bool hold) {
  if (hold)
    unloadHolds_.fetch_add(1);
  else
    unloadHolds_.fetch_sub(1);
}

void ItemDatabase::UpdateAll() {
  // Units exist only once the build is done, and during shutdown TearDown runs the manager's
  // visits itself.
  if (state_ != kReady) return;
  manager_.Update(unloadHolds_.load() > 0);
}

bool ItemDatabase::BuildDatabaseNow(ReadinessReporter* reporter, int asks) {
  for (int ask = 0; ask < asks; ++ask) {
    // The queue is processed before each ask so that the overlays being waited for can move on;
    // after the given number of asks the result is false and the build can still be continued.
    if (ResourceManager* resources = ResourceManager::Get()) resources->ProcessQueue();
    if (BuildDatabase(reporter)) return true;
  }
  return false;
}

bool ItemDatabase::TearDownNow(int asks) {
  for (int ask = 0; ask < asks; ++ask) {
    const bool done = TearDown(nullptr);
    // The queue is processed after the last step too, so that the closing just asked for is also
    // worked through.
    if (ResourceManager* resources = ResourceManager::Get()) resources->ProcessQueue();
    if (done) return true;
  }
  return false;
}

// Asked repeatedly until it returns true. The first call moves the state to kShuttingDown, which
// stops UpdateAll; while an item is in use or a unit is not unloaded, a call only advances the
// unloading.
bool ItemDatabase::TearDown(ReadinessReporter* reporter) {
  state_ = kShuttingDown;
  {
    std::lock_guard<std::recursive_mutex> guard(manager_.Lock());
    manager_.ClearParkingLists();
    // With the releaser gone ParkOrClose no longer parks, so units unloaded from here on are
    // closed and the lists just emptied stay empty.
    manager_.UnregisterReleaser();
  }
  bool busy = false;
  for (auto* node = items_.First(); node != nullptr && !busy; node = items_.Next(node)) {
    const ItemEntry* entry = &node->value;
    const auto* unit = static_cast<const ItemData*>(entry->dataUnit);
    busy = entry->useCount.load() > 0 || (unit != nullptr && unit->State() != ItemData::kUnloaded);
  }
  if (busy) {
    // Passes false whatever unloadHolds_ says, since a hold left in place would keep the shutdown
    // from finishing.
    manager_.Update(false);
    return AppendItemDatabaseLoggingDisabled(reporter);
  }
  // Each unit is unloaded by now and holds no dependency references, so the order of deletion does
  // not matter.
  for (auto* node = items_.First(); node != nullptr; node = items_.Next(node)) {
    delete static_cast<ItemData*>(node->value.dataUnit);
    node->value.dataUnit = nullptr;
  }
  manager_.Update(false);  // the destroyed units' last records
  items_.ClearReleasingKeys();
  definitions_.ClearReleasingKeys();
  CloseOverlays();
  return true;
}

// Closes one balancing group and nulls the caller's pointer, so a group that was never opened or
// is already closed is passed over.
void ItemDatabase::CloseGroup(ResourceOverlayNode** group, std::vector<ResourceOverlay*>* overlays) {
  if (*group == nullptr) return;
  (*group)->SetSlot(0, nullptr);
  for (size_t i = 0; i < overlays->size(); ++i) UnmountOverlay(*group, static_cast<uint32_t>(i) + 1, &(*overlays)[i]);
  overlays->clear();
  (*group)->Release();
  *group = nullptr;
}

// Both callers empty the item table first, because the entries' resource references are made
// against instanceNode_. Pointers are nulled as nodes are released, so a second call finds nothing
// to close.
void ItemDatabase::CloseOverlays() {
  ResourceManager* resources = ResourceManager::Get();
  if (resources == nullptr) return;
  resources->Lock();
  if (sharedNode_ != nullptr) {
    // Packs are unmounted last to first, because a later pack may refer to records of an earlier
    // one.
    for (size_t i = shared_.size(); i > 0; --i) {
      UnmountOverlay(sharedNode_, kSharedFirstSlot + static_cast<uint32_t>(i - 1), &shared_[i - 1]);
    }
    shared_.clear();
    sharedNode_->Clear();
    sharedNode_->Release();
    sharedNode_ = nullptr;
  }
  CloseGroup(&gameGroup_, &gameBalancing_);
  CloseGroup(&clientGroup_, &clientBalancing_);
  // Emptied only after both groups have let go of it, and released further down once the balancing
  // node is gone.
  if (typeHandlerNode_ != nullptr) typeHandlerNode_->Clear();
  if (balancingNode_ != nullptr) {
    balancingNode_->Clear();
    balancingNode_->Release();
    balancingNode_ = nullptr;
  }
  if (typeHandlerNode_ != nullptr) {
    typeHandlerNode_->Release();
    typeHandlerNode_ = nullptr;
  }
  if (instanceNode_ != nullptr) {
    instanceNode_->SetSlot(0, nullptr);
    // Slot 1 held the balancing node released above; emptying it drops the instance node's link
    // before the instances are unmounted.
    instanceNode_->SetSlot(1, nullptr);
    for (size_t i = 0; i < instances_.size(); ++i) {
      UnmountOverlay(instanceNode_, static_cast<uint32_t>(i) + 2, &instances_[i]);
    }
    instances_.clear();
    instanceNode_->Release();
    instanceNode_ = nullptr;
  }
  resources->Unlock();
}
