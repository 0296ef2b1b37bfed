/*
 * Draws celestial bodies as debug lines: spheres, orbits, ring bands and labelled volume boxes,
 * chosen by the body's kind. Draw is the entry point; it picks colours, calls the shape functions
 * and adds an orbit for kinds that have one. Shapes are computed in the body's own frame, taken
 * through its matrix in double precision and narrowed to float just before they enter the batch.
 * Matrices act on row vectors: rows 0 to 2 are the axes and row 3 is the position.
 */
#include "engine/devtools/body_debug_draw.h"

#include <cmath>
#include <cstdio>

#include "src/core/o3dx/debug_draw.h"

namespace {

constexpr double kBodyPi = 3.14159265358979323846;

// The point counts as having w = 1 and the matrix's last column is not read. With unit axes and
// row 3 at (10, 20, 30), the point (1, 0, 0) becomes (11, 20, 30).
oVector3d ThroughFrame(const oMatrix44d& m, double x, double y, double z) {
  return {x * m.rows[0][0] + y * m.rows[1][0] + z * m.rows[2][0] + m.rows[3][0],
          x * m.rows[0][1] + y * m.rows[1][1] + z * m.rows[2][1] + m.rows[3][1],
          x * m.rows[0][2] + y * m.rows[1][2] + z * m.rows[2][2] + m.rows[3][2]};
}

// a then b: a point goes through a's frame, then b's.
oMatrix44d Compose(const oMatrix44d& a, const oMatrix44d& b) {
  // With row vectors the first transform stands on the left. A shift by (1, 0, 0) followed by one
  // by (0, 5, 0) gives row 3 as (1, 5, 0); swapping the arguments changes the result as soon as
  // one of them rotates.
  oMatrix44d out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a.rows[r][k] * b.rows[k][c];
      out.rows[r][c] = sum;
    }
  }
  return out;
}

// Narrowing comes after the transforms because a float has 24 significant bits: beyond 16777216 it
// can no longer hold every whole number.
DebugVector Point(const oVector3d& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f};
}

// The rows are copied without normalising, so a scale in the frame also scales the shapes drawn
// with these axes. Directions carry w = 0, points w = 1.
void Axes(const oMatrix44d& m, DebugVector axes[3]) {
  for (int i = 0; i < 3; ++i) {
    axes[i] = {static_cast<float>(m.rows[i][0]), static_cast<float>(m.rows[i][1]), static_cast<float>(m.rows[i][2]),
               0.0f};
  }
}

// The wire sphere of DebugDraw::AddSphere (16 meridians, 11 rings), its
// lines alternating between the two colours.
void DrawTwoColourSphere(DebugDraw& batch, float radius, const DebugVector axes[3], const DebugVector& centre,
                         uint32_t colourA, uint32_t colourB) {
  // Latitude runs from -pi/2 to pi/2 along the local y axis, and longitude turns from x towards z.
  auto point = [&](double latitude, double longitude) {
    const float c = static_cast<float>(std::cos(latitude)), s = static_cast<float>(std::sin(latitude));
    const float x = radius * c * static_cast<float>(std::cos(longitude));
    const float z = radius * c * static_cast<float>(std::sin(longitude));
    const float y = radius * s;
    return DebugVector{centre.x + x * axes[0].x + y * axes[1].x + z * axes[2].x,
                       centre.y + x * axes[0].y + y * axes[1].y + z * axes[2].y,
                       centre.z + x * axes[0].z + y * axes[1].z + z * axes[2].z, 1.0f};
  };
  // Rings are 15 degrees apart: ring 0 would be the south pole, 6 is the equator and 12 the north
  // pole. Meridians are 22.5 degrees apart, and the remainder makes meridian 16 the same point as
  // meridian 0, so rings close exactly.
  auto at = [&](int ring, int meridian) {
    return point(-kBodyPi / 2 + ring * kBodyPi / 12, (meridian % 16) * 2.0 * kBodyPi / 16);
  };
  const DebugVector south = point(-kBodyPi / 2, 0), north = point(kBodyPi / 2, 0);
  uint32_t n = 0;
  // The counter runs on through all the loops below, so colours alternate by drawing order,
  // starting with colourA.
  auto line = [&](const DebugVector& a, const DebugVector& b) { batch.AddLine(a, b, (n++ & 1) ? colourB : colourA); };
  // The poles are joined to rings 1 and 11 separately, since all meridians meet there.
  for (int m = 0; m < 16; ++m) {
    line(south, at(1, m));
    line(at(11, m), north);
  }
  for (int ring = 1; ring <= 11; ++ring) {
    for (int m = 0; m < 16; ++m) line(at(ring, m), at(ring, m + 1));
  }
  // This stops at ring 10, whose lines end on ring 11. In all the sphere takes 32 + 176 + 160 =
  // 368 lines.
  for (int ring = 1; ring < 11; ++ring) {
    for (int m = 0; m < 16; ++m) line(at(ring, m), at(ring + 1, m));
  }
}

