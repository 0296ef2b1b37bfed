/*
 * Turns loaded records of named fields into parameter tables and keeps one table per item, keyed
 * by the item's arena address. A load notice runs the bounds check over the whole record first,
 * and only a record that passes is read into a new table and entered in the map, because the
 * reader follows the record's pointers without checking their range. Lookups reduce a ref to the
 * same masked address and answer from that map until the item is released. The map is shared by
 * notices, releases and lookups, each of which takes the resource lock; the registration pointers
 * are plain globals.
 */
#include "engine/modelparts/material_parameter_resource.h"

#include <cstring>

#include "engine/modelparts/material_binding_provider_component.h"
#include "engine/modelparts/modelparts_log.h"
#include "engine/objects/component_type.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

namespace {

MaterialParameterType* gRegistered = nullptr;

// The low flag bits of a data word are dropped before it serves as a map key. Insert, release and
// lookup must all go through here, or words for one item with different flags would miss each
// other.
uintptr_t ItemAddress(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

// [offset, offset + bytes) inside the block (64-bit sums).
bool Inside(uint64_t offset, uint64_t bytes, uint32_t blockOffset, uint32_t blockBytes) {
  // The end may touch the block's end: with a block at 0x100 of 0x40 bytes, 8 bytes at 0x138 end
  // at 0x140 and pass, while 8 bytes at 0x139 fail.
  return offset >= blockOffset && offset + bytes <= uint64_t{blockOffset} + blockBytes;
}

const uint8_t* ArenaAt(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

template <MaterialParamKind K>
bool AppendFirst(MaterialParamValues* target, const char* name, const MaterialParamValueOf<K>& value) {
  // The search covers one kind only, so a float and a matrix of the same name are both kept, while
  // a second float of that name is dropped.
  if (target->FindByName<K>(name) != nullptr) return false;
  const oSymbol symbol{oStringA(name)};
  if (!symbol.IsValid()) return false;  // reported by the symbol table
  target->Append<K>(symbol, value);
  return true;
}

}  // namespace

// Zero covers both the kinds without a value and numbers out of range, so a caller that must
// refuse bad types has to test the range itself.
uint32_t MaterialParameterValueBytes(uint32_t type) {
  switch (static_cast<MaterialParameterFieldType>(type)) {
    case MaterialParameterFieldType::kMatrix:
      return 64;
    case MaterialParameterFieldType::kVector4:
      return 16;
    case MaterialParameterFieldType::kVector3:
      return 12;
    case MaterialParameterFieldType::kVector2:
      return 8;
    case MaterialParameterFieldType::kFloat:
    case MaterialParameterFieldType::kInt:
    case MaterialParameterFieldType::kBool:
      return 4;
    default:
      return 0;
  }
}

bool CheckMaterialParameterRecord(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* error) {
  auto fail = [error](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (!Inside(record, sizeof(MaterialParameterRecord), blockOffset, blockBytes) || ArenaAt(record) == nullptr) {
    return fail("the record does not lie inside its block");
  }
  MaterialParameterRecord r;
  std::memcpy(&r, ArenaAt(record), sizeof r);
  // An empty record passes whatever its field slot holds; the reader's loop then never touches
  // that slot.
  if (r.count == 0) return true;
  // The product is taken in 64 bits, so a huge count cannot wrap to a small size. Once this
  // passes, the 32-bit offsets computed in the loop cannot overflow either.
  if (!Inside(r.fields.Offset(), uint64_t{r.count} * sizeof(MaterialParameterField), blockOffset, blockBytes)) {
    return fail(std::to_string(r.count) + " fields do not fit inside the block");
  }
  for (uint32_t i = 0; i < r.count; ++i) {
    MaterialParameterField f;
    std::memcpy(&f, ArenaAt(r.fields.Offset() + i * uint32_t{sizeof(MaterialParameterField)}), sizeof f);
    const std::string where = "field " + std::to_string(i);
    if (f.type >= kMaterialParameterFieldTypes) return fail(where + " has type " + std::to_string(f.type));
    const uint32_t n = f.name.Offset();
    // One byte is enough here: it proves the name starts before the block's end, which keeps the
    // subtraction for the room left from going below zero.
    if (!Inside(n, 1, blockOffset, blockBytes)) return fail(where + " has its name outside the block");
    const uint8_t* name = ArenaAt(n);
    const uint64_t room = uint64_t{blockOffset} + blockBytes - n;
    // The search stops at the block's end. A name at 0x130 in a block ending at 0x140 must have
    // its zero within 16 bytes.
    if (std::memchr(name, 0, static_cast<size_t>(room)) == nullptr) return fail(where + " has an unterminated name");
    const uint32_t bytes = MaterialParameterValueBytes(f.type);
    if (bytes != 0 && !Inside(f.value.Offset(), bytes, blockOffset, blockBytes)) {
      return fail(where + " has its value outside the block");
    }
  }
  return true;
}

uint32_t ReadMaterialParameterFields(const MaterialParameterRecord& record, MaterialParamValues* target) {
  uint32_t added = 0;
  const MaterialParameterField* fields = record.fields.Get();
  for (uint32_t i = 0; i < record.count && fields != nullptr; ++i) {
    const MaterialParameterField& f = fields[i];
    const char* name = f.name.Get();
    const uint8_t* v = f.value.Get();
    if (name == nullptr) continue;
    float floats[16] = {};
    // The largest size, 64 bytes, exactly fills the buffer. Shorter values, and a null value
    // pointer, leave the remaining floats zero.
    if (v != nullptr) std::memcpy(floats, v, MaterialParameterValueBytes(f.type));
    bool took = false;
    switch (static_cast<MaterialParameterFieldType>(f.type)) {
      case MaterialParameterFieldType::kMatrix: {
        MaterialParamMatrix m;
        std::memcpy(m.m, floats, 64);
        took = AppendFirst<MaterialParamKind::kMatrix>(target, name, m);
        break;
      }
      case MaterialParameterFieldType::kVector4:
        took = AppendFirst<MaterialParamKind::kVectorA>(
            target, name, MaterialParamVector{{floats[0], floats[1], floats[2], floats[3]}});
        break;
      case MaterialParameterFieldType::kVector3:
        took = AppendFirst<MaterialParamKind::kVectorB>(target, name,
                                                        MaterialParamVector{{floats[0], floats[1], floats[2], 0.0f}});
        break;
      case MaterialParameterFieldType::kVector2:
        took =
            AppendFirst<MaterialParamKind::kVectorC>(target, name, MaterialParamVector{{floats[0], floats[1], 0, 0}});
        break;
      case MaterialParameterFieldType::kFloat:
        took = AppendFirst<MaterialParamKind::kFloat>(target, name, floats[0]);
        break;
      case MaterialParameterFieldType::kInt: {
        int32_t whole;
        // The integer's bits passed through the float buffer by byte copy, so they are taken out
        // the same way; a cast would convert the number instead.
        std::memcpy(&whole, floats, 4);
        took = AppendFirst<MaterialParamKind::kInt>(target, name, whole);
        break;
      }
      case MaterialParameterFieldType::kBool: {
        uint32_t word;
        std::memcpy(&word, floats, 4);
        // Any non-zero word becomes 1 because the renderer's bool is the word's low byte: 0x100
        // stored as it stands would read as false.
        took = AppendFirst<MaterialParamKind::kBool>(target, name, word != 0 ? 1u : 0u);
        break;
      }
      default:
        break;
    }
    added += took ? 1 : 0;
  }
  return added;
}

MaterialParameterType::~MaterialParameterType() {
  ResourceLock lock;
  loaded_.clear();
}

void MaterialParameterType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t,
                                       const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = ItemAddress(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  // A repeated notice for an address keeps the first table, so pointers already handed out stay
  // good. New content at that address is read only after ReleaseItem has removed the entry.
  if (loaded_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  std::string error;
  const auto* record = reinterpret_cast<const MaterialParameterRecord*>(address);
  // Membership is tested before the address is turned into an offset, since the block search and
  // the record check both work on arena offsets.
  if (!arena->Contains(record, sizeof(MaterialParameterRecord))) {
    error = "the item does not lie in the resource arena";
  } else {
    const uint32_t offset = arena->OffsetOf(record);
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      error = "the item does not lie inside a loaded block";
    } else {
      // The result is not needed: every failing path writes a reason, so an empty error string
      // below means the record passed.
      CheckMaterialParameterRecord(offset, span.start, span.size, &error);
    }
  }
  if (!error.empty()) {
    ModelPartsLog("%s '%s': %s", kTypeName, itemName != nullptr ? itemName : "", error.c_str());
    return;
  }
  auto resource = std::make_unique<MaterialParameterResource>();
  ReadMaterialParameterFields(*record, &resource->values);
  // The table is held through a pointer, so later inserts that rehash the map do not move it.
  loaded_.emplace(address, std::move(resource));
}

void MaterialParameterType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  auto it = loaded_.find(ItemAddress(dataWord));
  if (it == loaded_.end()) return;
  it->second->values.Clear();
  loaded_.erase(it);
}

const MaterialParameterResource* MaterialParameterType::Find(const ResourceRef& ref) const {
  ResourceLock lock;
  auto it = loaded_.find(ItemAddress(ref.DataAddress()));
  // The lock covers the search only and is released on return; the pointer itself stays good until
  // ReleaseItem or the destructor drops the entry.
  return it != loaded_.end() ? it->second.get() : nullptr;
}

const MaterialParameterResource* MaterialParameterType::FindByName(const char* name, ResourceObject* scope) const {
  // Without a scope or a non-empty name no ref is built, and the answer is the same null as for an
  // unbound name.
  if (scope == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  const ResourceRef ref(QualifyName(name), scope);
  return Find(ref);
}

MaterialParameterType* MaterialParameterType::Registered() { return gRegistered; }

namespace {

ComponentType<MaterialBindingProviderComponent>* gProviderType = nullptr;

}  // namespace

void MaterialParameterModule::Register() {
  // Each registration is created only when absent, so a second call changes nothing.
  if (gRegistered == nullptr) gRegistered = new MaterialParameterType();
  if (gProviderType == nullptr) {
    gProviderType = new ComponentType<MaterialBindingProviderComponent>(MaterialBindingProviderComponent::kClassName,
                                                                        16, FixedPool::kUnlimitedBlocks,
                                                                        MaterialBindingProviderComponent::kClassKey);
  }
}

void MaterialParameterModule::Unregister() {
  delete gProviderType;
  gProviderType = nullptr;
  delete gRegistered;
  // Clearing the pointer makes Registered answer null again and lets a later Register build a new
  // type; a repeated Unregister deletes null, which does nothing.
  gRegistered = nullptr;
}
