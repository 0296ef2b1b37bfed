// PackWriter: writes packed resource files (".ovl", ".ovs", ".ovs.<name>",
// ".ovd") and auxiliary payloads (".aux") for tests, fuzz corpora,
// benchmarks and the tools that build stand-in data. Not part of the client.
//
// The caller describes types, items, streams with their blocks, relocations
// and load steps, auxiliary records, imports, dependencies and cross-stream
// relocations; Build sorts and sizes every table as the reader requires,
// assigns global block indices and file addresses, lays the streams out
// (stored or as one zlib region each) in either byte order and fills every
// pointer slot of block contents with 0xA5A5A5A5. After Build, Patch
// overwrites any field, so tests can make one field bad at a time.
//
// Single-threaded; failures are answered as false with an error text.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/core/file/file_request.h"
#include "src/core/file/packed_file.h"
#include "src/core/file/packed_records.h"

constexpr uint32_t kPackWriterSlotFill = 0xA5A5A5A5u;

struct PackWriterBlock {
  std::vector<uint8_t> bytes;
  uint16_t alignment = 16;
  // Byte offsets of 32-bit pointer slots (filled with 0xA5A5A5A5).
  std::vector<uint32_t> pointerSlots;
  uint32_t debugCount = 0;
};

struct PackWriterItemLoad {
  uint32_t item = 0;
  uint16_t symbolRange = 0;
  uint32_t mainMemory = 0;
  uint32_t secondMemory = 0;
  // One per load pass: {argument, contents bytes}.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> steps;
};

struct PackWriterStream {
  std::string name;
  std::vector<PackWriterBlock> blocks;  // each block its own group when groups is empty
  std::vector<BlockGroupRecord> groups;
  std::vector<PackWriterItemLoad> itemLoads;
  std::vector<BlockDefRelocation> blockDefs;  // block indices within the stream
  std::vector<LocalRelocation> locals;
  std::vector<SymbolRelocation> symbolRelocations;
  std::vector<uint32_t> symbolSet;  // words; empty: none (kPackedNoSymbolSet)
  uint32_t firstDebugAddress = 0;
  uint32_t mainMemory = 0;
  uint32_t secondMemory = 0;
};

struct PackWriterCrossStream {
  uint32_t fromStream;
  uint32_t fromBlock;
  uint32_t fromOffset;
  uint32_t toStream;
  uint32_t toBlock;
  uint32_t toOffset;
  uint32_t addend;
};

struct PackWriterOutput {
  std::vector<uint8_t> main;                             // ".ovl"
  std::vector<uint8_t> shared;                           // ".ovs" (flag 0x4 only)
  std::map<std::string, std::vector<uint8_t>> ownFiles;  // ".ovs.<name>" (0x4 and 0x4000)
  std::vector<uint8_t> debug;                            // ".ovd" (when debug data is given)
  uint64_t headerDataStart = 0;                          // offset of the header data in the main file
  PackedHeaderLayout layout;                             // table places inside the header data
  std::vector<uint32_t> streamOrder;                     // written index of each described stream
  bool otherByteOrder = false;

  // Overwrites width (1, 2 or 4) bytes at the offset of the main file in the
  // file's byte order; false outside the file.
  bool Patch(uint64_t offset, uint32_t value, uint32_t width);
  // The offset of a record's field inside the main file.
  uint64_t FieldOffset(PackedTable table, uint32_t record, uint32_t recordBytes, uint32_t field) const {
    return headerDataStart + layout.tableOffset[table] + uint64_t{record} * recordBytes + field;
  }
  // Writes every file next to base (base + ".ovl" and so on); false on the
  // first failure.
  bool WriteFiles(const std::string& base) const;
};

class PackWriter {
 public:
  PackWriter() = default;

  uint32_t flags = 0;
  uint8_t version = 18;
  bool otherByteOrder = false;
  bool noItemExtraWords = false;
  bool zlib = false;  // processor type 1: each stream one zlib region
  std::string mainStream = "STATIC";
  uint32_t baseAddress = 0x1000;  // file address of the first block
  std::vector<uint32_t> unnamedWords;
  std::vector<std::string> dependencies;
  // Debug data: strings, address records (4 words), string offsets, source
  // records (6 words). Given strings or records make an ".ovd".
  std::string debugStrings;
  std::vector<std::array<uint32_t, 4>> debugAddresses;
  std::vector<uint32_t> debugStringOffsets;
  std::vector<std::array<uint32_t, 6>> debugSources;

  uint32_t AddType(const std::string& qualifiedName, uint32_t key, uint16_t version);
  // Items keep the index answered here through Build only when the caller
  // adds them in the order Build sorts them (by type, then name hash);
  // ItemIndex gives the written index.
  uint32_t AddItem(const std::string& name, uint32_t type);
  uint32_t AddStream(const PackWriterStream& stream);
  void AddAux(uint32_t item, const std::string& name, uint32_t value);
  void AddImport(const std::string& name, uint32_t stream, uint32_t block, uint32_t offset);
  void AddCrossStream(const PackWriterCrossStream& relocation) { crossStream_.push_back(relocation); }

  bool Build(PackWriterOutput& out, std::string* error);
  // After Build: the written index of an added item.
  uint32_t ItemIndex(uint32_t added) const { return added < itemOrder_.size() ? itemOrder_[added] : ~0u; }

 private:
  struct Type {
    std::string name;
    uint32_t key;
    uint16_t version;
  };
  struct Item {
    std::string name;
    uint32_t type;
  };
  struct Aux {
    uint32_t item;
    std::string name;
    uint32_t value;
  };
  struct Import {
    std::string name;
    uint32_t stream;
    uint32_t block;
    uint32_t offset;
  };
  std::vector<Type> types_;
  std::vector<Item> items_;
  std::vector<PackWriterStream> streams_;
  std::vector<Aux> aux_;
  std::vector<Import> imports_;
  std::vector<PackWriterCrossStream> crossStream_;
  std::vector<uint32_t> itemOrder_;
};

// Section files: the logical bytes cut into sections of sectionBytes, every
// section zlib-compressed (or stored where compression does not pay), with
// the section table that oFileAsync::SetSections takes.
struct ZlibSectionFile {
  std::vector<uint8_t> physical;
  std::vector<FileSection> sections;
};
ZlibSectionFile WriteZlibSections(const std::vector<uint8_t>& logical, uint64_t sectionBytes, uint64_t gapBytes);
