// CinematicRigFov: the field of view a rig's clips give its camera. After
// each play on the rig's controller it looks for the clip's "CameraFOV"
// curve once a sequence (again at every play while the clip has none; 255
// when there is no clip to look in) and reads that curve at the clip's
// time. The index stays for the sequence and is read against whatever
// clip the rig plays later: an index the current clip does not have (or
// 255) reads nothing and the field of view stays as it was. Only the end
// of a sequence forgets the index; the field of view stays until the rig
// goes (0: none set, the camera keeps its layer's). Game thread.
#pragma once

#include <cstdint>

class CinematicActorController;

class CinematicRigFov {
 public:
  static constexpr const char* kTrackName = "CameraFOV";
  static constexpr int32_t kNoTrack = -1;
  static constexpr int32_t kNoClip = 255;

  void OnPlay(const CinematicActorController& controller);
  void OnSequenceEnd() { track_ = kNoTrack; }

  int32_t Track() const { return track_; }
  float Fov() const { return fov_; }

 private:
  int32_t track_ = kNoTrack;
  float fov_ = 0.0f;
};
