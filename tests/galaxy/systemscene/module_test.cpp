// The module's registrations, the render option activities, the
// customisation commands and the object holder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/setup_handler.h"
#include "galaxy/bodyrender/asteroid_cluster_render_object.h"
#include "galaxy/bodyrender/planet_render_object.h"
#include "galaxy/bodyrender/ring_cell_model.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/bodyrender/star_render_object.h"
#include "galaxy/bodyrender/star_texture_generator.h"
#include "galaxy/bodyrender/texture_work_queue_component.h"
#include "galaxy/systemscene/celestial_render_module.h"
#include "galaxy/systemscene/customisation_commands.h"
#include "galaxy/systemscene/render_option_activities.h"
#include "galaxy/systemscene/scene_object_holder.h"
#include "galaxy/systemscene/scene_readiness.h"
#include "scene_fixture.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/serialisation/random.h"

namespace scene_test {
namespace {

// Looks up each registration after the module is registered and again after it is taken back. The
// registries are global, so anything left behind would be seen by later tests in the same process.
TEST(CelestialRenderModuleTest, RegistersItsKeysAndPoolsAndTakesThemBack) {
  ASSERT_TRUE(RegisterCelestialRenderModule());
  // Kept in an array because the same keys are checked twice: present now, gone after the module
  // is unregistered.
  const uint32_t components[] = {0x9CC3C40Au, 0xB848911Du, 0x383FD79Au, 0x3BAB6093u, 0x96FD9D74u,
                                 0x56D26EC5u, 0xB5947054u, 0xD1E3B641u, 0xD613B91Du};
  for (uint32_t key : components) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  // Activity keys are the DJB2 hashes of the lower-cased type names.
  EXPECT_EQ(ClassKeyOf("setplanettime"), 0x48570CE4u);
  EXPECT_EQ(ClassKeyOf("setenvmapoptions"), 0xF664CAC4u);
  EXPECT_EQ(ClassKeyOf("setdustmoteoptions"), 0x7277C6B2u);
  for (uint32_t key : {0xF664CAC4u, 0x7277C6B2u, 0x48570CE4u}) EXPECT_NE(FindActivityFactory(key), nullptr) << key;
  const uint32_t commands[] = {0x206350F5u, 0xE1F75816u, 0x85C6E593u, 0x62AEB639u, 0x8173A6C7u, 0xB2FD7C8Cu,
                               0xD898A41Fu, 0xFBA754E2u, 0x0BBA73F0u, 0x1CB1A090u, 0xF314744Fu};
  for (uint32_t key : commands) EXPECT_NE(FindSetupHandler(key), nullptr) << key;
  // The holder's pool reserves one element: a second holder needs a block.
  auto* holders = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, 0x9CC3C40Au));
  // The registry hands back the class descriptor stored under the key; casting it to the holder's
  // component type gives access to its pool.
  FixedPool* pool = static_cast<ComponentType<SceneObjectHolder>*>(holders)->Pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->TotalCapacity(), 1u);
  EXPECT_EQ(CelestialPoolSize(0xB848911Du), 32u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(CelestialStartupLimit(i), 128u);
  // Planets and stars have their object and layer factories; kinds without
  // a class of their own here make nothing.
  EXPECT_NE(dynamic_cast<PlanetRenderObjectFactory*>(BodyRenderObjectFactory::For(2)), nullptr);
  EXPECT_NE(dynamic_cast<PlanetRenderLayerFactory*>(BodyRenderLayerFactory::For(2)), nullptr);
  EXPECT_NE(dynamic_cast<StarRenderObjectFactory*>(BodyRenderObjectFactory::For(1)), nullptr);
  EXPECT_NE(dynamic_cast<StarRenderLayerFactory*>(BodyRenderLayerFactory::For(1)), nullptr);
  // Rings, belts and clusters have their object factories (no layers).
  EXPECT_NE(dynamic_cast<RingRenderObjectFactory*>(BodyRenderObjectFactory::For(3)), nullptr);
  EXPECT_NE(dynamic_cast<RingRenderObjectFactory*>(BodyRenderObjectFactory::For(4)), nullptr);
  EXPECT_NE(dynamic_cast<AsteroidClusterRenderObjectFactory*>(BodyRenderObjectFactory::For(7)), nullptr);
  // These kinds are asked for while the module is registered, so null here means that no factory
  // exists for them, not that registration has yet to run.
  for (uint32_t kind : {0u, 5u, 6u, 8u}) {
    EXPECT_EQ(BodyRenderObjectFactory::For(kind), nullptr) << kind;
    EXPECT_EQ(BodyRenderLayerFactory::For(kind), nullptr) << kind;
  }
  // Ring cell models: group "Project", kind 1, extension "ringcell".
  const GenericResourceType* ringCells = RingCellModelType();
  ASSERT_NE(ringCells, nullptr);
  EXPECT_STREQ(ringCells->Group().Text(), "Project");
  EXPECT_STREQ(ringCells->TypeName().Text(), "RingCellModel");
  EXPECT_EQ(ringCells->Version(), 1u);
  EXPECT_STREQ(ringCells->Tag().Text(), "ringcell");
  UnregisterCelestialRenderModule();
  EXPECT_EQ(RingCellModelType(), nullptr);
  // Unregistering has to empty the object and layer slots that were filled above, or a later
  // lookup would reach a factory that the module has already taken back.
  EXPECT_EQ(BodyRenderObjectFactory::For(2), nullptr);
  EXPECT_EQ(BodyRenderLayerFactory::For(2), nullptr);
  EXPECT_EQ(BodyRenderObjectFactory::For(1), nullptr);
  EXPECT_EQ(BodyRenderLayerFactory::For(1), nullptr);
  for (uint32_t kind : {3u, 4u, 7u}) EXPECT_EQ(BodyRenderObjectFactory::For(kind), nullptr) << kind;
  for (uint32_t key : components) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  for (uint32_t key : commands) EXPECT_EQ(FindSetupHandler(key), nullptr) << key;
}

