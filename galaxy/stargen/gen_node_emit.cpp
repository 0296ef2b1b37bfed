// Emission of the body tree into the star system: primaries, orbits, discs
// and the naming of emitted bodies.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/disc_bands.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

// 1.099999964: the widened inner limit of the expansion.
constexpr WideFloat kExpansionFactor{18454937, 0};
// In seconds. It only raises the computed Kepler period of a station in OrbitNode::Emit; an
// authored period is used as given, even when shorter.
constexpr double kMinimumStationPeriod = 14400.0;
// 1e10 astronomical units: the room of a parentless pair.
constexpr double kRootPairRoom = 1e10 * 1.4959798e11;
// Divisor that turns the kilograms of GetMass into the solar masses stored in a pair centre's
// totalMass.
constexpr double kSolarMassKg = 1.9889196e30;

double TimeUnit(uint16_t unit) { return TimeUnitFactor(unit); }

// Folds ASCII letters only, by adding 32 ('A' 65 becomes 'a' 97), so the result doesn't depend on
// the locale. When one string ends early, its 0 differs from the other's character and the loop
// stops there, so nothing past the shorter string's end is read.
bool CaseInsensitiveEqual(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char x = static_cast<char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
    const char y = static_cast<char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
    if (x != y) return false;
    if (x == 0) return true;
  }
  return true;
}

}  // namespace

// The length test makes this a whole-string match: "[AUTO]" passes, while "[auto] B" fails
// although its first six characters are equal. Null gives false, so callers that use the negated
// result test for null first.
bool IsAutoName(const char* text) {
  return text != nullptr && std::strlen(text) == 6 && CaseInsensitiveEqual(text, "[auto]", 6);
}

// Accepts a longer text such as "[Auto] B"; null or fewer than six characters gives false.
bool StartsWithAutoName(const char* text) {
  return text != nullptr && std::strlen(text) >= 6 && CaseInsensitiveEqual(text, "[auto]", 6);
}

// --- Primaries -------------------------------------------------------------------

namespace {

// Maps every satellite's radius (discs by both edges) by r -> base + (r -
// from) k.
void MapSatellites(SatelliteList& list, const WideFloat& base, const WideFloat& from, const WideFloat& k) {
  for (uint32_t i = 0; i < list.count; ++i) {
    SatelliteNode* s = list[i];
    if (s->IsOrbit()) {
      s->SetRadius(WideFloat::Add(base, WideFloat::Multiply(WideFloat::Subtract(s->GetRadius(), from), k)));
    } else {
      // Both edges go through the same linear map, so the disc's width is scaled by k too. Its
      // thickness and the distances of its clusters, which count from the inner edge, stay as they
      // were.
      DiscNode* d = static_cast<DiscNode*>(s);
      d->innerRadius = WideFloat::Add(base, WideFloat::Multiply(WideFloat::Subtract(d->innerRadius, from), k));
      d->outerRadius = WideFloat::Add(base, WideFloat::Multiply(WideFloat::Subtract(d->outerRadius, from), k));
    }
  }
}

}  // namespace

// Moves the satellites into the room between the primary's inner limit m0 and its Hill radius h.
// The list must already be sorted, since its first and last entries stand for the innermost and
// outermost. A root primary has no parent to ask for h and is left alone.
void FitSatellites(PrimaryNode& primary) {
  SatelliteList& list = primary.satellites;
  if (primary.parent == nullptr || list.count == 0) return;
  const WideFloat h = primary.parent->GetHillRadius(primary.GetMass(false), &primary);
  const WideFloat m0 = primary.GetInnerSatelliteLimit();
  SatelliteNode* last = list[list.count - 1];
  SatelliteNode* firstSatellite = list[0];
  const WideFloat outer = last->GetOuterEdge();
  const WideFloat inner = firstSatellite->GetInnerEdge();
  // Squeeze: m0 stays fixed and the outer edge lands on 0.9 h. With m0 = 10, h = 100 and outer =
  // 170, k = (90 - 10) / (170 - 10) = 0.5, so 170 goes to 90 and a satellite at 50 goes to 30.
  // Only the outermost satellite's authored flag can block this.
  if (WideFloat::Greater(outer, h) && !last->IsAuthored()) {
    const WideFloat h1 = WideFloat::Multiply(WideFloatLiterals::k0p9, h);
    const WideFloat k = WideFloat::Divide(WideFloat::Subtract(h1, m0), WideFloat::Subtract(outer, m0));
    MapSatellites(list, m0, m0, k);
  } else if (WideFloat::Less(inner, m0) && !firstSatellite->IsAuthored() && firstSatellite->IsOrbit()) {
    // Spread: the inner edge moves to about 1.1 m0 while a point at h stays put. With m0 = 10, h =
    // 100 and inner = 5, k = (100 - 11) / (100 - 5) = 89/95, which sends 5 to 11 and 100 to 100,
    // so satellites further out move less.
    const WideFloat m1 = WideFloat::Multiply(kExpansionFactor, m0);
    const WideFloat k = WideFloat::Divide(WideFloat::Subtract(h, m1), WideFloat::Subtract(h, inner));
    MapSatellites(list, m1, inner, k);
  }
}

