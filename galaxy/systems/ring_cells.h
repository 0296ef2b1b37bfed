// RingCells: the cells that fill planetary rings and asteroid clusters near
// the viewpoint. Cells are keyed by their integer cell coordinates (so two
// cells never share a key), made when they come into range, destroyed when
// they leave it, and announced to the listeners of their ring or cluster;
// RingProfile is the radial density profile of a ring's rocks.
//
// Cells are updated and listeners called on the thread that updates the
// system's cells; nothing here locks.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/matrix_double.h"

class SystemBody;

// The integer coordinates of a cell's lowest corner in units of its cell
// size.
struct CellKey {
  int64_t x, y, z;
  friend bool operator==(const CellKey& a, const CellKey& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct CellKeyTraits {
  static uint32_t Hash(const CellKey& k);
  static bool Equal(const CellKey& a, const CellKey& b) { return a == b; }
};

// One cell: an axis-aligned box in its owner's frame.
struct CellRecord {
  CellRecord(SystemBody* owner, const CellKey& key, const double half[3], const double centre[3]);

  // The cell's own axes placed at its centre, times the owner's composed
  // frame: where the cell's contents are drawn.
  oMatrix44d BuildRenderFrame() const;
  // Rocks of sizes a to b in the cell (rings; 0 for other owners).
  double RocksInSizeRange(double a, double b) const;
  // The corners as single-precision rows (x, y, z, 0).
  void CornersAsFloats(float out[8][4]) const;

  SystemBody* owner;
  CellKey key;
  double half[3];
  float halfF[3];
  double centre[3];
  double corners[8][3];
  // Axis from the owner's centre towards the cell centre (identity on the
  // owner's Y axis), and the corners in that frame.
  oMatrix44d frame;
  double cornersInFrame[8][3];
  uint8_t touched = 0;
};

// Told of the cells of a ring or cluster: 0 fine (or cluster) cell added,
// 1 removed, 2 coarse cell (or cluster entry) added, 3 removed.
class IRingCellListener {
 public:
  virtual ~IRingCellListener() = default;
  virtual void FineCellAdded(const CellKey& key, const CellRecord* cell, bool firstFill) = 0;
  virtual void FineCellRemoved(const CellKey& key) = 0;
  virtual void CoarseCellAdded(const CellKey& key, const CellRecord* cell) = 0;
  virtual void CoarseCellRemoved(const CellKey& key) = 0;
};

// A ring's radial profile: piecewise linear segments and a scale that makes
// its mean over the ring 1.
class RingProfile {
 public:
  struct Segment {
    double startRadius, endRadius, startValue, endValue, slope;
  };
  // Rises over the inner edge (0.1 x (1 - innerFactor) of the width), stays
  // at 1, falls over the outer edge.
  void Build(double inner, double innerFactor, double outer, double outerFactor);
  double MeanOver(double a, double b) const;
  const oArray<Segment>& Segments() const { return segments_; }
  double Scale() const { return scale_; }

 private:
  oArray<Segment> segments_;
  double scale_ = 0.0;
};
