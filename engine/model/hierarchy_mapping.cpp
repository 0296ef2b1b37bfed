#include "engine/model/hierarchy_mapping.h"

#include <cstring>
#include <new>

#include "engine/model/model_skeleton.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

namespace {

oCriticalSection gMappingLock;
HierarchyMapping* gMappings = nullptr;

size_t MappingAlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

}  // namespace

HierarchyMapping* HierarchyMapping::Make(const omModelSkeleton* source, const omModelSkeleton* target) {
  const uint32_t nodes = source->NodeCount();
  const uint32_t extras = source->ExtraCount();
  const uint32_t members = source->MemberCount();
  // Record, then the extra map, the member map and the node map.
  const size_t extraAt = MappingAlignUp(sizeof(HierarchyMapping), 2);
  const size_t memberAt = extraAt + size_t{extras} * 2;
  const size_t nodeAt = memberAt + size_t{members} * 2;
  const size_t bytes = nodeAt + nodes;
  auto* memory = static_cast<uint8_t*>(EngineAlloc(bytes));
  if (memory == nullptr) return nullptr;
  auto* extraMap = reinterpret_cast<uint16_t*>(memory + extraAt);
  auto* memberMap = reinterpret_cast<uint16_t*>(memory + memberAt);
  uint8_t* nodeMap = memory + nodeAt;

  bool nodesReordered = false;
  const uint16_t* nodeNames = source->NodeNames();
  for (uint32_t i = 0; i < nodes; ++i) {
    const uint32_t index = nodeNames == nullptr ? SymbolIndexList::kNoNode : target->Find(nodeNames[i]);
    nodeMap[i] = static_cast<uint8_t>(index);
    nodesReordered |= index != i;
  }

  bool extrasReordered = false;
  bool extraFound = false;
  const uint16_t* extraNames = source->ExtraNames();
  for (uint32_t i = 0; i < extras; ++i) {
    const uint32_t index = extraNames == nullptr ? SymbolIndexList::kNoIndex : target->Find16(extraNames[i]);
    extraMap[i] = static_cast<uint16_t>(index);
    if (index != SymbolIndexList::kNoIndex) {
      extraFound = true;
      extrasReordered |= index != i;
    }
  }

  bool membersReordered = false;
  bool memberFound = false;
  const uint16_t* memberNames = source->MemberNames();
  const uint16_t* groupNames = source->GroupNames();
  const SkeletonGroupRange* ranges = source->GroupRanges();
  const uint32_t groups = source->GroupCount();
  for (uint32_t i = 0; i < members; ++i) {
    uint32_t index = SymbolIndexList::kNoIndex;
    if (memberNames != nullptr && groupNames != nullptr && ranges != nullptr) {
      uint32_t group = 0;
      while (group < groups && ranges[group].end <= i) ++group;
      if (group < groups) {
        const uint32_t targetGroup = target->FindGroup(groupNames[group]);
        if (targetGroup != SymbolIndexList::kNoIndex) index = target->FindInGroup(targetGroup, memberNames[i]);
      }
    }
    memberMap[i] = static_cast<uint16_t>(index);
    if (index != SymbolIndexList::kNoIndex) {
      memberFound = true;
      membersReordered |= index != i;
    }
  }

  if (!nodesReordered && !extrasReordered && !membersReordered && extraFound && memberFound) {
    EngineFree(memory, bytes);
    return nullptr;
  }
  auto* mapping = ::new (memory) HierarchyMapping();
  mapping->next_ = nullptr;
  mapping->previous_ = nullptr;
  mapping->source_ = source;
  mapping->target_ = target;
  mapping->flags_ = (extraFound ? kExtraFound : 0u) | (memberFound ? kMemberFound : 0u);
  mapping->bytes_ = static_cast<uint32_t>(bytes);
  mapping->extraMap_ = extrasReordered ? extraMap : nullptr;
  mapping->memberMap_ = membersReordered ? memberMap : nullptr;
  mapping->nodeMap_ = nodesReordered ? nodeMap : nullptr;
  return mapping;
}

const HierarchyMapping* HierarchyMapping::Get(const omModelSkeleton* source, const omModelSkeleton* target) {
  if (source == nullptr || target == nullptr || source == target) return nullptr;
  oScopedLock<oCriticalSection> guard(gMappingLock);
  for (HierarchyMapping* mapping = gMappings; mapping != nullptr; mapping = mapping->next_) {
    if (mapping->source_ == source && mapping->target_ == target) return mapping;
  }
  HierarchyMapping* mapping = Make(source, target);
  if (mapping == nullptr) return nullptr;
  mapping->next_ = gMappings;
  if (gMappings != nullptr) gMappings->previous_ = mapping;
  gMappings = mapping;
  return mapping;
}

void HierarchyMapping::ReleaseSkeleton(const omModelSkeleton* skeleton) {
  oScopedLock<oCriticalSection> guard(gMappingLock);
  HierarchyMapping* mapping = gMappings;
  while (mapping != nullptr) {
    HierarchyMapping* next = mapping->next_;
    if (mapping->source_ == skeleton || mapping->target_ == skeleton) {
      if (mapping->previous_ != nullptr)
        mapping->previous_->next_ = next;
      else
        gMappings = next;
      if (next != nullptr) next->previous_ = mapping->previous_;
      const uint32_t bytes = mapping->bytes_;
      mapping->~HierarchyMapping();
      EngineFree(mapping, bytes);
    }
    mapping = next;
  }
}

uint8_t* HierarchyMapping::RemapLevelTable(const HierarchyMapping* mapping, const uint8_t* table, uint32_t size) {
  if (mapping == nullptr || mapping->nodeMap_ == nullptr || table == nullptr || size == 0) return nullptr;
  auto* result = static_cast<uint8_t*>(EngineAlloc(size));
  if (result == nullptr) return nullptr;
  std::memset(result, 0, size);
  const uint32_t nodes = mapping->source_->NodeCount();
  for (uint32_t p = 0; p < table[0] && p < nodes; ++p) {
    const uint32_t node = mapping->nodeMap_[p];
    if (node == SymbolIndexList::kNoNode) continue;
    for (uint32_t j = 0; j < size; ++j) {
      if (table[j] >= p && result[j] < node + 1) result[j] = static_cast<uint8_t>(node + 1);
    }
  }
  if (std::memcmp(result, table, size) == 0) {
    EngineFree(result, size);
    return nullptr;
  }
  return result;
}

void HierarchyMapping::FreeLevelTable(uint8_t* table, uint32_t size) {
  if (table != nullptr) EngineFree(table, size);
}
