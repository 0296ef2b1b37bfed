/*
 * Brings up the framework's services, drives the frames of the main loop and takes the services
 * down again. StartFramework starts them in dependency order and notes the main ones in flags,
 * which ShutDownFramework reads, so a start that stopped halfway can still be undone. MainLoop
 * measures the time between frames and calls UpdateFrame, which walks the FramePhase values and
 * runs them as jobs on the kernel or render queue. FrameworkApplicationFrame::Body turns a phase
 * into hook calls, and one frame's phases share a single AppFrameState. Reports take their own
 * path, through Receive to the sinks linked to the debug stream.
 */
#include "src/core/app/framework_application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/app/command_line.h"
#include "src/core/app/deferred_delete.h"
#include "src/core/app/standin_monitor.h"
#include "src/core/app/static_registration.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/file/container_keys.h"
#include "src/core/file/file_notes.h"
#include "src/core/file/file_system.h"
#include "src/core/file/file_zlib.h"
#include "src/core/file/native_device.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/early_setup.h"
#include "src/core/platform/console.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/startup/options_file.h"
#include "src/core/text/symbol.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "src/core/xml/container_key_config.h"
#include "src/core/xml/xml_document.h"

namespace {

ServiceRegistry* gAppGlobalRegistry = nullptr;

// Indexed by ApplicationFolderKind, so the order must follow that enum. Names begin and end with a
// backslash, which lets callers append a subfolder directly.
constexpr const char* kAppFolderNames[kFolderKindCount] = {"\\Save\\", "\\Profile\\", "\\Config\\", "\\Screenshots\\",
                                                           "\\Cache\\"};

constexpr const char* kGraphicsMemoryErrorText =
    "Graphics memory allocation failed.\nPlease try lower resolutions or quality settings.";
constexpr const char* kGraphicsConfigurationErrorText =
    "The graphics configuration is invalid or could not be found.\nPlease re-install the game to rectify the "
    "problem.";

// Carries a typed call through the job's void pointer. It lives on UpdateFrame's stack and its
// data changes between phases, so a job must be finished with it before the next phase is set up.
struct AppPhaseCall {
  FrameworkApplication* application;
  void (*step)(FrameworkApplication* application, void* data);
  void* data;
};

void AppRunPhaseCall(void* context) {
  AppPhaseCall* call = static_cast<AppPhaseCall*>(context);
  call->step(call->application, call->data);
}

}  // namespace

ServiceRegistry* GetGlobalServiceRegistry() { return gAppGlobalRegistry; }

// Only the whole names "." and ".." are refused, so "client..log" passes. An empty name passes
// too; StartFramework tests for that separately.
bool IsPlainLogFileName(const oStringA& name) {
  const char* text = name.Text();
  if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') return false;
  }
  return true;
}

void SetGlobalServiceRegistry(ServiceRegistry* registry) { gAppGlobalRegistry = registry; }

namespace {
// The stand-in monitor of the configuration (one application at a time).
struct StandInMonitorStore {
  // The three members point at one another once filled in: display at monitor, monitor at mode.
  // They need static storage because gActiveDisplay still holds the address after StartFramework
  // returns.
  DisplayMode mode{0, 0};
  MonitorConfig monitor{};
  DisplayConfiguration display;
};
StandInMonitorStore gStandInMonitor;
// Borrowed, not owned: either the caller's configuration or gStandInMonitor.display, and null when
// there is neither.
const DisplayConfiguration* gActiveDisplay = nullptr;
}  // namespace

const DisplayConfiguration* ActiveDisplayConfiguration() { return gActiveDisplay; }

