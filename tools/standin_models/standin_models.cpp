/*
 * Builds small synthetic model sets from an XML description and writes them as one pack or as seed
 * files for fuzzers. ReadSources turns the XML into plain source structs and BuildPack gives each
 * to the builder of its kind. A builder makes meshes in memory, encodes them into vertex, index
 * and CPU byte blocks, and fills the params structs that the pack writer takes. Offsets are noted
 * while the blocks grow, so padding, noting the offset and appending the data must stay together
 * in that order. Rows, bones, material slots and links refer to one another by position, which
 * makes the order of most lists part of the data.
 */
#include "tools/standin_models/standin_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/model/model_physics_description.h"
#include "engine/models/model2_records.h"
#include "engine/models/model_set_records.h"
#include "engine/physics/triangle_mesh.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/xml/xml_document.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/model_fuzz_inputs.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"
#include "tools/standin_models/standin_anims.h"

namespace standin_models {

// Each name here must occur among the bones of a <Hull>, or BuildHull refuses it, since the mesh
// code looks these bones up by name. A hull may have more bones and list them in another order.
// Rigs are not held to this list.
const char* const kHullBones[] = {"Root",         "Body",           "Canopy",       "TurretBase",
                                  "TurretGun",    "GearFrontStrut", "GearFrontLeg", "GearLeftStrut",
                                  "GearLeftLeg",  "GearRightStrut", "GearRightLeg", "GearDoorFront",
                                  "GearDoorLeft", "GearDoorRight",  "Mast",         "MastTip"};
const uint32_t kHullBoneCount = sizeof kHullBones / sizeof kHullBones[0];
// A role's position is the index into a hull's materials and so its material slot. The links in
// BuildHull use these numbers, and slot 1 is the one made layered, so moving a role would put its
// material on another mesh.
const char* const kMaterialRoles[5] = {"paint", "glass", "gear", "turret", "pennant"};

namespace {

using modelblocks::Model2Element;
using modelblocks::Model2ModelParams;
using modelblocks::Model2PartParams;
using modelblocks::ModelSet2Params;

bool Refuse(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// --- Small vector maths ------------------------------------------------------

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 Normalise(Vec3 a) {
  const float l = Length(a);
  // A vector without length has no direction; it becomes straight up, so that no division by zero
  // reaches the encoders.
  return l > 0 ? a * (1.0f / l) : Vec3{0, 1, 0};
}
Vec3 ToVec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// --- Encodings ---------------------------------------------------------------

// A unit value as a packed byte: 127 x min(v, 1) + 127, rounded, clamped.
uint32_t UnitByte(float v) {
  // -1 becomes 0, 0 becomes 127 and 1 becomes 254, so zero is exact and 255 is not produced.
  // Values below -1 are caught by the clamp on the rounded number.
  const long r = std::lround(127.0f * std::min(v, 1.0f) + 127.0f);
  return static_cast<uint32_t>(std::clamp<long>(r, 0, 255));
}
// A direction with its fourth lane: byte 2 x, byte 1 y, byte 0 z, byte 3 w.
uint32_t PackDirection(Vec3 d, float w) {
  // Straight up with w = 0 gives 127 for x, z and w and 254 for y, which is the word 0x7F7FFE7F.
  return UnitByte(d.z) | UnitByte(d.y) << 8 | UnitByte(d.x) << 16 | UnitByte(w) << 24;
}

// Conversion to a 16-bit half float without rounding: surplus mantissa bits are cut off. 1.0 has
// the exponent 15 after the change of bias and becomes 0x3C00; 0.5 becomes 0x3800.
uint16_t ToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  const uint32_t mantissa = bits & 0x7FFFFFu;
  // Magnitudes below 2^-14 would need a denormal half; they become zero and keep their sign.
  if (exponent <= 0) return static_cast<uint16_t>(sign);
  // Anything too large, infinity included, becomes the largest finite half, 65504, so no infinity
  // gets into a vertex.
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7BFFu);
  return static_cast<uint16_t>(sign | static_cast<uint32_t>(exponent) << 10 | mantissa >> 13);
}

// Full range is plus and minus 32767, and values outside -1 to 1 are clamped: 0.5 becomes 16384.
// Texture coordinates from 0 to 1 use the positive half.
int16_t ToSnorm16(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// Copies the value's bytes as they lie in memory, so the type of the argument decides how much is
// written: a float[2] adds eight bytes and a uint32_t four. Changing an argument's type at a call
// changes the record layout. Only plain types without pointers make sense here.
template <class T>
void Append(std::vector<uint8_t>* out, const T& value) {
  const size_t at = out->size();
  out->resize(at + sizeof(T));
  std::memcpy(out->data() + at, &value, sizeof(T));
}
template <class T>
void AppendAll(std::vector<uint8_t>* out, const std::vector<T>& values) {
  for (const T& v : values) Append(out, v);
}
// Pads to a multiple of `multiple` (not necessarily a power of two).
uint32_t PadTo(std::vector<uint8_t>* out, size_t multiple) {
  while (out->size() % multiple != 0) out->push_back(0);
  // The new size is the offset at which the next append lands, which is why callers store the
  // result as an offset and append straight after. Anything appended in between would make that
  // offset point at the wrong data.
  return static_cast<uint32_t>(out->size());
}

// --- Geometry ----------------------------------------------------------------

struct Vertex {
  Vec3 p;
  Vec3 n;
  Vec3 t{0, 0, 1};
  float uv[2] = {0, 0};
  uint32_t palette = 0;  // the palette index (blend entries first)
  uint8_t colour[4] = {255, 255, 255, 255};
};

// Indices are 16 bits wide and counted from the mesh's first vertex, so a mesh has to stay within
// 65536 vertices.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;

  // Holds for triangle lists. A strip has nearly as many triangles as indices, so the turret's
  // draw group is given its index count instead.
  uint32_t Triangles() const { return static_cast<uint32_t>(indices.size() / 3); }
  void Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    // Taken before the corners are added, so it is the index of a. The quad becomes the triangles
    // a, b, c and a, c, d, and the corners must go around the edge in order.
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c, d});
    indices.insert(indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                   static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
  }
  // An axis-aligned box of 24 vertices; `palette` chooses each vertex's
  // palette index from its position.
  template <class Choose>
  void Box(Vec3 centre, Vec3 half, Choose palette) {
    // The two directions of a face are the next two axes in cyclic order, whose cross product
    // points along the positive face axis. Faces cannot share corners because each has its own
    // normal, hence four vertices for each of six faces.
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float h[3] = {half.x, half.y, half.z};
    for (int axis = 0; axis < 3; ++axis) {
      for (int sign = -1; sign <= 1; sign += 2) {
        const Vec3 n = axes[axis] * static_cast<float>(sign);
        const Vec3 u = axes[(axis + 1) % 3] * h[(axis + 1) % 3];
        const Vec3 v = axes[(axis + 2) % 3] * h[(axis + 2) % 3];
        const Vec3 c = centre + n * h[axis];
        Vertex corner[4];
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
          corner[k].p = c + u * su[k] + v * sv[k];
          corner[k].n = n;
          corner[k].t = Normalise(u);
          corner[k].uv[0] = 0.5f + 0.5f * su[k];
          corner[k].uv[1] = 0.5f + 0.5f * sv[k];
          // The choice is made per corner, which lets one box hang on two palette entries, as the
          // gear struts do.
          corner[k].palette = palette(corner[k].p);
        }
        // The corners run counter-clockwise seen from the positive side. On the negative side the
        // same order would face inwards, so it is reversed.
        if (sign > 0) {
          Quad(corner[0], corner[1], corner[2], corner[3]);
        } else {
          Quad(corner[0], corner[3], corner[2], corner[1]);
        }
      }
    }
  }
  void Append(const Mesh& other) {
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint16_t i : other.indices) indices.push_back(static_cast<uint16_t>(base + i));
  }
};

// The hull's bones by name and the palette index of a bone.
struct Rig {
  std::map<std::string, uint32_t> index;
  std::vector<Vec3> at;
  uint32_t blendEntries = 0;
  // Throws for an unknown name. BuildHull checks the names in kHullBones before any mesh is made,
  // so the lookups in the mesh code find theirs.
  uint32_t Bone(const char* name) const { return index.at(name); }
  // Blend entries come first in the palette and the plain bones after them: with 3 blends, bone 5
  // is palette index 8.
  uint32_t Palette(const char* name) const { return blendEntries + Bone(name); }
  Vec3 At(const char* name) const { return at[Bone(name)]; }
};

// The body: rings of eight vertices at `stations` + 1 stations along z
// (tail at -length / 2, nose at +length / 2) and a cap at each end. Two
// draw groups: the rear half and the front half.
Mesh Body(const HullSource& hull, uint32_t stations, uint32_t palette, uint32_t* rearTriangles) {
  Mesh m;
  constexpr uint32_t kRing = 8;
  const float pi = 3.14159265f;
  for (uint32_t i = 0; i <= stations; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(stations);
    // The width profile along the body: 0.6 at the tail, growing evenly to 1.0 at t = 0.7, then
    // narrowing to 0.15 at the nose. Both branches give 1.0 at 0.7, so the outline has no step
    // there.
    const float s = t < 0.7f ? 0.6f + 0.4f * (t / 0.7f) : 1.0f - (t - 0.7f) / 0.3f * 0.85f;
    for (uint32_t k = 0; k < kRing; ++k) {
      const float a = 2.0f * pi * static_cast<float>(k) / kRing;
      Vertex v;
      v.p = {0.5f * hull.width * s * std::cos(a), 0.5f * hull.height * s * std::sin(a), hull.length * (t - 0.5f)};
      // The normal of an ellipse is the direction divided by its axes, not the direction itself; a
      // wide, flat hull therefore gets steeper normals on top. The taper along z is left out.
      v.n = Normalise({std::cos(a) / hull.width, std::sin(a) / hull.height, 0});
      v.t = {0, 0, 1};
      v.uv[0] = static_cast<float>(k) / kRing;
      v.uv[1] = t;
      v.palette = palette;
      m.vertices.push_back(v);
    }
  }
  // The modulo joins the last column to the first vertex of the ring, so eight vertices close the
  // ring without a doubled seam.
  auto ring = [&](uint32_t i, uint32_t k) { return static_cast<uint16_t>(i * kRing + k % kRing); };
  const uint32_t half = stations / 2;
  for (uint32_t i = 0; i < stations; ++i) {
    // With 12 stations the rear half is 6 x 8 x 2 = 96 triangles. At least two stations are needed
    // for this line to be reached; both callers and ReadSources see to that. The caps are added
    // afterwards and so fall into the front group.
    if (i == half) *rearTriangles = m.Triangles();
    for (uint32_t k = 0; k < kRing; ++k) {
      m.indices.insert(m.indices.end(), {ring(i, k), ring(i + 1, k), ring(i, k + 1)});
      m.indices.insert(m.indices.end(), {ring(i, k + 1), ring(i + 1, k), ring(i + 1, k + 1)});
    }
  }
  for (int end = 0; end < 2; ++end) {
    const uint32_t i = end == 0 ? 0 : stations;
    // The cap has a centre vertex with a normal along z but reuses the ring's vertices on its rim.
    Vertex c;
    c.p = {0, 0, hull.length * (end == 0 ? -0.5f : 0.5f)};
    c.n = {0, 0, end == 0 ? -1.0f : 1.0f};
    c.t = {1, 0, 0};
    c.palette = palette;
    const uint16_t centre = static_cast<uint16_t>(m.vertices.size());
    m.vertices.push_back(c);
    for (uint32_t k = 0; k < kRing; ++k) {
      if (end == 0) {
        m.indices.insert(m.indices.end(), {centre, ring(i, k + 1), ring(i, k)});
      } else {
        m.indices.insert(m.indices.end(), {centre, ring(i, k), ring(i, k + 1)});
      }
    }
  }
  return m;
}

