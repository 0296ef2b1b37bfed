/*
 * Finds the axis of least penetration between two shapes and turns it into a normal, a depth and
 * contact points. The three separating-axis tests append one AxisRecord per usable axis and answer
 * false at the first gap; SelectMinimumOverlapAxis then picks the shallowest record and
 * ManifoldResultFromRecord orients it. Capsule pairs skip the records and take their normal from
 * the closest points of the two core segments. Both routes meet in ManifoldStorePoints, which asks
 * each shape for the feature facing the other and passes the pair to ContactPointsFromFeatures,
 * where the feature codes choose the clipping routine. The face and edge tables depend on
 * BoxCorner's bit numbering and on corner order, so those must change together.
 */
#include "src/core/maths/contact_manifold.h"

#include <cmath>

#include "src/core/maths/closest_points.h"
#include "src/core/maths/contact_internal.h"

// Face quads, each closed with its first corner: −X, −Y, −Z, +X, +Y, +Z.
static const int kBoxFaceCorners[6][5] = {
    {0, 2, 3, 1, 0}, {0, 1, 5, 4, 0}, {0, 4, 6, 2, 0}, {4, 5, 7, 6, 4}, {3, 2, 6, 7, 3}, {1, 3, 7, 5, 1},
};
// Edges along X, then Y, then Z.
static const int kBoxEdgeCorners[12][2] = {
    {0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 2}, {4, 6}, {1, 3}, {5, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7},
};

// Room in the clipping polygons: a quad clipped by a quad gives at most eight
// points; the working polygons keep twice that, plus the closing copy.
static constexpr int kClipMaxOutput = 8;
static constexpr int kClipWorkCapacity = 16;

// Each bit of the number picks a sign: corner 5 = 4 + 1 gives centre + x − y + z.
oVector4 BoxCorner(const oBox& box, int corner) {
  const oVector4 x = box.axes[0] * box.halfExtents.x();
  const oVector4 y = box.axes[1] * box.halfExtents.y();
  const oVector4 z = box.axes[2] * box.halfExtents.z();
  return box.centre + ((corner & 4) ? x : -x) + ((corner & 2) ? y : -y) + ((corner & 1) ? z : -z);
}

// Stores each corner at its own number, so the entries of kBoxFaceCorners can index the array
// directly.
static void ManifoldBoxCorners(const oBox& box, oVector4 corners[8]) {
  for (int i = 0; i < 8; ++i) corners[i] = BoxCorner(box, i);
}

// Needs at least one point, because the first one seeds both bounds.
static ProjectionInterval ManifoldPointsInterval(const oVector4* points, int count, oVector4 axis) {
  ProjectionInterval r;
  r.min = r.max = Dot3f(points[0], axis);
  for (int i = 1; i < count; ++i) {
    const float p = Dot3f(points[i], axis);
    if (p < r.min) r.min = p;
    if (p > r.max) r.max = p;
  }
  return r;
}

// A box's interval on its own axis i.
static ProjectionInterval ManifoldBoxOwnAxisInterval(const oBox& box, int i) {
  // The box axes are taken as unit and mutually perpendicular, so the other two half extents add
  // nothing here. A centre projecting to 5 with half extent 2 gives [3, 7] without visiting a
  // corner.
  const float c = Dot3f(box.centre, box.axes[i]);
  const float h = box.halfExtents.Lane(i);
  return {c - h, c + h};
}

// The interval over the four corners of the negative face of box axis j.
static ProjectionInterval ManifoldFaceInterval(const oVector4 corners[8], int j, oVector4 axis) {
  // Valid only for an axis perpendicular to box axis j: the skipped corners differ from these by a
  // multiple of that axis, which then projects to zero. Indices 0 to 2 are the negative faces in
  // the table.
  const int* face = kBoxFaceCorners[j];
  const oVector4 quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
  return ManifoldPointsInterval(quad, 4, axis);
}

// ---------------------------------------------------------------------------
// Support features.

