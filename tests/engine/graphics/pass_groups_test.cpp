/*
 * Checks how PipelinePassGroups builds its five pass groups as PassKind entries in an
 * oFragmentRenderManager and answers questions about them. The fixture gives each test a fresh
 * manager and an unfilled groups object; CreatePassGroups then registers the kinds, and the tests
 * read slots, masks, layers and flags back. Failures are seen through the graphics log observer,
 * which collects its lines in the fixture. The groups occupy entries of the manager's table, so
 * they are released before the manager goes.
 */
#include "engine/graphics/pass_groups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "src/core/platform/thread.h"

namespace {

// An empty callback is enough because these tests build and inspect tables without drawing a
// scene.
class QuietHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class PassGroupsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body but TearDown still runs, so the resets there have to
  // work on pointers that were never filled.
  void SetUp() override {
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, nullptr, nullptr, "Win32\\EffectsBinary\\Effects.arc", 7,
                                                       24, 0x8000);
    // The lambda captures nothing and gets the vector through the user pointer, so the observer
    // must be removed before lines is destroyed.
    SetGraphicsLogObserver(
        [](const oStringA& text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text.Text()); },
        &lines);
  }
  void TearDown() override {
    // The observer goes first because it writes into this fixture, then the groups, whose kinds
    // sit in the manager's table, and the manager last.
    SetGraphicsLogObserver(nullptr, nullptr);
    groups.reset();
    manager.reset();
  }
  static std::vector<std::string> Suffixes(const PassKind* kind) {
    std::vector<std::string> out;
    // A null Text() becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    for (const oStringA& s : kind->techniqueNames) out.push_back(s.Text() != nullptr ? s.Text() : "");
    return out;
  }

  QuietHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PipelinePassGroups> groups = std::make_unique<PipelinePassGroups>();
  std::vector<std::string> lines;
};

