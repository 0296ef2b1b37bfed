/*
 * Turns a text of named whole numbers into the galaxy's density model, a root record with the
 * grids it points to. The parser's checks come first, because Model looks names up and divides by
 * scales without testing them. WriteMilkyWay then asks Model for a value at each sample point, and
 * WriteGrid stores the rows run-length encoded. The arithmetic is fixed-point on integers
 * throughout, so results do not depend on floating-point rounding.
 */
#include "tools/standin_galaxy/milky_way.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace standin {
namespace {

// The parser refuses a name that is not in this list and demands every name that is. A parameter
// newly used by Model must be added here too, or its line in the file is rejected.
const char* const kParameterNames[] = {
    "centre_x_ly",
    "centre_z_ly",
    "plane_y_ly",
    "cutoff_radius_ly",
    "disc_density",
    "disc_scale_ly",
    "arm_percent",
    "arm_turns_per_octave_percent",
    "bulge_density",
    "bulge_scale_ly",
    "disc_height_ly",
    "bulge_height_ly",
    "bulge_height_scale_ly",
    "plane_density",
    "plane_scale_ly",
    "core_density",
    "core_scale_ly",
    "population_disc",
    "population_disc_scale_ly",
    "population_arm",
};

// Level-0 cells per column of the level grids at level 0 (doubling per
// level), of the plane grid, of the core grids and of the vertical profile
// (height columns and radius rows).
constexpr uint32_t kLevelCellsPerColumn = 16;
// These cell counts belong together with the scale words in WriteMilkyWay: 16 cells go with 1 <<
// 27, 32 with 1 << 26 and 64 with 1 << 25. Changing one without the other would make the stored
// scale disagree with the sampling.
constexpr uint32_t kPlaneCellsPerColumn = 32;
constexpr uint32_t kCoreCellsPerColumn = 16;
constexpr uint32_t kHeightCellsPerColumn = 4;
constexpr uint32_t kRadiusCellsPerRow = 64;
constexpr uint32_t kPopulationColumns = 257;
// A level-0 cell is 10 light years wide, as the sampling below multiplies by 10, so the galaxy
// spans 163840 light years in x and z and 81920 in y.
constexpr uint32_t kGalaxyCellsXZ = 16384;
constexpr uint32_t kGalaxyCellsY = 8192;

// Square root rounded down, found one binary digit at a time with no division. For 10, the bit 4
// fits and leaves 6 with r = 4; then the bit 1 fits, as 6 >= 4 + 1, and r becomes 2 + 1 = 3. Zero
// gives 0.
uint64_t ISqrt(uint64_t v) {
  uint64_t r = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// Callers turn a map position into a Place with At and hand that to a density method, so the
// radius and arm strength are worked out once per sample. The parameters are held by reference and
// must outlive the model.
class Model {
 public:
  explicit Model(const MilkyWayParameters& p) : p_(p) {}
  // There is no default for a missing name, so the parameters must have passed
  // ParseMilkyWayParameters.
  int64_t P(const char* name) const { return p_.at(name); }

  struct Place {
    uint64_t radius;  // light years from the galactic axis
    uint32_t arm;     // 0 to 65536: 65536 on an arm's ridge
  };
  Place At(int64_t xLY, int64_t zLY) const {
    const int64_t dx = xLY - P("centre_x_ly");
    const int64_t dz = zLY - P("centre_z_ly");
    Place place;
    place.radius = ISqrt(static_cast<uint64_t>(dx * dx + dz * dz));
    place.arm = Arm(place.radius, AngleTurns(dx, dz));
    return place;
  }
  // value x e^(-radius / scale), 64-bit.
  static uint64_t Fall(uint64_t value, uint64_t radius, int64_t scale) {
    // The quotient has 16 fraction bits, as ExpNegative expects, and the final shift removes the
    // 30 fraction bits of its result. With a radius equal to the scale, 1000 falls to 367. The
    // scale must not be 0, which the parser ensures for the scales used here.
    return (value * ExpNegative((radius << 16) / static_cast<uint64_t>(scale))) >> 30;
  }

  // Column density, solar masses per 100 square light years, 12 fraction bits.
  uint32_t Column(const Place& at) const {
    // The density stops dead at the cutoff instead of fading out, so the outer parts of the rows
    // are zeros that EncodeRow packs into repeat runs.
    if (at.radius >= static_cast<uint64_t>(P("cutoff_radius_ly"))) return 0;
    uint64_t disc = Fall(static_cast<uint64_t>(P("disc_density")) << 12, at.radius, P("disc_scale_ly"));
    // The arms strengthen the disc only, as the bulge is added afterwards. With arm_percent 80, a
    // ridge multiplies the disc by about 1.8, and a point midway between the arms leaves it
    // unchanged.
    disc = (disc * (65536u + static_cast<uint64_t>(at.arm) * P("arm_percent") / 100)) >> 16;
    const uint64_t bulge = Fall(static_cast<uint64_t>(P("bulge_density")) << 12, at.radius, P("bulge_scale_ly"));
    const uint64_t sum = disc + bulge;
    return sum > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(sum);
  }
  uint32_t Plane(const Place& at) const {
    if (at.radius >= static_cast<uint64_t>(P("cutoff_radius_ly"))) return 0;
    const uint64_t base = Fall(static_cast<uint64_t>(P("plane_density")), at.radius, P("plane_scale_ly"));
    // 13107 is a fifth of 65536, so the plane keeps 0.2 of its base between the arms and reaches
    // 1.2 times it on a ridge.
    return Cap16((base * (13107u + at.arm)) >> 16);
  }
  uint32_t Core(const Place& at) const {
    return Cap16(Fall(static_cast<uint64_t>(P("core_density")), at.radius, P("core_scale_ly")));
  }
  uint32_t Population(const Place& at) const {
    const uint64_t disc = static_cast<uint64_t>(P("population_disc"));
    const uint64_t inner = Fall(disc, at.radius, P("population_disc_scale_ly"));
    // The value is lowest at the centre and climbs towards population_disc outwards. The
    // subtraction cannot wrap, because Fall never returns more than the value it is given.
    const uint64_t value = disc - inner + ((static_cast<uint64_t>(P("population_arm")) * at.arm) >> 16);
    return value > 32767 ? 32767u : static_cast<uint32_t>(value);
  }
  // Share of one side's column above height h (light years), 15 bits.
  uint32_t Above(uint64_t radius, uint64_t heightLY) const {
    const uint64_t thick = static_cast<uint64_t>(P("bulge_height_ly") - P("disc_height_ly"));
    // The scale height runs from bulge_height_ly on the axis down to disc_height_ly far out. At
    // height 0 the share is 32768, the whole column, and one scale height up it is 12054.
    const uint64_t scale = static_cast<uint64_t>(P("disc_height_ly")) + Fall(thick, radius, P("bulge_height_scale_ly"));
    return static_cast<uint32_t>(Fall(32768, heightLY, static_cast<int64_t>(scale)));
  }

 private:
  static uint32_t Cap16(uint64_t v) { return v > 65535 ? 65535u : static_cast<uint32_t>(v); }
  // Two trailing logarithmic arms: the phase 2 x angle - k x log2(radius)
  // in turns; the strength falls as the fourth power of the distance from
  // the ridge.
  uint32_t Arm(uint64_t radius, uint32_t angle) const {
    // The logarithm below has no value for radius 0, so the axis itself counts as lying on no arm.
    if (radius == 0) return 0;
    uint32_t bits = 0;
    while ((radius >> bits) > 1) ++bits;
    // Between powers of two the logarithm is taken as a straight line, using the 16 bits below the
    // leading one. Radius 3 gives 1.5, where the exact value is about 1.585.
    const uint64_t mantissa = bits >= 16 ? (radius >> (bits - 16)) & 0xFFFF : (radius << (16 - bits)) & 0xFFFF;
    const uint64_t log2Radius = (uint64_t{bits} << 16) | mantissa;  // 16 fraction bits
    // The shift makes one whole turn equal 2^32, and the cast to 32 bits then discards the whole
    // turns, leaving the position within a turn.
    const uint32_t twist =
        static_cast<uint32_t>((log2Radius * static_cast<uint64_t>(P("arm_turns_per_octave_percent")) / 100) << 16);
    // Doubling the angle is what makes two arms: points half a turn apart get the same phase after
    // the wrap. Read as signed, the phase runs from minus half a turn to half a turn, with 0 on a
    // ridge.
    const int32_t phase = static_cast<int32_t>(2u * angle - twist);
    // Negating in 64 bits keeps the lowest 32-bit value valid, which becomes 2^31.
    const uint64_t off = phase < 0 ? uint64_t{0} - static_cast<int64_t>(phase) : static_cast<uint64_t>(phase);
    const uint64_t t = ((uint64_t{1} << 31) - off) >> 15;  // 0 to 65536
    // Squaring twice gives the fourth power. Halfway between ridge and trough t is 32768, t2 is
    // 16384 and the strength 4096, a sixteenth of the ridge's.
    const uint64_t t2 = (t * t) >> 16;
    return static_cast<uint32_t>((t2 * t2) >> 16);
  }

  const MilkyWayParameters& p_;
};

// One row, run-length encoded: repeat runs for three or more equal values,
// literal runs between them.
template <class Word>
std::vector<uint32_t> EncodeRow(const std::vector<uint32_t>& values) {
  // Each run starts with a header word whose top bit marks a repeat and whose other bits hold the
  // length, so a 16-bit run covers at most 32767 values. The row 5 5 5 5 7 8 becomes flag | 4, 5,
  // then 2, 7, 8. Longer runs are split.
  const uint32_t maxLength = (uint32_t{1} << (sizeof(Word) * 8 - 1)) - 1;
  const uint32_t repeatFlag = uint32_t{1} << (sizeof(Word) * 8 - 1);
  std::vector<uint32_t> words;
  size_t i = 0;
  auto sameRun = [&](size_t at) {
    size_t k = at;
    while (k < values.size() && values[k] == values[at] && k - at < maxLength) ++k;
    return k - at;
  };
  while (i < values.size()) {
    const size_t same = sameRun(i);
    // A repeat run costs two words, so a pair of equal values would save nothing and could break
    // up a literal run.
    if (same >= 3) {
      words.push_back(repeatFlag | static_cast<uint32_t>(same));
      words.push_back(values[i]);
      i += same;
      continue;
    }
    // The literal run ends where a repeat run could begin. It takes at least one value, since the
    // run at i is known to be shorter than 3, so the outer loop always moves on.
    size_t end = i;
    while (end < values.size() && end - i < maxLength && sameRun(end) < 3) ++end;
    words.push_back(static_cast<uint32_t>(end - i));
    for (size_t k = i; k < end; ++k) words.push_back(values[k]);
    i = end;
  }
  return words;
}

// A grid is a 16-byte record of width, height, data size and a pointer to a table with one pointer
// per row. Fill must return values that fit Word, because 16-bit grids keep just the low half of
// each.
template <class Word, class Fill>
void WriteGrid(BlockBuilder* block, uint32_t slot, uint32_t width, uint32_t height, Fill fill) {
  const uint32_t record = block->Align(4);
  block->Reserve(16);
  block->PointAt(slot, record);
  block->PutU32(record + 0, width);
  block->PutU32(record + 4, height);
  // An empty grid still gets its record and its slot, but no row table and no data.
  if (height == 0) return;
  // The table is reserved before any row, so it stays in one piece while the rows, whose lengths
  // differ, follow it.
  const uint32_t table = block->Reserve(4 * height);
  block->PointAt(record + 12, table);
  uint32_t dataBytes = 0;
  std::vector<uint32_t> values(width);
  for (uint32_t row = 0; row < height; ++row) {
    // Columns are filled from left to right within a row. The vertical profile's fill keeps a
    // running value and depends on this order.
    for (uint32_t c = 0; c < width; ++c) values[c] = fill(row, c);
    const std::vector<uint32_t> words = EncodeRow<Word>(values);
    const uint32_t at = block->Align(sizeof(Word));
    block->Reserve(static_cast<uint32_t>(words.size() * sizeof(Word)));
    for (size_t k = 0; k < words.size(); ++k) {
      const uint32_t offset = at + static_cast<uint32_t>(k * sizeof(Word));
      if (sizeof(Word) == 2) {
        block->PutU16(offset, static_cast<uint16_t>(words[k]));
      } else {
        block->PutU32(offset, words[k]);
      }
    }
    block->PointAt(table + 4 * row, at);
    // The size counts encoded words only, without the row table or alignment gaps.
    dataBytes += static_cast<uint32_t>(words.size() * sizeof(Word));
  }
  block->PutU32(record + 8, dataBytes);
}

}  // namespace

// Returns e^-x with 30 fraction bits for an x with 16 fraction bits. An x of 0 gives exactly 2^30,
// and 65536, which stands for 1, gives 395007542.
uint32_t ExpNegative(uint64_t x) {
  constexpr uint64_t kOne = uint64_t{1} << 30;
  constexpr uint64_t kInverseE = 395007542;  // e^-1, 30 fraction bits
  uint64_t whole = x >> 16;
  // From 22 on the result would be below one unit (2^30 x e^-22 is about 0.3), so 0 is exact
  // enough. The test also bounds the loop below, however large x is.
  if (whole >= 22) return 0;
  // e^-f for f in [0, 1) by its series, alternating terms in 30-bit units.
  const uint64_t f = x & 0xFFFF;
  int64_t sum = static_cast<int64_t>(kOne);
  int64_t term = static_cast<int64_t>(kOne);
  // Fourteen terms are enough for any f below 1, as 2^30 / 13! is already only about 0.17 of a
  // unit.
  for (int k = 1; k <= 14; ++k) {
    term = term * static_cast<int64_t>(f) / 65536 / k;
    sum += (k & 1) ? -term : term;
  }
  // The whole part is applied as repeated multiplication by e^-1. Both factors are at most 2^30,
  // so the product fits 64 bits.
  uint64_t result = static_cast<uint64_t>(sum);
  while (whole-- > 0) result = (result * kInverseE) >> 30;
  return static_cast<uint32_t>(result);
}

// Returns the direction of (x, z) as a fraction of a turn, with 2^32 for a full one, measured from
// +z towards +x: +x lies near 0x40000000. Directions close to +z may come out just below 2^32
// instead of just above 0, which is harmless where the angle is used modulo a turn.
uint32_t AngleTurns(int64_t x, int64_t z) {
  static const uint32_t kAtan[24] = {536870912, 316933406, 167458907, 85004756, 42667331, 21354465, 10679838, 5340245,
                                     2670163,   1335087,   667544,    333772,   166886,   83443,    41722,    20861,
                                     10430,     5215,      2608,      1304,     652,      326,      163,      81};
  if (x == 0 && z == 0) return 0;
  // Rotate into the half-plane z > 0 first, then drive x to 0.
  uint32_t angle = 0;
  int64_t cx = x, cz = z;
  // The rotation steps together reach just under 100 degrees to either side, so they cover only
  // the half-plane z >= 0. Other points are mirrored through the origin and half a turn is added.
  if (cz < 0) {
    angle = 0x80000000u;
    cx = -cx;
    cz = -cz;
  }
  // Sixteen extra bits keep the shifted terms from vanishing for short vectors in the later steps.
  cx <<= 16;
  cz <<= 16;
  for (int i = 0; i < 24; ++i) {
    // Each step rotates by the angle whose tangent is 2^-i, towards x = 0, and adds or subtracts
    // that angle. Both new coordinates must come from the old pair, hence nz and nx. The vector
    // grows along the way, but only its angle is returned.
    const int64_t nz = cx > 0 ? cz + (cx >> i) : cz - (cx >> i);
    const int64_t nx = cx > 0 ? cx - (cz >> i) : cx + (cz >> i);
    angle = cx > 0 ? angle + kAtan[i] : angle - kAtan[i];
    cx = nx;
    cz = nz;
  }
  return angle;
}

// The output is cleared first and filled line by line, so after a failure it can hold some of the
// values and must not be used. If a name appears twice, the later line wins.
bool ParseMilkyWayParameters(const std::string& text, MilkyWayParameters* parameters, std::string* error) {
  parameters->clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Blank and comment lines are skipped but still counted, so the number in an error message
    // matches the file.
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    bool known = false;
    for (const char* k : kParameterNames) known = known || name == k;
    char* end = nullptr;
    const char* value = tab == std::string::npos ? "" : line.c_str() + tab + 1;
    const long long v = std::strtoll(value, &end, 10);
    // The whole rest of the line must be the number: an empty value or text after the digits, a
    // carriage return included, is refused. A number too large for strtoll comes back as its
    // maximum and fails the upper bound.
    if (!known || tab == std::string::npos || end == value || *end != '\0' || v < 0 || v > 1000000000) {
      *error = "line " + std::to_string(number) + ": expected a known name, a tab and a value from 0 to 10^9";
      return false;
    }
    (*parameters)[name] = v;
  }
  for (const char* k : kParameterNames) {
    if (!parameters->count(k)) {
      *error = std::string("missing parameter ") + k;
      return false;
    }
  }
  for (const char* k : {"disc_scale_ly", "bulge_scale_ly", "plane_scale_ly", "core_scale_ly",
                        "population_disc_scale_ly", "bulge_height_scale_ly", "disc_height_ly"}) {
    // These values end up as divisors in Fall. disc_height_ly is among them because the scale
    // height in Above shrinks to it far from the axis.
    if (parameters->at(k) == 0) {
      *error = std::string(k) + " must not be 0";
      return false;
    }
  }
  // Above subtracts the two heights as unsigned numbers, so a negative difference would wrap to a
  // huge one.
  if (parameters->at("bulge_height_ly") < parameters->at("disc_height_ly")) {
    *error = "bulge_height_ly must not be below disc_height_ly";
    return false;
  }
  if (parameters->at("centre_x_ly") * 2 >= 131072 || parameters->at("centre_z_ly") * 2 >= 131072 ||
      parameters->at("plane_y_ly") * 2 >= 131072) {
    *error = "the centre and the plane must lie below 65536 light years";
    return false;
  }
  return true;
}

