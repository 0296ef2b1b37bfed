/*
 * Exercises a world model through the same entry the movie uses, a native call with an index, and
 * then steps it by hand. Index 0 makes a script object with a tag and a record for it, and index 1
 * releases the record whose tag it reads from the calling object. Between those calls the tests
 * set plain members on the script object; the advance step turns them into a transform, the
 * prepare step makes or retires instances, and the render step submits them. Fake resource items
 * and a recording factory stand behind the world, so load state, instance creation and destruction
 * can be checked exactly.
 */
#include "engine/ui/ui_world_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/model_instance_interface.h"
#include "engine/ui/ui_resource_records.h"
#include "engine/ui/ui_tweens.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/string.h"
#include "tests/engine/ui/fake_resource_items.h"
#include "tests/engine/ui/recording_model_instances.h"

namespace world_model_test {

using KitAllocator = sui::HeapSysAllocator;

class WorldModelTest : public ::testing::Test {
 protected:
  // The symbol table comes first and the kit second, because the movie and the world are built on
  // both. TearDown undoes this in reverse order.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    sui::Install(&recorder);
    ASSERT_TRUE(sui::System::Init(&allocator, sui::RootHeapDesc{}));
    sui::MovieData d;
    d.width = 320;
    d.height = 200;
    auto* def = new sui::MovieDef(std::move(d), "worldmodel.suim", sui::LoaderStates{});
    movie = def->CreateInstance(sui::MemoryParams{});
    // The test gives up its own reference to the definition here and works only through the movie
    // from then on.
    def->Release();
    ASSERT_NE(movie, nullptr);
    world = new WorldModel(&registry, &factory);
  }
  void TearDown() override {
    // The world goes before the movie and the kit because its records refer to script objects that
    // the movie created.
    world->Clear();
    world->Release();
    if (movie != nullptr) movie->Release();
    sui::System::Shutdown();
    sui::Install(nullptr);
    // Checked only after the world is gone: a listener left behind by any object would keep a
    // record, and with it a live item, in the count.
    EXPECT_EQ(registry.RecordCount(), 0u);
    EXPECT_EQ(items.liveItems, 0);
    oSymbolTable::ReleaseGlobal();
  }

  // Calls a native as the movie would. The index travels in the user data pointer, and `args` is
  // taken by value so that its storage lives until the call returns.
  sui::Value Native(uintptr_t word, const sui::Value& self, std::vector<sui::Value> args = {}) {
    sui::Value result;
    sui::CallParams params{
        movie, self, args.data(), static_cast<uint32_t>(args.size()), &result, reinterpret_cast<void*>(word)};
    world->Call(params);
    return result;
  }
  sui::Value Make(const char* model) { return Native(0, sui::Value(), {sui::Value(model)}); }
  // A name the object lacks leaves `v` as it was constructed, so tests check the type before they
  // trust the number.
  sui::Value Member(const sui::Value& object, const char* name) {
    sui::Value v;
    object.GetMember(name, &v);
    return v;
  }

  sui::Recorder recorder;
  KitAllocator allocator;
  sui::Movie* movie = nullptr;
  // Declared before the registry, which takes its address, so it is also destroyed after it.
  FakeResourceItems items{{"Crane"}};
  UIResourceRegistry registry{&items};
  RecordingFactory factory;
  WorldModel* world = nullptr;
};

