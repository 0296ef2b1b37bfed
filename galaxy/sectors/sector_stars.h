// Sector star operations: what the galaxy reads from a SectorStar record (its
// name, class text, mass, absolute magnitude and luminosity, faintness,
// colours and distances) and the tables they use (kind letters and colours,
// luminosity class names and categories).
//
// Any thread may call these once the record's cell is generated. The name
// and magnitude caches are filled by the first reader with an atomic store
// (the name by compare-and-swap: a losing copy is freed); every reader
// computes the same value. A record's name copy lives in the resource
// arena, which must be up.
#pragma once

#include <cstdint>

#include "galaxy/model/sector_star.h"
#include "src/core/text/string.h"

class SystemNames;

// Where a system's authored name comes from (the system metadata): found is
// set when a record with a name exists for the address; the name may be "".
class ISystemNameSource {
 public:
  virtual ~ISystemNameSource() = default;
  virtual bool AuthoredName(uint64_t address, oStringA* name) const = 0;
};

inline constexpr uint32_t kStarKindCount = 49;
inline constexpr uint32_t kLuminosityClassCount = 27;
extern const char* const kStarKindLetters[kStarKindCount];
extern const uint32_t kStarKindColours[kStarKindCount];
extern const char* const kLuminosityClassNames[kLuminosityClassCount];

// The class table number of a luminosity index (8: none).
uint32_t LuminosityCategory(uint32_t luminosityIndex);
// "Neutron Star", "Black Hole", ... for kinds 40 to 45; else letters, the
// digit and the luminosity class name ("G2 V"). Indexes outside the tables
// give "ERROR".
oStringA FormatStarClass(uint32_t kind, uint32_t digit, uint32_t luminosityIndex);
oStringA GetSpectralLetters(uint32_t kind);

// Absolute magnitude 4.83 and the threshold of faint stars, 16.16.
inline constexpr int32_t kSolarMagnitude = 316539;
inline constexpr int32_t kMagnitudeNotComputed = 0x320000;

namespace sector_star {

oStringA GetName(SectorStar& star, const ISystemNameSource* metaData, const SystemNames& names);
oStringA GetClassText(const SectorStar& star);
// Solar masses, 20.12.
uint32_t GetMass(const SectorStar& star);
// 16.16; computed once and cached in the record (not for the fixed answers).
int32_t GetAbsoluteMagnitude(SectorStar& star);
// Solar luminosities, 8.24 in 64 bits.
uint64_t GetLuminosity(SectorStar& star);
bool IsFaint(SectorStar& star);
uint32_t GetKindColour(const SectorStar& star);
uint32_t GetClassColour(const SectorStar& star);
uint32_t GetBlendedColour(const SectorStar& star, float factor);
uint32_t GetTintColour(const SectorStar& star);
// Squared doubled distance to a position (cell address and offsets, 1/32
// LY), the low 6 bits of each axis's square cleared.
uint64_t DistanceSquared(const SectorStar& star, SystemAddress cell, uint16_t x, uint16_t y, uint16_t z);
uint64_t BarycentreDistance(const SectorStar& star, const SectorStar& other);
// 20.12; 10.0 when there is no other star or it is a nebula or beyond.
uint64_t InfluenceRadius(const SectorStar& star, const SectorStar* other);

}  // namespace sector_star
