// The ship module's registration: the five customisation resource kinds of
// group "Project" exist from the first start-up to the last shutdown, and
// the component types (the ships' SpaceShip and stand-ins among them) are
// found by their class keys only meanwhile.
#include "game/ship/flight/ship_game_module.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

namespace {

ResourceTypeInfo* KindOf(const char* tag, const char* typeName) {
  const oStringA group(ShipGameModule::kCustomisationGroup);
  return ResourceTypeInfo::FindByKey(ResourceTypeInfo::TypeKey(group, oStringA(typeName), oStringA(tag), 1));
}

TEST(ShipGameModule, RegistersTheCustomisationKindsAndTypesUntilTheLastShutdown) {
  ResourceTypeInfo::StartTypeMap();
  struct Kind {
    const char* tag;
    const char* typeName;
  };
  const Kind kinds[] = {{"paintjob", "PaintJob"},
                        {"decal", "CustomisationDecal"},
                        {"chatter", "ChatterTable"},
                        {"playerevent", "PlayerEvent"},
                        {"pilotmotiongraphsetup", "PilotMotionGraphSetup"}};
  for (const Kind& kind : kinds) EXPECT_EQ(KindOf(kind.tag, kind.typeName), nullptr) << kind.tag;

  ShipGameModule::StartUp();
  ShipGameModule::StartUp();  // counted: the second start makes nothing
  for (const Kind& kind : kinds) {
    ResourceTypeInfo* found = KindOf(kind.tag, kind.typeName);
    ASSERT_NE(found, nullptr) << kind.tag;
    EXPECT_STREQ(found->TypeName().Text(), kind.typeName);
    EXPECT_STREQ(found->Tag().Text(), kind.tag);
    EXPECT_STREQ(found->Group().Text(), "Project");
    EXPECT_STREQ(found->QualifyName("Blue").Text(), (std::string("Blue:") + kind.tag).c_str());
  }
  // The five ship types, SpaceShip, StandInPowerPlant,
  // ModuleRack, the supercruise form's motion, the hyperspace cloud, the
  // wake record and the drone launcher.
  const uint32_t keys[] = {0x250CD13Au, 0xF6034223u, 0xED27DB94u, 0x6BEBD8DAu, 0x37D34E8Fu, 0xAAB9E340u,
                           0xD3094BA5u, 0xE40651ADu, 0xBBF4AEC5u, 0x379D6D62u, 0x1CAC2676u, 0x9C79D842u};
  for (uint32_t key : keys) {
    EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << std::hex << key;
  }
  ShipGameModule::ShutDown();
  EXPECT_NE(KindOf("paintjob", "PaintJob"), nullptr);
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, 0xBBF4AEC5u), nullptr);
  ShipGameModule::ShutDown();
  for (const Kind& kind : kinds) EXPECT_EQ(KindOf(kind.tag, kind.typeName), nullptr) << kind.tag;
  for (uint32_t key : keys) {
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << std::hex << key;
  }
  ResourceTypeInfo::StopTypeMap();
}

}  // namespace
