/*
 * Turns the sources held in memory into catalogue stars, and writes a set of test stars back out
 * in the same layouts. The converter parses the three keyed text tables first, then walks the zone
 * files record by record, using the sky grid to turn a zone number and two coordinates into a
 * direction. Finished stars wait in a local list until all zone files are read, because only then
 * are the primaries known. Cell addresses and ids are then handed out in two passes and the stars
 * appended. The grid's placing method and the fixture writer mirror the reading side, so a change
 * of layout or scaling on one side needs the same change on the other.
 */
#include "tools/standin_galaxy/hipparcos_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/stellar_setup.h"
#include "tools/standin_galaxy/standin_catalogue.h"

namespace standin {

const char* const kHipparcosZoneFiles[3] = {"stars_0_0v0_8.cat", "stars_1_0v0_8.cat", "stars_2_0v0_8.cat"};
const char* const kHipparcosSpectralFile = "stars_hip_sp_0v0_4.cat";
const char* const kHipparcosParallaxErrorFile = "hip_plx_err.dat";
const char* const kHipparcosCrossIdFile = "cross-id.dat";

namespace {

constexpr uint32_t kZoneMagic = 0x835F040Au;
constexpr uint32_t kRecordBytes = 28;
constexpr uint32_t kHeaderBytes = 32;
// Zone coordinates use the whole positive 32-bit range: this value stands for the grid's `scale_`,
// the widest corner of its zones.
constexpr double kMaxCoordinate = 2147483647.0;
constexpr double kLightYearsPerParsec = 3.26156;

// Builds the word byte by byte, so the result doesn't depend on the host's byte order or on the
// alignment of p.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The vector must not be zero, since its length is the divisor.
void Normalise(double v[3]) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] /= length;
}
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The icosahedron of the grid and its faces in zone order.
const double kG = 0.5 * (1.0 + std::sqrt(5.0));
// With these two values kA * kA + kB * kB is 1, so each corner below is already a unit vector (kB
// is about 0.526, kA about 0.851).
const double kB = 1.0 / std::sqrt(1.0 + kG * kG);
const double kA = kB * kG;
const double kCorners[12][3] = {{kA, -kB, 0.0}, {kA, kB, 0.0}, {-kA, kB, 0.0}, {-kA, -kB, 0.0},
                                {0.0, kA, -kB}, {0.0, kA, kB}, {0.0, -kA, kB}, {0.0, -kA, -kB},
                                {-kB, 0.0, kA}, {kB, 0.0, kA}, {kB, 0.0, -kA}, {-kB, 0.0, -kA}};
// The row number is the level 0 zone number, and the order of corners in a row decides how its
// sub-zones are numbered. Reordering either would attach records to the wrong part of the sky.
const int kFaces[20][3] = {{1, 0, 10}, {0, 1, 9},   {0, 9, 6},  {9, 8, 6},  {0, 7, 10}, {6, 7, 0},   {7, 6, 3},
                           {6, 8, 3},  {11, 10, 7}, {7, 3, 11}, {3, 2, 11}, {2, 3, 8},  {10, 11, 4}, {2, 4, 11},
                           {5, 4, 2},  {2, 8, 5},   {4, 1, 10}, {4, 5, 1},  {5, 9, 1},  {8, 9, 5}};

// J2000 equatorial to galactic (IAU).
const double kGalactic[3][3] = {{-0.0548755604, -0.8734370902, -0.4838350155},
                                {0.4941094279, -0.4448296300, 0.7469822445},
                                {-0.8676661490, -0.1980763734, 0.4559837762}};

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// Blank lines are kept, so an index into the result plus one is the line number in the text. The
// error messages and the spectral type lookup both rely on that.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Takes digits only, with no sign or blanks, and leaves *value alone on failure. The cap of 19
// digits keeps the sum below 10^19, which fits in 64 bits, so it can't wrap before the limit is
// tested.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  *value = v;
  return true;
}

