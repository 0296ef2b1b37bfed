/*
 * Joins, expands, normalises and splits file names, and matches them against wildcard patterns.
 * The work is mostly done by C-text functions that write through a clipping PathWriter or
 * PathCopyOut; the joining and normalising string forms run them on a heap PathWorkBuffer and turn
 * the result into a string. CombinePathCString ties the steps together: expansion, join,
 * MakeAbsolutePath, then NormalisePathCString, which relies on SplitUncRoot and SplitDriveRoot to
 * find the part that ".." may not remove. There is no shared state in this code, but results can
 * depend on the process environment and the current directory. When a work buffer cannot be
 * allocated, the result is an empty name.
 */
#include "src/core/file/path.h"

#include "src/core/text/string_keys.h"

#include <cstring>

#include "src/core/containers/tree_map.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/native_file.h"

namespace {

// Folds only A-Z, whatever the locale, so bytes of accented or multi-byte characters compare
// exactly.
char PathFoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool PathCharsEqual(char a, char b) {
  if (IsPathSeparator(a) && IsPathSeparator(b)) return true;
  return PathFoldChar(a) == PathFoldChar(b);
}

// A heap work buffer of kPathBufferSize bytes, freed when it goes.
struct PathWorkBuffer {
  // Null when the allocation failed, so each user must test it before use.
  char* data;
  PathWorkBuffer() : data(static_cast<char*>(EngineHeapAlloc(16, kPathBufferSize, 0))) {
    if (data != nullptr) data[0] = 0;
  }
  ~PathWorkBuffer() {
    if (data != nullptr) EngineHeapFree(data);
  }
  // A copy would free the same block a second time.
  PathWorkBuffer(const PathWorkBuffer&) = delete;
  PathWorkBuffer& operator=(const PathWorkBuffer&) = delete;
};

// Appends characters to a C-text output up to a limit (characters, the NUL
// not counted); whatever passes the limit is dropped.
struct PathWriter {
  // Must have room for limit + 1 characters, because Finish writes the NUL at out[length] and
  // length can reach limit.
  char* out;
  uint32_t limit;
  uint32_t length;

  void Put(char c) {
    if (length < limit) out[length++] = c;
  }
  void PutChars(const char* text, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Put(text[i]);
  }
  uint32_t Finish() {
    out[length] = 0;
    return length;
  }
};

// The size must not be 0, since size - 1 would wrap; callers rule that out first. A size of 10
// gives 9 characters, and a size of 100000 gives kMaxPathLength.
uint32_t PathOutputLimit(uint32_t size) { return size - 1 < kMaxPathLength ? size - 1 : kMaxPathLength; }

uint32_t PathEmpty(char* output, uint32_t size) {
  if (output != nullptr && size > 0) output[0] = 0;
  return 0;
}

// Source and output may overlap, which lets callers cut a name down inside its own buffer. Text
// that does not fit is clipped, and the clipped length is returned.
uint32_t PathCopyOut(const char* text, uint32_t length, char* output, uint32_t size) {
  if (output == nullptr || size == 0) return 0;
  const uint32_t limit = PathOutputLimit(size);
  const uint32_t n = length < limit ? length : limit;
  if (output != text) std::memmove(output, text, n);
  output[n] = 0;
  return n;
}

// Clips instead of failing: a longer text is treated as if it ended after kMaxPathLength
// characters.
uint32_t PathTextLength(const char* text) {
  const size_t n = std::strlen(text);
  return n > kMaxPathLength ? kMaxPathLength : static_cast<uint32_t>(n);
}

// Index of the last separator in [0, length); -1 when none.
int32_t PathLastSeparator(const char* text, uint32_t length) {
  // The index is signed so that the loop can pass 0 and stop; an empty text starts at -1 and is
  // not read at all.
  for (int32_t i = static_cast<int32_t>(length) - 1; i >= 0; --i) {
    if (IsPathSeparator(text[i])) return i;
  }
  return -1;
}

bool PathHasColonSeparator(const char* name) {
  for (const char* p = name; *p != 0; ++p) {
    if (*p == ':' && IsPathSeparator(p[1])) return true;
  }
  return false;
}

// A given map replaces the environment completely: a name it lacks expands to nothing and is not
// looked up in the environment.
void PathLookUpVariable(const char* name, uint32_t length, const PathVariableMap* variables, PathWriter& writer) {
  const oStringA key = oStringA::FromCharsMax(name, length);
  if (variables != nullptr) {
    PathVariableMap* map = const_cast<PathVariableMap*>(variables);
    const PathVariableMap::Node* node = map->Find(key);
    if (node != nullptr) writer.PutChars(node->value.Text(), static_cast<uint32_t>(node->value.Length()));
    return;
  }
  // "${}" without a map expands to nothing.
  if (key.IsEmpty()) return;
  const char* value = NativeGetEnvironment(key.Text());
  if (value != nullptr) writer.PutChars(value, PathTextLength(value));
}

uint32_t PathFromString(oStringA& out, const char* text, uint32_t length) {
  out = oStringA::FromCharsMax(text, length);
  return length;
}

}  // namespace

