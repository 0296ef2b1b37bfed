// The record of a station module item (its fitting record in the item
// data): byte offsets of its fields, and the reader of what a module object
// needs of it to sit and turn: the rig name, whether a chained module keeps
// its attach node's orientation, the optional rotation record {u32 enabled,
// f32 revolutions per minute} and the attach kind (1: a fitting joined by
// its "!JoinPoint").
//
// Reads go through ModuleItemRecord's checks (a block only when it lies
// whole inside the item's data); a rotation that is not finite is refused.
// Game thread, or any thread while the item data stays loaded.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

namespace StationModuleLayout {
inline constexpr uint32_t kRigName = 0;          // text slot
inline constexpr uint32_t kKeepOrientation = 4;  // u32, non-zero: keep
inline constexpr uint32_t kRotation = 8;         // -> kRotationBytes
inline constexpr uint32_t kAttachKind = 12;      // u32
inline constexpr uint32_t kHasFront = 16;
inline constexpr uint32_t kHasRear = 20;
inline constexpr uint32_t kTags = 24;  // -> text slots
inline constexpr uint32_t kTagCount = 28;
// Word 8 of every fitting record is its class text (null for modules).
inline constexpr uint32_t kClassText = 32;
inline constexpr uint32_t kAttachPointFlag = 36;
inline constexpr uint32_t kConnections = 40;  // -> kConnectionBytes each
inline constexpr uint32_t kConnectionCount = 44;
inline constexpr uint32_t kAttachPoints = 48;  // -> kAttachPointBytes each
inline constexpr uint32_t kAttachPointCount = 52;
inline constexpr uint32_t kModuleSize = 56;  // i32
inline constexpr uint32_t kRecordBytes = 60;

inline constexpr uint32_t kRotationEnabled = 0;
inline constexpr uint32_t kRotationSpeed = 4;
inline constexpr uint32_t kRotationBytes = 8;

inline constexpr uint32_t kConnectionBytes = 28;
inline constexpr uint32_t kAttachPointBytes = 12;
}  // namespace StationModuleLayout

struct StationModuleMotion {
  oStringA rigName;
  bool keepOrientation = false;
  bool rotates = false;
  float revolutionsPerMinute = 0.0f;
  uint32_t attachKind = 0;
};

// False when the item has no record.
bool ReadStationModuleMotion(const ItemHandle& item, StationModuleMotion* out);

struct StationModuleInfo;

// The fields the layout reads: the connection flags, tags, attach-point
// flag, connection and attach-point records and the module size, with the
// item's name. A list whose block does not lie whole inside the item's
// data reads as empty; counts above kMaxListEntries keep the first ones.
inline constexpr uint32_t kMaxListEntries = 64;
bool ReadStationModuleInfo(const ItemHandle& item, StationModuleInfo* out);
