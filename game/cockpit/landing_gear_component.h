// LandingGearComponent: a ship's landing gear. It holds the ship's gear
// parts (they add and remove themselves through LandingGearSet) and
// follows the control block's landingGearDown: when the flag changes every
// part is told to deploy or retract, in the order they were added, and
// "$LandingGearDeployed;" or "$LandingGearRetracted;" goes to the ship's
// message log on channel 0. Docking (states 5 to 8) forces the flag on,
// supercruise forces it off, both before the change is taken. While every
// part reports itself deployed the flight controller is handed the ship
// record's gear-down factor, else 1.
//
// The collision shapes of extended parts (a state other than 0 and 1) are
// children of the ship body's compound shape, placed at the part relative
// to the body and moved with it every frame; a retracted part's shape
// leaves. A part without a shape is tried once.
//
// The ship is not torn down while parts remain ("m_gears"). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/landing_gear.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"

class LandingGearComponent final : public ComponentBase, public LandingGearSet {
 public:
  static constexpr const char* kClassName = "LandingGearComponent";
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kDeployed = "$LandingGearDeployed;";
  static constexpr const char* kRetracted = "$LandingGearRetracted;";

  LandingGearComponent(GameObject* owner, const void* data);
  ~LandingGearComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  void AddGear(LandingGearPart* gear) override;
  void RemoveGear(LandingGearPart* gear) override;
  bool AllGearsDeployed() const override;
  bool AllGearsDeploying() const override;

  // The two frame updates (neither leaves its list).
  bool UpdateGearFlag(float dt);
  bool UpdateGearShapes(float dt);

  uint32_t GearCount() const { return gears_.Count(); }
  bool ShapeAdded(uint32_t index) const { return index < gears_.Count() && gears_[index].shapeAdded; }

 private:
  struct Gear {
    LandingGearPart* part = nullptr;
    bool shapeAdded = false;
    // The shape is a child of the compound (a part without one is marked
    // added but has no child to move or remove).
    bool childPresent = false;
  };
  void RemoveShape(Gear& gear);

  UpdateSlot flagSlot_;
  UpdateSlot shapeSlot_;
  oArray<Gear> gears_;
  bool lastGearDown_ = false;
  static const UpdatePass<LandingGearComponent, &LandingGearComponent::flagSlot_, float,
                          &LandingGearComponent::UpdateGearFlag>
      kFlagPass;
  static const UpdatePass<LandingGearComponent, &LandingGearComponent::shapeSlot_, float,
                          &LandingGearComponent::UpdateGearShapes>
      kShapePass;
};