// The gear: per leg a strut (its lower half blended between strut and
// leg), a leg and a wheel; then the three doors. legVertices gets where the
// doors start.
struct GearLeg {
  const char* strut;
  const char* leg;
  const char* door;
};
// The position in this table is also the number of the leg's blend entry: BuildHull adds one blend
// per row in this order, and Gear uses the row number as a palette index. The two loops have to
// keep the same order.
const GearLeg kGear[3] = {{"GearFrontStrut", "GearFrontLeg", "GearDoorFront"},
                          {"GearLeftStrut", "GearLeftLeg", "GearDoorLeft"},
                          {"GearRightStrut", "GearRightLeg", "GearDoorRight"}};

Mesh Gear(const Rig& rig, uint32_t* legVertices, uint32_t* legTriangles) {
  Mesh m;
  for (uint32_t g = 0; g < 3; ++g) {
    const Vec3 hinge = rig.At(kGear[g].strut);
    const Vec3 knee = rig.At(kGear[g].leg);
    // The strut's box reaches exactly from the hinge to the knee, whichever of them is higher, so
    // moving the bones in the description resizes the mesh.
    const float strutHalf = 0.5f * std::fabs(hinge.y - knee.y);
    const uint32_t strut = rig.Palette(kGear[g].strut), leg = rig.Palette(kGear[g].leg);
    const float mid = 0.5f * (hinge.y + knee.y);
    // With the hinge at y = 2 and the knee at y = 1, mid is 1.5: corners at 2 follow the strut
    // bone and corners at 1 use blend entry g, which mixes strut and leg. The box thereby bends at
    // the knee instead of tearing from the leg.
    m.Box({hinge.x, mid, hinge.z}, {0.08f, strutHalf, 0.08f}, [&](Vec3 p) { return p.y > mid ? strut : g; });
    m.Box({knee.x, knee.y - 0.25f, knee.z}, {0.1f, 0.25f, 0.1f}, [&](Vec3) { return leg; });
    m.Box({knee.x, knee.y - 0.6f, knee.z}, {0.12f, 0.2f, 0.2f}, [&](Vec3) { return leg; });
  }
  *legVertices = static_cast<uint32_t>(m.vertices.size());
  *legTriangles = m.Triangles();
  // The doors come after all the legs so that one vertex number and one triangle number split the
  // mesh: 3 x 3 boxes give 216 leg vertices and 108 leg triangles, and the doors add 72 vertices.
  // The draw groups and vertex ranges in PutGear rely on that split.
  for (uint32_t g = 0; g < 3; ++g) {
    const Vec3 hinge = rig.At(kGear[g].strut);
    const uint32_t door = rig.Palette(kGear[g].door);
    m.Box({hinge.x, hinge.y - 0.02f, hinge.z}, {0.35f, 0.02f, 0.5f}, [&](Vec3) { return door; });
  }
  return m;
}

// A tube of `sides` quads as one triangle strip between two rings.
Mesh Tube(Vec3 from, Vec3 to, float radius, uint32_t sides, uint32_t palette, const uint8_t colour[4]) {
  Mesh m;
  const Vec3 axis = Normalise(to - from);
  // The helper direction must not run along the axis, or the cross product below would vanish. Up
  // serves unless the tube itself is nearly vertical, as the turret base is; then x is used.
  const Vec3 side = std::fabs(axis.y) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  // u, v: two directions across the axis.
  const Vec3 u = Normalise(
      {side.y * axis.z - side.z * axis.y, side.z * axis.x - side.x * axis.z, side.x * axis.y - side.y * axis.x});
  const Vec3 v = {axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x};
  const float pi = 3.14159265f;
  // One step more than sides: the first pair of vertices is repeated at the end, with u = 1, to
  // close the tube. Eight sides give 18 vertices, 18 indices and 16 triangles.
  for (uint32_t k = 0; k <= sides; ++k) {
    const float a = 2.0f * pi * static_cast<float>(k) / static_cast<float>(sides);
    const Vec3 n = u * std::cos(a) + v * std::sin(a);
    for (const Vec3& end : {from, to}) {
      Vertex x;
      x.p = end + n * radius;
      x.n = n;
      x.t = axis;
      x.uv[0] = static_cast<float>(k) / static_cast<float>(sides);
      // An exact comparison works because end is a copy of from or to, never a computed point.
      x.uv[1] = end.x == from.x && end.y == from.y && end.z == from.z ? 0.0f : 1.0f;
      x.palette = palette;
      std::memcpy(x.colour, colour, 4);
      m.indices.push_back(static_cast<uint16_t>(m.vertices.size()));
      m.vertices.push_back(x);
    }
  }
  return m;
}

// Strips joined through two repeated indices (degenerate triangles).
Mesh JoinStrips(const Mesh& a, const Mesh& b) {
  Mesh m = a;
  const uint16_t base = static_cast<uint16_t>(m.vertices.size());
  m.vertices.insert(m.vertices.end(), b.vertices.begin(), b.vertices.end());
  // Repeating the last index of a and the first of b gives triangles without area, which are not
  // drawn. With 18 indices in a, the second strip starts at position 20; an even start keeps its
  // winding, while an odd one would turn its faces around. Strip a must not be empty.
  m.indices.push_back(m.indices.back());
  m.indices.push_back(base);
  for (uint16_t i : b.indices) m.indices.push_back(static_cast<uint16_t>(base + i));
  return m;
}

// --- Vertex layouts ----------------------------------------------------------

// Main declaration vertices of skin modes 0 and 1: position, normal,
// tangents, then the file declaration's elements (uv, and with blend
// indices four bytes of the window-relative bone).
void WriteMain(std::vector<uint8_t>* out, const Mesh& m, uint32_t tangents, bool blendIndices, uint32_t firstBone,
               uint32_t blendEntries) {
  // A vertex takes 12 + 4 + 8 bytes, plus 4 for each tangent and 4 for blend indices: 32 for the
  // body and 24 for the canopy. The callers pad to the same numbers before they store
  // vertexOffset, so a change here must be carried over there.
  for (const Vertex& v : m.vertices) {
    Append(out, v.p);
    Append(out, PackDirection(v.n, 0.0f));
    for (uint32_t t = 0; t < tangents; ++t) Append(out, PackDirection(v.t, 1.0f));
    Append(out, v.uv);
    if (blendIndices) {
      // Turns the palette index back into a bone number counted from the window's first bone. With
      // 3 blend entries and bone 1, palette index 4 gives 1 for a window from bone 0 and 0 for a
      // window from bone 1. It works for vertices on a single bone at or after firstBone; a blend
      // entry has no such number.
      const uint32_t bone = v.palette - blendEntries - firstBone;
      // The masked value is still 32 bits, so four index bytes are written, the last three of them
      // zero.
      Append(out, bone & 0xFFu);
    }
  }
}

// The file declaration's elements alone (skinned streams, the pennant).
void WriteExtras(std::vector<uint8_t>* out, const Mesh& m) {
  // Eight bytes per vertex, in the same order as the packed vertices, since one index addresses
  // both.
  for (const Vertex& v : m.vertices) Append(out, v.uv);
}

// Packed skinned vertices: palette index, three-float position, normal,
// tangents, colour; a pad word with neither tangent nor colour.
void WritePacked(std::vector<uint8_t>* out, const Mesh& m, uint32_t tangents, bool colour) {
  for (const Vertex& v : m.vertices) {
    Append(out, v.palette);
    Append(out, v.p);
    Append(out, PackDirection(v.n, 0.0f));
    for (uint32_t t = 0; t < tangents; ++t) Append(out, PackDirection(v.t, 1.0f));
    if (colour) Append(out, v.colour);
    // Keeps the vertex at 24 bytes. One tangent or a colour fills that place otherwise, so the
    // gear and the turret have the same size.
    if (tangents == 0 && !colour) Append(out, uint32_t{0});
  }
}

uint32_t AppendIndices(std::vector<uint8_t>* out, const Mesh& m) {
  // A byte offset into the part's index block, not an index number. The block holds only 16-bit
  // values, so it needs no padding.
  const uint32_t at = static_cast<uint32_t>(out->size());
  AppendAll(out, m.indices);
  return at;
}

// Begins from an all-zero record, so reusing one variable for several streams carries nothing
// over. The level mask has one bit per level of detail: 1 for level 0 and 2 for level 1. Data
// offsets are left for the caller to fill in once the bytes are placed.
omModel2Stream StreamRecord(uint32_t part, uint32_t declaration, uint16_t flags, const Mesh& m, uint16_t levelMask) {
  omModel2Stream s{};
  s.partWord = part;
  s.formatWord = declaration;
  s.flags = flags;
  s.indexCount = static_cast<uint32_t>(m.indices.size());
  s.vertexCount = static_cast<uint32_t>(m.vertices.size());
  s.remapOffset = -1;
  s.levelMask = levelMask;
  return s;
}

// Draw groups into the CPU block; the stream takes their offset and count.
void PutGroups(Model2PartParams* part, omModel2Stream* s, const std::vector<omModel2DrawGroup>& groups) {
  // The first number of a group is where it ends, counted from the start of the stream, not its
  // length: the body's two groups are given the rear half's triangle count and then the total.
  s->drawGroupOffset = PadTo(&part->cpu, 4);
  s->drawGroupCount = static_cast<uint16_t>(groups.size());
  AppendAll(&part->cpu, groups);
}

