// ObstacleAvoidance: the component that gives an AI ship its avoidance
// vector (IObstacleAvoidance). The vector is worked out by AvoidanceSolver
// at most once a frame, on the first request; the update pass clears the
// computed flag whenever the frame time is positive, so the next request
// computes again. Duties name one body to skip, switch look-ahead mode and
// take exclusion tokens for objects (their target, their station); the
// ship itself is excluded once the ship is linked.
//
// The ship's state and the bodies around it come from the ship's
// IAvoidanceSurroundings: the state of the ship's physics and drive, and
// the bodies that a sphere query of the physics world finds, read under
// the world's lock, each marked when it is the ignored body. A ship that
// offers none of its own is given WorldSurroundings, which reads them from
// the ship's location, ship physics and drive and from its location's
// physics world; without a location nothing is avoided (the path is clear
// and Blend hands back the wanted vector).
//
// Parameter block: word 2 the look-ahead time (s), word 3 the radius
// factor (also the reaction time, s).
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/ai_groups/avoidance_solver.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "src/core/app/subscriber_hub.h"

class WorldSurroundings;

class IAvoidanceSurroundings {
 public:
  static constexpr const char* kInterfaceName = "IAvoidanceSurroundings";

  // False when the ship has no physical state to avoid with.
  virtual bool ReadShip(AvoidanceShipState* out) const = 0;
  // The bodies within radius of centre; the one whose address is
  // ignoredBody (if any) comes marked ignored. A body not of the world,
  // ignored or not colliding may come without its object (hasObject false).
  virtual void QueryBodies(oVector4 centre, float radius, const void* ignoredBody,
                           std::vector<AvoidanceBody>* out) const = 0;

 protected:
  ~IAvoidanceSurroundings() = default;
};

class ObstacleAvoidance final : public ComponentBase, public IObstacleAvoidance {
 public:
  static constexpr const char* kClassName = "ObstacleAvoidance";
  static constexpr uint32_t kClassKey = 0x66821DC1u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kDataBytes = 16;

  ObstacleAvoidance(GameObject* owner, const void* data);
  ~ObstacleAvoidance() override;

  // While the token lives its object is left out.
  std::shared_ptr<AvoidanceExclusions::Token> CreateExclusionToken(const GameObjectHandle& object);
  std::shared_ptr<void> ExcludeObject(const GameObjectHandle& object) override { return CreateExclusionToken(object); }
  // The avoidance vector (world axes), computing it first if needed.
  oVector4 GetAvoidance() const;
  oVector4 Blend(oVector4 wanted, bool* boost) override;
  oVector4 GetScaledAvoidance() const override;
  bool IsPathClear() const;
  bool IsShipCloseAhead() const override;
  bool IsComputed() const override { return computed_; }
  void SetIgnoredBody(const void* body) override { ignoredBody_ = body; }
  void SetLookAheadMode(bool on) override { lookAheadMode_ = on; }
  bool LookAheadMode() const { return lookAheadMode_; }

  // Clears the computed flag for a positive frame time; never ends. Its
  // list runs ahead of the duties' and commands' lists.
  bool Update(float dt);
  static constexpr int32_t kClearList = -2;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<ObstacleAvoidance, &ObstacleAvoidance::slot_, float, &ObstacleAvoidance::Update> kPass;

 private:
  void ComputeIfNeeded() const;

  AvoidanceSolver solver_;
  std::shared_ptr<AvoidanceExclusions> exclusions_;
  std::shared_ptr<AvoidanceExclusions::Token> selfToken_;
  IAvoidanceSurroundings* surroundings_ = nullptr;
  std::unique_ptr<WorldSurroundings> world_;  // when the ship offers none
  // The frame's cache, filled by the first request of any kind.
  mutable AvoidanceShipState ship_;
  mutable AvoidanceResult result_;
  mutable std::vector<AvoidanceBody> bodies_;
  mutable bool computed_ = false;
  const void* ignoredBody_ = nullptr;
  bool lookAheadMode_ = false;
};