// Each append answers false whether or not text is collected, so a readiness phase can return the
// call's result directly as "not ready yet".
TEST(SceneReadinessTest, AppendsAnswerFalseAndCollectOnlyWhenAsked) {
  ReadinessReporter quiet;
  EXPECT_FALSE(scene_readiness::AppendSingleFrame(quiet));
  EXPECT_TRUE(quiet.Text().IsEmpty());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(scene_readiness::AppendThreadWait(reporter, 6));
  EXPECT_FALSE(scene_readiness::AppendSystemWait(reporter, nullptr));
  // Two appends on one reporter are separated by a line of dashes. Thread number 6 has no known
  // name, and a null system gives the placeholder for both names and 0 for the address.
  EXPECT_EQ(std::string(reporter.Text().Text()),
            "Waiting to synchronise with thread: <unknown>\n---\nDelayed by simulation unit not starting up. "
            "Simulation unit name: <INVALID SIMULATION UNIT>. System name: <INVALID SIMULATION UNIT>. System "
            "address: 0.");
  uint32_t state = 7;
  // A range whose ends are equal must give back exactly that value, whatever the random state.
  EXPECT_EQ(MinStd::NextInRange(&state, 2.5f, 2.5f), 2.5f);
  // The frame starts with two faults: row 2 has length 2, and row 1 leans 0.3 towards row 0, so
  // their dot product is 0.3. Afterwards row 2 must have length 1 and the dot product must be 0.
  oMatrix44d frame = oMatrix44d::Identity();
  frame.rows[2][0] = 0.0;
  frame.rows[2][2] = 2.0;
  frame.rows[1][0] = 0.3;
  OrthonormaliseFrame(&frame);
  EXPECT_NEAR(frame.rows[2][2], 1.0, 1e-15);
  EXPECT_NEAR(
      frame.rows[0][0] * frame.rows[1][0] + frame.rows[0][1] * frame.rows[1][1] + frame.rows[0][2] * frame.rows[1][2],
      0.0, 1e-15);
}

