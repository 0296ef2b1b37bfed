// Stage 0 of the generation state: the neighbour survey, the system's
// orientation, and the star or binary stars with their spins and discs.
#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/star_mass.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/stellar_setup.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "src/core/platform/engine_assert.h"

// The distance between two stars in light years, unsigned 20.12: the integer
// square root of the doubled-unit squared distance (1/64 LY) times 64.
uint32_t StarDistance(const SectorStar& star, const SectorStar& other) {
  const uint64_t d2 =
      sector_star::DistanceSquared(star, other.Address(), other.offsets[0], other.offsets[1], other.offsets[2]);
  // A double holds 53 bits exactly, so for a large square the root can come out slightly wrong
  // either way. The two loops correct it to the exact integer floor.
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(d2)));
  while (root * root > d2) --root;
  while ((root + 1) * (root + 1) <= d2) ++root;
  // One unit of 1/64 light year is 64 units of 1/4096: a root of 128 gives 8192, which is 2 light
  // years. Larger results stop at the 32-bit maximum instead of wrapping.
  const uint64_t fixed = root * 64;
  return fixed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(fixed);
}

// --- Neighbour survey ----------------------------------------------------------------

bool SystemGenerator::SurveyNeighbours() {
  // This is called repeatedly until it returns true. False means that the system was abandoned or
  // that the walk or a neighbour is still pending; the members keep the progress, so the next call
  // carries on from there.
  evolveStar = true;
  const SectorStar* star = RequestStar();
  if (star == nullptr || star->Kind() >= 44) {
    surveyPending = false;
    // Such a system is never surveyed: it ends at once as an empty system.
    Abandon(star == nullptr ? "the system has no star" : "the system's star is not a star");
    return false;
  }
  SystemAccess* access = services.systemAccess;
  ENGINE_ASSERT(access != nullptr);  // Prepare waited for it
  // The set-up runs on the first call only, as the flag is cleared at its end. Running it again
  // would restart the walk and add the neighbours twice.
  if (surveyPending) {
    const GalaxyModelQueries* model = services.model;
    if (model != nullptr && IsDenseCell(*model, request.GetAddress())) evolveStar = false;
    denseRegion_ = !evolveStar;
    const oVector4 position = request.GetPosition();
    neighbourFilter = access->MakeSphereFilter(filterStorage, position, 2.0f, 0xFFFFFFFFu, 0xFFFFFFFFu);
    neighbourIterator = GalaxySystemIterator::Start(neighbourFilter);
    surveyPending = false;
  }
  // The first line of the method sets evolveStar back to true on each call, so the remembered
  // result for the dense cell has to be applied again.
  if (denseRegion_) evolveStar = false;
  if (surveyState == kSurveyWalking) {
    const GalaxySystemIterator end = GalaxySystemIterator::Begin(neighbourFilter);
    while (neighbourIterator != end) {
      // When Advance answers false before the end, the walk is left where it stands. The state
      // stays at walking and the next call resumes from the same iterator.
      if (!neighbourIterator.Advance()) break;
      if (neighbourIterator.State() == GalaxySystemIterator::kEnded) break;
      const SystemRequestRef& current = neighbourIterator.Current();
      if (current && current->State() != SystemRequest::kNoStar) neighbours.push_back(current);
      neighbourIterator.Next();
    }
    if (neighbourIterator.State() == GalaxySystemIterator::kEnded) surveyState = kSurveyResolving;
  }
  if (surveyState == kSurveyResolving) {
    // The loop does not stop at the first unresolved neighbour, so one pass asks for all of them
    // and they can resolve side by side.
    bool all = true;
    for (const SystemRequestRef& n : neighbours) {
      if (!n) {
        all = false;
        continue;
      }
      if (n->State() == SystemRequest::kUnresolved) n->Resolve();
      if (n->State() != SystemRequest::kResolved) all = false;
    }
    if (!all) return false;
    surveyState = kSurveyDone;
  }
  if (surveyState != kSurveyDone) return false;
  for (const SystemRequestRef& n : neighbours) {
    const SectorStar* other = n ? n->Star() : nullptr;
    // A star linked to another (the high word of its identity link set) is
    // part of that star's system.
    if (other != nullptr && other->primaryId != -1) continue;
    if (n == request) continue;
    // A neighbour without a usable star counts as 10 light years away, written as 20.12 fixed
    // point.
    const uint32_t fixed = other != nullptr && other->Kind() < 44 ? StarDistance(*star, *other) : 10u << 12;
    const WideFloat distance = WideFloat::Multiply(WideFloat::FromFixed32_12(fixed, 0), LightYear);
    // A distance of zero is ignored. If no neighbour is closer, nearestStarDistance keeps the
    // value it had before.
    if (WideFloat::Greater(distance, WideFloatZero) && WideFloat::Less(distance, nearestStarDistance)) {
      nearestStarDistance = distance;
    }
  }
  return true;
}

