/*
 * Builds the star class tables from the constants below and answers temperature queries from them.
 * BuildStarClassTables works out the band, colour and magnitude of each class, stores them in the
 * table's ordered map through SetEntry, and then calls Finalise. Finalise flattens the map into a
 * 10 K and a 100 K array plus one default entry, and temperature queries read just those. A change
 * made through Entry or SetEntry therefore reaches the temperature queries only after another
 * Finalise. The tables are shared and nothing here locks them, so building and clearing must not
 * overlap with reading.
 */
#include "galaxy/generatordata/star_class_tables.h"

#include "src/core/memory/allocator.h"

namespace star_class_tables_detail {

// Clearing or rebuilding changes the contents in place, so pointers from GetStarClassTable keep
// pointing at the same table objects.
StarClassTable g_tables[kStarClassTableCount];

// The kinds of a table in key order, with their temperature bands: digit d
// covers [lowest + step x (9 - d), lowest + step x (10 - d)); digit 0 of O
// is open above.
struct KindBand {
  // The code stored in the key, not the row number: Y is row 9 but has code 11.
  int32_t kind;
  uint32_t lowest;
  uint32_t step;
};
// The bands join without gaps: ten steps above a row's lowest is the lowest of the row before it,
// as in 10000 + 10 x 2300 = 33000 for B and O. Changing one row means adjusting its neighbour.
// Limits must also stay multiples of 10, or Finalise takes the entry for the default.
constexpr KindBand kBands[10] = {
    {StarClassKey::kKindO, 33000, 3700}, {StarClassKey::kKindB, 10000, 2300}, {StarClassKey::kKindA, 7500, 250},
    {StarClassKey::kKindF, 6000, 150},   {StarClassKey::kKindG, 5200, 80},    {StarClassKey::kKindK, 3700, 150},
    {StarClassKey::kKindM, 2000, 170},   {StarClassKey::kKindL, 1300, 70},    {StarClassKey::kKindT, 700, 60},
    {StarClassKey::kKindY, 0, 70},
};
// Not a multiple of 10, on purpose of the grouping: O0 fits neither dense array, so Finalise makes
// it the default that answers temperatures from 66300 K up.
constexpr uint32_t kOpenUpper = 4294967295u;

// Main-sequence reference magnitudes (8 fraction bits) of the kinds O to M.
constexpr int16_t kMainSequenceMagnitudes[70] = {
    -1050, -1076, -1127, -1152, -1152, -1178, -1280, -871, -922, -1024,  // O
    -589,  -717,  -384,  -512,  -128,  -256,  -153,  -102, 0,    76,     // B
    153,   204,   281,   332,   409,   460,   512,   563,  563,  640,    // A
    640,   691,   742,   768,   819,   870,   896,   947,  998,  1024,   // F
    1100,  1152,  1177,  1228,  1280,  1305,  1356,  1408, 1408, 1484,   // G
    1510,  1561,  1638,  1689,  1766,  1817,  1920,  2022, 2124, 2201,   // K
    2304,  2585,  2841,  3148,  3404,  3737,  3993,  4275, 4556, 4864,   // M
};

// The other categories differ from the main sequence by an offset that runs
// linearly between anchor classes (index = kind x 10 + digit over O0..M9).
// Across every class the categories keep their order of brightness:
// 1 < 2 < 3 < 7 < 4 < 5 < 0 <= 6.
constexpr uint32_t kAnchorIndex[6] = {0, 10, 20, 42, 50, 69};  // O0, B0, A0, G2, K0, M9
// Same units as the magnitudes above, 256 to one magnitude, and negative means brighter. O0 in
// table 1 is -1050 - 1126 = -2176, or -8.5.
constexpr int32_t kMagnitudeOffsets[kStarClassTableCount][6] = {
    {0, 0, 0, 0, 0, 0},                          // 0: V
    {-1126, -1561, -2253, -3405, -3760, -7168},  // 1: 0, Ia0
    {-750, -1161, -1843, -2816, -3110, -6170},   // 2: I, Ia, Iab
    {-550, -861, -1453, -2048, -2310, -5888},    // 3: Ib
    {-250, -205, -453, -973, -1210, -4864},      // 4: III
    {-150, -111, -253, -435, -510, -4045},       // 5: IV
    {50, 89, 147, 359, 290, 0},                  // 6: VI
    {-350, -511, -1053, -1638, -1894, -5632},    // 7: II
};

// Signed channels let Interpolate form a negative difference when a colour falls between two
// anchors.
struct Rgb {
  int32_t r, g, b;
};
// Colours of the kinds O to M between anchor classes (index as above).
struct ColourAnchor {
  uint32_t index;
  Rgb rgb;
};
// ColourOf relies on ascending indices that start at 0 and end at 69.
constexpr ColourAnchor kColourAnchors[] = {
    {0, {150, 175, 255}},  {9, {154, 178, 255}},  {10, {156, 180, 255}}, {20, {202, 215, 255}}, {30, {248, 247, 255}},
    {40, {255, 247, 246}}, {42, {255, 245, 242}}, {50, {255, 222, 190}}, {60, {255, 195, 139}}, {69, {254, 176, 104}},
};
// Digit 0 and digit 9 colours of the kinds L, T and Y.
constexpr Rgb kFaintColours[3][2] = {
    {{253, 171, 97}, {217, 57, 71}},
    {{210, 55, 74}, {141, 64, 100}},
    {{132, 67, 102}, {0, 0, 0}},
};

// a + (b - a) x (x - xa) / (xb - xa), truncated toward zero.
int32_t Interpolate(int32_t a, int32_t b, uint32_t x, uint32_t xa, uint32_t xb) {
  // Equal anchors would divide by zero. Elsewhere x must not be below xa, because x - xa is
  // unsigned. Multiplying before dividing keeps the fraction: green at index 45 is 245 + (222 -
  // 245) x 3 / 8 = 245 - 8 = 237.
  if (xb == xa) return a;
  return a + (b - a) * static_cast<int32_t>(x - xa) / static_cast<int32_t>(xb - xa);
}

// The channels are not masked, so each must lie in 0 to 255 or it would spill into its neighbour.
// Interpolating between valid anchors keeps them there. Alpha is fully opaque.
uint32_t PackColour(const Rgb& c) {
  return 0xFF000000u | (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) |
         static_cast<uint32_t>(c.b);
}

// Finds the anchor segment holding the class and adds the interpolated offset to the main-sequence
// value. For table 1 and index 31 (F1) the segment is 20 to 42: -2253 - 1152 x 11 / 22 = -2829,
// plus 691 gives -2138. The index must be below 70; the loop bound stops at the last segment so
// that a + 1 stays a valid anchor.
int16_t MagnitudeOf(uint32_t table, uint32_t index) {
  uint32_t a = 0;
  while (a + 2 < 6 && index > kAnchorIndex[a + 1]) ++a;
  const int32_t offset = Interpolate(kMagnitudeOffsets[table][a], kMagnitudeOffsets[table][a + 1], index,
                                     kAnchorIndex[a], kAnchorIndex[a + 1]);
  return static_cast<int16_t>(kMainSequenceMagnitudes[index] + offset);
}

uint32_t ColourOf(uint32_t index) {
  constexpr uint32_t kCount = sizeof(kColourAnchors) / sizeof(kColourAnchors[0]);
  uint32_t a = 0;
  while (a + 2 < kCount && index > kColourAnchors[a + 1].index) ++a;
  const ColourAnchor& lo = kColourAnchors[a];
  const ColourAnchor& hi = kColourAnchors[a + 1];
  return PackColour({Interpolate(lo.rgb.r, hi.rgb.r, index, lo.index, hi.index),
                     Interpolate(lo.rgb.g, hi.rgb.g, index, lo.index, hi.index),
                     Interpolate(lo.rgb.b, hi.rgb.b, index, lo.index, hi.index)});
}

// Row 0 is L, 1 is T and 2 is Y. Digits 0 and 9 give the two stored colours exactly.
uint32_t FaintColourOf(uint32_t faintKind, uint32_t digit) {
  const Rgb& lo = kFaintColours[faintKind][0];
  const Rgb& hi = kFaintColours[faintKind][1];
  return PackColour({Interpolate(lo.r, hi.r, digit, 0, 9), Interpolate(lo.g, hi.g, digit, 0, 9),
                     Interpolate(lo.b, hi.b, digit, 0, 9)});
}

}  // namespace star_class_tables_detail