int BoxSupportFeature(const oBox& box, oVector4 direction, int corners[4]) {
  // With a unit direction these are cosines against the box axes, which is what the limits below
  // assume. The face test must come first: once it has failed, at most one cosine can be close to
  // zero, so the edge choice is unambiguous.
  const float cx = Dot3f(direction, box.axes[0]);
  const float cy = Dot3f(direction, box.axes[1]);
  const float cz = Dot3f(direction, box.axes[2]);
  const float c[3] = {cx, cy, cz};
  for (int i = 0; i < 3; ++i) {
    // A cosine of 0.999 accepts a face within about 2.6° of the direction.
    if (std::fabs(c[i]) >= 0.999f) {
      // Negative faces sit at i and positive ones at i + 3. A direction along −Y picks face 1,
      // whose corners 0, 1, 5 and 4 all have bit 2 clear.
      const int* face = kBoxFaceCorners[c[i] > 0.0f ? i + 3 : i];
      for (int k = 0; k < 4; ++k) corners[k] = face[k];
      return 4;
    }
  }
  const int bx = cx > 0.0f ? 1 : 0;
  const int by = cy > 0.0f ? 1 : 0;
  const int bz = cz > 0.0f ? 1 : 0;
  int edge = -1;
  // A cosine near zero means that the edge parallel to that axis is the furthest feature, and the
  // signs of the other two cosines say which of its four copies. The weights differ per branch
  // because they follow the row order of kBoxEdgeCorners: cosines (0.8, 0, 0.6) give 4 + 1 + 2 =
  // 7, the edge from corner 5 to corner 7, on the +X and +Z sides.
  if (std::fabs(cx) <= 0.001f) {
    edge = 2 * by + bz;
  } else if (std::fabs(cy) <= 0.001f) {
    edge = 4 + bx + 2 * bz;
  } else if (std::fabs(cz) <= 0.001f) {
    edge = 8 + 2 * bx + by;
  }
  if (edge >= 0) {
    corners[0] = kBoxEdgeCorners[edge][0];
    corners[1] = kBoxEdgeCorners[edge][1];
    return 1;
  }
  corners[0] = 4 * bx + 2 * by + bz;
  return 0;
}

int BoxSupportPoints(const oBox& box, oVector4 direction, oVector4 points[4]) {
  int corners[4];
  const int code = BoxSupportFeature(box, direction, corners);
  // The feature code is not a count: code 1 stands for two points while code 4 stands for four, so
  // the loop bound has to go through PointCount.
  const int count = ContactResult::PointCount(code);
  for (int i = 0; i < count; ++i) points[i] = BoxCorner(box, corners[i]);
  return code;
}

int CapsuleSupportPoints(const oCapsule& capsule, float radius, oVector4 direction, oVector4 points[2]) {
  const oVector4 s = capsule.p1 - capsule.p0;
  const float h = Dot3f(direction, s);
  const float ss = Dot3f(s, s);
  const oVector4 shift = direction * radius;
  // Compares squares to avoid a root, and assumes a unit direction. For a segment of length 6 the
  // limit is 36 / 30 = 1.2: h = 1 keeps both ends, h = 1.2 gives 1.44 and keeps one. The length
  // check stops a segment shrunk to a point from passing with h = 0 and yielding the same point
  // twice.
  if (ss > 1e-12f && h * h <= 0.033333335f * ss) {
    points[0] = capsule.p0 + shift;
    points[1] = capsule.p1 + shift;
    return 1;
  }
  points[0] = (h > 0.0f ? capsule.p1 : capsule.p0) + shift;
  return 0;
}

int TriangleSupportFeature(const oTriangle& triangle, oVector4 direction, int vertices[3]) {
  const float k = Dot3f(direction, triangle.plane);
  // The vertex order flips with the side the face is seen from, so that direction × edge points
  // out of the triangle in both cases. The clipping routines rely on this to tell inside from
  // outside.
  if (k <= -0.999f) {
    vertices[0] = 0;
    vertices[1] = 1;
    vertices[2] = 2;
    return 3;
  }
  if (k >= 0.999f) {
    vertices[0] = 0;
    vertices[1] = 2;
    vertices[2] = 1;
    return 3;
  }
  for (int i = 0; i < 3; ++i) {
    const int next = i == 2 ? 0 : i + 1;
    const oVector4 e = triangle.v[next] - triangle.v[i];
    const float de = Dot3f(direction, e);
    // The first condition accepts an edge within about 1.8° of perpendicular to the direction. The
    // second requires the direction to lean towards the edge's outer side, since the edge would
    // otherwise be the near one; it also drops zero-length edges, whose cross product is zero.
    if (de * de <= 0.001f * Dot3f(e, e) && Dot3f(Cross3(e, triangle.plane), direction) > 0.0f) {
      vertices[0] = i;
      vertices[1] = next;
      return 1;
    }
  }
  const float p0 = Dot3f(direction, triangle.v[0]);
  const float p1 = Dot3f(direction, triangle.v[1]);
  const float p2 = Dot3f(direction, triangle.v[2]);
  // Strict comparisons send ties to the higher index: with p0 equal to p1 and both above p2,
  // vertex 1 is taken.
  if (p0 > p1 && p0 > p2) {
    vertices[0] = 0;
  } else if (p1 > p2) {
    vertices[0] = 1;
  } else {
    vertices[0] = 2;
  }
  return 0;
}