// --- Activities ---------------------------------------------------------------------------------

class ActivityOwner final : public IActivityOwner {
 public:
  // The activities under test get no game object; what they need comes through LookupInterface.
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Only this one interface is offered. Any other id gets null, which is how an activity meets
    // an owner lacking the service it asks for.
    if (id == InterfaceIdFor<IKilnstar>()) return kilnstar;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Not owned; each test points it at its own fake before the activities start.
  IKilnstar* kilnstar = nullptr;
};

// Runs three activities from hand-built parameter blocks and reads their effects from the fake.
// The first two act within StartAll, while the third keeps waiting for a resource.
TEST(RenderOptionActivitiesTest, PlanetTimeDustMotesAndAnEnvironmentMapThatNeverLoads) {
  FakeKilnstar kilnstar;
  ActivityOwner owner;
  owner.kilnstar = &kilnstar;
  // Parameter blocks are made of 32-bit words, so a float is stored by its bit pattern and not
  // converted: 1.0f becomes 0x3F800000, not 1.
  auto word = [](float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  };
  // Block word 0 names the factory; the parameters follow.
  const uint32_t set[3] = {0, word(1234.5f), 0};
  SetPlanetTime setTime(&owner, set, 3);
  setTime.StartAll();
  // 1234.5 is exact in a float, so it can be compared with the stored double without a tolerance.
  EXPECT_EQ(kilnstar.simulationTime, 1234.5);
  // A value other than zero is put in first, so the zero found below must have been written by the
  // clearing activity.
  kilnstar.simulationTime = 99.0;
  const uint32_t clear[3] = {0, word(777.0f), 1};
  SetPlanetTime clearTime(&owner, clear, 3);
  clearTime.StartAll();
  EXPECT_EQ(kilnstar.simulationTime, 0.0);  // cleared: the value is ignored
  EXPECT_FALSE(clearTime.IsBlocking());

  uint32_t dust[15] = {};
  // Each word holds its own index as a float, so a value found in the fake tells which word it
  // came from: 5.0 in the first set's second pair was read from word 5.
  for (uint32_t i = 1; i <= 14; ++i) dust[i] = word(static_cast<float>(i));
  SetDustMoteOptions motes(&owner, dust, 15);
  motes.StartAll();
  EXPECT_EQ(kilnstar.ParameterSet(0).value, 1.0f);
  EXPECT_EQ(kilnstar.ParameterSet(0).secondPair[1], 5.0f);
  EXPECT_EQ(kilnstar.ParameterSet(1).value, 6.0f);
  EXPECT_EQ(kilnstar.ParameterSet(1).firstPair[0], 7.0f);
  EXPECT_EQ(kilnstar.ParameterSet(1).secondPair[1], 10.0f);
  // Words 11 to 14 are shared and must arrive in both sets, while words 1 to 5 belong to the first
  // set and 6 to 10 to the second.
  for (uint32_t s = 0; s < 2; ++s) {
    EXPECT_EQ(kilnstar.ParameterSet(s).vector[0], 11.0f);
    EXPECT_EQ(kilnstar.ParameterSet(s).vector[2], 13.0f);
    EXPECT_EQ(kilnstar.ParameterSet(s).last, 14.0f);
    EXPECT_TRUE(kilnstar.ParameterSet(s).changed);
  }

  // No render module, so no resource: the map never loads, nothing applies.
  const uint32_t env[3] = {0, 0, 0};
  SetEnvMapOptions map(&owner, env, 3);
  map.StartAll();
  // The activity goes on blocking and each Update answers false, so whatever waits on it is held
  // for as long as the map is not loaded.
  EXPECT_TRUE(map.IsBlocking());
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(map.Update(0.016f));
  EXPECT_EQ(map.GetInt(), 0);
  EXPECT_FALSE(map.EnvironmentMapRef().HasData());
}

// --- Customisation commands -----------------------------------------------------------------------

