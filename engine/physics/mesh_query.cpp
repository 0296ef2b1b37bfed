/*
 * Walks a mesh's box tree with a fixed stack and hands batches of triangle numbers to a callback.
 * The box, ray and nearest-point searches share one walk and differ in the test a child box must
 * pass. Callbacks read their batch through the gather methods, which look up one vertex page for
 * the whole batch. Ray and nearest-point searches can tighten as they go: what a callback finds
 * changes the test for nodes visited later. A mesh without a tree is handled apart, as a single
 * batch or a plain loop.
 */
#include "engine/physics/mesh_query.h"

#include <cfloat>
#include <cmath>
#include <mutex>
#include <set>

#include "engine/physics/closest_point_primitives.h"
#include "engine/physics/triangle_mesh.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace oPhysics {
namespace {

// A node waiting to be visited, with its own box. The boxes of its children are decoded from that
// box, so it has to travel with the node number.
struct StackEntry {
  float mn[3];
  float mx[3];
  uint32_t node;
};

// Refused pushes are reported once per mesh.
void ReportDeepTree(const TriangleMesh* mesh) {
  static std::mutex lock;
  static std::set<const void*> reported;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert(mesh).second) return;
  }
  ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                  oStringA::FromFormat("Triangle mesh %p: tree deeper than the %u-entry walk stack; nodes skipped",
                                       static_cast<const void*>(mesh), kMeshWalkStack),
                  nullptr);
}

// Touching faces count as overlap, since the comparisons are inclusive: [0, 1] and [1, 2] meet. A
// bound that is not a number fails the test.
bool BoundsOverlap(const float* amn, const float* amx, const float* bmn, const float* bmx) {
  return amn[0] <= bmx[0] && amn[1] <= bmx[1] && amn[2] <= bmx[2] && bmn[0] <= amx[0] && bmn[1] <= amx[1] &&
         bmn[2] <= amx[2];
}

// Visits one node: passing inner children are pushed, passing leaf runs
// appended to the batch. Test(childMin, childMax) says whether a child passes.
template <class Test>
void Visit(const TriangleMesh* mesh, const MeshTreeNode& node, const StackEntry& entry, StackEntry* stack,
           uint32_t* top, uint16_t* batch, uint32_t* count, uint32_t triangles, Test&& test) {
  const uint32_t children = node.childCount <= 8 ? node.childCount : 8;
  for (uint32_t s = 0; s < children; ++s) {
    StackEntry child;
    DecodeMeshTreeChild(node, s, entry.mn, entry.mx, child.mn, child.mx);
    if (!test(child.mn, child.mx)) continue;
    const uint16_t ref = node.children[s];
    if (ref & kMeshTreeInnerBit) {
      if (*top >= kMeshWalkStack) {
        ReportDeepTree(mesh);
        continue;
      }
      // An inner reference keeps the node number in its low 15 bits; a leaf reference is the first
      // triangle of its run.
      child.node = ref & 0x7FFFu;
      stack[(*top)++] = child;
    } else {
      const uint32_t end = ref + kMeshTreeLeafSize < triangles ? ref + kMeshTreeLeafSize : triangles;
      for (uint32_t t = ref; t < end && *count < kMeshBatch; ++t) batch[(*count)++] = static_cast<uint16_t>(t);
    }
  }
}

// Depth-first walk shared by the searches. before() runs ahead of each visited node so a search
// can refresh what test() reads. A box is tested when its parent is visited and not again when
// popped, so a limit tightened in between does not drop nodes already on the stack.
template <class Test, class Before>
void Walk(const MeshQuery& q, void* context, MeshLeafCallback callback, Test&& test, Before&& before) {
  const TriangleMesh* mesh = q.mesh;
  const MeshTreeHeader* tree = mesh->tree.Get();
  uint16_t batch[kMeshBatch];
  if (tree == nullptr) {
    const uint32_t n = mesh->triangleCount < kMeshBatch ? mesh->triangleCount : kMeshBatch;
    if (n == 0) return;
    for (uint32_t t = 0; t < n; ++t) batch[t] = static_cast<uint16_t>(t);
    uint8_t stop = 0;
    callback(context, batch, n, &stop);
    return;
  }
  const MeshTreeNode* nodes = tree->nodes.Get();
  const uint32_t nodeCount = tree->nodeCount;
  StackEntry stack[kMeshWalkStack];
  uint32_t top = 0;
  stack[top++] = StackEntry{{tree->rootMin[0], tree->rootMin[1], tree->rootMin[2]},
                            {tree->rootMax[0], tree->rootMax[1], tree->rootMax[2]},
                            0};
  while (top > 0) {
    // Copied, not referenced: Visit pushes children into the slot just freed and would overwrite
    // the box it is still decoding from.
    const StackEntry entry = stack[--top];
    if (entry.node >= nodeCount) continue;
    before();
    uint32_t count = 0;
    Visit(mesh, nodes[entry.node], entry, stack, &top, batch, &count, mesh->triangleCount, test);
    if (count == 0) continue;
    uint8_t stop = 0;
    callback(context, batch, count, &stop);
    // The callback's stop ends the walk only for a query built with stopFirst; other queries go
    // on, which a nearest-hit search needs.
    if (q.stopAtFirst && stop) return;
  }
}

