// Two AI commands with update lists whose work lies elsewhere:
//   JumpOut         removes the ship from the game at its first update
//                   (record: +4 list id, a signed word); a command without
//                   a record never finishes.
//   CruiseToTarget  holds its place in its list while the cruise duty
//                   flies; it starts once the ship's drive properties and
//                   control block are bound.
// Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"

class IDriveProperties;
class IShipControl;

class JumpOut final : public UpdatingActivity<JumpOut> {
 public:
  static constexpr const char* kClassName = "JumpOut";
  static constexpr uint32_t kPoolElements = 20;
  JumpOut(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  bool Update(float dt);
};

class CruiseToTarget final : public UpdatingActivity<CruiseToTarget> {
 public:
  static constexpr const char* kClassName = "CruiseToTarget";
  static constexpr uint32_t kPoolElements = 128;
  CruiseToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override { JoinList(); }
  bool Update(float) { return false; }

 private:
  IDriveProperties* drive_ = nullptr;
  IShipControl* control_ = nullptr;
};

// The wait of a command for an interface of its ship: the reason
// "Waiting for interface <name> that isn't bound"; false.
bool ReportUnboundInterface(ReadinessReporter& reporter, const char* name);