int TriangleSupportPoints(const oTriangle& triangle, oVector4 direction, oVector4 points[3]) {
  int vertices[3];
  const int code = TriangleSupportFeature(triangle, direction, vertices);
  const int count = ContactResult::PointCount(code);
  for (int i = 0; i < count; ++i) points[i] = triangle.v[vertices[i]];
  return code;
}

// ---------------------------------------------------------------------------
// Intervals and axis selection.

ProjectionInterval BoxCornersInterval(const oBox& box, oVector4 axis) {
  oVector4 corners[8];
  ManifoldBoxCorners(box, corners);
  return ManifoldPointsInterval(corners, 8, axis);
}

ProjectionInterval BoxFaceInterval(const oBox& box, int j, oVector4 axis) {
  const int* face = kBoxFaceCorners[j];
  const oVector4 quad[4] = {BoxCorner(box, face[0]), BoxCorner(box, face[1]), BoxCorner(box, face[2]),
                            BoxCorner(box, face[3])};
  return ManifoldPointsInterval(quad, 4, axis);
}

ProjectionInterval CapsuleInterval(const oCapsule& capsule, oVector4 axis) {
  const float a = Dot3f(capsule.p0, axis);
  const float b = Dot3f(capsule.p1, axis);
  // The radius is added unscaled, so the axis must have unit length.
  return {(a < b ? a : b) - capsule.radius, (a < b ? b : a) + capsule.radius};
}

ProjectionInterval TriangleInterval(const oTriangle& triangle, oVector4 axis) {
  return ManifoldPointsInterval(triangle.v, 3, axis);
}

// A NaN bound fails the comparison and so counts as a gap.
bool IntervalsOverlap(ProjectionInterval a, ProjectionInterval b) { return a.max >= b.min && b.max >= a.min; }

int SelectMinimumOverlapAxis(const AxisRecord* records, int count, float* overlap) {
  int best = 0;
  float bestMagnitude = 3.4028235e38f;
  float bestOverlap = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float below = records[i].b.max - records[i].a.min;  // B pushed along −axis
    const float above = records[i].a.max - records[i].b.min;  // B pushed along +axis
    // The sign records which way B leaves and the magnitude how far. With A = [0, 4] and B = [3,
    // 8], below is 8 and above is 1, giving +1. With B = [4, 5] inside A = [0, 10], below is 5 and
    // above is 6, giving −5: the full distance to get out, not the length of 1 that the intervals
    // share.
    const float candidate = below < above ? -below : above;
    const float magnitude = std::fabs(candidate);
    // Strictly less, so an earlier record wins a tie. The tests append face axes before edge cross
    // axes, so equal overlaps favour the face axis.
    if (magnitude < bestMagnitude) {
      bestMagnitude = magnitude;
      bestOverlap = candidate;
      best = i;
    }
  }
  if (overlap) *overlap = bestOverlap;
  return best;
}

// ---------------------------------------------------------------------------
// Clipping.

int ClipSegmentToFace(oVector4 m, float depth, oVector4 p0, oVector4 p1, const oVector4* polygon, int count,
                      oVector4* out) {
  // The kept part of the segment as a parameter window, 0 at p0 and 1 at p1, which each side plane
  // can only narrow.
  float tmin = 0.0f;
  float tmax = 1.0f;
  for (int i = 0; i < count; ++i) {
    const oVector4 vi = polygon[i];
    const oVector4 vn = polygon[i + 1 == count ? 0 : i + 1];
    // Must point out of the polygon. That holds when m is the direction for which the polygon was
    // fetched as a support face, because the face orders are laid out for it.
    const oVector4 side = Cross3(m, vn - vi);
    const float f = Dot3f(side, vi);
    const float h = Dot3f(side, p0);
    const float k = Dot3f(side, p1);
    // Parameter at which the segment crosses the side plane. With f = 2, h = 5 and k = 1 it is (2
    // − 5) / (1 − 5) = 0.75, and p0 being outside raises tmin to it. If both ends are outside, t
    // falls outside 0 to 1 and closes the window. A parallel segment outside divides by zero to
    // −infinity, which closes it through tmax; one inside meets neither condition.
    const float t = (f - h) / (k - h);
    if (f < h && t > tmin) tmin = t;
    if (f < k && t < tmax) tmax = t;
  }
  // A window of zero length also goes to the fallback, so two written points are never meant to
  // stand for a single touch.
  if (tmin < tmax) {
    const oVector4 d = p1 - p0;
    out[0] = p0 + d * tmin;
    out[1] = p0 + d * tmax;
    return 1;
  }
  // Nothing of the segment lies over the face: the nearest point of the
  // face's edges.
  float bestDistance = 0.0f;
  oVector4 best = polygon[0];
  for (int i = 0; i < count; ++i) {
    oVector4 onEdge, onSegment;
    ClosestPointsOnSegments(polygon[i], polygon[i + 1 == count ? 0 : i + 1], p0, p1, &onEdge, &onSegment);
    const oVector4 gap = onSegment - onEdge;
    const float distance = Dot3f(gap, gap);
    if (i == 0 || distance < bestDistance) {
      bestDistance = distance;
      best = onEdge;
    }
  }
  // The point lies on the polygon's shape; this step carries it across the penetration to the
  // surface of the shape that owns the segment.
  out[0] = best - m * depth;
  return 0;
}