// Accepts exactly two non-zero decimal sides with an 'x' or 'X' between them. For "1280x720" the
// first pass reads 1280 and stops at the 'x', the second skips it, reads 720 and must end on the
// terminator. "1280x720p", "1280x" and a null text all fail.
bool ParseMonitorMode(const char* text, uint32_t* width, uint32_t* height) {
  uint32_t sides[2] = {0, 0};
  const char* p = text;
  for (int i = 0; p != nullptr && i < 2; ++i) {
    if (i == 1) {
      if (*p != 'x' && *p != 'X') {
        p = nullptr;
        break;
      }
      ++p;
    }
    uint32_t value = 0;
    const char* start = p;
    // Reading stops as soon as the value passes the limit, so a long run of digits is refused
    // below instead of being accumulated to its end.
    while (*p >= '0' && *p <= '9' && value <= kMaxStandInMonitorSide)
      value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == start || value == 0 || value > kMaxStandInMonitorSide) {
      p = nullptr;
    } else {
      sides[i] = value;
    }
  }
  const bool ok = p != nullptr && *p == '\0';
  // Both results are written together, so a text whose second half is bad, such as "1280x0", gives
  // 0 and 0 and not 1280 and 0.
  if (width != nullptr) *width = ok ? sides[0] : 0;
  if (height != nullptr) *height = ok ? sides[1] : 0;
  return ok;
}

const char* ApplicationFolderName(int32_t kind) {
  return kind >= 0 && kind < kFolderKindCount ? kAppFolderNames[kind] : nullptr;
}

// Gives "\Config\Options\". The folder kind is a constant within range, so the null answer of
// ApplicationFolderName cannot occur here.
oStringA ApplicationOptionsFolder() { return oStringA(ApplicationFolderName(kFolderConfig)) + oStringA("Options\\"); }

WorkerPlan PlanApplicationThreads(uint32_t processorCount, bool display, const AppConfig& config) {
  const ApplicationThreadSwitches switches =
      FindThreadSwitches(CommandLine::Arguments(), static_cast<int32_t>(CommandLine::Count()));
  return PlanWorkers(processorCount, display, config.threads, switches);
}

const char* SystemErrorText(int32_t index) {
  return index == 5 ? kGraphicsMemoryErrorText : kGraphicsConfigurationErrorText;
}

void ShowSystemErrorAndExit(int32_t index, int32_t exitCode) {
  // std::_Exit need not write out buffered stdio data, so pending standard output is flushed by
  // hand before the error text.
  std::fflush(stdout);
  const oStringA text = oStringA::FromFormat("System Error\n%s\n", SystemErrorText(index));
  WriteStderr(text.Text());
  // Other threads may still run: leave without running exit handlers.
  std::_Exit(exitCode);
}

// --- FrameworkApplication ------------------------------------------------------

struct FrameworkApplication::NamedFlag {
  oStringA name;
  // Callers of GetFlag keep a pointer to this value. Each flag is its own heap object, so the
  // address stays put when the array of flags grows.
  std::atomic<bool> value{false};
};

FrameworkApplication::FrameworkApplication()
    : debugStream_(kApplicationDebugStreamName, kApplicationDebugStreamKind), frameTimes_(5.0f, 59.0f) {
  // The initial size is set ahead of Acquire, which the destructor pairs with ReleaseGlobal.
  oSymbolTable::SetGlobalHeapInitialSize(0x400000);
  oSymbolTable::Acquire();
  // A quit (a signal, RequestQuit, the shell's own "quit") stops the shell's
  // lines at once, running scripts included.
  shell_.SetStopCheck([](void* self) { return static_cast<FrameworkApplication*>(self)->IsQuitRequested(); }, this);
}

// The load status is checked because both documents exist after start-up even when a file failed
// to load. The element belongs to configDocuments_, so it goes when StartFramework runs again or
// the application is destroyed.
const XmlElement* FrameworkApplication::ConfigRoot(uint32_t index) const {
  if (configDocuments_ == nullptr || index >= 2) return nullptr;
  const bool loaded = (index == 0 ? configLoad_.first : configLoad_.second) == ConfigFileStatus::kLoaded;
  return loaded ? configDocuments_[index].Root() : nullptr;
}

// Does not call ShutDownFramework, so the services must be stopped beforehand. Pointers handed out
// by GetFlag dangle from here on, and the flags are walked without the lock, so no other thread
// may still be asking for one.
FrameworkApplication::~FrameworkApplication() {
  delete[] configDocuments_;
  for (uint32_t i = 0; i < flags_.Count(); ++i) delete flags_[i];
  oSymbolTable::ReleaseGlobal();
}

