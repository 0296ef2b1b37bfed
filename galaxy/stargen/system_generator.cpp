/*
 * Drives the generation of one star system as a resumable sequence: GenerateStaged runs Prepare,
 * then Evolve, then the completion, and keeps its place in `stage`, so that a false answer means
 * "call again". The clock, the time step, the body tree and the random generator are members and
 * carry over between calls. Random draws made through the helpers here pass through NextNumber, so
 * their order is part of the result: an added, dropped or moved draw changes the draws after it.
 * Abandon only sets a flag; the stages test it at their checkpoints and end in FinishEmpty.
 */
#include "galaxy/stargen/system_generator.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/random_draws.h"
#include "galaxy/generator/star_mass.h"
#include "galaxy/generatordata/compound_table_interface.h"
#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/periodic_table_composition.h"
#include "galaxy/generatordata/periodic_table_interface.h"
#include "galaxy/generatordata/reaction_table_interface.h"
#include "galaxy/generatordata/station_names_interface.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/systems/star_system.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"

namespace {

// Stored with release and read with acquire, so a thread that sees a new sink also sees whatever
// was set up before it was installed.
std::atomic<GeneratorLogSink> gSink{nullptr};

// The cast relies on the registry's pointer belonging to the interface whose id was asked for. A
// null owner gives null rather than a failure.
template <class I>
I* Lookup(const ServiceFinder* owner) {
  return owner != nullptr ? static_cast<I*>(owner->FindNewest(InterfaceIdOf<I>())) : nullptr;
}

// Fills empty slots only, so a service already set is kept and Resolve can be repeated.
template <class I>
void ResolveMissing(I*& slot, const ServiceFinder* owner) {
  if (slot == nullptr) slot = Lookup<I>(owner);
}

}  // namespace

void SetGeneratorLogSink(GeneratorLogSink sink) { gSink.store(sink, std::memory_order_release); }

