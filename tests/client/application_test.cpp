// The client application: thread plan, start-up, the frame's phases and hub
// row, quitting, services, folders, options and the shutdown order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/client_application.h"
#include "client/client_graphics.h"
#include "client/client_modules.h"
#include "engine/objects/interface_names.h"
#include "engine/streaming/streaming_hub.h"
#include "engine/streaming/streaming_module.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "src/core/app/command_line.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/static_registration.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "tests/support/client_folder.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/container_writer.h"

namespace client_app_test {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// --- The thread plan through the application -------------------------------------

struct ThreadPlanCase {
  uint32_t processors;
  bool display;
  const char* commandLine;
  uint32_t numWorkerThreads;
  uint32_t minSpareCores;
  bool useThreadPriorities;
  uint32_t workers;
  int32_t renderBit;
  bool startWorkers;
  int32_t priority;
};

TEST(ApplicationThreadPlanTest, FollowsTheConfigurationTheDisplayAndTheSwitchesInAnyCase) {
  const ThreadPlanCase cases[] = {
      {1, false, "", 6, 0, true, 0, 0, false, -102},
      {2, false, "", 6, 0, true, 1, 0, true, -102},
      {4, false, "", 6, 0, true, 3, 0, true, -104},
      {16, false, "", 6, 0, true, 6, 0, true, -104},  // 16 processors count as 8
      {8, false, "", 7, 0, true, 6, 0, true, -104},   // 7 or more reads as 6
      {8, false, "", 3, 0, true, 3, 0, true, -104},
      {8, false, "-LimitWorkers", 6, 0, true, 3, 0, true, -104},
      {8, false, "-LimitWorkers", 6, 6, true, 1, 0, true, -104},
      {8, false, "", 6, 20, true, 0, 0, true, -104},
      {3, false, "-MultipleClients", 6, 0, true, 1, 0, true, -102},
      {4, false, "", 6, 0, false, 3, 0, true, -102},
      {2, true, "", 6, 0, true, 0, 1, false, -102},
      {3, true, "", 6, 0, true, 1, 2, true, -102},
      {4, true, "-NoPerfOpt", 6, 0, true, 2, 3, true, -102},
      {8, true, "-limitworkers", 6, 0, true, 2, 7, true, -104},
      {8, true, "-NOPERFOPT -Unknown", 6, 0, true, 6, 7, true, -102},
      // One processor with a display: "Render" must not take the RunLoop's bit 0.
      {1, true, "", 6, 0, true, 0, 1, false, -102},
  };
  for (const ThreadPlanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "E=" << c.processors << " display=" << c.display << " '" << c.commandLine
                                    << "' NumWorkerThreads=" << c.numWorkerThreads
                                    << " MinSpareCores=" << c.minSpareCores);
    CommandLine::Parse(c.commandLine);
    AppConfig config;
    config.threads.numWorkerThreads = c.numWorkerThreads;
    config.threads.minSpareCores = c.minSpareCores;
    config.threads.useThreadPriorities = c.useThreadPriorities;
    const WorkerPlan plan = PlanApplicationThreads(c.processors, c.display, config);
    EXPECT_EQ(plan.workerCount, c.workers);
    EXPECT_EQ(plan.createRenderThread, c.display);
    if (c.display) {
      EXPECT_EQ(plan.renderBit, c.renderBit);
    }
    EXPECT_EQ(plan.startWorkers, c.startWorkers);
    EXPECT_EQ(plan.priorityCode, c.priority);
    for (uint32_t i = 0; i < plan.workerCount; ++i) EXPECT_EQ(plan.workerBits[i], static_cast<int32_t>(i + 1));
  }
  CommandLine::Parse("");
}

// --- The application in a temporary folder ------------------------------------------

class ClientApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    // The named folders go into the temporary folder.
    test_support::PointUserFoldersInto(folder_);
    test_support::WriteClientAppConfig(folder_, "apptest");
    CommandLine::Parse("");
    app_ = MakeApp();
  }
  void TearDown() override {
    if (app_ != nullptr && initialised_) app_->ShutDown();
    app_.reset();
  }
  std::unique_ptr<ClientApplication> MakeApp() {
    auto app = std::make_unique<ClientApplication>();
    app->SetBaseFolder(oStringA(folder_.c_str()));
    app->SetProcessorCount(4);
    return app;
  }
  void Init() {
    ASSERT_EQ(app_->Init(), 0);
    initialised_ = true;
  }
  void ShutDown() {
    app_->ShutDown();
    initialised_ = false;
  }
  std::string Log() { return ReadWholeFile(folder_ + "Logs/apptest.log"); }

  test_support::TempFolder temp_{"client_app_test_"};
  const std::string folder_ = temp_.Path() + "/";
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
};

