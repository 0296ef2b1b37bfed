// The authored body tree of a star system: nodes and pairs, satellites,
// belts and their clusters, and the body data made from authored bodies.
#include <cinttypes>
#include <cstring>
#include <new>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/density_radius.h"
#include "galaxy/generator/resonance_factors.h"
#include "galaxy/generator/star_mass.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/planet_colours_interface.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"

namespace {

WideFloat SmallerOf(const WideFloat& a, const WideFloat& b) { return WideFloat::Less(b, a) ? b : a; }

// value x DistanceUnit[unit] / DistanceUnit[2], then x AstronomicalUnit.
WideFloat AuthoredAstronomical(const AuthoredValue& v) {
  // Scaling is done in double before the WideFloat is made. A value of 2 given in unit 2 has its
  // factor cancelled by the division and becomes 2 x AstronomicalUnit.
  return WideFloat::Multiply(
      WideFloat::FromDouble(static_cast<double>(v.value) * DistanceUnitFactor(v.unit) / kDistanceUnits[2], 0),
      AstronomicalUnit);
}
// value x DistanceUnit[unit] / DistanceUnit[1] kilometres, as metres.
WideFloat AuthoredKilometres(const AuthoredValue& v) {
  return WideFloat::FromDouble(static_cast<double>(v.value) * DistanceUnitFactor(v.unit) / kDistanceUnits[1], 3);
}
WideFloat AuthoredAngle(const AuthoredValue& v) {
  // The result must be in radians, because callers swap it freely with draws bounded by Pi and
  // TwoPi.
  return WideFloat::FromDouble(static_cast<double>(v.value) * AngleUnitFactor(v.unit), 0);
}
// MassUnit[unit] / MassUnit[reference] x value in 32-bit float arithmetic.
float AuthoredMassIn(const AuthoredValue& v, uint16_t reference) {
  // The division comes first and everything stays in float, so regrouping the factors could change
  // the last bits of the result. The reference picks the unit of the answer: callers that pass 2
  // multiply by EarthMass, those that pass 3 apply a power of ten of 15.
  return MassUnitFactor(v.unit) / kMassUnits[reference] * v.value;
}

// The composition c scaled so that its four entries sum to `mass` (zero
// when c has none).
MassTypeComposition CompositionScaledTo(const MassTypeComposition& c, const WideFloat& mass) {
  WideFloat f[eMassTypes_Count];
  // Fractions turns the entries into shares of their own sum, so the input need not add up to one.
  // Entries of 2, 1, 1 and 0 with a mass of 8 give 4, 2, 2 and 0.
  MassTypeComposition::Fractions(c, f);
  MassTypeComposition out;
  for (int i = 0; i < eMassTypes_Count; ++i) out.mass[i] = WideFloat::Multiply(f[i], mass);
  return out;
}

}  // namespace

// --- Catalogue stars -------------------------------------------------------------------

namespace {

// Calls visit(key) for every star body of the authored tree, satellites
// included, in tree order.
template <class Visit>
void ForEachStarKey(const AuthoredNode* node, const Visit& visit) {
  if (node == nullptr) return;
  if (node->kind == kAuthoredBodyNode) {
    // Planets, comets, stations and stars without a key are passed over, so visit never receives a
    // null key.
    if (node->body != nullptr && node->body->type == kAuthoredStar && node->body->starKey != nullptr) {
      visit(node->body->starKey);
    }
  } else if (node->kind == kAuthoredPairNode) {
    ForEachStarKey(node->first, visit);
    ForEachStarKey(node->second, visit);
  }
  // Runs for bodies and pairs alike, since both can carry children. Belts hold no star bodies to
  // visit; an orbit can hold them in its payload and in both Trojan places, each of which may be
  // null.
  for (uint32_t i = 0; i < node->childCount; ++i) {
    const AuthoredChild* child = node->children[i];
    if (child == nullptr || child->kind != kAuthoredOrbitChild) continue;
    ForEachStarKey(child->payload, visit);
    ForEachStarKey(child->leadingTrojan, visit);
    ForEachStarKey(child->trailingTrojan, visit);
  }
}

}  // namespace

// Settles the catalogue answer for each distinct star key before the tree is built. False means at
// least one star is still pending and the call must be repeated; true is final and makes later
// calls return at once. With no authored tree or no lookup service there is nothing to ask and the
// step counts as done.
bool SystemGenerator::LookUpAuthoredStars() {
  if (authoredStarsLooked_) return true;
  if (authored != nullptr && services.authoredStars != nullptr) {
    ForEachStarKey(authored->root, [&](const char* starKey) {
      for (const AuthoredStar& known : authoredStars_) {
        // This return leaves the visitor, not the outer method. It drops keys shared by several
        // bodies, and on a repeated call it also keeps the entries, with their answers, from the
        // earlier pass.
        if (std::strcmp(known.key, starKey) == 0) return;
      }
      // The entry starts as pending so that the loop below asks for it. The key is stored as the
      // tree's own pointer, so the authored tree has to outlive this list.
      authoredStars_.push_back({starKey, IAuthoredStarLookup::kPending, SectorStar{}});
    });
    bool pending = false;
    for (AuthoredStar& entry : authoredStars_) {
      // A repeated call asks again just for the entries still pending; settled ones keep their
      // answer and star.
      if (entry.answer != IAuthoredStarLookup::kPending) continue;
      entry.answer = services.authoredStars->StarOfKey(entry.key, &entry.star);
      if (entry.answer == IAuthoredStarLookup::kPending) {
        pending = true;
      } else if (entry.answer != IAuthoredStarLookup::kFound) {
        // Whatever else the service may answer is folded into kNotFound, so an entry ends in one
        // of three known states.
        entry.answer = IAuthoredStarLookup::kNotFound;
        GeneratorLog("SystemGenerator %" PRIu64 ": no catalogue star \"%s\": the authored star is the system's own",
                     request ? request.GetAddress().Value() : uint64_t{0}, entry.key);
      }
    }
    // The loop runs through all keys before this return, so one slow star does not delay asking
    // for the others. The done flag stays unset and the next call tries again.
    if (pending) return false;
  }
  authoredStarsLooked_ = true;
  return true;
}

