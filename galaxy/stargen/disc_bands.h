// Disc bands: the appearance of a belt or ring of the body tree, built when
// the tree is finalised. The disc's class comes from its composition and a
// random value, its opacity from its surface density against the class's
// reference density, and its bands from one base band, bands on up to four
// length scales, and darker bands at the resonances of the bodies that orbit
// the same primary. The bands (20-byte DiscBand records) are appended to the
// node's cells and travel with the emitted belt or ring.
//
// Used by the one job that drives a generation state. Every draw comes from
// one local MINSTD state seeded with a number of the state's twister. A disc
// whose class has no palette entries gets black bands (the draws are made
// all the same); a class outside the class table has no reference density
// and gives opacity 0. False when the node's cell storage cannot grow (the
// node keeps the bands it had).
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

class DiscNode;
struct RingClassInfo;
struct ResonanceFactors;

struct DiscBand {
  // Ends as fractions of the disc's radial extent (0 inner, 1 outer edge).
  WideFloat start;
  WideFloat end;
  uint8_t colour[3];  // one palette entry, in its stored order
  uint8_t opacity;    // 0 clear .. 255
};
static_assert(sizeof(DiscBand) == 20, "band records are 20 bytes");

struct ResonanceGap {
  WideFloat position;  // fraction of the radial extent
  WideFloat strength;
};

// Ascending by strength: insertion for 15 records or fewer, otherwise a
// partition around the median of the first, middle and last strengths.
void SortResonanceGaps(ResonanceGap* first, ResonanceGap* last);

// The ring class choice: writes the nine-word class record (class index
// first, -1 when no class fits) from the ice, rock and metal fractions and
// the random value x.
using RingClassifier = void (*)(const WideFloat& ice, const WideFloat& rock, const WideFloat& metal, const WideFloat& x,
                                uint32_t classBlock[9]);

struct DiscBandSources {
  RingClassifier classify = nullptr;
  // The colour palettes of the four class families (three-byte entries),
  // as the generator data's ring palettes give them.
  const uint8_t* palettes[4] = {};
  uint32_t paletteCounts[4] = {};
  const RingClassInfo* classes = nullptr;  // the ring class table
  uint32_t classCount = 0;
  const ResonanceFactors* resonances = nullptr;  // the ring resonances, sorted
  uint32_t resonanceCount = 0;
};

// Builds the node's class block and appends its bands; `twisterNumber` is the
// generation state's next twister number (the seed of the local draws).
bool BuildDiscBands(uint32_t twisterNumber, DiscNode& node, const DiscBandSources& sources);
