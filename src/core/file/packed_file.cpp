/*
 * Reads the header of a packed resource file, checks it, and answers lookups on its tables.
 * ReadMainFile runs CheckHeader, Layout, CheckLayout and TakeHeaderData, which copies the tables,
 * swaps them when the file has the other byte order, and ends in CheckTables. The binary searches
 * further down lean on the orders and ranges checked there, so they need a successful load.
 * MatchTypes must run before lookups that depend on a type. The rest builds names of companion
 * files and swaps stream and debug data that is loaded separately.
 */
#include "src/core/file/packed_file.h"

#include <cstring>

namespace {

// Indexed by table number in the order Layout uses; CheckLayout names the offending table through
// it, so the two lists must change together.
const char* const kTableNames[kPackedTableCount] = {
    "ResourceTypeRecord",   "ResourceItemRecord",   "first item word table", "second item word table", "stream names",
    "ResourceStreamRecord", "StreamNameHashRecord", "unnamed word table",    "dependency table",       "padding",
    "ResourceAuxRecord",    "ResourceImportRecord", "CrossStreamRelocation", "StreamMemoryRecord",
};

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// The words may sit at any byte offset of a file's data: copied, not loaded
// through a word pointer.
void SwapWords(void* bytes, uint64_t count) {
  uint8_t* at = static_cast<uint8_t*>(bytes);
  for (uint64_t i = 0; i < count; ++i, at += 4) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    word = Swap32(word);
    std::memcpy(at, &word, 4);
  }
}

// Folds A-Z alone and ignores the locale, because hashes and sort orders stored in the file depend
// on the exact result.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Compares as unsigned bytes after folding, so bytes from 0x80 up sort after all ASCII and "_"
// sorts before the letters. The stream table's name order is checked and searched with this same
// function.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(Lower(*a));
    const unsigned char cb = static_cast<unsigned char>(Lower(*b));
    if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
}

oStringA LowerText(const oStringA& text) {
  oStringA out = text;
  char* data = out.Data();
  for (int32_t i = 0; data != nullptr && i < out.Length(); ++i) data[i] = Lower(data[i]);
  return out;
}

// A folder made to end in '\' (nothing when empty), its leading '\' dropped
// when dropLeading is set.
oStringA FolderPart(const oStringA& folder, bool dropLeading) {
  const char* text = folder.Text();
  // One leading separator is dropped, so the folder can be appended to another: "\aux" becomes
  // "aux\".
  if (dropLeading && *text == '\\') ++text;
  oStringA out(text);
  if (!out.IsEmpty() && out[static_cast<uint32_t>(out.Length() - 1)] != '\\') out.AppendChar('\\');
  return out;
}

// The number of folder components in a path (up to its last separator).
int32_t FolderDepth(const char* path) {
  int32_t depth = 0;
  const char* last = nullptr;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  if (last == nullptr) return 0;
  // A component is counted at its first character, so doubled or leading separators add nothing:
  // "\a\\b\c" has depth 2, with "c" taken as the file name.
  bool inName = false;
  for (const char* p = path; p < last; ++p) {
    if (*p == '\\' || *p == '/') {
      inName = false;
    } else if (!inName) {
      inName = true;
      ++depth;
    }
  }
  return depth;
}

// A relative name from the file that stays at or below `floor` levels above
// its starting folder: no drive, not rooted, ".." never climbing further.
bool StaysBelow(const char* name, int32_t floor) {
  if (name[0] == '\\' || name[0] == '/') return false;
  if (name[0] != 0 && name[1] == ':') return false;
  int32_t depth = 0;
  const char* p = name;
  while (*p != 0) {
    const char* start = p;
    while (*p != 0 && *p != '\\' && *p != '/') ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      // The floor is tested at each step up, not just at the end. With floor 0, "a\..\..\b" runs
      // through depths 1, 0 and -1 and is refused, though it would finish at 0.
      if (--depth < floor) return false;
    } else if (!(n == 0 || (n == 1 && start[0] == '.'))) {
      // Empty components and "." leave the depth alone, so "a\\.\b" counts as two levels.
      ++depth;
    }
    if (*p != 0) ++p;
  }
  return true;
}

}  // namespace

// Multiply by 33 and add, modulo 2^32, over at most 256 characters; longer names that share their
// first 256 hash alike. "A" and "a" both give 5381 * 33 + 97 = 177670.
uint32_t PackedNameHash(const char* name) {
  uint32_t h = 5381;
  for (uint32_t i = 0; i < 256 && name[i] != 0; ++i) {
    const char c = Lower(name[i]);
    // The character is added with its sign: byte 0xE9 counts as -23, not 233. Stored item hashes
    // are compared with this value, so the sign extension has to stay.
    h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return h;
}

// A 64-bit FNV-1 hash of the lower-cased text, multiplying before the xor, written as 13
// characters of 5 bits each, lowest bits first. Twelve characters take 60 bits, so the last
// carries just 4 and lies between A and P.
oStringA PackedAuxHashName(const char* stem) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = stem; *p != 0; ++p) {
    h *= 1099511628211ull;
    // A byte from 0x80 up is sign-extended and flips all the upper bits of the hash as well.
    h ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(Lower(*p))));
  }
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  char out[14];
  for (int i = 0; i < 13; ++i) {
    out[i] = kAlphabet[h & 31u];
    h >>= 5;
  }
  out[13] = 0;
  return oStringA(out);
}

