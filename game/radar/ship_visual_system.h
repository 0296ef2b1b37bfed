// ShipVisualSystem (class key 0xbd08289e): the ship's visual sensor, a
// second sensor beside the radar that is not a source of the contact list:
// it answers IVisualSensor, and the contact list's FindNearestHostile asks
// it for a nearer tracked ship.
//
// Once a frame (GamePhaseHubC) it keeps its ping clock (a fixed interval;
// it pings once the timer is past it): a ping
// ("ShipVisualSystem_PingProcessor") lists every other ship within
// keepRange whose ship control's owned flag differs from the own ship's,
// with signal 1 and, for ships, the contact relation rule. As for the
// radar, the spatial index's items are gathered in the update and the job
// evaluates them on a worker into the back buffer. A finished ping is
// published by the swap; the tracked ships are kept (visual_tracking.h) and
// newly published hostile ships ahead are acquired.
//
// Line of sight is a ray through the scene's physics world (ISceneServices;
// where no scene services answer or they have no world, the location's own,
// IPhysicsSystem) with at most 4 hits, judged by PathClearOfHits.
//
// Settings: the visual settings record is the component's prototype data
// (sensor_settings.h); a missing or failing record leaves the sensor inert
// (reported once).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/random_service.h"
#include "game/interfaces/visual_sensor.h"
#include "game/radar/ping_clock.h"
#include "game/radar/ship_radar_component.h"
#include "game/radar/visual_tracking.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"

namespace oPhysics {
class World;
}  // namespace oPhysics

// What one visual ping reads of the own side, taken on the game thread.
struct VisualPingContext {
  GameObjectHandle own;
  oVector4 ownPosition;
  float keepRange = 0.0f;
  bool ownOwned = false;  // the own ship control's owned flag
  const IFactionRelations* ownRelations = nullptr;
  const ISensorContacts* ownContacts = nullptr;
};

// The visual item evaluation: every other ship control within keepRange
// whose owned flag differs from the own one is written into sightings.
void EvaluateVisualPing(const VisualPingContext& context, const std::vector<RadarPingItem>& items,
                        RadarContactMap* sightings);

class ShipVisualSystem final : public ComponentBase, public IVisualSensor, private IVisualWorld {
 public:
  static constexpr const char* kClassName = "ShipVisualSystem";
  static constexpr const char* kJobName = "ShipVisualSystem_PingProcessor";
  static constexpr uint32_t kClassKey = 0xbd08289eu;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kSightingBuckets = 23;
  static constexpr uint32_t kMaxRayHits = 4;

  ShipVisualSystem(GameObject* owner, const void* data);
  ~ShipVisualSystem() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IVisualSensor.
  bool FindNearerVisualContact(oVector4* position, oVector4* velocity, GameObjectHandle* handle, bool jitter,
                               float* bestSquared) const override;
  bool HasLineOfSight(const GameObjectHandle& handle) const override;
  bool IsPathClear(const oVector4& from, const oVector4& to, const GameObjectHandle& handle) const override;
  // The world line-of-sight rays are cast in (null: nothing blocks a path).
  oPhysics::World* RayWorld() const;

  // The visual update; stays subscribed.
  bool Update(float dt);
  void WaitForPing();

  const RadarContactMap& Sightings() const { return buffers_[front_]; }
  const VisualTracking* Tracking() const { return tracking_ ? &*tracking_ : nullptr; }
  const VisualSettings* Settings() const { return settings_; }

  static std::atomic<bool> gBadSettingsReported;

 private:
  class PingJob final : public JobDescriptor {
   public:
    explicit PingJob(ShipVisualSystem* sensor) : JobDescriptor(kJobName, 0), sensor_(sensor) {}
    void Run(void* payload) override;

   private:
    ShipVisualSystem* sensor_;
  };

  // IVisualWorld over the objects.
  bool TransformOf(const GameObjectHandle& handle, oMatrix44* transform) const override;
  bool VelocityOf(const GameObjectHandle& handle, oVector4* velocity) const override;
  void SamplePoints(const GameObjectHandle& ship, const oMatrix44& transform,
                    std::vector<oVector4>* points) const override;
  float Uniform01() const override;

  bool OwnTransform(oMatrix44* transform) const;
  void Gather();
  void RunPing();

  UpdateSlot slot_;
  PingJob job_{this};
  VisualSettings record_{};
  const VisualSettings* settings_ = nullptr;
  RadarContactMap buffers_[2];
  uint32_t front_ = 0;
  bool newData_ = false;
  std::optional<PingClock> clock_;
  std::optional<VisualTracking> tracking_;
  mutable RandomService random_;
  PingPoster poster_;
  VisualPingContext context_;
  std::vector<RadarPingItem> items_;

  static const UpdatePass<ShipVisualSystem, &ShipVisualSystem::slot_, float, &ShipVisualSystem::Update> kPass;
};
