// GenNode: a node of the star-system generator's body tree. Bodies
// (BodyNode, holding one BodyData) and binaries (BinaryNode, two members
// about their barycentre) are primaries: each owns its satellite list (orbit
// and disc nodes) and an AccretionDisc. An OrbitNode carries the subtree on
// one orbit about its parent (the payload) and up to two trojans 60 degrees
// ahead and behind; a DiscNode is a belt or ring with its clusters. The root
// is a primary (a star, or a binary of stars).
//
// Nodes come from their class's lock-free pool (generator_pools.h) and go
// back to it when deleted; deleting a node deletes everything it owns. A tree
// belongs to one generation state and is used by the one job that drives it;
// nodes take no locks. The tree never holds a null node: creators that get
// no storage end their system's generation instead.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/generator_pools.h"
#include "galaxy/stargen/orbit_elements.h"
#include "src/core/text/string.h"

class BodyData;
class ClusterItem;
class StarSystem;
class SystemBody;
class SystemGenerator;
class SatelliteArrayAllocator;
struct AuthoredDiscRecord;
struct AuthoredOrbit;
struct EvolutionOutcome;

enum NodeKind : uint32_t {
  kNodeBody = 0,
  kNodeBinary = 1,
  kNodeOrbit = 2,
  kNodeDisc = 3,
};

// The node's score record, written by the survey of the final stage and
// copied into the emitted body.
struct BodyScore {
  WideFloat values[7];
};

// Naming counters of one primary's satellites: 0 planets and moons, 1 belts
// and rings, 2 comets.
struct EmitCounters {
  uint32_t words[3] = {0, 0, 0};
};

class GenNode {
 public:
  static void* operator new(size_t) = delete;

  virtual ~GenNode() = default;
  // kg; with satellites adds the disc and every satellite's total.
  virtual WideFloat GetMass(bool withSatellites) const = 0;
  virtual MassTypeComposition GetComposition(bool withSatellites) const = 0;
  // W.
  virtual WideFloat GetLuminosity() const = 0;
  // Emits the node under `parent` (null at the root); the emitted body, or
  // null when the star system gave none (emission of this branch stops).
  virtual SystemBody* Emit(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name,
                           EmitCounters* counters, uint32_t level) = 0;
  virtual WideFloat GetHillRadius(const WideFloat& childMass, const GenNode* child) const = 0;
  virtual bool GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                               const GenNode* child) const = 0;
  virtual bool GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                               const GenNode* child) const = 0;
  // The climbing walks: each adds the contributions of the luminous
  // ancestors and pair partners of `child` into the sum.
  virtual void AddAncestorHeating(const WideFloat& distance, const WideFloat& albedo, const WideFloat& emissivity,
                                  WideFloat* sum, const GenNode* child) const = 0;
  virtual void AddFlux(const WideFloat& distance, WideFloat* sum, const GenNode* child) const = 0;
  virtual void AddLightColour(const WideFloat& distance, WideFloat sum[3], const GenNode* child) const = 0;
  // One evolution step of dt seconds; the next step the node asks for (0
  // or less: no constraint).
  virtual WideFloat Simulate(SystemGenerator& state, const WideFloat& dt) = 0;
  // The settling pass after the evolution (outcome may be null).
  virtual void Settle(SystemGenerator& state, const EvolutionOutcome* outcome) = 0;
  virtual void CheckAuthored(SystemGenerator& state) = 0;
  virtual void BuildSatellites(SystemGenerator& state) = 0;
  // The pruning pass: true asks the caller to delete this node; a node may
  // instead hand out a replacement for itself (false, *replacement set).
  virtual bool Finalise(SystemGenerator& state, GenNode** replacement) = 0;
  virtual void AddMaterial(const MassTypeComposition& c, bool direct) = 0;
  virtual uint32_t GetComponentIndex(const GenNode* child) const = 0;
  virtual uint32_t GetComponentCount() const = 0;
  virtual bool IsAuthored() const = 0;
  virtual oStringA GetName() const = 0;

  // The fourth root of L (1 - albedo) / (16 pi sigma emissivity r^2), L this
  // node's luminosity; 0 for a radius of 0.
  WideFloat EquilibriumTemperature(const WideFloat& radius, const WideFloat& albedo, const WideFloat& emissivity) const;

  GenNode* parent = nullptr;
  uint32_t kind;
  BodyScore score{};

 protected:
  explicit GenNode(uint32_t nodeKind) : kind(nodeKind) {}
};