// Always answers false, so a check can set the message and leave in one statement.
bool PackedResourceFile::Bad(const char* table, oStringA& message) const {
  message = oStringA::FromFormat("Bad header table %s in %s", table, path_.Text());
  return false;
}

bool PackedResourceFile::CheckHeader(const uint8_t* mainHeader, const uint8_t* extendedHeader, int32_t minimumVersion,
                                     oStringA& message) {
  ResourceFileHeader h;
  std::memcpy(&h, mainHeader, sizeof h);
  ResourceFileHeaderExt e;
  std::memcpy(&e, extendedHeader, sizeof e);
  // This field is only tested against 0, which reads the same in either byte order, so it can be
  // trusted before anything is swapped.
  if (h.otherByteOrder != 0) {
    // Each call swaps a run of adjacent 32-bit fields starting at the one named; the 16-bit counts
    // between the runs are swapped singly. Moving or adding a header field means adjusting these
    // counts.
    SwapWords(&h.flags, 5);
    h.dependencyCount = Swap16(h.dependencyCount);
    h.typeCount = Swap16(h.typeCount);
    SwapWords(&h.word32, 12);
    SwapWords(&e.streamNamesSize, 3);
  }
  if (std::memcmp(h.magic, "ORES", 4) != 0) {
    message = "Wrong header prefix ";
    for (char c : h.magic) message.AppendChar(c);
    message.AppendCString(" in ");
    message.Append(path_);
    return false;
  }
  // The members are set once the prefix matches. After a version mismatch they already hold the
  // new header, although the answer is false.
  header_ = h;
  extended_ = e;
  // Compared as signed numbers, so a version with its top bit set is negative and fails any
  // minimum of 0 or more.
  if (static_cast<int32_t>(h.version) < minimumVersion) {
    message = oStringA::FromFormat("File version mismatch file=%d min supported=%d in %s",
                                   static_cast<int32_t>(h.version), minimumVersion, path_.Text());
    return false;
  }
  return true;
}

// Computes where each table lies, counted from the end of the full string block. It reads only the
// two headers, so the same neededStringsOnly gives the same layout each time.
PackedHeaderLayout PackedResourceFile::Layout(bool neededStringsOnly) const {
  PackedHeaderLayout layout;
  const uint64_t needed = extended_.neededStringsSize;
  // With 1000 bytes of strings of which 300 are needed, 300 are read and 700 skipped. A needed
  // size of 0 or above the whole size is ignored and all strings are read.
  if (needed != 0 && neededStringsOnly && needed <= header_.stringsSize) {
    layout.stringsRead = needed;
    layout.stringsSkip = header_.stringsSize - needed;
  } else {
    layout.stringsRead = header_.stringsSize;
  }
  const uint64_t items = header_.itemCount;
  const uint64_t streams = header_.streamCount;
  // This field has the opposite sense to the flag bits: the second word table is present when it
  // is 0.
  const bool hasWords2 = header_.noItemExtraWords == 0;
  uint64_t bytes[kPackedTableCount] = {
      uint64_t{header_.typeCount} * 20,
      items * 12,
      (header_.flags & kPackedFirstItemWords) != 0 ? items * 4 : 0,
      hasWords2 ? items * 4 : 0,
      extended_.streamNamesSize,
      streams * 68,
      (header_.flags & kPackedStreamHashIndex) != 0 ? streams * 8 : 0,
      uint64_t{header_.unnamedWordCount} * 4,
      uint64_t{header_.dependencyCount} * 4,
      0,
      uint64_t{header_.auxCount} * 12,
      uint64_t{header_.importCount} * 20,
      uint64_t{header_.crossStreamCount} * 12,
      (header_.flags & kPackedStreamMemory) != 0 ? streams * 8 : 0,
  };
  uint64_t at = 0;
  for (uint32_t t = 0; t < kPackedTableCount; ++t) {
    // The padding depends on the running offset, so it is worked out here: at 70 it is 2 bytes, at
    // 72 none. Stream names are the one table whose size need not be a multiple of 4, and tables
    // between them and the padding may start at an odd offset.
    if (t == kPackedPadding) bytes[t] = (4 - (at & 3)) & 3;
    layout.tableOffset[t] = at;
    layout.tableBytes[t] = bytes[t];
    at += bytes[t];
  }
  layout.headerDataBytes = at;
  return layout;
}