// --- Orientation ---------------------------------------------------------------------

void SystemGenerator::OrientSystem() {
  double angles[3];
  for (int i = 0; i < 3; ++i) {
    WideFloat angle;
    // Each angle is decided on its own, and an authored one uses up no random number. Authoring
    // one angle therefore shifts the draws of everything that follows.
    if (authored != nullptr && authored->angles[i].IsPresent()) {
      angle = WideFloat::FromDouble(
          static_cast<double>(authored->angles[i].value) * AngleUnitFactor(authored->angles[i].unit), 0);
    } else if (i == 0) {
      angle = RandomBetween(WideFloatZero, TwoPi);
    } else {
      angle = RandomBetween(NegativePi, Pi);
    }
    angles[i] = WideFloatToDouble(angle);
  }
  // Rotation about Y by the first angle, about X by the second and about Y
  // by the third.
  if (system != nullptr)
    system->SetOrientationFrame(StarSystem::BuildOrientationFrame(angles[1], angles[0], angles[2]));
}

// --- Stars ---------------------------------------------------------------------------

namespace {

WideFloat Max(const WideFloat& a, const WideFloat& b) { return WideFloat::Less(a, b) ? b : a; }
WideFloat Min(const WideFloat& a, const WideFloat& b) { return WideFloat::Less(b, a) ? b : a; }

// The 64-to-32-bit mix of a companion's seed; 0 becomes 1.
uint32_t CompanionSeed(uint64_t x) {
  x = ~x + (x << 18);
  x ^= x >> 31;
  x *= 21;
  x ^= x >> 11;
  x += x << 6;
  x ^= x >> 22;
  const uint32_t seed = static_cast<uint32_t>(x);
  // MINSTD multiplies its state, so a state of 0 would never leave 0.
  return seed == 0 ? 1 : seed;
}

}  // namespace

