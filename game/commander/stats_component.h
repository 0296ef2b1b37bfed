// StatsComponent: the base of the commander's statistics groups. A group
// keeps three lists of counter names — timed (float seconds), count (32-bit)
// and amount (64-bit) — each name registered as "<group>." + name, and the
// values live in the owner's generic parameter table, so that any holder of
// the object can read them and the save can carry them. A counter is
// addressed by its index: its position in its list.
//
// When the component is made ready it waits for the parameter table
// ("Waiting for the generic parameter table"), then creates every listed
// counter that does not exist yet with 0; counters already there keep their
// values. (A counter asked for before that binds the table the same way.) Named counters built at run time
// ("CombatStats" per ship type) are made on first use (CounterRefByName).
//
// Bad input: an index outside its list reads 0 and gives no reference.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "src/core/text/string.h"

class GenericParamTable;

class StatsComponent : public ComponentBase {
 public:
  enum class Kind { kTimed, kCount, kAmount };

  StatsComponent(GameObject* owner, const void* data, const char* group);

  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  const oStringA& Prefix() const { return prefix_; }
  // The full names of a list, in index order.
  const std::vector<oStringA>& Names(Kind kind) const;

  int32_t CountValue(uint32_t index) const;
  float TimeValue(uint32_t index) const;
  int64_t AmountValue(uint32_t index) const;
  int32_t* CountAt(uint32_t index);
  float* TimeAt(uint32_t index);
  int64_t* AmountAt(uint32_t index);
  // The count counter prefix + name, made with 0 when absent; null without
  // a table or for a name the table refuses.
  int32_t* CounterRefByName(const char* prefix, const oStringA& name);

 protected:
  // Appends prefix + name to the list; the name's index is its position.
  void RegisterCounter(Kind kind, const char* name);
  // Called once the counters exist.
  virtual void OnCountersReady() {}
  // The owner's table, found (and the listed counters made) on first use.
  bool Bind() const;
  GenericParamTable* Table() const { return Bind() ? table_ : nullptr; }

 private:
  std::vector<oStringA>& List(Kind kind);
  const oStringA* NameAt(Kind kind, uint32_t index) const;

  std::vector<oStringA> timed_;
  std::vector<oStringA> counts_;
  std::vector<oStringA> amounts_;
  oStringA prefix_;
  mutable GenericParamTable* table_ = nullptr;
};