TEST_F(ClientApplicationTest, HeadlessStartUpUsesTheRunLoopBitForRenderingAndReadsTheConfiguration) {
  Init();
  EXPECT_FALSE(app_->HasDisplay());
  const ApplicationJobs& jobs = app_->Jobs();
  ASSERT_TRUE(jobs.started);
  EXPECT_FALSE(jobs.plan.createRenderThread);
  EXPECT_EQ(jobs.plan.workerCount, 2u);  // from AppConfig.xml
  EXPECT_EQ(jobs.renderThreadMask, 0u);
  ASSERT_NE(jobs.kernelQueue, nullptr);
  ASSERT_NE(jobs.renderQueue, nullptr);
  EXPECT_EQ(jobs.kernelQueue->AffinityMask(), 1u);
  EXPECT_EQ(jobs.renderQueue->AffinityMask(), 1u);
  const ApplicationJobQueueMasks masks = app_->GetJobMasks();
  EXPECT_EQ(masks.resourceThreadBit, 0);
  EXPECT_STREQ(app_->GetConfig().network.logFile.Text(), "apptest");
  // The debug output is undated and always opened.
  EXPECT_EQ(access((folder_ + "Logs/debugOutput.01.log").c_str(), F_OK), 0);
  EXPECT_NE(Log().find("Application started"), std::string::npos);
}

TEST_F(ClientApplicationTest, MalformedLocalConfigurationIsLoggedWithFileAndLine) {
  WriteWholeFile(folder_ + "AppConfigLocal.xml", "<AppConfig>\n<Threads>\n</AppConfig>\n");
  Init();
  EXPECT_EQ(app_->Jobs().plan.workerCount, 2u);  // the first file's value
  ShutDown();
  const std::string log = Log();
  EXPECT_NE(log.find("Configuration error: " + folder_ + "AppConfigLocal.xml: parsing XML, line 3"), std::string::npos)
      << log;
}

// Without a configuration file, with one that does not parse, or with an
// empty "LogFile", the log is written under the shipped file's name.
TEST_F(ClientApplicationTest, RunsWithNoConfigurationAtAllAndStillLogs) {
  struct Case {
    const char* what;
    const char* file;  // null: no "AppConfig.xml"
    const char* note;  // null: none
  };
  const Case cases[] = {
      {"no file", nullptr, nullptr},
      {"a file that does not parse", "<AppConfig><Network>", "Configuration error: "},
      {"an empty log name", "<AppConfig><Network><LogFile></LogFile></Network></AppConfig>",
       "Configuration error: LogFile is empty; the default name is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_ + "Logs");
    std::remove((folder_ + "AppConfig.xml").c_str());
    if (c.file != nullptr) WriteWholeFile(folder_ + "AppConfig.xml", c.file);
    app_ = MakeApp();
    Init();
    EXPECT_EQ(app_->Jobs().plan.workerCount, 3u);  // defaults on 4 processors
    EXPECT_STREQ(app_->GetConfig().network.logFile.Text(), "client");
    EXPECT_FALSE(app_->GetConfig().network.upnpEnabled);
    ShutDown();
    const std::string log = ReadWholeFile(folder_ + "Logs/client.log");
    EXPECT_NE(log.find("Application started"), std::string::npos) << log;
    if (c.note != nullptr) {
      EXPECT_NE(log.find(c.note), std::string::npos) << log;
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ + "Logs/.log"));
  }
}

// A probe list in a hub: records the hub's name (and the frame time it got).
class AppTestHubProbe final : public UpdatePassInvoker {
 public:
  AppTestHubProbe(const FrameHubEntry& entry, std::vector<std::string>* events, std::vector<float>* times)
      : entry_(entry), events_(events), times_(times) {}
  ~AppTestHubProbe() = default;
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    bool member = false;
    for (uint32_t i = 0; i < list.LiveCount(); ++i) member = member || list.LiveEntry(i) != nullptr;
    list.Compact();  // drops the holes an unsubscribe leaves
    if (!member) return;
    events_->push_back(entry_.name);
    if (entry_.argument == FrameHubArgument::kFrameTime || entry_.argument == FrameHubArgument::kPreviousFrameTime) {
      times_->push_back(*static_cast<const float*>(argument));
    } else {
      times_->push_back(-1.0f);
    }
  }
  void Subscribe() { ASSERT_NE(SubscriberSlot::Subscribe(slot_, *entry_.hub, *this), nullptr); }
  void Unsubscribe() { SubscriberSlot::Unsubscribe(slot_, *entry_.hub, *this); }
  const FrameHubEntry& Entry() const { return entry_; }

 private:
  FrameHubEntry entry_;
  std::vector<std::string>* events_;
  std::vector<float>* times_;
  SubscriberSlot slot_;
};

