// BodyKinds: the body classes of a star system, one per kind, with the
// fields the galaxy model reads, and the factories the generator calls.
// A factory gives null, with one log line, when the system has used all 512
// body ids (a 9-bit id cannot name a 513th body); a body made "pending"
// gets its id later from SystemBody::Register.
//
// Made and destroyed on the thread that makes or resets their system.
// The radii (a cluster's size) and a station's cluster flag are stamped
// fields: each write counts in BodyFieldChanges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/planet_render_values.h"
#include "galaxy/systems/ring_cells.h"
#include "galaxy/systems/station_services.h"
#include "galaxy/systems/system_body.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"

struct SectorStar;

// The pools of the body kinds 0, 1, 2, 5, 6 and 7: one lock-free pool of
// fixed-size elements per kind, built on first use, growing by 64 bodies
// and kept to the end of the process. Any thread may take and give back.
namespace body_pools {
// An element for a body of the kind (bytes at most its element size); null
// when no memory can be had or the kind has no pool.
void* Take(uint32_t kind, size_t bytes);
void GiveBack(uint32_t kind, void* body);
// Bodies of the kind taken and not given back.
int64_t Live(uint32_t kind);
// Whether a body lies in the kind's pool (no other thread may take or give
// back meanwhile).
bool Holds(uint32_t kind, const void* body);
}  // namespace body_pools

// The base through which a body class takes its storage from its kind's
// pool; `delete` of any body gives it back to the right pool.
template <uint32_t Kind>
class PooledBody {
 public:
  static void* operator new(size_t bytes) noexcept { return body_pools::Take(Kind, bytes); }
  static void operator delete(void* body) { body_pools::GiveBack(Kind, body); }
};

// Kind 0: the centre of mass of a pair; its id is the pair's.
class PairCentreBody : public SystemBody, public PooledBody<kBodyPairCentre> {
 public:
  PairCentreBody(uint32_t bodyId, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyPairCentre, bodyId, nullptr, parent, system) {}
  float totalMass = 0.0f;  // solar masses
};

// Kind 1.
class StarBody : public SystemBody, public PooledBody<kBodyStar> {
 public:
  StarBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyStar, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return radius; }
  // The values of the sector star the body stands for.
  void SetFromSectorStar(SectorStar& star);

  StampedField<float> radius = 0.0f;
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
class PlanetBody : public SystemBody, public PooledBody<kBodyPlanet> {
 public:
  PlanetBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyPlanet, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return static_cast<float>(radius.Get()); }

  StampedField<double> radius = 0.0;
  double values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // not set
  BodyComposition composition;
  // The generator's mass by mass type (Gas, Ice, Rock, Metal), kg.
  WideFloat massComposition[4] = {};
  // The colours and shape values the planet renderer reads.
  PlanetRenderValues render;
  // The labels the generator decided the planet from (class, atmosphere,
  // volcanism), with the atmosphere's temperatures and pressure: what the
  // planet mapping rules test.
  PlanetClassRecord classRecord{};
};

using CellMap = oHashMap<CellKey, CellRecord*, CellKeyTraits>;

// Kinds 3 (ring) and 4 (belt). Belts keep the ring's fields but make no
// cells.
class RingBody : public SystemBody {
 public:
  static constexpr double kFineSize = 5000.0;
  static constexpr double kFineRange = 30000.0;
  static constexpr double kCoarseSize = 110000.0;
  static constexpr double kSliceThickness = 30000.0;

  RingBody(uint32_t kind, IBodyDescription* description, SystemBody* parent, StarSystem* system, double inner,
           double outer, double thick);
  ~RingBody() override;

  void UpdateCells(const float viewpoint[3], bool clear) override;

  // Ring geometry in the ring's own frame.
  oVector3d NearestPointInFrame(const oVector3d& q) const;
  bool NearInFrame(const oVector3d& q, bool margin) const;

  void AddCellListener(IRingCellListener* listener, bool flag);
  void RemoveCellListener(IRingCellListener* listener);
  void ResetCellPoint();
  void ClearCells();
  // The fine cell holding the ring point nearest a point (reference space),
  // or null; the distance to that ring point when asked.
  CellRecord* CellAt(const oVector3d& point, double* distance) const;

  // Rock sizes, density and the radial profile (called for every ring and
  // belt by the generator).
  void SetupRing(double sMin, double sMax, double density);
  // A cell box in the ring's frame, by its lowest and highest corners.
  double RockMassInCell(const double low[3], const double high[3]) const;
  double RocksInSizeRange(double a, double b, const double low[3], const double high[3]) const;
  // Bands of texels whose alpha exceeds 1/512, only while there are none.
  void BuildRingBands(const uint32_t* texels, uint32_t count);

  const CellMap& FineCells() const { return fineCells_; }
  const CellMap& CoarseCells() const { return coarseCells_; }

