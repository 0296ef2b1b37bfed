// PackedResourceFile: the reader of a packed resource file's headers, header
// strings and header data, and every lookup the resource loader makes on
// them (item and stream names, hashes, block and address searches, the
// auxiliary, dependency, stream and debug file names, the stream memory
// figures). It works on byte buffers; the loader reads the bytes.
//
// Order of use: CheckHeader, Layout, TakeHeaderData (or ReadMainFile with the
// whole main file), then MatchTypes and the lookups. One loader thread at a
// time; the lookups are const and may then be shared.
//
// Outside data is checked before use: counts are summed in 64 bits and
// every table must lie inside the main file, indices below their counts,
// offsets inside their areas, areas NUL-terminated and the tables sorted as
// the lookups need. A failure gives one message naming the path.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/file/packed_records.h"
#include "src/core/text/string.h"

// The resource manager's folders and options the reader depends on.
struct PackedFileSettings {
  oStringA rootFolder;
  oStringA auxiliaryFolder;
  oStringA debugFolder;
  bool neededStringsOnly = false;
};

// What the type registry answers for a type record.
struct PackedTypeMatch {
  const void* type = nullptr;
  uint32_t tagHash = 0xFFFFFFFFu;
  oStringA tag;
};

// The type registry as the reader sees it: first by key, then by the parts
// of the qualified name (group, type name, tag; case-insensitive) and the
// version. False when no type matches.
class PackedTypeResolver {
 public:
  virtual ~PackedTypeResolver() = default;
  virtual bool Match(uint32_t key, const oStringA& group, const oStringA& name, const oStringA& tag, uint16_t version,
                     PackedTypeMatch& out) = 0;
};

// The figures of a loaded stream (and its main stream) for the memory sums.
struct PackedLoadedStream {
  uint32_t blockDefRelocationCount = 0;
  uint32_t symbolSetSize = 0;  // kPackedNoSymbolSet or 0: none
  uint64_t blockSizeSum = 0;
  uint64_t itemMainSum = 0;
  uint64_t itemSecondSum = 0;
};

enum PackedTable : uint32_t {
  kPackedTypes,
  kPackedItems,
  kPackedItemWords1,
  kPackedItemWords2,
  kPackedStreamNames,
  kPackedStreams,
  kPackedStreamHashes,
  kPackedUnnamedWords,
  kPackedDependencies,
  kPackedPadding,
  kPackedAux,
  kPackedImports,
  kPackedCrossStream,
  kPackedStreamMemoryTable,
  kPackedTableCount,
};

struct PackedHeaderLayout {
  uint64_t stringsRead = 0;
  uint64_t stringsSkip = 0;
  uint64_t headerDataBytes = 0;
  uint64_t tableOffset[kPackedTableCount] = {};
  uint64_t tableBytes[kPackedTableCount] = {};
};

class PackedResourceFile {
 public:
  // path: the load object's path (without extension).
  explicit PackedResourceFile(const oStringA& path) : path_(path) {}

  // The 80-byte main and 64-byte extended header: swapped when byte 6 is
  // set, the magic "ORES" and the version (at least minimumVersion) checked.
  // The fields are taken even when the version is refused.
  bool CheckHeader(const uint8_t* mainHeader, const uint8_t* extendedHeader, int32_t minimumVersion, oStringA& message);
  // The sizes to read after the headers and each table's place (64-bit sums).
  PackedHeaderLayout Layout(bool neededStringsOnly) const;
  // Refuses (with the "Bad header table" message) a layout whose tables do
  // not fit in the main file: call before allocating what Layout asks for.
  bool CheckLayout(const PackedHeaderLayout& layout, uint64_t mainFileSize, oStringA& message) const;
  // The header strings (the usable part) and the header data as read; swaps
  // and checks the tables. mainFileSize bounds every table.
  bool TakeHeaderData(const uint8_t* strings, uint64_t stringsBytes, const uint8_t* data, uint64_t dataBytes,
                      uint64_t mainFileSize, bool neededStringsOnly, oStringA& message);
  // All three steps on the whole main file in memory.
  bool ReadMainFile(const uint8_t* bytes, uint64_t size, const PackedFileSettings& settings, int32_t minimumVersion,
                    oStringA& message);
  // Matches every type record; remembers the match and its tag hash.
  void MatchTypes(PackedTypeResolver& resolver);
  // The parts of a qualified type name "group:name:tag": the text before the
  // first ':', between the first and the last, after the last (the whole
  // text is the name when there is no ':').
  static void SplitTypeName(const char* qualified, oStringA* group, oStringA* name, oStringA* tag);

  const ResourceFileHeader& Header() const { return header_; }
  const ResourceFileHeaderExt& ExtendedHeader() const { return extended_; }
  uint32_t ProcessorType() const { return (header_.flags & kPackedProcessorMask) >> kPackedProcessorShift; }
  // "Unknown stream processor type ..." for a type other than 0 and 1.
  bool CheckProcessorType(uint32_t stream, oStringA& message) const;