void AppTestTraceInto(void* context, const char* step) {
  static_cast<std::vector<std::string>*>(context)->push_back(std::string("[") + step + "]");
}

std::vector<std::string> ExpectedFrame(bool withLateHubs) {
  std::vector<std::string> e = {"[FrameStart]",         "[ApplicationStep]", "EarlyFrameHub", "ApplicationPhaseHub5",
                                "ApplicationPhaseHub3", "[EarlyHubs]",       "GamePhaseHubH", "GamePhaseHubD"};
  if (withLateHubs) {
    e.push_back("[LateHubs]");
    e.push_back("LateGlobalHub");
    e.push_back("GamePhaseHubE");
  }
  e.push_back("[MidFrame]");
  e.push_back("MidFrameHub");
  for (uint32_t i = 0; i < 84; ++i) {
    if (i == 2) continue;  // "InitMT" runs in the game step
    char name[16];
    std::snprintf(name, sizeof(name), "GlobalHub%02u", i);
    e.push_back(name);
  }
  const char* rest[] = {"[GameStep]",
                        "[BeforeNetworkStep]",
                        "[NetworkStep]",
                        "ActivityUpdateHub",
                        "ComponentUpdateHub",
                        "ApplicationPhaseHub6",
                        "InitMT",
                        "SceneShiftUpdateHub",
                        "FrameUpdateHub",
                        "RenderCellQueryHub",
                        "RenderCellContentHub",
                        "SceneSpeedUpdateHub",
                        "SceneMainViewUpdateHub",
                        "GamePhaseHubA",
                        "GamePhaseHubB",
                        "GamePhaseHubC",
                        "[InputUpdate]",
                        "PostUpdateHub",
                        "ApplicationPhaseHub1",
                        "ApplicationPhaseHub2",
                        "PreFrameEndHub",
                        "FrameEndHub",
                        "[RenderPrep]",
                        "MaterialRebuildHub",
                        "RenderHandoverHub",
                        "ApplicationPhaseHub4",
                        "[Render]",
                        "SceneRenderSubmissionHub",
                        "GamePhaseHubF",
                        "GamePhaseHubG",
                        "[FrameEnd]",
                        "[ExecuteQueued]",
                        "[NextFrame]",
                        "[FlushQueued]"};
  for (const char* r : rest) e.push_back(r);
  return e;
}

TEST_F(ClientApplicationTest, OneHeadlessFrameRunsThePhasesAndEveryHubInTheStatedOrder) {
  Init();
  std::vector<std::string> events;
  std::vector<float> times;
  std::vector<std::unique_ptr<AppTestHubProbe>> probes;
  for (uint32_t i = 0; i < app_->HubRowCount(); ++i) {
    probes.push_back(std::make_unique<AppTestHubProbe>(app_->HubRow()[i], &events, &times));
    probes.back()->Subscribe();
  }
  // Every global hub is in the row exactly once, plus the client's own.
  uint32_t globals = 0;
  for (uint32_t i = 0; i < app_->HubRowCount(); ++i) globals += GlobalHubIndex(app_->HubRow()[i].hub) >= 0 ? 1 : 0;
  EXPECT_EQ(globals, kGlobalHubCount);

  app_->SetTraceHook(&AppTestTraceInto, &events);
  JobQueue* kernel = app_->Jobs().kernelQueue;
  JobQueue* render = app_->Jobs().renderQueue;
  const uint32_t kernelFence = kernel->CompletedFence();
  const uint32_t renderFence = render->CompletedFence();
  app_->UpdateFrame(0.02);
  EXPECT_EQ(events, ExpectedFrame(false));  // the first frame runs no late hubs
  // Each phase was a job on the kernel queue, waited on through its fence.
  EXPECT_EQ(kernel->CompletedFence() - kernelFence, 8u);
  EXPECT_EQ(render->CompletedFence(), renderFence);

  events.clear();
  times.clear();
  app_->UpdateFrame(0.05);
  EXPECT_EQ(events, ExpectedFrame(true));
  EXPECT_EQ(kernel->CompletedFence() - kernelFence, 16u);
  EXPECT_EQ(render->CompletedFence() - renderFence, 1u);  // the late hubs' job
  // Late hubs get the previous frame's time, the others this frame's.
  std::vector<std::string> hubEvents;
  for (const std::string& e : events)
    if (e[0] != '[') hubEvents.push_back(e);
  ASSERT_EQ(hubEvents.size(), times.size());
  for (size_t i = 0; i < hubEvents.size(); ++i) {
    SCOPED_TRACE(hubEvents[i]);
    if (hubEvents[i] == "LateGlobalHub" || hubEvents[i] == "GamePhaseHubE") {
      EXPECT_FLOAT_EQ(times[i], 0.02f);
    } else if (hubEvents[i] == "GamePhaseHubD" || hubEvents[i] == "FrameUpdateHub") {
      EXPECT_FLOAT_EQ(times[i], 0.05f);
    }
  }
  app_->SetTraceHook(nullptr, nullptr);
  for (auto& probe : probes) probe->Unsubscribe();
  // The global hubs outlive the probes: one more frame clears their lists.
  events.clear();
  app_->UpdateFrame(0.02);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(app_->GetFrameNumber(), 3u);
  EXPECT_EQ(app_->GetClock().FrameCount(), 3u);
}

