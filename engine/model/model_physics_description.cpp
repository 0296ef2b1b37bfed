#include "engine/model/model_physics_description.h"

#include <cstddef>
#include <cstring>

#include "engine/model/model_physics_builder.h"
#include "src/core/text/string.h"

namespace {

uint64_t PhysicsAlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

uint32_t ReadShapeU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void WriteShapeU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// Places arrays one after another inside [0, available).
struct PhysicsCursor {
  uint8_t* base;
  uint64_t available;
  oStringA* note;
  uint64_t at = omModelPhysicsDescription::kHeaderBytes;

  // The address of the next bytes at alignment, null (with the note) when
  // they do not fit.
  uint8_t* Take(uint64_t bytes, uint32_t alignment, const char* what) {
    const uint64_t start = PhysicsAlignUp(at, alignment);
    if (start + bytes > available) {
      if (note != nullptr) {
        note->Format("physics description: %s (%llu bytes at %llu) runs past its %llu bytes", what,
                     static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(start),
                     static_cast<unsigned long long>(available));
      }
      return nullptr;
    }
    at = start + bytes;
    return base + start;
  }

  template <class T>
  bool Place(Ptr32<T>* slot, bool present, uint64_t bytes, uint32_t alignment, const char* what) {
    if (!present) {
      *slot = nullptr;
      return true;
    }
    uint8_t* address = Take(bytes, alignment, what);
    if (address == nullptr) return false;
    *slot = reinterpret_cast<T*>(address);
    return true;
  }
};

}  // namespace

uint32_t omModelPhysicsDescription::ShapeBytes(uint32_t type) {
  switch (type) {
    case 0:
      return 48;
    case 1:
    case 4:
    case 6:
      return 96;
    case 2:
    case 3:
    case 5:
    case 7:
      return 64;
    case 8:
      return 80;
    case 10:
      return 192;
    default:
      return 0;
  }
}

uint32_t omModelPhysicsDescription::FixUp(uint32_t available, oStringA* note) {
  const uint32_t size = PlaceArrays(available, note);
  if (size == 0) {
    // A refused description answers no arrays: every slot inside its bytes
    // is cleared (one shorter than its header keeps the file's offsets
    // there otherwise, which are no addresses).
    const uint8_t* base = reinterpret_cast<const uint8_t*>(this);
    auto clear = [&](auto& slot) {
      if (reinterpret_cast<const uint8_t*>(&slot) - base + sizeof(slot) <= available) slot = nullptr;
    };
    clear(bodies_);
    clear(shapeLists_);
    clear(massRecords_);
    clear(ignoredPairs_);
    clear(listB_);
    clear(constraints1_);
    clear(constraints2_);
    clear(constraints3_);
    clear(bodyEntries_);
    clear(countedList_);
    clear(byteList_);
    if (available >= kHeaderBytes) totalBytes_ = 0;
  }
  return size;
}

