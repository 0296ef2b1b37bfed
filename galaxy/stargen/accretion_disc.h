// AccretionDisc: the disc of gas and solids around a primary of the body
// tree, from which its satellites form, and DiscRing, one annulus of it.
// Every primary embeds one; it stays in the Finished state (3) with no rings
// until Start lays it out. Rings come from the generation state's ring arena
// (a ScratchStack) and are never given back one by one.
//
// Used by the one job that drives the disc's generation state. Start with a
// degenerate extent (outer not beyond inner) lays out 20 rings of zero
// width; a ring arena that runs out leaves the disc without rings (it takes
// no share of added material and answers 0 for its mass).
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

class DiscNode;
class GenNode;
class PrimaryNode;
class SatelliteNode;
class ScratchStack;
class SystemGenerator;
struct DiscStepContext;

struct DiscRing {
  MassTypeComposition mass;
  WideFloat innerRadius;
  WideFloat midRadius;
  WideFloat outerRadius;
  WideFloat scaleHeight;
  WideFloat embryoMass;
  WideFloat embryoFlag;

  // Values of the ring's middle that every disc step forms again, kept with
  // what they were formed from (the middle radius, the density index n, the
  // disc's inner radius): a ring moved or laid out afresh, or a disc started
  // again, forms them anew on first use.
  struct Derived {
    WideFloat midRadius;
    int32_t n = 0;
    bool formed = false;
    bool heatingFormed = false;
    bool areaFormed = false;
    WideFloat profile;    // midRadius^-n (PowFixed)
    WideFloat profileAu;  // (midRadius / AstronomicalUnit)^-n (PowFixed)
    WideFloat midCubed;   // (midRadius x midRadius) x midRadius
    WideFloat heatingMid;
    WideFloat heatingInner;
    WideFloat heating;  // Sqrt(heatingInner / heatingMid)
    WideFloat areaInner;
    WideFloat areaOuter;
    WideFloat area;  // Pi ((areaOuter x areaOuter) - (areaInner x areaInner))
  };
  mutable Derived derived;
  // The profile values for the index n.
  const Derived& DerivedFor(int32_t n) const;
  // Sqrt(discInner / midRadius): the share of the inner edge's heating.
  const WideFloat& HeatingShare(const WideFloat& discInner) const;
  // The ring's area, Pi (outer^2 - inner^2), and the surface density of the
  // selected types of its mass over it (AnnulusSurfaceDensity's value).
  const WideFloat& Area() const;
  WideFloat SurfaceDensity(uint32_t mask) const;

  // The ring's embryo at this step: the isolation mass of its condensed
  // solids (mask) when the ring lies strictly inside the embryo front of
  // the r^-n profile (n in 8.24), else none.
  void GrowEmbryo(const DiscStepContext& context, uint32_t mask, int32_t n);
  // The same with the step's ring-independent factors formed once by
  // EmbryoFrontFactors (the disc step's loop over its rings).
  void GrowEmbryo(const DiscStepContext& context, uint32_t mask, int32_t n, const WideFloat factors[2]);
};
static_assert(sizeof(DiscRing) == 80 + 88, "ten WideFloats and the derived values (88 bytes)");

// What one disc step hands to each of its phases; lives for that step.
struct DiscStepContext {
  WideFloat dt;                    // s
  WideFloat elapsed;               // s, after this step
  WideFloat centralMass;           // kg, the owner without satellites
  WideFloat innerEdgeTemperature;  // K, the owner's heating at the inner edge
  WideFloat ambientTemperature;    // K, 30 plus the ancestors' heating
};

// The mass (kg) an embryo at radius r reaches when it has swept up the
// solids of surface density sigma in its feeding zone about a central mass
// M: (r^3) x Sqrt(((2 pi sigma) 2 sqrt 3)^3 / M). M must not be 0.
// The factors of the embryo front shared by every ring of a step:
// (3 t)^DiscTimeExponent and Sqrt(M / SolarMass) x DiscGrowthScale.
void EmbryoFrontFactors(const DiscStepContext& context, WideFloat factors[2]);

WideFloat IsolationMass(const WideFloat& r, const WideFloat& sigma, const WideFloat& centralMass);

// The whole disc's gas target for a sub-step of h seconds from `gas` kg:
// from 1e20 kg up the gas decays at the rate of ten million years; below
// it the target is 0 (all vapour drains onto the owner). False when the
// gas phase ends instead (no gas, or less than 1e10 kg).
bool DiscGasTarget(const WideFloat& gas, const WideFloat& h, WideFloat* target);

