// "MaterialParameter" resources (group "Project", tag "mparam", version 1):
// named material parameters that a binding provider's package holds and
// parameter sources read into a set's static values.
//
// An item is a MaterialParameterRecord {count, slot to count fields}; a
// field is {slot to its name, type, slot to its value}. Field types: 0
// matrix (64 bytes), 1 vector4 (16), 2 vector3 (12, read with w = 0), 3
// vector2 (8, read with z = w = 0), 4 float, 5 int, 6 bool (a 32-bit word,
// read as 1 when non-zero), 7 and 8 kinds no reader takes (no value). The
// reading rules: a field whose name its kind's list already holds (ignoring
// case) adds nothing, so the first definition of a name wins.
//
// Threads: items are checked and read on the loader's thread under the
// resource lock; lookups take the lock. A resource stays valid while its
// package stays loaded.
// Bad input: the record, the field array, every name (with its terminating
// zero) and every value must lie inside the item's loaded block, the type
// must be 0-8; a failing item logs "MaterialParameter '<name>': <reason>"
// and stays unbound (lookups answer null).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/modelparts/material_param_set.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

class ResourceObject;
class ResourceRef;

enum class MaterialParameterFieldType : uint32_t {
  kMatrix = 0,
  kVector4 = 1,
  kVector3 = 2,
  kVector2 = 3,
  kFloat = 4,
  kInt = 5,
  kBool = 6,
  kText = 7,
  kReference = 8,
};
constexpr uint32_t kMaterialParameterFieldTypes = 9;

struct MaterialParameterField {
  Ptr32<const char> name;
  uint32_t type;
  Ptr32<const uint8_t> value;
};
static_assert(sizeof(MaterialParameterField) == 12);

struct MaterialParameterRecord {
  uint32_t count;
  Ptr32<const MaterialParameterField> fields;
};
static_assert(sizeof(MaterialParameterRecord) == 8);

// The bytes a field type's value takes (0 for the types no reader takes).
uint32_t MaterialParameterValueBytes(uint32_t type);

// True when the record at arena offset `record` and everything it names lie
// inside the block [blockOffset, blockOffset + blockBytes) of the arena;
// else false with the reason.
bool CheckMaterialParameterRecord(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* error);

// Appends the checked record's fields to the table by the reading rules;
// answers the parameters added.
uint32_t ReadMaterialParameterFields(const MaterialParameterRecord& record, MaterialParamValues* target);

// A loaded resource: its parameters, read once.
struct MaterialParameterResource {
  MaterialParamValues values;
};

class MaterialParameterType final : public ResourceTypeInfo {
 public:
  static constexpr const char* kGroup = "Project";
  static constexpr const char* kTypeName = "MaterialParameter";
  static constexpr const char* kTag = "mparam";
  static constexpr uint32_t kVersion = 1;

  MaterialParameterType() : ResourceTypeInfo(kGroup, kTypeName, kVersion, kTag) {}
  ~MaterialParameterType() override;

  using ResourceTypeInfo::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;

  // The resource a ref is bound to (null when unbound, refused or not
  // loaded).
  const MaterialParameterResource* Find(const ResourceRef& ref) const;
  // The resource of that name in a scope.
  const MaterialParameterResource* FindByName(const char* name, ResourceObject* scope) const;

  // The registration while the material parameter module is up.
  static MaterialParameterType* Registered();

 private:
  std::unordered_map<uintptr_t, std::unique_ptr<MaterialParameterResource>> loaded_;
  friend struct MaterialParameterModule;
};

// Start-up and shutdown of the material parameter module: the resource
// type, then the binding provider's component type (class key 0x439C5D14);
// the mirror in reverse.
struct MaterialParameterModule {
  static void Register();
  static void Unregister();
};
