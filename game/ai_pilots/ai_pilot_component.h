// AIPilotComponent: the "AIPilot" component of a pilot object (a child of
// the ship it flies). It offers the pilot's IAIPilot and IPilotedShip (the
// pilot's ship), binds the pilot's
// state machine named by its record, follows the ship's current target, and
// keeps the pilot registered with the ship's unit while it is active:
//   attach      the target tracker, the default state, the group's member
//               configuration from the ship's blackboard
//               ("CustomiseGroupMembers:Name", ":Number", ":LowerOnly",
//               ":DontJump"), then the pilot object joins the location
//               (ISpaceLocationAdmin::RegisterObject)
//   activate    IUnitController::SetPilot, the per-frame watch of the target,
//               "CreatorStation", "CustomiseChatterTableName:ChatterName" and
//               "AIPilot:Interdictor" from the blackboard; the ship counts
//               as neutral in its faction unless the pilot's chatter is
//               lawful
//   deactivate  IUnitController::ClearPilot, the pilot object leaves the
//               location, the watch stops
//   authority   the pilot is set again when the unit has none, then the
//               default state is entered
// The pilot's six replicated fields are registered with the object's
// dispatcher with its variables.
// Its record is AIPilotData. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/piloted_ship.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class ISpaceLocationAdmin;
class IUnitController;

class AIPilotComponent final : public ComponentBase, public IPilotedShip {
 public:
  static constexpr const char* kClassName = "AIPilot";
  static constexpr uint32_t kClassKey = AIPilot::kClassKey;
  static constexpr uint32_t kPoolElements = 20;

  AIPilotComponent(GameObject* owner, const void* data);
  ~AIPilotComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  // Every replicated field of the pilot is sent.
  void GatherChangesAsAuthority() override;

  AIPilot& Pilot() { return pilot_; }
  GameObjectHandle GetPilotedShip() const override { return pilot_.ShipRef(); }
  bool Update(float dt) { return pilot_.Update(dt); }

 private:
  void ConfigureGroupMember();
  void ReadBlackboard(GenericParamTable& table);

  AIPilot pilot_;
  IUnitController* unit_ = nullptr;
  ISpaceLocationAdmin* locationAdmin_ = nullptr;
  UpdateSlot slot_;
  static const UpdatePass<AIPilotComponent, &AIPilotComponent::slot_, float, &AIPilotComponent::Update> kPass;
};
