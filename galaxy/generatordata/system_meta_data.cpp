/*
 * Copies authored system records and description names out of a loaded resource file, then answers
 * lookups and hands out fresh station numbers. Build finds the two resources and passes each to
 * its reader. The table reader checks the ranges of records and lists before it enters a record,
 * then raises both counters past the stations it meets. It does so without counterLock_, so Build
 * has to be over before other threads take numbers.
 */
#include "galaxy/generatordata/system_meta_data.h"

#include <strings.h>

SystemMetaDataTable::SystemMetaDataTable() { map_.InitBuckets(); }

SystemMetaDataTable::~SystemMetaDataTable() = default;

bool SystemMetaDataTable::Build(const LoadedPackedFile& file, std::vector<oStringA>* notes) {
  bool good = true;
  // An absent resource leaves good true. The reader stands left of && so that it runs whatever
  // good already holds.
  if (const LoadedPackedFile::Item* table = file.FindItem(kTableName, kTableTag)) {
    good = ReadTable(file.View(*table), table->dataOffset, table->dataSize, notes) && good;
  }
  if (const LoadedPackedFile::Item* names = file.FindItem(kDescriptionsName, kDescriptionsTag)) {
    good = ReadDescriptions(file.View(*names), names->dataOffset, names->dataSize, notes) && good;
  }
  // Set after a refusal too: ready means that Build has run, while the return value tells whether
  // the resources fitted.
  ready_ = true;
  return good;
}

bool SystemMetaDataTable::ReadTable(const RecordView& contents, uint32_t offset, uint32_t size,
                                    std::vector<oStringA>* notes) {
  auto refuse = [&](const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("%s refused: %s", kTableName, why));
    return false;
  };
  if (size < 8 || !contents.Holds(offset, 8)) return refuse("header outside its file");
  const uint32_t first = contents.U32(offset);
  const uint32_t count = contents.U32(offset + 4);
  // An empty table passes here without its record offset being looked at.
  if (count != 0 && !contents.HoldsArray(first, count, SystemMetaData::kRecordSize)) {
    return refuse("records outside its file");
  }
  // Check every list before anything is entered.
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = first + k * SystemMetaData::kRecordSize;
    const uint32_t groups = contents.U8(at + 64);
    const uint32_t shares = contents.U8(at + 76);
    const uint32_t stations = contents.U8(at + 77);
    // The full stored group count is tested, so a list of seven that leaves the file refuses the
    // table although five would be kept. A list with count 0 may carry any offset.
    if ((groups != 0 && !contents.HoldsArray(contents.U32(at + 60), groups, SystemGroupEntry::kEntrySize)) ||
        (shares != 0 && !contents.HoldsArray(contents.U32(at + 68), shares, 2)) ||
        (stations != 0 && !contents.HoldsArray(contents.U32(at + 72), stations, SystemStationEntry::kEntrySize))) {
      return refuse("a record's list lies outside its file");
    }
  }
  // Picks the first prime above the record count, or from the initial bucket count if that is
  // larger: 1000 records start at 1001 and end at 1009. Sizing the map once here comes before the
  // inserts.
  uint32_t buckets = count + 1 > oHashTable::kInitialBucketCount ? count + 1 : oHashTable::kInitialBucketCount;
  while (!oHashTable::IsPrime(buckets)) ++buckets;
  if (buckets != map_.BucketCount()) map_.Rehash(buckets);

  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = first + k * SystemMetaData::kRecordSize;
    const uint64_t address = contents.U64(at);
    auto* node = map_.FindOrInsert(address);
    if (node == nullptr) return refuse("out of memory");
    SystemMetaData& data = node->value;
    data.address = address;
    data.value8 = contents.U32(at + 8);
    data.faction = contents.U64(at + 16);
    data.primaryEconomy = contents.U8(at + 24);
    data.secondaryEconomy = contents.U8(at + 25);
    data.government = contents.U8(at + 26);
    data.byte27 = contents.U8(at + 27);
    // Joined low byte first: bytes 0x34, 0x12 give 0x1234.
    data.value28 = static_cast<uint16_t>(contents.U8(at + 28) | (contents.U8(at + 29) << 8));
    data.wealth = contents.U8(at + 30);
    data.population = contents.U64(at + 32);
    data.allegianceLevel = contents.U8(at + 40);
    data.byte41 = contents.U8(at + 41);
    data.placementLevel = contents.U8(at + 42);
    data.surveyState = contents.U8(at + 43);
    data.surveyParameters = contents.U64(at + 48);
    data.resourceLevel = contents.U8(at + 56);

    uint32_t groups = contents.U8(at + 64);
    // The stored count is a byte and can reach 255, while groups is a fixed array of five; without
    // the clamp the loop below would write past it.
    if (groups > SystemMetaData::kGroupEntries) {
      if (notes != nullptr) {
        notes->push_back(oStringA::FromFormat("%s: system %llu has %u group entries, five kept", kTableName,
                                              static_cast<unsigned long long>(address), groups));
      }
      groups = SystemMetaData::kGroupEntries;
    }
    const uint32_t groupList = contents.U32(at + 60);
    for (uint32_t g = 0; g < groups; ++g) {
      const uint32_t e = groupList + g * SystemGroupEntry::kEntrySize;
      SystemGroupEntry& group = data.groups[g];
      group.value = contents.U64(e);
      group.word = contents.U32(e + 8);
      group.byte12 = contents.U8(e + 12);
      group.byte13 = contents.U8(e + 13);
      group.id = contents.U64(e + 16);
      group.government = contents.U8(e + 24);
    }
    const uint32_t shares = contents.U8(at + 76);
    const uint32_t shareList = contents.U32(at + 68);
    // push_back appends, so whatever list the node already holds is dropped first; the same goes
    // for the stations below.
    data.shares.clear();
    for (uint32_t s = 0; s < shares; ++s) {
      data.shares.push_back(
          static_cast<uint16_t>(contents.U8(shareList + 2 * s) | (contents.U8(shareList + 2 * s + 1) << 8)));
    }
    const uint32_t stations = contents.U8(at + 77);
    const uint32_t stationList = contents.U32(at + 72);
    data.stations.clear();
    for (uint32_t s = 0; s < stations; ++s) {
      const uint32_t e = stationList + s * SystemStationEntry::kEntrySize;
      SystemStationEntry station;
      station.index = contents.U32(e);
      station.value = contents.U32(e + 4);
      station.id = contents.U64(e + 8);
      station.value16 = contents.U64(e + 16);
      station.byte24 = contents.U8(e + 24);
      station.primaryEconomy = contents.U8(e + 25);
      station.secondaryEconomy = contents.U8(e + 26);
      station.byte27 = contents.U8(e + 27);
      data.stations.push_back(station);
      // Keeps the next identifier at least one step of 256 above each station read: id 0xC0000500
      // moves it to 0xC0000600, while a low id leaves it at kFirstIdentifier.
      if (station.id + 256 > nextIdentifier_) nextIdentifier_ = station.id + 256;
      // The same running maximum in steps of 1: index 41 makes 42 the next one.
      if (station.index + 1 > nextIndex_) nextIndex_ = station.index + 1;
    }
  }
  return true;
}

