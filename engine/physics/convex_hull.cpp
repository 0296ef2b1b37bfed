#include "engine/physics/convex_hull.h"

#include <cfloat>
#include <cmath>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/text/string.h"

namespace oPhysics {

namespace hull_detail {

struct V3 {
  float x, y, z;
};
inline V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float LengthSq(V3 a) { return Dot(a, a); }
inline bool Same(V3 a, V3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline V3 FromPoint(const HullPoint& p) { return {p.x, p.y, p.z}; }

struct WorkNode {
  WorkNode* next;
  WorkNode* previous;
  int32_t face;
};

}  // namespace hull_detail

using namespace hull_detail;

// One build's working state: pools of vertices, half-edges and faces that
// refer to each other by index, and the queue of faces still to process.
class ConvexHullBuilder {
 public:
  struct Vertex {
    V3 p;
    int32_t edge;
    int32_t nextOutside;
    int32_t output;
  };
  struct Edge {
    int32_t twin, next, face, origin, output;
  };
  struct Face {
    V3 n;
    int32_t edge;
    WorkNode* node;
    int32_t outside;
    bool removed;
    int32_t output;
  };

  ConvexHullBuilder(const HullPoint* points, uint32_t count) : points_(points), count_(count) {
    sentinel_.next = sentinel_.previous = &sentinel_;
    sentinel_.face = -1;
  }
  ~ConvexHullBuilder() {
    while (sentinel_.next != &sentinel_) Unlink(sentinel_.next);
  }
  ConvexHullBuilder(const ConvexHullBuilder&) = delete;
  ConvexHullBuilder& operator=(const ConvexHullBuilder&) = delete;

  void Run(ConvexHull* result);

 private:
  void FindInitialSimplex(V3 slots[4]);
  void CreateInitialHull();
  int32_t AddVertex(V3 p);
  int32_t AddEdgePair(int32_t a, int32_t b);
  V3 FaceNormal(int32_t e0, int32_t e1, int32_t e2) const;
  bool WouldReverse(int32_t e0, int32_t e1, int32_t e2) const;
  int32_t AddFace(int32_t e0, int32_t e1, int32_t e2, bool mayReverse);
  int32_t FindFurthestPoint(int32_t face) const;
  bool FindHorizon(int32_t face, int32_t eye);
  void BuildHorizonFaces();
  void ReassignOutsidePoints(int32_t eye);
  void QueueNewFaces();
  void NumberOutput(uint32_t counts[3]);

  float Front(const Face& f, V3 p) const { return Dot(f.n, p) - Dot(f.n, vertices_[edges_[f.edge].origin].p); }
  V3 EdgeOrigin(int32_t e) const { return vertices_[edges_[e].origin].p; }
  void Unlink(WorkNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    if (node->face >= 0) faces_[node->face].node = &sentinel_;
    delete node;
  }

