// Head trackers over the platform's fake tracker programs: registry look-up,
// priority, the tracker states and their time-outs, the pose arithmetic
// and the component's life in an object world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/input/hmd/head_tracker.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "platform/headtrack/strk.h"
#include "src/core/file/file_system.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr float kStep = 0.125f;  // exact in binary: timers meet their limits exactly
constexpr float kDegrees = 0.017453292f;

class HeadTrackerWorld : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(16));  // the prototypes' data
    params_ = std::make_unique<GenericParamTable>();
    global_.Register(InterfaceIdFor<GenericParamTable>(), params_.get());
    HeadTrackerModule::StartUp();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    KillRoot();
    factory_.reset();
    system_.reset();
    context_.reset();
    HeadTrackerModule::ShutDown();
    EXPECT_EQ(strk::LoadedLibraryCount(), 0u);
    strk::ClearFakes();
    params_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // The registry file with the programs' "Path" values (empty: left out),
  // and an empty library file at each located path.
  void Install(const std::string& freeTrackFolder, const std::string& trackIRFolder) {
    std::string text = "# the tracker programs\n";
    if (!freeTrackFolder.empty()) text += "[Software\\FreeTrack\\FreeTrackClient]\nPath=" + freeTrackFolder + "\n";
    if (!trackIRFolder.empty()) {
      text += "[Software\\NaturalPoint\\NATURALPOINT\\NPClient Location]\nPath=" + trackIRFolder + "\n";
    }
    const std::string registry = temp_.PathOf("registry.txt");
    std::ofstream(registry, std::ios::binary) << text;
    strk::SetRegistryFile(registry);
    if (!freeTrackFolder.empty()) {
      std::filesystem::create_directories(freeTrackFolder);
      std::ofstream(freeTrackFolder + "/FreeTrackClient.dll") << "";
      freeTrack_ = strk::RegisterFreeTrackFake(freeTrackFolder + "/FreeTrackClient.dll");
      freeTrack_->record.cameraWidth = 640;
      freeTrack_->record.cameraHeight = 480;
    }
    if (!trackIRFolder.empty()) {
      std::filesystem::create_directories(trackIRFolder);
      std::ofstream(trackIRFolder + "/NPClient.dll") << "";
      trackIR_ = strk::RegisterTrackIRFake(trackIRFolder + "/NPClient.dll");
    }
  }
  // The TrackIR program's next frame (the fake scrambles it on the way).
  void TrackIRFrame(uint16_t signature, uint16_t status = 0, float yaw = 0.0f) {
    strk::TrackIRBlock block{};
    block.signature = signature;
    block.status = status;
    block.yaw = yaw;
    trackIR_->block = block;
  }

  HeadTrackerComponent* MakeRoot(HeadTrackerSettings settings = {2.0f, 3.0f, 0.5f, 0.3f}) {
    HeadTrackerData data{};
    data.settings = settings;
    prototype_ = std::make_unique<ObjectPrototype>("Root");
    EXPECT_TRUE(prototype_->AddComponentByKey(HeadTrackerComponent::kClassKey, &data, sizeof data));
    root_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(root_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    for (int i = 0; i < 50 && !root_.IsLive(); ++i) system_->RunPass(kStep);
    EXPECT_TRUE(root_.IsLive());
    return static_cast<HeadTrackerComponent*>(object->Components()[0]);
  }
  void Frame(float dt = kStep) {
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  void KillRoot() {
    if (!root_.IsSet()) return;
    root_.KillObject(0);
    for (int i = 0; i < 200 && system_->ObjectCount() != 0; ++i) Frame();
    root_.Reset();
  }
  float Active() { return *params_->GetOrInsertFloat(HeadTrackerComponent::kActiveValue); }
  static size_t Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  std::string Folder(const char* name) const { return temp_.PathOf(name); }

  test_support::TempFolder temp_{"head_tracker_"};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<GenericParamTable> params_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle root_;
  strk::FakeFreeTrack* freeTrack_ = nullptr;
  strk::FakeTrackIR* trackIR_ = nullptr;
};

TEST_F(HeadTrackerWorld, LocatingALibraryFromItsRegistryValue) {
  struct Case {
    const char* registry;  // the file's text
    const char* expected;
  };
  const Case cases[] = {
      {"[Software\\FreeTrack\\FreeTrackClient]\nPath=/opt/ft/\n", "/opt/ft/FreeTrackClient.dll"},
      {"[Software\\FreeTrack\\FreeTrackClient]\nPath=/opt/ft\n", "/opt/ft\\FreeTrackClient.dll"},
      {"[software\\freetrack\\FREETRACKCLIENT]\npath=C:\\Tracker\\\r\n", "C:\\Tracker\\FreeTrackClient.dll"},
      {"[Software\\FreeTrack\\FreeTrackClient]\nPath=\n", "\\FreeTrackClient.dll"},
      {"[Software\\FreeTrack\\FreeTrackClient]\nFolder=/opt/ft/\n", ""},  // no "Path"
      {"[Software\\FreeTrack\\Other]\nPath=/opt/ft/\n", ""},              // no key
  };
  for (const Case& c : cases) {
    std::ofstream(temp_.PathOf("registry.txt"), std::ios::binary) << c.registry;
    strk::SetRegistryFile(temp_.PathOf("registry.txt"));
    EXPECT_EQ(LocateTrackerLibrary("Software\\FreeTrack\\FreeTrackClient", "FreeTrackClient.dll"), oStringA(c.expected))
        << c.registry;
  }
  strk::SetRegistryFile("");
  EXPECT_EQ(LocateTrackerLibrary("Software\\FreeTrack\\FreeTrackClient", "FreeTrackClient.dll"), oStringA());
}

TEST_F(HeadTrackerWorld, WithoutTrackerProgramsTheUpdateNeverRuns) {
  HeadTrackerComponent* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  EXPECT_FALSE(component->HasTrackers());
  EXPECT_FALSE(component->Subscribed());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(component->IsActive());
  EXPECT_EQ(Active(), 0.0f);
  oMatrix44 transform;
  component->GetHeadTransform(&transform);
  for (int row = 0; row < 3; ++row) {
    for (int lane = 0; lane < 3; ++lane) {
      float values[4];
      transform.rows[row].Store(values);
      EXPECT_FLOAT_EQ(values[lane], row == lane ? 1.0f : 0.0f);
    }
  }
}

TEST_F(HeadTrackerWorld, TrackIRComesFirstAndFreeTrackWaitsWhileItDelivers) {
  Install(Folder("ft/"), Folder("np"));
  TrackIRFrame(1, 0, 4500.0f);  // 45 degrees in hundredths
  HeadTrackerComponent* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  ASSERT_EQ(component->Trackers().size(), 2u);
  EXPECT_STREQ(component->Trackers()[0]->Name(), "TrackIR");
  EXPECT_STREQ(component->Trackers()[1]->Name(), "FreeTrack");
  EXPECT_TRUE(component->Subscribed());
  // The load set the timer to the bind delay: the first poll binds.
  Frame();
  EXPECT_EQ(component->Trackers()[0]->State(), HeadTracker::kTracking);
  EXPECT_EQ(trackIR_->calls,
            (std::vector<std::string>{"load", "NP_GetSignature", "NP_RegisterWindowHandle null", "NP_RequestData 119",
                                      "NP_RegisterProgramProfileID 4711", "NP_StartDataTransmission"}));
  const float freeTrackTimer = component->Trackers()[1]->Timer();
  for (uint16_t signature = 2; signature < 6; ++signature) {
    TrackIRFrame(signature, 0, 4500.0f);
    Frame();
    EXPECT_EQ(component->ActiveIndex(), 0u);
  }
  EXPECT_TRUE(component->IsActive());
  EXPECT_EQ(Count(freeTrack_->calls, "FTGetData"), 0u);
  EXPECT_EQ(component->Trackers()[1]->Timer(), freeTrackTimer);  // its timer stood still
  float rotation[4];
  component->GetRotation().Store(rotation);
  EXPECT_NEAR(rotation[0], -45.0f * kDegrees * 2.0f, 1e-5f);
  // A pure yaw of a quarter turn: the Y axis stays, X and Z swap places.
  oMatrix44 transform;
  component->GetHeadTransform(&transform);
  float rows[3][4];
  for (int row = 0; row < 3; ++row) transform.rows[row].Store(rows[row]);
  EXPECT_NEAR(rows[1][0], 0.0f, 1e-6f);
  EXPECT_NEAR(rows[1][1], 1.0f, 1e-6f);
  EXPECT_NEAR(rows[1][2], 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(rows[0][2]), 1.0f, 1e-6f);
  EXPECT_NEAR(rows[0][2], -rows[2][0], 1e-6f);
}

TEST_F(HeadTrackerWorld, ATrackIRWithAnotherSignatureNeverBindsAndFreeTrackDelivers) {
  Install(Folder("ft"), Folder("np"));
  trackIR_->second = "another program";
  freeTrack_->record.yaw = 0.5f;
  freeTrack_->record.pitch = 0.25f;
  freeTrack_->record.roll = -0.125f;
  freeTrack_->record.x = 10.0f;
  freeTrack_->record.y = -20.0f;
  freeTrack_->record.z = 30.0f;
  HeadTrackerComponent* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  Frame();  // both bind
  EXPECT_EQ(component->ActiveIndex(), 2u);
  for (int i = 0; i < 11; ++i) {
    Frame();
    EXPECT_EQ(component->ActiveIndex(), 1u);
  }
  const HeadTracker& trackIR = *component->Trackers()[0];
  EXPECT_EQ(trackIR.State(), HeadTracker::kLoaded);
  EXPECT_EQ(strk::LoadedLibraryCount(), 2u);
  // Frame 1 binds at once; then one comparison each time the timer passes
  // the bind delay (0.5 s: every fifth frame of 0.125 s), at frames 6 and 11.
  EXPECT_EQ(Count(trackIR_->calls, "NP_GetSignature"), 3u);
  EXPECT_EQ(Count(freeTrack_->calls, "FTGetData"), 11u);
  EXPECT_EQ(Count(freeTrack_->calls, "FTReportName 4711"), 1u);
  EXPECT_EQ(Count(freeTrack_->calls, "FTGetDllVersion"), 1u);
  EXPECT_TRUE(component->IsActive());  // whichever tracker answers
  float rotation[4], position[4];
  component->GetRotation().Store(rotation);
  component->GetPosition().Store(position);
  const float r = 57.31f * kDegrees * 2.0f;
  EXPECT_NEAR(rotation[0], -0.5f * r, 1e-5f);
  EXPECT_NEAR(rotation[1], -0.25f * r, 1e-5f);
  EXPECT_NEAR(rotation[2], -0.125f * r, 1e-5f);
  EXPECT_EQ(rotation[3], 0.0f);
  EXPECT_NEAR(position[0], 10.0f * 0.001f * 3.0f, 1e-6f);
  EXPECT_NEAR(position[1], -20.0f * 0.001f * 3.0f, 1e-6f);
  EXPECT_NEAR(position[2], -30.0f * 0.001f * 3.0f, 1e-6f);
}

TEST_F(HeadTrackerWorld, FreeTrackKeepsAnsweringUntilTheDataTimeOut) {
  Install(Folder("ft"), "");
  freeTrack_->record.yaw = 1.0f;
  HeadTrackerComponent* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  Frame();  // binds
  Frame();
  EXPECT_TRUE(component->IsActive());
  freeTrack_->delivering = false;
  // Time-out 0.3 s at 0.125 s a frame: two polls keep it, the third passes
  // it and still answers, the next ones do not.
  const bool answers[] = {true, true, true, false, false};
  for (bool expected : answers) {
    Frame();
    EXPECT_EQ(component->IsActive(), expected);
  }
  float rotation[4];
  component->GetRotation().Store(rotation);
  EXPECT_EQ(rotation[0], 0.0f);
  EXPECT_EQ(component->Trackers()[0]->State(), HeadTracker::kBound);
  // Valid data again: tracking, and the title reported once more.
  freeTrack_->delivering = true;
  Frame();
  EXPECT_TRUE(component->IsActive());
  EXPECT_EQ(Count(freeTrack_->calls, "FTReportName 4711"), 2u);
}

TEST_F(HeadTrackerWorld, TrackIRSignaturesAndStatus) {
  Install("", Folder("np"));
  TrackIRFrame(0);  // a first signature of 0 counts as unchanged
  HeadTrackerComponent* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  Frame();  // binds: state 3
  const HeadTracker& tracker = *component->Trackers()[0];
  // State 3 repeats the frame until the time-out, then waits for new data.
  for (bool expected : {true, true, true, false, false}) {
    Frame();
    EXPECT_EQ(component->IsActive(), expected);
  }
  EXPECT_EQ(tracker.State(), HeadTracker::kBound);
  TrackIRFrame(7);
  Frame();
  EXPECT_TRUE(component->IsActive());
  EXPECT_EQ(tracker.State(), HeadTracker::kTracking);
  // A non-zero status sends it to waiting at once; that poll still answers.
  TrackIRFrame(8, 1);
  Frame();
  EXPECT_TRUE(component->IsActive());
  EXPECT_EQ(tracker.State(), HeadTracker::kBound);
  Frame();
  EXPECT_FALSE(component->IsActive());
  // A failed read unloads the library and starts over after a second.
  trackIR_->dataResult = 5;
  TrackIRFrame(9);
  Frame();
  EXPECT_EQ(tracker.State(), HeadTracker::kUnloaded);
  EXPECT_EQ(Count(trackIR_->calls, "NP_StopDataTransmission"), 1u);
  EXPECT_EQ(Count(trackIR_->calls, "NP_UnregisterWindowHandle"), 1u);
  EXPECT_EQ(strk::LoadedLibraryCount(), 0u);
  trackIR_->dataResult = 0;
  for (int i = 0; i < 8; ++i) Frame();  // 1.0 s: not yet past
  EXPECT_EQ(tracker.State(), HeadTracker::kUnloaded);
  Frame();
  EXPECT_EQ(tracker.State(), HeadTracker::kLoaded);
  EXPECT_EQ(Count(trackIR_->calls, "load"), 2u);
}

TEST_F(HeadTrackerWorld, MissingExportsAndRefusedLoads) {
  struct Case {
    const char* what;
    bool freeTrack;
    const char* missing;
    bool refuse;
    int32_t state;
  };
  const Case cases[] = {
      {"FreeTrack without FTReportName", true, "FTReportName", false, HeadTracker::kGivenUp},
      {"FreeTrack without FTGetData", true, "FTGetData", false, HeadTracker::kGivenUp},
      {"TrackIR without NP_GetSignature", false, "NP_GetSignature", false, HeadTracker::kGivenUp},
      {"TrackIR without NP_ReCenter", false, "NP_ReCenter", false, HeadTracker::kGivenUp},
      {"a FreeTrack library that does not load", true, "", true, HeadTracker::kUnloaded},
  };
  for (const Case& c : cases) {
    Install(c.freeTrack ? Folder("ft") : "", c.freeTrack ? "" : Folder("np"));
    std::set<std::string>& missing = c.freeTrack ? freeTrack_->missing : trackIR_->missing;
    if (*c.missing != 0) missing.insert(c.missing);
    if (c.freeTrack) freeTrack_->refuseLoad = c.refuse;
    HeadTrackerComponent* component = MakeRoot();
    ASSERT_NE(component, nullptr) << c.what;
    for (int i = 0; i < 15; ++i) Frame();
    EXPECT_EQ(component->Trackers()[0]->State(), c.state) << c.what;
    EXPECT_FALSE(component->IsActive()) << c.what;
    EXPECT_EQ(strk::LoadedLibraryCount(), 0u) << c.what;
    if (c.refuse) {
      EXPECT_EQ(Count(freeTrack_->calls, "load"), 8u) << c.what;  // at start, then every poll past 1 s
    }
    KillRoot();
    strk::ClearFakes();
  }
}

TEST_F(HeadTrackerWorld, StoppingStopsTheTransmissionAndFreesTheLibraries) {
  Install(Folder("ft"), Folder("np"));
  TrackIRFrame(3);
  HeadTrackerComponent* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  Frame();
  Frame();
  EXPECT_EQ(strk::LoadedLibraryCount(), 2u);
  KillRoot();
  EXPECT_EQ(strk::LoadedLibraryCount(), 0u);
  EXPECT_EQ(Count(trackIR_->calls, "NP_StopDataTransmission"), 1u);
  EXPECT_EQ(Count(trackIR_->calls, "NP_UnregisterWindowHandle"), 1u);
  EXPECT_EQ(Count(freeTrack_->calls, "free"), 1u);
}

}  // namespace