// The gear of one part: packed vertices in the CPU block, the groups (legs
// shown by flag channel 0, doors always), one vertex range per half (the
// doors' range with the bulge morph when withMorph) and the extras.
void PutGear(const Mesh& gear, uint32_t legVertices, uint32_t legTriangles, bool withMorph, uint32_t part,
             uint16_t levelMask, Model2PartParams* p, std::vector<uint8_t>* vertexBytes, omModel2Stream* out) {
  omModel2Stream s = StreamRecord(part, 0, 2 | 1 << kModel2TangentShift | kModel2Visibility, gear, levelMask);
  // The gear's packed vertices lie in the CPU block, while the turret's go with the vertex bytes.
  // The offset is therefore relative to a different block than vertexOffset below.
  s.packedOffset = PadTo(&p->cpu, 16);
  WritePacked(&p->cpu, gear, 1, false);
  PutGroups(p, &s, {{legTriangles, 0, 0}, {gear.Triangles(), -1, 0}});
  // As with the draw groups, a range is given by its end: the legs up to legVertices and the doors
  // up to the last vertex. A morph set of -1 marks a range without morphing.
  std::vector<omModel2VertexRange> ranges = {{static_cast<int32_t>(legVertices), -1, 0, 0, 0.0f},
                                             {static_cast<int32_t>(gear.vertices.size()), -1, 0, 0, 0.0f}};
  if (withMorph) {
    // The doors' lower faces move down by 0.1 at full weight: runs of those
    // vertices, skips of the others, in one block (fewer than 256 vertices).
    std::vector<uint8_t> deltas;
    const uint32_t doorCount = static_cast<uint32_t>(gear.vertices.size()) - legVertices;
    auto bulges = [&](uint32_t i) { return gear.vertices[legVertices + i].n.y < -0.5f; };
    uint32_t i = 0;
    // A door box has its lower face at vertices 8 to 11 of its 24, so the 72 door vertices give
    // the run and skip pairs 0 and 8, 4 and 20, 4 and 20, 4 and 12. A vertex either bulges or does
    // not, so a pass takes at least one and the loop ends. The first pair may have an empty run.
    while (i < doorCount) {
      uint32_t run = 0, skip = 0;
      while (i + run < doorCount && bulges(i + run)) ++run;
      while (i + run + skip < doorCount && !bulges(i + run + skip)) ++skip;
      // The run length sits in the low nine bits and the skip above it. Deltas follow for the
      // vertices of the run alone; skipped vertices take no space.
      Append(&deltas, run | skip << 9);
      for (uint32_t k = 0; k < run; ++k) {
        Append(&deltas, (static_cast<uint32_t>(-1023) & 0x7FFu) << 11);  // y = -1023: -1 x the delta scale
        Append(&deltas, uint32_t{0});                                    // the normal is kept
      }
      i += run + skip;
    }
    ranges[1].morphSet = 0;
    ranges[1].targetCount = 1;
    ranges[1].deltaScale = 0.1f;
    // The delta words start right behind the eight-byte target record: with the record at 400 they
    // start at 408. PadTo has to come first, since the next line takes the padded size as the
    // record's own place.
    const uint32_t deltaAt = PadTo(&p->cpu, 4) + 8;
    ranges[1].targetTableOffset = static_cast<int32_t>(p->cpu.size());
    Append(&p->cpu, omModel2MorphTarget{0, 0, static_cast<int32_t>(deltaAt)});
    p->cpu.insert(p->cpu.end(), deltas.begin(), deltas.end());
  }
  s.vertexRangeOffset = PadTo(&p->cpu, 4);
  s.vertexRangeCount = static_cast<uint16_t>(ranges.size());
  AppendAll(&p->cpu, ranges);
  // Indices and extras cover legs and doors together; only the groups and ranges tell them apart.
  s.firstIndexOffset = AppendIndices(&p->indices, gear);
  s.vertexOffset = PadTo(vertexBytes, 8);
  WriteExtras(vertexBytes, gear);
  *out = s;
}

// The largest multiple of 8 links, taken from the front in groups of eight,
// in which no group names a particle twice.
uint32_t GroupedLinks(const std::vector<omModel2SimLink>& links) {
  uint32_t grouped = 0;
  // Twenty links without a shared particle give 16, and the last four are left over. If the second
  // eight repeat a particle the answer is 8, even when later groups would pass, because the
  // grouped links must form an unbroken front part of the list.
  while (grouped + 8 <= links.size()) {
    std::set<uint16_t> seen;
    bool distinct = true;
    for (uint32_t k = grouped; k < grouped + 8; ++k) {
      distinct = distinct && seen.insert(links[k].a).second && seen.insert(links[k].b).second;
    }
    if (!distinct) break;
    grouped += 8;
  }
  return grouped;
}

// The pennant: a grid of `rows` x `columns` particles hanging from the mast
// tip towards the tail, column 0 pinned to the tip; links along the rows
// (set 0) and down the columns (set 1), each set ordered so that its groups
// of eight are disjoint.
void PutPennant(const HullSource& hull, const Rig& rig, Model2PartParams* p, std::vector<uint8_t>* vertexBytes,
                omModel2SimPiece* out) {
  const uint32_t W = hull.pennantColumns, H = hull.pennantRows;
  const Vec3 tip = rig.At("MastTip");
  const uint8_t bone = static_cast<uint8_t>(rig.Bone("MastTip"));
  // Pinned particles take the numbers 0 to H - 1 and the free ones follow row by row, so both
  // kinds are contiguous. With 4 rows and 5 columns, row 2 column 0 is particle 2 and row 2 column
  // 3 is 4 + 2 x 4 + 2 = 14.
  auto particle = [&](uint32_t r, uint32_t c) { return static_cast<uint16_t>(c == 0 ? r : H + r * (W - 1) + c - 1); };
  // The rest shape hangs down from the tip by row and runs back from it by column. ReadSources
  // requires at least two rows and columns, so neither divisor is zero.
  auto rest = [&](uint32_t r, uint32_t c) {
    return tip + Vec3{0, -hull.pennantHeight * static_cast<float>(r) / static_cast<float>(H - 1),
                      -hull.pennantLength * static_cast<float>(c) / static_cast<float>(W - 1)};
  };
  std::vector<omModel2SimParticle> particles(size_t{W} * H);
  for (uint32_t r = 0; r < H; ++r) {
    for (uint32_t c = 0; c < W; ++c) {
      const Vec3 at = rest(r, c);
      // Bound with full weight to the mast tip's bone; the other three bone slots are unused.
      particles[particle(r, c)] = {{bone, 0, 0, 0}, {255, 0, 0, 0}, {at.x, at.y, at.z}};
    }
  }
  auto link = [&](uint32_t r0, uint32_t c0, uint32_t r1, uint32_t c1) {
    const uint16_t a = particle(r0, c0), b = particle(r1, c1);
    // A pinned particle never moves: the free one takes the correction.
    const float share = c0 == 0 ? 0.0f : 0.5f;
    return omModel2SimLink{a, b, Length(rest(r1, c1) - rest(r0, c0)), share};
  };
  std::vector<omModel2SimLink> sets[2];
  // Links that start at even places come first and those at odd places second, so that links
  // within one half share no particle: five columns give 0-1 and 2-3, then 1-2 and 3-4. A group of
  // eight that straddles the two halves can repeat a particle, and there GroupedLinks stops.
  for (uint32_t parity = 0; parity < 2; ++parity) {
    for (uint32_t r = 0; r < H; ++r) {
      for (uint32_t c = parity; c + 1 < W; c += 2) sets[0].push_back(link(r, c, r, c + 1));
    }
    for (uint32_t r = parity; r + 1 < H; r += 2) {
      // Column 0 is left out because its particles are all pinned, and a link between two of them
      // would have nothing to move.
      for (uint32_t c = 1; c < W; ++c) sets[1].push_back(link(r, c, r + 1, c));
    }
  }
  omModel2SimPiece s{};
  s.partWord = 0;
  s.declarationWord = 0;
  s.levelMask = 1;
  s.vertexCount = W * H;
  s.pinnedCount = static_cast<uint16_t>(H);
  s.freeCount = static_cast<uint16_t>(H * (W - 1));
  for (int k = 0; k < 2; ++k) {
    // Both numbers count from the start of the set: the first totalLinks include the grouped ones,
    // and those past groupedLinks are the remainder.
    s.groupedLinks[k] = GroupedLinks(sets[k]);
    s.totalLinks[k] = static_cast<uint32_t>(sets[k].size());
  }
  s.stiffness[0] = 1.0f;
  s.stiffness[1] = 1.0f;
  s.retention = 0.2f;
  s.motionFactor = 1.0f;
  s.windFactor = 1.0f;
  s.iterations = 2;
  s.pullOnly = 1;
  // Vertices in grid order, framed by their row and column neighbours; the
  // normal is the frame's cross product, the tangent its first edge.
  std::vector<omModel2SimVertex> vertices;
  // Holds texture coordinates and indices only. Positions are not needed, as WriteExtras writes
  // nothing but the coordinates and the shape comes from the particles.
  Mesh grid;
  for (uint32_t r = 0; r < H; ++r) {
    for (uint32_t c = 0; c < W; ++c) {
      // The last column and the last row have no further neighbour and use the one before, which
      // keeps the particle number inside the grid.
      const uint16_t along = particle(r, c + 1 < W ? c + 1 : c - 1);
      const uint16_t down = particle(r + 1 < H ? r + 1 : r - 1, c);
      vertices.push_back({particle(r, c), {particle(r, c), along, down}, 0x7FFE7F7Fu, 0xFE7FFE7Fu});
      Vertex v;
      v.uv[0] = static_cast<float>(c) / static_cast<float>(W - 1);
      v.uv[1] = static_cast<float>(r) / static_cast<float>(H - 1);
      grid.vertices.push_back(v);
    }
  }
  for (uint32_t r = 0; r + 1 < H; ++r) {
    for (uint32_t c = 0; c + 1 < W; ++c) {
      // Vertices are numbered row by row over all columns, unlike the particles, where column 0 is
      // moved to the front. That is why a vertex record names its particle and why the two
      // numberings must not be mixed.
      const auto v = [&](uint32_t rr, uint32_t cc) { return static_cast<uint16_t>(rr * W + cc); };
      grid.indices.insert(grid.indices.end(), {v(r, c), v(r + 1, c), v(r, c + 1)});
      grid.indices.insert(grid.indices.end(), {v(r, c + 1), v(r + 1, c), v(r + 1, c + 1)});
    }
  }
  s.indexCount = static_cast<uint32_t>(grid.indices.size());
  s.vertexRecordOffset = PadTo(&p->cpu, 4);
  AppendAll(&p->cpu, vertices);
  s.particleOffset = PadTo(&p->cpu, 4);
  AppendAll(&p->cpu, particles);
  s.poseWeightOffset = PadTo(&p->cpu, 4);
  // One weight per free particle; pinned ones have no entry, so the array is addressed by the
  // particle number less pinnedCount.
  for (uint32_t i = 0; i < s.freeCount; ++i) Append(&p->cpu, 1.0f);
  s.collisionFactorOffset = static_cast<uint32_t>(p->cpu.size());
  for (uint32_t i = 0; i < s.freeCount; ++i) Append(&p->cpu, 1.0f);
  // The two link sets follow each other without a gap, so the second begins totalLinks[0] records
  // after this offset. The sets must be appended in this order.
  s.linkOffset = static_cast<uint32_t>(p->cpu.size());
  AppendAll(&p->cpu, sets[0]);
  AppendAll(&p->cpu, sets[1]);
  // The offset is the end of the links. No tension links are written and their count stays zero.
  s.tensionLinkOffset = static_cast<uint32_t>(p->cpu.size());
  s.firstIndexOffset = AppendIndices(&p->indices, grid);
  s.extraOffset = PadTo(vertexBytes, 8);
  WriteExtras(vertexBytes, grid);
  *out = s;
}