  double innerRadius;
  double outerRadius;
  double thickness;
  uint32_t sliceCount = 0;
  double sliceWidth = 0.0;
  double coarseRange = 300000.0;
  double recentreDistance = 2500.0;
  double sMin = 0.0, sMax = 0.0, density = 0.0, k = 0.0;
  RingProfile profile;
  WideFloat mass[4] = {};
  uint8_t generation = 0;
  uint8_t updatedFlag = 0;
  uint8_t fillFlag = 0;
  // The generator's values: the class block, the element mix and the two
  // optional authored texts.
  uint32_t classBlock[9] = {};
  float elementMix[128] = {};
  oStringA text;
  void SetDescriptionText(const char* value) { descriptionText = value; }
  oStringA descriptionText;
  struct Band {
    double start, end;
  };
  oArray<Band> bands;
  // The generator's coloured bands across the disc, in the order it made
  // them: ends as fractions of the radial extent (0 inner, 1 outer edge),
  // one palette colour and an opacity (0 clear .. 255).
  struct GeneratedBand {
    WideFloat start;
    WideFloat end;
    uint8_t colour[3];
    uint8_t opacity;
  };
  static_assert(sizeof(GeneratedBand) == 20, "the generator's 20-byte band records");
  oArray<GeneratedBand> generatedBands;

 private:
  void DestroyFine(const oVector3d& p, double range, bool all);
  uint32_t MakeFine(const oVector3d& p, bool firstFill);
  void MakeCoarse(const oVector3d& p);

  oArray<IRingCellListener*> listeners_;
  CellMap fineCells_;
  CellMap coarseCells_;
  double lastPoint_[3];
};

// Kind 5.
class Kind5Body : public SystemBody, public PooledBody<kBodyKind5> {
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
class StationBody : public SystemBody, public PooledBody<kBodyStation> {
 public:
  StationBody(IBodyDescription* description, SystemBody* parent, StarSystem* system)
      : SystemBody(kBodyStation, kUnassignedId, description, parent, system) {}
  float GetRadius() const override { return static_cast<float>(radius.Get()); }

  StampedField<double> radius = 0.0;
  uint64_t stationId = 0;
  // A station held at a fixed position in its parent's space.
  bool fixedPosition = false;
  double position[3] = {0.0, 0.0, 0.0};

  // The generator's values: the authored flag, the 32-byte information
  // block, the slot, the population, whether the station sits in a belt
  // cluster, its orientation (rotation rows, zero origin) and its services.
  uint8_t present = 0;
  StampedField<uint8_t> inCluster = 0;
  uint8_t information[32] = {};
  uint16_t slot = 65535;
  uint64_t population = 0;
  uint32_t hasFrame = 0;
  oMatrix44d frame = oMatrix44d::Identity();
  std::unique_ptr<StationServices> services;
  // The two optional authored texts (empty when not given).
  void SetFirstText(const char* text) { texts[0] = text; }
  void SetSecondText(const char* text) { texts[1] = text; }
  oStringA texts[2];
  // The station's type: its index in the station type records (0xFFFF
  // when it has none) and its type name.
  uint16_t typeIndex = 0xFFFF;
  oStringA typeName;
};

// Kind 7.
class ClusterBody : public SystemBody, public PooledBody<kBodyCluster> {
 public:
  static constexpr double kCellSize = 7000.0;
  static constexpr double kRange = 20000.0;
  static constexpr double kEntryRange = 5500000.0;

  ClusterBody(IBodyDescription* description, SystemBody* parent, StarSystem* system);
  ~ClusterBody() override;
  float GetRadius() const override { return static_cast<float>(size.Get()); }

  void UpdateCells(const float viewpoint[3], bool clear) override;
  void AddCellListener(IRingCellListener* listener, bool flag);
  void RemoveCellListener(IRingCellListener* listener);
  void ClearCells();
  // A positioned entry of the second map (filled by the cluster's users).
  bool AddEntry(const CellKey& key, const double position[3]);

  const CellMap& Cells() const { return cells_; }
  const CellMap& Entries() const { return entries_; }

  StampedField<double> size = 0.0;
  // The generator's second radius (0.6 of the cluster's) and the class
  // block of its belt.
  double coreRadius = 0.0;
  uint32_t classBlock[9] = {};
  double position[3] = {0.0, 0.0, 0.0};  // fixed, in the parent's space
  double recentreDistance = 3500.0;
  WideFloat mass[4] = {};
  uint8_t updatedFlag = 0;
  uint8_t fillFlag = 0;

 private:
  uint32_t MakeCells(const oVector3d& p);

  oArray<IRingCellListener*> listeners_;
  CellMap cells_;
  CellMap entries_;
  double lastPoint_[3];
};

// The factories: the body added to its system (or, pending, left for
// Register); null when the system has no body id left or the body's pool
// no memory.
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
