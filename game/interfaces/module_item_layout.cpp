/*
 * Reads numbers, blocks, lists and text out of an item's module record, checking each stored
 * offset against loaded data before following it. A slot is a word of the record that holds either
 * a value or an arena offset; an offset becomes a pointer by subtracting the arena offset of the
 * item's own data. Numeric blocks must lie inside that data, while texts and the ship type list
 * may also lie in another block of the same file. What cannot be read comes back as 0, null or
 * false, and the pointers handed out view the loaded data without copying it.
 */
#include "game/interfaces/module_item_layout.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "game/interfaces/drive_module.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"

using namespace ModuleItemLayout;

ModuleItemRecord::ModuleItemRecord(const ItemHandle& item) : item_(item) {
  data_ = reinterpret_cast<const uint8_t*>(item.GetData());
  bytes_ = data_ != nullptr ? item.GetDataWords() * 4u : 0u;
}

// Offsets are in bytes but the item is read by word: byte 12 is word 3, while byte 14 is refused
// rather than rounded down.
bool ModuleItemRecord::ReadWord(uint32_t offset, uint32_t* out) const {
  return offset % 4 == 0 && item_.ReadDataWord(offset / 4, out);
}

// The low word comes first: low 0x1 and high 0x2 give 0x200000001. If either half cannot be read
// the whole mask is 0, never half a mask.
uint64_t ModuleItemRecord::CategoryMask() const {
  uint32_t low = 0, high = 0;
  if (!ReadWord(kCategoryMask, &low) || !ReadWord(kCategoryMask + 4, &high)) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

// Reports once per item name and slot for the whole run, across all records. The reason is not
// part of the key, so a second, different complaint about the same slot stays silent.
void ModuleItemRecord::Refuse(uint32_t slot, const char* why) const {
  static std::mutex lock;
  static std::set<std::pair<uint32_t, uint32_t>> reported;
  {
    // Guards only the set; the scope ends before the report so that formatting and the channel run
    // without the lock.
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert({item_.GetNameHash(), slot}).second) return;
  }
  ReportToChannel(
      kReportWarning, 0,
      oStringA::FromFormat("Item %s: the block at byte %u of its module record %s", item_.GetName().Text(), slot, why),
      "ModuleItemRecord");
}

const uint8_t* ModuleItemRecord::Block(uint32_t slot, uint32_t bytes) const {
  uint32_t offset = 0;
  // A zero offset means the record has no such block, which is normal and goes unreported.
  if (!ReadWord(slot, &offset) || offset == 0) return nullptr;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t start = arena != nullptr ? arena->OffsetOf(data_) : 0;
  // With data at arena offset 1000 and 200 bytes long, a 40-byte block at 1160 ends at 1200 and
  // fits, giving data_ + 160; 44 bytes there are refused. The sums are 64-bit so that an offset
  // near the 32-bit limit cannot wrap past the test.
  if (start == 0 || offset < start || static_cast<uint64_t>(offset) + bytes > static_cast<uint64_t>(start) + bytes_) {
    Refuse(slot);
    return nullptr;
  }
  return data_ + (offset - start);
}

// The caller must keep field + 4 within blockBytes, since only the block as a whole is checked.
float ModuleItemRecord::BlockFloat(uint32_t slot, uint32_t field, uint32_t blockBytes) const {
  const uint8_t* block = Block(slot, blockBytes);
  if (block == nullptr) return 0.0f;
  float value;
  std::memcpy(&value, block + field, 4);
  return value;
}

// Follows two offsets: the slot leads to the block, and the field inside it leads to the array.
// Both targets must lie in the item's own data.
const uint8_t* ModuleItemRecord::BlockArray(uint32_t slot, uint32_t field, uint32_t blockBytes, uint64_t bytes) const {
  if (static_cast<uint64_t>(field) + 4 > blockBytes) return nullptr;
  const uint8_t* block = Block(slot, blockBytes);
  if (block == nullptr) return nullptr;
  uint32_t offset = 0;
  std::memcpy(&offset, block + field, 4);
  if (offset == 0 || bytes == 0) return nullptr;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t start = arena != nullptr ? arena->OffsetOf(data_) : 0;
  if (start == 0 || offset < start || offset + bytes > static_cast<uint64_t>(start) + bytes_) {
    Refuse(slot);
    return nullptr;
  }
  return data_ + (offset - start);
}

// For offsets found inside data already handed out. `field` must point into the item's own data; a
// failure is not reported, as there is no slot to name.
const uint8_t* ModuleItemRecord::Follow(const uint8_t* field, uint64_t bytes) const {
  if (field == nullptr || data_ == nullptr || field < data_ || field + 4 > data_ + bytes_) return nullptr;
  uint32_t offset = 0;
  std::memcpy(&offset, field, 4);
  if (offset == 0 || bytes == 0) return nullptr;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t start = arena != nullptr ? arena->OffsetOf(data_) : 0;
  if (start == 0 || offset < start || offset + bytes > static_cast<uint64_t>(start) + bytes_) return nullptr;
  return data_ + (offset - start);
}

