// PeriodicTable: the chemical elements of the generator's data ("element"
// resources), indexed by lookup name and by second key (both without regard
// to case), by atomic number (a 255-entry table; the first record claiming a
// number keeps it) and folded into twelve category aggregates.
//
// Build runs once on the loading thread; the lookups are read-only afterwards
// and may be called from any thread. A record whose slots or texts fall
// outside its file, whose atomic number is 255 or whose category is above 11
// is skipped with one note line.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generatordata/periodic_table_interface.h"
#include "src/core/containers/hash_map.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

// One element record as stored (48 bytes).
struct PeriodicElement {
  static constexpr uint32_t kRecordSize = 48;
  oStringA name;          // the resource name, the lookup key
  oStringA secondKey;     // offset 0
  uint8_t number = 0;     // offset 8
  float molarMass = 0;    // offset 12, grams per mole
  uint32_t category = 0;  // offset 16
  float average[4] = {};  // offsets 24, 36, 40, 44
  float weight = 0;       // offset 28
  float summed = 0;       // offset 32
};

// A category aggregate: total weight, summed property, four weighted
// averages (the generator reads the first two as molar mass and abundance in
// per cent).
struct ElementAggregate {
  float totalWeight = 0;
  float summed = 0;
  float average[4] = {};
};

class PeriodicTable : public IPeriodicTable {
 public:
  static constexpr uint32_t kNumberSlots = 255;
  static constexpr uint32_t kCategories = 12;
  static constexpr const char* kTag = "element";

  PeriodicTable();
  PeriodicTable(const PeriodicTable&) = delete;
  PeriodicTable& operator=(const PeriodicTable&) = delete;

  // Visits every "element" item of the file; notes get one line per skipped
  // record.
  void Build(const LoadedPackedFile& file, std::vector<oStringA>* notes);
  // The visitor for one record at `offset` (of `size` bytes) of `contents`.
  void VisitElement(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                    std::vector<oStringA>* notes);

  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }

  const PeriodicElement* ElementByName(const char* name) const override;
  const PeriodicElement* ElementBySecondKey(const char* key) const override;
  // Null for numbers no record claims, and for 255 (outside the table).
  const PeriodicElement* ElementByNumber(uint32_t number) const override;
  const ElementAggregate& Aggregate(uint32_t category) const override {
    return aggregates_[category < kCategories ? category : 0];
  }
  uint32_t ElementCount() const { return static_cast<uint32_t>(elements_.size()); }
  const PeriodicElement& ElementAt(uint32_t index) const { return *elements_[index]; }

 private:
  std::vector<PeriodicElement*> elements_;
  oHashMap<const char*, const PeriodicElement*, oCStringNoCaseTraits> byName_;
  oHashMap<const char*, const PeriodicElement*, oCStringNoCaseTraits> byKey_;
  const PeriodicElement* byNumber_[kNumberSlots] = {};
  ElementAggregate aggregates_[kCategories];
  bool ready_ = false;

 public:
  ~PeriodicTable() override;
};
