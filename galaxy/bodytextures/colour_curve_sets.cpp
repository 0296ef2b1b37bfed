/*
 * Builds float views over the constant curve tables once, on first use, and finds a set by class
 * name. Positions and starts point straight into the tables; only colours are converted, into one
 * array shared by the sets.
 */
#include "galaxy/bodytextures/colour_curve_sets.h"

#include <cstring>
#include <vector>

namespace {

struct Sets {
  std::vector<float> colours;
  std::vector<ColourCurveSet> sets;
  Sets() {
    using namespace colour_curve_data;
    colours.resize(4u * kKeyCount);
    // Sized before any set points into it; growing it later would leave their colour pointers
    // dangling.
    for (uint32_t i = 0; i < 4u * kKeyCount; ++i) colours[i] = static_cast<float>(kColourBytes[i]) / 255.0f;
    sets.resize(kSetCount);
    for (uint32_t i = 0; i < kSetCount; ++i) {
      const SetRecord& r = kSets[i];
      ColourCurveSet& s = sets[i];
      s.name = r.name;
      s.positions = kPositions + r.firstKey;
      s.colours = colours.data() + 4u * r.firstKey;
      s.starts = kStarts + r.firstStart;
      s.curves = r.curves;
      s.keys = r.keys;
    }
  }
};

const Sets& AllSets() {
  static const Sets sets;
  return sets;
}

// Compares whole words, so "Star" does not match the entry "Star_A".
bool ListsClass(const char* classes, const char* name) {
  const size_t n = std::strlen(name);
  // An empty name would otherwise match the gap between two adjacent spaces.
  if (n == 0) return false;
  for (const char* p = classes; *p != '\0';) {
    const char* end = std::strchr(p, ' ');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length == n && std::strncmp(p, name, n) == 0) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

const ColourCurveSet* FindColourCurveSet(const char* className) {
  if (className == nullptr) return nullptr;
  const Sets& s = AllSets();
  for (uint32_t i = 0; i < colour_curve_data::kSetCount; ++i) {
    if (ListsClass(colour_curve_data::kSets[i].classes, className)) return &s.sets[i];
  }
  return nullptr;
}

const ColourCurveSet* ColourCurveSets(uint32_t* count) {
  const Sets& s = AllSets();
  if (count != nullptr) *count = static_cast<uint32_t>(s.sets.size());
  return s.sets.data();
}
