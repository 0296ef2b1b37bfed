/*
 * Turns XML text into level-of-detail tables and back, and ties parsed tables to resource items in
 * memory. A loaded item arrives at NotifyItem, which bounds its text by the block it lies in, has
 * ParseItem and Parse check it, stores the result under the item's address and publishes it. Find
 * and ReleaseItem look it up by that same address. The resource lock guards the map. Save,
 * WriteDocument and WriteTables go the other way, from entries to text.
 */
#include "engine/graphics/lod_group_desc.h"

#include <cmath>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/settings_files.h"
#include "engine/startup_resources/resource_notification_set.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/xml/xml_document.h"

// Counts the thresholds below the distance, then adds one when the distance has reached the next.
// With thresholds 10, 20, 50 and a maximum of 100, distance 15 gives level 1 (fraction 0.5), 20
// gives level 2 (fraction 1), 60 gives level 3, and 120 returns false with level 2. The thresholds
// must ascend, since the count stops at the first one not below the distance.
bool LODTable::Lookup(float distance, uint32_t* level) const {
  // The count is a public field, so it is capped here to keep the indexing below inside the array.
  const uint32_t n = count < kMaxDistances ? count : kMaxDistances;
  if (distance > maxDistance) {
    *level = n > 0 ? n - 1 : 0;
    return false;
  }
  uint32_t below = 0;
  while (below < n && distances[below] < distance) ++below;
  const float previous = below > 0 ? distances[below - 1] : 0.0f;
  const float next = below < n ? distances[below] : FLT_MAX;
  // The fraction towards the next threshold, truncated: exactly at it
  // counts as past it.
  const float part = next > previous ? (distance - previous) / (next - previous) : 0.0f;
  *level = below + (part >= 1.0f ? 1u : 0u);
  return true;
}