std::vector<uint8_t> HullPhysics(const HullSource& hull, const Rig& rig) {
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(2);
  // Body 0: the hull as a box; body 1: the turret as a sphere on its base.
  modelblocks::ShapeParams box;
  box.type = 1;
  box.fields.assign(44, 0);
  modelblocks::PutU32(&box.fields, 0, 1);
  // A box is stored by its half extents: a hull 8 wide puts 4 here.
  modelblocks::PutF32(&box.fields, 32, 0.5f * hull.width);
  modelblocks::PutF32(&box.fields, 36, 0.5f * hull.height);
  modelblocks::PutF32(&box.fields, 40, 0.5f * hull.length);
  physics.bodies[0].shapes = {box};
  physics.bodies[0].mass = 20000.0f;
  modelblocks::ShapeParams ball;
  ball.type = omModelPhysicsDescription::kSphere;
  ball.fields.assign(20, 0);
  modelblocks::PutU32(&ball.fields, 0, 1);
  modelblocks::PutF32(&ball.fields, 16, 0.5f);
  physics.bodies[1].shapes = {ball};
  physics.bodies[1].mass = 800.0f;
  const Vec3 turret = rig.At("TurretBase");
  // Elements 9 to 11 hold the body's place. The hull's body keeps the default transform, so the
  // box stays around the model's origin.
  physics.bodies[1].transform[9] = turret.x;
  physics.bodies[1].transform[10] = turret.y;
  physics.bodies[1].transform[11] = turret.z;
  // A hinge about the vertical axis at the turret's base.
  std::vector<uint8_t> hinge(omModelPhysicsDescription::kConstraint2Bytes, 0);
  modelblocks::PutU16(&hinge, 0, 0);
  modelblocks::PutU16(&hinge, 2, 1);
  modelblocks::PutF32(&hinge, 4, turret.x);
  modelblocks::PutF32(&hinge, 8, turret.y);
  modelblocks::PutF32(&hinge, 12, turret.z);
  modelblocks::PutF32(&hinge, 28, 1.0f);
  physics.constraints[1] = {hinge};
  return modelblocks::BuildPhysicsDescription(physics);
}

// A flying ship's collision: one body of the box (every filter bit) and
// the navigation capsule (filter word 64, the word the ship looks for), its
// mass that of the box at density 1 with the box's inertia.
// One body of an x, y, z box (every filter bit), with the box's mass at
// density 1 and its inertia.
modelblocks::PhysicsParams BoxBodyPhysics(float x, float y, float z) {
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(1);
  modelblocks::ShapeParams box;
  box.type = 1;
  box.fields.assign(44, 0);
  modelblocks::PutU32(&box.fields, 0, 0xFFFFFFFFu);
  modelblocks::PutF32(&box.fields, 32, 0.5f * x);
  modelblocks::PutF32(&box.fields, 36, 0.5f * y);
  modelblocks::PutF32(&box.fields, 40, 0.5f * z);
  modelblocks::BodyParams& body = physics.bodies[0];
  body.shapes = {box};
  body.mass = x * y * z;
  // The inertia of a solid box about its centre. A 2 x 3 x 4 box has the mass 24, a twelfth of
  // which is 2, and the inertia 2 x (9 + 16) = 50, 2 x (4 + 16) = 40 and 2 x (4 + 9) = 26.
  const float twelfth = body.mass / 12.0f;
  body.inertia[0] = twelfth * (y * y + z * z);
  body.inertia[1] = twelfth * (x * x + z * z);
  body.inertia[2] = twelfth * (x * x + y * y);
  return physics;
}

// One body: the box with the navigation capsule along z.
std::vector<uint8_t> BoxAndCapsulePhysics(float x, float y, float z, float radius, float length) {
  modelblocks::PhysicsParams physics = BoxBodyPhysics(x, y, z);
  modelblocks::ShapeParams capsule;
  capsule.type = 2;
  capsule.fields.assign(60, 0);
  modelblocks::PutU32(&capsule.fields, 0, kNavigationCapsuleFilter);
  modelblocks::PutF32(&capsule.fields, 32, radius);
  modelblocks::PutF32(&capsule.fields, 36, length);
  // The capsule joins the same body as a second shape. Mass and inertia stay those of the box
  // alone.
  physics.bodies[0].shapes.push_back(capsule);
  return modelblocks::BuildPhysicsDescription(physics);
}

std::vector<uint8_t> ShipHullPhysics(const HullSource& hull) {
  return BoxAndCapsulePhysics(hull.width, hull.height, hull.length, hull.capsuleRadius, hull.capsuleLength);
}

// A missing attribute gives the fallback and leaves ok alone. The flag is only ever cleared, so
// the caller has to set it to true first and may then use it over several reads.
Vec3 ReadVec3(const XmlElement* e, const char* name, Vec3 fallback, bool* ok) {
  const oStringA text = e->GetAttributeString(name, oStringA());
  if (text.Length() == 0) return fallback;
  std::istringstream in(text.Text());
  Vec3 v;
  if (!(in >> v.x >> v.y >> v.z)) *ok = false;
  return v;
}

// A bone's "turn" (an axis and degrees about it) as a unit quaternion;
// false for anything but four finite numbers with an axis of some length
// (none needed for 0 degrees).
bool ReadTurn(const XmlElement* e, std::array<float, 4>* turn) {
  const oStringA text = e->GetAttributeString("turn", oStringA());
  // Without a turn the output keeps the value it came with, so the caller's default applies. Zero
  // degrees below does the same.
  if (text.Length() == 0) return true;
  std::istringstream in(text.Text());
  Vec3 axis;
  float degrees = 0.0f;
  std::string rest;
  // The read of one more word refuses a fifth value, so an accidental quaternion plus extra text
  // does not pass as an axis and degrees.
  if (!(in >> axis.x >> axis.y >> axis.z >> degrees) || (in >> rest)) return false;
  if (!std::isfinite(axis.x) || !std::isfinite(axis.y) || !std::isfinite(axis.z) || !std::isfinite(degrees)) {
    return false;
  }
  // Tested before the axis length, because an axis of zeros is acceptable when nothing is turned.
  if (degrees == 0.0f) return true;
  if (!(Length(axis) > 0.0f)) return false;
  const Vec3 unit = Normalise(axis);
  // Half the angle in radians: 90 degrees about y gives 0.785 and the quaternion 0, 0.7071, 0,
  // 0.7071. The axis is normalised first, so its length in the description has no effect.
  const double half = static_cast<double>(degrees) * 3.14159265358979323846 / 360.0;
  const float s = static_cast<float>(std::sin(half));
  *turn = {unit.x * s, unit.y * s, unit.z * s, static_cast<float>(std::cos(half))};
  return true;
}

}  // namespace

bool ReadSources(const std::string& xml, Sources* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Collapse)) {
    return Refuse(error, std::string("XML: ") + parseError.Text());
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("StandInModels")) {
    return Refuse(error, "the root element is not <StandInModels>");
  }
  *out = Sources();
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    const XmlElement* e = root->Children().At(i);
    const std::string kind = e->GetNameField().Text();
    const std::string name = e->GetAttributeString("name", oStringA()).Text();
    // A model without a set attribute gets a set named like itself.
    const std::string set = e->GetAttributeString("set", oStringA(name.c_str())).Text();
    if ((kind == "Hull" || kind == "Rig" || kind == "Crate" || kind == "Bubble" || kind == "Rock" || kind == "Label") &&
        name.empty()) {
      return Refuse(error, "a <" + kind + "> without a name");
    }
    if (kind == "Bubble") {
      BubbleSource bubble;
      bubble.name = name;
      bubble.set = set;
      bubble.material = e->GetAttributeString("material", oStringA()).Text();
      bubble.length = e->GetAttributeFloat("length", bubble.length);
      bubble.width = e->GetAttributeFloat("width", bubble.width);
      bubble.height = e->GetAttributeFloat("height", bubble.height);
      bubble.rings = e->GetAttributeUInt("rings", bubble.rings);
      bubble.segments = e->GetAttributeUInt("segments", bubble.segments);
      if (bubble.material.empty()) return Refuse(error, "bubble '" + name + "': no material");
      // The sizes are tested in the negated form so that values that are not numbers fail too. The
      // upper limits keep the mesh at 65 x 65 = 4225 vertices or fewer, well inside 16-bit
      // indices.
      if (!(bubble.length > 0 && bubble.width > 0 && bubble.height > 0) || bubble.rings < 2 || bubble.rings > 64 ||
          bubble.segments < 3 || bubble.segments > 64) {
        return Refuse(error, "bubble '" + name + "': sizes must be positive, rings 2 to 64 and segments 3 to 64");
      }
      out->bubbles.push_back(bubble);
      continue;
    }
    if (kind == "Label") {
      LabelSource label;
      label.name = name;
      label.set = set;
      label.material = e->GetAttributeString("material", oStringA()).Text();
      label.width = e->GetAttributeFloat("width", label.width);
      label.height = e->GetAttributeFloat("height", label.height);
      const oStringA offset = e->GetAttributeString("offset", oStringA());
      if (offset.Length() != 0) {
        std::istringstream in(offset.Text());
        std::string rest;
        // Accepts exactly two finite numbers; a third word is an error rather than being dropped.
        if (!(in >> label.offset[0] >> label.offset[1]) || (in >> rest) || !std::isfinite(label.offset[0]) ||
            !std::isfinite(label.offset[1])) {
          return Refuse(error, "label '" + name + "': the offset needs two numbers");
        }
      }
      if (label.material.empty()) return Refuse(error, "label '" + name + "': no material");
      if (!(label.width > 0.0f && label.height > 0.0f) || !std::isfinite(label.width) || !std::isfinite(label.height)) {
        return Refuse(error, "label '" + name + "': the width and height must be positive");
      }
      out->labels.push_back(label);
      continue;
    }
    if (kind == "Rock") {
      RockSource rock;
      rock.name = name;
      rock.set = set;
      rock.material = e->GetAttributeString("material", oStringA()).Text();
      rock.radius = e->GetAttributeFloat("radius", rock.radius);
      rock.levels = e->GetAttributeUInt("levels", rock.levels);
      rock.seed = e->GetAttributeUInt("seed", rock.seed);
      if (rock.material.empty()) return Refuse(error, "rock '" + name + "': no material");
      // BuildRock halves its 12 latitude bands once per level, so three levels give 12, 6 and 3
      // bands, and a fourth would leave a single one.
      if (!(rock.radius > 0.0f) || rock.levels < 1 || rock.levels > 3) {
        return Refuse(error, "rock '" + name + "': the radius must be positive and the levels 1 to 3");
      }
      out->rocks.push_back(rock);
      continue;
    }
    if (kind == "Rig") {
      // A rig shares the hull's struct but fills only names, bones, flag channels, box and
      // capsule. BuildRig reads nothing else, so the hull sizes left at their defaults do not
      // matter.
      HullSource rig;
      rig.name = name;
      rig.set = set;
      const oStringA box = e->GetAttributeString("box", oStringA());
      if (box.Length() != 0) {
        std::istringstream in(box.Text());
        std::string rest;
        if (!(in >> rig.box[0] >> rig.box[1] >> rig.box[2]) || (in >> rest) ||
            !std::all_of(rig.box.begin(), rig.box.end(), [](float v) { return std::isfinite(v) && v > 0.0f; })) {
          return Refuse(error, "rig '" + name + "': the box needs three positive sizes");
        }
      }
      const oStringA capsule = e->GetAttributeString("capsule", oStringA());
      if (capsule.Length() != 0) {
        std::istringstream in(capsule.Text());
        std::string rest;
        // A capsule is an additional shape on the body that the box defines, so it is refused
        // without one. Length 0 is allowed, the radius must be above zero.
        if (!(rig.box[0] > 0.0f) || !(in >> rig.capsuleRadius >> rig.capsuleLength) || (in >> rest) ||
            !(rig.capsuleRadius > 0.0f && rig.capsuleLength >= 0.0f) || !std::isfinite(rig.capsuleRadius) ||
            !std::isfinite(rig.capsuleLength)) {
          return Refuse(error, "rig '" + name + "': the capsule needs a box, a positive radius and a length");
        }
      }
      for (uint32_t k = 0; k < e->Children().Count(); ++k) {
        const XmlElement* c = e->Children().At(k);
        const std::string what = c->GetNameField().Text();
        const std::string childName = c->GetAttributeString("name", oStringA()).Text();
        if (what == "Bone") {
          BoneSource bone;
          bone.name = childName;
          bone.parent = c->GetAttributeString("parent", oStringA()).Text();
          bool ok = true;
          const Vec3 at = ReadVec3(c, "at", {}, &ok);
          if (!ok || bone.name.empty()) return Refuse(error, "rig '" + name + "': a bad <Bone>");
          if (!ReadTurn(c, &bone.turn)) {
            return Refuse(error, "rig '" + name + "': bone '" + bone.name + "' needs a turn of an axis and degrees");
          }
          bone.at = {at.x, at.y, at.z};
          rig.bones.push_back(bone);
        } else if (what == "FlagChannel") {
          // A channel's position in this list is the slot number that animation tracks store, so
          // the order in the description matters.
          if (childName.empty()) return Refuse(error, "rig '" + name + "': a channel without a name");
          rig.flagChannels.push_back(childName);
        } else {
          return Refuse(error, "rig '" + name + "': an unknown <" + what + ">");
        }
      }
      out->rigs.push_back(rig);
      continue;
    }
    if (kind == "Crate") {
      CrateSource crate;
      crate.name = name;
      crate.set = set;
      crate.size = e->GetAttributeFloat("size", crate.size);
      if (!(crate.size > 0.0f)) return Refuse(error, "crate '" + name + "': the size is not positive");
      out->crates.push_back(crate);
      continue;
    }
    // Elements of other kinds are skipped without a message, whether or not they have a name.
    if (kind != "Hull") continue;
    HullSource hull;
    hull.name = name;
    hull.set = set;
    hull.length = e->GetAttributeFloat("length", hull.length);
    hull.width = e->GetAttributeFloat("width", hull.width);
    hull.height = e->GetAttributeFloat("height", hull.height);
    hull.segments = e->GetAttributeUInt("segments", hull.segments);
    // Two segments are the least that can be split into a rear and a front half; see Body.
    if (!(hull.length > 0 && hull.width > 0 && hull.height > 0) || hull.segments < 2 || hull.segments > 64) {
      return Refuse(error, "hull '" + name + "': sizes must be positive and segments 2 to 64");
    }
    const oStringA capsule = e->GetAttributeString("capsule", oStringA());
    if (capsule.Length() != 0) {
      std::istringstream in(capsule.Text());
      std::string rest;
      if (!(in >> hull.capsuleRadius >> hull.capsuleLength) || (in >> rest) ||
          !(hull.capsuleRadius > 0.0f && hull.capsuleLength >= 0.0f) || !std::isfinite(hull.capsuleRadius) ||
          !std::isfinite(hull.capsuleLength)) {
        return Refuse(error, "hull '" + name + "': the capsule needs a positive radius and a length");
      }
    }
    for (uint32_t k = 0; k < e->Children().Count(); ++k) {
      const XmlElement* c = e->Children().At(k);
      const std::string what = c->GetNameField().Text();
      const std::string childName = c->GetAttributeString("name", oStringA()).Text();
      if (what == "Bone") {
        // A hull's bone is read without a turn, and BuildHull accordingly writes matrices and
        // poses that only move.
        BoneSource bone;
        bone.name = childName;
        bone.parent = c->GetAttributeString("parent", oStringA()).Text();
        bool ok = true;
        const Vec3 at = ReadVec3(c, "at", {}, &ok);
        if (!ok || bone.name.empty()) return Refuse(error, "hull '" + name + "': a bad <Bone>");
        bone.at = {at.x, at.y, at.z};
        hull.bones.push_back(bone);
      } else if (what == "FloatChannel" || what == "FlagChannel") {
        if (childName.empty()) return Refuse(error, "hull '" + name + "': a channel without a name");
        (what == "FloatChannel" ? hull.floatChannels : hull.flagChannels).push_back(childName);
      } else if (what == "Material") {
        const std::string role = c->GetAttributeString("role", oStringA()).Text();
        const auto* found = std::find(std::begin(kMaterialRoles), std::end(kMaterialRoles), role);
        if (found == std::end(kMaterialRoles) || childName.empty()) {
          return Refuse(error, "hull '" + name + "': a <Material> needs a name and one of the roles");
        }
        // The role picks the place, so materials may be given in any order and a repeated role
        // replaces the earlier name. BuildHull refuses roles left empty.
        hull.materials[static_cast<size_t>(found - std::begin(kMaterialRoles))] = childName;
      } else if (what == "Pennant") {
        hull.pennantColumns = c->GetAttributeUInt("columns", hull.pennantColumns);
        hull.pennantRows = c->GetAttributeUInt("rows", hull.pennantRows);
        hull.pennantLength = c->GetAttributeFloat("length", hull.pennantLength);
        hull.pennantHeight = c->GetAttributeFloat("height", hull.pennantHeight);
        // The product bounds the whole pennant, not a side: 64 x 64 is the largest square grid.
        if (hull.pennantColumns < 2 || hull.pennantRows < 2 || hull.pennantColumns * hull.pennantRows > 4096 ||
            !(hull.pennantLength > 0 && hull.pennantHeight > 0)) {
          return Refuse(error, "hull '" + name + "': the pennant needs 2 to 4096 particles a side and a size");
        }
      }
    }
    out->hulls.push_back(hull);
  }
  return true;
}

