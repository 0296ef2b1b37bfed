/*
 * Turns the generator's body records into the bodies of a star system and works out the physical
 * figures they need. A star takes mass and radius from its sector record on construction, a planet
 * can derive its radius from its composition on demand, and a comet must have been given one. Each
 * EmitData asks the factory for a body, fills it from the record and returns it; without a body it
 * abandons the generation state and returns null. The owner node links a record to its place in
 * the tree, which decides the sphere of influence.
 */
#include "galaxy/stargen/body_data.h"

#include <cmath>
#include <cstring>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/density_radius.h"
#include "galaxy/generator/star_mass.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

// These decide whether an authored name is used: a comet's name is dropped when the first answers
// true, a planet's when the second does, and the name passed to EmitData takes its place.
bool IsAutoName(const char* text);
bool StartsWithAutoName(const char* text);

namespace {

// 1.988919616e30: the star mass unit of a star record.
constexpr WideFloat kStarMassUnit{33368531, 30};
// 695,499,962.6 m: a solar radius.
constexpr WideFloat kSolarRadiusMetres{116685530, 8};
// 3.838999689e26 W: a solar luminosity.
constexpr WideFloat kSolarLuminosityWatts{64407727, 26};
// The room of a parentless body, m.
constexpr double kRootInfluence = 1.48999995e14;

double ToDouble(const WideFloat& x) { return WideFloatToDouble(x); }

// The sphere of influence: the parent's Hill radius for this body's mass, or
// the parentless default.
double SphereOfInfluence(const BodyData& data) {
  // Only the body's own mass enters the Hill radius, not that of anything orbiting it. A record
  // without an owner is treated like a root.
  const BodyNode* node = data.owner;
  if (node != nullptr && node->parent != nullptr) return ToDouble(node->parent->GetHillRadius(data.Mass(), node));
  return kRootInfluence;
}

Spin SpinOf(const BodyData& data) {
  return Spin(ToDouble(data.tilt), ToDouble(data.spinRate), oVector3d{0.0, 1.0, 0.0}, 0.0);
}

oStringA NameOf(const AuthoredBody* record) {
  return record != nullptr && record->name != nullptr ? oStringA(record->name) : oStringA();
}

}  // namespace

// Needs a positive radius: the field starts at -1, which would give a negative volume, and 0 would
// divide by zero. A mass of 5.972e24 kg with a radius of 6.371e6 m gives about 5513 kg/m^3.
void BodyData::GetDensityAndRadius(WideFloat* density, WideFloat* r) {
  *r = radius;
  const WideFloat volume =
      WideFloat::Multiply(WideFloat::Multiply(WideFloat::Divide(WideFloatLiterals::k4, WideFloatLiterals::k3), Pi),
                          WideFloat::Cube(radius));
  *density = WideFloat::Divide(Mass(), volume);
}

// --- Stars -------------------------------------------------------------------------

WideFloat StarBodyData::MassOf(const SectorStar& record) {
  // For kind 42 the mass field is ln(M): e^x is taken in WideFloat (the
  // 20.12 exponential keeps only 32 bits above about a million suns).
  return WideFloat::Multiply(StarMassInSolarMasses(record), kStarMassUnit);
}

WideFloat StarBodyData::RadiusOf(const SectorStar& record) {
  const uint32_t r = static_cast<uint32_t>(record.radius);
  const uint32_t kind = record.Kind();
  // The second argument is a decimal exponent, so a stored 12 km becomes 12000 m here without the
  // solar radius factor.
  if (kind == 40 || kind == 41) return WideFloat::FromFixed32_15(r, 3);
  return WideFloat::Multiply(WideFloat::FromFixed32_15(r, 0), kSolarRadiusMetres);
}

StarBodyData::StarBodyData(const SectorStar& record, const oStringA& starName)
    : BodyData(kBodyDataStar), star(record), name(starName) {
  // The whole mass goes into one component because Mass() has no field of its own and sums the
  // composition.
  composition.mass[eMassTypes_Gas] = MassOf(record);
  radius = RadiusOf(record);
}