GenNode* SystemGenerator::BuildStar(const WideFloat& space, const WideFloat& outerLimit, const WideFloat& mass,
                                    bool fromRequest, uint32_t depth, WideFloat* extentOut, bool withoutDisc) {
  // Builds a single star or, by calling itself for both members, a pair. The caller owns the node
  // returned; null means the build failed and the system is abandoned. The value in extentOut is
  // the room the result takes up, which the caller uses to keep the two members of a pair apart.
  if (abandoned_) return nullptr;
  // The chance of a pair halves with each level, in 8.24 fixed point: 1/2 at depth 0, 1/4 at depth
  // 1. This keeps the recursion shallow.
  const int32_t p = Fixed24Pow(kFixed24Half, static_cast<int32_t>(depth + 1) << 24);
  const WideFloat roomForPair = Min(WideFloat::Multiply(space, WideFloatLiterals::k0p5),
                                    WideFloat::Multiply(WideFloat::FromInt(1000, 0), AstronomicalUnit));
  bool pair = false;
  // The pair draw is only made when there is room for the smallest separation, 10^9, and the mass
  // exceeds 130 Jupiter masses. Otherwise no random number is used here.
  if (WideFloat::Greater(roomForPair, WideFloat::FromInt(1, 9)) &&
      WideFloat::Greater(mass, WideFloat::Multiply(WideFloatLiterals::k10, ThirteenJupiterMasses))) {
    const int32_t d = static_cast<int32_t>(NextNumber() & 0xFFFFFFu);
    pair = d < p;
  }
  GenNode* node = nullptr;
  WideFloat nodeMass;
  WideFloat reach;
  if (!pair) {
    // A star that may have a disc loses it when the draw lies above four fifths. No number is
    // drawn if the disc was already ruled out higher up.
    if (!withoutDisc && (NextNumber() & 0xFFFFFFu) > static_cast<uint32_t>(kFixed24FourFifths)) withoutDisc = true;
    SectorStar record{};
    oStringA name;
    const SectorStar* own = RequestStar();
    // Only the first member of a pair is passed fromRequest, so at most one star in the tree is
    // the system's own; the others are made up from their mass.
    if (fromRequest && own != nullptr) {
      record = *own;
      name = system != nullptr ? system->Name() : oStringA();
    } else {
      // The record holds the mass in 1/256 solar masses: one solar mass is 4096 in 20.12 and 256
      // after the shift. Heavier stars stop at 0xFFFF instead of wrapping to a small mass.
      const uint32_t solar = WideFloat::Divide(mass, SolarMass).ToFixed32_12() >> 4;
      record.mass = static_cast<uint16_t>(solar > 0xFFFFu ? 0xFFFFu : solar);
      if (own != nullptr) {
        record.age = own->age;
        record.composition = own->composition;
      }
      record.ownId = -1;
      record.primaryId = -1;
      // The companion is drawn from a stream of its own, seeded by a single number of the
      // generator. However many steps its set-up takes, the generator's main sequence moves on by
      // the same amount.
      StellarDraws draws(CompanionSeed(RandomNext64()));
      SetupSectorStar(record, draws, false, false, false);
      minstdSteps += draws.Steps();
    }
    StarBodyData* data = generator_pools::Make<StarBodyData>(record, name);
    if (data == nullptr) {
      Abandon("no storage for a star's data");
      return nullptr;
    }
    *extentOut = data->radius;
    reach = WideFloat::Multiply(data->radius, WideFloat::FromMixed<0>(1, 1, 1000));
    // The inner edge of a disc is pushed out for these kinds: at least 0.75 AU for 25 to 39, 2 AU
    // for 40 and 5 AU for 41. The extent reported to the caller stays the plain radius.
    const uint32_t kind = record.Kind();
    if (kind >= 25 && kind <= 39) {
      reach = Max(reach, WideFloat::Multiply(WideFloatLiterals::k0p75, AstronomicalUnit));
    } else if (kind == 40) {
      reach = Max(reach, WideFloat::Multiply(WideFloatLiterals::k2, AstronomicalUnit));
    } else if (kind == 41) {
      reach = Max(reach, WideFloat::Multiply(WideFloatLiterals::k5, AstronomicalUnit));
    }
    // Only a member of a pair can be close, and then outerLimit is the separation from its
    // partner. At depth 0 it is not looked at.
    const bool close =
        depth > 0 && WideFloat::Less(outerLimit, WideFloat::Multiply(WideFloatLiterals::k0p1, AstronomicalUnit));
    data->spinRate = WideFloat::Divide(TwoPi, DrawStarSpinPeriod(record, close));
    BodyNode* body = generator_pools::Make<BodyNode>(*this, data);
    if (body == nullptr) {
      // No node has taken the data yet, so it must be freed here.
      delete data;
      Abandon("no storage for a star");
      return nullptr;
    }
    body->bodyIndex = TakeBodyIndex();
    node = body;
    nodeMass = mass;
  } else {
    // About 64 percent of pairs pass this test. The result is handed down, so a pair that fails
    // has no disc round itself or round either member.
    if (!withoutDisc && RandomIndex(0, 1u << 24) > 10737416u) withoutDisc = true;
    const WideFloat g = RandomNormal(WideFloat::FromRatio<0>(-1, 3), WideFloat::FromRatio<0>(1, 6));
    // The mass ratio is 10^g, about 0.46 at the mean of -1/3. The cap at 1 keeps the companion
    // from being heavier than the first star.
    const WideFloat q = Min(WideFloat::Pow(WideFloatLiterals::k10, g), WideFloatOne);
    // The companion's mass comes on top: the first member keeps the full mass, and the pair weighs
    // mass + m2.
    const WideFloat m2 = WideFloat::Multiply(q, mass);
    OrbitElements elements = DrawBinaryOrbit(WideFloat::FromInt(1, 9), roomForPair,
                                             WideFloat::Multiply(space, WideFloatLiterals::k0p5), nullptr);
    BinaryNode* binary = generator_pools::Make<BinaryNode>(*this, elements);
    if (binary == nullptr) {
      Abandon("no storage for a binary");
      return nullptr;
    }
    // The pair takes its index before its members are built and take theirs.
    binary->bodyIndex = TakeBodyIndex();
    WideFloat separation = elements.semiMajorAxis;
    const WideFloat e = elements.eccentricity;
    // The limit for each member becomes its space in the recursive call, which bounds any further
    // pair or disc round it. Swapping the masses gives the limit for the other member.
    const WideFloat limit1 = StabilityLimit(mass, m2, separation, e);
    const WideFloat limit2 = StabilityLimit(m2, mass, separation, e);
    WideFloat extent1, extent2;
    binary->SetFirst(BuildStar(limit1, separation, mass, fromRequest, depth + 1, &extent1, withoutDisc));
    if (binary->first != nullptr) {
      binary->SetSecond(BuildStar(limit2, separation, m2, false, depth + 1, &extent2, withoutDisc));
    }
    // Deleting the pair also disposes of a first member already attached, so a failure below
    // leaves nothing behind.
    if (binary->first == nullptr || binary->second == nullptr) {
      delete binary;
      return nullptr;
    }
    const WideFloat oneLessE = WideFloat::Subtract(WideFloatOne, e);
    const WideFloat extents = WideFloat::Add(extent1, extent2);
    bool fits = true;
    // The members may not overlap at closest approach, separation x (1 - e). With extents 3,
    // separation 4 and e = 0.5 that distance is 2, so the separation grows to 3.003 / 0.5 = 6.006.
    // The farthest distance, 9.009, must then still fit the space.
    if (WideFloat::Greater(extents, WideFloat::Multiply(separation, oneLessE))) {
      separation = WideFloat::Divide(
          WideFloat::Multiply(WideFloat::Add(WideFloatOne, WideFloat::FromRatio<0>(1, 1000)), extents), oneLessE);
      // The node was built from the first elements, so its own orbit has to be given the new
      // separation.
      binary->pairOrbit.semiMajorAxis = separation;
      if (WideFloat::Greater(WideFloat::Multiply(separation, WideFloat::Add(WideFloatOne, e)), space)) fits = false;
    }
    if (!fits) {
      *extentOut = extent1;
      // If the widened pair does not fit, the companion is dropped and the first member stands
      // alone. It must be detached before the delete, which would otherwise take it along.
      GenNode* kept = binary->DetachFirst();
      delete binary;
      node = kept;
      // The mass is asked of the node because the first member can itself be a pair, heavier than
      // the mass passed in.
      nodeMass = kept->GetMass(true);
      reach = WideFloat::Multiply(WideFloat::Add(WideFloatOne, WideFloat::FromRatio<0>(1, 1000)), extent1);
    } else {
      const WideFloat period = PairPeriod(separation, mass, m2);
      nodeMass = WideFloat::Add(mass, m2);
      // The disc starts where an orbit takes twice the pair's period, which by Kepler's third law
      // is 2^(2/3), about 1.59 times the separation. The same distance is the pair's extent for an
      // enclosing pair.
      reach = SemiMajorAxisForPeriod(WideFloat::Multiply(WideFloatLiterals::k2, period), nodeMass);
      *extentOut = reach;
      node = binary;
    }
  }
  if (!withoutDisc) StartDisc(node, nodeMass, reach, space, depth);
  return node;
}

