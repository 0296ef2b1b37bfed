// The debug-environment flag: the module's classes under their keys, the
// activity writing its data byte into the flag of its owner (and leaving it
// set when stopped), an owner without the flag, and the tag components that
// only have to be buildable.
#include "engine/devtools/debug_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "src/core/app/factory_registry.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// An owner that looks interfaces up on one object.
class ObjectOwner final : public IActivityOwner {
 public:
  explicit ObjectOwner(GameObject* object) : object_(object) {}
  GameObject* GetGameObject() const override { return object_; }
  void* LookupInterface(InterfaceId id) const override {
    return object_ != nullptr ? object_->ProvideInterface(id) : nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  GameObject* object_;
};

class DebugEnvironment : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    DebugEnvironmentModule::StartUp();
    DebugTagModule::StartUp();
  }
  void TearDown() override {
    // The objects go before the classes they were made of.
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    DebugTagModule::ShutDown();
    DebugEnvironmentModule::ShutDown();
    ObjectWorld::TearDown();
  }
  GameObjectHandle Live(const char* name, const std::vector<uint32_t>& keys) {
    ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>(name));
    for (uint32_t key : keys) EXPECT_TRUE(prototype.AddComponentByKey(key));
    GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    objects_.push_back(object);
    return object;
  }
  std::vector<GameObjectHandle> objects_;
  // Makes the activity on the object with a record {key, parameter}, starts
  // and stops it, and destroys it.
  static void RunActivity(GameObject* object, uint32_t parameter) {
    ActivityFactory* factory = FindActivityFactory(DebugEnvironmentActivity::kClassKey);
    ASSERT_NE(factory, nullptr);
    ObjectOwner owner(object);
    const uint32_t block[2] = {DebugEnvironmentActivity::kClassKey, parameter};
    Activity* activity = factory->Create(&owner, block, 2);
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), "DebugEnvironmentActivity");
    activity->StartAll();
    activity->StopAll();
    factory->Destroy(activity);
  }
};

TEST_F(DebugEnvironment, TheModulesRegisterTheirClassesUnderTheirKeysAndTakeThemAway) {
  for (uint32_t key : {DebugEnvironmentTagComponent::kClassKey, DebugEnvironmentFlagComponent::kClassKey,
                       DebugModuleTagComponent::kClassKey}) {
    EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << std::hex << key;
  }
  EXPECT_EQ(ClassKeyOf("DebugEnvironmentActivity"), DebugEnvironmentActivity::kClassKey);
  EXPECT_NE(FindActivityFactory(DebugEnvironmentActivity::kClassKey), nullptr);
  DebugTagModule::ShutDown();
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, DebugModuleTagComponent::kClassKey), nullptr);
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, DebugEnvironmentFlagComponent::kClassKey), nullptr);
  DebugEnvironmentModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(DebugEnvironmentActivity::kClassKey), nullptr);
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, DebugEnvironmentFlagComponent::kClassKey), nullptr);
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, DebugEnvironmentTagComponent::kClassKey), nullptr);
  DebugEnvironmentModule::StartUp();  // for the fixture's shut-down
  DebugTagModule::StartUp();
}

// Each start writes its data's byte (any non-zero value enables); stopping
// leaves the flag as the last start set it.
TEST_F(DebugEnvironment, EachStartWritesItsDataByteAndStoppingKeepsIt) {
  GameObjectHandle object = Live("Scene", {DebugEnvironmentFlagComponent::kClassKey});
  IDebugEnvironment* flag = object.GetInterface<IDebugEnvironment>();
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(flag->IsEnabled());
  struct Step {
    uint32_t parameter;
    bool enabled;
  } steps[] = {{2, true}, {0, false}, {1, true}, {0x100, false}, {0xFFFFFF01u, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.parameter);
    RunActivity(GameObject::FromHandle(object), step.parameter);
    EXPECT_EQ(flag->IsEnabled(), step.enabled);
  }
  // A second flag object keeps its own value.
  GameObjectHandle other = Live("Other", {DebugEnvironmentFlagComponent::kClassKey});
  EXPECT_FALSE(other.GetInterface<IDebugEnvironment>()->IsEnabled());
  EXPECT_TRUE(flag->IsEnabled());
}

// An owner without the flag: the activity starts and does nothing, and
// says so once however often it runs.
TEST_F(DebugEnvironment, AnOwnerWithoutTheFlagIsLeftAloneAndReportedOnce) {
  std::vector<std::string> lines;
  SetObjectLogObserver(
      [](uint32_t, const oStringA& line, void* user) {
        if (std::string(line.Text()).find("DebugEnvironmentActivity") != std::string::npos) {
          static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
        }
      },
      &lines);
  GameObjectHandle tagged =
      Live("Tagged", {DebugEnvironmentTagComponent::kClassKey, DebugModuleTagComponent::kClassKey});
  RunActivity(GameObject::FromHandle(tagged), 1);
  RunActivity(nullptr, 1);
  SetObjectLogObserver(nullptr, nullptr);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(tagged.IsLive());
  EXPECT_EQ(tagged.GetInterface<IDebugEnvironment>(), nullptr);
}

}  // namespace
