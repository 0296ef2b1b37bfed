// FogVolumeActivity: one fog volume of the scene's FogVolumes, made from
// the activity's parameters and kept on a node of the owner's kinematic rig
// (or on the rig itself without a node) while the activity runs.
//
// Parameters (byte offsets of the block): 12 use the parents' rig (16-bit),
// 14 node name from the name lookup (16-bit), 16 its key, 20 node name,
// 24/28/32 sizes 0-2, 36/40/44 parameters A, B, C, 48 falloff direction, 60
// shape axis, 72 colour (RGBA), 88 centre offset, 100 shape (16-bit: 0
// sphere, 1 cylinder, 2 box, 3 a sphere as well), 102 variant (16-bit). A
// record shorter than that, with a name outside the activity's data, a
// shape above 3 or values that are not finite is refused: logged as
// "FogVolumeActivity '<node>': <reason>", and no volume is made.
//
// Start finds the node; each frame while started a volume is made when
// none is held, and the held one is placed at the node's (or the rig's)
// world transform. Stop hands the volume to the release pass, which
// destroys it at its next run; the activity is destroyable after that.
//
// Threads: the kernel thread (the class's update lists).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/light_definitions.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IKinematicRig;
struct KinematicOutput;

struct FogVolumeActivityParams {
  uint32_t classKey;
  uint32_t name;
  uint32_t unread8;
  uint16_t useParentRig;
  uint16_t nodeFromLookup;
  uint32_t nodeKey;
  Ptr32<const char> node;
  float size[3];
  float a, b, c;
  float falloff[3];
  float axis[3];
  float colour[4];
  float offset[3];
  uint16_t shape;
  uint16_t variant;
};
static_assert(sizeof(FogVolumeActivityParams) == 104, "fog volume activity parameters layout");

CheckedLightDefinition<FogVolumeActivityParams> CheckFogVolumeActivityParams(const uint32_t* block, uint32_t words,
                                                                             const ActivityDataSpan& data);

class FogVolumeActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "FogVolumeActivity";
  static constexpr uint32_t kClassKey = 0x58426D06u;
  static constexpr uint32_t kPoolElements = 20;

  FogVolumeActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FogVolumeActivity() override;

  const char* TypeName() const override { return kClassName; }
  // Waits for the chosen rig (its wait text).
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  int32_t GetInt() const override { return 0; }

  bool Update(float dt);
  bool Release(float dt);

  bool Refused() const { return params_ == nullptr; }
  const FogVolumeHandle& Volume() const { return volume_; }
  const KinematicOutput* Node() const { return node_; }

 private:
  static const UpdatePassInvoker& UpdateKey();
  static const UpdatePassInvoker& ReleaseKey();
  IKinematicRig* ChosenRig() const;

  const FogVolumeActivityParams* params_ = nullptr;
  IFogVolumes* volumes_ = nullptr;
  IKinematicRig* parentRig_ = nullptr;
  IKinematicRig* ownRig_ = nullptr;
  const KinematicOutput* node_ = nullptr;
  bool started_ = false;
  bool releasing_ = false;
  FogVolumeHandle volume_;
  UpdateSlot updateSlot_;
  UpdateSlot releaseSlot_;
};
