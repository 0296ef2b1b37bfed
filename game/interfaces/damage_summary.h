// IDamageSummary: the ship's damage as the cockpit's gauge shows it, built
// from the ship's damage model (declared minimal here for the damage model
// to implement): a valid flag, the hull value and one (value, integer)
// pair per entry of the model's table. Two summaries compare field by
// field. Game thread.
#pragma once

#include <cstdint>
#include <vector>

struct DamageSummaryEntry {
  uint32_t value = 0;
  int32_t index = 0;
  bool operator==(const DamageSummaryEntry&) const = default;
};

struct DamageSummary {
  bool valid = false;
  float hull = 0.0f;
  std::vector<DamageSummaryEntry> entries;
  bool operator==(const DamageSummary&) const = default;
};

class IDamageSummary {
 public:
  static constexpr const char* kInterfaceName = "IDamageSummary";
  virtual DamageSummary GetDamageSummary() const = 0;

 protected:
  ~IDamageSummary() = default;
};
