#include "galaxy/sectors/system_filter.h"

#include <algorithm>
#include <cmath>

#include "galaxy/model/fixed_point.h"

namespace {

float DistanceSquared(oVector4 a, oVector4 b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return dx * dx + dy * dy + dz * dz;
}

oVector4 StarPosition(const SectorStar& star) {
  return star.Address().StarPositionLY(star.offsets[0], star.offsets[1], star.offsets[2]);
}

// The cell containing the centre, or a cell whose middle lies nearer than
// reach + the half diagonal.
bool CellNear(SystemAddress cell, oVector4 centre, float reach) {
  if (SystemAddress::CellFromPosition(centre, cell.CellLevel()) == cell.CellPart()) return true;
  const float h = 5.0f * static_cast<float>(1u << cell.CellLevel());
  const oVector4 middle = cell.CellOriginLY() + oVector4::Splat(h);
  return std::sqrt(DistanceSquared(middle, centre)) < reach + std::sqrt(3.0f * h * h);
}

}  // namespace

void SystemFilter::SetSectors(oVector4 low, oVector4 high) {
  firstSector = SystemAddress::CellFromPosition(low, kMaxCellLevel);
  lastSector = SystemAddress::CellFromPosition(high, kMaxCellLevel);
}

SphereSystemFilter::SphereSystemFilter(SystemRequestCache* cache, oVector4 centreLY, float radiusLY, uint64_t kindSet)
    : SystemFilter(cache, kindSet), centre_(centreLY), radius_(radiusLY) {
  SetSectors(centre_ - oVector4::Splat(radius_), centre_ + oVector4::Splat(radius_));
}

bool SphereSystemFilter::AcceptsCell(SystemAddress cell) const { return CellNear(cell, centre_, radius_); }

bool SphereSystemFilter::AcceptsStar(const SectorStar& star) const {
  return DistanceSquared(StarPosition(star), centre_) <= radius_ * radius_;
}

MassScaledSphereFilter::MassScaledSphereFilter(SystemRequestCache* cache, oVector4 centreLY, float scale,
                                               uint64_t kindSet)
    : SystemFilter(cache, kindSet), centre_(centreLY), scale_(scale) {
  SetSectors(centre_ - oVector4::Splat(128.0f * scale_), centre_ + oVector4::Splat(128.0f * scale_));
}

bool MassScaledSphereFilter::AcceptsCell(SystemAddress cell) const {
  const float h = 5.0f * static_cast<float>(1u << cell.CellLevel());
  return CellNear(cell, centre_, scale_ * h);
}

bool MassScaledSphereFilter::AcceptsStar(const SectorStar& star) const {
  uint32_t m = uint32_t{star.mass} * 16u;
  if (star.Kind() == 42) FixedExp(m, m);
  const float reach = scale_ * static_cast<float>(m) / 4096.0f;
  return DistanceSquared(StarPosition(star), centre_) <= reach * reach;
}

CellRangeFilter::CellRangeFilter(SystemRequestCache* cache, SystemAddress a, SystemAddress b, uint64_t kindSet)
    : SystemFilter(cache, kindSet), a_(a.CellPart()), b_(b.CellPart()) {
  firstSector = SystemAddress::Pack(a_.FullX(), a_.FullY(), a_.FullZ(), kMaxCellLevel);
  lastSector = SystemAddress::Pack(b_.FullX(), b_.FullY(), b_.FullZ(), kMaxCellLevel);
}

bool CellRangeFilter::AcceptsCell(SystemAddress cell) const {
  const uint32_t c[3] = {cell.FullX(), cell.FullY(), cell.FullZ()};
  const uint32_t lo[3] = {a_.FullX(), a_.FullY(), a_.FullZ()};
  const uint32_t hi[3] = {b_.FullX(), b_.FullY(), b_.FullZ()};
  const uint32_t cEdge = 1u << cell.CellLevel(), bEdge = 1u << b_.CellLevel();
  for (int i = 0; i < 3; ++i) {
    if (!(c[i] < hi[i] + bEdge && lo[i] < c[i] + cEdge)) return false;
  }
  return true;
}

bool CellRangeFilter::AcceptsStar(const SectorStar& star) const {
  const SystemAddress cell = star.Address();
  const int32_t x = static_cast<int32_t>(cell.FullX()) * kUnitsPerLevel0Cell + star.offsets[0];
  const int32_t y = static_cast<int32_t>(cell.FullY()) * kUnitsPerLevel0Cell + star.offsets[1];
  const int32_t z = static_cast<int32_t>(cell.FullZ()) * kUnitsPerLevel0Cell + star.offsets[2];
  if (x < 0 || y < 0 || z < 0) return false;
  return AcceptsCell(SystemAddress::Pack(static_cast<uint32_t>(x / kUnitsPerLevel0Cell),
                                         static_cast<uint32_t>(y / kUnitsPerLevel0Cell),
                                         static_cast<uint32_t>(z / kUnitsPerLevel0Cell), 0));
}