bool PackedResourceFile::CheckLayout(const PackedHeaderLayout& layout, uint64_t mainFileSize, oStringA& message) const {
  // Uses the full string size even when just the needed part is read, because the tables start
  // after all the strings.
  const uint64_t dataStart = uint64_t{kPackedHeaderBytes} + header_.stringsSize;
  if (dataStart > mainFileSize) return Bad("header strings", message);
  for (uint32_t t = 0; t < kPackedTableCount; ++t) {
    if (dataStart + layout.tableOffset[t] + layout.tableBytes[t] > mainFileSize) return Bad(kTableNames[t], message);
  }
  return true;
}

// Takes the bytes a caller has read according to Layout; both sizes must match exactly, with the
// same neededStringsOnly as was used for reading. Swapping comes after copying and before
// CheckTables, which compares the values.
bool PackedResourceFile::TakeHeaderData(const uint8_t* strings, uint64_t stringsBytes, const uint8_t* data,
                                        uint64_t dataBytes, uint64_t mainFileSize, bool neededStringsOnly,
                                        oStringA& message) {
  const PackedHeaderLayout layout = Layout(neededStringsOnly);
  if (!CheckLayout(layout, mainFileSize, message)) return false;
  if (stringsBytes != layout.stringsRead || dataBytes != layout.headerDataBytes) {
    message = oStringA::FromFormat("Failed to read header rest data in %s pos=%llu len=%llu", path_.Text(),
                                   static_cast<unsigned long long>(kPackedHeaderBytes + header_.stringsSize),
                                   static_cast<unsigned long long>(layout.headerDataBytes));
    return false;
  }
  // A closing 0 lets String hand out a pointer at any offset inside the block. For a partial read
  // this also demands that the cut falls at the end of a string.
  if (stringsBytes != 0 && strings[stringsBytes - 1] != 0) return Bad("header strings", message);
  strings_.CopyBytes(reinterpret_cast<const char*>(strings), static_cast<uint32_t>(stringsBytes));

  auto take = [&](auto& array, PackedTable table) {
    using Record = std::remove_reference_t<decltype(array[0])>;
    const uint64_t count = layout.tableBytes[table] / sizeof(Record);
    array.Clear();
    // An absent table leaves an empty array and counts as success; later range checks against its
    // count then find nothing.
    if (count == 0) return true;
    if (!array.Resize(static_cast<uint32_t>(count), Record{})) return false;
    // Copied as bytes, because the source may not be aligned for the record type.
    std::memcpy(array.Data(), data + layout.tableOffset[table], count * sizeof(Record));
    return true;
  };
  // The two item word tables, the unnamed word table and the padding are not kept; they matter
  // just for the offsets of what follows.
  bool ok = take(types_, kPackedTypes) && take(items_, kPackedItems) && take(streams_, kPackedStreams) &&
            take(streamHashes_, kPackedStreamHashes) && take(dependencies_, kPackedDependencies) &&
            take(aux_, kPackedAux) && take(imports_, kPackedImports) && take(crossStream_, kPackedCrossStream) &&
            take(streamMemory_, kPackedStreamMemoryTable) && take(streamNames_, kPackedStreamNames);
  if (!ok) {
    message = oStringA::FromFormat("Failed to read header rest data in %s pos=%llu len=%llu", path_.Text(),
                                   static_cast<unsigned long long>(kPackedHeaderBytes + header_.stringsSize),
                                   static_cast<unsigned long long>(layout.headerDataBytes));
    return false;
  }
  if (header_.otherByteOrder != 0) {
    for (ResourceTypeRecord& t : types_) {
      t.nameOffset = Swap32(t.nameOffset);
      t.key = Swap32(t.key);
      t.version = Swap16(t.version);
      t.spare = Swap16(t.spare);
      t.firstItem = Swap32(t.firstItem);
      t.itemCount = Swap32(t.itemCount);
    }
    for (ResourceItemRecord& i : items_) {
      i.nameOffset = Swap32(i.nameOffset);
      i.nameHash = Swap32(i.nameHash);
      i.spare = Swap16(i.spare);
      i.typeIndex = Swap16(i.typeIndex);
    }
    for (ResourceStreamRecord& s : streams_) {
      SwapWords(&s.nameOffset, 4);
      s.itemLoadCount = Swap16(s.itemLoadCount);
      s.blockGroupCount = Swap16(s.blockGroupCount);
      SwapWords(&s.loadStepCount, 11);
    }
    SwapWords(streamHashes_.Data(), uint64_t{streamHashes_.Count()} * 2);
    SwapWords(dependencies_.Data(), dependencies_.Count());
    SwapWords(aux_.Data(), uint64_t{aux_.Count()} * 3);
    SwapWords(imports_.Data(), uint64_t{imports_.Count()} * 5);
    SwapWords(crossStream_.Data(), uint64_t{crossStream_.Count()} * 3);
    SwapWords(streamMemory_.Data(), uint64_t{streamMemory_.Count()} * 2);
  }
  return CheckTables(message);
}

