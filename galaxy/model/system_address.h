// System addresses: the 64-bit names of star systems, octree cells and bodies.
//
// The galaxy is an axis-aligned box with one corner at the galactic origin,
// cut into an octree of cubic cells. A cell of level L (0 to 7) is
// 10 x 2^L light years on each side; a level-7 cell is a sector. A cell is
// located by the full coordinates X, Y, Z of its lowest corner in whole
// level-0 cells (X and Z 14 bits, Y 13 bits); its address stores them
// shifted right by L.
//
// Layout of a SystemAddress for a cell of level L, from bit 0 upwards:
//   bits 0-2                 L
//   bits 3 .. 16-L           Z >> L   (14 - L bits)
//   bits 17-L .. 29-2L       Y >> L   (13 - L bits)
//   bits 30-2L .. 43-3L      X >> L   (14 - L bits)
//   bits 44-3L .. 54         system index in the cell's star list (11 + 3L bits)
//   bits 55 .. 63            body id (0 in a system address)
// A cell address has index and body id 0. The value 0 is the null address:
// every operation that can fail answers it.
//
// Everything here is pure unsigned bit arithmetic: no allocation, no locks.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

// The extent of the galaxy in light years: one light year less than
// 16384, 8192 and 16384 level-0 cells. Lane w is 0.
inline constexpr float kGalaxyBoxLY[4] = {163839.0f, 81919.0f, 163839.0f, 0.0f};
inline oVector4 GalaxyBox() { return oVector4(kGalaxyBoxLY[0], kGalaxyBoxLY[1], kGalaxyBoxLY[2], kGalaxyBoxLY[3]); }

// Units of 1/32 light year per level-0 cell edge (10 LY).
inline constexpr int32_t kUnitsPerLevel0Cell = 320;
inline constexpr uint32_t kMaxCellLevel = 7;

class SystemAddress {
 public:
  constexpr SystemAddress() = default;
  constexpr explicit SystemAddress(uint64_t value) : value_(value) {}

  constexpr uint64_t Value() const { return value_; }
  constexpr bool IsNull() const { return value_ == 0; }
  friend constexpr bool operator==(SystemAddress a, SystemAddress b) { return a.value_ == b.value_; }
  friend constexpr bool operator!=(SystemAddress a, SystemAddress b) { return a.value_ != b.value_; }
  friend constexpr bool operator<(SystemAddress a, SystemAddress b) { return a.value_ < b.value_; }

  // --- Making addresses ------------------------------------------------------
  // The cell address of level `level` whose full coordinates are X, Y, Z
  // (level-0 cell units); each is shifted right by the level and placed in
  // its field unmasked. A level above 7 has no field layout: null.
  static SystemAddress Pack(uint32_t x, uint32_t y, uint32_t z, uint32_t level);
  // The same cell with the system index placed in its field (masked to the
  // field's width).
  static SystemAddress PackSystem(uint32_t x, uint32_t y, uint32_t z, uint32_t level, uint32_t systemIndex);
  // The cell of level `level` containing a position given in 1/32 LY; null
  // when any axis lies outside [0, 16384 x 320) (x, z) or [0, 8192 x 320) (y).
  static SystemAddress FromGalacticUnits(int32_t x, int32_t y, int32_t z, uint32_t level);
  // The cell of level `level` containing a position in light years. Never
  // fails: each axis is clamped into [0, GalaxyBox - 0.1] first (NaN reads
  // as 0).
  static SystemAddress CellFromPosition(oVector4 positionLY, uint32_t level);

  // --- Fields ----------------------------------------------------------------
  constexpr uint32_t CellLevel() const { return static_cast<uint32_t>(value_ & 7u); }
  // Full coordinates in level-0 cells: (field << L), masked to 14 bits (X,
  // Z) or 13 bits (Y).
  constexpr uint32_t FullX() const {
    const uint32_t l = CellLevel();
    return static_cast<uint32_t>(((value_ >> (30u - 2u * l)) << l) & 0x3FFFu);
  }
  constexpr uint32_t FullY() const {
    const uint32_t l = CellLevel();
    return static_cast<uint32_t>(((value_ >> (17u - l)) << l) & 0x1FFFu);
  }
  constexpr uint32_t FullZ() const {
    const uint32_t l = CellLevel();
    return static_cast<uint32_t>(((value_ >> 3u) << l) & 0x3FFFu);
  }
  // (address >> (44 - 3L)) AND (2^(11 + 3L) - 1): all 32 bits at level 7.
  constexpr uint32_t SystemIndex() const {
    const uint32_t l = CellLevel();
    const uint64_t mask = (uint64_t{1} << (11u + 3u * l)) - 1u;
    return static_cast<uint32_t>((value_ >> (44u - 3u * l)) & mask);
  }
  // The address with index and body id cleared (bits 0 to 43 - 3L kept).
  constexpr SystemAddress CellPart() const {
    const uint32_t l = CellLevel();
    return SystemAddress(value_ & ((uint64_t{1} << (44u - 3u * l)) - 1u));
  }
  // The cell of level L + 1 holding this one; index and body id dropped.
  // A level-7 address has no parent: null.
  SystemAddress ParentCell() const;

