// ToggleableActivityContainerComponent: owns the toggleable activity
// containers of a ship module, weapon or cockpit part, one per entry of its
// data, in entry order. The second readiness phase prepares them (never
// holding the object back; the last unprepared one's wait text goes into
// the report), activation starts them, deactivation stops them, the fourth
// phase stops them again and destroys those that have stopped.
//
// A container whose item data was not loaded yet in the second phase (the
// phase is asked once) is prepared again once a frame until it begins; one
// that begins after activation is started once its activities are ready.
// Deactivation ends those late starts.
//
// The effect factory the object finds gives each container a driver that
// follows the object's placed transform (its IPhysicalTransform), so that
// the containers' activities follow the object; the drivers go with the
// containers.
//
// Factory key 0x2E04749B, pool of 20. Component data (32-bit words): at
// word 2 a slot of a table of 12-byte entries, at word 3 their count; an
// entry: an unused word, a slot of the item name (text; 0: none), a slot of
// the container name.
//
// Threads: the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "game/effects/toggleable_activity_container.h"
#include "src/core/app/subscriber_hub.h"

class GameObject;
class IEffectFactory;

class ToggleableActivityContainerComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ToggleableActivityContainerComponent";
  static constexpr uint32_t kClassKey = 0x2E04749Bu;
  static constexpr uint32_t kPoolElements = 20;
  // The longest name read from the data.
  static constexpr size_t kMaxNameBytes = 256;

  struct Entry {
    uint32_t unused;
    Ptr32<const char> itemName;
    Ptr32<const char> containerName;
  };
  static_assert(sizeof(Entry) == 12);

  ToggleableActivityContainerComponent(GameObject* owner, const void* data);
  ~ToggleableActivityContainerComponent() override;

  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override { StopAllContainers(); }

  void StopAllContainers();
  // The late preparation and start pass (once a frame while a container
  // waits).
  bool PrepareLate(float dt);
  SubscriberSlot lateSlot_;
  // Containers still present (null where phase 4 destroyed one).
  const std::vector<std::unique_ptr<ToggleableActivityContainer>>& Containers() const { return containers_; }
  // Makes the containers of the data's entries (once; OnAttached does it).
  void MakeContainers(SubscriberHub* hub);

 private:
  // Each container's driver from the effect factory: the object's placed
  // transform.
  void AddDrivers();
  void RemoveDriver(const ToggleableActivityContainer* container);

  ComponentActivityOwner activityOwner_{this};
  IEffectFactory* effects_ = nullptr;
  std::vector<std::unique_ptr<ToggleableActivityContainer>> containers_;
  std::vector<oStringA> names_;
  // Per container: activation came before it began, so it starts once
  // ready.
  std::vector<bool> startWhenReady_;
  bool made_ = false;
  bool lateSubscribed_ = false;
  void SubscribeLate();
  void UnsubscribeLate();

  static const UpdatePass<ToggleableActivityContainerComponent, &ToggleableActivityContainerComponent::lateSlot_, float,
                          &ToggleableActivityContainerComponent::PrepareLate>
      kLatePass;
};