// Text beyond 511 characters is cut off. The sink gets a pointer into this stack frame, so it must
// copy the line if it needs it after returning; it also gets no newline, which only the stderr
// path adds.
void GeneratorLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const GeneratorLogSink sink = gSink.load(std::memory_order_acquire);
  if (sink != nullptr) {
    sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

// --- Services ------------------------------------------------------------------------

void GeneratorServices::Resolve(const ServiceFinder* owner) {
  ResolveMissing(periodicTable, owner);
  ResolveMissing(compoundTable, owner);
  ResolveMissing(reactionTable, owner);
  ResolveMissing(systemAccess, owner);
  ResolveMissing(factions, owner);
  ResolveMissing(metaData, owner);
  ResolveMissing(ringPalettes, owner);
  ResolveMissing(stationQuant, owner);
  ResolveMissing(stationNames, owner);
  ResolveMissing(atmosphereColours, owner);
  ResolveMissing(planetColours, owner);
  ResolveMissing(factionLookup, owner);
  // This slot and the next point to const, so ResolveMissing would deduce a const type and ask for
  // the interface id of that; the plain type is named here instead.
  if (model == nullptr) model = Lookup<GalaxyModelQueries>(owner);
  if (authoredStars == nullptr) authoredStars = Lookup<IAuthoredStarLookup>(owner);
}

// The factions, factionLookup, model and authoredStars slots are not tested, so their absence does
// not hold generation back.
const char* GeneratorServices::FirstNotReady() const {
  if (periodicTable == nullptr || !periodicTable->IsReady()) return "IPeriodicTable";
  if (reactionTable == nullptr || !reactionTable->IsReady()) return "IReactionTable";
  if (systemAccess == nullptr || !systemAccess->IsReady()) return "ISystemAccess";
  if (compoundTable == nullptr || !compoundTable->IsReady()) return "ICompoundTable";
  if (stationQuant == nullptr || !stationQuant->IsReady()) return "IStationQuantTable";
  // Generation also reads these: a system made before they are there would
  // come out without its station names, metadata, colours and ring palettes.
  if (stationNames == nullptr || !stationNames->IsReady()) return "IStationNames";
  if (metaData == nullptr || !metaData->IsReady()) return "ISystemMetaData";
  // The last three services are tested for presence only, not for readiness.
  if (planetColours == nullptr) return "IPlanetColours";
  if (atmosphereColours == nullptr) return "IAtmosphereColours";
  if (ringPalettes == nullptr) return "RingColourPalettes";
  return nullptr;
}

// --- Construction and the stages ---------------------------------------------------

SystemGenerator::SystemGenerator(const ServiceFinder* owner, const SystemRequestRef& systemRequest,
                                 StarSystem* starSystem, uint32_t generationLevel, uint32_t keyLow, uint32_t keyHigh)
    : system(starSystem), request(systemRequest), level(generationLevel), key{keyLow, keyHigh}, owner_(owner) {
  // Services not yet registered stay null here; Prepare looks again.
  services.Resolve(owner);
  const SectorStar* star = RequestStar();
  // A request without a star gives age 0 and composition 0, and with age 0 the loop in Evolve has
  // nothing to simulate.
  const uint16_t age = star != nullptr ? star->age : 0;
  const int16_t b = star != nullptr ? star->composition : 0;
  systemAge =
      WideFloat::Multiply(WideFloat::Multiply(WideFloat::FromInt(age, 0), WideFloat::FromInt(1, 6)), SecondsPerYear);
  starValueB = WideFloat::FromFixed16_8(b, 0);
}

SystemGenerator::~SystemGenerator() {
  delete root;
  root = nullptr;
  random.reset();
  neighbours.clear();
  // The walk lets go of its cell before its filter goes.
  neighbourIterator = GalaxySystemIterator();
  // Member destructors run after this body, which is why the iterator is reset by hand first. The
  // filter gets a bare destructor call, not delete, since it occupies filterStorage inside this
  // object.
  if (neighbourFilter != nullptr) neighbourFilter->~SphereSystemFilter();
}

// `random` is null between the end of Prepare and the seeding in Evolve, and below kGenerationFull
// it stays null through the completion. A draw made then fails the assertion.
uint32_t SystemGenerator::NextNumber() {
  ENGINE_ASSERT(random != nullptr);
  ++twisterDraws;
  return random->Next();
}

// Logs the first reason only and does not unwind: the calling code runs on until it tests the
// flag, so code that abandons must still leave the state fit for that.
void SystemGenerator::Abandon(const char* reason) {
  if (!abandoned_) {
    GeneratorLog("SystemGenerator %" PRIu64 ": generation ends with an empty system: %s",
                 request ? request.GetAddress().Value() : uint64_t{0}, reason);
  }
  abandoned_ = true;
}

// Answers true so that the caller can return it directly as "finished". SetGenerated comes last,
// once the tree and the generator are gone and the observer has its counts.
bool SystemGenerator::FinishEmpty(const char* reason) {
  Abandon(reason);
  delete root;
  root = nullptr;
  random.reset();
  if (observer != nullptr) observer->GenerationFinished(system, twisterDraws, minstdSteps);
  if (system != nullptr) system->SetGenerated(level);
  return true;
}

bool SystemGenerator::GenerateStaged(float budgetSeconds) {
  const int64_t start = GetPerformanceCounter();
  if (abandoned_) return FinishEmpty("");
  if (stage == 0) {
    // False from Prepare means either "not ready yet" or "abandoned", and abandoned_ tells them
    // apart. In the first case stage stays 0 and the next call enters Prepare from the top.
    if (!Prepare()) return abandoned_ ? FinishEmpty("") : false;
    stage = 1;
  }
  if (stage == 1) {
    // The budget is the call's: the evolution has what stage 0 left of it
    // (it still makes its one step when nothing is left).
    const long double spent = TicksToSeconds(GetPerformanceCounter() - start);
    // Each evolution step moves simulatedTime, so comparing it afterwards shows whether this call
    // stepped at all.
    const WideFloat clockBefore = simulatedTime;
    if (!Evolve(static_cast<float>(static_cast<long double>(budgetSeconds) - spent))) {
      return abandoned_ ? FinishEmpty("") : false;
    }
    stage = 2;
    // The completion and the final stage take milliseconds of their own: a
    // call whose evolution steps used more than half the budget leaves them
    // to the next call (stage 2 goes on there, with the same random
    // generator, so the system comes out the same).
    const bool stepped =
        clockBefore.mantissa != simulatedTime.mantissa || clockBefore.exponent != simulatedTime.exponent;
    // With a budget of 0.010 s, an evolution that ends 0.006 s into the call is past the 0.005 s
    // half, so the call returns false. As stage is already 2, the next call goes straight to the
    // completion. A call that made no step completes at once, whatever time it has used.
    if (stepped && TicksToSeconds(GetPerformanceCounter() - start) > static_cast<long double>(budgetSeconds) / 2) {
      return false;
    }
  }
  if (abandoned_ || root == nullptr) return FinishEmpty("no body tree");
  if (authored != nullptr) root->CheckAuthored(*this);
  GenNode* replacement = nullptr;
  // True means the root itself goes; a replacement may have been handed out even so, and is
  // deleted too (deleting null does nothing).
  if (root->Finalise(*this, &replacement)) {
    delete root;
    root = nullptr;
    delete replacement;
    return FinishEmpty("the pruning pass removed the root");
  }
  if (replacement != nullptr) {
    delete root;
    root = replacement;
    // The old root is already deleted, so a parent link left pointing at it would dangle.
    root->parent = nullptr;
  }
  if (level >= kGenerationFull) FinalStage();
  EmitCounters counters;
  const oStringA name = system != nullptr ? system->DisplayName() : oStringA();
  if (system != nullptr) root->Emit(*this, nullptr, system, name, &counters, 0);
  if (abandoned_) {
    // Emission stopped part way: the bodies already made stay with the
    // system, which is published as far as it got.
    GeneratorLog("SystemGenerator %" PRIu64 ": emission stopped early", request.GetAddress().Value());
  }
  // The completion list keeps the emitted stations in emission order for
  // the galaxy model's end-of-generation update of each station.
  random.reset();
  if (observer != nullptr) observer->GenerationFinished(system, twisterDraws, minstdSteps);
  if (system != nullptr) system->SetGenerated(level);
  return true;
}

// May be entered many times before it succeeds, so each step ahead of a `return false` has to bear
// repeating.
bool SystemGenerator::Prepare() {
  if (system != nullptr) system->SetGenerating();
  if (services.FirstNotReady() != nullptr) {
    // A service registered after this state was made is taken up here.
    services.Resolve(owner_);
    if (services.FirstNotReady() != nullptr) return false;
  }
  if (!LookUpAuthoredStars()) return false;
  // Made once and kept across retries: a fresh generator on each call would restart the number
  // sequence for a survey that is still under way.
  if (random == nullptr) {
    const uint64_t address = request ? request.GetAddress().Value() : 0;
    random.reset(new (std::nothrow) MersenneTwister);
    if (random == nullptr) return false;
    // The low word goes first: address 0x0000000500000007 seeds with the pair (7, 5).
    random->SeedPair(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32));
  }
  if (!SurveyNeighbours()) return false;
  SetGenerationConstants();
  ComputeComposition();
  BuildRootBody();
  if (abandoned_) return false;
  timeStep = WideFloat::Multiply(WideFloat::FromInt(1, 5), SecondsPerYear);
  OrientSystem();
  // Evolve seeds from the generation key only when it finds no generator, so the address-seeded
  // one must be dropped here.
  random.reset();
  return true;
}

