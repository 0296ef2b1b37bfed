// BodyKinds: the body classes of a star system, one per kind, with the
// fields the galaxy model reads, and the factories the generator calls.
// A factory gives null, with one log line, when the system has used all 512
// body ids (a 9-bit id cannot name a 513th body); a body made "pending"
// gets its id later from SystemBody::Register.
//
// Made and destroyed on the thread that makes or resets their system.
#pragma once

#include <cstdint>

#include "galaxy/systems/system_body.h"
#include "src/core/text/string.h"

struct SectorStar;

// Kind 0: the centre of mass of a pair; its id is the pair's.
class PairCentreBody : public SystemBody {
 public:
  PairCentreBody(uint32_t bodyId, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyPairCentre, bodyId, nullptr, parent, system) {}
  float totalMass = 0.0f;  // solar masses
};

// Kind 1.
class StarBody : public SystemBody {
 public:
  StarBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyStar, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return radius; }
  // The values of the sector star the body stands for.
  void SetFromSectorStar(SectorStar& star);

  float radius = 0.0f;
  float luminosity = 0.0f;
  float absoluteMagnitude = 0.0f;
  float mass = 1.0f;  // solar masses
  uint32_t kindColour = 0xFFFFFF00u;
  uint32_t classColour = 0xFFFFFF00u;
  uint32_t tintColour = 0xFFFFFF00u;
  float temperature = 0.0f;  // kelvin
  int32_t starKind = 48;     // "ERROR"
  int32_t subclassDigit = 1;
  int32_t luminosityClass = 25;  // "NoSystem"
  oStringA classText;
};

// A planet's composition; the generator fills and reads it.
struct BodyComposition {
  uint32_t word0 = 0;
  uint8_t byte0 = 0;
  uint32_t word1 = 0;
  float vectors[5][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
  struct {
    double value = -1.0;
    double vectors[7][4] = {};
    uint32_t words[7] = {};
    double values[7] = {-1, -1, -1, -1, -1, -1, -1};
    double further = -1.0;
    float floatVectors[3][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
    uint8_t bytes[64] = {};
  } sub;
  uint8_t bytes[16] = {};
  uint32_t atmosphereClassCount = 21;
  uint32_t word2 = 0;
  uint32_t materialCount = 13;  // "eMaterials_Water" to "eMaterials_Iron"
  float lastVectors[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
};

// Kind 2.
class PlanetBody : public SystemBody {
 public:
  PlanetBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyPlanet, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return static_cast<float>(radius); }

  double radius = 0.0;
  double values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // not set
  BodyComposition composition;
};

// Kinds 3 (ring) and 4 (belt).
class RingBody : public SystemBody {
 public:
  RingBody(uint32_t kind, IBodyDescription* description, SystemBody* parent, StarSystem* system, double inner,
           double outer, double thick)
      : SystemBody(kind, kUnassignedId, description, parent, system),
        innerRadius(inner),
        outerRadius(outer),
        thickness(thick) {}

  double innerRadius;
  double outerRadius;
  double thickness;
  uint32_t sliceCount = 0;
  double sliceWidth = 0.0;
};

// Kind 5.
class Kind5Body : public SystemBody {
 public:
  Kind5Body(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyKind5, kUnassignedId, description, parent, system) {}
  // Sets the visibility radius and an influence radius ten times it.
  void SetRadius(double r) {
    radius = r;
    influenceRadius = 10.0 * r;
  }

  double radius = 0.0;
  uint32_t parameters[8] = {};
};

// Kind 6.
class StationBody : public SystemBody {
 public:
  StationBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyStation, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return static_cast<float>(radius); }

  double radius = 0.0;
  uint64_t stationId = 0;
  // A station held at a fixed position in its parent's space.
  bool fixedPosition = false;
  double position[3] = {0.0, 0.0, 0.0};
};

// Kind 7.
class ClusterBody : public SystemBody {
 public:
  ClusterBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyCluster, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return static_cast<float>(size); }

  double size = 0.0;
  double position[3] = {0.0, 0.0, 0.0};  // fixed, in the parent's space
};

// The factories: the body added to its system (or, pending, left for
// Register); null when the system has no body id left.
namespace body_factory {
PairCentreBody* MakePairCentre(uint32_t bodyId, SystemBody* parent, StarSystem* system, bool pending = false);
StarBody* MakeStar(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending = false);
PlanetBody* MakePlanet(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending = false);
RingBody* MakeRing(uint32_t kind, IBodyDescription* description, SystemBody* parent, StarSystem* system, double inner,
                   double outer, double thickness, const Orbit& orbit, bool pending = false);
Kind5Body* MakeKind5(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending = false);
StationBody* MakeStation(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending = false);
ClusterBody* MakeCluster(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending = false);
}  // namespace body_factory
