// WorldSurroundings: an AI ship's surroundings as play has them, for the
// ship's ObstacleAvoidance when the ship offers no IAvoidanceSurroundings
// of its own. Everything is found through the avoidance component's lookup
// (the ship's own services, then its parents'):
//
//   the ship: its location (position, orientation rows, velocity and
//       angular velocity), its ship physics (bounding radius) and its drive
//       (the current characteristics' top speed and forward, reverse and
//       lateral accelerations; its speed as the fifth characteristic; the
//       boost speed and duration; the thruster factor). Without a location
//       there is no ship to avoid with;
//   the bodies: the physics world of the location's physics system, asked
//       for the bodies whose bounds meet the box around the query sphere
//       (at most kMaxBodies), then read under the world's lock. Each body
//       is described by its world bounds: its extent is half its largest
//       edge, its contact point the point of the box nearest the ship, its
//       normal from there toward the ship (from the box's centre when the
//       ship is inside). A body is current while it is still in that world,
//       takes part in collisions while its filter meets something and it
//       makes pairs, and belongs to the game object its owner names. Its
//       object is a ship when it has ship physics, is no station part and
//       its ship item's AI class is not 32.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ai_groups/obstacle_avoidance.h"

class ComponentBase;

class WorldSurroundings final : public IAvoidanceSurroundings {
 public:
  static constexpr uint32_t kMaxBodies = 256;
  // An object of this AI class is avoided as an obstacle, never as a ship.
  static constexpr uint32_t kObstacleShipClass = 32;

  explicit WorldSurroundings(const ComponentBase* lookup) : lookup_(lookup) {}

  bool ReadShip(AvoidanceShipState* out) const override;
  void QueryBodies(oVector4 centre, float radius, const void* ignoredBody,
                   std::vector<AvoidanceBody>* out) const override;

 private:
  const ComponentBase* lookup_;
};