// Finds the record for a key in three steps: the list filled by LookUpAuthoredStars, then a direct
// question to the service, then the star of the system's own request. A null key goes straight to
// the last step. False means that even the request has no star, and then the caller cannot make
// the body.
bool SystemGenerator::AuthoredStarRecord(const char* starKey, SectorStar* out) {
  if (starKey != nullptr) {
    for (const AuthoredStar& known : authoredStars_) {
      if (std::strcmp(known.key, starKey) != 0) continue;
      // Keys are unique in the list, so a match without a found star ends the search and falls
      // through to the later steps.
      if (known.answer != IAuthoredStarLookup::kFound) break;
      *out = known.star;
      return true;
    }
    // Not looked up beforehand (a tree built outside the staged driver):
    // asked now, without waiting for a star still being made.
    if (!authoredStarsLooked_ && services.authoredStars != nullptr &&
        services.authoredStars->StarOfKey(starKey, out) == IAuthoredStarLookup::kFound) {
      return true;
    }
  }
  // Reached for a null, unknown or still pending key, so an authored star without a catalogue
  // entry takes the values of the system's own star.
  const SectorStar* own = RequestStar();
  if (own == nullptr) return false;
  *out = *own;
  return true;
}

// Sums the stars of a subtree without building anything, because BuildAuthoredNode needs both
// component masses before the components exist. Planets, comets and stations count as zero, and so
// do the satellites of a node, which are not visited.
WideFloat SystemGenerator::AuthoredMass(const AuthoredNode* node) {
  if (node == nullptr) return WideFloatZero;
  if (node->kind == kAuthoredBodyNode) {
    SectorStar star{};
    if (node->body->type != kAuthoredStar || !AuthoredStarRecord(node->body->starKey, &star)) return WideFloatZero;
    return WideFloat::Multiply(StarMassInSolarMasses(star), SolarMass);
  }
  if (node->kind == kAuthoredPairNode) return WideFloat::Add(AuthoredMass(node->first), AuthoredMass(node->second));
  return WideFloatZero;
}

// --- The authored tree -----------------------------------------------------------------

GenNode* SystemGenerator::BuildAuthoredNode(const AuthoredNode* node, bool fullyAuthored, const WideFloat& space,
                                            const WideFloat& outerLimit, WideFloat* extentOut, uint32_t depth,
                                            bool withoutDisc) {
  // Builds a node and its components recursively and returns null on failure, after which
  // abandoned_ stops the callers. The limit handed down as space bounds the pair's orbit and the
  // disc; outerLimit matters just for a star's drawn spin.
  if (abandoned_ || node == nullptr) return nullptr;
  if (node->kind == kAuthoredPairNode) {
    // The draw is skipped once withoutDisc is set, and a true value passes down to both
    // components. Of 16777216 possible values 6039799 lie above the threshold, so evenly spread
    // numbers leave about 36% of pairs, with everything beneath them, without a disc.
    if (!withoutDisc && (NextNumber() & 0xFFFFFFu) > 10737416u) withoutDisc = true;
    // The pair may use at most half of the space given and no more than 1000 astronomical units.
    // With a space of 600 units the room is 300; with 5000 it is 1000.
    const WideFloat roomForPair = SmallerOf(WideFloat::Multiply(space, WideFloatLiterals::k0p5),
                                            WideFloat::Multiply(WideFloat::FromInt(1000, 0), AstronomicalUnit));
    const OrbitElements elements = DrawBinaryOrbit(WideFloat::FromInt(1, 9), roomForPair, space, &node->orbit);
    const WideFloat m1 = AuthoredMass(node->first);
    const WideFloat m2 = AuthoredMass(node->second);
    const WideFloat separation = elements.semiMajorAxis;
    // Each component passes its own mass first, so the two limits differ for unequal masses. They
    // become the space of the components below, while the separation becomes their outerLimit.
    const WideFloat limit1 = StabilityLimit(m1, m2, separation, elements.eccentricity);
    const WideFloat limit2 = StabilityLimit(m2, m1, separation, elements.eccentricity);
    // Taken before the components are built, so the pair comes ahead of them in the numbering.
    // Moving it below the recursive calls would renumber the bodies.
    const uint32_t index = TakeBodyIndex();
    WideFloat extent1, extent2;
    GenNode* first =
        BuildAuthoredNode(node->first, fullyAuthored, limit1, separation, &extent1, depth + 1, withoutDisc);
    GenNode* second = first != nullptr ? BuildAuthoredNode(node->second, fullyAuthored, limit2, separation, &extent2,
                                                           depth + 1, withoutDisc)
                                       : nullptr;
    // The pair's reach is the orbit with twice its period around the combined mass. By Kepler's
    // third law that is 2^(2/3), about 1.59 times the separation: a pair 10 units apart reaches to
    // about 15.9.
    const WideFloat period = PairPeriod(separation, m1, m2);
    const WideFloat reach =
        SemiMajorAxisForPeriod(WideFloat::Multiply(WideFloatLiterals::k2, period), WideFloat::Add(m1, m2));
    *extentOut = reach;
    BinaryNode* pair =
        first != nullptr && second != nullptr ? generator_pools::Make<BinaryNode>(*this, elements) : nullptr;
    if (pair == nullptr) {
      // Until the pair exists the finished components belong to this call, so either one must be
      // deleted here. The second is not even started when the first failed.
      delete first;
      delete second;
      Abandon("no storage for an authored pair");
      return nullptr;
    }
    pair->bodyIndex = index;
    pair->sourceStar = node;
    pair->SetFirst(first);
    pair->SetSecond(second);
    // A fully authored tree gets its listed children, and those just at the full generation level;
    // it never starts a disc. Otherwise a disc begins at the pair's reach, unless withoutDisc was
    // set here or further up.
    if (fullyAuthored) {
      if (level == kGenerationFull) AttachAuthoredChildren(node, pair);
    } else if (!withoutDisc) {
      StartDisc(pair, WideFloat::Add(m1, m2), reach, space, depth);
    }
    return pair;
  }
  if (node->kind != kAuthoredBodyNode) return nullptr;
  // Same scheme as for pairs with a higher threshold: 3355443 of 16777216 values lie above it, so
  // about 20% of the bodies that still draw go without a disc.
  if (!withoutDisc && (NextNumber() & 0xFFFFFFu) > 13421772u) withoutDisc = true;
  BodyData* data = CreateAuthoredBodyData(node->body, extentOut, outerLimit);
  BodyNode* body = data != nullptr ? generator_pools::Make<BodyNode>(*this, data) : nullptr;
  if (body == nullptr) {
    // The data can exist while the node does not, so it is released here; once the node is made,
    // the data goes with it.
    delete data;
    Abandon("no storage for an authored body");
    return nullptr;
  }
  body->bodyIndex = TakeBodyIndex();
  const WideFloat mass = body->GetMass(false);
  if (fullyAuthored) {
    if (level == kGenerationFull) AttachAuthoredChildren(node, body);
  } else if (!withoutDisc) {
    // For a star, extentOut now holds its radius, which takes the place that the reach has for a
    // pair.
    StartDisc(body, mass, *extentOut, space, depth);
  }
  return body;
}

