// dbgTrackCameraToAnimBone (0x720F8DDC): a scenario step that films from a
// bone of the scenario model. Its words: 1 the camera stack's name, 2 the
// stack layer the camera joins, 3 the bone's name, 4 a second bone's name
// (optional), 5 the field of view in degrees, 6 an animation stored in the
// scenario director and 7 one of its float tracks (both optional).
//
// Ready at once. Started, it joins the named stack (through the owner's
// camera stack service) when there is one and runs its camera pass in the
// camera hub either way: the layer's input camera (when it is in a layer
// that has one), with the blend flag cleared and no object weights, placed
// at the bone's clean frame with the data's field of view. When words 6
// and 7 are both set, the track's name is a known symbol and the director
// has the animation playing, the field of view is the track's value at the
// source's current time instead, taken as it is (no conversion). The
// second bone's frame is read each pass; nothing uses it.
//
// Game thread (the camera hub's).
#pragma once

#include <cstdint>

#include "game/cameras/camera_activity.h"

class IScenarioDirector;
class IScenarioModel;

class dbgTrackCameraToAnimBone final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "dbgTrackCameraToAnimBone";
  static constexpr uint32_t kClassKey = 0x720F8DDCu;
  static constexpr float kDegreesToRadians = 0.017453292f;

  dbgTrackCameraToAnimBone(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~dbgTrackCameraToAnimBone() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  void Start() override;
  void Stop() override;
  void CameraPass() override;

  uint32_t BoneIndex() const { return bone_; }
  uint32_t SecondBoneIndex() const { return secondBone_; }
  const oMatrix44& SecondBoneFrame() const { return secondFrame_; }
  bool Running() const { return running_; }

 private:
  bool RunOwnPass(float);
  void Unsubscribe();

  IScenarioModel* model_ = nullptr;
  IScenarioDirector* director_ = nullptr;
  uint32_t bone_ = 255;
  uint32_t secondBone_ = 255;
  oMatrix44 secondFrame_ = oMatrix44::Identity();
  bool running_ = false;
  bool ownPass_ = false;
  // The camera pass while the camera is in no stack.
  SubscriberSlot ownSlot_;

  static const UpdatePass<dbgTrackCameraToAnimBone, &dbgTrackCameraToAnimBone::ownSlot_, float,
                          &dbgTrackCameraToAnimBone::RunOwnPass>
      kOwnPass;
};
