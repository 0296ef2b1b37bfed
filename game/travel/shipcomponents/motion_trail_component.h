// MotionTrailComponent (key 0x45EEF1E2): samples a ship's motion every
// frame for trail-like effects. It keeps three lists for whoever draws
// them:
//   - the frame samples: the transform the ship passed through at the
//     frame's start, facing along its velocity, then (for a frame longer
//     than the sub-step) one transform per sub-step of 0.1 s, integrated
//     from the velocities and accelerations;
//   - the history: the frame's first sample of every frame of the last
//     second, each with its age (0 when added, negative afterwards);
//   - the marker times: a row of times (lane 0, seconds) inside the marker
//     interval, spaced by half of 50 / speed (held in [0.25, 4]) seconds,
//     so faster ships get denser markers.
// Below 5 m/s all three are empty. The first frame only stores the
// transform it starts from. The ship's physics and location are those of
// the owner object itself. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class ILocation;
class IShipPhysics;

class MotionTrailComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "MotionTrailComponent";
  static constexpr uint32_t kClassKey = 0x45EEF1E2u;
  static constexpr uint32_t kPoolElements = 32;
  // Below this speed (m/s) nothing is sampled.
  static constexpr float kMinimumSpeed = 5.0f;
  static constexpr float kSpacingNumerator = 50.0f;
  static constexpr float kSpacingMinimum = 0.25f;
  static constexpr float kSpacingMaximum = 4.0f;
  // A velocity this aligned with the up axis takes the negated forward
  // axis as its up axis instead.
  static constexpr float kUpAlignment = 0.9999f;
  // No turn below this angular speed.
  static constexpr float kTurnFloor = 1.1920929e-7f;

  struct HistoryEntry {
    oMatrix44 transform;
    float age;
  };

  // The settings it is made with.
  struct Settings {
    float markerIntervalNumerator = 0.0f;
    float markerInterval = 1.0f;
    float lifetime = 1.0f;
    float subStep = 0.1f;
    float markerSpacingFactor = 0.5f;
    bool integratePosition = true;
  };

  MotionTrailComponent(GameObject* owner, const void* data);
  ~MotionTrailComponent() override;

  void OnActivated() override;
  void OnDeactivated() override;

  // The per-frame work; never leaves its list.
  bool Update(float dt);
  // The same over given services (the owner's own by default).
  void Sample(float dt, const ILocation* location, const IShipPhysics* physics);

  // 50 / speed held in [0.25, 4].
  static float SpacingStep(float speed);
  // The larger of the interval and numerator / speed above 1 m/s, else the
  // interval.
  static float MarkerInterval(float speed, const Settings& settings);

  const std::vector<oMatrix44>& FrameSamples() const { return samples_; }
  const std::vector<HistoryEntry>& History() const { return history_; }
  const std::vector<oVector4>& Markers() const { return markers_; }
  const Settings& GetSettings() const { return settings_; }

 private:
  std::vector<oMatrix44> samples_;
  std::vector<HistoryEntry> history_;
  std::vector<oVector4> markers_;
  Settings settings_;
  oMatrix44 previous_;
  oVector4 linear_ = oVector4::Zero();
  oVector4 angular_ = oVector4::Zero();
  oVector4 linearAcceleration_ = oVector4::Zero();
  oVector4 angularAcceleration_ = oVector4::Zero();
  SubscriberSlot slot_;
  bool subscribed_ = false;
  static const UpdatePass<MotionTrailComponent, &MotionTrailComponent::slot_, float, &MotionTrailComponent::Update>
      kPass;
};