bool ParseReal(const std::string& text, double* value) {
  if (text.empty() || text.size() > 40) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end pointer must reach the end of the text, so "1.5x" is refused instead of being read as
  // 1.5. Infinities and NaN, which strtod accepts, are refused too.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Fields between tabs, empty ones kept (a trailing one too).
std::vector<std::string> SplitTabs(const std::string& line) {
  // Starting with one field means an empty line gives one empty field, and "a" followed by a tab
  // gives "a" and an empty one.
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// "<hip> <error in mas>" per line (blanks, tabs or '|' between).
bool ParseParallaxErrors(const std::string& text, std::map<uint32_t, double>* errors, std::string* error) {
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    std::replace(line.begin(), line.end(), '|', ' ');
    std::replace(line.begin(), line.end(), '\t', ' ');
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream tokens(line);
    std::string first, second;
    // Further tokens on the line are ignored. A missing second token leaves `second` empty, which
    // ParseReal refuses.
    tokens >> first >> second;
    uint64_t hip;
    double value;
    if (!ParseUnsigned(first, 0xFFFFFF, &hip) || !ParseReal(second, &value)) {
      return Fail(error, std::string(kHipparcosParallaxErrorFile) + ": line " + std::to_string(i + 1) +
                             " is not a HIP number and an error");
    }
    // emplace keeps the first error given for a HIP number; later duplicates change nothing.
    errors->emplace(static_cast<uint32_t>(hip), value);
  }
  return true;
}

// Tab-separated: HIP, component, SAO, HD, HR (or HIP, SAO, HD).
bool ParseCrossIds(const std::string& text, std::map<uint32_t, uint32_t>* hd, std::string* error) {
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0) continue;
    std::vector<std::string> fields = SplitTabs(line);
    for (std::string& field : fields) field = Trim(field);
    uint64_t hip = 0, number = 0;
    // The number of columns selects where HD stands: the fourth of five or the third of three.
    // Another count leaves the pointer null, and the line is reported as malformed.
    const std::string* hdField = fields.size() == 5 ? &fields[3] : fields.size() == 3 ? &fields[2] : nullptr;
    if (hdField == nullptr || !ParseUnsigned(fields[0], 0xFFFFFF, &hip) ||
        (!hdField->empty() && !ParseUnsigned(*hdField, 0xFFFFFFFFu, &number))) {
      return Fail(error, std::string(kHipparcosCrossIdFile) + ": line " + std::to_string(i + 1) + " is malformed");
    }
    // An empty HD field is valid and leaves the number at 0, which means no HD number and isn't
    // stored.
    if (number != 0) hd->emplace(static_cast<uint32_t>(hip), static_cast<uint32_t>(number));
  }
  return true;
}

// <hip>|_("<name>") per line, anything after the closing quote ignored.
bool ParseNames(const std::string& text, std::map<uint32_t, std::string>* names, std::string* error) {
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find('|');
    // The search starts at the bar, so text before it can't be taken for the opening quote.
    const size_t open = line.find("_(\"", bar == std::string::npos ? 0 : bar);
    const size_t close = open == std::string::npos ? std::string::npos : line.find("\")", open + 3);
    uint64_t hip;
    if (bar == std::string::npos || open == std::string::npos || close == std::string::npos ||
        !ParseUnsigned(Trim(line.substr(0, bar)), 0xFFFFFF, &hip)) {
      return Fail(error, "star names: line " + std::to_string(i + 1) + " is not <hip>|_(\"<name>\")");
    }
    // For 7|_("Abc") the opening mark is at 2 and the closing one at 8, so the name starts at 5
    // and has 8 - 2 - 3 = 3 characters.
    const std::string name = line.substr(open + 3, close - open - 3);
    // Empty names and names of 64 characters or more are skipped without failing the file.
    if (!name.empty() && name.size() < 64) names->emplace(static_cast<uint32_t>(hip), name);
  }
  return true;
}

struct ZoneFile {
  uint32_t level = 0;
  int32_t minMagnitude = 0;
  uint32_t magnitudeRange = 0;
  uint32_t magnitudeSteps = 0;
  uint32_t zoneCount = 0;
};

// Checks the header and the table of star counts against the size of the file. The converter steps
// through the records with no bounds check of its own, so it must not run on bytes that this has
// refused.
bool ParseZoneHeader(const std::vector<uint8_t>& bytes, const char* name, ZoneFile* file, std::string* error) {
  const std::string what = name;
  if (bytes.size() < kHeaderBytes) return Fail(error, what + ": shorter than its header");
  const uint8_t* p = bytes.data();
  if (U32(p) != kZoneMagic) return Fail(error, what + ": not a little-endian zone file");
  if (U32(p + 4) != 0) return Fail(error, what + ": not a file of Hipparcos records");
  file->level = U32(p + 16);
  // Tested before the shift below; level 7 gives 20 * 4^7 = 327680 zones.
  if (file->level > 7) return Fail(error, what + ": zone level above 7");
  file->minMagnitude = I32(p + 20);
  file->magnitudeRange = U32(p + 24);
  file->magnitudeSteps = U32(p + 28);
  // The converter divides by this number.
  if (file->magnitudeSteps == 0) return Fail(error, what + ": no magnitude steps");
  file->zoneCount = 20u << (2 * file->level);
  // The whole count table has to be present before the loop below reads it.
  if (bytes.size() - kHeaderBytes < uint64_t{file->zoneCount} * 4) return Fail(error, what + ": zone counts cut off");
  // Summed in 64 bits, so large counts can't wrap round to a total that happens to fit the file.
  uint64_t total = 0;
  for (uint32_t z = 0; z < file->zoneCount; ++z) total += U32(p + kHeaderBytes + 4 * z);
  if (kHeaderBytes + uint64_t{file->zoneCount} * 4 + total * kRecordBytes != bytes.size()) {
    return Fail(error, what + ": zone counts do not match the file length");
  }
  return true;
}

