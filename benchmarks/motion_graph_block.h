// Motion graph records laid into one arena block by offset, for the
// motion graph benchmarks: texts, offset tables, static parameter tables
// and decision nodes.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "src/core/memory/resource_arena.h"

// Hands out records from one zeroed, 16-byte-aligned arena allocation and links them by 32-bit
// offsets from the arena's base. Alloc returns such an offset, At and Word turn it back into an
// address, and Text, Table, Params and Node build on them. A node takes its children's offsets, so
// children are made before their parent. The arena must be running from construction to
// destruction, and nothing built here outlives the block, since the destructor frees it whole.
struct MotionGraphBlock {
  uint8_t* memory = nullptr;
  uint32_t start = 0, used = 0;
  explicit MotionGraphBlock(uint32_t bytes) {
    memory = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes, 16));
    // Builders set only some fields; the rest rely on reading as zero.
    std::memset(memory, 0, bytes);
    start = ResourceArena::Get()->OffsetOf(memory);
  }
  ~MotionGraphBlock() { ResourceArena::Get()->Free(memory); }
  uint8_t* Base() const { return reinterpret_cast<uint8_t*>(ResourceArena::Get()->Base()); }
  // Rounds up to four bytes before placing: with used at 5, a request for 8 bytes lands at start +
  // 8 and leaves used at 16. The constructor's size must cover this padding too.
  uint32_t Alloc(uint32_t bytes) {
    used = (used + 3u) & ~3u;
    const uint32_t offset = start + used;
    used += bytes;
    return offset;
  }
  template <class T>
  T* At(uint32_t offset) {
    return reinterpret_cast<T*>(Base() + offset);
  }
  void Word(uint32_t at, uint32_t value) { std::memcpy(Base() + at, &value, 4); }
  uint32_t Text(const char* text) {
    const uint32_t offset = Alloc(static_cast<uint32_t>(std::strlen(text)) + 1);
    std::memcpy(Base() + offset, text, std::strlen(text) + 1);
    return offset;
  }
  // The extra word stays zero after the last offset, so an empty list still gets a valid table of
  // one zero word.
  uint32_t Table(const std::vector<uint32_t>& offsets) {
    const uint32_t table = Alloc(static_cast<uint32_t>(offsets.size()) * 4 + 4);
    for (size_t i = 0; i < offsets.size(); ++i) Word(table + 4 * static_cast<uint32_t>(i), offsets[i]);
    return table;
  }
  MotionGraphValueRecord Params(std::vector<std::pair<const char*, MotionGraphValueRecord>> entries) {
    const uint32_t first = Alloc(static_cast<uint32_t>(entries.size() * sizeof(MotionGraphParameterEntry)));
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint32_t name = Text(entries[i].first);
      At<MotionGraphParameterEntry>(first)[i] = {Ptr32<const char>::FromOffset(name), entries[i].second};
    }
    const uint32_t params = Alloc(sizeof(MotionGraphParameterBlock));
    *At<MotionGraphParameterBlock>(params) = {Ptr32<const MotionGraphParameterEntry>::FromOffset(first),
                                              static_cast<uint32_t>(entries.size())};
    return {params, kMgvStaticTable};
  }
  uint32_t Node(const char* type, MotionGraphValueRecord value,
                std::vector<std::pair<uint32_t, MotionGraphValueRecord>> inputs) {
    const uint32_t node = Alloc(sizeof(MotionGraphDecisionNode));
    const uint32_t name = Text(type);
    // Four words to a child: its index counted from 1, its node's offset, and its value's payload
    // and kind. A leaf keeps offset 0.
    const uint32_t children = inputs.empty() ? 0 : Alloc(static_cast<uint32_t>(inputs.size() * 16));
    for (size_t i = 0; i < inputs.size(); ++i) {
      At<MotionGraphDecisionChild>(children)[i] = {static_cast<uint32_t>(i + 1),
                                                   Ptr32<MotionGraphDecisionNode>::FromOffset(inputs[i].first),
                                                   {inputs[i].second.payload, inputs[i].second.kind}};
    }
    auto* n = At<MotionGraphDecisionNode>(node);
    n->typeName = Ptr32<const char>::FromOffset(name);
    n->parameterKind = 1;
    n->parameterPayload = value.kind == kMgvStateId ? value.payload : 0;
    n->nativeValue[0] = value.payload;
    n->nativeValue[1] = value.kind;
    n->childCount = static_cast<uint32_t>(inputs.size());
    n->children = Ptr32<const MotionGraphDecisionChild>::FromOffset(children);
    return node;
  }
};
