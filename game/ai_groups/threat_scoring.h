// The arithmetic of threat scoring, apart from the component that reads
// the ship's modules and item data:
//
//   ThreatScoreOf  the ship's base value plus a term per armed module:
//       (size / 2 + class / 2) x mount x type - penalty, held in
//       [0, 100000]; mount 1.5 on a movable mount, else 1; type the
//       weapon's threat factor when above 0, else 1 for module kinds 1, 2,
//       4, 16 and 32, else 0 (and a module of type 0 is skipped without
//       counting); the penalty grows with the count k of armed modules
//       before it: 0 up to the second, 1 to the fourth, 2 to the sixth, 3
//       to the eighth, 4 after. With lines, the developer view's texts.
//   ThreatCompareClass  a difference of assessments into 2, 4, 8, 16 or 32
//       by the four limits of the component's block (strictly above each).
//   ThreatStandingRating  a rating moved by a standing: above 80 down 6,
//       above 25 down 3 (never below 1), at or below -80 up 6, below -25
//       up 3.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

// One module of the ship's rack as the score sees it.
struct ThreatModuleFacts {
  bool fitted = false;        // a module is fitted and has item data
  uint32_t size = 0;          // of its item data
  uint32_t moduleClass = 0;   // of its item data
  float threatFactor = 0.0f;  // of its weapon data; 0 when none
  uint32_t kindCode = 0;
  bool movableMount = false;
  const char* name = "";
};

// The component's block: two leading words, then four f32 limits.
struct ThreatAssessmentData {
  uint32_t unread[2];
  float compareLimit2;
  float compareLimit4;
  float compareLimit8;
  float compareLimit16;
};
static_assert(sizeof(ThreatAssessmentData) == 24, "the threat assessment block is 24 bytes");

float ThreatScoreOf(uint32_t baseValue, const ThreatModuleFacts* modules, uint32_t count,
                    oArray<oStringA>* lines = nullptr);
int32_t ThreatCompareClass(float difference, const ThreatAssessmentData& limits);
uint32_t ThreatStandingRating(uint32_t rating, float standing);
