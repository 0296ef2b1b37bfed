// SystemGenerator: the generation state of one star system while it is
// generated, and its staged driver. The StarSystem's make-ready job creates
// it (through SystemGeneratorFactory) and calls GenerateStaged with a time
// budget until it answers true; stage 0 (Prepare) waits for the generator
// data, surveys the neighbouring systems, sets the composition and builds
// the star or binary stars; stage 1 (Evolve, level 2 only) evolves the
// bodies; completion prunes the tree and emits it into the StarSystem. The
// budget is the whole call's: the evolution tests it after every step, and a
// call whose evolution steps used more than half of it leaves the completion
// (with the final stage) to the next call.
//
// Everything random comes from the state's MersenneTwister, seeded from the
// system address (stage 0) and from the generation key (stage 1), so that a
// system comes out the same, bit for bit, every time.
//
// One job thread drives a state at a time; states of different systems run
// in parallel (the node pools are lock-free, the tables read-only). A system
// without a request, or whose star is not a star (kind 44 and up), finishes
// at once as an empty system with one log line; so does a system whose body
// storage runs out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/system_composition.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/stargen/authored_star_lookup.h"
#include "galaxy/stargen/evolution_outcome.h"
#include "galaxy/stargen/final_stage.h"
#include "galaxy/stargen/orbit_elements.h"
#include "galaxy/stargen/satellite_array_allocator.h"
#include "galaxy/stargen/scratch_stack.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/serialisation/random.h"

class GenNode;
class GalaxyModelQueries;
class IAtmosphereColours;
class ICompoundTable;
class IPeriodicTable;
class IPlanetColours;
class IReactionTable;
class IStationNames;
class IStationQuantTable;
class ISystemMetaData;
class RingColourPalettes;
class ServiceFinder;
class SystemAccess;
class SystemBody;
class BodyData;
class DiscNode;
struct AuthoredBody;
struct AuthoredChild;
struct AuthoredCluster;
struct AuthoredNode;
class PlanetData;
class StationData;
class FactionLookup;
struct AuthoredOrbit;
struct BodyScore;
struct SystemMetaData;
struct AuthoredSystem;
struct PlanetClassInfo;

// Told of every finished generation, on the generating thread: the random
// numbers the state drew (Mersenne Twister numbers and MINSTD steps).
class IGenerationObserver {
 public:
  virtual ~IGenerationObserver() = default;
  virtual void GenerationFinished(const StarSystem* system, uint64_t twisterDraws, uint64_t minstdSteps) = 0;
};

enum GenerationLevel : uint32_t {
  kGenerationNothing = 0,
  kGenerationStars = 1,
  kGenerationFull = 2,
};

// The generator's view of the services it reads: looked up once, on the
// owner's registry, at construction, and again in Prepare while missing.
struct GeneratorServices {
  IPeriodicTable* periodicTable = nullptr;
  ICompoundTable* compoundTable = nullptr;
  IReactionTable* reactionTable = nullptr;
  SystemAccess* systemAccess = nullptr;
  IFactionService* factions = nullptr;
  ISystemMetaData* metaData = nullptr;
  RingColourPalettes* ringPalettes = nullptr;
  IStationQuantTable* stationQuant = nullptr;
  IStationNames* stationNames = nullptr;
  IAtmosphereColours* atmosphereColours = nullptr;
  IPlanetColours* planetColours = nullptr;
  // The faction names the authored level test compares with (none: the
  // default threshold).
  FactionLookup* factionLookup = nullptr;
  // The galaxy density model for the dense-region test (none: no system is
  // dense).
  const GalaxyModelQueries* model = nullptr;
  // The authored stars' catalogue lookup (none, or a key it does not know:
  // an authored star is the system's own catalogue star).
  const IAuthoredStarLookup* authoredStars = nullptr;

  void Resolve(const ServiceFinder* owner);
  // The first service that is missing or not ready, by name; null when all
  // are there and ready.
  const char* FirstNotReady() const;
};

class SystemGenerator : public StarSystemGenerator {
 public:
  enum SurveyState : uint32_t { kSurveyWalking = 0, kSurveyResolving = 1, kSurveyDone = 2 };

  SystemGenerator(const ServiceFinder* owner, const SystemRequestRef& request, StarSystem* system, uint32_t level,
                  uint32_t keyLow, uint32_t keyHigh);
  ~SystemGenerator() override;
  SystemGenerator(const SystemGenerator&) = delete;
  SystemGenerator& operator=(const SystemGenerator&) = delete;