// Vertex base of a batch: the page of corner 0 of its first triangle.
uint32_t PageBase(const MeshQuery& q, const uint16_t* triangles, uint32_t count) {
  const MeshTreeHeader* tree = q.mesh->tree.Get();
  if (tree == nullptr || count == 0) return 0;
  // Index bits 12 and up choose a page and the low 12 bits a vertex within it: index 0x2005 is
  // vertex 5 of page 2. The base found for the first triangle serves the whole batch, so the leaf
  // triangles under one node must share a page.
  return tree->pageTable.Get()[q.indices[3 * static_cast<uint32_t>(triangles[0])] >> 12];
}

oVector4 Corner(const MeshQuery& q, uint32_t base, uint16_t index) {
  const float* v = q.vertices + 3 * static_cast<size_t>(base + (index & 0xFFFu));
  return oVector4(v[0], v[1], v[2], 0.0f);
}

}  // namespace

// Prepares the box test so that a plane at p is crossed at fraction p * inverseDelta + slabOffset.
// With origin x = 1 and a delta of 4 the fields are 0.25 and -0.25, so the plane x = 3 gives 0.5.
// They belong to this length; changing length alone leaves them spanning the old segment.
void Ray::Set(oVector4 from, oVector4 unitDirection, float rayLength) {
  origin = from;
  direction = unitDirection;
  length = rayLength;
  const oVector4 delta = unitDirection * rayLength;
  float inv[3];
  float off[3];
  const float d[3] = {delta.x(), delta.y(), delta.z()};
  const float o[3] = {from.x(), from.y(), from.z()};
  for (int a = 0; a < 3; ++a) {
    // An axis the ray hardly moves along gets a delta of 1e-6 with its sign kept, which avoids a
    // division by zero.
    const float magnitude = std::fabs(d[a]) > 1e-6f ? std::fabs(d[a]) : 1e-6f;
    inv[a] = 1.0f / (std::signbit(d[a]) ? -magnitude : magnitude);
    off[a] = -o[a] * inv[a];
  }
  inverseDelta = oVector4(inv[0], inv[1], inv[2], 0.0f);
  slabOffset = oVector4(off[0], off[1], off[2], 0.0f);
}

void Ray::Slabs(const float* boxMin, const float* boxMax, float* enter, float* exit) const {
  const oVector4 t1 = oVector4(boxMin[0], boxMin[1], boxMin[2], 0.0f) * inverseDelta + slabOffset;
  const oVector4 t2 = oVector4(boxMax[0], boxMax[1], boxMax[2], 0.0f) * inverseDelta + slabOffset;
  // Entry is clamped at 0, so a box wholly behind the origin has a negative exit and misses. Exit
  // is not capped at 1; callers must check the far end themselves.
  const oVector4 lo = Max4(Min4(t1, t2), oVector4::Zero());
  const oVector4 hi = Max4(t1, t2);
  // Lane maxima and minima without library calls: the shuffled lanes
  // give max(x, y, z) in lane 0.
  const oVector4 loMax = Max4(lo, Max4(_mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                       _mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 1, 0, 2))));
  // The w lane is kept out of lane 0: hi.w is 0 here and would otherwise pull positive exits down
  // to 0.
  const oVector4 hiMin = Min4(hi, Min4(_mm_shuffle_ps(hi.v, hi.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                       _mm_shuffle_ps(hi.v, hi.v, _MM_SHUFFLE(3, 1, 0, 2))));
  *enter = loMax.x();
  *exit = hiMin.x();
}