// The primary's own body is created first because the satellites are emitted under it and extend
// the name it was given. Null comes back only when that body could not be made; a failure further
// down still returns the body, and callers learn of it from state.Abandoned().
SystemBody* PrimaryNode::Emit(SystemGenerator& state, SystemBody* emittedParent, StarSystem* system,
                              const oStringA& name, EmitCounters* counters, uint32_t level) {
  oStringA full = name;
  // The suffix goes onto this local string. The caller passes the same `name` on to siblings
  // (trojans, the other member of a pair), so it must stay unchanged.
  full.MakeUnique();
  SystemBody* body = CreateEmitted(state, emittedParent, system, &full, counters, level);
  if (body == nullptr) return nullptr;
  std::memcpy(&body->score, &score, sizeof score);
  // Sorting comes before FitSatellites, which relies on the order, and before the loop, where the
  // order of emission hands out the numbers and letters: the innermost planet becomes 1.
  SortSatellites();
  FitSatellites(*this);
  // Fresh counters for each primary, so the numbering of its satellites starts again at 1, 'a' or
  // 'A'.
  EmitCounters own;
  for (uint32_t i = 0; i < satellites.count; ++i) {
    // A satellite that gives null without the generation being abandoned is passed over and the
    // next one is still emitted.
    if (satellites[i]->Emit(state, body, system, full, &own, level) == nullptr && state.Abandoned()) break;
  }
  return body;
}

namespace {

// Index 0 gives the base letter itself: 'A' with index 1 appends 'B'.
void AppendLetter(oStringA* name, char base, uint32_t index) {
  name->AppendChar(static_cast<char>(base + static_cast<char>(index)));
}

}  // namespace

// Builds the name by level: in a system X, a star of the root pair becomes "X B", a planet "X 3"
// and its moon "X 3 a". Comets count in words[2], so they take no planet numbers. A station keeps
// the name it was handed and moves no counter.
SystemBody* BodyNode::CreateEmitted(SystemGenerator& state, SystemBody* emittedParent, StarSystem* system,
                                    oStringA* name, EmitCounters* counters, uint32_t level) {
  if (data->kind == kBodyDataComet) {
    name->AppendCString(" Comet ");
    name->AppendUInt(counters->words[2] + 1);
    ++counters->words[2];
  } else if (data->kind != kBodyDataStation) {
    // OrbitNode::Emit raises the level before it emits its payload, so level 0 means no orbit lies
    // between this body and the root. A lone root star gets no suffix; a pair member takes its
    // letter from its parent's component index, not from the counters.
    if (level == 0) {
      if (parent != nullptr && parent->kind == kNodeBinary) {
        name->AppendChar(' ');
        AppendLetter(name, 'A', parent->GetComponentIndex(this));
      }
    } else if (level == 1) {
      name->AppendChar(' ');
      name->AppendUInt(counters->words[0] + 1);
      ++counters->words[0];
    } else {
      name->AppendChar(' ');
      AppendLetter(name, 'a', counters->words[0]);
      ++counters->words[0];
    }
  }
  return data->EmitData(state, emittedParent, system, *name);
}