// One Sutherland-Hodgman pass: keeps the part of the closed polygon `in`
// (count points plus the closing copy) where plane·x ≤ limit. Writes at most
// capacity points plus the closing copy; returns the number of points.
static int ManifoldClipPass(oVector4 plane, float limit, const oVector4* in, int count, oVector4* out, int capacity) {
  int k = 0;
  oVector4 q = in[0];
  float pq = Dot3f(plane, q);
  bool qInside = limit >= pq;
  // Emits the first point here, since the loop treats its closing copy only as the end of the last
  // edge.
  if (qInside) out[k++] = q;
  for (int i = 1; i <= count; ++i) {
    const oVector4 m = in[i];
    const float pm = Dot3f(plane, m);
    bool mInside = limit >= pm;
    if (mInside != qInside) {
      const oVector4 d = m - q;
      const float denom = Dot3f(plane, d);
      if (std::fabs(denom) > 1e-6f) {
        // Crossing point on the edge from q to m. With limit 2, pq = 1 and pm = 5 the factor is (2
        // − 1) / 4 = 0.25. It is written before m, which keeps the output in order around the
        // polygon.
        if (k < capacity) out[k++] = q + d * ((limit - pq) / denom);
      } else {
        mInside = qInside;  // too flat to cut: m counts as on q's side
      }
    }
    // At i equal to count, m is the closing copy, so storing it would repeat the first point.
    if (mInside && i < count && k < capacity) out[k++] = m;
    q = m;
    pq = pm;
    qInside = mInside;
  }
  // The copy goes one past the last point, so the output needs capacity + 1 slots. The next pass
  // reads it to process the closing edge.
  if (k > 0) out[k] = out[0];
  return k;
}

int ClipFaceToFace(oVector4 m, const oVector4* s, int countS, const oVector4* c, int countC, oVector4* out) {
  // Refuses sizes that would overrun the working buffers. The same −1 reports an empty clip, so
  // callers see both as no contact points.
  if (countS < 1 || countS > kClipWorkCapacity || countC < 1) return -1;
  // Two buffers swapped after each pass, because a pass cannot read and write the same polygon.
  oVector4 work[2][kClipWorkCapacity + 1];
  for (int i = 0; i < countS; ++i) work[0][i] = s[i];
  work[0][countS] = s[0];
  int count = countS;
  int current = 0;
  for (int j = 0; j < countC; ++j) {
    const oVector4 cj = c[j];
    // Normal of the side plane through edge j of c, pointing outwards under the same order rule as
    // in ClipSegmentToFace. Its length does not matter, as the limit is scaled alike.
    const oVector4 plane = Cross3(m, c[j + 1 == countC ? 0 : j + 1] - cj);
    const float limit = Dot3f(plane, cj);
    count = ManifoldClipPass(plane, limit, work[current], count, work[current ^ 1], kClipWorkCapacity);
    current ^= 1;
    if (count == 0) return -1;
  }
  if (count > kClipMaxOutput) count = kClipMaxOutput;
  for (int i = 0; i < count; ++i) out[i] = work[current][i];
  // Makes the output one longer than the returned count, hence room for nine points with a cap of
  // eight.
  out[count] = out[0];
  return count;
}

