// StandInNebulaNames: the nebula names the stand-in galaxy's metadata gives
// until authored nebula records exist. Every volume nebula (class 0 to 3)
// has the stand-in volumes "StandInNebulaHigh" and "StandInNebulaLow", its
// own catalogue id as key, and three angles worked out from its system
// address (a fixed rule, so a nebula keeps its turn from run to run). A dark
// nebula, or any other class, has no record.
//
// Find keeps the last record it made and returns it; one caller thread at a
// time (the map's drawing thread).
#pragma once

#include "galaxy/generatordata/nebula_names_interface.h"

class StandInNebulaNames final : public INebulaNames {
 public:
  static constexpr const char* kHighVolume = "StandInNebulaHigh";
  static constexpr const char* kLowVolume = "StandInNebulaLow";

  const NebulaNameRecord* Find(const NebulaBodyKey& nebula) const override;

 private:
  mutable NebulaNameRecord record_;
};