// Builds the payload or a Trojan of an orbit: a single body, or a pair whose components are made
// by the same method. It takes no body index and starts no disc. Children of the returned node
// itself are left to the caller; children of a pair's components are attached here.
GenNode* SystemGenerator::CreateAuthoredSatelliteNode(const AuthoredNode* node, WideFloat* extentOut) {
  if (abandoned_ || node == nullptr) return nullptr;
  if (node->kind == kAuthoredBodyNode) {
    // An outerLimit of zero lies below the 0.1 unit threshold, so a star made as a satellite draws
    // its spin period as a close one.
    BodyData* data = CreateAuthoredBodyData(node->body, extentOut, WideFloatZero);
    BodyNode* body = data != nullptr ? generator_pools::Make<BodyNode>(*this, data) : nullptr;
    if (body == nullptr) {
      delete data;
      Abandon("no storage for an authored satellite");
    }
    return body;
  }
  if (node->kind != kAuthoredPairNode) return nullptr;
  WideFloat extent1, extent2;
  GenNode* first = CreateAuthoredSatelliteNode(node->first, &extent1);
  GenNode* second = first != nullptr ? CreateAuthoredSatelliteNode(node->second, &extent2) : nullptr;
  OrbitElements elements = DrawAuthoredOrbit(node->orbit);
  // DrawAuthoredOrbit leaves the semi-major axis at -1; an authored value replaces it here, and
  // without one the -1 is passed on to the pair.
  if (node->orbit.values[0].IsPresent()) elements.semiMajorAxis = AuthoredAstronomical(node->orbit.values[0]);
  BinaryNode* pair =
      first != nullptr && second != nullptr ? generator_pools::Make<BinaryNode>(*this, elements) : nullptr;
  if (pair == nullptr) {
    delete first;
    delete second;
    Abandon("no storage for an authored satellite pair");
    return nullptr;
  }
  pair->sourceStar = node;
  pair->SetFirst(first);
  pair->SetSecond(second);
  // The caller sees just the pair, so this is the one place where children listed under its
  // components get attached. It waits until both are linked into the pair.
  AttachAuthoredChildren(node->first, first);
  AttachAuthoredChildren(node->second, second);
  *extentOut = pair->GetInnerSatelliteLimit();
  return pair;
}

// Stops at the first child that abandons the generation. Through CreateAuthoredChild this recurses
// into the children's own children, so one call fills the whole subtree.
void SystemGenerator::AttachAuthoredChildren(const AuthoredNode* node, GenNode* target) {
  if (node == nullptr || target == nullptr) return;
  for (uint32_t i = 0; i < node->childCount && !abandoned_; ++i) CreateAuthoredChild(node->children[i], target, true);
}

