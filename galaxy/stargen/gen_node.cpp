/*
 * Builds and walks the tree of a generated star system, in which bodies and pairs own satellites,
 * orbits own a payload with up to two trojans, and discs own clusters. Owners hold raw pointers
 * and delete what they hold, while each parent pointer only looks back up the tree. Masses,
 * compositions and evolution steps are gathered downwards, whereas heating, flux, light colour and
 * orbit queries climb through the parents, with the asking child passed along. Finalise prunes the
 * tree: true tells the caller to delete the node, and a filled replacement tells it to delete the
 * node and put the new one in its slot. Nodes keep pointers to allocators inside the generation
 * state, so the state must outlive them.
 */
#include "galaxy/stargen/gen_node.h"

#include <algorithm>
#include <cstdlib>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/sorts.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/stellar_setup.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/comets.h"
#include "galaxy/stargen/system_generator.h"

namespace {

// Works on a copy, so neither argument changes and a running total can be passed in and assigned
// from the result.
MassTypeComposition AddComposition(const MassTypeComposition& a, const MassTypeComposition& b) {
  MassTypeComposition r = a;
  for (int i = 0; i < eMassTypes_Count; ++i) r.mass[i] += b.mass[i];
  return r;
}

MassTypeComposition Scaled(const MassTypeComposition& c, const WideFloat& k) {
  MassTypeComposition r;
  for (int i = 0; i < eMassTypes_Count; ++i) r.mass[i] = WideFloat::Multiply(c.mass[i], k);
  return r;
}

// x squared as a mantissa product with a doubled exponent.
WideFloat SquareOf(const WideFloat& x) { return WideFloat::Square(x); }

// 1e-7 in place of an exact zero luminosity.
WideFloat NonZeroLuminosity(const WideFloat& l) { return l.IsZero() ? WideFloatLiterals::k1em7 : l; }

// 254.9999952: the channel divisor of the light colour.
constexpr WideFloat kChannelScale{42781900, 2};

}  // namespace

// Luminosity comes from the node's own GetLuminosity, so a pair heats with the sum of its members
// and an orbit with the sum of what it carries.
WideFloat GenNode::EquilibriumTemperature(const WideFloat& radius, const WideFloat& albedo,
                                          const WideFloat& emissivity) const {
  return EquilibriumTemperatureFromLuminosity(GetLuminosity(), radius, albedo, emissivity);
}

