/*
 * Matches an animation's bone, float and flag slots to a skeleton's by name, and shares the result
 * between animations. GetTrackMap first checks whether the slots already line up, which needs no
 * map and is noted in the animation's record; otherwise it finds or builds a name table and, in
 * that table's list, a map for the skeleton. Unused maps and tables stay cached until a purge, or,
 * for maps, until their skeleton is destroyed. One lock guards the cache, and the small lookups at
 * the end accept a null map as slot equals index.
 */
#include "engine/animation/anim_track_map.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

namespace {

class TrackMapCache : public SkeletonListener {
 public:
  void OnSkeletonDestroyed(const omModelSkeleton* skeleton) override { TrackMapsSkeletonDestroyed(skeleton); }

  // Has to allow the same thread in twice: GetTrackMap holds it while AllocateCounted may call
  // PurgeTrackMaps, which takes it again.
  oLockable lock;
  AnimNameTable* tables = nullptr;
  // The sum of the counted sizes of all living tables and maps, orphaned maps included.
  uint32_t bytes = 0;
  // Goes up when a mapped skeleton is destroyed. A new skeleton may get the old one's address, so
  // a remembered pointer counts only along with the generation it was noted in.
  std::atomic<uint32_t> generation{0};
  // Skeletons that have maps or direct animations remembered for them.
  std::vector<const omModelSkeleton*> mapped;
  bool listening = false;
};

TrackMapCache& Cache() {
  static TrackMapCache cache;
  return cache;
}

// --- An animation's slots ---------------------------------------------------------

template <typename F>
void ForEachBoneSlot(const omAnimation& anim, F f) {
  // An entry's position plus range[0] is the slot and its value is the track; names are indexed by
  // track. With range {4, 6} and entries {0, 255, 1}, f sees slot 4 with names[0] and slot 6 with
  // names[1]. A slot with several kinds of track is reported once for each, so f must cope with
  // repeats.
  struct Table {
    const uint8_t* entries;
    const uint8_t* range;
    const uint16_t* names;
    uint32_t count;
  };
  const Table tables[3] = {
      {anim.translationTable.Get(), anim.translationBones, anim.vectorTrackNames.Get(), anim.vectorTrackCount},
      {anim.rotationTable.Get(), anim.rotationBones, anim.rotationTrackNames.Get(), anim.rotationTrackCount},
      {anim.scaleTable.Get(), anim.scaleBones, anim.scaleTrackNames.Get(), anim.scaleTrackCount},
  };
  for (const Table& table : tables) {
    if (table.entries == nullptr || table.names == nullptr || table.range[0] == 255 ||
        table.range[1] < table.range[0]) {
      continue;
    }
    // The 32-bit counter matters: a byte would wrap at a range end of 255 and never leave the
    // loop.
    for (uint32_t t = table.range[0]; t <= table.range[1]; ++t) {
      const uint8_t track = table.entries[t - table.range[0]];
      if (track == 255 || track >= table.count) continue;
      f(t, table.names[track]);
    }
  }
}

template <typename F>
void ForEachFloatSlot(const omAnimation& anim, F f) {
  const uint8_t* map = anim.floatMap.Get();
  const uint16_t* names = anim.floatChannelNames.Get();
  if (map == nullptr || names == nullptr) return;
  for (uint32_t i = 0; i < anim.floatChannelCount; ++i) {
    // Map and names both advance by two per channel here: the slot is the odd byte of a pair, the
    // name the even entry. The flag tables below hold one entry per channel.
    if (map[2 * i + 1] != 255) f(map[2 * i + 1], names[2 * i]);
  }
}

template <typename F>
void ForEachFlagSlot(const omAnimation& anim, F f) {
  const uint8_t* map = anim.flagMap.Get();
  const uint16_t* names = anim.flagChannelNames.Get();
  if (map == nullptr || names == nullptr) return;
  for (uint32_t i = 0; i < anim.flagChannelCount; ++i) {
    if (map[i] != 255) f(map[i], names[i]);
  }
}

struct SlotCounts {
  uint32_t bones = 0;
  uint32_t floats = 0;
  uint32_t flags = 0;
};

// Gives the highest slot plus one, not the number of slots in use: slots 2 and 5 alone count as 6.
// The gaps become empty names that a later animation may fill.
SlotCounts CountSlots(const omAnimation& anim) {
  SlotCounts counts;
  ForEachBoneSlot(anim, [&](uint32_t slot, uint16_t) { counts.bones = std::max(counts.bones, slot + 1); });
  ForEachFloatSlot(anim, [&](uint32_t slot, uint16_t) { counts.floats = std::max(counts.floats, slot + 1); });
  ForEachFlagSlot(anim, [&](uint32_t slot, uint16_t) { counts.flags = std::max(counts.flags, slot + 1); });
  return counts;
}

// The skeleton's float channel (group member) of that name; -1 when none.
int16_t SkeletonFloat(const omModelSkeleton& skeleton, uint16_t name) {
  const uint16_t* members = skeleton.MemberNames();
  if (members == nullptr) return AnimTrackMap::kNoChannel;
  for (uint32_t c = 0; c < skeleton.FloatChannelCount(); ++c) {
    if (members[c] == name) return static_cast<int16_t>(c);
  }
  return AnimTrackMap::kNoChannel;
}

int16_t SkeletonFlag(const omModelSkeleton& skeleton, uint16_t name) {
  const uint32_t c = skeleton.Find16(name);
  return c == SymbolIndexList::kNoIndex ? AnimTrackMap::kNoChannel : static_cast<int16_t>(c);
}

// Direct means that each named slot holds the same name at the same index in the skeleton. The
// skeleton may have more entries than the animation uses, and an animation that names no slot is
// direct to any skeleton.
bool IsDirect(const omAnimation& anim, const omModelSkeleton& skeleton) {
  bool direct = true;
  const uint16_t* nodes = skeleton.NodeNames();
  ForEachBoneSlot(anim, [&](uint32_t slot, uint16_t name) {
    if (slot >= skeleton.NodeCount() || nodes == nullptr || nodes[slot] != name) direct = false;
  });
  const uint16_t* members = skeleton.MemberNames();
  ForEachFloatSlot(anim, [&](uint32_t slot, uint16_t name) {
    if (slot >= skeleton.FloatChannelCount() || members == nullptr || members[slot] != name) direct = false;
  });
  const uint16_t* extras = skeleton.ExtraNames();
  ForEachFlagSlot(anim, [&](uint32_t slot, uint16_t name) {
    if (slot >= skeleton.FlagChannelCount() || extras == nullptr || extras[slot] != name) direct = false;
  });
  return direct;
}

void MarkMapped(const omModelSkeleton* skeleton) {
  std::vector<const omModelSkeleton*>& mapped = Cache().mapped;
  // Kept free of duplicates because the skeleton's destruction erases a single entry.
  if (std::find(mapped.begin(), mapped.end(), skeleton) == mapped.end()) mapped.push_back(skeleton);
}

// --- Allocation -------------------------------------------------------------------

uint32_t Round16(size_t size) { return static_cast<uint32_t>((size + 15) & ~size_t{15}); }

// Purges first when the allocation would take the cache past its budget.
void* AllocateCounted(size_t size, uint32_t* counted) {
  TrackMapCache& cache = Cache();
  // The budget is a threshold for purging, not a limit: if the purge frees too little, the
  // allocation still goes ahead. The purge can unlink tables and maps, so callers must read the
  // list heads only after this returns.
  if (cache.bytes + size > kTrackMapBudgetBytes) PurgeTrackMaps();
  ResourceArena* arena = ResourceArena::Get();
  void* block = arena != nullptr ? arena->Allocate(size, 16) : nullptr;
  if (block == nullptr) return nullptr;
  // The count is the block's usable size, or the rounded request when that reads 0. Callers keep
  // it in the table or map, so that FreeCounted takes off the same amount.
  const size_t usable = EngineHeapBlockSize(block);
  *counted = static_cast<uint32_t>(usable != 0 ? usable : Round16(size));
  cache.bytes += *counted;
  return block;
}

void FreeCounted(void* block, uint32_t counted) {
  TrackMapCache& cache = Cache();
  cache.bytes -= std::min(cache.bytes, counted);
  if (ResourceArena* arena = ResourceArena::Get()) arena->Free(block);
}

void DestroyTable(AnimNameTable* table) {
  const uint32_t names = table->boneSlotCount + table->floatSlotCount + table->flagSlotCount;
  // The three name arrays lie back to back from boneNames, so one loop ends them all. They were
  // built in place, and so nothing else runs their destructors.
  for (uint32_t i = 0; i < names; ++i) table->boneNames[i].~oSymbol();
  const uint32_t bytes = table->bytes;
  table->~AnimNameTable();
  FreeCounted(table, bytes);
}

void FreeMap(AnimTrackMap* map) {
  // Read before the destructor, as the map's own memory holds it.
  const uint32_t bytes = map->bytes;
  map->~AnimTrackMap();
  FreeCounted(map, bytes);
}

// --- Tables -------------------------------------------------------------------------

bool TableMatches(const AnimNameTable& table, const omAnimation& anim, const SlotCounts& counts) {
  // The size test must come first, since the callbacks below index the table by the animation's
  // slots without a check of their own.
  if (table.boneSlotCount < counts.bones || table.floatSlotCount < counts.floats ||
      table.flagSlotCount < counts.flags) {
    return false;
  }
  bool matches = true;
  ForEachBoneSlot(anim, [&](uint32_t slot, uint16_t name) {
    const oSymbol& held = table.boneNames[slot];
    // An empty name is no conflict: MergeNames can give that slot the animation's name.
    if (!held.IsEmpty() && held.Handle() != name) matches = false;
  });
  ForEachFloatSlot(anim, [&](uint32_t slot, uint16_t name) {
    for (uint32_t j = 0; j < table.floatSlotCount; ++j) {
      const oSymbol& held = table.floatNames[j];
      // Float names must also be unique across slots. If the table holds a name in slot 0 and the
      // animation has it in slot 1, the table is turned down even when its slot 1 is empty, or the
      // merge would put one name in two slots.
      if (j == slot ? (!held.IsEmpty() && held.Handle() != name) : held.Handle() == name) matches = false;
    }
  });
  ForEachFlagSlot(anim, [&](uint32_t slot, uint16_t name) {
    const oSymbol& held = table.flagNames[slot];
    if (!held.IsEmpty() && held.Handle() != name) matches = false;
  });
  return matches;
}

void FillBoneEntry(AnimTrackMap& map, uint32_t slot) {
  const oSymbol& name = map.table->boneNames[slot];
  if (name.IsEmpty()) return;
  const uint32_t bone = map.skeleton->Find(name.Handle());
  // A name the skeleton lacks leaves both directions at the no-bone value NewMap filled in, so
  // that fill has to come before this call.
  if (bone == SymbolIndexList::kNoNode || bone >= map.boneCount) return;
  map.slotToBone[slot] = static_cast<uint8_t>(bone);
  // If two slots name the same bone, both lead to it, but the bone leads back to the slot filled
  // last.
  map.boneToSlot[bone] = static_cast<uint8_t>(slot);
}

void FillFloatEntry(AnimTrackMap& map, uint32_t slot) {
  const oSymbol& name = map.table->floatNames[slot];
  if (!name.IsEmpty()) map.slotToFloat[slot] = SkeletonFloat(*map.skeleton, name.Handle());
}

void FillFlagEntry(AnimTrackMap& map, uint32_t slot) {
  const oSymbol& name = map.table->flagNames[slot];
  if (!name.IsEmpty()) map.slotToFlag[slot] = SkeletonFlag(*map.skeleton, name.Handle());
}

// Names the table's free slots after the animation; the table's maps learn
// the new names.
void MergeNames(AnimNameTable& table, const omAnimation& anim) {
  // Slots that already have a name keep it, so repeats from several track kinds do no work. Maps
  // already handed out are updated in place, which lets their holders keep the same pointer.
  ForEachBoneSlot(anim, [&](uint32_t slot, uint16_t name) {
    if (!table.boneNames[slot].IsEmpty()) return;
    table.boneNames[slot].Assign(name);
    for (AnimTrackMap* map = table.maps; map != nullptr; map = map->next) FillBoneEntry(*map, slot);
  });
  ForEachFloatSlot(anim, [&](uint32_t slot, uint16_t name) {
    if (!table.floatNames[slot].IsEmpty()) return;
    table.floatNames[slot].Assign(name);
    for (AnimTrackMap* map = table.maps; map != nullptr; map = map->next) FillFloatEntry(*map, slot);
  });
  ForEachFlagSlot(anim, [&](uint32_t slot, uint16_t name) {
    if (!table.flagNames[slot].IsEmpty()) return;
    table.flagNames[slot].Assign(name);
    for (AnimTrackMap* map = table.maps; map != nullptr; map = map->next) FillFlagEntry(*map, slot);
  });
}

AnimNameTable* NewTable(const omAnimation& anim, const SlotCounts& counts) {
  const uint32_t names = counts.bones + counts.floats + counts.flags;
  // One block holds the table and, from the next multiple of 16, its names. With counts 3, 2 and
  // 1, the floats start at name 3 and the flag is name 5.
  const size_t size = Round16(sizeof(AnimNameTable)) + size_t{names} * sizeof(oSymbol);
  uint32_t counted = 0;
  void* block = AllocateCounted(size, &counted);
  if (block == nullptr) return nullptr;
  auto* table = new (block) AnimNameTable();
  // The table starts unreferenced; GetTrackMap adds the animation's reference once it has chosen a
  // table.
  table->refCount.store(0);
  table->boneSlotCount = counts.bones;
  table->floatSlotCount = counts.floats;
  table->flagSlotCount = counts.flags;
  auto* symbols = reinterpret_cast<oSymbol*>(static_cast<uint8_t*>(block) + Round16(sizeof(AnimNameTable)));
  for (uint32_t i = 0; i < names; ++i) new (symbols + i) oSymbol();
  table->boneNames = symbols;
  table->floatNames = symbols + counts.bones;
  table->flagNames = symbols + counts.bones + counts.floats;
  // Must be set before MergeNames, which walks this list.
  table->maps = nullptr;
  table->bytes = counted;
  MergeNames(*table, anim);
  table->next = Cache().tables;
  Cache().tables = table;
  return table;
}

AnimTrackMap* NewMap(AnimNameTable& table, const omModelSkeleton* skeleton) {
  const uint32_t boneCount = skeleton->NodeCount();
  // The 16-bit arrays come first so that they stay aligned whatever the byte arrays measure. With
  // 3 floats, 1 flag, 10 bone slots and 20 bones, the arrays start at 0, 6, 8 and 18 after the
  // header and take 38 bytes.
  const size_t size = Round16(sizeof(AnimTrackMap)) + 2 * size_t{table.floatSlotCount} +
                      2 * size_t{table.flagSlotCount} + table.boneSlotCount + boneCount;
  uint32_t counted = 0;
  void* block = AllocateCounted(size, &counted);
  if (block == nullptr) return nullptr;
  auto* map = new (block) AnimTrackMap();
  uint8_t* cursor = static_cast<uint8_t*>(block) + Round16(sizeof(AnimTrackMap));
  map->table = &table;
  map->skeleton = skeleton;
  // This first reference belongs to the caller and is given back through ReleaseTrackMap.
  map->refCount.store(1);
  map->slotToFloat = reinterpret_cast<int16_t*>(cursor);
  cursor += 2 * table.floatSlotCount;
  map->slotToFlag = reinterpret_cast<int16_t*>(cursor);
  cursor += 2 * table.flagSlotCount;
  map->slotToBone = cursor;
  cursor += table.boneSlotCount;
  map->boneToSlot = cursor;
  map->boneCount = boneCount;
  map->boneSlotCount = table.boneSlotCount;
  map->floatSlotCount = table.floatSlotCount;
  map->flagSlotCount = table.flagSlotCount;
  map->bytes = counted;
  map->orphaned = 0;
  std::fill_n(map->slotToFloat, table.floatSlotCount, AnimTrackMap::kNoChannel);
  std::fill_n(map->slotToFlag, table.flagSlotCount, AnimTrackMap::kNoChannel);
  std::fill_n(map->slotToBone, table.boneSlotCount, AnimTrackMap::kNoBone);
  std::fill_n(map->boneToSlot, boneCount, AnimTrackMap::kNoBone);
  for (uint32_t s = 0; s < table.boneSlotCount; ++s) FillBoneEntry(*map, s);
  for (uint32_t s = 0; s < table.floatSlotCount; ++s) FillFloatEntry(*map, s);
  for (uint32_t s = 0; s < table.flagSlotCount; ++s) FillFlagEntry(*map, s);
  // The head is read only now, because the allocation above may have purged maps from this very
  // list.
  map->next = table.maps;
  table.maps = map;
  return map;
}

}  // namespace

