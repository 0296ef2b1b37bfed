// ICompoundTable: the compound queries offered to the generator. Implemented
// by CompoundTable; read-only, any thread once ready.
#pragma once

#include <vector>

#include "src/core/text/string.h"

struct Compound;

class ICompoundTable {
 public:
  static constexpr const char* kInterfaceName = "ICompoundTable";
  virtual ~ICompoundTable() = default;
  virtual bool IsReady() const = 0;                                                   // 3
  virtual const Compound* FindCompound(const oStringA& name) const = 0;               // 4
  virtual void CompoundsBelow(std::vector<const Compound*>* out, float x) const = 0;  // 5
  virtual float MolarMass(const oStringA& name) const = 0;                            // 6
};