namespace {

// 1.4959798e11 m: the astronomical unit of the pair's room.
const WideFloat kAstronomicalUnitMetres = WideFloat::FromDouble(1.4959798e11, 0);

// The cast holds because the members of a pair are bodies or pairs, both PrimaryNode. The density
// is asked for only because the call returns the two together.
WideFloat RadiusOfMember(const GenNode* node) {
  const PrimaryNode* primary = static_cast<const PrimaryNode*>(node);
  WideFloat density, radius;
  primary->GetDensityAndRadius(&density, &radius);
  return radius;
}

bool StarLike(const GenNode* node) { return static_cast<const PrimaryNode*>(node)->ContainsStar(); }

}  // namespace

// Emits the barycentre, then both members under it. The pair's name joins those of its components:
// "X AB" at level 0, "X 1+2" at level 1, "X 3 a+b" below. Satellites of the pair itself follow
// later, in PrimaryNode::Emit, and extend that joined name.
SystemBody* BinaryNode::CreateEmitted(SystemGenerator& state, SystemBody* emittedParent, StarSystem* system,
                                      oStringA* name, EmitCounters* counters, uint32_t level) {
  // Kept before the suffix is added, so that the members become "X A" and "X B" and not "X AB A".
  const oStringA memberName = *name;
  // Below level 0 the counter is only read here; the members advance it themselves when emitted.
  // With words[0] = 2 and two components, h = 2 and m = 4 give "3+4", and the members then take 3
  // and 4.
  const uint32_t h = level == 0 ? (parent != nullptr ? parent->GetComponentIndex(this) : 0) : counters->words[0];
  const uint32_t m = h + GetComponentCount();
  name->AppendChar(' ');
  for (uint32_t i = h; i < m; ++i) {
    if (level == 0) {
      AppendLetter(name, 'A', i);
    } else {
      if (i != h) name->AppendChar('+');
      if (level == 1) {
        name->AppendUInt(i + 1);
      } else {
        AppendLetter(name, 'a', i);
      }
    }
  }
  PairCentreBody* centre = body_factory::MakePairCentre(bodyIndex, emittedParent, system);
  if (centre == nullptr) {
    state.Abandon("the star system gave no body for a barycentre");
    return nullptr;
  }
  centre->name = *name;
  const WideFloat total = GetMass(true);
  centre->totalMass = static_cast<float>(WideFloatToDouble(total) / kSolarMassKg);
  // The room the parent allows this pair (1e10 AU at the root).
  const WideFloat limit = parent != nullptr ? parent->GetHillRadius(total, this)
                                            : WideFloat::Multiply(WideFloat::FromInt(1, 10), kAstronomicalUnitMetres);
  centre->influenceRadius = parent != nullptr ? WideFloatToDouble(limit) : kRootPairRoom;

  // The members about the barycentre: r1 = a m2 / (m1 + m2), r2 = a - r1;
  // the second member's orbit is the first's turned by pi. A pair wider
  // than its room is scaled into it; one narrower than its members is
  // widened.
  const WideFloat m1 = first->GetMass(true);
  const WideFloat m2 = second->GetMass(true);
  WideFloat a = pairOrbit.semiMajorAxis;
  WideFloat r1 = WideFloat::Divide(WideFloat::Multiply(a, m2), WideFloat::Add(m1, m2));
  WideFloat r2 = WideFloat::Subtract(a, r1);
  // The larger radius belongs to the lighter member. With a = 10, m1 = 4 and m2 = 1, r1 = 2 and r2
  // = 8, so 8 is what has to fit the room.
  const WideFloat widest = WideFloat::Less(r1, r2) ? r2 : r1;
  const WideFloat sizes = WideFloat::Add(RadiusOfMember(first), RadiusOfMember(second));
  // Scaling all three by the same k keeps r1 + r2 = a and the mass ratio. Continuing with a limit
  // of 4, k = 0.5 gives a = 5, r1 = 1 and r2 = 4.
  if (WideFloat::Less(limit, widest)) {
    const WideFloat k = WideFloat::Divide(limit, widest);
    a = WideFloat::Multiply(a, k);
    r1 = WideFloat::Multiply(r1, k);
    r2 = WideFloat::Multiply(r2, k);
  } else if (WideFloat::Less(a, sizes)) {
    // When the room is smaller than the two radii together, keeping the members from overlapping
    // wins over the room.
    if (WideFloat::Less(limit, sizes)) {
      a = sizes;
    } else {
      // Two stars may touch; any other pair wants twice the sum of its radii, capped by the room.
      // With sizes = 10 and limit = 15, stars get a = 10, while planets want 20 and get 15.
      const bool stars = StarLike(first) && StarLike(second);
      const WideFloat wanted = stars ? sizes : WideFloat::Multiply(WideFloatLiterals::k2, sizes);
      a = WideFloat::Less(limit, wanted) ? limit : wanted;
    }
    // The separation was replaced and not scaled, so both radii have to be derived again from the
    // masses.
    r1 = WideFloat::Divide(WideFloat::Multiply(a, m2), WideFloat::Add(m1, m2));
    r2 = WideFloat::Subtract(a, r1);
  }
  // A copy takes the fitted radius; pairOrbit keeps its own axis. The partner's orbit is made from
  // this copy, so the radius must be set first.
  OrbitElements firstOrbit = pairOrbit;
  firstOrbit.semiMajorAxis = r1;
  const OrbitElements secondOrbit = PartnerOrbit(firstOrbit, r2);

  SystemBody* a1 = first->Emit(state, centre, system, memberName, counters, level);
  // A missing member leaves the centre standing unless the generation was abandoned. When the
  // first is missing, the second isn't emitted either.
  if (a1 == nullptr) return state.Abandoned() ? nullptr : centre;
  Orbit firstMember = a1->GetOrbit();
  firstOrbit.FillPairMemberOrbit(&firstMember, m1, m2, r2);
  a1->SetOrbit(firstMember);
  SystemBody* a2 = second->Emit(state, centre, system, memberName, counters, level);
  if (a2 == nullptr) return state.Abandoned() ? nullptr : centre;
  Orbit secondMember = a2->GetOrbit();
  // The masses keep their order in both calls, but the last argument is the other member's radius:
  // r2 for the first member, r1 for the second.
  secondOrbit.FillPairMemberOrbit(&secondMember, m1, m2, r1);
  a2->SetOrbit(secondMember);
  return centre;
}

