// The activities that make a ship glow and move as it heats up, each
// reading its ship's heat level (ShipHeatState) once a frame:
// - HeatDriveKinematicActivity: a float control of the ship's rig follows
//   the heat level between a low level (target 0) and a high level (target
//   1), moving at most `rate` a second. Equal levels make the target a step
//   at that level.
// - HeatPointLightActivity, HeatSpotLightActivity: a light at one rig node
//   (picked at random from the data's names on start) whose intensity runs
//   from the minimum at heat level 0 to the maximum at 1, jittered by a
//   random factor drawn again at the flicker frequency (every frame at
//   0.0001 Hz or less). The spot light also turns its beam: a frame spun
//   about one of its axes, the beam along one of the frame's axes, both
//   carried by the node.
//
// Every class waits for the ship's rig ("IKinematicRig"). A data block
// shorter than its class's fields refuses to start, with a reason, and its
// update does nothing. A light without node names, or whose node the rig
// lacks, sits at the rig's root. Without a heat model the level is 0.
//
// Pools of 20 under their class keys; the lights run in list 17 of their
// update lists. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "galaxy/bodyrender/light_entries.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class IKinematicRig;
class ILocationLighting;
class ShipHeatState;
struct KinematicOutput;

class HeatDriveKinematicActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "HeatDriveKinematicActivity";
  static constexpr uint32_t kClassKey = 0x534D6AA3u;
  static constexpr uint32_t kPoolElements = 20;
  // Name, rate, low level, high level.
  static constexpr uint32_t kDataWords = 4;

  HeatDriveKinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HeatDriveKinematicActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Binds the control by name; the value starts at the control's own.
  void Start() override;
  void Stop() override;

  bool Update(float dt);

  float Value() const { return value_; }
  bool InUpdateList() const { return slot_.slot.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();

  UpdateSlot slot_;
  IKinematicRig* rig_ = nullptr;
  const ShipHeatState* heat_ = nullptr;
  bool dataValid_ = false;
  float* control_ = nullptr;
  float value_ = 0.0f;
  float rate_ = 0.0f;
  float low_ = 0.0f;
  float high_ = 0.0f;
};

// What the point and spot lights share: the node, the light's colour and
// intensity, the flicker.
class HeatLightActivity : public Activity {
 public:
  // dataWords: the class's fields; its last three are the jitter below,
  // the jitter above and the flicker frequency.
  HeatLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t dataWords);
  ~HeatLightActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Picks the node; the light is made on the first update.
  void Start() override;
  // Gives the light back.
  void Stop() override;

  bool Update(float dt);

  // The node the light sits at (null: the rig's root).
  const KinematicOutput* Node() const { return node_; }
  uint32_t NameIndex() const { return nameIndex_; }
  float Factor() const { return factor_[0]; }
  float FlickerTimer() const { return flickerTimer_; }
  bool InUpdateList() const { return slot_.slot.GetState() != SubscriberSlot::kNone; }

 protected:
  // Makes the light (an empty handle without a lighting).
  virtual PointLightHead* MakeLight() = 0;
  virtual void ReleaseLight() = 0;
  // The class's own settings every frame (cone angles), then what it
  // places beyond the position (the beam).
  virtual void Configure() {}
  virtual void Place(const oMatrix44& world, float dt) {
    (void)world;
    (void)dt;
  }
  PointLightHead* Light() const { return light_; }
  float Field(uint32_t field) const { return ParamFloat(field - 1); }
  uint32_t FieldWord(uint32_t field) const { return Param(field - 1); }

  ILocationLighting* lighting_ = nullptr;

 private:
  static const UpdatePassInvoker& PassKey();
  void SetColour();

  UpdateSlot slot_;
  IKinematicRig* rig_ = nullptr;
  const ShipHeatState* heat_ = nullptr;
  uint32_t dataWords_;
  bool dataValid_ = false;
  uint32_t nameIndex_ = 0;
  const KinematicOutput* node_ = nullptr;
  PointLightHead* light_ = nullptr;
  bool initialised_ = false;
  float colour_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float factor_[4] = {};
  float jitter_[2] = {};
  float flickerPeriod_ = 0.0f;
  float flickerTimer_ = 0.0f;
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;
  float range_ = 1.0f;
  float falloff_ = 0.5f;
  float frequency_ = 0.0f;
};

class HeatPointLightActivity final : public HeatLightActivity {
 public:
  static constexpr const char* kClassName = "HeatPointLightActivity";
  static constexpr uint32_t kClassKey = 0x3B9E4016u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kDataWords = 13;

  HeatPointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HeatPointLightActivity() override;
  const char* TypeName() const override { return kClassName; }

  PointLightEntry* Entry() const { return entry_.Get(); }

 private:
  PointLightHead* MakeLight() override;
  void ReleaseLight() override { entry_ = {}; }

  LightHandle<PointLightEntry> entry_;
};

class HeatSpotLightActivity final : public HeatLightActivity {
 public:
  static constexpr const char* kClassName = "HeatSpotLightActivity";
  static constexpr uint32_t kClassKey = 0xB61443B2u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kDataWords = 18;

  HeatSpotLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~HeatSpotLightActivity() override;
  const char* TypeName() const override { return kClassName; }

  SpotLightEntry* Entry() const { return entry_.Get(); }
  // The spinning frame's axes.
  const oVector4& Axis(int i) const { return frame_[i]; }

 private:
  PointLightHead* MakeLight() override;
  void ReleaseLight() override { entry_ = {}; }
  void Configure() override;
  void Place(const oMatrix44& world, float dt) override;

  LightHandle<SpotLightEntry> entry_;
  // X, Y, Z.
  oVector4 frame_[3];
  float spinSpeed_ = 0.0f;
};
