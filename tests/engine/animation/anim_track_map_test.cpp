// The track-map cache: direct animations, shared name tables and maps, the
// skeleton generation, orphaned maps and the memory budget.
#include "engine/animation/anim_track_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// Interns the text in the global symbol table and returns its 16-bit handle. Equal texts give
// equal handles, which is what lets the tests compare a handle stored in a block with a fresh
// Name() of the same text.
uint16_t Name(const std::string& text) {
  oSymbolTable* table = oSymbolTable::Global();
  return table->Intern(text.c_str(), table->Hash(text.c_str()), true);
}

using Slots = std::vector<std::pair<uint8_t, std::string>>;

// Builds skeletons and animations by hand in the resource arena and keeps a list of each kind, so
// that TearDown can undo them in order. A test releases the maps it got itself; the fixture
// releases the name tables.
class TrackMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    TrackMapsStartUp();
  }
  // The order matters: names and skeletons are let go while the cache still runs, and the blocks
  // are freed only afterwards because those calls read them. Some tests have already released an
  // animation's names or destroyed a skeleton, so both calls may run a second time here.
  void TearDown() override {
    for (omAnimation* anim : anims_) ReleaseTrackMapNames(anim);
    for (omModelSkeleton* skeleton : skeletons_) skeleton->OnDestroy();
    TrackMapsShutDown();
    EXPECT_EQ(TrackMapCacheBytes(), 0u);
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // Copies the values bytewise into a block that TearDown frees, so T must be trivially copyable.
  // An empty vector gives null and allocates nothing.
  template <typename T>
  T* Arena(const std::vector<T>& values) {
    if (values.empty()) return nullptr;
    void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(T), 16);
    blocks_.push_back(block);
    std::memcpy(block, values.data(), values.size() * sizeof(T));
    return static_cast<T*>(block);
  }
  // Bones "b0".."b<n-1>", float channels "f0".."f<floats-1>" (one group),
  // flag channels "g0".."g<flags-1>".
  omModelSkeleton* Skeleton(uint32_t bones, uint32_t floats = 2, uint32_t flags = 2) {
    modelblocks::SkeletonParams params;
    for (uint32_t i = 0; i < bones; ++i) {
      params.nodes.push_back(Name("b" + std::to_string(i)));
      // Bone 0 is the root, marked by parent 255; the other bones hang directly from it.
      params.parents.push_back(i == 0 ? 255 : 0);
    }
    params.groups = {Name("face")};
    for (uint32_t i = 0; i < floats; ++i) params.members.push_back(Name("f" + std::to_string(i)));
    for (uint32_t i = 0; i < flags; ++i) params.extras.push_back(Name("g" + std::to_string(i)));
    params.ranges = {{0, static_cast<uint16_t>(floats)}};
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    // The skeleton is the block itself, fixed up in place. Its memory therefore belongs to
    // blocks_, while skeletons_ serves only the OnDestroy calls.
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    EXPECT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
    skeletons_.push_back(skeleton);
    return skeleton;
  }
  // An animation whose rotation tracks sit at the given bone slots, with
  // float and flag channels at their slots.
  omAnimation* Anim(const Slots& bones, const Slots& floats = {}, const Slots& flags = {}) {
    auto* anim = static_cast<omAnimation*>(ResourceArena::Get()->Allocate(sizeof(omAnimation), 16));
    blocks_.push_back(anim);
    // Zeroing the record leaves a count of 0 and a null pointer for whatever kind of channel the
    // caller does not give.
    std::memset(static_cast<void*>(anim), 0, sizeof(omAnimation));
    anim->frameCount = 1;
    // A first bone of 255 stands for a range without tracks. Only the rotation range is filled in
    // below, and only if bones were given.
    anim->translationBones[0] = anim->rotationBones[0] = anim->scaleBones[0] = 255;
    if (!bones.empty()) {
      uint8_t first = 255, last = 0;
      for (const auto& [slot, name] : bones) {
        first = std::min(first, slot);
        last = std::max(last, slot);
      }
      // The table covers just the slots from first to last, with 255 where no track sits. Slots 0
      // and 2 give {0, 255, 1}: track 0, a gap, then track 1.
      std::vector<uint8_t> table(last - first + 1, 255);
      std::vector<uint16_t> names;
      for (const auto& [slot, name] : bones) {
        table[slot - first] = static_cast<uint8_t>(names.size());
        names.push_back(Name(name));
      }
      anim->rotationTrackCount = static_cast<uint16_t>(names.size());
      anim->rotationTrackNames = Arena(names);
      anim->rotationTable = Arena(table);
      anim->rotationBones[0] = first;
      anim->rotationBones[1] = last;
    }
    if (!floats.empty()) {
      std::vector<uint16_t> names;
      std::vector<uint8_t> map;
      for (const auto& [slot, name] : floats) {
        names.insert(names.end(), {Name(name), Name("face")});
        // Each float channel takes two map bytes, a 0 and then its slot, whereas a flag channel
        // below takes one.
        map.insert(map.end(), {0, slot});
      }
      anim->floatChannelCount = static_cast<uint16_t>(floats.size());
      anim->floatChannelNames = Arena(names);
      anim->floatMap = Arena(map);
    }
    if (!flags.empty()) {
      std::vector<uint16_t> names;
      std::vector<uint8_t> map;
      for (const auto& [slot, name] : flags) {
        names.push_back(Name(name));
        map.push_back(slot);
      }
      anim->flagChannelCount = static_cast<uint16_t>(flags.size());
      anim->flagChannelNames = Arena(names);
      anim->flagMap = Arena(map);
    }
    anims_.push_back(anim);
    return anim;
  }

  std::vector<void*> blocks_;
  std::vector<omModelSkeleton*> skeletons_;
  std::vector<omAnimation*> anims_;
};

