// StationPartComponent (key 0x13EF0122): on a small station part that the
// attach component hangs on a station's rig. Setup gives it its item, the
// object it hangs on, whether it stands still and its speed (kept in
// revolutions per second); the part gives its rig the item and the item's
// rig name and sets up its "Lights" and "Audio" machines from the item.
//
// A turning part moves its rig's "Rotation" control: the owner of the
// object integrates the angle (replicated), other machines follow it by at
// most one frame's step. A stopped part never looks the control up; the
// owner adds replication urgency (2 x dt) every frame either way.
//
// Readiness: phase 1 waits for the main thread and the rig; phase 2 for
// the item data and the rig, then finds the control and tells the rig it
// carries children and to work out its bodies' masses. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/parent_link.h"
#include "game/interfaces/station_part.h"
#include "src/core/app/subscriber_hub.h"

class StationPartComponent final : public ComponentBase, public IParentLink, public IStationPart {
 public:
  static constexpr const char* kClassName = "StationPartComponent";
  static constexpr uint32_t kClassKey = 0x13EF0122u;
  static constexpr uint32_t kPoolElements = 20;

  StationPartComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~StationPartComponent() override;

  // IStationPart.
  void Setup(const GameObjectHandle& owner, const ItemHandle& item, bool stopped, float revolutionsPerMinute) override;
  // IParentLink.
  GameObjectHandle GetParent() const override { return parent_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { localAuthority_ = false; }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  bool RotationUpdate(float dt);

  bool IsStopped() const { return stopped_; }
  float RevolutionsPerSecond() const { return speed_; }
  float Angle() const { return angle_; }
  bool HasRotationControl() const { return rotationControl_ != nullptr; }

 private:
  SubscriberSlot rotationSlot_;
  bool subscribed_ = false;
  BoundInterface lights_;
  BoundInterface audio_;
  ItemHandle item_;
  ItemDataRef itemData_;
  GameObjectHandle parent_;
  float* rotationControl_ = nullptr;
  float angle_ = 0.0f;
  bool stopped_ = true;
  float speed_ = 0.0f;
  bool localAuthority_ = false;

  static const UpdatePass<StationPartComponent, &StationPartComponent::rotationSlot_, float,
                          &StationPartComponent::RotationUpdate>
      kRotationPass;
};
