// Star class tables: a star's surface temperature to its spectral class and
// subclass digit, with a reference absolute magnitude and a display colour
// for every class and digit.
//
// There are eight tables, one per luminosity category (0 main sequence,
// 1 class 0 and Ia0, 2 I/Ia/Iab, 3 Ib, 4 III, 5 IV, 6 VI, 7 II). Each holds
// an ordered map of its 100 entries (kinds O, B, A, F, G, K, M, L, T, Y with
// digits 0 to 9) and, once finalised, two dense lookups: one cell per 10 K
// (fine) and one per 100 K (coarse), so that a lookup by temperature is two
// comparisons and an index. Temperatures above both limits answer the
// table's default.
//
// The tables are built once at start-up (BuildStarClassTables) and read
// without locks afterwards until ClearStarClassTables at shutdown.
#pragma once

#include <cstdint>

#include "src/core/containers/tree_map.h"

// A spectral class: the star kind code and the subclass digit (0 to 9).
struct StarClassKey {
  int32_t kind = 0;
  uint8_t digit = 0;

  // Star kind codes of the tables' classes.
  static constexpr int32_t kKindO = 0;
  static constexpr int32_t kKindB = 1;
  static constexpr int32_t kKindA = 2;
  static constexpr int32_t kKindF = 3;
  static constexpr int32_t kKindG = 4;
  static constexpr int32_t kKindK = 5;
  static constexpr int32_t kKindM = 6;
  static constexpr int32_t kKindL = 7;
  static constexpr int32_t kKindT = 8;
  static constexpr int32_t kKindY = 11;
  // Kind "X": the default of a table that is not compiled.
  static constexpr int32_t kKindX = 43;

  // A key with the digit limited to 9.
  static constexpr StarClassKey Make(int32_t kind, uint32_t digit) {
    StarClassKey key;
    key.kind = kind;
    key.digit = static_cast<uint8_t>(digit > 9u ? 9u : digit);
    return key;
  }

  friend constexpr bool operator<(const StarClassKey& a, const StarClassKey& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.digit < b.digit;
  }
  friend constexpr bool operator==(const StarClassKey& a, const StarClassKey& b) {
    return a.kind == b.kind && a.digit == b.digit;
  }
};
static_assert(sizeof(StarClassKey) == 8, "a dense lookup cell holds an 8-byte key");

struct StarClassEntry {
  uint32_t upper = 0;     // kelvin, exclusive
  uint32_t lower = 0;     // kelvin, inclusive
  uint32_t colour = 0;    // 0xAARRGGBB
  int16_t magnitude = 0;  // reference absolute magnitude, 8 fraction bits
};

// Magnitude given to the kinds L, T and Y (20.0).
inline constexpr int16_t kFaintStarMagnitude = 5120;

class StarClassTable {
 public:
  StarClassTable() = default;
  ~StarClassTable();
  StarClassTable(const StarClassTable&) = delete;
  StarClassTable& operator=(const StarClassTable&) = delete;

  // The class and the reference magnitude at a temperature in kelvin.
  StarClassKey ClassAtTemperature(uint32_t kelvin) const;
  int16_t MagnitudeAtTemperature(uint32_t kelvin) const;

  // The entry of a key, inserted empty when absent (build time only); null
  // when no node could be had.
  StarClassEntry* Entry(StarClassKey key);
  // The entry of a key without changing the table; all zeros when absent.
  StarClassEntry Lookup(StarClassKey key) const;
  // Fills the entry of a key; the second form gives it the magnitude 20.0.
  bool SetEntry(StarClassKey key, uint32_t lower, uint32_t upper, uint32_t colour, int16_t magnitude);
  bool SetEntry(StarClassKey key, uint32_t lower, uint32_t upper, uint32_t colour);

  // Compiles the dense lookups and the default from the entries. False when
  // the arrays could not be allocated (the lookups then answer the default).
  bool Finalise();
  // Empties the map, frees the dense arrays and sets both limits to 0.
  void Clear();

  uint32_t EntryCount() const { return map_.Count(); }
  uint32_t FineLimit() const { return fineLimit_; }
  uint32_t CoarseLimit() const { return coarseLimit_; }
  uint32_t FineFirst() const { return fine_.first; }
  uint32_t FineEnd() const { return fine_.end; }
  uint32_t CoarseFirst() const { return coarse_.first; }
  uint32_t CoarseEnd() const { return coarse_.end; }
  StarClassKey DefaultKey() const { return defaultKey_; }
  int16_t DefaultMagnitude() const { return defaultMagnitude_; }

 private:
  // One dense lookup: cells first .. end - 1 of `granularity` kelvin each.
  struct DenseLookup {
    uint32_t first = 0;
    uint32_t end = 0;
    StarClassKey* keys = nullptr;
    int16_t* magnitudes = nullptr;
  };
  static void FreeLookup(DenseLookup& lookup);
  bool CompileGroup(DenseLookup& lookup, uint32_t granularity, bool coarse, uint32_t* limit);
  // Index of the dense cell holding `kelvin`, or -1 to answer the default.
  int64_t CellOf(uint32_t kelvin, const DenseLookup** lookup) const;

  mutable oTreeMap<StarClassKey, StarClassEntry> map_;
  uint32_t fineLimit_ = 0;
  uint32_t coarseLimit_ = 0;
  DenseLookup fine_;
  DenseLookup coarse_;
  StarClassKey defaultKey_ = StarClassKey::Make(StarClassKey::kKindX, 0);
  int16_t defaultMagnitude_ = 0;
};

inline constexpr uint32_t kStarClassTableCount = 8;

// The table of a luminosity category (0 to 7); null for any other number.
StarClassTable* GetStarClassTable(uint32_t category);
// Builds and compiles all eight tables (emptying them first).
bool BuildStarClassTables();
// Empties all eight tables.
void ClearStarClassTables();
