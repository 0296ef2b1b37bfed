// IThreatAssessment: the threat an AI ship poses, as behaviours, the
// attack duty, spawning and police response ask: the ship's own score (its
// base value and a term per armed hardpoint, kept for the frame), the sum
// over its group and its side, the class of the difference against another
// unit (2, 4, 8, 16 or 32, single bits for masks; 1 when the other has no
// assessment) and two ratings of the ship's item data, the second moved by
// the pilot's standing. Implemented by the ship's threat assessment
// component. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IThreatAssessment {
 public:
  static constexpr const char* kInterfaceName = "IThreatAssessment";

  // Individual: this ship and its group's members; otherwise the linked
  // group's assessment, or this one's with the ships on its side.
  virtual float Assess(bool individual) = 0;
  virtual float ThreatScore() = 0;
  virtual int32_t CompareWith(const GameObjectHandle& object) = 0;
  virtual uint32_t BaseRating() const = 0;
  // 0: no side.
  virtual void SetSide(int32_t side) = 0;
  virtual int32_t GetSide() const = 0;
  // (-1, -1) and (-2, -1) read the rating unmoved.
  virtual uint32_t StandingRating(int32_t a, int32_t b, int32_t c, int32_t d) = 0;

 protected:
  ~IThreatAssessment() = default;
};
