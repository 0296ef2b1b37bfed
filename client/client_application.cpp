#include "client/client_application.h"

#include "client/client_display_settings.h"

#include "client/client_startup_resources.h"

#include "client/client_bodies.h"
#include "client/client_graphics.h"
#include "client/client_input.h"
#include "client/client_labels.h"
#include "client/client_models.h"
#include "client/client_modules.h"
#include "client/client_physics.h"
#include "client/client_resources.h"
#include "client/client_root.h"
#include "client/client_web.h"
#include "client/client_world.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/graphics/galaxy_background_renderer.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/item_roster_renderer.h"
#include "engine/graphics/motion_indicator_lines.h"
#include "engine/graphics/particle_roster_renderer.h"
#include "engine/graphics/quad_copy_node.h"
#include "engine/graphics/render_host.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/particles/particle_system.h"
#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/streaming_hub.h"
#include "engine/streaming/streaming_module.h"
#include "engine/ui/font/font_system.h"
#include "engine/ui/ui_image_requests.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_standin_definitions.h"
#include "galaxy/bodyrender/band_material_set.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "galaxy/bodyrender/rock_entry_renderer.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/effects/weapon_roster_renderers.h"
#include "game/graphics/supercruise_lines_node.h"
#include "game/interfaces/display_settings.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/label_meshes.h"
#include "game/interfaces/late_global_hub.h"
#include "game/kinematics/ring_band_items.h"
#include "game/lighting/fog_volume_renderer.h"
#include "game/radar/radar_roster_renderers.h"
#include "src/core/app/command_line.h"
#include "src/core/app/deferred_delete.h"
#include "src/core/app/standin_monitor.h"
#include "src/core/app/static_registration.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/file/file_system.h"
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
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