  const HullPoint* points_;
  uint32_t count_;
  oArray<int32_t> visible_;
  oArray<int32_t> newFaces_;
  oArray<int32_t> horizon_;
  oArray<Vertex> vertices_;
  oArray<Edge> edges_;
  oArray<Face> faces_;
  V3 centre_{0.0f, 0.0f, 0.0f};
  float maxDistanceSq_ = 0.0f;
  WorkNode sentinel_;
  // Faces visited by the current horizon search (by face index).
  oArray<uint32_t> visitStamp_;
  uint32_t stamp_ = 0;
};

void ConvexHullBuilder::FindInitialSimplex(V3 slots[4]) {
  V3 ext[6];
  for (V3& e : ext) e = FromPoint(points_[0]);
  for (uint32_t i = 0; i < count_; ++i) {
    const V3 p = FromPoint(points_[i]);
    if (p.x < ext[0].x) ext[0] = p;
    if (p.x > ext[1].x) ext[1] = p;
    if (p.y < ext[2].y) ext[2] = p;
    if (p.y > ext[3].y) ext[3] = p;
    if (p.z < ext[4].z) ext[4] = p;
    if (p.z > ext[5].z) ext[5] = p;
  }
  int coincident = 0;
  for (int i = 0; i < 6; ++i) {
    for (int j = i + 1; j < 6; ++j) coincident += Same(ext[i], ext[j]) ? 1 : 0;
  }
  if (coincident > 2) {
    const V3 firstMin = ext[0];
    const V3 firstMax = ext[1];
    float best = FLT_MAX;
    for (uint32_t i = 0; i < count_; ++i) {
      const V3 p = FromPoint(points_[i]);
      if (!Same(p, firstMin) && p.x < best) {
        best = p.x;
        ext[0] = p;
      }
    }
    best = -FLT_MAX;
    for (uint32_t i = 0; i < count_; ++i) {
      const V3 p = FromPoint(points_[i]);
      if (!Same(p, firstMax) && p.x > best) {
        best = p.x;
        ext[1] = p;
      }
    }
  }
  for (int i = 0; i < 4; ++i) slots[i] = {0.0f, 0.0f, 0.0f};
  float best = 0.0f;
  for (int i = 0; i < 6; ++i) {
    for (int j = i + 1; j < 6; ++j) {
      const float d = LengthSq(Sub(ext[j], ext[i]));
      if (d > best) {
        best = d;
        slots[0] = ext[i];
        slots[1] = ext[j];
      }
    }
  }
  best = 0.0f;
  const V3 axis = Sub(slots[1], slots[0]);
  for (int i = 0; i < 6; ++i) {
    const float t = Dot(Sub(ext[i], slots[0]), axis) / LengthSq(axis);
    const float d = LengthSq(Sub(ext[i], Add(slots[0], Scale(axis, t))));
    if (d > best) {
      best = d;
      slots[2] = ext[i];
    }
  }
  best = 0.0f;
  const V3 n = Cross(Sub(slots[1], slots[0]), Sub(slots[2], slots[0]));
  const float nn = LengthSq(n);
  const float offset = Dot(n, slots[0]);
  for (uint32_t i = 0; i < count_; ++i) {
    const float h = Dot(n, FromPoint(points_[i])) - offset;
    const float score = h * h * nn;
    if (score > best) {
      best = score;
      slots[3] = FromPoint(points_[i]);
    }
  }
}

int32_t ConvexHullBuilder::AddVertex(V3 p) {
  const float d = LengthSq(Sub(p, centre_));
  if (d > maxDistanceSq_) maxDistanceSq_ = d;
  vertices_.Append(Vertex{p, -1, -1, -1});
  return static_cast<int32_t>(vertices_.Count() - 1);
}

int32_t ConvexHullBuilder::AddEdgePair(int32_t a, int32_t b) {
  const int32_t first = static_cast<int32_t>(edges_.Count());
  edges_.Append(Edge{first + 1, -1, -1, a, -1});
  edges_.Append(Edge{first, -1, -1, b, -1});
  vertices_[a].edge = first;
  vertices_[b].edge = first + 1;
  return first;
}

V3 ConvexHullBuilder::FaceNormal(int32_t e0, int32_t e1, int32_t e2) const {
  const V3 a = EdgeOrigin(e0);
  const V3 b = EdgeOrigin(e1);
  const V3 c = EdgeOrigin(e2);
  const V3 m = Cross(Sub(c, a), Sub(b, a));
  V3 n;
  if (std::sqrt(LengthSq(m)) < 1e-4f || std::isnan(m.x) || std::isnan(m.y) || std::isnan(m.z)) {
    const V3 ab = Sub(b, a);
    const float t = Dot(Sub(centre_, a), ab) / LengthSq(ab);
    const V3 towards = Sub(Add(a, Scale(ab, t)), centre_);
    n = Scale(towards, 1.0f / std::sqrt(LengthSq(towards)));
  } else {
    const V3 cr = Cross(Sub(b, a), Sub(c, a));
    n = Scale(cr, 1.0f / std::sqrt(LengthSq(cr)));
  }
  if (!std::isfinite(n.x)) n.x = 0.0f;
  if (!std::isfinite(n.y)) n.y = 0.0f;
  if (!std::isfinite(n.z)) n.z = 1.0f;
  return n;
}

bool ConvexHullBuilder::WouldReverse(int32_t e0, int32_t e1, int32_t e2) const {
  const V3 n = FaceNormal(e0, e1, e2);
  return Dot(n, centre_) - LengthSq(n) * Dot(n, EdgeOrigin(e0)) > 0.0f;
}

int32_t ConvexHullBuilder::AddFace(int32_t e0, int32_t e1, int32_t e2, bool mayReverse) {
  V3 n = FaceNormal(e0, e1, e2);
  if (mayReverse && WouldReverse(e0, e1, e2)) {
    const int32_t r0 = edges_[e1].twin;
    const int32_t r1 = edges_[e0].twin;
    const int32_t r2 = edges_[e2].twin;
    e0 = r0;
    e1 = r1;
    e2 = r2;
    n = Scale(n, -1.0f);
  }
  const int32_t index = static_cast<int32_t>(faces_.Count());
  faces_.Append(Face{n, e0, &sentinel_, -1, false, -1});
  visitStamp_.Append(0u);
  edges_[e0].face = edges_[e1].face = edges_[e2].face = index;
  edges_[e0].next = e1;
  edges_[e1].next = e2;
  edges_[e2].next = e0;
  newFaces_.Append(index);
  return index;
}

void ConvexHullBuilder::CreateInitialHull() {
  V3 slots[4];
  FindInitialSimplex(slots);
  maxDistanceSq_ = 0.0f;
  centre_ = Scale(Add(Add(slots[0], slots[1]), Add(slots[2], slots[3])), 0.25f);
  for (const V3& s : slots) AddVertex(s);
  // Half-edge i -> j of the pair (i, j) is 2k, j -> i is 2k + 1.
  const int32_t e01 = AddEdgePair(0, 1), e02 = AddEdgePair(0, 2), e03 = AddEdgePair(0, 3);
  const int32_t e12 = AddEdgePair(1, 2), e13 = AddEdgePair(1, 3), e23 = AddEdgePair(2, 3);
  const int32_t cycles[4][3] = {{e01, e12, e02 + 1}, {e01, e13, e03 + 1}, {e02, e23, e03 + 1}, {e12, e23, e13 + 1}};
  // The centre test turns exactly faces 0 and 2 or faces 1 and 3 of a solid
  // tetrahedron. A flat or collapsed one can ask for another choice, which
  // would give one half-edge to two faces: such a simplex is wound by the
  // sign of its volume instead, so the start is always a closed mesh.
  bool reverse[4];
  for (int f = 0; f < 4; ++f) reverse[f] = WouldReverse(cycles[f][0], cycles[f][1], cycles[f][2]);
  const bool consistent = reverse[0] == reverse[2] && reverse[1] == reverse[3] && reverse[0] != reverse[1];
  if (!consistent) {
    const float volume = Dot(Cross(Sub(slots[1], slots[0]), Sub(slots[2], slots[0])), Sub(slots[3], slots[0]));
    reverse[0] = reverse[2] = volume > 0.0f;
    reverse[1] = reverse[3] = !(volume > 0.0f);
  }
  for (int f = 0; f < 4; ++f) {
    if (consistent) {
      AddFace(cycles[f][0], cycles[f][1], cycles[f][2], true);
    } else if (reverse[f]) {
      AddFace(edges_[cycles[f][1]].twin, edges_[cycles[f][0]].twin, edges_[cycles[f][2]].twin, false);
    } else {
      AddFace(cycles[f][0], cycles[f][1], cycles[f][2], false);
    }
  }
  for (uint32_t i = 0; i < count_; ++i) {
    const V3 p = FromPoint(points_[i]);
    for (int32_t f = 0; f < 4; ++f) {
      if (Front(faces_[f], p) > HullFaceTolerance) {
        const int32_t v = AddVertex(p);
        vertices_[v].nextOutside = faces_[f].outside;
        faces_[f].outside = v;
        break;
      }
    }
  }
  QueueNewFaces();
}

int32_t ConvexHullBuilder::FindFurthestPoint(int32_t face) const {
  const Face& f = faces_[face];
  const float nn = LengthSq(f.n);
  const float offset = nn * Dot(f.n, EdgeOrigin(f.edge));
  float best = -FLT_MAX;
  int32_t found = -1;
  for (int32_t v = f.outside; v >= 0; v = vertices_[v].nextOutside) {
    const float h = Dot(f.n, vertices_[v].p) - offset;
    const float score = h * h * nn;
    if (score > best) {
      best = score;
      found = v;
    }
  }
  return found;
}

// Finds the faces the eye sees and the horizon around them. The search
// itself changes nothing; only when the horizon is one closed loop are the
// seen faces removed and the edges to the eye added. Otherwise (a numerically
// split horizon) it returns false and the hull is left as it was.
bool ConvexHullBuilder::FindHorizon(int32_t face, int32_t eye) {
  const V3 e = vertices_[eye].p;
  ++stamp_;
  visible_.Clear();
  horizon_.Clear();
  visible_.Append(face);
  for (uint32_t i = 0; i < visible_.Count(); ++i) {
    const int32_t f = visible_[i];
    visitStamp_[f] = stamp_;
    const int32_t first = faces_[f].edge;
    int32_t h = first;
    do {
      const int32_t neighbour = edges_[edges_[h].twin].face;
      if (neighbour >= 0 && !faces_[neighbour].removed && visitStamp_[neighbour] != stamp_) {
        const Face& g = faces_[neighbour];
        if (Dot(g.n, e) - LengthSq(g.n) * Dot(g.n, EdgeOrigin(g.edge)) <= 0.0f) {
          horizon_.Append(h);
        } else {
          bool listed = false;
          for (int32_t listedFace : visible_) listed = listed || listedFace == neighbour;
          if (!listed) visible_.Append(neighbour);
        }
      }
      h = edges_[h].next;
    } while (h != first && h >= 0);
  }
  // One closed loop: every horizon vertex starts exactly one horizon edge and
  // following end to start visits every horizon edge once.
  const uint32_t n = horizon_.Count();
  bool closed = n >= 3;
  for (uint32_t i = 0; closed && i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (edges_[horizon_[i]].origin == edges_[horizon_[j]].origin) closed = false;
    }
  }
  if (closed) {
    int32_t at = horizon_[0];
    for (uint32_t steps = 0; closed && steps < n; ++steps) {
      const int32_t end = edges_[edges_[at].twin].origin;
      int32_t following = -1;
      for (int32_t h : horizon_) {
        if (edges_[h].origin == end) following = h;
      }
      if (following < 0) closed = false;
      at = following;
    }
    closed = closed && at == horizon_[0];
  }
  if (!closed) {
    horizon_.Clear();
    visible_.Clear();
    return false;
  }
  for (int32_t f : visible_) {
    faces_[f].removed = true;
    if (faces_[f].node != &sentinel_) Unlink(faces_[f].node);
  }
  for (int32_t h : horizon_) AddEdgePair(eye, edges_[h].origin);
  return true;
}

void ConvexHullBuilder::BuildHorizonFaces() {
  for (int32_t h : horizon_) {
    const int32_t origin = edges_[h].origin;
    const int32_t end = edges_[edges_[h].twin].origin;
    // The fan over a closed horizon is wound outward by construction; turning
    // a face here would take half-edges from the surviving neighbours.
    AddFace(h, vertices_[end].edge, edges_[vertices_[origin].edge].twin, false);
  }
  horizon_.Clear();
}

void ConvexHullBuilder::ReassignOutsidePoints(int32_t eye) {
  for (int32_t f : visible_) {
    int32_t v = faces_[f].outside;
    faces_[f].outside = -1;
    while (v >= 0) {
      const int32_t following = vertices_[v].nextOutside;
      vertices_[v].nextOutside = -1;
      if (v != eye) {
        for (int32_t g : newFaces_) {
          if (Front(faces_[g], vertices_[v].p) > HullFaceTolerance) {
            vertices_[v].nextOutside = faces_[g].outside;
            faces_[g].outside = v;
            break;
          }
        }
      }
      v = following;
    }
  }
  visible_.Clear();
}

void ConvexHullBuilder::QueueNewFaces() {
  for (int32_t f : newFaces_) {
    WorkNode* node = new WorkNode{&sentinel_, sentinel_.previous, f};
    sentinel_.previous->next = node;
    sentinel_.previous = node;
    faces_[f].node = node;
  }
  newFaces_.Clear();
}

void ConvexHullBuilder::NumberOutput(uint32_t counts[3]) {
  counts[0] = counts[1] = counts[2] = 0;
  for (Face& f : faces_) {
    if (f.removed) continue;
    f.output = static_cast<int32_t>(counts[0]++);
    int32_t h = f.edge;
    do {
      Edge& edge = edges_[h];
      if (edge.output < 0) {
        edge.output = static_cast<int32_t>(counts[1]++);
        Vertex& v = vertices_[edge.origin];
        if (v.output < 0) v.output = static_cast<int32_t>(counts[2]++);
      }
      h = edge.next;
    } while (h != f.edge);
  }
}

void ConvexHullBuilder::Run(ConvexHull* result) {
  CreateInitialHull();
  while (sentinel_.next != &sentinel_) {
    const int32_t face = sentinel_.next->face;
    Unlink(sentinel_.next);
    const int32_t eye = FindFurthestPoint(face);
    if (eye < 0) continue;
    if (!FindHorizon(face, eye)) {
      // Drop the eye point and give the face its remaining points again.
      int32_t* link = &faces_[face].outside;
      while (*link != eye) link = &vertices_[*link].nextOutside;
      *link = vertices_[eye].nextOutside;
      vertices_[eye].nextOutside = -1;
      newFaces_.Append(face);
      QueueNewFaces();
      continue;
    }
    BuildHorizonFaces();
    ReassignOutsidePoints(eye);
    QueueNewFaces();
  }
  uint32_t counts[3];
  NumberOutput(counts);
  result->faces.Resize(counts[0], ConvexHull::Face{});
  result->edges.Resize(counts[1], ConvexHull::HalfEdge{});
  result->vertices.Resize(counts[2], ConvexHull::Vertex{});
  result->centre = oVector4(centre_.x, centre_.y, centre_.z, 0.0f);
  result->radius = std::sqrt(maxDistanceSq_);
  for (float& pad : result->radiusPad) pad = 0.0f;
  for (const Face& f : faces_) {
    if (f.output >= 0) result->faces[f.output] = {f.n.x, f.n.y, f.n.z, edges_[f.edge].output};
  }
  for (const Edge& e : edges_) {
    if (e.output >= 0) {
      result->edges[e.output] = {edges_[e.twin].output, edges_[e.next].output, faces_[e.face].output,
                                 vertices_[e.origin].output};
    }
  }
  for (const Vertex& v : vertices_) {
    if (v.output >= 0) result->vertices[v.output] = {v.p.x, v.p.y, v.p.z, edges_[v.edge].output};
  }
}

void HullPointList::FromVectors(HullPointList* out, const oVector4* vectors, uint32_t n) {
  out->points.Clear();
  out->points.Reserve(n);
  for (uint32_t i = 0; i < n; ++i) out->points.Append(HullPoint{vectors[i].x(), vectors[i].y(), vectors[i].z()});
}

void ConvexHull::Build(ConvexHull* result, const HullPointList& points) {
  // Points with a coordinate that is not finite have no place in a hull.
  oArray<HullPoint> finite;
  finite.Reserve(points.points.Count());
  for (const HullPoint& p : points.points) {
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) finite.Append(p);
  }
  if (finite.IsEmpty()) {
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA("Convex hull built from no usable points: one vertex at the origin"), nullptr);
    result->centre = oVector4::Zero();
    result->radius = 0.0f;
    for (float& pad : result->radiusPad) pad = 0.0f;
    result->faces.Clear();
    result->edges.Clear();
    result->vertices.Resize(1, ConvexHull::Vertex{0.0f, 0.0f, 0.0f, -1});
    result->vertices[0] = ConvexHull::Vertex{0.0f, 0.0f, 0.0f, -1};
    return;
  }
  ConvexHullBuilder builder(finite.Data(), finite.Count());
  builder.Run(result);
}

}  // namespace oPhysics
