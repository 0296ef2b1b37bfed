// The ship injection activity: made by its key from start-up to shut-down,
// and inert from the moment it exists.
#include "game/devtools/debug_ship_injection.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_owner.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/memory/resource_arena.h"

namespace debug_ship_injection_test {

// Counts every question the activity asks of its owner.
class CountingOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override {
    ++asked;
    return nullptr;
  }
  void* LookupInterface(InterfaceId) const override {
    ++asked;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  mutable int asked = 0;
};

TEST(DebugShipInjection, IsMadeByTheHashOfItsLowerCaseNameAndAsksAndChangesNothing) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  EXPECT_EQ(ClassKeyOf(DebugShipInjection::kClassName), DebugShipInjection::kClassKey);
  RegisterDebugShipInjection();
  ActivityFactory* factory = FindActivityFactory(DebugShipInjection::kClassKey);
  ASSERT_NE(factory, nullptr);

  CountingOwner owner;
  Activity* made = factory->Create(&owner, nullptr, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->TypeName(), "DebugShipInjection");
  ReadinessReporter reasons;
  EXPECT_TRUE(made->IsReadyToStart(reasons));
  EXPECT_FALSE(made->IsBlocking());
  EXPECT_TRUE(made->IsReadyToDestroy(reasons));
  // The machine writes its transition progress into every activity; this
  // one still answers 0.
  made->SetBaseFloat(0.75f);
  made->StartAll();
  EXPECT_EQ(made->GetFloat(), 0.0f);
  EXPECT_EQ(made->GetInt(), 0);
  EXPECT_FALSE(made->IsBlocking());
  made->StopAll();
  EXPECT_TRUE(made->IsReadyToDestroy(reasons));
  EXPECT_EQ(owner.asked, 0);
  made->Destroy();

  UnregisterDebugShipInjection();
  EXPECT_FALSE(IsDebugShipInjectionRegistered());
  EXPECT_EQ(FindActivityFactory(DebugShipInjection::kClassKey), nullptr);
  ResourceArena::Stop();
}

}  // namespace debug_ship_injection_test