StarClassTable::~StarClassTable() { Clear(); }

// Sets *lookup only when it returns a cell, so callers must test for -1 before using it. In a
// built table 5777 K gives fine cell 577, filled by G2 (5760 to 5840 K), and 12000 K gives coarse
// cell 120, at index 20 because that array starts at cell 100. A temperature below the fine limit
// is not tried in the coarse array, even if its fine cell is missing.
int64_t StarClassTable::CellOf(uint32_t kelvin, const DenseLookup** lookup) const {
  if (kelvin < fineLimit_) {
    const uint32_t cell = kelvin / 10u;
    if (fine_.keys == nullptr || cell < fine_.first || cell >= fine_.end) return -1;
    *lookup = &fine_;
    return static_cast<int64_t>(cell - fine_.first);
  }
  if (kelvin < coarseLimit_) {
    const uint32_t cell = kelvin / 100u;
    if (coarse_.keys == nullptr || cell < coarse_.first || cell >= coarse_.end) return -1;
    *lookup = &coarse_;
    return static_cast<int64_t>(cell - coarse_.first);
  }
  return -1;
}

StarClassKey StarClassTable::ClassAtTemperature(uint32_t kelvin) const {
  const DenseLookup* lookup = nullptr;
  const int64_t cell = CellOf(kelvin, &lookup);
  return cell < 0 ? defaultKey_ : lookup->keys[cell];
}

