// The location's effect state: an <EffectState> written by the object pack
// compiler loads as the 132-byte record with its own name (bad attributes
// refuse the pack), and the location lighting component copies the record
// it names from the core resource node, keeps it on layer 1 of the
// blending stack for view id 0 while active, takes it off on a location's
// exit and puts it back on an entry; a name that had not loaded pushes
// nothing. Entering a location also re-registers the component.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/effect_state.h"
#include "engine/postfx/effect_state_resource.h"
#include "game/interfaces/location_events.h"
#include "game/lighting/location_lighting_component.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"

namespace location_effect_state_test {
namespace {

using HighDynamicRange::EffectState;

// Dusk fills every attribute the tests read back, and its lists are uneven on purpose of position:
// blockA changes from 1 to 2 at its fifth number and blockB ends in a 9, so a shifted or shortened
// list shows at blockA[4] or blockB[7]. Plain gives a name alone and so shows the defaults.
constexpr char kStates[] =
    "<ObjectPack>"
    "<EffectState name=\"Dusk\" operator=\"3\" exposure=\"-0.5\" gamma=\"2.4\" filmic=\"1 2 3 4 5 6 7\""
    " grading=\"2 0.75\" blockA=\"1 1 1 1 2 2 2 2\" blockB=\"0 0 0 0 0 0 0 9\" groups=\"0 1 0 1 0\""
    " weight=\"0.5\" blend=\"add\"/>"
    "<EffectState name=\"Plain\"/>"
    "</ObjectPack>";

// Pushes and removes as "push <layer> <view id>" and "remove ...".
class LoggingBlendingStack final : public HighDynamicRange::EffectBlendingStack {
 public:
  // The base class runs first, so the real stack takes the state and Blend gives true results; the
  // log only adds a trace of the order. Remove works the same way.
  void Push(uint32_t layer, const EffectState* state, uint32_t viewId) override {
    EffectBlendingStack::Push(layer, state, viewId);
    log.push_back("push " + std::to_string(layer) + " " + std::to_string(viewId));
  }
  void Remove(uint32_t layer, const EffectState* state, uint32_t viewId) override {
    EffectBlendingStack::Remove(layer, state, viewId);
    log.push_back("remove " + std::to_string(layer) + " " + std::to_string(viewId));
  }
  std::vector<std::string> log;
};

// Compiles kStates into a pack, writes it to a temporary folder and loads it through the real
// resource system, so a name such as Dusk resolves here by the same route as in the program.
class LocationEffectStateTest : public ::testing::Test {
 protected:
  // The order matters: symbols, files and the resource system come up first, then the effect state
  // resources, and only then is the pack loaded. A failed ASSERT leaves SetUp at once; gtest then
  // skips the test body but still runs TearDown.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    HighDynamicRange::EffectStateResourceStartUp();
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // The root folder is moved to the temporary folder before Start, because the pack is written
    // there as "States" and is later asked for by that bare name.
    ResourceManager::Get()->rootFolder = root;
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(kStates, out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/States"));
    ASSERT_TRUE(startup_.Start("States"));
    ASSERT_NE(startup_.BaseOverlay(), nullptr);
    // A load state of 1 keeps the loop pumping the queue. The limit of 1000 turns makes a load
    // that never finishes fail at the check for state 2 below, instead of hanging the run.
    for (int turn = 0; turn < 1000 && startup_.BaseOverlay()->GetLoadState() == 1; ++turn) {
      ResourceManager::Get()->ProcessQueue();
    }
    ASSERT_EQ(startup_.BaseOverlay()->GetLoadState(), 2);
  }
  // Undoes SetUp from the top down: the pack is stopped and the queue run once more while the
  // resource system is still up. Components are locals of the test bodies, so they are gone before
  // this runs.
  void TearDown() override {
    startup_.Stop();
    ResourceManager::Get()->ProcessQueue();
    // The arena texts go back before the resource system shuts down. Location data only points at
    // them, so no test may free one itself.
    for (void* text : texts_) ResourceArena::Get()->Free(text);
    HighDynamicRange::EffectStateResourceShutDown();
    // Both hubs are globals that outlive a test, so their lists are let go here rather than
    // carried into the next one.
    gLocationEnteredHub.ReleaseLists();
    gLocationExitHub.ReleaseLists();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The loaded record of `name`, read back as the blending code reads it.
  bool Read(const char* name, EffectState* state, std::string* text) {
    // A state is looked up by its name plus a type suffix, for example "Dusk:effectstate", under
    // the core resource node.
    const ResourceRef ref(oStringA(name) + oStringA(":effectstate"), GetCoreResourceNode());
    const uint8_t* record = HighDynamicRange::LoadedEffectStateRecord(ref);
    // The overlay that holds the record's address says how many bytes can be read from there. That
    // bound goes to ReadEffectState, since the name lies behind the fixed record. A record that is
    // not loaded gives no overlay, and Read returns false.
    ResourceOverlay* overlay = record != nullptr ? ResourceSystem::FindAddress(record) : nullptr;
    uint32_t bytes = 0;
    return overlay != nullptr && overlay->LoadInfo() != nullptr && overlay->LoadInfo()->ReadableBytes(record, &bytes) &&
           HighDynamicRange::ReadEffectState(record, bytes, state, text);
  }
  // Location data naming `name` (a text in the arena), or none.
  LocationLightingData DataNaming(const char* name) {
    // The braces zero the whole record, so with a null name effectState stays null and only
    // maxStarLights is set.
    LocationLightingData data{};
    data.maxStarLights = 1;
    if (name != nullptr) {
      // One byte more than the length is allocated and copied, so the closing zero goes along:
      // "Dusk" takes five bytes. The pointer is noted in texts_, which is how TearDown finds it.
      auto* text = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(name) + 1, 1));
      std::memcpy(text, name, std::strlen(name) + 1);
      texts_.push_back(text);
      data.effectState = Ptr32<const char>(text);
    }
    return data;
  }

