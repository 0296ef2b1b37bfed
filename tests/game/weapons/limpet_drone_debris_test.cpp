// The chunk a destroyed limpet drone leaves: its description, the step
// that hands it to the spawner of the drone's frame object only when that
// object is Live, offers a spawner and the drone names a kind, and the
// mark that leaves it at most once per drone.
#include "game/weapons/limpet_drone_debris.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace limpet_drone_debris_test {

// The frame object's spawner: keeps a copy of every description.
class Spawner final : public ComponentBase, public IDebrisSpawner {
 public:
  static constexpr const char* kClassName = "DroneDebrisTestSpawner";
  Spawner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDebrisSpawner>(registry, this, clearing);
  }
  // Stores a copy, so the tests can read the description after the call that built it has
  // returned.
  void Spawn(const DebrisChunkSpawn& description) override { spawned.push_back(description); }
  bool IsReady() const override { return true; }
  std::vector<DebrisChunkSpawn> spawned;
};

// The drone's location: placed in the frame object, moving.
class DroneLocation final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // With the identity's third row this is a quarter turn about z. Its rows differ from its
    // columns, so a transposed copy would show up as swapped signs: row 0 has y = 1 while row 1
    // has x = -1.
    out->rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    out->rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    out->translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  }
  // Every lane has its own value, so a mixed-up lane or a velocity swapped with the angular one is
  // noticed.
  void GetVelocity(oVector4* out) const override { *out = oVector4(1.0f, 2.0f, 3.0f, 0.0f); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4(0.1f, 0.2f, 0.3f, 0.0f); }
  // Returns false and leaves the output alone while no frame is set, which is how the tests stage
  // a drone without a frame object.
  bool GetReferenceObject(GameObjectHandle* out) const override {
    if (!frame.IsSet()) return false;
    *out = frame;
    return true;
  }
  GameObjectHandle frame;
};