// Establishes what the lookups rely on: indexes inside their tables, closed names and ascending
// orders. It runs on swapped values and finally sets up the per-type match arrays.
bool PackedResourceFile::CheckTables(oStringA& message) {
  const uint32_t itemCount = header_.itemCount;
  const uint32_t streamCount = header_.streamCount;
  if (!streamNames_.IsEmpty() && streamNames_.Back() != 0) return Bad("stream names", message);
  for (const ResourceTypeRecord& t : types_) {
    // Added in 64 bits, so a first item near 2^32 cannot wrap round and pass. The loop below can
    // then use 32-bit sums.
    if (uint64_t{t.firstItem} + t.itemCount > itemCount) return Bad("ResourceTypeRecord", message);
    for (uint32_t i = t.firstItem + 1; i < t.firstItem + t.itemCount; ++i) {
      // Within one type the hashes must not fall, which FindItemByHashes needs for its binary
      // search. Equal hashes are allowed.
      if (items_[i].nameHash < items_[i - 1].nameHash) return Bad("ResourceItemRecord", message);
    }
  }
  for (const ResourceItemRecord& i : items_) {
    if (i.typeIndex >= header_.typeCount) return Bad("ResourceItemRecord", message);
  }
  // Also refuses a file without streams, since no index is below 0.
  if (header_.mainStream >= streamCount) return Bad("ResourceFileHeader", message);
  // Streams must be in name order only when there is no hash index, because FindStream then
  // searches them by name.
  const bool byName = (header_.flags & kPackedStreamHashIndex) == 0;
  for (uint32_t s = 0; s < streamCount; ++s) {
    const ResourceStreamRecord& r = streams_[s];
    // Together with the closing 0 checked above, this makes each stream name a terminated string
    // inside the table.
    if (r.nameOffset >= streamNames_.Count()) return Bad("ResourceStreamRecord", message);
    if (uint64_t{r.firstBlock} + r.blockCount > header_.blockCount) return Bad("ResourceStreamRecord", message);
    if (r.firstCrossStream > header_.crossStreamCount) return Bad("ResourceStreamRecord", message);
    if (r.blockCount != 0 && r.lowAddress > r.highAddress) return Bad("ResourceStreamRecord", message);
    if (s == 0) continue;
    const ResourceStreamRecord& p = streams_[s - 1];
    if (r.firstCrossStream < p.firstCrossStream) return Bad("ResourceStreamRecord", message);
    // Block ranges may leave gaps but not overlap: after a stream with first block 10 and 5
    // blocks, the next starts at 15 or later.
    if (r.firstBlock < uint64_t{p.firstBlock} + p.blockCount) return Bad("ResourceStreamRecord", message);
    // The high address is part of the stream, so a neighbour must start above it: after 0 to 99
    // comes 100 at the earliest. Streams without blocks have no address range to compare.
    if (r.blockCount != 0 && p.blockCount != 0 && r.lowAddress <= p.highAddress) {
      return Bad("ResourceStreamRecord", message);
    }
    if (byName && CompareNoCase(StreamName(s - 1), StreamName(s)) > 0) return Bad("ResourceStreamRecord", message);
  }
  for (const StreamNameHashRecord& h : streamHashes_) {
    if (h.streamIndex >= streamCount) return Bad("StreamNameHashRecord", message);
  }
  for (uint32_t s = 0; s < streamCount; ++s) {
    // A stream's relocations run up to where the next stream's begin, and the last stream's to the
    // end of the table. Target addresses must ascend within one such run, not across runs.
    const uint32_t end = s + 1 < streamCount ? streams_[s + 1].firstCrossStream : header_.crossStreamCount;
    for (uint32_t c = streams_[s].firstCrossStream + 1; c < end; ++c) {
      if (crossStream_[c].targetAddress < crossStream_[c - 1].targetAddress) {
        return Bad("CrossStreamRelocation", message);
      }
    }
  }
  typeMatches_.Clear();
  // These three arrays run parallel to types_. They start as unmatched, so a freshly loaded file
  // answers type lookups with "none" until MatchTypes is called.
  typeMatches_.Resize(types_.Count(), nullptr);
  typeTagHashes_.Clear();
  typeTagHashes_.Resize(types_.Count(), 0xFFFFFFFFu);
  typeTags_.Clear();
  typeTags_.Resize(types_.Count(), oStringA());
  return true;
}

bool PackedResourceFile::ReadMainFile(const uint8_t* bytes, uint64_t size, const PackedFileSettings& settings,
                                      int32_t minimumVersion, oStringA& message) {
  if (size < kPackedMainHeaderBytes) {
    message = oStringA::FromFormat("Header: failed to seek to 0 and read header type of %s pos=0 len=80", path_.Text());
    return false;
  }
  if (size < kPackedHeaderBytes) {
    message =
        oStringA::FromFormat("Header: failed to read (new ver) extended header of %s pos=80 len=64", path_.Text());
    return false;
  }
  if (!CheckHeader(bytes, bytes + kPackedMainHeaderBytes, minimumVersion, message)) return false;
  const PackedHeaderLayout layout = Layout(settings.neededStringsOnly);
  if (!CheckLayout(layout, size, message)) return false;
  // Read and skipped strings add up to the whole block: 300 and 700 place the tables 1000 bytes
  // after the header, whether or not all strings are wanted.
  const uint64_t dataStart = kPackedHeaderBytes + layout.stringsRead + layout.stringsSkip;
  return TakeHeaderData(bytes + kPackedHeaderBytes, layout.stringsRead, bytes + dataStart, layout.headerDataBytes, size,
                        settings.neededStringsOnly, message);
}