// Checks the description first and fills the set afterwards, mesh by mesh. Streams, links and
// levels refer to each other by number, so a stream added or moved in here needs the link and
// level tables near the end changed with it.
bool BuildHull(const HullSource& hull, ModelSet2Params* out, std::string* error) {
  const std::string where = "hull '" + hull.name + "': ";
  // The skeleton: bones in the given order, parents before children.
  Rig rig;
  rig.blendEntries = 3;
  std::vector<uint8_t> parents;
  for (const BoneSource& b : hull.bones) {
    if (rig.index.count(b.name) != 0) return Refuse(error, where + "bone '" + b.name + "' given twice");
    uint8_t parent = 255;
    if (!b.parent.empty()) {
      const auto it = rig.index.find(b.parent);
      // The map holds the bones read so far, so a parent given later is as unknown as a misspelt
      // one. Parents therefore have lower numbers than their children and a cycle cannot be
      // described.
      if (it == rig.index.end()) return Refuse(error, where + "bone '" + b.name + "' names a later or unknown parent");
      parent = static_cast<uint8_t>(it->second);
    }
    rig.index.emplace(b.name, static_cast<uint32_t>(rig.at.size()));
    rig.at.push_back(ToVec(b.at));
    parents.push_back(parent);
  }
  // Index 255 means no parent, which leaves 0 to 254 for bones.
  if (rig.at.size() > 255) return Refuse(error, where + "more than 255 bones");
  for (uint32_t i = 0; i < kHullBoneCount; ++i) {
    if (rig.index.count(kHullBones[i]) == 0) return Refuse(error, where + "no bone '" + kHullBones[i] + "'");
  }
  for (size_t m = 0; m < hull.materials.size(); ++m) {
    if (hull.materials[m].empty()) return Refuse(error, where + "no material for '" + kMaterialRoles[m] + "'");
  }
  if (hull.flagChannels.empty() || hull.floatChannels.empty()) {
    return Refuse(error, where + "the gear needs a flag channel and a float channel");
  }

  ModelSet2Params& p = *out;
  p = ModelSet2Params();
  p.name = hull.set;
  // Declaration 0: "uv"; declaration 1: "uv" and the bones of a window.
  p.declarations = {{{"uv", 0, o3dFormat_R32G32f_In32}},
                    {{"uv", 0, o3dFormat_R32G32f_In32}, {"BlendIndices", 0, o3dFormat_R8G8B8A8u_In8}}};
  Model2ModelParams model;
  model.name = hull.name;
  // With a capsule the radius is half the diagonal of the hull's box: 4 x 3 x 12 has the diagonal
  // 13 and the radius 6.5. Otherwise it is half the length with one unit to spare.
  model.sphere[3] =
      hull.capsuleRadius > 0.0f
          ? 0.5f * std::sqrt(hull.width * hull.width + hull.height * hull.height + hull.length * hull.length)
          : 0.5f * hull.length + 1.0f;
  for (size_t m = 0; m < hull.materials.size(); ++m) {
    const uint16_t name = modelblocks::Model2Name(&p, hull.materials[m]);
    model.materialSlots.push_back({name, 0, m == 1 ? omModel2MaterialSlot::kLayered : uint8_t{0}});
  }
  model.paletteBoneCount = static_cast<uint16_t>(rig.at.size());
  // Two-bone blends at the knees (strut and leg, evenly).
  for (const GearLeg& g : kGear) {
    // The weights 128 and 127 add up to 255, the full weight of a byte, with the odd unit going to
    // the strut.
    model.blendEntries.push_back(
        {{static_cast<uint8_t>(rig.Bone(g.strut)), static_cast<uint8_t>(rig.Bone(g.leg)), 0, 0}, {128, 127, 0, 0}});
  }
  model.blendCounts[0] = static_cast<uint16_t>(model.blendEntries.size());

  const uint32_t body = rig.Palette("Body");
  std::vector<uint8_t> vertexBytes[2];
  p.parts.resize(2);
  // Level 0, part 0.
  {
    Model2PartParams& part = p.parts[0];
    std::vector<uint8_t>& vb = vertexBytes[0];
    uint32_t rearTriangles = 0;
    const Mesh hullMesh = Body(hull, hull.segments, body, &rearTriangles);
    omModel2Stream s = StreamRecord(0, 1, 1 | 1 << kModel2TangentShift, hullMesh, 1);
    PutGroups(&part, &s, {{rearTriangles, -1, static_cast<uint16_t>(rig.Bone("Body"))}, {hullMesh.Triangles(), -1, 0}});
    s.firstIndexOffset = AppendIndices(&part.indices, hullMesh);
    // 32 is the size of a WriteMain vertex with one tangent and blend indices, so the offset is a
    // whole number of vertices.
    s.vertexOffset = PadTo(&vb, 32);
    WriteMain(&vb, hullMesh, 1, true, 0, rig.blendEntries);
    model.streams.push_back(s);

    Mesh canopy;
    const Vec3 c = rig.At("Canopy");
    // The palette answer is unused here: these vertices are written without blend indices, and the
    // whole stream follows the one bone set below.
    canopy.Box(c, {0.35f * hull.width, 0.15f * hull.height, 0.1f * hull.length}, [&](Vec3) { return 0u; });
    s = StreamRecord(0, 0, 0, canopy, 1);
    s.bone = static_cast<uint16_t>(rig.Bone("Canopy"));
    PutGroups(&part, &s, {{canopy.Triangles(), -1, 0}});
    s.firstIndexOffset = AppendIndices(&part.indices, canopy);
    s.vertexOffset = PadTo(&vb, 24);
    WriteMain(&vb, canopy, 0, false, 0, 0);
    model.streams.push_back(s);

    uint32_t legVertices = 0, legTriangles = 0;
    const Mesh gear = Gear(rig, &legVertices, &legTriangles);
    // Overwrites s completely. The same gear is built again for level 1, there without the morph.
    PutGear(gear, legVertices, legTriangles, true, 0, 1, &part, &vb, &s);
    model.streams.push_back(s);

    const uint8_t grey[4] = {150, 150, 160, 255}, dark[4] = {60, 60, 70, 255};
    const Vec3 base = rig.At("TurretBase"), gun = rig.At("TurretGun");
    const Mesh turret = JoinStrips(Tube(base, base + Vec3{0, 0.3f, 0}, 0.5f, 8, rig.Palette("TurretBase"), grey),
                                   Tube(gun, gun + Vec3{0, 0, 1.5f}, 0.08f, 8, rig.Palette("TurretGun"), dark));
    s = StreamRecord(0, 0, 3 | kModel2Colour | kModel2Strip, turret, 1);
    // For a strip the group ends at an index count: two tubes of 18 indices and the two joining
    // ones make 38.
    PutGroups(&part, &s, {{static_cast<uint32_t>(turret.indices.size()), -1, 0}});
    s.firstIndexOffset = AppendIndices(&part.indices, turret);
    // Two runs of data for one stream: 24-byte packed vertices first, then the 8-byte extras, each
    // at a multiple of its own size.
    s.packedOffset = PadTo(&vb, 24);
    WritePacked(&vb, turret, 0, true);
    s.vertexOffset = PadTo(&vb, 8);
    WriteExtras(&vb, turret);
    model.streams.push_back(s);

    omModel2SimPiece piece{};
    PutPennant(hull, rig, &part, &vb, &piece);
    model.simPieces.push_back(piece);
  }
  // Level 1, part 1: a coarser body and the gear without the bulge.
  {
    Model2PartParams& part = p.parts[1];
    std::vector<uint8_t>& vb = vertexBytes[1];
    uint32_t rearTriangles = 0;
    // Half the segments, but not fewer than two, since Body needs a station in the middle to set
    // rearTriangles: 3 segments would otherwise become 1.
    const Mesh hullMesh = Body(hull, std::max<uint32_t>(2, hull.segments / 2), body, &rearTriangles);
    omModel2Stream s = StreamRecord(1, 1, 1 | 1 << kModel2TangentShift, hullMesh, 2);
    PutGroups(&part, &s, {{hullMesh.Triangles(), -1, static_cast<uint16_t>(rig.Bone("Body"))}});
    s.firstIndexOffset = AppendIndices(&part.indices, hullMesh);
    s.vertexOffset = PadTo(&vb, 32);
    // The window starts at the Body bone, so the index written for these vertices is 0, whereas
    // level 0 counts from bone 0.
    WriteMain(&vb, hullMesh, 1, true, rig.Bone("Body"), rig.blendEntries);
    model.streams.push_back(s);
    uint32_t legVertices = 0, legTriangles = 0;
    const Mesh gear = Gear(rig, &legVertices, &legTriangles);
    PutGear(gear, legVertices, legTriangles, false, 1, 2, &part, &vb, &s);
    model.streams.push_back(s);
  }
  // The vertex bytes were gathered outside the parts and are stored once both levels are complete;
  // bytes added to them later would be lost.
  for (int k = 0; k < 2; ++k) p.parts[k].vertices = vertexBytes[k];
  for (const omModel2Stream& s : model.streams) {
    if (s.vertexCount > 0xFFFF) return Refuse(error, where + "a stream of more than 65535 vertices");
  }

  // Links: level 0 streams 0-3 and the pennant, level 1 streams 4 and 5.
  model.links = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {0, 4}, {2, 5}};
  const uint16_t bones = static_cast<uint16_t>(rig.at.size());
  // Level 1 gets the bones up to GearDoorRight. The bones its body and gear use have to stand no
  // later than that one in the description; those after it, such as a mast listed last, are left
  // out.
  const uint16_t levelOneBones = static_cast<uint16_t>(rig.Bone("GearDoorRight") + 1);
  // The last four numbers are two link ranges, first and end, for streams and then pieces: level 0
  // has links 0 to 3 and piece link 4, level 1 has links 5 and 6 and an empty piece range.
  model.levels = {{0, 0, bones, 0, 4, 4, 5}, {0, 1, std::min(bones, levelOneBones), 5, 7, 7, 7}};

  // Collision shapes of the pennant: a sphere on the body below the mast's
  // tip, a capsule along the mast.
  const Vec3 mast = rig.At("Mast"), tip = rig.At("MastTip");
  const Vec3 sphere = tip + Vec3{0, -1.2f * hull.pennantHeight, -0.5f * hull.pennantLength};
  model.spheres = {{{sphere.x, sphere.y, sphere.z}, 0.3f, rig.Bone("Body")}};
  const Vec3 axis = tip - mast;
  // The capsule is given by its start and the vector to its other end, not by two points.
  model.capsules = {{{mast.x, mast.y, mast.z}, {axis.x, axis.y, axis.z}, 0.06f, 1.0f, rig.Bone("Mast")}};

  modelblocks::SkeletonParams skeleton;
  for (const BoneSource& b : hull.bones) skeleton.nodes.push_back(modelblocks::Model2Name(&p, b.name));
  skeleton.groups = {modelblocks::Model2Name(&p, "Channels")};
  // Channels are added in the order of the description, so their positions agree with the slot
  // numbers that the animation reader looks up in the same lists.
  for (const std::string& f : hull.floatChannels) skeleton.members.push_back(modelblocks::Model2Name(&p, f));
  skeleton.ranges = {{0, static_cast<uint16_t>(hull.floatChannels.size())}};
  for (const std::string& f : hull.flagChannels) skeleton.extras.push_back(modelblocks::Model2Name(&p, f));
  skeleton.parents = parents;
  for (size_t i = 0; i < rig.at.size(); ++i) {
    const Vec3 at = rig.at[i];
    // Undoes the bone's place by moving back from it. For a bone at 0, 2, 5 the last row is 0, -2,
    // -5; no turn is needed because hull bones have none.
    const float inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -at.x, -at.y, -at.z, 1};
    skeleton.inverseBind.insert(skeleton.inverseBind.end(), inverse, inverse + 16);
    const Vec3 local = parents[i] == 255 ? at : at - rig.at[parents[i]];
    // The local place is relative to the parent: a bone at 0, 2, 5 under a parent at 0, 1, 5 is
    // stored as 0, 1, 0. The last four values are the quaternion without a turn.
    const float pose[8] = {local.x, local.y, local.z, 1, 0, 0, 0, 1};
    skeleton.bindPose.insert(skeleton.bindPose.end(), pose, pose + 8);
  }
  model.skeleton = modelblocks::BuildSkeletonBlock(skeleton);
  // The capsule decides between the two physics forms: with it a single body of box and capsule,
  // without it a hull body with a hinged turret.
  model.physics = hull.capsuleRadius > 0.0f ? ShipHullPhysics(hull) : HullPhysics(hull, rig);
  p.models = {model};
  return true;
}