// A pass on the streaming hub's request-set list: records the seconds each
// mid-frame run hands it.
class StreamingPassProbe final : public UpdatePassInvoker {
 public:
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    bool member = false;
    for (uint32_t i = 0; i < list.LiveCount(); ++i) member = member || list.LiveEntry(i) != nullptr;
    list.Compact();  // an emptied list leaves the hub
    if (member) seconds_.push_back(static_cast<const StreamingPassArgument*>(argument)->seconds);
  }
  mutable std::vector<float> seconds_;
  SubscriberSlot slot_;
};

TEST_F(ClientApplicationTest, StreamingRunsEveryMidFrameBetweenStartUpAndShutdown) {
  EXPECT_FALSE(StreamingModule::IsStarted());
  Init();
  ASSERT_TRUE(StreamingModule::IsStarted());
  EXPECT_NE(StreamingModule::WeightsType(), nullptr);
  EXPECT_EQ(StreamingModule::StaticPartName(), oStringA("STATIC"));
  StreamingPassProbe probe;
  ASSERT_NE(JoinStreamingList(probe.slot_, kStreamingListRequestSets, probe), nullptr);
  app_->UpdateFrame(0.02);
  app_->UpdateFrame(0.05);
  EXPECT_EQ(probe.seconds_, (std::vector<float>{0.02f, 0.05f}));
  EXPECT_TRUE(LeaveStreamingList(probe.slot_, probe));
  // The hub outlives the probe: one more frame drops its emptied list.
  app_->UpdateFrame(0.02);
  EXPECT_EQ(probe.seconds_.size(), 2u);
  ShutDown();
  EXPECT_FALSE(StreamingModule::IsStarted());
}

TEST_F(ClientApplicationTest, IdleHubsAreNotRun) {
  Init();
  std::vector<std::string> events;
  std::vector<float> times;
  AppTestHubProbe probe(app_->HubRow()[0], &events, &times);
  probe.Subscribe();
  app_->UpdateFrame(0.016);
  EXPECT_EQ(events.size(), 1u);
  probe.Unsubscribe();
  // The next run clears the list; two runs with nothing in it make the hub
  // idle, and later frames only test it.
  app_->UpdateFrame(0.016);
  EXPECT_FALSE(app_->HubRow()[0].hub->IsIdle());
  app_->UpdateFrame(0.016);
  app_->UpdateFrame(0.016);
  EXPECT_TRUE(app_->HubRow()[0].hub->IsIdle());
  EXPECT_EQ(events.size(), 1u);
  app_->UpdateFrame(0.016);
  EXPECT_TRUE(app_->HubRow()[0].hub->IsIdle());
}