int16_t StarClassTable::MagnitudeAtTemperature(uint32_t kelvin) const {
  const DenseLookup* lookup = nullptr;
  const int64_t cell = CellOf(kelvin, &lookup);
  return cell < 0 ? defaultMagnitude_ : lookup->magnitudes[cell];
}

StarClassEntry* StarClassTable::Entry(StarClassKey key) {
  // Digits above 9 are folded to 9 here and in Lookup, so both reach the same entry.
  key = StarClassKey::Make(key.kind, key.digit);
  const auto result = map_.Insert(key, StarClassEntry{});
  return result.node != nullptr ? &result.node->value : nullptr;
}

StarClassEntry StarClassTable::Lookup(StarClassKey key) const {
  key = StarClassKey::Make(key.kind, key.digit);
  const auto* node = map_.Find(key);
  return node != nullptr ? node->value : StarClassEntry{};
}

bool StarClassTable::SetEntry(StarClassKey key, uint32_t lower, uint32_t upper, uint32_t colour, int16_t magnitude) {
  StarClassEntry* entry = Entry(key);
  if (entry == nullptr) return false;
  entry->lower = lower;
  entry->upper = upper;
  entry->colour = colour;
  entry->magnitude = magnitude;
  return true;
}

bool StarClassTable::SetEntry(StarClassKey key, uint32_t lower, uint32_t upper, uint32_t colour) {
  return SetEntry(key, lower, upper, colour, kFaintStarMagnitude);
}

void StarClassTable::FreeLookup(DenseLookup& lookup) {
  // EngineFree needs the allocated size, which is recomputed from the bounds. They must therefore
  // be set before the arrays are freed and reset only afterwards.
  const size_t cells = lookup.end > lookup.first ? lookup.end - lookup.first : 0;
  if (lookup.keys != nullptr) EngineFree(lookup.keys, cells * sizeof(StarClassKey));
  if (lookup.magnitudes != nullptr) EngineFree(lookup.magnitudes, cells * sizeof(int16_t));
  lookup = DenseLookup{};
}

// An entry belongs to the coarse group when both its temperatures are
// multiples of 100, else to the fine group when both are multiples of 10.
bool StarClassTable::CompileGroup(DenseLookup& lookup, uint32_t granularity, bool coarse, uint32_t* limit) {
  // The test for 100 has to come first, since multiples of 100 are also multiples of 10. In the
  // built tables O1 to O9 and all of B are coarse, and A to Y are fine.
  auto inGroup = [coarse](const StarClassEntry& e) {
    if (e.lower % 100u == 0 && e.upper % 100u == 0) return coarse;
    if (e.lower % 10u == 0 && e.upper % 10u == 0) return !coarse;
    return false;
  };
  // The first pass over the map finds the range to allocate; the second fills it. The built tables
  // get 1000 fine cells (0 to 10000 K) and 563 coarse ones (10000 to 66300 K).
  bool any = false;
  uint32_t lowest = 0, highest = 0;
  for (oTreeLink* link = map_.Begin(); link != map_.End(); link = map_.Next(link)) {
    const StarClassEntry& e = map_.AsNode(link)->value;
    if (!inGroup(e)) continue;
    if (!any || e.lower < lowest) lowest = e.lower;
    if (!any || e.upper > highest) highest = e.upper;
    any = true;
  }
  *limit = 0;
  if (!any) return true;
  const uint32_t first = lowest / granularity;
  const uint32_t end = highest / granularity;
  // Entries that span no cell leave the arrays unallocated and the limit 0, so CellOf passes this
  // group by.
  if (end <= first) return true;
  const size_t cells = end - first;
  lookup.keys = static_cast<StarClassKey*>(EngineAlloc(cells * sizeof(StarClassKey)));
  lookup.magnitudes = static_cast<int16_t*>(EngineAlloc(cells * sizeof(int16_t)));
  lookup.first = first;
  lookup.end = end;
  // One allocation may have succeeded, and FreeLookup can release it because the bounds are
  // already stored. The limit stays 0.
  if (lookup.keys == nullptr || lookup.magnitudes == nullptr) {
    FreeLookup(lookup);
    return false;
  }
  // Cells that no entry covers answer the default, which is why Finalise settles the default
  // before compiling.
  for (size_t i = 0; i < cells; ++i) {
    lookup.keys[i] = defaultKey_;
    lookup.magnitudes[i] = defaultMagnitude_;
  }
  for (oTreeLink* link = map_.Begin(); link != map_.End(); link = map_.Next(link)) {
    const auto* node = map_.AsNode(link);
    const StarClassEntry& e = node->value;
    if (!inGroup(e)) continue;
    // The upper temperature is exclusive. Where entries overlap, the one later in key order
    // overwrites the cell.
    for (uint32_t cell = e.lower / granularity; cell < e.upper / granularity; ++cell) {
      lookup.keys[cell - first] = node->key;
      lookup.magnitudes[cell - first] = e.magnitude;
    }
  }
  *limit = highest;
  return true;
}

