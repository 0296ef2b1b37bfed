/*
 * Registers cameras with a FrameViewList and checks the entries it stores. Add takes a copy of the
 * camera, its frustum, the switch bits and the scene's words, so later changes to the sources do
 * not reach the entry. The list holds 32 entries; further registrations are refused, counted and
 * logged once until Clear. MainEntry counts from one, with 0 for none, while At counts from zero.
 */
#include "engine/graphics/frame_view_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/graphics_view_record.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "src/core/platform/thread.h"

namespace {

// The manager needs a host, and the callback can stay empty because the one test that uses it only
// reads words from a scene.
class FrameListHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class FrameViewListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer receives &lines as its user pointer, so TearDown has to detach it before the
    // fixture and its vector are destroyed.
    SetGraphicsLogObserver(
        [](const oStringA& text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text.Text()); },
        &lines);
    camera.transform = oMatrix44::Identity();
    camera.transform.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
    camera.fieldOfView = 1.25f;
  }
  void TearDown() override { SetGraphicsLogObserver(nullptr, nullptr); }

  std::unique_ptr<FrameViewList> list = std::make_unique<FrameViewList>();
  RenderCamera camera;
  std::vector<std::string> lines;
};

TEST_F(FrameViewListTest, FirstMainRegistrationIsEntryOneWithItsCameraAndPosition) {
  int shared = 0;
  ASSERT_TRUE(list->Add(nullptr, &camera, &shared, nullptr, true, true));
  EXPECT_EQ(list->Count(), 1);
  // Entry 1 is the element At(0); the two numberings differ by one.
  EXPECT_EQ(list->MainEntry(), 1);
  const FrameViewList::Entry& entry = list->At(0);
  EXPECT_EQ(entry.switches, 0x10);
  EXPECT_EQ(entry.sharedCamera, &shared);
  EXPECT_EQ(entry.fieldOfView, 1.25f);
  EXPECT_EQ(entry.positionAndRange.Lane(0), 10.0f);
  EXPECT_EQ(entry.positionAndRange.Lane(1), 20.0f);
  EXPECT_EQ(entry.positionAndRange.Lane(2), 30.0f);
  // A comparison for equality would fail even on the right value, since not-a-number equals
  // nothing, itself included.
  EXPECT_TRUE(std::isnan(entry.positionAndRange.Lane(3)));  // the range stays not-a-number
  EXPECT_EQ(entry.camera.fieldOfView, 1.25f);
  EXPECT_EQ(entry.camera.transform.translation.Lane(2), 30.0f);

  // A later registration without flag B leaves the main entry alone; one
  // with it moves the main entry to its own position.
  ASSERT_TRUE(list->Add(nullptr, &camera, nullptr, nullptr, false, false));
  EXPECT_EQ(list->MainEntry(), 1);
  ASSERT_TRUE(list->Add(nullptr, &camera, nullptr, nullptr, false, true));
  EXPECT_EQ(list->MainEntry(), 3);
}

TEST_F(FrameViewListTest, SwitchByteTakesFlagAAndTheViewParameterSwitches) {
  struct Row {
    bool flagA;
    bool hasParameters;
    uint8_t switches[3];
    uint8_t expected;
  };
  // The first parameter switch gives 0x04, the second 0x01, the third 0x02 and flag A gives 0x10.
  // Any nonzero byte counts as on, so 7 and 255 act like 1. The last row adds up to 0x10 + 0x04 +
  // 0x01 + 0x02 = 0x17. In the first two rows no parameters are passed, so their switch bytes have
  // no effect.
  const Row rows[] = {
      {false, false, {1, 1, 1}, 0x00}, {true, false, {1, 1, 1}, 0x10}, {false, true, {0, 0, 0}, 0x00},
      {false, true, {1, 0, 0}, 0x04},  {false, true, {0, 7, 0}, 0x01}, {false, true, {0, 0, 255}, 0x02},
      {true, true, {1, 1, 1}, 0x17},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.flagA << row.hasParameters << int(row.switches[0]) << int(row.switches[1])
                                    << int(row.switches[2]));
    GraphicsViewRecord parameters;
    for (int i = 0; i < 3; ++i) parameters.switches[i] = row.switches[i];
    // Without the Clear, At(0) would go on showing the first row's entry.
    list->Clear();
    ASSERT_TRUE(list->Add(nullptr, &camera, nullptr, row.hasParameters ? &parameters : nullptr, row.flagA, false));
    EXPECT_EQ(list->At(0).switches, row.expected);
    EXPECT_EQ(list->MainEntry(), 0);
  }
}

