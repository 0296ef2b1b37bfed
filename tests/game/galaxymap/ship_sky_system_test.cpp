// The current system as the in-flight sky reads it from the star system
// service: the system of the ship's place, its bodies in table order once it
// is ready, and where each body lies from the camera and from the ship.
#include "game/galaxymap/ship_sky_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/frame_maths.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/galaxymap/one_system_service.h"

namespace ship_sky_system_test {
namespace {

namespace fm = frame_maths;

class ShipSkySystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    ASSERT_TRUE(service_.Build(galaxy_));
    star_ = service_.star;
    planet_ = service_.planet;
  }
  void TearDown() override {
    service_.made.reset();
    galaxy_.Release();
    ResourceArena::Stop();
  }
  void MakeReady() { ASSERT_TRUE(service_.MakeReady()); }
  BodyReference At(double x, double y, double z) const { return service_.At(x, y, z); }
  oVector3d PlanetCentre() const { return fm::Origin(planet_->GetFrame()); }

  map_test::StandInGalaxyServices galaxy_;
  map_test::OneSystemService service_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
};

TEST_F(ShipSkySystemTest, ItTakesTheSystemOfTheShipsPlaceAndListsItsBodiesOnceItIsReady) {
  ShipSkySystem sky(&service_);
  EXPECT_FALSE(sky.IsGenerated());
  EXPECT_EQ(sky.BodyCount(), 0u);

  // Asked while the system is still being made: nothing to list yet.
  EXPECT_TRUE(sky.Follow(At(0, 0, -1e11), At(0, 0, -1e11)));
  EXPECT_FALSE(sky.IsGenerated());
  EXPECT_EQ(sky.BodyCount(), 0u);
  EXPECT_FALSE(sky.BeginCameraFrame());

  MakeReady();
  EXPECT_FALSE(sky.Follow(At(0, 0, -1e11), At(0, 0, -1e11))) << "the same system";
  EXPECT_EQ(service_.asked, 1) << "taken once";
  ASSERT_TRUE(sky.IsGenerated());
  ASSERT_EQ(sky.BodyCount(), 2u);
  const skybox_layers::SkyBody& star = sky.Body(0);
  EXPECT_EQ(star.address, star_->Address().Value());
  EXPECT_EQ(star.type, 1u);
  EXPECT_EQ(star.starKind, 3u);
  EXPECT_EQ(star.colour, 0xFF336699u);
  EXPECT_EQ(star.absoluteMagnitude, 4.8f);
  EXPECT_EQ(star.radius, 7.0e8f);
  EXPECT_EQ(star.mass, 1.5f);
  const skybox_layers::SkyBody& planet = sky.Body(1);
  EXPECT_EQ(planet.address, planet_->Address().Value());
  EXPECT_EQ(planet.type, 2u);
  EXPECT_FALSE(planet.hasSurfaceColour);
  ASSERT_EQ(sky.Stars().size(), 1u);
  EXPECT_EQ(sky.Stars()[0], star_->Address().Value());
  EXPECT_TRUE(sky.BeginCameraFrame());

  // A ship without a place has no system and no bodies.
  EXPECT_TRUE(sky.Follow(BodyReference(), BodyReference()));
  EXPECT_FALSE(sky.IsGenerated());
  EXPECT_EQ(sky.BodyCount(), 0u);
  EXPECT_TRUE(sky.Stars().empty());
  oVector4 p;
  double d = 0.0;
  EXPECT_FALSE(sky.Locate(star.address, &p, &d));
}

TEST_F(ShipSkySystemTest, BodiesArePlacedFromTheCameraAndFromTheShip) {
  MakeReady();
  ShipSkySystem sky(&service_);
  std::vector<uint64_t> asked;
  sky.SetPlanetBrightness([&](uint64_t body) {
    asked.push_back(body);
    return 7.0f;
  });
  // The ship 1e11 m behind the star along z; the camera 3e10 m to its side.
  sky.Follow(At(0, 0, -1e11), At(3e10, 0, -1e11));
  const uint64_t star = star_->Address().Value();
  const uint64_t planet = planet_->Address().Value();

  oVector4 p;
  double d = 0.0;
  float brightness = 0.0f;
  ASSERT_TRUE(sky.Query(star, &p, &d, &brightness));
  EXPECT_NEAR(d, std::sqrt(9e20 + 1e22), 1e3);
  EXPECT_NEAR(p.x(), -3e10f, 1e4f);
  EXPECT_NEAR(p.z(), 1e11f, 1e5f);
  EXPECT_EQ(p.w(), 0.0f);
  EXPECT_EQ(brightness, 1.0f) << "stars are not lit";
  EXPECT_TRUE(asked.empty());

  const oVector3d c = PlanetCentre();
  ASSERT_TRUE(sky.Query(planet, &p, &d, &brightness));
  EXPECT_EQ(brightness, 7.0f);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], planet);
  EXPECT_NEAR(p.x(), static_cast<float>(c.x - 3e10), 1e5f);
  EXPECT_NEAR(p.z(), static_cast<float>(c.z + 1e11), 1e5f);

  // From the ship.
  ASSERT_TRUE(sky.Locate(star, &p, &d));
  EXPECT_NEAR(d, 1e11, 1.0);
  EXPECT_NEAR(p.z(), 1e11f, 1e5f);
  EXPECT_NEAR(p.x(), 0.0f, 1.0f);

  // Between bodies: the unit vector from the planet to the star.
  ASSERT_TRUE(sky.Separation(planet, star, &p));
  const double r = fm::Length(c);
  EXPECT_NEAR(p.x(), -c.x / r, 1e-6);
  EXPECT_NEAR(p.z(), -c.z / r, 1e-6);

  // What a lit planet's brightness is worked out from.
  skybox_layers::LitBodyFacts facts;
  ASSERT_TRUE(sky.Describe(planet, &facts));
  EXPECT_EQ(facts.type, 2u);
  EXPECT_FALSE(facts.isStar);
  EXPECT_EQ(facts.sizeValue, 6.0e6);
  EXPECT_NEAR(facts.distanceToPrimary, r, 1.0);
  EXPECT_NEAR(facts.distanceToPlayer, fm::Length({c.x, c.y, c.z + 1e11}), 1.0);
  EXPECT_NEAR(facts.position.z(), static_cast<float>(c.z + 1e11), 1e5f);
  ASSERT_TRUE(sky.Describe(star, &facts));
  EXPECT_TRUE(facts.isStar);

  // A body the system does not hold cannot be placed.
  const uint64_t stranger = BodyAddress::Make(service_.made->Address(), 77).Value();
  EXPECT_FALSE(sky.Query(stranger, &p, &d, &brightness));
  EXPECT_FALSE(sky.Locate(stranger, &p, &d));
  EXPECT_FALSE(sky.Separation(planet, stranger, &p));
  EXPECT_FALSE(sky.Describe(stranger, &facts));
}

}  // namespace
}  // namespace ship_sky_system_test
