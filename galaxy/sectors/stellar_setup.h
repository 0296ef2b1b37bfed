// Stellar set-up: turns a generated star's drawn mass, age and composition
// into a physical star: its stage (pre-main sequence, main sequence, turn-off,
// giant, supergiant, Wolf-Rayet, remnant or embedded nebula), kind, subclass
// digit, luminosity class, temperature, radius and class flag bit 15. Every
// random choice draws from the star's own MINSTD generator started at `seed`,
// so the result depends only on the record's values and the seed.
//
// Any thread may run it on a record it owns; the star class tables and the
// age tables must be built (BuildStarClassTables, BuildAgeTables).
#pragma once

#include <cstdint>

#include "galaxy/model/sector_star.h"

// The draws of one star: MINSTD steps from its seed, after any scripted
// values (tests script the draws a stage takes).
class StellarDraws {
 public:
  explicit StellarDraws(uint32_t seed) : state_(seed) {}
  StellarDraws(uint32_t seed, const uint32_t* script, uint32_t count) : state_(seed), script_(script), left_(count) {}
  uint32_t Next();
  // MINSTD steps taken so far (scripted values not counted).
  uint32_t Steps() const { return steps_; }

 private:
  uint32_t state_;
  const uint32_t* script_ = nullptr;
  uint32_t left_ = 0;
  uint32_t steps_ = 0;
};

void SetupSectorStar(SectorStar& star, uint32_t seed, bool allowSpecial, bool young, bool populationIsZero);
void SetupSectorStar(SectorStar& star, StellarDraws& draws, bool allowSpecial, bool young, bool populationIsZero);
// The main-sequence stage alone (temperature, radius, class, luminosity).
void SetupMainSequence(SectorStar& star, StellarDraws& draws);
// A nebula of the galactic disc: kind 44 with its subtype, radius (100 to
// 225 LY), extents and logarithmic mass; source 4.
void SetupDiscNebula(SectorStar& star, uint32_t seed);
// Kind 45 with its subtype, radius, extents and logarithmic mass; source 3.
void SetupPlanetaryNebula(SectorStar& star, uint32_t seed);

// 11000 Myr x M^-2.5 for a mass value (1/256 solar mass, not 0).
uint32_t MainSequenceLifetime(uint32_t mass);
// x^(85/256) with 8 fraction bits, the product y x log x formed in 32 bits
// (the 16-bit member wraps above about 4.5).
int32_t FixedPow8Wide(int32_t x, int32_t y);
// Sets the luminosity index from the star's magnitude (16.16) and temperature
// and answers the class table number.
uint32_t AssignLuminosityClass(SectorStar& star, int32_t magnitude, bool startAtIV);
