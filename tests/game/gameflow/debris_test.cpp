// Debris: the chunk description's own references, a dying ship's scatter
// (one generator fixed by the seed, the draws it takes, the offsets,
// outward directions and inherited motion, the rig node's frame, the
// cases that spawn nothing, unreadable data) and the graveyard (its set-up
// record, the main chunk and the scattered kinds in order from seed 42,
// the item-data wait, refused records).
#include "game/gameflow/debris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/ship_body_tables.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// The location's spawner: keeps a copy of every description.
class RecordingSpawner final : public ComponentBase, public IDebrisSpawner {
 public:
  static constexpr const char* kClassName = "DebrisTestSpawner";
  // Static because the engine builds the component from its prototype, so the test holds no
  // pointer to set. SetUp points it at the fixture's vector and TearDown sets it back to null
  // before the world is taken down.
  static std::vector<DebrisChunkSpawn>* made;
  static bool ready;
  RecordingSpawner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDebrisSpawner>(registry, this, clearing);
  }
  void Spawn(const DebrisChunkSpawn& description) override {
    // The null test lets a spawn that arrives after TearDown pass without touching the fixture.
    // push_back copies the description, so the recorded chunk outlives the caller's object and
    // holds references of its own.
    if (made != nullptr) made->push_back(description);
  }
  bool IsReady() const override { return ready; }
};
std::vector<DebrisChunkSpawn>* RecordingSpawner::made = nullptr;
bool RecordingSpawner::ready = true;

class FixedPlace final : public ILocation {
 public:
  // Identity by default, so a ship that a test does not move sits at the origin and the length of
  // a chunk's position is its distance from the ship.
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 angular = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = angular; }
};

// The graveyard's object: placed where the test says.
FixedPlace* gGraveyardPlace = nullptr;
class PlacedObject final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DebrisTestPlaced";
  PlacedObject(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The interface registered is the fixture's FixedPlace, not this component. The global must
    // therefore be set before an object of this kind is made, and the fixture's place must outlive
    // that object.
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(gGraveyardPlace), clearing);
  }
};

// A ship whose drive flag and set-up float the item data's set-up sets.
class SetUpShip final : public ComponentBase, public ISpaceShip, public IFrameShiftDrive {
 public:
  static constexpr const char* kClassName = "DebrisTestSetUpShip";
  // Static so that the test can read what a handler wrote without finding the component. Both
  // values carry over between calls, so each table row resets them first.
  static uint32_t flag;
  static float number;
  SetUpShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  void SetSetupFloat(float value) override { number = value; }
  void SetSetupFlag(uint32_t value) override { flag = value; }
};
uint32_t SetUpShip::flag = 0;
float SetUpShip::number = 0.0f;

class Pilot final : public IShipControl {
 public:
  // False by default: the ship counts as someone else's, which is the case in which chunks may
  // inherit its motion.
  bool local = false;
  bool IsFlownByLocalPlayer() const override { return local; }
};

class Cruise final : public ISupercruise {
 public:
  bool cruising = false;
  bool IsSupercruising() const override { return cruising; }
};

class Rig final : public IKinematicRig {
 public:
  bool ready = true;
  KinematicOutput node;
  oMatrix44 parent = oMatrix44::Identity();
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // One node name is known. Any other name gives null, as for a rig without that node.
    return std::strcmp(name, "Hull") == 0 ? &node : nullptr;
  }
};

class DataUnit final : public ItemDataUnit {
 public:
  bool loaded = true;
  oStringA path;
  // Reference counting does nothing here because the unit is a member of Items and lives as long
  // as the fixture.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
};

class Items final : public IItemDatabase {
 public:
  Items() {
    entry.name = oStringA("DebrisItem");
    entry.key = ItemKeyOfName("DebrisItem");
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // The null test comes first because strcmp must not be given a null pointer. An unknown name
    // gives an empty handle, and a known one gives a handle that counts in the entry's useCount.
    return name != nullptr && std::strcmp(name, "DebrisItem") == 0 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Mutable because the const lookups hand out handles made from a non-const pointer to this
  // entry.
  mutable ItemEntry entry;
  DataUnit unit;
};

// The ship the activity runs on: an object under the location (whose
// spawner it finds) with its interfaces answered here.
class ShipOwner final : public IActivityOwner {
 public:
  GameObject* object = nullptr;
  std::map<InterfaceId, void*> offered;
  template <class I>
  void Offer(I* implementation) {
    // The argument has already become an I* at the call, before it is stored as void*. That
    // matters for a class with several bases: the pointer that comes back out must be the one for
    // exactly this interface, as void* allows no adjustment later.
    offered[InterfaceIdFor<I>()] = implementation;
  }
  ActivityDataSpan span;  // the data its activities were loaded in
  GameObject* GetGameObject() const override { return object; }
  void* LookupInterface(InterfaceId id) const override {
    const auto found = offered.find(id);
    // An interface that was not offered gives null. Tests use this to run a ship without a rig,
    // simply by not offering one.
    return found != offered.end() ? found->second : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
};

// The w lane is left out, so positions can be measured whatever w they carry.
float Length(oVector4 v) { return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z()); }

// Exact comparison with no tolerance, and w is ignored. It suits values that are copied or come
// from the same float operations; results worked out another way are compared with EXPECT_NEAR
// instead.
bool Same(oVector4 a, oVector4 b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

// Compares the values that depend on the draws, plus the kind and the order. Orientation,
// inherited motion, item, name and parts are not looked at, so a test that cares about those must
// check them itself.
bool SameChunks(const std::vector<DebrisChunkSpawn>& a, const std::vector<DebrisChunkSpawn>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!Same(a[i].position, b[i].position) || !Same(a[i].spin, b[i].spin) ||
        !Same(a[i].outwardVelocity, b[i].outwardVelocity) || a[i].kind != b[i].kind) {
      return false;
    }
  }
  return true;
}

class DebrisTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    objects_->SetReportPeriod(0.01f);
    // These statics and the graveyard's place must be set before any object is made below, because
    // the components read them once they exist.
    RecordingSpawner::made = &made_;
    RecordingSpawner::ready = true;
    gGraveyardPlace = &graveyardPlace_;
    types_ = std::make_unique<DebrisTypes>();
    // The item database can be reached in two ways: through the global registry here, and through
    // the ship's owner further down.
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    Prototype("DebrisLocation", {RecordingSpawner::kClassName});
    Prototype("DebrisShip", {});
    location_ = LocationWorld::Make("DebrisLocation", true);
    // Made under the location, which carries the spawner. The ship's own prototype has no
    // components, so its interfaces come from the owner.
    ship_ = LocationWorld::Make("DebrisShip", true, location_);
    ASSERT_TRUE(ship_.IsSet());
    owner_.object = GameObject::FromHandle(ship_);
    owner_.Offer<ILocation>(&shipPlace_);
    owner_.Offer<IShipControl>(&pilot_);
    owner_.Offer<ISupercruise>(&cruise_);
    owner_.Offer<IItemDatabase>(&items_);
    owner_.Offer<GenericParamTable>(&params_);
  }
  void TearDown() override {
    // Activities go first, because they were created over data in the arena blocks freed below.
    // Those still listed here were made without Run, which destroys its own.
    for (Activity* activity : activities_) activity->Destroy();
    activities_.clear();
    // Dropping the recorded chunks gives back their item and symbol references while the item
    // database and the world still exist.
    made_.clear();
    RecordingSpawner::made = nullptr;
    for (void* memory : arena_) ResourceArena::Get()->Free(memory);
    arena_.clear();
    ResourceArena::Get()->Free(data_);
    data_ = nullptr;
    LocationWorld::TearDown();
    // The types go after the base class has torn the world down, so they outlast the objects built
    // from them.
    types_.reset();
  }

  // The data the activities are loaded in: one arena block, filled from the
  // front, that the ship names as its span.
  static constexpr size_t kDataBytes = 64 * 1024;
  // Bytes copied into the data (16-aligned); their slot.
  uint32_t InArena(const void* bytes, size_t n) {
    // The block is allocated on first use, and the owner's span is set with it. Any activity made
    // through MakeActivity has put its data here first, so it sees the real span and not an empty
    // one.
    if (data_ == nullptr) {
      data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes));
      owner_.span = ActivityDataSpan{data_, kDataBytes};
    }
    // Rounds up to the next multiple of 16: with 17 bytes used, (17 + 15) & ~15 gives 32. A value
    // that is already a multiple stays as it is.
    used_ = (used_ + 15) & ~size_t{15};
    // Space is not reused within a test, so repeated runs add up towards the limit. When the block
    // is full the test is marked as failed and slot 0 is returned, and nothing is written past the
    // end.
    if (used_ + n > kDataBytes) {
      ADD_FAILURE() << "the test data is full";
      return 0;
    }
    std::memcpy(data_ + used_, bytes, n);
    used_ += n;
    // used_ has already moved past the new bytes, so their start is n back from it. The result is
    // an arena offset that fits the 32-bit fields of the data, not a pointer.
    return ResourceArena::Get()->OffsetOf(data_ + used_ - n);
  }
  // Bytes in an arena block of their own, outside the data.
  uint32_t Elsewhere(const void* bytes, size_t n) {
    void* memory = ResourceArena::Get()->Allocate(n);
    std::memcpy(memory, bytes, n);
    // Remembered so that TearDown can free it. The owner's span is left alone, which is what makes
    // this memory foreign to the activity although it is valid.
    arena_.push_back(memory);
    return ResourceArena::Get()->OffsetOf(memory);
  }
  // The extra byte copies the terminating zero, which readers of the text need to find its end.
  uint32_t Text(const char* text) { return InArena(text, std::strlen(text) + 1); }
  uint32_t Words(const std::vector<uint32_t>& words) { return InArena(words.data(), words.size() * 4); }
  uint32_t Entries(const std::vector<SpawnDebrisEntry>& entries) {
    return InArena(entries.data(), entries.size() * sizeof(SpawnDebrisEntry));
  }
  SpawnDebrisEntry Entry(const char* kind, uint32_t count, bool random, float x = 0.0f, float y = 0.0f, float z = 0.0f,
                         const std::vector<uint32_t>& parts = {}) {
    // Value-initialised, so fields not set below are zero and do not hold stray stack bytes.
    SpawnDebrisEntry entry{};
    entry.kindName = Text(kind);
    entry.count = count;
    entry.randomDirection = random ? 1u : 0u;
    entry.offset[0] = x;
    entry.offset[1] = y;
    entry.offset[2] = z;
    // A part is one 32-bit word in the data, so {4, 9} becomes two words and a count of 2. Without
    // parts both the slot and the count are 0.
    entry.parts = parts.empty() ? 0u : Words(parts);
    entry.partCount = static_cast<uint32_t>(parts.size());
    return entry;
  }
  // Defaults give each chunk a distance between 10 and 30 and a spin speed between 1 and 3. A test
  // changes just the fields it is about.
  struct Data {
    const char* rigNode = nullptr;
    float distanceA = 10.0f;
    float distanceB = 30.0f;
    float outwardSpeed = 5.0f;
    float spinBound = 3.0f;
    bool inherit = false;
    const char* chunkName = "debris_destroyed";
  };
  // Copies the bit pattern where a cast would convert the number: 2.5f gives 0x40200000, not 2.
  static uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  // The activity on the ship with that data and entry list (slot, count).
  Activity* MakeActivity(const Data& data, uint32_t entries, uint32_t count) {
    // The order of these twelve words is the layout the activity reads, with the factory key in
    // front. A null name becomes slot 0. The Text calls place their strings while the list is
    // built, so the strings lie in the arena before the block that refers to them.
    std::vector<uint32_t> block = {SpawnDebris::kFactoryKey,
                                   data.rigNode != nullptr ? Text(data.rigNode) : 0u,
                                   Text("DebrisItem"),
                                   Bits(data.distanceA),
                                   Bits(data.distanceB),
                                   Bits(data.outwardSpeed),
                                   Bits(data.spinBound),
                                   data.inherit ? 1u : 0u,
                                   0u,
                                   data.chunkName != nullptr ? Text(data.chunkName) : 0u,
                                   entries,
                                   count};
    // The activity is given the copy in the arena, since the local vector is gone after this call.
    // The size passed on the next line is a count of words, not bytes.
    const uint32_t* placed = Ptr32<const uint32_t>::FromOffset(InArena(block.data(), block.size() * 4)).Get();
    Activity* activity =
        FindActivityFactory(SpawnDebris::kFactoryKey)->Create(&owner_, placed, static_cast<uint32_t>(block.size()));
    if (activity != nullptr) activities_.push_back(activity);
    return activity;
  }
  void SetSeed(int32_t seed) { *params_.GetOrInsert<ParamUInt32>(SpawnDebris::kSeedParameter, 0) = seed; }
  // Runs the activity's start once it is ready; the chunks made.
  std::vector<DebrisChunkSpawn> Run(const Data& data, const std::vector<SpawnDebrisEntry>& entries) {
    // Cleared so that the result holds this run's chunks alone, and an empty result means that
    // this run spawned nothing.
    made_.clear();
    Activity* activity = MakeActivity(data, Entries(entries), static_cast<uint32_t>(entries.size()));
    ReadinessReporter reporter(true);
    // Being ready is expected even in the tests where nothing is spawned: those cases skip the
    // debris, they do not hold the activity back.
    EXPECT_TRUE(activity->IsReadyToStart(reporter)) << reporter.Text().Text();
    activity->StartAll();
    // MakeActivity added it last, so the last element is this one. It leaves the list before it is
    // destroyed, or TearDown would destroy it a second time.
    activities_.pop_back();
    activity->Destroy();
    return made_;
  }
  GameObjectHandle MakeGraveyard() { return LocationWorld::Make("DebrisGraveyardObject", true, location_); }

  std::unique_ptr<DebrisTypes> types_;
  // As members, the component types are constructed before SetUp names their classes in prototypes
  // and are destroyed after TearDown has finished with the objects.
  ComponentType<RecordingSpawner> spawnerType_{RecordingSpawner::kClassName, 2};
  ComponentType<PlacedObject> placedType_{PlacedObject::kClassName, 2};
  std::vector<DebrisChunkSpawn> made_;
  std::vector<void*> arena_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
  std::vector<Activity*> activities_;
  Items items_;
  FixedPlace shipPlace_;
  FixedPlace graveyardPlace_;
  Pilot pilot_;
  Cruise cruise_;
  Rig rig_;
  GenericParamTable params_;
  ShipOwner owner_;
  GameObjectHandle location_;
  GameObjectHandle ship_;
};

