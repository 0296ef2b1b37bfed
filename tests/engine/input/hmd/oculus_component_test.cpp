// The HMD component in an object world over the scripted display runtime:
// the service start-up, tracking loss and recovery, the picture values the
// renderer receives, the direct-mode message policies against the settings
// file, and the pose corrections.
#include "engine/input/hmd/oculus_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/hmd/shmd.h"
#include "src/core/diagnostics/debug_panel.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"

namespace {

// An eighth of a second is exact in binary, so eight frames add up to exactly 1.0, the fade time
// in Definition(), and four frames to its message time of 0.5. Another step could leave a fade
// just short of its end values.
constexpr float kOculusStep = 0.125f;

// The renderer side: whether the HMD renders, and every picture value set.
class RecordingGraphics final : public IGraphicsConfig {
 public:
  bool IsHmdRendering() const override { return renders; }
  bool IsStereoOn() const override { return renders; }
  int32_t GetStereoscopicMode() const override { return renders ? 3 : 0; }
  // Copies the four floats, so a recorded entry does not depend on the caller's array after the
  // call.
  void SetPictureValues(const float* v) override { applied.push_back({v[0], v[1], v[2], v[3]}); }
  o3dDeviceContext* GetMainDeviceContext() const override { return nullptr; }
  RenderOutputHooks* GetRenderOutput() const override { return nullptr; }
  // One switch answers all three queries, so they cannot contradict each other. It starts false: a
  // test of the picture values has to set it before the frame that should see the HMD rendering.
  bool renders = false;
  std::vector<std::vector<float>> applied;
};

// The input manager as the component sees it: one record per control name,
// whose frame fields the test sets; the group requests are recorded.
class ScriptedInput final : public IInputManager, public InputControlOwner {
 public:
  // A reference held elsewhere can keep a record alive longer than this object. Clearing the owner
  // cuts the record's way back to ForgetNamedRecord on a destroyed input manager.
  ~ScriptedInput() override {
    for (auto& [name, record] : records) {
      if (record != nullptr) record->owner = nullptr;
    }
  }
  void Update(float) override {}
  // Logged as "name/priority", for example "Oculus/0", so one comparison covers both arguments and
  // the number of requests. The reference handed back is empty.
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    enabledGroups.push_back(std::string(name) + "/" + std::to_string(priority));
    return ControlGroupRequestRef();
  }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // operator[] inserts a null entry for a new name, which the branch below then fills through the
  // reference. A name already known gives back the same record, so the test and the component
  // share one state.
  InputControlRef GetControl(const char* name) override {
    InputControl*& record = records[name];
    if (record == nullptr) {
      record = InputControlRef::NewRecord(oStringA(name), this);
      return InputControlRef(record);
    }
    // The map holds plain pointers and no count of its own. A new record is wrapped as it comes,
    // while a found one needs a further count for the further reference returned; without it, two
    // references would share one count.
    InputControlRef::AddRef(record);
    return InputControlRef(record);
  }
  // Begin and end are both the end of an empty table, so a walk over the groups visits nothing.
  GroupIterator GroupsBegin() const override { return groups_.end(); }
  GroupIterator GroupsEnd() const override { return groups_.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }

  void LockControls() override {}
  void UnlockControls() override {}
  // Takes the entry out of the map, which would otherwise keep a pointer to a released record. An
  // empty map is therefore a sign that the references have been given back.
  void ForgetNamedRecord(const oStringA& name, InputControl*) override { records.erase(name.Text()); }

  // This frame's state of a control nobody else writes.
  void Set(const char* name, int32_t presses, bool down) {
    // The count is checked first because operator[] alone would insert a null entry for an unknown
    // name. The assertion below leaves this method but not the calling test, which goes on with a
    // recorded failure.
    InputControl* record = records.count(name) != 0 ? records[name] : nullptr;
    ASSERT_NE(record, nullptr) << name << " was never asked for";
    // The frame is begun before the two fields are written, so that what the test sets is the
    // state the component finds in the next Frame().
    record->BeginFrame();
    record->presses = presses;
    record->down = down ? 1 : 0;
  }

  std::map<std::string, InputControl*> records;
  std::vector<std::string> enabledGroups;

 private:
  ControlGroupTable groups_;
};

// The runtime's clock starts at 10.0, and the times in positionLost and poses are on that same
// clock: a loss at 11.0 comes one second after the start. Without the argument the HMD is in
// direct mode, the state in which the message policies apply.
shmd::Script Dk2(bool extendedDesktop = false) {
  shmd::Script s;
  s.desc = shmd::VirtualDesc(shmd::kKindDK2);
  s.desc.monitor = 1;
  if (extendedDesktop) s.desc.hmdCaps |= shmd::kHmdCapExtendDesktop;
  s.timing = {1.0f / 75.0f, 0.004f, 0.006f, 2};
  s.startTime = 10.0;
  return s;
}