AnimTrackMap* GetTrackMap(omAnimation* anim, const omModelSkeleton* skeleton) {
  if (anim == nullptr || skeleton == nullptr) return nullptr;
  TrackMapCache& cache = Cache();
  oScopedLock<oLockable> guard(cache.lock);
  const uint32_t generation = cache.generation.load();
  // The record remembers one skeleton. An animation that alternates between two direct skeletons
  // has its names compared again at each change.
  if (anim->trackMapSkeleton.Get() == skeleton && anim->trackMapGeneration == generation) return nullptr;
  if (IsDirect(*anim, *skeleton)) {
    anim->trackMapSkeleton = skeleton;
    anim->trackMapGeneration = generation;
    // Without this mark the skeleton's destruction would not raise the generation, and the
    // remembered answer could outlive it.
    MarkMapped(skeleton);
    return nullptr;
  }
  AnimNameTable* table = anim->trackMapNames.Get();
  if (table == nullptr) {
    const SlotCounts counts = CountSlots(*anim);
    for (AnimNameTable* t = cache.tables; t != nullptr; t = t->next) {
      if (TableMatches(*t, *anim, counts)) {
        table = t;
        MergeNames(*table, *anim);
        break;
      }
    }
    if (table == nullptr) table = NewTable(*anim, counts);
    if (table == nullptr) return nullptr;
    // Taken before NewMap, whose allocation may purge: a table with no references and no maps
    // would be destroyed while still in use here.
    table->refCount.fetch_add(1);
    anim->trackMapNames = table;
  }
  for (AnimTrackMap* map = table->maps; map != nullptr; map = map->next) {
    if (map->skeleton == skeleton) {
      // May bring back a map whose count had fallen to 0; the lock keeps a purge from freeing it
      // in between.
      map->refCount.fetch_add(1);
      return map;
    }
  }
  AnimTrackMap* map = NewMap(*table, skeleton);
  if (map != nullptr) MarkMapped(skeleton);
  return map;
}

