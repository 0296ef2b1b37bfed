#include "engine/objects/wildcard_match.h"

namespace {

inline char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Iterative glob: on a mismatch the last '*' absorbs one more character of
// the text and the rest of the pattern is tried again from there. Earlier
// stars never need revisiting: any text the later star cannot cover is not
// coverable by moving an earlier one either.
template <bool kNoCase>
bool Match(const char* pattern, const char* text) {
  if (pattern == nullptr) pattern = "";
  if (text == nullptr) text = "";
  const char* starPattern = nullptr;
  const char* starText = nullptr;
  while (*text != '\0') {
    const char p = *pattern;
    if (p == '*') {
      starPattern = ++pattern;
      starText = text;
      continue;
    }
    if (p != '\0' && (p == '?' || (kNoCase ? Fold(p) == Fold(*text) : p == *text))) {
      ++pattern;
      ++text;
      continue;
    }
    if (starPattern == nullptr) return false;
    pattern = starPattern;
    text = ++starText;
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

namespace ObjectNames {
bool WildcardMatch(const char* pattern, const char* text) { return Match<false>(pattern, text); }
bool WildcardMatchNoCase(const char* pattern, const char* text) { return Match<true>(pattern, text); }
}  // namespace ObjectNames
