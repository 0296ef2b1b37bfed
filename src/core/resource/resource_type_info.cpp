#include "src/core/resource/resource_type_info.h"

#include <new>

#include "src/core/containers/tree_map.h"
#include "src/core/resource/default_block_handler.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {

using TypeMap = oTreeMap<uint32_t, ResourceTypeInfo*>;

TypeMap& Types() {
  static TypeMap* map = new TypeMap();  // lives as long as the process
  return *map;
}
int32_t gTypeMapStarts = 0;

oStringA Lowered(const oStringA& text) { return text.ToLower(); }

}  // namespace

void ResourceTypeInfo::StartTypeMap() { ++gTypeMapStarts; }

void ResourceTypeInfo::StopTypeMap() {
  if (gTypeMapStarts > 0 && --gTypeMapStarts == 0) Types().DeleteAll();
}

uint32_t ResourceTypeInfo::TypeKey(const oStringA& group, const oStringA& typeName, const oStringA& loweredTag,
                                   uint32_t version) {
  oStringA text(group);
  text.AppendChar(':');
  text.Append(typeName);
  text.AppendChar(':');
  text.Append(loweredTag);
  text.AppendChar(':');
  text.AppendUInt(version);
  return ResourceSystem::HashTag(text.Text());
}

ResourceTypeInfo::ResourceTypeInfo(const oStringA& group, const oStringA& typeName, uint32_t version,
                                   const oStringA& tag)
    : group_(group), typeName_(typeName), version_(version), tag_(Lowered(tag)) {
  Enter();
}

ResourceTypeInfo::ResourceTypeInfo(const char* group, const char* typeName, uint32_t version, const char* tag)
    : group_(group), typeName_(typeName), version_(version), tag_(Lowered(oStringA(tag))) {
  Enter();
}

void ResourceTypeInfo::Enter() {
  tagHash_ = ResourceSystem::HashTag(tag_.Text());
  typeKey_ = TypeKey(group_, typeName_, tag_, version_);
  ResourceLock lock;
  Types().Insert(typeKey_, this);
}

ResourceTypeInfo::~ResourceTypeInfo() {
  ResourceLock lock;
  ResourceSystem::ForgetType(this);
  TypeMap::Node* node = Types().Find(typeKey_);
  // A duplicate never entered the map: the earlier registration stays.
  if (node != nullptr && node->value == this) Types().Erase(node);
}

ResourceTypeInfo* ResourceTypeInfo::FindByKey(uint32_t key) {
  ResourceLock lock;
  TypeMap::Node* node = Types().Find(key);
  return node != nullptr ? node->value : nullptr;
}

ResourceTypeInfo* ResourceTypeInfo::Lookup(uint32_t key, const oStringA& group, const oStringA& typeName,
                                           const oStringA& tag, uint16_t version) {
  ResourceLock lock;
  TypeMap& map = Types();
  if (TypeMap::Node* node = map.Find(key)) {
    if (node->value != nullptr) return node->value;
  }
  for (oTreeLink* link = map.Begin(); link != map.End(); link = map.Next(link)) {
    ResourceTypeInfo* type = TypeMap::AsNode(link)->value;
    if (type == nullptr || type->version_ != version) continue;
    if (oStringA::EqualsNoCase(type->group_, group) && oStringA::EqualsNoCase(type->typeName_, typeName) &&
        oStringA::EqualsNoCase(type->tag_, tag)) {
      return type;
    }
  }
  return nullptr;
}

ResourceHandler* ResourceTypeInfo::Create(void*, const char* itemName, void* itemData) {
  return Create(itemName, itemData);
}
ResourceHandler* ResourceTypeInfo::Create(const char*, void*) { return nullptr; }
void ResourceTypeInfo::VisitItem(ResourceNameVisitor*, ResourceLoadInfo*, void*, uint32_t) {}
void ResourceTypeInfo::WritePropertyNames(oArray<oStringA>&) {}
bool ResourceTypeInfo::WritePropertyValues(void*, oArray<oStringA>&) { return false; }
bool ResourceTypeInfo::GetItemSize(uint32_t*, void*) { return false; }
void ResourceTypeInfo::OnItemNotice(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t) {
  OnItem(loadInfo, itemData, item);
}
void ResourceTypeInfo::OnItem(ResourceLoadInfo*, void*, uint32_t) {}
void ResourceTypeInfo::OnItemNoticeFlags(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags) {
  OnItemNotice(loadInfo, itemData, item, flags);
}
void ResourceTypeInfo::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                                  const char*) {
  OnItemNoticeFlags(loadInfo, itemData, item, flags);
}
void ResourceTypeInfo::ReleaseItem(uintptr_t) {}

oStringA ResourceTypeInfo::QualifyName(const char* name) const {
  oStringA qualified(name);
  qualified.AppendChar(':');
  qualified.Append(tag_);
  return qualified;
}

ResourceHandler* GenericResourceType::Create(const char*, void*) { return new (std::nothrow) DefaultBlockHandler(); }

bool GenericResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  ResourceOverlay* overlay = ResourceSystem::FindAddress(itemData);
  uint32_t size = 0;
  if (overlay == nullptr || !overlay->LoadInfo()->RecordedSize(itemData, &size)) return false;
  out[0] = 0;
  out[1] = size;
  return true;
}

GenericResourceType* RegisterResourceType(const char* group, const char* typeName, uint32_t version, const char* tag) {
  return new (std::nothrow) GenericResourceType(group, typeName, version, tag);
}