  // "" when the offset lies outside the usable strings.
  const char* String(uint32_t offset) const;
  const char* ItemName(uint32_t item) const;
  // name:tag of the resolved type; empty when the type is unresolved.
  oStringA ItemFullName(uint32_t item) const;
  const char* StreamName(uint32_t stream) const;
  // Item index, or the item count when absent.
  uint32_t FindItemByHashes(uint32_t tagHash, uint32_t nameHash) const;
  uint32_t FindItemByName(const char* name, const void* type) const;
  // Stream index, or 0xFFFF when absent.
  uint32_t FindStream(const oStringA& name) const;
  bool StreamOfGlobalBlock(uint32_t block, uint32_t* stream, uint32_t* localBlock) const;
  int32_t StreamOfFileAddress(uint32_t address) const;
  // Over one stream's block records (sorted by file address).
  static int32_t BlockOfFileAddress(const BlockRecord* blocks, uint32_t count, uint32_t address);
  // The auxiliary file of an item: false when there is no such record, or
  // when the name would leave the folders the files may use.
  bool AuxiliaryFile(uint32_t item, const char* auxName, const PackedFileSettings& settings, oStringA* path,
                     uint32_t* value) const;
  bool StreamMemory(uint32_t stream, bool tableAllowed, const PackedLoadedStream* main,
                    const PackedLoadedStream* loaded, uint32_t* mainMemory, uint32_t* secondMemory) const;
  // The dependency's path; false for drive letters, rooted names and names
  // that climb above the root folder (the load object's folder without one).
  bool DependencyPath(uint32_t index, const PackedFileSettings& settings, oStringA* path) const;

  oStringA MainFileName(const PackedFileSettings& settings) const;
  oStringA StreamFileName(uint32_t stream, const PackedFileSettings& settings) const;
  oStringA DebugFileName(const PackedFileSettings& settings) const;

  const oStringA& Path() const { return path_; }
  const oArray<ResourceTypeRecord>& Types() const { return types_; }
  const oArray<ResourceItemRecord>& Items() const { return items_; }
  const oArray<ResourceStreamRecord>& Streams() const { return streams_; }
  const oArray<StreamNameHashRecord>& StreamHashes() const { return streamHashes_; }
  const oArray<uint32_t>& Dependencies() const { return dependencies_; }
  const oArray<ResourceAuxRecord>& AuxRecords() const { return aux_; }
  const oArray<ResourceImportRecord>& Imports() const { return imports_; }
  const oArray<CrossStreamRelocation>& CrossStream() const { return crossStream_; }
  const oArray<StreamMemoryRecord>& StreamMemoryTable() const { return streamMemory_; }
  const void* TypeMatch(uint32_t type) const { return type < typeMatches_.Count() ? typeMatches_[type] : nullptr; }

 private:
  bool Bad(const char* table, oStringA& message) const;
  bool CheckTables(oStringA& message);

  oStringA path_;
  ResourceFileHeader header_{};
  ResourceFileHeaderExt extended_{};
  oArray<char> strings_;
  oArray<char> streamNames_;
  oArray<ResourceTypeRecord> types_;
  oArray<ResourceItemRecord> items_;
  oArray<ResourceStreamRecord> streams_;
  oArray<StreamNameHashRecord> streamHashes_;
  oArray<uint32_t> dependencies_;
  oArray<ResourceAuxRecord> aux_;
  oArray<ResourceImportRecord> imports_;
  oArray<CrossStreamRelocation> crossStream_;
  oArray<StreamMemoryRecord> streamMemory_;
  oArray<const void*> typeMatches_;
  oArray<uint32_t> typeTagHashes_;
  oArray<oStringA> typeTags_;
};

// The bytes at the start of a stream's data that the loader reads as tables:
// stream index, symbol relocations, block definition relocations, local
// relocations and symbol set (64-bit sum).
uint64_t PackedStreamTableBytes(const ResourceStreamRecord& stream);
// Swaps those tables in place for a file in the other byte order (each field
// by its width); false when they do not fit in size bytes.
bool PackedSwapStreamTables(uint8_t* data, uint64_t size, const ResourceStreamRecord& stream);
// Swaps the records of a debug data file (".ovd") in place; false when the
// header's counts do not fit in size bytes.
bool PackedSwapDebugData(uint8_t* data, uint64_t size, const ResourceFileHeader& header,
                         const ResourceFileHeaderExt& extended);

// The 13-character hashed form of an auxiliary file name's stem (the 64-bit
// FNV-1 of its lower-cased text, 5 bits a character, least significant
// first, alphabet A-Z and 0-5).
oStringA PackedAuxHashName(const char* stem);