  test_support::TempFolder temp_{"effectstate_"};
  ResourceStartup startup_;
  std::vector<void*> texts_;
};

TEST_F(LocationEffectStateTest, AWrittenStateLoadsWithEveryFieldAndItsOwnName) {
  EffectState dusk;
  std::string name;
  ASSERT_TRUE(Read("Dusk", &dusk, &name));
  EXPECT_EQ(name, "Dusk");
  // The name field is read as an offset from the record's start, not as an address: 132 is the
  // record's own size, so the text begins on the next byte.
  EXPECT_EQ(dusk.name, 132u) << "the name follows the record";
  EXPECT_EQ(dusk.toneMapOperator, 3);
  EXPECT_EQ(dusk.exposure, -0.5f);
  // 2.4 has no exact binary form, so this exact comparison also needs the compiler to round the
  // text to the same float as the literal.
  EXPECT_EQ(dusk.gamma, 2.4f);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dusk.filmic[i], static_cast<float>(i + 1)) << i;
  EXPECT_EQ(dusk.gradingIndex, 2);
  EXPECT_EQ(dusk.gradingAmount, 0.75f);
  EXPECT_EQ(dusk.blockA[4], 2.0f);
  EXPECT_EQ(dusk.blockB[7], 9.0f);
  const uint8_t groups[5] = {0, 1, 0, 1, 0};
  EXPECT_EQ(std::memcmp(dusk.groupFlags, groups, 5), 0);
  EXPECT_EQ(dusk.weight, 0.5f);
  // "add" is stored as 1; the Plain state below, which names no blend, reads 0.
  EXPECT_EQ(dusk.blendMode, 1);

  // Left out, every field keeps the record's default.
  EffectState plain;
  ASSERT_TRUE(Read("Plain", &plain, &name));
  EXPECT_EQ(name, "Plain");
  // The expected values come from a default-constructed state rather than from numbers written
  // here, so the loaded record and the struct's own defaults are held to agree.
  const EffectState defaults;
  EXPECT_EQ(plain.toneMapOperator, defaults.toneMapOperator);
  EXPECT_EQ(plain.exposure, defaults.exposure);
  EXPECT_EQ(plain.gamma, defaults.gamma);
  EXPECT_EQ(plain.weight, defaults.weight);
  EXPECT_EQ(plain.blendMode, 0);
  EXPECT_EQ(plain.groupFlags[1], 0);
}

