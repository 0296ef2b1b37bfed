// The client application: the framework application with the client's
// start-up (named folders, options, modules), its frame hooks and its
// embedded hubs; the client's ApplicationFactory and process globals; and
// standard input as debug-shell input.
#pragma once

#include <cstdint>

#include "client/client_video_capture.h"
#include "src/core/app/framework_application.h"

class XmlDocument;
class ClientWorld;
class ClientDisplaySettings;
class ClientGraphics;
class ClientInput;
class ClientResources;
class ClientRoot;
class GameObjectHandle;
class RingBandItems;

class alignas(16) ClientApplication final : public FrameworkApplication {
 public:
  // Hubs the client embeds, each under its own interface id, in the frame's
  // order of the row.
  static constexpr uint32_t kGamePhaseHubCount = 8;         // A..H
  static constexpr uint32_t kApplicationPhaseHubCount = 6;  // 1..6

  ClientApplication();
  ~ClientApplication() override;

  // --- RunLoopInterface ---
  int32_t Init() override;
  void Run() override;
  void ShutDown() override;

  // --- IApplication (client part) ---
  oStringA GetLanguage() const override;
  const char* GetFolder(int32_t kind) const override;
  bool SaveOptions() override;
  XmlDocument* GetSettingsStore() override { return settingsStore_; }

  // The module table the start-up runs (before Init; the table must outlive
  // the application). Without one the client's own table is used.
  void SetModuleTable(const ModuleStartUp* rows, uint32_t count);
  const oArray<uint8_t>& OptionsBlob() const { return options_; }
  void SetOptionsBlob(const void* data, uint32_t size);
  // The interface id an embedded hub of the row is registered under (-1 for
  // a hub the client does not embed).
  InterfaceId HubInterfaceId(uint32_t rowIndex) const;

  // The graphics (null before the run starts, and headless after it).
  ClientGraphics* Graphics() const { return graphics_; }
  // The resources and the root game object (null before Init and after
  // ShutDown); GetRootObject is empty while there is no root.
  ClientResources* Resources() const { return resources_; }
  ClientRoot* Root() const { return root_; }
  GameObjectHandle GetRootObject() const;

  // Run's parts, for tests that drive frames themselves.
  void StartRun();
  void FinishRun();
  // What kept the start-up from completing, one reason a line (empty when
  // it completed): the configuration files that did not load, a configured
  // base overlay that did not, a root game object that never went live.
  oStringA StartUpProblems() const;

 protected:
  void BeginFrame() override;
  void TakeShellInput(DebugShell& shell) override;
  void RunMidFrameHub(const FrameHubArguments& arguments) override;
  void RunNetworkStep(const FrameHubArguments& arguments) override;
  // The game step's hubs, with the input update after the frame-update hub
  // and the three game-phase hubs that follow it.
  void RunPhaseHubs(const FrameHubArguments& arguments) override;
  void WaitAnimation(uint32_t queue) override;
  void SwapAnimation() override;
  // The render phase's hubs, then the frame. With a render host the hubs
  // given the view list wait for the frame's views (registered within the
  // frame, before the pipelines draw) and run once with them; a frame that
  // registers none runs them after it without a list.
  void RunRender(const FrameHubArguments& arguments) override;

 private:
  static void OnFrameViews(void* context, const void* viewList);
  void RunViewListHubs(const void* viewList);
  void ApplyAdapterVideoMemory();
  // The motion graph's decision queues, on the start-up thread.
  void CreateMotionGraphQueues();
  void DestroyMotionGraphQueues();
  void StartNamedFolders();
  void StartWorld();
  void StartResources();
  // The root's objects, with the frames their kill takes; once.
  void KillRootObject();
  // Then the particle system and the overlays.
  void ShutDownRoot();
  void RegisterServices();
  void BuildHubRow();

