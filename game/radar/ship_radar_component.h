// ShipRadarComponent (class key 0xc2487745): the radar of a sensor module
// fitted to a ship, and one ISensorSource of the ship's contact list.
//
// Once a frame (GamePhaseHubC) the radar keeps its ping clock (see
// ping_clock.h): an idle radar whose timer reached its interval posts a ping
// job ("ShipRadarComponent_PingProcessor"); a finished ping's results are
// published by swapping the two contact buffers (newData set). A radar whose
// module is off empties its published contacts once and does not ping.
//
// A ping takes the items of the location's spatial index within the range
// around the module and lists each detected object with its signal,
// distance, relation and kind (radar_item.h, contact_relation.h). The index
// allows no query while its items move, and they move in the game thread's
// passes: the radar gathers the query's items in its update, as it posts the
// job, and the job evaluates them on a worker into the back buffer, storing
// the clock's finished state last.
//
// Settings: the radar settings record is the block the module item's record
// at byte 148 names (sensor_settings.h); a missing or failing record leaves
// the radar inert (reported once). The prototype data gives the update
// placement (i32 at 8).
//
// Lifecycle: going live reads the settings and adds the module's object as
// a sensor source of the ship's ISensorContacts; activation subscribes the
// update; deactivation and the fourth readiness phase remove the source.
// PingNow waits for a ping in flight, pings in the calling thread and
// publishes at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/random_service.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_source.h"
#include "game/radar/ping_clock.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/maths/vector.h"

class IFactionRelations;
class ILooseOctree;
class ILocation;
class ISensorContacts;
class ISupercruise;

// One item of a ping's spatial query, as gathered on the game thread.
struct RadarPingItem {
  GameObjectHandle object;    // the object the item stands for
  GameObjectHandle location;  // the object that carries its location
  ContactKind kind = ContactKind::kShip;
  bool unbounded = false;
};

// Every item of the index's query around centre within radius, as the
// ping's input (game thread: the index allows no query while its items
// move).
void GatherPingItems(ILooseOctree* index, const oVector4& centre, float radius, std::vector<RadarPingItem>* items);

// What one ping reads of the own side, taken on the game thread.
struct RadarPingContext {
  GameObjectHandle ownShip;
  oVector4 ownPosition;
  const RadarSettings* settings = nullptr;
  const ISupercruise* ownSupercruise = nullptr;
  const IFactionRelations* ownRelations = nullptr;
  const ISensorContacts* ownContacts = nullptr;
};

// The radar item evaluation of one ping: every gathered item that is
// detected is written into contacts by its object's handle (a later item of
// the same object overwrites). Any thread.
void EvaluateRadarPing(const RadarPingContext& context, const std::vector<RadarPingItem>& items,
                       RadarContactMap* contacts);

class ShipRadarComponent final : public ComponentBase, public ISensorSource {
 public:
  static constexpr const char* kClassName = "ShipRadarComponent";
  static constexpr const char* kJobName = "ShipRadarComponent_PingProcessor";
  static constexpr uint32_t kClassKey = 0xc2487745u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kContactBuckets = 53;

  ShipRadarComponent(GameObject* owner, const void* data);
  ~ShipRadarComponent() override;

  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ISensorSource.
  const RadarContactMap& GetContacts() const override { return buffers_[front_]; }
  float GetRange() const override { return settings_ != nullptr ? settings_->range : 0.0f; }
  bool TakeNewData() override { return newData_.exchange(false); }
  const RadarSettings* GetSettings() const override { return settings_; }
  bool IsActive() const override;
  void PingNow() override;

  // The radar update; stays subscribed.
  bool Update(float dt);

  // Waits until a ping in flight has finished (its job's fence).
  void WaitForPing();
  const PingClock* Clock() const { return clock_ ? &*clock_ : nullptr; }
  const RadarContactMap& BackContacts() const { return buffers_[1 - front_]; }
  int32_t Placement() const { return placement_; }

  static std::atomic<bool> gBadSettingsReported;

 private:
  class PingJob final : public JobDescriptor {
   public:
    explicit PingJob(ShipRadarComponent* radar) : JobDescriptor(kJobName, 0), radar_(radar) {}
    void Run(void* payload) override;

   private:
    ShipRadarComponent* radar_;
  };

  void ReadSettings();
  // The own side and the spatial query's items, on the game thread.
  bool Gather();
  // The job's work: the evaluation into the back buffer.
  void RunPing();
  GameObjectHandle Ship() const;
  ISensorContacts* ShipContacts() const;
  void RemoveFromShip();

  UpdateSlot slot_;
  PingJob job_{this};
  int32_t placement_ = 0;
  RadarSettings record_{};
  const RadarSettings* settings_ = nullptr;
  RadarContactMap buffers_[2];
  uint32_t front_ = 0;
  std::optional<PingClock> clock_;
  std::atomic<bool> newData_{false};
  RandomService random_;
  PingPoster poster_;
  RadarPingContext context_;
  std::vector<RadarPingItem> items_;
  GameObjectHandle registeredShip_;

  static const UpdatePass<ShipRadarComponent, &ShipRadarComponent::slot_, float, &ShipRadarComponent::Update> kPass;
};