// Compiling needs neither the file system nor the resource system, so this test does without the
// fixture.
TEST(LocationEffectStateCompile, BadAttributesRefuseThePackWithTheStatesName) {
  // The lists are held to their exact length: three numbers are too few for filmic's seven, and
  // six are too many for the five groups. "nan" is refused although common number parsers accept
  // it. Only blend has a message of its own, which quotes the word it was given.
  struct Case {
    const char* attributes;
    const char* reason;
  } cases[] = {{"exposure=\"nan\"", "EffectState 'Bad' has a bad number"},
               {"filmic=\"1 2 3\"", "EffectState 'Bad' has a bad number"},
               {"groups=\"0 1 0 0 0 0\"", "EffectState 'Bad' has a bad number"},
               {"weight=\"heavy\"", "EffectState 'Bad' has a bad number"},
               {"blend=\"multiply\"", "EffectState 'Bad': blend is \"interpolate\" or \"add\", not \"multiply\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string source = std::string("<ObjectPack><EffectState name=\"Bad\" ") + c.attributes + "/></ObjectPack>";
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(CompileObjectPack(source, out, &error));
    EXPECT_EQ(error, c.reason);
  }
}

// Follows one component through activation, exit, entry, deactivation and shutdown. The log grows
// only when the stack is really called, so its length also proves which calls did nothing.
TEST_F(LocationEffectStateTest, TheActiveLocationKeepsItsStateOnLayerOneUntilItsExit) {
  const LocationLightingData data = DataNaming("Dusk");
  LocationLightingComponent component(nullptr, &data);
  component.SetDataBytes(sizeof(data));
  LoggingBlendingStack stack;
  component.UseEffectBlendingStack(&stack);
  ReadinessReporter reporter;
  // This phase makes the copy of the named state; putting it on the stack waits for OnActivated.
  ASSERT_TRUE(component.ReadinessPhase1(reporter));
  ASSERT_NE(component.CopiedEffectState(), nullptr);
  EXPECT_EQ(component.CopiedEffectState()->exposure, -0.5f) << "the loaded record, copied";
  EXPECT_TRUE(stack.log.empty()) << "nothing is pushed before activation";

  component.OnActivated();
  EXPECT_EQ(stack.log, std::vector<std::string>{"push 1 0"});
  EXPECT_TRUE(component.EffectStatePushed());
  // Layer 1 adds the state's parameters at its weight: exposure 1 - 0.25.
  stack.Blend();
  // Dusk blends by "add" with weight 0.5, so the base exposure of 1 becomes 1 + 0.5 x -0.5 = 0.75.
  EXPECT_FLOAT_EQ(stack.Blended(0).exposure, 0.75f);
  EXPECT_EQ(stack.Blended(1).exposure, EffectState().exposure) << "view id 2 keeps the base state";

  // Of the next four calls only two reach the stack: the pass finds the state already on, the
  // first exit takes it off, the second exit finds it off, and the entry puts it back.
  component.EffectStatePass(false);  // already pushed
  NotifyLocationExit(BodyFrameLocation(), false);
  NotifyLocationExit(BodyFrameLocation(), false);  // already off
  NotifyLocationEntered(1, false);
  EXPECT_EQ(stack.log, (std::vector<std::string>{"push 1 0", "remove 1 0", "push 1 0"}));
  EXPECT_TRUE(component.ReRegistrationDue()) << "the entry marks the component";
  float dt = 0.1f;
  // The entry only sets the mark; the work waits for the next Update, which clears it.
  component.Update(dt);
  EXPECT_FALSE(component.ReRegistrationDue()) << "its next frame re-registers it";

  component.OnDeactivated();
  EXPECT_FALSE(component.EffectStatePushed());
  // Blending again before reading makes the check see the stack as it stands after the removal.
  stack.Blend();
  EXPECT_EQ(stack.Blended(0).exposure, EffectState().exposure) << "nothing of the state is left on the stack";
  NotifyLocationEntered(1, false);
  // The four lines are push, remove, push and the remove from OnDeactivated; the entry just sent
  // adds no fifth.
  EXPECT_EQ(stack.log.size(), 4u) << "an inactive location hears no entry";
  // Activated again without a matching deactivation, so the state is still on the stack when the
  // shutdown phase runs and that phase has to remove it itself.
  component.OnActivated();
  EXPECT_EQ(stack.log.back(), "push 1 0");
  EXPECT_TRUE(component.ReadinessPhase3(reporter));
  EXPECT_EQ(stack.log.back(), "remove 1 0") << "the shutdown takes the state off before freeing it";
  EXPECT_EQ(component.CopiedEffectState(), nullptr);
}

