// SpotLightActivity: one dynamic spot light at each named attachment node
// of the object's own kinematic rig (an extra node first when the
// definition names one the rig has), registered in the location's light
// lists (ILocationLighting) and driven once a frame by a
// LightIntensityAnimator. Each light takes its cone angles, range block,
// light flag and handed-through words from the definition; its beam is the
// definition's beam axis of the node, turned about the rotation axis at the
// rotation speed; its colour is (colour x output, 1). A searchlight
// definition gives each light a tracker whose aim (over the object's
// docking module targets) sets the beam instead; each tracker is updated
// after the lights are written and its new direction used the next frame.
//
// Lifecycle as the point light activity's: created (state 0, in the set-up
// list) -> set up once the rig is ready (state 1, lights off) -> started ->
// stopped -> torn down (state 2, entries released). A definition its
// checks refuse is logged and makes no light.
//
// Threads: the kernel thread (the class's update lists).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/light_entries.h"
#include "game/lighting/light_cones.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/light_intensity_animator.h"
#include "game/lighting/rig_light_activity.h"
#include "game/lighting/searchlight.h"

class DockingModuleTargets;
class IKinematicRig;
struct KinematicOutput;

class SpotLightActivity final : public RigLightActivity {
 public:
  static constexpr const char* kClassName = "SpotLightActivity";
  static constexpr uint32_t kClassKey = 0x704FB2F0u;
  static constexpr uint32_t kPoolElements = 20;

  SpotLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }

  bool SetUp(float dt) override;
  bool Update(float dt) override;

  bool Refused() const { return definition_ == nullptr; }
  float Angle() const { return angle_; }
  uint32_t LightCount() const { return static_cast<uint32_t>(attachments_.size()); }
  SpotLightEntry* Light(uint32_t index) const { return attachments_[index].entry.Get(); }
  // Null without the searchlight flag.
  SearchlightTracker* Tracker(uint32_t index) const { return attachments_[index].tracker.get(); }
  // Null without flares, or without cones (or the cone renderer).
  LensFlareRecord* Flare(uint32_t index) const { return attachments_[index].flare.Get(); }
  LightCone* Cone(uint32_t index) const { return attachments_[index].cone.Get(); }
  const LensFlareSettings& FlareSettings() const { return flareSettings_; }

 private:
  struct Attachment {
    LightHandle<SpotLightEntry> entry;
    const KinematicOutput* node = nullptr;
    std::unique_ptr<SearchlightTracker> tracker;
    std::unique_ptr<SearchlightAimSource> aimSource;
    LensFlareRef flare;
    LightConeHandle cone;
  };

  // The flares go with the mark, then entries, trackers and cones.
  void ReleaseLights() override;
  void SwitchLights(bool on);
  void AddAttachment(const char* name);

  const SpotLightDefinition* definition_ = nullptr;
  const DockingModuleTargets* targets_ = nullptr;
  ILightCones* cones_ = nullptr;
  float rotationSpeed_ = 0.0f;  // radians per second
  float angle_ = 0.0f;
  std::vector<Attachment> attachments_;
};
