/*
 * Turns the overlays listed in the component data into lookup maps from names or keys to data in
 * the loaded blocks. OnAttached mounts the overlays, CheckStartup polls them until they are
 * loaded, and Build then runs once: a Filer visits the node's resources and fills the maps, after
 * which surfaces, hit layout addresses and chatter record indexes are worked out. The maps hold
 * addresses inside the loaded data, not copies, so results belong to the overlays that
 * CheckShutdown unmounts. Build and the mounting and unmounting take resource locks; the Find
 * methods take none.
 */
#include "engine/startup_resources/resource_directory.h"

#include <cctype>
#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"

namespace {

std::string Lowered(const char* text) {
  std::string out = text != nullptr ? text : "";
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 give where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

using Validator = bool (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, oStringA*);

// True when data (a table header) and everything the validator walks lies
// in its loaded block of file.
bool TableInBlock(ResourceLoadInfo* file, const void* data, Validator validate, const char* kind, const char* name) {
  ResourceArena* arena = ResourceArena::Get();
  oStringA error;
  // The 8 bytes cover a count and a 32-bit pointer, the least that must be present before the
  // offset is worked out.
  if (arena == nullptr || file == nullptr || !arena->Contains(data, 8)) {
    error = "it lies in no loaded file";
  } else {
    const uint32_t offset = arena->OffsetOf(data);
    const ResourceLoadInfo::BlockSpan span = file->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      error = "it lies in no loaded block";
    } else if (validate(reinterpret_cast<const uint8_t*>(arena->Base()), span.start, span.size, offset, &error)) {
      return true;
    }
  }
  ObjectLogFormat(1, "ResourceDirectory: %s \"%s\" is ignored: %s", kind, name, error.Text());
  return false;
}

// True when the directory's name list can be read: data that lies in a
// loaded file must hold its name table and every name (terminated) inside
// the block that holds it; data built in memory is the program's own.
bool NameListInBlock(const ResourceDirectoryData* data, oStringA* error) {
  ResourceArena* arena = ResourceArena::Get();
  ResourceOverlay* overlay =
      arena != nullptr && arena->Contains(data, sizeof(*data)) ? ResourceSystem::FindAddress(data) : nullptr;
  if (overlay == nullptr || overlay->LoadInfo() == nullptr) return true;
  const uint32_t offset = arena->OffsetOf(data);
  const ResourceLoadInfo::BlockSpan span = overlay->LoadInfo()->FindBlock(offset);
  // The end is held in 64 bits so that a block close to the 4 GiB limit does not wrap to a small
  // number.
  const uint64_t end = static_cast<uint64_t>(span.start) + span.size;
  if (span.size == 0 || offset < span.start || offset + sizeof(*data) > end) {
    *error = "it lies in no loaded block";
    return false;
  }
  const Ptr32<const char>* names = data->names.Get();
  if (names == nullptr) return true;
  const uint64_t table = arena->OffsetOf(names);
  // The count is widened before the multiplication so a huge one cannot wrap. With a block from
  // 0x1000 to 0x1100 and the table at 0x10F0, 4 names end exactly at 0x1100 and pass; 5 end at
  // 0x1104 and are refused.
  if (!arena->Contains(names) || table < span.start || table + uint64_t{data->count} * 4 > end) {
    *error = oStringA::FromFormat("its %u names run past their block", data->count);
    return false;
  }
  const char* base = reinterpret_cast<const char*>(arena->Base());
  for (uint32_t i = 0; i < data->count; ++i) {
    const char* name = names[i].Get();
    // A null name is allowed here because OnAttached skips it too.
    if (name == nullptr) continue;
    // A name outside the arena or before the block is given the position of the end, so the scan
    // reads nothing and the failure below covers it as well.
    uint64_t at = arena->Contains(name) ? arena->OffsetOf(name) : end;
    if (at < span.start) at = end;
    while (at < end && base[at] != '\0') ++at;
    if (at >= end) {
      *error = oStringA::FromFormat("name %u is not terminated in its block", i);
      return false;
    }
  }
  return true;
}

}  // namespace