WideFloat StarBodyData::GetLuminosity() const {
  // Working on a copy keeps the star's own record unchanged, whatever the call does to its
  // argument.
  SectorStar copy = star;
  return WideFloat::Multiply(WideFloat::FromFixed64_24(sector_star::GetLuminosity(copy), 0), kSolarLuminosityWatts);
}

uint32_t StarBodyData::GetColour() const { return sector_star::GetClassColour(star); }

SystemBody* StarBodyData::EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system,
                                   const oStringA& bodyName) {
  StarBody* body = body_factory::MakeStar(nullptr, parent, system, true);
  // The owner must be set by now, since its index is the one the body registers under. Both
  // failures share this branch because deleting a null body does nothing.
  if (body == nullptr || !body->RegisterAs(owner->bodyIndex)) {
    delete body;
    state.Abandon("the star system gave no body for a star");
    return nullptr;
  }
  body->name = bodyName;
  body->radius = static_cast<float>(ToDouble(radius));
  body->influenceRadius = SphereOfInfluence(*this);
  body->SetFromSectorStar(star);
  body->spin = SpinOf(*this);
  return body;
}

// --- Planets -----------------------------------------------------------------------

PlanetData::PlanetData(const AuthoredBody* record) : BodyData(kBodyDataPlanet), authored(record) {}

oStringA PlanetData::GetAuthoredName() const { return NameOf(authored); }

// Replaces the radius even when one is already set, so it can follow a changed composition; the
// density is discarded.
void PlanetData::DeriveRadius() {
  WideFloat density;
  DensityAndRadiusFromComposition(composition, &density, &radius);
}

void PlanetData::GetDensityAndRadius(WideFloat* density, WideFloat* r) {
  // The initial -1 leads here on the first call. Once positive, the radius is no longer derived
  // from the composition, so a later change of mass alters only the density. A massless planet
  // comes here every time and so never reaches the base method's division by a zero volume.
  if (!WideFloat::Greater(radius, WideFloatZero)) {
    // Derived from the composition with the solid-body law (a planet
    // without mass has radius and density 0); the radius is kept.
    DensityAndRadiusFromComposition(composition, density, &radius);
    *r = radius;
    return;
  }
  BodyData::GetDensityAndRadius(density, r);
}

SystemBody* PlanetData::EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system,
                                 const oStringA& bodyName) {
  const double sphere = SphereOfInfluence(*this);
  PlanetBody* body = body_factory::MakePlanet(nullptr, parent, system);
  if (body == nullptr) {
    state.Abandon("the star system gave no body for a planet");
    return nullptr;
  }
  body->name = authored != nullptr && authored->name != nullptr && !StartsWithAutoName(authored->name)
                   ? oStringA(authored->name)
                   : bodyName;
  WideFloat density, r;
  // Has to run before the radius field is read for the influence radius below, as it may be what
  // replaces the initial -1.
  GetDensityAndRadius(&density, &r);
  body->radius = ToDouble(r);
  for (int i = 0; i < 8; ++i) body->values[i] = derivedValues[i];
  body->render = render;
  body->classRecord = classRecord;
  for (int i = 0; i < eMassTypes_Count; ++i) body->massComposition[i] = composition.mass[i];
  // The influence radius is at least four planet radii: with a radius of 6e6 m and a sphere of 1e7
  // m, 2.4e7 m is used.
  const double fourRadii = 4.0 * ToDouble(radius);
  body->influenceRadius = fourRadii > sphere ? fourRadii : sphere;
  body->spin = SpinOf(*this);
  return body;
}

// --- Comets ------------------------------------------------------------------------

oStringA CometData::GetAuthoredName() const { return NameOf(authored); }