  // --- Positions and measures --------------------------------------------------
  // The cell's lowest corner in light years (10 LY per level-0 cell), w 0.
  oVector4 CellOriginLY() const;
  // The origin plus half the cell edge (5 x 2^L) on each of the four lanes.
  oVector4 CellCentreLY() const;
  // Y x 320 and Z x 320 (1/32 LY).
  int32_t CellYUnits() const { return static_cast<int32_t>(FullY()) * kUnitsPerLevel0Cell; }
  int32_t CellZUnits() const { return static_cast<int32_t>(FullZ()) * kUnitsPerLevel0Cell; }
  // (Xa - Xb) x 320 and likewise for Y and Z (1/32 LY); the levels may differ.
  static int32_t DeltaXUnits(SystemAddress a, SystemAddress b) {
    return (static_cast<int32_t>(a.FullX()) - static_cast<int32_t>(b.FullX())) * kUnitsPerLevel0Cell;
  }
  static int32_t DeltaYUnits(SystemAddress a, SystemAddress b) {
    return (static_cast<int32_t>(a.FullY()) - static_cast<int32_t>(b.FullY())) * kUnitsPerLevel0Cell;
  }
  static int32_t DeltaZUnits(SystemAddress a, SystemAddress b) {
    return (static_cast<int32_t>(a.FullZ()) - static_cast<int32_t>(b.FullZ())) * kUnitsPerLevel0Cell;
  }
  // The first level-0 coordinate past the cell: Y + 2^L and Z + 2^L.
  uint32_t CellYEnd() const { return FullY() + (1u << CellLevel()); }
  uint32_t CellZEnd() const { return FullZ() + (1u << CellLevel()); }
  // The galactic position in light years of a star stored in this address's
  // cell with offsets in 1/32 LY from the cell's lowest corner: each axis is
  // formed as the integer cell x 320 + offset and divided by 32 in single
  // precision. Lane w is 0.
  oVector4 StarPositionLY(uint16_t offsetX, uint16_t offsetY, uint16_t offsetZ) const;

 private:
  uint64_t value_ = 0;
};

// A body of a star system: the system address with the body id (0 to 511)
// in bits 55 to 63.
class BodyAddress {
 public:
  static constexpr uint32_t kBodyIdShift = 55;
  static constexpr uint64_t kSystemMask = (uint64_t{1} << kBodyIdShift) - 1u;
  static constexpr uint32_t kMaxBodyId = 511;

  constexpr BodyAddress() = default;
  constexpr explicit BodyAddress(uint64_t value) : value_(value) {}
  // The system address OR (id << 55); the system's own body-id bits and the
  // id's bits above 9 are dropped.
  static constexpr BodyAddress Make(SystemAddress system, uint32_t bodyId) {
    return BodyAddress((system.Value() & kSystemMask) | (static_cast<uint64_t>(bodyId & kMaxBodyId) << kBodyIdShift));
  }

  constexpr uint64_t Value() const { return value_; }
  constexpr uint32_t BodyId() const { return static_cast<uint32_t>(value_ >> kBodyIdShift); }
  // Bits 55 to 63 cleared.
  constexpr SystemAddress System() const { return SystemAddress(value_ & kSystemMask); }
  friend constexpr bool operator==(BodyAddress a, BodyAddress b) { return a.value_ == b.value_; }
  friend constexpr bool operator!=(BodyAddress a, BodyAddress b) { return a.value_ != b.value_; }

 private:
  uint64_t value_ = 0;
};

// The number of a sector (level-7 cell): x7 + 128 x y7 + 16384 x z7 with
// x7, z7 in 0..127 and y7 in 0..63 (21 bits used).
using SectorIndex = uint32_t;

// The level-7 cell of a sector index; null when y7 = (s >> 7) AND 127 is 64
// or more. Bits above 20 are ignored.
SystemAddress SectorIndexToCell(SectorIndex sector);
// The sector containing the cell of any level.
SectorIndex SectorIndexOfCell(SystemAddress address);
