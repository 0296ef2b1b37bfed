// The framework's application: the object that the platform main builds on
// the main thread and whose start-up, main loop and shutdown run on the
// RunLoop thread. An application (the client in client/) derives from
// FrameworkApplication and fills in the frame's hooks.
//
// FrameworkApplication owns what every application of the framework has:
// the global service registry, the configuration, the job threads and the
// two application queues, the log and the debug-output sink, the frame-time
// history and the clock, the debug shell and the frame's hub row.
//
// Headless (no monitors): no "Render" thread, the resource and render
// queues on the RunLoop's bit, frames paced at the frame-rate limit by
// sleeping. SIGINT and SIGTERM, the shell's "quit" and RequestQuit from any
// thread end the loop within one frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/app/app_config.h"
#include "src/core/app/debug_shell.h"
#include "src/core/app/frame_phases.h"
#include "src/core/app/main_loop.h"
#include "src/core/app/module_registration.h"
#include "src/core/app/platform_main.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/frame_time_history.h"
#include "src/core/diagnostics/debug_output_sink.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/diagnostics/report_stream.h"
#include "src/core/jobs/application_jobs.h"
#include "src/core/serialisation/service_registry.h"

class XmlDocument;
struct DisplayConfiguration;

// The folders an application keeps its files in (IApplication::GetFolder).
enum ApplicationFolderKind : int32_t {
  kFolderSave = 0,
  kFolderProfile = 1,
  kFolderConfig = 2,
  kFolderOutput = 3,  // screenshots and captures
  kFolderCache = 4,
  kFolderKindCount = 5,
};

// The application's interface for the rest of the program (registered in the
// global registry). Every operation may be called from any thread unless
// noted.
class IApplication {
 public:
  // Ends the main loop within one frame; repeatable.
  virtual void RequestQuit() = 0;
  virtual bool IsQuitRequested() const = 0;
  // The user's language/region text ("English/UK"); empty when none is
  // configured.
  virtual oStringA GetLanguage() const = 0;
  // A named flag of the application, created false on first use; null when
  // it could not be stored.
  virtual std::atomic<bool>* GetFlag(const char* name) = 0;
  // While the clock is paused, advances the game by `frames` single steps.
  virtual void InjectSingleStep(uint32_t frames) = 0;
  // With enabled set, every frame counts 1 / rate seconds.
  virtual void SetFixedFrameRate(float rate, int32_t enabled) = 0;
  virtual const AppConfig& GetConfig() const = 0;
  // The mount name of the folder ("\Save\", ...); null for an unknown kind.
  virtual const char* GetFolder(int32_t kind) const = 0;
  // Writes the options blob to the options file; false on failure.
  virtual bool SaveOptions() = 0;
  virtual ApplicationClock& GetClock() = 0;
  // Frames run so far.
  virtual uint32_t GetFrameNumber() const = 0;
  virtual ApplicationJobQueueMasks GetJobMasks() const = 0;
  // The settings store ("Startup/Settings.xml"); null when none was read.
  virtual XmlDocument* GetSettingsStore() = 0;
  // The game asked for the player's progress to be saved.
  virtual void NotifySave() {}

 protected:
  ~IApplication() = default;
};

// The global service registry while an application lives (null otherwise).
ServiceRegistry* GetGlobalServiceRegistry();
// Installs the registry GetGlobalServiceRegistry answers (the application
// does, once its services are registered; null when it goes).
void SetGlobalServiceRegistry(ServiceRegistry* registry);

// True when a "LogFile" setting is a plain file name: not "." or "..",
// without "/" or "\\" (the log must stay in its folder).
bool IsPlainLogFileName(const oStringA& name);

// The folder mount names, indexed by ApplicationFolderKind.
const char* ApplicationFolderName(int32_t kind);
// The configuration folder's "Options\", where every preset folder lies.
oStringA ApplicationOptionsFolder();