class CommandTest : public SceneWorld {
 protected:
  void SetUp() override {
    // The world is set up before the commands are registered, and TearDown undoes the two in the
    // opposite order.
    SceneWorld::SetUp();
    ASSERT_TRUE(RegisterCustomisationCommands());
  }
  void TearDown() override {
    UnregisterCustomisationCommands();
    SceneWorld::TearDown();
  }
  // A live scene with a located child; the child's handle.
  GameObjectHandle LocatedChild() {
    MakeSystem();
    GameObject* scene = MakeScene();
    PassUntil([&] { return scene->Handle().IsLive(); });
    BodyLocationData data;
    GameObject* child = MakeChild(scene, BodyLocationComponent::kClassKey, &data, sizeof data);
    // The location is set before the child comes to life. Its x of 10 is the starting value that
    // the placement test adds its offset to.
    LocationOf(child)->SetLocationFrom(GameObjectHandle(), At(bodies_.p, 10.0, 20.0, 5e6));
    PassUntil([&] { return child->Handle().IsLive(); });
    return child->Handle();
  }
  // The cast relies on the key belonging to a customisation command. An unregistered key gives
  // null, so this is for use between SetUp and TearDown only.
  static ObjectCustomisationCommand* Command(uint32_t key) {
    return static_cast<ObjectCustomisationCommand*>(FindSetupHandler(key));
  }
};

// The number of draws must not depend on the extents; otherwise a jitter of zero would change
// every random value drawn after it from the same seed.
TEST_F(CommandTest, AZeroJitterKeepsTheTranslationButStillDrawsThreeNumbers) {
  const GameObjectHandle child = LocatedChild();
  auto* location = static_cast<ILocation*>(child.QueryInterface(InterfaceIdFor<ILocation>()));
  oMatrix44 before;
  location->GetTransform(&before);
  // A reference run: the seed followed by exactly three steps gives the state that the command has
  // to leave behind.
  SimdRandom::SetSeed(12345);
  SimdRandom::Step();
  SimdRandom::Step();
  SimdRandom::Step();
  const uint32_t afterThree = SimdRandom::State();
  // Seeded again, so the command starts from the same state as the reference run.
  SimdRandom::SetSeed(12345);
  const JitterArguments zero = {{0.0f, 0.0f, 0.0f}, 0, {0, 0, 0}};
  ASSERT_TRUE(Command(customisation_keys::kJitterLocation)->Apply(nullptr, child, &zero, sizeof zero));
  EXPECT_EQ(SimdRandom::State(), afterThree);
  oMatrix44 after;
  location->GetTransform(&after);
  // Compared exactly, because adding a zero jitter may not disturb the translation even by
  // rounding.
  EXPECT_EQ(after.translation.x(), before.translation.x());
  EXPECT_EQ(after.translation.z(), before.translation.z());
  // The bounds grow by the extent on both sides.
  const JitterArguments some = {{1.0f, 2.0f, 3.0f}, 0, {0, 0, 0}};
  CustomisationBox box{oVector4(0, 0, 0, 0), oVector4(1, 1, 1, 0)};
  // The box from 0 to 1 grows by 2 in y and 3 in z on either side: the lowest y becomes 0 - 2 = -2
  // and the highest z 1 + 3 = 4.
  Command(customisation_keys::kJitterLocation)->Bounds(&some, sizeof some, &box);
  EXPECT_EQ(box.minimum.y(), -2.0f);
  EXPECT_EQ(box.maximum.z(), 4.0f);
}