// --- Orbits ------------------------------------------------------------------------

namespace {

// The kind test has to come before the cast, since only a BodyNode has `data`; null and pairs give
// false.
bool IsStationBody(const GenNode* node) {
  return node != nullptr && node->kind == kNodeBody &&
         static_cast<const BodyNode*>(node)->data->kind == kBodyDataStation;
}

}  // namespace

// An orbit has no emitted body of its own: payload and trojans all go under emittedParent, and the
// payload's body is returned. The order payload, leading, trailing decides which counter values
// they take.
SystemBody* OrbitNode::Emit(SystemGenerator& state, SystemBody* emittedParent, StarSystem* system, const oStringA& name,
                            EmitCounters* counters, uint32_t level) {
  const PrimaryNode* primary = static_cast<const PrimaryNode*>(parent);
  const WideFloat mass = primary->GetMass(true);
  WideFloat plane[3];
  primary->GetReferencePlane(&plane[0], &plane[1], &plane[2]);
  // Stops at 2, so everything from moons downwards is named by lower-case letters.
  const uint32_t payloadLevel = level < 2 ? level + 1 : level;

  // The period: authored (value 3 of the orbit record), or a station's
  // Kepler period of at least four hours, or the Kepler period.
  const AuthoredValue* authoredPeriod =
      source != nullptr && source->values[2].IsPresent() ? &source->values[2] : nullptr;
  // Asked per body, because the three share one orbit but only stations have the four-hour floor.
  // For a Kepler period of 10000 s, a station gets 14400 s and a planet on the same orbit keeps
  // 10000 s.
  auto periodFor = [&](const GenNode* body) {
    if (authoredPeriod != nullptr) {
      return WideFloat::FromDouble(static_cast<double>(authoredPeriod->value) * TimeUnit(authoredPeriod->unit), 0);
    }
    const WideFloat kepler = OrbitalPeriod(elements.semiMajorAxis, mass);
    if (IsStationBody(body) && WideFloatToDouble(kepler) < kMinimumStationPeriod) {
      return WideFloat::FromDouble(kMinimumStationPeriod, 0);
    }
    return kepler;
  };

  SystemBody* body = payload->Emit(state, emittedParent, system, name, counters, payloadLevel);
  if (body == nullptr) return nullptr;
  // The orbit can be filled only now: it starts from what the emitted body already holds and is
  // written back afterwards. The trojans do the same.
  Orbit orbit = body->GetOrbit();
  elements.FillOrbit(&orbit, elements.phaseAngle, periodFor(payload), plane);
  body->SetOrbit(orbit);

  if (leadingTrojan != nullptr) {
    WideFloat phase = WideFloat::Add(elements.phaseAngle, WideFloat::Divide(Pi, WideFloatLiterals::k3));
    // One subtraction is enough as long as phaseAngle lies in [0, 2 pi): 5.5 + 1.047 = 6.547
    // becomes 0.264.
    if (!WideFloat::Less(phase, TwoPi)) phase = WideFloat::Subtract(phase, TwoPi);
    SystemBody* trojan = leadingTrojan->Emit(state, emittedParent, system, name, counters, payloadLevel);
    // Without abandonment the payload's body is still returned, but the trailing trojan is then
    // not emitted.
    if (trojan == nullptr) return state.Abandoned() ? nullptr : body;
    Orbit leading = trojan->GetOrbit();
    elements.FillOrbit(&leading, phase, periodFor(leadingTrojan), plane);
    trojan->SetOrbit(leading);
  }
  if (trailingTrojan != nullptr) {
    WideFloat phase = WideFloat::Subtract(elements.phaseAngle, WideFloat::Divide(Pi, WideFloatLiterals::k3));
    // The mirror case: 0.5 - 1.047 = -0.547 becomes 5.736.
    if (WideFloat::Less(phase, WideFloatZero)) phase = WideFloat::Add(phase, TwoPi);
    SystemBody* trojan = trailingTrojan->Emit(state, emittedParent, system, name, counters, payloadLevel);
    if (trojan == nullptr) return state.Abandoned() ? nullptr : body;
    Orbit trailing = trojan->GetOrbit();
    elements.FillOrbit(&trailing, phase, periodFor(trailingTrojan), plane);
    trojan->SetOrbit(trailing);
  }
  return body;
}

