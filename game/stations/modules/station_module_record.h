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
inline constexpr uint32_t kAttachPointFlag = 32;
inline constexpr uint32_t kConnections = 36;  // -> kConnectionBytes each
inline constexpr uint32_t kConnectionCount = 40;
inline constexpr uint32_t kAttachPoints = 44;  // -> kAttachPointBytes each
inline constexpr uint32_t kAttachPointCount = 48;
inline constexpr uint32_t kModuleSize = 52;  // i32
inline constexpr uint32_t kRecordBytes = 56;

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