TEST_F(ClientApplicationTest, RequestQuitFromAWorkerEndsTheLoopWithinOneFrame) {
  Init();
  app_->StartRun();
  IApplication* application =
      static_cast<IApplication*>(GetGlobalServiceRegistry()->FindNewest(InterfaceIdOf<IApplication>()));
  ASSERT_EQ(application, static_cast<IApplication*>(app_.get()));
  // Read right after the request, the frame number is at least the frame
  // the request came in, however long the worker was held up.
  std::atomic<uint32_t> framesAfterRequest{0};
  std::thread worker([&] {
    while (application->GetFrameNumber() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    application->RequestQuit();
    framesAfterRequest = application->GetFrameNumber();
    application->RequestQuit();  // harmless twice
  });
  app_->MainLoop();
  worker.join();
  EXPECT_GE(framesAfterRequest.load(), 3u);
  EXPECT_LE(app_->GetFrameNumber() - framesAfterRequest.load(), 1u);
  app_->FinishRun();
}

TEST_F(ClientApplicationTest, FramesArePacedAtTheLimit) {
  Init();
  app_->SetFrameRateLimit(100.0f);
  app_->Shell().QueueInput("quit 10");
  const auto start = std::chrono::steady_clock::now();
  app_->MainLoop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint32_t frames = app_->GetFrameNumber();
  EXPECT_GE(frames, 10u);
  EXPECT_LE(frames, 12u);
  EXPECT_GE(seconds, (frames - 1) * 0.01 - 0.002);  // slept, did not race
}

TEST_F(ClientApplicationTest, ShellLinesRunAtFrameEndAndGoToTheHistory) {
  Init();
  app_->SetFrameRateLimit(0.0f);
  std::thread typist([&] { app_->Shell().QueueInput("fps\nquit 3\n"); });
  typist.join();
  app_->MainLoop();
  EXPECT_GE(app_->GetFrameNumber(), 3u);
  EXPECT_LE(app_->GetFrameNumber(), 5u);
  EXPECT_EQ(ReadWholeFile(folder_ + "Logs/history.cmd"), "fps\nquit 3\n");
  oStringA line;
  ASSERT_TRUE(app_->Shell().StatusLines().GetLine(DebugShell::kFrameRateLine, line));
  EXPECT_EQ(std::string(line.Text()).rfind("FPS: ", 0), 0u);
}

TEST_F(ClientApplicationTest, ServicesFoldersAndFlagsAreOffered) {
  Init();
  ServiceRegistry* registry = GetGlobalServiceRegistry();
  ASSERT_EQ(registry, &app_->Registry());
  EXPECT_EQ(registry->FindNewest(InterfaceIdOf<ApplicationClock>()), &app_->GetClock());
  EXPECT_EQ(registry->FindNewest(InterfaceIdOf<StatusLineBoard>()), &app_->Shell().StatusLines());
  // Each hub the client embeds under its own id.
  std::vector<InterfaceId> ids;
  for (uint32_t i = 0; i < app_->HubRowCount(); ++i) {
    const InterfaceId id = app_->HubInterfaceId(i);
    if (GlobalHubIndex(app_->HubRow()[i].hub) >= 0) {
      EXPECT_EQ(id, -1);
      continue;
    }
    ASSERT_GE(id, 0) << app_->HubRow()[i].name;
    EXPECT_EQ(registry->FindNewest(id), app_->HubRow()[i].hub) << app_->HubRow()[i].name;
    for (InterfaceId other : ids) EXPECT_NE(other, id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids.size(), 28u);
  // The game phase hubs the components bind by their tags, F (the
  // render-phase hub) among them; the star-system scene's four frame hubs
  // and its ring cells' hubs, the render objects' frame update being the
  // frame-update hub itself.
  const std::pair<InterfaceId, const char*> phaseHubs[] = {
      {InterfaceIdFor<GamePhaseHubA>(), "GamePhaseHubA"},
      {InterfaceIdFor<GamePhaseHubB>(), "GamePhaseHubB"},
      {InterfaceIdFor<GamePhaseHubC>(), "GamePhaseHubC"},
      {InterfaceIdFor<GamePhaseHubD>(), "GamePhaseHubD"},
      {InterfaceIdFor<GamePhaseHubE>(), "GamePhaseHubE"},
      {InterfaceIdFor<GamePhaseHubF>(), "GamePhaseHubF"},
      {InterfaceIdFor<SceneShiftUpdateHub>(), "SceneShiftUpdateHub"},
      {InterfaceIdFor<SceneSpeedUpdateHub>(), "SceneSpeedUpdateHub"},
      {InterfaceIdFor<SceneMainViewUpdateHub>(), "SceneMainViewUpdateHub"},
      {InterfaceIdFor<SceneRenderSubmissionHub>(), "SceneRenderSubmissionHub"},
      {InterfaceIdFor<RenderFrameUpdateHub>(), "FrameUpdateHub"},
      {InterfaceIdFor<RenderCellQueryHub>(), "RenderCellQueryHub"},
      {InterfaceIdFor<RenderCellContentHub>(), "RenderCellContentHub"}};
  for (const auto& [id, name] : phaseHubs) {
    SubscriberHub* hub = nullptr;
    for (uint32_t i = 0; i < app_->HubRowCount(); ++i) {
      if (std::string(app_->HubRow()[i].name) == name) hub = app_->HubRow()[i].hub;
    }
    ASSERT_NE(hub, nullptr) << name;
    EXPECT_EQ(registry->FindNewest(id), hub) << name;
  }

  const char* expected[] = {"\\Save\\", "\\Profile\\", "\\Config\\", "\\Screenshots\\", "\\Cache\\"};
  for (int32_t kind = 0; kind < 5; ++kind) EXPECT_STREQ(app_->GetFolder(kind), expected[kind]);
  EXPECT_EQ(app_->GetFolder(5), nullptr);
  EXPECT_EQ(app_->GetFolder(-1), nullptr);
  EXPECT_EQ(access((folder_ + "xdg/data/Saved Games/StarClient").c_str(), F_OK), 0);
  EXPECT_EQ(access((folder_ + "xdg/config/StarClient").c_str(), F_OK), 0);

  std::atomic<bool>* flag = app_->GetFlag("SomeFlag");
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(flag->load());
  flag->store(true);
  EXPECT_EQ(app_->GetFlag("SomeFlag"), flag);
  EXPECT_NE(app_->GetFlag("OtherFlag"), flag);
  EXPECT_TRUE(app_->GetLanguage().IsEmpty());  // none configured

  ShutDown();
  EXPECT_EQ(GetGlobalServiceRegistry(), nullptr);
}

TEST_F(ClientApplicationTest, SettingsFilesGiveTheLanguage) {
  std::system(("mkdir -p '" + folder_ + "Startup'").c_str());
  WriteWholeFile(folder_ + "Startup/Settings.xml", "<Settings><Language>English/UK</Language></Settings>");
  Init();
  app_->StartRun();
  ASSERT_NE(app_->GetSettingsStore(), nullptr);
  EXPECT_STREQ(app_->GetLanguage().Text(), "English/UK");
  app_->FinishRun();
}

TEST_F(ClientApplicationTest, OptionsAreSavedAndReadBack) {
  Init();
  EXPECT_EQ(app_->OptionsBlob().Count(), 0u);
  app_->SetOptionsBlob("opts", 4);
  ASSERT_TRUE(app_->SaveOptions());
  ShutDown();
  app_ = MakeApp();
  Init();
  ASSERT_EQ(app_->OptionsBlob().Count(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(app_->OptionsBlob().Data()), 4), "opts");
}

// The shutdown records into this.
std::vector<std::string>* gAppTestShutdownEvents = nullptr;
void AppTestModuleStartA() { gAppTestShutdownEvents->push_back("start A"); }
void AppTestModuleStartB() { gAppTestShutdownEvents->push_back("start B"); }
void AppTestModuleStartC() { gAppTestShutdownEvents->push_back("start C"); }
void AppTestModuleStopA() { gAppTestShutdownEvents->push_back("stop A"); }
void AppTestModuleStopB() {
  gAppTestShutdownEvents->push_back("stop B");
  // A line from another thread while shutting down: queued, written later.
  std::thread other([] { LogFile::Instance()->Write(0, oStringA("line logged during shutdown")); });
  other.join();
}
void AppTestModuleStopC() { gAppTestShutdownEvents->push_back("stop C"); }

void AppTestTraceShutdown(void* context, const char* step) {
  auto* events = static_cast<std::vector<std::string>*>(context);
  JobSystem* system = JobSystem::Instance();
  events->push_back(std::string("[") + step + "] queues " +
                    (system != nullptr ? std::to_string(system->QueueCount()) : std::string("-")));
}

// Without a table of its own the application runs the client's: the galaxy
// module's factories are registered from start-up to shutdown, before any
// world or resource exists and after they are gone.
TEST_F(ClientApplicationTest, TheClientsOwnTableRegistersTheGalaxyModuleForTheApplicationsLife) {
  constexpr uint32_t kGalaxySystemKey = 0xA07C6FF0u;
  ASSERT_FALSE(IsClientGalaxyModuleRegistered());
  Init();
  EXPECT_TRUE(IsClientGalaxyModuleRegistered());
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, kGalaxySystemKey), nullptr);
  ShutDown();
  EXPECT_FALSE(IsClientGalaxyModuleRegistered());
  EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, kGalaxySystemKey), nullptr);
  // A second application in the same process registers it again.
  app_ = MakeApp();
  Init();
  EXPECT_TRUE(IsClientGalaxyModuleRegistered());
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, kGalaxySystemKey), nullptr);
}