void DrawVolumes(DebugDraw& batch, const oMatrix44d& frame, const BodyDebugVolumes& list, uint32_t colour) {
  if (list.volumes == nullptr) return;
  // Label axes are fixed to the world axes, so the text does not turn with the body.
  DebugVector axes[3] = {{BodyDebugDraw::kLabelScale, 0, 0, 0},
                         {0, BodyDebugDraw::kLabelScale, 0, 0},
                         {0, 0, BodyDebugDraw::kLabelScale, 0}};
  for (uint32_t i = 0; i < list.count; ++i) {
    const IBodyDebugVolume* volume = list.volumes[i];
    // Null entries are skipped, so count may include empty slots.
    if (volume == nullptr) continue;
    double corners[8][3];
    volume->Corners(corners);
    BodyDebugDraw::DrawPortBox(batch, frame, corners, colour);
    char label[64];
    const int length =
        std::snprintf(label, sizeof label, "%f",
                      volume->Evaluate(BodyDebugDraw::kLabelArguments[0], BodyDebugDraw::kLabelArguments[1]));
    if (length <= 0) continue;
    // snprintf returns the length the full text would need, not what it wrote. For 1e100 that is
    // 108 characters while the buffer holds 63 and the terminator, so the length is cut to 63.
    const uint32_t shown = static_cast<uint32_t>(length) < sizeof label ? static_cast<uint32_t>(length)
                                                                        : static_cast<uint32_t>(sizeof label - 1);
    batch.DrawText3D(label, shown, BodyDebugDraw::kLabelTextSize,
                     Point(ThroughFrame(frame, corners[0][0], corners[0][1], corners[0][2])), axes, colour);
  }
}

}  // namespace

namespace BodyDebugDraw {

void DrawBodySphere(DebugDraw& batch, double radius, const oMatrix44d& frame, oVector3d* centre, uint32_t colour) {
  const oVector3d at{frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]};
  // The centre is handed back so that Draw can place further shapes there; null means it is not
  // wanted.
  if (centre != nullptr) *centre = at;
  DebugVector axes[3];
  Axes(frame, axes);
  batch.AddSphere(static_cast<float>(radius), axes, Point(at), {1.0f, 1.0f, 1.0f, 1.0f}, colour);
}

void DrawOrbitPath(DebugDraw& batch, const oMatrix44d& parentFrame, const oMatrix44d& orbitFrame, double semiMajorAxis,
                   bool noTicks, double eccentricity, uint32_t colour) {
  // The orbit lies in its own frame, which is relative to the parent, so points go through the
  // orbit frame first.
  const oMatrix44d combined = Compose(orbitFrame, parentFrame);
  const double a = semiMajorAxis, e = eccentricity;
  DebugVector previous{};
  // From -pi in steps of pi / 128 up to pi + pi / 128, so the path closes.
  for (uint32_t k = 0; k <= kOrbitSegments; ++k) {
    const double t = -kBodyPi + k * (kBodyPi / 128.0);
    // Distance from the focus, which is the orbit frame's origin. With a = 100 and e = 0.5 it is
    // 75 / 1.5 = 50 at t = 0 and 75 / 0.5 = 150 at t = pi. The path is a closed ellipse only for e
    // below 1; zero or less gives a circle.
    const double r = e > 0.0 ? a * (1.0 - e * e) / (1.0 + e * std::cos(t)) : a;
    const oVector3d p = ThroughFrame(combined, r * std::cos(t), 0.0, r * std::sin(t));
    const DebugVector point = Point(p);
    if (!noTicks) {
      // The tick follows the combined frame's y axis, so it stands upright on the orbit plane and
      // is as long as that row.
      const oVector3d tip{p.x + combined.rows[1][0], p.y + combined.rows[1][1], p.z + combined.rows[1][2]};
      batch.AddLine(point, Point(tip), kTickColour);
    }
    // The first point has no predecessor and only fills previous.
    if (k > 0) batch.AddLineTwoColours(previous, point, kOrbitStartColour, colour);
    previous = point;
  }
}