TEST_F(PassGroupsTest, FiveGroupsFollowTheRendererCoreKindsWithTheirSuffixes) {
  ASSERT_NE(manager->CreateDepthPassKind(), nullptr);
  ASSERT_NE(manager->CreateShadowPassKind(), nullptr);
  ASSERT_TRUE(groups->CreatePassGroups(manager.get()));

  struct Row {
    PipelinePassGroups::Group group;
    uint32_t passes;
    uint32_t kind;
    std::vector<std::string> suffixes;
  };
  const Row rows[] = {
      {PipelinePassGroups::kHdr, 25, 1, {"_ScalableSSAO", ""}},
      {PipelinePassGroups::kPostGui, 7, 1, {"_PostGui"}},
      {PipelinePassGroups::kGBuffer,
       25,
       2,
       {"_GBuffer", "_GBufferWithForward", "_GBufferWithForwardSwitchable", "_GBufferMask", "_SchematicPass",
        "_DepthWriteMinBlend", "DepthWrite"}},
      {PipelinePassGroups::kGBufferStampNormals,
       25,
       2,
       {"_GBufferStampNormals", "_GBufferStampNormals2", "_GbufferBeyondFarPlane"}},
      {PipelinePassGroups::kReducedSize, 25, 1, {"_ReducedSize"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(PipelinePassGroups::GroupName(row.group));
    const PassKind* kind = groups->Get(row.group);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->slot, 2u + row.group);  // after depth (0) and shadow (1)
    EXPECT_EQ(manager->PassKindAt(kind->slot), kind);
    // The mask is the bit of the slot, not of the group number: kGBuffer is group 2, lands in slot
    // 4 and so has mask 16.
    EXPECT_EQ(kind->mask, 1u << kind->slot);
    EXPECT_EQ(kind->layerCapacity, row.passes);
    // A count equal to the capacity means that no planned pass was left out.
    EXPECT_EQ(kind->layerCount, row.passes);
    EXPECT_EQ(kind->kindValue, row.kind);
    EXPECT_EQ(Suffixes(kind), row.suffixes);
  }
  // Two kinds made by the test plus five groups give seven, which fills the table: the last test
  // shows an eighth kind being refused.
  EXPECT_EQ(manager->passKindCount, 7u);
  EXPECT_EQ(groups->MainGroup(), groups->Get(PipelinePassGroups::kHdr));
  EXPECT_TRUE(lines.empty());
}

TEST_F(PassGroupsTest, ScenePassesCarryKindFlagsAndSortFlagsOnlyInTheMainGroup) {
  ASSERT_TRUE(groups->CreatePassGroups(manager.get()));
  const char* const names[] = {"DistantEarly",
                               "DistantStars",
                               "DistantMid",
                               "DistantLate",
                               "DistantLit",
                               "Opaque",
                               "OpaqueZBias",
                               "OpaquePost",
                               "AlphaEarly0",
                               "AlphaEarly1",
                               "Alpha",
                               "AlphaSort",
                               "PostAlphaGUI",
                               "ScreenDistortion",
                               "ScreenDistortionAlphaSort",
                               "PostScreenDistortionAlphaSort",
                               "CockpitBackground0",
                               "CockpitBackground1",
                               "CockpitEarly",
                               "CockpitMid",
                               "CockpitLate",
                               "OpaqueForward",
                               "OpaqueForwardAlpha",
                               "CockpitOpaqueForward",
                               "CockpitOpaqueForwardAlpha"};
  for (PipelinePassGroups::Group g : {PipelinePassGroups::kHdr, PipelinePassGroups::kGBuffer,
                                      PipelinePassGroups::kGBufferStampNormals, PipelinePassGroups::kReducedSize}) {
    SCOPED_TRACE(PipelinePassGroups::GroupName(g));
    const PassKind* kind = groups->Get(g);
    const bool main = g == PipelinePassGroups::kHdr;
    for (uint32_t i = 0; i < 25; ++i) {
      SCOPED_TRACE(i);
      const RenderLayer* pass = kind->layers[i];
      ASSERT_NE(pass, nullptr);
      // Indices restart at 0 in each group and the mask is the bit of the index, so pass 5 has
      // mask 32 and 25 passes fit in 32 bits.
      EXPECT_EQ(pass->index, i);
      EXPECT_EQ(pass->mask, 1u << i);
      EXPECT_STREQ(groups->PassName(pass), names[i]);
      // Pass 6 carries flag 8 in all four scene groups, while flag 1 on pass 5 and flag 2 on pass
      // 10 belong to the main group alone.
      uint32_t flags = i == 6 ? 8u : 0u;
      if (main && i == 5) flags = 1;
      if (main && i == 10) flags = 2;
      EXPECT_EQ(pass->layerValue, flags);
      // Sorting follows the index, not the name: pass 15 also ends in "AlphaSort" but is expected
      // unsorted, even in the main group.
      EXPECT_EQ(pass->depthSorted != 0, main && (i == 11 || i == 14));
    }
    // These shortcuts are the same in all four scene groups, so sortedAlphaLayer is 11 even where
    // pass 11 is not depth sorted.
    EXPECT_EQ(kind->defaultLayer, 5);
    EXPECT_EQ(kind->alphaLayer, 10);
    EXPECT_EQ(kind->sortedAlphaLayer, 11);
  }
  const PassKind* postGui = groups->Get(PipelinePassGroups::kPostGui);
  const char* const postNames[] = {"PostGui_Background",     "PostGui_Early", "PostGui_AlphaSort",
                                   "PostGui_LateBackground", "PostGui_Late",  "PostGui_LateSystem",
                                   "PostGui_Mouse"};
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(postGui->layers[i], nullptr);
    EXPECT_STREQ(groups->PassName(postGui->layers[i]), postNames[i]);
    EXPECT_EQ(postGui->layers[i]->layerValue, 0u);
    EXPECT_EQ(postGui->layers[i]->depthSorted != 0, i == 2);
  }
  // The post-GUI group has no default or plain alpha pass, which -1 marks; a caller must test for
  // it before indexing layers.
  EXPECT_EQ(postGui->defaultLayer, -1);
  EXPECT_EQ(postGui->alphaLayer, -1);
  EXPECT_EQ(postGui->sortedAlphaLayer, 2);
}