bool StarClassTable::Finalise() {
  FreeLookup(fine_);
  FreeLookup(coarse_);
  fineLimit_ = 0;
  coarseLimit_ = 0;
  // An entry in neither group becomes the default; a later one replaces an
  // earlier one.
  defaultKey_ = StarClassKey::Make(StarClassKey::kKindX, 0);
  defaultMagnitude_ = 0;
  for (oTreeLink* link = map_.Begin(); link != map_.End(); link = map_.Next(link)) {
    const auto* node = map_.AsNode(link);
    const StarClassEntry& e = node->value;
    if (e.lower % 10u == 0 && e.upper % 10u == 0) continue;
    defaultKey_ = node->key;
    defaultMagnitude_ = e.magnitude;
  }
  uint32_t fineLimit = 0, coarseLimit = 0;
  // Both groups are compiled before the results are combined, so a failure in the fine group does
  // not keep the coarse one from being built.
  const bool fineOk = CompileGroup(fine_, 10, false, &fineLimit);
  const bool coarseOk = CompileGroup(coarse_, 100, true, &coarseLimit);
  fineLimit_ = fineLimit;
  coarseLimit_ = coarseLimit;
  return fineOk && coarseOk;
}

void StarClassTable::Clear() {
  map_.DeleteAll();
  FreeLookup(fine_);
  FreeLookup(coarse_);
  fineLimit_ = 0;
  coarseLimit_ = 0;
}

StarClassTable* GetStarClassTable(uint32_t category) {
  if (category >= kStarClassTableCount) return nullptr;
  return &star_class_tables_detail::g_tables[category];
}

bool BuildStarClassTables() {
  using namespace star_class_tables_detail;
  bool ok = true;
  for (uint32_t t = 0; t < kStarClassTableCount; ++t) {
    StarClassTable& table = g_tables[t];
    table.Clear();
    for (uint32_t k = 0; k < 10; ++k) {
      const KindBand& band = kBands[k];
      for (uint32_t digit = 0; digit < 10; ++digit) {
        const StarClassKey key = StarClassKey::Make(band.kind, digit);
        // Digit 9 is the coolest of its kind: G2 runs from 5200 + 80 x 7 = 5760 to 5840 K.
        const uint32_t lower = band.lowest + band.step * (9u - digit);
        const uint32_t upper = (k == 0 && digit == 0) ? kOpenUpper : band.lowest + band.step * (10u - digit);
        if (k < 7) {
          const uint32_t index = k * 10u + digit;
          // The &= still makes the call after an earlier failure, so the remaining entries are
          // filled and the failure shows in the result.
          ok &= table.SetEntry(key, lower, upper, ColourOf(index), MagnitudeOf(t, index));
        } else {
          ok &= table.SetEntry(key, lower, upper, FaintColourOf(k - 7u, digit));
        }
      }
    }
    ok &= table.Finalise();
  }
  return ok;
}

void ClearStarClassTables() {
  for (StarClassTable& table : star_class_tables_detail::g_tables) table.Clear();
}
