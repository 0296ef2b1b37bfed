/*
 * Builds the list of pad indices to offer a ship, random within a size class but with smaller
 * classes first. The input must already be sorted by size, as classes are only detected by growth.
 * Owned pads go on the end, unshuffled.
 */
#include "game/stations/docking/pad_candidates.h"

#include <algorithm>
#include <utility>

#include "src/core/serialisation/random.h"

namespace {

void Shuffle(std::vector<uint8_t>& list, size_t first, RandomUpToFunction randomUpTo) {
  if (list.size() < first + 2) return;
  for (size_t p = first; p + 1 < list.size(); ++p) {
    const uint32_t after = static_cast<uint32_t>(list.size() - p - 1);
    const uint32_t r = randomUpTo(after);
    // Keeps the swap inside the list if the random source answers more than it was asked for.
    if (r <= after) std::swap(list[p], list[p + r]);
  }
}

}  // namespace

std::vector<uint8_t> FindCandidatePads(const std::vector<PadCandidate>& padsBySize, RandomUpToFunction randomUpTo) {
  if (randomUpTo == nullptr) randomUpTo = &RandomUpTo;
  std::vector<uint8_t> list;
  size_t classStart = 0;
  float classWidth = 0.0f;
  float classLength = 0.0f;
  for (const PadCandidate& pad : padsBySize) {
    if (!pad.routeUsable || !pad.registered || !pad.available || !pad.fits) continue;
    // Rejected pads never get this far, so class bounds come from accepted pads alone.
    if (pad.width > classWidth || pad.length > classLength) {
      Shuffle(list, classStart, randomUpTo);
      classStart = list.size();
      classWidth = pad.width;
      classLength = pad.length;
    }
    list.push_back(pad.index);
  }
  // The last class has no larger pad after it to trigger its shuffle.
  Shuffle(list, classStart, randomUpTo);
  return list;
}

void AddOwnedPads(const std::vector<PadCandidate>& padsBySize, std::vector<uint8_t>* candidates) {
  for (const PadCandidate& pad : padsBySize) {
    if (!pad.registered || !pad.ownedByShip) continue;
    if (std::find(candidates->begin(), candidates->end(), pad.index) == candidates->end()) {
      candidates->push_back(pad.index);
    }
  }
}
