/*
 * Places 64-bit map keys by handing them to WangHash64To32.
 */
#include "galaxy/generatordata/wang_hash_traits.h"

#include "galaxy/model/fixed_point.h"

uint32_t oUInt64WangTraits::Hash(uint64_t key) { return WangHash64To32(key); }
