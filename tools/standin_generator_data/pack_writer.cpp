/*
 * Gathers blocks of bytes with their internal pointers, and items that name a place in a block,
 * then turns them into one packed file. A block grows by appending, so places are kept as offsets,
 * which stay good when the vector reallocates. BuildPacked hands the blocks and items to a fresh
 * PackWriter; Join folds whole packs into a new RecordPackWriter that is built the same way.
 * WriteFile runs Build, which runs BuildPacked, and an empty result stands for failure.
 */
#include "tools/standin_generator_data/pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "src/core/file/packed_records.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

// The alignment must not be zero. Size 6 with alignment 4 gains two bytes; a size that already
// fits gains none.
uint32_t BlockBuilder::Align(uint32_t alignment) {
  while (bytes_.size() % alignment != 0) bytes_.push_back(0);
  return Size();
}

uint32_t BlockBuilder::Reserve(uint32_t count) {
  const uint32_t at = Size();
  bytes_.resize(bytes_.size() + count, 0);
  return at;
}

void BlockBuilder::PutU8(uint32_t offset, uint8_t value) { bytes_.at(offset) = value; }
// The wider writers look up the value's last byte with at() and step back, so a value that would
// run past the block throws before a byte is written: in a 4-byte block PutU32 works at offset 0
// and throws at 1. Bytes go in the host's order.
void BlockBuilder::PutU16(uint32_t offset, uint16_t value) { std::memcpy(&bytes_.at(offset + 1) - 1, &value, 2); }
void BlockBuilder::PutU32(uint32_t offset, uint32_t value) { std::memcpy(&bytes_.at(offset + 3) - 3, &value, 4); }
void BlockBuilder::PutU64(uint32_t offset, uint64_t value) { std::memcpy(&bytes_.at(offset + 7) - 7, &value, 8); }
void BlockBuilder::PutF32(uint32_t offset, float value) { std::memcpy(&bytes_.at(offset + 3) - 3, &value, 4); }

uint32_t BlockBuilder::AppendText(const char* text) {
  const uint32_t at = Size();
  bytes_.insert(bytes_.end(), text, text + std::strlen(text) + 1);
  return at;
}

uint32_t BlockBuilder::AppendBytes(const uint8_t* bytes, size_t count) {
  const uint32_t at = Size();
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  return at;
}

// Only notes the pair. The slot's own bytes must be reserved by the caller and are left as they
// are here.
void BlockBuilder::PointAt(uint32_t slot, uint32_t target) { pointers_.push_back({slot, target}); }

uint32_t RecordPackWriter::AddBlock(const BlockBuilder& block) {
  // Stores a copy, so the block must be finished before it is added.
  blocks_.push_back(block);
  return static_cast<uint32_t>(blocks_.size() - 1);
}

void RecordPackWriter::AddItem(const std::string& name, const std::string& qualifiedType, uint32_t block,
                               uint32_t offset) {
  items_.push_back({name, qualifiedType, block, offset});
}

namespace {

// The registration version of a qualified type's type name.
uint16_t VersionOf(const std::string& qualifiedType) {
  const size_t first = qualifiedType.find(':');
  const size_t last = qualifiedType.rfind(':');
  // "Project:PeriodicElement:element" has its colons at 7 and 23, so the 15 characters from 8 are
  // compared. With fewer than two colons there is no middle part to compare.
  if (first == std::string::npos || last == first) return 1;
  return qualifiedType.compare(first + 1, last - first - 1, "Galaxy density map") == 0 ? 3 : 1;
}

uint32_t KeyOf(const std::string& qualifiedType, uint16_t version) {
  const size_t first = qualifiedType.find(':');
  const size_t last = qualifiedType.rfind(':');
  if (first == std::string::npos || last == first) return 0;
  return ResourceTypeInfo::TypeKey(oStringA(qualifiedType.substr(0, first).c_str()),
                                   oStringA(qualifiedType.substr(first + 1, last - first - 1).c_str()),
                                   oStringA(qualifiedType.substr(last + 1).c_str()), version);
}

}  // namespace

