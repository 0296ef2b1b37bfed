// SectorStar: the 80-byte record of one star, nebula or remnant, shared by
// the loaded star catalogue and the star lists of generated cells. Catalogue
// records lie in the resource arena as loaded, with their text slots read
// through Ptr32.
//
// A record is read by any thread once its cell is generated (or its catalogue
// is bound); the few fields written later (name cache, magnitude cache, region
// id, overridden flag) are written by their owners as those say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/memory/ptr32.h"

struct SectorStar {
  uint64_t address;          // the star's SystemAddress
  Ptr32<char> name;          // name cache / proper name; null when none
  uint32_t hipparcos;        // catalogue number, 0 when none (0 in generated stars)
  uint32_t henryDraper;      // catalogue number, 0 when none
  Ptr32<const char> gliese;  // catalogue designation, null when none
  int32_t ownId;             // catalogue id; -1 in generated stars
  int32_t primaryId;         // catalogue id of the primary; -1 when none
  uint16_t mass;             // 1/256 solar mass (a logarithm for kinds 42, 44, 45)
  uint16_t reserved34;
  int32_t magnitude;    // absolute magnitude cache, 16.16; above 40.0 = not computed
  int32_t temperature;  // kelvin; a nebula's subtype
  int32_t radius;       // solar radii, 15 fraction bits; a nebula's radius in LY, 16.16
  uint32_t setupValue;
  uint16_t age;  // Myr
  int16_t composition;
  uint16_t classFlags;  // kind 0-5, digit 6-9, luminosity index 10-14, flag 15
  uint16_t offsets[3];  // position inside the cell, 1/32 LY
  uint32_t word64;
  uint16_t extentA;
  uint16_t extentB;
  uint16_t permitId;
  uint16_t regionId;
  uint8_t source;  // 0 cluster, 3 planetary nebula, 4 disc nebula, 5 star
  uint8_t byte77;
  uint8_t overridden;
  uint8_t padding79;

  SystemAddress Address() const { return SystemAddress(address); }
  uint32_t Kind() const { return classFlags & 0x3Fu; }
  uint32_t SubclassDigit() const { return (classFlags >> 6) & 0xFu; }
  uint32_t LuminosityIndex() const { return (classFlags >> 10) & 0x1Fu; }
  bool HasPrimary() const { return primaryId != -1; }
};
static_assert(sizeof(SectorStar) == 80, "SectorStar mirrors the 80-byte star record");
static_assert(offsetof(SectorStar, ownId) == 24 && offsetof(SectorStar, mass) == 32 &&
                  offsetof(SectorStar, classFlags) == 56 && offsetof(SectorStar, word64) == 64 &&
                  offsetof(SectorStar, permitId) == 72 && offsetof(SectorStar, source) == 76,
              "SectorStar field offsets");

// 2^(3L + 11): the number of index values of a level-L address.
inline constexpr uint64_t CellIndexLimit(uint32_t level) { return uint64_t{1} << (3u * level + 11u); }