void ReleaseTrackMap(AnimTrackMap* map) {
  if (map == nullptr) return;
  TrackMapCache& cache = Cache();
  // Under the lock, so that a skeleton's destruction and the last release
  // agree on who frees an orphaned map.
  oScopedLock<oLockable> guard(cache.lock);
  // fetch_sub returns the count before the subtraction, so 1 marks the last release. A map that is
  // not orphaned stays in its table's list at 0, ready for the next request.
  if (map->refCount.fetch_sub(1) == 1 && map->orphaned != 0) FreeMap(map);
}

void PurgeTrackMaps() {
  TrackMapCache& cache = Cache();
  oScopedLock<oLockable> guard(cache.lock);
  // Both walks hold the address of the link to the current element, so unlinking the first element
  // needs no special case.
  AnimNameTable** tableLink = &cache.tables;
  while (AnimNameTable* table = *tableLink) {
    AnimTrackMap** mapLink = &table->maps;
    while (AnimTrackMap* map = *mapLink) {
      if (map->refCount.load() == 0) {
        *mapLink = map->next;
        FreeMap(map);
      } else {
        mapLink = &map->next;
      }
    }
    // Maps are handled first, so a table that loses its last one in this pass can go in the same
    // pass. A table some animation still names stays, even without maps.
    if (table->refCount.load() == 0 && table->maps == nullptr) {
      *tableLink = table->next;
      DestroyTable(table);
    } else {
      tableLink = &table->next;
    }
  }
}

