// QualityNameTable: the fixed table from quality names to setting levels
// that the render feature set builds when it initialises and deletes with
// its targets. Filled in the order "Default", "High", "Mid", "Low":
//
//   quality    "SSAO"  "Planets"  "FX Quality"
//   Default      0        1           2
//   High                  2           2
//   Mid                   1           1
//   Low                   0           0
//
// Nothing looks levels up in it yet. RunLoop thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class QualityNameTable {
 public:
  QualityNameTable();
  // The level of a setting under a quality name; -1 when absent.
  int32_t Find(const char* quality, const char* setting) const;
  uint32_t QualityCount() const { return static_cast<uint32_t>(table_.size()); }

 private:
  std::map<std::string, std::map<std::string, int32_t>> table_;
};