// The leading :: is needed because the member hides the free function of the same name;
// ComputeComposition below does the same.
void SystemGenerator::SetGenerationConstants() { ::SetGenerationConstants(&constants); }

void SystemGenerator::ComputeComposition() {
  const PeriodicTableElementSource source(*services.periodicTable);
  // Hands the free function a source that draws through NextNumber, so its draws are counted too.
  CountingSource counting{this};
  ::ComputeComposition(source, starValueB, counting, &composition);
}

void SystemGenerator::BuildRootBody() {
  WideFloat extent;
  if (authored != nullptr) {
    // The last argument turns the disc off when evolveStar is false, so that flag must be settled
    // before the tree is built.
    root = authored->root != nullptr
               ? BuildAuthoredNode(authored->root, authored->fullyAuthored != 0, nearestStarDistance,
                                   WideFloat::FromInt(1, 100), &extent, 0, !evolveStar)
               : nullptr;
    if (root == nullptr) Abandon("the authored tree gave no root body");
    // Building takes indices from nextBodyIndex, so the system's own numbering can start only
    // after it, at the first unused one.
    if (system != nullptr) system->SetNextBodyId(nextBodyIndex);
    return;
  }
  const SectorStar* star = RequestStar();
  ENGINE_ASSERT(star != nullptr);
  const WideFloat mass = WideFloat::Multiply(StarMassInSolarMasses(*star), SolarMass);
  root = BuildStar(nearestStarDistance, WideFloat::FromInt(1, 100), mass, true, 0, &extent, !evolveStar);
  if (root == nullptr) Abandon("no storage for the system's star");
  if (system != nullptr) system->SetNextBodyId(nextBodyIndex);
}