TEST_F(ClientApplicationTest, StatusLineChangesAreLoggedButNotTheFrameRateLine) {
  Init();
  StatusLineBoard& board = app_->Shell().StatusLines();
  const uint32_t line = board.AddLine(oStringA("Server: 127.0.0.1:5000"));
  board.SetLine(line, oStringA("Server: 127.0.0.1:5000 [unconnected]"));
  board.SetLine(line, oStringA("Server: 127.0.0.1:5000 [unconnected]"));
  board.SetLine(DebugShell::kFrameRateLine, oStringA("fps 12.5"));
  ShutDown();
  const std::string log = Log();
  auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // The new line and its one changed text; the repeated text is not news.
  EXPECT_EQ(count("Status: Server: 127.0.0.1:5000"), 2u) << log;
  EXPECT_EQ(count("Status: Server: 127.0.0.1:5000 [unconnected]"), 1u) << log;
  EXPECT_EQ(log.find("fps 12.5"), std::string::npos) << log;
}

TEST_F(ClientApplicationTest, ShutdownMirrorsStartUpInReverse) {
  static const ModuleStartUp rows[] = {{&AppTestModuleStartA, &AppTestModuleStopA},
                                       {&AppTestModuleStartB, &AppTestModuleStopB},
                                       {&AppTestModuleStartC, &AppTestModuleStopC}};
  std::vector<std::string> events;
  gAppTestShutdownEvents = &events;
  app_->SetModuleTable(rows, 3);
  Init();
  ASSERT_EQ(JobSystem::StartCount(), 2);  // the framework's and the animation module's
  app_->SetTraceHook(&AppTestTraceShutdown, &events);
  ShutDown();
  gAppTestShutdownEvents = nullptr;
  // The root goes first (none here), then the overlays with the resource
  // queue; the physics world services' three queues and the animation
  // scheduler's three and the motion graph's two decision queues go after
  // every object, before the modules; modules
  // mirrored in reverse; the compressed-file
  // queue and the application's two queues go before the job system, and the
  // log (which knows its writer by thread) closes after it, still taking
  // every line logged while shutting down.
  const std::vector<std::string> expected = {"start A",
                                             "start B",
                                             "start C",
                                             "[SetClosing] queues 12",
                                             "[KillRoot] queues 12",
                                             "[RootGone] queues 12",
                                             "[UnmountOverlays] queues 12",
                                             "[ShutDownWorld] queues 11",
                                             "[ShutDownModules] queues 3",
                                             "stop C",
                                             "stop B",
                                             "stop A",
                                             "[ShutDownJobs] queues 2",
                                             "[CloseDebugOutput] queues -",
                                             "[CloseLog] queues -",
                                             "[ShutDownFileSystem] queues -"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(JobSystem::StartCount(), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("line logged during shutdown"), std::string::npos) << log;
  EXPECT_NE(log.find("Application shutting down"), std::string::npos) << log;
}

TEST_F(ClientApplicationTest, ReportsReachTheDebugOutputFile) {
  Init();
  if (GetReportChannel() == nullptr) GTEST_SKIP() << "no report channel";
  ReportToChannel(1, ReportChannel::kNoId, oStringA("probe report for the sink"), nullptr);
  ShutDown();
  EXPECT_NE(ReadWholeFile(folder_ + "Logs/debugOutput.01.log").find("probe report for the sink"), std::string::npos);
}

TEST_F(ClientApplicationTest, ContainerKeysFromTheConfigurationMountTheEncipheredDevice) {
  ContainerKeyPair key;
  ASSERT_TRUE(GenerateContainerKey(key, 1024));
  std::filesystem::create_directories(folder_ + "keys");
  WriteWholeFile(folder_ + "keys/k0.der", std::string(key.publicInfoDer.begin(), key.publicInfoDer.end()));
  const std::string plain = "content of an enciphered container";
  std::vector<uint8_t> container;
  std::string error;
  ASSERT_TRUE(
      WriteContainer(std::vector<uint8_t>(plain.begin(), plain.end()), key, ContainerOptions(), container, &error))
      << error;
  WriteWholeFile(folder_ + "secret.bin", std::string(container.begin(), container.end()));
  WriteWholeFile(folder_ + "AppConfig.xml",
                 "<AppConfig><Network><LogFile>apptest</LogFile></Network>"
                 "<Containers><Key>keys/k0.der</Key></Containers></AppConfig>");
  Init();
  EXPECT_NE(Log().find("Containers: 1 key(s) from AppConfig.xml"), std::string::npos) << Log();
  EXPECT_NE(oFileSystem::FindMount(oStringA("The:/")), nullptr);
  ShutDown();

  // A key file that cannot be read: no key, no mount, and the start goes on.
  WriteWholeFile(folder_ + "AppConfig.xml",
                 "<AppConfig><Network><LogFile>apptest</LogFile></Network>"
                 "<Containers><Key>keys/missing.der</Key></Containers></AppConfig>");
  app_ = MakeApp();
  Init();
  const std::string log = Log();
  EXPECT_NE(log.find("Containers: 0 key(s) from AppConfig.xml"), std::string::npos) << log;
  EXPECT_NE(log.find("Containers: \"The:/\" is not mounted"), std::string::npos) << log;
  EXPECT_EQ(oFileSystem::FindMount(oStringA("The:/")), nullptr);
}

bool TypeRegistered(const char* typeName, const char* loweredTag, uint32_t version) {
  return ResourceTypeInfo::FindByKey(ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA(typeName),
                                                               oStringA(loweredTag), version)) != nullptr;
}

