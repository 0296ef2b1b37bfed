// The world a ShipPopulationSpawner sees through the component that keeps
// its population (OwnerPopulationWorld), and the in-process grant of ship
// allocations (LocalShipAllocations).
//
// OwnerPopulationWorld, through the owner's lookups (a component's, or an
// activity's owner's for the activities that keep a population):
//   the player       IPlayerService: the local character and its current
//                    ship; the character's IPlayerCharacter point of focus,
//                    live with its Location component (IHostedLocation). The player's ship, going live
//                    or later, is told of a starting population (its
//                    IAmbientSpawner) when the owner has local authority.
//   tagged ships     none: no ship tells a tag yet, so a limit tag counts 0.
//   allocations      IShipAllocations (owner's id, offline when the game
//                    flow is not online).
//   ships            IPrototypeSpawner (local only when offline) under the
//                    owner's parent, added to the player character's
//                    sessions.
//   customisations   the record's handler (its first word, the "objcust"
//                    key) applied with the owner as context; pilot records
//                    and group member records are told apart, other kinds
//                    are not known by key yet.
//   role dressing    IShipCustomisation::Customise with the role and the
//                    nine flags in order; the name is the ship's control
//                    block's.
//   placement        the owner's transform and frame: the ship at the
//                    owner's position plus the offset, then moved clear of
//                    the bodies IBroadphaseBoxQuery finds in the clearance
//                    box (at most 64 moves, then it stays there, logged).
//   arrival          the ship's frame shift drive plays its arrival.
//   going live       the ship's IShipCreationRecord takes the allocation.
//   models           ILocationInformation: data once described; the
//                    owner's ISupercruise for a supercruise location.
// Not done (no interface for them yet): the group seed, the default name,
// the creator mark.
//
// LocalShipAllocations grants an allocation at once while the ships fit
// the room (ids from 1 up), else refuses it.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity_owner.h"
#include "game/ai_traffic/population_spawner.h"
#include "game/interfaces/ship_allocations.h"

class OwnerPopulationWorld final : public PopulationSpawnerWorld {
 public:
  // A component's: its lookups, its object the owner, itself the
  // customisations' context.
  explicit OwnerPopulationWorld(ComponentBase* owner);
  // An activity's: its owner's lookups, the owner's object the keeper and
  // that object's first component the customisations' context.
  explicit OwnerPopulationWorld(IActivityOwner* owner);
  OwnerPopulationWorld(const OwnerPopulationWorld&) = delete;
  OwnerPopulationWorld& operator=(const OwnerPopulationWorld&) = delete;

  void NotifyAmbientSpawner() override;
  bool PlayerHasFocus() const override;
  uint32_t CountTagged(const char* tag) const override;
  ServerAllocationRef RequestAllocation(const oStringA& group, uint32_t ships, uint32_t room) override;
  GameObjectHandle MakeShip(const char* model) override;
  PopulationCustomisation ApplyCustomisation(const GameObjectHandle& ship, const uint32_t* record) override;
  oStringA DressForRole(const GameObjectHandle& ship, const oStringA& role,
                        const bool (&missing)[kPopulationCustomisationKinds]) override;
  void GiveGroupSeed(const GameObjectHandle&, uint32_t) override {}
  void ApplyDefaultName(const GameObjectHandle&) override {}
  void MarkCreator(const GameObjectHandle&) override {}
  void Place(const GameObjectHandle& ship, const double (&offset)[3], float halfExtent) override;
  void StartArrival(const GameObjectHandle& ship) override;
  void GoLive(const GameObjectHandle& ship, const ServerAllocationRef& allocation) override;
  ShipModelEligibility ModelEligibility() const override;

 private:
  bool Offline() const;
  GameObjectHandle Host() const;
  template <class I>
  I* Lookup() const {
    return lookups_ != nullptr ? lookups_->LookupInterface<I>() : nullptr;
  }

  ComponentActivityOwner componentOwner_;
  IActivityOwner* lookups_;
  ComponentBase* context_ = nullptr;
};

class LocalShipAllocations final : public IShipAllocations {
 public:
  ServerAllocationRef RequestAllocation(uint64_t owner, const oStringA& group, uint32_t ships, uint32_t room,
                                        bool offline) override;
  uint32_t Granted() const { return granted_; }

 private:
  uint32_t granted_ = 0;
};
