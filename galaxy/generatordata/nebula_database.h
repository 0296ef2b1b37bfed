// NebulaDatabase: the nebulae of the generator's data ("nebulae" resources: a
// header {first entry, count} of 44-byte entries), indexed by identifier (0
// means none; an entry repeating a known identifier is ignored whole), listed
// in six categories with their summed selection weights, and the seeded pick
// of a nebula in a category.
//
// Build runs once on the loading thread; the lookups are read-only and may
// run on any thread. A resource whose entries fall outside its file is
// skipped with one note line.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generatordata/nebula_database_interface.h"
#include "src/core/containers/hash_map.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"

struct NebulaEntry {
  static constexpr uint32_t kEntrySize = 44;
  uint8_t data[28] = {};    // read by the generator's nebula lookups
  uint32_t id = 0;          // offset 28
  uint32_t weight = 0;      // offset 32
  uint32_t categories = 0;  // offset 36, bits 0 to 5
  uint8_t selectable = 0;   // offset 40
};

class NebulaDatabase : public INebulaDatabase {
 public:
  static constexpr const char* kTag = "nebulae";
  static constexpr uint32_t kCategories = 6;

  NebulaDatabase() = default;
  NebulaDatabase(const NebulaDatabase&) = delete;
  NebulaDatabase& operator=(const NebulaDatabase&) = delete;
  ~NebulaDatabase() override;

  void Build(const LoadedPackedFile& file, std::vector<oStringA>* notes);
  void VisitDatabase(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                     std::vector<oStringA>* notes);

  // A nebula of the category drawn from the seed (Wang hash, one MINSTD
  // step, modulo the category's total weight, first entry whose running
  // weight reaches it); null when the list runs out or the category is
  // outside 0-5.
  const NebulaEntry* Pick(uint32_t category, uint64_t seed) const override;
  const NebulaEntry* ById(uint32_t id) const override;
  // The nebula a system's star names when it names one, else a pick in the
  // star's category (category 5 without a star record), seeded by the
  // system's address.
  const NebulaEntry* ForSystem(bool hasStar, uint32_t starNebulaId, uint32_t starCategory,
                               uint64_t address) const override;
  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }

  const std::vector<const NebulaEntry*>& Category(uint32_t category) const { return lists_[category % kCategories]; }
  uint32_t TotalWeight(uint32_t category) const { return totals_[category % kCategories]; }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }

 private:
  std::vector<NebulaEntry*> entries_;
  oHashMap<uint32_t, const NebulaEntry*> byId_;
  std::vector<const NebulaEntry*> lists_[kCategories];
  uint32_t totals_[kCategories] = {};
  bool ready_ = false;
};