TEST_F(FrameViewListTest, FrustumIsRecomputedOnlyWhenMarkedDirty) {
  // Up to date: the camera's own (hand-set) culling data is copied as is.
  camera.dirty = 0;
  // Two planes and three corners are counts no perspective camera yields, so finding them in the
  // entry proves that nothing was recomputed.
  camera.frustum.SetCounts(2, 3);
  camera.frustum.planes[0] = oVector4(1.0f, 0.0f, 0.0f, 5.0f);
  camera.frustum.planes[1] = oVector4(0.0f, 1.0f, 0.0f, 6.0f);
  for (int i = 0; i < 3; ++i) camera.frustum.corners[i] = oVector4(float(i), 0.0f, 0.0f, 1.0f);
  camera.frustum.flags = 1;
  ASSERT_TRUE(list->Add(nullptr, &camera, nullptr, nullptr, false, false));
  const FrameViewList::Entry& kept = list->At(0);
  EXPECT_EQ(kept.planeCount, 2);
  EXPECT_EQ(kept.pointCount, 3);
  EXPECT_EQ(kept.frustumWord, 1u);
  EXPECT_EQ(kept.planes[1].Lane(3), 6.0f);
  EXPECT_EQ(kept.points[2].Lane(0), 2.0f);

  // Dirty: brought up to date first (a perspective camera has six planes
  // and eight corners).
  camera.dirty = RenderCamera::kDirtyAll;
  // The three updates bring the matrices up to date, and then the frustum bit alone is set again,
  // so that Add has the frustum left to do.
  camera.UpdateView();
  camera.UpdateProjection();
  camera.UpdateViewProjection();
  camera.dirty |= RenderCamera::kDirtyFrustum;
  ASSERT_TRUE(list->Add(nullptr, &camera, nullptr, nullptr, false, false));
  // Add works on the caller's camera itself: the dirty bit is cleared there, and the entry's
  // counts match that camera's new frustum.
  EXPECT_EQ(camera.dirty & RenderCamera::kDirtyFrustum, 0u);
  EXPECT_EQ(list->At(1).planeCount, camera.frustum.planeCount);
  EXPECT_EQ(list->At(1).pointCount, camera.frustum.cornerCount);
  EXPECT_GE(list->At(1).planeCount, 6);
  EXPECT_EQ(list->At(1).pointCount, 8);
}

TEST_F(FrameViewListTest, CopyFrustumCutsCountsToTheEntryRoom) {
  ViewRegistration registration;
  // 40 planes are cut to 13 and 19 points to 18. The marked vectors sit at indices 12 and 17, the
  // last ones that fit, so a copy that stopped one short would be noticed.
  registration.planeCount = 40;
  registration.pointCount = 19;
  registration.thirdWord = 7;
  registration.word = 9;
  registration.planeStore[12] = oVector4(1.0f, 2.0f, 3.0f, 4.0f);
  registration.pointStore[17] = oVector4(5.0f, 6.0f, 7.0f, 8.0f);
  auto entry = std::make_unique<FrameViewList::Entry>();
  FrameViewList::CopyFrustum(entry.get(), registration);
  EXPECT_EQ(entry->planeCount, 13);
  EXPECT_EQ(entry->pointCount, 18);
  EXPECT_EQ(entry->thirdWord, 7);
  EXPECT_EQ(entry->frustumWord, 9u);
  EXPECT_EQ(entry->planes[12].Lane(3), 4.0f);
  EXPECT_EQ(entry->points[17].Lane(0), 5.0f);
}

TEST_F(FrameViewListTest, AThirtyThirdRegistrationIsRefusedAndReportedOnceAFrame) {
  // Only the last of the 32 sets flag B, which makes entry 32 the main one. The two refused calls
  // set it as well and must leave the main entry where it is.
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(list->Add(nullptr, &camera, nullptr, nullptr, false, i == 31));
  EXPECT_FALSE(list->Add(nullptr, &camera, nullptr, nullptr, false, true));
  EXPECT_FALSE(list->Add(nullptr, &camera, nullptr, nullptr, false, true));
  EXPECT_EQ(list->Count(), 32);
  EXPECT_EQ(list->MainEntry(), 32);
  // Both refusals are counted, yet only the first writes a line.
  EXPECT_EQ(list->Refused(), 2u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Frame view list: full (32 entries), a registration was dropped");

  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->MainEntry(), 0);
  // After Clear the list takes 32 more and refuses the 33rd. That refusal adds the second line,
  // which shows that Clear allows the message again.
  for (int i = 0; i < 33; ++i) list->Add(nullptr, &camera, nullptr, nullptr, false, false);
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(FrameViewListTest, SceneWordsAreCopiedAtRegistration) {
  ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
  FrameListHost host;
  oFragmentRenderManager manager(&host, nullptr, nullptr, "Win32\\EffectsBinary\\Effects.arc", 7, 24, 0x8000);
  FragmentScene scene(&manager, manager.Pipelines()[0], &camera);
  scene.flags = 0x4003;
  scene.passKindMask = 0x1c;
  ASSERT_TRUE(list->Add(&scene, &camera, nullptr, nullptr, true, false));
  // Changed after the registration: the entry must still show 0x4003. The scene pointer is stored
  // as given, so reading flags through it would show 0 instead.
  scene.flags = 0;
  const FrameViewList::Entry& entry = list->At(0);
  EXPECT_EQ(entry.scene, &scene);
  EXPECT_EQ(entry.sceneFlags, 0x4003u);
  EXPECT_EQ(entry.sceneWords[0], 0x1cu);
  EXPECT_EQ(entry.sceneWords[1], scene.sceneBit);
}

}  // namespace
