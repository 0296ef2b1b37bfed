// HyperspaceShipComponent (key 0x335D26D9): the hyperspace ship itself, the
// object that stands in for the player's ship while the cockpit rides
// through hyperspace. Asked for ship interfaces it answers as a ship that
// is present, not moving, not armed and not targeting: its item is the real
// ship's (set through IHyperspaceShipItem, which also keeps the item's data
// loaded), its class bit and category come from that item's ship record,
// its name is "HyperspaceShip", and its cockpit camera is the "Camera" node
// of its "ShipCockpit" module's rig once that rig is ready.
//
// Three frame passes while active: the last transform of the mirrored
// location catches up with the current one (from the second activation
// step), the headlook block follows the "HeadlookYaw" and "HeadlookPitch"
// controls every frame (enabled), and the rig's root follows the location.
// Start-up (second phase): ready once the object's location is valid, the
// rig's root then placed at it; until then it waits for "ILocation".
//
// The set-up handler under kLinkKey gives a spawned object's mirrored
// location the object it was spawned under as its reference.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/cockpit_focus.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/targeting.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class HeadlookState;
class IInputManager;
class IKinematicRig;
class ILocation;
class IModuleProvider;

class HyperspaceShipComponent final : public ComponentBase,
                                      public IHyperspaceShipItem,
                                      public ISpaceShip,
                                      public IDriveState,
                                      public IShipDocking,
                                      public IShipStatus,
                                      public ITargeting {
 public:
  static constexpr const char* kClassName = "HyperspaceShipComponent";
  static constexpr uint32_t kClassKey = 0x335D26D9u;
  static constexpr uint32_t kLinkKey = 0x39E5C84Eu;
  static constexpr const char* kName = "HyperspaceShip";
  static constexpr const char* kYawControl = "HeadlookYaw";
  static constexpr const char* kPitchControl = "HeadlookPitch";
  // The lists of the transform copy and of the pose.
  static constexpr int32_t kTransformCopyList = 7;
  static constexpr int32_t kPoseList = 1;
  // Words of the ship item's ship record: the class number (its low five
  // bits) and the category.
  static constexpr uint32_t kClassWord = 34;
  static constexpr uint32_t kCategoryWord = 35;

  // What the component otherwise looks up on its object (tests).
  struct Services {
    IInputManager* input = nullptr;
    IKinematicRig* rig = nullptr;
    IModuleProvider* modules = nullptr;
    HeadlookState* headlook = nullptr;
    IHyperspaceShipLink* link = nullptr;
    ILocation* location = nullptr;
  };

  HyperspaceShipComponent(GameObject* owner, const void* data);
  ~HyperspaceShipComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void UseServices(const Services& services) { services_ = services; }
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  // IHyperspaceShipItem.
  void SetShipItem(const ItemHandle& item) override;

  // ISpaceShip.
  ItemHandle GetShipItem() const override { return item_; }
  uint32_t GetClassBit() const override;
  uint32_t GetCategory() const override;
  uint32_t GetCockpitCameraNode() const override;
  oStringA GetShipType() const override { return oStringA(kName); }
  oStringA GetItemName() const override { return oStringA(kName); }
  GameObjectHandle GetHandle() const override { return GetOwnerHandle(); }
  int32_t GetDroneAttachPointCount() const override { return 0; }

  // IDriveState: the drive state 0.
  int32_t GetState() const override { return 0; }

  // IShipDocking: not landed, not in a station, not docking.
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }

  // IShipStatus: no station services (state 0, never suppressed); what
  // the cockpit sets is not kept.
  int32_t GetStatusState() const override { return 0; }
  bool IsServicesSuppressed() const override { return false; }
  void SetServicesFocus(bool) override {}
  void SetPanelsVisible(bool) override {}
  void ActivateStationServices(int32_t) override {}

  // ITargeting: no target, no sub-targets.
  GameObjectHandle GetWeaponsTarget() const override { return GameObjectHandle(); }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  void GetSubTargetModules(std::vector<GameObjectHandle>* out) const override { *out = targets_; }

  // The passes; each stays subscribed.
  bool CopyTransform(float dt);
  bool FollowHeadlook(float dt);
  bool Pose(float dt);

  const ItemDataRef& ShipItemData() const { return itemData_; }
  bool HasControls() const { return static_cast<bool>(yaw_) && static_cast<bool>(pitch_); }

  SubscriberSlot transformSlot_;
  SubscriberSlot headlookSlot_;
  SubscriberSlot poseSlot_;

 private:
  const uint32_t* ShipRecord() const;
  void PlaceRig();

  Services services_;
  ItemHandle item_;
  ItemDataRef itemData_;
  InputControlRef yaw_;
  InputControlRef pitch_;
  std::vector<GameObjectHandle> targets_;
  bool transformOn_ = false;
  bool headlookOn_ = false;
  bool poseOn_ = false;
};

// The set-up handler of kLinkKey on the spawned object's handle: its
// IHyperspaceShipLink takes the object's parent as its reference. False
// when the object has no such link.
bool LinkHyperspaceShipToSpawner(const GameObjectHandle& handle, const void* record, uint32_t bytes);
