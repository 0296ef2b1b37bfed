/*
 * Converts between packed 64-bit cell addresses and positions or sector numbers. Making a cell
 * address ends in Pack, which places the three coordinates without masking them, so the routes
 * from positions and sector numbers bound their input first. The way back reads the full level-0
 * coordinates from the address and scales them by 320 units per cell. No state is kept between
 * calls.
 */
#include "galaxy/model/system_address.h"

namespace system_address_detail {

// Galaxy extent in level-0 cells and in 1/32 LY.
constexpr int32_t kCellsX = 16384;
constexpr int32_t kCellsY = 8192;
constexpr int32_t kCellsZ = 16384;

// Clamps one axis into [0, upper]; NaN reads as 0.
inline float ClampAxis(float value, float upper) {
  // The negated test catches NaN, which fails every comparison; value < 0 would let it through to
  // the integer cast.
  if (!(value >= 0.0f)) return 0.0f;
  return value > upper ? upper : value;
}

}  // namespace system_address_detail

SystemAddress SystemAddress::Pack(uint32_t x, uint32_t y, uint32_t z, uint32_t level) {
  if (level > kMaxCellLevel) return SystemAddress();
  const uint64_t l = level;
  // Each field starts where the one below ends: at level 2, Z takes bits 3-14, Y 15-25 and X
  // 26-37. The right shift drops the position inside the cell, so X = 5 and X = 7 both store 1.
  return SystemAddress(l | (static_cast<uint64_t>(z >> level) << 3u) |
                       (static_cast<uint64_t>(y >> level) << (17u - level)) |
                       (static_cast<uint64_t>(x >> level) << (30u - 2u * level)));
}

SystemAddress SystemAddress::PackSystem(uint32_t x, uint32_t y, uint32_t z, uint32_t level, uint32_t systemIndex) {
  const SystemAddress cell = Pack(x, y, z, level);
  if (level > kMaxCellLevel) return cell;
  const uint64_t mask = (uint64_t{1} << (11u + 3u * level)) - 1u;
  return SystemAddress(cell.value_ | ((systemIndex & mask) << (44u - 3u * level)));
}

SystemAddress SystemAddress::FromGalacticUnits(int32_t x, int32_t y, int32_t z, uint32_t level) {
  using namespace system_address_detail;
  // Tested before dividing, because -1 / 320 truncates to 0 and would pass as cell 0.
  if (x < 0 || x >= kCellsX * kUnitsPerLevel0Cell) return SystemAddress();
  if (y < 0 || y >= kCellsY * kUnitsPerLevel0Cell) return SystemAddress();
  if (z < 0 || z >= kCellsZ * kUnitsPerLevel0Cell) return SystemAddress();
  return Pack(static_cast<uint32_t>(x / kUnitsPerLevel0Cell), static_cast<uint32_t>(y / kUnitsPerLevel0Cell),
              static_cast<uint32_t>(z / kUnitsPerLevel0Cell), level);
}

SystemAddress SystemAddress::CellFromPosition(oVector4 positionLY, uint32_t level) {
  using namespace system_address_detail;
  // Upper bounds in single precision: the box less a tenth of a light year.
  const float upperX = kGalaxyBoxLY[0] - 0.1f;
  const float upperY = kGalaxyBoxLY[1] - 0.1f;
  const float upperZ = kGalaxyBoxLY[2] - 0.1f;
  const float x = ClampAxis(positionLY.x(), upperX) * 0.1f;
  const float y = ClampAxis(positionLY.y(), upperY) * 0.1f;
  const float z = ClampAxis(positionLY.z(), upperZ) * 0.1f;
  return Pack(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z), level);
}

SystemAddress SystemAddress::ParentCell() const {
  const uint32_t l = CellLevel();
  if (l >= kMaxCellLevel) return SystemAddress();
  // Bit L tells the two halves of the parent apart: at level 2, X = 12 becomes 8, the corner of a
  // level-3 cell.
  const uint32_t clear = ~(1u << l);
  return Pack(FullX() & clear, FullY() & clear, FullZ() & clear, l + 1u);
}

oVector4 SystemAddress::CellOriginLY() const {
  return oVector4(static_cast<float>(static_cast<int32_t>(FullX()) * kUnitsPerLevel0Cell) / 32.0f,
                  static_cast<float>(static_cast<int32_t>(FullY()) * kUnitsPerLevel0Cell) / 32.0f,
                  static_cast<float>(static_cast<int32_t>(FullZ()) * kUnitsPerLevel0Cell) / 32.0f, 0.0f);
}

oVector4 SystemAddress::CellCentreLY() const {
  const float half = static_cast<float>(5u << CellLevel());
  return CellOriginLY() + oVector4::Splat(half);
}

oVector4 SystemAddress::StarPositionLY(uint16_t offsetX, uint16_t offsetY, uint16_t offsetZ) const {
  // The integer sum stays below 2^24, so the float conversion and the division by 32 are both
  // exact.
  const int32_t x = static_cast<int32_t>(FullX()) * kUnitsPerLevel0Cell + offsetX;
  const int32_t y = static_cast<int32_t>(FullY()) * kUnitsPerLevel0Cell + offsetY;
  const int32_t z = static_cast<int32_t>(FullZ()) * kUnitsPerLevel0Cell + offsetZ;
  return oVector4(static_cast<float>(x) / 32.0f, static_cast<float>(y) / 32.0f, static_cast<float>(z) / 32.0f, 0.0f);
}

SystemAddress SectorIndexToCell(SectorIndex sector) {
  const uint32_t y7 = (sector >> 7) & 127u;
  // Y has six bits at level 7, so 64 would spill into the lowest bit of X.
  if (y7 >= 64u) return SystemAddress();
  const uint32_t x7 = sector & 127u;
  const uint32_t z7 = (sector >> 14) & 127u;
  return SystemAddress::Pack(x7 << 7, y7 << 7, z7 << 7, 7);
}

SectorIndex SectorIndexOfCell(SystemAddress address) {
  // Coordinates X = 300, Y = 130, Z = 0 give 2 + 128 = 130. The null address gives sector 0.
  return (address.FullX() >> 7) + 128u * (address.FullY() >> 7) + 16384u * (address.FullZ() >> 7);
}
