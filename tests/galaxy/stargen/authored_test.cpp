// Authored star systems: the checked reader of stored records, the authored
// body tree, satellites, belts and clusters, and body data made from
// authored values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/stargen/authored_reader.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace authored_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
constexpr double kAu = 149598000000.0;

// --- Stored records --------------------------------------------------------------

// Lays out stored records; offset 0 stays unused (a slot of 0 is none).
class Writer {
 public:
  Writer() : bytes_(4, 0) {}
  uint32_t Reserve(uint32_t size) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + size, 0);
    return at;
  }
  void U8(uint32_t at, uint8_t v) { bytes_[at] = v; }
  void U32(uint32_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
  uint32_t U32At(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &bytes_[at], 4);
    return v;
  }
  void Value(uint32_t at, float value, uint16_t unit, uint16_t present = 1) {
    std::memcpy(&bytes_[at], &value, 4);
    std::memcpy(&bytes_[at + 4], &unit, 2);
    std::memcpy(&bytes_[at + 6], &present, 2);
  }
  uint32_t Text(const char* text) {
    const uint32_t at = Reserve(static_cast<uint32_t>(std::strlen(text) + 1));
    std::memcpy(&bytes_[at], text, std::strlen(text) + 1);
    return at;
  }
  uint32_t List(const std::vector<uint32_t>& slots) {
    const uint32_t at = Reserve(static_cast<uint32_t>(4 * slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) U32(at + static_cast<uint32_t>(4 * i), slots[i]);
    return at;
  }
  uint32_t Body(uint8_t type, const char* name) {
    const uint32_t at = Reserve(60);
    U8(at, type);
    U8(at + 1, kAuthoredNoAtmosphereClass);
    U8(at + 2, kAuthoredThicknessUnset);
    U8(at + 4, kAuthoredVolcanismUnset);
    if (name != nullptr) U32(at + 12, Text(name));
    return at;
  }
  uint32_t BodyNode(uint32_t body, const std::vector<uint32_t>& children) {
    const uint32_t list = children.empty() ? 0 : List(children);
    const uint32_t at = Reserve(16);
    U8(at, 0);
    U32(at + 4, body);
    U32(at + 8, list);
    U8(at + 12, static_cast<uint8_t>(children.size()));
    return at;
  }
  uint32_t OrbitChild(uint32_t payload, float au) {
    const uint32_t at = Reserve(72);
    U8(at, 2);
    Value(at + 4, au, 2);
    U32(at + 60, payload);
    return at;
  }
  uint32_t Station(const char* name, float size) {
    const uint32_t at = Reserve(72);
    U32(at, Text(name));
    std::memcpy(&bytes_[at + 8], &size, 4);
    return at;
  }
  uint32_t Cluster(uint8_t kind, uint32_t station, const char* name) {
    const uint32_t at = Reserve(52);
    U8(at + 24, kind);
    U32(at + 48, station);
    if (name != nullptr) U32(at + 44, Text(name));
    return at;
  }
  uint32_t Belt(uint8_t ringClass, const std::vector<uint32_t>& clusters) {
    const uint32_t list = clusters.empty() ? 0 : List(clusters);
    const uint32_t at = Reserve(72);
    U8(at, 3);
    U8(at + 1, ringClass);
    Value(at + 4, 2.2f, 2);
    Value(at + 12, 3.2f, 2);
    Value(at + 20, 10.0f, 1);
    U32(at + 36, list);
    U8(at + 40, static_cast<uint8_t>(clusters.size()));
    U32(at + 44, Text("Main Belt"));
    return at;
  }
  uint32_t System(uint32_t root, uint32_t fully, const char* name) {
    const uint32_t at = Reserve(36);
    U32(at, fully);
    U32(at + 28, root);
    U32(at + 32, Text(name));
    return at;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A star with a planet (a moon on its own orbit) and a belt with a cluster
// and a station; its slots, for the corruption cases.
struct Fixture {
  Writer w;
  uint32_t star, planet, moon, moonOrbit, planetOrbit, station, cluster, stationCluster, belt, root, system;
  Fixture() {
    moon = w.BodyNode(w.Body(kAuthoredPlanet, "Luna"), {});
    moonOrbit = w.OrbitChild(moon, 0.00257f);
    planet = w.Body(kAuthoredPlanet, "Earth");
    w.Value(planet + 16, 1.0f, 2);
    planetOrbit = w.OrbitChild(w.BodyNode(planet, {moonOrbit}), 1.0f);
    station = w.Station("Ceres Gate", 500.0f);
    stationCluster = w.Cluster(0, station, nullptr);
    cluster = w.Cluster(1, 0, "Vesta Cluster");
    belt = w.Belt(1, {cluster, stationCluster});
    star = w.Body(kAuthoredStar, "Sol");
    root = w.BodyNode(star, {planetOrbit, belt});
    system = w.System(root, 1, "Sol");
  }
  bool Read(AuthoredSystemImage* image, oStringA* error) {
    return image->Read(AuthoredBlockOver(w.Bytes().data(), w.Bytes().size(), system), error);
  }
};

TEST(AuthoredReader, ReadsTheTreeAndItsNames) {
  Fixture f;
  AuthoredSystemImage image;
  oStringA error;
  ASSERT_TRUE(f.Read(&image, &error)) << error.Text();
  const AuthoredSystem* s = image.System();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->fullyAuthored, 1u);
  EXPECT_STREQ(s->name, "Sol");
  ASSERT_EQ(s->root->kind, kAuthoredBodyNode);
  EXPECT_EQ(s->root->body->type, kAuthoredStar);
  ASSERT_EQ(s->root->childCount, 2);
  const AuthoredChild* orbit = s->root->children[0];
  EXPECT_EQ(orbit->kind, kAuthoredOrbitChild);
  EXPECT_FLOAT_EQ(orbit->orbit.values[0].value, 1.0f);
  EXPECT_EQ(orbit->payload->body->mass.unit, 2);
  EXPECT_EQ(orbit->payload->children[0]->payload->body->type, kAuthoredPlanet);
  const AuthoredChild* belt = s->root->children[1];
  ASSERT_EQ(belt->clusterCount, 2);
  EXPECT_STREQ(belt->disc.name, "Main Belt");
  EXPECT_FLOAT_EQ(belt->clusters[1]->station->size, 500.0f);
  std::vector<std::string> names;
  image.VisitNames([&](const char* name) { names.emplace_back(name); });
  EXPECT_EQ(names, (std::vector<std::string>{"Sol", "Earth", "Luna", "Vesta Cluster", "Ceres Gate"}));
}

TEST(AuthoredReader, RefusesARecordThatFailsItsChecks) {
  // Each case spoils one field of the fixture; the whole system is refused
  // and the image stays empty.
  const struct {
    const char* what;
    void (*spoil)(Fixture&);
  } cases[] = {
      {"slot outside the block", [](Fixture& f) { f.w.U32(f.root + 4, 1u << 30); }},
      {"list past the block's end",
       [](Fixture& f) { f.w.U32(f.root + 8, static_cast<uint32_t>(f.w.Bytes().size()) - 4); }},
      {"distance unit 8", [](Fixture& f) { f.w.Value(f.planetOrbit + 4, 1.0f, 8); }},
      {"mass unit 4", [](Fixture& f) { f.w.Value(f.planet + 16, 1.0f, 4); }},
      {"time unit 5", [](Fixture& f) { f.w.Value(f.planet + 32, 1.0f, 5); }},
      {"angle unit 2", [](Fixture& f) { f.w.Value(f.planet + 40, 1.0f, 2); }},
      {"orbit period unit 5 (absent value)", [](Fixture& f) { f.w.Value(f.moonOrbit + 4 + 16, 0.0f, 5, 0); }},
      {"node kind 2", [](Fixture& f) { f.w.U8(f.root, 2); }},
      {"satellite kind 1", [](Fixture& f) { f.w.U8(f.belt, 1); }},
      {"ring class 4", [](Fixture& f) { f.w.U8(f.belt + 1, 4); }},
      {"body type 4", [](Fixture& f) { f.w.U8(f.planet, 4); }},
      {"atmosphere class 22", [](Fixture& f) { f.w.U8(f.planet + 1, 22); }},
      {"cluster kind 2", [](Fixture& f) { f.w.U8(f.cluster + 24, 2); }},
      {"belt station without its record", [](Fixture& f) { f.w.U32(f.stationCluster + 48, 0); }},
      {"orbit without payload", [](Fixture& f) { f.w.U32(f.planetOrbit + 60, 0); }},
      {"a moon orbiting its own planet (loop)",
       [](Fixture& f) { f.w.U32(f.moonOrbit + 60, f.w.U32At(f.planetOrbit + 60)); }},
      {"text running to the block's end",
       [](Fixture& f) {
         f.w.Bytes().push_back('x');
         f.w.U32(f.star + 12, static_cast<uint32_t>(f.w.Bytes().size()) - 1);
       }},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.spoil(f);
    AuthoredSystemImage image;
    oStringA error;
    EXPECT_FALSE(f.Read(&image, &error)) << c.what;
    EXPECT_EQ(image.System(), nullptr) << c.what;
    EXPECT_NE(std::strstr(error.Text(), "authored system record at"), nullptr) << c.what << ": " << error.Text();
  }
}

}  // namespace authored_test
