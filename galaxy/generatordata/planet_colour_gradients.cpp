/*
 * Holds colour stops by temperature in eight bands and answers colour queries for a class code.
 * The constructor fills three tables, one each for groups 11 and 12 and a base table for every
 * other code, and then RebuildRanges caches the temperature span of each band. Lookup needs both
 * the stops and that cached span. CloudColour chooses the bands that cover a temperature and
 * averages their Lookup colours and band values.
 */
#include "galaxy/generatordata/planet_colour_gradients.h"

#include <cmath>

namespace {

// The fraction is cut off, not rounded: 0.75 gives 191.25 and is stored as 191. Inputs must lie in
// 0 to 1, since converting an out-of-range float to a byte is undefined.
uint32_t Channel(float v) { return static_cast<uint32_t>(static_cast<uint8_t>(v * 255.0f)); }

struct StopSource {
  float t;
  float r, g, b;
};

constexpr float N(int n) { return static_cast<float>(n) / 255.0f; }

// Two stops per band: base, group 11, group 12.
const StopSource kBase[8][2] = {
    {{0, N(222), N(221), N(206)}, {114, N(43), N(43), N(57)}},
    {{114, N(43), N(43), N(57)}, {210, N(123), N(105), N(89)}},
    {{210, N(123), N(105), N(89)}, {270, N(41), N(28), N(24)}},
    {{270, N(110), N(82), N(87)}, {370, N(190), N(195), N(232)}},
    {{370, 0.75f, 0.77f, 0.86f}, {700, 0.26f, 0.26f, 0.26f}},
    {{700, N(110), N(82), N(87)}, {900, 0.16f, 0.14f, 0.13f}},
    {{900, 0.16f, 0.14f, 0.13f}, {1400, 0.16f, 0.11f, 0.11f}},
    {{1400, N(82), N(12), N(32)}, {10000, N(161), N(150), N(148)}},
};
// Each band starts at the temperature where the one before ends, so a temperature from 0 up to
// 10000 falls in exactly one band. Colours may still jump there, as at 250 and 700.
const StopSource kGroup11[8][2] = {
    {{0, N(222), N(221), N(222)}, {115, 0.83f, 0.82f, 0.74f}},
    {{115, 0.83f, 0.82f, 0.74f}, {250, N(63), N(44), N(37)}},
    {{250, N(89), N(60), N(47)}, {270, N(143), N(132), N(121)}},
    {{270, N(143), N(132), N(121)}, {370, N(204), 0.9f, 0.9f}},
    {{370, 0.75f, 0.77f, 0.86f}, {700, 0.26f, 0.26f, 0.26f}},
    {{700, N(138), N(138), N(138)}, {900, 0.16f, 0.14f, 0.13f}},
    {{900, 0.16f, 0.14f, 0.13f}, {1400, 0.16f, 0.11f, 0.11f}},
    {{1400, N(82), N(12), N(32)}, {10000, N(161), N(150), N(148)}},
};
// Group 12 differs from the base in band 3 alone, which here starts with the colour that ends band
// 2, so there is no jump at 270.
const StopSource kGroup12Band3[2] = {{270, N(41), N(28), N(24)}, {370, N(190), N(195), N(232)}};

}  // namespace

