#include "src/core/app/application.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "src/core/app/command_line.h"
#include "src/core/app/deferred_delete.h"
#include "src/core/app/framework_setup.h"
#include "src/core/app/window_system.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/file/file_system.h"
#include "src/core/file/native_device.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/console.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/static_registration.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/startup/options_file.h"
#include "src/core/text/symbol.h"
#include "src/core/xml/xml_document.h"

namespace {

ServiceRegistry* gAppGlobalRegistry = nullptr;

constexpr const char* kAppFolderNames[kFolderKindCount] = {"\\Save\\", "\\Profile\\", "\\Config\\",
                                                           "\\Screenshots\\", "\\Cache\\"};
// Where each named folder lives.
struct AppFolderPlace {
  KnownFolder folder;
  const char* subFolder;
};
constexpr AppFolderPlace kAppFolderPlaces[kFolderKindCount] = {
    {KnownFolder::kSavedGames, "StarClient"},
    {KnownFolder::kLocalAppData, "StarClient"},
    {KnownFolder::kRoamingAppData, "StarClient"},
    {KnownFolder::kPictures, "StarClient"},
    {KnownFolder::kLocalAppData, "StarClient/Cache"},
};

constexpr const char* kGraphicsMemoryErrorText =
    "Graphics memory allocation failed.\nPlease try lower resolutions or quality settings.";
constexpr const char* kGraphicsConfigurationErrorText =
    "The graphics configuration is invalid or could not be found.\nPlease re-install the game to rectify the "
    "problem.";

// The names of the global hubs the frame runs by index.
const char* AppGlobalHubName(uint32_t index) {
  static char names[kStaticHubCount][16];
  static const bool built = [] {
    for (uint32_t i = 0; i < kStaticHubCount; ++i) std::snprintf(names[i], sizeof(names[i]), "GlobalHub%02u", i);
    return true;
  }();
  (void)built;
  return index < kStaticHubCount ? names[index] : "";
}

// Interface ids of the hubs the client embeds: one per hub, taken once per
// process.
constexpr uint32_t kEmbeddedHubIdCount = 22;
InterfaceId AppEmbeddedHubId(uint32_t n) {
  static int32_t ids[kEmbeddedHubIdCount];
  static const bool built = [] {
    for (uint32_t i = 0; i < kEmbeddedHubIdCount; ++i) ids[i] = gInterfaceIdFamily.Next();
    return true;
  }();
  (void)built;
  return n < kEmbeddedHubIdCount ? ids[n] : -1;
}

struct AppPhaseCall {
  FrameworkApplication* application;
  void (*step)(FrameworkApplication* application, void* data);
  void* data;
};

void AppRunPhaseCall(void* context) {
  AppPhaseCall* call = static_cast<AppPhaseCall*>(context);
  call->step(call->application, call->data);
}

void AppShellQuit(void* context) { static_cast<FrameworkApplication*>(context)->RequestQuit(); }

// The reader of standard input: complete lines wait in a fixed ring (no
// allocation) until the application takes them.
constexpr uint32_t kConsoleLineBytes = 1024;
constexpr uint32_t kConsoleLineSlots = 64;
struct ConsoleInputRing {
  std::atomic<int32_t> lock{0};
  uint32_t head = 0;
  uint32_t count = 0;
  char lines[kConsoleLineSlots][kConsoleLineBytes];
};
ConsoleInputRing gConsoleInput;
std::atomic<bool> gConsoleReaderStarted{false};
std::atomic<bool> gConsoleInputRequested{false};

void ConsoleRingLock() {
  while (gConsoleInput.lock.exchange(1, std::memory_order_acquire) != 0) SleepMilliseconds(1);
}
void ConsoleRingUnlock() { gConsoleInput.lock.store(0, std::memory_order_release); }

void ConsoleReaderMain(oThread*) {
  char line[kConsoleLineBytes];
  while (ReadStdinLine(line, sizeof(line))) {
    for (;;) {
      ConsoleRingLock();
      if (gConsoleInput.count < kConsoleLineSlots) {
        const uint32_t slot = (gConsoleInput.head + gConsoleInput.count) % kConsoleLineSlots;
        std::snprintf(gConsoleInput.lines[slot], kConsoleLineBytes, "%s", line);
        ++gConsoleInput.count;
        ConsoleRingUnlock();
        break;
      }
      ConsoleRingUnlock();
      SleepMilliseconds(10);
    }
  }
}

ClientProcessGlobals* gClientGlobals = nullptr;

void ClientTerminateHandler() {
  WriteStderr("Fatal error: pure virtual function call or unhandled termination\n");
  std::abort();
}

}  // namespace