// Builds a small object world with two prototypes, one with a debris spawner and one with no
// components. The tests choose the drone's frame object by setting location_.frame, then read what
// its spawner received.
class LimpetDroneDebrisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    withSpawner_ = std::make_unique<ObjectPrototype>("WithSpawner");
    plain_ = std::make_unique<ObjectPrototype>("Plain");
    ASSERT_TRUE(withSpawner_->AddComponent(Spawner::kClassName));
  }
  void TearDown() override {
    // Objects are killed and given four passes while their handles, prototypes and factory still
    // exist.
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    objects_.clear();
    withSpawner_.reset();
    plain_.reset();
    factory_.reset();
    system_.reset();
    // The location keeps a handle of its own besides those in objects_, so it is released
    // separately, before the symbol table and the arena go.
    location_.frame.Release();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  GameObjectHandle Make(const ObjectPrototype& prototype, bool live) {
    GameObjectHandle object = factory_->CreateFromPrototype(prototype, true, GameObjectHandle());
    // Without live the object is created but never told to go live, and it stays in that state
    // when later calls run passes for other objects.
    if (live) {
      GameObject::FromHandle(object)->GoLive();
      for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    }
    objects_.push_back(object);
    return object;
  }
  static Spawner* SpawnerOf(const GameObjectHandle& object) {
    GameObject* found = GameObject::FromHandle(object);
    // Null covers an object that is gone, one without components and one whose first component is
    // something else. The check for an empty list is needed because objects of the plain prototype
    // have no element 0.
    return found != nullptr && !found->Components().empty() ? dynamic_cast<Spawner*>(found->Components()[0]) : nullptr;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  oNetObjectContext context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ComponentType<Spawner> spawnerType_{Spawner::kClassName, 4};
  std::unique_ptr<ObjectPrototype> withSpawner_;
  std::unique_ptr<ObjectPrototype> plain_;
  std::vector<GameObjectHandle> objects_;
  DroneLocation location_;
};

TEST_F(LimpetDroneDebrisTest, TheDroneDescribesItsChunkFromItsMotion) {
  DroneDebrisSource drone{&location_, oStringA("DroneHull"), ItemHandle()};
  DebrisChunkSpawn chunk;
  ASSERT_TRUE(DescribeDroneDebris(&chunk, drone));
  // The drone gives its kind as text and the chunk carries it as a symbol, so the expected value
  // is built from the same text.
  EXPECT_EQ(chunk.kind, oSymbol(oStringA("DroneHull")));
  EXPECT_EQ(chunk.orientation[0].y(), 1.0f);
  EXPECT_EQ(chunk.orientation[1].x(), -1.0f);
  EXPECT_EQ(chunk.orientation[2].z(), 1.0f);
  EXPECT_EQ(chunk.position.z(), 30.0f);
  EXPECT_EQ(chunk.velocity.y(), 2.0f);
  EXPECT_EQ(chunk.angularVelocity.z(), 0.3f);
  EXPECT_EQ(chunk.outwardVelocity.x() + chunk.outwardVelocity.y() + chunk.outwardVelocity.z(), 0.0f);
  EXPECT_EQ(chunk.spin.x() + chunk.spin.y() + chunk.spin.z(), 0.0f);
  EXPECT_STREQ(chunk.name.Text(), "debris_destroyed");
  EXPECT_EQ(chunk.soundGate, 0u);
  ASSERT_EQ(chunk.parts.size(), 1u);
  float part = 0.0f;
  // The part's value holds the bits of a float, so the bytes are copied into one instead of
  // reading the field through a pointer of another type.
  std::memcpy(&part, &chunk.parts[0].value, sizeof part);
  EXPECT_EQ(part, 500.0f);
  EXPECT_EQ(chunk.parts[0].reserved[0] | chunk.parts[0].reserved[1] | chunk.parts[0].reserved[2], 0u);

  DebrisChunkSpawn untouched;
  // An empty kind makes the call return false before it fills in a name or a part.
  EXPECT_FALSE(DescribeDroneDebris(&untouched, DroneDebrisSource{&location_, oStringA(), ItemHandle()}));
  EXPECT_TRUE(untouched.name.IsEmpty());
  EXPECT_TRUE(untouched.parts.empty());
}

TEST_F(LimpetDroneDebrisTest, AChunkIsLeftOnlyInALiveFrameObjectWithASpawnerForANamedKind) {
  const struct {
    const char* name;
    bool withSpawner;
    bool live;
    const char* kind;
    // Serves twice: as the number of chunks the spawner must hold and, compared with 1, as the
    // expected result of the call. Each row after the first breaks a single condition.
    size_t spawned;
  } cases[] = {
      {"a live frame object with a spawner", true, true, "DroneHull", 1},
      {"the frame object not live", true, false, "DroneHull", 0},
      {"no debris kind", true, true, "", 0},
      {"no spawner", false, true, "DroneHull", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    location_.frame = Make(c.withSpawner ? *withSpawner_ : *plain_, c.live);
    // Checks the setup itself, so the row for a frame that is not live cannot pass by accident
    // with a live one.
    ASSERT_EQ(location_.frame.IsLive(), c.live);
    const DroneDebrisSource drone{&location_, oStringA(c.kind), ItemHandle()};
    EXPECT_EQ(LeaveDroneDebris(drone), c.spawned == 1);
    // The row without a spawner skips this block and is judged by the return value alone.
    if (Spawner* spawner = SpawnerOf(location_.frame)) {
      // Fatal on a mismatch, so element 0 is read only when it exists.
      ASSERT_EQ(spawner->spawned.size(), c.spawned);
      // The spawner's copy holds its own name and parts.
      if (c.spawned == 1) {
        EXPECT_STREQ(spawner->spawned[0].name.Text(), "debris_destroyed");
      }
    }
  }
  // Releasing the handle makes GetReferenceObject return false, the one case that the table does
  // not cover.
  location_.frame.Release();
  EXPECT_FALSE(LeaveDroneDebris(DroneDebrisSource{&location_, oStringA("DroneHull"), ItemHandle()}))
      << "no frame object";
}

TEST_F(LimpetDroneDebrisTest, ADestroyedDroneLeavesItsChunkOnce) {
  location_.frame = Make(*withSpawner_, true);
  const DroneDebrisSource drone{&location_, oStringA("DroneHull"), ItemHandle()};
  // Declared after drone, which the callback below captures by reference, so the debris object is
  // destroyed first and never outlives what its callback refers to.
  LimpetDroneDebris debris;
  // The drone's object is not replicated: the call runs the step here.
  GameObjectHandle droneObject = Make(*plain_, false);
  debris.RegisterVariables(GameObject::FromHandle(droneObject)->Dispatcher(), [&] { LeaveDroneDebris(drone); });
  // The first call sets the mark and runs the registered step at once, which puts one chunk in the
  // spawner. The second finds the mark set, returns false and leaves the count at 1.
  EXPECT_TRUE(debris.OnDestroyed());
  EXPECT_TRUE(debris.IsMarked());
  EXPECT_FALSE(debris.OnDestroyed());
  ASSERT_NE(SpawnerOf(location_.frame), nullptr);
  EXPECT_EQ(SpawnerOf(location_.frame)->spawned.size(), 1u);
}

}  // namespace limpet_drone_debris_test
