// The avoidance vector of an AI ship, apart from the component that asks
// the physics system for the bodies near it (AvoidanceSolver), and the
// counted set of objects the computation skips (AvoidanceExclusions).
//
// The ship's velocity is turned by one second of its angular velocity
// (below 0.001 rad/s it counts as none) into the predicted velocity. Each
// body that is current, not the ignored one, takes part in collisions, is
// at least half the avoidance radius in extent and whose object is not
// excluded contributes: a ship (ship physics, not a station part, class
// other than 32, smaller than 3 radii) by dodging across or, straight
// ahead within the radius, up or down; anything else by the braking
// margin, the time ratio and the two near zones (2 radii, and a margin
// below 3 radii) pushing along its contact normal. The ships'
// contributions are averaged; the path is clear when no contact asked for
// evasion. Blend mixes the avoidance, scaled by half of max(0.25, top
// speed) and turned into the ship's frame, with the wanted vector.
//
// The avoidance radius is the ship's bounding radius times the block's
// radius factor outside look-ahead mode; the same factor is the reaction
// time in the braking margin. Sideways dodges go away from the side the
// other ship's relative motion carries it to; straight-ahead dodges go
// against its relative motion along the ship's up row.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix.h"

struct AvoidanceShipState {
  oVector4 position = oVector4::Zero();
  oVector4 velocity = oVector4::Zero();
  oVector4 angularVelocity = oVector4::Zero();
  oMatrix33 orientation = oMatrix33::Identity();  // rows: right, up, forward
  float driveValue = 0.0f;                        // the drive's fifth characteristic (m/s)
  float boostSpeed = 0.0f;
  float boostDuration = 0.0f;
  float forwardAcceleration = 0.0f;
  float reverseAcceleration = 0.0f;
  float lateralAcceleration = 0.0f;
  float thrusterFactor = 1.0f;
  float boundingRadius = 0.0f;
  float topSpeed = 0.0f;
};

struct AvoidanceBody {
  bool current = true;
  bool ignored = false;  // the body set to be skipped
  bool collides = true;
  bool hasObject = true;
  GameObjectHandle object;
  float extent = 0.0f;
  bool isShip = false;  // ship physics, no station part, class other than 32
  bool stationPart = false;
  float shipRadius = 0.0f;
  oVector4 centre = oVector4::Zero();
  oVector4 contactPoint = oVector4::Zero();
  oVector4 normal = oVector4::Zero();  // from the body toward the ship
  bool inside = false;
  oVector4 linearVelocity = oVector4::Zero();
  oVector4 angularVelocity = oVector4::Zero();
};

// While a token lives its object is skipped; the object leaves the set
// when its last token goes.
class AvoidanceExclusions : public std::enable_shared_from_this<AvoidanceExclusions> {
 public:
  class Token {
   public:
    Token(std::shared_ptr<AvoidanceExclusions> set, const GameObjectHandle& object);
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    const GameObjectHandle& Object() const { return object_; }

   private:
    std::shared_ptr<AvoidanceExclusions> set_;
    GameObjectHandle object_;
  };

  static std::shared_ptr<AvoidanceExclusions> Make() {
    return std::shared_ptr<AvoidanceExclusions>(new AvoidanceExclusions());
  }
  std::shared_ptr<Token> Exclude(const GameObjectHandle& object);
  bool Contains(const GameObjectHandle& object) const { return counts_.Find(object) != nullptr; }

 private:
  AvoidanceExclusions() = default;
  void Release(const GameObjectHandle& object);
  oHashMap<GameObjectHandle, uint32_t, ContactHandleTraits> counts_;
};

struct AvoidanceResult {
  oVector4 avoidance = oVector4::Zero();
  bool pathClear = true;
  bool nearShip = false;
  float lookAheadLength = 0.0f;
  float radius = 0.0f;
  oVector4 predictedVelocity = oVector4::Zero();
  oVector4 heading = oVector4(0.0f, 0.0f, 1.0f);  // the current direction
};

class AvoidanceSolver {
 public:
  // lookAheadTime: block word 2; radiusFactor: block word 3.
  AvoidanceSolver(float lookAheadTime, float radiusFactor)
      : lookAheadTime_(lookAheadTime), radiusFactor_(radiusFactor) {}

  // The query sphere's radius for a ship (look-ahead length plus radius).
  float QueryRadius(const AvoidanceShipState& ship, bool lookAheadMode) const;
  AvoidanceResult Compute(const AvoidanceShipState& ship, const std::vector<AvoidanceBody>& bodies,
                          const AvoidanceExclusions* exclusions, bool lookAheadMode) const;
  // The avoidance over half of max(0.25, top speed).
  static oVector4 Scaled(const AvoidanceResult& result, const AvoidanceShipState& ship);
  // wanted unchanged (and *flag untouched) while the path is clear and
  // there is nothing to avoid; else *flag cleared and, with something to
  // avoid, the scaled avoidance in ship axes plus the wanted vector
  // weakened by a quarter of its length (at most all of it).
  static oVector4 Blend(const AvoidanceResult& result, const AvoidanceShipState& ship, oVector4 wanted, bool* flag);

 private:
  void Lengths(const AvoidanceShipState& ship, bool lookAheadMode, float* length, float* radius) const;
  float lookAheadTime_;
  float radiusFactor_;
};