// Takes each element from the authored value when present and draws it otherwise. Elements come in
// a fixed order, and as each absent one uses up a draw, reordering them would change the orbits of
// trees with several gaps. The semi-major axis is not handled and stays at -1 for the caller to
// set.
OrbitElements SystemGenerator::DrawAuthoredOrbit(const AuthoredOrbit& orbit) {
  const AuthoredValue* v = orbit.values;
  const WideFloat minusOne = WideFloat::FromInt(-1, 0);
  OrbitElements e(minusOne, minusOne, minusOne, minusOne, minusOne, minusOne);
  e.phaseAngle = v[4].IsPresent() ? AuthoredAngle(v[4]) : RandomBetween(WideFloatZero, TwoPi);
  // Eccentricity is tested with IsPresentOrUnit where the other elements use IsPresent, and its
  // value is used without a unit factor, being a plain ratio.
  if (v[1].IsPresentOrUnit()) {
    e.eccentricity = WideFloat::FromDouble(static_cast<double>(v[1].value), 0);
  } else {
    // Maps an even draw u to 0.1 x (e^(4u) - 1) / (e^4 - 1), which favours nearly round orbits: u
    // = 0 gives 0, u = 0.5 about 0.012 and u = 1 gives 0.1.
    const WideFloat u = RandomBetween(WideFloatZero, WideFloatOne);
    const WideFloat c = WideFloat::Divide(WideFloatLiterals::k0p1, EToTheFourMinusOne);
    e.eccentricity = WideFloat::Multiply(
        c, WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Multiply(WideFloatLiterals::k4, u)), WideFloatOne));
  }
  e.nodeAngle = v[5].IsPresent() ? AuthoredAngle(v[5]) : RandomBetween(NegativePi, Pi);
  if (v[3].IsPresent()) {
    e.inclination = AuthoredAngle(v[3]);
  } else {
    // The same shape with a steeper exponent and a top of Pi/6: u = 0.5 gives about 0.025 radians,
    // or 1.4 degrees, and u = 1 gives 30 degrees.
    const WideFloat u = RandomBetween(WideFloatZero, WideFloatOne);
    const WideFloat c =
        WideFloat::Divide(PiOverSix, WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloatLiterals::k6), WideFloatOne));
    e.inclination = WideFloat::Multiply(
        c, WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Multiply(WideFloatLiterals::k6, u)), WideFloatOne));
  }
  e.meanAnomaly =
      v[6].IsPresent() ? AuthoredAngle(v[6]) : RandomBetween(WideFloatZero, WideFloat::FromFloat(6.2831855f, 0));
  return e;
}

// --- Satellites, belts and clusters ------------------------------------------------------

GenNode* SystemGenerator::CreateAuthoredChild(const AuthoredChild* child, GenNode* parent, bool attach) {
  if (abandoned_ || child == nullptr || parent == nullptr) return nullptr;
  // The cast is unchecked, so parent has to be a body or a pair, not an orbit or a disc. With
  // attach set, the new satellite is appended to its list and the returned pointer is just a view
  // of it.
  PrimaryNode* owner = static_cast<PrimaryNode*>(parent);
  if (child->kind == kAuthoredOrbitChild) {
    WideFloat extent;
    GenNode* payload = CreateAuthoredSatelliteNode(child->payload, &extent);
    GenNode* leading = nullptr;
    GenNode* trailing = nullptr;
    if (payload != nullptr && child->leadingTrojan != nullptr) {
      // The Trojans' extents are not used; the variable is reset so that nothing carries over from
      // the node made before.
      extent = WideFloatZero;
      leading = CreateAuthoredSatelliteNode(child->leadingTrojan, &extent);
    }
    if (payload != nullptr && !abandoned_ && child->trailingTrojan != nullptr) {
      extent = WideFloatZero;
      trailing = CreateAuthoredSatelliteNode(child->trailingTrojan, &extent);
    }
    OrbitElements elements = DrawAuthoredOrbit(child->orbit);
    if (child->orbit.values[0].IsPresent()) elements.semiMajorAxis = AuthoredAstronomical(child->orbit.values[0]);
    OrbitNode* orbit = payload != nullptr && !abandoned_ ? generator_pools::Make<OrbitNode>(elements) : nullptr;
    // Also taken when the payload could not be made, so an orbit never exists without one. The
    // three nodes are not linked to anything yet and have to be deleted one by one.
    if (orbit == nullptr) {
      delete payload;
      delete leading;
      delete trailing;
      Abandon("no storage for an authored orbit");
      return nullptr;
    }
    orbit->payload = payload;
    orbit->leadingTrojan = leading;
    orbit->trailingTrojan = trailing;
    // The parent links are set before the orbit joins the owner's list. From here on the orbit
    // holds the three nodes, and the failure path below deletes the orbit alone.
    for (GenNode* node : {payload, leading, trailing}) {
      if (node != nullptr) node->parent = orbit;
    }
    orbit->source = &child->orbit;
    if (attach && !owner->AppendSatellite(orbit)) {
      delete orbit;
      Abandon("no storage for an authored satellite list");
      return nullptr;
    }
    // Children come last, once the orbit is in place, so that the nodes they hang on already have
    // their way up to the owner.
    AttachAuthoredChildren(child->payload, payload);
    if (leading != nullptr) AttachAuthoredChildren(child->leadingTrojan, leading);
    if (trailing != nullptr) AttachAuthoredChildren(child->trailingTrojan, trailing);
    return orbit;
  }
  if (child->kind != kAuthoredBeltChild) return nullptr;
  DiscNode* disc = generator_pools::Make<DiscNode>(&child->disc);
  if (disc == nullptr) {
    Abandon("no storage for an authored belt");
    return nullptr;
  }
  if (attach && !owner->AppendSatellite(disc)) {
    delete disc;
    Abandon("no storage for an authored satellite list");
    return nullptr;
  }
  // The same disc type serves as a belt around something that contains a star and as a ring around
  // anything else.
  disc->isBelt = owner->ContainsStar() ? 1 : 0;
  disc->innerRadius = AuthoredAstronomical(child->innerRadius);
  disc->outerRadius = AuthoredAstronomical(child->outerRadius);
  disc->thickness =
      WideFloat::Multiply(WideFloat::FromDouble(static_cast<double>(child->thickness.value) *
                                                    DistanceUnitFactor(child->thickness.unit) / kDistanceUnits[1],
                                                0),
                          WideFloat::FromInt(1000, 0));
  WideFloat mass;
  if (child->mass.IsPresent()) {
    mass = WideFloat::Multiply(WideFloat::FromFloat(AuthoredMassIn(child->mass, 2), 0), EarthMass);
  } else {
    // Without an authored mass, a surface density is drawn and multiplied by the ring area Pi x
    // (outer^2 - inner^2). Luminous owners get 0.001 to 0.01, others 10 to 1000. For radii of 1e8
    // and 2e8 and a density of 100 the mass is about 9.4e18.
    const WideFloat sigma = WideFloat::Greater(owner->GetLuminosity(), WideFloatZero)
                                ? RandomBetween(WideFloatLiterals::k0p001, WideFloatLiterals::k0p01)
                                : RandomBetween(WideFloatLiterals::k10, WideFloat::FromInt(1000, 0));
    mass = WideFloat::Multiply(
        WideFloat::Multiply(sigma, Pi),
        WideFloat::Subtract(WideFloat::Square(disc->outerRadius), WideFloat::Square(disc->innerRadius)));
  }
  // The ring class's reference shares of ice, rock and metal (no gas).
  const RingClassRow& row = RingClassTable[child->ringClass < kRingClassCount ? child->ringClass : 0];
  MassTypeComposition shares;
  shares.mass[eMassTypes_Ice] = row.iceFraction.peak;
  shares.mass[eMassTypes_Rock] = row.rockFraction.peak;
  shares.mass[eMassTypes_Metal] = row.metalFraction.peak;
  // The peaks need not add up to one, since the scaling works on their sum. The composition must
  // be set before the clusters are made, because they copy its proportions.
  disc->composition = CompositionScaledTo(shares, mass);
  for (uint32_t i = 0; i < child->clusterCount && !abandoned_; ++i) {
    // A population of 0 leaves a station's population as its StationData was constructed.
    CreateAuthoredCluster(child->clusters[i], disc, 65535, 0);
  }
  return disc;
}

