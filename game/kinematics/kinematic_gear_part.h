// KinematicGearPart: one landing-gear part of a ship's model. It joins
// the ship's gear set while the ship is live and is told by it to deploy
// or retract; it moves out or in over one second and drives the ship
// rig's gear input ("GearDeploy", the input the gear legs of the ship
// rigs swing on) with how far out it is, 0 in to 1 out, every frame the
// rig has that input. Its collision shape is a box at an offset from the
// ship (in ship axes). Its settings record, when given, holds the box's
// edge lengths (x, y, z in metres) and the offset (x, y, z); 2 x 2 x 2 m
// at 5 m below the ship without it.
//
// Its state is 0 while fully in and 2 while out or moving; it is deployed
// once fully out and deploying while it moves out. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/landing_gear.h"
#include "src/core/app/subscriber_hub.h"

struct KinematicGearSettings {
  float size[3] = {2.0f, 2.0f, 2.0f};
  float offset[3] = {0.0f, -5.0f, 0.0f};
};
static_assert(sizeof(KinematicGearSettings) == 24, "a gear part's settings are six floats");

class KinematicGearPart final : public ComponentBase, public LandingGearPart {
 public:
  static constexpr const char* kClassName = "KinematicGearPart";
  static constexpr uint32_t kPoolElements = 32;
  static constexpr float kDeploySeconds = 1.0f;
  static constexpr int32_t kOut = 2;
  static constexpr const char* kDeployInput = "GearDeploy";

  KinematicGearPart(GameObject* owner, const void* data);
  ~KinematicGearPart() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  int32_t GetGearState() const override;
  void SetDeployed(bool deployed) override { deploy_ = deployed; }
  bool IsDeployed() const override { return progress_ >= 1.0f; }
  bool IsDeploying() const override { return deploy_ && progress_ < 1.0f; }
  oPhysics::Shape* GetCollisionShape() const override { return shape_; }
  GearShapeDescription GetShapeDescription() const override {
    return GearShapeDescription{1, 0xFFFFFFFFu, 0xFFFFFFFFu};
  }
  oMatrix44 GetWorldTransform() const override;

  // One frame of the movement, then the rig's input.
  bool Update(float dt);
  float Progress() const { return progress_; }

 private:
  KinematicGearSettings settings_;
  UpdateSlot slot_;
  LandingGearSet* set_ = nullptr;
  oPhysics::Shape* shape_ = nullptr;
  bool deploy_ = false;
  float progress_ = 0.0f;
  static const UpdatePass<KinematicGearPart, &KinematicGearPart::slot_, float, &KinematicGearPart::Update> kUpdatePass;
};
