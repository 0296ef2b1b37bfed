// The mission records that travel with the server admin's mission calls
// and reach the screens: a mission's text parameters, the named flags and
// reply entries of a final progression answer, the offers of a mission
// list, and the entries of the player event overrides that a mission
// supplies. Each has its wire coding
// (RemoteArgument<T>); list readers check their count against the bits
// left before they reserve anything.
//
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/remote_method.h"
#include "engine/replication/server_admin_records.h"
#include "src/core/text/string.h"

// One text parameter of a mission: its name (where the screens place it),
// the server's raw value and its formatting kind (0 to 12; 13, the value a
// list reader starts each new parameter with, is no valid kind).
struct MissionTextParameter {
  static constexpr uint8_t kNoKind = 13;
  oStringA name;
  oStringA value;
  uint8_t kind = kNoKind;
};

struct MissionNamedFlag {
  oStringA name;
  uint8_t flag = 0;
};

// One entry of a final progression answer's reply texts; the client carries
// its fields between the server and the screens unchanged.
struct MissionReplyEntry {
  uint64_t id = ~0ull;
  std::vector<MissionNamedFlag> names;
  uint8_t firstFlag = 0;
  uint8_t secondFlag = 0;
};

// One item of a player event override entry. `extra` is carried only by
// the second override kind's items.
struct MissionOverrideItem {
  oStringA text;
  uint64_t first = 0;
  uint64_t second = 0;
  oStringA extra;
};

// A named override value with its items.
struct MissionOverrideEntry {
  oStringA name;
  uint32_t value = 0;
  std::vector<MissionOverrideItem> items;
};

// One offer of a station's mission list. The board names it "$" +
// missionKey + "_Name_Vague" + keySuffix + ";". Behind the wire fields the
// client keeps its own values, which a new offer sets to the most negative
// finite float.
struct MissionOffer {
  static constexpr float kUnset = -3.40282347e38f;
  oStringA missionKey;
  oStringA keySuffix;
  uint32_t firstWord = 0;
  uint16_t shortValue = 0;
  uint64_t firstId = 0;
  uint64_t secondId = 0;
  std::vector<MissionTextParameter> textParams;
  MissionItemRecord offerSpec;
  float clientValues[8] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
};

template <>
struct RemoteArgument<MissionTextParameter> {
  static constexpr uint32_t kMinimumBits = 32 + 32 + 8;
  static void Write(oBitStream& s, const MissionTextParameter& v);
  static bool Read(oBitStream& s, MissionTextParameter& v);
};
template <>
struct RemoteArgument<MissionNamedFlag> {
  static constexpr uint32_t kMinimumBits = 32 + 8;
  static void Write(oBitStream& s, const MissionNamedFlag& v);
  static bool Read(oBitStream& s, MissionNamedFlag& v);
};
template <>
struct RemoteArgument<MissionReplyEntry> {
  static constexpr uint32_t kMinimumBits = 64 + 1 + 8 + 8;
  static void Write(oBitStream& s, const MissionReplyEntry& v);
  static bool Read(oBitStream& s, MissionReplyEntry& v);
};

template <>
struct RemoteArgument<MissionOffer> {
  static constexpr uint32_t kMinimumBits =
      32 + 32 + 32 + 16 + 64 + 64 + 1 + RemoteArgument<MissionItemRecord>::kMinimumBits;
  static void Write(oBitStream& s, const MissionOffer& v);
  static bool Read(oBitStream& s, MissionOffer& v);
};

// Override entries: the name, the value and the list of items; `withExtra`
// chooses the second kind's items (with their fourth field, a text).
void WriteMissionOverrideEntries(oBitStream& s, const std::vector<MissionOverrideEntry>& entries, bool withExtra);
bool ReadMissionOverrideEntries(oBitStream& s, std::vector<MissionOverrideEntry>& entries, bool withExtra);