int ContactPointsFromFeatures(oVector4 n, float depth, const oVector4* featureA, int codeA, const oVector4* featureB,
                              int codeB, oVector4* out) {
  // Vertices are settled first, as they need no clipping. A's vertex already lies on A's surface,
  // whereas a vertex of B lies inside A and is moved out by depth along n.
  if (codeA == 0) {
    out[0] = featureA[0];
    return 0;
  }
  if (codeB == 0) {
    out[0] = featureB[0] + n * depth;
    return 0;
  }
  if (codeA == 1 && codeB == 1) {
    const oVector4 a0 = featureA[0], a1 = featureA[1];
    const oVector4 b0 = featureB[0], b1 = featureB[1];
    const oVector4 l = a1 - a0;
    const oVector4 e = b1 - b0;
    const float ll = Dot3f(l, l);
    const float le = Dot3f(l, e);
    // Nearly parallel when the cosine exceeds 1 − 1e-6. The strict comparison is false for a
    // zero-length edge, which keeps ll = 0 away from the divisions below.
    if (std::fabs(le) > (1.0f - 1e-6f) * std::sqrt(ll) * Length3f(e)) {
      // Parallel edges: the overlap of their projections on A's edge.
      const float pa0 = Dot3f(a0, l);
      const float pa1 = Dot3f(a1, l);
      const float pb0 = Dot3f(b0, l);
      const float pb1 = Dot3f(b1, l);
      // Projections on the unnormalised l are scaled by its length, and dividing by ll undoes
      // that. For A from 0 to 4 and B from 3 to 7 on one line, A spans 0 to 16 and B 12 to 28, so
      // lo = 12 and hi = 16 become 0.75 and 1, the points 3 and 4.
      const float lo = std::fmax(pa0 < pa1 ? pa0 : pa1, pb0 < pb1 ? pb0 : pb1);
      const float hi = std::fmin(pa0 < pa1 ? pa1 : pa0, pb0 < pb1 ? pb1 : pb0);
      if (lo <= hi) {
        out[0] = a0 + l * ((lo - pa0) / ll);
        out[1] = a0 + l * ((hi - pa0) / ll);
        return 1;
      }
    }
    oVector4 onA, onB;
    // Reached by crossing edges and by parallel ones that do not overlap lengthwise; one point on
    // A's edge is enough.
    ClosestPointsOnSegments(a0, a1, b0, b1, &onA, &onB);
    out[0] = onA;
    return 0;
  }
  // Cutting A's own edge leaves the points on A, so no shift follows, unlike the case below.
  if (codeA == 1) return ClipSegmentToFace(-n, depth, featureA[0], featureA[1], featureB, codeB, out);
  if (codeB == 1) {
    const int code = ClipSegmentToFace(n, depth, featureB[0], featureB[1], featureA, codeA, out);
    // Clipped points lie on B's edge and need the shift to reach A's surface. The one-point
    // fallback was already moved by −n·depth off A's face, so the same shift puts it back there.
    const oVector4 shift = n * depth;
    const int count = ContactResult::PointCount(code);
    for (int i = 0; i < count; ++i) out[i] += shift;
    return code;
  }
  // A's polygon is the one being cut, so the result stays on A's face. Code 3 or 4 doubles as the
  // point count passed in.
  return ClipFaceToFace(-n, featureA, codeA, featureB, codeB, out);
}

int TriangleEdgeOppositeLowest(const oTriangle& triangle, oVector4 axis) {
  const float p0 = Dot3f(triangle.v[0], axis);
  const float p1 = Dot3f(triangle.v[1], axis);
  const float p2 = Dot3f(triangle.v[2], axis);
  int k;
  if (p2 < p0 && p2 < p1) {
    k = 2;
  } else if (p0 < p1) {
    k = 0;
  } else {
    k = 1;
  }
  // Edge k + 1 joins the two vertices other than k: for lowest vertex 1 it is edge 2, from vertex
  // 2 to vertex 0.
  return k == 2 ? 0 : k + 1;
}

// ---------------------------------------------------------------------------
// The tests.

// The contact normal and depth of the chosen record.
static inline float ManifoldNormalFromRecord(const AxisRecord& record, float overlap, oVector4* normal) {
  *normal = overlap < 0.0f ? -record.axis : record.axis;
  // The sign has been spent on turning the normal from the first shape towards the second, so only
  // the magnitude is left as depth.
  return std::fabs(overlap);
}

// The contact points of result (it has room for them) from the support
// features of both shapes, supportA(normal, points) for the first shape and
// supportB(-normal, points) for the second, each writing up to four points and
// answering its feature code. False when clipping leaves nothing.
template <class SupportA, class SupportB>
static bool ManifoldStorePoints(ContactResult* result, oVector4 normal, float depth, SupportA supportA,
                                SupportB supportB) {
  oVector4 featureA[4], featureB[4];
  const int codeA = supportA(normal, featureA);
  // B is asked along the opposite direction, so that the two features face each other across the
  // contact.
  const int codeB = supportB(-normal, featureB);
  const int code = ContactPointsFromFeatures(normal, depth, featureA, codeA, featureB, codeB, result->points);
  // The result's code keeps its earlier value in this case, though the normal and depth may
  // already have been written.
  if (code < 0) return false;
  result->code = code;
  return true;
}

