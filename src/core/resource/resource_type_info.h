// ResourceTypeInfo: one registered resource type (group, type name, version,
// tag) and the loader's per-type hook: it creates the handler of the type's
// items and is told about them. Registrations are owned by their modules;
// construction enters the type map (find-or-insert: an earlier registration
// of the same key stays), destruction takes it out again.
//
// Register and destroy registrations on one thread at start-up and shutdown
// while no load runs (the map is guarded by the resource lock when the
// system is up). The type map is counted: ResourceSystem::Init starts it.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ResourceHandler;
class ResourceLoadInfo;
class ResourceNameVisitor;

class ResourceTypeInfo {
 public:
  ResourceTypeInfo(const oStringA& group, const oStringA& typeName, uint32_t version, const oStringA& tag);
  ResourceTypeInfo(const char* group, const char* typeName, uint32_t version, const char* tag);
  ResourceTypeInfo(const ResourceTypeInfo&) = delete;
  ResourceTypeInfo& operator=(const ResourceTypeInfo&) = delete;
  virtual ~ResourceTypeInfo();

  // HashStringNoCase of group:typeName:lowered tag:version.
  static uint32_t TypeKey(const oStringA& group, const oStringA& typeName, const oStringA& loweredTag,
                          uint32_t version);

  // Handler creation: the context form forwards to the plain one.
  virtual ResourceHandler* Create(void* context, const char* itemName, void* itemData);
  virtual ResourceHandler* Create(const char* itemName, void* itemData);
  virtual void VisitItem(ResourceNameVisitor* visitor, ResourceLoadInfo* loadInfo, void* itemData, uint32_t item);
  // Resource listings: the names of the type's properties, appended to the
  // list; base: nothing.
  virtual void WritePropertyNames(oArray<oStringA>& names);
  // The values of one item's properties, in the order of the names,
  // appended to the list; false (nothing appended) when the type has none or
  // the item's data does not check.
  virtual bool WritePropertyValues(void* itemData, oArray<oStringA>& values);
  // {first word, size in bytes} of an item's data; false when unknown. The
  // device layer's types answer the memory the item holds: {GPU bytes, CPU
  // bytes}, each held at 0xFFFFFFFF.
  virtual bool GetItemSize(uint32_t out[2], void* itemData);
  virtual bool WantsItemNotices() { return false; }
  virtual void OnItemNotice(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags);
  virtual void OnItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item);
  virtual void OnItemNoticeFlags(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags);
  virtual void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                          const char* streamName);
  virtual void ReleaseItem(uintptr_t dataWord);

  // The resource name, a colon and this type's tag.
  oStringA QualifyName(const char* name) const;

  const oStringA& Group() const { return group_; }
  const oStringA& TypeName() const { return typeName_; }
  uint32_t Version() const { return version_; }
  const oStringA& Tag() const { return tag_; }
  uint32_t TagHash() const { return tagHash_; }
  uint32_t Key() const { return typeKey_; }

  // The registration for a file's type record: by key; else the first in key
  // order whose group, type name and tag equal the texts (ignoring case) and
  // whose version equals version; else null.
  static ResourceTypeInfo* Lookup(uint32_t key, const oStringA& group, const oStringA& typeName, const oStringA& tag,
                                  uint16_t version);
  static ResourceTypeInfo* FindByKey(uint32_t key);

  // Counted start and stop of the type map.
  static void StartTypeMap();
  static void StopTypeMap();

 private:
  void Enter();

  oStringA group_;
  oStringA typeName_;
  uint32_t version_;
  oStringA tag_;
  uint32_t tagHash_;
  uint32_t typeKey_;
};

// The type most feature modules register: its handler is a
// DefaultBlockHandler.
class GenericResourceType : public ResourceTypeInfo {
 public:
  using ResourceTypeInfo::Create;
  using ResourceTypeInfo::ResourceTypeInfo;
  ResourceHandler* Create(const char* itemName, void* itemData) override;
  // {0, the size the holding overlay's debug data records for the item}.
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};

// The raw-block type: an item's data word is its loaded block as it lies in
// the file; nothing is converted or copied.
class RawBlockResourceType : public GenericResourceType {
 public:
  using GenericResourceType::GenericResourceType;
};

// A new GenericResourceType (owned by the caller).
GenericResourceType* RegisterResourceType(const char* group, const char* typeName, uint32_t version, const char* tag);