ServiceRegistry* GetGlobalServiceRegistry() { return gAppGlobalRegistry; }

const char* ApplicationFolderName(int32_t kind) {
  return kind >= 0 && kind < kFolderKindCount ? kAppFolderNames[kind] : nullptr;
}

WorkerPlan PlanApplicationThreads(uint32_t processorCount, bool display, const AppConfig& config) {
  const ApplicationThreadSwitches switches =
      FindThreadSwitches(CommandLine::Arguments(), static_cast<int32_t>(CommandLine::Count()));
  return PlanWorkers(processorCount, display, config.threads, switches);
}

const char* SystemErrorText(int32_t index) {
  return index == 5 ? kGraphicsMemoryErrorText : kGraphicsConfigurationErrorText;
}

void ShowSystemErrorAndExit(int32_t index, int32_t exitCode) {
  std::fflush(stdout);
  const oStringA text = oStringA::FromFormat("System Error\n%s\n", SystemErrorText(index));
  WriteStderr(text.Text());
  // Other threads may still run: leave without running exit handlers.
  std::_Exit(exitCode);
}

// --- FrameworkApplication ------------------------------------------------------

struct FrameworkApplication::NamedFlag {
  oStringA name;
  std::atomic<bool> value{false};
};

FrameworkApplication::FrameworkApplication()
    : debugStream_(kApplicationDebugStreamName, kApplicationDebugStreamKind), frameTimes_(5.0f, 59.0f) {
  oSymbolTable::SetGlobalHeapInitialSize(0x400000);
  oSymbolTable::Acquire();
}

FrameworkApplication::~FrameworkApplication() {
  for (uint32_t i = 0; i < flags_.Count(); ++i) delete flags_[i];
  oSymbolTable::ReleaseGlobal();
}

bool FrameworkApplication::IsQuitRequested() const {
  return quitRequested_.load(std::memory_order_acquire) || ::IsQuitRequested() || shell_.QuitRequested();
}

std::atomic<bool>* FrameworkApplication::GetFlag(const char* name) {
  if (name == nullptr) return nullptr;
  flagLock_.Lock();
  std::atomic<bool>* found = nullptr;
  for (uint32_t i = 0; i < flags_.Count() && found == nullptr; ++i) {
    if (flags_[i]->name == oStringA(name)) found = &flags_[i]->value;
  }
  if (found == nullptr) {
    NamedFlag* flag = new (std::nothrow) NamedFlag;
    if (flag != nullptr) {
      flag->name = name;
      if (flags_.Append(flag)) {
        found = &flag->value;
      } else {
        delete flag;
      }
    }
  }
  flagLock_.Unlock();
  return found;
}

void FrameworkApplication::SetFixedFrameRate(float rate, int32_t enabled) {
  fixedRate_.store(rate, std::memory_order_relaxed);
  fixedRateEnabled_.store(enabled != 0, std::memory_order_release);
}

void FrameworkApplication::Receive(int32_t, const oStringA& text) {
  ReportMessage message;
  message.text = text;
  reportLock_.Lock();
  const ReportLinkList& links = debugStream_.Links();
  for (ReportLinkNode* node = links.head.next; node != nullptr && node->next != nullptr; node = node->next) {
    if (node->owner != nullptr && node->owner->sink != nullptr) node->owner->sink->Receive(message);
  }
  reportLock_.Unlock();
}

void FrameworkApplication::LogLine(const oStringA& text) {
  LogFile* log = LogFile::Instance();
  if (log != nullptr) log->Write(0, text);
}