uint32_t omModelPhysicsDescription::PlaceArrays(uint32_t available, oStringA* note) {
  static_assert(offsetof(omModelPhysicsDescription, bodies_) == 28);
  static_assert(offsetof(omModelPhysicsDescription, countedListCount_) == 68);
  static_assert(offsetof(omModelPhysicsDescription, byteList_) == 76);
  static_assert(offsetof(omModelPhysicsDescription, totalBytes_) == 80);
  auto* base = reinterpret_cast<uint8_t*>(this);
  if (available < kHeaderBytes || (reinterpret_cast<uintptr_t>(base) & 15) != 0) {
    if (note != nullptr) note->Format("physics description: %u bytes is no description", available);
    return 0;
  }
  PhysicsCursor cursor{base, available, note};
  const uint64_t bodies = bodyCount_;
  if (!cursor.Place(&bodies_, bodies != 0, bodies * kBodyBytes, 4, "bodies") ||
      !cursor.Place(&shapeLists_, bodies != 0, bodies * kShapeListBytes, 4, "shape lists") ||
      !cursor.Place(&massRecords_, !massRecords_.IsNull() && bodies != 0, bodies * kMassBytes, 4, "mass records") ||
      !cursor.Place(&ignoredPairs_, ignoredPairCount_ != 0, uint64_t{ignoredPairCount_} * kPairBytes, 4,
                    "ignored pairs") ||
      !cursor.Place(&listB_, listBCount_ != 0, uint64_t{listBCount_} * 4, 4, "list B") ||
      !cursor.Place(&constraints1_, constraint1Count_ != 0, uint64_t{constraint1Count_} * kConstraint1Bytes, 4,
                    "constraints of kind 1") ||
      !cursor.Place(&constraints2_, constraint2Count_ != 0, uint64_t{constraint2Count_} * kConstraint2Bytes, 4,
                    "constraints of kind 2") ||
      !cursor.Place(&constraints3_, constraint3Count_ != 0, uint64_t{constraint3Count_} * kConstraint3Bytes, 4,
                    "constraints of kind 3") ||
      !cursor.Place(&bodyEntries_, !bodyEntries_.IsNull() && bodies != 0, bodies * 4, 4, "body entries") ||
      !cursor.Place(&countedList_, !countedList_.IsNull() && countedListCount_ != 0, uint64_t{countedListCount_} * 4, 4,
                    "counted list") ||
      !cursor.Place(&byteList_, byteListCount_ != 0, byteListCount_, 1, "byte list")) {
    return 0;
  }

  // Every body index a pair or a constraint names must be a body; a
  // constraint may name the world (0xFFFF) for one of its two bodies.
  struct Indexed {
    const uint8_t* records;
    uint32_t count;
    uint32_t stride;
    const char* what;
    bool world;
  };
  const Indexed indexed[] = {
      {reinterpret_cast<const uint8_t*>(ignoredPairs_.Get()), ignoredPairCount_, kPairBytes, "ignored pair", false},
      {constraints1_.Get(), constraint1Count_, kConstraint1Bytes, "constraint of kind 1", true},
      {constraints2_.Get(), constraint2Count_, kConstraint2Bytes, "constraint of kind 2", true},
      {constraints3_.Get(), constraint3Count_, kConstraint3Bytes, "constraint of kind 3", true}};
  constexpr uint16_t kWorld = 0xFFFF;
  for (const Indexed& list : indexed) {
    for (uint32_t i = 0; i < list.count; ++i) {
      uint16_t pair[2];
      std::memcpy(pair, list.records + size_t{i} * list.stride, 4);
      const bool worldA = list.world && pair[0] == kWorld && pair[1] != kWorld;
      const bool worldB = list.world && pair[1] == kWorld && pair[0] != kWorld;
      if ((!worldA && pair[0] >= bodyCount_) || (!worldB && pair[1] >= bodyCount_)) {
        if (note != nullptr) {
          note->Format("physics description: %s %u names bodies %u and %u of %u", list.what, i, pair[0], pair[1],
                       bodyCount_);
        }
        return 0;
      }
    }
  }

  // Each body's shape-pointer array, then every shape, then the variable parts.
  omModelShapeList* lists = shapeLists_.Get();
  for (uint32_t b = 0; b < bodyCount_; ++b) {
    const uint64_t count = lists[b].shapeCount;
    if (!cursor.Place(&lists[b].shapes, count != 0, count * 4, 4, "shape pointers")) return 0;
  }
  for (uint32_t b = 0; b < bodyCount_; ++b) {
    Ptr32<uint8_t>* shapes = lists[b].shapes.Get();
    for (uint32_t s = 0; s < lists[b].shapeCount; ++s) {
      uint8_t* shape = cursor.Take(4, 16, "shape");
      if (shape == nullptr) return 0;
      const uint32_t type = ReadShapeU32(shape);
      const uint32_t bytes = ShapeBytes(type);
      if (bytes == 0) {
        if (note != nullptr) note->Format("physics description: shape type %u is not supported", type);
        return 0;
      }
      cursor.at -= 4;
      if (cursor.Take(bytes, 16, "shape") == nullptr) return 0;
      shapes[s] = shape;
    }
  }
  ModelPhysicsBuilder* builder = ModelPhysicsBuilder::Installed();
  for (uint32_t b = 0; b < bodyCount_; ++b) {
    for (uint32_t s = 0; s < lists[b].shapeCount; ++s) {
      uint8_t* shape = lists[b].shapes.Get()[s].Get();
      const uint32_t type = ReadShapeU32(shape);
      if (type == kConvexHull) {
        const uint64_t points = ReadShapeU32(shape + kHullPointCountOffset);
        const uint8_t* at = cursor.Take(points * 12, 16, "hull points");
        if (at == nullptr) return 0;
        // Where the points are, until the hull object takes the field.
        WriteShapeU32(shape + kHullObjectOffset, static_cast<uint32_t>(at - base));
      } else if (type == kTriangleMesh) {
        const uint64_t at = cursor.at;
        const uint32_t used =
            builder == nullptr ? 0 : builder->FixUpMesh(shape, base + at, static_cast<uint32_t>(available - at));
        if (used == 0 || at + used > available) {
          if (note != nullptr) note->Format("physics description: triangle mesh of body %u could not be fixed up", b);
          return 0;
        }
        cursor.at = at + used;
      }
    }
  }

  // The hulls' runtime objects, last, so a bad layout leaves none made.
  ResourceArena* arena = ResourceArena::Get();
  for (uint32_t b = 0; b < bodyCount_; ++b) {
    for (uint32_t s = 0; s < lists[b].shapeCount; ++s) {
      uint8_t* shape = lists[b].shapes.Get()[s].Get();
      if (ReadShapeU32(shape) != kConvexHull) continue;
      const auto* points = reinterpret_cast<const float*>(base + ReadShapeU32(shape + kHullObjectOffset));
      WriteShapeU32(shape + kHullObjectOffset, 0);
      void* hull =
          builder == nullptr ? nullptr : builder->MakeHull(points, ReadShapeU32(shape + kHullPointCountOffset));
      const uint32_t cell = hull == nullptr || arena == nullptr ? 0 : arena->NewCellOffset(hull);
      if (cell == 0) {
        if (hull != nullptr) builder->ReleaseHull(hull);
        // Hulls not reached yet still hold their points' place: clear it.
        for (uint32_t later = b; later < bodyCount_; ++later) {
          for (uint32_t t = later == b ? s : 0; t < lists[later].shapeCount; ++t) {
            uint8_t* other = lists[later].shapes.Get()[t].Get();
            if (ReadShapeU32(other) == kConvexHull) WriteShapeU32(other + kHullObjectOffset, 0);
          }
        }
        if (note != nullptr) note->Format("physics description: the convex hull of body %u could not be made", b);
        ReleaseHulls();
        return 0;
      }
      WriteShapeU32(shape + kHullObjectOffset, cell);
    }
  }
  totalBytes_ = static_cast<uint32_t>(PhysicsAlignUp(cursor.at, 16));
  return totalBytes_;
}