// Fills result from the chosen separating-axis record: its normal and depth,
// then the contact points when result has room for them (see
// ManifoldStorePoints). False when the depth is not above minDepth or
// clipping leaves nothing.
template <class SupportA, class SupportB>
static bool ManifoldResultFromRecord(const AxisRecord& record, float overlap, float minDepth, ContactResult* result,
                                     SupportA supportA, SupportB supportB) {
  oVector4 normal;
  const float depth = ManifoldNormalFromRecord(record, overlap, &normal);
  // Written as a negation so that a NaN depth is refused too. Shapes that merely touch can
  // therefore answer false here while a pure overlap test, which never gets this far, answers
  // true.
  if (!(depth > minDepth)) return false;
  result->normal = normal;
  result->depth = depth;
  // Without a points array the code is not written either.
  if (!result->points) return true;
  return ManifoldStorePoints(result, normal, depth, supportA, supportB);
}

bool BoxBoxOverlap(const oBox& a, const oBox& b, ContactResult* result) {
  // Boxes further apart than the lengths of their half-extent vectors.
  if (Length3f(a.halfExtents) + Length3f(b.halfExtents) <= Length3f(a.centre - b.centre)) return false;

  oVector4 cornersA[8], cornersB[8];
  ManifoldBoxCorners(a, cornersA);
  ManifoldBoxCorners(b, cornersB);

  AxisRecord records[15];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    // The slot is counted only once its intervals overlap, so records stays packed when a later
    // axis is skipped.
    AxisRecord& r = records[count];
    r.axis = a.axes[i];
    r.a = ManifoldBoxOwnAxisInterval(a, i);
    r.b = ManifoldPointsInterval(cornersB, 8, r.axis);
    if (!IntervalsOverlap(r.a, r.b)) return false;
    ++count;
  }
  for (int j = 0; j < 3; ++j) {
    AxisRecord& r = records[count];
    r.axis = b.axes[j];
    r.a = ManifoldPointsInterval(cornersA, 8, r.axis);
    r.b = ManifoldBoxOwnAxisInterval(b, j);
    if (!IntervalsOverlap(r.a, r.b)) return false;
    ++count;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const oVector4 axis = Cross3(a.axes[i], b.axes[j]);
      const float len2 = Dot3f(axis, axis);
      // Parallel edges give almost no cross product, and scaling it to unit length would magnify
      // rounding noise. The face axes already tested cover that arrangement, so fewer than fifteen
      // records may remain.
      if (!(len2 > 1e-12f)) continue;
      AxisRecord& r = records[count];
      r.axis = axis * (1.0f / std::sqrt(len2));
      // The axis is perpendicular to a.axes[i] and b.axes[j], which is the condition for
      // projecting just one face of each box.
      r.a = ManifoldFaceInterval(cornersA, i, r.axis);
      r.b = ManifoldFaceInterval(cornersB, j, r.axis);
      if (!IntervalsOverlap(r.a, r.b)) return false;
      ++count;
    }
  }
  if (!result) return true;

  float overlap;
  const int chosen = SelectMinimumOverlapAxis(records, count, &overlap);
  return ManifoldResultFromRecord(
      records[chosen], overlap, 1e-6f, result, [&](oVector4 d, oVector4* out) { return BoxSupportPoints(a, d, out); },
      [&](oVector4 d, oVector4* out) { return BoxSupportPoints(b, d, out); });
}

