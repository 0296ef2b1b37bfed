// SupercruiseEventSpawner (key 0x5C0E95E1): now and then places a random
// event ahead of the local player's ship in supercruise: a new location
// record of the current system the pilot can drop at (random_event_rules.h).
//
// Start (only for the local player's ship, whose commander the web API
// keeps and whose commander id is known): the first attempt waits data[2]
// seconds, then one every data[3]; the base chance comes from the system's
// population and core nearness. Each attempt (none while the scenario
// forbids random events) adds the stations' term within data[10] m; when it
// comes up, the point lies the ship's speed x a time in [data[12],
// data[13]) ahead, turned by up to data[14] degrees in yaw and pitch, in the
// ship's body frame (dropped when inside that body). The catalogue offers
// events for the player's situation ("wanted" or "clean", the system's
// figures and texts, "PlayerEvent"); one is picked by weight, gets a
// record, and a provider picked by weight takes it up. Events behind the
// ship for data[15] seconds are removed, never the selected one. Dropping
// at an event's record marks the location with the event's name.
//
// Readiness (phase 2): at once for a ship the local player does not fly;
// otherwise once the system's description is ready. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/supercruise_services.h"
#include "game/travel/supercruise/random_event_rules.h"
#include "src/core/app/subscriber_hub.h"

class SupercruiseEventSpawner final : public ComponentBase, public ISupercruiseEvents {
 public:
  static constexpr const char* kClassName = "SupercruiseEventSpawner";
  static constexpr uint32_t kClassKey = 0x5C0E95E1u;
  static constexpr uint32_t kPoolElements = 4;

  struct Event {
    uint32_t locationId = 0;
    oStringA name;
    float age = 0.0f;
    uint32_t words[2] = {0, 0};
    IRandomEventProvider* provider = nullptr;
  };

  SupercruiseEventSpawner(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // ISupercruiseEvents.
  void OnDropAtLocation(uint32_t id) override;
  void SetContextFlag(uint32_t value) override;
  void ClearContextFlag(uint32_t value) override;

  // Providers join in order and stay until they leave.
  void AddProvider(IRandomEventProvider* provider);
  void RemoveProvider(IRandomEventProvider* provider);

  const std::vector<Event>& Events() const { return events_; }
  float BaseChance() const { return baseChance_; }
  float Timer() const { return timer_; }
  // One attempt now (what the timer starts).
  void TrySpawn();

 private:
  bool Spawn();
  RandomEventContext BuildContext();

  supercruise::EventSpawnerData data_;
  SubscriberSlot slot_;
  StarSystemRef system_;
  std::vector<Event> events_;
  std::vector<uint32_t> flags_;
  std::vector<IRandomEventProvider*> providers_;
  float timer_ = 0.0f;
  float baseChance_ = -1.0f;
  bool flagsChanged_ = false;
  bool subscribed_ = false;

  static const UpdatePass<SupercruiseEventSpawner, &SupercruiseEventSpawner::slot_, float,
                          &SupercruiseEventSpawner::Update>
      kPass;
};