TEST_F(TrackMaps, AnAnimationMadeForItsSkeletonNeedsNoMapAndIsTestedOnce) {
  omModelSkeleton* skeleton = Skeleton(4);
  // Each name sits at the slot equal to its index in the skeleton, f1 at float slot 1 for example,
  // so slots can be used as indices directly and no map is made.
  omAnimation* anim = Anim({{0, "b0"}, {2, "b2"}}, {{1, "f1"}}, {{0, "g0"}});
  EXPECT_EQ(GetTrackMap(anim, skeleton), nullptr);
  EXPECT_EQ(TrackMapCacheBytes(), 0u);
  // Remembered: even names that no longer match are not tested again.
  const_cast<uint16_t*>(anim->rotationTrackNames.Get())[1] = Name("b3");
  EXPECT_EQ(GetTrackMap(anim, skeleton), nullptr);

  // The skeleton goes and another comes at the same address: the
  // generation rises and the test is made again.
  const uint32_t generation = TrackMapSkeletonGeneration();
  skeleton->OnDestroy();
  EXPECT_EQ(TrackMapSkeletonGeneration(), generation + 1);
  // The block is still allocated, so the same memory stands in for the next skeleton. Track 1 at
  // slot 2 is now named b3, which the repeated test notices, and the map leads slot 2 to bone 3
  // and back.
  AnimTrackMap* map = GetTrackMap(anim, skeleton);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->slotToBone[2], 3);
  EXPECT_EQ(map->boneToSlot[3], 2);
  ReleaseTrackMap(map);
}