// Every bad record must make Apply return false and leave exactly one log line that names the
// command's key.
TEST_F(CommandTest, ShortRecordsUnterminatedNamesAndHighBodyIndicesAreRefusedWithALine) {
  const GameObjectHandle child = LocatedChild();
  LogLinesForTest log;
  // All four bytes are letters, so a search for the terminator must stop at the record's length
  // and not read on.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  const JitterArguments jitter{};
  BodyLocationArguments bodyArgs{};
  // 511 is the highest index accepted, so 512 is the first one refused.
  bodyArgs.bodyIndex = 512;
  // The name follows the arguments directly, as in a data record, and is properly terminated, so
  // the index is the only thing wrong with this case.
  struct {
    BodyLocationArguments arguments;
    char name[4];
  } highIndex{bodyArgs, {'S', 'o', 'l', 0}};
  // Each row gives the command's key, the record with the byte count passed for it, and the exact
  // line expected. The short jitter row passes a whole structure but declares only 8 of its bytes.
  const struct {
    const char* what;
    uint32_t key;
    const void* record;
    uint32_t bytes;
    const char* line;
  } cases[] = {
      {"short jitter", customisation_keys::kJitterLocation, &jitter, 8,
       "objcust 0xF314744F: the jitter record is too short"},
      {"ship name", customisation_keys::kShipName, unterminated, 4,
       "objcust 0xFBA754E2: the ship name is not terminated inside its record"},
      {"body index", customisation_keys::kPlaceAtBodyLocation, &highIndex, sizeof highIndex,
       "objcust 0x85C6E593: the body index lies above 511"},
      {"place relative from data", customisation_keys::kPlaceRelative, &jitter, sizeof jitter,
       "objcust 0xB2FD7C8C: its arguments are counted values made by code, not a data record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for every row, so that the count of one below refers to this row's call alone.
    log.lines.clear();
    EXPECT_FALSE(Command(c.key)->Apply(nullptr, child, c.record, c.bytes));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], c.line);
  }
  // An object without a chatter interface or parameter table: nothing, and
  // no complaint.
  log.lines.clear();
  // The size of 8 is the seven letters and the terminator, so the record itself is valid. An
  // object that lacks what the command would change counts as success.
  EXPECT_TRUE(Command(customisation_keys::kChatterName)->Apply(nullptr, child, "Pirates", 8));
  EXPECT_TRUE(log.lines.empty());
}

// Goes through the order in which a placement picks its frame. The first cases only resolve it and
// leave the object where it is; the last one moves the object.
TEST_F(CommandTest, PlaceRelativeUsesTheLocationArgumentOrTheIdentityWithoutAReference) {
  const GameObjectHandle child = LocatedChild();
  auto* location = static_cast<ILocation*>(child.QueryInterface(InterfaceIdFor<ILocation>()));
  PlacementArguments arguments;
  // The offset of 5 along x stays in `arguments` for all the cases, so each expected x is the
  // chosen frame's own x plus 5.
  arguments.position[0] = 5.0f;
  // No reference and no location: the offset alone.
  ResolvedPlacement placed = ResolvePlacement(child, arguments);
  EXPECT_EQ(placed.transform.rows[3][0], 5.0);
  EXPECT_EQ(placed.frameKey, 0u);
  EXPECT_FALSE(placed.reference.IsSet());
  // A usable location argument: offset after its frame.
  ParamValueRef target(new BodyFrameLocationValue(At(bodies_.q, 100.0, 0.0, 0.0)));
  arguments.location = target.Get();
  placed = ResolvePlacement(child, arguments);
  EXPECT_EQ(placed.frameKey, bodies_.q->Address().Value());
  // The argument's x of 100 plus the offset of 5, in the frame of the body that the argument
  // names.
  EXPECT_EQ(placed.transform.rows[3][0], 105.0);
  // An unusable one (no frame key): the object's own frame.
  ParamValueRef unusable(new BodyFrameLocationValue(BodyFrameLocation()));
  arguments.location = unusable.Get();
  placed = ResolvePlacement(child, arguments);
  // With a location that names no body the child's own location is the base: its x of 10 plus 5
  // gives 15.
  EXPECT_EQ(placed.frameKey, location->GetBodyAddress());
  EXPECT_EQ(placed.transform.rows[3][0], 15.0);
  // A reference that is not live: the location argument decides.
  ParamValueRef notLive(new TypedParamValue<ParamHandle>(GameObjectHandle()));
  // The value is present but its handle is empty, so the reference counts as not live and must not
  // stop the location argument from being used.
  arguments.reference = notLive.Get();
  arguments.location = target.Get();
  PlaceRelative(child, arguments);
  // The child started in the frame of `bodies_.p`, so both the body address and the position have
  // to change.
  EXPECT_EQ(location->GetBodyAddress(), bodies_.q->Address().Value());
  EXPECT_EQ(location->GetLocation().position[0], 105.0);
}

