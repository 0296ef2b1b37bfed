// KinematicActivity: what the activities that move a kinematic rig share.
// Each binds the owner's IKinematicRig and generic parameter table when it
// is made, is ready to start once the rig is (the IKinematicRig wait for
// the owner otherwise), resolves its driven input (GetInput without
// creating) and parameter (made with 0 when missing) by name at Start, and
// writes a driven value to whichever of the two it resolved. The per-frame
// steps run in two hubs found through the owner: the drive steps in its
// "GameTimeHub", the sound steps in its "PreFrameEndHub" (the frame-update
// hub where the owner offers none). Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class IKinematicRig;

class KinematicActivity : public Activity {
 public:
  bool IsReadyToDestroy(ReadinessReporter&) override { return true; }
  int32_t GetInt() const override { return 0; }

 protected:
  KinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  IKinematicRig* Rig() const { return rig_; }
  GenericParamTable* Params() const { return params_; }
  SubscriberHub& DriveHub() const { return *driveHub_; }
  SubscriberHub& SoundHub() const { return *soundHub_; }
  // Ready when the owner's rig is; otherwise the IKinematicRig wait.
  bool RigReady(ReadinessReporter& reporter) const;
  // The text parameter n (null when absent or outside the data).
  const char* ParamName(uint32_t n) const { return DataText(Param(n)); }
  // Resolves the driven input and parameter (null names are not used).
  void ResolveDriven(const char* input, const char* param);
  // The driven value: the input's, else the parameter's, else `fallback`.
  float ReadDriven(float fallback) const;
  void WriteDriven(float value) const;

  float* input_ = nullptr;
  float* param_ = nullptr;

 private:
  IKinematicRig* rig_;
  GenericParamTable* params_;
  SubscriberHub* driveHub_;
  SubscriberHub* soundHub_;
};