MeshQuery::MeshQuery(const TriangleMesh* m, bool stopFirst)
    : mesh(m),
      vertices(m->vertices.Get()),
      indices(m->indices.Get()),
      values(m->values.Get()),
      stopAtFirst(stopFirst ? 1 : 0) {}

void MeshQuery::QueryBox(const float* boxMin, const float* boxMax, void* context, MeshLeafCallback callback) const {
  if (mesh->triangleCount == 0 || !BoundsOverlap(boxMin, boxMax, mesh->boundsMin, mesh->boundsMax)) return;
  Walk(
      *this, context, callback, [&](const float* mn, const float* mx) { return BoundsOverlap(mn, mx, boxMin, boxMax); },
      [] {});
}

void MeshQuery::QueryRay(const Ray& ray, void* context, MeshLeafCallback callback) const {
  if (mesh->triangleCount == 0) return;
  float enter;
  float exit;
  ray.Slabs(mesh->boundsMin, mesh->boundsMax, &enter, &exit);
  if (exit < enter || enter > 1.0f) return;
  // The walk tests with a copy refreshed from ray before each node. A callback that shortens the
  // caller's own ray through its context thus narrows the remaining search.
  Ray walkRay = ray;
  Walk(
      *this, context, callback,
      [&](const float* mn, const float* mx) {
        float in;
        float out;
        walkRay.Slabs(mn, mx, &in, &out);
        if (out > 1.0f) out = 1.0f;
        return in <= out;
      },
      [&] { walkRay.CopyFrom(ray); });
}

void MeshQuery::GatherTriangleVertices(const uint16_t* triangles, uint32_t count, MeshTriangleVertices* out) const {
  const uint32_t base = PageBase(*this, triangles, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t* idx = indices + 3 * static_cast<uint32_t>(triangles[i]);
    for (int k = 0; k < 3; ++k) out[i].corners[k] = Corner(*this, base, idx[k]);
  }
}

void MeshQuery::GatherTriangles(const uint16_t* triangles, uint32_t count, MeshTriangle* out) const {
  const uint32_t base = PageBase(*this, triangles, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t* idx = indices + 3 * static_cast<uint32_t>(triangles[i]);
    MeshTriangle& t = out[i];
    for (int k = 0; k < 3; ++k) t.corners[k] = Corner(*this, base, idx[k]);
    const oVector4 c = Cross3(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0]);
    const float length = Length3f(c);
    // A triangle of no area has length 0; its zero cross product times infinity turns the normal
    // and plane into NaN, which users of the plane have to check for.
    const float inv = 1.0f / length;
    const oVector4 n(c.x() * inv, c.y() * inv, c.z() * inv, 0.0f);
    t.plane = oVector4(n.x(), n.y(), n.z(), -Dot3f(n, t.corners[0]));
  }
}

void MeshQuery::GatherTrianglesOnRay(const uint16_t* triangles, uint32_t count, MeshTriangle* out, const Ray& ray,
                                     uint32_t* flags) const {
  const uint32_t base = PageBase(*this, triangles, count);
  const oVector4 one(1.0f, 1.0f, 1.0f, 1.0f);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t* idx = indices + 3 * static_cast<uint32_t>(triangles[i]);
    MeshTriangle& t = out[i];
    for (int k = 0; k < 3; ++k) t.corners[k] = Corner(*this, base, idx[k]);
    // The slab test of the triangle's box (as Ray::Slabs, exit capped at 1).
    const oVector4 t1 = Min4(t.corners[0], Min4(t.corners[1], t.corners[2])) * ray.inverseDelta + ray.slabOffset;
    const oVector4 t2 = Max4(t.corners[0], Max4(t.corners[1], t.corners[2])) * ray.inverseDelta + ray.slabOffset;
    const oVector4 lo = Max4(Min4(t1, t2), oVector4::Zero());
    const oVector4 hi = Min4(Max4(t1, t2), one);
    const oVector4 enter = Max4(lo, Max4(_mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                         _mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 1, 0, 2))));
    const oVector4 exit = Min4(hi, Min4(_mm_shuffle_ps(hi.v, hi.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                        _mm_shuffle_ps(hi.v, hi.v, _MM_SHUFFLE(3, 1, 0, 2))));
    flags[i] = enter.x() <= exit.x() ? 1u : 0u;
    if (flags[i] == 0) continue;
    const oVector4 c = Cross3(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0]);
    const float inv = 1.0f / Length3f(c);
    const oVector4 n(c.x() * inv, c.y() * inv, c.z() * inv, 0.0f);
    t.plane = oVector4(n.x(), n.y(), n.z(), -Dot3f(n, t.corners[0]));
  }
}