bool SystemGenerator::Evolve(float budgetSeconds) {
  // Timed from its own start, because the caller has already taken the time spent before from the
  // budget.
  const int64_t start = GetPerformanceCounter();
  if (level < kGenerationFull) return true;
  if (random == nullptr) {
    const uint32_t addressLow = request ? static_cast<uint32_t>(request.GetAddress().Value()) : 0;
    random.reset(new (std::nothrow) MersenneTwister);
    if (random == nullptr) return false;
    // The top nine bits of key[1] are a check on bits 4 to 12 of key[0] XOR the address; the low
    // 23 bits are seed. With key[0] 0x1230 and address 0x0230 the XOR is 0x1000, so key[1] must
    // have bit 31 set and bits 23 to 30 clear. A mismatch is logged but does not stop the
    // generation.
    if (((key[0] ^ addressLow) & 0x1FF0u) == ((key[1] >> 19) & 0x1FF0u)) {
      random->SeedPair(key[0], key[1] & 8388607u);
    } else {
      GeneratorLog("SystemGenerator %" PRIu64 ": generation key %08x:%08x does not belong to this system",
                   request.GetAddress().Value(), key[0], key[1]);
      random->SeedPair(0, 0);
    }
  }
  // These early returns come after the seeding, because the completion of a full system goes on
  // with the same generator.
  if (!evolveStar) return true;
  if (authored != nullptr && authored->fullyAuthored != 0) return true;
  while (WideFloat::Less(simulatedTime, systemAge)) {
    simulatedTime = WideFloat::Add(simulatedTime, timeStep);
    if (WideFloat::Greater(simulatedTime, systemAge)) {
      // The last step ends at the age; the clock keeps the cut-off part.
      timeStep = WideFloat::Subtract(timeStep, WideFloat::Subtract(simulatedTime, systemAge));
      // In exact arithmetic the cut step is positive, but rounding can bring it to zero, and then
      // there is nothing left to simulate.
      if (!WideFloat::Greater(timeStep, WideFloatZero)) break;
    }
    // The tree answers with the length of the next step; zero or less ends the evolution before
    // the age is reached.
    timeStep = root->Simulate(*this, timeStep);
    if (abandoned_) return false;
    if (!WideFloat::Greater(timeStep, WideFloatZero)) break;
    // Tested after the step, so every call makes progress even on a spent budget. If the final
    // step overruns, the next call skips the loop and carries on below.
    if (TicksToSeconds(GetPerformanceCounter() - start) > static_cast<long double>(budgetSeconds)) return false;
  }
  if (stopAfterEvolution) return true;
  // From here on false is returned only for an abandoned system, so the outcome is drawn once per
  // system.
  const EvolutionOutcome outcome = DrawEvolutionOutcome();
  root->Settle(*this, &outcome);
  if (abandoned_) return false;
  if (authored != nullptr && authored->root != nullptr) ApplyAuthoredBodies(authored->root, root);
  if (abandoned_) return false;
  root->BuildSatellites(*this);
  return true;
}

EvolutionOutcome SystemGenerator::DrawEvolutionOutcome() {
  EvolutionOutcome outcome{2, 3, false};
  static const WideFloat weights[2] = {WideFloat::FromInt(10, 0), WideFloat::FromInt(1, 0)};
  // A weighted pick, 10 to 1: r = 10.4 is not below 10, becomes 0.4, and is below 1, which gives
  // choice 1. If rounding leaves r below neither weight, the initial choice stands.
  WideFloat r = RandomBetween(WideFloatZero, WideFloat::FromInt(11, 0));
  for (uint32_t i = 0; i < 2; ++i) {
    if (WideFloat::Less(r, weights[i])) {
      outcome.choice = i;
      break;
    }
    r = WideFloat::Subtract(r, weights[i]);
  }
  // Drawn after the choice; swapping the two would change both results for the same seed.
  outcome.flag = WideFloat::Less(RandomBetween(WideFloatZero, WideFloatOne), WideFloat::FromInt(3, -2));
  return outcome;
}

// --- Draws -------------------------------------------------------------------------

uint32_t SystemGenerator::RandomIndex(uint32_t lo, uint32_t hi) {
  const uint32_t draw = NextNumber();
  // hi is exclusive and must differ from lo, or the remainder divides by zero. For lo 3, hi 8 and
  // draw 12 the result is 3 + 12 % 5 = 5.
  return lo + draw % (hi - lo);
}

WideFloat SystemGenerator::RandomBetween(const WideFloat& lo, const WideFloat& hi) {
  CountingSource source{this};
  return ::RandomBetween(source, lo, hi);
}

WideFloat SystemGenerator::RandomNormal(const WideFloat& mean, const WideFloat& deviation) {
  CountingSource source{this};
  return ::RandomNormal(source, mean, deviation);
}

uint64_t SystemGenerator::RandomNext64() {
  // A statement of its own fixes which draw comes first; two calls within one | expression could
  // run in either order.
  const uint64_t high = NextNumber();
  return high << 32 | NextNumber();
}