// An owned list of orbit and disc nodes whose storage comes from the
// generation state's satellite-array allocator.
class SatelliteNode;
struct SatelliteList {
  SatelliteNode** data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  SatelliteNode* operator[](uint32_t i) const { return data[i]; }
};

class PrimaryNode : public GenNode {
 public:
  ~PrimaryNode() override;

  WideFloat GetMass(bool withSatellites) const override;
  MassTypeComposition GetComposition(bool withSatellites) const override;
  SystemBody* Emit(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name,
                   EmitCounters* counters, uint32_t level) override;
  // The disc's step and the own next step combined (a negative one gives
  // way to the other, else the smaller), then each satellite's positive
  // step when it is smaller still.
  WideFloat Simulate(SystemGenerator& state, const WideFloat& dt) override;
  void Settle(SystemGenerator& state, const EvolutionOutcome* outcome) override;
  void CheckAuthored(SystemGenerator& state) override;
  void BuildSatellites(SystemGenerator& state) override;
  bool Finalise(SystemGenerator& state, GenNode** replacement) override;
  void AddMaterial(const MassTypeComposition& c, bool direct) override;

  // The hook of Simulate: the node's own next step.
  virtual WideFloat NextStep(SystemGenerator& state, const WideFloat& dt) = 0;
  virtual void GetDensityAndRadius(WideFloat* density, WideFloat* radius) const = 0;
  virtual WideFloat GetInnerSatelliteLimit() const = 0;
  virtual void GetReferencePlane(WideFloat* angle1, WideFloat* inclination, WideFloat* angle3) const = 0;
  virtual bool ContainsStar() const = 0;
  virtual uint32_t GetColour() const = 0;
  virtual WideFloat GetOwnMass() const = 0;
  virtual MassTypeComposition GetOwnComposition() const = 0;
  // Creates this primary's own emitted body and appends its suffix to
  // `name`; null when the star system gave none.
  virtual SystemBody* CreateEmitted(SystemGenerator& state, SystemBody* parent, StarSystem* system, oStringA* name,
                                    EmitCounters* counters, uint32_t level) = 0;
  // The primary's own step of the settling pass: a planet may become a
  // star; a binary settles its members with the outcome.
  virtual void SettleSelf(SystemGenerator& state, const EvolutionOutcome* outcome) = 0;
  virtual void CheckSelf(SystemGenerator& state) = 0;
  virtual bool FinaliseSelf(SystemGenerator& state) = 0;
  virtual void AbsorbMaterial(const MassTypeComposition& c) = 0;

  // Appends an owned satellite (its parent set to this node); false when no
  // storage can be had (the satellite is then not taken).
  bool AppendSatellite(SatelliteNode* satellite);
  // Deletes the satellite at index i, keeping the order of the others.
  void DeleteSatellite(uint32_t i);
  // Sorts the satellites ascending by their radius.
  void SortSatellites();

  SatelliteArrayAllocator* arrayAllocator;
  SatelliteList satellites;
  AccretionDisc disc;
  uint32_t tag = 512;

 protected:
  PrimaryNode(uint32_t nodeKind, SystemGenerator& state);
};

class BodyNode : public PrimaryNode {
 public:
  static constexpr GeneratorPool kPool = GeneratorPool::kBodyNode;
  static void operator delete(void* element) { generator_pools::GiveBack(kPool, element); }

  // Takes the data and links it both ways.
  BodyNode(SystemGenerator& state, BodyData* data);
  ~BodyNode() override;