// Surface temperature from B-V (Ballesteros).
double TemperatureFromColour(double bv) {
  // The clamp keeps both denominators positive: at -0.4 the smaller one is 0.252, and it would
  // reach zero near -0.67.
  bv = std::clamp(bv, -0.4, 2.0);
  // For B-V 0.65 the two fractions are about 0.435 and 0.821, which gives about 5778 K.
  return 4600.0 * (1.0 / (0.92 * bv + 1.7) + 1.0 / (0.92 * bv + 0.62));
}

// The defaults apply to whatever the type text leaves out: digit 5 and luminosity class V.
struct SpectralClass {
  int32_t kind = -1;  // -1: unknown
  uint32_t digit = 5;
  uint32_t luminosity = 18;  // "V"
};

// Reads a spectral type from left to right: class letter, digit, then luminosity class. Leading
// characters that match nothing are skipped. "K0III" gives kind 5, digit 0 and luminosity 10; a
// text with no class letter keeps kind -1.
SpectralClass ParseSpectralType(const std::string& type) {
  SpectralClass c;
  static const char kMain[] = "OBAFGKM";
  size_t at = 0;
  for (; at < type.size(); ++at) {
    const char ch = type[at];
    // strchr also finds the terminating zero, so a zero character in the text has to be excluded
    // separately.
    if (std::strchr(kMain, ch) != nullptr && ch != '\0') {
      c.kind = static_cast<int32_t>(std::strchr(kMain, ch) - kMain);
      break;
    }
    if (ch == 'D' && at == 0) {
      // White dwarfs: DA, DB, DC, DO, DQ, or plain D.
      const char next = type.size() > 1 ? type[1] : ' ';
      c.kind = next == 'A' ? 26 : next == 'B' ? 31 : next == 'C' ? 37 : next == 'O' ? 34 : next == 'Q' ? 36 : 25;
      c.luminosity = 24;  // "VII"
      // Moves past the second letter when there is one, so that the digit is looked for after it:
      // "DA2" gives kind 26 and digit 2.
      at = next == 'A' || next == 'B' || next == 'C' || next == 'O' || next == 'Q' ? 1 : 0;
      break;
    }
    if (ch == 'W' && at == 0) {
      c.kind = type.size() > 1 && type[1] == 'C' ? 15 : type.size() > 1 && type[1] == 'N' ? 13 : 12;
      break;
    }
    if ((ch == 'C' || ch == 'S') && at == 0) {
      c.kind = ch == 'C' ? 18 : 24;
      break;
    }
  }
  if (c.kind < 0) return c;
  size_t p = at + 1;
  // Only the first digit counts; in "G2.5V" the digit is 2 and ".5" is skipped.
  if (p < type.size() && type[p] >= '0' && type[p] <= '9') {
    c.digit = static_cast<uint32_t>(type[p] - '0');
    ++p;
    while (p < type.size() && (type[p] == '.' || (type[p] >= '0' && type[p] <= '9'))) ++p;
  }
  // White dwarfs keep the luminosity set above, whatever numerals follow.
  if (c.luminosity == 24) return c;
  while (p < type.size() && type[p] != 'I' && type[p] != 'V') ++p;
  // A longer text must come before any text it starts with: "III" before "II" before "I", "Ia0"
  // before "Ia", "VI" before "V". Otherwise the shorter one would match first.
  static const struct {
    const char* text;
    uint32_t index;
  } kClasses[] = {{"Ia0", 2}, {"Iab", 5}, {"Ia", 3},  {"Ib", 4}, {"III", 10},
                  {"II", 6},  {"IV", 14}, {"VI", 23}, {"V", 18}, {"I", 1}};
  for (const auto& entry : kClasses) {
    // p may equal the length of the text here; compare then sees an empty part, nothing matches
    // and class V stays.
    if (type.compare(p, std::strlen(entry.text), entry.text) == 0) {
      c.luminosity = entry.index;
      break;
    }
  }
  return c;
}