oVector4 MeshClosestPoint(const TriangleMesh& mesh, oVector4 point, const oMatrix44& world) {
  // Dotting with the rows undoes the rotation, which holds only while the rows of world are unit
  // length and perpendicular, without scale.
  const oVector4 d = point - world.translation;
  const float px = Dot3f(world.rows[0], d);
  const float py = Dot3f(world.rows[1], d);
  const float pz = Dot3f(world.rows[2], d);
  const oVector4 p(px, py, pz, 0.0f);
  const float pc[3] = {px, py, pz};
  oVector4 best = oVector4::Zero();
  float bestDistance = FLT_MAX;
  const MeshQuery q(&mesh);
  const MeshTreeHeader* tree = mesh.tree.Get();
  if (tree == nullptr) {
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
      const uint16_t* idx = q.indices + 3 * t;
      const oVector4 c = ClosestPointOnTriangle(Corner(q, 0, idx[0]), Corner(q, 0, idx[1]), Corner(q, 0, idx[2]), p);
      const float d2 = Dot3f(c - p, c - p);
      if (d2 < bestDistance) {
        bestDistance = d2;
        best = c;
      }
    }
  } else {
    // Seed from ten sampled corners.
    const uint32_t n = mesh.triangleCount;
    // A good first distance lets the walk reject far boxes from the start. Triangles are sampled
    // at even steps: 95 triangles give a step of 9, while fewer than ten sample triangle 0 each
    // time.
    for (uint32_t k = 0; k < 10; ++k) {
      const uint32_t t = k * (n / 10);
      const uint16_t index = q.indices[3 * t];
      const uint32_t page = index >> 12;
      const oVector4 v = Corner(q, page < tree->pageCount ? tree->pageTable.Get()[page] : 0, index);
      const float d2 = Dot3f(v - p, v - p);
      if (d2 < bestDistance) {
        bestDistance = d2;
        best = v;
      }
    }
    struct Nearest {
      const MeshQuery* q;
      oVector4 p;
      oVector4 best;
      float bestDistance;
      float bound;
    } state{&q, p, best, bestDistance, FLT_MAX};
    Walk(
        q, &state,
        [](void* context, const uint16_t* triangles, uint32_t count, uint8_t*) {
          auto* s = static_cast<Nearest*>(context);
          MeshTriangleVertices records[kMeshBatch];
          s->q->GatherTriangleVertices(triangles, count, records);
          for (uint32_t i = 0; i < count; ++i) {
            const oVector4 c =
                ClosestPointOnTriangle(records[i].corners[0], records[i].corners[1], records[i].corners[2], s->p);
            const float d2 = Dot3f(c - s->p, c - s->p);
            if (d2 <= s->bestDistance) {
              s->bestDistance = d2;
              s->best = c;
            }
          }
        },
        [&](const float* mn, const float* mx) {
          float d2 = 0.0f;
          float far2 = 0.0f;
          for (int a = 0; a < 3; ++a) {
            // Besides the nearest distance, this takes the squared distance to the box's farthest
            // corner, by picking on each axis the face away from the point. For a box from 0 to 2
            // on each axis and the point (3, 1, 1), d2 is 1 and far2 is 9 + 1 + 1 = 11.
            const float clamped = pc[a] < mn[a] ? mn[a] : (pc[a] > mx[a] ? mx[a] : pc[a]);
            d2 += (pc[a] - clamped) * (pc[a] - clamped);
            const float face = clamped <= 0.5f * (mn[a] + mx[a]) ? mx[a] : mn[a];
            far2 += (pc[a] - face) * (pc[a] - face);
          }
          if (!(d2 <= state.bound && d2 <= state.bestDistance)) return false;
          // The triangles inside a box are no farther than its farthest corner, so that distance
          // limits the answer before one of them has been measured.
          if (far2 < state.bound) state.bound = far2;
          return true;
        },
        [] {});
    best = state.best;
  }
  return world.rows[0] * best.x() + world.rows[1] * best.y() + world.rows[2] * best.z() +
         oVector4(world.translation.x(), world.translation.y(), world.translation.z(), 0.0f);
}

}  // namespace oPhysics