TEST_F(WorldModelTest, TheFactoryMakesTaggedObjectsWithTheirMembersAndHoldsTheirModel) {
  const sui::Value first = Make("Crane");
  const sui::Value second = Make("Crane");
  ASSERT_EQ(Member(first, "tag").Type(), sui::kValueInt);
  EXPECT_EQ(Member(first, "tag").GetInt(), 1);
  EXPECT_EQ(Member(second, "tag").GetInt(), 2);
  for (const char* name : {"x", "y", "z", "rotationX", "rotationY", "rotationZ"}) {
    ASSERT_EQ(Member(first, name).Type(), sui::kValueNumber) << name;
    EXPECT_EQ(Member(first, name).GetNumber(), 0.0) << name;
  }
  // Scale starts at 1 while the other members start at 0, since an object with scale 0 would have
  // no extent.
  EXPECT_EQ(Member(first, "scale").GetNumber(), 1.0);
  EXPECT_TRUE(Member(first, "release").IsClosure());

  ASSERT_NE(world->Find(1), nullptr);
  EXPECT_STREQ(world->Find(1)->DebugName(), "<WorldModel Object>");
  // Both objects listen to the one record of their model.
  EXPECT_EQ(registry.RecordCount(), 1u);
  // Two objects were made but the log holds one find and one data request, so the second object
  // reused the first one's record.
  EXPECT_EQ(items.log, (std::vector<std::string>{"find Crane", "data Crane"}));

  // A factory call without a name makes an object without a record.
  Native(0, sui::Value());
  EXPECT_EQ(world->ObjectCount(), 3u);
  EXPECT_EQ(registry.RecordCount(), 1u);
}

