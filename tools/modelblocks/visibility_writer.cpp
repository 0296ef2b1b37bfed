/*
 * Lays out a visibility record in one growing byte buffer and wraps it in a packed file with one
 * item and one block. BuildVisibilityRecord writes the bytes and lists each pointer as a slot and
 * a target offset; WriteVisibility turns that list into the block's pointer slots and local
 * relocations. The pointer words themselves stay zero in the buffer.
 */
#include "tools/modelblocks/visibility_writer.h"

#include <cstring>

#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

namespace modelblocks {

namespace {

void PutWord(std::vector<uint8_t>* out, size_t at, uint32_t value) { std::memcpy(out->data() + at, &value, 4); }

}  // namespace

std::vector<uint8_t> BuildVisibilityRecord(const VisibilityParams& params,
                                           std::vector<std::pair<uint32_t, uint32_t>>* pointers) {
  pointers->clear();
  const uint32_t counts[2] = {static_cast<uint32_t>(params.tables[0].size()),
                              static_cast<uint32_t>(params.tables[1].size())};
  // Header and entries are sized up front, so items are only appended behind them. One entry in
  // the first table with three small items and one large: entry at 16, small items at 32 to 37,
  // padding up to 40, large item at 40, pointers {8, 16}, {24, 32} and {28, 40}.
  std::vector<uint8_t> out(16 + 16ull * (counts[0] + counts[1]), 0);
  PutWord(&out, 0, counts[0]);
  PutWord(&out, 4, counts[1]);
  uint32_t entry = 16;
  for (int t = 0; t < 2; ++t) {
    // An empty table gets no pointer, so its slot stays zero.
    if (counts[t] != 0) pointers->push_back({8u + 4u * t, entry});
    for (const VisibilityEntry& e : params.tables[t]) {
      PutWord(&out, entry, static_cast<uint32_t>(e.small.size()));
      PutWord(&out, entry + 4, static_cast<uint32_t>(e.large.size()));
      if (!e.small.empty()) {
        pointers->push_back({entry + 8, static_cast<uint32_t>(out.size())});
        const size_t at = out.size();
        out.resize(at + 2 * e.small.size());
        std::memcpy(out.data() + at, e.small.data(), 2 * e.small.size());
      }
      while (out.size() % 4 != 0) out.push_back(0);
      if (!e.large.empty()) {
        pointers->push_back({entry + 12, static_cast<uint32_t>(out.size())});
        for (const auto& item : e.large) out.insert(out.end(), item.begin(), item.end());
      }
      entry += 16;
    }
  }
  return out;
}

bool WriteVisibility(const VisibilityParams& params, PackWriterOutput& out, std::string* error) {
  PackWriter w;
  const uint32_t key = ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("Visibility"), oStringA("visibility"), 0);
  const uint32_t type = w.AddType("OMNIX:Visibility:visibility", key, 0);
  const uint32_t item = w.AddItem(params.name, type);
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock block;
  std::vector<std::pair<uint32_t, uint32_t>> pointers;
  block.bytes = BuildVisibilityRecord(params, &pointers);
  for (const auto& [slot, target] : pointers) {
    block.pointerSlots.push_back(slot);
    main.locals.push_back({0, slot, 0, target});
  }
  // The block is copied here, so its bytes and pointer slots have to be complete first.
  main.blocks = {block};
  main.blockDefs.push_back({item, 0, 0});
  w.AddStream(main);
  return w.Build(out, error);
}

}  // namespace modelblocks
