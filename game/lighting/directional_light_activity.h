// DirectionalLightActivity: one directional light of the location whose
// direction is an axis of a node of the object's kinematic rig (the node's
// world row named by the axis code, negated for codes 3 to 5) and whose
// colour is (colour x intensity, 1). The light is made on the first update
// that has the node; a rig without the node never gets one. Stopping
// releases it.
//
// Definition (byte offsets): 4 node name, 8 axis code (0 +Y, 1 +X, 2 +Z,
// 3 -Y, 4 -X, 5 -Z), 12 colour (three floats), 24 intensity, 28 the light
// kind (nonzero: for objects), 32 a value handed to the location lighting.
// A record shorter than that, with its name outside the activity's data or
// an axis code beyond 5, is refused: logged as "DirectionalLightActivity
// '<name>': <reason>", and no light is made.
//
// Threads: the kernel thread (the class's update list).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "galaxy/bodyrender/directional_light_entry.h"
#include "galaxy/bodyrender/light_entries.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class ILocationLighting;
class IKinematicRig;
struct KinematicOutput;

struct DirectionalLightDefinition {
  uint32_t classKey;
  Ptr32<const char> node;
  uint32_t axis;
  float colour[3];
  float intensity;
  uint32_t forObjects;
  float handedValue;
};
static_assert(sizeof(DirectionalLightDefinition) == 36, "directional light definition layout");

class DirectionalLightActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "DirectionalLightActivity";
  static constexpr uint32_t kClassKey = 0xE1DB4818u;
  static constexpr uint32_t kPoolElements = 20;

  DirectionalLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DirectionalLightActivity() override;

  const char* TypeName() const override { return kClassName; }
  // Waits for the own rig.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // The per-frame pass (never leaves by itself).
  bool Update(float dt);

  bool Refused() const { return definition_ == nullptr; }
  DirectionalLightEntry* Light() const { return light_.Get(); }

 private:
  static const UpdatePassInvoker& UpdatePassKey();

  const DirectionalLightDefinition* definition_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  const KinematicOutput* node_ = nullptr;
  float colour_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  LightHandle<DirectionalLightEntry> light_;
  UpdateSlot updateSlot_;
};