// Types 0 and 1 are accepted. The stream number serves only the message.
bool PackedResourceFile::CheckProcessorType(uint32_t stream, oStringA& message) const {
  const uint32_t type = ProcessorType();
  if (type <= 1) return true;
  message = oStringA::FromFormat("Unknown stream processor type %d in %s stream %u", static_cast<int32_t>(type),
                                 path_.Text(), stream);
  return false;
}

// Splits at the first and last colon: "a:b:c" gives group a, name b, tag c, and "a:c" gives group
// a, an empty name and tag c. Without a colon the whole text is the name. Middle colons stay in
// the name, so "a:b:c:d" has the name "b:c".
void PackedResourceFile::SplitTypeName(const char* qualified, oStringA* group, oStringA* name, oStringA* tag) {
  const char* first = std::strchr(qualified, ':');
  const char* last = std::strrchr(qualified, ':');
  *group = oStringA();
  *name = oStringA();
  *tag = oStringA();
  if (first != nullptr) {
    *group = oStringA::FromCharsMax(qualified, static_cast<uint32_t>(first - qualified));
    if (last != first) *name = oStringA::FromCharsMax(first + 1, static_cast<uint32_t>(last - first - 1));
    *tag = oStringA(last + 1);
  } else {
    *name = oStringA(qualified);
  }
}

// Writes all three entries for every type, matched or not, so it can be run again with another
// resolver without leaving earlier results behind.
void PackedResourceFile::MatchTypes(PackedTypeResolver& resolver) {
  for (uint32_t t = 0; t < types_.Count(); ++t) {
    oStringA group;
    oStringA name;
    oStringA tag;
    SplitTypeName(String(types_[t].nameOffset), &group, &name, &tag);
    PackedTypeMatch match;
    if (resolver.Match(types_[t].key, group, name, tag, types_[t].version, match)) {
      typeMatches_[t] = match.type;
      typeTagHashes_[t] = match.tagHash;
      typeTags_[t] = match.tag;
    } else {
      typeMatches_[t] = nullptr;
      typeTagHashes_[t] = 0xFFFFFFFFu;
      typeTags_[t] = oStringA();
    }
  }
}

// An offset out of range gives an empty text and never null, so callers can compare or append the
// result directly.
const char* PackedResourceFile::String(uint32_t offset) const {
  return offset < strings_.Count() ? strings_.Data() + offset : "";
}

const char* PackedResourceFile::ItemName(uint32_t item) const {
  return item < items_.Count() ? String(items_[item].nameOffset) : "";
}

const char* PackedResourceFile::StreamName(uint32_t stream) const {
  if (stream >= streams_.Count() || streams_[stream].nameOffset >= streamNames_.Count()) return "";
  return streamNames_.Data() + streams_[stream].nameOffset;
}

// Joins the item's name and its type's resolved tag: "rock" with tag "tex" gives "rock:tex". The
// text is empty for a bad index or an unmatched type.
oStringA PackedResourceFile::ItemFullName(uint32_t item) const {
  if (item >= items_.Count()) return oStringA();
  const uint32_t type = items_[item].typeIndex;
  if (type >= typeMatches_.Count() || typeMatches_[type] == nullptr) return oStringA();
  oStringA full(ItemName(item));
  full.AppendChar(':');
  full.Append(typeTags_[type]);
  return full;
}

// Returns the item count when nothing is found. The first type with the tag hash decides; later
// types with the same hash are not searched.
uint32_t PackedResourceFile::FindItemByHashes(uint32_t tagHash, uint32_t nameHash) const {
  const uint32_t absent = items_.Count();
  for (uint32_t t = 0; t < typeTagHashes_.Count(); ++t) {
    if (typeTagHashes_[t] != tagHash) continue;
    uint32_t lo = types_[t].firstItem;
    uint32_t hi = lo + types_[t].itemCount;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (items_[mid].nameHash < nameHash) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // The search stops at the first hash not below the wanted one, so of several equal hashes the
    // lowest index is returned. The range test comes first because lo may be one past the type's
    // last item.
    if (lo < types_[t].firstItem + types_[t].itemCount && items_[lo].nameHash == nameHash) return lo;
    return absent;
  }
  return absent;
}

uint32_t PackedResourceFile::FindItemByName(const char* name, const void* type) const {
  const uint32_t hash = PackedNameHash(name);
  // Hashes ascend only inside each type, so the whole table is scanned. The hash and the matched
  // type decide; the name text itself is not compared. The item count means not found.
  for (uint32_t i = 0; i < items_.Count(); ++i) {
    if (items_[i].nameHash == hash && TypeMatch(items_[i].typeIndex) == type) return i;
  }
  return items_.Count();
}

