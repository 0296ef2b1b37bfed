/*
 * Plays one movie through the UI host and its manager for a given number of frames and writes a
 * text report of what each frame did. A session object holds the shared systems and stops them in
 * its destructor, so early returns stop them too. In each frame the scripted controls are set, the
 * host is updated, the movie's view is captured and drawn by a render node, and the lines from the
 * recorder, the event panel and the sound log go into the report. The definition, sound, control
 * and listener objects are declared before the host, so they outlive it.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/ui_image_requests.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_particles.h"
#include "engine/ui/ui_render_node.h"
#include "engine/ui/ui_standin_definitions.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/app/display_change_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tools/uiplay/ui_play.h"
#include "tools/uiplay/ui_play_overlays.h"
#include "tools/viewkit/recording_display.h"

namespace {

namespace fs = std::filesystem;

// The proxy the run drives the movie through.
class HelloProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const names[] = {"SetTitle", "Show", nullptr};
    return names;
  }
  // Puts the title under index 0 and the line under index 1 of a new data object and sends that.
  // Without an object it returns false and invokes nothing; otherwise the result is that of
  // Invoke.
  bool SetTitle(const char* title, int32_t line) {
    UIRef<UIDataObject> data = UIDataObject2::Create();
    if (!data) return false;
    data->SetText(0, "title", title);
    data->SetInt(1, "line", line);
    return Invoke("SetTitle", data);
  }
};

// The proxy of a movie that starts its own show when asked ("Start").
class StartProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const names[] = {"Start", nullptr};
    return names;
  }
  bool Start() { return Invoke("Start", nullptr); }
};

// The live particles of every emitter of the movie's particle system.
uint32_t LiveParticles(const ParticleSystem* particles) {
  uint32_t live = 0;
  for (uint32_t tag = 0; tag < particles->EmitterCount(); ++tag) {
    if (const UIParticleEmitter* emitter = particles->Find(tag)) live += emitter->LiveCount();
  }
  return live;
}

// Turns a value into report text, with its type in front for the simple kinds. Arrays recurse, so
// an array of the integer 1 and a null reads [(Int) 1, null], and a null array reads []. Objects
// are named but not entered.
std::string ValueText(const UIValueRef& value) {
  if (!value) return "null";
  switch (value->Type()) {
    case kUIValueString:
      return "(String) \"" + std::string(value->AsStringA().Text()) + "\"";
    case kUIValueInt:
      return "(Int) " + std::to_string(value->AsInt());
    // Both kinds go through std::to_string on a double, which prints six decimals: 1.5 becomes
    // (Number) 1.500000.
    case kUIValueNumber:
    case kUIValueFloat:
      return "(Number) " + std::to_string(value->AsDouble());
    case kUIValueBool:
      return value->AsBool() ? "(Boolean) true" : "(Boolean) false";
    case kUIValueArrayType: {
      UIRef<UIValueArray> array = value->AsArray();
      std::string text = "[";
      for (uint32_t i = 0; array && i < array->Count(); ++i) text += (i != 0 ? ", " : "") + ValueText(array->At(i));
      return text + "]";
    }
    case kUIValueObjectType:
      return "(Object)";
    default:
      return "(undefined)";
  }
}

// Takes the movie's events as a panel of the game would.
class EventPanel final : public UIInterfaceListener {
 public:
  EventPanel() { table_.Register("TitleShown", &EventPanel::TitleShown); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  // Moving the vector out leaves the member empty, so each call hands over only the events since
  // the last one.
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  static void TitleShown(void* owner, const UIValueRef& value) {
    static_cast<EventPanel*>(owner)->lines_.push_back("event TitleShown " + ValueText(value));
  }
  UIHandlerTable table_;
  std::vector<std::string> lines_;
};

// Sounds the movie posts (on the game thread at the frame end).
class SoundLog final : public IUIMovieAudio {
 public:
  void PostEvent(const oStringA& sound, const oStringA& data) override {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back("sound " + std::string(sound.Text()) + (data.IsEmpty() ? "" : " " + std::string(data.Text())));
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    // The returned vector is built before the guard is destroyed, so the move still happens under
    // the lock.
    return std::move(lines_);
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// The scripted controls of the run: records named on first use, written
// by the run before each frame.
class ScriptedControls final : public IUIControlSource, public InputControlOwner {
 public:
  // Finds or makes the record of that name, so the caller shares the record that Set writes. The
  // map keeps its own reference, and AddRef takes a second one for the handle returned, which is
  // built around the bare record.
  InputControlRef GetControl(const char* name) override {
    InputControlRef& held = held_[name];
    if (!held) held = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    InputControlRef::AddRef(held.Record());
    return InputControlRef(held.Record());
  }
  // The frame's state of a control: pressed this frame, held, or up.
  void Set(const char* name, bool down, bool pressed) {
    InputControlRef& held = held_[name];
    if (!held) held = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    // BeginFrame comes before the two fields are written, so they hold this frame's state when the
    // host updates. For a control held over two frames the first call leaves down 1 and presses 1,
    // the second down 1 and presses 0.
    held->BeginFrame();
    held->down = down ? 1 : 0;
    held->presses = pressed ? 1 : 0;
  }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}

 private:
  std::map<std::string, InputControlRef> held_;
};

// Everything the run starts, stopped in reverse order.
struct ManagerSession {
  RecordingDisplay display;
  sui::Recorder kitRecorder;
  // Each flag tells whether its part has started, so after an early return the destructor stops
  // just those.
  bool files = false, symbols = false, resources = false, kit = false, jobs = false;
  std::vector<ResourceOverlay*> overlays;
  std::unique_ptr<UINumberFormatter> formatter;

  ~ManagerSession() {
    if (jobs) JobSystem::Shutdown();
    formatter.reset();
    if (kit) {
      // The kit lets go of the overlays while it still exists; the session's own references are
      // released once the kit is down.
      for (ResourceOverlay* o : overlays) UIKitSystem::Get()->ReleaseResourceObject(o);
      UIKitSystem::Shutdown();
    }
    for (ResourceOverlay* o : overlays) o->Release();
    if (resources) {
      // The queue is worked once more after the overlays are released and before the system stops.
      // The resource types are unregistered only after that.
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
      ResourceSystem::Shutdown();
      UIKitSystem::UnregisterMovieResourceType();
      LanguageTable::UnregisterResourceType();
      UIStandInDefinitionSource::UnregisterResourceType();
      UIIconData::UnregisterResourceType();
    }
    display.Close();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
    // The recorder is a member and is destroyed after this body, so it is uninstalled here while
    // it still exists.
    sui::Install(nullptr);
  }
};

// The UI render node of the run, in a pipeline of the recording device,
// with the movie's target while its view is in the node's movie map.
struct RenderSide {
  // The node takes the pipeline's address, so pipeline must stay declared before node: members are
  // built in that order and destroyed in reverse.
  explicit RenderSide(o3dDevice* device) : pipeline(nullptr, device), node(&pipeline, 1024) {}
  ~RenderSide() {
    if (target != nullptr) target->Release();
  }
  RenderPipeline pipeline;
  UIRenderNode node;
  o3dTexture* target = nullptr;
  // The view now in the node's map, or null. It is borrowed; the destructor releases only the
  // target.
  UIMovieView* view = nullptr;
};

}  // namespace

bool UIPlay::RunManager(const UIManagerPlayOptions& options, std::string* out, std::string* error) {
  ManagerSession s;
  if (!s.display.Open(options.width, options.height)) {
    *error = "no recording device";
    return false;
  }
  sui::Install(&s.kitRecorder);
  // All three are started before the test, so every flag is right for the destructor even when one
  // of them fails.
  s.files = oFileSystem::StartUp(true);
  s.symbols = oSymbolTable::Acquire() != nullptr;
  s.resources = ResourceSystem::Init(64);
  if (!s.files || !s.symbols || !s.resources) {
    *error = "the resource system did not start";
    return false;
  }
  // Overlays are opened by names relative to this root, so it is set, with a trailing slash,
  // before the first one is loaded. An empty strings path has no part in it.
  const fs::path root = ResourceRoot({options.overlay, options.strings});
  oStringA rootText;
  NormalisePath(rootText, oStringA((root.generic_string() + "/").c_str()));
  ResourceManager::Get()->rootFolder = rootText;
  UIKitSystem::RegisterMovieResourceType("GFx4");
  LanguageTable::RegisterResourceType();
  UIStandInDefinitionSource::RegisterResourceType();
  UIIconData::RegisterResourceType();

  UIKitStartParams params;
  params.SetApplicationValues(0, static_cast<int32_t>(options.width), static_cast<int32_t>(options.height));
  params.device = s.display.device;
  params.effectSystem = s.display.effects;
  UIKitSystem::Initialise(params);
  UIKitSystem* kit = UIKitSystem::Get();
  // Noted before the render context is checked, so a kit without one is still shut down.
  s.kit = kit != nullptr;
  if (kit == nullptr || !kit->HasRenderContext()) {
    *error = "the UI kit system did not start";
    return false;
  }
  for (const std::string& file : {options.overlay, options.strings}) {
    if (file.empty()) continue;
    ResourceOverlay* overlay = LoadOverlay(root, fs::absolute(file).lexically_normal(), error);
    if (overlay == nullptr) return false;
    s.overlays.push_back(overlay);
    kit->AddResourceObject(overlay);
  }
  // The number formatter serves the movies' formatted parameters.
  s.formatter = std::make_unique<UINumberFormatter>();
  s.formatter->Install(nullptr, nullptr);
  s.jobs = JobSystem::Init(4);
  if (!s.jobs || JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr) == 0) {
    *error = "the job system did not start";
    return false;
  }

  std::ostringstream report;
  report << "manager run of " << options.movie << ", " << options.frames << " frames at 1/60 s on 3 job workers, "
         << options.width << " x " << options.height << ", drawn by a UI render node on the recording device\n";
  UIStandInDefinitionSource definitions;
  ScriptedControls controls;
  SoundLog sounds;
  EventPanel panel;
  {
    // The host lives in this inner block, so it is gone before the display lists are released, the
    // live values are counted and the session stops.
    UIHost host(&definitions, &sounds, static_cast<int32_t>(options.width), static_cast<int32_t>(options.height));
    if (!host.InitScaleformManager(0, s.formatter.get())) {
      *error = "the movie manager's job queue cannot be had";
      return false;
    }
    // The run holds the reference that comes with new and gives it back with Release, here on
    // failure and otherwise after the loop.
    auto* ref = new UIMovieBinding(&host, options.movie.c_str(), nullptr, "uiplay");
    UIMovieInterface* movie = ref->Interface();
    if (movie == nullptr) {
      ref->Release();
      *error = "movie \"" + options.movie + "\" has no definition";
      return false;
    }
    const UIMovieDefinition& d = movie->Definition();
    report << "definition: flags 0x" << std::hex << d.flags << std::dec << ", priority " << d.priority
           << ", suppressed " << d.lists[UIMovieDefinition::kSuppressedNames].size() << ", coalesced "
           << d.lists[UIMovieDefinition::kCoalescedNames].size() << "\n";
    ref->Open();
    movie->AttachListener(&panel);
    RenderSide render(s.display.device);
    render.target = s.display.device->CreateTexture(UIRenderNode::kTargetFormat, options.width, options.height, 1,
                                                    0x006, "MovieTarget");
    bool titleSent = false;
    bool startSent = false;
    uint32_t particlesLive = 0;
    bool handleBuilt = false;
    uint32_t collections = 0;
    host.Manager()->SetControlSource(&controls);
    for (uint32_t frame = 1; frame <= options.frames; ++frame) {
      std::vector<std::string> lines;
      // The recorder's position before the frame. The reads below start from it, so a frame
      // reports only its own entries.
      const uint64_t mark = s.kitRecorder.Mark();
      // The navigation presses of the script, through the manager's
      // navigation source.
      controls.Set("UI_Select", frame == 8, frame == 8);
      // Frames count from 1. Frame 12 gives down and pressed, frame 13 down only, and from frame
      // 14 the control is up: one press held for two frames. A run shorter than 12 frames never
      // gets here with a press of this control.
      controls.Set("UI_Back", frame == 12 || frame == 13, frame == 12);
      host.Update(1.0f / 60);
      host.EndFrame();
      const uint32_t drawn = host.DrawBindings();
      // As the render side: once the frame's jobs are done the loaded
      // movie's frame is captured and the node draws it into its target
      // when it changed.
      if (render.view != movie->View()) {
        if (render.view != nullptr) render.node.RemoveMovie(render.view);
        render.view = movie->View();
        if (render.view != nullptr) {
          render.view->BindToCurrentThread();
          render.node.AddMovie(render.view, render.target);
        }
      }
      host.Manager()->WaitForJobs();
      if (render.view != nullptr) render.view->Capture();
      render.node.Render(nullptr);
      if (!handleBuilt && ref->Movie()->Handle() != nullptr) {
        handleBuilt = true;
        lines.push_back("binding built " + std::string(ref->Movie()->Handle()->DebugName().Text()));
      }
      if (!titleSent) {
        if (HelloProxy* proxy = ref->GetProxy<HelloProxy>()) {
          // The flag goes up as soon as there is a proxy, whatever SetTitle returns, so the title
          // is sent at most once.
          titleSent = true;
          // Read before the call, so the line tells the state in which the title was sent.
          const bool ready = movie->IsReadyForInvokes();
          proxy->SetTitle("Welcome aboard", 1);
          lines.push_back(std::string("proxy SetTitle {title: \"Welcome aboard\", line: 1}") +
                          (ready ? "" : " (movie not ready yet: queued)"));
        }
      }
      if (!startSent) {
        if (StartProxy* proxy = ref->GetProxy<StartProxy>()) {
          startSent = true;
          proxy->Start();
          lines.push_back("proxy Start");
        }
      }
      if (const ParticleSystem* particles = movie->Companions().GetParticleSystem()) {
        const uint32_t live = LiveParticles(particles);
        // Only a change is reported: from 0 to 12 gives a line, 12 again gives none, and back to 0
        // gives one more. The count starts at 0, so an idle system adds nothing.
        if (live != particlesLive) lines.push_back("particles live " + std::to_string(live));
        particlesLive = live;
      }
      for (const std::string& text : s.kitRecorder.Texts(mark, {sui::Entry::Kit})) {
        if (text.rfind("trace(", 0) == 0) lines.push_back("movie " + text);
      }
      for (const std::string& text : s.kitRecorder.Texts(mark, {sui::Entry::Hook})) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The cut of 14 characters drops ImageCreator:: and leaves the function's name.
        if (text.rfind("ImageCreator::LoadProtocolImage", 0) == 0) lines.push_back("image " + text.substr(14));
      }
      for (std::string& line : panel.Take()) lines.push_back(std::move(line));
      for (std::string& line : sounds.Take()) lines.push_back(std::move(line));
      const uint32_t posted = host.Manager()->CollectionJobsPosted();
      if (posted != collections) {
        lines.push_back("collection jobs " + std::to_string(posted));
        collections = posted;
      }
      report << "frame " << frame << ": loaded " << (movie->IsLoaded() ? "yes" : "no") << ", open "
             << (movie->IsOpen() ? "yes" : "no") << ", ready " << (movie->IsReadyForInvokes() ? "yes" : "no")
             << ", queue " << movie->RunListLength() << ", binding " << (ref->IsReady() ? "ready" : "not ready")
             << (drawn != 0 ? ", drawn" : "") << ", render node cleared " << render.node.TargetsCleared() << " drew "
             << render.node.MoviesDrawn() << "\n";
      for (const std::string& line : lines) report << "  " << line << "\n";
    }
    // The node must let go of the view, and the movie of the panel, before the binding is closed
    // and released.
    if (render.view != nullptr) render.node.RemoveMovie(render.view);
    render.view = nullptr;
    movie->DetachListener(&panel);
    ref->Close();
    ref->Release();
    // Two more frames and a wait for the jobs follow the release, so the closing work gets its
    // turn before the counts are read. Those come from the host and its manager, since ref and
    // movie must not be used after Release.
    host.Update(1.0f / 60);
    host.EndFrame();
    host.Update(1.0f / 60);
    host.EndFrame();
    host.Manager()->WaitForJobs();
    report << "released: interfaces " << host.Manager()->InterfaceCount() << ", closing "
           << host.Manager()->ClosingCount() << ", held " << host.HeldCount(options.movie.c_str())
           << ", deferred movies " << host.DeferredCount() << ", named resources "
           << host.Manager()->NamedResources().NodeCount() << "\n";
  }
  // The render node's display-change list goes while the heaps live (the
  // hub itself outlives them).
  gDisplayChangeHub.ReleaseLists();
  report << "manager drained: UI values live " << UIValuePool::LiveValues() << "\n";
  *out = report.str();
  return true;
}
