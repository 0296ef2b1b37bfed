// Stand-ins for what the copy ship of a transition and its intra effect
// still lack: StandInCopyShip keeps the real ship the transition hands the
// copy (the hyperspace ship's own components keep the rest);
// StandInIntraEffect keeps its owner and the cockpit node its one part is
// attached to. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/hyperspace_transition.h"

class StandInCopyShip final : public ComponentBase, public IHyperspaceShipSource {
 public:
  static constexpr const char* kClassName = "StandInCopyShip";

  StandInCopyShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IHyperspaceShipSource.
  void SetSourceShip(const GameObjectHandle& ship) override { source_ = ship; }

  const GameObjectHandle& SourceShip() const { return source_; }

 private:
  GameObjectHandle source_;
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
