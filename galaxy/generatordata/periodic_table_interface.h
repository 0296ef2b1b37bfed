// IPeriodicTable: the element queries offered to the generator (slots after
// the three common ones, in order). Implemented by PeriodicTable; read-only,
// any thread once ready.
#pragma once

#include <cstdint>

struct PeriodicElement;
struct ElementAggregate;

class IPeriodicTable {
 public:
  static constexpr const char* kInterfaceName = "IPeriodicTable";
  virtual ~IPeriodicTable() = default;
  virtual bool IsReady() const = 0;                                              // 3
  virtual const PeriodicElement* ElementByName(const char* name) const = 0;      // 4
  virtual const PeriodicElement* ElementBySecondKey(const char* key) const = 0;  // 5
  virtual const PeriodicElement* ElementByNumber(uint32_t number) const = 0;     // 6
  virtual const ElementAggregate& Aggregate(uint32_t category) const = 0;        // 7
};