// Adds one item to a belt: a cluster for kind 1, a station for every other kind. Positions are
// relative to the belt: distance runs outwards from the inner edge, so 0 to u spans the belt,
// offset is the height from the middle plane, and the angle goes round. Clusters are drawn inside
// this slab, stations outside it.
void SystemGenerator::CreateAuthoredCluster(const AuthoredCluster* cluster, DiscNode* disc, uint16_t slot,
                                            uint64_t population) {
  if (abandoned_ || cluster == nullptr || disc == nullptr) return;
  const WideFloat u = WideFloat::Subtract(disc->outerRadius, disc->innerRadius);
  const WideFloat t = disc->thickness;
  const WideFloat halfT = WideFloat::Multiply(t, WideFloatLiterals::k0p5);
  const WideFloat turn = TwoPi;
  if (cluster->kind == 1) {
    BeltCluster* item = generator_pools::Make<BeltCluster>();
    if (item == nullptr) {
      Abandon("no storage for an authored cluster");
      return;
    }
    item->authored = cluster;
    item->station = cluster->station;
    item->distance =
        cluster->distance.IsPresent() ? AuthoredAstronomical(cluster->distance) : RandomBetween(WideFloatZero, u);
    item->offset = cluster->verticalOffset.IsPresent() ? AuthoredKilometres(cluster->verticalOffset)
                                                       : RandomBetween(WideFloat::Negate(halfT), halfT);
    item->angle = cluster->angle.IsPresent() ? AuthoredAngle(cluster->angle) : RandomBetween(WideFloatZero, turn);
    item->radius = cluster->radius.IsPresent()
                       ? AuthoredKilometres(cluster->radius)
                       : RandomBetween(WideFloat::FromInt(2000, 0), WideFloat::FromInt(100000, 0));
    WideFloat mass;
    if (cluster->mass.IsPresent()) {
      mass = WideFloat::FromFloat(AuthoredMassIn(cluster->mass, 3), 15);
    } else {
      // Without an authored mass the cluster counts as a sphere of its radius with a drawn density
      // of 10 to 100: 4/3 x Pi x rho x r^3. A radius of 10000 with a density of 30 gives about
      // 1.26e14. The radius must therefore be settled first.
      const WideFloat rho = RandomBetween(WideFloatLiterals::k10, WideFloat::FromInt(100, 0));
      mass = WideFloat::Divide(
          WideFloat::Multiply(
              WideFloat::Multiply(WideFloat::Multiply(WideFloatLiterals::k4, rho), WideFloat::Cube(item->radius)), Pi),
          WideFloatLiterals::k3);
    }
    // The belt's composition serves for its proportions; its own mass is not reduced by that of
    // the cluster.
    item->composition = CompositionScaledTo(disc->composition, mass);
    if (!disc->AppendCluster(item)) {
      delete item;
      Abandon("no storage for a belt's clusters");
    }
    return;
  }
  StationData* data = generator_pools::Make<StationData>(cluster->station);
  ClusterStation* item = data != nullptr ? generator_pools::Make<ClusterStation>(data) : nullptr;
  // Covers both failures: without the item nothing else holds the data, so it is deleted here.
  // Afterwards the item carries it, and the raw pointer is still used to fill in the fields.
  if (item == nullptr) {
    delete data;
    Abandon("no storage for an authored belt station");
    return;
  }
  data->present = 1;
  if (population != 0) data->population = population;
  data->slot = slot;
  const WideFloat thousand = WideFloat::FromInt(1000, 0);
  const WideFloat size = WideFloat::FromFloat(cluster->station != nullptr ? cluster->station->size : 0.0f, 0);
  // The clearance h is the station's size but at least 1000, and H is the same clearance measured
  // from the middle plane. A belt 4000 thick and a station of size 500 give h = 1000 and H = 2000
  // + 1000 = 3000. A missing station counts as size 0.
  const WideFloat h = WideFloat::Greater(size, thousand) ? size : thousand;
  const WideFloat H = WideFloat::Add(halfT, h);
  const WideFloat radial = WideFloat::FromInt(100000, 0);
  const WideFloat vertical = WideFloat::FromInt(10000, 0);
  // A drawn value between lo and hi; lo when the bounds leave no room (a
  // thick belt or a large station), the draw still taken.
  auto between = [this](const WideFloat& lo, const WideFloat& hi) {
    const WideFloat x = RandomBetween(lo, hi);
    // With H = 12000 and a vertical bound of 10000, between(H, vertical) yields 12000, so a thick
    // belt pushes the station further up rather than into itself.
    return WideFloat::Less(lo, hi) ? x : lo;
  };
  const bool haveDistance = cluster->distance.IsPresent();
  const bool haveOffset = cluster->verticalOffset.IsPresent();
  WideFloat distance = haveDistance ? AuthoredAstronomical(cluster->distance) : WideFloatZero;
  WideFloat offset = haveOffset ? AuthoredKilometres(cluster->verticalOffset) : WideFloatZero;
  const WideFloat farOut = WideFloat::Add(u, radial);
  // Nothing authored: one of four regions is picked, inside the inner edge, beyond the outer edge,
  // above or below. The first two fix the distance clear of the belt and leave the height free
  // within 10000; the other two fix the height and let the distance run from 100000 inside to
  // 100000 beyond.
  if (!haveDistance && !haveOffset) {
    switch (RandomIndex(0, 4)) {
      case 0:
        offset = between(WideFloat::Negate(vertical), vertical);
        distance = between(WideFloat::Negate(radial), WideFloat::Negate(h));
        break;
      case 1:
        offset = between(WideFloat::Negate(vertical), vertical);
        distance = between(WideFloat::Add(u, h), farOut);
        break;
      case 2:
        offset = between(H, vertical);
        distance = between(WideFloat::Negate(radial), farOut);
        break;
      default:
        offset = between(WideFloat::Negate(vertical), WideFloat::Negate(H));
        distance = between(WideFloat::Negate(radial), farOut);
        break;
    }
  } else if (!haveDistance) {
    // An authored height within H of the middle plane would cross the belt, so the station goes h
    // to 100000 away from one of the edges. With H = 3000 a height of 2500 is treated so, while
    // exactly 3000 already clears the belt and allows any distance.
    if (WideFloat::Less(WideFloat::Negate(H), offset) && WideFloat::Less(offset, H)) {
      const WideFloat r = between(h, radial);
      distance = RandomIndex(0, 2) == 0 ? WideFloat::Negate(r) : WideFloat::Add(u, r);
    } else {
      distance = between(WideFloat::Negate(radial), farOut);
    }
  } else if (!haveOffset) {
    // The mirror case: a distance at least h clear of either edge allows any height, otherwise the
    // station is set above or below. With h = 1000 a distance of -500 still counts as over the
    // belt. When distance and height are both authored, no branch runs and they are used as given.
    if (WideFloat::LessOrEqual(distance, WideFloat::Negate(h)) ||
        WideFloat::GreaterOrEqual(distance, WideFloat::Add(u, h))) {
      offset = between(WideFloat::Negate(vertical), vertical);
    } else if (RandomIndex(0, 2) == 0) {
      offset = between(H, vertical);
    } else {
      offset = between(WideFloat::Negate(vertical), WideFloat::Negate(H));
    }
  }
  item->distance = distance;
  item->offset = offset;
  item->angle = cluster->angle.IsPresent() ? AuthoredAngle(cluster->angle) : RandomBetween(WideFloatZero, turn);
  if (!disc->AppendCluster(item)) {
    delete item;
    Abandon("no storage for a belt's clusters");
  }
}

