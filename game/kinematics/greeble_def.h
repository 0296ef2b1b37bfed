// "GreebleDef" resources (group "Project", tag "greeble", version 1): the
// small detail models scattered over one rig part. A definition is
// {group name, merged model, placements, placement count, default LOD
// distances}; a placement (44 bytes) is {model, position, rotation vector,
// spin axis, spin speed in revolutions per minute}.
//
// Threads: items are checked on the loader's thread under the resource
// lock; lookups take the lock.
// Bad input: the record, the placements (count x 44 bytes), the group name
// (with its terminating zero), the distance list and its distances (at
// most six) must lie inside the item's block; every model slot is null or
// names a whole model record of the resource arena outside that block. A failing item logs
// "GreebleDef '<name>': <reason>" and stays unbound.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/models/model2_records.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

class ResourceObject;
class ResourceRef;

struct GreebleDistanceList {
  Ptr32<const float> distances;
  uint32_t count;
};
static_assert(sizeof(GreebleDistanceList) == 8);

struct GreeblePlacement {
  Ptr32<const omModel2Model> model;  // null: the placement is ignored
  float position[3];
  float rotation[3];  // axis times angle in radians
  float spinAxis[3];
  float spinRpm;
};
static_assert(sizeof(GreeblePlacement) == 44);

struct GreebleDef {
  Ptr32<const char> groupName;
  Ptr32<const omModel2Model> mergedModel;
  Ptr32<const GreeblePlacement> placements;
  uint32_t placementCount;
  Ptr32<const GreebleDistanceList> distances;
};
static_assert(sizeof(GreebleDef) == 20);

// True when the definition at arena offset `record` passes the checks
// above inside [blockOffset, blockOffset + blockBytes); else the reason.
bool CheckGreebleDef(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* error);

class GreebleDefType final : public ResourceTypeInfo {
 public:
  static constexpr const char* kTypeName = "GreebleDef";

  GreebleDefType() : ResourceTypeInfo("Project", kTypeName, 1, "greeble") {}
  ~GreebleDefType() override;

  using ResourceTypeInfo::Create;
  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;

  // The checked definition a ref is bound to; null otherwise.
  const GreebleDef* Find(const ResourceRef& ref) const;

 private:
  std::unordered_set<uintptr_t> valid_;
};
