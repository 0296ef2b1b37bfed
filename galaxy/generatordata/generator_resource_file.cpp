#include "galaxy/generatordata/generator_resource_file.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kMainHeaderSize = 80;
constexpr uint32_t kExtHeaderSize = 64;
constexpr uint32_t kMinimumVersion = 18;
constexpr uint32_t kNoSymbolSet = 0x12345678u;
constexpr uint32_t kReservedContentBytes = 16;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// A cursor over the file bytes that refuses reads past the end.
struct Cursor {
  const uint8_t* bytes;
  size_t size;
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
};

bool Fail(oStringA* error, const char* path, const char* what) {
  if (error != nullptr) error->Format("%s in %s", what, path);
  return false;
}

}  // namespace

void GeneratorResourceFile::Clear() {
  contents_.clear();
  items_.clear();
  slots_.clear();
  unboundImports_ = 0;
  loaded_ = false;
}

bool GeneratorResourceFile::LoadFile(const char* path, oStringA* error) {
  Clear();
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Fail(error, path, "Cannot open file");
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return Fail(error, path, "Failed to read file");
  return LoadBytes(bytes.data(), bytes.size(), path, error);
}

bool GeneratorResourceFile::LoadBytes(const uint8_t* bytes, size_t size, const char* path, oStringA* error) {
  Clear();
  if (Parse(bytes, size, path, error)) return true;
  Clear();
  return false;
}