bool CapsuleCapsuleOverlap(const oCapsule& a, const oCapsule& b, ContactResult* result) {
  oVector4 c1, c2;
  // Two capsules overlap exactly when their core segments come within the sum of the radii, so one
  // distance replaces the axis tests.
  ClosestPointsOnSegments(a.p0, a.p1, b.p0, b.p1, &c1, &c2);
  const float r = a.radius + b.radius;
  const oVector4 delta = c2 - c1;
  const float dd = Dot3f(delta, delta);
  if (!(dd <= r * r)) return false;  // also rejects non-finite input
  if (!result) return true;

  oVector4 normal;
  float depth;
  if (!RoundContactNormal(delta, dd, r, &normal, &depth)) {
    // The axes meet: across both directions, or, for parallel axes, any
    // perpendicular of the longer one.
    const oVector4 dirA = a.p1 - a.p0;
    const oVector4 dirB = b.p1 - b.p0;
    const oVector4 across = Cross3(dirA, dirB);
    const float len2 = Dot3f(across, across);
    if (len2 > 1e-12f) {
      // Perpendicular to both axes, so pushing along it separates the capsules by the shortest
      // way, the sum of the radii. Either sign would do, as the cores meet.
      normal = Normalise3(across);
    } else {
      normal = UnitPerpendicular(Dot3f(dirA, dirA) > Dot3f(dirB, dirB) ? dirA : dirB);
    }
  }
  result->normal = normal;
  result->depth = depth;
  if (!result->points) return true;
  // Applies only when points are wanted; without them, touching capsules still answer true with
  // normal and depth filled.
  if (!(depth > 1e-6f)) return false;
  return ManifoldStorePoints(
      result, normal, depth, [&](oVector4 d, oVector4* out) { return CapsuleSupportPoints(a, a.radius, d, out); },
      [&](oVector4 d, oVector4* out) { return CapsuleSupportPoints(b, b.radius, d, out); });
}

bool CapsuleTriangleOverlap(const oCapsule& capsule, const oTriangle& triangle, ContactResult* result, bool oneSided,
                            TriangleFeature* feature) {
  // The plane's w holds the offset d, not part of the direction, so it is cleared before n serves
  // as an axis.
  const oVector4 n = ClearW(triangle.plane);
  const float d = triangle.plane.w();
  if (oneSided) {
    const oVector4 middle = (capsule.p0 + capsule.p1) * 0.5f;
    if (Dot3f(middle, n) + d < 0.0f) return false;
  }
  const oVector4 w = capsule.p1 - capsule.p0;
  // A capsule shorter than about 1e-6 has no usable direction for the cross products below, so it
  // is handled as a sphere, including the feature output.
  if (Dot3f(w, w) <= 1e-12f) {
    const oSphere sphere{capsule.p0, capsule.radius};
    return SphereTriangleOverlap(sphere, triangle, result, oneSided, feature);
  }

  AxisRecord records[4];
  int edgeOfRecord[4] = {-1, -1, -1, -1};
  int count = 0;
  {
    AxisRecord& r = records[count];
    r.axis = n;
    r.a = CapsuleInterval(capsule, n);
    // Points of the plane satisfy n·x + d = 0, so the whole triangle projects to −d. With d = −3
    // that is 3, and a capsule spanning [2, 5] passes.
    r.b = {-d, -d};
    if (!(r.a.min <= -d && -d <= r.a.max)) return false;
    ++count;
  }
  for (int i = 0; i < 3; ++i) {
    const oVector4 e0 = triangle.v[i];
    const oVector4 e1 = triangle.v[i == 2 ? 0 : i + 1];
    oVector4 onCapsule, onEdge;
    ClosestPointsOnSegments(capsule.p0, capsule.p1, e0, e1, &onCapsule, &onEdge);
    // The gap between the closest points serves as the axis because a rounded shape separates
    // along it, which a cross product of the two directions would miss near the segment ends.
    oVector4 axis = onEdge - onCapsule;
    float len2 = Dot3f(axis, axis);
    // The core passes through the edge, so the gap has no direction; the common perpendicular
    // replaces it. If the two are also parallel there is no such perpendicular, and the edge adds
    // no record.
    if (len2 <= 1e-12f) {
      axis = Cross3(w, e1 - e0);
      len2 = Dot3f(axis, axis);
      if (len2 <= 1e-12f) continue;
    }
    AxisRecord& r = records[count];
    r.axis = axis * (1.0f / std::sqrt(len2));
    r.a = CapsuleInterval(capsule, r.axis);
    r.b = TriangleInterval(triangle, r.axis);
    if (!IntervalsOverlap(r.a, r.b)) return false;
    // Skipped edges make record and edge numbers drift apart, so the edge is stored explicitly.
    edgeOfRecord[count] = i;
    ++count;
  }
  // A caller wanting just the feature still needs the selection below, as the feature depends on
  // the chosen record.
  if (!result && !feature) return true;

  float overlap;
  const int chosen = SelectMinimumOverlapAxis(records, count, &overlap);
  if (result &&
      !ManifoldResultFromRecord(
          records[chosen], overlap, 1e-6f, result,
          [&](oVector4 axis, oVector4* out) { return CapsuleSupportPoints(capsule, capsule.radius, axis, out); },
          [&](oVector4 axis, oVector4* out) { return TriangleSupportPoints(triangle, axis, out); })) {
    return false;
  }
  if (feature) {
    if (edgeOfRecord[chosen] < 0) {
      *feature = {kTriangleFace, 0, 0};
    } else {
      *feature = {kTriangleEdge, static_cast<uint8_t>(edgeOfRecord[chosen]), 0};
    }
  }
  return true;
}

