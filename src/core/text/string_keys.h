// Counted-string and C-text keys for the engine's containers: the hash
// traits of oStringA keys and of C-text keys that ignore ASCII case, the
// oStringA key order of the tree map, and the map and set names built on
// them. The containers themselves know nothing of strings; include this
// header wherever a map or set is keyed by text.
#pragma once

#include <strings.h>
#include <cstring>

#include "src/core/containers/hash_map.h"
#include "src/core/containers/tree_map.h"
#include "src/core/text/string.h"

// Counted-string keys: DJB2 over the raw text; equal when they share a
// buffer or strncmp over the length plus one finds no difference.
template <>
struct oHashTraits<oStringA> {
  static constexpr bool kStoresHash = true;
  static uint32_t Hash(const oStringA& key) { return oStringA::Hash(key); }
  static bool Equal(const oStringA& a, const oStringA& b) {
    return a.SharesBufferWith(b) || std::strncmp(a.Text(), b.Text(), static_cast<size_t>(a.Length()) + 1) == 0;
  }
};

// C-text keys (the text is not copied) compared without regard to ASCII
// case.
struct oCStringNoCaseTraits {
  static constexpr bool kStoresHash = true;
  static uint32_t Hash(const char* key) { return HashStringNoCase(key); }
  static bool Equal(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
};

// oStringA key order: strncmp over the length of the first operand plus
// one, so a key that is a prefix of another sorts first; a null key reads
// as "".
struct oStringAKeyLess {
  bool operator()(const oStringA& a, const oStringA& b) const {
    return std::strncmp(a.Text(), b.Text(), static_cast<size_t>(a.Length()) + 1) < 0;
  }
};

// The set of C-text pointers that ignores ASCII case (texts not copied).
using oCStringNoCaseSet = oHashSet<const char*, oCStringNoCaseTraits>;

// The ordered map keyed by counted 8-bit strings.
template <typename Value>
using oStringAMap = oTreeMap<oStringA, Value, oStringAKeyLess>;
