// BodyData: the physical record of one body of the generator's body tree,
// held by a BodyNode: a star (StarBodyData), a planet (PlanetData), a comet
// (CometData) or a station (StationData). Every quantity is a WideFloat in
// SI units. Records come from the shared body-data pool (generator_pools.h)
// and go back to it when deleted.
//
// A record belongs to the tree of one generation state and is used by the
// one job that drives it. Creators never hand a null record to a node.
#pragma once

#include <cstdint>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/earth_similarity.h"
#include "galaxy/generatordata/planet_render_values.h"
#include "galaxy/model/sector_star.h"
#include "galaxy/stargen/generator_pools.h"
#include "src/core/text/string.h"

class BodyNode;
class StarSystem;
class SystemBody;
class SystemGenerator;
struct AuthoredBody;
struct AuthoredStationRecord;

enum BodyDataKind : uint32_t {
  kBodyDataStar = 0,
  kBodyDataPlanet = 1,
  kBodyDataComet = 2,
  kBodyDataStation = 3,
};

class BodyData {
 public:
  static constexpr GeneratorPool kPool = GeneratorPool::kBodyData;
  static void* operator new(size_t) = delete;
  // Gives the storage back to the pool (the record was made by
  // generator_pools::Make).
  static void operator delete(void* element) { generator_pools::GiveBack(kPool, element); }

  virtual ~BodyData() = default;
  virtual bool IsAuthored() const = 0;
  virtual oStringA GetAuthoredName() const = 0;
  // Watts.
  virtual WideFloat GetLuminosity() const = 0;
  virtual uint32_t GetColour() const { return 0xFF000000u; }
  // kg/m^3 and m.
  virtual void GetDensityAndRadius(WideFloat* density, WideFloat* outRadius);
  // The hook of the final pruning: true removes the body.
  virtual bool Complete(SystemGenerator& state) {
    (void)state;
    return false;
  }
  // Creates the emitted body of this record under `parent`; null when the
  // star system gives no body (the caller then stops emitting this branch).
  virtual SystemBody* EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system,
                               const oStringA& name) = 0;

  // Replaces the composition with a copy.
  void SetComposition(const MassTypeComposition& c) { composition = c; }
  WideFloat Mass() const { return WideFloat::SumOfFour(composition.mass); }

  BodyNode* owner = nullptr;
  WideFloat radius = WideFloat::FromInt(-1, 0);
  WideFloat tilt;
  WideFloat spinRate;
  MassTypeComposition composition{};
  uint32_t kind;

 protected:
  explicit BodyData(uint32_t dataKind) : kind(dataKind) {}
};

class StarBodyData : public BodyData {
 public:
  // Copies the record and derives the mass (20.12 solar masses from the 8.8
  // field; for kind 42 the field is the natural logarithm of the mass, taken
  // here in WideFloat so that masses above a million suns keep their value)
  // and the radius (kilometres for kinds 40 and 41, solar radii otherwise).
  StarBodyData(const SectorStar& record, const oStringA& starName);

  bool IsAuthored() const override { return true; }
  oStringA GetAuthoredName() const override { return name; }
  WideFloat GetLuminosity() const override;
  uint32_t GetColour() const override;
  SystemBody* EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name) override;

  // The star's mass in kg from its record (see the constructor).
  static WideFloat MassOf(const SectorStar& record);
  // The star's radius in m from its record.
  static WideFloat RadiusOf(const SectorStar& record);

  SectorStar star;
  oStringA name;
};

class PlanetData : public BodyData {
 public:
  explicit PlanetData(const AuthoredBody* record);

  bool IsAuthored() const override { return authored != nullptr; }
  oStringA GetAuthoredName() const override;
  // Internal heat of a gas envelope; none until planet geology is built.
  WideFloat GetLuminosity() const override { return WideFloatZero; }
  void GetDensityAndRadius(WideFloat* density, WideFloat* outRadius) override;
  SystemBody* EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name) override;

  // Evolves the spin, then completes the planet (geology, atmosphere, class
  // and the derived figures); true when generation gives the planet up.
  bool Complete(SystemGenerator& state) override;
  // The spin moves towards the tidally locked rate by the share of the lock
  // time the system's age covers; a planet without a primary orbit keeps it.
  void EvolveSpin(SystemGenerator& state);

  // radius and the density from the composition by the solid-body law.
  void DeriveRadius();

  const AuthoredBody* authored;
  PerMaterialArray materials{};
  uint32_t words[2] = {0, 0};
  // The completed planet's labels with its geology and atmosphere.
  PlanetClassRecord classRecord{};
  double derivedValues[8] = {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
  uint32_t lastWord = 0;
  PlanetRenderValues render;
  // The survey's Earth-similarity rating: life kinds, target amounts, value.
  SimilarityDescription description{};
};

class CometData : public BodyData {
 public:
  explicit CometData(const AuthoredBody* record) : BodyData(kBodyDataComet), authored(record) {}

  bool IsAuthored() const override { return authored != nullptr; }
  oStringA GetAuthoredName() const override;
  WideFloat GetLuminosity() const override { return WideFloatZero; }
  SystemBody* EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name) override;

  const AuthoredBody* authored;
};

// The 32-byte station information block.
struct StationInformation {
  int32_t words[6] = {-1, 0, -1, 0, 0, 0};
  uint8_t flag = 0;
  uint8_t economy = 0;
  uint8_t secondaryEconomy = 0;
  uint8_t economyShare = 100;
  uint32_t last = 0;
};
static_assert(sizeof(StationInformation) == 32, "the 32-byte information block");

class StationData : public BodyData {
 public:
  explicit StationData(const AuthoredStationRecord* record);

  bool IsAuthored() const override { return present != 0 && station != nullptr; }
  oStringA GetAuthoredName() const override;
  WideFloat GetLuminosity() const override { return WideFloatZero; }
  void GetDensityAndRadius(WideFloat* density, WideFloat* outRadius) override {
    *density = WideFloatZero;
    *outRadius = WideFloatZero;
  }
  SystemBody* EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name) override;

  const AuthoredStationRecord* station;
  StationInformation information;
  uint16_t slot = 65535;
  uint64_t population = 0;
  uint8_t present = 0;
  // Set by the survey when it lists the station.
  uint8_t listed = 0;
};
