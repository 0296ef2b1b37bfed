// Animation lookups: the counted reference set through which documents hold
// their animations, the Animation type's registration, and the curve search.
#include "engine/animation/anim_ref_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/animation/anim_module.h"
#include "engine/animation/anim_record.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/string.h"

namespace {

class AnimRefSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ResourceSystem::Init(64));
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    if (node_ != nullptr) node_->Release();
    ResourceSystem::Shutdown();
  }
  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(AnimRefSetTest, OneReferencePerNameWhateverItsCaseCountedByItsUses) {
  omAnimRefSet set(node_);
  ResourceRef* walk = set.Acquire("Walk");
  ASSERT_NE(walk, nullptr);
  EXPECT_STREQ(walk->Name().Text(), "Walk:mani");
  EXPECT_EQ(walk->Scope(), node_);
  EXPECT_EQ(set.Acquire("walk"), walk);
  EXPECT_EQ(set.Acquire("WALK"), walk);
  EXPECT_EQ(set.UseCount("wAlK"), 3u);
  set.Release(walk);
  set.Release(walk);
  EXPECT_EQ(set.UseCount("Walk"), 1u);
  EXPECT_EQ(set.Count(), 1u);
  set.Release(walk);  // the last use: the reference goes
  EXPECT_EQ(set.Count(), 0u);
  EXPECT_EQ(set.UseCount("Walk"), 0u);
  EXPECT_NE(set.Acquire("walk"), nullptr);  // made anew
  EXPECT_EQ(set.UseCount("Walk"), 1u);
}

// Names acquired out of order stay findable: each lands at its sorted place,
// so a later Acquire and every Release find their own entry.
TEST_F(AnimRefSetTest, EntriesStaySortedAsNamesComeAndGo) {
  omAnimRefSet set(node_);
  const std::vector<const char*> names = {"run", "Idle", "jump_b", "JUMP_A", "aim", "zz", "Run_Fast"};
  std::vector<ResourceRef*> refs;
  for (const char* name : names) refs.push_back(set.Acquire(name));
  EXPECT_EQ(set.Count(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(set.Acquire(names[i]), refs[i]) << names[i];
    EXPECT_EQ(set.UseCount(names[i]), 2u) << names[i];
  }
  // Drop every other name entirely; the rest keep their references.
  for (size_t i = 0; i < names.size(); i += 2) {
    set.Release(refs[i]);
    set.Release(refs[i]);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(set.UseCount(names[i]), i % 2 == 0 ? 0u : 2u) << names[i];
    if (i % 2 == 1) {
      EXPECT_EQ(set.Acquire(names[i]), refs[i]) << names[i];
    }
  }
}

TEST_F(AnimRefSetTest, ReleaseIgnoresNullAndReferencesTheSetDoesNotHold) {
  omAnimRefSet set(node_);
  omAnimRefSet other(node_);
  ResourceRef* mine = set.Acquire("Walk");
  ResourceRef* theirs = other.Acquire("Walk");  // same name, another set
  ResourceRef outside(oStringA("Walk:mani"), node_);
  set.Release(nullptr);
  set.Release(theirs);
  set.Release(&outside);
  EXPECT_EQ(set.UseCount("Walk"), 1u);
  EXPECT_EQ(other.UseCount("Walk"), 1u);
  set.Release(mine);
  EXPECT_EQ(set.Count(), 0u);
  EXPECT_EQ(other.Count(), 1u);
}

TEST(AnimationType, TheModuleRegistersAnimationsSetsAndHierarchiesFromStartUpToShutDown) {
  struct Case {
    const char* name;
    const char* tag;
    uint32_t version;
  } cases[] = {{"Animation", "mani", 268}, {"AnimationSet", "manis", 257}, {"BlendHierarchy", "hier", 14}};
  for (const Case& c : cases) {
    const uint32_t key = ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA(c.name), oStringA(c.tag), c.version);
    ASSERT_EQ(ResourceTypeInfo::FindByKey(key), nullptr) << c.name;
    ASSERT_TRUE(omAnimStartUp());
    const ResourceTypeInfo* type = ResourceTypeInfo::FindByKey(key);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->TypeName(), oStringA(c.name));
    omAnimShutDown();
    EXPECT_EQ(ResourceTypeInfo::FindByKey(key), nullptr) << c.name;
  }
}

TEST(AnimPhaseNames, EachPhaseNumberHasItsName) {
  const char* expected[] = {"BeginAnimChanges",   "CalculateAnimation", "SourceAdvance", "PrePhysicsAdvance",
                            "SynchronisePhysics", "PostPhysicsAdvance", "SwapBuffers",   "SupplyOverriddenBoneDef"};
  for (uint32_t phase = 0; phase < 8; ++phase) EXPECT_STREQ(omAnimPhaseName(phase), expected[phase]) << phase;
  EXPECT_EQ(omAnimPhaseName(kAnimPhaseCount), nullptr);
}

// Curve names run event curves first; the search covers only the curves and
// answers an index among them.
TEST(AnimFindCurve, FindsTheFirstCurveOfANameAfterTheEventCurves) {
  ASSERT_EQ(ResourceArena::Start(1), ResourceArena::StartResult::kStarted);
  // Event curves 7, 9; curves 4, 7, 9, 7; then a word past the curves.
  const uint16_t stored[] = {7, 9, 4, 7, 9, 7, 5};
  auto* names = static_cast<uint16_t*>(ResourceArena::Get()->Allocate(sizeof(stored), 16));
  ASSERT_NE(names, nullptr);
  std::memcpy(names, stored, sizeof(stored));
  omAnimation a{};
  a.eventCurveCount = 2;
  a.curveCount = 4;
  a.curveNames = names;
  struct Case {
    uint16_t name;
    int32_t index;
  };
  const Case cases[] = {
      {4, 0},  {7, 1},   // the first curve of that name, not the event curve before it
      {9, 2},  {5, -1},  // only past the curves
      {3, -1},           // nobody's
  };
  for (const Case& c : cases) EXPECT_EQ(omAnimation::FindCurve(a, c.name), c.index) << c.name;

  omAnimation events = a;
  events.curveCount = 0;  // event curves only
  EXPECT_EQ(omAnimation::FindCurve(events, 7), -1);
  omAnimation bare{};
  bare.curveCount = 3;  // counted but without names
  EXPECT_EQ(omAnimation::FindCurve(bare, 0), -1);
  ResourceArena::Get()->Free(names);
  ResourceArena::Stop();
}

}  // namespace