void ReleaseTrackMapNames(omAnimation* anim) {
  if (anim == nullptr) return;
  TrackMapCache& cache = Cache();
  oScopedLock<oLockable> guard(cache.lock);
  // Only the count drops; the table itself waits for a purge. Clearing the field below keeps a
  // second call from dropping the count twice.
  if (AnimNameTable* table = anim->trackMapNames.Get()) table->refCount.fetch_sub(1);
  anim->trackMapNames = nullptr;
  anim->trackMapSkeleton = nullptr;
  anim->trackMapGeneration = 0;
}

void TrackMapsSkeletonDestroyed(const omModelSkeleton* skeleton) {
  TrackMapCache& cache = Cache();
  oScopedLock<oLockable> guard(cache.lock);
  auto marked = std::find(cache.mapped.begin(), cache.mapped.end(), skeleton);
  // A skeleton that was never marked has no maps and no remembered direct animations, so the
  // generation is left alone and other animations keep their answers.
  if (marked == cache.mapped.end()) return;
  cache.mapped.erase(marked);
  cache.generation.fetch_add(1);
  for (AnimNameTable* table = cache.tables; table != nullptr; table = table->next) {
    AnimTrackMap** mapLink = &table->maps;
    while (AnimTrackMap* map = *mapLink) {
      if (map->skeleton != skeleton) {
        mapLink = &map->next;
        continue;
      }
      *mapLink = map->next;
      // A map still bound goes with its last release; it no longer reads
      // its table, which may be purged before then.
      map->next = nullptr;
      map->table = nullptr;
      map->orphaned = 1;
      // With the count at 0 no release will follow, so the map is freed here. Otherwise
      // ReleaseTrackMap sees orphaned and frees it.
      if (map->refCount.load() == 0) FreeMap(map);
    }
  }
}