bool FrameworkApplication::StartFramework() {
  // Display enumeration: no monitors means no display.
  WindowSystem::Init(displayConfig_);
  windowSystemStarted_ = true;
  display_ = WindowSystem::MonitorCount() > 0;

  if (!oFileSystem::StartUp(true)) {
    WriteStderr("Start-up: the file system did not start\n");
    return false;
  }
  fileSystemStarted_ = true;
  if (!JobSystem::Acquire(processorCount_)) {
    WriteStderr("Start-up: the job system did not start\n");
    return false;
  }
  jobSystemAcquired_ = true;

  configLoad_ = LoadAppConfig(config_, baseFolder_);
  if (!configLoad_.errors.IsEmpty()) WriteStderr(configLoad_.errors.Text());

  // The log and the debug output.
  const oStringA logFolder = baseFolder_ + oStringA(kDebugOutputFolder);
  oFileSystem::CreateDirectoryTree(logFolder);
  LogFile* log = LogFile::Instance();
  if (log != nullptr) {
    log->Open(logFolder + config_.network.logFile, config_.network.datestampLog, config_.network.logToDebug,
              config_.network.verboseLogging);
  }
  debugSink_.SetBaseName(logFolder + oStringA(kDebugOutputName));
  debugSink_.SetDated(config_.network.datestampLog);
  debugSink_.Open();
  debugSink_.Attach(&debugStream_);
  previousChannel_ = GetReportChannel();
  if (previousChannel_ == nullptr) {
    InstallReportChannel(&reportChannel_);
    channelInstalled_ = true;
  }
  SetReportListener(this);

  if (!configLoad_.errors.IsEmpty()) {
    oStringA line;
    const char* text = configLoad_.errors.Text();
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '\n') {
        LogLine(oStringA("Configuration error: ") + line);
        line = oStringA();
      } else {
        line.AppendChar(*p);
      }
    }
  }

  // Threads and queues.
  const ApplicationThreadSwitches switches =
      FindThreadSwitches(CommandLine::Arguments(), static_cast<int32_t>(CommandLine::Count()));
  if (CommandLine::Find("-CheckMemoryIntegrity", 0) < CommandLine::Count()) {
    LogLine("-CheckMemoryIntegrity: accepted");
  }
  if (!StartApplicationJobs(&jobs_, config_.threads, switches, display_, runLoopThread_)) {
    WriteStderr("Start-up: the application's threads and queues did not start\n");
    LogLine("Start-up: the application's threads and queues did not start");
    return false;
  }
  LogLine(oStringA::FromFormat("Threads: %u processors, %u workers (mask 0x%x), render bit %d, priority %d%s",
                               jobs_.plan.processorCount, jobs_.plan.workerCount, jobs_.workersMask,
                               jobs_.plan.renderBit, jobs_.plan.priorityCode, display_ ? "" : ", no display"));
  frameworkStarted_ = true;
  return true;
}

void FrameworkApplication::ShutDownFramework() {
  if (jobSystemAcquired_) {
    Trace("ShutDownJobs");
    ShutDownApplicationJobs(&jobs_);
    jobSystemAcquired_ = false;
  }
  LogFile* log = LogFile::Instance();
  Trace("CloseDebugOutput");
  if (log != nullptr) log->FlushQueued();
  SetReportListener(nullptr);
  if (channelInstalled_) {
    InstallReportChannel(nullptr);
    channelInstalled_ = false;
  }
  debugSink_.Detach(&debugStream_);
  debugSink_.Close();
  if (log != nullptr) {
    Trace("CloseLog");
    log->FlushQueued();
    log->Close();
  }
  if (fileSystemStarted_) {
    Trace("ShutDownFileSystem");
    oFileSystem::ShutDown();
    fileSystemStarted_ = false;
  }
  if (windowSystemStarted_) {
    WindowSystem::Shutdown();
    windowSystemStarted_ = false;
  }
  frameworkStarted_ = false;
}

void FrameworkApplication::RunEarlyHubs(const FrameHubArguments& arguments) {
  RunFrameHubs(hubRow_, hubRowCount_, FramePhase::kEarlyHubs, arguments);
}
void FrameworkApplication::RunLateHubs(const FrameHubArguments& arguments) {
  RunFrameHubs(hubRow_, hubRowCount_, FramePhase::kLateHubs, arguments);
}
void FrameworkApplication::RunMidFrameHub(const FrameHubArguments& arguments) {
  RunFrameHubs(hubRow_, hubRowCount_, FramePhase::kMidFrame, arguments);
}
void FrameworkApplication::RunPhaseHubs(const FrameHubArguments& arguments) {
  RunFrameHubs(hubRow_, hubRowCount_, FramePhase::kGameStep, arguments);
}
void FrameworkApplication::RunRenderPrep(const FrameHubArguments& arguments) {
  RunFrameHubs(hubRow_, hubRowCount_, FramePhase::kRenderPrep, arguments);
}
void FrameworkApplication::RunRender(const FrameHubArguments& arguments) {
  RunFrameHubs(hubRow_, hubRowCount_, FramePhase::kRender, arguments);
}