// Each channel is scaled to 0..1 and weighted by luminosity over distance squared. Colour 0xFF8000
// with luminosity 4 at distance 2 has weight 1 and adds about 1.0, 0.5 and 0. The top byte is
// ignored. The sums are added to, not reset, so the caller must start them at zero, and the
// distance must not be zero because it is a divisor.
void AddLightColourAt(uint32_t colour, const WideFloat& luminosity, const WideFloat& distance, WideFloat sum[3]) {
  const WideFloat k = WideFloat::Divide(NonZeroLuminosity(luminosity), SquareOf(distance));
  const uint32_t channels[3] = {(colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu};
  for (int i = 0; i < 3; ++i) {
    sum[i] += WideFloat::Multiply(WideFloat::Divide(WideFloat::FromUInt32(channels[i], 0), kChannelScale), k);
  }
}

// --- PrimaryNode ---------------------------------------------------------------

PrimaryNode::PrimaryNode(uint32_t nodeKind, SystemGenerator& state)
    : GenNode(nodeKind), arrayAllocator(&state.arrayAllocator), disc(this, &state.ringArena) {}

// The satellites go first, then their pointer array returns to the state's allocator, which is
// given the capacity and not the count.
PrimaryNode::~PrimaryNode() {
  for (uint32_t i = 0; i < satellites.count; ++i) delete satellites.data[i];
  arrayAllocator->Free(reinterpret_cast<void**>(satellites.data), satellites.capacity);
  satellites = SatelliteList{};
}

// Takes ownership and sets the parent only on success. On false the list is as it was and the
// satellite still belongs to the caller.
bool PrimaryNode::AppendSatellite(SatelliteNode* satellite) {
  if (satellites.count == satellites.capacity) {
    const uint32_t capacity = SatelliteArrayAllocator::NextCapacity(satellites.capacity);
    // A next capacity of zero means the list can't grow further and is handled like a failed
    // allocation.
    void** grown = capacity != 0 ? arrayAllocator->Alloc(capacity) : nullptr;
    if (grown == nullptr) return false;
    // The pointers are copied before the old array is given back, and the list is switched over
    // only after both.
    for (uint32_t i = 0; i < satellites.count; ++i) grown[i] = satellites.data[i];
    arrayAllocator->Free(reinterpret_cast<void**>(satellites.data), satellites.capacity);
    satellites.data = reinterpret_cast<SatelliteNode**>(grown);
    satellites.capacity = capacity;
  }
  satellites.data[satellites.count++] = satellite;
  satellite->parent = this;
  return true;
}

// Closes the gap by shifting, so the order set by SortSatellites survives. The next satellite now
// sits at index i, which a loop over the list must allow for.
void PrimaryNode::DeleteSatellite(uint32_t i) {
  delete satellites.data[i];
  for (uint32_t k = i + 1; k < satellites.count; ++k) satellites.data[k - 1] = satellites.data[k];
  --satellites.count;
}

void PrimaryNode::SortSatellites() {
  if (satellites.count > 1) SortBodies(satellites.data, satellites.data + satellites.count);
}

// Without satellites this is the node's own mass alone; with them the disc and everything in orbit
// is added. For a pair, the own mass already holds both members with their satellites, so the flag
// governs only what circles the pair as a whole.
WideFloat PrimaryNode::GetMass(bool withSatellites) const {
  WideFloat total;
  if (withSatellites) {
    total += disc.TotalMass();
    for (uint32_t i = 0; i < satellites.count; ++i) total += satellites[i]->GetMass(true);
  }
  total += GetOwnMass();
  return total;
}

MassTypeComposition PrimaryNode::GetComposition(bool withSatellites) const {
  MassTypeComposition total{};
  if (withSatellites) {
    total = AddComposition(total, disc.TotalComposition());
    for (uint32_t i = 0; i < satellites.count; ++i) total = AddComposition(total, satellites[i]->GetComposition(true));
  }
  return AddComposition(total, GetOwnComposition());
}

namespace {

// A negative step gives way to the other; else the smaller (a when equal).
WideFloat CombineSteps(const WideFloat& a, const WideFloat& b) {
  if (WideFloat::Less(a, WideFloatZero)) return b;
  if (WideFloat::Less(b, WideFloatZero)) return a;
  return WideFloat::Less(b, a) ? b : a;
}

}  // namespace

// Advances the disc, then the node itself, then the satellites in list order, and returns the step
// to take next. A satellite can only shorten a positive step: with 5 from the disc and node, a
// satellite's 3 gives 3, while its 8 or a negative value leaves 5.
WideFloat PrimaryNode::Simulate(SystemGenerator& state, const WideFloat& dt) {
  const WideFloat a = disc.Step(state, dt);
  const WideFloat b = NextStep(state, dt);
  WideFloat result = CombineSteps(a, b);
  for (uint32_t i = 0; i < satellites.count; ++i) {
    const WideFloat c = satellites[i]->Simulate(state, dt);
    if (WideFloat::Greater(c, WideFloatZero) && WideFloat::Greater(result, WideFloatZero) &&
        WideFloat::Less(c, result)) {
      result = c;
    }
  }
  return result;
}

void PrimaryNode::CheckAuthored(SystemGenerator& state) {
  if (IsAuthored()) CheckSelf(state);
  for (uint32_t i = 0; i < satellites.count; ++i) {
    if (satellites[i]->IsAuthored()) satellites[i]->CheckAuthored(state);
  }
}

void PrimaryNode::BuildSatellites(SystemGenerator& state) {
  // The primary's comets first; the order is restored whatever was added.
  AddComets(state, disc);
  // AppendSatellite adds at the end of the list, so sorting has to follow the comets and precede
  // the walk over the satellites.
  SortSatellites();
  for (uint32_t i = 0; i < satellites.count; ++i) satellites[i]->BuildSatellites(state);
}

// The node itself is decided first. If it goes, its satellites are not finalised, as they are
// deleted with it.
bool PrimaryNode::Finalise(SystemGenerator& state, GenNode** replacement) {
  (void)replacement;
  if (FinaliseSelf(state)) return true;
  uint32_t i = 0;
  while (i < satellites.count) {
    GenNode* fresh = nullptr;
    if (satellites[i]->Finalise(state, &fresh)) {
      // The index stays put after a deletion. When B goes from A, B, C, C moves to index 1 and is
      // looked at next.
      DeleteSatellite(i);
      continue;
    }
    // The kind is tested before the cast because a replacement arrives as a plain GenNode. The old
    // satellite is deleted first, so a replacement must already be detached from it.
    if (fresh != nullptr && (fresh->kind == kNodeOrbit || fresh->kind == kNodeDisc)) {
      delete satellites.data[i];
      satellites.data[i] = static_cast<SatelliteNode*>(fresh);
      fresh->parent = this;
    } else if (fresh != nullptr) {
      // Only orbits and discs may stand in a satellite list.
      delete fresh;
    }
    ++i;
  }
  return false;
}

// Material that isn't direct passes the disc first, which takes its share out of the copy; the
// node absorbs what is left. Direct material skips the disc and reaches the node whole.
void PrimaryNode::AddMaterial(const MassTypeComposition& c, bool direct) {
  MassTypeComposition rest = c;
  if (!direct) disc.TakeShare(&rest);
  AbsorbMaterial(rest);
}

// --- BodyNode ------------------------------------------------------------------

BodyNode::BodyNode(SystemGenerator& state, BodyData* bodyData) : PrimaryNode(kNodeBody, state), data(bodyData) {
  // The node takes ownership of the data, which must not be null, and the data points back at the
  // node. Any later swap of the data has to set this link again, as SettleSelf does.
  data->owner = this;
}

BodyNode::~BodyNode() { delete data; }

WideFloat BodyNode::GetLuminosity() const { return data->GetLuminosity(); }

// A body knows no orbit of its own, so the question goes to the parent, with this node named as
// the child. Without a parent the result is false and the outputs are untouched.
bool BodyNode::GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                               const GenNode*) const {
  return parent != nullptr && parent->GetPrimaryOrbit(primaryMass, primaryRadius, a, e, this);
}