// Files every resource of the six kinds as the node's files are visited.
class ResourceDirectory::Filer final : public ResourceVisitor {
 public:
  explicit Filer(ResourceDirectory& directory) : d_(directory) {}

  // VisitResource is not told which file a resource is in, so the file is kept before the base
  // class goes on; TableInBlock needs it to find the block.
  void VisitFile(ResourceLoadInfo* file) override {
    file_ = file;
    ResourceVisitor::VisitFile(file);
  }

  // Every path returns true, so a refused table or a resource of another type gives the visitor
  // the same answer as a filed one.
  bool VisitResource(const char* name, const char* /*tag*/, void* data, const ResourceTypeInfo* type) override {
    if (type == nullptr || name == nullptr) return true;
    // The address can carry flag bits; they must be cleared before it is stored or used to work
    // out an offset.
    data = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(data) & ~ResourceEntry::kFlagMask);
    const oStringA& kind = type->TypeName();
    if (kind == oStringA("ModuleDefaultPrototypes")) {
      if (!TableInBlock(file_, data, &StartupTables::ValidateModuleDefaultPrototypes, kind.Text(), name)) return true;
      const auto* table = static_cast<const StartupTable<ModuleDefaultPrototypeRecord>*>(data);
      const ModuleDefaultPrototypeRecord* records = table->records.Get();
      // Assignment lets a later record with the same key replace an earlier one, within a table
      // and across tables. The validator has refused null names, so each stored pointer leads to a
      // terminated string.
      for (uint32_t i = 0; i < table->count; ++i) d_.moduleDefaults_[records[i].key] = records[i].name.Get();
    } else if (kind == oStringA("ModuleHitLayout")) {
      // Null is only a placeholder: Build either fills in the address or erases the entry.
      d_.hitLayouts_.emplace(name, nullptr);  // the first stays; its address is bound afterwards
    } else if (kind == oStringA("ModuleLoadout")) {
      if (!TableInBlock(file_, data, &StartupTables::ValidateModuleLoadout, kind.Text(), name)) return true;
      d_.loadouts_[name] = data;
    } else if (kind == oStringA("RingCellModel")) {
      d_.ringCellModels_[Lowered(name)] = data;
    } else if (kind == oStringA("ChatterTable")) {
      if (!TableInBlock(file_, data, &StartupTables::ValidateChatterTable, kind.Text(), name)) return true;
      // A repeated name reuses its entry and takes the new table. Records are indexed only after
      // the whole visit, so just the winning table of each name is indexed.
      Chatter& chatter = d_.chatter_[name];
      chatter.table = data;
      chatter.records.clear();
    } else if (kind == oStringA("PlayerEvent")) {
      d_.playerEvents_[name] = data;
    } else {
      return true;
    }
    // Build needs this tag to form the "name:tag" reference of each hit layout, and the type is
    // only at hand here.
    if (hitLayoutTag_.IsEmpty() && kind == oStringA("ModuleHitLayout")) hitLayoutTag_ = type->Tag();
    return true;
  }

  oStringA hitLayoutTag_;

 private:
  ResourceDirectory& d_;
  ResourceLoadInfo* file_ = nullptr;
};

ResourceDirectory::ResourceDirectory(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers a component destroyed without its shutdown phase having run; the reporter is a throwaway.
ResourceDirectory::~ResourceDirectory() {
  if (!released_) {
    ReadinessReporter quiet;
    CheckShutdown(quiet);
  }
}

void ResourceDirectory::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IResourceDirectory>(registry, this, clearing);
}