uint32_t PackColourARGB(float r, float g, float b) {
  return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

uint32_t PackARGB(float r, float g, float b, float a) {
  return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

PlanetColourGradients::PlanetColourGradients() {
  for (std::map<int32_t, Gradient>* table : {&base_, &group12_, &group11_}) {
    // Indexing a map creates the entry, so each table has all eight bands before any stop is
    // added.
    for (int32_t band = 0; band < 8; ++band) (*table)[band];
  }
  const float values[8] = {16.04f, 17.031f, 51.111f, 18.01528f, 16.04f, 100.0f, 80.0f, 122.06f};
  for (int32_t band = 0; band < 8; ++band) bandValues_[band] = values[band];
  firstRanges_ = {{80.0f, 110.0f}};
  secondRanges_ = {{0.0f, 100.0f},    {75.0f, 340.0f},   {330.0f, 700.0f},
                   {680.0f, 1200.0f}, {900.0f, 1500.0f}, {1400.0f, 5000.0f}};
  for (int32_t band = 0; band < 8; ++band) {
    // Group 19 is neither 11 nor 12, so these stops go to the base table.
    for (const StopSource& s : kBase[band]) AddStop(19, band, s.t, PackColourARGB(s.r, s.g, s.b));
    for (const StopSource& s : kGroup11[band]) AddStop(11, band, s.t, PackColourARGB(s.r, s.g, s.b));
    const StopSource* group12 = band == 3 ? kGroup12Band3 : kBase[band];
    for (int k = 0; k < 2; ++k)
      AddStop(12, band, group12[k].t, PackColourARGB(group12[k].r, group12[k].g, group12[k].b));
  }
  // This must follow the stops, because the spans are taken from them.
  RebuildRanges();
}

void PlanetColourGradients::RebuildRanges() {
  // Only codes 8 to 18 get spans, so Lookup returns 0 for any other code even though TableOf gives
  // it the base table. Stops added later do not change a span until this runs again.
  for (int32_t classCode = 8; classCode <= 18; ++classCode) {
    for (int32_t band = 0; band < 8; ++band) {
      const Gradient& gradient = TableOf(classCode)[band];
      // The first and last stops count as the ends of the band, so stops must be added in rising
      // temperature.
      bandRanges_[classCode][band] =
          gradient.IsEmpty() ? Range{0.0f, 0.0f} : Range{gradient.Front().temperature, gradient.Back().temperature};
    }
  }
  built_ = true;
}

const std::map<int32_t, PlanetColourGradients::Gradient>& PlanetColourGradients::TableOf(int32_t group) const {
  return group == 11 ? group11_ : group == 12 ? group12_ : base_;
}

std::map<int32_t, PlanetColourGradients::Gradient>& PlanetColourGradients::TableOf(int32_t group) {
  return group == 11 ? group11_ : group == 12 ? group12_ : base_;
}

void PlanetColourGradients::AddStop(int32_t group, int32_t band, float temperature, uint32_t colour) {
  TableOf(group)[band].Append({temperature, colour});
}

const PlanetColourGradients::Gradient* PlanetColourGradients::GradientOf(int32_t classCode, int32_t band) const {
  const auto& table = TableOf(classCode);
  const auto found = table.find(band);
  return found != table.end() ? &found->second : nullptr;
}

const PlanetColourGradients::Range* PlanetColourGradients::BandRange(int32_t classCode, int32_t band) const {
  const auto bands = bandRanges_.find(classCode);
  if (bands == bandRanges_.end()) return nullptr;
  const auto found = bands->second.find(band);
  return found != bands->second.end() ? &found->second : nullptr;
}

float PlanetColourGradients::BandValue(int32_t band) const {
  const auto found = bandValues_.find(band);
  return found != bandValues_.end() ? found->second : 0.0f;
}

uint32_t PlanetColourGradients::Lookup(int32_t classCode, int32_t band, float t) const {
  const Gradient* gradient = GradientOf(classCode, band);
  const Range* range = BandRange(classCode, band);
  if (gradient == nullptr || gradient->IsEmpty() || range == nullptr) return 0;
  const Gradient& stops = *gradient;
  const uint32_t n = stops.Count();
  float f = (t - range->first) / (range->second - range->first);
  if (!(f > 0.0f)) f = 0.0f;  // also NaN and an empty range
  if (f > 1.0f) f = 1.0f;
  // The position in the span gives a first guess at the stop; f = 1 gives n, which skips the loop
  // and returns the last colour. For base band 0 (0 to 114, two stops), t = 40 gives 0.70 and
  // index 0, the first colour, while t = 80 gives 1.40 and index 1, the last colour.
  uint32_t i = static_cast<uint32_t>(static_cast<float>(n) * f);
  while (i < n - 1) {
    if (i == 0) return stops[0].colour;
    if (stops[i].temperature <= t && t < stops[i + 1].temperature) {
      const float u = (t - stops[i].temperature) / (stops[i + 1].temperature - stops[i].temperature);
      auto channel = [&](int shift) {
        const float a = static_cast<float>((stops[i].colour >> shift) & 0xFFu) / 255.0f;
        const float b = static_cast<float>((stops[i + 1].colour >> shift) & 0xFFu) / 255.0f;
        return a * (1.0f - u) + b * u;
      };
      return PackARGB(channel(16), channel(8), channel(0), 1.0f);
    }
    // Steps towards the pair of stops around t. With rising temperatures it cannot swing back and
    // forth, and the test for index 0 above stops the unsigned index from wrapping.
    if (stops[i].temperature > t) {
      --i;
    } else {
      ++i;
    }
  }
  return stops[n - 1].colour;
}

// The band values are added to what *value already holds, and the sum is then divided, so a caller
// who wants the plain average passes 0. If no band is chosen, *value is left alone and the colour
// is 0, with zero alpha.
uint32_t PlanetColourGradients::CloudColour(int32_t classCode, double temperature, float* value) const {
  const float t = static_cast<float>(temperature);
  bool selected[8] = {};
  int32_t count = 0;
  auto keys = [&](int32_t band, float* first, float* last) {
    const Gradient* gradient = GradientOf(classCode, band);
    if (gradient == nullptr || gradient->IsEmpty()) return false;
    *first = gradient->Front().temperature;
    *last = gradient->Back().temperature;
    return true;
  };
  for (int32_t band = 0; band < 8; ++band) {
    float first, last;
    // The upper end is excluded, so a temperature shared by two bands selects only the warmer one:
    // 114 in the base table picks band 1, not band 0.
    if (keys(band, &first, &last) && first <= t && t < last) {
      selected[band] = true;
      ++count;
    }
  }
  if (count == 0) {
    // A temperature in a gap between two neighbouring bands takes the warmer one. The loop stops
    // at band 6 because it reads band + 1.
    for (int32_t band = 0; band < 7; ++band) {
      float first, last, nextFirst, nextLast;
      if (keys(band, &first, &last) && keys(band + 1, &nextFirst, &nextLast) && last <= t && nextFirst > t) {
        selected[band + 1] = true;
        ++count;
      }
    }
  }
  // Nothing selected: no colour to average.
  if (count == 0) return 0;
  float sums[3] = {};
  for (int32_t band = 0; band < 8; ++band) {
    if (!selected[band]) continue;
    const uint32_t colour = Lookup(classCode, band, t);
    // The shifts 16, 8 and 0 take red, green and blue in turn; alpha is not averaged.
    for (int k = 0; k < 3; ++k) sums[k] += static_cast<float>((colour >> (16 - 8 * k)) & 0xFFu) / 255.0f;
    *value += BandValue(band);
  }
  const float n = static_cast<float>(count);
  *value /= n;
  uint32_t packed = 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    // Each averaged channel fits its own byte, so adding it to the opaque alpha does not carry
    // into another channel.
    packed += static_cast<uint32_t>(sums[k] * (1.0f / n) * 255.0f) << (16 - 8 * k);
  }
  return packed;
}
