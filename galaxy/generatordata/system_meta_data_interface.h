// ISystemMetaData: the authored system facts and the identifier counters.
// Implemented by SystemMetaDataTable; the lookups are read-only and run on
// any thread, the take operations lock.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct SystemMetaData;

class ISystemMetaData {
 public:
  static constexpr const char* kInterfaceName = "ISystemMetaData";
  virtual ~ISystemMetaData() = default;
  virtual bool IsReady() const = 0;                                        // 3
  virtual const SystemMetaData* FindMetaData(uint64_t address) const = 0;  // 4
  virtual bool HasDescription(const oStringA& name) const = 0;             // 5
  // 6 and 7 (the iterators) are ForEach on the table.
  virtual uint64_t PeekNextIdentifier() const = 0;  // 8
  virtual uint32_t PeekNextIndex() const = 0;       // 9
  virtual void AdvanceIdentifier() = 0;             // 10
  virtual void AdvanceIndex() = 0;                  // 11
  virtual uint64_t TakeIdentifier() = 0;            // 12
  virtual uint32_t TakeIndex() = 0;                 // 13
};