// Merges authored children into a tree that the generator has already filled, walking both trees
// side by side. Components are handled before the pair's own children. Around each child added,
// generated satellites that come too close are removed, while authored ones stay.
void SystemGenerator::ApplyAuthoredBodies(const AuthoredNode* node, GenNode* target) {
  if (abandoned_ || node == nullptr || target == nullptr) return;
  if (node->kind == kAuthoredPairNode) {
    // The two trees must have the same shape; where the target is not a pair, this branch is left
    // unchanged.
    if (target->kind != kNodeBinary) return;
    BinaryNode* pair = static_cast<BinaryNode*>(target);
    ApplyAuthoredBodies(node->first, pair->first);
    ApplyAuthoredBodies(node->second, pair->second);
  }
  PrimaryNode* owner = static_cast<PrimaryNode*>(target);
  static const ResonanceFactors twoToOne(2, 1);
  for (uint32_t c = 0; c < node->childCount && !abandoned_; ++c) {
    GenNode* made = CreateAuthoredChild(node->children[c], target, true);
    if (made == nullptr) continue;
    const SatelliteNode* s = static_cast<const SatelliteNode*>(made);
    // The zone kept clear runs from the child's inner edge times the inner 2:1 ratio to its outer
    // edge times the outer one. If the ratios were 0.63 and 1.59, a child between 1.0 and 1.2
    // units would clear about 0.63 to 1.9.
    const WideFloat lo = WideFloat::Multiply(twoToOne.innerRatio, s->GetInnerEdge());
    const WideFloat hi = WideFloat::Multiply(twoToOne.outerRatio, s->GetOuterEdge());
    for (uint32_t i = 0; i < owner->satellites.count;) {
      const SatelliteNode* x = owner->satellites[i];
      // Two ranges overlap when each begins before the other ends; touching counts as overlap. The
      // IsAuthored test also protects the child just added, which is in this same list and is
      // still read through s.
      if (!x->IsAuthored() && WideFloat::LessOrEqual(x->GetInnerEdge(), hi) &&
          WideFloat::GreaterOrEqual(x->GetOuterEdge(), lo)) {
        // The index stays put after a deletion, because the next satellite now stands at i and
        // would otherwise be skipped.
        owner->DeleteSatellite(i);
      } else {
        ++i;
      }
    }
  }
  // The children were appended in authored order among the generated satellites, so the list is
  // sorted once after all changes.
  owner->SortSatellites();
}

