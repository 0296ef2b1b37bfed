// SystemMetaDataTable: the authored per-system facts of the galaxy's resource
// file ("sysmeta" resource "SystemMetaDataTable": a header {first record,
// count} of 80-byte records with group, share and station lists) copied into
// a map by 64-bit system address, the set of system names with descriptions
// ("sysDesc" resource "SystemsWithDescriptions"), and the two counters from
// which new station identifiers and indexes are handed out above every
// authored one.
//
// Build runs once on the loading thread; FindMetaData, HasDescription and the
// peeks are read-only and may run on any thread; TakeIdentifier and
// TakeIndex lock. Records, lists and texts that do not fit inside the file
// are refused whole with one note line; more than five group entries keep
// five with one note line.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/generatordata/wang_hash_traits.h"
#include "src/core/containers/hash_map.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

struct SystemGroupEntry {
  static constexpr uint32_t kEntrySize = 32;
  uint64_t value = 0;          // 0
  uint32_t word = 0;           // 8
  uint8_t byte12 = 4;          // 12
  uint8_t byte13 = 12;         // 13
  uint64_t id = ~uint64_t{0};  // 16
  uint32_t government = 1;     // 24
};

struct SystemStationEntry {
  static constexpr uint32_t kEntrySize = 32;
  uint32_t index = 0;            // 0
  uint32_t value = 0;            // 4
  uint64_t id = 0;               // 8
  uint64_t value16 = 0;          // 16
  uint8_t byte24 = 0;            // 24
  uint8_t primaryEconomy = 0;    // 25
  uint8_t secondaryEconomy = 0;  // 26
  uint8_t byte27 = 0;            // 27
};

struct SystemMetaData {
  static constexpr uint32_t kRecordSize = 80;
  static constexpr uint32_t kGroupEntries = 5;
  uint64_t address = 0;
  uint32_t value8 = 0;
  uint64_t faction = ~uint64_t{0};
  uint32_t primaryEconomy = 1;
  uint32_t secondaryEconomy = 1;
  uint32_t government = 1;
  uint8_t byte27 = 0;
  uint16_t value28 = 0;
  uint32_t wealth = 0;
  uint64_t population = 0;
  uint8_t allegianceLevel = 0;
  uint8_t byte41 = 0;
  uint8_t placementLevel = 0;
  uint32_t surveyState = 0;
  uint64_t surveyParameters = 0;
  uint8_t resourceLevel = 0;
  SystemGroupEntry groups[kGroupEntries];
  std::vector<uint16_t> shares;  // 65535 is a share of 1
  std::vector<SystemStationEntry> stations;
};

class SystemMetaDataTable : public ISystemMetaData {
 public:
  static constexpr const char* kTableTag = "sysmeta";
  static constexpr const char* kTableName = "SystemMetaDataTable";
  static constexpr const char* kDescriptionsTag = "sysDesc";
  static constexpr const char* kDescriptionsName = "SystemsWithDescriptions";
  static constexpr uint64_t kFirstIdentifier = 0xC0000000ull;

  SystemMetaDataTable();
  SystemMetaDataTable(const SystemMetaDataTable&) = delete;
  SystemMetaDataTable& operator=(const SystemMetaDataTable&) = delete;
  ~SystemMetaDataTable() override;

  // Reads both resources of the file (either may be absent). False with a
  // note when a present resource does not fit its file; what was read stays.
  bool Build(const LoadedPackedFile& file, std::vector<oStringA>* notes);
  bool ReadTable(const RecordView& contents, uint32_t offset, uint32_t size, std::vector<oStringA>* notes);
  bool ReadDescriptions(const RecordView& contents, uint32_t offset, uint32_t size, std::vector<oStringA>* notes);

  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }
  const SystemMetaData* FindMetaData(uint64_t address) const override;
  bool HasDescription(const oStringA& name) const override { return descriptions_.Find(name) != nullptr; }
  uint32_t Count() const { return map_.Count(); }
  uint32_t BucketCount() const { return map_.BucketCount(); }
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const auto* node = map_.First(); node != nullptr; node = map_.Next(node)) visit(node->value);
  }

  uint64_t PeekNextIdentifier() const override { return nextIdentifier_; }
  uint32_t PeekNextIndex() const override { return nextIndex_; }
  void AdvanceIdentifier() override { nextIdentifier_ += 256; }
  void AdvanceIndex() override { nextIndex_ += 1; }
  uint64_t TakeIdentifier() override;
  uint32_t TakeIndex() override;

  // The getters a system request offers over its record: government and
  // economies 1 and population 0 without a record.
  static uint32_t GovernmentOf(const SystemMetaData* data) { return data != nullptr ? data->government : 1; }
  static uint32_t PrimaryEconomyOf(const SystemMetaData* data) { return data != nullptr ? data->primaryEconomy : 1; }
  static uint32_t SecondaryEconomyOf(const SystemMetaData* data) {
    return data != nullptr ? data->secondaryEconomy : 1;
  }
  static uint64_t PopulationOf(const SystemMetaData* data) { return data != nullptr ? data->population : 0; }

 private:
  oHashMap<uint64_t, SystemMetaData, oUInt64WangTraits> map_;
  oHashSet<oStringA> descriptions_;
  uint64_t nextIdentifier_ = kFirstIdentifier;
  uint32_t nextIndex_ = 0;
  std::recursive_mutex counterLock_;
  bool ready_ = false;
};
