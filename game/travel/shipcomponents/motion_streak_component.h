// MotionStreakComponent (key 0x1264FDFD): short streak lines around the
// player's ship that slide past it with its motion, so that speed shows in
// empty space. Nine streak groups sit around the ship (0 left, 1 right, 2
// top, 3-6 the four diagonals, 7 and 8 far left and far right); each has
// one track per spacing of the record, whose phase moves with one
// component of the ship-space velocity (y for groups 0 and 1, x for group
// 2, z for the rest): phase -= v * dt / spacing, wrapped into [0, 1]. A
// track is bright while its spacing suits the speed on a base-2 log scale.
//
// Three updates, all only on a ship the local player flies: the first
// (from the start) moves the phases, the second (order 17, from the second
// start) shows the line list while the galaxy map is not shown, the third
// (from the second start) writes the lines into the graphics manager's
// line list: nothing while docked, nor, for a record limited to the
// control state, while the ship control's state byte is set; the lines
// fade out over a supercruise exit, during which the velocity from before
// the exit moves the phases. The ship's model transform (ISpaceShip) is
// awaited before it starts on a ship under control.
//
// Record (byte offsets): 0 enabled groups (bit i: group i), 4 limited to
// the control state (nonzero), 8 spacing count, 12 offset of the spacings
// (f32, largest first) from the record's start, 16 the end colour and 32
// the speed-matched colour (RGBA). A record shorter than its 48 bytes, or
// whose spacings leave it or are not positive numbers, refuses to start on
// a ship under control, with the reason. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/instance_record_list.h"
#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class IGalaxyMapService;
class IGraphicsManager;
class ILocation;
class IShipControl;
class IShipDocking;
class IShipPhysics;
class ISpaceShip;
class ISupercruise;

struct MotionStreakRecord {
  uint32_t groups;
  uint32_t limitedToControlState;
  uint32_t spacingCount;
  uint32_t spacingOffset;
  float endColour[4];
  float matchedColour[4];
};
static_assert(sizeof(MotionStreakRecord) == 48);

class MotionStreakComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "MotionStreakComponent";
  static constexpr uint32_t kClassKey = 0x1264FDFDu;
  static constexpr uint32_t kPoolElements = 4;
  static constexpr uint32_t kGroupCount = 9;
  static constexpr int32_t kVisibilityOrder = 17;
  static constexpr uint32_t kReservedInstances = 50;
  // Phase steps at or below this size are not taken.
  static constexpr float kSmallestStep = 0.00001f;
  // The ship model's origin moved along its third axis.
  static constexpr float kOriginShift = 3.0f;

  // Where a group sits: the axis offset of its lines (ship space), the
  // lateral step between tracks, the span S and fade length F of the
  // instance positions, the direction its positions run along and their
  // step per unit, and the axis its lateral offsets take.
  struct Placement {
    float offset[3];
    float lateral[3];
    float span;
    float fade;
    int32_t along;
    float step;
    // Groups 0-2 run from the point out by the lateral offset; the rest
    // from the point minus it to the point plus it.
    bool centred;
  };
  static const Placement& PlacementOf(uint32_t group);

  struct Instance {
    float position;
    uint32_t track;
  };

  struct Group {
    std::vector<float> spacings;
    std::vector<float> phases;
    float velocity = 0.0f;
  };

  MotionStreakComponent(GameObject* owner, const void* data);
  ~MotionStreakComponent() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  // The three updates; none leaves its list.
  bool MovePhases(float dt);
  bool ShowLines(float dt);
  bool DrawLines(float dt);

  // Builds from a record of `bytes` bytes; false when it draws nothing.
  bool Configure(const void* record, uint32_t bytes);
  // The phase step over given figures; the ship-space velocity in use.
  void Advance(float dt, const oVector4& velocity);
  // The lines of every enabled group into `lines` for a ship at `model`
  // (the model's transform) with the intensity.
  void Build(const oMatrix44& model, float intensity, InstanceRecordList& lines);

  // The instance positions of a group with its phases and span.
  static void Instances(const std::vector<float>& phases, float span, std::vector<Instance>* out);
  // The fade of an instance at `position`: its distance to the nearer end
  // of the span over the fade length, in [0, 1] (1 without a fade length).
  static float Fade(float position, float span, float fade);
  // How well a track's spacing suits the speed (|velocity|): 1 at the
  // speed's own spacing, falling to 0 one track away.
  static float Weight(float spacing, float speed, const std::vector<float>& spacings);

  const Group& GroupAt(uint32_t group) const { return groups_[group]; }
  uint32_t EnabledGroups() const { return enabled_; }
  const oVector4& Velocity() const { return velocity_; }
  // Why the record draws nothing; null for a sound record.
  const char* RefusedReason() const { return refused_; }

 private:
  bool UnderControl() const;
  void Hook(bool on, int which);

  const char* refused_ = nullptr;
  uint32_t enabled_ = 0;
  bool limitedToControlState_ = false;
  float endColour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float matchedColour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const ILocation* location_ = nullptr;
  const IShipPhysics* physics_ = nullptr;
  const ISpaceShip* ship_ = nullptr;
  const IShipControl* control_ = nullptr;
  const IShipDocking* docking_ = nullptr;
  const ISupercruise* supercruise_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  const IGalaxyMapService* map_ = nullptr;
  SubscriberSlot phaseSlot_;
  SubscriberSlot showSlot_;
  SubscriberSlot drawSlot_;
  bool phaseSubscribed_ = false;
  bool linesSubscribed_ = false;
  oVector4 velocity_ = oVector4::Zero();
  oVector4 lastValid_ = oVector4::Zero();
  const oMatrix44* model_ = nullptr;
  std::vector<Instance> instances_;
  Group groups_[kGroupCount];

  static const UpdatePass<MotionStreakComponent, &MotionStreakComponent::phaseSlot_, float,
                          &MotionStreakComponent::MovePhases>
      kPhasePass;
  static const UpdatePass<MotionStreakComponent, &MotionStreakComponent::showSlot_, float,
                          &MotionStreakComponent::ShowLines>
      kShowPass;
  static const UpdatePass<MotionStreakComponent, &MotionStreakComponent::drawSlot_, float,
                          &MotionStreakComponent::DrawLines>
      kDrawPass;
};