// --- Authored body data ------------------------------------------------------------------

MassTypeComposition SystemGenerator::ComposePlanet(const WideFloat& mass, const WideFloat& gasShare,
                                                   const PlanetClassInfo* row) {
  // Starts from the system's own mix and returns masses for a planet whose mass is given in Earth
  // masses. The gas share is fixed first, then ice, then metal or rock, with the sum kept at one
  // throughout.
  MassTypeComposition f = composition.massTypeFraction;
  const WideFloat rest = WideFloat::Subtract(WideFloatOne, gasShare);
  // Spreads what the gas leaves over the other three in their old proportions. A mix of gas 0.7,
  // ice 0.15, rock 0.1 and metal 0.05 with a gas share of 0 has k = 1 / 0.3 and becomes 0, 0.5,
  // 0.333 and 0.167.
  const WideFloat k = WideFloat::Divide(rest, WideFloat::Subtract(WideFloatOne, f.mass[eMassTypes_Gas]));
  f.mass[eMassTypes_Gas] = gasShare;
  for (int i = eMassTypes_Ice; i <= eMassTypes_Metal; ++i) f.mass[i] = WideFloat::Multiply(f.mass[i], k);
  if (row != nullptr) {
    if (row->iceFraction.set != 0) {
      // Ice takes the class's peak, and rock and metal shrink or grow together to make room.
      // Continuing the example with a peak of 0.2, k2 = 0.8 / 0.5 = 1.6 gives rock 0.533 and metal
      // 0.267. k2 reads the old ice share, so it must come before the assignment.
      const WideFloat k2 = WideFloat::Divide(WideFloat::Subtract(rest, row->iceFraction.peak),
                                             WideFloat::Subtract(rest, f.mass[eMassTypes_Ice]));
      f.mass[eMassTypes_Ice] = row->iceFraction.peak;
      f.mass[eMassTypes_Rock] = WideFloat::Multiply(f.mass[eMassTypes_Rock], k2);
      f.mass[eMassTypes_Metal] = WideFloat::Multiply(f.mass[eMassTypes_Metal], k2);
    }
    const WideFloat rest2 = WideFloat::Subtract(rest, f.mass[eMassTypes_Ice]);
    // Metal wins when the class sets both peaks, and rock is then the remainder. In the example a
    // metal peak of 0.3 leaves rock at 0.8 - 0.3 = 0.5.
    if (row->metalFraction.set != 0) {
      f.mass[eMassTypes_Metal] = row->metalFraction.peak;
      f.mass[eMassTypes_Rock] = WideFloat::Subtract(rest2, f.mass[eMassTypes_Metal]);
    } else if (row->rockFraction.set != 0) {
      f.mass[eMassTypes_Rock] = row->rockFraction.peak;
      f.mass[eMassTypes_Metal] = WideFloat::Subtract(rest2, f.mass[eMassTypes_Rock]);
    }
  }
  MassTypeComposition out;
  for (int i = 0; i < eMassTypes_Count; ++i) {
    out.mass[i] = WideFloat::Multiply(WideFloat::Multiply(f.mass[i], mass), EarthMass);
  }
  return out;
}