// The resonance pull E of a partner on a body (k = the body's semi-major
// axis over the partner's, n the orbits the body makes in the step, outer
// when the partner lies outside): steep inside the 3:2 and beyond the 3:1
// resonances, shaped by the resonance zones between them, zero at a zone's
// centre.
WideFloat ResonancePairPull(const WideFloat& k, const WideFloat& n, bool outerPartner);

// An approximation of the error function: Sqrt(1 - e^(-z^2 (4/pi + a z^2) /
// (1 + a z^2))) with a = 8 (pi - 3) / (3 pi (4 - pi)), odd in z.
WideFloat Erf(const WideFloat& z);

// The Hill radius (m) of a body of `mass` kg at the place of `node` under
// its parent; 1.49e14 m for a node without a parent.
WideFloat ParentHillRadius(const GenNode& node, const WideFloat& mass);

enum AccretionDiscState : int32_t {
  kDiscGasPhase = 0,
  kDiscGrowth = 1,
  kDiscLateStage = 2,
  kDiscFinished = 3,
};

class AccretionDisc {
 public:
  AccretionDisc(PrimaryNode* discOwner, ScratchStack* arena) : owner(discOwner), ringArena(arena) {}

  // Lays the disc out between inner and outer (m): max(20, ToInt64((outer -
  // inner) / 7e10)) rings of equal width, each holding the mass of the
  // surface-density law sigma0 r^-n over its span, with the composition's
  // shares (copied unscaled when the composition has no mass); for n = 2
  // the law's logarithmic integral 2 pi sigma0 ln(b / a); gas phase;
  // active.
  void Start(const MassTypeComposition& composition, const WideFloat& inner, const WideFloat& outer,
             int32_t densityIndex, const WideFloat& sigma0);
  // One step of dt seconds. A finished disc (or one never started) asks
  // for no step (-1) and does not advance. Otherwise the clock advances,
  // every ring's embryo grows at the ring's temperature, the phases run
  // (each sees the state its predecessors left) and the step the new state
  // asks for is answered: 1e5 years in the gas phase, the larger of 1e7
  // years and the time left to 1e8 years in growth, 1e7 years late.
  WideFloat Step(SystemGenerator& generator, const WideFloat& dt);
  // The step (s) a disc in `discState` asks for at `elapsed` seconds.
  static WideFloat StepFor(int32_t discState, const WideFloat& elapsed);
  // The temperature (K) at radius r (> 0): the inner edge's falling off as
  // r^-1/2, plus the ambient floor.
  WideFloat RingTemperature(const DiscStepContext& context, const WideFloat& r) const;
  // RingTemperature at the ring's middle, from its derived values.
  WideFloat RingTemperature(const DiscStepContext& context, const DiscRing& ring) const;
  // The gas phase's evolution of one step: vapour loss in hot rings, decay
  // and drain onto the owner with viscous exchange between rings, the end
  // of the gas phase when the gas is gone, and the gaps opened by bodies
  // orbiting in the disc. Does nothing outside the gas phase.
  void EvolveGas(SystemGenerator& generator, const DiscStepContext& context);
  // The solids: in the gas phase, ring embryos turn into planets at random
  // and the bodies in the disc feed on the rings; once growth has lasted
  // 0.9e8 years, the single pass that ends planet building (satellite
  // discs, depletion towards the outer edge, scattering inside the
  // innermost planet's reach, new planets in bands of fixed period ratio)
  // and the late stage.
  void EvolveSolids(SystemGenerator& generator, const DiscStepContext& context);
  // Gathers the solids between inner and outer (keeping keepFraction, the
  // partial ring at the inner end when inward, else at the outer end) into
  // one to four planets on orbits between them; below 1e21 kg they are lost.
  void FormPlanets(SystemGenerator& generator, const WideFloat& inner, const WideFloat& outer,
                   const WideFloat& keepFraction, bool inward);
  // Ring i's embryo with the solids of its feeding zone becomes a planet
  // when it reaches one Earth mass; true when a planet was made.
  bool FormPlanetFromEmbryo(SystemGenerator& generator, uint32_t ringIndex, const DiscStepContext& context);
  // A body of at least one Earth mass orbiting in the disc takes gas and
  // solids from the rings its Hill sphere reaches; what it takes from ring j
  // is added to block[j] (one entry per ring) for the caller to subtract.
  void FeedBody(SystemGenerator& generator, MassTypeComposition* block, const DiscStepContext& context,
                const SatelliteNode& orbit, GenNode* body);
  // A body still holding gas (and spinning prograde) starts a disc of its
  // own from part of its gas and solids; a binary passes this on to its
  // members; orbits and discs are left alone.
  void StartSatelliteDiscs(SystemGenerator& generator, GenNode* node);
  // Moves the owner's orbiting bodies: inward by the gas (type I without a
  // gap, type II with one) and apart or together by the pull of the
  // period-ratio resonances of each pair, at most 5 % of the semi-major axis
  // a step and never within 0.001 AU. A body falling inside the inner edge
  // is taken up by the owner, one pushed past the outer edge vanishes. A
  // late disc with no pair inside the 3:2 band is finished. Belts and rings
  // among the satellites neither move nor pull.
  void Migrate(SystemGenerator& generator, const DiscStepContext& context);
  // The close encounters of the owner's orbiting bodies: each pair whose
  // orbits lie within the heavier body's reach of the 3:2 resonances
  // collides, is captured, scatters or passes, by chance; the satellites
  // are sorted by radius afterwards. Belts and rings take no part.
  void ResolveEncounters(SystemGenerator& generator, const DiscStepContext& context);
  // The outcomes of an encounter between satellites i (the heavier) and j
  // of the owner. Each sets both flags first; the flags ask the encounter
  // pass to delete orbit i or j, which the handlers never do themselves.
  void Collide(SystemGenerator& generator, uint32_t i, uint32_t j, bool* removeI, bool* removeJ);
  void Capture(SystemGenerator& generator, uint32_t i, uint32_t j, bool* removeI, bool* removeJ);
  void Scatter(SystemGenerator& generator, uint32_t i, uint32_t j, bool* removeI, bool* removeJ);
  // A struck body takes up the impactor and throws out ejecta in
  // proportion to each mass type's volume (returned); a struck binary
  // passes the blow to one member and keeps the ejecta (zero returned).
  MassTypeComposition AbsorbImpact(SystemGenerator& generator, GenNode* target, const MassTypeComposition& impactor,
                                   const WideFloat& rho);
  // A body loses each of its satellites with chance f (all of them from
  // f >= 1, none for f <= 0); a lost one falls onto the body unless it
  // orbits near the edge of the body's Hill sphere. Survivors are shaken.
  void StripSatellites(SystemGenerator& generator, GenNode* body, const WideFloat& f);
  // When active and in the gas phase with rings: takes 0.3 of c, spread in
  // equal shares over the rings, and leaves the rest in c.
  void TakeShare(MassTypeComposition* c);
  // The index of the ring holding radius r (always a valid ring; 0 when the
  // disc has none).
  uint32_t RingIndexAt(const WideFloat& r) const;
  // The settling pass on the owner's satellites: every circular, flat orbit
  // gets a drawn eccentricity and inclination (larger towards the outer edge
  // of an active disc), the satellites inside the first wide gap (an inner
  // neighbour below 0.3 of a satellite's radius) move out into a chain of
  // near 2:1 resonances, a massive satellite beyond the gap keeps the
  // disc's solids between the chain and its inner 2:1 resonance as a belt or
  // ring, FormRing runs, and the satellites are sorted again.
  void SettleSatellites(SystemGenerator& generator);
  // A body with an active disc gathers the disc's solids and the satellites
  // (not authored) inside its Roche limit for 500 kg/m^3 into one thin ring
  // between a drawn inner edge and that limit, its surface density capped
  // at 10000 kg/m^2 and thinned at random; a dense ring may split. What is
  // gathered is lost when no ring forms.
  void FormRing(SystemGenerator& generator);
  // Splits a narrow inner ring of rock and metal off `ring` (before the
  // ring joins the owner's satellites), 100 km inside it or less; the inner
  // ring is appended to the owner's satellites.
  void SplitRing(SystemGenerator& generator, DiscNode* ring);
  // The entries of c that are solid at radius r (> 0), the others 0: the
  // temperature is the owner's equilibrium temperature at the inner edge
  // falling off as r^-1/2, plus the ancestors' heating.
  MassTypeComposition CondensedAt(const SystemGenerator& generator, const MassTypeComposition& c,
                                  const WideFloat& r) const;
  // One number from the generation state's twister, always; a belt (not a
  // ring) then gets its clusters from it. False when the state had to be
  // abandoned for want of storage.
  bool MakeBeltClusters(SystemGenerator& generator, DiscNode* node);
  // Sums over the rings, in ring order.
  WideFloat TotalMass() const;
  MassTypeComposition TotalComposition() const;

  uint8_t active = 0;
  PrimaryNode* owner;
  ScratchStack* ringArena;
  DiscRing* rings = nullptr;
  uint32_t ringCount = 0;
  uint32_t ringCapacity = 0;
  WideFloat innerRadius = WideFloat::FromInt(-1, 0);
  WideFloat outerRadius = WideFloat::FromInt(-1, 0);
  int32_t densityIndex = 0;
  WideFloat sigma0;
  int32_t state = kDiscFinished;
  WideFloat elapsed;
};