// --- Discs and clusters ----------------------------------------------------------

// The disc's mix of the 128 elements: each row of the system's element
// table gives its element the sum over the mass types of its weight times
// the disc's fraction of that type; the mix is then divided by its total
// (all 0 when the total is 0). Rows naming an element outside the 128 are
// skipped.
void ElementMix(const SystemGenerator& state, const MassTypeComposition& composition, float out[128]) {
  // Starts at zero, so elements that no row names come out as 0.
  WideFloat mix[128] = {};
  WideFloat f[eMassTypes_Count];
  MassTypeComposition::Fractions(composition, f);
  WideFloat total;
  const oArray<CompoundShare>& rows = state.composition.compounds;
  for (uint32_t r = 0; r < rows.Count(); ++r) {
    const CompoundShare& row = rows[r];
    // Skipped before the total is summed, so such rows don't lower the shares of the others.
    if (row.compound >= 128) continue;
    WideFloat value;
    // Shares of 0.5 and 0.2 in two mass types that make up 0.6 and 0.4 of the disc give 0.3 + 0.08
    // = 0.38.
    for (int j = 0; j < eMassTypes_Count; ++j) value += WideFloat::Multiply(row.share.mass[j], f[j]);
    mix[row.compound] = value;
    total += value;
  }
  for (int i = 0; i < 128; ++i) {
    out[i] = total.IsZero() ? 0.0f : static_cast<float>(WideFloatToDouble(WideFloat::Divide(mix[i], total)));
  }
}