// Makes the data for one authored body, which the caller then owns. Authored values win and
// missing ones are drawn. Null means an unknown type, no storage or no star record, and the node
// builders abandon the generation on it. extentOut is written for stars alone, and outerLimit is
// read just for a star's drawn spin.
BodyData* SystemGenerator::CreateAuthoredBodyData(const AuthoredBody* body, WideFloat* extentOut,
                                                  const WideFloat& outerLimit) {
  if (body == nullptr) return nullptr;
  switch (body->type) {
    case kAuthoredStar: {
      SectorStar star{};
      if (!AuthoredStarRecord(body->starKey, &star)) return nullptr;
      StarBodyData* data =
          generator_pools::Make<StarBodyData>(star, body->name != nullptr ? oStringA(body->name) : oStringA());
      if (data == nullptr) return nullptr;
      *extentOut = data->radius;
      // A drawn star tilt stays within 15 degrees either way.
      data->tilt = body->tilt.IsPresent() ? AuthoredAngle(body->tilt)
                                          : RandomBetween(WideFloat::Divide(NegativePi, WideFloat::FromInt(12, 0)),
                                                          WideFloat::Divide(Pi, WideFloat::FromInt(12, 0)));
      WideFloat period;
      if (body->rotationPeriod.IsPresent()) {
        period = WideFloat::FromDouble(
            static_cast<double>(body->rotationPeriod.value) * TimeUnitFactor(body->rotationPeriod.unit) / kTimeUnits[0],
            0);
      } else {
        // For a component of a pair outerLimit is the separation, so stars less than 0.1
        // astronomical units apart draw their spin as close ones.
        const bool close =
            WideFloat::Less(outerLimit, WideFloat::Multiply(WideFloat::FromRatio<0>(1, 10), AstronomicalUnit));
        period = DrawStarSpinPeriod(star, close);
      }
      // Angular speed from the period: 25 days, or 2160000 seconds, give about 2.9e-6 radians per
      // second.
      data->spinRate = WideFloat::Divide(TwoPi, period);
      return data;
    }
    case kAuthoredPlanet: {
      PlanetData* data = generator_pools::Make<PlanetData>(body);
      if (data == nullptr) return nullptr;
      uint32_t code = body->classCode;
      // Codes 0, 1 and 2 are replaced before the table is read, so the row, the mass range and the
      // gas rule all follow the replacement. The authored body keeps its code.
      if (code == 0 || code == 1) code = 4;
      if (code == 2) code = 7;
      // Codes past the table have no row: no drawn mass, no gas, no class
      // adjustments.
      const PlanetClassInfo* row =
          code < kPlanetClassCount && PlanetClassTable != nullptr ? &PlanetClassTable[code] : nullptr;
      WideFloat mass;
      if (body->mass.IsPresent()) {
        // The mass is held in Earth masses up to ComposePlanet, which multiplies by EarthMass. The
        // draw for codes 8 to 18 is made in Jupiter masses, 0.05 to 13, and converted to match.
        mass = WideFloat::FromFloat(AuthoredMassIn(body->mass, 2), 0);
      } else if (code <= 7) {
        mass = RandomBetween(WideFloat::FromRatio<0>(1, 10), WideFloatLiterals::k2);
      } else if (code <= 18) {
        mass = WideFloat::Divide(
            WideFloat::Multiply(RandomBetween(WideFloat::FromRatio<0>(5, 100), WideFloat::FromInt(13, 0)), JupiterMass),
            EarthMass);
      } else {
        mass = WideFloatZero;
      }
      WideFloat gas;
      // The gas share rises in a straight line with the mass in Jupiter masses: 0.05 gives 0,
      // 0.275 gives 0.5 and 0.5 gives 1. The class's low and peak then bound it, so heavier
      // planets stay at the peak.
      if (code >= 8 && code <= 18 && row != nullptr) {
        const WideFloat x =
            WideFloat::Divide(WideFloat::Subtract(WideFloat::Divide(WideFloat::Multiply(mass, EarthMass), JupiterMass),
                                                  WideFloat::FromRatio<0>(5, 100)),
                              WideFloat::FromRatio<0>(45, 100));
        gas = Clamp(x, row->gasFraction.low, row->gasFraction.peak);
      }
      data->SetComposition(ComposePlanet(mass, gas, row));
      if (body->radius.IsPresent()) {
        // Written after SetComposition, so the authored radius is the one that stands.
        data->radius = AuthoredKilometres(body->radius);
        if (services.planetColours != nullptr) {
          uint64_t settlement = 0;
          if (services.metaData != nullptr && request) {
            if (const SystemMetaData* meta = services.metaData->FindMetaData(request.GetAddress().Value())) {
              settlement = meta->population;
            }
          }
          const WideFloat r = WideFloat::Divide(data->radius, EarthRadius);
          float out[4];
          services.planetColours->SettlementLights(settlement, static_cast<float>(WideFloatToDouble(r)), out);
        }
      }
      data->tilt =
          body->tilt.IsPresent() ? AuthoredAngle(body->tilt) : RandomBetween(WideFloat::Negate(PiOverSix), PiOverSix);
      if (body->rotationPeriod.IsPresent()) {
        const WideFloat days = WideFloat::FromDouble(
            static_cast<double>(body->rotationPeriod.value) * TimeUnitFactor(body->rotationPeriod.unit) / kTimeUnits[3],
            0);
        data->spinRate = WideFloat::Divide(TwoPi, WideFloat::Multiply(days, SecondsPerDay));
      } else {
        // A drawn rotation lasts between 10 and 48 hours, given in seconds.
        data->spinRate =
            WideFloat::Divide(TwoPi, RandomBetween(WideFloat::FromInt(36000, 0), WideFloat::FromInt(172800, 0)));
      }
      return data;
    }
    case kAuthoredComet: {
      CometData* data = generator_pools::Make<CometData>(body);
      if (data == nullptr) return nullptr;
      const WideFloat mass = body->mass.IsPresent()
                                 ? WideFloat::FromFloat(AuthoredMassIn(body->mass, 3), 15)
                                 : RandomBetween(WideFloat::FromInt(1, 12), WideFloat::FromInt(1, 15));
      MassTypeComposition shares = composition.massTypeFraction;
      // Gas is cleared before scaling, so the whole mass is shared among ice, rock and metal in
      // the system's proportions.
      shares.mass[eMassTypes_Gas] = WideFloatZero;
      data->SetComposition(CompositionScaledTo(shares, mass));
      if (body->radius.IsPresent()) {
        data->radius = AuthoredKilometres(body->radius);
      } else {
        WideFloat density, solid;
        DensityAndRadiusFromComposition(data->composition, &density, &solid);
        // The drawn p acts as the filled part of the comet's volume. The solid radius grows by the
        // cube root of 1 / p: with p = 0.5 the comet is about 1.26 times as wide as a solid one of
        // equal mass.
        const WideFloat p = RandomBetween(WideFloatLiterals::k0p3, WideFloatLiterals::k0p6);
        data->radius = WideFloat::Multiply(solid, WideFloat::Cbrt(WideFloat::Divide(WideFloatOne, p)));
      }
      data->tilt = body->tilt.IsPresent() ? AuthoredAngle(body->tilt) : RandomBetween(NegativePi, Pi);
      const WideFloat period =
          body->rotationPeriod.IsPresent()
              ? WideFloat::FromDouble(static_cast<double>(body->rotationPeriod.value) *
                                          TimeUnitFactor(body->rotationPeriod.unit) / kTimeUnits[0],
                                      0)
              : RandomBetween(WideFloat::FromInt(36000, 0), WideFloat::FromInt(172800, 0));
      data->spinRate = WideFloat::Divide(TwoPi, period);
      return data;
    }
    case kAuthoredStation: {
      StationData* data = generator_pools::Make<StationData>(body->station);
      // Stations take no tilt, spin or mass here. A failed allocation passes through as null for
      // the caller to handle.
      if (data != nullptr) data->present = 1;
      return data;
    }
    default:
      return nullptr;
  }
}