OrbitElements SystemGenerator::DrawBinaryOrbit(const WideFloat& minSeparation, const WideFloat& maxSeparation,
                                               const WideFloat& halfSpace, const AuthoredOrbit* authoredOrbit) {
  // Authored values replace the draws one by one; without an authored orbit, as in the call from
  // BuildStar, everything is drawn.
  const AuthoredValue* v = authoredOrbit != nullptr ? authoredOrbit->values : nullptr;
  WideFloat separation;
  if (v != nullptr && v[0].IsPresent()) {
    separation = WideFloat::Multiply(
        WideFloat::FromDouble(static_cast<double>(v[0].value) * DistanceUnitFactor(v[0].unit) / 149598000000.0, 0),
        AstronomicalUnit);
  } else {
    // The separation is min + k (e^(5u) - 1), which runs from the minimum at u = 0 to the maximum
    // at u = 1 and favours tight pairs. At u = 0.5 it has covered only about 7.6 percent of the
    // range.
    const WideFloat k = WideFloat::Divide(WideFloat::Subtract(maxSeparation, minSeparation), EToTheFiveMinusOne);
    const WideFloat u = RandomBetween(WideFloatZero, WideFloatOne);
    separation =
        WideFloat::Add(WideFloat::Subtract(minSeparation, k),
                       WideFloat::Multiply(k, WideFloat::Pow(EulerE, WideFloat::Multiply(WideFloatLiterals::k5, u))));
  }
  WideFloat e;
  if (v != nullptr && v[1].IsPresentOrUnit()) {
    e = WideFloat::FromDouble(static_cast<double>(v[1].value), 0);
  } else {
    // Tight pairs get rounder orbits: the spread rises from 0 at a separation of 10^8 to 1 at
    // 10^10. At 10^9 it is about 0.09, so sigma is about 0.018.
    const WideFloat spread =
        Clamp(WideFloat::Divide(WideFloat::Subtract(separation, WideFloat::FromInt(1, 8)),
                                WideFloat::Subtract(WideFloat::FromInt(1, 10), WideFloat::FromInt(1, 8))),
              WideFloatZero, WideFloatOne);
    const WideFloat sigma = WideFloat::Multiply(WideFloatLiterals::k0p2, spread);
    WideFloat e0 = RandomNormal(WideFloatZero, sigma);
    if (WideFloat::Less(e0, WideFloatZero)) e0 = WideFloat::Negate(e0);
    // The first bound keeps the farthest distance within halfSpace, the second keeps the closest
    // at minSeparation or more. With halfSpace 3, separation 2 and minimum 1, both give 0.5, so e
    // is at most 0.475.
    const WideFloat room = Min(WideFloat::Subtract(WideFloat::Divide(halfSpace, separation), WideFloatOne),
                               WideFloat::Subtract(WideFloatOne, WideFloat::Divide(minSeparation, separation)));
    e = Min(e0, WideFloat::Multiply(WideFloatLiterals::k0p95, room));
  }
  // An authored separation beyond halfSpace makes the room negative, which becomes a circular
  // orbit here.
  if (WideFloat::Less(e, WideFloatZero)) e = WideFloatZero;
  // The eccentricity must stay below 1, as BuildStar divides by 1 - e.
  if (!WideFloat::Less(e, WideFloatOne)) e = WideFloat::FromInt(999, -3);
  const WideFloat inclination =
      v != nullptr && v[3].IsPresent()
          ? WideFloat::FromDouble(static_cast<double>(v[3].value) * AngleUnitFactor(v[3].unit), 0)
          : RandomNormal(WideFloatZero, WideFloat::Divide(Pi, WideFloatLiterals::k4));
  const WideFloat angle2 = v != nullptr && v[4].IsPresent()
                               ? WideFloat::FromDouble(static_cast<double>(v[4].value) * AngleUnitFactor(v[4].unit), 0)
                               : RandomBetween(WideFloatZero, TwoPi);
  // This angle is drawn even when the orbit is authored.
  const WideFloat angle3 = RandomBetween(WideFloatZero, TwoPi);
  const WideFloat angle5 = v != nullptr && v[5].IsPresent()
                               ? WideFloat::FromDouble(static_cast<double>(v[5].value) * AngleUnitFactor(v[5].unit), 0)
                               : RandomBetween(NegativePi, Pi);
  return OrbitElements(separation, e, angle2, angle3, inclination, angle5);
}

