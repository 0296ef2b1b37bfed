// RigLightActivity: what the point and spot light activities share. At
// construction it finds the location's light lists (ILocationLighting),
// the own kinematic rig and the generic parameters, and enters the set-up
// list of the frame update hub; readiness waits for the own rig, then for
// the set-up; start enters the per-frame list, stop leaves it for the
// teardown list; the activity is destroyable once torn down. It also binds
// a definition's blend target (to a float channel of the rig) and its
// animator's channels and conditions (through the generic parameters).
//
// Lifecycle: created (state 0, in the set-up list) -> set up once the own
// rig is ready (state 1) -> started (in the per-frame list) -> stopped (in
// the teardown list) -> torn down (state 2, lights released).
//
// Threads: the kernel thread (the class's update lists).
#pragma once

#include <cstdint>

#include <string>

#include "engine/activities/activity.h"
#include "game/lighting/lens_flare_records.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/light_intensity_animator.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"
#include "src/core/serialisation/random.h"

class GenericParamTable;
class ILensFlareRenderer;
class ILocationLighting;
class IKinematicRig;
struct KinematicOutput;
struct oMatrix44;

// The readiness of a light activity that waits for the own rig: not bound,
// or not yet placed (named by the activity's object), is reported.
bool ReportLightRigReady(const Activity& activity, const IKinematicRig* rig, ReadinessReporter& reporter);
// A rig node's world matrix (its local matrix when it has no part).
oMatrix44 LightNodeWorld(const KinematicOutput& node);

class RigLightActivity : public Activity {
 public:
  enum State : uint32_t { kCreated = 0, kSetUp = 1, kTornDown = 2 };

  RigLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~RigLightActivity() override;

  // Not ready while the own rig is not, then until set up ("Render").
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The list passes (each answers true to leave its list).
  virtual bool SetUp(float dt) = 0;
  virtual bool Update(float dt) = 0;
  bool TearDown(float dt);

  uint32_t GetState() const { return state_; }
  bool LightsOn() const { return lightsOn_; }

 protected:
  // Gives the lights back (at teardown).
  virtual void ReleaseLights() = 0;
  // The definition's blend target and its channel on the own rig (none
  // when either is missing).
  template <class Definition>
  void BindBlendTarget(const Definition& definition);
  // The animator's channels and conditions by name through the generic
  // parameters: with them bound, a name they cannot resolve counts as an
  // unset condition and a channel at 0 (the animator reads null so).
  template <class Definition>
  void BindAnimatorInputs(const Definition& definition);
  // The definition's colour, range and falloff, blended toward the bound
  // blend target by its channel (which also sets the animator's intensity
  // scale); the definition's own values without a bound target.
  struct BlendedLook {
    float colour[3];
    float range;
    float falloff;
  };
  template <class Definition>
  BlendedLook Blend(const Definition& definition);

  // The definition's flare parameters, copied: the effect name
  // ("PointOrSpotLight" when missing or empty; the definition's own block
  // is shared data and stays as it is) and the angle word turned from
  // degrees to radians (`zeroAngleDegrees` first when it is 0).
  void CopyFlareSettings(const LensFlareParameterBlock* block, float zeroAngleDegrees);
  // A flare at the node's world transform, made hidden; nothing without
  // the flare renderer.
  void AcquireFlare(LensFlareRef& flare, const oMatrix44& world);
  // Shows or hides a held flare (the hidden flag).
  static void ShowFlare(LensFlareRef& flare, bool on);
  // A shown light's flare: position, direction, colour (colour, 1),
  // intensity 1.0, reference intensity and scale.
  static void PlaceFlare(LensFlareRef& flare, const oVector4& position, const oVector4& direction,
                         const float colour[3], float referenceIntensity, float scale);

  ILocationLighting* lighting_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  uint32_t state_ = kCreated;
  bool lightsOn_ = false;
  bool flickers_ = false;
  LightIntensityAnimator animator_;
  const float* blendChannel_ = nullptr;
  const LightBlendTarget* blendTarget_ = nullptr;
  KissRandom random_;
  ILensFlareRenderer* flares_ = nullptr;
  LensFlareSettings flareSettings_{};
  std::string flareEffect_;

 private:
  static const UpdatePassInvoker& SetUpPass();
  static const UpdatePassInvoker& UpdatePassKey();
  static const UpdatePassInvoker& TearDownPass();

  UpdateSlot setUpSlot_;
  UpdateSlot updateSlot_;
  UpdateSlot tearDownSlot_;
};
