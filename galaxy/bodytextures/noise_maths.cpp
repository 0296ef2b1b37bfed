/*
 * Keeps one bit mask of capped loops per thread, which TakeLoopCaps returns and clears.
 */
#include "galaxy/bodytextures/noise_maths.h"

namespace noise {
namespace {

thread_local uint32_t tLoopCaps = 0;

}  // namespace

void NoteLoopCap(uint32_t bits) { tLoopCaps |= bits; }

uint32_t TakeLoopCaps() {
  const uint32_t bits = tLoopCaps;
  tLoopCaps = 0;
  return bits;
}

}  // namespace noise