// Calls the collision mesh builder with the resource arena, so the arena has to be started before,
// as the tool's main function does.
bool BuildCrate(const CrateSource& crate, modelblocks::ModelSetParams* out, std::string* error) {
  modelblocks::ModelSetParams& p = *out;
  p = modelblocks::ModelSetParams();
  p.name = crate.set;
  const uint16_t material = modelblocks::ModelName(&p, "StandInCrateWood");
  Mesh box;
  const float h = 0.5f * crate.size;
  // Raised by half its size, so the crate stands on y = 0 instead of being sunk to its middle;
  // size 2 reaches from 0 to 2. The bounding sphere and the collision corners below are raised
  // likewise.
  box.Box({0, h, 0}, {h, h, h}, [](Vec3) { return 0u; });
  modelblocks::ModelBufferParams buffer;
  buffer.flags = ModelSetBuffer::kIndexUsage | ModelSetBuffer::kVertexUsage;
  AppendAll(&buffer.indices, box.indices);
  // Vertex format 9: four half-float position, normal, tangent, one
  // texture coordinate pair (signed normalised).
  for (const Vertex& v : box.vertices) {
    const uint16_t position[4] = {ToHalf(v.p.x), ToHalf(v.p.y), ToHalf(v.p.z), ToHalf(1.0f)};
    Append(&buffer.vertices, position);
    Append(&buffer.vertices, PackDirection(v.n, 0.0f));
    Append(&buffer.vertices, PackDirection(v.t, 1.0f));
    const int16_t uv[2] = {ToSnorm16(v.uv[0]), ToSnorm16(v.uv[1])};
    Append(&buffer.vertices, uv);
  }
  p.buffers = {buffer};
  modelblocks::ModelParams model;
  model.name = crate.name;
  model.sphere[1] = h;
  // The factor is the square root of 3 rounded up, the distance from a cube's centre to a corner
  // in half sizes, so the corners lie just inside the sphere.
  model.sphere[3] = h * 1.7321f;
  model.names = {material};
  ModelMesh mesh{};
  mesh.bufferIndex = 0;
  mesh.firstLink = 0;
  mesh.endLink = 1;
  model.meshes = {mesh};
  model.links = {{0, 0}};
  ModelDrawItem item{};
  item.indexCount = static_cast<uint32_t>(box.indices.size());
  item.vertexCount = static_cast<uint32_t>(box.vertices.size());
  item.vertexFormat = 9;
  model.drawItems = {item};
  // The collision mesh: the box's triangles over its eight corners.
  std::vector<float> corners;
  for (int k = 0; k < 8; ++k) {
    // The bits of k choose the side: bit 0 for x, bit 1 for y and bit 2 for z. Corner 6 is at -h,
    // 2h, h. The face list below uses these numbers. Eight shared corners are enough, as collision
    // needs no normal per face.
    corners.insert(corners.end(), {(k & 1) ? h : -h, (k & 2) ? 2 * h : 0.0f, (k & 4) ? h : -h});
  }
  uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  oPhysics::TriangleMesh* collision =
      oPhysics::TriangleMesh::Build(ResourceArena::Get(), corners.data(), 12, 8, faces, 36, nullptr, nullptr, 0);
  std::vector<uint8_t> blob;
  const bool written = meshblob::WriteMeshBlob(collision, &blob);
  // The blob is a separate byte vector, so the mesh can go before the result is looked at.
  // Releasing it ahead of the test covers the failure path as well.
  if (collision != nullptr) collision->Release();
  if (!written) return Refuse(error, "crate '" + crate.name + "': the collision mesh could not be built");
  model.collisionPresent = true;
  model.collisionMeshes = {blob};
  p.models = {model};
  return true;
}

