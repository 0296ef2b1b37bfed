// GalaxyStatistics: the counters of a galaxy walk. Walkers count every
// system they resolve (kind, luminosity class, mass bin, cell level, mass
// sum) into the block of their own thread; the sums are formatted as on-screen
// lines in four modes and written to "GeneratorReport.txt".
//
// Threads: each block has one writer (the thread whose index it is); any
// thread may format or write the sums at any time, and then sees each counter
// as of some moment (a walk still running may be missed in part). A thread
// index must be below kBlockCount (asserted). Nothing read from outside.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class SystemRequestRef;

class GalaxyStatistics {
 public:
  static constexpr uint32_t kBlockCount = 8;
  static constexpr uint32_t kCounterCount = 100;
  // Counter positions inside a block.
  enum : uint32_t {
    kStars = 0,
    kNebulae = 1,         // kind 44
    kRemnantNebulae = 2,  // kind 45
    kKind47 = 3,
    kNoSystem = 4,  // kind 48, and every system without a star
    kKind49 = 5,
    kMassBins = 6,            // 8 bins
    kCellLevels = 14,         // 8 levels
    kKinds = 22,              // 50 kind codes
    kLuminosityClasses = 72,  // 27 class codes
    kMassSum = 99,
  };
  static constexpr uint32_t kKindCodes = 50;
  static constexpr uint32_t kLuminosityCodes = 27;

  static const uint16_t kMassThresholds[8];
  static const float kExpectedFractions[8];
  static const char* const kBinNames[8];
  static const char* const kStarKindNames[kKindCodes];
  static const char* const kLuminosityClassNames[kLuminosityCodes];

  struct ThreadBlock {
    std::atomic<uint64_t> counters[kCounterCount] = {};
  };

  // The block of a job thread: the position of the highest set bit of its
  // job-thread mask (0 for an empty mask, at most 7).
  static uint32_t BlockOfThreadMask(uint32_t mask);

  // Counts one system into block `thread`; an empty or null request (or one
  // without a star) counts as kind 48, class 25, mass 0.
  void CountStar(uint32_t thread, const SystemRequestRef* request);
  // The same from a system's own values, for walkers that hold them already.
  void CountValues(uint32_t thread, uint32_t kind, uint32_t luminosity, uint32_t massValue, uint32_t cellLevel);

  // The sum of one counter over the blocks.
  uint64_t Sum(uint32_t counter) const;

  // Empties `lines` and fills it with the totals and, for modes 0-3, the mass
  // bins, the cell levels, the kinds or the luminosity classes.
  void FormatLines(oArray<oStringA>* lines, int32_t mode) const;
  // The text of "GeneratorReport.txt".
  std::string ReportText() const;
  // Writes "GeneratorReport.txt" into `folder` (null: the working directory);
  // false, with nothing written, when the file cannot be created.
  bool WriteReport(const char* folder = nullptr) const;

 private:
  ThreadBlock blocks_[kBlockCount];
};