TEST_F(DebrisTest, AHandedOverCopyKeepsItsOwnKindItemNameAndParts) {
  DebrisChunkSpawn empty;
  EXPECT_TRUE(empty.kind.IsEmpty());
  EXPECT_TRUE(empty.item.IsEmpty());
  EXPECT_TRUE(empty.name.IsEmpty());
  EXPECT_TRUE(empty.parts.empty());

  // The baseline for the item's uses, taken before any chunk holds it, so the checks below do not
  // depend on handles held elsewhere.
  const int32_t uses = items_.entry.useCount.load();
  {
    // The inner scope destroys the original before the checks. What is left in made_ must then
    // live on its own references, and a copy that merely borrowed them would show up in the
    // counts.
    DebrisChunkSpawn chunk;
    chunk.kind = oSymbol(oStringA("HullPlate"));
    chunk.item = items_.FindItem("DebrisItem");
    chunk.name = oStringA("debris_destroyed");
    chunk.parts.push_back(DebrisChunkPart{7u, {0, 0, 0}});
    auto* spawner = ComponentOf<RecordingSpawner>(location_);
    ASSERT_NE(spawner, nullptr);
    spawner->Spawn(chunk);
  }
  ASSERT_EQ(made_.size(), 1u);
  const DebrisChunkSpawn& copy = made_[0];
  EXPECT_STREQ(copy.kind.Text(), "HullPlate");
  // The original is gone, so the one reference left on the symbol belongs to the recorded copy.
  EXPECT_EQ(oSymbolTable::Global()->RefCount(copy.kind.Handle()), 1);
  EXPECT_EQ(items_.entry.useCount.load(), uses + 1);
  EXPECT_STREQ(copy.name.Text(), "debris_destroyed");
  ASSERT_EQ(copy.parts.size(), 1u);
  EXPECT_EQ(copy.parts[0].value, 7u);
  // Destroying the copy must give its item reference back, which returns the count to the
  // baseline.
  made_.clear();
  EXPECT_EQ(items_.entry.useCount.load(), uses);
}

