// The pads a controller offers a ship: smallest size class first, shuffled
// within a class, unusable pads left out, owned pads added.
#include "game/stations/docking/pad_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A random source that always answers its largest value: every position
// swaps with the class's last element.
uint32_t Largest(uint32_t n) { return n; }
// One that always answers 0: no swap.
uint32_t Zero(uint32_t) { return 0; }

PadCandidate Pad(uint8_t index, float width, float length, bool fits = true) {
  PadCandidate pad;
  pad.index = index;
  pad.width = width;
  pad.length = length;
  pad.fits = fits;
  return pad;
}

TEST(PadCandidates, SmallerClassesComeFirstAndEachClassIsShuffledAlone) {
  // Two small pads the ship does not fit, then two medium, then two large.
  const std::vector<PadCandidate> pads = {Pad(0, 30, 15, false), Pad(1, 30, 15, false), Pad(2, 40, 20),
                                          Pad(5, 40, 20),        Pad(3, 60, 30),        Pad(4, 60, 30)};
  EXPECT_EQ(FindCandidatePads(pads, &Zero), (std::vector<uint8_t>{2, 5, 3, 4}));
  EXPECT_EQ(FindCandidatePads(pads, &Largest), (std::vector<uint8_t>{5, 2, 4, 3}));
  // With the real generator the classes never mix.
  for (int i = 0; i < 20; ++i) {
    const std::vector<uint8_t> list = FindCandidatePads(pads);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE((list[0] == 2 && list[1] == 5) || (list[0] == 5 && list[1] == 2));
    EXPECT_TRUE((list[2] == 3 && list[3] == 4) || (list[2] == 4 && list[3] == 3));
  }
}

TEST(PadCandidates, APadLargerInEitherSideStartsANewClass) {
  // 40 x 20 before 30 x 60: the longer pad is a class of its own.
  const std::vector<PadCandidate> pads = {Pad(0, 40, 20), Pad(1, 30, 60), Pad(2, 30, 60)};
  EXPECT_EQ(FindCandidatePads(pads, &Largest), (std::vector<uint8_t>{0, 2, 1}));
}

TEST(PadCandidates, UnusableUnlistedAndTakenPadsAreLeftOutButOwnedOnesAreAdded) {
  std::vector<PadCandidate> pads = {Pad(0, 40, 20), Pad(1, 40, 20), Pad(2, 40, 20), Pad(3, 40, 20), Pad(4, 40, 20)};
  pads[0].routeUsable = false;
  pads[1].registered = false;
  pads[2].available = false;
  pads[2].ownedByShip = true;  // the ship's own pad, taken by it
  pads[4].ownedByShip = true;  // owned and available: listed once
  std::vector<uint8_t> list = FindCandidatePads(pads, &Zero);
  EXPECT_EQ(list, (std::vector<uint8_t>{3, 4}));
  AddOwnedPads(pads, &list);
  EXPECT_EQ(list, (std::vector<uint8_t>{3, 4, 2}));
  // No pads: no candidates.
  EXPECT_TRUE(FindCandidatePads({}, &Largest).empty());
}

}  // namespace
