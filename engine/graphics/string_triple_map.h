// StringTripleMap: a map from a name to two texts, filled from a table of
// (key, first, second) C-string triples (the text mesh builder's font
// table: font name → two texts). Keys are compared without regard to case.
//
// Threads: filled and read by its owner's thread. Bad input: a null or
// empty key is the empty string, null texts are empty; a later triple with
// the same key replaces the earlier texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "src/core/text/string.h"

struct StringTriple {
  const char* key;
  const char* first;
  const char* second;
};

class StringTripleMap {
 public:
  struct Texts {
    oStringA first;
    oStringA second;
  };

  // Finds or inserts each key and stores counted copies of its two texts;
  // a null table gives nothing.
  void Fill(const StringTriple* table, uint32_t count);
  // The texts of a key, or null.
  const Texts* Find(const char* key) const;
  size_t Size() const { return map_.size(); }
  void Clear() { map_.clear(); }

 private:
  struct NoCase {
    bool operator()(const oStringA& a, const oStringA& b) const { return oStringA::CompareNoCase(a, b) < 0; }
  };
  std::map<oStringA, Texts, NoCase> map_;
};