  WideFloat GetLuminosity() const override;
  WideFloat GetHillRadius(const WideFloat&, const GenNode*) const override { return WideFloatZero; }
  bool GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                       const GenNode* child) const override;
  bool GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                       const GenNode* child) const override;
  void AddAncestorHeating(const WideFloat& distance, const WideFloat& albedo, const WideFloat& emissivity,
                          WideFloat* sum, const GenNode* child) const override;
  void AddFlux(const WideFloat& distance, WideFloat* sum, const GenNode* child) const override;
  void AddLightColour(const WideFloat& distance, WideFloat sum[3], const GenNode* child) const override;
  uint32_t GetComponentIndex(const GenNode*) const override { return 0; }
  uint32_t GetComponentCount() const override { return 1; }
  bool IsAuthored() const override;
  oStringA GetName() const override;

  void GetDensityAndRadius(WideFloat* density, WideFloat* radius) const override;
  WideFloat GetInnerSatelliteLimit() const override;
  void GetReferencePlane(WideFloat* angle1, WideFloat* inclination, WideFloat* angle3) const override;
  bool ContainsStar() const override;
  uint32_t GetColour() const override;
  WideFloat GetOwnMass() const override;
  MassTypeComposition GetOwnComposition() const override;
  SystemBody* CreateEmitted(SystemGenerator& state, SystemBody* parent, StarSystem* system, oStringA* name,
                            EmitCounters* counters, uint32_t level) override;
  // A planet whose gas exceeds 0.9 of thirteen Jupiter masses becomes a
  // star of its mass (its composition, tilt and spin kept). False when the
  // new record could not be made (the planet then stays).
  void SettleSelf(SystemGenerator& state, const EvolutionOutcome* outcome) override;
  void CheckSelf(SystemGenerator&) override {}
  bool FinaliseSelf(SystemGenerator& state) override;
  void AbsorbMaterial(const MassTypeComposition& c) override;
  WideFloat NextStep(SystemGenerator&, const WideFloat&) override { return WideFloat{-16777216, 0}; }

  BodyData* data;
  uint32_t bodyIndex = 0;
};

class BinaryNode : public PrimaryNode {
 public:
  static constexpr GeneratorPool kPool = GeneratorPool::kBinaryNode;
  static void operator delete(void* element) { generator_pools::GiveBack(kPool, element); }

  BinaryNode(SystemGenerator& state, const OrbitElements& pair);
  ~BinaryNode() override;

  WideFloat GetLuminosity() const override;
  WideFloat GetHillRadius(const WideFloat& childMass, const GenNode* child) const override;
  bool GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                       const GenNode* child) const override;
  bool GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                       const GenNode* child) const override;
  void AddAncestorHeating(const WideFloat& distance, const WideFloat& albedo, const WideFloat& emissivity,
                          WideFloat* sum, const GenNode* child) const override;
  void AddFlux(const WideFloat& distance, WideFloat* sum, const GenNode* child) const override;
  void AddLightColour(const WideFloat& distance, WideFloat sum[3], const GenNode* child) const override;
  uint32_t GetComponentIndex(const GenNode* child) const override;
  uint32_t GetComponentCount() const override;
  bool IsAuthored() const override { return sourceStar != nullptr; }
  oStringA GetName() const override;

  void GetDensityAndRadius(WideFloat* density, WideFloat* radius) const override;
  WideFloat GetInnerSatelliteLimit() const override;
  void GetReferencePlane(WideFloat* angle1, WideFloat* inclination, WideFloat* angle3) const override;
  bool ContainsStar() const override;
  uint32_t GetColour() const override;
  WideFloat GetOwnMass() const override;
  MassTypeComposition GetOwnComposition() const override;
  SystemBody* CreateEmitted(SystemGenerator& state, SystemBody* parent, StarSystem* system, oStringA* name,
                            EmitCounters* counters, uint32_t level) override;
  void SettleSelf(SystemGenerator& state, const EvolutionOutcome* outcome) override;
  void CheckSelf(SystemGenerator& state) override;
  bool FinaliseSelf(SystemGenerator& state) override;
  void AbsorbMaterial(const MassTypeComposition& c) override;
  // The members' steps: the second's when the first's is negative, the
  // first's when the second's is, else the smaller.
  WideFloat NextStep(SystemGenerator& state, const WideFloat& dt) override;

  // Sets a member (owned; its parent becomes this pair).
  void SetFirst(GenNode* node);
  void SetSecond(GenNode* node);
  // Hands a member out: its parent cleared, the field cleared.
  GenNode* DetachFirst();
  // The pruning pass; a pair that loses one member hands the other out as
  // its replacement.
  bool Finalise(SystemGenerator& state, GenNode** replacement) override;

  OrbitElements pairOrbit;
  GenNode* first = nullptr;
  GenNode* second = nullptr;
  const void* sourceStar = nullptr;
  uint32_t bodyIndex = 0;

 private:
  GenNode* pendingReplacement_ = nullptr;
};

