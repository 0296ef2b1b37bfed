/*
 * Answers questions about one packed star record: its name, class, mass, brightness, colours and
 * distance to others. The functions decode fixed-point fields, and the record's kind number
 * indexes both kind tables. Brightness runs through GetAbsoluteMagnitude, on which GetLuminosity
 * and IsFaint build; class colours go from luminosity index to table number to a table lookup. The
 * name and the magnitude are written back into the record on first use, so the functions that need
 * them take it by non-const reference.
 */
#include "galaxy/sectors/sector_stars.h"

#include <cmath>
#include <cstring>

#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/system_names.h"
#include "src/core/memory/resource_arena.h"

// The position is the kind number held in a record, and kStarKindColours follows the same order.
// Code tests kinds by number (40 is N, 41 H, 44 Nebula, 45 RemnantNebula), so an entry inserted in
// the middle would shift the meaning of those tests.
const char* const kStarKindLetters[kStarKindCount] = {"O",
                                                      "B",
                                                      "A",
                                                      "F",
                                                      "G",
                                                      "K",
                                                      "M",
                                                      "L",
                                                      "T",
                                                      "TTS",
                                                      "AeBe",
                                                      "Y",
                                                      "W",
                                                      "WN",
                                                      "WNC",
                                                      "WC",
                                                      "WO",
                                                      "CS",
                                                      "C",
                                                      "CN",
                                                      "CJ",
                                                      "CH",
                                                      "CHd",
                                                      "MS",
                                                      "S",
                                                      "D",
                                                      "DA",
                                                      "DAB",
                                                      "DAO",
                                                      "DAZ",
                                                      "DAV",
                                                      "DB",
                                                      "DBZ",
                                                      "DBV",
                                                      "DO",
                                                      "DOV",
                                                      "DQ",
                                                      "DC",
                                                      "DCV",
                                                      "DX",
                                                      "N",
                                                      "H",
                                                      "SupermassiveBlackHole",
                                                      "X",
                                                      "Nebula",
                                                      "RemnantNebula",
                                                      "BigText",
                                                      "NoSystem",
                                                      "ERROR"};

const uint32_t kStarKindColours[kStarKindCount] = {
    0xFF0000FF, 0xFF140AF0, 0xFF3C1EDC, 0xFF646496, 0xFF969646, 0xFFB43C1E, 0xFFFF280A, 0xFFFF1E00, 0xFF800000,
    0xFF800000, 0xFF800000, 0xFF800000, 0xFFC8C8FF, 0xFFC8C8FF, 0xFFC8C8FF, 0xFFC8C8FF, 0xFFC8C8FF, 0xFF969646,
    0xFF969646, 0xFF969646, 0xFF969646, 0xFF969646, 0xFF969646, 0xFF969646, 0xFF969646, 0xFFC8C8DC, 0xFFC8C8DC,
    0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC,
    0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFFC8C8DC, 0xFF646464, 0xFF000000, 0xFF5A6470, 0xFF1E281E, 0xFF1E281E,
    0xFF000000, 0xFF000000, 0xFF000000, 0x00000000};

const char* const kLuminosityClassNames[kLuminosityClassCount] = {
    "O",  "I",   "Ia0",  "Ia",  "Ib", "Iab", "II",  "IIa", "IIab", "IIb", "III", "IIIa",     "IIIab", "IIIb",
    "IV", "IVa", "IVab", "IVb", "V",  "Va",  "Vab", "Vb",  "Vz",   "VI",  "VII", "NoSystem", "ERROR"};

// The result is the number GetStarClassTable takes, so V and its variants (18 to 22) give 0. Index
// 24, VII, which the remnant set-up stores, falls through to 8 like everything above it, and
// GetClassColour then uses the kind's own colour.
uint32_t LuminosityCategory(uint32_t index) {
  if (index == 0 || index == 2) return 1;
  if (index == 1 || index == 3 || index == 5) return 2;
  if (index == 4) return 3;
  if (index >= 6 && index <= 9) return 7;
  if (index >= 10 && index <= 13) return 4;
  if (index >= 14 && index <= 17) return 5;
  if (index >= 18 && index <= 22) return 0;
  if (index == 23) return 6;
  return 8;
}

