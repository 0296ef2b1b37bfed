// StandInGearPart: a stand-in for a landing-gear part of a ship model
// until the model's part system exists. It adds itself to the ship's gear
// set while the ship is live, deploys and retracts over one second, and
// carries one box as its collision shape, at an offset from the ship (in
// ship axes). Its settings record, when given, holds the box's edge
// lengths (x, y, z in metres) and the offset (x, y, z); 2 x 2 x 2 m at
// 5 m below the ship without it.
//
// Its state is 0 while fully retracted and 2 while out or moving; it is
// deployed once fully out and deploying while it moves out. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/landing_gear.h"
#include "src/core/app/subscriber_hub.h"

struct StandInGearSettings {
  float size[3] = {2.0f, 2.0f, 2.0f};
  float offset[3] = {0.0f, -5.0f, 0.0f};
};

class StandInGearPart final : public ComponentBase, public LandingGearPart {
 public:
  static constexpr const char* kClassName = "StandInGearPart";
  static constexpr uint32_t kPoolElements = 32;
  static constexpr float kDeploySeconds = 1.0f;
  static constexpr int32_t kOut = 2;

  StandInGearPart(GameObject* owner, const void* data);
  ~StandInGearPart() override;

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

  // One frame of the movement.
  bool Update(float dt);
  float Progress() const { return progress_; }

 private:
  StandInGearSettings settings_;
  UpdateSlot slot_;
  LandingGearSet* set_ = nullptr;
  oPhysics::Shape* shape_ = nullptr;
  bool deploy_ = false;
  float progress_ = 0.0f;
  static const UpdatePass<StandInGearPart, &StandInGearPart::slot_, float, &StandInGearPart::Update> kUpdatePass;
};
