// PrototypeResourceType: the "Prototype" resource type (group "Project",
// version 1, tag "prototype"). It hears of each item as its stream goes
// live, validates it (a refused item logs "Prototype '<name>': <reason>"
// and gets no view, so lookups treat it as unbound) and keeps a native
// ObjectPrototype view of a valid one until the item is released.
//
// ResourcePrototypeSource finds prototypes by name: the name qualified with
// the tag, resolved in a scope (the application's core node unless given);
// an unbound or refused name answers null. ReadForObject is the reader for
// an object given by id: it answers only while the id's record is in state
// 1 (the record has no object yet).
//
// The loader calls the type's notices on its thread under the resource
// lock; lookups take the same lock. A view stays valid until its overlay
// unloads: callers use it at once (a spawn) and keep names, not views.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/objects/object_factory.h"
#include "engine/replication/object_id.h"
#include "src/core/resource/resource_type_info.h"

class oNetObjectContext;
class ResourceObject;
class ResourceRef;

class PrototypeResourceType final : public ResourceTypeInfo {
 public:
  PrototypeResourceType() : ResourceTypeInfo("Project", "Prototype", 1, "prototype") {}
  ~PrototypeResourceType() override;

  using ResourceTypeInfo::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;

  // The view of the item a ref is bound to (null: unbound or refused).
  const ObjectPrototype* Find(const ResourceRef& ref) const;
  uint32_t ViewCount() const;

 private:
  std::unordered_map<uintptr_t, std::unique_ptr<ObjectPrototype>> views_;
};

class ResourcePrototypeSource final : public IPrototypeSource {
 public:
  // scope null: the core node at each lookup.
  explicit ResourcePrototypeSource(const PrototypeResourceType& type, ResourceObject* scope = nullptr)
      : type_(type), scope_(scope) {}
  const ObjectPrototype* FindPrototype(const oStringA& name) override;
  // The prototype for the object of an id, while its record is in state 1.
  const ObjectPrototype* ReadForObject(oNetObjectContext& context, ObjectId id, const oStringA& name);

 private:
  const PrototypeResourceType& type_;
  ResourceObject* scope_;
};
