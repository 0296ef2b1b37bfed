// The reward activities that scripted situations start on their owner:
// RewardKillActivity (key 0xA4A6A943) gives a combat bond to the commander
// whose ship destroyed the owner's "ShipObject"; RewardCapShipRoutActivity
// (key 0xB75C6569) gives one to the local player when the capital ship
// "ShipObject" he fought against is routed. Parameter 0 of both is the bond
// value. A bond is a "voucher/create" of type "bond" for the commander and
// the rewarded ship's faction, never given to a ship flying for the
// "PlayerPilots" faction, for a kill of its own faction, or while the ship
// is a remembered aggressor of its own faction. Both do their whole work in
// Start. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

struct WebRequestContext;

namespace VoucherCreateRequest {

// Sends one "voucher/create" attempt (awardedTo, factionId, value, type and
// a new unique id from the owner's id provider); the server keeps the id,
// so a repeated request makes no second voucher. Answers the attempt's
// handle (0 when it could not be sent).
uint32_t Send(const WebRequestContext& context, GameObject* owner, uint64_t awardedTo, uint64_t factionId,
              uint64_t value, const oStringA& type);

}  // namespace VoucherCreateRequest

class RewardKillActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "RewardKillActivity";
  static constexpr uint32_t kClassKey = 0xA4A6A943u;
  static constexpr uint32_t kBondValue = 0;

  RewardKillActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
};

class RewardCapShipRoutActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "RewardCapShipRoutActivity";
  static constexpr uint32_t kClassKey = 0xB75C6569u;
  static constexpr uint32_t kBondValue = 0;

  RewardCapShipRoutActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
};

// The owner's generic parameter "ShipObject" (empty when absent).
GameObjectHandle RewardVictimOf(const IActivityOwner* owner);