// Every lost value differs from the neutral picture {1.0, 2.2, 1.0, 1.0} that the fade test
// expects on recovery, so a component of the fade that stays behind is noticed. The
// value-initialisation leaves fields not named here at zero.
OculusData Definition(uint8_t policy = 0, uint8_t interval = 0) {
  OculusData d{};
  d.lostValues[0] = 0.5f;
  d.lostValues[1] = 1.2f;
  d.lostValues[2] = 0.0f;
  d.lostValues[3] = 2.0f;
  d.fadeTime = 1.0f;
  d.predictionScale = 0.0f;  // poses at the runtime's current time
  d.messageTime = 0.5f;
  d.startService = 1;
  d.messagePolicy = policy;
  d.messageInterval = interval;
  return d;
}

class OculusWorld : public testing::Test {
 protected:
  // The order follows the dependencies: symbols, files and resources first, then the services and
  // the component module, and last the context, the system over it and the factory over that.
  // TearDown undoes it from the other end.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(16));
    global_.Register(InterfaceIdFor<IGraphicsConfig>(), &graphics_);
    // ScriptedInput has two bases, so the cast settles which base's address is registered under
    // the interface's id.
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    OculusModule::StartUp();
    // The same folder that SettingsPath() builds on. It lies inside the temporary folder, so the
    // settings of whoever runs the tests are not touched.
    OculusComponent::SetSettingsFolder(oStringA(temp_.PathOf("user").c_str()));
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    // The object goes first, while the system, the module and the resources it was made with still
    // exist; its stop hook runs in the frames that KillRoot drives.
    KillRoot();
    factory_.reset();
    system_.reset();
    context_.reset();
    OculusModule::ShutDown();
    // The script is global to the process. Clearing it keeps one test's HMD from appearing in the
    // next.
    shmd::ClearScript();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // The root with the component, live and past its service start-up.
  OculusComponent* MakeRoot(const OculusData& data) {
    prototype_ = std::make_unique<ObjectPrototype>("Root");
    EXPECT_TRUE(prototype_->AddComponentByKey(OculusComponent::kClassKey, &data, sizeof data));
    root_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(root_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    // Only the object system runs here, not the frame hub, and the loop ends as soon as the object
    // is live. The bound of 50 passes turns an object that never gets there into a failed
    // expectation.
    for (int i = 0; i < 50 && !root_.IsLive(); ++i) system_->RunPass(kOculusStep);
    EXPECT_TRUE(root_.IsLive());
    // The prototype was given a single component of this class, so the first entry is the one and
    // the static cast holds.
    auto* component = static_cast<OculusComponent*>(object->Components()[0]);
    if (data.startService != 0) {
      // Waits for the service thread; the bound only guards against a hang.
      for (int i = 0; i < 10000 && !component->IsInitialised(); ++i) {
        // The number of turns depends on the service thread, so the frames have zero length:
        // however many are needed, no fade or message time is used up. The message test relies on
        // this when it expects the full 0.5 seconds left.
        Frame(0.0f);
        if (!component->IsInitialised()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(component->IsInitialised());
    }
    return component;
  }
  // The object pass comes before the frame hub, both with the same step. Neither moves the
  // scripted runtime's clock: a test sets tracking and pose times with shmd::AdvanceClock and fade
  // and message times with dt, independently of each other.
  void Frame(float dt = kOculusStep) {
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  // Does nothing when no root is set, so a test may call it in the middle and TearDown again at
  // the end. The kill takes effect over later frames, hence the loop until the system has no
  // objects left.
  void KillRoot() {
    if (!root_.IsSet()) return;
    root_.KillObject(0);
    for (int i = 0; i < 200 && system_->ObjectCount() != 0; ++i) Frame();
    root_.Reset();
  }
  std::string SettingsPath() const { return temp_.PathOf("user") + "/Oculus/Settings.xml"; }
  // A missing file reads as an empty string, because a stream that failed to open delivers no
  // characters. "Unchanged" therefore also covers a file that was absent and still is.
  std::string SettingsText() const {
    std::ifstream in(SettingsPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void StoreCounter(const std::string& text) {
    std::filesystem::create_directories(temp_.PathOf("user") + "/Oculus");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // component reads it. The folders are made first because opening a stream does not create
    // them.
    std::ofstream(SettingsPath()) << text;
  }
  static size_t Count(const char* call) {
    auto calls = shmd::Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }

  test_support::TempFolder temp_{"oculus_"};
  RecordingGraphics graphics_;
  ScriptedInput input_;
  LocalIdBlockSource blocks_;
  // The services and this registry are declared before the system, and so are destroyed after it:
  // a component released late still finds them.
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle root_;
};

TEST_F(OculusWorld, WithoutAnHmdTheServiceFinishesWithoutADeviceAndAnIdleComponentNeverStarts) {
  shmd::ClearScript();
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_NE(oculus, nullptr);
  EXPECT_TRUE(oculus->IsInitialised());
  EXPECT_FALSE(oculus->HasHmd());
  EXPECT_FALSE(oculus->IsFrameTimingActive());
  EXPECT_FALSE(oculus->GetDirectModeMessageState().shown);
  KillRoot();

  OculusData idle = Definition();
  idle.startService = 0;
  // An HMD is available this time, so the zero Create calls below result from startService alone.
  // MakeRoot does not wait in this case, hence the ten frames to give a start its chance.
  shmd::SetScript(Dk2());
  oculus = MakeRoot(idle);
  ASSERT_NE(oculus, nullptr);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(oculus->IsInitialised());
  EXPECT_FALSE(oculus->HasHmd());
  EXPECT_EQ(Count("Create"), 0u);
}

TEST_F(OculusWorld, AnExtendedDesktopHmdWhoseDisplayIsNotFoundIsDropped) {
  shmd::Script s = Dk2(true);
  // A monitor of -1 is the display that was not found. The HMD is created, then given up with one
  // Destroy, and the service still counts as finished.
  s.desc.monitor = -1;
  shmd::SetScript(s);
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_NE(oculus, nullptr);
  EXPECT_TRUE(oculus->IsInitialised());
  EXPECT_FALSE(oculus->HasHmd());
  EXPECT_EQ(Count("Destroy"), 1u);
}

TEST_F(OculusWorld, OnlyTheFirstRecoveryOfPositionTrackingRecentres) {
  shmd::Script s = Dk2();
  // Lost twice after the start: [11, 12) and [13, 14).
  s.positionLost = {{11.0, 12.0}, {13.0, 14.0}};
  shmd::SetScript(s);
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_TRUE(oculus->HasHmd());
  EXPECT_NE(oculus->Flags() & OculusComponent::kPollTracking, 0);
  Frame();
  EXPECT_EQ(Count("RecenterPose"), 0u) << "tracked from the first poll";
  struct Step {
    double advance;
    bool lost;
    size_t recentres;
  } steps[] = {{1.0, true, 0}, {1.0, false, 1}, {1.0, true, 1}, {1.0, false, 1}};
  // The clock reads 11, 12, 13 and 14 in turn. The loss intervals leave out their end, so 12 and
  // 14 are already tracked: the recovery at 12 brings the count to 1 and the one at 14 leaves it
  // there.
  for (const Step& step : steps) {
    shmd::AdvanceClock(step.advance);
    Frame();
    EXPECT_EQ((oculus->Flags() & OculusComponent::kTrackingLost) != 0, step.lost);
    EXPECT_EQ(Count("RecenterPose"), step.recentres);
  }
}

TEST_F(OculusWorld, HoldingTheResetControlRecentresOnlyInFramesWithAPress) {
  shmd::SetScript(Dk2());
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_TRUE(oculus->HasHmd());
  EXPECT_EQ(input_.enabledGroups, std::vector<std::string>{"Oculus/0"});
  struct Step {
    int32_t presses;
    bool down;
    size_t recentres;
  } steps[] = {
      {1, true, 1},   // pressed
      {0, true, 1},   // held
      {0, true, 1},   // still held
      {1, false, 1},  // pressed and released within the frame
      {0, false, 1},  // up
      {2, true, 2},   // pressed again
  };
  // The counts are running totals. A press together with the control being down adds one; the row
  // with a press but the control up adds none, and two presses in one frame still add just one,
  // from 1 to 2. Tracking is not lost in this script, so no recovery adds to them.
  for (const Step& step : steps) {
    input_.Set(OculusComponent::kResetControl, step.presses, step.down);
    Frame();
    EXPECT_EQ(Count("RecenterPose"), step.recentres) << step.presses << " presses, down " << step.down;
  }
  KillRoot();
  EXPECT_TRUE(input_.records.empty()) << "the stop hook releases the control";
}

TEST_F(OculusWorld, APoseQueriedThisFrameStandsForTheTrackingPoll) {
  shmd::Script s = Dk2();
  s.positionLost = {{10.5, 11.0}};
  shmd::SetScript(s);
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_TRUE(oculus->HasHmd());
  oMatrix44 pose;
  EXPECT_EQ(oculus->GetHeadPose(&pose), 0x03u);  // at 10.0, tracked
  shmd::AdvanceClock(0.5);                       // the poll itself would see it lost
  // The clock now reads 10.5, inside the loss. The pose taken above counts for this frame, so the
  // flag keeps the answer from 10.0; the next frame has no query to lean on, polls and sets it.
  Frame();
  EXPECT_EQ(oculus->Flags() & OculusComponent::kTrackingLost, 0);
  Frame();
  EXPECT_NE(oculus->Flags() & OculusComponent::kTrackingLost, 0);
}

TEST_F(OculusWorld, TheRendererSeesTheLostPictureFadeInAndOut) {
  shmd::Script s = Dk2();
  s.positionLost = {{11.0, 12.0}};
  shmd::SetScript(s);
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_TRUE(oculus->HasHmd());
  // Must be set before the frame, or the fade would stay in kNotRendering. While tracked nothing
  // is sent to the renderer, which is why the list is still empty below.
  graphics_.renders = true;
  Frame();
  EXPECT_EQ(oculus->Fade().GetMode(), PictureFade::kTracked);
  EXPECT_TRUE(graphics_.applied.empty());
  shmd::AdvanceClock(1.0);
  for (int i = 0; i < 8; ++i) Frame();  // one second: the fade time
  ASSERT_FALSE(graphics_.applied.empty());
  EXPECT_EQ(graphics_.applied.back(), (std::vector<float>{0.5f, 1.2f, 0.0f, 2.0f}));
  shmd::AdvanceClock(1.0);
  // Nine steps are 1.125 seconds, more than the fade time of 1.0, so this also shows that the fade
  // stops at the neutral values and does not run past them.
  for (int i = 0; i < 9; ++i) Frame();
  EXPECT_EQ(graphics_.applied.back(), (std::vector<float>{1.0f, 2.2f, 1.0f, 1.0f}));
  // The HMD stops rendering: neutral at once.
  graphics_.renders = false;
  Frame();
  EXPECT_EQ(oculus->Fade().GetMode(), PictureFade::kNotRendering);
  EXPECT_EQ(graphics_.applied.back(), (std::vector<float>{1.0f, 2.2f, 1.0f, 1.0f}));
}

TEST_F(OculusWorld, DirectModeMessagePoliciesCountRunsInTheSettingsFile) {
  // Policy 0 does not show the message and 1 does; 2 shows it while the counter is 0 and then
  // stores 1. Policy 3 shows it at 0 and stores (counter + 1) modulo N: with N = 3 the counter
  // goes 0, 1, 2, 0 and the message appears once in three runs.
  struct Case {
    uint8_t policy, interval;
    const char* stored;  // null: no file
    bool shown;
    const char* written;  // null: the file is not written
  } cases[] = {
      {0, 0, nullptr, false, "0"},  // a missing file is still written
      {0, 0, "5", false, nullptr}, {1, 0, "5", true, nullptr}, {2, 0, nullptr, true, "1"},
      {2, 0, "1", false, nullptr}, {3, 3, "0", true, "1"},     {3, 3, "1", false, "2"},
      {3, 3, "2", false, "0"},     {3, 3, "x", true, "1"},  // not a number: 0, not found
      {3, 0, "4", true, nullptr},                           // N = 0: as policy 1
  };
  for (const Case& c : cases) {
    // Each case starts without a settings folder, so a counter written by the case before cannot
    // be read by this one.
    std::filesystem::remove_all(temp_.PathOf("user"));
    if (c.stored != nullptr) {
      // The counter is stored under a root element that the component does not write itself. It
      // has to be found all the same, and a rewritten file is recognised by its OculusUserSettings
      // element.
      StoreCounter(std::string("<Other><DirectModeMessageCounter>") + c.stored + "</DirectModeMessageCounter></Other>");
    }
    const std::string before = SettingsText();
    shmd::SetScript(Dk2());
    OculusComponent* oculus = MakeRoot(Definition(c.policy, c.interval));
    ASSERT_TRUE(oculus->HasHmd());
    IOculus::MessageState state = oculus->GetDirectModeMessageState();
    EXPECT_EQ(state.shown, c.shown) << int(c.policy) << " " << (c.stored ? c.stored : "-");
    if (c.written != nullptr) {
      EXPECT_NE(SettingsText().find(std::string("<OculusUserSettings>")), std::string::npos);
      // The "<" after the number closes the match, so an expected 1 is not satisfied by a 10.
      EXPECT_NE(SettingsText().find(std::string("<DirectModeMessageCounter>") + c.written + "<"), std::string::npos)
          << int(c.policy) << " " << (c.stored ? c.stored : "-") << ": " << SettingsText();
    } else {
      EXPECT_EQ(SettingsText(), before);
    }
    KillRoot();
  }
}

TEST_F(OculusWorld, TheMessageShowsUntilAcknowledgedAndTimedOutAndNeverOnAnExtendedDesktop) {
  shmd::SetScript(Dk2());
  OculusComponent* oculus = MakeRoot(Definition(1));
  IOculus::MessageState state = oculus->GetDirectModeMessageState();
  EXPECT_TRUE(state.shown);
  EXPECT_FLOAT_EQ(static_cast<float>(state.secondsLeft), 0.5f);
  // Eight frames are one second, twice the message time. The message needs both the time and the
  // acknowledgement to go, and only the second is still missing here.
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_TRUE(oculus->GetDirectModeMessageState().shown) << "timed out, not acknowledged";
  oculus->AcknowledgeDirectModeMessage();
  Frame();
  EXPECT_FALSE(oculus->GetDirectModeMessageState().shown);
  KillRoot();

  // With the folder gone, a file found at the end could come only from the second root. Policy 1
  // would show the message in direct mode; on an extended desktop it neither shows nor writes the
  // file.
  std::filesystem::remove_all(temp_.PathOf("user"));
  shmd::SetScript(Dk2(true));
  oculus = MakeRoot(Definition(1));
  ASSERT_TRUE(oculus->HasHmd());
  EXPECT_FALSE(oculus->GetDirectModeMessageState().shown);
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(OculusWorld, TheHighestRequestedCorrectionAppliesToHeadPoses) {
  shmd::Script s = Dk2();
  // A pose is a time, a yaw and x, y, z, and it holds until the next one's time: at 10.0 the head
  // is still at z = 0.2, with no blending towards -0.8.
  s.poses = {{0.0, 0.0f, 0.0f, 0.0f, 0.2f}, {20.0, 0.0f, 0.1f, 0.0f, -0.8f}};
  shmd::SetScript(s);
  OculusComponent* oculus = MakeRoot(Definition());
  oMatrix44 pose;
  float p[4];
  oculus->GetHeadPose(&pose);
  pose.translation.Store(p);
  EXPECT_FLOAT_EQ(p[2], 0.2f);
  oculus->AddCorrectionRequest(1);
  oculus->AddCorrectionRequest(7);  // no such mode
  // Requests take effect in the next frame, not at the call. Mode 7 is dropped; were it counted,
  // the highest requested mode would be 7 and not 1.
  Frame();
  EXPECT_EQ(oculus->CorrectionMode(), 1);
  oculus->GetHeadPose(&pose);
  pose.translation.Store(p);
  EXPECT_FLOAT_EQ(p[2], -0.1f);
  // Two removals against one request. If the count went to -1, the request that follows would
  // bring it back to 0 and the mode would stay 0, not 1.
  oculus->RemoveCorrectionRequest(1);
  oculus->RemoveCorrectionRequest(1);  // never below 0
  oculus->AddCorrectionRequest(1);
  Frame();
  EXPECT_EQ(oculus->CorrectionMode(), 1);
  oculus->RemoveCorrectionRequest(1);
  Frame();
  EXPECT_EQ(oculus->CorrectionMode(), 0);

  // Mode 2 over the camera set up with the HMD: the head is moved into the
  // tracking volume, whose near face is at z = -0.075.
  oculus->AddCorrectionRequest(1);
  oculus->AddCorrectionRequest(2);
  Frame();
  EXPECT_EQ(oculus->CorrectionMode(), 2);
  oculus->GetHeadPose(&pose);
  pose.translation.Store(p);
  // Only the highest mode is applied: mode 1, also requested, would have pulled z from 0.2 to
  // -0.1.
  EXPECT_FLOAT_EQ(p[2], 0.2f) << "inside the volume";
  // At 30.0 the second pose holds, at x = 0.1 and z = -0.8. The near face reaches about 0.44 to
  // either side, so the nearest point lies straight ahead: x is kept and z becomes -0.075.
  shmd::AdvanceClock(20.0);
  oculus->GetHeadPose(&pose);
  pose.translation.Store(p);
  EXPECT_FLOAT_EQ(p[0], 0.1f);
  EXPECT_NEAR(p[2], -0.075f, 1e-5f) << "moved onto the near face";
}

TEST_F(OculusWorld, EyePosesFollowTheRenderingState) {
  shmd::Script s = Dk2();
  // The turn comes at 10.01 while the clock stays at 10.0, so the yaw tells which time a pose was
  // taken for: 0.2 for the predicted eye time, 0.0 for the current one.
  s.poses = {{0.0, 0.0f, 0.0f, 0.0f, 0.0f}, {10.01, 0.2f, 0.0f, 0.0f, 0.3f}};
  shmd::SetScript(s);
  OculusData d = Definition();
  d.predictionScale = 1.0f;  // eye times predicted from the frame timing
  OculusComponent* oculus = MakeRoot(d);
  ASSERT_TRUE(oculus->HasHmd());
  oculus->AddCorrectionRequest(1);
  // The zero-length frame puts the correction into effect and takes the frame timing that the eye
  // times come from.
  Frame(0.0f);
  ASSERT_GT(oculus->Timing().EyeTime(1), 10.01) << "eye 1 is predicted past the turn";
  struct Case {
    HmdDevice::RenderSetup setup;
    bool configures;
    uint32_t status;
    float yaw;
  } cases[] = {
      {{}, false, 0x03, 0.2f},                  // not configured: the predicted eye time
      {{1920, 1080, false}, true, 0x03, 0.2f},  // the game renders: likewise
      {{1920, 1080, true}, true, 3, 0.0f},      // the runtime renders: its pose, at its time
      {{0, 0, true}, false, 0, 0.0f},           // a failed set-up: nothing
  };
  // The set-ups follow one another on the same component, each replacing the last. The first case
  // skips the call to keep the unconfigured state; the last has no size but asks for runtime
  // rendering, so it is tried and fails.
  for (const Case& c : cases) {
    if (c.setup.width != 0 || c.setup.runtimeRenders) {
      EXPECT_EQ(oculus->ConfigureRendering(c.setup), c.configures);
    }
    oMatrix44 pose;
    EXPECT_EQ(oculus->GetEyePose(1, true, &pose), c.status) << oculus->GetRenderingState();
    float row0[4], p[4];
    pose.Row(0).Store(row0);
    pose.translation.Store(p);
    if (c.status != 0) {
      // Row 0 of a turn by a about the y axis is (cos a, 0, -sin a), so this gives back a with its
      // sign.
      EXPECT_NEAR(std::atan2(-row0[2], row0[0]), c.yaw, 1e-6f) << oculus->GetRenderingState();
      // Both poses, z = 0.0 and z = 0.3, lie behind the plane of mode 1, so either one ends at
      // -0.1 whichever time was used.
      EXPECT_FLOAT_EQ(p[2], -0.1f) << "the correction applies to eye poses";
    } else {
      EXPECT_EQ(row0[0], 1.0f) << "the identity";
    }
  }
}

TEST_F(OculusWorld, TimewarpRunsOverTheEyesScanOutOrTheCurrentTime) {
  shmd::Script s = Dk2();
  s.poses = {{0.0, 0.0f, 0.0f, 0.0f, 0.0f}, {10.05, 0.1f, 0.0f, 0.0f, 0.0f}};
  shmd::SetScript(s);
  OculusData d = Definition();
  d.predictionScale = 1.0f;
  OculusComponent* oculus = MakeRoot(d);
  ASSERT_TRUE(oculus->HasHmd());
  oMatrix44 rendered = oMatrix44::Identity();
  oMatrix44 warp[2];
  // Timing off: both ends at the current time, before the turn.
  oculus->SetFrameTimingEnabled(false);
  oculus->GetEyeTimewarpMatrices(0, rendered, warp);
  float row[4];
  warp[1].Row(0).Store(row);
  EXPECT_FLOAT_EQ(row[0], 1.0f);
  // Timing on: the scan-out of kind 2 ends a frame interval after it began,
  // past the turn.
  oculus->SetFrameTimingEnabled(true);
  Frame(0.0f);
  // These two conditions put the turn between the ends of the scan-out. If the timing in Dk2() is
  // changed, they fail first and point at the script, not at the matrices.
  ASSERT_GT(oculus->Timing().ScanOutEnd(0), 10.05);
  ASSERT_LT(oculus->Timing().ScanOutStart(0), 10.05);
  oculus->GetEyeTimewarpMatrices(0, rendered, warp);
  warp[0].Row(0).Store(row);
  EXPECT_FLOAT_EQ(row[0], 1.0f);
  // Entry 0 belongs to the start of the scan-out and entry 1 to its end. The rendered pose is the
  // identity, so entry 1 holds the whole turn of 0.1, with cos 0.1 = 0.995 in its first element.
  warp[1].Row(0).Store(row);
  EXPECT_NEAR(row[0], std::cos(0.1f), 1e-6f);
}

TEST_F(OculusWorld, RenderingAnswersFollowTheDensityAndAreEmptyWithoutAnHmd) {
  shmd::SetScript(Dk2());
  OculusComponent* oculus = MakeRoot(Definition());
  ASSERT_TRUE(oculus->HasHmd());
  EXPECT_EQ(oculus->GetRecommendedTextureSizes().width[0], 960);
  oculus->SetPixelsPerDisplayPixel(1.5f);
  // The size scales with the density: 960 * 1.5 = 1440.
  EXPECT_EQ(oculus->GetRecommendedTextureSizes().width[0], 1440);
  EXPECT_EQ(oculus->GetDeviceConstants().width, 1920);
  oMatrix44 camera;
  oculus->GetTrackingCameraPose(&camera);
  float p[4];
  camera.translation.Store(p);
  EXPECT_EQ(p[2], -2.5f);
  ASSERT_TRUE(oculus->ConfigureRendering({1920, 1080, false}));
  int texture = 0;
  const void* textures[2] = {&texture, &texture};
  EXPECT_EQ(oculus->EndFrame(textures).frameIndex, 2u);
  EXPECT_EQ(shmd::SubmittedFrames().size(), 1u);
  KillRoot();

  shmd::ClearScript();
  // Without an HMD the same calls return zeros and false, including EndFrame with textures that
  // were accepted a moment ago.
  OculusComponent* none = MakeRoot(Definition());
  ASSERT_FALSE(none->HasHmd());
  EXPECT_EQ(none->GetRecommendedTextureSizes().width[0], 0);
  EXPECT_FALSE(none->ConfigureRendering({1920, 1080, false}));
  EXPECT_EQ(none->GetRenderingState(), 0);
  EXPECT_EQ(none->EndFrame(textures).frameIndex, 0u);
  EXPECT_EQ(none->GetEyeFovUp(0), 0.0f);
  oMatrix44 pose;
  EXPECT_EQ(none->GetEyePose(0, false, &pose), 0u);
}

TEST_F(OculusWorld, ADirectModeHmdKeepsTheGraphicsFactoryAliveWithOneReference) {
  sd3d::Recorder recorder;
  // Installed before the system is created, so that the system's factory comes from the recorder.
  // It is uninstalled after the system's release, before the local recorder goes out of scope.
  sd3d::Install(&recorder);
  o3dSystem* system = o3dSystem::Create();
  ASSERT_NE(system, nullptr);
  ASSERT_NE(system->GetFactory(), nullptr);
  struct Case {
    bool hmd;
    bool extendedDesktop;
    uint32_t added;
  } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
  for (const Case& c : cases) {
    if (c.hmd) {
      shmd::Script s = Dk2(c.extendedDesktop);
      shmd::SetScript(s);
    } else {
      shmd::ClearScript();
    }
    // Read anew in each case, because the reference added by an earlier direct-mode HMD remains
    // and must not be counted again.
    const uint32_t before = system->GetFactory()->RefCount();
    OculusComponent* oculus = MakeRoot(Definition());
    ASSERT_EQ(oculus->HasHmd(), c.hmd);
    EXPECT_EQ(system->GetFactory()->RefCount(), before + c.added) << c.hmd << c.extendedDesktop;
    KillRoot();
    EXPECT_EQ(system->GetFactory()->RefCount(), before + c.added) << "never released";
  }
  system->Release();
  sd3d::Install(nullptr);
}

// The tracking volume's corners as its camera's frustum gives them: near
// face at z = -2.5 + 2.425, far face at z = 7.5, half heights tan(0.1037)
// times the distance from the camera, half widths 1.7396 times that.
struct VolumeCorners {
  float nearY, nearX, farY, farX;
};
VolumeCorners ExpectedCorners() {
  const double t = std::tan(0.2074 / 2.0);
  // The distances are 2.425 to the near face and 7.5 + 2.5 = 10 to the far one. With tan(0.1037) =
  // 0.1041 the half heights are about 0.252 and 1.041, the half widths about 0.439 and 1.810.
  return {float(t * 2.425), float(t * 2.425 * 1.7396), float(t * 10.0), float(t * 10.0 * 1.7396)};
}

TEST(OculusCorrection, TheTrackingVolumeIsTheFrustumOfItsCamera) {
  RenderCamera camera;
  OculusComponent::SetUpTrackingVolume(&camera);
  const VolumeCorners e = ExpectedCorners();
  ASSERT_EQ(camera.frustum.cornerCount, 8);
  for (int i = 0; i < 8; ++i) {
    float c[4];
    camera.frustum.corners[i].Store(c);
    // The corner index is three bits: 1 for right, 2 for top, 4 for far. Corner 5 is far, right
    // and bottom: (farX, -farY, 7.5).
    const bool isFar = (i & 4) != 0;
    const float x = isFar ? e.farX : e.nearX, y = isFar ? e.farY : e.nearY;
    EXPECT_NEAR(c[0], (i & 1) != 0 ? x : -x, 1e-4f) << i;
    EXPECT_NEAR(c[1], (i & 2) != 0 ? y : -y, 1e-4f) << i;
    EXPECT_NEAR(c[2], isFar ? 7.5f : -0.075f, 1e-4f) << i;
  }
}

// The nearest point of a quadrilateral face by brute force: a fine grid
// over it, for checking the correction independently of its geometry.
float GridDistanceToFace(const oVector4* corners, const int face[4], oVector4 p) {
  float best = 1e30f;
  const int n = 200;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const float u = float(i) / n, v = float(j) / n;
      // Bilinear over the corner order a, b, c, d around the face.
      const oVector4 a = corners[face[0]], b = corners[face[1]], c = corners[face[2]], d = corners[face[3]];
      // The weights reach a at (0, 0), b at (1, 0), c at (1, 1) and d at (0, 1). The face must
      // therefore be given around its edge; in a crossed order the grid would leave the face.
      const oVector4 q = (1 - u) * (1 - v) * a + u * (1 - v) * b + u * v * c + (1 - u) * v * d;
      best = std::min(best, Length3f(ClearW(q - p)));
    }
  }
  return best;
}

TEST(OculusCorrection, PositionsAreMovedOntoTheNearestPointOfTheirVolume) {
  RenderCamera volume;
  OculusComponent::SetUpTrackingVolume(&volume);
  const VolumeCorners e = ExpectedCorners();
  // Mode 1 limits z to at most -0.1 and keeps x and y. In mode 2 a point off a face keeps two
  // coordinates, off an edge one, off a corner none: (0.3, 3, 9) goes to the far top edge at (0.3,
  // 1.041, 7.5).
  struct Case {
    const char* what;
    int32_t mode;
    float in[3];
    float out[3];
  } cases[] = {
      {"mode 0 moves nothing", 0, {0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 30.0f}},
      {"mode 1 behind the plane", 1, {0.3f, 0.2f, 0.5f}, {0.3f, 0.2f, -0.1f}},
      {"mode 1 in front of it", 1, {0.3f, 0.2f, -0.5f}, {0.3f, 0.2f, -0.5f}},
      {"inside", 2, {0.1f, -0.2f, 1.0f}, {0.1f, -0.2f, 1.0f}},
      {"before the near face", 2, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -0.075f}},
      {"beyond the far face", 2, {0.1f, 0.2f, 9.0f}, {0.1f, 0.2f, 7.5f}},
      {"beyond the far top right corner", 2, {3.0f, 2.0f, 9.0f}, {e.farX, e.farY, 7.5f}},
      {"beyond the near bottom left corner", 2, {-1.0f, -1.0f, -1.0f}, {-e.nearX, -e.nearY, -0.075f}},
      {"beyond the far top edge", 2, {0.3f, 3.0f, 9.0f}, {0.3f, e.farY, 7.5f}},
      {"unknown mode", 5, {0.0f, 0.0f, -9.0f}, {0.0f, 0.0f, -9.0f}},
  };
  for (const Case& c : cases) {
    float p[3] = {c.in[0], c.in[1], c.in[2]};
    OculusComponent::CorrectPosition(c.mode, volume, p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.out[k], 1e-4f) << c.what << " " << k;
  }

  // Above the top face and beside a side face, where the answer is a point
  // inside a face: no point of any face is nearer than the one chosen, and
  // the chosen point lies on the volume.
  const int faces[6][4] = {{0, 2, 3, 1}, {0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 1, 5, 4}, {5, 7, 6, 4}};
  // The side faces slant, so limiting the axes one by one would not give the nearest point. The
  // first probe, straight above the near edge, moves along z as well, from -0.075 to about 0.41.
  const float probes[][3] = {{0.0f, 5.0f, -0.075f}, {0.2f, 2.0f, 3.0f}, {4.0f, 0.1f, 2.0f}, {-3.0f, -0.5f, 6.0f}};
  for (const auto& in : probes) {
    float p[3] = {in[0], in[1], in[2]};
    OculusComponent::CorrectPosition(2, volume, p);
    const oVector4 from(in[0], in[1], in[2], 0.0f);
    const float moved = Length3f(oVector4(p[0], p[1], p[2], 0.0f) - from);
    float nearest = 1e30f;
    for (const auto& face : faces) nearest = std::min(nearest, GridDistanceToFace(volume.frustum.corners, face, from));
    // Grid points lie on the faces, so their best distance cannot be below the true one, and the
    // first bound holds up to rounding. The second allows for the grid's coarseness: on the widest
    // face a cell is about 0.018 wide.
    EXPECT_LE(moved, nearest + 1e-4f) << in[0] << " " << in[1] << " " << in[2];
    EXPECT_GE(moved, nearest - 0.02f) << "a grid point lies within a cell of the nearest point";
    // On the volume: inside every plane up to rounding.
    for (int i = 0; i < 6; ++i) {
      const oVector4 plane = volume.frustum.planes[i];
      // The planes face outwards, so a point inside gives at most 0. The distance checks need this
      // one beside them: a move of the right length in a wrong direction would pass them.
      EXPECT_LE(Dot3f(plane, oVector4(p[0], p[1], p[2], 0.0f)) - plane.w(), 1e-4f) << i;
    }
  }
}

// The debug display's side of the page: the lines it is given.
class RecordingPanel final : public DebugPanel {
 public:
  bool EditFloat2(const char*, float*) override { return false; }
  void AddText(uint64_t, const oStringA& text) override { lines.push_back(text.Text()); }
  std::vector<std::string> lines;
};

}  // namespace

TEST(OculusDebugValues, ThePageShowsItsThreeValuesAndKeepsThemOnTheirGrid) {
  OculusDebugValues page;
  EXPECT_STREQ(page.PageName(), "Oculus");
  EXPECT_EQ(page.TabCount(), 1);
  RecordingPanel panel;
  page.PrintTab(1, &panel);
  // With one tab, 1 is already out of range, and the page prints nothing for it.
  EXPECT_TRUE(panel.lines.empty());
  page.PrintTab(0, &panel);
  EXPECT_EQ(panel.lines, (std::vector<std::string>{"InnerSphereRadius 0.30", "OuterSphereRadius 0.70",
                                                   "InnerSphereFwdOffset 0.00"}));
  struct Case {
    int32_t index;
    int32_t steps;
    bool accepted;
    float value;
  } cases[] = {
      {0, 1, true, 0.31f}, {0, -31, true, 0.0f},    {1, 29, true, 0.99f}, {1, 5, true, 1.0f},
      {2, -1, true, 0.0f}, {2, 100000, true, 1.0f}, {3, 1, false, 0.0f},  {-1, 1, false, 0.0f},
  };
  // The rows act on one page in turn: value 0 goes from 0.30 to 0.31 and, 31 steps down, to 0;
  // value 1 from 0.70 to 0.99 and is then held at 1.0. A refused index has no value to read, so
  // At() is left out for it.
  for (const Case& c : cases) {
    EXPECT_EQ(page.Adjust(c.index, c.steps), c.accepted) << c.index << " " << c.steps;
    if (c.accepted) {
      EXPECT_FLOAT_EQ(page.At(c.index).value, c.value) << c.index << " " << c.steps;
    }
  }
  // Thirty single steps from 0.70 land on 1.00 exactly, not beside it.
  OculusDebugValues fresh;
  for (int i = 0; i < 30; ++i) fresh.Adjust(1, 1);
  // Compared exactly on purpose. Adding 0.01 thirty times in float would gather rounding errors,
  // so the value has to be formed from a whole number of steps.
  EXPECT_EQ(fresh.At(1).value, 100 * OculusDebugValues::kStep);
}