void omModelPhysicsDescription::ReleaseHulls() {
  ModelPhysicsBuilder* builder = ModelPhysicsBuilder::Installed();
  const omModelShapeList* lists = shapeLists_.Get();
  for (uint32_t b = 0; lists != nullptr && b < bodyCount_; ++b) {
    const Ptr32<uint8_t>* shapes = lists[b].shapes.Get();
    for (uint32_t s = 0; shapes != nullptr && s < lists[b].shapeCount; ++s) {
      uint8_t* shape = shapes[s].Get();
      if (shape == nullptr || ReadShapeU32(shape) != kConvexHull) continue;
      const uint32_t offset = ReadShapeU32(shape + kHullObjectOffset);
      ResourceArena* arena = ResourceArena::Get();
      auto* cell =
          arena != nullptr && arena->IsCell(offset) ? Ptr32<OutsideCell<void>>::FromOffset(offset).Get() : nullptr;
      if (cell != nullptr && cell->object != nullptr && builder != nullptr) builder->ReleaseHull(cell->object);
      if (cell != nullptr) cell->object = nullptr;
      WriteShapeU32(shape + kHullObjectOffset, 0);
    }
  }
}

const float* omModelPhysicsDescription::Body(uint32_t b) const {
  const float* bodies = bodies_.Get();
  return bodies == nullptr || b >= bodyCount_ ? nullptr : bodies + size_t{b} * 12;
}

const omModelShapeList* omModelPhysicsDescription::ShapeList(uint32_t b) const {
  const omModelShapeList* lists = shapeLists_.Get();
  return lists == nullptr || b >= bodyCount_ ? nullptr : lists + b;
}

const uint8_t* omModelPhysicsDescription::MassRecord(uint32_t b) const {
  const uint8_t* records = massRecords_.Get();
  return records == nullptr || b >= bodyCount_ ? nullptr : records + size_t{b} * kMassBytes;
}

uint8_t* omModelPhysicsDescription::Shape(uint32_t b, uint32_t s) const {
  const omModelShapeList* list = ShapeList(b);
  if (list == nullptr || s >= list->shapeCount) return nullptr;
  const Ptr32<uint8_t>* shapes = list->shapes.Get();
  return shapes == nullptr ? nullptr : shapes[s].Get();
}

void* omModelPhysicsDescription::HullOf(const uint8_t* shape) {
  if (shape == nullptr || ReadShapeU32(shape) != kConvexHull) return nullptr;
  const uint32_t offset = ReadShapeU32(shape + kHullObjectOffset);
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || !arena->IsCell(offset)) return nullptr;
  return Ptr32<OutsideCell<void>>::FromOffset(offset).Get()->object;
}
