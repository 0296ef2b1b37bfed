// The loose-octree component on a game object: made by its factory, found
// as ILooseOctree through the object, items that keep their object's handle,
// unbounded items that every query reports, and removal of both kinds.
#include "game/physics/loose_octree_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/physics/physics_game_module.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

class Recorder : public IOctreeSceneVisitor {
 public:
  void Visit(OctreeSceneItem* item) override { seen.push_back(item); }
  std::vector<OctreeSceneItem*> seen;
};

class LooseOctreeObject : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    PhysicsGameModule::StartUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    PhysicsGameModule::ShutDown();
  }
};

TEST_F(LooseOctreeObject, ItemsAreIndexedQueriedAndRemovedThroughTheService) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Scene"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(oStringA(LooseOctreeComponent::kClassName)));
  GameObjectHandle handle = Create(*prototypes_.back());
  ASSERT_TRUE(handle.IsSet());
  GameObject* object = GameObject::FromHandle(handle);
  auto* octree = object->ProvideInterface<ILooseOctree>();
  ASSERT_NE(octree, nullptr);
  auto* component = static_cast<LooseOctreeComponent*>(octree);

  const float inf = std::numeric_limits<float>::infinity();
  struct ItemCase {
    float x, y, z, r;
    bool unboundedA, unboundedB;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 1.0f, false, false},    {100.0f, 0.5f, 0.5f, 1.0f, false, false},
      {5000.0f, 0.0f, 0.0f, 1.0f, true, false},   // unbounded by flag A
      {-5000.0f, 0.0f, 0.0f, 1.0f, false, true},  // unbounded by flag B
      {7000.0f, 0.0f, 0.0f, inf, false, false},   // a radius with no size
  };
  std::vector<OctreeSceneItem*> items;
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    const ItemCase& c = cases[i];
    OctreeItemArgs args;
    args.userWord = i;
    args.handle = handle;
    args.unboundedA = c.unboundedA;
    args.unboundedB = c.unboundedB;
    OctreeSceneItem* item = octree->CreateItem(oVector4(c.x, c.y, c.z), oVector4::Splat(c.r), args);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(args.handle.IsSet());  // the argument's handle is given up
    for (const GameObjectHandle& h : item->handles) EXPECT_EQ(h, handle);
    EXPECT_EQ(item->userWord, i);
    items.push_back(item);
  }
  EXPECT_EQ(component->UnboundedCount(), 3u);
  EXPECT_EQ(component->Octree().Root().children[7]->centre.x(), 64.0f);

  // Near the first item: it, and every unbounded item wherever it is.
  Recorder near;
  octree->QuerySphere(oVector4(0.0f, 0.0f, 0.0f), oVector4::Splat(2.0f), &near);
  EXPECT_EQ(near.seen, (std::vector<OctreeSceneItem*>{items[0], items[2], items[3], items[4]}));

  // Moving an octree item follows it; an unbounded item keeps the position
  // as given (it is never parked, nor tested).
  items[1]->SetPosition(oVector4(1.5f, 0.5f, 0.5f));
  items[2]->SetPosition(oVector4(2e6f, 0.0f, 0.0f));
  EXPECT_EQ(items[2]->position.x(), 2e6f);
  Recorder moved;
  octree->QuerySphere(oVector4(0.0f, 0.0f, 0.0f), oVector4::Splat(2.0f), &moved);
  EXPECT_EQ(moved.seen.size(), 5u);

  for (OctreeSceneItem* item : items) {
    item->Remove();
    for (const GameObjectHandle& h : item->handles) EXPECT_FALSE(h.IsSet());
    delete item;
  }
  EXPECT_EQ(component->UnboundedCount(), 0u);
  for (const auto* c : component->Octree().Root().children) EXPECT_EQ(c, nullptr);
  Recorder none;
  octree->QuerySphere(oVector4(0.0f, 0.0f, 0.0f), oVector4::Splat(1e5f), &none);
  EXPECT_TRUE(none.seen.empty());

  handle.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

}  // namespace
