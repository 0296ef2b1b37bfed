// The pads a docking controller offers a ship, apart from the controller:
// its pads walked smallest first, skipping pads whose route is unusable,
// pads the registry does not list, pads that are not available and pads
// the ship's footprint does not fit. Pads of one size class (a pad larger
// than the class in width or length starts the next) are shuffled among
// themselves with a forward Fisher-Yates shuffle: each position but the
// last swaps with the one `randomUpTo(elements after it)` further on.
// `AddOwnedPads` then appends the pads the ship already owns, available or
// not, unless listed. Pure apart from the random source; any thread.
#pragma once

#include <cstdint>
#include <vector>

struct PadCandidate {
  uint8_t index = 0xFF;
  float width = 0.0f;
  float length = 0.0f;
  bool routeUsable = true;
  bool registered = true;
  bool available = true;
  bool fits = true;
  bool ownedByShip = false;
};

// randomUpTo(n) answers 0 to n inclusive (the global generator's
// RandomUpTo when null).
using RandomUpToFunction = uint32_t (*)(uint32_t n);

std::vector<uint8_t> FindCandidatePads(const std::vector<PadCandidate>& padsBySize,
                                       RandomUpToFunction randomUpTo = nullptr);
void AddOwnedPads(const std::vector<PadCandidate>& padsBySize, std::vector<uint8_t>* candidates);