bool GeneratorResourceFile::Parse(const uint8_t* bytes, size_t size, const char* path, oStringA* error) {
  const Cursor file{bytes, size};
  if (!file.Has(0, kMainHeaderSize)) {
    if (error != nullptr) {
      error->Format("Header: failed to seek to 0 and read header type of %s pos=0 len=%u", path, kMainHeaderSize);
    }
    return false;
  }
  const uint8_t* h = bytes;
  if (std::memcmp(h, "ORES", 4) != 0) {
    if (error != nullptr) error->Format("Wrong header prefix %c%c%c%c in %s", h[0], h[1], h[2], h[3], path);
    return false;
  }
  if (!file.Has(kMainHeaderSize, kExtHeaderSize)) {
    if (error != nullptr) {
      error->Format("Header: failed to read (new ver) extended header of %s pos=%u len=%u", path, kMainHeaderSize,
                    kExtHeaderSize);
    }
    return false;
  }
  const uint32_t version = h[5];
  if (version < kMinimumVersion) {
    if (error != nullptr) {
      error->Format("File version mismatch file=%d min supported=%d in %s", static_cast<int>(version),
                    static_cast<int>(kMinimumVersion), path);
    }
    return false;
  }
  if (h[6] != 0) return Fail(error, path, "Files in the opposite byte order are not read");
  const bool noSecondItemWords = h[7] != 0;
  const uint32_t flags = ReadU32(h + 8);
  const uint32_t mainStream = ReadU32(h + 12);
  const uint32_t stringsSize = ReadU32(h + 16);
  const uint32_t unnamedWords = ReadU32(h + 20);
  const uint32_t auxCount = ReadU32(h + 24);
  const uint32_t dependencyCount = ReadU16(h + 28);
  const uint32_t typeCount = ReadU16(h + 30);
  const uint32_t itemCount = ReadU32(h + 36);
  const uint32_t importCount = ReadU32(h + 40);
  const uint32_t streamCount = ReadU32(h + 44);
  const uint32_t blockCount = ReadU32(h + 52);
  const uint32_t crossCount = ReadU32(h + 64);
  const uint8_t* ext = bytes + kMainHeaderSize;
  const uint32_t streamNamesSize = ReadU32(ext);

  const uint32_t processor = (flags >> 7) & 7u;
  if (processor != 0) {
    if (error != nullptr) error->Format("Unknown stream processor type %d in %s stream %u", static_cast<int>(processor), path, mainStream);
    return false;
  }
  if ((flags & 0x4u) != 0) return Fail(error, path, "Streams in separate stream files are not read");
  if (streamCount != 1 || mainStream != 0) return Fail(error, path, "Only files with one main stream are read");
  if (crossCount != 0) return Fail(error, path, "Cross-stream relocations are not read");

  const uint64_t stringsStart = kMainHeaderSize + kExtHeaderSize;
  if (!file.Has(stringsStart, stringsSize)) {
    if (error != nullptr) {
      error->Format("Failed to read header string data in %s pos=%llu len=%u", path,
                    static_cast<unsigned long long>(stringsStart), stringsSize);
    }
    return false;
  }
  const char* strings = reinterpret_cast<const char*>(bytes + stringsStart);
  auto stringAt = [&](uint32_t offset) -> oStringA {
    if (offset >= stringsSize) return oStringA();
    const void* end = std::memchr(strings + offset, 0, stringsSize - offset);
    const uint32_t length = end == nullptr ? stringsSize - offset
                                           : static_cast<uint32_t>(static_cast<const char*>(end) - (strings + offset));
    return oStringA::FromCharsMax(strings + offset, length);
  };

  // Header data layout.
  const uint64_t dataStart = stringsStart + stringsSize;
  uint64_t at = 0;
  const uint64_t typesAt = at;
  at += uint64_t{typeCount} * 20;
  const uint64_t itemsAt = at;
  at += uint64_t{itemCount} * 12;
  if ((flags & 0x2u) != 0) at += uint64_t{itemCount} * 4;
  if (!noSecondItemWords) at += uint64_t{itemCount} * 4;
  at += streamNamesSize;
  const uint64_t streamsAt = at;
  at += uint64_t{streamCount} * 68;
  if ((flags & 0x800u) != 0) at += uint64_t{streamCount} * 8;
  at += uint64_t{unnamedWords} * 4;
  at += uint64_t{dependencyCount} * 4;
  at = (at + 3) & ~uint64_t{3};
  at += uint64_t{auxCount} * 12;
  const uint64_t importsAt = at;
  at += uint64_t{importCount} * 20;
  at += uint64_t{crossCount} * 12;
  if ((flags & 0x2000u) != 0) at += uint64_t{streamCount} * 8;
  const uint64_t headerDataSize = at;
  if (!file.Has(dataStart, headerDataSize)) {
    if (error != nullptr) {
      error->Format("Failed to read header rest data in %s pos=%llu len=%llu", path,
                    static_cast<unsigned long long>(dataStart), static_cast<unsigned long long>(headerDataSize));
    }
    return false;
  }
  const uint8_t* hd = bytes + dataStart;

  // Types and items.
  struct TypeNames {
    oStringA group, typeName, tag;
  };
  std::vector<TypeNames> types(typeCount);
  for (uint32_t t = 0; t < typeCount; ++t) {
    const oStringA qualified = stringAt(ReadU32(hd + typesAt + t * 20));
    const char* text = qualified.Text();
    const char* first = std::strchr(text, ':');
    const char* last = std::strrchr(text, ':');
    if (first != nullptr && last != nullptr && first != last) {
      types[t].group = oStringA::FromCharsMax(text, static_cast<uint32_t>(first - text));
      types[t].typeName = oStringA::FromCharsMax(first + 1, static_cast<uint32_t>(last - first - 1));
      types[t].tag = oStringA::FromCharsMax(last + 1, static_cast<uint32_t>(std::strlen(last + 1)));
    }
  }
  items_.resize(itemCount);
  for (uint32_t i = 0; i < itemCount; ++i) {
    const uint8_t* record = hd + itemsAt + uint64_t{i} * 12;
    Item& item = items_[i];
    item.name = stringAt(ReadU32(record));
    const uint32_t typeIndex = ReadU16(record + 10);
    if (typeIndex < typeCount) {
      item.group = types[typeIndex].group;
      item.typeName = types[typeIndex].typeName;
      item.tag = types[typeIndex].tag;
    }
    item.dataOffset = 0;
    item.dataSize = 0;
  }

  // The stream and its data.
  const uint8_t* stream = hd + streamsAt;
  const uint32_t firstBlock = ReadU32(stream + 4);
  const uint32_t blocks = ReadU32(stream + 12);
  const uint32_t itemLoads = ReadU16(stream + 16);
  const uint32_t groups = ReadU16(stream + 18);
  const uint32_t loadSteps = ReadU32(stream + 24);
  const uint32_t localCount = ReadU32(stream + 28);
  const uint32_t blockDefCount = ReadU32(stream + 32);
  const uint32_t streamOffset = ReadU32(stream + 36);
  const uint32_t symbolSetSize = ReadU32(stream + 40);
  const uint32_t symbolRelocBytes = ReadU32(stream + 52);
  if (firstBlock != 0 || blocks != blockCount) return Fail(error, path, "Stream block range does not match the file");

  const uint64_t streamStart = dataStart + headerDataSize + streamOffset;
  const uint64_t indexSize = uint64_t{groups} * 4 + uint64_t{blocks} * 20 + uint64_t{itemLoads} * 16 + uint64_t{loadSteps} * 8;
  if (!file.Has(streamStart, indexSize)) {
    if (error != nullptr) {
      error->Format("Failed to read index from %s stream 0 pos=%llu len=%llu", path,
                    static_cast<unsigned long long>(streamStart), static_cast<unsigned long long>(indexSize));
    }
    return false;
  }
  const uint8_t* groupRecords = bytes + streamStart;
  const uint8_t* blockRecords = groupRecords + uint64_t{groups} * 4;
  uint64_t cursor = streamStart + indexSize;
  const uint64_t symbolRelocsAt = cursor;
  const uint32_t symbolRelocCount = symbolRelocBytes / 12;
  cursor += symbolRelocBytes;
  const uint64_t blockDefsAt = cursor;
  cursor += uint64_t{blockDefCount} * 12;
  const uint64_t localsAt = cursor;
  cursor += uint64_t{localCount} * 16;
  if (symbolSetSize != kNoSymbolSet) cursor += symbolSetSize;
  if (!file.Has(symbolRelocsAt, cursor - symbolRelocsAt)) return Fail(error, path, "Failed to read relocation tables");

  // Every block's bytes must be in the file before anything is allocated.
  uint64_t blockBytes = 0;
  for (uint32_t b = 0; b < blocks; ++b) blockBytes += ReadU32(blockRecords + uint64_t{b} * 20 + 4);
  if (!file.Has(cursor, blockBytes)) {
    if (error != nullptr) {
      error->Format("failed to read structured data at %llu len=%llu in %s stream 0",
                    static_cast<unsigned long long>(cursor), static_cast<unsigned long long>(blockBytes), path);
    }
    return false;
  }
  // Place the blocks: each at its group's alignment, after the reserved bytes.
  std::vector<uint32_t> blockStart(blocks), blockSize(blocks);
  uint64_t contentSize = kReservedContentBytes;
  uint64_t fileAt = cursor;
  uint32_t block = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t alignment = ReadU16(groupRecords + g * 4);
    const uint32_t inGroup = ReadU16(groupRecords + g * 4 + 2);
    if (alignment == 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) alignment = 16;
    for (uint32_t k = 0; k < inGroup; ++k, ++block) {
      if (block >= blocks) return Fail(error, path, "Block groups cover more blocks than the stream has");
      const uint32_t bytesOfBlock = ReadU32(blockRecords + uint64_t{block} * 20 + 4);
      contentSize = (contentSize + alignment - 1) & ~uint64_t{alignment - 1};
      blockStart[block] = static_cast<uint32_t>(contentSize);
      blockSize[block] = bytesOfBlock;
      contentSize += bytesOfBlock;
      if (contentSize > 0xFFFFFFF0ull) return Fail(error, path, "Block contents exceed 4 GiB");
    }
  }
  if (block != blocks) return Fail(error, path, "Block groups do not cover every block");
  contents_.assign(contentSize, 0);
  for (uint32_t b = 0; b < blocks; ++b) {
    if (!file.Has(fileAt, blockSize[b])) {
      if (error != nullptr) {
        error->Format("failed to read structured data %u at %llu len=%u in %s stream 0", b,
                      static_cast<unsigned long long>(fileAt), blockSize[b], path);
      }
      contents_.clear();
      return false;
    }
    std::memcpy(contents_.data() + blockStart[b], bytes + fileAt, blockSize[b]);
    fileAt += blockSize[b];
  }

  auto writeSlot = [&](uint32_t b, uint32_t offset, uint32_t value) -> bool {
    if (b >= blocks || offset > blockSize[b] || blockSize[b] - offset < 4) return false;
    std::memcpy(contents_.data() + blockStart[b] + offset, &value, 4);
    if (value != 0) slots_.push_back(blockStart[b] + offset);
    return true;
  };

  // Item placement.
  for (uint32_t r = 0; r < blockDefCount; ++r) {
    const uint8_t* record = bytes + blockDefsAt + uint64_t{r} * 12;
    const uint32_t itemIndex = ReadU32(record);
    const uint32_t b = ReadU32(record + 4);
    const uint32_t offset = ReadU32(record + 8);
    if (itemIndex >= itemCount) return Fail(error, path, "Block definition names an item outside the item table");
    if (b == 0xFFFFFFFFu) continue;
    if (b >= blocks || offset > blockSize[b]) return Fail(error, path, "Block definition lies outside its block");
    items_[itemIndex].dataOffset = blockStart[b] + offset;
    items_[itemIndex].dataSize = blockSize[b] - offset;
  }
  // Pointers between blocks.
  for (uint32_t r = 0; r < localCount; ++r) {
    const uint8_t* record = bytes + localsAt + uint64_t{r} * 16;
    const uint32_t targetBlock = ReadU32(record + 8);
    const uint32_t targetOffset = ReadU32(record + 12);
    if (targetBlock >= blocks || targetOffset > blockSize[targetBlock]) {
      return Fail(error, path, "Local relocation targets a place outside its block");
    }
    if (!writeSlot(ReadU32(record), ReadU32(record + 4), blockStart[targetBlock] + targetOffset)) {
      return Fail(error, path, "Local relocation slot lies outside its block");
    }
  }
  // Pointers to items' data.
  for (uint32_t r = 0; r < symbolRelocCount; ++r) {
    const uint8_t* record = bytes + symbolRelocsAt + uint64_t{r} * 12;
    const uint32_t itemIndex = ReadU32(record + 8);
    if (itemIndex >= itemCount) return Fail(error, path, "Symbol relocation names an item outside the item table");
    if (!writeSlot(ReadU32(record), ReadU32(record + 4), items_[itemIndex].dataOffset)) {
      return Fail(error, path, "Symbol relocation slot lies outside its block");
    }
  }
  // Imports name items of other files, which this reader does not bind.
  for (uint32_t r = 0; r < importCount; ++r) {
    const uint8_t* record = hd + importsAt + uint64_t{r} * 20;
    if (!writeSlot(ReadU32(record + 12), ReadU32(record + 16), 0)) {
      return Fail(error, path, "Import slot lies outside its block");
    }
    ++unboundImports_;
  }
  loaded_ = true;
  return true;
}

const GeneratorResourceFile::Item* GeneratorResourceFile::FindItem(const char* name, const char* tag) const {
  for (const Item& item : items_) {
    if (strcasecmp(item.name.Text(), name) == 0 && strcasecmp(item.tag.Text(), tag) == 0) return &item;
  }
  return nullptr;
}