// --- The texture work queue ----------------------------------------------------------------------

TEST_F(SceneWorld, TheTextureWorkQueueRunsFromTheRenderersFrameWhileActive) {
  // Made here so that the component can be created by its key. It ends with the test body, so the
  // object has to be gone before then.
  ComponentType<TextureWorkQueueComponent> queueType(TextureWorkQueueComponent::kClassName, 1,
                                                     FixedPool::kUnlimitedBlocks, TextureWorkQueueComponent::kClassKey);
  GameObject* object = MakeChild(nullptr, TextureWorkQueueComponent::kClassKey, nullptr, 0);
  PassUntil([&] { return object->Handle().IsLive(); });
  auto* queue = static_cast<ITextureWorkQueue*>(object->Handle().QueryInterface(InterfaceIdFor<ITextureWorkQueue>()));
  ASSERT_NE(queue, nullptr);
  // Coming to life has added exactly one listener to the renderer, and the frames below are run
  // through it by hand.
  ASSERT_EQ(rendering_.listeners.size(), 1u);
  EXPECT_FALSE(queue->GetFlagA());
  EXPECT_FALSE(queue->GetFlagB());

  // Work made through the interface is spent when the renderer runs its
  // listeners; an empty committed batch finishes at its first step.
  AstroTileBatch* open = queue->CreateWorkItem();
  AstroTileBatch* done = queue->CreateWorkItem();
  done->Commit();
  // The listener is the component itself, so it can be cast back to look at the queue's size.
  auto* component = static_cast<TextureWorkQueueComponent*>(rendering_.listeners[0]);
  EXPECT_EQ(component->Queue().Size(), 2u);
  rendering_.listeners[0]->ProcessQueue();
  EXPECT_EQ(component->Queue().Size(), 2u);  // the open batch holds the queue
  open->Commit();
  // A step that spends nothing ends the frame, even one that finishes its
  // batch: one empty batch a frame.
  rendering_.listeners[0]->ProcessQueue();
  EXPECT_TRUE(open->IsFinished());
  EXPECT_FALSE(done->IsFinished());
  EXPECT_EQ(component->Queue().Size(), 1u);
  rendering_.listeners[0]->ProcessQueue();
  EXPECT_TRUE(done->IsFinished());
  EXPECT_TRUE(component->Queue().Empty());
  // The test holds its own references, so the batches can still be asked whether they have
  // finished after leaving the queue. They are given up only after the last such question.
  open->Release();
  done->Release();

  // Killing the object takes the listener back (before its type goes).
  const GameObjectHandle handle = object->Handle();
  // The kill does not take effect at once: passes are run until the handle no longer finds an
  // object, and only then is the listener list checked.
  handle.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(handle) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
  EXPECT_TRUE(rendering_.listeners.empty());
}

// --- The star texture generator ---------------------------------------------------------------

