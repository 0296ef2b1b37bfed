// HierarchyMapping: how the nodes, extra names and group members of one
// skeleton (the source) are found in another (the target), so animation data
// made for the source can drive the target. One record per ordered pair,
// made on first request and kept until either skeleton is destroyed; tables
// that would be the identity are not stored.
//
// Any thread: the records live in one list under a lock. Records are read
// without the lock; a record stays valid until omModelSkeleton::OnDestroy of
// either skeleton.
#pragma once

#include <cstdint>

class omModelSkeleton;

class HierarchyMapping {
 public:
  static constexpr uint32_t kExtraFound = 1u << 0;
  static constexpr uint32_t kMemberFound = 1u << 1;

  // The mapping from source to target, made when none exists; null when the
  // skeletons are the same or the mapping is the identity (and on a failed
  // allocation).
  static const HierarchyMapping* Get(const omModelSkeleton* source, const omModelSkeleton* target);

  // A level table (size bytes, non-increasing, entry j the count of source
  // nodes level j uses) rewritten for the target's node order: a new table
  // of size bytes (free it with FreeLevelTable) or null when the mapping has
  // no node map or the table would not change. Source nodes with no target
  // node are skipped.
  static uint8_t* RemapLevelTable(const HierarchyMapping* mapping, const uint8_t* table, uint32_t size);
  static void FreeLevelTable(uint8_t* table, uint32_t size);

  // Frees every mapping the skeleton takes part in (omModelSkeleton::OnDestroy).
  static void ReleaseSkeleton(const omModelSkeleton* skeleton);

  const omModelSkeleton* Source() const { return source_; }
  const omModelSkeleton* Target() const { return target_; }
  uint32_t Flags() const { return flags_; }
  // Target node index per source node (255: none); null when the identity.
  const uint8_t* NodeMap() const { return nodeMap_; }
  // Target extra-name index per source extra name (0xFFFF: none); null when
  // the identity.
  const uint16_t* ExtraMap() const { return extraMap_; }
  // Target member index per source member (0xFFFF: none); null when the
  // identity.
  const uint16_t* MemberMap() const { return memberMap_; }

 private:
  static HierarchyMapping* Make(const omModelSkeleton* source, const omModelSkeleton* target);

  HierarchyMapping* next_;
  HierarchyMapping* previous_;
  const omModelSkeleton* source_;
  const omModelSkeleton* target_;
  uint32_t flags_;
  uint32_t bytes_;
  uint16_t* extraMap_;
  uint16_t* memberMap_;
  uint8_t* nodeMap_;
};