void TrackMapsStartUp() {
  TrackMapCache& cache = Cache();
  oScopedLock<oLockable> guard(cache.lock);
  // The flag keeps repeated calls from adding the listener twice.
  if (!cache.listening) {
    cache.Add();
    cache.listening = true;
  }
}

void TrackMapsShutDown() {
  TrackMapCache& cache = Cache();
  {
    oScopedLock<oLockable> guard(cache.lock);
    if (cache.listening) {
      cache.Remove();
      cache.listening = false;
    }
  }
  // Frees only what is no longer referenced, so sources and animations should have let go of their
  // maps and names before this.
  PurgeTrackMaps();
}

uint32_t TrackMapCacheBytes() {
  TrackMapCache& cache = Cache();
  oScopedLock<oLockable> guard(cache.lock);
  return cache.bytes;
}

uint32_t TrackMapSkeletonGeneration() { return Cache().generation.load(); }

// Without a map the bone index is the slot, returned unchecked; TrackMapTrackOf then rejects slots
// outside the animation's range.
uint32_t TrackMapSlotOfBone(const AnimTrackMap* map, uint32_t bone) {
  if (map != nullptr) return bone < map->boneCount ? map->boneToSlot[bone] : 255;
  return bone;
}

int32_t TrackMapFloatOfSlot(const AnimTrackMap* map, const omModelSkeleton& skeleton, uint32_t slot) {
  // 255 marks a channel without a slot in the animation's tables. TrackMapMasks passes those bytes
  // on as they are, so they are caught here.
  if (slot == 255) return -1;
  if (map != nullptr) return slot < map->floatSlotCount ? map->slotToFloat[slot] : -1;
  return slot < skeleton.FloatChannelCount() ? static_cast<int32_t>(slot) : -1;
}