// Settles name, period and plane first, because the ring body is created from its finished orbit,
// unlike the bodies on an OrbitNode. The clusters come last, since they are placed relative to the
// ring and copy its class block.
SystemBody* DiscNode::Emit(SystemGenerator& state, SystemBody* emittedParent, StarSystem* system, const oStringA& name,
                           EmitCounters* counters, uint32_t level) {
  (void)level;
  oStringA discName;
  // An authored name replaces the whole name, the parent's part included. Otherwise the disc is
  // called, for example, "X 3 A Ring" or "X B Belt".
  if (authored != nullptr && authored->name != nullptr && !IsAutoName(authored->name)) {
    discName = authored->name;
  } else {
    discName = name;
    discName.MakeUnique();
    discName.AppendChar(' ');
    discName.AppendChar(static_cast<char>('A' + static_cast<char>(counters->words[1])));
    discName.AppendCString(isBelt != 0 ? " Belt" : " Ring");
  }
  // Advances for authored names too: after an authored first disc, the next generated one is 'B'.
  ++counters->words[1];
  // Unit 0 holds degrees and is turned into radians (90 becomes about 1.5708); any other unit is
  // taken as it stands.
  const double angle =
      authored != nullptr && authored->angle.present != 0
          ? static_cast<double>(authored->angle.value) * (authored->angle.unit == 0 ? 0.0174532925 : 1.0)
          : 0.0;
  const WideFloat mid = WideFloat::Divide(WideFloat::Add(innerRadius, outerRadius), WideFloatLiterals::k2);
  const PrimaryNode* primary = static_cast<const PrimaryNode*>(parent);
  WideFloat period;
  if (authored != nullptr && authored->period.present != 0) {
    // The last two factors shorten the authored period slightly: 86400 s becomes 86399.99747 s.
    // OrbitNode::Emit applies no such factor to its authored periods.
    period = WideFloat::FromDouble(
        static_cast<double>(authored->period.value) * TimeUnit(authored->period.unit) / 86400.0 * 86399.99747, 0);
  } else {
    // Uses the Kepler period at the middle radius (120 for edges 100 and 140) and the primary's
    // mass without its disc and satellites, whereas OrbitNode::Emit counts them in.
    period = OrbitalPeriod(mid, primary->GetMass(false));
  }
  WideFloat plane[3];
  primary->GetReferencePlane(&plane[0], &plane[1], &plane[2]);
  double thick = WideFloatToDouble(thickness);
  // Only rings are capped: a thickness of 8000 becomes 5000 for a ring and stays 8000 for a belt.
  if (isBelt == 0 && thick > 5000.0) thick = 5000.0;
  // The arguments go by position: the plane's inclination comes first, and its two other angles
  // are seventh and ninth.
  const Orbit orbit(WideFloatToDouble(plane[1]), angle, 0.0, 0.0, WideFloatToDouble(period), 0.0,
                    WideFloatToDouble(plane[0]), 0.0, WideFloatToDouble(plane[2]));
  RingBody* ring = body_factory::MakeRing(isBelt != 0 ? kBodyBelt : kBodyRing, nullptr, emittedParent, system,
                                          WideFloatToDouble(innerRadius), WideFloatToDouble(outerRadius), thick, orbit);
  if (ring == nullptr) {
    state.Abandon("the star system gave no body for a belt or ring");
    return nullptr;
  }
  ring->name = discName;
  if (isBelt != 0) {
    ring->SetupRing(1.0, 1000.0, 2.0);
  } else {
    ring->SetupRing(0.1, 10.0, 2.0);
  }
  for (int i = 0; i < eMassTypes_Count; ++i) ring->mass[i] = composition.mass[i];
  std::memcpy(ring->classBlock, classBlock, sizeof classBlock);
  // The test keeps the copy from touching element 0 of an empty array. If the resize fails, the
  // ring is emitted without bands and generation goes on.
  if (cellCount > 0) {
    static_assert(sizeof(RingBody::GeneratedBand) == sizeof(DiscBand), "band records are copied whole");
    if (ring->generatedBands.Resize(cellCount, RingBody::GeneratedBand{})) {
      std::memcpy(&ring->generatedBands[0], cells, sizeof(DiscBand) * cellCount);
    } else {
      GeneratorLog("SystemGenerator: no storage for the bands of %s", discName.Text());
    }
  }
  ElementMix(state, composition, ring->elementMix);
  std::memcpy(&ring->score, &score, sizeof score);
  if (authored != nullptr && authored->texts[0] != nullptr) ring->text = authored->texts[0];
  if (authored != nullptr && authored->texts[1] != nullptr) ring->SetDescriptionText(authored->texts[1]);
  // Starts at 0 for each disc, so cluster numbers restart with every belt or ring.
  uint32_t clusterCounter = 0;
  for (uint32_t i = 0; i < clusterCount; ++i) {
    // A failed item is passed over unless the generation was abandoned; in that case null is
    // returned although the ring body has already been made.
    if (!clusters[i]->Emit(state, ring, system, discName, &clusterCounter) && state.Abandoned()) return nullptr;
  }
  return ring;
}