TEST_F(PassGroupsTest, PredicatesAnswerFalseForNullAndForeignGroups) {
  ASSERT_TRUE(groups->CreatePassGroups(manager.get()));
  // Made after the groups, which therefore hold slots 0 to 4. This gives a registered kind that
  // the groups object did not create.
  PassKind* depth = manager->CreateDepthPassKind();
  ASSERT_NE(depth, nullptr);
  struct Row {
    const PassKind* group;
    bool scene, main, postGui;
  };
  const Row rows[] = {
      {groups->Get(PipelinePassGroups::kHdr), true, true, false},
      {groups->Get(PipelinePassGroups::kPostGui), false, false, true},
      {groups->Get(PipelinePassGroups::kGBuffer), true, false, false},
      {groups->Get(PipelinePassGroups::kGBufferStampNormals), true, false, false},
      {groups->Get(PipelinePassGroups::kReducedSize), true, false, false},
      {depth, false, false, false},
      {nullptr, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(row.group));
    EXPECT_EQ(groups->IsSceneGroup(row.group), row.scene);
    EXPECT_EQ(groups->IsMainGroup(row.group), row.main);
    EXPECT_EQ(groups->IsPostGuiGroup(row.group), row.postGui);
  }
  // Slots 0, 2, 3 and 4 give 29; the post-GUI group in slot 1 and the depth kind stay out of the
  // mask.
  EXPECT_EQ(groups->SceneGroupMask(), (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4));
  EXPECT_EQ(groups->PassName(depth->layers[0]), nullptr);
}

TEST_F(PassGroupsTest, AForeignGroupGetsNoPassesAndKeepsItsIndices) {
  // The values 25 and 1 match the main group's capacity and kind, so an empty result comes from
  // the group being unknown, not from a lack of room.
  PassKind other(manager.get(), "Other", 0, 25, 1, nullptr, 0);
  groups->FillPassGroup(&other);
  EXPECT_EQ(other.layerCount, 0u);
  EXPECT_EQ(other.defaultLayer, -1);
  EXPECT_EQ(other.alphaLayer, -1);
  EXPECT_EQ(other.sortedAlphaLayer, -1);
}

TEST_F(PassGroupsTest, AFullTableFailsWithAReportAndReleaseForgetsTheGroups) {
  // Three foreign kinds leave room for four of the five groups.
  std::vector<std::unique_ptr<PassKind>> foreign;
  for (uint32_t slot = 0; slot < 3; ++slot) {
    foreign.push_back(std::make_unique<PassKind>(manager.get(), "Foreign", slot, 1, 0, nullptr, 0));
  }
  // Three foreign kinds and four groups fill the seven entries, so the fifth group is the one
  // refused. The four already made are kept rather than rolled back, and Release is what removes
  // them.
  EXPECT_FALSE(groups->CreatePassGroups(manager.get()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Pass groups: the renderer refused the group \"ReducedSize\"");
  EXPECT_NE(groups->Get(PipelinePassGroups::kGBufferStampNormals), nullptr);
  EXPECT_EQ(groups->Get(PipelinePassGroups::kReducedSize), nullptr);
  EXPECT_EQ(manager->passKindCount, 7u);

  groups->Release();
  // Release takes out just the groups' own kinds, so the count falls from 7 to the 3 foreign ones.
  EXPECT_EQ(manager->passKindCount, 3u);
  EXPECT_EQ(groups->MainGroup(), nullptr);
  EXPECT_EQ(groups->Get(PipelinePassGroups::kHdr), nullptr);
}

}  // namespace