// A single leading separator is enough, so "\x" counts as absolute even though it names no drive.
bool IsAbsolutePathCString(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  if (IsPathSeparator(name[0])) return true;
  return PathHasColonSeparator(name);
}

bool IsAbsolutePath(const oStringA& name) { return IsAbsolutePathCString(name.Text()); }

// The root takes in both server and share: "\\server\share\dir" gives "\\server\share", rest
// "\dir" and 14. With no share, "\\server" is all root and gives 8. The answer counts characters
// of the name, even when the written root was clipped to a smaller output. Passing a null root or
// rest just skips that result.
int32_t SplitUncRoot(const char* name, char* root, uint32_t size, const char** rest) {
  if (name == nullptr || !IsPathSeparator(name[0]) || !IsPathSeparator(name[1]) || name[2] == 0) return -1;
  uint32_t end = 2;
  while (name[end] != 0 && !IsPathSeparator(name[end])) ++end;
  if (name[end] != 0) {
    ++end;
    while (name[end] != 0 && !IsPathSeparator(name[end])) ++end;
  }
  if (root != nullptr && size > 0) {
    PathWriter writer{root, PathOutputLimit(size), 0};
    for (uint32_t i = 0; i < end; ++i) writer.Put(IsPathSeparator(name[i]) ? '\\' : name[i]);
    writer.Finish();
  }
  if (rest != nullptr) *rest = name + end;
  return static_cast<int32_t>(end);
}

// "C:\x" gives root "C:", rest "\x" and 2. A leading separator gives an empty root and 0, which is
// still success, so callers must test for a negative answer and not for 0. UNC names also take
// that branch, which is why SplitUncRoot has to be tried first.
int32_t SplitDriveRoot(const char* name, char* root, uint32_t size, const char** rest) {
  if (name == nullptr) return -1;
  if (IsPathSeparator(name[0])) {
    if (root != nullptr && size > 0) root[0] = 0;
    if (rest != nullptr) *rest = name;
    return 0;
  }
  if (std::strlen(name) < 3) return -1;
  for (uint32_t i = 0; name[i] != 0; ++i) {
    if (name[i] == ':' && IsPathSeparator(name[i + 1])) {
      if (root != nullptr && size > 0) {
        PathWriter writer{root, PathOutputLimit(size), 0};
        writer.PutChars(name, i + 1);
        writer.Finish();
      }
      if (rest != nullptr) *rest = name + i + 1;
      return static_cast<int32_t>(i + 1);
    }
  }
  return -1;
}