SystemBody* CometData::EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system,
                                const oStringA& bodyName) {
  Kind5Body* body = body_factory::MakeKind5(nullptr, parent, system);
  if (body == nullptr) {
    state.Abandon("the star system gave no body for a comet");
    return nullptr;
  }
  body->name = authored != nullptr && authored->name != nullptr && !IsAutoName(authored->name)
                   ? oStringA(authored->name)
                   : bodyName;
  WideFloat density, r;
  // Comets have no derivation of their own, so the base method returns the stored radius, which
  // must have been set when the comet was made.
  GetDensityAndRadius(&density, &r);
  body->SetRadius(ToDouble(r));
  body->spin = SpinOf(*this);
  return body;
}

// --- Stations ----------------------------------------------------------------------

StationData::StationData(const AuthoredStationRecord* record) : BodyData(kBodyDataStation), station(record) {
  // Copies the block byte for byte, so the record's layout must match StationInformation. Without
  // a record the member defaults stay, among them an economy share of 100.
  if (record != nullptr) std::memcpy(&information, record->information, sizeof information);
}

oStringA StationData::GetAuthoredName() const {
  return station != nullptr && station->name != nullptr ? oStringA(station->name) : oStringA();
}

SystemBody* StationData::EmitData(SystemGenerator& state, SystemBody* parent, StarSystem* system,
                                  const oStringA& bodyName) {
  (void)bodyName;
  StationBody* body = body_factory::MakeStation(nullptr, parent, system);
  if (body == nullptr) {
    state.Abandon("the star system gave no body for a station");
    return nullptr;
  }
  // The body is handed over here before its name, information and frame are filled in.
  state.AddCompleted(body);
  // A station is always named by its record (empty without one).
  body->name = GetAuthoredName();
  body->present = present;
  std::memcpy(body->information, &information, sizeof information);
  body->slot = slot;
  body->population = population;
  // Without a record the influence radius, size, id and frame are not assigned here.
  if (station != nullptr) {
    body->influenceRadius = static_cast<double>(station->influenceRadius);
    body->radius = static_cast<double>(station->size);
    body->stationId = station->id;
    // The rotation vector (axis times angle) as a unit quaternion, expanded
    // to the rotation rows.
    const double v[3] = {station->rotation[0], station->rotation[1], station->rotation[2]};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double q[4] = {0.0, 0.0, 0.0, 1.0};
    // Below this angle the axis cannot be found by division, so the identity quaternion stays.
    if (length > 1.1920929e-7) {
      // Dividing by the length here both normalises the axis and applies the half-angle sine. A
      // vector (0, 0, pi/2) gives s = 0.450 and q = (0, 0, 0.707, 0.707).
      const double s = std::sin(length / 2.0) / length;
      q[0] = v[0] * s;
      q[1] = v[1] * s;
      q[2] = v[2] * s;
      q[3] = std::cos(length / 2.0);
    }
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    oMatrix44d frame = oMatrix44d::Identity();
    // Each row is the image of one axis: for the quarter turn about z, the first row is (0, 1, 0)
    // and the second (-1, 0, 0).
    const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                               {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                               {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) frame.rows[r][c] = rows[r][c];
      frame.rows[r][3] = 0.0;
    }
    for (int c = 0; c < 4; ++c) frame.rows[3][c] = 0.0;
    body->frame = frame;
    body->hasFrame = 1;
    if (station->texts[0] != nullptr) body->SetFirstText(station->texts[0]);
    if (station->texts[1] != nullptr) body->SetSecondText(station->texts[1]);
  }
  // Services: the station economy entry of the station's id. An authored
  // station always gets a record, another only when the entry exists.
  const StationQuantEntry* entry = station != nullptr && state.services.stationQuant != nullptr
                                       ? state.services.stationQuant->EntryById(static_cast<uint32_t>(station->id))
                                       : nullptr;
  // The choice follows `present`, not the record: a station with a record but present 0 counts as
  // not authored, as in IsAuthored.
  body->services = present != 0 ? StationServices::ForEntry(entry) : StationServices::ForExistingEntry(entry);
  return body;
}