// The middle of the class's temperature band in its luminosity category's
// table (the main-sequence table when that has no entry).
double BandTemperature(const SpectralClass& c, double bv) {
  // Kinds 0 to 6 are the letters O to M. The other kinds, and unknown ones, take their temperature
  // from the colour.
  if (c.kind >= 0 && c.kind <= 6) {
    const StarClassKey key = StarClassKey::Make(c.kind, c.digit);
    for (uint32_t table : {LuminosityCategory(c.luminosity), 0u}) {
      const StarClassTable* t = GetStarClassTable(table);
      if (t == nullptr) continue;
      const StarClassEntry entry = t->Lookup(key);
      // An entry counts as present only when its band has a width; otherwise the next table is
      // tried, and after that the colour.
      if (entry.upper > entry.lower) return 0.5 * (entry.lower + entry.upper);
    }
  }
  return TemperatureFromColour(bv);
}

struct Converted {
  CatalogueStar star;
  uint32_t hip;
  uint32_t component;
  int32_t position[3];  // 1/32 LY
};

}  // namespace

bool ReadHipparcosSources(const std::string& starFolder, const std::string& namesFile, HipparcosSources* sources) {
  auto read = [](const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  };
  for (int i = 0; i < 3; ++i) {
    std::string bytes;
    if (!read(starFolder + "/" + kHipparcosZoneFiles[i], &bytes)) return false;
    sources->zoneFiles[i].assign(bytes.begin(), bytes.end());
  }
  // The results of these four reads are ignored, so a missing text leaves its string unchanged.
  // With no parallax errors the conversion still succeeds, but each record with a HIP number is
  // dropped.
  read(starFolder + "/" + kHipparcosSpectralFile, &sources->spectralTypes);
  read(starFolder + "/" + kHipparcosParallaxErrorFile, &sources->parallaxErrors);
  read(starFolder + "/" + kHipparcosCrossIdFile, &sources->crossIds);
  read(namesFile, &sources->names);
  return true;
}

// Makes 20 * 4^level zones and fills them by splitting each face. `scale_` grows during the
// splitting and is final only when the last face is done, so coordinates can't be converted before
// then.
SkyZoneGrid::SkyZoneGrid(uint32_t level) : level_(level) {
  zones_.resize(size_t{20} << (2 * level));
  for (uint32_t i = 0; i < 20; ++i) Split(0, i, kCorners[kFaces[i][0]], kCorners[kFaces[i][1]], kCorners[kFaces[i][2]]);
}

// Cuts a triangle in four until the grid's level is reached, then stores the zone. The children of
// zone n are 4n to 4n + 3, so zone 3 of level 0 becomes zones 12 to 15 of level 1.
void SkyZoneGrid::Split(uint32_t level, uint32_t index, const double* c0, const double* c1, const double* c2) {
  if (level == level_) {
    Zone& z = zones_[index];
    for (int a = 0; a < 3; ++a) z.centre[a] = c0[a] + c1[a] + c2[a];
    Normalise(z.centre);
    const double north[3] = {0.0, 0.0, 1.0};
    // The product would be zero for a centre at a pole, but the poles lie on the middle of a face
    // edge at level 0 and on zone corners from level 1 on.
    Cross(north, z.centre, z.axis0);
    Normalise(z.axis0);
    // No normalising is needed, as both factors are unit vectors at right angles. axis0 points
    // east and axis1 north.
    Cross(z.centre, z.axis0, z.axis1);
    for (const double* c : {c0, c1, c2}) {
      double d[3] = {c[0] - z.centre[0], c[1] - z.centre[1], c[2] - z.centre[2]};
      const double mu0 = Dot(d, z.axis0), mu1 = Dot(d, z.axis1);
      // For a unit corner the root is the cosine of its angle from the centre, so multiplying by f
      // projects the corner onto the tangent plane.
      const double f = 1.0 / std::sqrt(1.0 - mu0 * mu0 - mu1 * mu1);
      // One scale serves all zones: the largest coordinate of any corner in the grid.
      scale_ = std::max({scale_, std::fabs(mu0) * f, std::fabs(mu1) * f});
    }
    return;
  }
  double e0[3], e1[3], e2[3];
  for (int a = 0; a < 3; ++a) {
    // e0, e1 and e2 are the edge midpoints opposite c0, c1 and c2, pushed back out onto the sphere
    // below.
    e0[a] = c1[a] + c2[a];
    e1[a] = c2[a] + c0[a];
    e2[a] = c0[a] + c1[a];
  }
  Normalise(e0);
  Normalise(e1);
  Normalise(e2);
  // The corner children come first and the middle one last. The order of the corners passed on
  // matters as well, as it numbers the next level.
  Split(level + 1, index * 4 + 0, c0, e2, e1);
  Split(level + 1, index * 4 + 1, e2, c1, e0);
  Split(level + 1, index * 4 + 2, e1, e0, c2);
  Split(level + 1, index * 4 + 3, e0, e1, e2);
}

