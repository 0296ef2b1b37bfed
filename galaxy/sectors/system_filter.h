// SystemFilter: which cells a GalaxySystemIterator enters and which stars
// it yields, with the range of sectors it walks and a 64-bit set of star
// kinds (bit k for kind k). Three kinds: a sphere, a sphere whose radius
// grows with each star's mass, and a box of cells.
//
// Filters are built by their caller (in its own storage) and read by one
// iterator at a time; they only read cells and stars.
#pragma once

#include <cstdint>

#include "galaxy/model/sector_star.h"
#include "src/core/maths/vector.h"

class SystemRequestCache;

class SystemFilter {
 public:
  virtual ~SystemFilter() = default;
  virtual bool AcceptsCell(SystemAddress cell) const = 0;
  virtual bool AcceptsStar(const SectorStar& star) const = 0;

  SystemRequestCache* requests = nullptr;
  uint64_t kinds = 0;
  SystemAddress firstSector;  // level-7 cells
  SystemAddress lastSector;

 protected:
  SystemFilter(SystemRequestCache* cache, uint64_t kindSet) : requests(cache), kinds(kindSet) {}
  // The sectors around a box, each corner clamped into the galaxy.
  void SetSectors(oVector4 low, oVector4 high);
};

class SphereSystemFilter : public SystemFilter {
 public:
  SphereSystemFilter(SystemRequestCache* cache, oVector4 centreLY, float radiusLY, uint64_t kindSet);
  bool AcceptsCell(SystemAddress cell) const override;
  bool AcceptsStar(const SectorStar& star) const override;

 private:
  oVector4 centre_;
  float radius_;
};

class MassScaledSphereFilter : public SystemFilter {
 public:
  // `scale`: light years per solar mass.
  MassScaledSphereFilter(SystemRequestCache* cache, oVector4 centreLY, float scale, uint64_t kindSet);
  bool AcceptsCell(SystemAddress cell) const override;
  bool AcceptsStar(const SectorStar& star) const override;

 private:
  oVector4 centre_;
  float scale_;
};

class CellRangeFilter : public SystemFilter {
 public:
  // From a's lowest corner to b's far corner (any levels).
  CellRangeFilter(SystemRequestCache* cache, SystemAddress a, SystemAddress b, uint64_t kindSet);
  bool AcceptsCell(SystemAddress cell) const override;
  bool AcceptsStar(const SectorStar& star) const override;

 private:
  SystemAddress a_, b_;
};

// The kind set of two 32-bit words: kinds 0 to 31 and 32 to 63.
inline constexpr uint64_t KindSet(uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; }