uint32_t PackedResourceFile::FindStream(const oStringA& name) const {
  if ((header_.flags & kPackedStreamHashIndex) != 0) {
    const uint32_t hash = HashStringNoCase(name.Text());
    uint32_t lo = 0;
    uint32_t hi = streamHashes_.Count();
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (streamHashes_[mid].hash < hash) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // Different names can share a hash, so each entry with the wanted hash is confirmed by its
    // name. This relies on the index being in ascending hash order.
    for (; lo < streamHashes_.Count() && streamHashes_[lo].hash == hash; ++lo) {
      const uint32_t s = streamHashes_[lo].streamIndex;
      if (CompareNoCase(StreamName(s), name.Text()) == 0) return s;
    }
    return kPackedNoStream;
  }
  uint32_t lo = 0;
  uint32_t hi = streams_.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = CompareNoCase(StreamName(mid), name.Text());
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return kPackedNoStream;
}

// Finds the first stream that starts after the block and steps back from there. With first blocks
// 0, 5, 5 and counts 5, 0, 3, block 5 leaves lo at 3, and stream 2 answers with local block 0. The
// outputs are written only on success.
bool PackedResourceFile::StreamOfGlobalBlock(uint32_t block, uint32_t* stream, uint32_t* localBlock) const {
  if (block >= header_.blockCount) return false;
  uint32_t lo = 0;
  uint32_t hi = streams_.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (streams_[mid].firstBlock <= block) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Streams without blocks share their first index with the next stream.
  for (uint32_t s = lo; s-- > 0;) {
    const ResourceStreamRecord& r = streams_[s];
    if (block >= r.firstBlock && block - r.firstBlock < r.blockCount) {
      *stream = s;
      *localBlock = block - r.firstBlock;
      return true;
    }
    // A stream with blocks that does not hold this one ends the search: the block lies in a gap,
    // since earlier streams end before this stream starts.
    if (r.blockCount != 0) break;
  }
  return false;
}

int32_t PackedResourceFile::StreamOfFileAddress(uint32_t address) const {
  uint32_t lo = 0;
  uint32_t hi = streams_.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (streams_[mid].blockCount == 0 || streams_[mid].lowAddress <= address) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (uint32_t s = lo; s-- > 0;) {
    const ResourceStreamRecord& r = streams_[s];
    if (r.blockCount == 0) continue;
    // Both bounds belong to the stream: with 100 and 199, address 199 is inside and 200 is not.
    return (address >= r.lowAddress && address <= r.highAddress) ? static_cast<int32_t>(s) : -1;
  }
  return -1;
}

// Needs blocks in ascending address order and returns -1 when none holds the address. For blocks
// at 0 with size 16 and at 16 with size 8, address 20 gives 1 and address 24 gives -1.
int32_t PackedResourceFile::BlockOfFileAddress(const BlockRecord* blocks, uint32_t count, uint32_t address) {
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (blocks[mid].fileAddress <= address) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0) {
    const BlockRecord& b = blocks[lo - 1];
    // The block starts at or below the address, so the unsigned difference cannot wrap; comparing
    // it with the size also avoids adding start and size.
    if (address - b.fileAddress < b.size) return static_cast<int32_t>(lo - 1);
  }
  // An empty last block holds no byte, yet an address equal to its start still resolves to it.
  if (count > 0 && blocks[count - 1].size == 0 && blocks[count - 1].fileAddress == address) {
    return static_cast<int32_t>(count - 1);
  }
  return -1;
}