// Operations shared by orbits and discs.
class SatelliteNode : public GenNode {
 public:
  WideFloat Simulate(SystemGenerator&, const WideFloat&) override { return WideFloatZero; }
  void Settle(SystemGenerator&, const EvolutionOutcome*) override {}
  WideFloat GetHillRadius(const WideFloat&, const GenNode*) const override { return WideFloatZero; }
  void CheckAuthored(SystemGenerator&) override {}
  void BuildSatellites(SystemGenerator&) override {}
  void AddMaterial(const MassTypeComposition&, bool) override {}
  uint32_t GetComponentIndex(const GenNode*) const override { return 0; }
  uint32_t GetComponentCount() const override { return 0; }

  virtual bool IsOrbit() const = 0;
  virtual WideFloat GetRadius() const = 0;
  virtual void SetRadius(const WideFloat& r) = 0;
  virtual WideFloat GetInnerEdge() const = 0;
  virtual WideFloat GetOuterEdge() const = 0;
  virtual void SetEccentricity(const WideFloat&) {}
  virtual void SetInclination(const WideFloat&) {}
  virtual WideFloat GetEccentricity() const { return WideFloatZero; }
  virtual WideFloat GetInclination() const { return WideFloatZero; }
  virtual GenNode* GetPayload() const { return nullptr; }
  virtual GenNode* NextCompanion(const GenNode*) const { return nullptr; }
  virtual void ReplaceChild(GenNode*, GenNode*) {}

 protected:
  explicit SatelliteNode(uint32_t nodeKind) : GenNode(nodeKind) {}
};

class OrbitNode : public SatelliteNode {
 public:
  static constexpr GeneratorPool kPool = GeneratorPool::kOrbitNode;
  static void operator delete(void* element) { generator_pools::GiveBack(kPool, element); }

  explicit OrbitNode(const OrbitElements& e) : SatelliteNode(kNodeOrbit), elements(e) {}
  ~OrbitNode() override;

  WideFloat GetMass(bool withSatellites) const override;
  MassTypeComposition GetComposition(bool withSatellites) const override;
  WideFloat GetLuminosity() const override;
  SystemBody* Emit(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name,
                   EmitCounters* counters, uint32_t level) override;
  WideFloat GetHillRadius(const WideFloat& childMass, const GenNode* child) const override;
  bool GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                       const GenNode* child) const override;
  bool GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                       const GenNode* child) const override;
  void AddAncestorHeating(const WideFloat& distance, const WideFloat& albedo, const WideFloat& emissivity,
                          WideFloat* sum, const GenNode* child) const override;
  void AddFlux(const WideFloat& distance, WideFloat* sum, const GenNode* child) const override;
  void AddLightColour(const WideFloat& distance, WideFloat sum[3], const GenNode* child) const override;
  // The payload's step, replaced by each trojan's that is positive and
  // smaller.
  WideFloat Simulate(SystemGenerator& state, const WideFloat& dt) override;
  void Settle(SystemGenerator& state, const EvolutionOutcome* outcome) override;
  void CheckAuthored(SystemGenerator& state) override;
  void BuildSatellites(SystemGenerator& state) override;
  bool Finalise(SystemGenerator& state, GenNode** replacement) override;
  void AddMaterial(const MassTypeComposition& c, bool direct) override;
  bool IsAuthored() const override { return source != nullptr; }
  oStringA GetName() const override;

  bool IsOrbit() const override { return true; }
  WideFloat GetRadius() const override { return elements.semiMajorAxis; }
  void SetRadius(const WideFloat& r) override { elements.semiMajorAxis = r; }
  WideFloat GetInnerEdge() const override;
  WideFloat GetOuterEdge() const override;
  void SetEccentricity(const WideFloat& e) override { elements.eccentricity = e; }
  void SetInclination(const WideFloat& i) override { elements.inclination = i; }
  WideFloat GetEccentricity() const override { return elements.eccentricity; }
  WideFloat GetInclination() const override { return elements.inclination; }
  GenNode* GetPayload() const override { return payload; }
  GenNode* NextCompanion(const GenNode* child) const override;
  void ReplaceChild(GenNode* old, GenNode* fresh) override;

  OrbitElements elements;
  GenNode* payload = nullptr;
  GenNode* leadingTrojan = nullptr;
  GenNode* trailingTrojan = nullptr;
  // The authored orbit, or null; its period (value 3) fixes the emitted
  // period.
  const AuthoredOrbit* source = nullptr;
};