bool BuildRock(const RockSource& rock, modelblocks::ModelSetParams* out) {
  modelblocks::ModelSetParams& p = *out;
  p = modelblocks::ModelSetParams();
  p.name = rock.set;
  const uint16_t material = modelblocks::ModelName(&p, rock.material);
  modelblocks::ModelParams model;
  model.name = rock.name;
  model.names = {material};
  // Level l is a sphere of 12 >> l latitude bands and twice as many
  // longitude bands, its radius moved in and out by smooth lumps that every
  // level shares: 0.85 to 1.0 of the radius.
  const float lump[3] = {static_cast<float>(rock.seed % 7) + 1.0f, static_cast<float>(rock.seed % 5) + 2.0f,
                         static_cast<float>(rock.seed % 3) + 1.5f};
  // The seed acts through its remainders by 7, 5 and 3, so seeds that differ by 105 give the same
  // rock; seed 10 gives the factors 4, 2 and 2.5. The coarser levels sample this same function, so
  // their vertices lie on the same surface and the outline changes little between levels.
  auto surface = [&](float theta, float phi) {
    const float bump = 0.5f + 0.25f * std::sin(lump[0] * theta + lump[1] * phi) +
                       0.25f * std::cos(lump[2] * phi - 0.5f * lump[0] * theta);
    const float r = rock.radius * (0.85f + 0.15f * bump);
    return Vec3{r * std::sin(theta) * std::cos(phi), r * std::cos(theta), r * std::sin(theta) * std::sin(phi)};
  };
  for (uint32_t level = 0; level < rock.levels; ++level) {
    // The levels have 12, 6 and 3 bands by 24, 12 and 6, which is 325, 91 and 28 vertices.
    const uint32_t rings = 12u >> level;
    const uint32_t segments = 2 * rings;
    Mesh mesh;
    for (uint32_t r = 0; r <= rings; ++r) {
      for (uint32_t c = 0; c <= segments; ++c) {
        const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        const float phi = 6.28318531f * static_cast<float>(c) / static_cast<float>(segments);
        Vertex v;
        v.p = surface(theta, phi);
        // The direction from the centre stands in for the true normal; the lumps are shallow and
        // are not taken into account.
        v.n = Normalise(v.p);
        v.t = Vec3{-std::sin(phi), 0.0f, std::cos(phi)};
        v.uv[0] = static_cast<float>(c) / static_cast<float>(segments);
        v.uv[1] = static_cast<float>(r) / static_cast<float>(rings);
        mesh.vertices.push_back(v);
      }
    }
    // One column more than segments, because the seam is doubled so that u can run to 1 there.
    const uint32_t columns = segments + 1;
    const auto at = [columns](uint32_t row, uint32_t column) { return static_cast<uint16_t>(row * columns + column); };
    for (uint32_t r = 0; r < rings; ++r) {
      for (uint32_t c = 0; c < segments; ++c) {
        mesh.indices.insert(mesh.indices.end(),
                            {at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r, c + 1)});
      }
    }
    modelblocks::ModelBufferParams buffer;
    buffer.flags = ModelSetBuffer::kIndexUsage | ModelSetBuffer::kVertexUsage;
    AppendAll(&buffer.indices, mesh.indices);
    // Vertex format 9, as the crate's.
    for (const Vertex& v : mesh.vertices) {
      const uint16_t position[4] = {ToHalf(v.p.x), ToHalf(v.p.y), ToHalf(v.p.z), ToHalf(1.0f)};
      Append(&buffer.vertices, position);
      Append(&buffer.vertices, PackDirection(v.n, 0.0f));
      Append(&buffer.vertices, PackDirection(v.t, 1.0f));
      const int16_t uv[2] = {ToSnorm16(v.uv[0]), ToSnorm16(v.uv[1])};
      Append(&buffer.vertices, uv);
    }
    p.buffers.push_back(buffer);
    // Each level has a buffer, a mesh, a link and a draw item of its own, all with the level's
    // number. The link joins material 0 to that draw item, so the four lists have to grow
    // together.
    ModelMesh mesh0{};
    mesh0.bufferIndex = static_cast<uint16_t>(level);
    mesh0.firstLink = static_cast<uint16_t>(level);
    mesh0.endLink = static_cast<uint16_t>(level + 1);
    model.meshes.push_back(mesh0);
    model.links.push_back({0, static_cast<uint16_t>(level)});
    ModelDrawItem item{};
    item.indexCount = static_cast<uint32_t>(mesh.indices.size());
    item.vertexCount = static_cast<uint32_t>(mesh.vertices.size());
    item.vertexFormat = 9;
    model.drawItems.push_back(item);
  }
  // Enough for all levels, since the lumps only ever take away from the radius.
  model.sphere[3] = rock.radius;
  // One body: a sphere of the rock's radius at its centre (the cells give
  // the rocks' bodies their own mass).
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(1);
  modelblocks::ShapeParams sphere;
  sphere.type = 0;
  sphere.fields.assign(20, 0);
  modelblocks::PutU32(&sphere.fields, 0, 1);
  modelblocks::PutF32(&sphere.fields, 16, rock.radius);
  physics.bodies[0].shapes = {sphere};
  model.physics = modelblocks::BuildPhysicsDescription(physics);
  p.models = {model};
  return true;
}

bool BuildBubble(const BubbleSource& bubble, ModelSet2Params* out, std::string* error) {
  const std::string where = "bubble '" + bubble.name + "': ";
  const float half[3] = {0.5f * bubble.width, 0.5f * bubble.height, 0.5f * bubble.length};
  // The ellipsoid: rings + 1 circles of segments + 1 vertices (the seam
  // doubled for its texture coordinates), from the tail (-z) to the nose.
  Mesh mesh;
  const uint32_t columns = bubble.segments + 1;
  for (uint32_t r = 0; r <= bubble.rings; ++r) {
    const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(bubble.rings);
    for (uint32_t c = 0; c <= bubble.segments; ++c) {
      const float phi = 6.28318531f * static_cast<float>(c) / static_cast<float>(bubble.segments);
      // theta runs from the tail to the nose, so the first ring collapses to a point at -z and the
      // last to one at +z.
      const Vec3 unit{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta)};
      Vertex v;
      v.p = {unit.x * half[0], unit.y * half[1], unit.z * half[2]};
      // The ellipsoid's normal: the unit direction divided by the axes.
      v.n = Normalise({unit.x / half[0], unit.y / half[1], unit.z / half[2]});
      v.t = Normalise({-std::sin(phi), std::cos(phi), 0.0f});
      v.uv[0] = static_cast<float>(c) / static_cast<float>(bubble.segments);
      v.uv[1] = static_cast<float>(r) / static_cast<float>(bubble.rings);
      mesh.vertices.push_back(v);
    }
  }
  // The limits in ReadSources keep a described bubble far below this; the test covers a source
  // struct filled in some other way, before the indices are cut to 16 bits.
  if (mesh.vertices.size() > 0xFFFF) return Refuse(error, where + "more than 65535 vertices");
  for (uint32_t r = 0; r < bubble.rings; ++r) {
    for (uint32_t c = 0; c < bubble.segments; ++c) {
      // a and b are the same column on neighbouring rings, and adding 1 moves along the ring. The
      // doubled seam means that the last segment needs no wrap.
      const uint16_t a = static_cast<uint16_t>(r * columns + c), b = static_cast<uint16_t>(a + columns);
      // Facing out.
      mesh.indices.insert(mesh.indices.end(), {a, static_cast<uint16_t>(a + 1), b, b, static_cast<uint16_t>(a + 1),
                                               static_cast<uint16_t>(b + 1)});
    }
  }

  ModelSet2Params& p = *out;
  p = ModelSet2Params();
  p.name = bubble.set;
  p.declarations = {{{"uv", 0, o3dFormat_R32G32f_In32}}};
  Model2ModelParams model;
  model.name = bubble.name;
  model.sphere[3] = std::max({half[0], half[1], half[2]});
  model.materialSlots.push_back({modelblocks::Model2Name(&p, bubble.material), 0, omModel2MaterialSlot::kLayered});
  model.paletteBoneCount = 1;
  p.parts.resize(1);
  Model2PartParams& part = p.parts[0];
  std::vector<uint8_t> vertices;
  omModel2Stream s = StreamRecord(0, 0, 0, mesh, 1);
  s.bone = 0;
  PutGroups(&part, &s, {{mesh.Triangles(), -1, 0}});
  s.firstIndexOffset = AppendIndices(&part.indices, mesh);
  // A WriteMain vertex without tangents and blend indices has 24 bytes, and the padding matches
  // it.
  s.vertexOffset = PadTo(&vertices, 24);
  WriteMain(&vertices, mesh, 0, false, 0, 0);
  part.vertices = vertices;
  model.streams.push_back(s);
  model.links = {{0, 0}};
  // One level with the single stream link 0 and an empty range of simulated pieces.
  model.levels = {{0, 0, 1, 0, 1, 1, 1}};

  modelblocks::SkeletonParams skeleton;
  skeleton.nodes.push_back(modelblocks::Model2Name(&p, "Root"));
  // The single bone has no parent and stays at the origin, so its inverse and its pose are both
  // the identity.
  skeleton.parents = {255};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  skeleton.inverseBind.insert(skeleton.inverseBind.end(), identity, identity + 16);
  const float pose[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  skeleton.bindPose.insert(skeleton.bindPose.end(), pose, pose + 8);
  model.skeleton = modelblocks::BuildSkeletonBlock(skeleton);

  // One body: a box of the half extents, of category 1 (what other bodies
  // meet) and 2 (what the weapons' probes and blasts look for: the bubble
  // is what they strike).
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(1);
  modelblocks::ShapeParams box;
  box.type = 1;
  box.fields.assign(44, 0);
  modelblocks::PutU32(&box.fields, 0, kBubbleFilter);
  modelblocks::PutF32(&box.fields, 32, half[0]);
  modelblocks::PutF32(&box.fields, 36, half[1]);
  modelblocks::PutF32(&box.fields, 40, half[2]);
  physics.bodies[0].shapes = {box};
  physics.bodies[0].mass = 1.0f;
  model.physics = modelblocks::BuildPhysicsDescription(physics);
  p.models = {model};
  return true;
}

