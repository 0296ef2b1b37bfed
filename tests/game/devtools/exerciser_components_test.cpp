// The server exerciser's components on live objects: the replication
// test's variables, methods, clocks and authority; the bandwidth display's
// toggled status line and its rate text; and the module's three types.
#include "game/devtools/exerciser_components.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/activities/activity_type.h"
#include "engine/net/transport.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object.h"
#include "game/devtools/server_exerciser.h"
#include "src/core/app/status_lines.h"
#include "src/core/memory/ptr32.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/engine/objects/object_fixture.h"

namespace exerciser_components_test {

class ExerciserObjects : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The components' data is one block of 64 bytes: the word at byte 8 refers to the name, and
    // the name's characters start at byte 16. All the rest is zero.
    data_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
    ASSERT_NE(data_, nullptr);
    std::memset(data_, 0, 64);
    char* name = reinterpret_cast<char*>(data_ + 4);
    // The 15 bytes are the 14 letters and the terminator.
    std::memcpy(name, "ExerciserCrane", 15);
    // The reference is stored as a 32-bit offset, so the characters have to lie in the arena
    // together with the block.
    data_[2] = Ptr32<const char>(name).Offset();
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    global_.Register(InterfaceIdOf<StatusLineBoard>(), &lines_);
    // A line that belongs to nobody under test, so the count of lines starts at 1 and must be back
    // at 1 once the display is gone.
    lines_.AddLine(oStringA("the shell's own line"));
  }
  // The block must go back while the arena still runs. It is null when SetUp failed to allocate
  // it.
  void BeforeArenaStops() override {
    if (data_ != nullptr) ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
  // Runs one frame of the given length in seconds for everything listed in the frame hub.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  // Makes an object with the one component named by key, brings it live and looks the component up
  // by its type. *component is written only if the object was created, and is null if no component
  // of type T is found, so callers start from null and assert on it.
  template <class T>
  GameObjectHandle Live(uint32_t key, T** component) {
    // The prototypes are held by pointer, so this reference stays good when the list grows.
    ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("ExerciserObject"));
    EXPECT_TRUE(prototype.AddComponentByKey(key, data_, 64));
    const GameObjectHandle handle = factory_->CreateFromPrototype(prototype, false, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(handle);
    EXPECT_NE(object, nullptr);
    if (object == nullptr) return handle;
    object->GoLive();
    // Going live is not finished when GoLive returns, so the world is run on until the handle
    // reports it.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    *component = nullptr;
    for (ComponentBase* c : object->Components()) {
      if (auto* found = dynamic_cast<T*>(c)) *component = found;
    }
    return handle;
  }

  // Live asks for components by these keys, so both types are members that stand for the whole
  // test.
  ComponentType<ExerciserReplicationTest> replicationType_{
      ExerciserReplicationTest::kClassName, 4, FixedPool::kUnlimitedBlocks, ExerciserReplicationTest::kFactoryKey};
  ComponentType<BandwidthDisplay> bandwidthType_{BandwidthDisplay::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                 BandwidthDisplay::kFactoryKey};
  input_test::ScriptedInput input_;
  StatusLineBoard lines_;
  uint32_t* data_ = nullptr;
};

