/*
 * Turns the bytes of a packed file into blocks in the resource arena plus a list of items that
 * point into them. LoadFile reads the disk file and hands it to LoadBytes, which runs Load and
 * undoes a partial result through Unload. Load works in a fixed order: header checks, stream
 * tables, block placement, local relocations, item placements, then symbol and import slots, since
 * each stage uses what the previous ones filled in. View and Data later turn an item's arena
 * offset back into memory.
 */
#include "src/core/resource/loaded_packed_file.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "src/core/file/packed_file.h"
#include "src/core/file/packed_stream_tables.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/stream_relocations.h"

namespace {

// Returns false in every case, so a caller can report and leave in one statement; error may be
// null.
bool Fail(oStringA* error, const oStringA& message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

bool LoadedPackedFile::LoadFile(const char* path, oStringA* error) {
  Unload();
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Fail(error, oStringA::FromFormat("Cannot open file in %s", path));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // Asked before fclose, because the stream may not be touched afterwards. A short read alone does
  // not tell end of file from a failure.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return Fail(error, oStringA::FromFormat("Failed to read file in %s", path));
  return LoadBytes(bytes.data(), bytes.size(), path, error);
}

// The bytes are needed only during the call: tables and block contents are copied out of them.
bool LoadedPackedFile::LoadBytes(const uint8_t* bytes, size_t size, const char* path, oStringA* error) {
  Unload();
  if (Load(bytes, size, path, error)) return true;
  Unload();
  return false;
}

void LoadedPackedFile::Unload() {
  // Blocks go back before the arena start is given up, while the arena is sure to be there for
  // them.
  if (ResourceArena* arena = ResourceArena::Get()) {
    for (void* block : blocks_) arena->Free(block);
  }
  blocks_.clear();
  items_.clear();
  unboundImports_ = 0;
  loaded_ = false;
  if (arenaStarted_) ResourceArena::Stop();
  arenaStarted_ = false;
}

bool LoadedPackedFile::Load(const uint8_t* bytes, size_t size, const char* path, oStringA* error) {
  oStringA message;
  PackedResourceFile file{oStringA(path)};
  if (!file.ReadMainFile(bytes, size, PackedFileSettings(), kPackedMinimumVersion, message)) {
    return Fail(error, message);
  }
  const ResourceFileHeader& h = file.Header();
  if (h.streamCount != 1) return Fail(error, oStringA::FromFormat("Only files with one stream are read in %s", path));
  if (h.crossStreamCount != 0) {
    return Fail(error, oStringA::FromFormat("Cross-stream relocations are not read in %s", path));
  }
  if (!file.CheckProcessorType(0, message)) return Fail(error, message);
  if (file.ProcessorType() != 0) {
    return Fail(error, oStringA::FromFormat("Compressed streams are not read in %s", path));
  }

  // The stream's data follows the header data in the main file.
  const ResourceStreamRecord& r = file.Streams()[0];
  const uint64_t start =
      kPackedHeaderBytes + uint64_t{h.stringsSize} + file.Layout(false).headerDataBytes + r.dataOffset;
  // start is tested first so that size - start cannot wrap. With size 1000 and start 900, a
  // dataSize of 100 passes and 101 fails.
  if (start > size || r.dataSize > size - start) {
    return Fail(error, oStringA::FromFormat("Failed to seek to stream at %u in %s stream 0", r.dataOffset, path));
  }
  const uint64_t tableBytes = PackedStreamTableBytes(r);
  if (tableBytes > r.dataSize) {
    return Fail(error, oStringA::FromFormat("Failed to read index from %s stream 0 pos=%llu len=%llu", path,
                                            static_cast<unsigned long long>(start),
                                            static_cast<unsigned long long>(tableBytes)));
  }
  // Word storage: the carved records are read in place.
  std::vector<uint32_t> words((tableBytes + 3) / 4, 0);
  // The word count is rounded up, so 10 table bytes get 3 words. The records in t point into this
  // buffer, which must therefore live until Load returns.
  uint8_t* tables = reinterpret_cast<uint8_t*>(words.data());
  if (tableBytes != 0) std::memcpy(tables, bytes + start, tableBytes);
  // Swapping comes before carving, which reads counts and indices as native values.
  if (h.otherByteOrder != 0 && !PackedSwapStreamTables(tables, tableBytes, r)) {
    return Fail(error, oStringA::FromFormat("Bad stream tables in %s stream 0", path));
  }
  PackedStreamTables t;
  const char* bad = nullptr;
  if (!CarvePackedStreamTables(tables, r, h.itemCount, &t, &bad)) {
    return Fail(error, oStringA::FromFormat("Bad stream table %s in %s stream 0", bad, path));
  }

  // Blocks: each group's at its alignment, read in order after the tables.
  if (ResourceArena::Start() != ResourceArena::StartResult::kStarted) {
    return Fail(error, oStringA::FromFormat("The resource arena cannot start for %s", path));
  }
  // Set as soon as the start succeeds, so that Unload gives it back if a later step fails.
  arenaStarted_ = true;
  ResourceArena* arena = ResourceArena::Get();
  if (r.dataSize > arena->FreeBytes()) {
    return Fail(error, oStringA::FromFormat("Failed to allocate %u bytes for %s stream 0", r.dataSize, path));
  }
  blocks_.assign(r.blockCount, nullptr);
  // Block bytes follow the tables back to back in the file; group alignment applies to the arena
  // address, not to this position.
  uint64_t at = start + tableBytes;
  uint32_t block = 0;
  for (uint32_t g = 0; g < r.blockGroupCount; ++g) {
    // block runs on across groups: if group 0 has 2 blocks, group 1 begins at block 2.
    for (uint32_t n = 0; n < t.groups[g].blockCount; ++n, ++block) {
      BlockRecord& record = t.blocks[block];
      record.memoryAddress = 0;
      // An empty block takes no arena memory and keeps a null entry in blocks_.
      if (record.size == 0) continue;
      void* memory = arena->Allocate(record.size, t.groups[g].alignment);
      if (memory == nullptr) {
        return Fail(error, oStringA::FromFormat("Failed to allocate %u bytes for %s stream 0", record.size, path));
      }
      blocks_[block] = memory;
      record.memoryAddress = arena->OffsetOf(memory);
      std::memcpy(memory, bytes + at, record.size);
      at += record.size;
    }
  }
  // Runs after the whole placement loop, as a slot may refer to a block placed later than its own.
  WriteLocalRelocations(t, r.localRelocationCount, blocks_.data());

  // Items: an item's data is its first placement, as the resource loader
  // binds it.
  items_.resize(h.itemCount);
  for (uint32_t i = 0; i < h.itemCount; ++i) {
    Item& item = items_[i];
    item.name = oStringA(file.ItemName(i));
    const ResourceTypeRecord& type = file.Types()[file.Items()[i].typeIndex];
    PackedResourceFile::SplitTypeName(file.String(type.nameOffset), &item.group, &item.typeName, &item.tag);
    item.dataOffset = 0;
    item.dataSize = 0;
    item.blockStart = 0;
  }
  std::vector<bool> placed(h.itemCount, false);
  for (uint32_t i = 0; i < r.blockDefRelocationCount; ++i) {
    const BlockDefRelocation& d = t.blockDefs[i];
    if (d.itemIndex >= h.itemCount || placed[d.itemIndex]) continue;
    // An index out of range does not count as a placement, so a later record can still place the
    // item.
    if (d.blockIndex >= r.blockCount && d.blockIndex != kPackedNoBlock) continue;
    placed[d.itemIndex] = true;
    // An item placed in no block or in an empty one is settled too: it keeps offset 0 and later
    // records for it are skipped.
    if (d.blockIndex == kPackedNoBlock || blocks_[d.blockIndex] == nullptr) continue;
    Item& item = items_[d.itemIndex];
    item.blockStart = arena->OffsetOf(blocks_[d.blockIndex]);
    item.dataOffset = item.blockStart + d.offset;
    // For a block at arena offset 4096 with 256 bytes and d.offset 64, dataOffset is 4160 and
    // dataSize 192.
    item.dataSize = t.blocks[d.blockIndex].size - d.offset;
  }
  for (uint32_t i = 0; i < t.symbolRelocationCount; ++i) {
    const SymbolRelocation& s = t.symbolRelocations[i];
    // Needs the final item offsets from the loop above; a slot naming an item without data
    // receives 0.
    if (uint32_t* slot = StreamSlot(blocks_.data(), s.blockIndex, s.offset)) {
      std::memcpy(slot, &items_[s.itemIndex].dataOffset, 4);
    }
  }
  // Imports of this stream's blocks name items of other files: written 0.
  for (uint32_t i = 0; i < file.Imports().Count(); ++i) {
    const ResourceImportRecord& record = file.Imports()[i];
    // Import records number blocks across the file. With firstBlock 10 and blockCount 4, index 12
    // is local block 2 and 14 is skipped; the first test keeps the unsigned subtraction from
    // wrapping.
    if (record.blockIndex < r.firstBlock || record.blockIndex - r.firstBlock >= r.blockCount) continue;
    const uint32_t local = record.blockIndex - r.firstBlock;
    const uint32_t blockSize = t.blocks[local].size;
    // A slot takes 4 bytes, so in a 16-byte block offset 12 is the last that fits. The size test
    // comes first because blockSize - 4 would wrap for smaller blocks.
    if (blockSize < 4 || record.blockOffset > blockSize - 4) {
      return Fail(error, oStringA::FromFormat("Bad import slot %u in %s stream 0", i, path));
    }
    const uint32_t zero = 0;
    std::memcpy(StreamSlot(blocks_.data(), local, record.blockOffset), &zero, 4);
    ++unboundImports_;
  }
  loaded_ = true;
  return true;
}

// A linear search in file order; name and tag must not be null.
const LoadedPackedFile::Item* LoadedPackedFile::FindItem(const char* name, const char* tag) const {
  for (const Item& item : items_) {
    if (strcasecmp(item.name.Text(), name) == 0 && strcasecmp(item.tag.Text(), tag) == 0) return &item;
  }
  return nullptr;
}

RecordView LoadedPackedFile::View(const Item& item) const {
  ResourceArena* arena = ResourceArena::Get();
  if (item.dataOffset == 0 || arena == nullptr) return RecordView();
  // The second argument is the end of the block as an arena offset: data at 4160 with 192 bytes
  // gives 4352. Offsets read through the view count from the arena base.
  return RecordView(reinterpret_cast<const uint8_t*>(arena->Base()), item.dataOffset + item.dataSize, item.blockStart);
}

const uint8_t* LoadedPackedFile::Data(const Item& item) const {
  ResourceArena* arena = ResourceArena::Get();
  // Offset 0 stands for no data, so it is never turned into a pointer.
  if (item.dataOffset == 0 || arena == nullptr) return nullptr;
  return static_cast<const uint8_t*>(arena->PointerAt(item.dataOffset));
}
