// The star catalogue converted from the Hipparcos data of the sky atlas
// package (Debian "stellarium-data"): its three Hipparcos zone files
// ("stars_0_0v0_8.cat" to "stars_2_0v0_8.cat": a header of eight 32-bit
// words, a star count per zone of the level's geodesic grid, then 28-byte
// records), the spectral types ("stars_hip_sp_0v0_4.cat", one per line),
// the parallax errors ("hip_plx_err.dat"), the HD cross-identifications
// ("cross-id.dat") and the proper names ("star_names.fab").
//
// Every reader checks sizes, counts and fields and fails with a message;
// nothing in the files can make it read outside them. Stars whose parallax
// error is unknown or 20 % or more are left out. Positions go through the
// IAU galactic rotation (north +y, longitude 0 towards +z, longitude 90
// towards +x) from the Sun at the reference position. Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_galaxy/star_data_writer.h"

namespace standin {

// The file names inside the package's star folder.
extern const char* const kHipparcosZoneFiles[3];
extern const char* const kHipparcosSpectralFile;
extern const char* const kHipparcosParallaxErrorFile;
extern const char* const kHipparcosCrossIdFile;

// The files' contents.
struct HipparcosSources {
  std::vector<uint8_t> zoneFiles[3];
  std::string spectralTypes;
  std::string parallaxErrors;
  std::string crossIds;
  std::string names;
};

// Reads the files; false (nothing read) when a zone file is missing.
bool ReadHipparcosSources(const std::string& starFolder, const std::string& namesFile, HipparcosSources* sources);

// The geodesic grid of the zone files: 20 icosahedron faces, each cut in
// four per level; a star's place is two coordinates in its zone's tangent
// plane.
class SkyZoneGrid {
 public:
  explicit SkyZoneGrid(uint32_t level);
  uint32_t ZoneCount() const { return static_cast<uint32_t>(zones_.size()); }
  // The unit direction (J2000 equatorial) of a record's coordinates.
  void Direction(uint32_t zone, int32_t x0, int32_t x1, double direction[3]) const;
  // A zone and coordinates for a direction (the nearest zone centre).
  uint32_t Place(const double direction[3], int32_t* x0, int32_t* x1) const;

 private:
  struct Zone {
    double centre[3], axis0[3], axis1[3];
  };
  void Split(uint32_t level, uint32_t index, const double* c0, const double* c1, const double* c2);
  std::vector<Zone> zones_;
  uint32_t level_;
  double scale_ = 0.0;
};

struct HipparcosReport {
  uint32_t records = 0;    // records read
  uint32_t converted = 0;  // stars added
  uint32_t parallaxDropped = 0;
  uint32_t outside = 0;  // outside the galaxy or past their cell's index range
};

// Appends the converted stars to `stars` (which may hold stars already,
// Sol first: their cells' indices are kept). False with a message when a
// file is malformed.
bool ConvertHipparcos(const HipparcosSources& sources, std::vector<CatalogueStar>* stars, HipparcosReport* report,
                      std::string* error);

// One star of a fixture, written in the package's layout.
struct HipparcosFixtureStar {
  uint32_t hip = 0;
  uint32_t component = 0;
  double ra = 0, dec = 0;  // degrees, J2000
  double magnitude = 0, bv = 0;
  double parallax = 0, parallaxError = 0;  // mas
  std::string spectralType;
  uint32_t henryDraper = 0;
  std::string name;
};
// Reads the fixture table (see data/standin/galaxy/hipparcos_fixture.tsv).
bool ReadHipparcosFixture(const std::string& path, std::vector<HipparcosFixtureStar>* stars, std::string* error);
// The files the package would hold for these stars.
HipparcosSources WriteHipparcosFixture(const std::vector<HipparcosFixtureStar>& stars);

}  // namespace standin
