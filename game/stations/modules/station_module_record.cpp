/*
 * Turns the raw bytes of a station module item's record into plain structs: one reader fills what
 * a module needs to sit and turn, the other what the layout needs to fit modules together. Both
 * reset the output first, so a missing field or record leaves defaults rather than old values.
 * Lists are read from the outside in: the count is capped, the block of entries fetched, then the
 * texts an entry refers to.
 */
#include "game/stations/modules/station_module_record.h"

#include <cmath>
#include <cstring>

#include "game/interfaces/module_item_layout.h"
#include "game/stations/modules/station_layout.h"

bool ReadStationModuleMotion(const ItemHandle& item, StationModuleMotion* out) {
  using namespace StationModuleLayout;
  *out = StationModuleMotion();
  const ModuleItemRecord record(item);
  if (!record.IsPresent()) return false;
  if (const char* rig = record.Text(kRigName)) out->rigName = oStringA(rig);
  uint32_t word = 0;
  out->keepOrientation = record.ReadWord(kKeepOrientation, &word) && word != 0;
  if (record.ReadWord(kAttachKind, &word)) out->attachKind = word;
  // A missing rotation block leaves the defaults, no turning at speed 0. An enabled block with a
  // NaN or infinite speed ends the same way, while an enabled speed of 0 still sets rotates.
  if (const uint8_t* rotation = record.Block(kRotation, kRotationBytes)) {
    uint32_t enabled = 0;
    float speed = 0.0f;
    std::memcpy(&enabled, rotation + kRotationEnabled, 4);
    std::memcpy(&speed, rotation + kRotationSpeed, 4);
    out->rotates = enabled != 0 && std::isfinite(speed);
    out->revolutionsPerMinute = out->rotates ? speed : 0.0f;
  }
  return true;
}

namespace {

// Applied before the multiplication by the entry size: 70 connections become 64, so 64 x 28 = 1792
// bytes are requested, and a huge count cannot overflow the 32-bit product.
uint32_t Capped(uint32_t count) { return count > kMaxListEntries ? kMaxListEntries : count; }

int32_t WordAt(const uint8_t* block, uint32_t offset) {
  int32_t value = 0;
  std::memcpy(&value, block + offset, 4);
  return value;
}

// The texts of an array of text slots (count of them at `slots`, reached
// through the record's slot `recordSlot`), each read where the record's
// texts are read.
std::vector<std::string> TextsAt(const ModuleItemRecord& record, uint32_t recordSlot, const uint8_t* slots,
                                 uint32_t count) {
  std::vector<std::string> texts;
  if (slots == nullptr) return texts;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = 0;
    std::memcpy(&slot, slots + 4 * i, 4);
    // A slot without text is skipped, so the result can be shorter than count and its indices need
    // not match the slots.
    if (const char* text = record.LinkedText(recordSlot, slot)) texts.emplace_back(text);
  }
  return texts;
}

}  // namespace

bool ReadStationModuleInfo(const ItemHandle& item, StationModuleInfo* out) {
  using namespace StationModuleLayout;
  *out = StationModuleInfo();
  // Set ahead of the presence check, so an item without a record still gets its name along with
  // the false.
  out->name = item.GetName().Text();
  const ModuleItemRecord record(item);
  if (!record.IsPresent()) return false;
  uint32_t word = 0;
  out->hasFront = record.ReadWord(kHasFront, &word) && word != 0;
  out->hasRear = record.ReadWord(kHasRear, &word) && word != 0;
  out->attachPoint = record.ReadWord(kAttachPointFlag, &word) && word != 0;
  if (record.ReadWord(kModuleSize, &word)) out->size = static_cast<int32_t>(word);
  uint32_t count = 0;
  if (record.ReadWord(kTagCount, &count) && count > 0) {
    count = Capped(count);
    out->tags = TextsAt(record, kTags, record.Block(kTags, 4 * count), count);
  }
  if (record.ReadWord(kConnectionCount, &count) && count > 0) {
    count = Capped(count);
    const uint32_t blockBytes = count * kConnectionBytes;
    if (const uint8_t* block = record.Block(kConnections, blockBytes)) {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = block + i * kConnectionBytes;
        StationModuleConnection connection;
        connection.wantsRear = WordAt(entry, 0) != 0;
        connection.wantsFront = WordAt(entry, 4) != 0;
        connection.nodeIndex = static_cast<uint32_t>(WordAt(entry, 8));
        connection.filter.sizeLimit = WordAt(entry, 12);
        const uint32_t tags = Capped(static_cast<uint32_t>(WordAt(entry, 20)));
        // The reference to the tag slots sits 16 bytes into the entry: for the third connection
        // that is 2 x 28 + 16 = 72 from the block's start. When the array cannot be read the
        // connection is still listed, with no tags.
        connection.filter.tags =
            TextsAt(record, kConnections,
                    record.BlockArray(kConnections, i * kConnectionBytes + 16, blockBytes, 4ull * tags), tags);
        connection.filter.tagMode = WordAt(entry, 24);
        out->connections.push_back(connection);
      }
    }
  }
  if (record.ReadWord(kAttachPointCount, &count) && count > 0) {
    count = Capped(count);
    const uint32_t blockBytes = count * kAttachPointBytes;
    if (const uint8_t* block = record.Block(kAttachPoints, blockBytes)) {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = block + i * kAttachPointBytes;
        StationModuleFilter filter;
        const uint32_t tags = Capped(static_cast<uint32_t>(WordAt(entry, 4)));
        filter.tags = TextsAt(record, kAttachPoints,
                              record.BlockArray(kAttachPoints, i * kAttachPointBytes, blockBytes, 4ull * tags), tags);
        filter.tagMode = WordAt(entry, 8);
        out->attachPoints.push_back(filter);
      }
    }
  }
  return true;
}