// What the application's thread plan is for this processor count, display
// and configuration, with the switches of the process's command line.
WorkerPlan PlanApplicationThreads(uint32_t processorCount, bool display, const AppConfig& config);

// Reports a fatal system error ("System Error" and the text on standard
// error) and ends the process with the exit code. Index 5 is the graphics
// memory failure (code 2); other indexes name the graphics configuration
// failure.
[[noreturn]] void ShowSystemErrorAndExit(int32_t index, int32_t exitCode);
// The text ShowSystemErrorAndExit shows for an index.
const char* SystemErrorText(int32_t index);

// A step of the frame or of the shutdown, for whoever watches (tests).
using ApplicationTraceHook = void (*)(void* context, const char* step);

class FrameworkApplication : public RunLoopInterface, public IApplication, public ReportListener {
 public:
  FrameworkApplication();
  ~FrameworkApplication() override;
  FrameworkApplication(const FrameworkApplication&) = delete;
  FrameworkApplication& operator=(const FrameworkApplication&) = delete;

  // --- RunLoopInterface ---
  void OnConstructed() override {}
  void BeforeDestroy() override {}
  void OnRunLoopFinished() override {}
  void SetRunLoopThread(oThread* thread) override { runLoopThread_ = thread; }

  // --- IApplication (framework part) ---
  void RequestQuit() override { quitRequested_.store(true, std::memory_order_release); }
  bool IsQuitRequested() const override;
  std::atomic<bool>* GetFlag(const char* name) override;
  void InjectSingleStep(uint32_t frames) override { clock_.InjectSingleStep(frames); }
  void SetFixedFrameRate(float rate, int32_t enabled) override;
  const AppConfig& GetConfig() const override { return config_; }
  ApplicationClock& GetClock() override { return clock_; }
  uint32_t GetFrameNumber() const override { return frameNumber_.load(std::memory_order_acquire); }
  ApplicationJobQueueMasks GetJobMasks() const override { return GetApplicationJobQueueMasks(); }

  // --- ReportListener: delivered reports go to the debug stream's sinks ---
  void Receive(int32_t kind, const oStringA& text) override;

  // --- Set-up before Init (tests and the entry) ---
  // Prefix of every file the application reads or writes relative to its
  // working folder (configuration, "Logs/"); empty: the working folder.
  void SetBaseFolder(const oStringA& folder) { baseFolder_ = folder; }
  const oStringA& BaseFolder() const { return baseFolder_; }
  // The display the enumeration sees (null: none).
  void SetDisplayConfiguration(const DisplayConfiguration* display) { displayConfig_ = display; }
  // The job system's processor count (0: the platform's).
  void SetProcessorCount(uint32_t count) { processorCount_ = count; }
  // Frames per second the loop is paced at (0: unpaced).
  void SetFrameRateLimit(float rate) { frameRateLimit_ = rate; }
  void SetTraceHook(ApplicationTraceHook hook, void* context) {
    traceHook_ = hook;
    traceContext_ = context;
  }

  // --- Inspection ---
  bool HasDisplay() const { return display_; }
  const ApplicationJobs& Jobs() const { return jobs_; }
  const AppConfigLoad& ConfigLoad() const { return configLoad_; }
  // The top element of "AppConfig.xml" (0) or "AppConfigLocal.xml" (1) as
  // the start-up read them; null when that file did not load.
  const XmlElement* ConfigRoot(uint32_t index) const;
  DebugShell& Shell() { return shell_; }
  const FrameTimeHistory& FrameTimes() const { return frameTimes_; }
  DebugOutputSink& DebugSink() { return debugSink_; }
  ReportStream& DebugStream() { return debugStream_; }
  ServiceRegistry& Registry() { return registry_; }
  const FrameHubEntry* HubRow() const { return hubRow_; }
  uint32_t HubRowCount() const { return hubRowCount_; }