// The graphics manager lets its stack go when its device closes, before
// the locations leave: the location then has nothing to take off, and a
// stack made since never heard of its state.
TEST_F(LocationEffectStateTest, AStackThatWentBeforeTheLocationIsNotTouched) {
  const LocationLightingData data = DataNaming("Dusk");
  LocationLightingComponent component(nullptr, &data);
  component.SetDataBytes(sizeof(data));
  // Held by a unique_ptr so that the stack can be destroyed in the middle of the test while the
  // component lives on.
  auto first = std::make_unique<LoggingBlendingStack>();
  component.UseEffectBlendingStack(first.get());
  ReadinessReporter reporter;
  ASSERT_TRUE(component.ReadinessPhase1(reporter));
  component.OnActivated();
  ASSERT_EQ(first->log, std::vector<std::string>{"push 1 0"});
  // From here until the next line the component has the address of a destroyed stack, so nothing
  // may call it in between.
  first.reset();
  component.UseEffectBlendingStack(nullptr);
  component.OnDeactivated();  // no stack: nothing to touch
  EXPECT_FALSE(component.EffectStatePushed());
  LoggingBlendingStack second;
  component.UseEffectBlendingStack(&second);
  // Activation pushes once more because the deactivation without a stack still cleared the pushed
  // mark; had the mark stayed set, the new stack would have got nothing.
  component.OnActivated();
  NotifyLocationExit(BodyFrameLocation(), false);
  EXPECT_EQ(second.log, (std::vector<std::string>{"push 1 0", "remove 1 0"})) << "pushed again on the new stack";
  component.OnActivated();  // pushed on `second` again
  LoggingBlendingStack third;
  // The stack is swapped while the state counts as pushed on `second`. The deactivation must not
  // send `third` a remove for a state it was never given.
  component.UseEffectBlendingStack(&third);
  component.OnDeactivated();
  EXPECT_TRUE(third.log.empty()) << "another stack never held the state";
  EXPECT_TRUE(component.ReadinessPhase3(reporter));
}

TEST_F(LocationEffectStateTest, ALocationWhoseStateHadNotLoadedNeverPushesOne) {
  // The names differ in where the lookup ends: "Missing" is a proper name that the pack does not
  // hold, while the null entry leaves the data without any text.
  const char* names[] = {"Missing", "", nullptr};
  for (const char* name : names) {
    SCOPED_TRACE(name != nullptr ? name : "(none)");
    const LocationLightingData data = DataNaming(name);
    LocationLightingComponent component(nullptr, &data);
    component.SetDataBytes(sizeof(data));
    LoggingBlendingStack stack;
    component.UseEffectBlendingStack(&stack);
    ReadinessReporter reporter;
    // A state that cannot be found does not hold up the location: the phase still reports ready,
    // just with no copy.
    ASSERT_TRUE(component.ReadinessPhase1(reporter));
    EXPECT_EQ(component.CopiedEffectState(), nullptr);
    // These are the calls that push or remove a loaded state in the tests above. With no copy the
    // log must stay empty, so even the deactivation sends no remove.
    component.OnActivated();
    component.EffectStatePass(false);
    NotifyLocationEntered(1, false);
    component.OnDeactivated();
    EXPECT_TRUE(stack.log.empty());
    EXPECT_TRUE(component.ReadinessPhase3(reporter));
  }
}

}  // namespace
}  // namespace location_effect_state_test