void ResourceDirectory::OnAttached() {
  const auto* data = static_cast<const ResourceDirectoryData*>(Data());
  // On each early return node_ stays null and overlays_ empty, so start-up does not wait and Build
  // files nothing. The node_ test keeps a second call from mounting again.
  if (data == nullptr || data->count == 0 || node_ != nullptr || ResourceManager::Get() == nullptr) return;
  const Ptr32<const char>* names = data->names.Get();
  if (names == nullptr) return;
  oStringA error;
  if (!NameListInBlock(data, &error)) {
    ObjectLogFormat(1, "ResourceDirectory: the directory list is ignored: %s", error.Text());
    return;
  }
  ResourceManager::Get()->Lock();
  // The node has a slot for each listed name, null ones included, so slot i belongs to name i and
  // a null name leaves its slot unfilled.
  node_ = new ResourceOverlayNode(data->count);
  for (uint32_t i = 0; i < data->count; ++i) {
    const char* name = names[i].Get();
    if (name == nullptr) continue;
    ResourceOverlay* overlay = MountOverlay(node_, i, oStringA::FromFormat("%s%s", "Win32/", name).Text());
    // Only overlays that were mounted are waited for; a name for which MountOverlay gives null
    // does not hold up start-up.
    if (overlay != nullptr) overlays_.Append(overlay);
  }
  ResourceManager::Get()->Unlock();
}

bool ResourceDirectory::CheckStartup(ReadinessReporter& reporter) {
  if (built_) return true;
  for (ResourceOverlay* overlay : overlays_) {
    // The first overlay in any state but 2 ends the call with its path as the reason, and the next
    // call starts again from the first overlay.
    if (overlay->GetLoadState() != 2) return reporter.AddReason(overlay->Path());
  }
  Build();
  ObjectLogFormat(1,
                  "ResourceDirectory: %zu module default prototypes, %zu loadouts, %zu hit layouts, %zu ring cell "
                  "models, %zu chatter tables, %zu player events, %zu surfaces",
                  moduleDefaults_.size(), loadouts_.size(), hitLayouts_.size(), ringCellModels_.size(), chatter_.size(),
                  playerEvents_.size(), surfaces_.size());
  return true;
}

void ResourceDirectory::Build() {
  // Set before the node test, so a directory without overlays also counts as built and
  // CheckStartup does not come back here.
  built_ = true;
  if (node_ == nullptr) return;
  ResourceLock lock;
  Filer filer(*this);
  // The visit must come first: the hit layout pass needs the names and the tag it collects, and
  // the chatter pass needs its final tables.
  node_->Visit(&filer);

  // The surface index from the bound database.
  {
    ResourceRef ref(oStringA("PhysicsSurfacesDatabase:psurfdata"), node_);
    const ResourceEntry* entry = ref.Entry();
    // A word of 3 or less is taken as holding no address.
    if (entry != nullptr && entry->dataWord > 3) {
      const void* data = reinterpret_cast<const void*>(entry->dataWord & ~ResourceEntry::kFlagMask);
      if (TableInBlock(entry->loadInfo, data, &StartupTables::ValidatePhysicsSurfaces, "PhysicsSurfacesDatabase",
                       "PhysicsSurfacesDatabase")) {
        const auto* table = static_cast<const StartupTable<PhysicsSurfaceRecord>*>(data);
        surfacesTable_ = data;
        const PhysicsSurfaceRecord* records = table->records.Get();
        for (uint32_t i = 0; i < table->count; ++i) {
          // Unlike the module defaults, emplace keeps the first record when an id and value pair
          // is repeated.
          surfaces_.emplace(StartupTables::SurfaceKey(records[i].id, records[i].value), &records[i]);
        }
      }
    }
  }
  // Hit layouts: the address each name binds to in the node, kept only
  // when the layout lies in its block.
  for (auto it = hitLayouts_.begin(); it != hitLayouts_.end();) {
    // The reference is the name, a colon and the tag: a layout "Turret" with tag "abc" is looked
    // up as "Turret:abc". The node decides which resource that binds to, so the address need not
    // be the one visited.
    ResourceRef ref(oStringA((it->first + ":" + filer.hitLayoutTag_.Text()).c_str()), node_);
    const void* address = reinterpret_cast<const void*>(ref.DataAddress());
    const ResourceEntry* entry = ref.Entry();
    if (address == nullptr || entry == nullptr ||
        !TableInBlock(entry->loadInfo, address, &StartupTables::ValidateModuleHitLayout, "ModuleHitLayout",
                      it->first.c_str())) {
      // Erase returns the following entry, so the loop must not advance again or it would skip
      // one.
      it = hitLayouts_.erase(it);
      continue;
    }
    it->second = address;
    ++it;
  }
  // Chatter records by name (a later record of a name replaces the index).
  for (auto& [name, chatter] : chatter_) {
    const auto* table = static_cast<const StartupTable<ChatterRecord>*>(chatter.table);
    const ChatterRecord* records = table->records.Get();
    // Names "hit", "miss", "hit" leave "hit" at 2 and "miss" at 1. The string is built from the
    // pointer without a null test because ValidateChatterTable refuses records without a name.
    for (uint32_t i = 0; i < table->count; ++i) chatter.records[records[i].name.Get()] = static_cast<int32_t>(i);
  }
}