class DiscNode : public SatelliteNode {
 public:
  static constexpr GeneratorPool kPool = GeneratorPool::kDiscNode;
  static void operator delete(void* element) { generator_pools::GiveBack(kPool, element); }

  explicit DiscNode(const AuthoredDiscRecord* record) : SatelliteNode(kNodeDisc), authored(record) {}
  ~DiscNode() override;

  WideFloat GetMass(bool withSatellites) const override;
  MassTypeComposition GetComposition(bool withSatellites) const override;
  WideFloat GetLuminosity() const override { return WideFloatZero; }
  SystemBody* Emit(SystemGenerator& state, SystemBody* parent, StarSystem* system, const oStringA& name,
                   EmitCounters* counters, uint32_t level) override;
  bool GetPrimaryOrbit(WideFloat*, WideFloat*, WideFloat*, WideFloat*, const GenNode*) const override { return false; }
  bool GetStellarOrbit(WideFloat*, WideFloat*, WideFloat*, WideFloat*, const GenNode*) const override { return false; }
  void AddAncestorHeating(const WideFloat&, const WideFloat&, const WideFloat&, WideFloat*,
                          const GenNode*) const override {}
  void AddFlux(const WideFloat&, WideFloat*, const GenNode*) const override {}
  void AddLightColour(const WideFloat&, WideFloat*, const GenNode*) const override {}
  // Builds the disc's class block and bands (disc_bands.h) from the state's
  // next twister number; without a twister (below level 2) the disc keeps
  // its default class and no bands. The disc itself always stays.
  bool Finalise(SystemGenerator& state, GenNode** replacement) override;
  bool IsAuthored() const override { return authored != nullptr; }
  oStringA GetName() const override;

  bool IsOrbit() const override { return false; }
  WideFloat GetRadius() const override;
  void SetRadius(const WideFloat&) override {}
  WideFloat GetInnerEdge() const override { return innerRadius; }
  WideFloat GetOuterEdge() const override { return outerRadius; }

  // Appends an owned cluster item; false when no storage can be had.
  bool AppendCluster(ClusterItem* item);

  const AuthoredDiscRecord* authored;
  WideFloat innerRadius;
  WideFloat outerRadius;
  WideFloat thickness;
  MassTypeComposition composition{};
  uint8_t isBelt = 0;
  ClusterItem** clusters = nullptr;
  uint32_t clusterCount = 0;
  uint32_t clusterCapacity = 0;
  uint32_t classBlock[9] = {4, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t* cells = nullptr;  // 20-byte records
  uint32_t cellCount = 0;
};

// LightColourAt: adds (channel / 255) x L / d^2 of the packed colour to the
// three sums; L exactly 0 counts as 1e-7.
void AddLightColourAt(uint32_t colour, const WideFloat& luminosity, const WideFloat& distance, WideFloat sum[3]);
