// ITacticCatalogue: the tactics an AI ship may use, as its attack duty
// reads them: every Tactic resource of the ship's tactic-set items and the
// shared item "TacticSets" (in the order they arrived), and the tactic sets
// the ship lists, each with the tactics its names resolved to. Implemented
// by the ship's tactic sets component. Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/tactic_data.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ITacticCatalogue {
 public:
  static constexpr const char* kInterfaceName = "ITacticCatalogue";

  virtual uint32_t TacticCount() const = 0;
  // Null and the empty string outside the list.
  virtual const TacticData* TacticAt(uint32_t index) const = 0;
  virtual oStringA TacticNameAt(uint32_t index) const = 0;
  // "TacticSets", or empty when the shared item is unknown.
  virtual const char* SharedItemName() const = 0;
  virtual uint32_t SetCount() const = 0;
  virtual const TacticSetData* SetAt(uint32_t index) const = 0;
  // Empty outside the list.
  virtual const oArray<const TacticData*>& SetTacticsAt(uint32_t index) const = 0;
  virtual oStringA SetNameAt(uint32_t index) const = 0;
  // The set's extra tactic, resolved; null when none or not found.
  virtual const TacticData* SetExtraTacticAt(uint32_t index) const = 0;
  // The last tactic entered under the name; null when none.
  virtual const TacticData* FindTactic(const char* name) const = 0;

 protected:
  ~ITacticCatalogue() = default;
};