bool BodyNode::GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                               const GenNode*) const {
  return parent != nullptr && parent->GetStellarOrbit(starMass, luminosity, a, e, this);
}

// A null child means the climb starts here, and the body then adds nothing for itself. Otherwise
// the child circles this body at the given distance and is heated by it. The zero passed upwards
// is a placeholder: an orbit puts its semi-major axis in its place, and a pair uses its separation
// for a member.
void BodyNode::AddAncestorHeating(const WideFloat& distance, const WideFloat& albedo, const WideFloat& emissivity,
                                  WideFloat* sum, const GenNode* child) const {
  if (child != nullptr) *sum += EquilibriumTemperature(distance, albedo, emissivity);
  if (parent != nullptr) parent->AddAncestorHeating(WideFloatZero, albedo, emissivity, sum, this);
}

// Same climb as the heating, adding luminosity over distance squared at each level: luminosity 4
// at distance 2 adds 1.
void BodyNode::AddFlux(const WideFloat& distance, WideFloat* sum, const GenNode* child) const {
  if (child != nullptr) *sum += WideFloat::Divide(GetLuminosity(), SquareOf(distance));
  if (parent != nullptr) parent->AddFlux(WideFloatZero, sum, this);
}

void BodyNode::AddLightColour(const WideFloat& distance, WideFloat sum[3], const GenNode* child) const {
  if (child != nullptr) AddLightColourAt(GetColour(), GetLuminosity(), distance, sum);
  if (parent != nullptr) parent->AddLightColour(WideFloatZero, sum, this);
}

bool BodyNode::IsAuthored() const { return data->IsAuthored(); }
oStringA BodyNode::GetName() const { return data->GetAuthoredName(); }

void BodyNode::GetDensityAndRadius(WideFloat* density, WideFloat* radius) const {
  data->GetDensityAndRadius(density, radius);
}

// One and a half body radii. The radius is asked for through the data's method because the field
// itself can hold -1 after AbsorbMaterial.
WideFloat BodyNode::GetInnerSatelliteLimit() const {
  WideFloat density, radius;
  data->GetDensityAndRadius(&density, &radius);
  return WideFloat::Multiply(WideFloatLiterals::k1p5, radius);
}

void BodyNode::GetReferencePlane(WideFloat* angle1, WideFloat* inclination, WideFloat* angle3) const {
  *angle1 = WideFloatZero;
  *inclination = data->tilt;
  *angle3 = WideFloatZero;
}

bool BodyNode::ContainsStar() const { return data->kind == kBodyDataStar; }
uint32_t BodyNode::GetColour() const { return data->GetColour(); }
WideFloat BodyNode::GetOwnMass() const { return WideFloat::SumOfFour(data->composition.mass); }
MassTypeComposition BodyNode::GetOwnComposition() const { return data->composition; }

// Turns a body into a star when its gas alone exceeds 0.9 times 13, that is 11.7, Jupiter masses.
// A gas mass exactly at the limit leaves it as it is, and so does being a star already.
void BodyNode::SettleSelf(SystemGenerator& state, const EvolutionOutcome*) {
  if (data->kind == kBodyDataStar) return;
  const WideFloat limit = WideFloat::Multiply(WideFloatLiterals::k0p9, ThirteenJupiterMasses);
  if (!WideFloat::Less(limit, data->composition.mass[eMassTypes_Gas])) return;
  // A star of the body's mass: the 8.8 mass field from the solar masses, age
  // and value B from the system's star, a seed from the next 64-bit draw.
  SectorStar record{};
  // The mass is taken with 12 fraction bits and shifted down to 8: half a solar mass gives 2048,
  // then 128. The clamp keeps a huge mass from wrapping in the 16-bit field. The total mass is
  // used here, not just the gas that was tested.
  const uint32_t solar = WideFloat::Divide(GetOwnMass(), SolarMass).ToFixed32_12();
  record.mass = static_cast<uint16_t>(std::min<uint32_t>(solar >> 4, 0xFFFFu));
  // Without a system star, age and composition stay at the zeros the record began with.
  if (const SectorStar* own = state.RequestStar()) {
    record.age = own->age;
    record.composition = own->composition;
  }
  uint32_t seed = WangHash64To32(state.RandomNext64());
  // A minstd generator multiplies its state, so a zero seed would yield zeros for good.
  if (seed == 0) seed = 1;
  StellarDraws draws(seed);
  SetupSectorStar(record, draws, false, false, false);
  // The draws come from a generator local to this call, so their number is added to the state's
  // own tally.
  state.minstdSteps += draws.Steps();
  StarBodyData* star = generator_pools::Make<StarBodyData>(record, oStringA());
  // On failure the old data stays in place, so the node remains whole while the state is
  // abandoned.
  if (star == nullptr) {
    state.Abandon("no storage for a star made from a planet");
    return;
  }
  // Composition, tilt and spin are carried over before the old data is deleted. GetOwnMass sums
  // the composition, so the node weighs the same after the change.
  star->composition = data->composition;
  star->tilt = data->tilt;
  star->spinRate = data->spinRate;
  delete data;
  data = star;
  star->owner = this;
}