  // StarSystemGenerator.
  void SetAuthoredData(const void* data) override { authored = static_cast<const AuthoredSystem*>(data); }
  bool GenerateStaged(float budgetSeconds) override;

  bool Prepare();
  bool Evolve(float budgetSeconds);
  void BuildRootBody();
  EvolutionOutcome DrawEvolutionOutcome();

  // Neighbour survey, orientation and draws.
  bool SurveyNeighbours();
  void OrientSystem();
  uint32_t RandomIndex(uint32_t lo, uint32_t hi);
  WideFloat RandomBetween(const WideFloat& lo, const WideFloat& hi);
  WideFloat RandomNormal(const WideFloat& mean, const WideFloat& deviation);
  // Two 32-bit draws, the first in the high half.
  uint64_t RandomNext64();
  // One raw 32-bit draw (counted).
  uint32_t RandomNumber() { return NextNumber(); }

  // Stars and binary stars, spin and discs.
  GenNode* BuildStar(const WideFloat& space, const WideFloat& outerLimit, const WideFloat& mass, bool fromRequest,
                     uint32_t depth, WideFloat* extentOut, bool withoutDisc);
  OrbitElements DrawBinaryOrbit(const WideFloat& minSeparation, const WideFloat& maxSeparation,
                                const WideFloat& halfSpace, const AuthoredOrbit* authoredOrbit);
  WideFloat DrawStarSpinPeriod(const SectorStar& star, bool close);
  void StartDisc(GenNode* node, const WideFloat& mass, const WideFloat& reach, const WideFloat& space, uint32_t depth);

  // Authored systems: the authored body tree, its satellites, belts and
  // clusters, and the body data made from authored bodies. Values the author
  // left out are drawn in the order the tree is built.
  GenNode* BuildAuthoredNode(const AuthoredNode* node, bool fullyAuthored, const WideFloat& space,
                             const WideFloat& outerLimit, WideFloat* extentOut, uint32_t depth, bool withoutDisc);
  GenNode* CreateAuthoredSatelliteNode(const AuthoredNode* node, WideFloat* extentOut);
  void AttachAuthoredChildren(const AuthoredNode* node, GenNode* target);
  // Six values; the semi-major axis is left at -1 for the caller.
  OrbitElements DrawAuthoredOrbit(const AuthoredOrbit& orbit);
  GenNode* CreateAuthoredChild(const AuthoredChild* child, GenNode* parent, bool attach);
  void CreateAuthoredCluster(const AuthoredCluster* cluster, DiscNode* disc, uint16_t slot, uint64_t population);
  // Places the authored satellites into the evolved tree, deleting the
  // procedural satellites that crowd them.
  void ApplyAuthoredBodies(const AuthoredNode* node, GenNode* target);
  BodyData* CreateAuthoredBodyData(const AuthoredBody* body, WideFloat* extentOut, const WideFloat& outerLimit);
  // kg by mass type; `row` null for a class code outside the table (no
  // class adjustments).
  MassTypeComposition ComposePlanet(const WideFloat& massInEarthMasses, const WideFloat& gasShare,
                                    const PlanetClassInfo* row);
  // kg of an authored subtree: a star's catalogue mass, a pair's two
  // members, 0 otherwise.
  WideFloat AuthoredMass(const AuthoredNode* node);
  // The catalogue record of an authored star key: the star the lookup
  // names, else the system's own star; false when there is none.
  bool AuthoredStarRecord(const char* starKey, SectorStar* out);
  // Looks up the star keys of the authored tree before the tree is built
  // (the lookup draws nothing); false while a star's cell is still being
  // made elsewhere (asked again on the next call). A key the catalogue
  // does not know is named once in the log.
  bool LookUpAuthoredStars();
  // The authored-system record the generation reads (null: procedural).
  const AuthoredSystem* Authored() const { return authored; }

  // Generation constants and composition.
  void SetGenerationConstants();
  void ComputeComposition();

  // Ends the system's generation in order: the tree is dropped, the system
  // will be published empty; one log line.
  void Abandon(const char* reason);
  bool Abandoned() const { return abandoned_; }

  // A station emitted during publication (completed at the end).
  void AddCompleted(SystemBody* body) { completionList.push_back(body); }

  const SectorStar* RequestStar() const { return request ? request->Star() : nullptr; }
  MersenneTwister* Random() { return random.get(); }
  uint32_t TakeBodyIndex() { return nextBodyIndex++; }