bool FrameworkApplication::IsQuitRequested() const {
  // The leading :: selects the process-wide function; without it this member would call itself.
  // One source being set is enough to end the loop.
  return quitRequested_.load(std::memory_order_acquire) || ::IsQuitRequested() || shell_.QuitRequested();
}

// Search and creation happen under one hold of the lock, so two threads asking for the same new
// name get the same flag. The cost is a linear search with string compares, so frequent users
// should keep the pointer.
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
        // The array did not take the flag, so nothing else would free it; the caller gets null.
        delete flag;
      }
    }
  }
  flagLock_.Unlock();
  return found;
}

void FrameworkApplication::SetFixedFrameRate(float rate, int32_t enabled) {
  // The rate is stored before the release store of the switch, so a thread that sees the switch on
  // and then reads the rate finds this one or a newer one. A rate of 30 makes each frame count
  // 1/30 second; ComputeFrameTime ignores zero or negative rates.
  fixedRate_.store(rate, std::memory_order_relaxed);
  fixedRateEnabled_.store(enabled != 0, std::memory_order_release);
}

// Sinks are called with reportLock_ held, so deliveries through here come one at a time and a slow
// sink holds up other reporting threads.
void FrameworkApplication::Receive(int32_t, const oStringA& text) {
  ReportMessage message;
  message.text = text;
  reportLock_.Lock();
  const ReportLinkList& links = debugStream_.Links();
  // The node whose next is null is the list's end marker and carries no sink, so the walk stops
  // before it.
  for (ReportLinkNode* node = links.head.next; node != nullptr && node->next != nullptr; node = node->next) {
    if (node->owner != nullptr && node->owner->sink != nullptr) node->owner->sink->Receive(message);
  }
  reportLock_.Unlock();
}

void FrameworkApplication::LogLine(const oStringA& text) {
  LogFile* log = LogFile::Instance();
  if (log != nullptr) log->Write(0, text);
}