// Checks and enters names in one pass, so a bad name at position 3 refuses the rest but leaves
// names 0 to 2 in the set, unlike ReadTable, which checks its lists beforehand.
bool SystemMetaDataTable::ReadDescriptions(const RecordView& contents, uint32_t offset, uint32_t size,
                                           std::vector<oStringA>* notes) {
  auto refuse = [&](const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("%s refused: %s", kDescriptionsName, why));
    return false;
  };
  if (size < 8 || !contents.Holds(offset, 8)) return refuse("header outside its file");
  const uint32_t list = contents.U32(offset);
  const uint32_t count = contents.U32(offset + 4);
  if (count != 0 && !contents.HoldsArray(list, count, 4)) return refuse("list outside its file");
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t slot = list + 4 * k;
    const char* name = "";
    // A zero slot counts as the empty name and is entered as such. Text receives the position of
    // the slot, not the value stored in it.
    if (contents.U32(slot) != 0 && !contents.Text(slot, &name)) return refuse("a name lies outside its file");
    descriptions_.FindOrInsert(oStringA(name));
  }
  return true;
}

// The result points into the map's own node, so the table keeps ownership; null means the address
// has no record.
const SystemMetaData* SystemMetaDataTable::FindMetaData(uint64_t address) const {
  const auto* node = map_.Find(address);
  return node != nullptr ? &node->value : nullptr;
}

uint64_t SystemMetaDataTable::TakeIdentifier() {
  // AdvanceIdentifier takes no lock itself, so the guard has to span both the read and the step,
  // or two threads could get the same identifier. Successive calls on a fresh table give
  // 0xC0000000, then 0xC0000100.
  std::lock_guard<std::recursive_mutex> guard(counterLock_);
  const uint64_t id = nextIdentifier_;
  AdvanceIdentifier();
  return id;
}

uint32_t SystemMetaDataTable::TakeIndex() {
  std::lock_guard<std::recursive_mutex> guard(counterLock_);
  return nextIndex_++;
}
