#include "tools/standin_generator_data/pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "src/core/text/string.h"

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
void BlockBuilder::PutU16(uint32_t offset, uint16_t value) { std::memcpy(&bytes_.at(offset + 1) - 1, &value, 2); }
void BlockBuilder::PutU32(uint32_t offset, uint32_t value) { std::memcpy(&bytes_.at(offset + 3) - 3, &value, 4); }
void BlockBuilder::PutU64(uint32_t offset, uint64_t value) { std::memcpy(&bytes_.at(offset + 7) - 7, &value, 8); }
void BlockBuilder::PutF32(uint32_t offset, float value) { std::memcpy(&bytes_.at(offset + 3) - 3, &value, 4); }

uint32_t BlockBuilder::AppendText(const char* text) {
  const uint32_t at = Size();
  bytes_.insert(bytes_.end(), text, text + std::strlen(text) + 1);
  return at;
}

void BlockBuilder::PointAt(uint32_t slot, uint32_t target) { pointers_.push_back({slot, target}); }

uint32_t LegacyPackWriter::AddBlock(const BlockBuilder& block) {
  blocks_.push_back(block);
  return static_cast<uint32_t>(blocks_.size() - 1);
}

void LegacyPackWriter::AddItem(const std::string& name, const std::string& qualifiedType, uint32_t block, uint32_t offset) {
  items_.push_back({name, qualifiedType, block, offset});
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  std::memcpy(b, &v, 2);
  out.insert(out.end(), b, b + 2);
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t count) {
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + count);
  std::memcpy(out.data() + at, bytes, count);
}

}  // namespace

std::vector<uint8_t> LegacyPackWriter::Build() const {
  // Types in order of first use; items grouped by type, sorted by name hash.
  std::vector<std::string> types;
  for (const Item& item : items_) {
    if (std::find(types.begin(), types.end(), item.type) == types.end()) types.push_back(item.type);
  }
  std::vector<uint32_t> order(items_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto typeOf = [&](uint32_t i) {
    return static_cast<uint32_t>(std::find(types.begin(), types.end(), items_[i].type) - types.begin());
  };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const uint32_t ta = typeOf(a), tb = typeOf(b);
    if (ta != tb) return ta < tb;
    return HashStringNoCase(items_[a].name.c_str()) < HashStringNoCase(items_[b].name.c_str());
  });

  // Header strings.
  std::string strings;
  std::map<std::string, uint32_t> stringOffsets;
  auto stringOf = [&](const std::string& text) {
    auto found = stringOffsets.find(text);
    if (found != stringOffsets.end()) return found->second;
    const uint32_t at = static_cast<uint32_t>(strings.size());
    strings += text;
    strings.push_back('\0');
    stringOffsets[text] = at;
    return at;
  };
  for (const std::string& type : types) stringOf(type);
  for (const Item& item : items_) stringOf(item.name);
  const std::string streamNames = std::string("Main") + '\0';

  const uint32_t itemCount = static_cast<uint32_t>(items_.size());
  const uint32_t blockCount = static_cast<uint32_t>(blocks_.size());
  uint32_t localCount = 0;
  for (const BlockBuilder& block : blocks_) localCount += static_cast<uint32_t>(block.Pointers().size());

  std::vector<uint8_t> out(80 + 64, 0);
  std::memcpy(out.data(), "ORES", 4);
  out[5] = 18;   // version
  out[7] = 1;    // no second per-item word table
  Set32(out, 16, static_cast<uint32_t>(strings.size()));
  out[30] = static_cast<uint8_t>(types.size());
  out[31] = static_cast<uint8_t>(types.size() >> 8);
  Set32(out, 36, itemCount);
  Set32(out, 44, 1);  // one stream
  Set32(out, 52, blockCount);
  Set32(out, 80, static_cast<uint32_t>(streamNames.size()));
  PutBytes(out, strings.data(), strings.size());

  // Header data.
  const size_t headerDataStart = out.size();
  for (uint32_t t = 0; t < types.size(); ++t) {
    uint32_t first = 0, count = 0;
    for (uint32_t k = 0; k < order.size(); ++k) {
      if (typeOf(order[k]) == t) {
        if (count == 0) first = k;
        ++count;
      }
    }
    Put32(out, stringOf(types[t]));
    Put32(out, 0);  // type key: matched by name
    Put16(out, 1);  // version
    Put16(out, 0);
    Put32(out, first);
    Put32(out, count);
  }
  for (uint32_t k = 0; k < order.size(); ++k) {
    const Item& item = items_[order[k]];
    Put32(out, stringOf(item.name));
    Put32(out, HashStringNoCase(item.name.c_str()));
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(typeOf(order[k])));
  }
  PutBytes(out, streamNames.data(), streamNames.size());
  // The stream record.
  Put32(out, 0);           // name
  Put32(out, 0);           // first block
  Put32(out, 0);           // first cross-stream relocation
  Put32(out, blockCount);  // blocks
  Put16(out, static_cast<uint16_t>(itemCount));
  Put16(out, 1);           // one block group
  Put32(out, 0);
  Put32(out, 0);           // load steps
  Put32(out, localCount);
  Put32(out, itemCount);   // block definition relocations
  Put32(out, 0);           // data offset from the end of the header data
  Put32(out, 0x12345678u); // no symbol set
  size_t blockBytes = 0;
  for (const BlockBuilder& block : blocks_) blockBytes += block.Size();
  Put32(out, static_cast<uint32_t>(blockBytes));
  Put32(out, 0);
  Put32(out, 0);           // symbol relocation bytes
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(blockBytes));
  Put32(out, 0);
  while ((out.size() - headerDataStart) % 4 != 0) out.push_back(0);

  // Stream data: index, block definitions, local relocations, contents.
  Put16(out, 16);
  Put16(out, static_cast<uint16_t>(blockCount));
  uint32_t fileAddress = 0;
  for (const BlockBuilder& block : blocks_) {
    Put32(out, 0);
    Put32(out, block.Size());
    Put32(out, fileAddress);
    Put32(out, 0);
    Put32(out, 0);
    fileAddress += block.Size();
  }
  for (uint32_t k = 0; k < order.size(); ++k) {
    Put32(out, k);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, blocks_[items_[order[k]].block].Size());
    Put32(out, 0);
  }
  for (uint32_t k = 0; k < order.size(); ++k) {
    Put32(out, k);
    Put32(out, items_[order[k]].block);
    Put32(out, items_[order[k]].offset);
  }
  for (uint32_t b = 0; b < blockCount; ++b) {
    for (const BlockBuilder::Pointer& pointer : blocks_[b].Pointers()) {
      Put32(out, b);
      Put32(out, pointer.slot);
      Put32(out, b);
      Put32(out, pointer.target);
    }
  }
  for (const BlockBuilder& block : blocks_) {
    std::vector<uint8_t> bytes = block.Bytes();
    for (const BlockBuilder::Pointer& pointer : block.Pointers()) Set32(bytes, pointer.slot, 0xA5A5A5A5u);
    PutBytes(out, bytes.data(), bytes.size());
  }
  return out;
}

bool LegacyPackWriter::WriteFile(const std::string& path) const {
  std::error_code ignored;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  const std::vector<uint8_t> bytes = Build();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}