// The slot holds the whole number itself, unlike the fuel slot below, which leads to a block
// holding a float.
float ModuleItemRecord::CargoCapacity() const {
  uint32_t units = 0;
  return ReadWord(kCargoCapacity, &units) ? static_cast<float>(units) : 0.0f;
}

float ModuleItemRecord::FuelCapacity() const { return BlockFloat(kFuelCapacity, 0, 4); }

float ModuleItemRecord::PowerDraw() const { return BlockFloat(kPowerBlock, kPowerBaseDraw, kPowerBlockBytes); }

float ModuleItemRecord::PowerOutput() const { return BlockFloat(kOutputBlock, kOutputValue, kOutputBlockBytes); }

float ModuleItemRecord::EngineMassLimit() const {
  const uint8_t* block = Block(kEngineBlock, kEngineBlockBytes);
  if (block == nullptr) return 0.0f;
  float largest = 0.0f;
  for (uint32_t i = 0; i < 3; ++i) {
    float limit;
    std::memcpy(&limit, block + kEngineMassLimits[i], 4);
    // The first limit seeds the result, so limits of -3, -1 and -2 give -1 and not the initial 0.
    if (i == 0 || limit > largest) largest = limit;
  }
  return largest;
}

float ModuleItemRecord::ShieldMaxHullMass() const {
  return BlockFloat(kShieldGeneratorBlock, kShieldMaxMass, kShieldGeneratorBlockBytes);
}

uint32_t ModuleItemRecord::AmmunitionRounds() const {
  const uint8_t* block = Block(kAmmunitionRecord, kAmmunitionRecordBytes);
  if (block == nullptr) return 0;
  uint32_t rounds;
  std::memcpy(&rounds, block + kAmmunitionRounds, 4);
  return rounds;
}

bool ModuleItemRecord::DriveValues(DriveModuleItemValues* out) const {
  const uint8_t* block = Block(kFurtherModuleRecord, kDriveRecordBytes);
  if (block == nullptr) return false;
  DriveModuleItemValues values;
  std::memcpy(&values.runningCostRate, block + kDriveRunningCost, 4);
  std::memcpy(values.contribution, block + kDriveContributions, sizeof values.contribution);
  std::memcpy(values.curves, block + kDriveCurves, sizeof values.curves);
  std::memcpy(&values.furtherValue, block + kDriveFurtherValue, 4);
  std::memcpy(&values.fuelRate, block + kDriveFuelRate, 4);
  // Tests every word of the record, not just the fields copied above, so one non-finite word
  // anywhere refuses the whole drive.
  float all[kDriveRecordBytes / 4];
  std::memcpy(all, block, sizeof all);
  for (float v : all) {
    if (!std::isfinite(v)) {
      Refuse(kFurtherModuleRecord, "holds a drive value that is not finite");
      return false;
    }
  }
  // `out` is written only on success, and may be null to just test the record.
  if (out != nullptr) *out = values;
  return true;
}

bool ModuleItemRecord::JumpValues(JumpRecordValues* out) const {
  const uint8_t* block = Block(kJumpRecord, kJumpRecordBytes);
  if (block == nullptr) return false;
  // The order must match the members of JumpRecordValues, which is filled by position below.
  const uint32_t offsets[] = {kJumpChargeTime,     kJumpHeatPerSecond, kJumpOptimalMass,
                              kJumpFuelMultiplier, kJumpFuelPower,     kJumpMaxFuel};
  float values[6];
  for (int i = 0; i < 6; ++i) {
    std::memcpy(&values[i], block + offsets[i], 4);
    if (!std::isfinite(values[i])) {
      Refuse(kJumpRecord, "holds a jump value that is not finite");
      return false;
    }
  }
  if (out != nullptr) *out = {values[0], values[1], values[2], values[3], values[4], values[5]};
  return true;
}

bool ModuleItemRecord::ScoopValues(ScoopRecordValues* out) const {
  // The same slot as the drive record. Nothing here tells the two apart, so the caller must know
  // which kind of module it reads.
  const uint8_t* block = Block(kFurtherModuleRecord, kScoopRecordBytes);
  if (block == nullptr) return false;
  float values[6];
  std::memcpy(values, block, sizeof values);
  for (const float value : values) {
    if (!std::isfinite(value)) {
      Refuse(kFurtherModuleRecord, "holds a scoop value that is not finite");
      return false;
    }
  }
  if (out != nullptr) *out = {values[0], values[1], values[2], values[3], values[4], values[5]};
  return true;
}

uint32_t ModuleItemRecord::ModuleClass() const {
  uint32_t value = 0;
  return ReadWord(kClass, &value) ? value : 0u;
}

uint32_t ModuleItemRecord::ModuleSize() const {
  uint32_t value = 0;
  return ReadWord(kSize, &value) ? value : 0u;
}

