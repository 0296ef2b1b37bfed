/*
 * Answers colour queries by forwarding to the bound swatch collection and by reading the built-in
 * gradients. The seeded variants hash the 64-bit seed into a fresh local state and then go through
 * the plain ones, which also handle the unbound case. BandColourAt joins the two sources: the
 * gradients decide which bands hold a temperature and supply their values, while the swatches
 * supply the colour. DumpGradients needs no bound collection and samples the gradients alone.
 */
#include "galaxy/generatordata/planet_colours.h"

#include <cmath>
#include <cstdio>

#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/model/fixed_point.h"

Colour4 PlanetColours::Colour(float x, int32_t kind, uint32_t* state) const {
  // The caller's state is not advanced on this path.
  if (colours_ == nullptr) return {0.0f, 1.0f, 0.0f, 1.0f};
  return colours_->PickColour(x, kind, state);
}

Colour4 PlanetColours::ColourSeeded(float x, int32_t kind, uint64_t seed) const {
  uint32_t state = WangHashSeed(seed);
  return Colour(x, kind, &state);
}

void PlanetColours::Colours(const std::vector<float>& values, int32_t kind, uint32_t* state,
                            std::vector<Colour4>* out) const {
  if (colours_ == nullptr) {
    out->assign(values.size(), Colour4{0.0f, 1.0f, 0.0f, 1.0f});
    return;
  }
  colours_->PickColours(values, kind, state, out);
}

void PlanetColours::ColoursSeeded(const std::vector<float>& values, int32_t kind, uint64_t seed,
                                  std::vector<Colour4>* out) const {
  uint32_t state = WangHashSeed(seed);
  Colours(values, kind, &state, out);
}

void PlanetColours::LightsLevel(uint64_t population, float radius, float out[4]) {
  const double value = static_cast<double>(static_cast<int64_t>(population));
  const double r = static_cast<double>(radius);
  double f = std::sqrt(value * 1.6666667e-10) / (r * r);
  // The negated test also turns a NaN into 0, as from population 0 over radius 0. A population of
  // 1.5e9 at radius 1 gives sqrt(0.25) = 0.5, so out[0] becomes 0.
  if (!(f > 0.0)) f = 0.0;
  if (f > 1.0) f = 1.0;
  out[0] = static_cast<float>(2.0 * f - 1.0);
  out[1] = out[2] = out[3] = 2.0f;
}

void PlanetColours::BandColourAt(int32_t classCode, int32_t group, uint64_t seed, float t, uint32_t* colour,
                                 float* bandValue) const {
  int32_t bands[8];
  int32_t count = 0;
  for (int32_t band = 0; band < 8; ++band) {
    const PlanetColourGradients::Range* range = gradients_.BandRange(classCode, band);
    // The range is half-open, so where one band ends exactly as another begins, only the upper one
    // counts.
    if (range != nullptr && range->first <= t && t < range->second) bands[count++] = band;
  }
  if (count == 0) {
    int32_t next = -1;
    for (int32_t band = 0; band < 8; ++band) {
      const PlanetColourGradients::Range* range = gradients_.BandRange(classCode, band);
      if (range == nullptr) continue;
      if (range->first > t && (next < 0 || range->first < gradients_.BandRange(classCode, next)->first)) next = band;
    }
    // For t = 950 between a band ending at 900 and one starting at 1000, the latter is taken. Band
    // 7 also serves a class without ranges, so count is at least 1 and the division by n below is
    // defined.
    bands[count++] = next >= 0 ? next : 7;
  }
  float r = 0, g = 0, b = 0, value = 0;
  for (int32_t k = 0; k < count; ++k) {
    const Colour4 c = ColourSeeded(t, group, seed);
    r += c.r;
    g += c.g;
    b += c.b;
    value += gradients_.BandValue(bands[k]);
  }
  const float n = static_cast<float>(count);
  *colour = PackColourARGB(r / n, g / n, b / n);
  *bandValue = value / n;
}

bool PlanetColours::DumpGradients(const char* folder) const {
  if (PlanetClassTable == nullptr) return false;
  for (int32_t classCode : {11, 12, 16}) {
    for (int32_t band = 0; band < 8; ++band) {
      const PlanetColourGradients::Gradient* gradient = gradients_.GradientOf(classCode, band);
      if (gradient == nullptr || gradient->IsEmpty()) continue;
      const float first = gradient->Front().temperature;
      const float last = gradient->Back().temperature;
      const oStringA base = oStringA::FromFormat("%s/%s_%s", folder, PlanetClassTable[classCode].classificationKey,
                                                 GetCloudTypeName(band).Text());
      std::FILE* range = std::fopen((base + oStringA("_range.txtCol")).Text(), "w+");
      // Files written before a failure stay in the folder.
      if (range == nullptr) return false;
      std::fprintf(range, "%.1f\t%.1f", first, last);
      std::fclose(range);
      std::FILE* colours = std::fopen((base + oStringA("_colours.ColourGradiant")).Text(), "w+");
      if (colours == nullptr) return false;
      for (int j = 0; j < 400; ++j) {
        // The 400 samples start at the first stop and end one step short of the last: a gradient
        // from 100 to 500 is read at 100, 101 and so on up to 499.
        const float t = first + (last - first) * static_cast<float>(j) * 0.0025f;
        const uint32_t c = gradients_.Lookup(classCode, band, t);
        std::fprintf(colours, "%.4f, %.4f, %.4f, ", ((c >> 16) & 0xFFu) / 255.0, ((c >> 8) & 0xFFu) / 255.0,
                     (c & 0xFFu) / 255.0);
      }
      std::fclose(colours);
    }
  }
  return true;
}