  // Runs one frame whose measured time since the previous one is given.
  void UpdateFrame(double measuredSeconds);
  // Frames until a quit is requested; paced at the frame-rate limit.
  void MainLoop();
  // Writes a line to the log (any thread).
  static void LogLine(const oStringA& text);

 protected:
  // The framework's start-up: file system, job system, configuration, log,
  // threads and queues. False when something the loop needs did not start.
  bool StartFramework();
  // The framework's shutdown, in reverse.
  void ShutDownFramework();
  // The container keys from the configuration and the "The:/" mount.
  void StartContainers();
  void Trace(const char* step) {
    if (traceHook_ != nullptr) traceHook_(traceContext_, step);
  }
  // The frame's hooks; the client fills them in.
  virtual void BeginFrame() {}
  virtual void RunEarlyHubs(const FrameHubArguments& arguments);
  virtual void RunLateHubs(const FrameHubArguments& arguments);
  virtual void RunMidFrameHub(const FrameHubArguments& arguments);
  // The game step opens with the application's per-machine network
  // updates, then the network step, then the phase hubs.
  virtual void BeforeNetworkStep(const FrameHubArguments& arguments) { (void)arguments; }
  virtual void RunNetworkStep(const FrameHubArguments& arguments) { (void)arguments; }
  virtual void RunPhaseHubs(const FrameHubArguments& arguments);
  virtual void RunRenderPrep(const FrameHubArguments& arguments);
  virtual void RunRender(const FrameHubArguments& arguments);
  // Frame end before NextFrame: the shell's lines.
  virtual void RunFrameEnd();
  // The animation layer's points in the frame, neutral here: a wait for one
  // animate queue (1 at the end of the game step, 2 at frame end; the
  // client adds 0 between two of its hubs) and the swap of every animation
  // instance's pose buffers after the frame-end wait.
  virtual void WaitAnimation(uint32_t queue) { (void)queue; }
  virtual void SwapAnimation() {}
  // Hands the application's pending shell input (standard input) to the
  // shell's queue at frame end; none by default.
  virtual void TakeShellInput(DebugShell& shell) { (void)shell; }

  void SetHubRow(const FrameHubEntry* row, uint32_t count) {
    hubRow_ = row;
    hubRowCount_ = count;
  }

  oThread* runLoopThread_ = nullptr;
  ServiceRegistry registry_;
  AppConfig config_;
  AppConfigLoad configLoad_;
  XmlDocument* configDocuments_ = nullptr;  // the two configuration files, kept from the start-up
  oStringA baseFolder_;
  const DisplayConfiguration* displayConfig_ = nullptr;
  uint32_t processorCount_ = 0;
  bool display_ = false;
  ApplicationJobs jobs_;
  ReportStream debugStream_;
  DebugOutputSink debugSink_;
  ReportChannel reportChannel_;
  ReportChannel* previousChannel_ = nullptr;
  bool channelInstalled_ = false;
  bool frameworkStarted_ = false;
  bool fileSystemStarted_ = false;
  bool jobSystemAcquired_ = false;
  bool windowSystemStarted_ = false;
  bool containersMounted_ = false;
  FrameTimeHistory frameTimes_;
  ApplicationClock clock_;
  DebugShell shell_;
  std::atomic<bool> quitRequested_{false};
  std::atomic<uint32_t> frameNumber_{0};
  std::atomic<bool> fixedRateEnabled_{false};
  std::atomic<float> fixedRate_{60.0f};
  float frameRateLimit_ = kHeadlessFrameRateLimit;
  float previousFrameTime_ = -1.0f;  // negative until the first frame ran
  const FrameHubEntry* hubRow_ = nullptr;
  uint32_t hubRowCount_ = 0;
  ApplicationTraceHook traceHook_ = nullptr;
  void* traceContext_ = nullptr;

  mutable oCriticalSection flagLock_;  // the named flags and the language

 private:
  friend class FrameworkApplicationFrame;
  struct NamedFlag;
  oCriticalSection reportLock_;
  oArray<NamedFlag*> flags_;
};