// A failed step returns at once without undoing the earlier ones; the flags set along the way tell
// ShutDownFramework what there is to stop. Problems found before the log is open go to standard
// error or are kept in locals and logged later.
bool FrameworkApplication::StartFramework() {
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

  // Frees the documents of an earlier start; on the first one the pointer is null and this does
  // nothing.
  delete[] configDocuments_;
  configDocuments_ = new XmlDocument[2];
  configLoad_ = LoadAppConfig(config_, baseFolder_, configDocuments_);
  if (!configLoad_.errors.IsEmpty()) WriteStderr(configLoad_.errors.Text());

  // Display enumeration: no monitors means no display. Without a display
  // given by the caller, "Display"/"StandInMonitor" gives the headless
  // display one monitor of that mode.
  const DisplayConfiguration* display = displayConfig_;
  oStringA standInText;
  for (uint32_t i = 0; i < 2; ++i) {  // the local file last
    if (const XmlElement* section = FindSettingsSection(ConfigRoot(i), "Display")) {
      ReadSettingString(section, "StandInMonitor", standInText);
    }
  }
  bool standInRefused = false;
  // A caller's display with at least one monitor wins, and the setting is then not even parsed.
  if ((display == nullptr || display->monitorCount == 0) && !standInText.IsEmpty()) {
    StandInMonitorStore& store = gStandInMonitor;
    if (ParseMonitorMode(standInText.Text(), &store.mode.width, &store.mode.height)) {
      // The horizontal pair comes first, then the vertical one: 1280x720 gives {0, 1280, 0, 720}.
      store.monitor.rect = {0, static_cast<int32_t>(store.mode.width), 0, static_cast<int32_t>(store.mode.height)};
      store.monitor.primary = true;
      store.monitor.modes = &store.mode;
      store.monitor.modeCount = 1;
      store.display.monitors = &store.monitor;
      store.display.monitorCount = 1;
      display = &store.display;
    } else {
      standInRefused = true;
    }
  }
  WindowSystem::Init(display);
  gActiveDisplay = display;
  windowSystemStarted_ = true;
  // Taken from what the window system reports, not from the pointer, since a configuration may
  // list no monitors. The thread plan below depends on it, so the window system has to start
  // first.
  display_ = WindowSystem::MonitorCount() > 0;

  // The log and the debug output.
  const oStringA logFolder = baseFolder_ + oStringA(kDebugOutputFolder);
  oFileSystem::CreateDirectoryTree(logFolder);
  // The log stays in "Logs/": a name with a folder in it is refused. An
  // empty name takes the default too, so there is always a log to read.
  const bool logNameRefused = !IsPlainLogFileName(config_.network.logFile);
  const bool logNameEmpty = config_.network.logFile.IsEmpty();
  // Copied because the next line may overwrite the setting, while the message further down must
  // quote what was configured.
  const oStringA refusedLogName = config_.network.logFile;
  if (logNameRefused || logNameEmpty) config_.network.logFile = oStringA(kDefaultLogFileName);
  LogFile* log = LogFile::Instance();
  if (log != nullptr) {
    log->Open(logFolder + config_.network.logFile, config_.network.datestampLog, config_.network.logToDebug,
              config_.network.verboseLogging);
  }
  // From here on file notes land in the log, which is why this follows Open.
  SetFileNoteWriter([](const char* text) { LogLine(oStringA(text)); });
  if (logNameRefused) {
    LogLine(oStringA::FromFormat("Configuration error: LogFile \"%s\" names a folder; the default name is used",
                                 refusedLogName.Text()));
  } else if (logNameEmpty) {
    LogLine("Configuration error: LogFile is empty; the default name is used");
  }
  if (standInRefused) {
    LogLine(oStringA::FromFormat("Configuration error: Display/StandInMonitor \"%s\" is not WIDTHxHEIGHT; no display",
                                 standInText.Text()));
  } else if (display == &gStandInMonitor.display) {
    LogLine(oStringA::FromFormat("Display: stand-in monitor %ux%u", gStandInMonitor.mode.width,
                                 gStandInMonitor.mode.height));
  }
  debugSink_.SetBaseName(logFolder + oStringA(kDebugOutputName));
  debugSink_.SetDated(config_.network.datestampLog);
  debugSink_.Open();
  debugSink_.Attach(&debugStream_);
  // A channel that is already installed is left in place. channelInstalled_ records that this
  // application installed its own, so shutdown removes no one else's.
  previousChannel_ = GetReportChannel();
  if (previousChannel_ == nullptr) {
    InstallReportChannel(&reportChannel_);
    channelInstalled_ = true;
  }
  SetReportListener(this);

  // The errors went to standard error before a log existed. Here each newline-ended line becomes
  // its own log entry with the prefix, so "a\nb\n" gives two entries.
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
  // Compressed sections are inflated by jobs of their own queue.
  if (CreateFileZlibQueue() == nullptr) LogLine("Start-up: the compressed-file queue did not start");
  // Containers are optional: a failed mount is logged and start-up still succeeds.
  StartContainers();
  frameworkStarted_ = true;
  return true;
}

void FrameworkApplication::StartContainers() {
  // The "Containers" section lists the key files of the enciphered
  // containers; the local configuration file's section, when it has one,
  // replaces the shared one.
  oStringA keySection;
  const char* names[2] = {kAppConfigFileName, kAppConfigLocalFileName};
  for (uint32_t i = 0; i < 2; ++i) {
    if (ConfigRoot(i) == nullptr) continue;
    const XmlElementRef section = configDocuments_[i].GetRootRef().FindChild("Containers");
    if (!section.IsValid()) continue;
    // Keys from the shared file are dropped before the local section is read, so the two sets do
    // not mix. With three keys in the shared file and one in the local file, one key remains.
    ClearContainerKeys();
    const uint32_t keys = LoadContainerKeysFromConfig(section, baseFolder_);
    keySection = oStringA::FromFormat("Containers: %u key(s) from %s", keys, names[i]);
  }
  // The text doubles as the mark that a section was found. A section yielding zero keys still sets
  // it, so the mount is tried in that case too.
  if (keySection.IsEmpty()) return;  // no containers configured
  LogLine(keySection);
  containersMounted_ = MountEncipheredContainers();
  if (!containersMounted_) LogLine("Containers: \"The:/\" is not mounted");
}