// Finds the item's records by binary search, so aux_ has to be ordered by item index, then picks
// the one whose name matches. With root "r", no auxiliary folder, path "a\b", item "rock:tex" and
// name "lod", the path is "r\a\b_rock_tex_lod.aux". The outputs are written only on success.
bool PackedResourceFile::AuxiliaryFile(uint32_t item, const char* auxName, const PackedFileSettings& settings,
                                       oStringA* path, uint32_t* value) const {
  uint32_t lo = 0;
  uint32_t hi = aux_.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (aux_[mid].itemIndex < item) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (; lo < aux_.Count() && aux_[lo].itemIndex == item; ++lo) {
    if (CompareNoCase(String(aux_[lo].nameOffset), auxName) != 0) continue;
    oStringA d = FolderPart(settings.rootFolder, false);
    d.Append(FolderPart(settings.auxiliaryFolder, true));
    d.Append(path_);
    oStringA n = ItemFullName(item);
    // The full name's colon cannot stay in a file name on every file system, so it becomes "_".
    n.ReplaceChar(':', '_', 0, kStringToEnd);
    const oStringA a(auxName);
    // Split d at its last separator.
    int32_t split = -1;
    for (int32_t i = 0; i < d.Length(); ++i) {
      if (d[static_cast<uint32_t>(i)] == '\\' || d[static_cast<uint32_t>(i)] == '/') split = i;
    }
    const oStringA folder = split >= 0 ? oStringA::FromCharsMax(d.Text(), static_cast<uint32_t>(split)) : oStringA();
    // Without a separator split is -1 and the text is taken from its start.
    oStringA m(d.Text() + split + 1);
    m.AppendChar('_');
    m.Append(n);
    oStringA candidate = m;
    candidate.AppendChar('_');
    candidate.Append(a);
    candidate.AppendCString(".aux");
    // Long names are shortened only in files that carry the flag; others keep the full name at any
    // length.
    if ((header_.flags & kPackedHashedAuxNames) != 0 && candidate.Length() > 256) {
      candidate = PackedAuxHashName(LowerText(m).Text());
      candidate.AppendChar('_');
      if (13 + 1 + a.Length() + 4 <= 256) {
        candidate.Append(a);
      } else {
        // The hash, one "_" and ".aux" take 18 characters, leaving 238 of 256 for the auxiliary
        // name. A longer one keeps its last 238 characters.
        candidate.AppendCString(a.Text() + (a.Length() - (256 - 18)));
      }
      candidate.AppendCString(".aux");
    }
    // The names come from the file: they stay in the load object's folder
    // (in the root folder when there is one).
    const int32_t floor = settings.rootFolder.IsEmpty() ? 0 : -FolderDepth(d.Text());
    if (!StaysBelow(candidate.Text(), floor)) return false;
    oStringA joined = folder;
    if (!joined.IsEmpty()) joined.AppendChar('\\');
    joined.Append(candidate);
    *path = LowerText(joined);
    *value = aux_[lo].value;
    return true;
  }
  return false;
}

bool PackedResourceFile::StreamMemory(uint32_t stream, bool tableAllowed, const PackedLoadedStream* main,
                                      const PackedLoadedStream* loaded, uint32_t* mainMemory,
                                      uint32_t* secondMemory) const {
  // Values stored in the file win when the caller allows them; files without that table have it
  // empty and fall through to the sum below.
  if (tableAllowed && stream < streamMemory_.Count()) {
    *mainMemory = streamMemory_[stream].mainMemory;
    *secondMemory = streamMemory_[stream].secondMemory;
    return true;
  }
  if (main == nullptr || loaded == nullptr) return false;
  const uint64_t symbols =
      loaded->symbolSetSize == kPackedNoSymbolSet ? 0 : static_cast<uint64_t>(loaded->symbolSetSize);
  // Added in 64 bits and cut to 32 at the end. With 3 block definition relocations the fixed part
  // is 32 * 4 + 64 = 192, before symbols, blocks and items.
  const uint64_t sum = 32 * (uint64_t{loaded->blockDefRelocationCount} + 1) + 2 * 32 + symbols + loaded->blockSizeSum +
                       loaded->itemMainSum;
  *mainMemory = static_cast<uint32_t>(sum);
  *secondMemory = static_cast<uint32_t>(loaded->itemSecondSum);
  return true;
}

// The stored name is relative to this file's own folder: for path "a\b" the name "c" gives "a\c".
bool PackedResourceFile::DependencyPath(uint32_t index, const PackedFileSettings& settings, oStringA* path) const {
  if (index >= dependencies_.Count()) return false;
  const char* relative = String(dependencies_[index]);
  int32_t cut = -1;
  for (int32_t i = 0; i < path_.Length(); ++i) {
    if (path_[static_cast<uint32_t>(i)] == '\\' || path_[static_cast<uint32_t>(i)] == '/') cut = i;
  }
  // With a root folder, a dependency may climb as many levels as this path has folders: "a\b\c"
  // has 2, so "..\..\x" is accepted and a third ".." is not. Without a root folder it may not
  // climb at all.
  const int32_t floor = settings.rootFolder.IsEmpty() ? 0 : -FolderDepth(path_.Text());
  if (!StaysBelow(relative, floor)) return false;
  oStringA out = cut >= 0 ? oStringA::FromCharsMax(path_.Text(), static_cast<uint32_t>(cut + 1)) : oStringA();
  out.AppendCString(relative);
  *path = out;
  return true;
}

oStringA PackedResourceFile::MainFileName(const PackedFileSettings& settings) const {
  oStringA base;
  // A path with a drive letter or a leading "//" is already complete and gets no root folder in
  // front.
  const bool given =
      (path_.Length() > 1 && path_[1] == ':') || (path_.Length() > 1 && path_[0] == '/' && path_[1] == '/');
  if (!given) base = FolderPart(settings.rootFolder, false);
  base.Append(path_);
  base.AppendCString(".ovl");
  return base;
}