TEST_F(TrackMaps, SlotsAreMappedByNameAndMissingNamesMapToNothing) {
  omModelSkeleton* skeleton = Skeleton(4, 3, 2);
  omAnimation* anim = Anim({{0, "b3"}, {1, "b0"}, {3, "tail"}}, {{0, "f2"}, {2, "nose"}}, {{1, "g0"}, {0, "g9"}});
  AnimTrackMap* map = GetTrackMap(anim, skeleton);
  ASSERT_NE(map, nullptr);
  // A slot count is the highest used slot plus one: bone slot 3 gives 4, float slot 2 gives 3 and
  // flag slot 1 gives 2.
  EXPECT_EQ(map->boneSlotCount, 4u);
  EXPECT_EQ(map->floatSlotCount, 3u);
  EXPECT_EQ(map->flagSlotCount, 2u);
  // Slot 2 has no name and slot 3 names a bone the skeleton lacks; both end as 255.
  const uint8_t slotToBone[] = {3, 0, 255, 255};
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(map->slotToBone[s], slotToBone[s]) << s;
  // The inverse over the skeleton's four bones: b0 is at slot 1 and b3 at slot 0, while b1 and b2
  // have no slot.
  const uint8_t boneToSlot[] = {1, 255, 255, 0};
  for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(map->boneToSlot[b], boneToSlot[b]) << b;
  // Float and flag entries are signed and use -1 for nothing, not the 255 of the bones. Here f2 is
  // found at index 2, slot 1 is unnamed and "nose" is unknown.
  const int16_t slotToFloat[] = {2, -1, -1};
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(map->slotToFloat[s], slotToFloat[s]) << s;
  const int16_t slotToFlag[] = {-1, 0};
  for (uint32_t s = 0; s < 2; ++s) EXPECT_EQ(map->slotToFlag[s], slotToFlag[s]) << s;
  EXPECT_EQ(map->refCount.load(), 1);
  EXPECT_GT(TrackMapCacheBytes(), 0u);
  ReleaseTrackMap(map);
}

TEST_F(TrackMaps, AnimationsWithTheSameSlotNamesShareOneTableAndOneMapPerSkeleton) {
  omModelSkeleton* first = Skeleton(3);
  omModelSkeleton* second = Skeleton(5);
  omAnimation* walk = Anim({{0, "b2"}, {1, "b1"}});
  // The name arrays of walk and run are separate blocks with equal contents, so sharing has to
  // come from comparing names and not pointers.
  omAnimation* run = Anim({{0, "b2"}, {1, "b1"}});
  omAnimation* wave = Anim({{0, "b2"}, {2, "b0"}});  // one slot more than the shared table has
  omAnimation* other = Anim({{0, "b1"}});            // slot 0 named differently
  AnimTrackMap* a = GetTrackMap(walk, first);
  AnimTrackMap* b = GetTrackMap(run, first);
  AnimTrackMap* c = GetTrackMap(run, second);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount.load(), 2);
  EXPECT_NE(c, a);
  EXPECT_EQ(walk->trackMapNames.Get(), run->trackMapNames.Get());
  // The table counts animations, not maps: run is bound to two skeletons and still adds one
  // reference.
  EXPECT_EQ(walk->trackMapNames->refCount.load(), 2);
  EXPECT_EQ(c->table, a->table);
  AnimTrackMap* d = GetTrackMap(wave, first);
  EXPECT_NE(wave->trackMapNames.Get(), walk->trackMapNames.Get());  // needs 3 bone slots
  AnimTrackMap* e = GetTrackMap(other, first);
  EXPECT_NE(other->trackMapNames.Get(), walk->trackMapNames.Get());
  // a and b are one map with two references, so it is released twice.
  for (AnimTrackMap* map : {a, b, c, d, e}) ReleaseTrackMap(map);
}

TEST_F(TrackMaps, AnAnimationNamingFreeSlotsJoinsATableAndItsMapsLearnTheNames) {
  omModelSkeleton* skeleton = Skeleton(4);
  omAnimation* upper = Anim({{0, "b3"}, {3, "b1"}});
  // Slot 1 is unnamed in the table made for upper and lies inside its four slots, so lower
  // contradicts nothing and can join.
  omAnimation* lower = Anim({{1, "b2"}});
  AnimTrackMap* map = GetTrackMap(upper, skeleton);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->slotToBone[1], 255);
  AnimTrackMap* joined = GetTrackMap(lower, skeleton);
  EXPECT_EQ(joined, map);
  // The existing map is changed in place: a holder that got it before the join now sees slot 1
  // lead to bone 2.
  EXPECT_EQ(map->slotToBone[1], 2);
  EXPECT_EQ(map->boneToSlot[2], 1);
  ReleaseTrackMap(map);
  ReleaseTrackMap(joined);
}