// Returns true on every path, so it does not hold up shutdown. released_ makes a second call, such
// as the destructor's, do nothing.
bool ResourceDirectory::CheckShutdown(ReadinessReporter& /*reporter*/) {
  if (released_) return true;
  released_ = true;
  surfacesTable_ = nullptr;
  if (node_ == nullptr) return true;
  ResourceManager* manager = ResourceManager::Get();
  // Without a resource manager the release still goes ahead, just without its lock.
  if (manager != nullptr) manager->Lock();
  for (uint32_t i = 0; i < overlays_.Count(); ++i) {
    ResourceOverlay* overlay = overlays_[i];
    // The slot is searched for because overlays_ skips names that were not mounted: for names a,
    // null, b it holds a and b, yet b sits in slot 2, not 1.
    for (uint32_t slot = 0; slot < node_->SlotCount(); ++slot) {
      if (node_->Slot(slot) == overlay) {
        UnmountOverlay(node_, slot, &overlay);
        break;
      }
    }
  }
  overlays_ = oArray<ResourceOverlay*>();
  // The node is released only after the overlays have been unmounted from its slots, which needs
  // the node alive.
  node_->Release();
  node_ = nullptr;
  if (manager != nullptr) manager->Unlock();
  return true;
}

const char* ResourceDirectory::FindModuleDefaultPrototype(uint64_t key) const {
  const auto found = moduleDefaults_.find(key);
  return found != moduleDefaults_.end() ? found->second : nullptr;
}

// The null test comes first because building the std::string key from a null pointer is undefined;
// the other lookups by name do the same.
const void* ResourceDirectory::FindModuleHitLayout(const char* name) const {
  const auto found = name != nullptr ? hitLayouts_.find(name) : hitLayouts_.end();
  return found != hitLayouts_.end() ? found->second : nullptr;
}

const void* ResourceDirectory::FindModuleLoadout(const char* name) const {
  const auto found = name != nullptr ? loadouts_.find(name) : loadouts_.end();
  return found != loadouts_.end() ? found->second : nullptr;
}

// The name is lowered just as the Filer lowers its keys, so "Cell_A" finds a model filed as
// "cell_a".
const void* ResourceDirectory::FindRingCellModel(const char* name) const {
  const auto found = name != nullptr ? ringCellModels_.find(Lowered(name)) : ringCellModels_.end();
  return found != ringCellModels_.end() ? found->second : nullptr;
}

const void* ResourceDirectory::FindChatterTable(const char* name) const {
  const auto found = name != nullptr ? chatter_.find(name) : chatter_.end();
  return found != chatter_.end() ? found->second.table : nullptr;
}

// The result is the record's position in the table FindChatterTable returns for the same name.
int32_t ResourceDirectory::FindChatterRecord(const char* table, const char* record) const {
  const auto found = table != nullptr ? chatter_.find(table) : chatter_.end();
  if (found == chatter_.end() || record == nullptr) return -1;
  const auto index = found->second.records.find(record);
  return index != found->second.records.end() ? index->second : -1;
}

const void* ResourceDirectory::FindPlayerEvent(const char* name) const {
  const auto found = name != nullptr ? playerEvents_.find(name) : playerEvents_.end();
  return found != playerEvents_.end() ? found->second : nullptr;
}

// Both id and value must match a record; there is no fallback to the id alone.
const PhysicsSurfaceRecord* ResourceDirectory::FindSurface(int16_t id, uint16_t value) const {
  const auto found = surfaces_.find(StartupTables::SurfaceKey(id, value));
  return found != surfaces_.end() ? found->second : nullptr;
}