// --- Spin and discs ------------------------------------------------------------------

namespace {

// The key is the exclusive upper mass of the row in solar masses. The mean and deviation describe
// the speed at the star's surface, 13 x 10^3 in the first row.
struct SpinRow {
  WideFloat key, mean, deviation;
};

const SpinRow* SpinTable() {
  // The rows must stay in ascending order of key, because the search takes the first one that
  // fits. They are built once, on the first call.
  static const SpinRow rows[8] = {
      {WideFloat::FromRatio<0>(130, 100), WideFloat::FromInt(13, 3), WideFloat::FromInt(2, 3)},
      {WideFloat::FromRatio<0>(140, 100), WideFloat::FromInt(24, 3), WideFloat::FromInt(3, 3)},
      {WideFloat::FromRatio<0>(150, 100), WideFloat::FromInt(33, 3), WideFloat::FromInt(5, 3)},
      {WideFloat::FromRatio<0>(160, 100), WideFloat::FromInt(52, 3), WideFloat::FromInt(4, 3)},
      {WideFloat::FromRatio<0>(170, 100), WideFloat::FromInt(81, 3), WideFloat::FromInt(8, 3)},
      {WideFloat::FromRatio<0>(185, 100), WideFloat::FromInt(100, 3), WideFloat::FromInt(12, 3)},
      {WideFloat::FromRatio<0>(200, 100), WideFloat::FromInt(113, 3), WideFloat::FromInt(12, 3)},
      {WideFloat::FromRatio<0>(240, 100), WideFloat::FromInt(138, 3), WideFloat::FromInt(15, 3)},
  };
  return rows;
}

// The drawn value unless it is below the bound.
WideFloat AtLeast(const WideFloat& drawn, const WideFloat& bound) {
  return WideFloat::Less(drawn, bound) ? bound : drawn;
}

}  // namespace