oStringA FormatStarClass(uint32_t kind, uint32_t digit, uint32_t luminosityIndex) {
  switch (kind) {
    case 40:
      return oStringA("Neutron Star");
    case 41:
      return oStringA("Black Hole");
    case 42:
      return oStringA("Supermassive Black Hole");
    case 43:
      return oStringA("Exotic Star");
    case 44:
    case 45:
      return oStringA("Nebula");
    default:
      break;
  }
  oStringA text(kind < kStarKindCount ? kStarKindLetters[kind] : "ERROR");
  // The record's digit field has four bits and can hold up to 15; the remainder keeps the output
  // to one character, so 12 would print as 2.
  text.AppendChar(static_cast<char>('0' + digit % 10));
  text.AppendChar(' ');
  text.AppendCString(luminosityIndex < kLuminosityClassCount ? kLuminosityClassNames[luminosityIndex] : "ERROR");
  return text;
}

// An index outside the table gives an empty string here, not the "ERROR" of FormatStarClass, and
// kinds 40 to 45 give their raw table entry, such as "N" for 40.
oStringA GetSpectralLetters(uint32_t kind) {
  if (kind >= kStarKindCount || kStarKindLetters[kind] == nullptr) return oStringA();
  return oStringA(kStarKindLetters[kind]);
}

