/*
 * Keeps the cells of rings and clusters in step with a moving viewpoint and works out how much
 * rock a cell holds. StarSystem::UpdateAllCells passes the viewpoint to its bodies; a ring or
 * cluster turns it into its own frame and, once it lies far enough from the last centre point,
 * destroys cells out of range before making the missing ones. The body's maps own the CellRecord
 * objects, and listeners hear of a removal before the record is deleted. The mass and rock counts
 * need SetupRing to have run first, since it sets the size limits, density and radial profile they
 * read.
 */
#include "galaxy/systems/ring_cells.h"

#include <cfloat>
#include <cmath>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace fm = frame_maths;

namespace {

constexpr double kRingPi = 3.14159265358979323846;

double CellDistance(const oVector3d& a, const double b[3]) {
  const double dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The mantissa counts in units of 2^-24 and the exponent is a power of ten: mantissa 8388608 with
// exponent 3 gives 0.5 x 1000 = 500.
double WideToDouble(const WideFloat& w) {
  return static_cast<double>(w.mantissa) / 16777216.0 * std::pow(10.0, static_cast<double>(w.exponent));
}

double SumOfFour(const WideFloat four[4]) { return WideToDouble(WideFloat::SumOfFour(four)); }

// A cell coordinate as an integer; coordinates beyond 2^62 cells (or not
// numbers) are pinned, so no conversion leaves the integer range.
int64_t CellCoordinate(double v, double size) {
  // Rounds to the nearest integer instead of flooring, because callers pass centres already
  // snapped to a multiple of size. Dividing such a multiple can give slightly less than n, and a
  // plain floor would then yield the key of the neighbouring cell.
  const double c = std::floor(v / size + 0.5);
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  // The negated comparison is also true for a NaN, which therefore ends up as coordinate 0, while
  // minus infinity is pinned to -2^62.
  if (!(c > -kLimit)) return c != c ? 0 : -(int64_t{1} << 62);
  if (!(c < kLimit)) return int64_t{1} << 62;
  return static_cast<int64_t>(c);
}

CellKey KeyOf(const double centre[3], double size) {
  return {CellCoordinate(centre[0], size), CellCoordinate(centre[1], size), CellCoordinate(centre[2], size)};
}

// The cell centre on one axis: floor(v / size) x size.
double Snap(double v, double size) { return std::floor(v / size) * size; }

// Destroys the cells farther than `range` from p (every cell without p),
// telling the listeners. The next node is taken before an erase, which
// never rehashes.
void Destroy(CellMap* map, IRingCellListener* const* listeners, uint32_t listenerCount, bool fine, const oVector3d* p,
             double range) {
  for (CellMap::Node* node = map->First(); node != nullptr;) {
    CellMap::Node* next = map->Next(node);
    CellRecord* cell = node->value;
    if (p == nullptr || CellDistance(*p, cell->centre) > range) {
      // The key is copied because the node holding it goes away with Erase, and the listeners are
      // told while the cell is still in the map.
      const CellKey key = node->key;
      for (uint32_t i = 0; i < listenerCount; ++i) {
        fine ? listeners[i]->FineCellRemoved(key) : listeners[i]->CoarseCellRemoved(key);
      }
      map->Erase(key);
      delete cell;
    }
    node = next;
  }
}

// DBL_MAX in the first lane marks that no centre point has been stored yet; ResetCellPoint writes
// it.
bool FarPoint(const double last[3]) { return last[0] == DBL_MAX; }

}  // namespace

uint32_t CellKeyTraits::Hash(const CellKey& k) {
  // The casts to unsigned let negative coordinates wrap in a defined way. Each axis is mixed in
  // differently, so that swapping two coordinates normally changes the hash, and the upper half is
  // folded into the lower before the cut to 32 bits.
  uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(k.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= static_cast<uint64_t>(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  return HashUInt32(static_cast<uint32_t>(h ^ (h >> 32)));
}

CellRecord::CellRecord(SystemBody* cellOwner, const CellKey& cellKey, const double halfSize[3],
                       const double cellCentre[3])
    : owner(cellOwner), key(cellKey), frame(oMatrix44d::Identity()) {
  for (int i = 0; i < 3; ++i) {
    half[i] = halfSize[i];
    halfF[i] = static_cast<float>(halfSize[i]);
    centre[i] = cellCentre[i];
  }
  // The bits of c choose the side on each axis: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 is
  // thus +x, -y, +z. Corner 0 is the lowest and corner 7 the highest, which RocksInSizeRange
  // relies on when it passes the two as the box limits.
  for (int c = 0; c < 8; ++c) {
    corners[c][0] = centre[0] + ((c & 1) ? half[0] : -half[0]);
    corners[c][1] = centre[1] + ((c & 2) ? half[1] : -half[1]);
    corners[c][2] = centre[2] + ((c & 4) ? half[2] : -half[2]);
  }
  const double horizontal = std::sqrt(centre[0] * centre[0] + centre[2] * centre[2]);
  // A centre on the Y axis has no horizontal direction to build the basis from, so the identity
  // set in the initialiser list stays.
  if (horizontal > 0x1p-52) frame.SetBasisFromZ({centre[0], centre[1], centre[2]});
  // Without a translation the frame is a pure rotation about the owner's centre, so the corners
  // computed below are measured from there and not from the cell's centre. BuildRenderFrame puts
  // the translation into its own copy.
  frame.rows[3][0] = frame.rows[3][1] = frame.rows[3][2] = 0.0;
  for (int c = 0; c < 8; ++c) {
    const oVector3d q = fm::InverseTransformPoint(frame, {corners[c][0], corners[c][1], corners[c][2]});
    cornersInFrame[c][0] = q.x;
    cornersInFrame[c][1] = q.y;
    cornersInFrame[c][2] = q.z;
  }
}

oMatrix44d CellRecord::BuildRenderFrame() const {
  // The cell's axes at its centre, in the owner's frame.
  oMatrix44d local = frame;
  for (int i = 0; i < 3; ++i) local.rows[3][i] = centre[i];
  local.rows[3][3] = 1.0;
  // The cell's matrix stands on the left because translations sit in row 3: a point goes from the
  // cell to the owner's frame first, then through the owner's own frame.
  return fm::Multiply(local, owner->GetFrame());
}

double CellRecord::RocksInSizeRange(double a, double b) const {
  const RingBody* ring = static_cast<const RingBody*>(SystemBody::AsRingOrBelt(owner));
  if (ring == nullptr) return 0.0;
  return ring->RocksInSizeRange(a, b, corners[0], corners[7]);
}

void CellRecord::CornersAsFloats(float out[8][4]) const {
  for (int c = 0; c < 8; ++c) {
    for (int i = 0; i < 3; ++i) out[c][i] = static_cast<float>(corners[c][i]);
    out[c][3] = 0.0f;
  }
}

// The factors narrow the edge ramps. With inner 100, outer 200 and both factors 0.5, c is 105 and
// d is 195, so the value climbs over 5 units, stays at 1 for 90 and falls over 5.
void RingProfile::Build(double inner, double innerFactor, double outer, double outerFactor) {
  segments_.Clear();
  const double w = outer - inner;
  const double c = inner + 0.1 * (1.0 - innerFactor) * w;
  const double d = outer - 0.1 * (1.0 - outerFactor) * w;
  auto add = [this](double r0, double r1, double v0, double v1) {
    const double slope = r1 != r0 ? (v1 - v0) / (r1 - r0) : 0.0;
    segments_.Append(Segment{r0, r1, v0, v1, slope});
  };
  add(inner, c, 0.0, 1.0);
  // The plateau is left out when the two ramps practically meet.
  if (std::fabs(d - c) >= 0.00001) add(c, d, 1.0, 1.0);
  add(d, outer, 1.0, 0.0);
  double integral = 0.0;
  for (const Segment& s : segments_) {
    // A factor of 1 gives a ramp of zero width, which adds nothing to the integral.
    if (!(s.startRadius < s.endRadius)) continue;
    // Within a segment the value is slope x r + (startValue - startRadius x slope), and this is
    // its exact integral over the radius. In the example above the parts are 2.5, 90 and 2.5, so
    // scale_ becomes 100 / 95, about 1.053.
    integral += s.slope / 2.0 * (s.endRadius * s.endRadius - s.startRadius * s.startRadius) +
                (s.startValue - s.startRadius * s.slope) * (s.endRadius - s.startRadius);
  }
  scale_ = w / integral;
}

double RingProfile::MeanOver(double a, double b) const {
  double sum = 0.0;
  for (const Segment& s : segments_) {
    const double lo = std::fmax(a, s.startRadius), hi = std::fmin(b, s.endRadius);
    // Skips segments outside a to b, and keeps the division by hi - lo away from zero.
    if (!(lo < hi)) continue;
    sum += (s.slope / 2.0 * (hi * hi - lo * lo) + (s.startValue - s.startRadius * s.slope) * (hi - lo)) / (hi - lo);
  }
  return sum * scale_;
}

RingBody::RingBody(uint32_t kind, IBodyDescription* description, SystemBody* parent, StarSystem* system, double inner,
                   double outer, double thick)
    : SystemBody(kind, kUnassignedId, description, parent, system),
      innerRadius(inner),
      outerRadius(outer),
      thickness(thick) {
  influenceRadius = DBL_MAX;
  const double slices = std::floor(thick / kSliceThickness);
  // The bound of 4.0e9 keeps the cast inside 32 bits; a thickness below one slice, a huge one or a
  // NaN counts as 0 and becomes one slice below.
  uint32_t count = slices >= 1.0 && slices < 4.0e9 ? static_cast<uint32_t>(slices) : 0u;
  // An odd count puts the middle slice astride the ring's plane: 4.7 slices floor to 4 and become
  // 5. sliceWidth is then recomputed so that the slices fill the thickness exactly.
  if (count % 2 == 0) ++count;
  sliceCount = count;
  sliceWidth = thick / count;
  ResetCellPoint();
}

// Listeners still registered are called from here, so a listener must either outlive the ring or
// be removed beforehand.
RingBody::~RingBody() {
  Destroy(&fineCells_, listeners_.Data(), listeners_.Count(), true, nullptr, 0.0);
  Destroy(&coarseCells_, listeners_.Data(), listeners_.Count(), false, nullptr, 0.0);
}

// Clamps the horizontal distance and the height separately. With an inner radius of 100, the point
// (30, y, 40) lies 50 from the axis and is pushed out to (60, y, 80). A point on the axis has no
// direction, so the +X side is taken.
oVector3d RingBody::NearestPointInFrame(const oVector3d& q) const {
  const double h = std::sqrt(q.x * q.x + q.z * q.z);
  oVector3d r = {q.x, 0.0, q.z};
  if (h < innerRadius) {
    r = h > 0.0 ? oVector3d{innerRadius * q.x / h, 0.0, innerRadius * q.z / h} : oVector3d{innerRadius, 0.0, 0.0};
  } else if (h > outerRadius) {
    r = h > 0.0 ? oVector3d{outerRadius * q.x / h, 0.0, outerRadius * q.z / h} : oVector3d{outerRadius, 0.0, 0.0};
  }
  const double halfThickness = thickness / 2.0;
  r.y = std::fmin(std::fmax(q.y, -halfThickness), halfThickness);
  return r;
}

bool RingBody::NearInFrame(const oVector3d& q, bool margin) const {
  // The margin widens the radii by 5 percent, so a ring from 100 to 200 accepts 95 to 210; the
  // height limit is not widened.
  const double m = margin ? 0.05 : 0.0;
  const double d = fm::Length(q);
  return innerRadius * (1.0 - m) <= d && d <= outerRadius * (1.0 + m) && std::fabs(q.y) <= thickness / 2.0;
}

void RingBody::ResetCellPoint() { lastPoint_[0] = lastPoint_[1] = lastPoint_[2] = DBL_MAX; }

// Coarse cells and the last centre point stay as they are. ResetCellPoint is what makes the next
// update refill regardless of how far the viewpoint has moved.
void RingBody::ClearCells() { Destroy(&fineCells_, listeners_.Data(), listeners_.Count(), true, nullptr, 0.0); }

void RingBody::AddCellListener(IRingCellListener* listener, bool flag) {
  listeners_.Append(listener);
  // Replays the existing cells, so a listener that joins late knows the same set as the earlier
  // ones; flag is handed on as firstFill.
  for (const CellMap::Node* n = fineCells_.First(); n != nullptr; n = fineCells_.Next(n)) {
    listener->FineCellAdded(n->key, n->value, flag);
  }
  for (const CellMap::Node* n = coarseCells_.First(); n != nullptr; n = coarseCells_.Next(n)) {
    listener->CoarseCellAdded(n->key, n->value);
  }
}

void RingBody::RemoveCellListener(IRingCellListener* listener) {
  // A listener that was not registered gets no removals, as it was never told of the cells.
  if (listeners_.Remove(listener) == 0) return;
  for (const CellMap::Node* n = fineCells_.First(); n != nullptr; n = fineCells_.Next(n))
    listener->FineCellRemoved(n->key);
  for (const CellMap::Node* n = coarseCells_.First(); n != nullptr; n = coarseCells_.Next(n)) {
    listener->CoarseCellRemoved(n->key);
  }
}

// Finds the loaded cell at the ring point nearest to the given point, or null when that cell has
// not been made. The distance to the ring is written in either case and is 0 for a point inside
// it.
CellRecord* RingBody::CellAt(const oVector3d& point, double* distance) const {
  const oVector3d q = fm::InverseTransformPoint(GetFrame(), point);
  const oVector3d n = NearestPointInFrame(q);
  if (distance != nullptr) *distance = fm::Length({q.x - n.x, q.y - n.y, q.z - n.z});
  const double c[3] = {Snap(n.x, kFineSize), Snap(n.y, kFineSize), Snap(n.z, kFineSize)};
  const CellMap::Node* node = fineCells_.Find(KeyOf(c, kFineSize));
  return node != nullptr ? node->value : nullptr;
}

void RingBody::DestroyFine(const oVector3d& p, double range, bool all) {
  Destroy(&fineCells_, listeners_.Data(), listeners_.Count(), true, all ? nullptr : &p, range);
}

// Fills in the missing fine cells around p, which is in the ring's frame, and returns how many
// were made. Positions are snapped to a grid fixed in that frame, so a cell keeps its key wherever
// the viewpoint is.
uint32_t RingBody::MakeFine(const oVector3d& p, bool firstFill) {
  UpdateVisibility();
  if (!(Flags() & kVisible)) return 0;
  const oVector3d n = NearestPointInFrame(p);
  // When even the nearest point of the ring is out of range, the 9261 candidates of the loops need
  // not be tried.
  if (fm::Length({p.x - n.x, p.y - n.y, p.z - n.z}) > kFineRange) return 0;
  const double half[3] = {kFineSize / 2, kFineSize / 2, kFineSize / 2};
  uint32_t made = 0;
  for (int i = -10; i <= 10; ++i) {
    for (int j = -10; j <= 10; ++j) {
      for (int l = -10; l <= 10; ++l) {
        const double c[3] = {Snap(p.x + i * kFineSize, kFineSize), Snap(p.y + j * kFineSize, kFineSize),
                             Snap(p.z + l * kFineSize, kFineSize)};
        const double dx = c[0] - p.x, dy = c[1] - p.y, dz = c[2] - p.z;
        // Strictly less here, while Destroy removes only what is strictly farther, so a cell made
        // for this p is not dropped by the range test for the same p.
        if (!(dx * dx + dy * dy + dz * dz < kFineRange * kFineRange)) continue;
        if (!NearInFrame({c[0], c[1], c[2]}, false)) continue;
        const CellKey key = KeyOf(c, kFineSize);
        CellMap::Node* node = fineCells_.Find(key);
        if (node == nullptr) {
          CellRecord* cell = new CellRecord(this, key, half, c);
          // A failed insert leaves the cell without an owner, so it is deleted here, before any
          // listener has heard of it.
          if (fineCells_.Insert(key, cell).node == nullptr) {
            delete cell;
            continue;
          }
          ++made;
          for (IRingCellListener* listener : listeners_) listener->FineCellAdded(key, cell, firstFill);
          node = fineCells_.Find(key);
        }
        // Cells that already existed are stamped as well, so a cell carries the generation of the
        // last pass that found it in range.
        node->value->touched = generation;
      }
    }
  }
  return made;
}

void RingBody::MakeCoarse(const oVector3d& p) {
  const oVector3d n = NearestPointInFrame(p);
  if (fm::Length({p.x - n.x, p.y - n.y, p.z - n.z}) > coarseRange) return;
  const double half[3] = {kCoarseSize / 2, kCoarseSize / 2, kCoarseSize / 2};
  for (int i = -8; i <= 8; ++i) {
    // Five layers are tried in height against seventeen along the other two axes, as a ring
    // extends mainly in its plane.
    for (int j = -2; j <= 2; ++j) {
      for (int l = -8; l <= 8; ++l) {
        const double c[3] = {Snap(p.x + i * kCoarseSize, kCoarseSize), Snap(p.y + j * kCoarseSize, kCoarseSize),
                             Snap(p.z + l * kCoarseSize, kCoarseSize)};
        const double dx = c[0] - p.x, dy = c[1] - p.y, dz = c[2] - p.z;
        if (!(dx * dx + dy * dy + dz * dz < coarseRange * coarseRange)) continue;
        if (!NearInFrame({c[0], c[1], c[2]}, true)) continue;
        const CellKey key = KeyOf(c, kCoarseSize);
        // Listeners heard of this cell when it was made, so it is not announced again.
        if (coarseCells_.Find(key) != nullptr) continue;
        CellRecord* cell = new CellRecord(this, key, half, c);
        if (coarseCells_.Insert(key, cell).node == nullptr) {
          delete cell;
          continue;
        }
        for (IRingCellListener* listener : listeners_) listener->CoarseCellAdded(key, cell);
      }
    }
  }
}

void RingBody::UpdateCells(const float viewpoint[3], bool clear) {
  updatedFlag = 1;
  const oVector3d p = fm::InverseTransformPoint(GetFrame(), {viewpoint[0], viewpoint[1], viewpoint[2]});
  if (!(Flags() & kVisible)) {
    // A hidden ring still drops fine cells that fall out of range but gets no new ones; its coarse
    // cells and centre point are left alone.
    DestroyFine(p, kFineRange, false);
    return;
  }
  if (Kind() == kBodyBelt) return;
  // Measured from the point of the last refill and not from the previous call, so small steps add
  // up until they pass recentreDistance.
  const bool moved = FarPoint(lastPoint_) || CellDistance(p, lastPoint_) > recentreDistance;
  if (clear) {
    // A clearing call makes no fine cells itself. Forgetting the centre point causes the next call
    // without clear to refill them, while the coarse cells are still brought up to date below.
    DestroyFine(p, 0.0, true);
    ResetCellPoint();
  } else if (!moved) {
    return;
  } else {
    const uint32_t before = fineCells_.Count();
    DestroyFine(p, kFineRange, false);
    // The count from before the destruction decides firstFill. If 40 cells existed and a jump
    // removed them all, the refill does not count as the first one.
    MakeFine(p, before == 0 && fineCells_.Count() == 0);
    fillFlag = 0;
    lastPoint_[0] = p.x;
    lastPoint_[1] = p.y;
    lastPoint_[2] = p.z;
  }
  Destroy(&coarseCells_, listeners_.Data(), listeners_.Count(), false, &p, coarseRange);
  MakeCoarse(p);
}

void RingBody::SetupRing(double smallest, double largest, double rockDensity) {
  sMin = smallest;
  sMax = largest;
  density = rockDensity;
  // Normalises the size distribution e^-s so that it integrates to 1 between the two sizes. Sizes
  // 0 and ln 2 give 1 / (1 - 0.5) = 2. The smallest size must be below the largest, as equal ones
  // would divide by zero.
  k = 1.0 / (std::exp(-smallest) - std::exp(-largest));
  profile.Build(innerRadius, 0.5, outerRadius, 0.5);
}

// Takes the box from low to high in the ring's frame. The first cluster whose influence radius
// reaches the box centre decides the result alone; the ring's own mass is spread over the box only
// when no cluster does.
double RingBody::RockMassInCell(const double low[3], const double high[3]) const {
  const double centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
  const double volume = (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]);
  double corners[8][3];
  for (int c = 0; c < 8; ++c) {
    corners[c][0] = (c & 1) ? high[0] : low[0];
    corners[c][1] = (c & 2) ? high[1] : low[1];
    corners[c][2] = (c & 4) ? high[2] : low[2];
  }
  for (const SystemBody* child : Children()) {
    if (child->Kind() != kBodyCluster) continue;
    const ClusterBody* cluster = static_cast<const ClusterBody*>(child);
    const oVector3d at = {cluster->position[0], cluster->position[1], cluster->position[2]};
    const double u = CellDistance(at, centre);
    if (!(cluster->influenceRadius > u)) continue;
    // Only stations clear rocks around them; other children are skipped.
    for (const SystemBody* inside : cluster->Children()) {
      if (inside->Kind() == kBodyStation && inside->influenceRadius > u) return 0.0;
    }
    const double rc = cluster->influenceRadius;
    double p = 0.0, q = DBL_MAX;
    for (const auto& corner : corners) {
      const double d = CellDistance(at, corner);
      // The farthest distance is capped at the cluster's radius, where the density falls to zero,
      // so the part of the box beyond it does not enter the mean.
      p = std::fmax(p, std::fmin(d, rc));
      q = std::fmin(q, d);
    }
    // The mean of 3/Rc^2 (Rc - r)^2 over [Q, P]; its limit when P = Q.
    const double a = rc - q, b = rc - p;
    // With rc = 10, q = 2 and p = 7, a is 8 and b is 3, giving 0.03 x (512 - 27) / 15 = 0.97.
    // Equal distances would divide by zero, hence the separate branch.
    const double meanDensity =
        p > q ? 3.0 / (rc * rc) * (a * a * a - b * b * b) / (3.0 * (p - q)) : 3.0 / (rc * rc) * a * a;
    return SumOfFour(cluster->mass) * meanDensity * (volume / (4.0 / 3.0 * kRingPi * rc * rc * rc));
  }
  double rMin = DBL_MAX, rMax = 0.0;
  for (const auto& corner : corners) {
    const double h = std::sqrt(corner[0] * corner[0] + corner[2] * corner[2]);
    rMin = std::fmin(rMin, h);
    rMax = std::fmax(rMax, h);
  }
  const double ringVolume = thickness * kRingPi * (outerRadius * outerRadius - innerRadius * innerRadius);
  // The box takes the share of the ring's mass that its volume has of the whole ring, weighted by
  // the profile over the radii its corners span.
  return SumOfFour(mass) * (volume / ringVolume) * profile.MeanOver(rMin, rMax);
}

double RingBody::RocksInSizeRange(double a, double b, const double low[3], const double high[3]) const {
  if (sMin >= b) return 0.0;
  const double m = RockMassInCell(low, high);
  // The integral of s^3 e^-s from x to y is gamma4(x) - gamma4(y); gamma4(0) is 6. Times k it is
  // the mean cube of the rock size, which turns the cell's mass into a number of rocks.
  auto gamma4 = [](double s) { return std::exp(-s) * (s * s * s + 3 * s * s + 6 * s + 6); };
  const double lo = std::fmax(a, sMin), hi = std::fmin(b, sMax);
  // The fraction of rocks with sizes between lo and hi, times the number of rocks in the cell. The
  // result is not rounded to a whole number.
  return k * (std::exp(-lo) - std::exp(-hi)) * 3.0 * m /
         ((gamma4(sMin) - gamma4(sMax)) * k * density * 0.6 * 4.0 * kRingPi);
}

// Turns the alpha of a strip of texels, laid from the inner to the outer radius, into the radial
// bands that are not transparent. With radii 100 to 200 and alphas 0, 255, 255, 0, a step is 25
// and the one band runs from 125 to 175. Bands already present are kept.
void RingBody::BuildRingBands(const uint32_t* texels, uint32_t count) {
  if (!bands.IsEmpty() || texels == nullptr || count == 0) return;
  const double step = (outerRadius - innerRadius) / count;
  bool open = false;
  double start = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double alpha = static_cast<double>(texels[i] >> 24) / 255.0;
    // The smallest nonzero alpha, 1/255, is above this threshold, so only an alpha of exactly 0
    // closes a band.
    if (alpha > 1.0 / 512.0) {
      if (!open) {
        open = true;
        start = innerRadius + i * step;
      }
    } else if (open) {
      bands.Append(Band{start, innerRadius + i * step});
      open = false;
    }
  }
  // A band still open after the last texel ends at the outer radius itself.
  if (open) bands.Append(Band{start, outerRadius});
}

ClusterBody::ClusterBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
    : SystemBody(kBodyCluster, kUnassignedId, description, parent, system) {
  // Marks the centre point as unset, so the first visible update fills the cells.
  lastPoint_[0] = lastPoint_[1] = lastPoint_[2] = DBL_MAX;
}

ClusterBody::~ClusterBody() {
  Destroy(&cells_, listeners_.Data(), listeners_.Count(), true, nullptr, 0.0);
  Destroy(&entries_, listeners_.Data(), listeners_.Count(), false, nullptr, 0.0);
}

void ClusterBody::ClearCells() { Destroy(&cells_, listeners_.Data(), listeners_.Count(), true, nullptr, 0.0); }

void ClusterBody::AddCellListener(IRingCellListener* listener, bool flag) {
  listeners_.Append(listener);
  for (const CellMap::Node* n = cells_.First(); n != nullptr; n = cells_.Next(n))
    listener->FineCellAdded(n->key, n->value, flag);
  for (const CellMap::Node* n = entries_.First(); n != nullptr; n = entries_.Next(n))
    listener->CoarseCellAdded(n->key, n->value);
}

void ClusterBody::RemoveCellListener(IRingCellListener* listener) {
  if (listeners_.Remove(listener) == 0) return;
  for (const CellMap::Node* n = cells_.First(); n != nullptr; n = cells_.Next(n)) listener->FineCellRemoved(n->key);
  for (const CellMap::Node* n = entries_.First(); n != nullptr; n = entries_.Next(n))
    listener->CoarseCellRemoved(n->key);
}

// Entries are records of zero size whose eight corners all coincide with the given position. False
// means that the key was taken or the insert failed; in both cases the map is unchanged.
// UpdateCells drops an entry once it is farther than kEntryRange.
bool ClusterBody::AddEntry(const CellKey& key, const double at[3]) {
  if (entries_.Find(key) != nullptr) return false;
  const double none[3] = {0.0, 0.0, 0.0};
  CellRecord* entry = new CellRecord(this, key, none, at);
  if (entries_.Insert(key, entry).node == nullptr) {
    delete entry;
    return false;
  }
  return true;
}

uint32_t ClusterBody::MakeCells(const oVector3d& p) {
  const double keep = 0.5 * size * 1.2;
  // The cap stays below the largest 64-bit integer, so the conversion cannot overflow. A size of
  // 1000 gives keep = 600 and keepSquared = 360000.
  const int64_t keepSquared = static_cast<int64_t>(std::fmin(keep * keep, 9.0e18));
  const double half[3] = {kCellSize / 2, kCellSize / 2, kCellSize / 2};
  uint32_t made = 0;
  for (int i = -8; i <= 8; ++i) {
    for (int j = -8; j <= 8; ++j) {
      for (int l = -8; l <= 8; ++l) {
        const double c[3] = {Snap(p.x + i * kCellSize, kCellSize), Snap(p.y + j * kCellSize, kCellSize),
                             Snap(p.z + l * kCellSize, kCellSize)};
        const double dx = c[0] - p.x, dy = c[1] - p.y, dz = c[2] - p.z;
        if (!(dx * dx + dy * dy + dz * dz < kRange * kRange)) continue;
        // Limits cells to a sphere of 0.6 x size about the cluster's centre, apart from the range
        // about the viewpoint tested above.
        if (!(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < static_cast<double>(keepSquared))) continue;
        const CellKey key = KeyOf(c, kCellSize);
        CellMap::Node* node = cells_.Find(key);
        if (node == nullptr) {
          CellRecord* cell = new CellRecord(this, key, half, c);
          if (cells_.Insert(key, cell).node == nullptr) {
            delete cell;
            continue;
          }
          ++made;
          for (IRingCellListener* listener : listeners_) listener->FineCellAdded(key, cell, true);
          node = cells_.Find(key);
        }
        node->value->touched = 1;
      }
    }
  }
  return made;
}

void ClusterBody::UpdateCells(const float viewpoint[3], bool clear) {
  updatedFlag = 1;
  // Unlike a ring, a hidden cluster keeps the cells it has, even those now out of range.
  if (!(Flags() & kVisible)) return;
  const oVector3d p = fm::InverseTransformPoint(GetFrame(), {viewpoint[0], viewpoint[1], viewpoint[2]});
  const bool moved = lastPoint_[0] == DBL_MAX || CellDistance(p, lastPoint_) > recentreDistance;
  if (clear) {
    ClearCells();
    // As with rings, the refill is left to the next call without clear.
    lastPoint_[0] = lastPoint_[1] = lastPoint_[2] = DBL_MAX;
  } else if (!moved) {
    return;
  } else {
    Destroy(&cells_, listeners_.Data(), listeners_.Count(), true, &p, kRange);
    MakeCells(p);
    fillFlag = 0;
    lastPoint_[0] = p.x;
    lastPoint_[1] = p.y;
    lastPoint_[2] = p.z;
  }
  // Reached after a move or a clear, but not while the viewpoint stays near the last centre point.
  Destroy(&entries_, listeners_.Data(), listeners_.Count(), false, &p, kEntryRange);
}

void StarSystem::UpdateAllCells(const float viewpoint[3], bool clear) {
  // The next node is read after the call, so nothing called from UpdateCells, listeners included,
  // may remove the current body from the map.
  for (const BodyMap::Node* node = bodies_.First(); node != nullptr; node = bodies_.Next(node)) {
    node->value->UpdateCells(viewpoint, clear);
  }
}
