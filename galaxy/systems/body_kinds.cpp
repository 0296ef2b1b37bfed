#include "galaxy/systems/body_kinds.h"

#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/sector_stars.h"

void StarBody::SetFromSectorStar(SectorStar& star) {
  luminosity = static_cast<float>(static_cast<double>(sector_star::GetLuminosity(star)) / 16777216.0);
  absoluteMagnitude = static_cast<float>(static_cast<double>(sector_star::GetAbsoluteMagnitude(star)) / 65536.0);
  mass = static_cast<float>(static_cast<double>(sector_star::GetMass(star)) / 4096.0);
  kindColour = sector_star::GetKindColour(star);
  classColour = sector_star::GetClassColour(star);
  tintColour = sector_star::GetTintColour(star);
  temperature = static_cast<float>(static_cast<uint32_t>(star.temperature));
  starKind = static_cast<int32_t>(star.classFlags & 0x3Fu);
  subclassDigit = static_cast<int32_t>((star.classFlags >> 6) & 0xFu);
  luminosityClass = static_cast<int32_t>((star.classFlags >> 10) & 0x1Fu);
  classText = sector_star::GetClassText(star);
}

namespace body_factory {
namespace {

// Registers a new body unless it is pending; a body the system refuses is
// destroyed.
template <class Body>
Body* Finish(Body* body, bool pending) {
  if (pending || body->Register()) return body;
  delete body;
  return nullptr;
}

}  // namespace

PairCentreBody* MakePairCentre(uint32_t bodyId, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new PairCentreBody(bodyId, parent, system), pending);
}
StarBody* MakeStar(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new StarBody(description, parent, system), pending);
}
PlanetBody* MakePlanet(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new PlanetBody(description, parent, system), pending);
}
RingBody* MakeRing(uint32_t kind, IBodyDescription* description, SystemBody* parent, StarSystem* system, double inner,
                   double outer, double thickness, const Orbit& orbit, bool pending) {
  RingBody* ring = new RingBody(kind == kBodyBelt ? kBodyBelt : kBodyRing, description, parent, system, inner, outer,
                                thickness);
  ring->orbit = orbit;
  return Finish(ring, pending);
}
Kind5Body* MakeKind5(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new Kind5Body(description, parent, system), pending);
}
StationBody* MakeStation(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new StationBody(description, parent, system), pending);
}
ClusterBody* MakeCluster(IBodyDescription* description, SystemBody* parent, StarSystem* system, bool pending) {
  return Finish(new ClusterBody(description, parent, system), pending);
}

}  // namespace body_factory