uint32_t StarSpinRow(const WideFloat& solarMasses) {
  const SpinRow* rows = SpinTable();
  for (uint32_t i = 0; i < 8; ++i) {
    // The comparison is strict: a mass of 1.3 falls in row 1, not row 0. Anything from 2.4 up uses
    // the last row.
    if (WideFloat::Less(solarMasses, rows[i].key)) return i;
  }
  return 7;
}

WideFloat SystemGenerator::DrawStarSpinPeriod(const SectorStar& star, bool close) {
  const uint32_t kind = star.Kind();
  const uint32_t radiusWord = static_cast<uint32_t>(star.radius);
  // Kinds 40 and 41 store the radius in thousands, the others in solar radii; both have 15
  // fractional bits.
  const WideFloat radius = kind == 40 || kind == 41
                               ? WideFloat::FromFixed32_15(radiusWord, 3)
                               : WideFloat::Multiply(WideFloat::FromFixed32_15(radiusWord, 0), SolarRadius);
  if (kind >= 25 && kind <= 39) {
    if (!close) {
      // The mean is one day with a deviation of a third of a day. The floor of a tenth of a day
      // keeps a low draw from giving a zero or negative period.
      return AtLeast(RandomNormal(SecondsPerDay, WideFloat::Divide(SecondsPerDay, WideFloatLiterals::k3)),
                     WideFloat::Divide(SecondsPerDay, WideFloatLiterals::k10));
    }
    // A close member turns in about 70 seconds, never less than 1.
    return AtLeast(RandomNormal(WideFloat::FromInt(70, 0), WideFloat::FromInt(20, 0)), WideFloatOne);
  }
  if (kind == 40 || kind == 41) {
    // For these kinds the draw is a frequency and the period its reciprocal, so the floors also
    // prevent a division by zero. A close star of kind 40 at the mean of 400 turns once in 2.5 ms.
    WideFloat f;
    if (kind == 40) {
      f = close
              ? AtLeast(RandomNormal(WideFloat::FromInt(400, 0), WideFloat::FromInt(100, 0)), WideFloat::FromInt(50, 0))
              : AtLeast(RandomNormal(WideFloatOne, WideFloat::FromRatio<0>(1, 3)), WideFloat::FromRatio<0>(1, 10));
    } else {
      f = close ? AtLeast(RandomNormal(WideFloat::FromInt(4000, 0), WideFloat::FromInt(1000, 0)),
                          WideFloat::FromInt(500, 0))
                : AtLeast(RandomNormal(WideFloat::FromInt(10, 0), WideFloat::FromRatio<0>(10, 3)), WideFloatOne);
    }
    return WideFloat::Divide(WideFloatOne, f);
  }
  if (kind == 42) {
    // Kind 42 uses no random number: its surface speed is fixed at three quarters of 3 x 10^8.
    const WideFloat v = WideFloat::Multiply(WideFloat::FromInt(3, 8), WideFloat::FromRatio<0>(3, 4));
    return WideFloat::Divide(TwoPi, WideFloat::Divide(v, radius));
  }
  // Undoes the 8-bit scaling of the stored mass: 256 becomes 4096, which is 1.0 in 20.12.
  const WideFloat m = WideFloat::FromFixed32_12(static_cast<uint32_t>(star.mass) << 4, 0);
  const SpinRow& row = SpinTable()[StarSpinRow(m)];
  // The floor lies four deviations below the mean, 13000 - 8000 = 5000 in the first row. It is
  // positive in all eight rows, so the division below never meets a zero speed.
  const WideFloat v = AtLeast(RandomNormal(row.mean, row.deviation),
                              WideFloat::Subtract(row.mean, WideFloat::Multiply(WideFloatLiterals::k4, row.deviation)));
  return WideFloat::Divide(TwoPi, WideFloat::Divide(v, radius));
}