// Also copes with a start that failed partway, as the larger steps are guarded by their flags.
// Users go before what they use: the compressed-file queue before the job threads, and the log
// before the file system.
void FrameworkApplication::ShutDownFramework() {
  DestroyFileZlibQueue();
  ClearContainerKeys();
  if (jobSystemAcquired_) {
    Trace("ShutDownJobs");
    ShutDownApplicationJobs(&jobs_);
    jobSystemAcquired_ = false;
  }
  LogFile* log = LogFile::Instance();
  Trace("CloseDebugOutput");
  if (log != nullptr) log->FlushQueued();
  // The listener goes before the sink is detached and closed, so new reports are no longer
  // directed at a sink that is being taken down.
  SetReportListener(nullptr);
  if (channelInstalled_) {
    InstallReportChannel(nullptr);
    channelInstalled_ = false;
  }
  debugSink_.Detach(&debugStream_);
  debugSink_.Close();
  if (log != nullptr) {
    Trace("CloseLog");
    // Writes out what was queued since the first flush, before the log is closed.
    log->FlushQueued();
    log->Close();
  }
  SetFileNoteWriter(nullptr);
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

// This and the following hooks run the same hub row and differ only in the phase they pass. An
// override replaces that run, so it must call the base version if the row's hubs are still wanted.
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
  // Input is taken before the queue runs, so a line that arrived during this frame is executed in
  // it.
  TakeShellInput(shell_);
  shell_.ExecuteQueued();
}

namespace {

// Lives for one frame. The frame start writes the times into arguments, and the later phases read
// them from there.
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
        const float dt = ComputeFrameTime(state.measuredSeconds, app->fixedRateEnabled_.load(), app->fixedRate_.load());
        arguments.frameTime = dt;
        // UpdateFrame replaces previousFrameTime_ only after the last phase, so this is still the
        // earlier frame's time, or -1 in the first frame.
        arguments.previousFrameTime = app->previousFrameTime_;
        app->frameTimes_.Push(dt);
        app->shell_.SetFramesPerSecond(app->frameTimes_.RateOverSamples(60));
        // The clock advances before its time is read and before the BeginFrame hook, so hooks and
        // hubs see times that include this frame.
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
        app->Trace("BeforeNetworkStep");
        app->BeforeNetworkStep(arguments);
        app->Trace("NetworkStep");
        app->RunNetworkStep(arguments);
        app->RunPhaseHubs(arguments);
        app->WaitAnimation(1);
        break;
      case FramePhase::kRenderPrep:
        app->RunRenderPrep(arguments);
        break;
      case FramePhase::kRender:
        app->RunRender(arguments);
        break;
      case FramePhase::kFrameEnd:
        app->WaitAnimation(2);
        // The swap must follow the wait, or animation jobs could still be working on pose buffers
        // while they change places.
        app->SwapAnimation();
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

// Phases run in the numeric order of the enum, so reordering its values reorders the frame.
// kFrameStart has to come before the phases that read the frame times.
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
  // Counted once the phases are done, so hooks of the very first frame read 0 from GetFrameNumber.
  frameNumber_.fetch_add(1, std::memory_order_acq_rel);
}

void FrameworkApplication::MainLoop() {
  FramePacer pacer(frameRateLimit_);
  int64_t last = GetPerformanceCounter();
  pacer.Start(static_cast<double>(TicksToSeconds(last)));
  while (!IsQuitRequested()) {
    const int64_t start = GetPerformanceCounter();
    UpdateFrame(static_cast<double>(TicksToSeconds(start - last)));
    // Time is measured from frame start to frame start, so the work and the sleep of one frame
    // both count in the next frame's time. The first frame measures almost nothing and is raised
    // to the minimum by ComputeFrameTime.
    last = start;
    const double sleep = pacer.SleepBeforeNextFrame(static_cast<double>(TicksToSeconds(GetPerformanceCounter())));
    // The second quit check spares a last sleep when the quit arrived during the frame.
    if (sleep > 0.0 && !IsQuitRequested()) SleepSeconds(static_cast<float>(sleep));
  }
}
