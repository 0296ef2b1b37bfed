// ShipPointTrailComponent (key 0x2ABAE15B, block 20): where two fixed points
// of the ship have been during the last few seconds, for trail and wake
// effects to read: one 5 m to the left and one 5 m to the right of the
// ship's origin along its X axis. Each run of GamePhaseHubC (order key 0)
// appends both points' world positions with the current time and forgets
// the positions older than the history length; the newest position is never
// forgotten. No interface, no replicated state.
//
// Settings: the history length in seconds, a 32-bit float at byte 8. A
// block too short for it, or a length that is negative or not a number,
// reads as 0 with one log line (a length that is not a number would keep
// every position for ever).
//
// Game thread.
#pragma once

#include <cstdint>
#include <list>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class ILocation;

// One point's positions, oldest first.
class ShipPointTrail {
 public:
  struct Node {
    oVector4 point;
    double time;
  };
  // Appends the position, then forgets from the front every node for which
  // now - history > its time.
  void Append(const oVector4& point, double now, double history);
  const std::list<Node>& Nodes() const { return nodes_; }

 private:
  std::list<Node> nodes_;
};

class ShipPointTrailComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ShipPointTrailComponent";
  static constexpr uint32_t kClassKey = 0x2ABAE15Bu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kHistoryOffset = 8;

  ShipPointTrailComponent(GameObject* owner, const void* data);
  ~ShipPointTrailComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The update pass; never asks to leave.
  bool Update(float seconds);

  float HistoryLength() const { return history_; }
  // 0 the left point, 1 the right point.
  const ShipPointTrail& Trail(uint32_t side) const { return trails_[side < 2 ? side : 1]; }
  // The two points in the ship's axes.
  static const oVector4& LocalPoint(uint32_t side);

  UpdateSlot slot_;

 private:
  const ILocation* location_ = nullptr;
  float history_ = 0.0f;
  ShipPointTrail trails_[2];
  bool subscribed_ = false;
};
