/*
 * Splits each triangle that has too long an edge at the middle of its longest edge, and repeats
 * this on the halves until none is left. The work is done on copies, and the caller's pointers and
 * counts change only after the limits have held and every new buffer has been allocated. On
 * failure the mesh therefore stays as it was. Values and materials run parallel to the triangles,
 * and both halves inherit them.
 */
#include "engine/physics/tessellate_large_triangles.h"

#include <cstring>
#include <vector>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace oPhysics {
namespace {

// This is a squared length, so edges of up to and including 100 are kept.
constexpr float kLongestSquared = 10000.0f;
constexpr size_t kVertexLimit = 65535;  // fails once the list holds this many
constexpr size_t kIndexLimit = 98304;   // fails once both halves take this many

struct Point3 {
  float x, y, z;
};

float DistanceSquared(const Point3& a, const Point3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Copying the bytes lets a record start at any alignment, whatever the stride.
Point3 At(const uint8_t* records, uint32_t stride, uint32_t i) {
  Point3 p;
  std::memcpy(&p, records + static_cast<size_t>(i) * stride, sizeof(p));
  return p;
}

Point3 Midway(const Point3& from, const Point3& to) {
  return {from.x + 0.5f * (to.x - from.x), from.y + 0.5f * (to.y - from.y), from.z + 0.5f * (to.z - from.z)};
}

}  // namespace

void TessellateLargeTriangles(ResourceArena* arena, uint8_t** vertexRecords, uint32_t stride, uint32_t* vertexCount,
                              uint16_t** indices, uint32_t* indexCount, uint32_t** values, uint32_t** materials,
                              bool report) {
  // A record must hold at least the three floats of its position.
  if (arena == nullptr || stride < 12) return;
  const uint8_t* records = *vertexRecords;
  const uint16_t* in = *indices;
  uint32_t n = *indexCount / 3;

  // Looks for the first triangle to split, so that a mesh without one returns before anything is
  // copied; the main loop resumes at this triangle.
  uint32_t d = 0;
  for (; d < n; ++d) {
    const Point3 p0 = At(records, stride, in[3 * d]);
    const Point3 p1 = At(records, stride, in[3 * d + 1]);
    const Point3 p2 = At(records, stride, in[3 * d + 2]);
    if (DistanceSquared(p0, p1) > kLongestSquared || DistanceSquared(p1, p2) > kLongestSquared ||
        DistanceSquared(p2, p0) > kLongestSquared) {
      break;
    }
  }
  if (d == n) return;

  std::vector<Point3> positions(*vertexCount);
  for (uint32_t i = 0; i < *vertexCount; ++i) positions[i] = At(records, stride, i);
  std::vector<uint16_t> list(in, in + static_cast<size_t>(n) * 3);
  std::vector<uint32_t> valueList;
  std::vector<uint32_t> materialList;
  // At least one triangle exists here, so an empty list means that the caller passed no array.
  if (*values != nullptr) valueList.assign(*values, *values + n);
  if (*materials != nullptr) materialList.assign(*materials, *materials + n);

  while (d < n) {
    const uint16_t i0 = list[3 * d];
    const uint16_t i1 = list[3 * d + 1];
    const uint16_t i2 = list[3 * d + 2];
    const Point3 p0 = positions[i0];
    const Point3 p1 = positions[i1];
    const Point3 p2 = positions[i2];
    const float a = DistanceSquared(p0, p1);
    const float b = DistanceSquared(p1, p2);
    const float c = DistanceSquared(p2, p0);
    if (!(a > kLongestSquared) && !(b > kLongestSquared) && !(c > kLongestSquared)) {
      ++d;
      continue;
    }
    // The cast can wrap only when the list is already past the vertex limit, and then the test
    // below returns before k is used.
    const uint16_t k = static_cast<uint16_t>(positions.size());
    uint16_t kept[3];
    uint16_t added[3];
    // The branches pick the longest edge, and both halves keep the winding of the parent. Take (0,
    // 0, 0), (160, 0, 0), (0, 60, 0): the squares are 25600, 29200 and 3600, so the second edge is
    // cut at (80, 30, 0). The kept half now fits; the added one still has the edge of 160 and is
    // cut again at (80, 0, 0), which leaves three triangles and two new vertices.
    if (a > b && a > c) {
      positions.push_back(Midway(p1, p0));
      kept[0] = i1, kept[1] = i2, kept[2] = k;
      added[0] = i0, added[1] = k, added[2] = i2;
    } else if (c < b) {
      positions.push_back(Midway(p2, p1));
      kept[0] = i0, kept[1] = k, kept[2] = i2;
      added[0] = i0, added[1] = i1, added[2] = k;
    } else {
      positions.push_back(Midway(p0, p2));
      kept[0] = i1, kept[1] = i2, kept[2] = k;
      added[0] = i0, added[1] = i1, added[2] = k;
    }
    // The index list would hold both new triangles before the old slot
    // takes its three back.
    const bool tooManyVerts = positions.size() >= kVertexLimit;
    // The largest list that passes has 98295 indices and grows to 98298, or 32766 triangles.
    const bool tooManyIndices = list.size() + 6 >= kIndexLimit;
    if (tooManyVerts || tooManyIndices) {
      if (report) {
        const char* words[2] = {"verts", "indices"};
        // Both limits can be hit by the same split, and each then gets its own report with the
        // counts the mesh came in with.
        for (int w = 0; w < 2; ++w) {
          if (w == 0 ? !tooManyVerts : !tooManyIndices) continue;
          oStringA text;
          text.Format(
              "A tri mesh with massive triangles has failed to tessellate because too many %s have been added.  "
              "(Inital Vert count = %d Inital index count = %d)",
              words[w], static_cast<int>(*vertexCount), static_cast<int>(*indexCount));
          ReportToChannel(kReportWarning, static_cast<uint32_t>(-1), text, nullptr);
        }
      }
      return;
    }
    // One half takes over slot d and d does not advance, so it is tested again; the other waits at
    // the end of the list, which n now includes.
    std::memcpy(&list[3 * d], kept, sizeof(kept));
    list.insert(list.end(), added, added + 3);
    if (!valueList.empty()) valueList.push_back(valueList[d]);
    if (!materialList.empty()) materialList.push_back(materialList[d]);
    ++n;
  }

  // Success: new buffers replace the old ones.
  const size_t vertexBytes = positions.size() * stride;
  // The old buffers are still held at this point, so the arena needs room for both sets at once.
  auto* newRecords = static_cast<uint8_t*>(arena->Allocate(vertexBytes, 16));
  auto* newIndices = static_cast<uint16_t*>(arena->Allocate(list.size() * sizeof(uint16_t), 16));
  uint32_t* newValues = nullptr;
  uint32_t* newMaterials = nullptr;
  if (!valueList.empty()) newValues = static_cast<uint32_t*>(arena->Allocate(valueList.size() * 4, 16));
  if (!materialList.empty()) newMaterials = static_cast<uint32_t*>(arena->Allocate(materialList.size() * 4, 16));
  if (newRecords == nullptr || newIndices == nullptr || (!valueList.empty() && newValues == nullptr) ||
      (!materialList.empty() && newMaterials == nullptr)) {
    arena->Free(newRecords);
    arena->Free(newIndices);
    arena->Free(newValues);
    arena->Free(newMaterials);
    return;  // out of room: the mesh keeps its triangles
  }
  // Only the 12 bytes of position are carried over; the rest of each record is zero, for old
  // vertices as well as new ones.
  std::memset(newRecords, 0, vertexBytes);
  for (size_t i = 0; i < positions.size(); ++i) std::memcpy(newRecords + i * stride, &positions[i], 12);
  std::memcpy(newIndices, list.data(), list.size() * sizeof(uint16_t));
  if (newValues != nullptr) std::memcpy(newValues, valueList.data(), valueList.size() * 4);
  if (newMaterials != nullptr) std::memcpy(newMaterials, materialList.data(), materialList.size() * 4);

  // The old arrays go back to this arena, so they must have been allocated from it.
  arena->Free(*vertexRecords);
  arena->Free(*indices);
  if (*values != nullptr) arena->Free(*values);
  if (*materials != nullptr) arena->Free(*materials);
  *vertexRecords = newRecords;
  *indices = newIndices;
  *values = newValues;
  *materials = newMaterials;
  *vertexCount = static_cast<uint32_t>(positions.size());
  *indexCount = static_cast<uint32_t>(list.size());
}

}  // namespace oPhysics
