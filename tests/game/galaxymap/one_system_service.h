// The star system service over one system, for the in-flight sky's tests:
// a star with a planet on its orbit, in Sol's system of the stand-in
// galaxy; bodies are placed at their composed frames, as the service does
// within a system. Build inside a running resource arena with the stand-in
// galaxy services.
#pragma once

#include <cmath>
#include <limits>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/galaxymap/standin_galaxy_services.h"

namespace map_test {

class OneSystemService final : public KilnstarStub {
 public:
  // False when the stand-in galaxy has no Sol.
  bool Build(const StandInGalaxyServices& galaxy) {
    SystemAddress sol;
    if (!galaxy.world->FindSystem("Sol", &sol)) return false;
    made = std::make_unique<StarSystem>(nullptr, galaxy.requests->GetSystem(sol), 0);
    star = body_factory::MakeStar(nullptr, nullptr, made.get());
    star->radius = 7.0e8f;
    star->tintColour = 0xFF336699u;
    star->absoluteMagnitude = 4.8f;
    star->starKind = 3;
    star->mass = 1.5f;
    planet = body_factory::MakePlanet(nullptr, star, made.get());
    planet->SetOrbit(Orbit(0.1, 0.2, 0.3, 1.5e11, 3.0e7, 0.1, 0, 0, 0));
    planet->radius = 6.0e6;
    return true;
  }
  // Links the system (Ready) and moves the planet along its orbit.
  bool MakeReady() {
    made->Link();
    made->Advance(1.0e6);
    return made->GetState() == StarSystem::kReady;
  }
  // A place at a point of the star's frame.
  BodyReference At(double x, double y, double z) const {
    return BodyReference(star->Address(), frame_maths::Translation({x, y, z}));
  }

  StarSystemRef FindStarSystem(SystemAddress address) override {
    ++asked;
    return made != nullptr && address.Value() == made->Address().Value() ? StarSystemRef(made.get()) : StarSystemRef();
  }
  double DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) override {
    namespace fm = frame_maths;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (made == nullptr) return nan;
    const SystemBodyRef from = made->FindBody(BodyAddress(a.address));
    const SystemBodyRef to = made->FindBody(BodyAddress(b.address));
    if (!from || !to) return nan;
    const oVector3d pa = fm::TransformPoint(from->GetFrame(), fm::Origin(a.frame));
    const oVector3d pb = fm::TransformPoint(to->GetFrame(), fm::Origin(b.frame));
    const oVector3d d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const double length = fm::Length(d);
    if (direction != nullptr) {
      *direction = length > 0.0 ? oVector3d{d.x / length, d.y / length, d.z / length} : oVector3d{0.0, 0.0, 0.0};
    }
    return length;
  }

  std::unique_ptr<StarSystem> made;
  StarBody* star = nullptr;
  PlanetBody* planet = nullptr;
  int asked = 0;
};

}  // namespace map_test