bool BodyNode::FinaliseSelf(SystemGenerator& state) { return data->Complete(state); }

// Only planets take material; for other kinds of data it is dropped. The radius held belongs to
// the old composition, so it is overwritten with -1.
void BodyNode::AbsorbMaterial(const MassTypeComposition& c) {
  if (data->kind != kBodyDataPlanet) return;
  data->composition = AddComposition(data->composition, c);
  data->radius = WideFloatLiterals::kMinus1;
}

// --- BinaryNode ----------------------------------------------------------------

BinaryNode::BinaryNode(SystemGenerator& state, const OrbitElements& pair)
    : PrimaryNode(kNodeBinary, state), pairOrbit(pair) {}

// The pair owns both members. A member that lives on elsewhere must have its slot cleared
// beforehand, as DetachFirst and FinaliseSelf do.
BinaryNode::~BinaryNode() {
  delete first;
  delete second;
}

// Stores the member without deleting the one held before, so an earlier member must be detached or
// owned elsewhere first.
void BinaryNode::SetFirst(GenNode* node) {
  first = node;
  if (node != nullptr) node->parent = this;
}

void BinaryNode::SetSecond(GenNode* node) {
  second = node;
  if (node != nullptr) node->parent = this;
}

// Ownership passes to the caller. Mass, luminosity and name queries on the pair read the first
// member without a null test, so the slot must be filled again before they are used.
GenNode* BinaryNode::DetachFirst() {
  GenNode* node = first;
  first = nullptr;
  if (node != nullptr) node->parent = nullptr;
  return node;
}

WideFloat BinaryNode::GetLuminosity() const { return WideFloat::Add(first->GetLuminosity(), second->GetLuminosity()); }

namespace {

// The kind decides whether the downcast is valid. Orbits, discs and null give null, which callers
// treat as having no radius, colour or star.
const PrimaryNode* AsPrimary(const GenNode* node) {
  return node != nullptr && (node->kind == kNodeBody || node->kind == kNodeBinary)
             ? static_cast<const PrimaryNode*>(node)
             : nullptr;
}

WideFloat RadiusOf(const GenNode* node) {
  const PrimaryNode* primary = AsPrimary(node);
  if (primary == nullptr) return WideFloatZero;
  WideFloat density, radius;
  primary->GetDensityAndRadius(&density, &radius);
  return radius;
}

}  // namespace

// For something circling one member, the other member is the disturbing mass, counted with its
// satellites. The reach is therefore the stability limit within the pair's orbit.
WideFloat BinaryNode::GetHillRadius(const WideFloat& childMass, const GenNode* child) const {
  const GenNode* other = child == first ? second : first;
  if (other == nullptr) return WideFloatZero;
  return StabilityLimit(childMass, other->GetMass(true), pairOrbit.semiMajorAxis, pairOrbit.eccentricity);
}

bool BinaryNode::GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                                 const GenNode* child) const {
  // For a member, the primary is its partner and the orbit is the pair's own. Other callers,
  // including a null child, are passed on to whatever the pair itself circles.
  if (child == first || child == second) {
    const GenNode* other = child == first ? second : first;
    *primaryMass = other->GetMass(true);
    *primaryRadius = RadiusOf(other);
    *a = pairOrbit.semiMajorAxis;
    *e = pairOrbit.eccentricity;
    return true;
  }
  return parent != nullptr && parent->GetPrimaryOrbit(primaryMass, primaryRadius, a, e, this);
}

// The pair's own orbit is never reported here, even if a member shines. Only an orbit further up
// can answer, so a pair at the root gives false.
bool BinaryNode::GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                                 const GenNode*) const {
  return parent != nullptr && parent->GetStellarOrbit(starMass, luminosity, a, e, this);
}

