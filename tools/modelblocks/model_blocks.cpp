/*
 * Lays out skeleton blocks and physics descriptions as flat byte vectors. Each builder starts from
 * a zeroed header, writes the counts, then appends one array after another at its alignment. A
 * header slot is set to 1 when its array is present; it holds no offset, so the order of the
 * appends is part of the format. Positions are kept as offsets because the vector may move
 * whenever it grows. A finished physics description can be embedded in a skeleton block as its
 * last array.
 */
#include "tools/modelblocks/model_blocks.h"

#include <algorithm>
#include <cstring>

#include "engine/model/model_physics_description.h"
#include "src/core/memory/resource_arena.h"

namespace modelblocks {

namespace {

// The alignment must be a power of two for the mask to work: 13 at alignment 4 gives 16, and 16
// stays 16.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Appends count bytes at alignment; answers where they start.
size_t Append(std::vector<uint8_t>* bytes, size_t count, size_t alignment) {
  // The gap before the start and the new bytes are both zero, so callers write just the fields
  // that differ from zero. A count of 0 still pads up to the alignment.
  const size_t at = AlignUp(bytes->size(), alignment);
  bytes->resize(at + count, 0);
  return at;
}

// Writes into space that Append has already made and never grows the vector. An empty source is
// skipped, as its data pointer may be null.
template <class T>
void Copy(std::vector<uint8_t>* bytes, size_t at, const std::vector<T>& values) {
  if (!values.empty()) std::memcpy(bytes->data() + at, values.data(), values.size() * sizeof(T));
}

}  // namespace

// The put helpers overwrite in place, so the field must already lie inside the vector. Copying
// bytes keeps them valid at offsets that are not aligned for the type.
void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) { std::memcpy(bytes->data() + at, &value, 4); }
void PutU16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) { std::memcpy(bytes->data() + at, &value, 2); }
void PutF32(std::vector<uint8_t>* bytes, size_t at, float value) { std::memcpy(bytes->data() + at, &value, 4); }

std::vector<uint8_t> BuildPhysicsDescription(const PhysicsParams& params) {
  using D = omModelPhysicsDescription;
  std::vector<uint8_t> out(D::kHeaderBytes, 0);
  const uint32_t bodies = static_cast<uint32_t>(params.bodies.size());
  PutU32(&out, 0, bodies);
  PutU32(&out, 4, static_cast<uint32_t>(params.ignoredPairs.size() / 2));
  for (int k = 0; k < 3; ++k) PutU32(&out, 12 + 4 * k, static_cast<uint32_t>(params.constraints[k].size()));
  if (bodies != 0) {
    const size_t bodyAt = Append(&out, size_t{bodies} * D::kBodyBytes, 4);
    for (uint32_t b = 0; b < bodies; ++b) std::memcpy(out.data() + bodyAt + b * 48, params.bodies[b].transform, 48);
    PutU32(&out, 28, 1);
  }
  // Stays 0 without bodies; the later loop that uses it then makes no pass.
  size_t listsAt = 0;
  if (bodies != 0) {
    listsAt = Append(&out, size_t{bodies} * D::kShapeListBytes, 4);
    for (uint32_t b = 0; b < bodies; ++b) {
      PutU32(&out, listsAt + b * 32 + 24, static_cast<uint32_t>(params.bodies[b].shapes.size()));
    }
    PutU32(&out, 32, 1);
  }
  if (bodies != 0 && params.massRecords) {
    const size_t at = Append(&out, size_t{bodies} * D::kMassBytes, 4);
    for (uint32_t b = 0; b < bodies; ++b) {
      // Bytes 0 to 11 of the 40-byte mass record stay zero; the mass is at 12 and the six inertia
      // values fill 16 to 39.
      PutF32(&out, at + b * 40 + 12, params.bodies[b].mass);
      for (int i = 0; i < 6; ++i) PutF32(&out, at + b * 40 + 16 + 4 * i, params.bodies[b].inertia[i]);
    }
    PutU32(&out, 36, 1);
  }
  if (!params.ignoredPairs.empty()) {
    Copy(&out, Append(&out, params.ignoredPairs.size() * 2, 4), params.ignoredPairs);
    PutU32(&out, 40, 1);
  }
  const uint32_t strides[3] = {D::kConstraint1Bytes, D::kConstraint2Bytes, D::kConstraint3Bytes};
  for (int k = 0; k < 3; ++k) {
    if (params.constraints[k].empty()) continue;
    const size_t at = Append(&out, params.constraints[k].size() * strides[k], 4);
    for (size_t i = 0; i < params.constraints[k].size(); ++i) {
      // A raw record longer than the stride is cut and a shorter one keeps zeros at its end, so
      // the next record starts at its place either way.
      std::memcpy(out.data() + at + i * strides[k], params.constraints[k][i].data(),
                  std::min<size_t>(strides[k], params.constraints[k][i].size()));
    }
    PutU32(&out, 48 + 4 * k, 1);
  }
  // Each body with shapes gets a zeroed 4-byte entry per shape, and the word at 28 of its shape
  // list is marked. All these arrays come before the first shape record.
  for (uint32_t b = 0; b < bodies; ++b) {
    if (!params.bodies[b].shapes.empty()) {
      Append(&out, params.bodies[b].shapes.size() * 4, 4);
      PutU32(&out, listsAt + b * 32 + 28, 1);
    }
  }
  for (const BodyParams& body : params.bodies) {
    for (const ShapeParams& shape : body.shapes) {
      // A type for which ShapeBytes answers 0 still gets a record, of 64 bytes, so tests can write
      // unknown shape types.
      const uint32_t size = D::ShapeBytes(shape.type) == 0 ? 64 : D::ShapeBytes(shape.type);
      const size_t at = Append(&out, size, 16);
      PutU32(&out, at, shape.type);
      if (!shape.fields.empty()) {
        std::memcpy(out.data() + at + 4, shape.fields.data(), std::min<size_t>(size - 4, shape.fields.size()));
      }
      // Written after the raw fields, so the count taken from hullPoints replaces whatever the
      // fields held there. Twelve floats make 4 points.
      if (shape.type == D::kConvexHull) {
        PutU32(&out, at + D::kHullPointCountOffset, static_cast<uint32_t>(shape.hullPoints.size() / 3));
      }
    }
  }
  // Hull points follow the records of all bodies, in the same body and shape order, so that
  // walking the shapes again finds each hull's points.
  for (const BodyParams& body : params.bodies) {
    for (const ShapeParams& shape : body.shapes) {
      if (shape.type == D::kConvexHull) Copy(&out, Append(&out, shape.hullPoints.size() * 4, 16), shape.hullPoints);
    }
  }
  out.resize(AlignUp(out.size(), 16), 0);
  return out;
}