void DrawRingBand(DebugDraw& batch, const oMatrix44d& frame, double innerRadius, double outerRadius, double thickness,
                  uint32_t colour) {
  // The band reaches half its thickness to each side of the frame's xz plane: a thickness of 4
  // puts the corners at y = 2 and y = -2.
  const double h = thickness / 2.0;
  // The section's corners: inner top, inner bottom, outer top, outer bottom.
  DebugVector previous[4] = {};
  for (uint32_t k = 0; k <= kRingSegments; ++k) {
    const double angle = -kBodyPi + k * (kBodyPi / 16.0);
    const double c = std::cos(angle), s = std::sin(angle);
    const DebugVector corner[4] = {
        Point(ThroughFrame(frame, innerRadius * c, h, innerRadius * s)),
        Point(ThroughFrame(frame, innerRadius * c, -h, innerRadius * s)),
        Point(ThroughFrame(frame, outerRadius * c, h, outerRadius * s)),
        Point(ThroughFrame(frame, outerRadius * c, -h, outerRadius * s)),
    };
    if (k > 0) {
      // Four lines run along the band from the last section to this one; the next three draw this
      // section's inner, outer and top sides.
      for (int i = 0; i < 4; ++i) batch.AddLine(previous[i], corner[i], colour);
      batch.AddLine(corner[0], corner[1], colour);
      batch.AddLine(corner[2], corner[3], colour);
      batch.AddLine(corner[0], corner[2], colour);
    }
    for (int i = 0; i < 4; ++i) previous[i] = corner[i];
  }
}

void DrawPortBox(DebugDraw& batch, const oMatrix44d& frame, const double box[8][3], uint32_t colour) {
  DebugVector corner[8];
  for (int i = 0; i < 8; ++i) corner[i] = Point(ThroughFrame(frame, box[i][0], box[i][1], box[i][2]));
  // The passed colour marks corner 0 only, the corner where DrawVolumes also puts its label; the
  // edges are orange.
  batch.AddCrossOneColour(1.0f, corner[0], colour);
  // Corner i has bit 0 for x, bit 1 for y, bit 2 for z at their far side.
  static const uint8_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // The two corners of an edge differ in exactly one bit, such as 1 and 3 in y. Corners given in
  // another order would be joined by diagonals.
  for (const auto& edge : kEdges) batch.AddLine(corner[edge[0]], corner[edge[1]], kOrange);
}

void Draw(DebugDraw& batch, const BodyDebugInput& body) {
  // Higher kinds draw nothing, which leaves only 3 and 4 for the default case below.
  if (body.kind > 7) return;
  const uint32_t bodyColour = (body.flags & 1u) != 0 ? kGreen : kRed;
  oVector3d centre{};
  uint32_t orbitColour = kOrbitColour;
  switch (body.kind) {
    case 0:
      DrawBodySphere(batch, body.size, body.frame, &centre, bodyColour);
      break;
    case 1:
      DrawBodySphere(batch, body.size, body.frame, &centre, kStarColour);
      break;
    case 2: {
      DrawBodySphere(batch, body.size, body.frame, &centre, bodyColour);
      DebugVector axes[3];
      Axes(body.frame, axes);
      const float r = static_cast<float>(body.size);
      // The box spans the radius to both sides along the body's own axes, so it encloses the
      // sphere and turns with it.
      batch.AddLocalBox({-r, -r, -r, 1.0f}, {r, r, r, 1.0f}, axes, Point(centre), bodyColour);
      break;
    }
    case 5: {
      DrawBodySphere(batch, body.size, body.frame, &centre, bodyColour);
      DebugVector axes[3];
      Axes(body.frame, axes);
      DrawTwoColourSphere(batch, static_cast<float>(body.size), axes, Point(centre), kOrange, kOrange);
      orbitColour = kOrange;
      break;
    }
    case 6:
      DrawBodySphere(batch, body.size, body.frame, &centre, bodyColour);
      orbitColour = kStationOrbitColour;
      break;
    case 7:
      DrawBodySphere(batch, body.size, body.frame, &centre, bodyColour);
      DrawVolumes(batch, body.frame, body.first, kFirstVolumeColour);
      DrawVolumes(batch, body.frame, body.second, kSecondVolumeColour);
      // Kind 7 leaves here, as rings and belts do below, so none of them gets an orbit path.
      return;
    default:  // 3 and 4: rings and belts
      DrawRingBand(batch, body.frame, body.innerRadius, body.outerRadius, body.thickness, bodyColour);
      DrawVolumes(batch, body.frame, body.first, kFirstVolumeColour);
      DrawVolumes(batch, body.frame, body.second, kSecondVolumeColour);
      return;
  }
  // A body without a parent frame has nothing to orbit, and its path is left out.
  if (body.parentFrame != nullptr) {
    DrawOrbitPath(batch, *body.parentFrame, body.orbitFrame, body.semiMajorAxis, false, body.eccentricity, orbitColour);
  }
}

}  // namespace BodyDebugDraw
