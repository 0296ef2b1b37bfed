#include "galaxy/service/authored_star_system.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

namespace authored_star_system {
namespace {

// Reads of arena offsets inside one block.
class BlockReader {
 public:
  explicit BlockReader(const BoundResource& resource) {
    ResourceArena* arena = ResourceArena::Get();
    if (arena == nullptr || resource.data == nullptr) return;
    base_ = reinterpret_cast<const uint8_t*>(arena->Base());
    start_ = resource.blockStart;
    root_ = resource.offset;
    end_ = static_cast<uint64_t>(resource.offset) + resource.size;
  }
  bool Holds(uint32_t offset, uint32_t length) const {
    return base_ != nullptr && offset != 0 && offset >= start_ && uint64_t{offset} + length <= end_;
  }
  uint32_t U32(uint32_t offset) const {
    uint32_t value;
    std::memcpy(&value, base_ + offset, 4);
    return value;
  }
  uint8_t U8(uint32_t offset) const { return base_[offset]; }
  // The text at an offset, terminated inside the block; null otherwise.
  const char* Text(uint32_t offset) const {
    if (!Holds(offset, 1)) return nullptr;
    const void* end = std::memchr(base_ + offset, 0, static_cast<size_t>(end_ - offset));
    return end != nullptr ? reinterpret_cast<const char*>(base_ + offset) : nullptr;
  }
  uint32_t Root() const { return root_; }

 private:
  const uint8_t* base_ = nullptr;
  uint32_t start_ = 0;
  uint32_t root_ = 0;
  uint64_t end_ = 0;
};

class Walker {
 public:
  Walker(const BlockReader& reader, const std::function<void(const char*)>& visit) : r_(reader), visit_(visit) {}

  bool Node(uint32_t node, uint32_t depth) {
    if (node == 0) return true;
    if (++nodes_ > kMaxNodes || depth > kMaxDepth || !r_.Holds(node, 4)) return false;
    switch (r_.U32(node)) {
      case 0: {
        if (!r_.Holds(node, 16)) return false;
        if (!Body(r_.U32(node + 4))) return false;
        return List(r_.U32(node + 8), r_.U32(node + 12), depth);
      }
      case 1: {
        if (!r_.Holds(node, 20)) return false;
        return Node(r_.U32(node + 4), depth + 1) && Node(r_.U32(node + 8), depth + 1) &&
               List(r_.U32(node + 12), r_.U32(node + 16), depth);
      }
      case 2: {
        if (!r_.Holds(node, 16)) return false;
        return Node(r_.U32(node + 4), depth + 1) && Node(r_.U32(node + 8), depth + 1) &&
               Node(r_.U32(node + 12), depth + 1);
      }
      case 3: {
        if (!r_.Holds(node, 12)) return false;
        const uint32_t entries = r_.U32(node + 4);
        const uint32_t count = r_.U32(node + 8);
        if (count != 0 && (count > kMaxNodes || !r_.Holds(entries, count * 16))) return false;
        for (uint32_t i = 0; i < count; ++i) Entry(entries + i * 16);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool List(uint32_t array, uint32_t count, uint32_t depth) {
    if (count == 0) return true;
    if (count > kMaxNodes || !r_.Holds(array, count * 4)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!Node(r_.U32(array + i * 4), depth + 1)) return false;
    }
    return true;
  }
  bool Body(uint32_t record) {
    if (record == 0) return true;
    if (!r_.Holds(record, 12)) return false;
    const uint32_t type = r_.U32(record);
    const char* name = nullptr;
    if (type <= 2) name = r_.Text(r_.U32(record + 4));
    if (type == 3) name = r_.Text(r_.U32(record + 8));
    visit_(name != nullptr ? name : "");
    return true;
  }
  void Entry(uint32_t entry) {
    const uint8_t type = r_.U8(entry);
    const char* name = nullptr;
    if (type == 0) {
      name = r_.Text(r_.U32(entry + 4));
    } else if (type == 1) {
      const uint32_t linked = r_.U32(entry + 8);
      if (linked != 0 && r_.Holds(linked, 12)) {
        name = r_.Text(r_.U32(linked + 4));
      } else {
        name = r_.Text(r_.U32(entry + 12));
      }
    }
    visit_(name != nullptr ? name : "");
  }

  const BlockReader& r_;
  const std::function<void(const char*)>& visit_;
  uint32_t nodes_ = 0;
};

}  // namespace

oStringA SystemName(const BoundResource& resource) {
  BlockReader reader(resource);
  if (!reader.Holds(reader.Root(), 8)) return oStringA();
  const char* name = reader.Text(reader.U32(reader.Root()));
  return name != nullptr ? oStringA(name) : oStringA();
}

bool WalkNames(const BoundResource& resource, const std::function<void(const char* name)>& visit) {
  BlockReader reader(resource);
  if (!reader.Holds(reader.Root(), 8)) return false;
  Walker walker(reader, visit);
  return walker.Node(reader.U32(reader.Root() + 4), 0);
}

}  // namespace authored_star_system
