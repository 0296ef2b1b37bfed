// The track-map cache: for an animation and the skeleton it plays on, which
// skeleton bone, float channel and flag channel each of the animation's
// slots names, and back from bones to slots. Name tables are shared by every
// animation whose slot names agree slot by slot; per table and skeleton
// there is one counted map. An animation whose own slot indices are the
// skeleton's needs no map (GetTrackMap answers null) and, while that
// skeleton lives, is not tested again.
//
// An animation's bone slots are its bone indices: slot t is used when an
// entry of a track table (translation, rotation or scale) at t names a
// track, and is named by that track's name. Float slots are the second
// bytes of the float map, named by each channel's first name and matched
// against the skeleton's float channels (its group members); flag slots are
// the flag map's bytes, named by the flag channel names and matched against
// the skeleton's flag channels (its extra names). Byte 255 is no slot.
//
// Tables and maps live in the resource arena (the animation record keeps
// 32-bit slots to its table and its remembered skeleton); the cache counts
// their usable sizes against a budget of 32768 bytes and purges what nothing
// references before it would exceed it.
//
// Threads: one re-entrant lock guards the cache; any thread. A skeleton's
// destruction unlinks its maps at once; a map still referenced is freed by
// its last release.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/animation/anim_bone_mask.h"
#include "src/core/text/symbol.h"

struct omAnimation;
class omModelSkeleton;
struct AnimTrackMap;

struct AnimNameTable {
  std::atomic<int32_t> refCount;  // the animations using the table
  uint32_t boneSlotCount;
  uint32_t floatSlotCount;
  uint32_t flagSlotCount;
  oSymbol* boneNames;  // empty: the slot is not named yet
  oSymbol* floatNames;
  oSymbol* flagNames;
  AnimTrackMap* maps;
  AnimNameTable* next;
  uint32_t bytes;  // usable size of the allocation
};

struct AnimTrackMap {
  static constexpr uint8_t kNoBone = 255;
  static constexpr int16_t kNoChannel = -1;

  AnimNameTable* table;
  const omModelSkeleton* skeleton;
  AnimTrackMap* next;
  std::atomic<int32_t> refCount;  // the bindings through the map
  uint8_t* slotToBone;
  int16_t* slotToFloat;
  int16_t* slotToFlag;
  uint8_t* boneToSlot;
  uint32_t boneCount;  // the skeleton's
  // The table's slot counts when the map was made (an orphaned map may
  // outlive its table).
  uint32_t boneSlotCount;
  uint32_t floatSlotCount;
  uint32_t flagSlotCount;
  uint32_t bytes;
  uint8_t orphaned;  // its skeleton is gone: freed at the last release
};

// Null when the animation's slots are the skeleton's own (or for a null
// argument, or when no memory is left); otherwise a map with one more
// reference.
AnimTrackMap* GetTrackMap(omAnimation* anim, const omModelSkeleton* skeleton);
// Drops one reference; null does nothing.
void ReleaseTrackMap(AnimTrackMap* map);
// Frees every map without references and every table without references
// and maps.
void PurgeTrackMaps();

// The animation stops using its name table (its set's main part unloads).
void ReleaseTrackMapNames(omAnimation* anim);
// A skeleton goes: the generation rises and its maps are unlinked (freed
// now when unreferenced). Called by the cache's skeleton listener.
void TrackMapsSkeletonDestroyed(const omModelSkeleton* skeleton);
// The skeleton listener (module start-up and shutdown); the shutdown also
// purges.
void TrackMapsStartUp();
void TrackMapsShutDown();

// The skeleton bones the animation's tracks reach (rotation, translation
// or scale) and the skeleton float channels its float channels reach,
// through the map (null: the animation's slots are the skeleton's).
void TrackMapMasks(const omAnimation& anim, const omModelSkeleton& skeleton, const AnimTrackMap* map, BoneMask* bones,
                   BoneMask* floats);
// The animation's bone slot of a skeleton bone (255: none), and the
// skeleton float or flag channel of a slot (-1: none).
uint32_t TrackMapSlotOfBone(const AnimTrackMap* map, uint32_t bone);
int32_t TrackMapFloatOfSlot(const AnimTrackMap* map, const omModelSkeleton& skeleton, uint32_t slot);
int32_t TrackMapFlagOfSlot(const AnimTrackMap* map, const omModelSkeleton& skeleton, uint32_t slot);
// The track of an animation bone slot in a track table (-1: none).
int32_t TrackMapTrackOf(const uint8_t* table, const uint8_t* range, uint32_t slot, uint32_t trackCount);

uint32_t TrackMapCacheBytes();
uint32_t TrackMapSkeletonGeneration();
constexpr uint32_t kTrackMapBudgetBytes = 32768;
