// Whether a body of the current system hides a location marker: the
// location is hidden when the sight line from the ship towards it passes
// through a star or planet (body kinds 1 and 2) that lies ahead of the
// ship. The location's own body never hides it; locations of kind 1 are
// never hidden, nor is anything while the system is not ready or holds
// fewer than two bodies. Positions are the system's frame, in metres.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

struct OcclusionBody {
  uint64_t bodyAddress = 0;
  int32_t kind = 0;
  double position[3] = {0.0, 0.0, 0.0};
  double radius = 0.0;
};

struct OcclusionQuery {
  bool systemReady = false;
  int32_t locationKind = 0;
  uint64_t locationBody = 0;
  double ship[3] = {0.0, 0.0, 0.0};
  // The unit direction from the ship to the location.
  double direction[3] = {0.0, 0.0, 1.0};
};

bool IsLocationOccluded(const OcclusionQuery& query, const std::vector<OcclusionBody>& bodies);
