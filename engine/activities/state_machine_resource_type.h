// StateMachineResourceType: the "CodeStateMachine" resource type (group
// "Project", version 1, tag "csm"). An item is a state-machine definition
// laid out as state_machine_definition.h describes, with the loaded flag
// set; the first word of each activity block is a slot to the
// "ActivityFactory" item of its class (its factory's cell). Items are
// validated as their stream goes live (ValidateDefinition over the bytes
// from the item to the end of its loaded block); a refused item logs
// "CodeStateMachine '<name>': <reason>" and stays unbound for lookups.
//
// ResourceDefinitionSource offers the loaded definitions to the machine
// hosts by name (qualified with the tag, resolved in a scope: the core node
// unless given).
//
// Notices run on the loader's thread under the resource lock; lookups take
// the lock. A definition stays valid while its overlay stays loaded.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/activities/state_machine_host.h"
#include "src/core/resource/resource_type_info.h"

class ResourceObject;
class ResourceRef;

class StateMachineResourceType final : public ResourceTypeInfo {
 public:
  StateMachineResourceType() : ResourceTypeInfo("Project", "CodeStateMachine", 1, "csm") {}
  ~StateMachineResourceType() override;

  using ResourceTypeInfo::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;
  bool GetItemSize(uint32_t out[2], void* itemData) override;

  // The validated definition a ref is bound to and its bytes (null when
  // unbound or refused).
  const StateMachineDefinition* Find(const ResourceRef& ref, uint32_t* bytes) const;

 private:
  std::unordered_map<uintptr_t, uint32_t> valid_;  // address -> bytes
};

class ResourceDefinitionSource final : public IStateMachineDefinitionSource {
 public:
  explicit ResourceDefinitionSource(const StateMachineResourceType& type, ResourceObject* scope = nullptr)
      : type_(type), scope_(scope) {}
  // The second name plays no part in finding a loaded definition.
  const StateMachineDefinition* FindDefinition(const char* name, const char* secondName,
                                               uint32_t* bytes) const override;

 private:
  const StateMachineResourceType& type_;
  ResourceObject* scope_;
};
