// File names: joining, variable expansion, absolute names, normalisation and
// taking names apart. Names are 8-bit texts compared without regard to the
// character set; only the letters A-Z fold to lower case where a comparison
// ignores case. "\" and "/" are both accepted on input; every function that
// writes a name writes "\".
//
// Functions with a C-text output take the buffer size in bytes (room for the
// NUL included), always write a NUL and answer the characters written; a
// null input or a zero size gives an empty output and 0.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

template <typename Key, typename Value, typename Less>
class oTreeMap;
struct oStringAKeyLess;
// Name -> value map for ExpandPathVariables.
using PathVariableMap = oTreeMap<oStringA, oStringA, oStringAKeyLess>;

// Size of the joining functions' work buffers and the longest name kept.
constexpr uint32_t kPathBufferSize = 32767;
constexpr uint32_t kMaxPathLength = 32766;

// Flags of CombinePath, applied in this order: expand, join, absolute,
// normalise, normalise again.
enum : uint32_t {
  kPathNormalise = 1,
  kPathExpand = 2,
  kPathAbsolute = 4,
  kPathNormaliseAgain = 8,
};

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
inline char GetPathSeparator() { return '\\'; }

// A name is absolute when it starts with a separator (UNC names included)
// or holds a ":" immediately followed by a separator.
bool IsAbsolutePath(const oStringA& name);
bool IsAbsolutePathCString(const char* name);

// --- Joining and normalising ------------------------------------------------

// Joins base and name (the name alone when it is absolute) with the flags'
// steps; out receives the result (the null string when it is empty).
void CombinePath(oStringA& out, const oStringA& base, const oStringA& name, uint32_t flags);
uint32_t CombinePathCString(const char* base, const char* name, char* output, uint32_t size, uint32_t flags);

// Drops "." and empty components, applies "..", writes "\" and removes a
// trailing separator. A ".." that climbs above the root empties the name.
void NormalisePath(oStringA& out, const oStringA& name);
// The same, except that a ".." that cannot be applied stays in the name.
void NormaliseRelativePath(oStringA& out, const oStringA& name);
uint32_t NormalisePathCString(const char* name, char* output, uint32_t size, bool keepUnresolvedParents);

// Replaces every "${NAME}" by the value of NAME: from the map when one is
// given (empty when absent), else from the process environment (empty when
// not set). Anything else, a "$" not followed by "{" and an unterminated
// "${" included, is copied as it is. The result is clipped to the output.
uint32_t ExpandPathVariables(const char* text, char* output, const PathVariableMap* variables, uint32_t size);

// An absolute name is copied; a relative one is joined to the file system's
// current directory (no other flags).
uint32_t MakeAbsolutePath(const char* text, char* output, uint32_t size);
void MakeAbsolute(oStringA& out, const oStringA& name);

// --- Taking names apart -------------------------------------------------------

// The name up to its last separator, without the separators before it;
// empty when there is none (or only separators); "C:\" gives "C:". An empty
// name is returned unchanged.
void GetDirectoryPart(oStringA& out, const oStringA& name);
uint32_t GetDirectoryPartCString(const char* name, char* output, uint32_t size);
// The part after the last separator (everything when there is none).
void GetFileName(oStringA& out, const oStringA& name);
// The file name cut before its last ".".
void GetFileTitle(oStringA& out, const oStringA& name);
uint32_t GetFileTitleCString(const char* name, char* output, uint32_t size);
// Index of the last "." after the last separator; -1 when there is none.
int32_t FindExtension(const oStringA& name);
int32_t FindExtensionCString(const char* name);
// before / after: the characters either side of the extension's "."; either
// may be null. False when the name has no extension.
bool SplitAtExtension(oStringA* before, oStringA* after, const oStringA& name);
// Directory (the separator kept after a ":", as in "C:\") and name; false
// only for an empty path.
bool SplitDirectoryAndName(oStringA& directory, oStringA& name, const oStringA& path);
// Drive or word root ("C:", "The:") and the rest from its separator; a name
// starting with a separator has an empty root. False for UNC names and for
// names without a root.
bool SplitRoot(oStringA& root, oStringA& rest, const oStringA& path);
// C-text forms used by normalisation. Both answer the root's length in the
// name (0 for none) and write the root, separators as "\", to the output;
// *rest points at the rest of the name. SplitDriveRoot answers -1 when the
// name has no drive or separator root, SplitUncRoot when it is not UNC.
int32_t SplitDriveRoot(const char* name, char* root, uint32_t size, const char** rest);
int32_t SplitUncRoot(const char* name, char* root, uint32_t size, const char** rest);

// Length of the longest leading part of both names that ends at a component
// boundary (letters compared without case, separators equal); that many
// characters of first (of second when first is the output) are copied to
// the output.
uint32_t CommonPathPrefix(const char* first, const char* second, char* output, uint32_t size);
uint32_t CommonPathPrefixLength(const char* first, const char* second);

// --- Matching ---------------------------------------------------------------

// "*" matches any run of characters (none included); every other character
// matches itself, A-Z without case, "\" and "/" each other.
bool WildcardMatch(const char* pattern, const char* name);
bool WildcardMatchString(const oStringA& pattern, const char* name);

// --- Platform names ---------------------------------------------------------

// The long-name form of a name, widened: names of fewer than 258 characters,
// and names that already start with "\\?\", unchanged; longer UNC names get
// "\\?\UNC\" in place of their leading pair, longer absolute names "\\?\" in
// front, longer relative names are made absolute.
void ToLongPathW(oStringW& out, const oStringA& name);
