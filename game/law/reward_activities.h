// The reward activities that scripted situations start on their owner:
// CashForCargoActivity (key 0x675AEEC4) buys a commodity from the ships
// that bring it within a radius of the owner (a collection point) and pays
// them through the market;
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
#include <memory>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/gameflow_api/voucher_requests.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class GameWebRequest;
class ILocation;
class ILooseOctree;

// Parameters: 0 the commodity (a name symbol), 1 the collection radius, 2
// the interval between collections (seconds), 3 and 4 the market id (low
// word first). Start asks the market's list for the commodity's id and
// price; every interval after that (while no sale is in flight) the ships
// within the radius are looked at through the owner's scene index, and the
// first that this machine has authority over, has a pilot and a hold, is
// not hostile to the owner and carries units of the commodity owned by
// nobody sells them all at that price. When the sale succeeds the pilot's
// wallet takes the money, the pilot's count of canister rewards grows, the
// units leave the ship's hold and the ship shows
// "$INFO_earned_money_for_cargo:#amount=..:#quantity=..;". A failed sale
// pays nothing and leaves the cargo. Runs until its owner stops it.
class CashForCargoActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CashForCargoActivity";
  static constexpr uint32_t kClassKey = 0x675AEEC4u;
  enum Word : uint32_t { kCommodity = 0, kRadius = 1, kInterval = 2, kMarketLow = 3, kMarketHigh = 4 };
  static constexpr uint64_t kUnknownCommodity = ~uint64_t{0};

  CashForCargoActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CashForCargoActivity() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One frame; never asks to leave the update list.
  bool Update(float seconds);
  // The reward step for one ship found near the owner (once its object is
  // live): a ship under this machine's authority with a hold and a pilot
  // that is not hostile to the owner sells the units CargoRewardFilter
  // accepts; the ship and the count become the pending sale. Nothing while
  // a sale is in flight.
  void RewardShipCargo(const GameObjectHandle& ship);

  const ItemHandle& Commodity() const { return commodity_; }
  uint64_t CommodityId() const { return commodityId_; }
  uint32_t Price() const { return price_; }
  const GameObjectHandle& RewardedShip() const { return rewardedShip_; }
  uint32_t Quantity() const { return quantity_; }
  bool IsSelling() const;
  bool IsListing() const;

  SubscriberSlot updateSlot;

 private:
  void Reward(const oStringA& reply);
  uint64_t MarketId() const { return (uint64_t{Param(kMarketHigh)} << 32) | Param(kMarketLow); }

  ILocation* location_ = nullptr;
  ILooseOctree* octree_ = nullptr;
  IItemDatabase* items_ = nullptr;
  ItemHandle commodity_;
  uint32_t price_ = 0;
  uint64_t commodityId_ = kUnknownCommodity;
  float timer_ = 0.0f;
  std::unique_ptr<GameWebRequest> listRequest_;
  std::unique_ptr<GameWebRequest> tradeRequest_;
  GameObjectHandle rewardedShip_;
  uint32_t quantity_ = 0;
};

// Made for one count of a rewarded ship's hold: accepts the units of the
// activity's commodity (names compared without regard to case) that nobody
// owns.
class CargoRewardFilter final : public CargoPredicate {
 public:
  explicit CargoRewardFilter(const CashForCargoActivity& activity) : activity_(activity) {}
  bool Accept(const CargoEntry& entry) const override;

 private:
  const CashForCargoActivity& activity_;
};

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