oStringA PackedResourceFile::StreamFileName(uint32_t stream, const PackedFileSettings& settings) const {
  oStringA name = MainFileName(settings);
  // The main stream sits in the main file, and so do all streams when the file does not use
  // separate stream files.
  if (stream == header_.mainStream || (header_.flags & kPackedStreamFiles) == 0) return name;
  // Removes the 4 characters of ".ovl": "r\a.ovl" becomes "r\a.ovs", or "r\a.ovs.hi" for a stream
  // named "hi" with a file of its own.
  name.SetLength(static_cast<uint32_t>(name.Length() - 4));
  name.AppendCString(".ovs");
  if ((header_.flags & kPackedStreamFilePerStream) != 0) {
    name.AppendChar('.');
    name.AppendCString(StreamName(stream));
  }
  return name;
}

// With root "r", debug folder "d" and path "a" this gives "r\d\a.ovd". A path with a drive letter
// takes neither folder.
oStringA PackedResourceFile::DebugFileName(const PackedFileSettings& settings) const {
  oStringA name;
  if (!(path_.Length() > 1 && path_[1] == ':')) {
    name = FolderPart(settings.rootFolder, false);
    name.Append(FolderPart(settings.debugFolder, true));
  }
  name.Append(path_);
  name.AppendCString(".ovd");
  return name;
}

namespace {

// Each character of fields gives the width of one field in a record: "42244" is a 16-byte record
// of widths 4, 2, 2, 4 and 4. Bytes are exchanged in place, so no alignment is needed.
void SwapFields(uint8_t* bytes, uint64_t count, const char* fields) {
  for (uint64_t r = 0; r < count; ++r) {
    for (const char* f = fields; *f != 0; ++f) {
      const uint32_t width = *f == '4' ? 4 : *f == '2' ? 2 : 1;
      for (uint32_t i = 0; i < width / 2; ++i) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[width - 1 - i];
        bytes[width - 1 - i] = t;
      }
      bytes += width;
    }
  }
}

uint64_t SymbolSetBytes(const ResourceStreamRecord& s) {
  return s.symbolSetSize == kPackedNoSymbolSet ? 0 : s.symbolSetSize;
}

}  // namespace

// Sums the tables in the order they are stored. PackedSwapStreamTables walks the same order and
// sizes, so both must change together. The factors are 64-bit, which keeps large counts from
// wrapping.
uint64_t PackedStreamTableBytes(const ResourceStreamRecord& s) {
  return 4ull * s.blockGroupCount + 20ull * s.blockCount + 16ull * s.itemLoadCount + 8ull * s.loadStepCount +
         s.symbolRelocationBytes + 12ull * s.blockDefRelocationCount + 16ull * s.localRelocationCount +
         SymbolSetBytes(s);
}

// The record must already be in this machine's byte order. Nothing is changed when the data is too
// short. Call it once per buffer, as a second pass would swap everything back.
bool PackedSwapStreamTables(uint8_t* data, uint64_t size, const ResourceStreamRecord& s) {
  if (PackedStreamTableBytes(s) > size) return false;
  uint8_t* p = data;
  SwapFields(p, s.blockGroupCount, "22");
  p += 4ull * s.blockGroupCount;
  SwapFields(p, s.blockCount, "44444");
  p += 20ull * s.blockCount;
  SwapFields(p, s.itemLoadCount, "42244");
  p += 16ull * s.itemLoadCount;
  SwapWords(p, 2ull * s.loadStepCount);
  p += 8ull * s.loadStepCount;
  // Symbol relocations: whole records only; the remainder stays as stored.
  SwapWords(p, s.symbolRelocationBytes / 12 * 3);
  // The step covers the full stored size, not just the swapped records: 30 bytes hold 2 records of
  // 12, and the next table starts after all 30.
  p += s.symbolRelocationBytes;
  SwapWords(p, 3ull * s.blockDefRelocationCount);
  p += 12ull * s.blockDefRelocationCount;
  SwapWords(p, 4ull * s.localRelocationCount);
  p += 16ull * s.localRelocationCount;
  SwapWords(p, SymbolSetBytes(s) / 4);
  return true;
}

// The data holds strings, 16-byte address records, string offsets and 24-byte source records, in
// that order. Both headers must already be in this machine's byte order, as CheckHeader leaves
// them.
bool PackedSwapDebugData(uint8_t* data, uint64_t size, const ResourceFileHeader& h, const ResourceFileHeaderExt& e) {
  // Rounded up to 16 bytes: five offsets take 20 bytes and occupy 32. Only the five words are
  // swapped below, while the pointer moves on by the full 32.
  const uint64_t offsets = (4ull * h.debugStringOffsetCount + 15) / 16 * 16;
  const uint64_t sources = (24ull * e.debugSourceCount + 15) / 16 * 16;
  const uint64_t total = uint64_t{h.debugStringsSize} + 16ull * h.debugAddressCount + offsets + sources;
  if (total > size) return false;
  uint8_t* p = data + h.debugStringsSize;
  SwapWords(p, 4ull * h.debugAddressCount);
  p += 16ull * h.debugAddressCount;
  SwapWords(p, h.debugStringOffsetCount);
  p += offsets;
  SwapWords(p, 6ull * e.debugSourceCount);
  return true;
}
