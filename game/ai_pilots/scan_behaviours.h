// AIScanReaction: the AI behaviour that notices the own ship being scanned.
// Record from +4: the law-enforcement response (20 bytes), the response to
// other scanners (+24), +44 minimum and +48 maximum reaction delay (f32, s),
// +52 hardpoints time (f32, s), +56 deploy-hardpoints mode (its low byte).
//
// The reaction delay is min + skill x (max - min). Once the ship has been
// scanned without a break for longer than that, the pilot performs the
// law-enforcement response when a police or military ship scans it, else
// the other one, and the behaviour finishes; inside a station's docking
// area it waits instead. In deploy-hardpoints mode it deploys the
// hardpoints for the hardpoints time (telling the scanner's group, or its
// own when the sensors have no selected target) and goes on watching.
// A break in the scan restarts the delay.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"

class IAIPilot;
class IGroupController;
class IIncomingScans;
class ISensorContacts;
class IShipControl;
class IShipDocking;

class AIScanReaction final : public UpdatingActivity<AIScanReaction> {
 public:
  static constexpr const char* kClassName = "AIScanReaction";
  AIScanReaction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float ReactionDelay() const { return delay_; }
  bool HardpointsDeployed() const { return deployed_; }

 private:
  // The group told of the hardpoints: the scanner's, else the own one.
  IGroupController* HardpointsGroup() const;

  IAIPilot* pilot_ = nullptr;
  IIncomingScans* scans_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IGroupController* group_ = nullptr;
  IShipControl* control_ = nullptr;
  IShipDocking* docking_ = nullptr;
  float delay_ = 0.0f;
  float timeLeft_ = 0.0f;
  float hardpointsLeft_ = 0.0f;
  bool deployed_ = false;
};
