// The colour-curve sets of the body-class generators: fixed data compiled
// into the program at build time from the stand-in
// data/standin/bodytextures/ColourCurves.xml, 18 sets, each a list of
// curves of keys (ascending positions from -1 to at most 1, colours as
// multiples of 1/255), named by the classes that use them.
//
// Read-only once built (the float colours are made on first use); any
// thread after that first use. An unknown class gives null.
#pragma once

#include <cstdint>

struct ColourCurveSet {
  const char* name = nullptr;
  const float* positions = nullptr;  // keys positions
  const float* colours = nullptr;    // four floats per key
  const int32_t* starts = nullptr;   // curves + 1 indices into the two arrays
  uint32_t curves = 0;
  uint32_t keys = 0;
};

// The set the class `className` uses; null for a class without one
// (BlackHole, Jovian_Master) or an unknown name.
const ColourCurveSet* FindColourCurveSet(const char* className);
// Every set, in data order; `count` receives their number.
const ColourCurveSet* ColourCurveSets(uint32_t* count);

namespace colour_curve_data {
// The compiled tables (generated source).
struct SetRecord {
  const char* name;
  const char* classes;  // class names separated by single spaces
  uint32_t firstKey;
  uint32_t firstStart;
  uint32_t curves;
  uint32_t keys;
};
extern const float kPositions[];
extern const uint8_t kColourBytes[];
extern const int32_t kStarts[];
extern const SetRecord kSets[];
extern const uint32_t kSetCount;
extern const uint32_t kKeyCount;
}  // namespace colour_curve_data