  SubscriberHub earlyFrameHub_;
  SubscriberHub applicationPhaseHubs_[kApplicationPhaseHubCount];
  SubscriberHub gamePhaseHubs_[kGamePhaseHubCount];
  SubscriberHub lateGlobalHub_;
  SubscriberHub midFrameHub_;
  SubscriberHub activityUpdateHub_;
  SubscriberHub componentUpdateHub_;
  SubscriberHub postUpdateHub_;
  SubscriberHub preFrameEndHub_;
  SubscriberHub renderHandoverHub_;
  // The star-system scene's four frame hubs and the hubs its ring cells
  // re-query and sync their contents in.
  SubscriberHub sceneShiftUpdateHub_;
  SubscriberHub renderCellQueryHub_;
  SubscriberHub renderCellContentHub_;
  SubscriberHub sceneSpeedUpdateHub_;
  SubscriberHub sceneMainViewUpdateHub_;
  SubscriberHub sceneRenderSubmissionHub_;

  static constexpr uint32_t kMaxHubRow = 128;
  FrameHubEntry row_[kMaxHubRow];
  InterfaceId rowIds_[kMaxHubRow];
  uint32_t inputSplit_ = 0;            // the row entries before the input update
  FrameHubArguments renderArguments_;  // this frame's, for the view-list hubs
  bool viewListPending_ = false;

  const ModuleStartUp* moduleRows_ = nullptr;
  uint32_t moduleCount_ = 0;
  ApplicationModuleRegistration* modules_ = nullptr;
  bool foldersMounted_ = false;
  bool runStarted_ = false;
  bool rootKilled_ = false;
  bool uiStarted_ = false;
  bool particlesStarted_ = false;
  bool rootObjectMissingLogged_ = false;
  bool videoMemoryApplied_ = false;  // the adapter's memory handed to the root's streaming
  bool streamingStarted_ = false;
  bool animationStarted_ = false;
  bool motionGraphStarted_ = false;
  oStringA language_;
  oArray<uint8_t> options_;
  XmlDocument* settingsStore_ = nullptr;
  ClientWorld* world_ = nullptr;
  ClientResources* resources_ = nullptr;
  ClientRoot* root_ = nullptr;
  ClientGraphics* graphics_ = nullptr;
  ClientVideoCapture videoCapture_;
  ClientDisplaySettings* displaySetup_ = nullptr;  // the settings screens' IDisplaySettings
  ClientInput* input_ = nullptr;
  XmlDocument* displaySettings_ = nullptr;
  RingBandItems* ringBands_ = nullptr;  // the rings' and clusters' band materials (IRingBandMaterials)
};

// The client's ApplicationFactory: the framework's early set-up and a small
// global object before anything else, the application object in place, and
// the final shut-down last (exit code 0).
class ClientApplicationFactory final : public ApplicationFactory {
 public:
  void PreInit() override;
  uint32_t ObjectSize() override { return sizeof(ClientApplication); }
  uint32_t ObjectAlignment() override { return 16; }
  // Null (and a message) when the memory is too small or not 16-byte
  // aligned.
  RunLoopInterface* ConstructInPlace(void* memory, uint32_t size) override;
  void DestroyInPlace(RunLoopInterface* application) override;
  RunLoopInterface* Create() override;
  void Delete(RunLoopInterface* application) override;
  void Finish(int* result) override;
};

// The client process's small global object, alive from PreInit to Finish.
struct ClientProcessGlobals {
  uint64_t startTicks = 0;         // performance counter at PreInit
  bool startUpFailed = false;      // the process then exits with kStartUpFailedExitCode
  bool startUpIncomplete = false;  // else with kStartUpIncompleteExitCode
};
// The exit code of a process whose application did not start (0 is an
// orderly run and quit).
constexpr int kStartUpFailedExitCode = 1;
// The exit code of a client that ran, but whose start-up did not complete:
// a configuration file that did not load, a configured base overlay that
// failed, or a root game object that never went live. The shell stayed
// usable; the reasons are logged (and written to standard error) at quit.
constexpr int kStartUpIncompleteExitCode = 3;
ClientProcessGlobals* GetClientProcessGlobals();

// Standard input as shell input: a reader thread keeps complete lines
// until the application takes them at the end of a frame. The reader never
// allocates, so it may outlive the application.
// The entry asks for it before the platform main runs; the application's
// start-up then starts the reader (once per process).
void RequestConsoleInput();
void StartConsoleInputReader();
// Hands every line read so far to the shell's queue; answers how many.
uint32_t DrainConsoleInput(DebugShell& shell);