// Writes the root first, then copies the components one at a time, shortening the output again
// whenever a ".." removes one. With keepUnresolvedParents, "a\..\..\b" becomes "..\b"; without it,
// the second ".." has nothing to remove and the whole result is empty.
uint32_t NormalisePathCString(const char* name, char* output, uint32_t size, bool keepUnresolvedParents) {
  if (name == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  // The name may be the output itself: work from a copy.
  PathWorkBuffer source;
  if (source.data == nullptr) return PathEmpty(output, size);
  PathCopyOut(name, PathTextLength(name), source.data, kPathBufferSize);
  const char* text = source.data;

  PathWriter writer{output, PathOutputLimit(size), 0};
  const char* rest = text;
  int32_t rootLength = SplitUncRoot(text, output, size, &rest);
  if (rootLength < 0 && (IsPathSeparator(text[0]) || PathHasColonSeparator(text))) {
    rootLength = SplitDriveRoot(text, output, size, &rest);
  }
  if (rootLength < 0) {
    rootLength = 0;
    rest = text;
  }
  // The split functions wrote the root straight into the output, perhaps clipped, so its length is
  // measured there and not taken from rootLength.
  writer.length = rootLength > 0 ? static_cast<uint32_t>(std::strlen(output)) : 0;

  if (IsPathSeparator(rest[0])) {
    if (rootLength > 0 && rest[0] == '/' && rest[1] == '/') {
      writer.Put('/');
      writer.Put('/');
      rest += 2;
    } else {
      writer.Put('\\');
    }
  }
  // Everything before prefix is fixed: neither ".." nor the trailing separator's removal may cut
  // into it. This is what keeps "C:\" from becoming "C:".
  const uint32_t prefix = writer.length;

  const char* p = rest;
  while (*p != 0) {
    const char* start = p;
    while (*p != 0 && !IsPathSeparator(*p)) ++p;
    const uint32_t n = static_cast<uint32_t>(p - start);
    const bool separatorFollows = *p != 0;
    if (separatorFollows) ++p;
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      // The last component written: [lastStart, lastEnd).
      uint32_t lastEnd = writer.length;
      // Steps over the separator written after the last component, so the backward search finds
      // the component itself. For "C:\a\b\..", the output is "C:\a\b\" with length 7; lastEnd
      // becomes 6, lastStart 5, and "C:\a\" remains.
      if (lastEnd > prefix && output[lastEnd - 1] == '\\') --lastEnd;
      uint32_t lastStart = lastEnd;
      while (lastStart > prefix && output[lastStart - 1] != '\\') --lastStart;
      const bool nothingWritten = writer.length == prefix;
      const bool lastIsParent =
          !nothingWritten && lastEnd - lastStart == 2 && output[lastStart] == '.' && output[lastStart + 1] == '.';
      // A ".." already kept in the output cannot be removed by the next one, or "..\.." would
      // cancel out to nothing.
      if (nothingWritten || lastIsParent) {
        if (!keepUnresolvedParents) return PathEmpty(output, size);
        writer.PutChars("..", 2);
        if (separatorFollows) writer.Put('\\');
        continue;
      }
      writer.length = lastStart;
      continue;
    }
    writer.PutChars(start, n);
    if (separatorFollows) writer.Put('\\');
  }
  // Drops the separator left by a trailing one in the name or by a final "..": "a\b\" gives "a\b".
  if (writer.length > prefix && output[writer.length - 1] == '\\') --writer.length;
  return writer.Finish();
}

// The result is built in a separate buffer and assigned last, so out and name may be the same
// string.
void NormalisePath(oStringA& out, const oStringA& name) {
  PathWorkBuffer buffer;
  if (buffer.data == nullptr) {
    out = oStringA();
    return;
  }
  const uint32_t n = NormalisePathCString(name.Text(), buffer.data, kPathBufferSize, false);
  PathFromString(out, buffer.data, n);
}

void NormaliseRelativePath(oStringA& out, const oStringA& name) {
  PathWorkBuffer buffer;
  if (buffer.data == nullptr) {
    out = oStringA();
    return;
  }
  const uint32_t n = NormalisePathCString(name.Text(), buffer.data, kPathBufferSize, true);
  PathFromString(out, buffer.data, n);
}