TEST_F(ExerciserObjects, TheReplicationTestRunsItsClocksAndSendsItsTimeOnlyWithAuthority) {
  ExerciserReplicationTest* test = nullptr;
  const GameObjectHandle handle = Live(ExerciserReplicationTest::kFactoryKey, &test);
  ASSERT_NE(test, nullptr);
  EXPECT_STREQ(test->ReplicatedName().Text(), "ExerciserCrane");
  // Two variables (time, then name) and two methods.
  MessageDispatcher* dispatcher = test->GetNetObjectService();
  ASSERT_NE(dispatcher, nullptr);
  // Neighbouring indices prove the order, time first, without fixing where the variables start in
  // the dispatcher.
  EXPECT_EQ(dispatcher->IndexOf(&test->ReplicatedTime()) + 1, dispatcher->IndexOf(&test->ReplicatedName()));
  EXPECT_EQ(dispatcher->MethodCount(), 2u);
  EXPECT_TRUE(test->HasLocalAuthority());
  EXPECT_TRUE(test->Subscribed());

  oNetObject* object = handle.GetObject();
  ASSERT_NE(object, nullptr);
  const float urgencyBefore = object->UrgencySum();
  Frame(0.5f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(test->LocalTime(), 0.75f);
  EXPECT_FLOAT_EQ(test->ReplicatedTime(), 0.75f);
  // With authority each frame adds urgency in proportion to its length, 0.2 a second: 0.2 * 0.75 =
  // 0.15 for the two frames.
  EXPECT_NEAR(object->UrgencySum() - urgencyBefore, 0.2f * 0.75f, 1e-6f);

  // Without authority only the local clock runs, and nothing is urged.
  test->OnAuthorityLost();
  const float urgency = object->UrgencySum();
  Frame(1.0f);
  // The local clock goes on from 0.75 to 1.75, while the replicated one stays at 0.75.
  EXPECT_FLOAT_EQ(test->LocalTime(), 1.75f);
  EXPECT_FLOAT_EQ(test->ReplicatedTime(), 0.75f);
  // Compared exactly, because not even a rounding error may be added when nothing is urged.
  EXPECT_EQ(object->UrgencySum(), urgency);
  test->OnAuthorityGained();
  EXPECT_TRUE(test->HasLocalAuthority());

  // A local call names no machine to hand the object to.
  test->RequestAuthority();
  EXPECT_TRUE(handle.HasLocalAuthority());
  // The text comes back to the component that sent it, so one object is enough to check the
  // method.
  test->SendText(oStringA("hello"));
  EXPECT_STREQ(test->LastReceivedText().Text(), "hello");

  // Gone with its object: the frame's list no longer reaches it.
  handle.KillObject(0);
  // Killing takes effect in a later pass, so the world runs until the handle no longer leads to an
  // object.
  PassUntil([&] { return GameObject::FromHandle(handle) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
  // Nothing is checked after this frame; it would call into the destroyed component if that were
  // still listed.
  Frame(0.1f);
}

TEST_F(ExerciserObjects, TheBandwidthLineFollowsThePressesAndIsWrittenOnlyOnANewSample) {
  NetworkConfig config;
  // STUN and TURN are switched off, so the transport needs no outside server.
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  oNet2::Transport transport(config);
  context_->AttachTransport(transport);

  BandwidthDisplay* display = nullptr;
  const GameObjectHandle handle = Live(BandwidthDisplay::kFactoryKey, &display);
  ASSERT_NE(display, nullptr);
  Frame(0.1f);
  EXPECT_FALSE(display->Shown());
  // A display that was never switched on adds no line, so only the shell's own is there.
  EXPECT_EQ(lines_.LineCount(), 1u);

  input_["DisplayBandwidth"].presses = 1;
  Frame(0.1f);
  // The scripted press would otherwise still be there in the next frame and toggle the display
  // back.
  input_.ClearAll();
  EXPECT_TRUE(display->Shown());
  // 0 means that the display has no line yet; the first switch-on gets it one.
  ASSERT_NE(display->Line(), 0u);
  oStringA text;
  ASSERT_TRUE(lines_.GetLine(display->Line(), text));
  EXPECT_TRUE(text.IsEmpty()) << "no sample taken yet";
  // Ticking the statistics by a second produces a sample, and the frame after it writes the text.
  // Nothing was sent or received, so both rates are 0, padded to four places.
  transport.TickStatistics(1.0f);
  Frame(0.1f);
  ASSERT_TRUE(lines_.GetLine(display->Line(), text));
  EXPECT_STREQ(text.Text(), "Bandwidth: send=   0 recv=   0 B/s");

  // No new sample: the text stays as it is.
  lines_.SetLine(display->Line(), oStringA("untouched"));
  Frame(0.1f);
  ASSERT_TRUE(lines_.GetLine(display->Line(), text));
  EXPECT_STREQ(text.Text(), "untouched");
  // The new sample holds the same zero rates, yet the line is written again: what counts is that a
  // sample was taken, not that its numbers differ.
  transport.TickStatistics(1.0f);
  Frame(0.1f);
  ASSERT_TRUE(lines_.GetLine(display->Line(), text));
  EXPECT_STREQ(text.Text(), "Bandwidth: send=   0 recv=   0 B/s");

  // Off: the line is emptied and kept; on again: the same line.
  const uint32_t line = display->Line();
  input_["DisplayBandwidth"].presses = 1;
  Frame(0.1f);
  input_.ClearAll();
  EXPECT_FALSE(display->Shown());
  ASSERT_TRUE(lines_.GetLine(line, text));
  EXPECT_TRUE(text.IsEmpty());
  input_["DisplayBandwidth"].presses = 1;
  Frame(0.1f);
  input_.ClearAll();
  EXPECT_EQ(display->Line(), line);

  // The line goes with the display.
  handle.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(handle) == nullptr; });
  EXPECT_FALSE(lines_.GetLine(line, text));
  EXPECT_EQ(lines_.LineCount(), 1u);
  // The transport is a local of this test, so the context must let go of it before the test
  // returns.
  context_->DetachTransport();
}

TEST(ServerExerciserModule, ItsThreeTypesAreMadeByTheirKeysUntilShutDown) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  EXPECT_EQ(ClassKeyOf(ServerExerciser::kClassName), ServerExerciser::kClassKey);
  RegisterServerExerciserTypes();
  ActivityFactory* factory = FindActivityFactory(ServerExerciser::kClassKey);
  ASSERT_NE(factory, nullptr);
  Activity* made = factory->Create(nullptr, nullptr, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->TypeName(), "ServerExerciser");
  // The activity is destroyed before its type is unregistered.
  made->Destroy();
  for (uint32_t key : {ExerciserReplicationTest::kFactoryKey, BandwidthDisplay::kFactoryKey}) {
    SCOPED_TRACE(key);
    // Each prototype lives for one round of the loop only, so none is left holding a component
    // when the types are unregistered.
    ObjectPrototype prototype("ServerExerciserModuleTest");
    EXPECT_TRUE(prototype.AddComponentByKey(key, nullptr, 0));
  }
  UnregisterServerExerciserTypes();
  EXPECT_FALSE(AreServerExerciserTypesRegistered());
  EXPECT_EQ(FindActivityFactory(ServerExerciser::kClassKey), nullptr);
  ResourceArena::Stop();
}

}  // namespace exerciser_components_test
