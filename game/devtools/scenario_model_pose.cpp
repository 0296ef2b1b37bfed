/*
 * Holds the bone matrices, track bytes and watched list that the model fills and the commands
 * read. Range checks sit in these accessors, so callers can pass not-found indices straight
 * through.
 */
#include "game/devtools/scenario_model_pose.h"

#include <cstring>

namespace {

constexpr ScenarioBoneMatrix kScenarioIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

}  // namespace

void ScenarioModelPose::Reset(uint32_t boneCount, uint32_t trackCount) {
  bones_.assign(boneCount, kScenarioIdentity);
  tracks_.assign(trackCount, kTrackStart);
  watched_.clear();
}

void ScenarioModelPose::GetBoneMatrix(float out[16], uint32_t bone) const {
  const ScenarioBoneMatrix& source = bone < bones_.size() ? bones_[bone] : kScenarioIdentity;
  std::memcpy(out, source.m, sizeof source.m);
}

// out must not be the same array as m, since m is still read after the first elements of out are
// written.
void ScenarioModelPose::GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const {
  float r[16];
  GetBoneMatrix(r, bone);
  for (int row = 0; row < 4; ++row) {
    const float* in = r + row * 4;
    for (int c = 0; c < 4; ++c) {
      float value = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c];
      if (row == 3) value += m[12 + c];
      out[row * 4 + c] = value;
    }
  }
}

void ScenarioModelPose::WatchTrack(uint32_t track) {
  if (track == kNoTrack) return;
  // The value is captured now, so a later change to the track does not alter the entry. Watching a
  // track twice adds two entries.
  watched_.push_back(ScenarioWatchedTrack{track, GetTrackValue(track)});
}

void ScenarioModelPose::SetBoneMatrix(uint32_t bone, const float m[16]) {
  if (bone < bones_.size()) std::memcpy(bones_[bone].m, m, sizeof bones_[bone].m);
}

void ScenarioModelPose::SetTrackValue(uint32_t track, uint8_t value) {
  if (track < tracks_.size()) tracks_[track] = value;
}
