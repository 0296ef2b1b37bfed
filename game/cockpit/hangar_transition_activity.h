// HangarTransitionActivity: the hand-over of the player's ship to the
// hangar. Start remembers the ship the local player flies (the player
// manager's) and, when that ship is going live or later and has a control
// block, sets the block's transitionState to 4. The activity blocks its
// state machine while the remembered ship is going live or later, has a
// ship status and that status names no hangar object or one not live yet.
// Without a player manager or a ship it does nothing and never blocks. No
// data, no update. Class key 0x8fdac90e, pool of 20. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"

class IPlayerManager;

class HangarTransitionActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "HangarTransitionActivity";
  static constexpr uint32_t kClassKey = 0x8fdac90eu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint8_t kHandedOver = 4;

  HangarTransitionActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override;

  const GameObjectHandle& Ship() const { return ship_; }

 private:
  const IPlayerManager* players_ = nullptr;
  GameObjectHandle ship_;
};