namespace sector_star {
namespace {

constexpr int32_t kMagnitude20 = 0x140000;
constexpr int32_t kMagnitude6 = 0x60000;
constexpr int64_t kMagnitudeFactor = 71172;  // 1.086, 16 fraction bits

// 4.83 - 1.086 (4 ln t + 2 ln r): t and r the temperature and radius in
// solar units with 24 and 18 fraction bits. 16.16.
int32_t MagnitudeFromLogs(int64_t lnT24, int64_t lnR24) {
  // Luminosity goes with the fourth power of temperature and the square of radius, so the logs
  // add. Both inputs need 24 fraction bits; the factor adds 16, and the shift by 24 leaves 16.16.
  // Two zero logs give the Sun's 4.83.
  const int64_t lnL = 4 * lnT24 + 2 * lnR24;
  return static_cast<int32_t>(kSolarMagnitude - ((lnL * kMagnitudeFactor) >> 24));
}

// Views the 32-bit arena pointer as a plain integer so that the atomic built-ins can work on it; 0
// means that no name is stored yet.
uint32_t* NameSlot(SectorStar& star) { return reinterpret_cast<uint32_t*>(&star.name); }

}  // namespace

oStringA GetName(SectorStar& star, const ISystemNameSource* metaData, const SystemNames& names) {
  // The acquire pairs with the release in the exchange below: a reader that sees the offset also
  // sees the characters written before it.
  const uint32_t cached = __atomic_load_n(NameSlot(star), __ATOMIC_ACQUIRE);
  if (cached != 0) {
    const char* text = Ptr32<char>::FromOffset(cached).Get();
    if (text != nullptr) return oStringA(text);
  }
  oStringA name;
  const SystemAddress address = star.Address();
  if (star.Kind() == 45) {
    const uint32_t index = address.SystemIndex();
    const uint32_t level = address.CellLevel();
    // A kind 45 record borrows the name of the system one index before it in the same cell. The
    // index sits above the cell bits, which shrink by three per level: shift 44 at level 0, 41 at
    // level 1.
    const SystemAddress previous(address.CellPart().Value() | (uint64_t{index - 1} << (44u - 3u * level)));
    names.BuildSystemName(&name, previous, star.offsets[0], star.offsets[1], star.offsets[2]);
    name.AppendCString(" Nebula");
  } else if (metaData == nullptr || !metaData->AuthoredName(star.address, &name)) {
    names.BuildSystemName(&name, address, star.offsets[0], star.offsets[1], star.offsets[2]);
  }
  ResourceArena* arena = ResourceArena::Get();
  // Without an arena, or without room in it, the caller still gets the name; it is just built
  // again on the next call.
  if (arena == nullptr) return name;
  const uint32_t length = name.Length();
  char* copy = static_cast<char*>(arena->Allocate(length + 1, 1));
  if (copy == nullptr) return name;
  if (length != 0) std::memcpy(copy, name.Text(), length);
  copy[length] = 0;
  uint32_t expected = 0;
  const uint32_t offset = arena->OffsetOf(copy);
  // The copy must be complete, terminator included, before this exchange, since other threads may
  // read it straight afterwards.
  if (!__atomic_compare_exchange_n(NameSlot(star), &expected, offset, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    arena->Free(copy);  // another reader stored the same name first
  }
  return name;
}

oStringA GetClassText(const SectorStar& star) {
  return FormatStarClass(star.Kind(), star.SubclassDigit(), star.LuminosityIndex());
}

uint32_t GetMass(const SectorStar& star) {
  // The field has 8 fraction bits and the result 12, so 256 becomes 4096, one solar mass. For kind
  // 42 the field holds a logarithm, because 16 bits with 8 fraction bits end just below 256 solar
  // masses.
  const uint32_t value = uint32_t{star.mass} << 4;
  if (star.Kind() == 42) {
    uint32_t result = 0;
    FixedExp(value, result);
    return result;
  }
  return value;
}

int32_t GetAbsoluteMagnitude(SectorStar& star) {
  const int32_t cached = __atomic_load_n(&star.magnitude, __ATOMIC_RELAXED);
  // Values above 40.0 count as not computed; the marker kMagnitudeNotComputed is 50.0. Relaxed
  // order is enough because the number stands alone and racing readers store the same one.
  if (cached <= 0x280000) return cached;
  const int64_t t = star.temperature;
  const int64_t r = star.radius;
  // A zero has no logarithm. Black holes from the remnant set-up have temperature 0 and get 20.0
  // here, which is not stored, so their cache keeps the marker.
  if (t == 0 || r == 0) return kMagnitude20;
  const uint32_t kind = star.Kind();
  if (kind == 44 || kind == 45) return kMagnitude6;
  int32_t magnitude;
  if (kind == 40) {
    // Kelvin x 290 reads as T / 57852 with 24 fraction bits (a tenth of the
    // solar ratio); kilometres with 15 fraction bits to solar radii with 32.
    const int64_t lnT = FixedLog24x64s(t * 290);
    const int64_t lnR = FixedLog32x64s((r * 0x303E0000ll) >> 32) >> 8;
    magnitude = MagnitudeFromLogs(lnT, lnR);
  } else {
    // The temperature is in kelvins and the radius has 15 fraction bits. For 5778 and 32768 both
    // ratios are 1.0, both logs are zero and the magnitude is 4.83.
    const int64_t lnT = FixedLog24x64s((t << 24) / 5778);
    const int64_t lnR = FixedLog18x64s(r << 3) << 6;
    magnitude = MagnitudeFromLogs(lnT, lnR);
  }
  __atomic_store_n(&star.magnitude, magnitude, __ATOMIC_RELAXED);
  return magnitude;
}

uint64_t GetLuminosity(SectorStar& star) {
  const uint32_t kind = star.Kind();
  const int32_t cached = __atomic_load_n(&star.magnitude, __ATOMIC_RELAXED);
  // Tests the cache before GetAbsoluteMagnitude is called: a black hole of zero temperature would
  // otherwise get the fixed 20.0 and a small luminosity instead of none.
  if (cached > 0x280000 && (kind == 41 || kind == 42)) return 0;
  const int64_t magnitude = GetAbsoluteMagnitude(star);
  // 10^(0.4 (4.83 - M)) = e^(0.4 ln 10 (4.83 - M)); 0.4 ln 10 = 0.921034 in 24 bits.
  const int64_t exponent = ((kSolarMagnitude - magnitude) * 15452387) >> 16;
  // Magnitude 4.83 makes the exponent 0 and the result 1.0, or 0x1000000; 2.5 magnitudes brighter
  // gives about ten times that.
  return static_cast<uint64_t>(FixedExp24x64(exponent));
}

bool IsFaint(SectorStar& star) {
  const uint32_t kind = star.Kind();
  if (kind == 40 || kind == 41 || kind == 42) return true;
  if (kind == 44) return false;
  // The two constants add up to 922170, so a star is faint above magnitude 14.07 or so. Kind 45
  // also comes through here, and its fixed 6.0 is not faint.
  return GetAbsoluteMagnitude(star) - 266810 > 0xA0000;
}

uint32_t GetKindColour(const SectorStar& star) {
  return star.Kind() < kStarKindCount ? kStarKindColours[star.Kind()] : 0;
}

uint32_t GetClassColour(const SectorStar& star) {
  const uint32_t category = LuminosityCategory(star.LuminosityIndex());
  if (category == 8) return GetKindColour(star);
  const StarClassTable* table = GetStarClassTable(category);
  if (table == nullptr) return 0xFF000000u;
  int32_t kind = static_cast<int32_t>(star.Kind());
  uint32_t digit = star.SubclassDigit();
  // The set-up overwrites the kind with 9 or 10 for young stars, so the class that the lookup
  // needs is found again from the temperature in table 0.
  if (kind == 9 || kind == 10) {
    const StarClassTable* main = GetStarClassTable(0);
    if (main == nullptr) return 0xFF000000u;
    const StarClassKey key = main->ClassAtTemperature(static_cast<uint32_t>(star.temperature));
    kind = key.kind;
    digit = key.digit;
  }
  return table->Lookup(StarClassKey::Make(kind, digit > 9 ? 9 : digit)).colour;
}

// Mixes each of the four bytes on its own, the top one included; factor 0 gives the kind colour
// and 1 the class colour. Bytes 100 and 200 at 0.65 give about 165. The factor must stay within 0
// to 1, or a result could leave its byte.
uint32_t GetBlendedColour(const SectorStar& star, float factor) {
  const uint32_t a = GetKindColour(star);
  const uint32_t b = GetClassColour(star);
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    const float x = static_cast<float>((a >> shift) & 0xFF) / 255.0f;
    const float y = static_cast<float>((b >> shift) & 0xFF) / 255.0f;
    const float mixed = x * (1.0f - factor) + y * factor;
    out |= static_cast<uint32_t>(mixed * 255.0f) << shift;
  }
  return out;
}

uint32_t GetTintColour(const SectorStar& star) { return GetBlendedColour(star, 0.65f); }

uint64_t DistanceSquared(const SectorStar& star, SystemAddress cell, uint16_t x, uint16_t y, uint16_t z) {
  const SystemAddress own = star.Address();
  const int64_t deltas[3] = {
      int64_t{SystemAddress::DeltaXUnits(own, cell)} + star.offsets[0] - x,
      int64_t{SystemAddress::DeltaYUnits(own, cell)} + star.offsets[1] - y,
      int64_t{SystemAddress::DeltaZUnits(own, cell)} + star.offsets[2] - z,
  };
  uint64_t sum = 0;
  for (int64_t d : deltas) {
    const uint64_t twice = static_cast<uint64_t>(d < 0 ? -d : d) * 2;
    // The low bits go per axis, before the sum. An axis difference of 3 units gives 36, which
    // becomes 0; a difference of 5 gives 100, which becomes 64.
    sum += (twice * twice) & ~uint64_t{63};
  }
  return sum;
}

uint64_t BarycentreDistance(const SectorStar& star, const SectorStar& other) {
  const uint64_t d2 = DistanceSquared(star, other.Address(), other.offsets[0], other.offsets[1], other.offsets[2]);
  // A double cannot hold every 64-bit square exactly, so this is an estimate that the two loops
  // step to the exact integer root, rounded down.
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(d2)));
  while (root * root > d2) --root;
  while ((root + 1) * (root + 1) <= d2) ++root;
  const uint64_t total = uint64_t{star.mass} + other.mass;
  if (total == 0) return 0;
  // The star's share of the distance is the other's part of the total mass, in 256ths. With masses
  // 256 and 768 the share is 192, so a root of 640 gives 480.
  const uint64_t share = (uint64_t{other.mass} << 8) / total;
  return (root * share) >> 8;
}

uint64_t InfluenceRadius(const SectorStar& star, const SectorStar* other) {
  // The nebula set-ups leave a logarithm in the mass field, so a mass ratio against kinds 44 and
  // 45 would mean nothing.
  if (other == nullptr || other->Kind() >= 44) return 40960;
  const uint64_t distance = BarycentreDistance(star, *other);
  const uint64_t own = GetMass(star);
  const uint64_t theirs = GetMass(*other);
  if (theirs == 0) return 40960;
  const int32_t ratio = static_cast<int32_t>((own << 12) / theirs);
  // 1365 is a third with 12 fraction bits, so this is a cube root: eight times the other's mass
  // about doubles the distance. A negative result is cut to 0 before the cast, which would turn it
  // into a huge number.
  const int32_t root = FixedPow12(ratio, 1365);
  return distance * static_cast<uint64_t>(root < 0 ? 0 : root);
}

}  // namespace sector_star