// The record of 512 x 256 targets and one set of 300 particles, in one arena
// block: record at 0 (settings -> 24), the entry at 24, its name at 100.
class StarTextureRecord {
 public:
  // Builds the record by hand in 128 bytes of arena memory. Six header words fill bytes 0 to 23,
  // the entry's two words bytes 24 to 31, and the name with its terminator bytes 100 to 108.
  StarTextureRecord() {
    ResourceArena* arena = ResourceArena::Get();
    block_ = static_cast<uint8_t*>(arena->Allocate(128, 16));
    // Cleared first, so that the bytes between the parts read as zero.
    std::memset(block_, 0, 128);
    span_ = {arena->OffsetOf(block_), 128};
    // References inside the record are arena offsets, not pointers, so the block's own start is
    // added: with a start of 1000 the entry is named as 1024.
    const uint32_t words[] = {0, 0, 512, 256, span_.start + 24, 1};
    std::memcpy(block_, words, sizeof(words));
    const uint32_t entry[] = {span_.start + 100, 300};
    std::memcpy(block_ + 24, entry, sizeof(entry));
    // Nine bytes are the eight letters and the terminator, which lets the name be read as a C
    // string.
    std::memcpy(block_ + 100, "Granules", 9);
  }
  // Gives the block back to the arena, so the offset and any checker made from this record are of
  // use only during its lifetime.
  ~StarTextureRecord() { ResourceArena::Get()->Free(block_); }
  static ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
    const auto* span = static_cast<const ArenaBlockSpan*>(context);
    // Answers with the block that holds the offset, or an empty span. The lower bound is tested
    // first because the subtraction is unsigned and would wrap below it. With a start of 1000 and
    // a size of 128, offset 1127 is accepted and 1128 is not.
    return offset >= span->start && offset - span->start < span->size ? *span : ArenaBlockSpan();
  }
  // The checker is given the address of `span_`, so it must not be used after this record is gone.
  ArenaItemChecker Checker() const { return ArenaItemChecker(&OneBlock, &span_); }
  uint32_t Offset() const { return span_.start; }

 private:
  uint8_t* block_ = nullptr;
  ArenaBlockSpan span_;
};

