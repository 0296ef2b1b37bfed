#include "engine/net/sample_ring.h"

namespace oNet2 {

void SampleRing64::Advance() {
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t value = current[k];
    samples[k][slot] = value;
    peak[k] = value > peak[k] ? value : static_cast<uint32_t>((static_cast<uint64_t>(value) + 5ull * peak[k]) / 6);
    uint64_t sum = 0;
    uint32_t most = 0;
    for (uint32_t i = 0; i < kSlots; ++i) {
      sum += samples[k][i];
      if (samples[k][i] > most) most = samples[k][i];
    }
    average[k] = static_cast<uint32_t>(sum / kSlots);
    maximum[k] = most;
    if (!keepsCurrent) current[k] = 0;
  }
  slot = (slot + 1) % kSlots;
}

uint32_t SampleRing64::AverageLast(uint32_t n, uint32_t k) const {
  if (n == 0) n = 1;
  if (n > kSlots) n = kSlots;
  uint64_t sum = 0;
  for (uint32_t i = 1; i <= n; ++i) sum += samples[k][(slot + kSlots - i) % kSlots];
  return static_cast<uint32_t>(sum / n);
}

}  // namespace oNet2