// `left` receives the bytes from `offset` to the end of the data or block that holds it, not the
// size asked for. Failures are left for the caller to report.
const uint8_t* ModuleItemRecord::LoadedBytes(uint32_t offset, uint32_t bytes, uint32_t* left) const {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || offset == 0 || bytes == 0) return nullptr;
  // The item's own data first: it needs no look-up.
  const uint32_t start = arena->OffsetOf(data_);
  // Subtracting instead of adding keeps the test free of wrap-around. With 200 bytes from 1000,
  // offset 1190 leaves 10; a request for 11 goes on to the file's blocks.
  if (start != 0 && offset >= start && offset - start < bytes_ && bytes <= bytes_ - (offset - start)) {
    if (left != nullptr) *left = bytes_ - (offset - start);
    return data_ + (offset - start);
  }
  return FileBytes(offset, bytes, left);
}

const uint8_t* ModuleItemRecord::FileBytes(uint32_t offset, uint32_t bytes, uint32_t* left) const {
  // A block the fitting record's file loaded. An arena offset alone proves
  // nothing: the arena's span is reserved, not committed, so an offset
  // outside every loaded block may name no memory at all.
  ResourceArena* arena = ResourceArena::Get();
  const ItemEntry* item = item_.Entry();
  if (arena == nullptr || item == nullptr || data_ == nullptr || offset == 0) return nullptr;
  ResourceLock lock;
  const ResourceEntry* entry = item->fitting.Entry();
  // The entry must still hold the data this record was built on, or its block list would describe
  // a different load.
  if (entry == nullptr || entry->loadInfo == nullptr || entry->DataAddress() != reinterpret_cast<uintptr_t>(data_)) {
    return nullptr;
  }
  const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(offset);
  if (span.size == 0 || offset < span.start) return nullptr;
  const uint32_t rest = span.size - (offset - span.start);
  if (bytes > rest) return nullptr;
  if (left != nullptr) *left = rest;
  return static_cast<const uint8_t*>(arena->PointerAt(offset));
}

const char* ModuleItemRecord::LoadedText(uint32_t offset) const {
  // A text counts only if its terminator lies within the bytes left and within kMaxTextBytes; a
  // longer one is refused, not cut.
  const auto terminated = [](const uint8_t* text, uint32_t left) {
    return text != nullptr && std::memchr(text, '\0', left < kMaxTextBytes ? left : kMaxTextBytes) != nullptr;
  };
  uint32_t left = 0;
  // Asks for one byte because the length is not yet known; `left` then bounds the search for the
  // terminator.
  const uint8_t* text = LoadedBytes(offset, 1, &left);
  // The item's data holds whole words only; a text at its end may run into
  // the last bytes of its block, which the file's look-up knows.
  if (!terminated(text, left)) text = FileBytes(offset, 1, &left);
  return terminated(text, left) ? reinterpret_cast<const char*>(text) : nullptr;
}

const char* ModuleItemRecord::Text(uint32_t slot) const {
  uint32_t offset = 0;
  if (!ReadWord(slot, &offset) || offset == 0) return nullptr;
  const char* text = LoadedText(offset);
  if (text == nullptr) Refuse(slot);
  return text;
}

const char* ModuleItemRecord::BlockText(uint32_t slot, uint32_t field, uint32_t blockBytes) const {
  if (static_cast<uint64_t>(field) + 4 > blockBytes) return nullptr;
  const uint8_t* block = Block(slot, blockBytes);
  if (block == nullptr) return nullptr;
  uint32_t offset = 0;
  std::memcpy(&offset, block + field, 4);
  if (offset == 0) return nullptr;
  const char* text = LoadedText(offset);
  if (text == nullptr) Refuse(slot);
  return text;
}

// For an offset the caller has already read; `slot` serves only to name the place in the report.
const char* ModuleItemRecord::LinkedText(uint32_t slot, uint32_t offset) const {
  if (offset == 0) return nullptr;
  const char* text = LoadedText(offset);
  if (text == nullptr) Refuse(slot);
  return text;
}

uint32_t ModuleItemRecord::ShipTypeCount() const {
  uint32_t count = 0;
  return ReadWord(kShipTypeCount, &count) ? count : 0u;
}

const char* ModuleItemRecord::ShipTypeName(uint32_t index) const {
  const uint32_t count = ShipTypeCount();
  if (index >= count) return nullptr;
  // The list lies in the item's data or in another block of its file.
  uint32_t offset = 0;
  if (!ReadWord(kShipTypeNames, &offset) || offset == 0) return nullptr;
  // The whole list must be loaded, not just the wanted entry. The count is limited first because
  // 0x40000000 entries times 4 would wrap to 0.
  const uint8_t* list = count <= UINT32_MAX / 4u ? LoadedBytes(offset, count * 4u) : nullptr;
  if (list == nullptr) {
    Refuse(kShipTypeNames);
    return nullptr;
  }
  uint32_t entry = 0;
  std::memcpy(&entry, list + index * 4u, 4);
  const char* text = LoadedText(entry);
  // An entry of 0 is reported too, since a listed name is expected to exist, whereas Text takes a
  // zero offset as no text.
  if (text == nullptr) Refuse(kShipTypeNames);
  return text;
}