void FrameworkApplication::RunFrameEnd() {
  Trace("ExecuteQueued");
  DrainConsoleInput(shell_);
  shell_.ExecuteQueued();
}

namespace {

struct AppFrameState {
  double measuredSeconds;
  FrameHubArguments arguments;
  FramePhase phase;
};

}  // namespace

// The phases' bodies reach the hooks through this friend-free adapter: every
// hook is a virtual of the application, called on the RunLoop thread.
class FrameworkApplicationFrame {
 public:
  static void Body(FrameworkApplication* app, void* data) {
    AppFrameState& state = *static_cast<AppFrameState*>(data);
    FrameHubArguments& arguments = state.arguments;
    app->Trace(FramePhaseName(state.phase));
    switch (state.phase) {
      case FramePhase::kFrameStart: {
        const float dt = ComputeFrameTime(state.measuredSeconds, app->fixedRateEnabled_.load(),
                                          app->fixedRate_.load());
        arguments.frameTime = dt;
        arguments.previousFrameTime = app->previousFrameTime_;
        app->frameTimes_.Push(dt);
        app->shell_.SetFramesPerSecond(app->frameTimes_.RateOverSamples(60));
        app->clock_.BeginFrame(dt);
        arguments.applicationTime = app->clock_.GetApplicationTime();
        app->BeginFrame();
        break;
      }
      case FramePhase::kApplicationStep:
        RunFrameHubs(app->hubRow_, app->hubRowCount_, FramePhase::kApplicationStep, arguments);
        break;
      case FramePhase::kEarlyHubs:
        app->RunEarlyHubs(arguments);
        break;
      case FramePhase::kLateHubs:
        app->RunLateHubs(arguments);
        break;
      case FramePhase::kMidFrame:
        app->RunMidFrameHub(arguments);
        break;
      case FramePhase::kGameStep:
        app->RunPhaseHubs(arguments);
        break;
      case FramePhase::kRenderPrep:
        app->RunRenderPrep(arguments);
        break;
      case FramePhase::kRender:
        app->RunRender(arguments);
        break;
      case FramePhase::kFrameEnd:
        app->RunFrameEnd();
        app->Trace("NextFrame");
        ApplicationJobsFrameUpdate();
        app->Trace("FlushQueued");
        if (LogFile* log = LogFile::Instance()) log->FlushQueued();
        break;
      case FramePhase::kCount:
        break;
    }
  }
};

void FrameworkApplication::UpdateFrame(double measuredSeconds) {
  AppFrameState state{measuredSeconds, FrameHubArguments{}, FramePhase::kFrameStart};
  AppPhaseCall call{this, &FrameworkApplicationFrame::Body, &state};
  for (uint32_t i = 0; i < static_cast<uint32_t>(FramePhase::kCount); ++i) {
    state.phase = static_cast<FramePhase>(i);
    if (state.phase == FramePhase::kLateHubs) {
      // The late hubs get the previous frame's time; the first frame has none.
      if (state.arguments.previousFrameTime < 0.0f) continue;
      RunPhaseAsJob(jobs_.renderQueue, &AppRunPhaseCall, &call);
      continue;
    }
    RunPhaseAsJob(jobs_.kernelQueue, &AppRunPhaseCall, &call);
  }
  previousFrameTime_ = state.arguments.frameTime;
  frameNumber_.fetch_add(1, std::memory_order_acq_rel);
}

void FrameworkApplication::MainLoop() {
  FramePacer pacer(frameRateLimit_);
  int64_t last = GetPerformanceCounter();
  pacer.Start(static_cast<double>(TicksToSeconds(last)));
  while (!IsQuitRequested()) {
    const int64_t start = GetPerformanceCounter();
    UpdateFrame(static_cast<double>(TicksToSeconds(start - last)));
    last = start;
    const double sleep = pacer.SleepBeforeNextFrame(static_cast<double>(TicksToSeconds(GetPerformanceCounter())));
    if (sleep > 0.0 && !IsQuitRequested()) SleepSeconds(static_cast<float>(sleep));
  }
}

// --- ClientApplication -----------------------------------------------------------

ClientApplication::ClientApplication() { BuildHubRow(); }

ClientApplication::~ClientApplication() {
  delete modules_;
  delete settingsStore_;
  delete displaySettings_;
}

