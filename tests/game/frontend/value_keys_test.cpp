/*
 * Checks the exact text of the keys that the FormatXKey functions build from distances, speeds,
 * prices, populations, durations and jump ranges. The plain number tests compare rows of input
 * with expected text, picked at band limits and at values where float rounding shows. The jump
 * range test goes through an object handle instead: it needs an object world, a ship prototype and
 * a live drive component with known answers.
 */
#include "game/frontend/value_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "game/interfaces/frame_shift_drive.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

// A null text pointer becomes an empty string, since building a std::string from null is
// undefined; such a key then fails its comparison with a readable message.
std::string Text(const oStringA& text) { return text.Text() != nullptr ? text.Text() : ""; }

TEST(ValueKeys, FloatKeysWriteSixDecimalsAndANegativeZeroAsZero) {
  struct Case {
    oStringA made;
    const char* expected;
  };
  // Plain printf formatting would write -0.0f as "-0.000000", so these rows pin the missing sign.
  // 1e20f prints the nearest float in full, hence the digits after the first 1.
  const Case cases[] = {
      {FormatDistanceKey(true, 1500.0f), "$DISTANCE:#value=1500.000000;"},
      {FormatDistanceKey(false, 7.5f), "$LIGHT_YEAR_DISTANCE:#value=7.500000;"},
      {FormatDistanceKey(true, -0.0f), "$DISTANCE:#value=0.000000;"},
      {FormatDistanceKey(true, 1e20f), "$DISTANCE:#value=100000002004087734272.000000;"},
      {FormatSpeedKey(250.25f, true), "$SPEED:#value=250.250000;"},
      {FormatSpeedKey(-0.0f, false), "$UNIT:#value=0.000000;"},
      {FormatSpeedKey(-3.5f, false), "$UNIT:#value=-3.500000;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.made), c.expected);
}

TEST(ValueKeys, PricesInTheirThreeWidths) {
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed conversion would show
  // here as a negative price.
  EXPECT_EQ(Text(FormatPriceKey(4000000000u)), "$PRICE:#value=4000000000;");
  EXPECT_EQ(Text(FormatPriceKey64(-250)), "$PRICE:#value=-250;");
  // The minimum has no positive int64_t counterpart, so a formatter that negated it first would
  // overflow.
  EXPECT_EQ(Text(FormatPriceKey64(std::numeric_limits<int64_t>::min())), "$PRICE:#value=-9223372036854775808;");
  EXPECT_EQ(Text(FormatPriceKeyU64(std::numeric_limits<uint64_t>::max())), "$PRICE:#value=18446744073709551615;");
}

TEST(ValueKeys, PopulationBandsAreTakenOnTheExactCount) {
  struct Case {
    uint64_t count;
    const char* expected;
  };
  // 999999999 rounds to 1000000000 as a float, so it prints as 1000.000000 yet stays in the
  // millions: the band comes from the integer, the number from the rounded value.
  const Case cases[] = {
      {0, "$UNIT:#value=0;"},
      {999999, "$UNIT:#value=999999;"},
      {1000000, "$POPULATION_MILLIONS:#value=1.000000;"},
      {999999999, "$POPULATION_MILLIONS:#value=1000.000000;"},
      {4294967296u, "$POPULATION_BILLIONS:#value=4.294967;"},
      {999999999999u, "$POPULATION_BILLIONS:#value=1000.000000;"},
      {1000000000000u, "$POPULATION_TRILLIONS:#value=1.000000;"},
      {std::numeric_limits<uint64_t>::max(), "$POPULATION_TRILLIONS:#value=18446744.000000;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(FormatPopulationKey(c.count)), c.expected) << c.count;
}

TEST(ValueKeys, DurationBandsWithTheRawSecondsBelowADay) {
  struct Case {
    float seconds;
    const char* expected;
  };
  // Days are seconds / 86400, and the last band starts at 365 * 86400 = 31536000. NaN compares
  // below no limit, so it belongs in that band with infinity.
  const Case cases[] = {
      {3599.5f, "$TIME_MINUTES_SECONDS:#value=3599.500000;"},
      {-10.0f, "$TIME_MINUTES_SECONDS:#value=-10.000000;"},
      {-0.0f, "$TIME_MINUTES_SECONDS:#value=0.000000;"},
      {3600.0f, "$TIME_HOURS_MINUTES_SECONDS:#value=3600.000000;"},
      {86399.0f, "$TIME_HOURS_MINUTES_SECONDS:#value=86399.000000;"},
      {86400.0f, "$DAYS:#value=1.000000;"},
      {31535000.0f, "$DAYS:#value=364.988434;"},
      {31536000.0f, "$MORE_THAN_A_YEAR;"},
      {std::nanf(""), "$MORE_THAN_A_YEAR;"},
      {std::numeric_limits<float>::infinity(), "$MORE_THAN_A_YEAR;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(FormatDurationKey(c.seconds)), c.expected) << c.seconds;
}

// A drive whose range answers depend on what it is asked with.
class DriveProbe final : public ComponentBase, public IFrameShiftDrive {
 public:
  DriveProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
  }
  void SetSetupFlag(uint32_t) override {}
  float GetFuelLevel() const override { return 4.0f; }
  // Cargo and fuel weigh differently, so swapped arguments show: cargo 3 and fuel 4 give 13.5, the
  // reverse 14.375.
  float GetRangeFor(float cargo, float fuel) const override { return 10.0f + cargo + fuel / 8.0f; }
  float GetMaxRange() const override { return 21.25f; }
};

class JumpRangeWorld : public ObjectWorld {
 protected:
  // Registers the component under the name that the test's AddComponent call uses.
  ComponentType<DriveProbe> driveType_{"DriveProbe", 2};
};

TEST_F(JumpRangeWorld, TheDrivesRangesForTheLoadOrSevenWithoutALiveDrive) {
  const char* const kTwoSevens = "$LIGHT_YEAR_DISTANCE:#value=7.000000; ($LIGHT_YEAR_DISTANCE:#value=7.000000;)";
  EXPECT_EQ(Text(FormatJumpRangeKey(GameObjectHandle(), 3.0f)), kTwoSevens);

  prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  const char byte = 0;
  ASSERT_TRUE(prototypes_.back()->AddComponent("DriveProbe", &byte, 1));
  const GameObjectHandle ship = Create(*prototypes_.back());
  ASSERT_TRUE(ship.IsSet());
  // Not live yet: the drive is not asked.
  EXPECT_EQ(Text(FormatJumpRangeKey(ship, 3.0f)), kTwoSevens);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  // The load and the drive's fuel go into the current range.
  EXPECT_EQ(Text(FormatJumpRangeKey(ship, 3.0f)),
            "$LIGHT_YEAR_DISTANCE:#value=13.500000; ($LIGHT_YEAR_DISTANCE:#value=21.250000;)");
  // A ship without a drive.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Hulk"));
  const GameObjectHandle hulk = Create(*prototypes_.back());
  GameObject::FromHandle(hulk)->GoLive();
  PassUntil([&] { return hulk.IsLive(); });
  EXPECT_EQ(Text(FormatJumpRangeKey(hulk, 3.0f)), kTwoSevens);
}

}  // namespace