void SystemGenerator::StartDisc(GenNode* node, const WideFloat& mass, const WideFloat& reach, const WideFloat& space,
                                uint32_t depth) {
  const WideFloat candidate =
      WideFloat::Multiply(RandomBetween(WideFloatLiterals::k7, WideFloatLiterals::k20), AstronomicalUnit);
  const WideFloat outer = Min(WideFloat::Multiply(space, WideFloatLiterals::k0p5), candidate);
  // If the inner edge reaches the outer one there is no disc, and only the draw for the outer
  // radius has been used.
  if (!WideFloat::Less(reach, outer)) return;
  const int32_t u = static_cast<int32_t>(NextNumber() & 0xFFFFFFu);
  // massIndex = -2.5 + 1.5 (1 - e^(-4u)) / (1 - e^-4), in 8.24.
  const int64_t four = int64_t{4} << 24;
  // A draw of u = 0 gives -2.5 and u near 1 gives almost -1, so the disc has between about 0.3 and
  // 10 percent of the mass before the depth factor. At u = 0.5 the index is about -1.18, or 6.6
  // percent.
  const int32_t expU = Fixed24Exp(static_cast<int32_t>(-(four * u >> 24)));
  const int32_t expFour = Fixed24Exp(-static_cast<int32_t>(four));
  // The product needs 64 bits, as two 8.24 values multiplied overflow 32 bits before the shift.
  const int64_t numerator = (int64_t{WideFloat::kOne} - expU) * (int64_t{3} << 23) >> 24;  // x 1.5
  const int64_t ratio = (numerator << 24) / (int64_t{WideFloat::kOne} - expFour);
  const int32_t massIndex = kFixed24MinusTwoAndAHalf + static_cast<int32_t>(ratio);
  // Each level of pairing reduces the disc by a third, so a star at depth 2 gets 4/9 of the mass.
  WideFloat discMass =
      WideFloat::Multiply(WideFloat::Multiply(mass, WideFloat::PowFixed(WideFloatLiterals::k10, massIndex)),
                          WideFloat::PowFixed(TwoThirds, static_cast<int32_t>(depth) << 24));
  // The density falls off with an exponent between about 1.01 and 1.5. This leaves t between about
  // 0.5 and 0.99, never zero, so the divisions by it hold.
  const uint32_t o = NextNumber() % 8220836u;
  const int32_t densityIndex = static_cast<int32_t>(16945500u + o);
  const int32_t t = (WideFloat::kOne * 2) - densityIndex;
  const WideFloat tw = WideFloat::FromMantissa(t, 0);
  const WideFloat inner = WideFloat::FromInt(1, 9);
  // The mass of a disc with density sigma0 x r^(-index) is 2 pi sigma0 (R^t - r^t) / t. This
  // solves it for sigma0 over the full range, from 10^9 to the candidate radius.
  const WideFloat sigma0 = WideFloat::Divide(
      WideFloat::Multiply(tw, discMass),
      WideFloat::Multiply(TwoPi,
                          WideFloat::Subtract(WideFloat::PowFixed(candidate, t), WideFloat::PowFixed(inner, t))));
  // When the disc is cut at either edge, the density stays and the mass is worked out again
  // between the real edges. Keeping the old mass would make it disagree with the sigma0 handed on
  // below.
  if (WideFloat::Less(inner, reach) || WideFloat::Greater(candidate, outer)) {
    discMass = WideFloat::Divide(
        WideFloat::Multiply(sigma0, WideFloat::Multiply(TwoPi, WideFloat::Subtract(WideFloat::PowFixed(outer, t),
                                                                                   WideFloat::PowFixed(reach, t)))),
        tw);
  }
  MassTypeComposition c;
  for (int i = 0; i < eMassTypes_Count; ++i) {
    c.mass[i] = WideFloat::Multiply(composition.massTypeFraction.mass[i], discMass);
  }
  // The cast is unchecked, so the node passed in must be a PrimaryNode.
  static_cast<PrimaryNode*>(node)->disc.Start(c, reach, outer, densityIndex, sigma0);
}
