// PointLightActivity: one dynamic point light at each named attachment node
// of an object's kinematic rig, registered in the location's light lists
// (ILocationLighting) and driven once a frame by a LightIntensityAnimator:
// the position from the node, the colour (colour, 1) times the animator's
// output, range and falloff from the definition (blended to a target by a
// float channel of the rig when the definition names one).
//
// Lifecycle: created (state 0, in the set-up list) -> set up once the own
// rig is ready (state 1; one entry per node found, all switched off) ->
// started (in the per-frame list) -> stopped (in the teardown list) -> torn
// down (state 2, entries released; destroyable). A definition its checks
// refuse is logged and makes no light; the activity still runs through its
// states. Nodes the rig does not have are skipped.
//
// Threads: the kernel thread (the class's update lists).
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/light_entries.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/light_intensity_animator.h"
#include "game/lighting/rig_light_activity.h"

class IKinematicRig;
struct KinematicOutput;

class PointLightActivity final : public RigLightActivity {
 public:
  static constexpr const char* kClassName = "PointLightActivity";
  static constexpr uint32_t kClassKey = 0x3D479714u;
  static constexpr uint32_t kPoolElements = 256;

  PointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }

  bool SetUp(float dt) override;
  bool Update(float dt) override;

  bool Refused() const { return definition_ == nullptr; }
  uint32_t LightCount() const { return static_cast<uint32_t>(attachments_.size()); }
  PointLightEntry* Light(uint32_t index) const { return attachments_[index].entry.Get(); }
  // Null without flares.
  LensFlareRecord* Flare(uint32_t index) const { return attachments_[index].flare.Get(); }
  const LensFlareSettings& FlareSettings() const { return flareSettings_; }
  const std::string& FlareEffect() const { return flareEffect_; }
  const LightIntensityAnimator& Animator() const { return animator_; }

 private:
  struct Attachment {
    LightHandle<PointLightEntry> entry;
    LensFlareRef flare;
    const KinematicOutput* node = nullptr;
  };

  // The flares go with the mark (their records are discarded), then the
  // entries.
  void ReleaseLights() override;
  const char* AttachmentName(uint32_t index) const;
  void SwitchLights(bool on);

  const PointLightDefinition* definition_ = nullptr;
  IKinematicRig* parentRig_ = nullptr;
  IKinematicRig* attachmentRig_ = nullptr;
  std::vector<Attachment> attachments_;
};