// Makes a single pass: values are written out and not scanned again, so a "${B}" inside the value
// of A stays as text. The input is copied first, which allows text and output to be the same
// buffer.
uint32_t ExpandPathVariables(const char* text, char* output, const PathVariableMap* variables, uint32_t size) {
  if (text == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  PathWorkBuffer source;
  if (source.data == nullptr) return PathEmpty(output, size);
  PathCopyOut(text, PathTextLength(text), source.data, kPathBufferSize);
  const char* p = source.data;

  // Uses size - 1 directly, so values may lengthen the result beyond kMaxPathLength if the output
  // has room.
  PathWriter writer{output, size - 1, 0};
  while (*p != 0) {
    if (p[0] == '$' && p[1] == '{') {
      // The first "}" closes the name, so "${a${b}" looks up "a${b".
      const char* close = std::strchr(p + 2, '}');
      if (close != nullptr) {
        PathLookUpVariable(p + 2, static_cast<uint32_t>(close - (p + 2)), variables, writer);
        p = close + 1;
        continue;
      }
    }
    writer.Put(*p++);
  }
  return writer.Finish();
}

uint32_t MakeAbsolutePath(const char* text, char* output, uint32_t size) {
  if (text == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  if (IsAbsolutePathCString(text)) return PathCopyOut(text, PathTextLength(text), output, size);
  const oStringA current = oFileSystem::GetCurrentDirectory();
  // Flags must stay 0 here: CombinePathCString calls this function for kPathAbsolute, and passing
  // that flag back could recurse.
  return CombinePathCString(current.Text(), text, output, size, 0);
}

void MakeAbsolute(oStringA& out, const oStringA& name) {
  PathWorkBuffer buffer;
  if (buffer.data == nullptr) {
    out = oStringA();
    return;
  }
  const uint32_t n = MakeAbsolutePath(name.Text(), buffer.data, kPathBufferSize);
  PathFromString(out, buffer.data, n);
}

// Both inputs are copied or expanded into work buffers before the output is written, so the output
// may be either of them. Each step clips its result to its buffer and does not report it.
uint32_t CombinePathCString(const char* base, const char* name, char* output, uint32_t size, uint32_t flags) {
  if (base == nullptr || name == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  PathWorkBuffer expandedBase;
  PathWorkBuffer expandedName;
  PathWorkBuffer work;
  if (expandedBase.data == nullptr || expandedName.data == nullptr || work.data == nullptr) {
    return PathEmpty(output, size);
  }
  if ((flags & kPathExpand) != 0) {
    ExpandPathVariables(base, expandedBase.data, nullptr, kPathBufferSize);
    ExpandPathVariables(name, expandedName.data, nullptr, kPathBufferSize);
  } else {
    PathCopyOut(base, PathTextLength(base), expandedBase.data, kPathBufferSize);
    PathCopyOut(name, PathTextLength(name), expandedName.data, kPathBufferSize);
  }
  const char* b = expandedBase.data;
  const char* n = expandedName.data;

  PathWriter writer{work.data, kMaxPathLength, 0};
  // Tested after expansion, so a name such as "${ROOT}\x" drops the base when ROOT holds an
  // absolute path.
  if (IsAbsolutePathCString(n)) {
    writer.PutChars(n, PathTextLength(n));
  } else {
    const uint32_t baseLength = PathTextLength(b);
    const uint32_t nameLength = PathTextLength(n);
    writer.PutChars(b, baseLength);
    // Adds a separator only between two non-empty parts, and only when the base lacks one: "a" and
    // "b" give "a\b", while an empty base gives "b" and not "\b", which would count as absolute.
    if (baseLength > 0 && nameLength > 0 && !IsPathSeparator(b[baseLength - 1])) writer.Put('\\');
    writer.PutChars(n, nameLength);
  }
  writer.Finish();

  if ((flags & kPathAbsolute) != 0) {
    // expandedBase is reused as scratch space here; b and n must not be read after this point.
    MakeAbsolutePath(work.data, expandedBase.data, kPathBufferSize);
    PathCopyOut(expandedBase.data, PathTextLength(expandedBase.data), work.data, kPathBufferSize);
  }
  // Normalising in place works because NormalisePathCString reads from its own copy. Unresolved
  // parents are not kept, so too many ".." empty the combined name.
  if ((flags & kPathNormalise) != 0) NormalisePathCString(work.data, work.data, kPathBufferSize, false);
  // Independent of kPathNormalise: this flag alone gives one pass, both flags give two.
  if ((flags & kPathNormaliseAgain) != 0) NormalisePathCString(work.data, work.data, kPathBufferSize, false);
  return PathCopyOut(work.data, PathTextLength(work.data), output, size);
}

void CombinePath(oStringA& out, const oStringA& base, const oStringA& name, uint32_t flags) {
  PathWorkBuffer buffer;
  if (buffer.data == nullptr) {
    out = oStringA();
    return;
  }
  const uint32_t n = CombinePathCString(base.Text(), name.Text(), buffer.data, kPathBufferSize, flags);
  PathFromString(out, buffer.data, n);
}

// --- Taking names apart -------------------------------------------------------

uint32_t GetDirectoryPartCString(const char* name, char* output, uint32_t size) {
  if (name == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  const uint32_t length = PathTextLength(name);
  const int32_t last = PathLastSeparator(name, length);
  if (last < 0) return PathEmpty(output, size);
  // Removes the whole run of separators: "a\\b" gives "a". For "\x" the end is already 0, so the
  // directory is empty.
  uint32_t end = static_cast<uint32_t>(last);
  while (end > 0 && IsPathSeparator(name[end - 1])) --end;
  return PathCopyOut(name, end, output, size);
}

void GetDirectoryPart(oStringA& out, const oStringA& name) {
  if (name.IsEmpty()) {
    out = name;
    return;
  }
  // Works on the string's full length, without the kMaxPathLength clip of the C-text form.
  const int32_t last = PathLastSeparator(name.Text(), static_cast<uint32_t>(name.Length()));
  if (last < 0) {
    out = oStringA();
    return;
  }
  uint32_t end = static_cast<uint32_t>(last);
  while (end > 0 && IsPathSeparator(name[end - 1])) --end;
  out = oStringA::FromCharsMax(name.Text(), end);
}

// A name that ends in a separator gives an empty file name. For "a\b.txt", last is 1 and the 5
// characters from index 2 are taken.
void GetFileName(oStringA& out, const oStringA& name) {
  const int32_t last = PathLastSeparator(name.Text(), static_cast<uint32_t>(name.Length()));
  if (last < 0) {
    out = name;
    return;
  }
  out = oStringA::FromCharsMax(name.Text() + last + 1, static_cast<uint32_t>(name.Length() - last - 1));
}

uint32_t GetFileTitleCString(const char* name, char* output, uint32_t size) {
  if (name == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  const uint32_t length = PathTextLength(name);
  // With no separator, -1 + 1 makes the search start at 0. Stopping at start keeps a dot in a
  // directory out of it: "dir.x\file" gives "file".
  const uint32_t start = static_cast<uint32_t>(PathLastSeparator(name, length) + 1);
  uint32_t end = length;
  // Scanning from the end cuts only the last extension: "a.tar.gz" gives "a.tar", and ".cfg" gives
  // an empty title.
  for (uint32_t i = length; i > start; --i) {
    if (name[i - 1] == '.') {
      end = i - 1;
      break;
    }
  }
  return PathCopyOut(name + start, end - start, output, size);
}

void GetFileTitle(oStringA& out, const oStringA& name) {
  const uint32_t length = static_cast<uint32_t>(name.Length());
  const uint32_t start = static_cast<uint32_t>(PathLastSeparator(name.Text(), length) + 1);
  uint32_t end = length;
  for (uint32_t i = length; i > start; --i) {
    if (name[i - 1] == '.') {
      end = i - 1;
      break;
    }
  }
  out = oStringA::FromCharsMax(name.Text() + start, end - start);
}

// A leading dot counts, so ".cfg" answers 0; callers must compare with 0 and not treat 0 as
// missing. "dir.x\file" answers -1.
int32_t FindExtensionCString(const char* name) {
  if (name == nullptr) return -1;
  const uint32_t length = PathTextLength(name);
  const int32_t start = PathLastSeparator(name, length) + 1;
  for (int32_t i = static_cast<int32_t>(length) - 1; i >= start; --i) {
    if (name[i] == '.') return i;
  }
  return -1;
}

int32_t FindExtension(const oStringA& name) { return FindExtensionCString(name.Text()); }

// When there is no extension, both outputs are left as they were.
bool SplitAtExtension(oStringA* before, oStringA* after, const oStringA& name) {
  const int32_t dot = FindExtension(name);
  if (dot < 0) return false;
  if (before != nullptr) *before = oStringA::FromCharsMax(name.Text(), static_cast<uint32_t>(dot));
  if (after != nullptr) {
    *after = oStringA::FromCharsMax(name.Text() + dot + 1, static_cast<uint32_t>(name.Length() - dot - 1));
  }
  return true;
}

bool SplitDirectoryAndName(oStringA& directory, oStringA& name, const oStringA& path) {
  if (path.IsEmpty()) return false;
  const oStringA copy = path;  // the outputs may be the path itself
  const int32_t i = PathLastSeparator(copy.Text(), static_cast<uint32_t>(copy.Length()));
  if (i < 0) {
    directory = oStringA();
    name = copy;
    return true;
  }
  // Keeps the separator after a colon: for "C:\x", i is 2 and the directory is the 3 characters
  // "C:\". For "a\b" it is just "a". Only one separator is dropped, unlike in GetDirectoryPart.
  const uint32_t directoryLength =
      (i > 0 && copy[i - 1] == ':') ? static_cast<uint32_t>(i + 1) : static_cast<uint32_t>(i);
  directory = oStringA::FromCharsMax(copy.Text(), directoryLength);
  name = oStringA::FromCharsMax(copy.Text() + i + 1, static_cast<uint32_t>(copy.Length() - i - 1));
  return true;
}

bool SplitRoot(oStringA& root, oStringA& rest, const oStringA& path) {
  const char* text = path.Text();
  // UNC names must be turned away first, because SplitDriveRoot would accept their leading
  // separator as an empty root. The null outputs make both calls measure only.
  if (SplitUncRoot(text, nullptr, 0, nullptr) >= 0) return false;
  const char* restText = nullptr;
  const int32_t n = SplitDriveRoot(text, nullptr, 0, &restText);
  if (n < 0) return false;
  // The outputs may be the path itself, and root is assigned before rest is cut, so both are taken
  // from a copy.
  const oStringA copy = path;
  root = oStringA::FromCharsMax(copy.Text(), static_cast<uint32_t>(n));
  rest = oStringA::FromCharsMax(copy.Text() + n, static_cast<uint32_t>(copy.Length() - n));
  return true;
}

// "C:\data\a" and "C:\data\b" share 7 characters, "C:\data"; the separator at the boundary is not
// counted.
uint32_t CommonPathPrefixLength(const char* first, const char* second) {
  if (first == nullptr || second == nullptr) return 0;
  const uint32_t firstLength = static_cast<uint32_t>(std::strlen(first));
  const uint32_t secondLength = static_cast<uint32_t>(std::strlen(second));
  const uint32_t n = firstLength < secondLength ? firstLength : secondLength;
  int32_t lastSeparator = -1;
  uint32_t i = 0;
  for (; i < n; ++i) {
    if (!PathCharsEqual(first[i], second[i])) break;
    if (IsPathSeparator(first[i])) lastSeparator = static_cast<int32_t>(i);
  }
  if (i == n) {
    if (firstLength == secondLength) return n;
    const char* longer = firstLength > secondLength ? first : second;
    // When one name is the start of the other, it counts whole only if the longer one continues
    // with a separator. "C:\data" and "C:\data\x" give 7, but "C:\data" and "C:\database" fall
    // back to the separator at index 2 and give 2.
    if (IsPathSeparator(longer[n])) return n;
  }
  return lastSeparator < 0 ? 0 : static_cast<uint32_t>(lastSeparator);
}

uint32_t CommonPathPrefix(const char* first, const char* second, char* output, uint32_t size) {
  if (first == nullptr || second == nullptr || output == nullptr || size == 0) return PathEmpty(output, size);
  const uint32_t k = CommonPathPrefixLength(first, second);
  // The length is already known, so the output may be either input.
  const char* from = first == output ? second : first;
  return PathCopyOut(from, k, output, size);
}

// Walks both texts together and, on a mismatch, returns to the latest "*" and lets it take one
// more character. Going back to earlier stars is not needed, as the latest one can absorb whatever
// they would have. An empty pattern matches only an empty name.
bool WildcardMatch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  const char* p = pattern;
  const char* n = name;
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*n != 0) {
    if (*p == '*') {
      // Remembers the pattern after the star and the current place in the name, so the star first
      // matches nothing.
      starPattern = ++p;
      starName = n;
      continue;
    }
    if (*p != 0 && PathCharsEqual(*p, *n)) {
      ++p;
      ++n;
      continue;
    }
    if (starPattern != nullptr) {
      // With "*.txt" and "a.txt.txt", the first ".txt" matches but text is left over; the star
      // then grows until the last ".txt" ends the name.
      p = starPattern;
      n = ++starName;
      continue;
    }
    return false;
  }
  while (*p == '*') ++p;
  // Stars left at the end match nothing, so "a*" accepts "a"; any other leftover pattern character
  // means no match.
  return *p == 0;
}

bool WildcardMatchString(const oStringA& pattern, const char* name) { return WildcardMatch(pattern.Text(), name); }

void ToLongPathW(oStringW& out, const oStringA& name) {
  const char* text = name.Text();
  if (name.Length() < 258 || std::strncmp(text, "\\\\?\\", 4) == 0) {
    out = oStringW::FromUtf8(name);
    return;
  }
  // Must come before the IsAbsolutePath test, which is also true for UNC names and would put the
  // wrong prefix on them. The leading pair is dropped: "\\server\share" becomes
  // "\\?\UNC\server\share".
  if (IsPathSeparator(text[0]) && IsPathSeparator(text[1])) {
    oStringA prefixed("\\\\?\\UNC\\");
    prefixed.AppendChars(text + 2, static_cast<uint32_t>(name.Length() - 2));
    out = oStringW::FromUtf8(prefixed);
    return;
  }
  // Windows takes the text after "\\?\" literally, without resolving "/" or "..", and nothing is
  // normalised here, so long names should arrive already normalised.
  if (IsAbsolutePath(name)) {
    oStringA prefixed("\\\\?\\");
    prefixed.Append(name);
    out = oStringW::FromUtf8(prefixed);
    return;
  }
  oStringA absolute;
  MakeAbsolute(absolute, name);
  out = oStringW::FromUtf8(absolute);
}