std::vector<uint8_t> BuildSkeletonBlock(const SkeletonParams& params) {
  std::vector<uint8_t> out(omModelSkeleton::kHeaderBytes, 0);
  const size_t nodes = params.nodes.size();
  PutU16(&out, 0, static_cast<uint16_t>(nodes));
  // The top bit of the group word is the flag and the count sits below it: 5 groups with the flag
  // set give 0x8005.
  PutU16(&out, 2, static_cast<uint16_t>(params.groups.size() | (params.groupFlag ? 0x8000u : 0u)));
  PutU16(&out, 4, static_cast<uint16_t>(params.members.size()));
  PutU16(&out, 6, static_cast<uint16_t>(params.extras.size()));
  PutU16(&out, 16, params.rootMirrorMode);
  out.resize(AlignUp(out.size(), 16), 0);
  // Marks the slot and makes the array's space in one step. An absent array answers 0, which is
  // the header, so callers must not write through it; the copies below are skipped in that case.
  auto array = [&](uint32_t slot, size_t count, size_t alignment, bool present) -> size_t {
    if (!present) return 0;
    PutU32(&out, slot, 1);
    return Append(&out, count, alignment);
  };
  // The offset is worked out before Copy runs, and Copy reads the data pointer itself, so the
  // growth inside array cannot leave it with an old pointer.
  Copy(&out, array(20, nodes * 2, 2, !params.nodes.empty()), params.nodes);
  Copy(&out, array(24, params.groups.size() * 2, 2, !params.groups.empty()), params.groups);
  Copy(&out, array(28, params.members.size() * 2, 2, !params.members.empty()), params.members);
  Copy(&out, array(32, params.extras.size() * 2, 2, !params.extras.empty()), params.extras);
  // Short input leaves the remaining nodes zero, and input beyond the array's size is dropped.
  auto copyUpTo = [&](size_t at, const auto& values, size_t bytes) {
    if (params.nodeArrays && !values.empty()) {
      std::memcpy(out.data() + at, values.data(), std::min(bytes, values.size() * sizeof(values[0])));
    }
  };
  copyUpTo(array(36, nodes * 64, 16, params.nodeArrays), params.inverseBind, nodes * 64);
  copyUpTo(array(40, nodes * 32, 16, params.nodeArrays), params.bindPose, nodes * 32);
  copyUpTo(array(44, nodes, 1, params.nodeArrays), params.parents, nodes);
  const size_t rangesAt = array(48, params.ranges.size() * 4, 2, !params.ranges.empty());
  for (size_t g = 0; g < params.ranges.size(); ++g) {
    PutU16(&out, rangesAt + g * 4, params.ranges[g].first);
    PutU16(&out, rangesAt + g * 4 + 2, params.ranges[g].end);
  }
  const size_t recordsAt = array(52, nodes * 8, 8, params.nodeArrays);
  for (size_t i = 0; params.nodeArrays && i < nodes; ++i) {
    // A node needs both of its values: with four mirror values, nodes 0 and 1 take pairs and node
    // 2 gets 0x102 in its first four bytes.
    if (2 * i + 1 < params.mirrors.size()) {
      PutU16(&out, recordsAt + i * 8, params.mirrors[2 * i]);
      PutU16(&out, recordsAt + i * 8 + 2, params.mirrors[2 * i + 1]);
    } else {
      PutU32(&out, recordsAt + i * 8, 0x100u + static_cast<uint32_t>(i));
    }
  }
  array(56, nodes * 2, 2, params.nodeArrays);
  // A bit per node, rounded up to whole 32-bit words: 32 nodes take 4 bytes, 33 take 8 and none
  // take 0.
  array(60, ((nodes + 31) >> 3) & ~size_t{3}, 4, params.nodeArrays);
  if (params.recordList) {
    // Eight bytes of head and 36 per entry, so the default count of 2 takes 80 bytes. Apart from
    // the count, the list stays zero.
    const size_t at = array(64, 8 + size_t{params.listCount} * 36, 4, true);
    PutU32(&out, at, params.listCount);
  }
  if (!params.physics.empty()) {
    const size_t at = array(68, params.physics.size(), 16, true);
    std::memcpy(out.data() + at, params.physics.data(), params.physics.size());
  }
  out.resize(AlignUp(out.size(), 16), 0);
  return out;
}

void* CopyToArena(const std::vector<uint8_t>& bytes) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return nullptr;
  void* block = arena->Allocate(bytes.size(), 16);
  if (block != nullptr) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

}  // namespace modelblocks
