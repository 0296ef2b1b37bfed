// IPotency: the running counts of what computer-controlled ships give to a
// target: a signed total for every pair (target object id, name). Ships do
// not write it themselves; each ship's creation record keeps one
// registration of its contribution in the nearest potency above it.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/symbol.h"

class IPotency {
 public:
  static constexpr const char* kInterfaceName = "IPotency";

  virtual void Increase(uint64_t target, const oSymbol& name, int32_t amount) = 0;
  // At 0 the pair goes (and the target with its last name).
  virtual void Decrease(uint64_t target, const oSymbol& name, int32_t amount) = 0;
  // 0 when there is no entry.
  virtual int32_t Get(uint64_t target, const oSymbol& name) const = 0;

 protected:
  ~IPotency() = default;
};