int32_t TrackMapFlagOfSlot(const AnimTrackMap* map, const omModelSkeleton& skeleton, uint32_t slot) {
  if (slot == 255) return -1;
  if (map != nullptr) return slot < map->flagSlotCount ? map->slotToFlag[slot] : -1;
  return slot < skeleton.FlagChannelCount() ? static_cast<int32_t>(slot) : -1;
}

// The table covers only the slots from range[0] to range[1]: with range {10, 12}, slot 11 reads
// table[1] and slot 13 gives -1. A track number at or above trackCount counts as none, so a result
// of 0 or more can index the tracks.
int32_t TrackMapTrackOf(const uint8_t* table, const uint8_t* range, uint32_t slot, uint32_t trackCount) {
  if (table == nullptr || range[0] == 255 || slot < range[0] || slot > range[1]) return -1;
  const uint8_t track = table[slot - range[0]];
  return track == 255 || track >= trackCount ? -1 : track;
}

// A bone is set if it has a track of any of the three kinds, scale included. Both masks are sized
// and numbered by the skeleton, not by the animation's slots.
void TrackMapMasks(const omAnimation& anim, const omModelSkeleton& skeleton, const AnimTrackMap* map, BoneMask* bones,
                   BoneMask* floats) {
  const uint32_t boneCount = skeleton.NodeCount();
  BoneMask::Make(boneCount, false, bones);
  BoneMask::Make(skeleton.FloatChannelCount(), false, floats);
  for (uint32_t b = 0; b < boneCount; ++b) {
    const uint32_t slot = TrackMapSlotOfBone(map, b);
    if (slot == 255) continue;
    if (TrackMapTrackOf(anim.rotationTable.Get(), anim.rotationBones, slot, anim.rotationTrackCount) >= 0 ||
        TrackMapTrackOf(anim.translationTable.Get(), anim.translationBones, slot, anim.vectorTrackCount) >= 0 ||
        TrackMapTrackOf(anim.scaleTable.Get(), anim.scaleBones, slot, anim.scaleTrackCount) >= 0) {
      bones->Set(b);
    }
  }
  if (const uint8_t* floatMap = anim.floatMap.Get()) {
    for (uint32_t i = 0; i < anim.floatChannelCount; ++i) {
      const int32_t channel = TrackMapFloatOfSlot(map, skeleton, floatMap[2 * i + 1]);
      if (channel >= 0) floats->Set(static_cast<uint32_t>(channel));
    }
  }
}
