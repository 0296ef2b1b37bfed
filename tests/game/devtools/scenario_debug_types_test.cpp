// The scenario module's registration: every command's key is the hash of
// its lower-cased type name, each built type is made by its key, and the
// types go again at shut-down.
#include "game/devtools/scenario_debug_types.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/activities/activity_type.h"
#include "engine/objects/object_prototype.h"
#include "src/core/memory/resource_arena.h"

namespace {

TEST(ScenarioDebugTypes, EachCommandsKeyIsTheHashOfItsLowerCaseTypeName) {
  for (const ScenarioDebugType& type : kScenarioDebugTypes) {
    SCOPED_TRACE(type.typeName);
    if (!type.component) {
      EXPECT_EQ(ClassKeyOf(type.typeName), type.classKey);
    }
  }
}

TEST(ScenarioDebugTypes, BuiltTypesAreMadeByTheirKeysUntilShutDown) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  RegisterScenarioDebugTypes();
  RegisterScenarioDebugTypes();  // a second start-up makes nothing twice
  for (const ScenarioDebugType& type : kScenarioDebugTypes) {
    SCOPED_TRACE(type.typeName);
    if (type.component) {
      ObjectPrototype prototype("ScenarioDebugTypesTest");
      EXPECT_EQ(prototype.AddComponentByKey(type.classKey, nullptr, 0), type.built);
      continue;
    }
    ActivityFactory* factory = FindActivityFactory(type.classKey);
    if (!type.built) {
      EXPECT_EQ(factory, nullptr);
      continue;
    }
    ASSERT_NE(factory, nullptr);
    Activity* made = factory->Create(nullptr, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), type.typeName);
    made->Destroy();
  }
  UnregisterScenarioDebugTypes();
  EXPECT_TRUE(AreScenarioDebugTypesRegistered());
  UnregisterScenarioDebugTypes();
  EXPECT_FALSE(AreScenarioDebugTypesRegistered());
  EXPECT_EQ(FindActivityFactory(kScenarioDebugTypes[0].classKey), nullptr);
  ResourceArena::Stop();
}

}  // namespace
