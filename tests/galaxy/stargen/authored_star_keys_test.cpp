// An authored star's key through the generator's catalogue lookup over a
// stand-in galaxy whose catalogue also holds a named companion of Sol: the
// system's own star, the companion, a star of another system, and keys the
// catalogue does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/system_generator.h"
#include "golden_support.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/standin_world.h"

namespace authored_star_keys_test {

constexpr uint64_t kSol = 10477373803ull;
constexpr const char* kCompanionName = "Stand-In Companion";

// Sol's companion: index 1 of Sol's level-3 cell, a K5 dwarf of Sol's mass
// band with half its radius.
standin::CatalogueStar Companion() {
  standin::CatalogueStar companion = standin::MakeSol();
  SectorStar& r = companion.record;
  r.address = kSol | (uint64_t{1} << (44u - 3u * 3u));
  r.ownId = 1000000;
  r.primaryId = 0;  // Sol's
  r.radius = 1 << 14;
  r.temperature = 4400;
  r.classFlags = static_cast<uint16_t>(5u | (5u << 6) | (18u << 10));
  r.age = 5200;
  companion.name = kCompanionName;
  return companion;
}

class AuthoredStarKeys : public golden_support::StandInGenerationTest {
 protected:
  static void SetUpTestSuite() { StartWorld({Companion()}); }
};

TEST_F(AuthoredStarKeys, AnAuthoredStarTakesTheCatalogueStarItsKeyNames) {
  const SystemAddress companion(Companion().record.address);
  const SystemAddress sirius = world_->stars->FindByName("Sirius", false);
  ASSERT_FALSE(sirius.IsNull());
  // The companion is found by name only with companions included.
  ASSERT_TRUE(world_->stars->FindByName(kCompanionName, false).IsNull());
  ASSERT_EQ(world_->stars->FindByName(kCompanionName, true), companion);
  {
    SystemRequestRef request = generation_->Request(companion);
    ASSERT_TRUE(request && request->Star() != nullptr);
    ASSERT_EQ(request->Star()->radius, 1 << 14);
  }

  const struct {
    const char* key;
    SystemAddress star;  // the star the body takes
  } cases[] = {
      {"Sol", SystemAddress(kSol)},
      {kCompanionName, companion},
      {"Sirius", sirius},
      {"HD 48915", sirius},
      // Unknown keys and no key: the system's own star.
      {"Nowhere Special", SystemAddress(kSol)},
      {nullptr, SystemAddress(kSol)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? c.key : "(no key)");
    AuthoredBody body{};
    body.type = kAuthoredStar;
    body.starKey = c.key;
    AuthoredNode node{};
    node.body = &body;
    AuthoredSystem system{};
    system.fullyAuthored = 1;
    system.root = &node;
    SystemGenerator gen(generation_->Services(), generation_->Request(SystemAddress(kSol)), nullptr, 1, 0, 0);
    ASSERT_NE(gen.services.authoredStars, nullptr);
    gen.SetAuthoredData(&system);
    ASSERT_TRUE(gen.LookUpAuthoredStars());
    gen.random.reset(new MersenneTwister);
    gen.random->SeedPair(1, 2);
    WideFloat extent;
    BodyData* data = gen.CreateAuthoredBodyData(&body, &extent, WideFloat::FromInt(1, 100));
    ASSERT_NE(data, nullptr);
    const auto* star = static_cast<const StarBodyData*>(data);
    SystemRequestRef expected = generation_->Request(c.star);
    ASSERT_TRUE(expected && expected->Star() != nullptr);
    EXPECT_EQ(star->star.Address(), c.star);
    EXPECT_EQ(star->star.radius, expected->Star()->radius);
    EXPECT_EQ(star->star.classFlags, expected->Star()->classFlags);
    EXPECT_EQ(WideFloatToDouble(extent), WideFloatToDouble(StarBodyData::RadiusOf(*expected->Star())));
    const double mass = WideFloatToDouble(StarBodyData::MassOf(*expected->Star()));
    EXPECT_NEAR(WideFloatToDouble(gen.AuthoredMass(&node)) / mass, 1.0, 1e-6);
    delete data;
  }
}

}  // namespace authored_star_keys_test