namespace {

LODGroupDescResourceType* gType = nullptr;

// The map is keyed by the bare address, so a data word carrying flag bits must lose them before it
// can match.
uintptr_t AddressOf(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

const XmlElement* Child(const XmlElement* element, const char* name) {
  return element != nullptr ? element->FindChild(name, true) : nullptr;
}

// NaN is refused even if it parses: radii become keys of a std::map, whose ordering NaN would
// break. `out` is written even when the answer is false, so callers must not use it then.
bool ReadNumber(const XmlElement* element, float& out) {
  if (element == nullptr) return false;
  bool parsed = false;
  out = element->GetTextValue().AsFloat(&parsed);
  return parsed && !std::isnan(out);
}

void AddFloat(XmlElement* parent, const char* name, float value) {
  XmlElement* child = nullptr;
  if (parent->AddChildCString(name, &child)) child->TextValue().SetFloat(value);
}

}  // namespace

// Everything is gathered in a local description and moved into `out` at the end, so a failure
// leaves `out` as it was. Success replaces all of it, filePath included, so a path has to be set
// after the call.
bool LODGroupDesc::Parse(const char* text, size_t length, LODGroupDesc& out, oStringA* error) {
  auto fail = [error](const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  XmlDocument document;
  oStringA parseError;
  if (text == nullptr || length == 0 || !document.Parse(text, length, &parseError)) {
    // The parse error is still empty when the parser was not run, as for null or zero-length text.
    if (error != nullptr) *error = parseError.IsEmpty() ? oStringA("the document is empty") : parseError;
    return false;
  }
  XmlElement* root = nullptr;
  if (!document.GetRoot(&root) || root == nullptr || !root->GetNameField().EqualsCString("XMLResDocument")) {
    return fail("the root is not \"XMLResDocument\"");
  }
  const XmlElement* desc = Child(root, "LODGroupDesc");
  if (desc == nullptr) return fail("there is no \"LODGroupDesc\"");
  LODGroupDesc result;
  result.symbol = desc->GetAttributeString("symbol", oStringA(), true);
  const XmlElement* tables = Child(desc, "Tables");
  if (tables != nullptr) {
    for (uint32_t i = 0; i < tables->Children().Count(); ++i) {
      const XmlElement* item = tables->Children().At(i);
      if (!item->GetNameField().EqualsCString("item")) continue;
      Entry entry{0.0f, LODTable()};
      if (!ReadNumber(Child(item, "Radius"), entry.radius)) return fail("a table has no number for \"Radius\"");
      if (!ReadNumber(Child(item, "MaxDistance"), entry.table.maxDistance)) {
        return fail("a table has no number for \"MaxDistance\"");
      }
      if (const XmlElement* distances = Child(item, "Distances")) {
        for (uint32_t d = 0; d < distances->Children().Count(); ++d) {
          const XmlElement* value = distances->Children().At(d);
          if (!value->GetNameField().EqualsCString("item")) continue;
          // Checked before the write, as count is the index of the next free slot; a seventh item
          // refuses the whole document.
          if (entry.table.count == LODTable::kMaxDistances) return fail("a table has more than six distances");
          if (!ReadNumber(value, entry.table.distances[entry.table.count])) {
            return fail("a distance is not a number");
          }
          ++entry.table.count;
        }
      }
      result.entries_.push_back(entry);
    }
  }
  out = std::move(result);
  return true;
}

// emplace does not overwrite, so file radii 5, 2, 5 give the keys 2 and 5, with 5 holding the
// first of its two tables.
std::map<float, LODTable> LODGroupDesc::Tables() const {
  std::map<float, LODTable> tables;
  for (const Entry& entry : entries_) tables.emplace(entry.radius, entry.table);
  return tables;
}

void LODGroupDesc::AddTable(float radius, const LODTable& table) {
  for (const Entry& entry : entries_) {
    if (entry.radius == radius) return;
  }
  entries_.push_back({radius, table});
}

void LODGroupDesc::WriteTables(XmlElement* element) const {
  XmlElement* tables = nullptr;
  if (element == nullptr || !element->AddChildCString("Tables", &tables)) return;
  // Going through the map drops repeated radii, so writing a parsed document can yield fewer items
  // than were read.
  for (const auto& [radius, table] : Tables()) {
    XmlElement* item = nullptr;
    if (!tables->AddChildCString("item", &item)) return;
    AddFloat(item, "Radius", radius);
    AddFloat(item, "MaxDistance", table.maxDistance);
    XmlElement* distances = nullptr;
    if (!item->AddChildCString("Distances", &distances)) return;
    for (uint32_t i = 0; i < table.count && i < LODTable::kMaxDistances; ++i)
      AddFloat(distances, "item", table.distances[i]);
  }
}

bool LODGroupDesc::WriteDocument(oStringA& out) const {
  XmlDocument document;
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  root->SetName("XMLResDocument");
  root->AddAttributeCString("version", "1");
  XmlElement* desc = nullptr;
  if (!root->AddChildCString("LODGroupDesc", &desc)) return false;
  desc->AddAttribute(oStringA("symbol"), symbol);
  WriteTables(desc);
  return document.SaveToString(out);
}

bool LODGroupDesc::Save() const {
  if (filePath.IsEmpty()) return false;
  oStringA text;
  if (!WriteDocument(text)) return false;
  return WriteFileReplacing(filePath, text.Text(), static_cast<size_t>(text.Length()));
}

// --- Resource type ------------------------------------------------------------

LODGroupDescResourceType::~LODGroupDescResourceType() {
  ResourceLock lock;
  // The set was given raw pointers to these descriptions, so each is withdrawn while it still
  // exists.
  for (auto& [address, desc] : parsed_) {
    if (ResourceNotificationSet* set = ResourceNotificationSet::Get(kNotificationSet)) set->Withdraw(desc.get());
  }
  parsed_.clear();
  if (gType == this) gType = nullptr;
}

std::unique_ptr<LODGroupDesc> LODGroupDescResourceType::ParseItem(const char* itemName, const void* block,
                                                                  size_t bytes) {
  const char* text = static_cast<const char*>(block);
  size_t length = 0;
  while (length < bytes && text[length] != '\0') ++length;
  oStringA error;
  auto desc = std::make_unique<LODGroupDesc>();
  if (length == bytes) {
    error = "the text has no end within its block";
  } else if (LODGroupDesc::Parse(text, length, *desc, &error)) {
    return desc;
  }
  GraphicsLogLine(oStringA::FromFormat("LODGroupDesc '%s': %s", itemName != nullptr ? itemName : "", error.Text()));
  return nullptr;
}

void LODGroupDescResourceType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t,
                                          const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = AddressOf(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  // A second notice for an address already parsed changes nothing, so pointers handed out earlier
  // stay valid.
  if (parsed_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  const void* block = reinterpret_cast<const void*>(address);
  if (!arena->Contains(block, 1)) {
    GraphicsLogLine(oStringA::FromFormat("LODGroupDesc '%s': the item does not lie in the resource arena",
                                         itemName != nullptr ? itemName : ""));
    return;
  }
  const uint32_t offset = arena->OffsetOf(block);
  const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(offset);
  if (span.size == 0 || offset < span.start) {
    GraphicsLogLine(oStringA::FromFormat("LODGroupDesc '%s': the item does not lie inside a loaded block",
                                         itemName != nullptr ? itemName : ""));
    return;
  }
  // The text may run only to the end of the item's block: with a span starting at 4096 of size
  // 1024 and an item at offset 4352, that leaves 1024 - 256 = 768 bytes. The check above keeps the
  // inner unsigned subtraction from wrapping.
  std::unique_ptr<LODGroupDesc> desc = ParseItem(itemName, block, span.size - (offset - span.start));
  if (desc == nullptr) return;
  const LODGroupDesc* published = desc.get();
  // Stored before it is published, so Find already answers for the item when the set hears of it.
  // The map holds unique_ptrs, so a rehash does not move the description behind the raw pointer.
  parsed_.emplace(address, std::move(desc));
  if (ResourceNotificationSet* set = ResourceNotificationSet::Get(kNotificationSet)) {
    set->Publish(itemName, published, this);
  }
}

void LODGroupDescResourceType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  const auto it = parsed_.find(AddressOf(dataWord));
  if (it == parsed_.end()) return;
  if (ResourceNotificationSet* set = ResourceNotificationSet::Get(kNotificationSet)) set->Withdraw(it->second.get());
  parsed_.erase(it);
}

// The lock covers the lookup only; the pointer returned is good until the item is released or the
// type destroyed.
const LODGroupDesc* LODGroupDescResourceType::Find(const ResourceRef& ref) const {
  ResourceLock lock;
  const auto it = parsed_.find(AddressOf(ref.DataAddress()));
  return it != parsed_.end() ? it->second.get() : nullptr;
}

LODGroupDescResourceType* GetLODGroupDescType() { return gType; }
void SetLODGroupDescType(LODGroupDescResourceType* type) { gType = type; }
