// GalaxyModelQueries: the galaxy model's generated names and density queries
// over a bound density model and catalogue, in the forms the galaxy service
// offers them (doubles scaled from the fixed-point results, the raw numbers
// beside them).
//
// Read-only: any thread may call once the catalogue's name tables are
// prepared. Either root may be null until bound; callers test readiness
// first.
#pragma once

#include <cstdint>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/data/star_data.h"

class GalaxyModelQueries {
 public:
  GalaxyModelQueries(const GalaxyDensityMap* map, const StarData* stars) : map_(map), stars_(stars) {}

  // The permuted number spelt in name class g (0 to 3) with, for classes 1
  // to 3, a blank and a number from the permuted value's low bits.
  oStringA FormatGeneratedName(uint64_t number, uint32_t nameClass) const;
  oStringA GeneratedName(uint64_t number) const { return stars_->NameFromNumber(number); }

  double PopulationMapValue(SystemAddress cell) const { return map_->PopulationMapValue(cell) / 32768.0; }
  uint32_t DensityQuery(SystemAddress cell) const { return map_->VerticalFraction(cell); }
  double CellMass(SystemAddress cell) const { return static_cast<double>(map_->CellMass(cell)) / 65536.0; }
  uint64_t CellMassFixed(SystemAddress cell) const { return map_->CellMass(cell); }
  uint32_t PlaneDensity(SystemAddress cell) const { return map_->PlaneDensity(cell); }
  double PlaneDensityValue(SystemAddress cell) const { return map_->PlaneDensity(cell) / 32768.0; }
  uint32_t CoreDensity(SystemAddress cell) const { return map_->CoreDensity(cell); }

 private:
  const GalaxyDensityMap* map_;
  const StarData* stars_;
};
