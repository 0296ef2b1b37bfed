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

#include "engine/activities/activity.h"
#include "galaxy/bodyrender/light_entries.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/light_intensity_animator.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/random.h"

class GenericParamTable;
class ILocationLighting;
class IKinematicRig;
struct KinematicOutput;

class PointLightActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "PointLightActivity";
  static constexpr uint32_t kClassKey = 0x3D479714u;
  static constexpr uint32_t kPoolElements = 256;
  enum State : uint32_t { kCreated = 0, kSetUp = 1, kTornDown = 2 };

  PointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~PointLightActivity() override;

  const char* TypeName() const override { return kClassName; }
  // Not ready while the own rig is not, then until set up ("Render").
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The list passes (each answers true to leave its list).
  bool SetUp(float dt);
  bool Update(float dt);
  bool TearDown(float dt);

  uint32_t GetState() const { return state_; }
  bool LightsOn() const { return lightsOn_; }
  bool Refused() const { return definition_ == nullptr; }
  uint32_t LightCount() const { return static_cast<uint32_t>(attachments_.size()); }
  PointLightEntry* Light(uint32_t index) const { return attachments_[index].entry.Get(); }
  const LightIntensityAnimator& Animator() const { return animator_; }

 private:
  struct Attachment {
    LightHandle<PointLightEntry> entry;
    const KinematicOutput* node = nullptr;
  };

  static const UpdatePassInvoker& SetUpPass();
  static const UpdatePassInvoker& UpdatePassKey();
  static const UpdatePassInvoker& TearDownPass();
  const char* AttachmentName(uint32_t index) const;
  void SwitchLights(bool on);

  const PointLightDefinition* definition_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  IKinematicRig* parentRig_ = nullptr;
  IKinematicRig* attachmentRig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  uint32_t state_ = kCreated;
  bool lightsOn_ = false;
  bool flickers_ = false;
  LightIntensityAnimator animator_;
  const float* blendChannel_ = nullptr;
  const LightBlendTarget* blendTarget_ = nullptr;
  float range_ = 1.0f;
  float falloff_ = 0.5f;
  std::vector<Attachment> attachments_;
  KissRandom random_;
  UpdateSlot setUpSlot_;
  UpdateSlot updateSlot_;
  UpdateSlot tearDownSlot_;
};