TEST_F(ClientApplicationTest, OneMonitorMakesTheDeviceOnTheWindowAndShutsDownClean) {
  static const DisplayMode kModes[] = {{1024, 768}, {1280, 720}, {1920, 1080}};
  static const MonitorConfig kMonitor = {{0, 1920, 0, 1080}, true, kModes, 3};
  DisplayConfiguration display;
  display.monitors = &kMonitor;
  display.monitorCount = 1;
  app_->SetDisplayConfiguration(&display);
  MainThreadRequests::Open();  // this thread serves the window layer
  Init();
  app_->StartRun();
  ClientGraphics* graphics = app_->Graphics();
  ASSERT_NE(graphics, nullptr);
  o3dDevice* device = graphics->Device();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(graphics->Window(), nullptr);
  EXPECT_TRUE(TypeRegistered("Texture", "tex", 5));       // textures load onto this device
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), 1u);  // the device job's first frame
  for (int frame = 0; frame < 10; ++frame) app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), 11u);
  // The window's client area changes: the back buffer follows it.
  WindowDesc desc = graphics->Window()->Desc();
  desc.width = 1000;
  desc.height = 600;
  ASSERT_EQ(graphics->Window()->Reconfigure(desc), kWindowCreated);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1000u);
  // Full screen at the largest mode.
  graphics->RequestDisplayChange(2, 1);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_TRUE(device->GetSwapChain()->IsFullscreen());
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1920u);
  app_->FinishRun();
  EXPECT_FALSE(TypeRegistered("Texture", "tex", 5));  // gone with the device
  const std::string log = Log();
  const size_t summary = log.find("Graphics device calls: ");
  ASSERT_NE(summary, std::string::npos) << log;
  EXPECT_NE(log.find("live=0", summary), std::string::npos) << log.substr(summary);
  MainThreadRequests::Close();
}

