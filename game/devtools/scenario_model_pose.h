// What the scenario model shows its commands each frame: one 4x4 float
// matrix a bone (rows, row-vector convention: rows 0-2 the axes, row 3 the
// translation), one byte a track, and the tracks the commands watched this
// frame.
//
// Sized to the animation instance, every matrix starts as the identity and
// every track at 1. The commands pass the not-found indices (bone 255,
// track 0xFFFF) through, so an index outside the arrays reads the identity
// or 0 and is never read outside them. Watching track 0xFFFF changes
// nothing; the watched list is emptied once a frame.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

struct ScenarioBoneMatrix {
  float m[16];
};

struct ScenarioWatchedTrack {
  uint32_t track;
  uint8_t value;
};

class ScenarioModelPose {
 public:
  static constexpr uint32_t kNoBone = 255;
  static constexpr uint32_t kNoTrack = 0xFFFF;
  static constexpr uint8_t kTrackStart = 1;

  // Resizes to the instance's bones and tracks, each at its start.
  void Reset(uint32_t boneCount, uint32_t trackCount);

  uint32_t BoneCount() const { return static_cast<uint32_t>(bones_.size()); }
  uint32_t TrackCount() const { return static_cast<uint32_t>(tracks_.size()); }

  void GetBoneMatrix(float out[16], uint32_t bone) const;
  // The bone's matrix taken through M: each of its rows r gives
  // r.x M0 + r.y M1 + r.z M2, and the translation row adds M3.
  void GetBoneMatrixIn(float out[16], uint32_t bone, const float m[16]) const;
  uint8_t GetTrackValue(uint32_t track) const { return track < tracks_.size() ? tracks_[track] : 0; }
  // Appends {track, its value now}; 0xFFFF is ignored.
  void WatchTrack(uint32_t track);
  void ClearWatchedTracks() { watched_.clear(); }
  const std::vector<ScenarioWatchedTrack>& WatchedTracks() const { return watched_; }

  // The pose copy's writers; indices outside the arrays are dropped.
  void SetBoneMatrix(uint32_t bone, const float m[16]);
  void SetTrackValue(uint32_t track, uint8_t value);

 private:
  std::vector<ScenarioBoneMatrix> bones_;
  std::vector<uint8_t> tracks_;
  std::vector<ScenarioWatchedTrack> watched_;
};
