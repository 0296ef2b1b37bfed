// The animation manager provider's interface registration: its three
// sub-objects under their own ids, null implementations under the same ids
// without a component, and the priority location answering from the
// object's place.
#include "game/ship_modules/anim_manager_provider_component.h"

#include <gtest/gtest.h>

#include "tests/game/ship_modules/hull_module_fakes.h"

namespace anim_manager_provider_test {

// Both values are needed: newest is null for an id without any entry as well as for one registered
// with a null implementation, and only the count tells them apart.
struct Registered {
  uint32_t count;
  void* newest;
};

template <class I>
Registered Of(const ServiceRegistry& registry) {
  // With a null output Enumerate just returns the number of entries.
  return {registry.Enumerate(InterfaceIdFor<I>(), nullptr), registry.FindNewest(InterfaceIdFor<I>())};
}

class AnimManagerProviderTest : public hull_test::HullModuleWorld {
 protected:
  ComponentType<AnimManagerProviderComponent> providerType_{AnimManagerProviderComponent::kClassName, 2};
};

TEST_F(AnimManagerProviderTest, WithoutAComponentTheThreeIdsGetNullImplementations) {
  ServiceRegistry registry;
  // Called without an object, and into a registry of the test's own, so the total of 3 includes
  // nothing from elsewhere.
  AnimManagerProviderComponent::RegisterInterfacesOf(nullptr, registry);
  EXPECT_EQ(registry.Count(), 3u);
  for (const Registered r :
       {Of<IAnimManagerProvider>(registry), Of<ITransformInput>(registry), Of<IPriorityLocation>(registry)}) {
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.newest, nullptr);
  }
}

TEST_F(AnimManagerProviderTest, EachSubObjectIsRegisteredUnderItsOwnInterface) {
  const GameObjectHandle object = Make({hull_test::Vessel::kClassName, AnimManagerProviderComponent::kClassName}, {});
  // Placed before the object goes live. The vessel supplies the position that the priority
  // location reports further down.
  hull_test::HullModuleWorld::VesselOf(object).world = At(3.0f, 4.0f, 5.0f);
  ASSERT_TRUE(Live(object));
  AnimManagerProviderComponent* provider = nullptr;
  for (ComponentBase* component : GameObject::FromHandle(object)->Components()) {
    // Searched by type because the test needs the component itself, to compare the addresses of
    // its sub-objects with what the interfaces return.
    if (auto* found = dynamic_cast<AnimManagerProviderComponent*>(component)) provider = found;
  }
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(object.GetInterfacePlain<IAnimManagerProvider>(), &provider->animProvider);
  EXPECT_EQ(object.GetInterfacePlain<ITransformInput>(), &provider->transformInput);
  const IPriorityLocation* location = object.GetInterfacePlain<IPriorityLocation>();
  // Asserted, as the pointer is used below.
  ASSERT_EQ(location, &provider->priorityLocation);
  // No animation manager has handed an instance over yet.
  EXPECT_EQ(provider->animProvider.GetAnimInstance(), nullptr);
  const oVector4 at = location->GetPriorityPosition();
  // 3, 4 and 5 are exact in float and are passed through without arithmetic, so plain equality is
  // enough.
  EXPECT_EQ(at.x(), 3.0f);
  EXPECT_EQ(at.y(), 4.0f);
  EXPECT_EQ(at.z(), 5.0f);
  EXPECT_EQ(location->GetPriority(), 1.0f);
}

}  // namespace anim_manager_provider_test
