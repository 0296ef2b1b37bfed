// Wildcard matching of names against patterns: '*' matches any run of
// characters (also an empty one), '?' exactly one character (never the end
// of the text), anything else itself; the whole text must match.
// WildcardMatch compares bytes exactly; WildcardMatchNoCase maps 'A'-'Z' to
// 'a'-'z' on both sides first (other bytes compare as they are).
//
// Pure functions, any thread. A null pattern or text is treated as "". The
// match backtracks only to the last '*', so its cost stays bounded by the
// product of the two lengths whatever the pattern.
//
// They live in ObjectNames because the file layer has its own
// WildcardMatch for file names (path rules, no '?').
#pragma once

namespace ObjectNames {
bool WildcardMatch(const char* pattern, const char* text);
bool WildcardMatchNoCase(const char* pattern, const char* text);
}  // namespace ObjectNames
