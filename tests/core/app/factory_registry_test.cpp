/*
 * Checks registries that map a 32-bit key to a factory pointer and exist only while something is
 * registered in them. A registration object adds its key when constructed and takes it out when
 * destroyed, while lookups go through a global cell whose registry pointer is null as long as it
 * holds no registration. The cells are process-wide, so a test must let its registrations end with
 * it, or later tests that expect a null registry would fail.
 */
#include "src/core/app/factory_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/text/string.h"

namespace {

// Only the addresses are used, as two distinct factory pointers; the values are never read.
int gFactoryA;
int gFactoryB;

TEST(FactoryRegistryTest, FindWithoutARegistryAnswersNull) {
  ASSERT_EQ(gObjectCustomisationFactoryRegistry.registry, nullptr);
  EXPECT_EQ(FactoryRegistry::Find(gObjectCustomisationFactoryRegistry, 0x12345678u), nullptr);
  EXPECT_EQ(FactoryRegistry::Count(gObjectCustomisationFactoryRegistry), 0u);
}

TEST(FactoryRegistryTest, RegistryLivesFromTheFirstToTheLastRegistration) {
  FactoryRegistryCell& cell = gComponentFactoryRegistry;
  ASSERT_EQ(cell.registry, nullptr);
  // Allocated with new so that it can end before the later registration does, which scoped objects
  // in this order could not.
  auto* first = new FactoryRegistration(cell, 0x37D34E8Fu, &gFactoryA);
  EXPECT_TRUE(first->IsRegistered());
  EXPECT_NE(cell.registry, nullptr) << "created on first use";
  {
    FactoryRegistration second(cell, 0x6BEBD8DAu, &gFactoryB);
    EXPECT_EQ(FactoryRegistry::Find(cell, 0x37D34E8Fu), &gFactoryA);
    EXPECT_EQ(FactoryRegistry::Find(cell, 0x6BEBD8DAu), &gFactoryB);
    EXPECT_EQ(FactoryRegistry::Find(cell, 0x11111111u), nullptr);
    EXPECT_EQ(FactoryRegistry::Count(cell), 2u);
    delete first;
    EXPECT_EQ(FactoryRegistry::Find(cell, 0x37D34E8Fu), nullptr);
    EXPECT_EQ(FactoryRegistry::Find(cell, 0x6BEBD8DAu), &gFactoryB) << "the other key stays";
    EXPECT_NE(cell.registry, nullptr);
  }
  EXPECT_EQ(cell.registry, nullptr) << "the last removal deletes the registry";
  EXPECT_EQ(FactoryRegistry::Find(cell, 0x6BEBD8DAu), nullptr);
  // And it comes back on the next registration.
  FactoryRegistration again(cell, 1u, &gFactoryA);
  EXPECT_EQ(FactoryRegistry::Find(cell, 1u), &gFactoryA);
}

// One key, 42, leads to a different factory in each of two cells and to null in the third, so a
// key has to be unique only within its own registry.
TEST(FactoryRegistryTest, RegistriesAreSeparate) {
  EXPECT_STREQ(gComponentFactoryRegistry.name, "component");
  EXPECT_STREQ(gActivityFactoryRegistry.name, "activity");
  EXPECT_STREQ(gObjectCustomisationFactoryRegistry.name, "objcust");
  FactoryRegistration component(gComponentFactoryRegistry, 42u, &gFactoryA);
  FactoryRegistration activity(gActivityFactoryRegistry, 42u, &gFactoryB);
  EXPECT_TRUE(activity.IsRegistered());
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, 42u), &gFactoryA);
  EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, 42u), &gFactoryB);
  EXPECT_EQ(FactoryRegistry::Find(gObjectCustomisationFactoryRegistry, 42u), nullptr);
}

TEST(FactoryRegistryTest, DuplicateKeyIsRefusedAndReported) {
  FactoryRegistryCell& cell = gActivityFactoryRegistry;
  FactoryRegistration original(cell, 0xF2070E42u, &gFactoryA);
  ::testing::internal::CaptureStderr();
  {
    FactoryRegistration duplicate(cell, 0xF2070E42u, &gFactoryB);
    EXPECT_FALSE(duplicate.IsRegistered());
    // The first registration wins: the lookup still gives the original factory while the refused
    // object is alive.
    EXPECT_EQ(FactoryRegistry::Find(cell, 0xF2070E42u), &gFactoryA);
  }
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("\"activity\""), std::string::npos) << report;
  EXPECT_NE(report.find("0xF2070E42"), std::string::npos) << report;
  // Destroying the refused registration did not remove the original.
  EXPECT_EQ(FactoryRegistry::Find(cell, 0xF2070E42u), &gFactoryA);
  EXPECT_EQ(FactoryRegistry::Count(cell), 1u);
}

TEST(FactoryRegistryTest, ClassKeysAreTheLowerCaseDjb2OfTheName) {
  struct Case {
    const char* name;
    uint32_t key;
  };
  // Both spellings of the reporter name share the key 4060551234 because case is ignored, and the
  // empty name yields 5381, the djb2 start value with nothing mixed in.
  const Case cases[] = {
      {"ShipPhysicsComponent", 0x37D34E8Fu},
      {"ShipControl", 0x6BEBD8DAu},
      {"ShipVoiceReporter", 4060551234u},
      {"shipvoicereporter", 4060551234u},
      {"", 5381u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassKeyOf(c.name), c.key) << c.name;
    EXPECT_EQ(ClassKeyOf(c.name), HashStringNoCase(c.name)) << c.name;
  }
  static_assert(ClassKeyOf("ShipVoiceReporter") == 4060551234u, "usable for constant keys");
}

}  // namespace