namespace {

// Where each named folder lives.
struct AppFolderPlace {
  KnownFolder folder;
  const char* subFolder;
};
constexpr AppFolderPlace kAppFolderPlaces[kFolderKindCount] = {
    {KnownFolder::kSavedGames, "StarClient"},         {KnownFolder::kLocalAppData, "StarClient"},
    {KnownFolder::kRoamingAppData, "StarClient"},     {KnownFolder::kPictures, "StarClient"},
    {KnownFolder::kLocalAppData, "StarClient/Cache"},
};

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
constexpr uint32_t kEmbeddedHubIdCount = 28;
InterfaceId AppEmbeddedHubId(uint32_t n) {
  static int32_t ids[kEmbeddedHubIdCount];
  static const bool built = [] {
    for (uint32_t i = 0; i < kEmbeddedHubIdCount; ++i) ids[i] = gInterfaceIdFamily.Next();
    return true;
  }();
  (void)built;
  return n < kEmbeddedHubIdCount ? ids[n] : -1;
}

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
  bool tooLong = false;
  while (ReadStdinLine(line, sizeof(line), &tooLong)) {
    if (tooLong) {
      // A cut line could run a different command than the one typed.
      char message[96];
      std::snprintf(message, sizeof(message), "Console line longer than %u bytes: ignored\n", kConsoleLineBytes - 1);
      WriteStderr(message);
      continue;
    }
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

// Calls f with each line of a text ("\n"-separated; a last empty line is
// none).
template <typename F>
void ForEachLine(const oStringA& text, F f) {
  const char* start = text.Text();
  for (const char* line = start; *line != '\0';) {
    const char* end = line;
    while (*end != '\0' && *end != '\n') ++end;
    f(oStringA::Substring(text, static_cast<uint32_t>(line - start), static_cast<uint32_t>(end - line)));
    line = *end == '\n' ? end + 1 : end;
  }
}

// Logs each line of a note text with a prefix.
void LogNoteLines(const oStringA& notes, const oStringA& prefix) {
  ForEachLine(notes, [&prefix](const oStringA& line) { FrameworkApplication::LogLine(prefix + line); });
}

void AppShellQuit(void* context) { static_cast<FrameworkApplication*>(context)->RequestQuit(); }

ClientProcessGlobals* gClientGlobals = nullptr;

void ClientTerminateHandler() {
  WriteStderr("Fatal error: pure virtual function call or unhandled termination\n");
  std::abort();
}

}  // namespace

// --- ClientApplication -----------------------------------------------------------

ClientApplication::ClientApplication() { BuildHubRow(); }

ClientApplication::~ClientApplication() {
  delete ringBands_;
  delete graphics_;
  delete input_;
  delete root_;
  delete resources_;
  delete world_;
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
  static const char* const kGamePhaseNames[kGamePhaseHubCount] = {"GamePhaseHubA", "GamePhaseHubB", "GamePhaseHubC",
                                                                  "GamePhaseHubD", "GamePhaseHubE", "GamePhaseHubF",
                                                                  "GamePhaseHubG", "GamePhaseHubH"};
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
  // The scene's frame after the objects' pass: its shift update (a pending
  // frame-of-reference shift, then its objects' advance), the frame update
  // (where the rings hand their cells the view of the camera), the cells'
  // re-query around the camera and their contents' sync, then the speed and
  // main-view updates.
  add("SceneShiftUpdateHub", &sceneShiftUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add("FrameUpdateHub", GlobalHub(kFrameUpdateHubIndex), P::kGameStep, A::kFrameTime, false);
  add("RenderCellQueryHub", &renderCellQueryHub_, P::kGameStep, A::kFrameTime, true);
  add("RenderCellContentHub", &renderCellContentHub_, P::kGameStep, A::kFrameTime, true);
  add("SceneSpeedUpdateHub", &sceneSpeedUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add("SceneMainViewUpdateHub", &sceneMainViewUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add(kGamePhaseNames[0], &gp[0], P::kGameStep, A::kFrameTime, true);
  add(kGamePhaseNames[1], &gp[1], P::kGameStep, A::kFrameTime, true);
  add(kGamePhaseNames[2], &gp[2], P::kGameStep, A::kFrameTime, true);
  inputSplit_ = n;
  add("PostUpdateHub", &postUpdateHub_, P::kGameStep, A::kFrameTime, true);
  add(kApplicationPhaseNames[0], &ap[0], P::kGameStep, A::kFrameTime, true);
  add(kApplicationPhaseNames[1], &ap[1], P::kGameStep, A::kFrameTime, true);
  add("PreFrameEndHub", &preFrameEndHub_, P::kGameStep, A::kFrameTime, true);
  add("FrameEndHub", GlobalHub(kFrameEndHubIndex), P::kGameStep, A::kFrameTime, false);

  add("MaterialRebuildHub", GlobalHub(kMaterialRebuildHubIndex), P::kRenderPrep, A::kRenderContext, false);
  add("RenderHandoverHub", &renderHandoverHub_, P::kRenderPrep, A::kFrameTime, true);
  add(kApplicationPhaseNames[3], &ap[3], P::kRenderPrep, A::kFrameTime, true);

  add("SceneRenderSubmissionHub", &sceneRenderSubmissionHub_, P::kRender, A::kRenderContext, true);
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
    if (!MountNamedFolder(oStringA(ApplicationFolderName(kind)), kAppFolderPlaces[kind].folder,
                          oStringA(kAppFolderPlaces[kind].subFolder))) {
      LogLine(oStringA::FromFormat("Folders: %s could not be made ready", ApplicationFolderName(kind)));
    }
  }
  foldersMounted_ = true;
}

bool ClientApplication::SaveOptions() {
  const OptionsFile file{oStringA(ApplicationFolderName(kFolderSave))};
  return file.Write(options_.Data(), options_.Count());
}

void ClientApplication::RegisterServices() {
  registry_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(this));
  registry_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
  registry_.Register(InterfaceIdOf<ShellCommandService>(), static_cast<ShellCommandService*>(&shell_));
  registry_.Register(InterfaceIdOf<StatusLineBoard>(), &shell_.StatusLines());
  // Nothing shows the status lines here: their changes go to the log (the
  // shell's own frame-rate line excepted).
  shell_.StatusLines().SetChangeObserver(
      [](uint32_t id, const oStringA& text, void*) {
        if (id != DebugShell::kFrameRateLine) FrameworkApplication::LogLine(oStringA("Status: ") + text);
      },
      nullptr);
  registry_.Register(InterfaceIdOf<DeferredDeleteList>(), &gDeferredDeleteList);
  if (input_ != nullptr) registry_.Register(InterfaceIdFor<IInputHost>(), static_cast<IInputHost*>(input_));
  for (uint32_t i = 0; i < hubRowCount_; ++i) {
    if (rowIds_[i] >= 0) registry_.Register(rowIds_[i], row_[i].hub);
  }
  // The game phase hubs under the names the ship components bind them by.
  registry_.Register(InterfaceIdFor<GamePhaseHubA>(), &gamePhaseHubs_[0]);
  registry_.Register(InterfaceIdFor<GamePhaseHubB>(), &gamePhaseHubs_[1]);
  registry_.Register(InterfaceIdFor<GamePhaseHubC>(), &gamePhaseHubs_[2]);
  registry_.Register(InterfaceIdFor<GamePhaseHubD>(), &gamePhaseHubs_[3]);
  registry_.Register(InterfaceIdFor<GamePhaseHubE>(), &gamePhaseHubs_[4]);
  registry_.Register(InterfaceIdFor<GamePhaseHubF>(), &gamePhaseHubs_[5]);
  registry_.Register(InterfaceIdFor<GamePhaseHubG>(), &gamePhaseHubs_[6]);
  registry_.Register(InterfaceIdFor<GamePhaseHubH>(), &gamePhaseHubs_[7]);
  registry_.Register(InterfaceIdFor<PreFrameEndHub>(), &preFrameEndHub_);
  registry_.Register(InterfaceIdFor<LateGlobalHub>(), &lateGlobalHub_);
  registry_.Register(InterfaceIdFor<ApplicationPhaseHub5>(), &applicationPhaseHubs_[4]);
  registry_.Register(InterfaceIdFor<RenderHandoverHub>(), &renderHandoverHub_);
  registry_.Register(InterfaceIdFor<ActivityUpdateHub>(), &activityUpdateHub_);
  registry_.Register(InterfaceIdFor<ModelViewSubmissionHub>(), &gModelViewHub);
  registry_.Register(InterfaceIdFor<LabelViewHub>(), &gLabelViewHub);
  registry_.Register(InterfaceIdFor<IVideoCapture>(), static_cast<IVideoCapture*>(&videoCapture_));
  registry_.Register(InterfaceIdFor<RenderViewSubmissionHub>(), &gBodyViewHub);
  // The star-system scene's frame hubs and its ring cells' hubs. The render
  // objects' frame update is the frame-update hub itself.
  registry_.Register(InterfaceIdFor<SceneShiftUpdateHub>(), &sceneShiftUpdateHub_);
  registry_.Register(InterfaceIdFor<SceneSpeedUpdateHub>(), &sceneSpeedUpdateHub_);
  registry_.Register(InterfaceIdFor<SceneMainViewUpdateHub>(), &sceneMainViewUpdateHub_);
  registry_.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &sceneRenderSubmissionHub_);
  registry_.Register(InterfaceIdFor<RenderFrameUpdateHub>(), GlobalHub(kFrameUpdateHubIndex));
  registry_.Register(InterfaceIdFor<RenderCellQueryHub>(), &renderCellQueryHub_);
  registry_.Register(InterfaceIdFor<RenderCellContentHub>(), &renderCellContentHub_);
  SetGlobalServiceRegistry(&registry_);
}

int32_t ClientApplication::Init() {
  StaticRegistrationComplete();
  StartClientWebEnvironment();
  if (!StartFramework()) {
    if (gClientGlobals != nullptr) gClientGlobals->startUpFailed = true;
    return -1;
  }
  StartNamedFolders();
  {
    // The input devices, and the input types before anything loads.
    ClientInputSettings settings;
    for (uint32_t i = 0; i < 2; ++i) settings.Read(ConfigRoot(i));  // the local file last
    input_ = new ClientInput();
    input_->RegisterTypes();
    oStringA log;
    input_->Start(settings, baseFolder_, &log);
    if (!log.IsEmpty()) LogLine(log);
  }
  {
    // The sound engine's output, before the root starts the audio service.
    ClientAudioSettings audio;
    oStringA notes;
    for (uint32_t i = 0; i < 2; ++i) audio.Read(ConfigRoot(i), &notes);  // the local file last
    audio.Apply();
    if (!notes.IsEmpty()) LogLine(notes);
  }
  {
    oStringA log;
    StartClientPhysics(&log);
    if (!log.IsEmpty()) LogLine(log);
  }
  // The animation module with its default scheduler.
  animationStarted_ = omAnimStartUp(nullptr);
  if (!animationStarted_) LogLine(oStringA("Animation: the module could not start"));
  // The motion graph's resource types and its two decision queues.
  motionGraphStarted_ = ScriptingStartUp();
  CreateMotionGraphQueues();
  {
    const OptionsFile file{oStringA(ApplicationFolderName(kFolderSave))};
    oStringA error;
    if (!file.Read(options_, &error)) {
      options_.Clear();
      if (!error.IsEmpty()) LogLine(oStringA("Options: ") + error + oStringA("; the defaults are used"));
    }
  }
  if (moduleRows_ == nullptr) moduleRows_ = ClientModuleTable(&moduleCount_);
  modules_ = new ApplicationModuleRegistration(moduleRows_, moduleCount_);
  modules_->StartUp();
  RegisterServices();
  {
    const XmlElement* roots[2] = {ConfigRoot(0), ConfigRoot(1)};  // the local file last
    oStringA notes[2];
    const oWeb::WebApiSettings settings = ReadClientWebApiSettings(roots, 2, notes);
    const char* configNames[2] = {kAppConfigFileName, kAppConfigLocalFileName};
    for (uint32_t i = 0; i < 2; ++i) {
      LogNoteLines(notes[i],
                   oStringA("Configuration error: ") + baseFolder_ + oStringA(configNames[i]) + oStringA(": "));
    }
    StartClientWebServices(settings, ClientTelemetryCachePath(kAppFolderPlaces[kFolderConfig].folder,
                                                              kAppFolderPlaces[kFolderConfig].subFolder));
  }
  StartWorld();
  StartResources();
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
    if (!error.IsEmpty()) {  // a failure, or the loader's note on a file that loaded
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
  if (!rootObjectMissingLogged_ && (root_ == nullptr || root_->RootUnavailable())) {
    rootObjectMissingLogged_ = true;
    LogLine("\"RootGameObject\" not found: running with no world");
  }
  graphics_ = new ClientGraphics(*this);
  // A stand-in monitor of the configuration: the window fills its mode.
  const DisplayConfiguration* display = ActiveDisplayConfiguration();
  if (display != nullptr && display != displayConfig_ && display->monitorCount != 0 &&
      display->monitors[0].modeCount != 0) {
    graphics_->SetWindowSize(display->monitors[0].modes[0].width, display->monitors[0].modes[0].height);
  }
  if (!graphics_->Start(ActiveDisplayConfiguration(),
                        displaySettings_ != nullptr ? displaySettings_->Root() : nullptr)) {
    LogLine("Graphics: no device could be made on the display");
  }
  // Headless the model kinds have no device to load onto.
  if (graphics_->Device() == nullptr && resources_ != nullptr) resources_->UseHeadlessModelTypes();
  videoCapture_.SetDisplay(graphics_->Device() != nullptr);
  graphics_->SetVideoCapture(&videoCapture_);
  graphics_->SetFrameViewsHandler(&ClientApplication::OnFrameViews, this);
  // The particle system once a device exists (none headless): the 4 MiB
  // block reservation, capped at "Particles"/"MaxBlocks" blocks (0 or none:
  // 8 times the reservation).
  if (graphics_->Device() != nullptr) {
    uint32_t maxBlocks = 0;
    oStringA notes;
    for (uint32_t i = 0; i < 2; ++i) {  // the local file last
      const SettingsSection section(FindSettingsSection(ConfigRoot(i), "Particles"), &notes);
      ReadSettingUIntClamped(section, "MaxBlocks", maxBlocks, 0, 1u << 24);
    }
    if (!notes.IsEmpty()) LogLine(notes);
    Particles::StartUp(Particles::kDefaultBudgetBytes, nullptr, maxBlocks);
    particlesStarted_ = true;
    // The pipeline's particle renderer (roster position 8) draws them.
    RendererRoster::SetFactory(RendererRoster::kParticles, &ParticleRosterRenderer::Make);
    // The plain item renderer (roster position 4): the icons' instanced
    // quads and the other items drawn through the generic renderer.
    RendererRoster::SetFactory(ItemRosterRenderer::kPosition, &ItemRosterRenderer::Make);
    // The motion indicator lines (roster position 5).
    RendererRoster::SetFactory(MotionLinesRosterRenderer::kPosition, &MotionLinesRosterRenderer::Make);
    // The galaxy backdrop (roster position 10).
    RendererRoster::SetFactory(GalaxyBackgroundRosterRenderer::kPosition, &GalaxyBackgroundRosterRenderer::Make);
    // The supercruise motion lines (roster position 12).
    RendererRoster::SetFactory(SuperCruiseLinesRosterEntry::kPosition, &SuperCruiseLinesRosterEntry::Make);
    // Trails (9), beams (13) and projectiles (14).
    WeaponRoster::Register(true);
    // The radar display (15) and the schematic renderers (16-19).
    RadarRoster::Register(true);
    // Fog volumes (21).
    FogVolumeRosterEntry::Register(true);
  }
  // The settings screens' display set-up: due for the detection while no
  // graphics options were saved; the player's own display mode when the
  // display settings were read.
  {
    oStringA optionsFile;
    CombinePath(optionsFile, ApplicationOptionsFolder(), oStringA(kGraphicsSettingsFile), 0);
    bool hardwareCursor = false;
    if (settingsStore_ != nullptr) ReadSettingBool(settingsStore_->Root(), "HardwareCursor", hardwareCursor);
    displaySetup_ = new ClientDisplaySettings(graphics_, optionsFile, displaySettings_ != nullptr, hardwareCursor);
    registry_.Register(InterfaceIdFor<IDisplaySettings>(), static_cast<IDisplaySettings*>(displaySetup_));
  }
  // The graphics manager draws through the render host (none headless).
  if (IRenderHost* host = graphics_->RenderHost()) registry_.Register(InterfaceIdFor<IRenderHost>(), host);
  // The ring and asteroid cells' rocks take their items' models from the
  // stand-in model pack (none headless).
  if (IRingRockModelSource* rocks = graphics_->RockModels())
    registry_.Register(InterfaceIdFor<IRingRockModelSource>(), rocks);
  // Their model entries are drawn by the cells' rock renderers (none
  // headless), with the materials of their band, which the band items of
  // the root's item database give.
  if (IRockRendererFactory* renderers = graphics_->RockRenderers())
    registry_.Register(InterfaceIdFor<IRockRendererFactory>(), renderers);
  if (ringBands_ == nullptr) {
    ringBands_ = new RingBandItems([this]() -> const IItemDatabase* {
      const GameObject* root = root_ != nullptr ? GameObject::FromHandle(root_->GetRootObject()) : nullptr;
      return root != nullptr ? root->ProvideInterface<IItemDatabase>() : nullptr;
    });
  }
  registry_.Register(InterfaceIdFor<IRingBandMaterials>(), static_cast<IRingBandMaterials*>(ringBands_));
  // The UI kit once the device exists (none headless).
  UIKitStartParams ui;
  ui.SetApplicationValues(0, 0, 0);
  ui.renderThreadMask = jobs_.renderThreadMask != 0 ? jobs_.renderThreadMask : 1u;
  ui.device = graphics_->Device();
  ui.effectSystem = graphics_->EffectSystem();  // the movie views draw with its UI effects
  UIKitSystem::Initialise(ui);
  uiStarted_ = true;
  // The engine's font system once a device exists: a fixed 1024 x 1024
  // atlas written by the CPU.
  if (graphics_->Device() != nullptr) {
    omFont::InitialiseFontSystem(graphics_->Device(), nullptr, 1024, 512, omFont::kFixedLayout);
  }
}

void ClientApplication::RunRender(const FrameHubArguments& arguments) {
  if (graphics_ == nullptr || graphics_->RenderHost() == nullptr) {
    FrameworkApplication::RunRender(arguments);
    if (graphics_ != nullptr) graphics_->Frame();
    return;
  }
  RunFrameHubs(HubRow(), HubRowCount(), FramePhase::kRender, arguments, FrameHubSelection::kAllButViewList);
  renderArguments_ = arguments;
  viewListPending_ = true;
  graphics_->Frame();
  if (viewListPending_) RunViewListHubs(nullptr);
}

void ClientApplication::OnFrameViews(void* context, const void* viewList) {
  static_cast<ClientApplication*>(context)->RunViewListHubs(viewList);
}

void ClientApplication::RunViewListHubs(const void* viewList) {
  // Once a frame, and only inside the render phase.
  if (!viewListPending_) return;
  viewListPending_ = false;
  FrameHubArguments arguments = renderArguments_;
  arguments.viewList = viewList;
  RunFrameHubs(HubRow(), HubRowCount(), FramePhase::kRender, arguments, FrameHubSelection::kViewListOnly);
}

void ClientApplication::FinishRun() {
  if (!runStarted_) return;
  runStarted_ = false;
  // The band items go before the item database does (the object stays
  // until the root is gone: its bands may still hold its definitions).
  if (ringBands_ != nullptr) {
    ringBands_->Drop();
    registry_.Register(InterfaceIdFor<IRingBandMaterials>(), nullptr);
  }
  // The root's objects hold device objects, movies and fonts (a system map's
  // lines, say): they go, with their last frames drawn, before the UI kit
  // and the device they were made with.
  KillRootObject();
  if (uiStarted_) {  // before the device goes
    UIKitSystem::Shutdown();
    uiStarted_ = false;
  }
  omFont::ShutdownFontSystem();  // its atlas before the device goes
  if (graphics_ != nullptr && graphics_->RenderHost() != nullptr) {
    registry_.Register(InterfaceIdFor<IRenderHost>(), nullptr);
    registry_.Register(InterfaceIdFor<IRingRockModelSource>(), nullptr);
    registry_.Register(InterfaceIdFor<IRockRendererFactory>(), nullptr);
  }
  if (particlesStarted_) {  // the block pool stays until the root's effects are gone (ShutDownRoot)
    RendererRoster::SetFactory(RendererRoster::kParticles, nullptr);
    RendererRoster::SetFactory(ItemRosterRenderer::kPosition, nullptr);
    RendererRoster::SetFactory(MotionLinesRosterRenderer::kPosition, nullptr);
    RendererRoster::SetFactory(GalaxyBackgroundRosterRenderer::kPosition, nullptr);
    RendererRoster::SetFactory(SuperCruiseLinesRosterEntry::kPosition, nullptr);
    WeaponRoster::Register(false);
    RadarRoster::Register(false);
    FogVolumeRosterEntry::Register(false);
  }
  if (displaySetup_ != nullptr) {  // the registry keeps no removal: a newer null hides it
    registry_.Register(InterfaceIdFor<IDisplaySettings>(), nullptr);
    delete displaySetup_;
    displaySetup_ = nullptr;
  }
  delete graphics_;  // the device's call summary goes to the log
  graphics_ = nullptr;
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
  // A start-up that never completed is said at quit, and the exit code
  // tells the caller.
  const oStringA problems = StartUpProblems();
  if (!problems.IsEmpty()) {
    ForEachLine(problems, [](const oStringA& line) {
      const oStringA reason = oStringA("Start-up incomplete: ") + line;
      LogLine(reason);
      WriteStderr((reason + oStringA("\n")).Text());
    });
    if (gClientGlobals != nullptr) gClientGlobals->startUpIncomplete = true;
  }
  FinishRun();
}

oStringA ClientApplication::StartUpProblems() const {
  oStringA problems;
  auto add = [&problems](const oStringA& line) {
    problems.Append(line);
    problems.AppendChar('\n');
  };
  const ConfigFileStatus statuses[2] = {configLoad_.first, configLoad_.second};
  const char* names[2] = {kAppConfigFileName, kAppConfigLocalFileName};
  for (int i = 0; i < 2; ++i) {
    if (statuses[i] == ConfigFileStatus::kFailed) {
      add(oStringA::FromFormat("the configuration file %s did not load; its settings were not applied", names[i]));
    }
  }
  if (resources_ == nullptr || resources_->Settings().baseOverlay.IsEmpty()) return problems;
  const char* base = resources_->Settings().baseOverlay.Text();
  if (!resources_->IsStarted()) {
    add(oStringA::FromFormat("the base overlay \"%s\" was not loaded: the resource system did not start", base));
    return problems;
  }
  const oStringA failure = resources_->BaseOverlayFailure();
  if (!failure.IsEmpty()) {
    add(oStringA::FromFormat("the base overlay \"%s\" failed to load: %s", base, failure.Text()));
    return problems;
  }
  if (root_ != nullptr && !root_->GetRootObject().IsLive()) {
    const oStringA waiting = root_->WaitingText();
    add(waiting.IsEmpty() ? oStringA("the root game object was never built")
                          : oStringA("the root game object never went live; waiting: ") + waiting);
  }
  return problems;
}

void ClientApplication::StartWorld() {
  world_ = new ClientWorld();
  // The transport reads the "Network" sections of both configuration files,
  // the local one last.
  for (uint32_t i = 0; i < 2; ++i) {
    const XmlElement* root = ConfigRoot(i);
    if (root == nullptr) continue;
    oStringA log;
    world_->ReadNetworkConfig(root, &log);
    if (!log.IsEmpty()) LogLine(log);
  }
  oStringA netCfg = baseFolder_;
  if (!netCfg.IsEmpty() && netCfg[static_cast<uint32_t>(netCfg.Length() - 1)] != '/') netCfg.AppendChar('/');
  netCfg.AppendCString("AppNetCfg.xml");
  world_->SetPortMapping(config_.network.upnpEnabled, config_.network.natpmpEnabled, netCfg);
  if (!world_->Start()) LogLine("Network: the transport did not start; running without it");
}

void ClientApplication::StartResources() {
  ClientResourceSettings settings;
  const char* configNames[2] = {kAppConfigFileName, kAppConfigLocalFileName};
  for (uint32_t i = 0; i < 2; ++i) {  // the local file last
    oStringA notes;
    settings.Read(ConfigRoot(i), &notes);
    LogNoteLines(notes, oStringA("Configuration error: ") + baseFolder_ + oStringA(configNames[i]) + oStringA(": "));
  }
  resources_ = new ClientResources();
  // The UI movie type exists before anything loads.
  UIKitSystem::RegisterMovieResourceType("GFx4");
  omFont::RegisterFontResourceType();
  LanguageTable::RegisterResourceType();
  UIStandInDefinitionSource::RegisterResourceType();
  UIIconData::RegisterResourceType();
  // Streaming's resource and component types exist before the root is built.
  StreamingModule::StartUp();
  streamingStarted_ = true;
  // The object and activity types exist before anything loads.
  root_ = new ClientRoot(*this, *world_, *resources_);
  const uint32_t mask = jobs_.renderThreadMask != 0 ? jobs_.renderThreadMask : 1u;
  oStringA log;
  resources_->Start(settings, baseFolder_, config_.threads.renderJobQueueSize, mask, &log);
  if (!log.IsEmpty()) LogLine(log);
  root_->Start();
}

void ClientApplication::BeginFrame() {
  if (resources_ != nullptr) resources_->Frame();
  if (root_ != nullptr) {
    root_->Frame();
    oStringA log;
    ClientPhysicsFrame(root_->GetRootObject(), &log);
    if (!log.IsEmpty()) LogLine(log);
    ApplyAdapterVideoMemory();
  }
}

// Once the device is made and the root's streaming component exists, its
// GPU budgets follow the selected adapter's dedicated video memory (they
// were set for none when the component was made).
void ClientApplication::ApplyAdapterVideoMemory() {
  if (videoMemoryApplied_ || graphics_ == nullptr || graphics_->Device() == nullptr) return;
  GameObject* object = GameObject::FromHandle(root_->GetRootObject());
  IResourceStreaming* streaming = object != nullptr ? object->ProvideInterface<IResourceStreaming>() : nullptr;
  if (streaming == nullptr) return;
  static_cast<ResourceStreamingComponent*>(streaming)->ApplyVideoMemory(graphics_->DedicatedVideoMemory());
  videoMemoryApplied_ = true;
}

GameObjectHandle ClientApplication::GetRootObject() const {
  return root_ != nullptr ? root_->GetRootObject() : GameObjectHandle();
}

namespace {
void RunShutdownFrame(void* context) { static_cast<FrameworkApplication*>(context)->UpdateFrame(1.0 / 60.0); }
}  // namespace

void ClientApplication::KillRootObject() {
  if (rootKilled_ || root_ == nullptr) return;
  rootKilled_ = true;
  Trace("SetClosing");
  root_->SetClosing();
  Trace("KillRoot");
  root_->KillRoot(&RunShutdownFrame, this);
  Trace("RootGone");
}

void ClientApplication::ShutDownRoot() {
  KillRootObject();
  // The particle system once the root's effect instances have given their
  // blocks back, and before the resources its effect references name go.
  if (particlesStarted_) {
    Particles::ShutDown();
    particlesStarted_ = false;
  }
  Trace("UnmountOverlays");
  if (resources_ != nullptr) resources_->Stop();
}

void ClientApplication::CreateMotionGraphQueues() {
  if (!oMotionGraphJobs::CreateQueues(oMotionGraphJobs::kAnyThreadCapacity, oMotionGraphJobs::kMainThreadCapacity,
                                      JobSystem::CurrentThreadMask()))
    LogLine(oStringA("MotionGraph: the decision queues could not be created"));
}

void ClientApplication::DestroyMotionGraphQueues() { oMotionGraphJobs::DestroyQueues(); }

void ClientApplication::RunMidFrameHub(const FrameHubArguments& arguments) {
  FrameworkApplication::RunMidFrameHub(arguments);
  // Request sets, streaming components, then accounting scopes.
  if (streamingStarted_) RunStreamingPasses(arguments.frameTime);
}

void ClientApplication::RunPhaseHubs(const FrameHubArguments& arguments) {
  RunFrameHubs(row_, inputSplit_, FramePhase::kGameStep, arguments);
  if (input_ != nullptr && root_ != nullptr) {
    Trace("InputUpdate");
    input_->Frame(root_->GetRootObject(), arguments.frameTime);
  }
  // The post-physics bone requests before the later hubs.
  WaitAnimation(0);
  RunFrameHubs(row_ + inputSplit_, hubRowCount_ - inputSplit_, FramePhase::kGameStep, arguments);
}

void ClientApplication::WaitAnimation(uint32_t queue) {
  if (omAnimScheduler* scheduler = animationStarted_ ? omAnimCurrentScheduler() : nullptr) {
    scheduler->WaitAnimate(queue);
  }
}

void ClientApplication::SwapAnimation() {
  if (animationStarted_) omAnimInstance::SwapRegistered();
}

void ClientApplication::RunNetworkStep(const FrameHubArguments& arguments) {
  if (world_ != nullptr) world_->NetworkStep(arguments.frameTime);
}

void ClientApplication::ShutDown() {
  ShutDownRoot();
  Trace("ShutDownWorld");
  delete world_;  // its objects, the context and the transport go first
  world_ = nullptr;
  delete root_;  // the object and activity types, after every object went
  root_ = nullptr;
  delete ringBands_;  // after every ring and cluster went
  ringBands_ = nullptr;
  if (streamingStarted_) {  // its component types outlive every component
    StreamingModule::ShutDown();
    streamingStarted_ = false;
  }
  ShutDownClientWebServices();  // its component types, after every component
  ShutDownClientPhysics();      // its types after every component, the world services after every world
  DestroyMotionGraphQueues();   // after every motion graph owner
  if (animationStarted_) {      // after every animated component
    omAnimShutDown();
    animationStarted_ = false;
  }
  delete resources_;
  resources_ = nullptr;
  UIKitSystem::UnregisterMovieResourceType();  // after its items unloaded
  if (motionGraphStarted_) {
    ScriptingShutDown();
    motionGraphStarted_ = false;
  }
  omFont::UnregisterFontResourceType();
  LanguageTable::UnregisterResourceType();
  UIStandInDefinitionSource::UnregisterResourceType();
  UIIconData::UnregisterResourceType();
  // The devices once their watchers are gone; the input types after the
  // overlays that held their items.
  delete input_;
  input_ = nullptr;
  Trace("ShutDownModules");
  if (modules_ != nullptr) {
    modules_->ShutDown();
    delete modules_;
    modules_ = nullptr;
  }
  if (GetGlobalServiceRegistry() == &registry_) SetGlobalServiceRegistry(nullptr);
  if (foldersMounted_) {
    for (int32_t kind = 0; kind < kFolderKindCount; ++kind) {
      oStringA name;
      NormaliseRelativePath(name, oStringA(ApplicationFolderName(kind)));
      if (oFileDevice* device = oFileSystem::FindMount(name)) oFileSystem::RemoveMount(device);
    }
    foldersMounted_ = false;
  }
  LogLine("Application shutting down");
  ShutDownFramework();
  ShutDownClientWebEnvironment();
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
  ReleaseConsoleInputReader();
  if (gClientGlobals != nullptr) {
    if (result != nullptr) {
      if (gClientGlobals->startUpFailed) {
        *result = kStartUpFailedExitCode;
      } else if (gClientGlobals->startUpIncomplete && *result == 0) {
        *result = kStartUpIncompleteExitCode;
      }
    }
    gClientGlobals->~ClientProcessGlobals();
    EngineHeapFree(gClientGlobals);
    gClientGlobals = nullptr;
  }
  // The global hubs live until the process exits; their lists go with the
  // heaps (the GUI pass hub of the UI's layer drawing too).
  ReleaseGlobalHubLists();
  QuadCopyNode::GuiPassHub().ReleaseLists();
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

void ClientApplication::TakeShellInput(DebugShell& shell) { DrainConsoleInput(shell); }
