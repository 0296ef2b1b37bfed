// The records of packed resource files (".ovl" main file, ".ovs" stream
// files, ".ovd" debug data) as they lie in the file, little-endian unless the
// main header says otherwise. Shared by the reader (PackedResourceFile) and
// the writer of the tools. Plain data; no checks here.
#pragma once

#include <cstdint>

constexpr uint32_t kPackedMainHeaderBytes = 80;
constexpr uint32_t kPackedExtendedHeaderBytes = 64;
constexpr uint32_t kPackedHeaderBytes = 144;
constexpr int32_t kPackedMinimumVersion = 18;
constexpr uint32_t kPackedNoSymbolSet = 0x12345678;
constexpr uint16_t kPackedNoStream = 0xFFFF;

// Header flags.
enum : uint32_t {
  kPackedFirstItemWords = 0x2,
  kPackedStreamFiles = 0x4,
  kPackedHashedAuxNames = 0x10,
  kPackedImportsInOverlay = 0x20,
  kPackedProcessorMask = 0x380,
  kPackedProcessorShift = 7,
  kPackedStreamHashIndex = 0x800,
  kPackedStreamMemory = 0x2000,
  kPackedStreamFilePerStream = 0x4000,
};

struct ResourceTypeRecord {
  uint32_t nameOffset;
  uint32_t key;
  uint16_t version;
  uint16_t spare;
  uint32_t firstItem;
  uint32_t itemCount;
};
static_assert(sizeof(ResourceTypeRecord) == 20);

struct ResourceItemRecord {
  uint32_t nameOffset;
  uint32_t nameHash;
  uint16_t spare;
  uint16_t typeIndex;
};
static_assert(sizeof(ResourceItemRecord) == 12);

struct ResourceAuxRecord {
  uint32_t itemIndex;
  uint32_t nameOffset;
  uint32_t value;
};
static_assert(sizeof(ResourceAuxRecord) == 12);

struct ResourceImportRecord {
  uint32_t nameHash;
  uint32_t nameOffset;
  uint32_t spare;
  uint32_t blockIndex;
  uint32_t blockOffset;
};
static_assert(sizeof(ResourceImportRecord) == 20);

struct ResourceStreamRecord {
  uint32_t nameOffset;
  uint32_t firstBlock;
  uint32_t firstCrossStream;
  uint32_t blockCount;
  uint16_t itemLoadCount;
  uint16_t blockGroupCount;
  uint8_t spare[4];
  uint32_t loadStepCount;
  uint32_t localRelocationCount;
  uint32_t blockDefRelocationCount;
  uint32_t dataOffset;
  uint32_t symbolSetSize;
  uint32_t dataSize;
  uint32_t storedSize;
  uint32_t symbolRelocationBytes;
  uint32_t lowAddress;
  uint32_t highAddress;
  uint32_t firstDebugAddress;
};
static_assert(sizeof(ResourceStreamRecord) == 68);

struct StreamNameHashRecord {
  uint32_t hash;
  uint32_t streamIndex;
};
static_assert(sizeof(StreamNameHashRecord) == 8);

struct StreamMemoryRecord {
  uint32_t mainMemory;
  uint32_t secondMemory;
};
static_assert(sizeof(StreamMemoryRecord) == 8);

struct CrossStreamRelocation {
  uint32_t slotAddress;
  uint32_t targetAddress;
  uint32_t addend;
};
static_assert(sizeof(CrossStreamRelocation) == 12);

struct BlockGroupRecord {
  uint16_t alignment;
  uint16_t blockCount;
};
static_assert(sizeof(BlockGroupRecord) == 4);

struct BlockRecord {
  uint32_t memoryAddress;
  uint32_t size;
  uint32_t fileAddress;
  uint32_t spare;
  uint32_t debugCount;
};
static_assert(sizeof(BlockRecord) == 20);

struct ItemLoadRecord {
  uint32_t itemIndex;
  uint16_t symbolRange;
  uint16_t stepCount;
  uint32_t mainMemory;
  uint32_t secondMemory;
};
static_assert(sizeof(ItemLoadRecord) == 16);

struct LoadStepRecord {
  uint32_t argument;
  uint32_t byteCount;
};
static_assert(sizeof(LoadStepRecord) == 8);

struct BlockDefRelocation {
  uint32_t itemIndex;
  uint32_t blockIndex;
  uint32_t offset;
};
static_assert(sizeof(BlockDefRelocation) == 12);

struct LocalRelocation {
  uint32_t sourceBlock;
  uint32_t sourceOffset;
  uint32_t targetBlock;
  uint32_t targetOffset;
};
static_assert(sizeof(LocalRelocation) == 16);

struct SymbolRelocation {
  uint32_t blockIndex;
  uint32_t offset;
  uint32_t itemIndex;
};
static_assert(sizeof(SymbolRelocation) == 12);

// The main header's fields, in native byte order.
struct ResourceFileHeader {
  char magic[4];
  uint8_t keptByte;
  uint8_t version;
  uint8_t otherByteOrder;
  uint8_t noItemExtraWords;
  uint32_t flags;
  uint32_t mainStream;
  uint32_t stringsSize;
  uint32_t unnamedWordCount;
  uint32_t auxCount;
  uint16_t dependencyCount;
  uint16_t typeCount;
  uint32_t word32;
  uint32_t itemCount;
  uint32_t importCount;
  uint32_t streamCount;
  uint32_t word48;
  uint32_t blockCount;
  uint32_t word56;
  uint32_t word60;
  uint32_t crossStreamCount;
  uint32_t debugStringsSize;
  uint32_t debugAddressCount;
  uint32_t debugStringOffsetCount;
};
static_assert(sizeof(ResourceFileHeader) == 80);

struct ResourceFileHeaderExt {
  uint32_t streamNamesSize;
  uint32_t debugSourceCount;
  uint32_t neededStringsSize;
  uint8_t reserved[52];
};
static_assert(sizeof(ResourceFileHeaderExt) == 64);

// The case-insensitive DJB2 of an item name over at most its first 256
// characters (characters as signed bytes, 'A'-'Z' lowered). The one name
// hash of the tree: the files store it, and the resource references look
// names up with it (ResourceRef::HashItemName forwards here).
uint32_t PackedNameHash(const char* name);
// The same over the first `length` characters of name (and at most 256).
uint32_t PackedNameHash(const char* name, uint32_t length);
