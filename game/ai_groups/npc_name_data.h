// The name generator data of computer-controlled pilots, read in place
// (32-bit words, slots through Ptr32, NUL-terminated texts): word lists by
// name and, per key, weighted name patterns. A pattern is a format text
// whose "%s" places (at most four) take a first and second word from one
// list, a third from another and a fourth from a third list.
//
// CheckNpcNameData: every array inside the block (counts times sizes in 64
// bits), every text and word ending inside it (list names may be null),
// every weight finite; otherwise the reason.
//
// GenerateNpcName: the last pattern group whose key equals the key exactly
// picks a pattern by weight (a draw r in [0, sum) from the random service;
// walking the patterns with d = r, every pattern at which d is still at
// least 0 becomes the candidate, then d decreases by its weight; the last
// candidate wins), draws its words (list names compared without case,
// the first list of the name; a uniform index below the list's count) and
// fills the format. Only "%s" is a place: any other '%' is written as it
// stands, a "%s" past the fourth as well; a word that has no list (a null
// or unknown name, an empty list) fills its place with nothing. Answers
// false when no group matches, the group has no patterns or no pattern is
// a candidate.
//
// Pure over checked data; the random service is the caller's.
#pragma once

#include <cstdint>

#include "game/ai_groups/checked_resource_type.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class RandomService;

struct NpcWordList {
  Ptr32<const char> name;
  Ptr32<const Ptr32<const char>> words;
  uint32_t count;
};
static_assert(sizeof(NpcWordList) == 12, "a word list entry is 12 bytes");

struct NpcNamePattern {
  Ptr32<const char> format;
  Ptr32<const char> firstList;  // the first and second words
  Ptr32<const char> thirdList;  // the third word
  uint32_t unread;
  Ptr32<const char> fourthList;  // the fourth word
  float weight;
};
static_assert(sizeof(NpcNamePattern) == 24, "a name pattern is 24 bytes");

struct NpcPatternGroup {
  Ptr32<const char> key;
  Ptr32<const NpcNamePattern> patterns;
  uint32_t count;
};
static_assert(sizeof(NpcPatternGroup) == 12, "a pattern group entry is 12 bytes");

struct NpcNameData {
  Ptr32<const NpcWordList> lists;
  uint32_t listCount;
  Ptr32<const NpcPatternGroup> groups;
  uint32_t groupCount;
};
static_assert(sizeof(NpcNameData) == 16, "the name generator record is 16 bytes");

// Null when the record passes.
const char* CheckNpcNameData(const void* record, ResourceBlock block);

bool GenerateNpcName(const NpcNameData& data, const char* key, RandomService& random, oStringA* name);

// The format filled with up to four words (null words fill nothing).
oStringA FillNamePattern(const char* format, const char* const words[4]);
