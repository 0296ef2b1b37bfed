// The black-hole list on a map object: its defaults, the clamped index of
// the record accessors, and copying from the object it is linked to.
#include "game/galaxymap/black_hole_list_component.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/objects/object_fixture.h"

namespace black_hole_list_test {

// Checks the black-hole list through live objects: each test makes objects from prototypes,
// fetches their interfaces by type and then writes, links and reads back records. The fixture owns
// the prototypes and the component type. The list and the sky update are two interfaces of one map
// object, so a link made through one shows in the other.
class BlackHoleListWorld : public object_test::ObjectWorld {
 protected:
  // A live object made of the named prototype's components.
  GameObjectHandle Make(const char* name, bool withList) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    if (withList) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(BlackHoleListComponent::kClassKey, &byte, 1));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    EXPECT_NE(object, nullptr);
    if (object != nullptr) object->GoLive();
    // Callers get the handle only after this wait, so they query interfaces on an object that has
    // gone live.
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // Null when the handle finds no object or the object lacks the interface; the id and the cast
  // both come from I, so they must stay paired.
  template <class I>
  static I* On(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object != nullptr ? static_cast<I*>(object->QueryInterface(InterfaceIdFor<I>())) : nullptr;
  }
  // Size travels in the direction's w lane. The fixed radius differs from a new record's 0, so a
  // copy that missed it would show.
  static BlackHoleRecord Hole(float x, float size) {
    BlackHoleRecord r;
    r.active = 1;
    r.directionSize = oVector4(x, 0, 0, size);
    r.mass = 4.0e6f;
    r.radiusMetres = 1.2e10;
    return r;
  }

  ComponentType<BlackHoleListComponent> type_{BlackHoleListComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                              BlackHoleListComponent::kClassKey};
};

TEST_F(BlackHoleListWorld, ANewListIsEmptyWithRecordsFacingNowhereAndIndicesPastTheEndMeanTheLast) {
  const GameObjectHandle map = Make("Map", true);
  IBlackHoleList* list = On<IBlackHoleList>(map);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(On<ISkyUpdate>(map), nullptr) << "both interfaces are registered";
  EXPECT_EQ(list->GetCount(), 0u);
  // The count is still 0 here: reading a record is not limited by it.
  const BlackHoleRecord& first = list->GetRecord(0);
  EXPECT_EQ(first.active, 0);
  EXPECT_EQ(first.directionSize.x(), -1.0f);
  EXPECT_EQ(first.directionSize.w(), -1.0f) << "size -1";
  EXPECT_EQ(first.kind, 49);
  EXPECT_EQ(first.logDistance, -1.0f);
  EXPECT_EQ(first.radiusMetres, 0.0);
  struct Case {
    uint32_t written, read;
    float x;
  };
  // Write 7 lands in record 2, replacing 2 with 3; read 9 then also returns record 2, still 3.
  for (const Case& c : {Case{0, 0, 1.0f}, Case{2, 2, 2.0f}, Case{7, 2, 3.0f}, Case{1, 9, 3.0f}}) {
    SCOPED_TRACE(testing::Message() << c.written << " -> " << c.read);
    list->SetRecord(c.written, Hole(c.x, 0.01f));
    EXPECT_EQ(list->GetRecord(c.read).directionSize.x(), c.x);
  }
  EXPECT_EQ(list->GetRecord(0).directionSize.x(), 1.0f) << "record 0 kept";
}

TEST_F(BlackHoleListWorld, LinkingCopiesTheCountAndRecordsOfAnObjectThatHasAList) {
  const GameObjectHandle map = Make("Map", true);
  const GameObjectHandle source = Make("System", true);
  const GameObjectHandle bare = Make("Bare", false);
  IBlackHoleList* list = On<IBlackHoleList>(map);
  IBlackHoleList* from = On<IBlackHoleList>(source);
  ISkyUpdate* sky = On<ISkyUpdate>(map);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(from, nullptr);
  ASSERT_NE(sky, nullptr);
  list->SetCount(1);
  list->SetRecord(0, Hole(9.0f, 0.5f));
  from->SetCount(2);
  from->SetRecord(0, Hole(0.25f, 0.01f));
  from->SetRecord(1, Hole(-0.5f, 0.02f));

  struct Step {
    const char* what;
    GameObjectHandle linked;
    uint32_t count;
    float x0;
  };
  // The steps share one list, so the copying link comes last: it overwrites the count 1 and x 9
  // that the others expect to find kept.
  const Step steps[] = {
      {"no object", GameObjectHandle(), 1, 9.0f},
      {"an object without a list leaves the list", bare, 1, 9.0f},
      {"its own object changes nothing", map, 1, 9.0f},
      {"an object with two black holes", source, 2, 0.25f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    sky->SynchroniseFrom(s.linked);
    EXPECT_EQ(list->GetCount(), s.count);
    EXPECT_EQ(list->GetRecord(0).directionSize.x(), s.x0);
  }
  // The map's record 1 was never set, so 0.02 can only come from the source.
  EXPECT_EQ(list->GetRecord(1).directionSize.w(), 0.02f);
  EXPECT_EQ(list->GetRecord(1).radiusMetres, 1.2e10) << "every field is copied";
}

}  // namespace black_hole_list_test