TEST_F(DebrisTest, TheSeedFixesEveryChunkAndSeedZeroCountsAsOne) {
  const std::vector<SpawnDebrisEntry> entries = {Entry("Plate", 3, true), Entry("Strut", 2, true, 0, 0, 0, {4, 9})};
  SetSeed(77);
  const std::vector<DebrisChunkSpawn> first = Run(Data{}, entries);
  // The second run must start again from the seed. A generator that carried on from the first run
  // would give other chunks.
  const std::vector<DebrisChunkSpawn> second = Run(Data{}, entries);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_TRUE(SameChunks(first, second));
  SetSeed(78);
  EXPECT_FALSE(SameChunks(first, Run(Data{}, entries)));
  // A multiplicative generator such as MinStd cannot leave state 0, so a zero seed needs a
  // replacement. The two runs show that it behaves as seed 1.
  SetSeed(0);
  const std::vector<DebrisChunkSpawn> zero = Run(Data{}, entries);
  SetSeed(1);
  EXPECT_TRUE(SameChunks(zero, Run(Data{}, entries)));

  // The first draw is the distance: MinStd's first step from the seed.
  uint32_t g = 1;
  const float distance = MinStd::NextInRange(&g, 10.0f, 30.0f);
  // The ship stands at the origin, so the length of the position is the drawn distance itself. The
  // tolerance covers the rounding of the rotated direction.
  EXPECT_NEAR(Length(zero[0].position), distance, 1e-4f);
  for (const DebrisChunkSpawn& chunk : zero) {
    EXPECT_GE(Length(chunk.position), 10.0f - 1e-4f);
    EXPECT_LE(Length(chunk.position), 30.0f + 1e-4f);
    const float spin = Length(chunk.spin);
    // The lower end of the spin speed is 1 and the upper end is the data's spinBound, 3 here. The
    // small margins allow for float rounding in the length.
    EXPECT_GE(spin, 1.0f - 1e-5f);
    EXPECT_LE(spin, 3.0f + 1e-5f);
    EXPECT_EQ(chunk.soundGate, 1u);
    EXPECT_STREQ(chunk.name.Text(), "debris_destroyed");
    EXPECT_EQ(chunk.item, items_.FindItem("DebrisItem"));
  }
  EXPECT_STREQ(zero[0].kind.Text(), "Plate");
  // Chunks follow the entry list: 0 to 2 are plates, 3 and 4 struts. Chunk 4 is thus the second
  // strut and carries the parts 4 and 9.
  ASSERT_EQ(zero[4].parts.size(), 2u);
  EXPECT_EQ(zero[4].parts[1].value, 9u);
}

