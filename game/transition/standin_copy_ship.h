// Stand-ins for the copy ship of a transition and its intra effect, until
// the ship's own transition components exist: StandInCopyShip keeps what
// the transition hands the copy (its transform and previous transform, the
// real ship's type and the real ship) and answers its transform as its
// place; StandInIntraEffect keeps its owner and the cockpit node its one
// part is attached to. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/hyperspace_transition.h"
#include "src/core/maths/matrix.h"

class StandInCopyShip final : public ComponentBase,
                              public IHyperspaceShipLink,
                              public IHyperspaceShipItem,
                              public IHyperspaceShipSource,
                              public ILocation {
 public:
  static constexpr const char* kClassName = "StandInCopyShip";

  StandInCopyShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IHyperspaceShipLink.
  void SetOwner(const GameObjectHandle& owner) override { owner_ = owner; }
  void SetTransform(const oMatrix44& transform) override;
  void SetPreviousTransform(const oMatrix44& transform) override { previous_ = transform; }
  // IHyperspaceShipItem and IHyperspaceShipSource.
  void SetShipItem(const ItemHandle& item) override { item_ = item; }
  void SetSourceShip(const GameObjectHandle& ship) override { source_ = ship; }
  // ILocation: where the transition last placed the copy.
  bool IsValid() const override { return placed_; }
  void GetTransform(oMatrix44* out) const override { *out = transform_; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  const oMatrix44& PreviousTransform() const { return previous_; }
  const ItemHandle& ShipItem() const { return item_; }
  const GameObjectHandle& SourceShip() const { return source_; }
  uint32_t TransformsSet() const { return transformsSet_; }

 private:
  GameObjectHandle owner_;
  GameObjectHandle source_;
  ItemHandle item_;
  oMatrix44 transform_ = oMatrix44::Identity();
  oMatrix44 previous_ = oMatrix44::Identity();
  uint32_t transformsSet_ = 0;
  bool placed_ = false;
};

class StandInIntraEffect final : public ComponentBase, public IHyperspaceShipLink, public IHyperspaceIntraEffect {
 public:
  static constexpr const char* kClassName = "StandInIntraEffect";

  StandInIntraEffect(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IHyperspaceShipLink: only the owner means anything to the effect.
  void SetOwner(const GameObjectHandle& owner) override { owner_ = owner; }
  void SetTransform(const oMatrix44&) override {}
  void SetPreviousTransform(const oMatrix44&) override {}
  // IHyperspaceIntraEffect: one part.
  bool HasSecondPart() const override { return false; }
  void AttachPart(uint32_t part, const KinematicOutput& node) override;

  const GameObjectHandle& Owner() const { return owner_; }
  bool Attached() const { return attached_; }
  const KinematicOutput& Node() const { return node_; }

 private:
  GameObjectHandle owner_;
  KinematicOutput node_;
  bool attached_ = false;
};
