// SphereWalkCache: the cells that a series of sphere walks over one part of
// the galaxy takes (a route search's neighbour walks), kept for the whole
// series, each with its stars of one kind set laid out for sphere tests. A
// walk yields the same systems in the same order as a GalaxySystemIterator
// over a SphereSystemFilter with the same centre, radius and kinds, but
// takes the cache locks and tests a large cell's stars only the first time
// and only near the sphere.
//
// One thread uses a cache at a time. It holds a reference on every cell and
// system it has handed out until Clear or destruction. Any centre and radius
// are accepted (a radius of 0 finds the stars exactly at the centre; a NaN
// radius finds nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/maths/vector.h"

class SystemRequestCache;

class SphereWalkCache {
 public:
  // What a walk calls: Visit for every system found, Stop before every cell
  // and while another thread generates a cell (true ends the walk).
  class Visitor {
   public:
    virtual void Visit(const SystemRequestRef& system, oVector4 positionLY) = 0;
    virtual bool Stop() = 0;

   protected:
    ~Visitor() = default;
  };

  SphereWalkCache(SystemRequestCache& requests, uint64_t kinds);
  ~SphereWalkCache();
  SphereWalkCache(const SphereWalkCache&) = delete;
  SphereWalkCache& operator=(const SphereWalkCache&) = delete;

  // Walks the systems within `radiusLY` of `centreLY`; false when the
  // visitor stopped it. A cell that cannot be made (memory) ends the walk
  // as it ends an iterator's.
  bool Walk(oVector4 centreLY, float radiusLY, Visitor& visitor);
  // Drops every kept cell and system.
  void Clear();
  uint32_t CellCount() const { return static_cast<uint32_t>(cells_.size()); }

 private:
  struct Star {
    float x, y, z;
    uint32_t index;  // in the cell's star list
  };
  struct Cell;

  struct Sphere;
  enum Outcome { kGoOn, kStopped, kEnded };

  Cell* Find(SystemAddress address) const;
  // Takes, generates and prepares a cell; null when stopped or out of
  // memory (`stopped` tells which).
  Cell* Make(SystemAddress address, Visitor& visitor, bool* stopped);
  void Insert(Cell* cell);
  // The cell's stars, then its accepted children depth first in the
  // iterator's order (x bit lowest, then y, then z).
  Outcome Descend(Cell& cell, const Sphere& sphere, Visitor& visitor);
  // The stars of the cell within the sphere, in list order.
  void Gather(Cell& cell, const Sphere& sphere, Visitor& visitor);
  void Yield(Cell& cell, uint32_t slot, Visitor& visitor);

  SystemRequestCache& requests_;
  uint64_t kinds_;
  std::vector<std::unique_ptr<Cell>> cells_;
  // The kept sectors by address, open addressing; a null entry is free.
  // Other cells hang below their parents.
  std::vector<Cell*> table_;
  size_t sectors_ = 0;
  std::vector<uint64_t> passed_;  // scratch: index << 32 | slot
};
