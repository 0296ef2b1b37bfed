/*
 * Drives a plotted route through the interface that a live game object hands out, not through the
 * component class directly. The fixture builds an object holding that one component, waits until
 * it is live and keeps the queried interface pointer. The test then changes one route step by
 * step, so its checks depend on the calls before them.
 */
#include "game/maps/player/plotted_route_component.h"

#include <gtest/gtest.h>

#include <list>

#include "tests/engine/objects/object_fixture.h"

namespace plotted_route_test {

class PlottedRouteWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    const char byte = 0;
    ASSERT_TRUE(prototypes_.back()->AddComponent(PlottedRouteComponent::kClassName, &byte, 1));
    character_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(character_);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    PassUntil([&] { return character_.IsLive(); });
    route_ = static_cast<IPlottedRoute*>(object->QueryInterface(InterfaceIdFor<IPlottedRoute>()));
    ASSERT_NE(route_, nullptr);
  }
  // Returns a copy, so a list taken here stays as it was when the route changes later.
  std::list<SystemAddress> Route() const { return route_->GetRoute(); }

  ComponentType<PlottedRouteComponent> type_{PlottedRouteComponent::kClassName, PlottedRouteComponent::kPoolBlock};
  GameObjectHandle character_;
  IPlottedRoute* route_ = nullptr;
};

const SystemAddress kA(11), kB(22), kC(33), kD(44);

TEST_F(PlottedRouteWorld, TheRouteOnTheCharacterAnswersItsHopsAndDestination) {
  EXPECT_TRUE(Route().empty());
  EXPECT_EQ(route_->GetDestination(), SystemAddress());
  EXPECT_EQ(route_->GetNextAfter(kA), SystemAddress());

  // B stands in it twice: the first occurrence answers.
  route_->Assign({kA, kB, kC, kB, kD});
  EXPECT_EQ(Route(), (std::list<SystemAddress>{kA, kB, kC, kB, kD}));
  EXPECT_EQ(route_->GetDestination(), kD);
  // The last hop and a system off the route both answer the default address. For B the answer is
  // C, which follows its first place, and not D, which follows its second.
  struct Case {
    SystemAddress at, next;
  } cases[] = {{kA, kB}, {kB, kC}, {kC, kB}, {kD, SystemAddress()}, {SystemAddress(99), SystemAddress()}};
  for (const Case& c : cases) EXPECT_EQ(route_->GetNextAfter(c.at), c.next) << c.at.Value();
  EXPECT_TRUE(route_->Contains(kC));
  EXPECT_FALSE(route_->Contains(SystemAddress(99)));

  // Assigning the route its own list keeps it.
  route_->Assign(route_->GetRoute());
  EXPECT_EQ(Route(), (std::list<SystemAddress>{kA, kB, kC, kB, kD}));

  // Flying on: the front drops up to the system reached, which stays.
  route_->DropUntil(kC);
  EXPECT_EQ(Route(), (std::list<SystemAddress>{kC, kB, kD}));
  // Dropping up to the system already in front changes nothing, so repeating the call is harmless.
  route_->DropUntil(kC);
  EXPECT_EQ(Route(), (std::list<SystemAddress>{kC, kB, kD}));
  // A system not on the route empties it.
  route_->DropUntil(kA);
  EXPECT_TRUE(Route().empty());
  EXPECT_EQ(route_->GetDestination(), SystemAddress());

  route_->Assign({kA, kB});
  route_->Clear();
  EXPECT_TRUE(Route().empty());
  EXPECT_FALSE(route_->Contains(kA));
}

}  // namespace plotted_route_test