// A member is heated by its partner across the separation, while a satellite of the pair is heated
// by both members' joint luminosity at its own distance. A climb that starts at the pair adds
// nothing at this level.
void BinaryNode::AddAncestorHeating(const WideFloat& distance, const WideFloat& albedo, const WideFloat& emissivity,
                                    WideFloat* sum, const GenNode* child) const {
  if (child != nullptr && (child == first || child == second)) {
    const GenNode* other = child == first ? second : first;
    *sum += other->EquilibriumTemperature(pairOrbit.semiMajorAxis, albedo, emissivity);
  } else if (child != nullptr) {
    *sum += EquilibriumTemperature(distance, albedo, emissivity);
  }
  if (parent != nullptr) parent->AddAncestorHeating(WideFloatZero, albedo, emissivity, sum, this);
}

void BinaryNode::AddFlux(const WideFloat& distance, WideFloat* sum, const GenNode* child) const {
  if (child != nullptr && (child == first || child == second)) {
    const GenNode* other = child == first ? second : first;
    *sum += WideFloat::Divide(other->GetLuminosity(), SquareOf(pairOrbit.semiMajorAxis));
  } else if (child != nullptr) {
    *sum += WideFloat::Divide(GetLuminosity(), SquareOf(distance));
  }
  if (parent != nullptr) parent->AddFlux(WideFloatZero, sum, this);
}

void BinaryNode::AddLightColour(const WideFloat& distance, WideFloat sum[3], const GenNode* child) const {
  if (child != nullptr && (child == first || child == second)) {
    const PrimaryNode* other = AsPrimary(child == first ? second : first);
    // Only the partner's light counts for a member, since its own light doesn't fall on itself. A
    // satellite of the pair gets the blended colour at the summed luminosity instead.
    if (other != nullptr) AddLightColourAt(other->GetColour(), other->GetLuminosity(), pairOrbit.semiMajorAxis, sum);
  } else if (child != nullptr) {
    AddLightColourAt(GetColour(), GetLuminosity(), distance, sum);
  }
  if (parent != nullptr) parent->AddLightColour(WideFloatZero, sum, this);
}

// Numbers components across nested pairs from left to right. If this pair starts at 1 and its
// first member counts two components, the second member starts at 3.
uint32_t BinaryNode::GetComponentIndex(const GenNode* child) const {
  const uint32_t base = parent != nullptr ? parent->GetComponentIndex(this) : 0;
  return child == second ? base + first->GetComponentCount() : base;
}

uint32_t BinaryNode::GetComponentCount() const { return first->GetComponentCount() + second->GetComponentCount(); }

oStringA BinaryNode::GetName() const {
  oStringA name = first->GetName();
  name.AppendCString("+");
  name.Append(second->GetName());
  return name;
}

// Seen from outside, the pair is as wide as its separation. Its density is the whole mass over a
// disc of that radius, pi times the separation squared, scaled by a thousandth of the astronomical
// unit. It is not the density of either member.
void BinaryNode::GetDensityAndRadius(WideFloat* density, WideFloat* radius) const {
  const WideFloat separation = pairOrbit.semiMajorAxis;
  *radius = separation;
  const WideFloat area = WideFloat::Multiply(WideFloat::Multiply(Pi, SquareOf(separation)),
                                             WideFloat::Divide(AstronomicalUnit, WideFloat::FromInt(1000, 0)));
  *density = WideFloat::Divide(GetMass(true), area);
}

// The nearest satellite orbit has twice the pair's period. By Kepler's third law that is 2^(2/3),
// about 1.587, times the separation, whatever the mass. The pair's eccentricity plays no part.
WideFloat BinaryNode::GetInnerSatelliteLimit() const {
  const WideFloat total = WideFloat::Add(first->GetMass(true), second->GetMass(true));
  const WideFloat period = OrbitalPeriod(pairOrbit.semiMajorAxis, total);
  return SemiMajorAxisForPeriod(WideFloat::Multiply(WideFloatLiterals::k2, period), total);
}

void BinaryNode::GetReferencePlane(WideFloat* angle1, WideFloat* inclination, WideFloat* angle3) const {
  *angle1 = pairOrbit.phaseAngle;
  *inclination = pairOrbit.inclination;
  *angle3 = pairOrbit.nodeAngle;
}

bool BinaryNode::ContainsStar() const {
  const PrimaryNode* a = AsPrimary(first);
  const PrimaryNode* b = AsPrimary(second);
  return (a != nullptr && a->ContainsStar()) || (b != nullptr && b->ContainsStar());
}