namespace {

// Unit quaternions (x, y, z, w) for the skeleton rigs' bone turns.
using Quat = std::array<float, 4>;

// For a unit quaternion this is also the inverse, and the code below uses it as such; turns from
// ReadTurn are of unit length.
Quat Conjugate(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }

// The order matters: the product a b turns by b first and then by a.
Quat Multiply(const Quat& a, const Quat& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// v turned by q (q v q*).
Vec3 Rotate(const Quat& q, Vec3 v) {
  // The vector travels as a quaternion with w = 0. A turn of 90 degrees about y takes 1, 0, 0 to
  // 0, 0, -1.
  const Quat r = Multiply(Multiply(q, {v.x, v.y, v.z, 0.0f}), Conjugate(q));
  return {r[0], r[1], r[2]};
}

}  // namespace

// Makes a set without parts or streams: a skeleton with flag channels and, if a box is given, a
// physics body. Unlike a hull's, its bones may be turned, so matrices and poses include a
// rotation. The checks come before the output is reset.
bool BuildRig(const HullSource& rig, ModelSet2Params* out, std::string* error) {
  const std::string where = "rig '" + rig.name + "': ";
  std::map<std::string, uint8_t> index;
  std::vector<uint8_t> parents;
  std::vector<Vec3> at;
  std::vector<Quat> turns;
  for (const BoneSource& b : rig.bones) {
    if (index.count(b.name) != 0) return Refuse(error, where + "bone '" + b.name + "' given twice");
    uint8_t parent = 255;
    if (!b.parent.empty()) {
      const auto it = index.find(b.parent);
      if (it == index.end()) return Refuse(error, where + "bone '" + b.name + "' names a later or unknown parent");
      parent = it->second;
    }
    // Tested before the bone is added, so the index still fits a byte and never equals 255, the
    // mark for no parent.
    if (at.size() >= 255) return Refuse(error, where + "more than 255 bones");
    index.emplace(b.name, static_cast<uint8_t>(at.size()));
    at.push_back(ToVec(b.at));
    turns.push_back(b.turn);
    parents.push_back(parent);
  }
  if (at.empty()) return Refuse(error, where + "no bones");
  if (rig.flagChannels.size() > 255) return Refuse(error, where + "more than 255 flag channels");

  ModelSet2Params& p = *out;
  p = ModelSet2Params();
  p.name = rig.set;
  Model2ModelParams model;
  model.name = rig.name;
  // The distance of the farthest bone from the origin, but at least 1, so a rig with one bone at
  // the origin still has a sphere with some size.
  float reach = 1.0f;
  for (const Vec3& a : at) reach = std::max(reach, std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
  model.sphere[3] = reach;
  model.paletteBoneCount = static_cast<uint16_t>(at.size());

  modelblocks::SkeletonParams skeleton;
  for (const BoneSource& b : rig.bones) skeleton.nodes.push_back(modelblocks::Model2Name(&p, b.name));
  for (const std::string& f : rig.flagChannels) skeleton.extras.push_back(modelblocks::Model2Name(&p, f));
  skeleton.parents = parents;
  for (size_t i = 0; i < at.size(); ++i) {
    // The model-space frame's rows are the turned axes over the place; its
    // inverse has the transposed turn and the place brought back through it.
    const Vec3 rows[3] = {Rotate(turns[i], {1, 0, 0}), Rotate(turns[i], {0, 1, 0}), Rotate(turns[i], {0, 0, 1})};
    // A component of the inverse's last row: the place measured along a turned axis, negated.
    // Without a turn this is just the negated place, as in BuildHull.
    const auto back = [&](const Vec3& row) { return -(at[i].x * row.x + at[i].y * row.y + at[i].z * row.z); };
    const float inverse[16] = {rows[0].x, rows[1].x, rows[2].x, 0, rows[0].y,     rows[1].y,     rows[2].y,     0,
                               rows[0].z, rows[1].z, rows[2].z, 0, back(rows[0]), back(rows[1]), back(rows[2]), 1};
    skeleton.inverseBind.insert(skeleton.inverseBind.end(), inverse, inverse + 16);
    // The pose is the bone's place and turn within its parent's frame.
    const Quat parentTurn = parents[i] == 255 ? Quat{0, 0, 0, 1} : Conjugate(turns[parents[i]]);
    // A parent at the origin turned 90 degrees about y, with a child at 0, 0, -2 in the model,
    // gives the local place 2, 0, 0. Subtracting the places alone would be right only for an
    // unturned parent.
    const Vec3 local = Rotate(parentTurn, parents[i] == 255 ? at[i] : at[i] - at[parents[i]]);
    // Child and parent with the same turn cancel to the identity, so the pose holds only what the
    // bone adds to its parent.
    const Quat turn = Multiply(parentTurn, turns[i]);
    const float pose[8] = {local.x, local.y, local.z, 1, turn[0], turn[1], turn[2], turn[3]};
    skeleton.bindPose.insert(skeleton.bindPose.end(), pose, pose + 8);
  }
  model.skeleton = modelblocks::BuildSkeletonBlock(skeleton);
  // One size tells whether there is a box, because ReadSources accepts three positive sizes or
  // none.
  if (rig.box[0] > 0.0f) {
    model.physics = rig.capsuleRadius > 0.0f
                        ? BoxAndCapsulePhysics(rig.box[0], rig.box[1], rig.box[2], rig.capsuleRadius, rig.capsuleLength)
                        : modelblocks::BuildPhysicsDescription(BoxBodyPhysics(rig.box[0], rig.box[1], rig.box[2]));
    // The sphere is the box's: bones beyond it are places, not the body.
    model.sphere[3] = 0.5f * std::sqrt(rig.box[0] * rig.box[0] + rig.box[1] * rig.box[1] + rig.box[2] * rig.box[2]);
  }
  p.models = {model};
  return true;
}

// Hulls, rigs, bubbles and labels go to one list of sets and crates and rocks to the other, in
// this order. The pointer to the newest set is used before the next one is added, as growing the
// list may move its elements.
bool BuildPack(const Sources& sources, modelblocks::ModelPackParams* out, std::string* error) {
  *out = modelblocks::ModelPackParams();
  for (const HullSource& hull : sources.hulls) {
    out->sets2.emplace_back();
    if (!BuildHull(hull, &out->sets2.back(), error)) return false;
  }
  for (const HullSource& rig : sources.rigs) {
    out->sets2.emplace_back();
    if (!BuildRig(rig, &out->sets2.back(), error)) return false;
  }
  for (const CrateSource& crate : sources.crates) {
    out->sets.emplace_back();
    if (!BuildCrate(crate, &out->sets.back(), error)) return false;
  }
  for (const BubbleSource& bubble : sources.bubbles) {
    out->sets2.emplace_back();
    if (!BuildBubble(bubble, &out->sets2.back(), error)) return false;
  }
  for (const RockSource& rock : sources.rocks) {
    out->sets.emplace_back();
    // The result is ignored because BuildRock has no path that returns false.
    BuildRock(rock, &out->sets.back());
  }
  for (const LabelSource& label : sources.labels) {
    out->sets2.emplace_back();
    if (!BuildLabel(label, &out->sets2.back(), error)) return false;
  }
  return true;
}

bool BuildLabel(const LabelSource& label, ModelSet2Params* out, std::string* error) {
  (void)error;
  const float hw = 0.5f * label.width, hh = 0.5f * label.height;
  // The viewer's right is the model's -x (the map's face-the-camera turn).
  const float x = -label.offset[0], y = label.offset[1];
  // Top left, top right, bottom right, bottom left as the camera sees
  // them; facing +z.
  Mesh mesh;
  // Each corner is x, y, u, v. An offset of 1, 2 puts the centre at x = -1, y = 2, and u = 0 lies
  // at the larger x, which is the viewer's left.
  const float corners[4][4] = {
      {x + hw, y + hh, 0, 0}, {x - hw, y + hh, 1, 0}, {x - hw, y - hh, 1, 1}, {x + hw, y - hh, 0, 1}};
  Vertex v[4];
  for (int k = 0; k < 4; ++k) {
    v[k].p = {corners[k][0], corners[k][1], 0.0f};
    v[k].n = {0.0f, 0.0f, 1.0f};
    v[k].t = {1.0f, 0.0f, 0.0f};
    v[k].uv[0] = corners[k][2];
    v[k].uv[1] = corners[k][3];
  }
  // Counter-clockwise seen from +z.
  mesh.Quad(v[0], v[1], v[2], v[3]);

  ModelSet2Params& p = *out;
  p = ModelSet2Params();
  p.name = label.set;
  // The quad's texture coordinates under the name an effect's input reads
  // them by: a label effect samples its cell with them.
  p.declarations = {{{"TEXCOORD", 0, o3dFormat_R32G32f_In32}}};
  Model2ModelParams model;
  model.name = label.name;
  model.sphere[0] = x;
  model.sphere[1] = y;
  // Half the quad's diagonal around its own centre: a label 6 by 8 has the radius 5. The centre
  // moved with the offset above, so the radius need not include it.
  model.sphere[3] = std::sqrt(hw * hw + hh * hh);
  // A plain slot: the renderer draws a layered slot's pieces once for each
  // of its layers, which would add a label over itself as many times.
  model.materialSlots.push_back({modelblocks::Model2Name(&p, label.material), 0, uint8_t{0}});
  model.paletteBoneCount = 1;
  p.parts.resize(1);
  Model2PartParams& part = p.parts[0];
  std::vector<uint8_t> vertices;
  omModel2Stream s = StreamRecord(0, 0, 0, mesh, 1);
  s.bone = 0;
  PutGroups(&part, &s, {{mesh.Triangles(), -1, 0}});
  s.firstIndexOffset = AppendIndices(&part.indices, mesh);
  s.vertexOffset = PadTo(&vertices, 24);
  WriteMain(&vertices, mesh, 0, false, 0, 0);
  part.vertices = vertices;
  model.streams.push_back(s);
  model.links = {{0, 0}};
  model.levels = {{0, 0, 1, 0, 1, 1, 1}};

  modelblocks::SkeletonParams skeleton;
  skeleton.nodes.push_back(modelblocks::Model2Name(&p, "Root"));
  skeleton.parents = {255};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  skeleton.inverseBind.insert(skeleton.inverseBind.end(), identity, identity + 16);
  const float pose[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  skeleton.bindPose.insert(skeleton.bindPose.end(), pose, pose + 8);
  model.skeleton = modelblocks::BuildSkeletonBlock(skeleton);
  // No physics is set: a label is drawn but has no body.
  p.models = {model};
  return true;
}

namespace {

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Refuse(error, "cannot read " + path);
  std::stringstream in;
  in << file.rdbuf();
  *text = in.str();
  return true;
}

// The text variable serves both files, which works because the sources are already parsed into
// their own structs. They must stay alive until the animations are read, since those are checked
// against them.
bool ReadPack(const std::string& xml, modelblocks::ModelPackParams* pack, std::string* error,
              const std::string& anims = std::string()) {
  std::string text;
  Sources sources;
  if (!ReadText(xml, &text, error) || !ReadSources(text, &sources, error) || !BuildPack(sources, pack, error)) {
    return false;
  }
  if (anims.empty()) return true;
  if (!ReadText(anims, &text, error)) return false;
  // The reason goes into a string of its own so that the animation file's path can be put before
  // it; with two input files the message has to say which one failed.
  std::string why;
  if (!ReadHullAnims(text, sources, pack, &why)) return Refuse(error, anims + ": " + why);
  return true;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that failed to open leaves the stream in a failed state, so this one test reports that
  // as well as a failed write.
  return static_cast<bool>(out);
}

}  // namespace

bool WriteStandInModelSeeds(const std::string& xml, const std::string& folder, std::string* error) {
  modelblocks::ModelPackParams pack;
  if (!ReadPack(xml, &pack, error)) return false;
  const std::filesystem::path root(folder);
  std::error_code ignored;
  // Errors are ignored here, as an existing folder is fine and a folder that could not be made
  // shows up when the first seed cannot be written.
  std::filesystem::create_directories(root / "model2_set_fuzzer", ignored);
  std::filesystem::create_directories(root / "model_set_fuzzer", ignored);
  // One seed per set, named after the set, so two sets of the same name in one list would end up
  // in the same file.
  for (const ModelSet2Params& set : pack.sets2) {
    if (!WriteFile(root / "model2_set_fuzzer" / set.name, modelblocks::Model2SetFuzzInput(set))) {
      return Refuse(error, "cannot write the seed of " + set.name);
    }
  }
  for (const modelblocks::ModelSetParams& set : pack.sets) {
    if (!WriteFile(root / "model_set_fuzzer" / set.name, modelblocks::ModelSetFuzzInput(set))) {
      return Refuse(error, "cannot write the seed of " + set.name);
    }
  }
  return true;
}

bool WriteStandInModels(const std::string& xml, const std::string& base, std::string* error, const std::string& anims) {
  modelblocks::ModelPackParams pack;
  if (!ReadPack(xml, &pack, error, anims)) return false;
  PackWriterOutput out;
  // The pack is first serialised in memory and only then written, so a description that is refused
  // does not touch files at the target.
  if (!modelblocks::WriteModelPack(pack, out, error)) return false;
  if (!out.WriteFiles(base)) return Refuse(error, "cannot write " + base);
  return true;
}

}  // namespace standin_models