namespace {

// The point (d, 0, 0) turned about the Y axis by the angle, with the
// vertical offset.
void ClusterPosition(const SystemBody* disc, const ClusterItem& item, double out[3]) {
  // The disc must be a RingBody, as the one passed by DiscNode::Emit is.
  const RingBody* ring = static_cast<const RingBody*>(disc);
  // The item's distance counts from the inner edge. With an inner radius of 100, a distance of 20
  // and an angle of pi/2, the point is (0, offset, -120).
  const double d = ring->innerRadius + WideFloatToDouble(item.distance);
  const double a = WideFloatToDouble(item.angle);
  out[0] = d * std::cos(a);
  out[1] = WideFloatToDouble(item.offset);
  out[2] = -d * std::sin(a);
}

}  // namespace

// Emits the cluster under its disc and, if it has one, the station under the cluster. A false
// result doesn't always mean abandonment, so the caller asks the state as well.
bool BeltCluster::Emit(SystemGenerator& state, SystemBody* disc, StarSystem* system, const oStringA& discName,
                       uint32_t* counter) {
  oStringA clusterName;
  if (authored != nullptr && authored->name != nullptr && !IsAutoName(authored->name)) {
    clusterName = authored->name;
  } else {
    clusterName = discName;
    clusterName.MakeUnique();
    clusterName.AppendCString(" Cluster ");
    clusterName.AppendUInt(*counter + 1);
  }
  // Counts authored names as well, so a generated name shows the cluster's place among the disc's
  // clusters.
  ++*counter;
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, disc, system);
  if (cluster == nullptr) {
    state.Abandon("the star system gave no body for a cluster");
    return false;
  }
  cluster->name = clusterName;
  for (int i = 0; i < eMassTypes_Count; ++i) cluster->mass[i] = composition.mass[i];
  std::memcpy(cluster->classBlock, static_cast<const RingBody*>(disc)->classBlock, sizeof cluster->classBlock);
  const double r = WideFloatToDouble(radius);
  // The floor applies to the size only; the core follows the real radius. A radius of 10000 gives
  // a size of 20000 and a core of 6000.
  cluster->size = r < 20000.0 ? 20000.0 : r;
  cluster->coreRadius = 0.6 * r;
  ClusterPosition(disc, *this, cluster->position);
  if (station != nullptr) {
    // The station sits at the cluster's centre.
    StationData data(station);
    // Set before EmitData, on a local record that lasts only for this block.
    data.present = 1;
    SystemBody* body = data.EmitData(state, cluster, system, clusterName);
    if (body == nullptr) return false;
    StationBody* emitted = static_cast<StationBody*>(body);
    emitted->inCluster = 1;
    // Zero because the parent is the cluster; a ClusterStation hangs from the disc and needs
    // ClusterPosition instead.
    emitted->position[0] = emitted->position[1] = emitted->position[2] = 0.0;
  }
  return true;
}

// Takes the disc's name unchanged and leaves the counter alone, so lone stations cause no gaps in
// the cluster numbers. `station` must not be null here.
bool ClusterStation::Emit(SystemGenerator& state, SystemBody* disc, StarSystem* system, const oStringA& discName,
                          uint32_t* counter) {
  (void)counter;
  SystemBody* body = station->EmitData(state, disc, system, discName);
  if (body == nullptr) return false;
  StationBody* emitted = static_cast<StationBody*>(body);
  emitted->inCluster = 1;
  emitted->fixedPosition = true;
  ClusterPosition(disc, *this, emitted->position);
  return true;
}

// The item owns its station record; deleting null does nothing.
ClusterStation::~ClusterStation() { delete station; }