bool BoxTriangleOverlap(const oBox& box, const oTriangle& triangle, ContactResult* result, bool /*flag*/,
                        TriangleFeature* feature) {
  const oVector4 n = ClearW(triangle.plane);
  const float d = triangle.plane.w();
  oVector4 corners[8];
  ManifoldBoxCorners(box, corners);

  // Which test produced each record: a box axis, the triangle normal, or the
  // cross axis of a triangle edge.
  enum : uint8_t { kBoxAxis, kTriangleNormal, kEdgeCross };
  // Three box axes, the triangle normal and nine edge cross products make at most thirteen.
  AxisRecord records[13];
  uint8_t kindOfRecord[13];
  int edgeOfRecord[13];
  int count = 0;
  for (int j = 0; j < 3; ++j) {
    AxisRecord& r = records[count];
    r.axis = box.axes[j];
    r.a = ManifoldBoxOwnAxisInterval(box, j);
    r.b = TriangleInterval(triangle, r.axis);
    if (!IntervalsOverlap(r.a, r.b)) return false;
    kindOfRecord[count] = kBoxAxis;
    edgeOfRecord[count] = -1;
    ++count;
  }
  {
    AxisRecord& r = records[count];
    r.axis = n;
    r.a = ManifoldPointsInterval(corners, 8, n);
    r.b = {-d, -d};
    if (!IntervalsOverlap(r.a, r.b)) return false;
    kindOfRecord[count] = kTriangleNormal;
    edgeOfRecord[count] = -1;
    ++count;
  }
  for (int k = 0; k < 3; ++k) {
    // Both ends of edge k project to the same value on an axis perpendicular to it, so one end and
    // the third vertex give the triangle's whole interval. For k = 0 these are vertices 1 and 2.
    const oVector4 end = triangle.v[k == 2 ? 0 : k + 1];
    const oVector4 third = triangle.v[k == 0 ? 2 : k - 1];
    const oVector4 edge = end - triangle.v[k];
    for (int j = 0; j < 3; ++j) {
      const oVector4 axis = Cross3(box.axes[j], edge);
      const float len2 = Dot3f(axis, axis);
      // Skips an edge parallel to the box axis as well as an edge of no length.
      if (!(len2 > 1e-12f)) continue;
      AxisRecord& r = records[count];
      r.axis = axis * (1.0f / std::sqrt(len2));
      r.a = ManifoldFaceInterval(corners, j, r.axis);
      const float pe = Dot3f(end, r.axis);
      const float pt = Dot3f(third, r.axis);
      r.b = {pe < pt ? pe : pt, pe < pt ? pt : pe};
      if (!IntervalsOverlap(r.a, r.b)) return false;
      kindOfRecord[count] = kEdgeCross;
      edgeOfRecord[count] = k;
      ++count;
    }
  }
  if (!result && !feature) return true;

  float overlap;
  const int chosen = SelectMinimumOverlapAxis(records, count, &overlap);
  // The depth limit here is 0.001, against 1e-6 in the other tests. It applies only with a result:
  // when that is null, the feature is reported at any depth.
  if (result && !ManifoldResultFromRecord(
                    records[chosen], overlap, 0.001f, result,
                    [&](oVector4 axis, oVector4* out) { return BoxSupportPoints(box, axis, out); },
                    [&](oVector4 axis, oVector4* out) { return TriangleSupportPoints(triangle, axis, out); })) {
    return false;
  }
  if (feature) {
    const AxisRecord& r = records[chosen];
    if (kindOfRecord[chosen] == kTriangleNormal) {
      *feature = {kTriangleFace, 0, 0};
    } else if (kindOfRecord[chosen] == kEdgeCross) {
      *feature = {kTriangleEdge, static_cast<uint8_t>(edgeOfRecord[chosen]), 0};
    } else {
      // A box axis: taken pointing from the triangle's side towards the box's
      // (negated unless the triangle's max lies below the box's), the edge
      // opposite the triangle's lowest vertex along it.
      const oVector4 axis = r.b.max < r.a.max ? r.axis : -r.axis;
      *feature = {kTriangleEdge, static_cast<uint8_t>(TriangleEdgeOppositeLowest(triangle, axis)), 0};
    }
  }
  return true;
}
