// CompoundTable: the chemical compounds of the generator's data ("compound"
// resources): a name map (later compounds of a name replace earlier ones),
// the list of every compound in descending order of its ordering value, and
// each compound's molar mass in kilograms per mole summed from its elements.
//
// Build needs the periodic table; it runs once on the loading thread and the
// lookups are read-only afterwards, callable from any thread. A record whose
// slots fall outside its file, or that names an element the periodic table
// does not know, is skipped with one note line.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generatordata/compound_table_interface.h"
#include "galaxy/generatordata/periodic_table.h"
#include "src/core/containers/hash_map.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

struct CompoundComponent {
  const PeriodicElement* element;
  uint32_t atoms;
};

// One compound record as stored (16 bytes, components 8 bytes each).
struct Compound {
  static constexpr uint32_t kRecordSize = 16;
  static constexpr uint32_t kComponentSize = 8;
  oStringA name;
  std::vector<CompoundComponent> components;
  float ordering = 0;
};

class CompoundTable : public ICompoundTable {
 public:
  static constexpr const char* kTag = "compound";

  CompoundTable() = default;
  CompoundTable(const CompoundTable&) = delete;
  CompoundTable& operator=(const CompoundTable&) = delete;
  ~CompoundTable() override;

  // Visits every "compound" item, then sorts the list.
  void Build(const LoadedPackedFile& file, const PeriodicTable& elements, std::vector<oStringA>* notes);
  void VisitCompound(const RecordView& contents, uint32_t offset, uint32_t size, const PeriodicTable& elements,
                     std::vector<oStringA>* notes);
  // Descending by ordering value; equal values keep the sort's order.
  void SortList();

  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }
  const Compound* FindCompound(const oStringA& name) const override;
  // Appends every compound whose ordering value is below x, in list order.
  void CompoundsBelow(std::vector<const Compound*>* out, float x) const override;
  // Kilograms per mole; 0 when the name is absent.
  float MolarMass(const oStringA& name) const override;

  uint32_t Count() const { return static_cast<uint32_t>(list_.size()); }
  const Compound& At(uint32_t index) const { return *list_[index]; }

 private:
  std::vector<Compound*> list_;
  oHashMap<oStringA, const Compound*> byName_;
  oHashMap<oStringA, float> molarMass_;
  bool ready_ = false;
};
