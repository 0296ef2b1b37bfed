/*
 * Serialises a described star system into fixed-size records inside a BlockBuilder, and supplies a
 * sample Sol to serialise. Each writer reserves its record, fills it at fixed byte offsets and
 * returns its block offset, which the parent links with PointAt. Nodes and children recurse into
 * each other, and the system record comes after the whole tree. Offset 0 means "no record"
 * throughout, which is why WriteAuthoredSystem never lets a record start there. SlottedBytes then
 * gives the bytes with block offsets in the pointer slots.
 */
#include "tools/standin_galaxy/authored_system_writer.h"

namespace standin {
namespace {

// A value takes 8 bytes: the float, then a 16-bit unit and a 16-bit present mark. This is why
// consecutive values below sit 8 apart.
void PutValue(BlockBuilder* b, uint32_t at, const AuthoredValueDesc& v) {
  b->PutF32(at, v.value);
  b->PutU16(at + 4, v.unit);
  b->PutU16(at + 6, v.present);
}

// An empty text registers no pointer, so its slot stays as Reserve left it.
void PutText(BlockBuilder* b, uint32_t slot, const std::string& text) {
  if (!text.empty()) b->PointAtText(slot, text.c_str());
}

// Aligned to 8, unlike the other records of the tree, because a 64-bit id sits at offset 32.
uint32_t WriteStation(const AuthoredStationDesc& s, BlockBuilder* b) {
  b->Align(8);
  const uint32_t at = b->Reserve(72);
  PutText(b, at, s.name);
  b->PutF32(at + 4, s.influenceRadius);
  b->PutF32(at + 8, s.size);
  for (int i = 0; i < 3; ++i) b->PutF32(at + 12 + 4 * i, s.rotation[i]);
  PutText(b, at + 24, s.texts[0]);
  PutText(b, at + 28, s.texts[1]);
  b->PutU64(at + 32, s.id);
  return at;
}

uint32_t WriteBody(const AuthoredBodyDesc& d, BlockBuilder* b) {
  b->Align(4);
  const uint32_t at = b->Reserve(60);
  b->PutU8(at, d.type);
  b->PutU8(at + 1, d.atmosphereClass);
  b->PutU8(at + 2, d.atmosphereThickness);
  b->PutU8(at + 3, d.classCode);
  b->PutU8(at + 4, d.volcanismStrength);
  b->PutU8(at + 5, d.spinFixed);
  b->PutU8(at + 6, d.settlementFlag);
  PutText(b, at + 8, d.starKey);
  PutText(b, at + 12, d.name);
  PutValue(b, at + 16, d.mass);
  PutValue(b, at + 24, d.radius);
  PutValue(b, at + 32, d.rotationPeriod);
  PutValue(b, at + 40, d.tilt);
  // The vector serves as an optional: only its first element is written. Reserving the block now
  // does not disturb the body record, since `at` is an offset and not an address.
  if (!d.atmosphere.empty()) {
    const AuthoredAtmosphereDesc& a = d.atmosphere[0];
    b->Align(4);
    const uint32_t block = b->Reserve(112);
    b->PutF32(block, a.surfaceTemperature);
    // Thirteen pairs of floats follow the temperature: the last pair starts at 4 + 8 * 12 = 100
    // and ends at 108, where the two flag bytes begin.
    for (int i = 0; i < 13; ++i) {
      b->PutF32(block + 4 + 8 * i, a.amounts[i][0]);
      b->PutF32(block + 8 + 8 * i, a.amounts[i][1]);
    }
    b->PutU8(block + 108, a.lifeFlags);
    b->PutU8(block + 109, a.terraformed);
    b->PointAt(at + 48, block);
  }
  if (!d.station.empty()) b->PointAt(at + 56, WriteStation(d.station[0], b));
  return at;
}

uint32_t WriteCluster(const AuthoredClusterDesc& c, BlockBuilder* b) {
  // The station is written before the cluster reserves its own record, and 0 records that there is
  // none.
  const uint32_t station = c.station.empty() ? 0 : WriteStation(c.station[0], b);
  b->Align(4);
  const uint32_t at = b->Reserve(52);
  PutValue(b, at, c.distance);
  PutValue(b, at + 8, c.verticalOffset);
  PutValue(b, at + 16, c.angle);
  b->PutU8(at + 24, c.kind);
  PutValue(b, at + 28, c.mass);
  PutValue(b, at + 36, c.radius);
  PutText(b, at + 44, c.name);
  if (station != 0) b->PointAt(at + 48, station);
  return at;
}

// Writes an array of 4-byte pointer slots, one for each target offset in the order given. Callers
// skip it for empty lists and use 0 instead.
uint32_t WriteList(const std::vector<uint32_t>& slots, BlockBuilder* b) {
  b->Align(4);
  const uint32_t at = b->Reserve(static_cast<uint32_t>(4 * slots.size()));
  for (size_t i = 0; i < slots.size(); ++i) b->PointAt(at + static_cast<uint32_t>(4 * i), slots[i]);
  return at;
}

// Declared ahead because a child carries nodes and a node holds children.
uint32_t WriteNode(const AuthoredNodeDesc& n, BlockBuilder* b);

// Writes what the child refers to first, then a 72-byte record with one of two layouts. Kind 2 is
// an orbit with seven values and the nodes it carries; any other kind takes the belt or ring
// layout with its cluster list.
uint32_t WriteChild(const AuthoredChildDesc& c, BlockBuilder* b) {
  std::vector<uint32_t> carried;
  for (const AuthoredNodeDesc& node : c.carried) carried.push_back(WriteNode(node, b));
  std::vector<uint32_t> clusters;
  for (const AuthoredClusterDesc& cluster : c.clusters) clusters.push_back(WriteCluster(cluster, b));
  const uint32_t list = clusters.empty() ? 0 : WriteList(clusters, b);
  b->Align(4);
  const uint32_t at = b->Reserve(72);
  b->PutU8(at, c.kind);
  if (c.kind == 2) {
    for (int i = 0; i < 7; ++i) PutValue(b, at + 4 + 8 * i, c.orbit[i]);
    // The record has room for three carried nodes, at offsets 60, 64 and 68.
    for (size_t i = 0; i < carried.size() && i < 3; ++i) b->PointAt(at + 60 + static_cast<uint32_t>(4 * i), carried[i]);
  } else {
    b->PutU8(at + 1, c.ringClass);
    PutValue(b, at + 4, c.innerRadius);
    PutValue(b, at + 12, c.outerRadius);
    PutValue(b, at + 20, c.thickness);
    PutValue(b, at + 28, c.mass);
    if (list != 0) b->PointAt(at + 36, list);
    // The count is a single byte, so a list must stay within 255 clusters; the child count in
    // WriteNode has the same limit.
    b->PutU8(at + 40, static_cast<uint8_t>(clusters.size()));
    PutText(b, at + 44, c.name);
    PutValue(b, at + 56, c.angle);
    PutValue(b, at + 64, c.period);
  }
  return at;
}

// Kind 0 is a body in a 16-byte record; any other kind is a 76-byte record with seven orbit values
// and two member nodes, and its body is not written. Both end with a child list and its count, at
// different offsets.
uint32_t WriteNode(const AuthoredNodeDesc& n, BlockBuilder* b) {
  std::vector<uint32_t> members;
  for (const AuthoredNodeDesc& m : n.members) members.push_back(WriteNode(m, b));
  const uint32_t body = n.kind == 0 ? WriteBody(n.body, b) : 0;
  std::vector<uint32_t> children;
  for (const AuthoredChildDesc& c : n.children) children.push_back(WriteChild(c, b));
  const uint32_t list = children.empty() ? 0 : WriteList(children, b);
  b->Align(4);
  if (n.kind == 0) {
    const uint32_t at = b->Reserve(16);
    b->PutU8(at, 0);
    b->PointAt(at + 4, body);
    if (list != 0) b->PointAt(at + 8, list);
    b->PutU8(at + 12, static_cast<uint8_t>(children.size()));
    return at;
  }
  const uint32_t at = b->Reserve(76);
  b->PutU8(at, 1);
  for (int i = 0; i < 7; ++i) PutValue(b, at + 4 + 8 * i, n.orbit[i]);
  // Members are linked only as a pair; with any other count both slots are left without a pointer.
  if (members.size() == 2) {
    b->PointAt(at + 60, members[0]);
    b->PointAt(at + 64, members[1]);
  }
  if (list != 0) b->PointAt(at + 68, list);
  b->PutU8(at + 72, static_cast<uint8_t>(children.size()));
  return at;
}

// Units: distance 1 km, 2 AU; mass 2 Earth masses, 3 10^15 kg; time 3
// days; angle 0 degrees.
constexpr uint16_t kKm = 1, kAu = 2, kEarths = 2, kPetagrams = 3, kDays = 3, kDegrees = 0;

// Fixes the units its callers must use: Earth masses, kilometres, days and degrees. A unit code
// has meaning only beside its quantity, as 2 is AU for a distance but Earth masses for a mass.
AuthoredNodeDesc Planet(const char* name, uint8_t classCode, float earthMasses, float radiusKm, float days,
                        float tiltDegrees) {
  AuthoredNodeDesc n;
  n.body.type = 1;
  n.body.name = name;
  n.body.classCode = classCode;
  n.body.mass = Given(earthMasses, kEarths);
  n.body.radius = Given(radiusKm, kKm);
  n.body.rotationPeriod = Given(days, kDays);
  n.body.tilt = Given(tiltDegrees, kDegrees);
  return n;
}

// An orbit of semi-major axis a (in `unit`), eccentricity e and inclination
// i (degrees) carrying `payload`.
AuthoredChildDesc OrbitOf(AuthoredNodeDesc payload, float a, uint16_t unit, float e, float i) {
  AuthoredChildDesc c;
  c.kind = 2;
  c.orbit[0] = Given(a, unit);
  c.orbit[1] = Given(e, 0);
  // Index 3 holds the inclination. Indices 2 and 4 to 6 are not given here and keep the
  // description's defaults.
  c.orbit[3] = Given(i, kDegrees);
  c.carried.push_back(std::move(payload));
  return c;
}

}  // namespace

AuthoredValueDesc Given(float value, uint16_t unit) { return AuthoredValueDesc{value, unit, 1}; }

uint32_t WriteAuthoredSystem(const AuthoredSystemDesc& system, BlockBuilder* block) {
  // Keeps offset 0 free in an empty block. Otherwise the first record written could land there,
  // and a station at 0, for example, would be taken by WriteCluster as absent and never linked.
  if (block->Size() == 0) block->Reserve(16);
  const uint32_t root = WriteNode(system.root, block);
  block->Align(16);
  // This record follows the tree it points to, so callers must use the returned offset to find it.
  // A block with earlier content is simply appended to.
  const uint32_t at = block->Reserve(36);
  block->PutU32(at, system.fullyAuthored);
  for (int i = 0; i < 3; ++i) PutValue(block, at + 4 + 8 * i, system.angles[i]);
  block->PointAt(at + 28, root);
  PutText(block, at + 32, system.name);
  return at;
}

// Works on a copy and stores each target as a little-endian offset from the block's start: target
// 0x1234 becomes 34 12 00 00. ArenaImage::Place differs in adding the arena offset.
std::vector<uint8_t> SlottedBytes(const BlockBuilder& block) {
  std::vector<uint8_t> bytes = block.Bytes();
  for (const BlockBuilder::Pointer& p : block.Pointers()) {
    for (int i = 0; i < 4; ++i) bytes[p.slot + i] = static_cast<uint8_t>(p.target >> (8 * i));
  }
  return bytes;
}

// Builds each planet with its moons first and attaches it to the sun at the end. OrbitOf and
// push_back store copies here, so later changes to a local planet would not reach the system.
AuthoredSystemDesc StandInSol() {
  AuthoredSystemDesc sol;
  sol.name = "Sol";
  sol.fullyAuthored = 1;
  AuthoredNodeDesc& sun = sol.root;
  sun.body.type = 0;
  sun.body.name = "Sol";
  sun.body.starKey = "Sol";
  sun.body.rotationPeriod = Given(25.38f, kDays);
  sun.body.tilt = Given(7.25f, kDegrees);

  // Planet class codes: 0 Earth-like, 3 metal-rich, 4 high metal content,
  // 5 rocky, 8 water giant, 12 gas giant of Sudarsky class I.
  AuthoredNodeDesc mercury = Planet("Mercury", 3, 0.0553f, 2439.7f, 58.646f, 0.034f);
  // A tilt above 90 degrees expresses retrograde spin while the period stays positive; Uranus at
  // 97.77 does the same.
  AuthoredNodeDesc venus = Planet("Venus", 4, 0.815f, 6051.8f, 243.025f, 177.36f);
  // An explicit atmosphere: 93 Earth atmosphere masses, 96.5 per cent
  // carbon dioxide and 3.5 per cent nitrogen, at 737 K.
  AuthoredAtmosphereDesc venusAir;
  venusAir.surfaceTemperature = 737.0f;
  // Amounts follow from the shares: 93 * 0.965 is about 89.7, close to index 2, and 93 * 0.035 is
  // about 3.26, at index 6.
  venusAir.amounts[2][0] = 89.9f;
  venusAir.amounts[6][0] = 3.26f;
  venusAir.amounts[3][0] = 0.014f;
  // Makes WriteBody emit the separate atmosphere block. Earth and Mars set only the class and
  // thickness, so they get none.
  venus.body.atmosphere.push_back(venusAir);
  venus.body.atmosphereClass = 6;
  venus.body.atmosphereThickness = 3;
  AuthoredNodeDesc earth = Planet("Earth", 0, 1.0f, 6371.0f, 0.99726968f, 23.4392811f);
  // The Earth-like rule set at normal thickness.
  earth.body.atmosphereClass = 1;
  earth.body.atmosphereThickness = 2;
  earth.body.spinFixed = 1;
  earth.children.push_back(
      OrbitOf(Planet("Moon", 5, 0.0123f, 1737.4f, 27.321661f, 6.687f), 384399.0f, kKm, 0.0549f, 5.145f));
  AuthoredNodeDesc mars = Planet("Mars", 5, 0.107f, 3389.5f, 1.025957f, 25.19f);
  // A thin carbon dioxide atmosphere to steer to.
  mars.body.atmosphereClass = 6;
  mars.body.atmosphereThickness = 1;
  AuthoredNodeDesc phobos = Planet("Phobos", 5, 0.0f, 11.2667f, 0.31891f, 0.0f);
  phobos.body.mass = Given(10659.0f, kPetagrams);
  mars.children.push_back(OrbitOf(phobos, 9376.0f, kKm, 0.0151f, 1.093f));
  AuthoredNodeDesc jupiter = Planet("Jupiter", 12, 317.8f, 69911.0f, 0.41354f, 3.13f);
  jupiter.children.push_back(
      OrbitOf(Planet("Io", 5, 0.015f, 1821.6f, 1.769138f, 0.0f), 421700.0f, kKm, 0.0041f, 0.05f));
  jupiter.children.push_back(
      OrbitOf(Planet("Europa", 7, 0.008f, 1560.8f, 3.551181f, 0.1f), 670900.0f, kKm, 0.009f, 0.47f));
  jupiter.children.push_back(
      OrbitOf(Planet("Ganymede", 7, 0.025f, 2634.1f, 7.154553f, 0.33f), 1070400.0f, kKm, 0.0013f, 0.2f));
  AuthoredNodeDesc saturn = Planet("Saturn", 12, 95.159f, 58232.0f, 0.44401f, 26.73f);
  // Kind 3 takes the non-orbit layout in WriteChild, so the rings use radii and thickness and
  // carry no node.
  AuthoredChildDesc rings;
  rings.kind = 3;
  rings.ringClass = 0;  // icy
  rings.name = "Saturn's Rings";
  rings.innerRadius = Given(74500.0f, kKm);
  rings.outerRadius = Given(140220.0f, kKm);
  rings.thickness = Given(0.01f, kKm);
  rings.mass = Given(15400.0f * 1000.0f, kPetagrams);
  saturn.children.push_back(rings);
  saturn.children.push_back(
      OrbitOf(Planet("Titan", 6, 0.0225f, 2574.7f, 15.945f, 0.3f), 1221870.0f, kKm, 0.0288f, 0.34854f));
  AuthoredNodeDesc uranus = Planet("Uranus", 8, 14.536f, 25362.0f, 0.71833f, 97.77f);
  AuthoredNodeDesc neptune = Planet("Neptune", 8, 17.147f, 24622.0f, 0.6713f, 28.32f);

  sun.children.push_back(OrbitOf(mercury, 0.387098f, kAu, 0.20563f, 7.005f));
  sun.children.push_back(OrbitOf(venus, 0.723332f, kAu, 0.006772f, 3.39458f));
  sun.children.push_back(OrbitOf(earth, 1.000001018f, kAu, 0.0167086f, 0.00005f));
  sun.children.push_back(OrbitOf(mars, 1.523679f, kAu, 0.0934f, 1.85f));
  // The main belt, from 2.2 to 3.2 AU, 3e21 kg, rocky.
  AuthoredChildDesc belt;
  belt.kind = 3;
  belt.ringClass = 1;
  belt.name = "Main Belt";
  belt.innerRadius = Given(2.2f, kAu);
  belt.outerRadius = Given(3.2f, kAu);
  belt.thickness = Given(0.1f, kAu);
  // 3.0e6 units of 10^15 kg make the 3e21 kg named above.
  belt.mass = Given(3.0e6f, kPetagrams);
  AuthoredClusterDesc ceres;
  ceres.kind = 1;
  ceres.name = "Ceres Cluster";
  // Added to the belt's inner edge at 2.2 AU, this gives 2.77 AU, the mean distance of Ceres from
  // the Sun.
  ceres.distance = Given(0.57f, kAu);
  ceres.mass = Given(938350.0f, kPetagrams);
  ceres.radius = Given(469.7f, kKm);
  belt.clusters.push_back(ceres);
  AuthoredClusterDesc station;
  station.kind = 0;
  // Made near a location from the stand-in "StandInStation".
  station.station.push_back(
      AuthoredStationDesc{"Piazzi Station", 20000.0f, 500.0f, {0.0f, 0.0f, 0.0f}, 1801, {"StandInStation", ""}});
  belt.clusters.push_back(station);
  // A cluster left to the generator: its place and size drawn, its name
  // generated.
  AuthoredClusterDesc unnamed;
  unnamed.kind = 1;
  unnamed.name = "[auto]";
  belt.clusters.push_back(unnamed);
  // Attached once its clusters are complete, and between Mars and Jupiter so that the sun's
  // children run outward in order.
  sun.children.push_back(belt);
  sun.children.push_back(OrbitOf(jupiter, 5.2044f, kAu, 0.0489f, 1.303f));
  sun.children.push_back(OrbitOf(saturn, 9.5826f, kAu, 0.0565f, 2.485f));
  sun.children.push_back(OrbitOf(uranus, 19.2184f, kAu, 0.046381f, 0.773f));
  sun.children.push_back(OrbitOf(neptune, 30.11f, kAu, 0.009456f, 1.767975f));
  return sol;
}

}  // namespace standin