bool RecordPackWriter::BuildPacked(PackWriterOutput& out, std::string* error) const {
  PackWriter writer;
  std::map<std::string, uint32_t> types;
  PackWriterStream stream;
  stream.name = "STATIC";
  for (uint32_t b = 0; b < blocks_.size(); ++b) {
    PackWriterBlock block;
    block.bytes = blocks_[b].Bytes();
    // Join writes the same 4 bytes for an empty block; change both together.
    if (block.bytes.empty()) block.bytes.resize(4, 0);
    for (const BlockBuilder::Pointer& pointer : blocks_[b].Pointers()) {
      block.pointerSlots.push_back(pointer.slot);
      stream.locals.push_back({b, pointer.slot, b, pointer.target});
    }
    stream.blocks.push_back(std::move(block));
  }
  for (uint32_t n = 0; n < items_.size(); ++n) {
    const Item& item = items_[n];
    auto found = types.find(item.type);
    // A type is registered once, at its first item, and later items reuse the index it got.
    if (found == types.end()) {
      const uint16_t version = VersionOf(item.type);
      found = types.emplace(item.type, writer.AddType(item.type, KeyOf(item.type, version), version)).first;
    }
    writer.AddItem(item.name, found->second);
    // The writer renumbers the items it sorts, in these records too.
    stream.blockDefs.push_back({n, item.block, item.offset});
  }
  writer.AddStream(stream);
  return writer.Build(out, error);
}

RecordPackWriter RecordPackWriter::Join(const std::vector<const RecordPackWriter*>& packs) {
  // Every block of a pack is its own group of alignment 16 (PackWriter's
  // default); an empty one is written as 4 zero bytes.
  constexpr uint32_t kAlignment = 16;
  constexpr uint8_t kEmpty[4] = {};
  RecordPackWriter joined;
  for (const RecordPackWriter* pack : packs) {
    BlockBuilder block;
    block.Reserve(16);
    std::vector<uint32_t> starts;
    for (const BlockBuilder& part : pack->blocks_) {
      block.Align(kAlignment);
      const std::vector<uint8_t>& bytes = part.Bytes();
      // The padding comes before this offset is taken. Parts of 20 and 8 bytes land at 16 and 48,
      // and slot 4 of the second becomes 52.
      const uint32_t at =
          bytes.empty() ? block.AppendBytes(kEmpty, sizeof kEmpty) : block.AppendBytes(bytes.data(), bytes.size());
      for (const BlockBuilder::Pointer& pointer : part.Pointers()) {
        block.PointAt(at + pointer.slot, at + pointer.target);
      }
      starts.push_back(at);
    }
    const uint32_t index = joined.AddBlock(block);
    // The pack's items in the order its own file keeps them.
    std::map<std::string, uint32_t> typeOrder;
    // A repeated type leaves the map as it is, so the numbers follow first appearance: 0, 1, 2 and
    // so on.
    for (const Item& item : pack->items_) typeOrder.emplace(item.type, static_cast<uint32_t>(typeOrder.size()));
    std::vector<const Item*> sorted;
    for (const Item& item : pack->items_) sorted.push_back(&item);
    // The sort is stable, so items of one type with equal name hashes keep the order they were
    // added in.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Item* a, const Item* b) {
      const uint32_t ta = typeOrder[a->type];
      const uint32_t tb = typeOrder[b->type];
      if (ta != tb) return ta < tb;
      return PackedNameHash(a->name.c_str()) < PackedNameHash(b->name.c_str());
    });
    for (const Item* item : sorted) {
      const uint32_t start = item->block < starts.size() ? starts[item->block] : 0;
      joined.AddItem(item->name, item->type, index, start + item->offset);
    }
  }
  return joined;
}

std::vector<uint8_t> RecordPackWriter::Build() const {
  PackWriterOutput out;
  std::string error;
  if (!BuildPacked(out, &error)) return {};
  return out.main;
}

bool RecordPackWriter::WriteFile(const std::string& path) const {
  std::error_code ignored;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  // Built before the file is opened, so a failed build leaves an existing file untouched.
  const std::vector<uint8_t> bytes = Build();
  if (bytes.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that it runs even after a short write; it also reports a failed flush.
  return std::fclose(file) == 0 && written;
}