// Averages each channel weighted by luminosity: 200 at luminosity 3 and 100 at luminosity 1 give
// 700 / 4 = 175. Two dark members both count as 1e-7, which avoids a division by zero and mixes
// them evenly. The top byte of the result is always 0xFF.
uint32_t BinaryNode::GetColour() const {
  const PrimaryNode* a = AsPrimary(first);
  const PrimaryNode* b = AsPrimary(second);
  const WideFloat l1 = NonZeroLuminosity(first->GetLuminosity());
  const WideFloat l2 = NonZeroLuminosity(second->GetLuminosity());
  const uint32_t c1 = a != nullptr ? a->GetColour() : 0xFF000000u;
  const uint32_t c2 = b != nullptr ? b->GetColour() : 0xFF000000u;
  const WideFloat total = WideFloat::Add(l1, l2);
  uint32_t result = 0xFF000000u;
  // The shift must be signed, since the loop ends when it drops from 0 to -8.
  for (int shift = 16; shift >= 0; shift -= 8) {
    const WideFloat weighted = WideFloat::Add(WideFloat::Multiply(WideFloat::FromUInt32((c1 >> shift) & 0xFFu, 0), l1),
                                              WideFloat::Multiply(WideFloat::FromUInt32((c2 >> shift) & 0xFFu, 0), l2));
    const uint32_t channel = static_cast<uint32_t>(WideFloat::Divide(weighted, total).ToInt()) & 0xFFu;
    result |= channel << shift;
  }
  return result;
}

WideFloat BinaryNode::GetOwnMass() const { return WideFloat::Add(first->GetMass(true), second->GetMass(true)); }

MassTypeComposition BinaryNode::GetOwnComposition() const {
  return AddComposition(first->GetComposition(true), second->GetComposition(true));
}

void BinaryNode::SettleSelf(SystemGenerator& state, const EvolutionOutcome* outcome) {
  first->Settle(state, outcome);
  second->Settle(state, outcome);
}

// Both members advance by dt before the steps are compared, so a negative step from the first
// doesn't hold the second back.
WideFloat BinaryNode::NextStep(SystemGenerator& state, const WideFloat& dt) {
  const WideFloat a = first->Simulate(state, dt);
  const WideFloat b = second->Simulate(state, dt);
  if (WideFloat::Less(a, WideFloatZero)) return b;
  if (WideFloat::Less(b, WideFloatZero)) return a;
  return WideFloat::Less(b, a) ? b : a;
}

void BinaryNode::CheckSelf(SystemGenerator& state) {
  first->CheckAuthored(state);
  second->CheckAuthored(state);
}

bool BinaryNode::FinaliseSelf(SystemGenerator& state) {
  bool removed[2];
  GenNode** members[2] = {&first, &second};
  for (int m = 0; m < 2; ++m) {
    GenNode* fresh = nullptr;
    removed[m] = (*members[m])->Finalise(state, &fresh);
    // A member that collapsed into a single node is swapped in its slot and counts as kept.
    if (fresh != nullptr) {
      delete *members[m];
      *members[m] = fresh;
      fresh->parent = this;
      removed[m] = false;
    }
  }
  // Equal answers settle the pair as a whole: both gone removes it, both kept leaves it alone.
  if (removed[0] == removed[1]) return removed[0];
  // One member goes: the survivor stands in for the pair, which the caller
  // deletes together with the removed member.
  GenNode*& survivor = removed[0] ? second : first;
  // The slot is emptied because the pair's destructor deletes whatever its slots hold, and the
  // survivor has to outlive the pair.
  GenNode* kept = survivor;
  survivor = nullptr;
  kept->parent = nullptr;
  pendingReplacement_ = kept;
  return false;
}

// Shares material by total mass: members of 3 and 1 receive 0.75 and 0.25. The second factor is
// one minus the first, so the two add up to the whole. Each member's own disc may take its part
// first.
void BinaryNode::AbsorbMaterial(const MassTypeComposition& c) {
  const WideFloat m1 = first->GetMass(true);
  const WideFloat m2 = second->GetMass(true);
  const WideFloat k = WideFloat::Divide(m1, WideFloat::Add(m1, m2));
  first->AddMaterial(Scaled(c, k), false);
  second->AddMaterial(Scaled(c, WideFloat::Subtract(WideFloatOne, k)), false);
}

bool BinaryNode::Finalise(SystemGenerator& state, GenNode** replacement) {
  // FinaliseSelf leaves a survivor in this field, so it is cleared first to keep an earlier result
  // from being handed out.
  pendingReplacement_ = nullptr;
  if (PrimaryNode::Finalise(state, nullptr)) return true;
  if (pendingReplacement_ != nullptr && replacement != nullptr) {
    *replacement = pendingReplacement_;
    pendingReplacement_ = nullptr;
  }
  return false;
}

// --- OrbitNode -----------------------------------------------------------------

OrbitNode::~OrbitNode() {
  delete payload;
  delete leadingTrojan;
  delete trailingTrojan;
}

// The flag is ignored: an orbit has no mass of its own, and what it carries is counted with
// satellites either way.
WideFloat OrbitNode::GetMass(bool) const {
  WideFloat total;
  if (payload != nullptr) total += payload->GetMass(true);
  if (leadingTrojan != nullptr) total += leadingTrojan->GetMass(true);
  if (trailingTrojan != nullptr) total += trailingTrojan->GetMass(true);
  return total;
}