TEST_F(TrackMaps, AMapStillBoundWhenItsSkeletonGoesIsFreedByItsLastRelease) {
  omModelSkeleton* skeleton = Skeleton(3);
  omAnimation* anim = Anim({{0, "b1"}});
  AnimTrackMap* map = GetTrackMap(anim, skeleton);
  ASSERT_NE(map, nullptr);
  const uint32_t withMap = TrackMapCacheBytes();
  skeleton->OnDestroy();
  // Unlinked at once, still readable by its holder.
  EXPECT_EQ(map->orphaned, 1);
  EXPECT_EQ(map->slotToBone[0], 1);
  // An orphaned map still counts towards the cache's bytes, and the purge below must pass it over
  // as long as a reference is held.
  EXPECT_EQ(TrackMapCacheBytes(), withMap);
  PurgeTrackMaps();
  EXPECT_EQ(map->slotToBone[0], 1);
  ReleaseTrackMap(map);
  // Only a fall is asked for, not zero, because the animation still holds its name table.
  EXPECT_LT(TrackMapCacheBytes(), withMap);
  // A new binding on a skeleton at that address makes a new map.
  AnimTrackMap* again = GetTrackMap(anim, skeleton);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->orphaned, 0);
  EXPECT_EQ(again->refCount.load(), 1);
  ReleaseTrackMap(again);
}

TEST_F(TrackMaps, UnreferencedEntriesArePurgedBeforeTheBudgetWouldBeExceeded) {
  uint32_t highest = 0;
  uint32_t largest = 0;
  bool purged = false;
  for (uint32_t i = 0; i < 250; ++i) {
    omModelSkeleton* skeleton = Skeleton(40, 0, 0);
    Slots bones;
    // The names run backwards, slot 0 being b39 and slot 39 being b0. No slot matches its own
    // index, so each round needs a real map.
    for (uint8_t s = 0; s < 40; ++s) bones.emplace_back(s, "b" + std::to_string(39 - s));
    omAnimation* anim = Anim(bones);
    const uint32_t before = TrackMapCacheBytes();
    AnimTrackMap* map = GetTrackMap(anim, skeleton);
    ASSERT_NE(map, nullptr);
    if (TrackMapCacheBytes() < before) purged = true;
    // The inner min keeps the unsigned subtraction from wrapping: in a round where a purge made
    // the total fall, the growth counts as 0.
    largest = std::max(largest, TrackMapCacheBytes() - std::min(before, TrackMapCacheBytes()));
    ReleaseTrackMap(map);
    // With map and names released, nothing from this round is referenced any more. The skeleton
    // lives until TearDown, so it is the purge and not OnDestroy that has to remove the entries.
    ReleaseTrackMapNames(anim);
    highest = std::max(highest, TrackMapCacheBytes());
  }
  EXPECT_TRUE(purged);
  // The margin of one largest round allows for the entry that is added after the budget was looked
  // at.
  EXPECT_LE(highest, kTrackMapBudgetBytes + largest);
  // Entries still in use are never purged.
  omModelSkeleton* skeleton = Skeleton(4);
  omAnimation* anim = Anim({{0, "b3"}});
  AnimTrackMap* held = GetTrackMap(anim, skeleton);
  PurgeTrackMaps();
  EXPECT_EQ(held->slotToBone[0], 3);
  EXPECT_EQ(anim->trackMapNames->boneNames[0].Handle(), Name("b3"));
  ReleaseTrackMap(held);
}

}  // namespace
