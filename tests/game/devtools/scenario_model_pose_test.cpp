// The scenario model's pose arrays as the commands read them.
#include "game/devtools/scenario_model_pose.h"

#include <gtest/gtest.h>

#include <vector>

namespace scenario_model_pose_test {

// Elements 12 to 14 hold the translation, so a moved bone differs from this there as well as in
// its axes.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The vector starts as zeros, so a read that wrote nothing would not pass for the identity.
std::vector<float> Bone(const ScenarioModelPose& pose, uint32_t bone) {
  std::vector<float> m(16);
  pose.GetBoneMatrix(m.data(), bone);
  return m;
}

TEST(ScenarioModelPose, StartsAtIdentityAndOneAndAnswersUnknownIndicesSafely) {
  ScenarioModelPose pose;
  pose.Reset(4, 2);
  const std::vector<float> identity(kIdentity, kIdentity + 16);
  for (uint32_t bone : {0u, 3u}) EXPECT_EQ(Bone(pose, bone), identity) << bone;
  EXPECT_EQ(pose.GetTrackValue(0), 1);
  EXPECT_EQ(pose.GetTrackValue(1), 1);

  // The not-found indices and anything past the arrays.
  const float moved[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  // Neither write may land anywhere. An unknown bone still reads the identity, but an unknown
  // track reads 0, unlike a fresh track, which reads 1.
  pose.SetBoneMatrix(ScenarioModelPose::kNoBone, moved);
  pose.SetTrackValue(ScenarioModelPose::kNoTrack, 9);
  for (uint32_t bone : {4u, ScenarioModelPose::kNoBone}) EXPECT_EQ(Bone(pose, bone), identity) << bone;
  for (uint32_t track : {2u, ScenarioModelPose::kNoTrack}) EXPECT_EQ(pose.GetTrackValue(track), 0) << track;

  pose.SetBoneMatrix(1, moved);
  pose.SetTrackValue(1, 0);
  EXPECT_EQ(Bone(pose, 1), std::vector<float>(moved, moved + 16));
  EXPECT_EQ(pose.GetTrackValue(1), 0);

  pose.Reset(1, 1);
  EXPECT_EQ(Bone(pose, 0), identity) << "a rebuilt model starts over";
  EXPECT_EQ(pose.GetTrackValue(0), 1);
}

TEST(ScenarioModelPose, BoneMatrixTakenThroughAFrame) {
  ScenarioModelPose pose;
  pose.Reset(1, 0);
  // A quarter turn about Z at (1, 2, 3).
  const float bone[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  pose.SetBoneMatrix(0, bone);
  // A frame scaled by 2 and moved by (10, 20, 30).
  const float frame[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
  float out[16];
  pose.GetBoneMatrixIn(out, 0, frame);
  // The bone applies first, then the frame: (1, 2, 3) * 2 + (10, 20, 30) = (12, 24, 36). The other
  // order would turn the frame's move by the bone and give (-19, 12, 33).
  const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 12, 24, 36, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(ScenarioModelPose, WatchedTracksKeepTheirValueAndEmptyEachFrame) {
  ScenarioModelPose pose;
  pose.Reset(0, 3);
  // Set to 0 before the watch, so the copied value can be told from the 1 that Reset leaves.
  pose.SetTrackValue(2, 0);
  pose.WatchTrack(2);
  pose.WatchTrack(ScenarioModelPose::kNoTrack);
  pose.WatchTrack(0);
  ASSERT_EQ(pose.WatchedTracks().size(), 2u) << "0xFFFF is not watched";
  // Entries stand in the order they were watched, 2 before 0, not in track order.
  EXPECT_EQ(pose.WatchedTracks()[0].track, 2u);
  EXPECT_EQ(pose.WatchedTracks()[0].value, 0);
  EXPECT_EQ(pose.WatchedTracks()[1].value, 1);
  pose.ClearWatchedTracks();
  EXPECT_TRUE(pose.WatchedTracks().empty());
}

}  // namespace scenario_model_pose_test