TEST_F(ClientApplicationTest, HeadlessMakesNoDevice) {
  Init();
  // Text and particle data load without a device; textures need one.
  EXPECT_TRUE(TypeRegistered("Text", "txt", 1));
  EXPECT_TRUE(TypeRegistered("Particle", "particleeffect", 30));
  app_->StartRun();
  ASSERT_NE(app_->Graphics(), nullptr);
  EXPECT_EQ(app_->Graphics()->Device(), nullptr);
  EXPECT_FALSE(TypeRegistered("Texture", "tex", 5));
  app_->FinishRun();
  EXPECT_NE(Log().find("No display: the graphics device is not created"), std::string::npos) << Log();
}

TEST(ClientApplicationFactoryTest, ChecksTheMemoryItIsGiven) {
  ClientApplicationFactory factory;
  EXPECT_EQ(factory.ObjectAlignment(), 16u);
  EXPECT_EQ(factory.ObjectSize(), sizeof(ClientApplication));
  EXPECT_EQ(alignof(ClientApplication), 16u);
  void* raw = std::aligned_alloc(16, sizeof(ClientApplication) + 16);
  ASSERT_NE(raw, nullptr);
  char* aligned = static_cast<char*>(raw);
  EXPECT_EQ(factory.ConstructInPlace(aligned + 8, factory.ObjectSize()), nullptr);
  EXPECT_EQ(factory.ConstructInPlace(aligned, factory.ObjectSize() - 1), nullptr);
  RunLoopInterface* application = factory.ConstructInPlace(aligned, factory.ObjectSize());
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(static_cast<void*>(static_cast<ClientApplication*>(application)), static_cast<void*>(aligned));
  factory.DestroyInPlace(application);
  std::free(raw);
}

TEST(ClientApplicationFactoryTest, AFailedStartUpEndsTheProcessWithANonZeroCode) {
  test_support::TempFolder folder("client_failed_start_");
  ASSERT_TRUE(folder.Made());
  EXPECT_EXIT(
      {
        if (chdir(folder.Path().c_str()) != 0) std::_Exit(90);
        // A job system that this process did not start through its count:
        // the application's own start finds it taken and gives up.
        JobSystem::Init(2);
        ClientApplicationFactory factory;
        std::exit(PlatformMain(factory));
      },
      ::testing::ExitedWithCode(kStartUpFailedExitCode), "the job system did not start");
}

TEST(ShowSystemErrorTest, WritesTheTextAndExitsWithTheCode) {
  EXPECT_STREQ(SystemErrorText(5),
               "Graphics memory allocation failed.\nPlease try lower resolutions or quality settings.");
  EXPECT_EXIT(ShowSystemErrorAndExit(5, 2), ::testing::ExitedWithCode(2),
              "System Error\nGraphics memory allocation failed.\nPlease try lower resolutions");
  EXPECT_EXIT(ShowSystemErrorAndExit(0, 1), ::testing::ExitedWithCode(1),
              "The graphics configuration is invalid or could not be found.");
}

}  // namespace client_app_test
