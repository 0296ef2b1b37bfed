// Writes the stand-in galaxy's massive-star list ("MassiveStars/
// MassiveStars", type MassiveStarList; layout in
// game/galaxymap/massive_star_list.h): the catalogue's brightest stars,
// which the map draws as one point batch whatever their distance.
//
// The stand-in's choice: the stars of the catalogue (star records of kind
// below 40: no remnant) whose absolute magnitude is 2.0 or brighter (about
// 13 solar luminosities: the main-sequence stars from about two solar
// masses up and the giants), brightest first, catalogue order between
// equals, at most the kMassiveStarLimit brightest. The magnitude is the
// galaxy's own (sector_star::GetAbsoluteMagnitude: the kept value, else
// from the star's temperature and radius, in which the converted catalogue
// keeps its magnitude), worked out on a copy so the catalogue is left as it
// was. Of the converted Hipparcos catalogue's 120,000 stars some 69,000
// pass the bound; its 1000 brightest reach to about -3.3, the supergiants,
// bright giants and early B and O stars of ten solar masses and more, and
// as points of at least a pixel's radius they light under 2 % of the
// client's 640 x 360 picture, so the map's own stars stay legible.
//
// A record: the star's place in the map frame as the map's octree places
// it (SystemAddress::StarPositionLY); words 3 to 5 zero (no reader gives
// them a meaning); the point parameter 0 (the point's turn, which a round
// point sprite does not show); the brightness, the point's alpha, which the
// map's point kernel multiplies into its white and adds over the map: 0.1
// at the magnitude bound, rising linearly in magnitude (as the eye ranks
// stars) to 1 at -8.0 and brighter, so the least of them still shows over
// the Milky Way's points and only the great supergiants shine full.
//
// Pure functions of the catalogue; any thread. Bad input: a record that is
// no star, a remnant or one without temperature or radius (magnitude 20 or
// fainter) is left out; an empty catalogue gives an empty list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/galaxymap/massive_star_list.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace standin {

inline constexpr double kMassiveStarMagnitudeBound = 2.0;
inline constexpr double kMassiveStarFullMagnitude = -8.0;
inline constexpr float kMassiveStarLeastBrightness = 0.1f;
inline constexpr size_t kMassiveStarLimit = 1000;

// The star's absolute magnitude as the galaxy works it out; NaN for a
// record that cannot be a massive star (not a star, a remnant).
double MassiveStarMagnitude(const SectorStar& star);
// The point's brightness for an absolute magnitude within the bound.
float MassiveStarBrightness(double absoluteMagnitude);
// The catalogue indices of the massive stars, in list order.
std::vector<size_t> ChooseMassiveStars(const std::vector<CatalogueStar>& stars, size_t limit = kMassiveStarLimit);
// The list record of one chosen star.
MassiveStarListRecord MassiveStarListRecordOf(const CatalogueStar& star);
// The list's data: the 32-bit count, then the records.
std::vector<uint8_t> WriteMassiveStarList(const std::vector<CatalogueStar>& stars, size_t limit = kMassiveStarLimit);

}  // namespace standin
