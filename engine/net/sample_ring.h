// SampleRing64: two running values sampled into rings of 64 slots once per
// statistics interval, with smoothed peaks, averages and maxima of the
// slots. Used for a machine's traffic, loss and activity figures.
//
// Game thread only. Plain arithmetic; no input is refused.
#pragma once

#include <cstdint>

namespace oNet2 {

struct SampleRing64 {
  static constexpr uint32_t kSlots = 64;

  uint32_t current[2] = {0, 0};
  uint32_t peak[2] = {0, 0};
  uint32_t samples[2][kSlots] = {};
  uint32_t average[2] = {0, 0};
  uint32_t maximum[2] = {0, 0};
  uint32_t slot = 0;          // the next slot written
  bool keepsCurrent = false;  // activity rings sample running values

  void Add(uint32_t first, uint32_t second) {
    current[0] += first;
    current[1] += second;
  }
  // Stores the current values in the next slot (clearing them unless the
  // ring keeps them) and recomputes peaks, averages and maxima.
  void Advance();
  // Integer average of the last n samples of value k (n clipped to 1..64).
  uint32_t AverageLast(uint32_t n, uint32_t k = 0) const;
};

}  // namespace oNet2