void ClientApplication::BuildHubRow() {
  uint32_t n = 0;
  uint32_t embedded = 0;
  auto add = [&](const char* name, SubscriberHub* hub, FramePhase phase, FrameHubArgument argument, bool own) {
    row_[n] = FrameHubEntry{name, hub, phase, argument};
    rowIds_[n] = own ? AppEmbeddedHubId(embedded++) : -1;
    ++n;
  };
  using P = FramePhase;
  using A = FrameHubArgument;
  static const char* const kApplicationPhaseNames[kApplicationPhaseHubCount] = {
      "ApplicationPhaseHub1", "ApplicationPhaseHub2", "ApplicationPhaseHub3",
      "ApplicationPhaseHub4", "ApplicationPhaseHub5", "ApplicationPhaseHub6"};
  static const char* const kGamePhaseNames[kGamePhaseHubCount] = {
      "GamePhaseHubA", "GamePhaseHubB", "GamePhaseHubC", "GamePhaseHubD",
      "GamePhaseHubE", "GamePhaseHubF", "GamePhaseHubG", "GamePhaseHubH"};
  SubscriberHub* ap = applicationPhaseHubs_;
  SubscriberHub* gp = gamePhaseHubs_;

  add("EarlyFrameHub", &earlyFrameHub_, P::kApplicationStep, A::kApplicationTime, true);
  add(kApplicationPhaseNames[4], &ap[4], P::kApplicationStep, A::kFrameTime, true);
  add(kApplicationPhaseNames[2], &ap[2], P::kApplicationStep, A::kFrameTime, true);

  add(kGamePhaseNames[7], &gp[7], P::kEarlyHubs, A::kFrameTime, true);
  add(kGamePhaseNames[3], &gp[3], P::kEarlyHubs, A::kFrameTime, true);

  add("LateGlobalHub", &lateGlobalHub_, P::kLateHubs, A::kPreviousFrameTime, true);
  add(kGamePhaseNames[4], &gp[4], P::kLateHubs, A::kPreviousFrameTime, true);

  add("MidFrameHub", &midFrameHub_, P::kMidFrame, A::kFrameTime, true);
  for (uint32_t i = 0; i < kStaticHubCount; ++i) {
    if (i == kInitMTHubIndex) continue;
    add(AppGlobalHubName(i), GlobalHub(i), P::kMidFrame, A::kFrameTime, false);
  }

  add("ActivityUpdateHub", &activityUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add("ComponentUpdateHub", &componentUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add(kApplicationPhaseNames[5], &ap[5], P::kGameStep, A::kFrameTime, true);
  add(kInitMTHubName, GlobalHub(kInitMTHubIndex), P::kGameStep, A::kFrameTime, false);
  add("FrameUpdateHub", GlobalHub(kFrameUpdateHubIndex), P::kGameStep, A::kFrameTime, false);
  add(kGamePhaseNames[0], &gp[0], P::kGameStep, A::kFrameTime, true);
  add(kGamePhaseNames[1], &gp[1], P::kGameStep, A::kFrameTime, true);
  add(kGamePhaseNames[2], &gp[2], P::kGameStep, A::kFrameTime, true);
  add("PostUpdateHub", &postUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add(kApplicationPhaseNames[0], &ap[0], P::kGameStep, A::kFrameTime, true);
  add(kApplicationPhaseNames[1], &ap[1], P::kGameStep, A::kFrameTime, true);
  add("PreFrameEndHub", &preFrameEndHub_, P::kGameStep, A::kFrameTime, true);
  add("FrameEndHub", GlobalHub(kFrameEndHubIndex), P::kGameStep, A::kFrameTime, false);

  add("MaterialRebuildHub", GlobalHub(kMaterialRebuildHubIndex), P::kRenderPrep, A::kRenderContext, false);
  add("RenderHandoverHub", &renderHandoverHub_, P::kRenderPrep, A::kFrameTime, true);
  add(kApplicationPhaseNames[3], &ap[3], P::kRenderPrep, A::kFrameTime, true);

  add(kGamePhaseNames[5], &gp[5], P::kRender, A::kRenderContext, true);
  add(kGamePhaseNames[6], &gp[6], P::kRender, A::kViewList, true);

  SetHubRow(row_, n);
}

InterfaceId ClientApplication::HubInterfaceId(uint32_t rowIndex) const {
  return rowIndex < hubRowCount_ ? rowIds_[rowIndex] : -1;
}

void ClientApplication::SetModuleTable(const ModuleStartUp* rows, uint32_t count) {
  moduleRows_ = rows;
  moduleCount_ = count;
}

void ClientApplication::SetOptionsBlob(const void* data, uint32_t size) {
  options_.Clear();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size; ++i) options_.Append(bytes[i]);
}

oStringA ClientApplication::GetLanguage() const {
  flagLock_.Lock();
  oStringA language = language_;
  flagLock_.Unlock();
  return language;
}

const char* ClientApplication::GetFolder(int32_t kind) const { return ApplicationFolderName(kind); }

void ClientApplication::StartNamedFolders() {
  for (int32_t kind = 0; kind < kFolderKindCount; ++kind) {
    if (!MountNamedFolder(oStringA(kAppFolderNames[kind]), kAppFolderPlaces[kind].folder,
                          oStringA(kAppFolderPlaces[kind].subFolder))) {
      LogLine(oStringA::FromFormat("Folders: %s could not be made ready", kAppFolderNames[kind]));
    }
  }
  foldersMounted_ = true;
}

bool ClientApplication::SaveOptions() {
  const OptionsFile file{oStringA(kAppFolderNames[kFolderSave])};
  return file.Write(options_.Data(), options_.Count());
}

void ClientApplication::RegisterServices() {
  registry_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(this));
  registry_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
  registry_.Register(InterfaceIdOf<ShellCommandService>(), static_cast<ShellCommandService*>(&shell_));
  registry_.Register(InterfaceIdOf<StatusLineBoard>(), &shell_.StatusLines());
  registry_.Register(InterfaceIdOf<DeferredDeleteList>(), &gDeferredDeleteList);
  for (uint32_t i = 0; i < hubRowCount_; ++i) {
    if (rowIds_[i] >= 0) registry_.Register(rowIds_[i], row_[i].hub);
  }
  gAppGlobalRegistry = &registry_;
}

int32_t ClientApplication::Init() {
  StaticRegistrationComplete();
  if (!StartFramework()) return -1;
  StartNamedFolders();
  {
    const OptionsFile file{oStringA(kAppFolderNames[kFolderSave])};
    if (!file.Read(options_)) options_.Clear();
  }
  modules_ = new ApplicationModuleRegistration(moduleRows_, moduleCount_);
  modules_->StartUp();
  RegisterServices();
  shell_.SetHistoryFile(baseFolder_ + oStringA(kDebugOutputFolder) + oStringA("history.cmd"));
  shell_.SetQuitHandler(&AppShellQuit, this);
  if (gConsoleInputRequested.load(std::memory_order_acquire)) StartConsoleInputReader();
  LogLine("Application started");
  return 0;
}

void ClientApplication::StartRun() {
  if (runStarted_) return;
  runStarted_ = true;
  settingsStore_ = new XmlDocument;
  displaySettings_ = new XmlDocument;
  XmlDocument* documents[2] = {settingsStore_, displaySettings_};
  const char* names[2] = {kStartupSettingsFileName, kDisplaySettingsFileName};
  for (int i = 0; i < 2; ++i) {
    oStringA error;
    const ConfigFileStatus status = LoadSettingsFile(baseFolder_ + oStringA(names[i]), *documents[i], &error);
    if (status == ConfigFileStatus::kFailed) {
      LogLine(oStringA("Settings error: ") + error);
      WriteStderr((error + oStringA("\n")).Text());
    }
    if (status != ConfigFileStatus::kLoaded) {
      delete documents[i];
      documents[i] = nullptr;
    }
  }
  settingsStore_ = documents[0];
  displaySettings_ = documents[1];
  oStringA language;
  if (settingsStore_ != nullptr) ReadSettingString(settingsStore_->Root(), "Language", language);
  flagLock_.Lock();
  language_ = language;
  flagLock_.Unlock();
  if (!rootObjectMissingLogged_) {
    rootObjectMissingLogged_ = true;
    LogLine("\"RootGameObject\" not found: running with no world");
  }
}

void ClientApplication::FinishRun() {
  if (!runStarted_) return;
  runStarted_ = false;
  delete settingsStore_;
  settingsStore_ = nullptr;
  delete displaySettings_;
  displaySettings_ = nullptr;
}

void ClientApplication::Run() {
  if (!frameworkStarted_) return;
  StartRun();
  LogLine("Main loop started");
  MainLoop();
  LogLine(oStringA::FromFormat("Main loop ended after %u frames (FPS: %3.1f)", GetFrameNumber(),
                               static_cast<double>(frameTimes_.RateOverSamples(60))));
  FinishRun();
}

void ClientApplication::ShutDown() {
  Trace("ShutDownModules");
  if (modules_ != nullptr) {
    modules_->ShutDown();
    delete modules_;
    modules_ = nullptr;
  }
  if (gAppGlobalRegistry == &registry_) gAppGlobalRegistry = nullptr;
  if (foldersMounted_) {
    for (int32_t kind = 0; kind < kFolderKindCount; ++kind) {
      oStringA name;
      NormaliseRelativePath(name, oStringA(kAppFolderNames[kind]));
      if (oFileDevice* device = oFileSystem::FindMount(name)) oFileSystem::RemoveMount(device);
    }
    foldersMounted_ = false;
  }
  LogLine("Application shutting down");
  ShutDownFramework();
}

// --- The factory ------------------------------------------------------------------

ClientProcessGlobals* GetClientProcessGlobals() { return gClientGlobals; }

void ClientApplicationFactory::PreInit() {
  std::set_terminate(&ClientTerminateHandler);
  FrameworkEarlySetUp();
  void* memory = EngineHeapAlloc(16, sizeof(ClientProcessGlobals), 0);
  if (memory != nullptr) {
    gClientGlobals = ::new (memory) ClientProcessGlobals;
    gClientGlobals->startTicks = static_cast<uint64_t>(GetPerformanceCounter());
  }
}

RunLoopInterface* ClientApplicationFactory::ConstructInPlace(void* memory, uint32_t size) {
  if (memory == nullptr || size < sizeof(ClientApplication) || (reinterpret_cast<uintptr_t>(memory) & 15u) != 0) {
    WriteStderr("ApplicationFactory: the memory for the application object is too small or not 16-byte aligned\n");
    return nullptr;
  }
  return ::new (memory) ClientApplication;
}

void ClientApplicationFactory::DestroyInPlace(RunLoopInterface* application) {
  if (application != nullptr) application->~RunLoopInterface();
}

RunLoopInterface* ClientApplicationFactory::Create() { return new (std::nothrow) ClientApplication; }

void ClientApplicationFactory::Delete(RunLoopInterface* application) { delete application; }

void ReleaseConsoleInputReader();

void ClientApplicationFactory::Finish(int* result) {
  (void)result;  // the exit code stays as the platform main set it
  ReleaseConsoleInputReader();
  if (gClientGlobals != nullptr) {
    gClientGlobals->~ClientProcessGlobals();
    EngineHeapFree(gClientGlobals);
    gClientGlobals = nullptr;
  }
  FrameworkFinalShutDown();
}

// --- Console input ------------------------------------------------------------------

void RequestConsoleInput() { gConsoleInputRequested.store(true, std::memory_order_release); }

namespace {
std::atomic<oThread*> gConsoleReader{nullptr};
}  // namespace

void StartConsoleInputReader() {
  bool expected = false;
  if (!gConsoleReaderStarted.compare_exchange_strong(expected, true)) return;
  // The thread object is never destroyed: the reader may block on standard
  // input until the process ends. It stays reachable from here.
  oThread* reader = new oThread(&ConsoleReaderMain, nullptr, -1, 0);
  gConsoleReader.store(reader, std::memory_order_release);
  reader->SetName("ConsoleInput");
  reader->Resume();
}

// Joins the reader when it has ended (standard input closed); a reader still
// blocked on input is left to the end of the process.
void ReleaseConsoleInputReader() {
  oThread* reader = gConsoleReader.load(std::memory_order_acquire);
  if (reader == nullptr || !reader->IsFinished()) return;
  gConsoleReader.store(nullptr, std::memory_order_release);
  delete reader;
}

uint32_t DrainConsoleInput(DebugShell& shell) {
  if (!gConsoleReaderStarted.load(std::memory_order_acquire)) return 0;
  uint32_t taken = 0;
  ConsoleRingLock();
  while (gConsoleInput.count != 0) {
    shell.QueueInput(gConsoleInput.lines[gConsoleInput.head]);
    gConsoleInput.head = (gConsoleInput.head + 1) % kConsoleLineSlots;
    --gConsoleInput.count;
    ++taken;
  }
  ConsoleRingUnlock();
  return taken;
}