// Takes the generator through its two reasons for waiting, the missing record and then the missing
// renderer globals, and removes it without its object ever having gone live.
TEST_F(SceneWorld, TheStarTextureGeneratorWaitsForItsRecordAndThenForTheRenderersGlobals) {
  ComponentType<StarTextureGenerator> type(StarTextureGenerator::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                           StarTextureGenerator::kClassKey);
  GameObject* object = MakeChild(nullptr, StarTextureGenerator::kClassKey, nullptr, 0);
  // A single pass, not a wait for the object to be live: phase one cannot succeed here, so such a
  // wait would not be met.
  Pass();
  StarTextureGenerator* generator = nullptr;
  // Keeps the first component of the wanted class. The cast gives null for the others, and once
  // one is found the rest are passed over.
  for (ComponentBase* c : object->Components())
    generator = generator != nullptr ? generator : dynamic_cast<StarTextureGenerator*>(c);
  ASSERT_NE(generator, nullptr);
  EXPECT_FALSE(generator->RecordRead());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(generator->ReadinessPhase1(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("no loaded record"), std::string::npos) << reporter.Text().Text();
  EXPECT_EQ(generator->LookupInterface<IStarTextureGeneration>(), &generator->Generation());
  // Zero before the record is read, so the 512 x 256 found later must come from the record.
  EXPECT_EQ(rendering_.starTextureSize[0], 0u);

  StarTextureRecord record;
  // The record is read directly at its arena offset, with the checker that knows only this one
  // block.
  ASSERT_TRUE(generator->ReadRecordAt(record.Offset(), record.Checker()));
  EXPECT_EQ(rendering_.starTextureSize[0], 512u) << "the star texture is sized from the record";
  EXPECT_EQ(rendering_.starTextureSize[1], 256u);
  ASSERT_EQ(generator->Config().sets.size(), 1u);
  EXPECT_EQ(generator->Config().sets[0].settings.count, 300u);
  // This renderer has no manager: no shader globals to write.
  ReadinessReporter waiting(true);
  // The same phase still answers false, but now names the rendering service and not the record,
  // which shows that it got past the first wait.
  EXPECT_FALSE(generator->ReadinessPhase1(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("IRenderingService"), std::string::npos) << waiting.Text().Text();
  EXPECT_TRUE(generator->Generation().Sets().empty()) << "the sets come once the phase passes";
  EXPECT_FALSE(object->Handle().IsLive());
  // A frame without a star disables nothing it does not have and stays
  // subscribed.
  EXPECT_FALSE(generator->Simulate(0.016f));
  const GameObjectHandle handle = object->Handle();
  // An object still held in phase one must be removable too, and has to go before the component
  // type above does.
  handle.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(handle) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
}

// --- The object holder --------------------------------------------------------------------------

TEST_F(SceneWorld, TheHolderTakesTheObjectsDrivesThemAndHandsThemBack) {
  // Follows the scene's body objects into the holder and back, with one planet's object tracked by
  // pointer to show that it is handed over and not made anew.
  ComponentType<SceneObjectHolder> holderType(SceneObjectHolder::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              SceneObjectHolder::kClassKey);
  MakeSystem();
  GameObject* sceneObject = MakeScene();
  PassUntil([&] { return sceneObject->Handle().IsLive(); });
  StarSystemScene* scene = SceneOf(sceneObject);
  // The holder's object has no parent, so it lies outside the scene whose objects it takes.
  GameObject* holderObject = MakeChild(nullptr, SceneObjectHolder::kClassKey, nullptr, 0);
  PassUntil([&] { return holderObject->Handle().IsLive(); });
  auto* holder =
      static_cast<ISceneObjectHandover*>(holderObject->Handle().QueryInterface(InterfaceIdFor<ISceneObjectHandover>()));
  ASSERT_NE(holder, nullptr);
  // The interface offers the handover; the concrete class is needed for the counts and lookups
  // used in the checks.
  auto* concrete = static_cast<SceneObjectHolder*>(holder);

  // An object without a scene, and an empty holder's return: no change.
  holder->TakeBodyObjects(holderObject->Handle());
  holder->ReturnBodyObjects(sceneObject->Handle());
  EXPECT_EQ(concrete->HeldCount(), 0u);
  EXPECT_EQ(scene->LiveObjectCount(), 6u);

  auto* planet = static_cast<RecordingRenderObject*>(scene->FindBodyObjectOf(bodies_.p));
  holder->TakeBodyObjects(sceneObject->Handle());
  // All six objects change sides in one call, leaving the scene with none.
  EXPECT_EQ(concrete->HeldCount(), 6u);
  EXPECT_EQ(scene->LiveObjectCount(), 0u);
  EXPECT_EQ(concrete->Held(bodies_.p->Address().Value()), planet);
  // The station and the pair centre had no objects: no entries.
  EXPECT_EQ(concrete->Held(bodies_.station->Address().Value()), nullptr);
  // The holder drives them from the scene's shift hub.
  const int before = planet->advances;
  Frame();
  // Exactly one more advance for the frame: zero would mean that nobody drives the object after
  // the handover, two that the scene still does.
  EXPECT_EQ(planet->advances, before + 1);
  // The holder has become the owner, and the cast brings it to the base type that Owner is
  // compared as.
  EXPECT_EQ(planet->Owner(), static_cast<ComponentBase*>(concrete));

  holder->ReserveInScene(sceneObject->Handle());
  // Reserving makes the scene count six entries again, but looking one up still gives null: the
  // places are there before the objects are.
  EXPECT_EQ(scene->LiveObjectCount(), 6u);
  EXPECT_EQ(scene->FindBodyObject(bodies_.p->Address().Value()), nullptr);
  holder->ReturnBodyObjects(sceneObject->Handle());
  // The same pointer as before the handover, so the object and its state have survived the way out
  // and back.
  EXPECT_EQ(scene->FindBodyObjectOf(bodies_.p), planet);
  EXPECT_EQ(concrete->HeldCount(), 6u);  // the entries stay
  Frame();
  // One advance came from the holder's frame and one from the scene's. A holder that went on
  // driving what it had returned would make it three.
  EXPECT_EQ(planet->advances, before + 2);  // once, through the scene again
  // The holder goes before its type does.
  const GameObjectHandle holderHandle = holderObject->Handle();
  // The holder still keeps its six entries when it is killed, so its removal is also tried with
  // the objects already back in the scene.
  holderHandle.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(holderHandle) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(holderHandle), nullptr);
}

}  // namespace
}  // namespace scene_test
