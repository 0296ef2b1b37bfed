/*
 * Codes mission records to and from a bit stream, field by field and without tags, so each Read
 * must take the fields in the order and widths its Write put them. A Read stops at the first field
 * that fails and returns false, leaving the fields before it already overwritten. The override
 * lists are coded by two free functions instead, because their items have two layouts that the
 * caller chooses between.
 */
#include "game/interfaces/mission_records.h"

#include <utility>

void RemoteArgument<MissionTextParameter>::Write(oBitStream& s, const MissionTextParameter& v) {
  RemoteArgument<oStringA>::Write(s, v.name);
  RemoteArgument<oStringA>::Write(s, v.value);
  RemoteArgument<uint8_t>::Write(s, v.kind);
}

bool RemoteArgument<MissionTextParameter>::Read(oBitStream& s, MissionTextParameter& v) {
  return RemoteArgument<oStringA>::Read(s, v.name) && RemoteArgument<oStringA>::Read(s, v.value) &&
         RemoteArgument<uint8_t>::Read(s, v.kind);
}

void RemoteArgument<MissionNamedFlag>::Write(oBitStream& s, const MissionNamedFlag& v) {
  RemoteArgument<oStringA>::Write(s, v.name);
  RemoteArgument<uint8_t>::Write(s, v.flag);
}

bool RemoteArgument<MissionNamedFlag>::Read(oBitStream& s, MissionNamedFlag& v) {
  return RemoteArgument<oStringA>::Read(s, v.name) && RemoteArgument<uint8_t>::Read(s, v.flag);
}

void RemoteArgument<MissionReplyEntry>::Write(oBitStream& s, const MissionReplyEntry& v) {
  RemoteArgument<uint64_t>::Write(s, v.id);
  RemoteArgument<std::vector<MissionNamedFlag>>::Write(s, v.names);
  RemoteArgument<uint8_t>::Write(s, v.firstFlag);
  RemoteArgument<uint8_t>::Write(s, v.secondFlag);
}

bool RemoteArgument<MissionReplyEntry>::Read(oBitStream& s, MissionReplyEntry& v) {
  return RemoteArgument<uint64_t>::Read(s, v.id) && RemoteArgument<std::vector<MissionNamedFlag>>::Read(s, v.names) &&
         RemoteArgument<uint8_t>::Read(s, v.firstFlag) && RemoteArgument<uint8_t>::Read(s, v.secondFlag);
}

// The clientValues are not sent, so Read leaves them as they were in the offer it fills. A field
// added here must also go into Read at the same place and into kMinimumBits.
void RemoteArgument<MissionOffer>::Write(oBitStream& s, const MissionOffer& v) {
  RemoteArgument<oStringA>::Write(s, v.missionKey);
  RemoteArgument<oStringA>::Write(s, v.keySuffix);
  RemoteArgument<uint32_t>::Write(s, v.firstWord);
  RemoteArgument<uint16_t>::Write(s, v.shortValue);
  RemoteArgument<uint64_t>::Write(s, v.firstId);
  RemoteArgument<uint64_t>::Write(s, v.secondId);
  RemoteArgument<std::vector<MissionTextParameter>>::Write(s, v.textParams);
  RemoteArgument<MissionItemRecord>::Write(s, v.offerSpec);
}

bool RemoteArgument<MissionOffer>::Read(oBitStream& s, MissionOffer& v) {
  return RemoteArgument<oStringA>::Read(s, v.missionKey) && RemoteArgument<oStringA>::Read(s, v.keySuffix) &&
         RemoteArgument<uint32_t>::Read(s, v.firstWord) && RemoteArgument<uint16_t>::Read(s, v.shortValue) &&
         RemoteArgument<uint64_t>::Read(s, v.firstId) && RemoteArgument<uint64_t>::Read(s, v.secondId) &&
         RemoteArgument<std::vector<MissionTextParameter>>::Read(s, v.textParams) &&
         RemoteArgument<MissionItemRecord>::Read(s, v.offerSpec);
}

namespace mission_record_coding {

// The smallest item is an empty text's 32-bit length and two 64-bit numbers, 160 bits, or 192 with
// the extra text's length. A figure above the true minimum would refuse valid lists.
uint32_t OverrideItemBits(bool withExtra) { return 32 + 64 + 64 + (withExtra ? 32u : 0u); }

// The count of a list whose elements take at least `minimumBits` each; false
// (reported) when the bits left cannot hold that many.
bool ReadCheckedCount(oBitStream& s, uint32_t minimumBits, uint32_t* count) {
  *count = ReadArgumentCount(s);
  // Dividing avoids the overflow that count times minimumBits could cause; minimumBits must not be
  // 0. With 400 bits left and 160 per item the limit is 2, so a count of 3 is refused.
  if (*count > s.BitsLeft() / minimumBits) {
    ReportArgumentCount(s, *count, s.BitsLeft());
    return false;
  }
  return true;
}

}  // namespace mission_record_coding

// The stream does not record withExtra, so the reader must be given the same value or it loses its
// place after the first item's second number.
void WriteMissionOverrideEntries(oBitStream& s, const std::vector<MissionOverrideEntry>& entries, bool withExtra) {
  WriteArgumentCount(s, static_cast<uint32_t>(entries.size()));
  for (const MissionOverrideEntry& entry : entries) {
    RemoteArgument<oStringA>::Write(s, entry.name);
    RemoteArgument<uint32_t>::Write(s, entry.value);
    WriteArgumentCount(s, static_cast<uint32_t>(entry.items.size()));
    for (const MissionOverrideItem& item : entry.items) {
      RemoteArgument<oStringA>::Write(s, item.text);
      RemoteArgument<uint64_t>::Write(s, item.first);
      RemoteArgument<uint64_t>::Write(s, item.second);
      if (withExtra) RemoteArgument<oStringA>::Write(s, item.extra);
    }
  }
}

bool ReadMissionOverrideEntries(oBitStream& s, std::vector<MissionOverrideEntry>& entries, bool withExtra) {
  // Earlier contents are dropped even when reading then fails; after a failure the list holds just
  // the entries that were read completely.
  entries.clear();
  uint32_t count = 0;
  // An entry is at least its name's length, its value and an item count.
  if (!mission_record_coding::ReadCheckedCount(s, 32 + 32 + 1, &count)) return false;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    MissionOverrideEntry entry;
    uint32_t items = 0;
    if (!RemoteArgument<oStringA>::Read(s, entry.name) || !RemoteArgument<uint32_t>::Read(s, entry.value) ||
        !mission_record_coding::ReadCheckedCount(s, mission_record_coding::OverrideItemBits(withExtra), &items)) {
      return false;
    }
    // Reserving is safe for memory only after the count check, which bounds the item count by the
    // bits that are left.
    entry.items.reserve(items);
    for (uint32_t j = 0; j < items; ++j) {
      MissionOverrideItem item;
      if (!RemoteArgument<oStringA>::Read(s, item.text) || !RemoteArgument<uint64_t>::Read(s, item.first) ||
          !RemoteArgument<uint64_t>::Read(s, item.second) ||
          (withExtra && !RemoteArgument<oStringA>::Read(s, item.extra))) {
        return false;
      }
      entry.items.push_back(std::move(item));
    }
    entries.push_back(std::move(entry));
  }
  return true;
}