bool ReadMilkyWayParameters(const std::string& path, MilkyWayParameters* parameters, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The parser knows only line numbers, so the path is put in front of its message here.
  if (!ParseMilkyWayParameters(text.str(), parameters, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Returns the offset of the root record within the block, which the caller hands to AddItem. The
// parameters must come from a successful parse.
uint32_t WriteMilkyWay(const MilkyWayParameters& parameters, BlockBuilder* block) {
  const Model model(parameters);
  const uint32_t root = block->Align(16);
  // The 256 bytes hold 14 scale and extent words from 0, 34 grid pointers from 56 to 191 and 15
  // population words from 196 to the end. A further grid or curve word would not fit without a new
  // layout.
  block->Reserve(256);
  const uint32_t extentX = static_cast<uint32_t>(model.P("centre_x_ly") * 2);
  const uint32_t extentY = static_cast<uint32_t>(model.P("plane_y_ly") * 2);
  const uint32_t extentZ = static_cast<uint32_t>(model.P("centre_z_ly") * 2);
  // Scales: a grid column per kLevelCellsPerColumn << L level-0 cells, and so
  // on; the sample coordinates are in 1/512 of a column.
  const uint32_t fields[14] = {1u << 19,  // massScale: column values carry 12 fraction bits
                               1u << 27,  // levelScaleX
                               1u << 22,  // heightScale: a column per 4 level-0 cells of height
                               1u << 25,  // radiusScale: a row per 64 level-0 cells of radius
                               1u << 27,  // levelScaleZ
                               1u << 26,  // planeScaleX
                               1u << 26,  // planeScaleZ
                               0,        0,
                               1u << 27,  // coreScaleX
                               1u << 27,  // coreScaleZ
                               extentX,  extentY, extentZ};
  for (uint32_t i = 0; i < 14; ++i) block->PutU32(root + 4 * i, fields[i]);
  // Population weight curves (offsets may stand for negative numbers).
  const uint32_t population[15] = {67108, static_cast<uint32_t>(-24576),  // population 0: 2.048 a - 24576
                                   8192,  4096,                           // population 1: a / 4 + 4096
                                   0,     0,                              // population 2 rising, falling slopes
                                   24000, 2000,                           // population 2 rising, falling offsets
                                   0,     32768,                          // population 1 thresholds
                                   12000, 28000,                          // population 0 thresholds
                                   0,     32768,                          // population 2 thresholds
                                   20000};                                // population 2 peak
  // The slopes have 15 fraction bits: 67108 / 32768 is 2.048 and 8192 / 32768 is a quarter.
  // Negative offsets are stored in two's complement.
  for (uint32_t i = 0; i < 15; ++i) block->PutU32(root + 196 + 4 * i, population[i]);

  auto slot = [&](uint32_t grid) { return root + 56 + 4 * grid; };
  for (uint32_t level = 0; level < 8; ++level) {
    const uint32_t step = kLevelCellsPerColumn << level;
    // The extra column puts a sample on both edges. Level 0 has 16384 / 16 + 1 = 1025 columns, and
    // level 7, with 2048 cells per column, has 9.
    const uint32_t side = kGalaxyCellsXZ / step + 1;
    WriteGrid<uint32_t>(block, slot(level), side, side, [&](uint32_t row, uint32_t c) {
      return model.Column(model.At(int64_t{c} * step * 10, int64_t{row} * step * 10));
    });
  }
  {
    const uint32_t side = kGalaxyCellsXZ / kPlaneCellsPerColumn + 1;
    WriteGrid<uint16_t>(block, slot(8), side, side, [&](uint32_t row, uint32_t c) {
      return model.Plane(model.At(int64_t{c} * kPlaneCellsPerColumn * 10, int64_t{row} * kPlaneCellsPerColumn * 10));
    });
  }
  for (uint32_t k = 0; k < 2; ++k) {
    // Both core grids span the whole galaxy, the second half as finely: 1025 samples 160 light
    // years apart, then 513 samples 320 apart.
    const uint32_t side = (kGalaxyCellsXZ >> k) / kCoreCellsPerColumn + 1;
    const int64_t step = int64_t{kCoreCellsPerColumn} * 10 << k;
    WriteGrid<uint16_t>(block, slot(24 + k), side, side,
                        [&](uint32_t row, uint32_t c) { return model.Core(model.At(c * step, row * step)); });
  }
  // Unlike the grids above, this one covers the extent stored in the root record, not the full
  // 16384 cells. It divides by the number of columns, so its last sample lies just short of the
  // far edge.
  WriteGrid<uint16_t>(block, slot(32), kPopulationColumns, kPopulationColumns, [&](uint32_t row, uint32_t c) {
    return model.Population(
        model.At(int64_t{c} * extentX / kPopulationColumns, int64_t{row} * extentZ / kPopulationColumns));
  });
  {
    const uint32_t width = kGalaxyCellsY / kHeightCellsPerColumn + 1;
    // Rows run out to one and a half times the galaxy's side, 24576 cells, which is more than its
    // diagonal of about 23170. The radius from any centre inside the square therefore has a row.
    const uint32_t height = kGalaxyCellsXZ * 3 / 2 / kRadiusCellsPerRow + 2;
    uint32_t previous = 0;
    WriteGrid<uint16_t>(block, slot(33), width, height, [&](uint32_t row, uint32_t c) {
      const uint32_t value =
          model.Above(uint64_t{row} * kRadiusCellsPerRow * 10, uint64_t{c} * kHeightCellsPerColumn * 10);
      // Never rising with height, whatever the rounding.
      previous = (c == 0 || value < previous) ? value : previous;
      return previous;
    });
  }
  // The grids no query reads: present and empty.
  for (uint32_t g = 9; g < 32; ++g) {
    // Slots 24 and 25 already point to the core grids, and writing them here would replace those
    // with empty ones. After this loop each of the 34 slots points to a grid record.
    if (g == 24 || g == 25) continue;
    WriteGrid<uint16_t>(block, slot(g), 0, 0, [](uint32_t, uint32_t) { return 0u; });
  }
  return root;
}

}  // namespace standin
