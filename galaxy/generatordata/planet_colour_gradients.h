// PlanetColourGradients: the built-in colour gradients over temperature of
// the planet colour component: eight bands in three class groups (base,
// group 11, group 12), each band a list of stops in ascending temperature,
// the temperature range of every band per class code 8 to 18, the band values
// and two range lists, and the gradient lookup.
//
// Built once by the constructor; afterwards read-only (from any thread)
// except through AddStop, which only the owner's start-up may call. A lookup
// for a class or band without stops gives 0; an empty range reads as the
// first stop.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "src/core/containers/array.h"

struct GradientStop {
  float temperature;
  uint32_t colour;  // 0xAARRGGBB
};

// Three floats 0..1 to 0xFFRRGGBB, and four to 0xAARRGGBB (each x 255,
// truncated).
uint32_t PackColourARGB(float r, float g, float b);
uint32_t PackARGB(float r, float g, float b, float a);

class PlanetColourGradients {
 public:
  using Gradient = oArray<GradientStop>;
  using Range = std::pair<float, float>;

  PlanetColourGradients();

  // Appends a stop to band `band` of the group's table (11 and 12 have their
  // own tables, any other group the base table), creating the band.
  void AddStop(int32_t group, int32_t band, float temperature, uint32_t colour);
  // Sets the range of every band of class codes 8 to 18 to the first and
  // last stop of its gradient (run by the constructor after the built-in
  // stops) and marks the tables built.
  void RebuildRanges();
  // The packed colour of class code 8 to 18 in a band at temperature t.
  uint32_t Lookup(int32_t classCode, int32_t band, float t) const;

  // The cloud colour of class code 8 to 18 at temperature t: the mean of
  // the colours sampled at t (Lookup) of the class's gradients whose key
  // range holds t (first key <= t < last key), or, when none does, of each
  // gradient that starts above t right after one that ends at or below it.
  // Each selected gradient adds its band value to *value, and *value is then
  // divided by their number. Alpha is 255. With nothing selected the answer
  // is 0 (transparent black) and *value is left as it was.
  uint32_t CloudColour(int32_t classCode, double t, float* value) const;

  const Gradient* GradientOf(int32_t classCode, int32_t band) const;
  // {lowest, highest temperature} of the band for the class, or null.
  const Range* BandRange(int32_t classCode, int32_t band) const;
  float BandValue(int32_t band) const;
  const std::vector<Range>& FirstRanges() const { return firstRanges_; }
  const std::vector<Range>& SecondRanges() const { return secondRanges_; }
  bool IsBuilt() const { return built_; }

 private:
  const std::map<int32_t, Gradient>& TableOf(int32_t group) const;
  std::map<int32_t, Gradient>& TableOf(int32_t group);

  std::map<int32_t, Gradient> base_;
  std::map<int32_t, Gradient> group11_;
  std::map<int32_t, Gradient> group12_;
  std::map<int32_t, float> bandValues_;
  std::vector<Range> firstRanges_;
  std::vector<Range> secondRanges_;
  std::map<int32_t, std::map<int32_t, Range>> bandRanges_;
  bool built_ = false;
};
