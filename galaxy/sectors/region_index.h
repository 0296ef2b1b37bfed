// RegionIndex: the regions of a bound GalaxyRegions root made searchable: the
// region map (name -> record, case-insensitive, the first record of a name
// wins), one RegionSphere per sphere of every mapped region, and the region
// tree over them.
//
// Build runs once on one thread; every query after it only reads and may run
// on any thread at once. Positions are light years.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"
#include "galaxy/sectors/galaxy_regions.h"
#include "galaxy/sectors/region_tree.h"
#include "src/core/containers/array.h"
#include "src/core/text/string_keys.h"

class RegionIndex {
 public:
  RegionIndex() = default;
  ~RegionIndex();
  RegionIndex(const RegionIndex&) = delete;
  RegionIndex& operator=(const RegionIndex&) = delete;

  // Maps the root's regions and inserts their spheres into the tree, in the
  // map's order. False when memory ran out.
  bool Build(const GalaxyRegions& root);
  // The same in steps: the map (a later record of a name already mapped is
  // left out), one sphere per sphere of every mapped region in map order,
  // then the tree insertion from a position; InsertSpheres stops once
  // `stop()` answers true before an item and answers the next position.
  bool MapRegions(const GalaxyRegions& root);
  bool MakeSpheres();
  template <class Stop>
  uint32_t InsertSpheres(uint32_t from, Stop stop) {
    uint32_t i = from;
    for (; i < spheres_.Count(); ++i) {
      if (stop()) return i;
      tree_.Insert(spheres_[i]);
    }
    return i;
  }
  uint32_t SphereCount() const { return spheres_.Count(); }
  // Sphere i in the order MakeSpheres made them.
  const RegionSphere& Sphere(uint32_t i) const { return *spheres_[i]; }
  uint32_t RegionCount() const { return map_.Count(); }

  // The region of that name (case-insensitive), or null.
  const RegionRecord* FindRegion(const char* name) const;
  // The region whose sphere contains the point, the smallest sphere winning
  // (the first in tree order among equals); null when none.
  const RegionRecord* NamingRegion(const float point[3]) const;
  // The id of the first sphere a query of 0.05 LY around the point returns
  // (its bounding box is enough); 0 when none.
  uint16_t RegionOfPosition(const float point[3]) const;
  // True when the centre of the cell lies strictly inside some sphere.
  bool IsCellCentreInRegion(SystemAddress cell) const;
  // False when a query of 0.1 LY around the point returns a sphere of an
  // unflagged region; true otherwise.
  bool IsOutsideUnflaggedRegions(const float point[3]) const;

  const RegionTree& Tree() const { return tree_; }

 private:
  oHashMap<const char*, const RegionRecord*, oCStringNoCaseTraits> map_;
  oArray<RegionSphere*> spheres_;
  RegionTree tree_;
};