void SkyZoneGrid::Direction(uint32_t zone, int32_t x0, int32_t x1, double direction[3]) const {
  const Zone& z = zones_[zone];
  // Coordinates of 0 give the zone's centre, and 2147483647 gives an offset of exactly `scale_`
  // along the axis.
  const double u = x0 / kMaxCoordinate * scale_, v = x1 / kMaxCoordinate * scale_;
  for (int a = 0; a < 3; ++a) direction[a] = z.centre[a] + u * z.axis0[a] + v * z.axis1[a];
  Normalise(direction);
}

// The inverse of Direction, for a unit vector. It compares against each centre in turn, and on a
// tie the lowest zone number wins.
uint32_t SkyZoneGrid::Place(const double direction[3], int32_t* x0, int32_t* x1) const {
  uint32_t best = 0;
  for (uint32_t i = 1; i < zones_.size(); ++i) {
    if (Dot(zones_[i].centre, direction) > Dot(zones_[best].centre, direction)) best = i;
  }
  const Zone& z = zones_[best];
  const double mu0 = Dot(direction, z.axis0), mu1 = Dot(direction, z.axis1);
  // The cosine of the angle from the centre. Dividing by it gives tangent-plane coordinates, which
  // are then rounded to the nearest integer.
  const double sd = std::sqrt(1.0 - mu0 * mu0 - mu1 * mu1);
  *x0 = static_cast<int32_t>(std::floor(0.5 + mu0 / (sd * scale_) * kMaxCoordinate));
  *x1 = static_cast<int32_t>(std::floor(0.5 + mu1 / (sd * scale_) * kMaxCoordinate));
  return best;
}

