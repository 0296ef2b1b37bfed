// CinematicDesc: the loaded form of a "CinematicDesc" resource, a timed
// script of named variants, items (one actor each) and key lists. The
// records mirror the file's layout; every pointer is a Ptr32 slot into the
// resource arena.
//
// ValidateCinematicDesc checks a description against the block that holds
// it before anyone reads it: every array (count times record size) and every
// text (NUL-terminated) must lie inside the block. It reads only the block's
// bytes and any thread may call it. The lookups below assume a description
// that passed it.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct CinematicKey {
  float start;
  Ptr32<const char> actionName;
  uint32_t unused;
  float duration;
};
static_assert(sizeof(CinematicKey) == 16);

struct CinematicKeyList {
  Ptr32<CinematicKey> keys;
  uint32_t keyCount;

  // Start plus duration of the last key; 0 without keys.
  float End() const;
};
static_assert(sizeof(CinematicKeyList) == 8);

struct CinematicItem {
  Ptr32<const char> actorName;  // null reads as ""
  uint32_t words[3];            // for the resolvers only
  Ptr32<CinematicKeyList> keyLists;
  uint32_t keyListCount;

  const char* ActorName() const;
};
static_assert(sizeof(CinematicItem) == 24);

struct CinematicVariant {
  Ptr32<const char> name;
  Ptr32<CinematicItem> items;
  uint32_t itemCount;
};
static_assert(sizeof(CinematicVariant) == 12);

struct CinematicDesc {
  Ptr32<uint32_t> dependencies;  // entries of 4 bytes
  uint32_t dependencyCount;
  Ptr32<CinematicVariant> variants;
  uint32_t variantCount;

  // The constants "Default" and "Any" (by address) give the first variant;
  // any other text the first variant whose name equals it ignoring case
  // (null names read as ""). Null when there is none.
  const CinematicVariant* FindVariant(const char* name) const;
};
static_assert(sizeof(CinematicDesc) == 16);

// The shared variant-name constants, recognised by address.
extern const char* const kCinematicDefault;
extern const char* const kCinematicAny;

// Checks the description at descOffset inside the block [blockStart,
// blockStart + blockSize); offsets are from base, as Ptr32 slots hold them.
// False with a reason in error when anything lies outside the block.
bool ValidateCinematicDesc(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t descOffset,
                           oStringA* error);