TEST_F(WorldModelTest, TransformsFollowTheMembersWithTheMoviesTurningSigns) {
  // Rows are the images of the axes, as the translation sits in the last row of a drawn matrix. At
  // 90 degrees X takes the Y axis to -Z, Y takes the X axis to -Z and Z takes the X axis to -Y, so
  // X and Z turn against the usual row-vector sense and Y with it. Int, unsigned and double values
  // all count; the string "90" leaves the identity.
  const struct {
    const char* member;
    sui::Value value;
    float rotation[3][3];
  } cases[] = {
      {"rotationX", sui::Value(90.0), {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {"rotationY", sui::Value(int32_t{90}), {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
      {"rotationZ", sui::Value(uint32_t{90}), {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {"rotationX", sui::Value("90"), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const auto& c : cases) {
    sui::Value object = Make("Crane");
    object.SetMember(c.member, c.value);
    // Setting a member alone changes nothing in the record; the advance step reads it.
    world->Advance(1.0f / 30.0f);
    const UIWorldObject* record = world->Find(static_cast<uint32_t>(Member(object, "tag").GetInt()));
    ASSERT_NE(record, nullptr);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        EXPECT_NEAR(record->Rotation()[row][column], c.rotation[row][column], 1e-6)
            << c.member << " row " << row << " column " << column;
      }
      EXPECT_EQ(record->Rotation()[row][3], 0.0f);
    }
    EXPECT_EQ(record->Scale(), 1.0f);
  }

  // Position and scale; an object without "scale" collapses to scale 0.
  sui::Value placed = Make("Crane");
  placed.SetMember("x", sui::Value(int32_t{-3}));
  placed.SetMember("y", sui::Value(2.5));
  // Above the int32 range: read as signed it would come out as -294967296. The value is exact in a
  // float, so the check below can demand equality.
  placed.SetMember("z", sui::Value(uint32_t{4000000000u}));
  placed.SetMember("scale", sui::Value(2.0));
  sui::Value collapsed;
  movie->CreateObject(&collapsed);
  collapsed.SetMember("tag", sui::Value(int32_t{99}));
  // Built outside the world, so no advance step reaches it and the transform has to be updated by
  // hand.
  UIWorldObject bare(99, oSymbol(), collapsed, nullptr);
  bare.UpdateTransform();
  EXPECT_EQ(bare.Scale(), 0.0f);
  world->Advance(1.0f / 30.0f);
  const UIWorldObject* record = world->Find(static_cast<uint32_t>(Member(placed, "tag").GetInt()));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Position()[0], -3.0f);
  EXPECT_EQ(record->Position()[1], 2.5f);
  EXPECT_EQ(record->Position()[2], 4e9f);
  EXPECT_EQ(record->Position()[3], 0.0f);
  EXPECT_EQ(record->Scale(), 2.0f);
}

TEST_F(WorldModelTest, InstancesAreMadeOnceTheModelIsLoadedAndDrawnScaledAtTheirPosition) {
  sui::Value object = Make("Crane");
  object.SetMember("x", sui::Value(10.0));
  object.SetMember("rotationY", sui::Value(90.0));
  object.SetMember("scale", sui::Value(2.0));
  sui::Value missing = Make("NoSuchModel");
  // A made-up address that is only compared with what the instance recorded, never read through.
  auto* context = reinterpret_cast<ModelRenderContext*>(uintptr_t{0x40});

  // Not loaded yet: updated every frame, never submitted.
  world->Advance(0.0f);
  world->PrepareRender();
  world->Render(context);
  EXPECT_TRUE(factory.made.empty());
  EXPECT_EQ(world->Find(1)->Position()[0], 10.0f);

  // Any distinct non-null address will do as model data, as the test only checks that the factory
  // receives the same pointer.
  int scopeCell = 0;
  items.scope = reinterpret_cast<ResourceObject*>(&scopeCell);
  items.loaded.insert("Crane");
  world->Advance(0.0f);
  world->PrepareRender();
  ASSERT_EQ(factory.made.size(), 1u);
  EXPECT_EQ(factory.made[0]->data, items.scope);
  world->Render(context);
  // The 90 degree Y rotation times scale 2, so {0, 0, -1} becomes {0, 0, -2}. The position row is
  // not scaled: x stays 10.
  const float expected[4][4] = {{0, 0, -2, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, {10, 0, 0, 1}};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(factory.made[0]->rows[row][column], expected[row][column], 1e-6) << row << "," << column;
    }
  }
  EXPECT_EQ(factory.made[0]->scale, 2.0f);
  EXPECT_EQ(factory.made[0]->submitted, (std::vector<ModelRenderContext*>{context}));

  // Later prepare steps make no second instance.
  world->PrepareRender();
  EXPECT_EQ(factory.made.size(), 1u);
  EXPECT_EQ(world->Find(2)->Instance(), nullptr);
}

TEST_F(WorldModelTest, AReleasedObjectLeavesAtOnceAndIsDestroyedByTheSecondPrepareStep) {
  items.loaded.insert("Crane");
  const sui::Value object = Make("Crane");
  world->PrepareRender();
  ASSERT_EQ(factory.made.size(), 1u);

  // Released just after a prepare step (through its own native, the tag
  // read from `this`).
  Native(1, object);
  // Lookup fails at once, but the record has only moved to the released list and still owns its
  // instance.
  EXPECT_EQ(world->Find(1), nullptr);
  EXPECT_EQ(world->ReleasedCount(), 1u);
  world->Render(nullptr);
  EXPECT_TRUE(factory.made[0]->submitted.empty());
  // The second "release" finds no record; index 2 only looks up.
  Native(1, object);
  Native(2, object);
  EXPECT_EQ(world->ReleasedCount(), 1u);

  world->PrepareRender();
  // The first prepare step moves the object from released to waiting, and the second destroys it.
  // Its instance and its listener therefore survive one whole prepare step after the release.
  EXPECT_EQ(world->WaitingCount(), 1u);
  EXPECT_TRUE(factory.destroyed.empty());
  EXPECT_EQ(registry.RecordCount(), 1u);

  world->PrepareRender();
  EXPECT_EQ(world->WaitingCount(), 0u);
  EXPECT_EQ(factory.destroyed, (std::vector<IModelInstance*>{factory.made[0]}));
  // Its listener left the model's record, which went with it.
  EXPECT_EQ(registry.RecordCount(), 0u);
  EXPECT_EQ(items.liveItems, 0);
}

TEST_F(WorldModelTest, NativesFindTheirObjectByATruncatedTag) {
  Make("Crane");
  Make("Crane");
  Make("Crane");
  // A fresh object that the world never made: only its tag decides which record is meant. 2.9
  // truncates to 2, where rounding would have released object 3.
  sui::Value self;
  movie->CreateObject(&self);
  self.SetMember("tag", sui::Value(2.9));
  Native(1, self);
  EXPECT_EQ(world->Find(2), nullptr);
  EXPECT_NE(world->Find(1), nullptr);
  EXPECT_NE(world->Find(3), nullptr);
  // An unknown index does nothing.
  Native(7, self);
  EXPECT_EQ(world->ObjectCount(), 2u);
}

}  // namespace world_model_test