// `stars` is touched only after all the files have been accepted, so a failure leaves it as it
// was.
bool ConvertHipparcos(const HipparcosSources& sources, std::vector<CatalogueStar>* stars, HipparcosReport* report,
                      std::string* error) {
  std::map<uint32_t, double> parallaxErrors;
  std::map<uint32_t, uint32_t> henryDraper;
  std::map<uint32_t, std::string> names;
  if (!ParseParallaxErrors(sources.parallaxErrors, &parallaxErrors, error) ||
      !ParseCrossIds(sources.crossIds, &henryDraper, error) || !ParseNames(sources.names, &names, error)) {
    return false;
  }
  const std::vector<std::string> spectral = Lines(sources.spectralTypes);
  *report = HipparcosReport();
  std::vector<Converted> converted;
  for (int f = 0; f < 3; ++f) {
    const std::vector<uint8_t>& bytes = sources.zoneFiles[f];
    ZoneFile file;
    if (!ParseZoneHeader(bytes, kHipparcosZoneFiles[f], &file, error)) return false;
    const SkyZoneGrid grid(file.level);
    // Records hold no zone number. Their zone follows from their place in the file, so this
    // pointer has to advance over skipped records too, which the loop header does.
    const uint8_t* record = bytes.data() + kHeaderBytes + 4 * file.zoneCount;
    for (uint32_t zone = 0; zone < file.zoneCount; ++zone) {
      const uint32_t count = U32(bytes.data() + kHeaderBytes + 4 * zone);
      for (uint32_t r = 0; r < count; ++r, record += kRecordBytes) {
        ++report->records;
        const uint32_t word = U32(record);
        // The low 24 bits are the HIP number and the high 8 bits the component.
        const uint32_t hip = word & 0xFFFFFFu;
        const int32_t parallax = I32(record + 24);  // 0.01 mas
        if (hip == 0) continue;
        const auto err = parallaxErrors.find(hip);
        // Both sides are in 0.01 mas. A parallax of 10 mas is 1000: an error of 1.9 gives 950 and
        // the star stays, while 2.0 gives 1000 and it is dropped.
        if (parallax <= 0 || err == parallaxErrors.end() || !(err->second * 100.0 * 5.0 < parallax)) {
          ++report->parallaxDropped;
          continue;
        }
        double direction[3];
        grid.Direction(zone, I32(record + 4), I32(record + 8), direction);
        const double apparent =
            (file.minMagnitude + static_cast<double>(record[13]) * file.magnitudeRange / file.magnitudeSteps) / 1000.0;
        // Spreads 0 to 127 over -0.5 to 3.5.
        const double bv = record[12] * (4.0 / 127.0) - 0.5;
        const uint32_t spIndex = uint32_t{record[14]} | uint32_t{record[15]} << 8;
        // An index past the list gives an empty type, and the class is then derived from the
        // colour.
        const std::string type = spIndex < spectral.size() ? spectral[spIndex] : std::string();
        const double parallaxMas = parallax / 100.0;
        // The -10 allows for the parallax being in mas: at 100 mas, which is 10 parsecs, the
        // absolute and apparent magnitudes are equal.
        const double absolute = apparent + 5.0 * std::log10(parallaxMas) - 10.0;
        const double lightYears = 1000.0 / parallaxMas * kLightYearsPerParsec;
        double galactic[3];
        for (int a = 0; a < 3; ++a) galactic[a] = Dot(kGalactic[a], direction) * lightYears;
        const double offset[3] = {galactic[1], galactic[2], galactic[0]};  // x l=90, y north, z l=0
        Converted c;
        c.hip = hip;
        c.component = word >> 24;
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
          const double units = kReferencePosition[a] + std::floor(offset[a] * 32.0 + 0.5);
          // The range is tested before the cast to an integer. Once one axis fails, the remaining
          // ones store 0 and the star is skipped.
          inside = inside && units >= 0.0 && units < 16384.0 * 320.0;
          c.position[a] = inside ? static_cast<int32_t>(units) : 0;
        }
        if (!inside) {
          ++report->outside;
          continue;
        }
        SectorStar& s = c.star.record;
        SpectralClass sc = ParseSpectralType(type);
        // Has to come before an unknown kind is replaced, since the replacement is looked up by
        // this temperature.
        const double temperature = BandTemperature(sc, bv);
        if (sc.kind < 0) {
          const StarClassTable* table = GetStarClassTable(0);
          const StarClassKey key =
              table ? table->ClassAtTemperature(static_cast<uint32_t>(temperature)) : StarClassKey::Make(4, 5);
          sc.kind = key.kind;
          sc.digit = key.digit;
        }
        // Kind in bits 0 to 5, digit in 6 to 9, luminosity in 10 to 14. G2V is 4 + 2 * 64 + 18 *
        // 1024 = 18564.
        s.classFlags = static_cast<uint16_t>((static_cast<uint32_t>(sc.kind) & 0x3Fu) | (sc.digit & 0xFu) << 6 |
                                             (sc.luminosity & 0x1Fu) << 10);
        s.temperature = static_cast<int32_t>(temperature);
        // L = R^2 (T / 5778)^4 gives back the absolute magnitude.
        const double luminosity = std::pow(10.0, (4.83 - absolute) / 2.5);
        const double radius = std::sqrt(luminosity) * (5778.0 / temperature) * (5778.0 / temperature);
        // Stored in 1/32768 of the Sun's radius: magnitude 4.83 at 5778 K gives 32768. The clamp
        // keeps the value positive and within 32 bits.
        s.radius = static_cast<int32_t>(std::clamp(std::floor(radius * 32768.0 + 0.5), 1.0, 2147483647.0));
        // Mass from L = M^3.5 (white dwarfs 0.6), age from the lifetime.
        const bool whiteDwarf = sc.kind >= 25 && sc.kind <= 39;
        const double mass = whiteDwarf ? 0.6 : std::clamp(std::pow(luminosity, 1.0 / 3.5), 0.08, 120.0);
        // In 1/256 solar masses. The upper clamp of 120 gives 30720, which fits the 16-bit field,
        // and a white dwarf gets 154.
        s.mass = static_cast<uint16_t>(std::floor(mass * 256.0 + 0.5));
        // Works from the stored mass, so the line above must run first.
        const uint32_t lifetime = MainSequenceLifetime(s.mass);
        const bool evolved = sc.luminosity >= 1 && sc.luminosity <= 13;
        // Luminosity indices 1 to 13 cover the supergiants down to class III and get the full
        // lifetime. Classes IV and V get half of it.
        const uint32_t age = whiteDwarf ? 3000u : evolved ? lifetime : lifetime / 2;
        s.age = static_cast<uint16_t>(std::clamp<uint32_t>(age, 1u, 13200u));
        s.magnitude = kMagnitudeNotComputed;
        s.setupValue = 0xF4240000u;
        s.regionId = 0xFFFF;
        s.source = 5;
        converted.push_back(c);
      }
    }
  }
  // A HIP number's first component (lowest id) is the primary; the others
  // are its companions.
  std::map<uint32_t, uint32_t> primaryComponent;
  // Runs over the stars of all three files, as the components of one HIP number may lie in
  // different ones.
  for (const Converted& c : converted) {
    auto found = primaryComponent.find(c.hip);
    if (found == primaryComponent.end() || c.component < found->second) primaryComponent[c.hip] = c.component;
  }
  std::map<uint64_t, uint32_t> nextIndex;
  int32_t nextId = 0;
  // New stars continue after those already in the list: one past the highest index used in each
  // cell, and one past the highest id.
  for (const CatalogueStar& s : *stars) {
    const SystemAddress address = s.record.Address();
    nextIndex[address.CellPart().Value()] = std::max(nextIndex[address.CellPart().Value()], address.SystemIndex() + 1);
    nextId = std::max(nextId, s.record.ownId + 1);
  }
  std::map<uint32_t, int32_t> primaryId;
  std::vector<bool> isPrimary(converted.size());
  for (size_t i = 0; i < converted.size(); ++i) {
    // The map serves here as a set of HIP numbers already seen, so that two records with the same
    // number and component don't both become primaries.
    isPrimary[i] = primaryComponent[converted[i].hip] == converted[i].component && !primaryId.count(converted[i].hip);
    if (isPrimary[i]) primaryId[converted[i].hip] = -1;
  }
  // Emptied because the passes below fill it with real ids.
  primaryId.clear();
  // Primaries go first, so that their ids exist when the companions look them up.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < converted.size(); ++i) {
      Converted& c = converted[i];
      const bool primary = isPrimary[i];
      if (primary != (pass == 0)) continue;
      SectorStar& s = c.star.record;
      // Ends at the highest level, up to 7, whose lower mass bound the star reaches.
      uint32_t level = 0;
      while (level < 7 && s.mass >= CellMassBounds[level + 1]) ++level;
      const SystemAddress cell = SystemAddress::FromGalacticUnits(c.position[0], c.position[1], c.position[2], level);
      // A cell not met before starts at index 0. The reference lets the increment below update the
      // map.
      uint32_t& index = nextIndex[cell.Value()];
      // A star that finds its cell full is left out and uses up neither an index nor an id.
      if (uint64_t{index} >= CellIndexLimit(level)) {
        ++report->outside;
        continue;
      }
      s.address = SystemAddress::PackSystem(cell.FullX(), cell.FullY(), cell.FullZ(), level, index++).Value();
      // Offsets are measured from the cell's low corner, in the same 1/32 light-year units as the
      // position.
      s.offsets[0] = static_cast<uint16_t>(c.position[0] - static_cast<int32_t>(cell.FullX()) * kUnitsPerLevel0Cell);
      s.offsets[1] = static_cast<uint16_t>(c.position[1] - static_cast<int32_t>(cell.FullY()) * kUnitsPerLevel0Cell);
      s.offsets[2] = static_cast<uint16_t>(c.position[2] - static_cast<int32_t>(cell.FullZ()) * kUnitsPerLevel0Cell);
      s.ownId = nextId++;
      if (primary) {
        primaryId[c.hip] = s.ownId;
        s.primaryId = -1;
        s.hipparcos = c.hip;
        const auto hd = henryDraper.find(c.hip);
        s.henryDraper = hd == henryDraper.end() ? 0 : hd->second;
        const auto name = names.find(c.hip);
        if (name != names.end()) c.star.name = name->second;
      } else {
        // Stays -1 when the primary itself was left out because its cell was full.
        s.primaryId = primaryId.count(c.hip) ? primaryId[c.hip] : -1;
      }
      stars->push_back(c.star);
      ++report->converted;
    }
  }
  return true;
}