TEST_F(DebrisTest, EqualBoundsAndAZeroCountTakeNoDraws) {
  SetSeed(5);
  Data fixed;
  // With both distances at 20 there is no range to draw from, and a spinBound of 1 equals the
  // lower end of the spin speed. Both values are then fixed and their draws drop out.
  fixed.distanceA = fixed.distanceB = 20.0f;
  fixed.spinBound = 1.0f;
  const std::vector<DebrisChunkSpawn> plain = Run(fixed, {Entry("Plate", 4, true)});
  // The empty entry stands in front on purpose: a single draw taken for it would shift the values
  // of all four plates after it.
  const std::vector<DebrisChunkSpawn> withEmpty = Run(fixed, {Entry("Gone", 0, true), Entry("Plate", 4, true)});
  EXPECT_TRUE(SameChunks(plain, withEmpty)) << "a count of 0 spawns nothing and draws nothing";
  ASSERT_EQ(plain.size(), 4u);
  for (const DebrisChunkSpawn& chunk : plain) {
    EXPECT_NEAR(Length(chunk.position), 20.0f, 1e-4f);
    EXPECT_NEAR(Length(chunk.spin), 1.0f, 1e-5f);
  }
  // Without the distance and spin-speed draws each chunk takes six: the
  // offset's turn is then the first three of the generator.
  uint32_t g = 5;
  // Scales a draw to roughly 0 to 1 and then to -1 to 1: a draw of 2^30 gives 0.5 and so 0. Each
  // draw has its own statement because C++ does not fix the order in which function arguments are
  // evaluated.
  const float x = -1.0f + 2.0f * static_cast<float>(MinStd::Next(&g)) * 0x1p-31f;
  const float y = -1.0f + 2.0f * static_cast<float>(MinStd::Next(&g)) * 0x1p-31f;
  const float z = -1.0f + 2.0f * static_cast<float>(MinStd::Next(&g)) * 0x1p-31f;
  oRotationTranslation turn{oQuaternion::FromEuler(oVector4(x, y, z, 0.0f)), oVector4(0.0f, 0.0f, 0.0f, 1.0f)};
  // Row 0 of the matrix is the x axis after the turn, a unit vector. Times the fixed distance of
  // 20 it is the chunk's offset, and with the ship at the origin also its position.
  const oVector4 expected = oVector4::Splat(20.0f) * oMatrix44::FromQuaternionTranslation(turn).rows[0];
  EXPECT_NEAR(plain[0].position.x(), expected.x(), 1e-4f);
  EXPECT_NEAR(plain[0].position.y(), expected.y(), 1e-4f);
  EXPECT_NEAR(plain[0].position.z(), expected.z(), 1e-4f);
}