  GeneratorServices services;
  uint32_t surveyState = kSurveyWalking;
  alignas(16) unsigned char filterStorage[sizeof(SphereSystemFilter)];
  SphereSystemFilter* neighbourFilter = nullptr;
  GalaxySystemIterator neighbourIterator;
  std::vector<SystemRequestRef> neighbours;
  bool surveyPending = true;
  bool evolveStar = false;
  WideFloat nearestStarDistance = WideFloat::FromInt(1, 100);
  WideFloat systemAge;
  WideFloat starValueB;
  // The element, mass-type and compound shares of the system (stage 0).
  SystemComposition composition{};
  uint32_t stage = 0;
  WideFloat simulatedTime;
  WideFloat timeStep;
  ScratchStack ringArena{48000, 32000};
  ScratchStack stepArena{25600, 5120};
  SatelliteArrayAllocator arrayAllocator;
  std::unique_ptr<MersenneTwister> random;
  uint64_t settlementTotal = 0;
  uint32_t qualifyingCounter = 0;
  StarSystem* system;
  std::vector<SystemBody*> completionList;
  SystemRequestRef request;
  const AuthoredSystem* authored = nullptr;
  uint32_t level;
  uint32_t key[2];
  uint32_t nextBodyIndex = 0;
  GenNode* root = nullptr;
  // Condensation temperatures and densities of the mass types (stage 0).
  GenerationConstants constants{};

  // Counts of draws for the dump tool: Mersenne Twister numbers and MINSTD
  // steps taken by this state.
  uint64_t twisterDraws = 0;
  uint64_t minstdSteps = 0;
  // Disc steps taken, by the state each step began in (gas phase, growth,
  // late stage), for the dump tool.
  uint64_t discSteps[3] = {0, 0, 0};
  // When set, Evolve ends after the evolution loop (no outcome, settling or
  // satellite build), leaving the evolved tree for the dump tool.
  bool stopAfterEvolution = false;
  IGenerationObserver* observer = nullptr;

  // --- The final stage of a full system: the survey of the finished tree,
  // the blend towards the metadata, settlement shares, the site list, the
  // population step and the stations' jurisdictions.
  void FinalStage();
  void SurveyBodyTree(SurveyTotals& totals, std::vector<PlanetData*>* qualifying, GenNode* node, bool* parentBlocked);
  void ScoreBody(BodyScore& score, std::vector<PlanetData*>* qualifying, BodyData* body, bool* parentBlocked);
  // The planet's settlement capacity (0 when not enabled).
  WideFloat SettlementCapacity(PlanetData* body, bool enabled);
  // Blends the planet's atmosphere towards its Earth-like targets by f and
  // completes it again with the blended atmosphere; true when the
  // completion gives the planet up (it then keeps its earlier records).
  bool BlendAndComplete(PlanetData* body, const WideFloat& f);
  void ShareSettlement(const SystemMetaData* record);
  void FillSiteList(const SystemMetaData* record);
  void DistributePopulation(const SystemMetaData* record);
  void AssignJurisdiction(const SystemMetaData* record);
  // The system's metadata record, or null.
  const SystemMetaData* FindMetaData() const;

  std::vector<OrbitZone> zones;
  std::vector<SiteRecord> sites;
  std::vector<StationData*> stations;
  std::vector<JurisdictionRecord> jurisdictions;

 private:
  // The twister with a draw counter.
  uint32_t NextNumber();
  struct CountingSource {
    SystemGenerator* state;
    uint32_t Next() { return state->NextNumber(); }
  };
  bool FinishEmpty(const char* reason);

  // The catalogue's answer for each star key of the authored tree.
  struct AuthoredStar {
    const char* key;
    IAuthoredStarLookup::Answer answer;
    SectorStar star;
  };
  std::vector<AuthoredStar> authoredStars_;
  bool authoredStarsLooked_ = false;

  const ServiceFinder* owner_;
  bool denseRegion_ = false;
  bool abandoned_ = false;
  bool loggedEmpty_ = false;
};

// The row of the main-sequence spin table for a mass in solar masses: the
// first whose key is greater, the last when none is.
uint32_t StarSpinRow(const WideFloat& solarMasses);

// The log line sink of the generator (stderr when unset).
using GeneratorLogSink = void (*)(const char* line);
void SetGeneratorLogSink(GeneratorLogSink sink);
void GeneratorLog(const char* format, ...);