MassTypeComposition OrbitNode::GetComposition(bool) const {
  MassTypeComposition total{};
  if (payload != nullptr) total = AddComposition(total, payload->GetComposition(true));
  if (leadingTrojan != nullptr) total = AddComposition(total, leadingTrojan->GetComposition(true));
  if (trailingTrojan != nullptr) total = AddComposition(total, trailingTrojan->GetComposition(true));
  return total;
}

WideFloat OrbitNode::GetLuminosity() const {
  WideFloat total;
  if (payload != nullptr) total += payload->GetLuminosity();
  if (leadingTrojan != nullptr) total += leadingTrojan->GetLuminosity();
  if (trailingTrojan != nullptr) total += trailingTrojan->GetLuminosity();
  return total;
}

// The primary counts without its disc and satellites. An orbit without a parent has no primary,
// and the result is zero.
WideFloat OrbitNode::GetHillRadius(const WideFloat& childMass, const GenNode*) const {
  if (parent == nullptr) return WideFloatZero;
  return HillRadius(parent->GetMass(false), elements.semiMajorAxis, elements.eccentricity, childMass);
}

bool OrbitNode::GetPrimaryOrbit(WideFloat* primaryMass, WideFloat* primaryRadius, WideFloat* a, WideFloat* e,
                                const GenNode*) const {
  if (parent == nullptr) return false;
  *primaryMass = parent->GetMass(false);
  *primaryRadius = RadiusOf(parent);
  *a = elements.semiMajorAxis;
  *e = elements.eccentricity;
  return true;
}

bool OrbitNode::GetStellarOrbit(WideFloat* starMass, WideFloat* luminosity, WideFloat* a, WideFloat* e,
                                const GenNode*) const {
  if (parent == nullptr) return false;
  // The first shining primary on the way up is taken as the star. For a moon of a dark planet the
  // planet gives zero, the climb goes on, and the planet's orbit supplies the star's mass with the
  // planet's semi-major axis and eccentricity.
  const WideFloat l = parent->GetLuminosity();
  if (WideFloat::Greater(l, WideFloatZero)) {
    *starMass = parent->GetMass(false);
    *luminosity = l;
    *a = elements.semiMajorAxis;
    *e = elements.eccentricity;
    return true;
  }
  return parent->GetStellarOrbit(starMass, luminosity, a, e, this);
}

// The incoming distance is replaced by the orbit's semi-major axis. Payload and trojans thus share
// one distance from the primary and add nothing to each other; flux and light colour work the same
// way.
void OrbitNode::AddAncestorHeating(const WideFloat&, const WideFloat& albedo, const WideFloat& emissivity,
                                   WideFloat* sum, const GenNode*) const {
  if (parent != nullptr) parent->AddAncestorHeating(elements.semiMajorAxis, albedo, emissivity, sum, this);
}

void OrbitNode::AddFlux(const WideFloat&, WideFloat* sum, const GenNode*) const {
  if (parent != nullptr) parent->AddFlux(elements.semiMajorAxis, sum, this);
}

void OrbitNode::AddLightColour(const WideFloat&, WideFloat sum[3], const GenNode*) const {
  if (parent != nullptr) parent->AddLightColour(elements.semiMajorAxis, sum, this);
}

// The payload moves first, then the trojans. A trojan's step wins only if it is positive and
// shorter: payload 5 and trojan 3 give 3, while a trojan's -1 leaves 5.
WideFloat OrbitNode::Simulate(SystemGenerator& state, const WideFloat& dt) {
  WideFloat result = payload != nullptr ? payload->Simulate(state, dt) : WideFloat{-16777216, 0};
  for (GenNode* trojan : {leadingTrojan, trailingTrojan}) {
    if (trojan == nullptr) continue;
    const WideFloat c = trojan->Simulate(state, dt);
    if (WideFloat::Greater(c, WideFloatZero) && WideFloat::Less(c, result)) result = c;
  }
  return result;
}

void OrbitNode::Settle(SystemGenerator& state, const EvolutionOutcome*) {
  // The outcome stops at the orbit: what orbits is settled without one.
  if (payload != nullptr) payload->Settle(state, nullptr);
  if (leadingTrojan != nullptr) leadingTrojan->Settle(state, nullptr);
  if (trailingTrojan != nullptr) trailingTrojan->Settle(state, nullptr);
}

void OrbitNode::CheckAuthored(SystemGenerator& state) {
  if (payload != nullptr) payload->CheckAuthored(state);
  if (leadingTrojan != nullptr) leadingTrojan->CheckAuthored(state);
  if (trailingTrojan != nullptr) trailingTrojan->CheckAuthored(state);
}