bool ReadHipparcosFixture(const std::string& path, std::vector<HipparcosFixtureStar>* stars, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in.good()) return Fail(error, path + ": cannot be read");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(lines[i]);
    HipparcosFixtureStar s;
    uint64_t hip = 0, component = 0, hd = 0;
    // Each row needs exactly 11 columns. The component is limited to 255 because it is packed into
    // one byte; only the HD column is checked for being empty, which means none.
    if (f.size() != 11 || !ParseUnsigned(f[0], 0xFFFFFF, &hip) || !ParseUnsigned(f[1], 255, &component) ||
        !ParseReal(f[2], &s.ra) || !ParseReal(f[3], &s.dec) || !ParseReal(f[4], &s.magnitude) ||
        !ParseReal(f[5], &s.bv) || !ParseReal(f[6], &s.parallax) || !ParseReal(f[7], &s.parallaxError) ||
        (!f[9].empty() && !ParseUnsigned(f[9], 0xFFFFFFFFu, &hd))) {
      return Fail(error, path + ": line " + std::to_string(i + 1) + " is malformed");
    }
    s.hip = static_cast<uint32_t>(hip);
    s.component = static_cast<uint32_t>(component);
    s.spectralType = f[8];
    s.henryDraper = static_cast<uint32_t>(hd);
    s.name = f[10];
    stars->push_back(s);
  }
  return true;
}