TEST_F(DebrisTest, FixedOffsetsLieInTheShipsFrameAndAZeroOffsetPushesAlongItsZAxis) {
  // The ship turned a quarter about y (x -> -z, z -> x), at (100, 0, 0).
  shipPlace_.transform.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  // The rows are the ship's axes in the world, so its z axis now points along world x. Row 1 keeps
  // the identity's y axis.
  shipPlace_.transform.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  shipPlace_.transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  const std::vector<DebrisChunkSpawn> chunks = Run(Data{}, {Entry("Nose", 1, false, 0, 0, 4), Entry("Core", 1, false)});
  ASSERT_EQ(chunks.size(), 2u);
  // The offset (0, 0, 4) is four times the ship's z axis, (4, 0, 0), and added to the ship's place
  // it gives (104, 0, 0).
  EXPECT_TRUE(Same(chunks[0].position, oVector4(104.0f, 0.0f, 0.0f, 0.0f)));
  // The push has the direction of the offset but not its length: outwardSpeed 5 along world x,
  // although the offset is 4 long.
  EXPECT_TRUE(Same(chunks[0].outwardVelocity, oVector4(5.0f, 0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(Same(chunks[0].orientation[0], shipPlace_.transform.rows[0]));
  // A zero offset leaves the chunk at the ship's own place and has no direction to push along,
  // which is why a fixed axis stands in.
  EXPECT_TRUE(Same(chunks[1].position, oVector4(100.0f, 0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(Same(chunks[1].outwardVelocity, oVector4(5.0f, 0.0f, 0.0f, 0.0f))) << "(0, 0, 1) of the ship's frame";
}

TEST_F(DebrisTest, OnlyAnotherShipsChunksInheritItsMotion) {
  shipPlace_.velocity = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  shipPlace_.angular = oVector4(0.0f, 0.5f, 0.0f, 0.0f);
  // Inheriting takes both the data's flag and a ship not flown by the local player. Each of the
  // last two rows takes away one of these conditions.
  const struct {
    bool inherit;
    bool local;
    bool moves;
  } rows[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& row : rows) {
    pilot_.local = row.local;
    Data data;
    data.inherit = row.inherit;
    const std::vector<DebrisChunkSpawn> chunks = Run(data, {Entry("Plate", 1, true)});
    ASSERT_EQ(chunks.size(), 1u);
    // Linear and angular motion go together: either both are the ship's values unchanged or both
    // are zero.
    const oVector4 velocity = row.moves ? shipPlace_.velocity : oVector4(0.0f, 0.0f, 0.0f, 0.0f);
    const oVector4 angular = row.moves ? shipPlace_.angular : oVector4(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Same(chunks[0].velocity, velocity)) << row.inherit << row.local;
    EXPECT_TRUE(Same(chunks[0].angularVelocity, angular)) << row.inherit << row.local;
  }
}

TEST_F(DebrisTest, ARigNodeGivesTheFrameAsItsLocalFrameThroughItsPart) {
  // Offered in this test alone. The others leave rigNode null and take the frame from the ship's
  // location.
  owner_.Offer<IKinematicRig>(&rig_);
  rig_.parent.translation = oVector4(0.0f, 50.0f, 0.0f, 1.0f);
  rig_.node.local.translation = oVector4(0.0f, 0.0f, 2.0f, 1.0f);
  // The node is placed relative to its part, so the two translations add up: (0, 0, 2) in a part
  // at (0, 50, 0) puts the frame at (0, 50, 2). The entry's offset (1, 0, 0) then gives (1, 50,
  // 2).
  rig_.node.partWorld = &rig_.parent;
  Data data;
  data.rigNode = "Hull";
  const std::vector<DebrisChunkSpawn> chunks = Run(data, {Entry("Plate", 1, false, 1, 0, 0)});
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_TRUE(Same(chunks[0].position, oVector4(1.0f, 50.0f, 2.0f, 0.0f)));

  rig_.ready = false;
  // Made directly and not through Run, because Run expects a ready activity. It is never started,
  // and TearDown destroys it.
  Activity* waiting = MakeActivity(data, Entries({Entry("Plate", 1, false)}), 1);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(waiting->IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "KRig is not ready yet.");
}

TEST_F(DebrisTest, NoSpawnerReadinessOrSupercruiseMeansNoDebris) {
  const std::vector<SpawnDebrisEntry> entries = {Entry("Plate", 2, true)};
  RecordingSpawner::ready = false;
  // A spawner that is not ready means the debris is dropped, not delayed: Run still expects the
  // activity to be ready to start.
  EXPECT_TRUE(Run(Data{}, entries).empty());
  RecordingSpawner::ready = true;
  cruise_.cruising = true;
  EXPECT_TRUE(Run(Data{}, entries).empty());
  // Set back so that the last case has one reason left to spawn nothing.
  cruise_.cruising = false;
  // A ship outside any location finds no spawner.
  const GameObjectHandle lone = LocationWorld::Make("DebrisShip", true);
  // The owner still offers every interface as before. Just the object changes, so the missing
  // parent location is what leaves the chunks without a spawner.
  owner_.object = GameObject::FromHandle(lone);
  EXPECT_TRUE(Run(Data{}, entries).empty());
}

TEST_F(DebrisTest, UnreadableEntryListsAreRefusedWithAReason) {
  SpawnDebrisEntry badParts = Entry("Plate", 1, true);
  // Four words from this slot end at 0xFFFFFFF0 + 16 = 2^32, which is 0 in 32 bits. An end worked
  // out in 32 bits would look small, so this row also covers wrap-around.
  badParts.parts = 0xFFFFFFF0u;
  badParts.partCount = 4;
  // Lists in the arena but outside the activity's data, where the pages may
  // not even be committed.
  const SpawnDebrisEntry plate = Entry("Plate", 1, true);
  SpawnDebrisEntry strayParts = Entry("Plate", 1, true);
  const uint32_t parts[2] = {1, 2};
  // This memory is valid and holds good values, but it lies outside the span the owner names. The
  // rule checked is that lists must lie in the activity's own data, not just somewhere in the
  // arena.
  strayParts.parts = Elsewhere(parts, sizeof parts);
  strayParts.partCount = 2;
  // The large count tests the size calculation: even at 16 bytes an entry, 0x10000000 entries make
  // 2^32 bytes, which is 0 in 32-bit arithmetic. The parts rows also check that the reason names
  // the entry's index.
  const struct {
    uint32_t entries;
    uint32_t count;
    const char* reason;
  } rows[] = {
      {Entries({Entry("Plate", 1, true)}), 0, "SpawnDebris: the data lists no debris entries"},
      {0xFFFFFFF0u, 1, "SpawnDebris: the debris entries lie outside the data"},
      {Entries({Entry("Plate", 1, true)}), 0x10000000u, "SpawnDebris: the debris entries lie outside the data"},
      {Entries({badParts}), 1, "SpawnDebris: the parts of debris entry 0 lie outside the data"},
      {Elsewhere(&plate, sizeof plate), 1, "SpawnDebris: the debris entries lie outside the data"},
      {Entries({strayParts}), 1, "SpawnDebris: the parts of debris entry 0 lie outside the data"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    Activity* activity = MakeActivity(Data{}, row.entries, row.count);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(activity->IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), row.reason);
    made_.clear();
    // Started in spite of the refusal, to show that the start itself spawns nothing from a list
    // that was turned down.
    activity->StartAll();
    EXPECT_TRUE(made_.empty());
  }
}

TEST_F(DebrisTest, TheShipSetUpHandlersSetTheDriveFlagAndTheShipFloat) {
  // This type is local to the test, so the ship built from it must be gone before the function
  // returns. That is why the test ends by killing the ship and waiting.
  ComponentType<SetUpShip> shipType{SetUpShip::kClassName, 1};
  Prototype("SetUpShip", {SetUpShip::kClassName});
  const GameObjectHandle ship = LocationWorld::Make("SetUpShip", true);
  // An accepted record is a key word and a value word, 8 bytes. Any non-zero flag value is stored
  // as 1, as the 7 shows, while the float arrives bit for bit. The short records of 7 and 4 bytes
  // must be refused and change nothing.
  const struct {
    uint32_t key;
    uint32_t value;
    uint32_t bytes;
    bool accepted;
    uint32_t flag;
    float number;
  } rows[] = {
      {kDriveFlagSetupKey, 7u, 8, true, 1u, 0.0f},         {kDriveFlagSetupKey, 0u, 8, true, 0u, 0.0f},
      {kShipFloatSetupKey, Bits(2.5f), 8, true, 0u, 2.5f}, {kShipFloatSetupKey, Bits(2.5f), 7, false, 0u, 0.0f},
      {kDriveFlagSetupKey, 7u, 4, false, 0u, 0.0f},
  };
  for (const auto& row : rows) {
    // Reset for each row, so a refused record shows as untouched zeros and not as what the row
    // before it left.
    SetUpShip::flag = 0;
    SetUpShip::number = 0.0f;
    const uint32_t record[2] = {row.key, row.value};
    ISetupHandler* handler = FindSetupHandler(row.key);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Apply(nullptr, ship, record, row.bytes), row.accepted) << row.key << " " << row.bytes;
    EXPECT_EQ(SetUpShip::flag, row.flag);
    EXPECT_EQ(SetUpShip::number, row.number);
  }
  // An object without the interfaces refuses both.
  const uint32_t record[2] = {0, 1};
  EXPECT_FALSE(FindSetupHandler(kDriveFlagSetupKey)->Apply(nullptr, location_, record, 8));
  EXPECT_FALSE(FindSetupHandler(kShipFloatSetupKey)->Apply(nullptr, location_, record, 8));
  ship.KillObject(0);
  // Killing takes effect in a later pass, so the test keeps running passes until the handle no
  // longer finds an object.
  PassesUntil([&] { return GameObject::FromHandle(ship) == nullptr; });
}

// --- The graveyard ---------------------------------------------------------------------

class GraveyardTest : public DebrisTest {
 protected:
  void SetUp() override {
    DebrisTest::SetUp();
    Prototype("DebrisGraveyardObject", {"#9EC9009A", PlacedObject::kClassName});
    // Away from the origin, so a chunk placed relative to the origin instead of the graveyard
    // would fail the position checks.
    graveyardPlace_.transform.translation = oVector4(1000.0f, 0.0f, -500.0f, 1.0f);
  }
  // The set-up record: a leading word, then the descriptor.
  std::vector<uint8_t> Record(float radius, const std::vector<std::pair<const char*, uint32_t>>& kinds) {
    // The kinds are laid out flat as pairs of name slot and count: {"A", 2}, {"B", 1} becomes four
    // words. kindCount below counts the pairs, 2 here, not the words.
    std::vector<uint32_t> kindWords;
    for (const auto& [name, count] : kinds) {
      kindWords.push_back(Text(name));
      kindWords.push_back(count);
    }
    DebrisGraveyardDesc desc{};
    desc.itemName = Text("DebrisItem");
    desc.mainKindName = Text("Wreck");
    desc.mainParts = Words({500});
    desc.mainPartCount = 1;
    desc.radius = radius;
    desc.kinds = kindWords.empty() ? 0u : Words(kindWords);
    desc.kindCount = static_cast<uint32_t>(kinds.size());
    desc.scatterParts = Words({3, 4});
    desc.scatterPartCount = 2;
    std::vector<uint8_t> record(4 + sizeof desc, 0);
    // Copied in behind the leading word, which stays zero. memcpy also spares any concern about
    // the alignment of a struct inside a byte vector.
    std::memcpy(record.data() + 4, &desc, sizeof desc);
    return record;
  }
  // Made, configured through the set-up handler, started and activated;
  // the chunks it spawned.
  std::vector<DebrisChunkSpawn> Activate(const std::vector<uint8_t>& record) {
    made_.clear();
    const GameObjectHandle graveyard = MakeGraveyard();
    ISetupHandler* handler = FindSetupHandler(DebrisGraveyard::kSetupKey);
    EXPECT_NE(handler, nullptr);
    if (handler == nullptr) return {};
    // Must come before the object goes live, because the chunks are spawned on the way to live
    // from whatever is configured by then.
    EXPECT_TRUE(handler->Apply(nullptr, graveyard, record.data(), static_cast<uint32_t>(record.size())));
    // The location is sent live before the graveyard that lies in it and spawns through it.
    GameObject::FromHandle(location_)->GoLive();
    GameObject::FromHandle(graveyard)->GoLive();
    EXPECT_TRUE(PassesUntil([&] { return graveyard.IsLive(); }));
    // Copied at this point, so the result holds what was spawned up to going live and is not
    // affected by taking the object down.
    std::vector<DebrisChunkSpawn> chunks = made_;
    graveyard.KillObject(0);
    // Waits for the object to be gone, so that a second call in the same test does not run beside
    // the first graveyard.
    PassesUntil([&] { return GameObject::FromHandle(graveyard) == nullptr; });
    return chunks;
  }
};

TEST_F(GraveyardTest, TheMainChunkComesFirstThenEachKindFromSeedFortyTwo) {
  const std::vector<DebrisChunkSpawn> chunks = Activate(Record(300.0f, {{"A", 2}, {"B", 1}}));
  // One main chunk, two of A and one of B.
  ASSERT_EQ(chunks.size(), 4u);
  const oVector4 p = graveyardPlace_.transform.translation;
  EXPECT_STREQ(chunks[0].kind.Text(), "Wreck");
  EXPECT_TRUE(Same(chunks[0].position, p));
  EXPECT_STREQ(chunks[0].name.Text(), "debris_graveyard");
  ASSERT_EQ(chunks[0].parts.size(), 1u);
  EXPECT_EQ(chunks[0].parts[0].value, 500u);
  EXPECT_EQ(chunks[0].item, items_.FindItem("DebrisItem"));
  EXPECT_STREQ(chunks[1].kind.Text(), "A");
  EXPECT_STREQ(chunks[2].kind.Text(), "A");
  EXPECT_STREQ(chunks[3].kind.Text(), "B");

  // The first A: draws 2, 3 and 4 as z, y and x.
  uint32_t g = 42;
  // Skips the draw that is spent before the first position, which brings this generator in step
  // with the graveyard's. Without it z, y and x would each be one draw early.
  MinStd::Next(&g);
  const float z = MinStd::NextInRange(&g, -300.0f, 300.0f);
  const float y = MinStd::NextInRange(&g, -300.0f, 300.0f);
  const float x = MinStd::NextInRange(&g, -300.0f, 300.0f);
  // Exact equality holds because the same draws go through the same float sum, graveyard place
  // plus offset.
  EXPECT_TRUE(Same(chunks[1].position, p + oVector4(x, y, z, 0.0f)));
  for (size_t i = 1; i < chunks.size(); ++i) {
    const oVector4 d = chunks[i].position - p;
    // The radius bounds each axis on its own, so the field is a cube and not a ball: a corner at
    // 300 on all three axes is about 520 from the centre.
    for (float lane : {d.x(), d.y(), d.z()}) {
      EXPECT_GE(lane, -300.0f);
      EXPECT_LE(lane, 300.0f);
    }
    ASSERT_EQ(chunks[i].parts.size(), 2u);
    // The scatter parts {3, 4} are shared by A and B, while the main chunk has its own list.
    EXPECT_EQ(chunks[i].parts[1].value, 4u);
    EXPECT_TRUE(Same(chunks[i].velocity, oVector4(0.0f, 0.0f, 0.0f, 0.0f)));
  }

  // A second graveyard configured alike lays the same field; radius 0 lays
  // every chunk at its place.
  EXPECT_TRUE(SameChunks(chunks, Activate(Record(300.0f, {{"A", 2}, {"B", 1}}))));
  for (const DebrisChunkSpawn& chunk : Activate(Record(0.0f, {{"A", 3}}))) EXPECT_TRUE(Same(chunk.position, p));
}

TEST_F(GraveyardTest, ItWaitsForItsItemDataAndRefusesUnreadableRecords) {
  // Cleared before the graveyard is made, so there is no moment at which it could find its item
  // ready.
  items_.unit.loaded = false;
  const GameObjectHandle graveyard = MakeGraveyard();
  ISetupHandler* handler = FindSetupHandler(DebrisGraveyard::kSetupKey);
  ASSERT_NE(handler, nullptr);
  const std::vector<uint8_t> record = Record(10.0f, {{"A", 1}});
  // The refused calls come before the good one, so the graveyard has no configuration yet that
  // could hide a partial write.
  EXPECT_FALSE(handler->Apply(nullptr, graveyard, record.data(), 20)) << "a short record";
  EXPECT_FALSE(handler->Apply(nullptr, location_, record.data(), static_cast<uint32_t>(record.size())))
      << "no graveyard on the object";
  ASSERT_TRUE(handler->Apply(nullptr, graveyard, record.data(), static_cast<uint32_t>(record.size())));
  GameObject::FromHandle(location_)->GoLive();
  GameObject::FromHandle(graveyard)->GoLive();
  Passes(10);
  // The passes give it time to go live if it did not wait, so the check is not merely made too
  // early.
  EXPECT_FALSE(graveyard.IsLive());
  const std::string text = GameObject::FromHandle(graveyard)->ReadinessText().Text();
  EXPECT_NE(text.find("Waiting for ItemData DebrisItem"), std::string::npos) << text;
  EXPECT_TRUE(made_.empty());
  items_.unit.loaded = true;
  EXPECT_TRUE(PassesUntil([&] { return graveyard.IsLive(); }));
  // The main chunk and the single A, both spawned once the item data is loaded.
  EXPECT_EQ(made_.size(), 2u);

  // A kinds list outside the arena configures nothing.
  auto* component = ComponentOf<DebrisGraveyard>(graveyard);
  ASSERT_NE(component, nullptr);
  DebrisGraveyardDesc bad{};
  bad.kinds = 0xFFFFFFF0u;
  bad.kindCount = 2;
  // Called on the component directly, so the descriptor has no leading word in front. Two pairs of
  // 8 bytes from this slot again end exactly at 2^32.
  component->Configure(&bad);
  // The one kind left is A from the first record: a refused descriptor leaves the earlier
  // configuration in place and does not clear it.
  EXPECT_EQ(component->Kinds().size(), 1u);
}

}  // namespace