void OrbitNode::BuildSatellites(SystemGenerator& state) {
  if (payload != nullptr) payload->BuildSatellites(state);
  if (leadingTrojan != nullptr) leadingTrojan->BuildSatellites(state);
  if (trailingTrojan != nullptr) trailingTrojan->BuildSatellites(state);
}

// Replacements are put straight into the orbit's own slots, so the caller gets no replacement from
// an orbit, only the answer whether it goes.
bool OrbitNode::Finalise(SystemGenerator& state, GenNode** replacement) {
  (void)replacement;
  GenNode** slots[3] = {&payload, &leadingTrojan, &trailingTrojan};
  bool removed[3] = {false, false, false};
  for (int s = 0; s < 3; ++s) {
    if (*slots[s] == nullptr) continue;
    GenNode* fresh = nullptr;
    removed[s] = (*slots[s])->Finalise(state, &fresh);
    if (removed[s]) {
      // The slot is cleared after the delete, or the destructor would delete the same node again.
      delete *slots[s];
      *slots[s] = nullptr;
    } else if (fresh != nullptr) {
      delete *slots[s];
      *slots[s] = fresh;
      fresh->parent = this;
    }
  }
  // A trojan moves up when the payload is gone, the leading one before the trailing one. Its
  // parent is already this orbit, so only the slots change. With neither left, the orbit itself
  // goes.
  if (removed[0]) {
    if (leadingTrojan != nullptr) {
      payload = leadingTrojan;
      leadingTrojan = nullptr;
    } else if (trailingTrojan != nullptr) {
      payload = trailingTrojan;
      trailingTrojan = nullptr;
    } else {
      return true;
    }
  }
  return payload == nullptr;
}

// Only the payload receives material. Trojans get none, and an orbit without a payload drops it.
void OrbitNode::AddMaterial(const MassTypeComposition& c, bool direct) {
  if (payload != nullptr) payload->AddMaterial(c, direct);
}

oStringA OrbitNode::GetName() const { return payload != nullptr ? payload->GetName() : oStringA(); }

// The closest approach, a(1 - e); the outer edge is a(1 + e). A semi-major axis of 2 with
// eccentricity 0.25 spans 1.5 to 2.5.
WideFloat OrbitNode::GetInnerEdge() const {
  return WideFloat::Multiply(elements.semiMajorAxis, WideFloat::Subtract(WideFloatOne, elements.eccentricity));
}

WideFloat OrbitNode::GetOuterEdge() const {
  return WideFloat::Multiply(elements.semiMajorAxis, WideFloat::Add(WideFloatOne, elements.eccentricity));
}

// Steps through payload, leading and trailing trojan, skipping an absent leading one; null ends
// the walk.
GenNode* OrbitNode::NextCompanion(const GenNode* child) const {
  if (child == payload) return leadingTrojan != nullptr ? leadingTrojan : trailingTrojan;
  if (child == leadingTrojan) return trailingTrojan;
  return nullptr;
}

// The old child must be one this orbit holds, since anything but the payload or leading trojan
// selects the trailing slot. It isn't deleted but handed back to the caller. Its parent is cleared
// last, so an old child that is to live inside the fresh node must be attached there after this
// call.
void OrbitNode::ReplaceChild(GenNode* old, GenNode* fresh) {
  GenNode** slot = old == payload ? &payload : (old == leadingTrojan ? &leadingTrojan : &trailingTrojan);
  *slot = fresh;
  if (fresh != nullptr) fresh->parent = this;
  if (old != nullptr) old->parent = nullptr;
}

// --- DiscNode ------------------------------------------------------------------

DiscNode::~DiscNode() {
  for (uint32_t i = 0; i < clusterCount; ++i) delete clusters[i];
  clusterCount = 0;
  std::free(clusters);
  std::free(cells);
}

WideFloat DiscNode::GetMass(bool) const { return WideFloat::SumOfFour(composition.mass); }
MassTypeComposition DiscNode::GetComposition(bool) const { return composition; }

oStringA DiscNode::GetName() const {
  return authored != nullptr && authored->name != nullptr ? oStringA(authored->name) : oStringA();
}

WideFloat DiscNode::GetRadius() const {
  return WideFloat::Divide(WideFloat::Add(innerRadius, outerRadius), WideFloatLiterals::k2);
}

// Capacity runs 4, 8, 16 and so on. The result of realloc is held apart until tested, because on
// failure the old array is still valid and owned by the disc. On false the item stays with the
// caller.
bool DiscNode::AppendCluster(ClusterItem* item) {
  if (clusterCount == clusterCapacity) {
    const uint32_t capacity = clusterCapacity < 4 ? 4 : clusterCapacity * 2;
    void* grown = std::realloc(clusters, sizeof(ClusterItem*) * capacity);
    if (grown == nullptr) return false;
    clusters = static_cast<ClusterItem**>(grown);
    clusterCapacity = capacity;
  }
  clusters[clusterCount++] = item;
  return true;
}