// Builds inputs that ConvertHipparcos can read back. Values are rounded to the steps of the
// format, so colour, magnitude and parallax return only approximately.
HipparcosSources WriteHipparcosFixture(const std::vector<HipparcosFixtureStar>& stars) {
  HipparcosSources sources;
  // The set removes duplicates and fixes the order. A type's position in `types` is also its line
  // in the text, which is the index the records store.
  std::set<std::string> typeSet;
  for (const HipparcosFixtureStar& s : stars) typeSet.insert(s.spectralType);
  const std::vector<std::string> types(typeSet.begin(), typeSet.end());
  for (const std::string& t : types) sources.spectralTypes += t + "\n";
  const int32_t minMagnitude[3] = {-2000, 6000, 7500};
  for (uint32_t level = 0; level < 3; ++level) {
    const SkyZoneGrid grid(level);
    std::vector<std::vector<uint8_t>> zones(grid.ZoneCount());
    for (const HipparcosFixtureStar& s : stars) {
      // Splits the stars by apparent magnitude: below 6.0, below 7.5, and the rest. Each star
      // lands in exactly one file.
      const uint32_t wanted = s.magnitude < 6.0 ? 0u : s.magnitude < 7.5 ? 1u : 2u;
      if (wanted != level) continue;
      const double ra = s.ra * M_PI / 180.0, dec = s.dec * M_PI / 180.0;
      const double direction[3] = {std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)};
      int32_t x0, x1;
      std::vector<uint8_t>& out = zones[grid.Place(direction, &x0, &x1)];
      // From here on the order of the writes is the record layout, and together they must come to
      // 28 bytes.
      PutU32(&out, s.hip | s.component << 24);
      PutU32(&out, static_cast<uint32_t>(x0));
      PutU32(&out, static_cast<uint32_t>(x1));
      const double bv = std::clamp(s.bv * 1000.0, -500.0, 3499.0);
      // The reverse of the converter's formula: 0.65 becomes 37, which reads back as about 0.665.
      // The clamp keeps the byte within 0 to 127.
      out.push_back(static_cast<uint8_t>(std::floor(0.5 + 127.0 * ((500.0 + bv) / 4000.0))));
      // Twenty steps per magnitude match the range of 12800 and the 256 steps in the header below:
      // magnitude 0.0 in the first file gives 40.
      out.push_back(static_cast<uint8_t>(
          std::clamp(std::floor(20.0 * (s.magnitude - minMagnitude[level] / 1000.0)), 0.0, 255.0)));
      const uint32_t sp = static_cast<uint32_t>(std::find(types.begin(), types.end(), s.spectralType) - types.begin());
      out.push_back(static_cast<uint8_t>(sp));
      out.push_back(static_cast<uint8_t>(sp >> 8));
      // These two words fill bytes 16 to 23, which the converter doesn't read, and put the
      // parallax at byte 24.
      PutU32(&out, 0);
      PutU32(&out, 0);
      PutU32(&out, static_cast<uint32_t>(std::floor(0.5 + 100.0 * s.parallax)));
    }
    std::vector<uint8_t>& file = sources.zoneFiles[level];
    for (uint32_t v : {kZoneMagic, 0u, 0u, 8u, level, static_cast<uint32_t>(minMagnitude[level]), 12800u, 256u}) {
      PutU32(&file, v);
    }
    // All the counts come before the first record, and both loops run in zone order, since that
    // order is what ties a record to its zone.
    for (const std::vector<uint8_t>& zone : zones) PutU32(&file, static_cast<uint32_t>(zone.size() / kRecordBytes));
    for (const std::vector<uint8_t>& zone : zones) file.insert(file.end(), zone.begin(), zone.end());
  }
  char line[128];
  for (const HipparcosFixtureStar& s : stars) {
    // Written once per star, so the components of one HIP number repeat the line; the parser keeps
    // the first.
    std::snprintf(line, sizeof(line), "%u %.2f\n", s.hip, s.parallaxError);
    sources.parallaxErrors += line;
    if (s.henryDraper != 0 && s.component == 0) {
      // Five columns with HD in the fourth, one of the two shapes ParseCrossIds accepts.
      std::snprintf(line, sizeof(line), "%u\t\t0\t%u\t0\n", s.hip, s.henryDraper);
      sources.crossIds += line;
    }
    if (!s.name.empty()) sources.names += std::to_string(s.hip) + "|_(\"" + s.name + "\") 1\n";
  }
  return sources;
}

}  // namespace standin
