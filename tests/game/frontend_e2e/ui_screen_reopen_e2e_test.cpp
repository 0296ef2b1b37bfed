// Screens over the real stand-in movies: a screen on UiScreenActivity in
// each of two states of a state machine, both showing "StandInHello" from
// the built "StandInUI" overlay, played by the UI services over the UI
// kit and the job workers. The screen sends "SetTitle" once its movie is
// open and hears "TitleShown" through its handler set; the state change
// closes the movie, and the next screen's open waits until the movie says
// "UIClosed" (its close plays for a frame).
//
// Frames are counted, never timed: each wait runs frames until its event,
// with a frame limit only as a hang guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_image_requests.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_standin_definitions.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/frontend/user_interface_services.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace {

constexpr const char* kHello = "StandInHello";
// The hang guard of every wait: ten seconds of frames.
constexpr int kFrameGuard = 600;

std::vector<std::string>* gReopenEvents = nullptr;

void RecordReopen(char tag, const std::string& what) { gReopenEvents->push_back(std::string(1, tag) + ":" + what); }

// The greeting's method list.
class ReopenHelloProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const names[] = {"SetTitle", nullptr};
    return names;
  }
  bool SetTitle(const char* title) {
    UIRef<UIDataObject> data = UIDataObject1::Create();
    if (!data) return false;
    data->SetText(0, "title", title);
    return Invoke("SetTitle", data);
  }
};

// The screen of a state: its tag is its first parameter word.
class ReopenScreen final : public UiScreenActivity {
 public:
  ReopenScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : UiScreenActivity(owner, block, words, kHello, kHello, kHello), tag_(static_cast<char>(Param(0))) {}
  ~ReopenScreen() override { StopListening(); }
  const char* TypeName() const override { return "ReopenScreen"; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ReopenScreen>(); }

  void OnMovieOpened() override {
    // Whether the movie still counted as shown when this open began.
    RecordReopen(tag_, Binding().Interface()->IsShown() ? "opened over a shown movie" : "opened");
    auto* proxy = Binding().GetProxy<ReopenHelloProxy>();
    if (proxy == nullptr) return RecordReopen(tag_, "no SetTitle");
    Binding().Interface()->AttachListener(&handlers_);
    listening_ = true;
    const std::string title = std::string("Welcome aboard ") + tag_;
    if (proxy->SetTitle(title.c_str())) RecordReopen(tag_, "sent SetTitle");
  }
  void OnMovieClosing() override {
    StopListening();
    RecordReopen(tag_, "closing");
  }

 private:
  class TitleHandlers final : public UIInterfaceListener {
   public:
    TitleHandlers() { table_.Register("TitleShown", &TitleHandlers::TitleShown); }
    const UIHandlerTable* Handlers() const override { return &table_; }

   private:
    static void TitleShown(void*, const UIValueRef& value) {
      UIRef<UIValueArray> list = value ? value->AsArray() : nullptr;
      const UIValueRef text = list && list->Count() > 0 ? list->At(0) : nullptr;
      gReopenEvents->push_back(
          "TitleShown \"" + std::string(text && text->Type() == kUIValueString ? text->AsStringA().Text() : "") + "\"");
    }
    UIHandlerTable table_;
  };
  void StopListening() {
    if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
    listening_ = false;
  }
  char tag_;
  TitleHandlers handlers_;
  bool listening_ = false;
};

// The machine's owner: the UI services of the object.
class ReopenOwner final : public IActivityOwner {
 public:
  explicit ReopenOwner(IUserInterface* ui) : ui_(ui) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IUserInterface>() ? ui_ : nullptr;
  }

 private:
  IUserInterface* ui_;
};

class ReopenSounds final : public IUIMovieAudio {
 public:
  void PostEvent(const oStringA& sound, const oStringA&) override { posted.push_back(sound.Text()); }
  std::vector<std::string> posted;
};

class UiScreenReopenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReopenEvents = &events;
    sui::Install(&recorder);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    arena = true;
    files = oFileSystem::StartUp(true);
    symbols = oSymbolTable::Acquire() != nullptr;
    resources = ResourceSystem::Init(64);
    ASSERT_TRUE(files && symbols && resources);
    const std::filesystem::path overlayFile = std::filesystem::absolute(STANDIN_UI_OVERLAY).lexically_normal();
    ASSERT_TRUE(std::filesystem::exists(overlayFile)) << overlayFile;
    oStringA root;
    NormalisePath(root, oStringA((overlayFile.parent_path().generic_string() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    UIKitSystem::RegisterMovieResourceType("GFx4");
    LanguageTable::RegisterResourceType();
    UIStandInDefinitionSource::RegisterResourceType();
    UIIconData::RegisterResourceType();
    types = true;

    UIKitStartParams params;
    params.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    kit = true;
    overlay = ResourceSystem::OpenOverlay(oStringA(overlayFile.stem().c_str()), nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->RequestLoad(-1.0f));
    for (int i = 0; i < 10000 && overlay->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2);
    UIKitSystem::Get()->AddResourceObject(overlay);
    overlayAdded = true;
    formatter = std::make_unique<UINumberFormatter>();
    formatter->Install(nullptr, nullptr);
    jobs = JobSystem::Init(4);
    ASSERT_TRUE(jobs);
    ASSERT_GT(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);

    ui = std::make_unique<UserInterfaceServices>();
    ui->SetDisplayToken(1);
    ASSERT_TRUE(ui->Setup(&definitions, &sounds, 1280, 720, {}, nullptr, formatter.get()));

    type = std::make_unique<ActivityType<ReopenScreen>>("ReopenScreen", 2);
    ASSERT_TRUE(type->IsRegistered());
    owner = std::make_unique<ReopenOwner>(ui.get());
    machine = std::make_unique<CodeStateMachine>(owner.get(), "FrontEnd");
    StateMachineBuilder builder;
    for (const char* state : {"First", "Second"}) {
      builder.AddState(state);
      const uint32_t tag[] = {static_cast<uint32_t>(state[0])};
      builder.AddActivity(ClassKeyOf("ReopenScreen"), tag, 1);
    }
    oStringA error;
    definition = builder.Build(&bytes, &error);
    ASSERT_NE(definition, nullptr) << error.Text();
    ASSERT_TRUE(machine->SetDefinition(definition, bytes));
  }

  void TearDown() override {
    if (machine != nullptr) machine->Stop();
    machine.reset();
    type.reset();
    if (definition != nullptr) StateMachineBuilder::FreeDefinition(definition);
    if (ui != nullptr) {
      ui->CloseBindings();
      for (int i = 0; i < kFrameGuard && !ui->ShutdownStep(); ++i) {
        ui->Frame(1 / 60.0f);
        ui->WaitForUiJobs();
      }
      EXPECT_TRUE(ui->ShutdownStep());
      ui.reset();
    }
    if (jobs) JobSystem::Shutdown();
    formatter.reset();
    if (overlayAdded) UIKitSystem::Get()->ReleaseResourceObject(overlay);
    if (kit) UIKitSystem::Shutdown();
    if (overlay != nullptr) overlay->Release();
    if (resources) {
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
      ResourceSystem::Shutdown();
    }
    if (types) {
      UIKitSystem::UnregisterMovieResourceType();
      LanguageTable::UnregisterResourceType();
      UIStandInDefinitionSource::UnregisterResourceType();
      UIIconData::UnregisterResourceType();
    }
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
    if (arena) ResourceArena::Stop();
    sui::Install(nullptr);
    gReopenEvents = nullptr;
  }

  // One frame: the machine, the UI (its advance finished before the frame
  // ends, as the frame's end waits for it), then the screens' class list.
  void Step() {
    machine->Update(1 / 60.0f);
    FrameAfterMachine();
  }
  void FrameAfterMachine() {
    ui->Frame(1 / 60.0f);
    ui->WaitForUiJobs();
    for (Activity* activity : machine->CurrentActivities())
      static_cast<ReopenScreen*>(activity)->FrameUpdate(1 / 60.0f);
  }
  bool Seen(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  // Frames until the event is recorded (false at the hang guard).
  bool StepUntilSeen(const std::string& event) {
    for (int i = 0; i < kFrameGuard && !Seen(event); ++i) Step();
    return Seen(event);
  }
  template <class Done>
  bool StepUntil(Done done) {
    for (int i = 0; i < kFrameGuard && !done(); ++i) Step();
    return done();
  }
  UIMovieInterface* Movie() const { return ui->Manager()->Find(kHello); }
  ReopenScreen* Current() const {
    return machine->CurrentActivities().size() == 1 ? static_cast<ReopenScreen*>(machine->CurrentActivities()[0])
                                                    : nullptr;
  }

  std::vector<std::string> events;
  sui::Recorder recorder;
  bool arena = false, files = false, symbols = false, resources = false, types = false, kit = false, jobs = false;
  bool overlayAdded = false;
  ResourceOverlay* overlay = nullptr;
  std::unique_ptr<UINumberFormatter> formatter;
  UIStandInDefinitionSource definitions;
  ReopenSounds sounds;
  std::unique_ptr<UserInterfaceServices> ui;
  std::unique_ptr<ActivityType<ReopenScreen>> type;
  std::unique_ptr<ReopenOwner> owner;
  std::unique_ptr<CodeStateMachine> machine;
  StateMachineDefinition* definition = nullptr;
  uint32_t bytes = 0;
};

TEST_F(UiScreenReopenTest, TheStateChangeClosesTheGreetingAndTheNextOpenWaitsForUIClosed) {
  ASSERT_TRUE(ui->IsUiReady());
  ASSERT_TRUE(machine->Start("First"));

  // Ready, open, "SetTitle" and the movie's "TitleShown" through the set.
  ASSERT_TRUE(StepUntilSeen("TitleShown \"Welcome aboard F\"")) << ::testing::PrintToString(events);
  ASSERT_NE(Movie(), nullptr);
  EXPECT_TRUE(Movie()->IsLoaded());
  ASSERT_TRUE(StepUntil([&] { return Movie()->IsShown(); }));  // the movie said "UIOpened"
  EXPECT_EQ(events, (std::vector<std::string>{"F:opened", "F:sent SetTitle", "TitleShown \"Welcome aboard F\""}));
  EXPECT_NE(std::find(sounds.posted.begin(), sounds.posted.end(), "ui_title_chime"), sounds.posted.end());
  events.clear();

  // The state change closes the first screen's movie; it plays its close,
  // so the second screen's open waits.
  // The machine readies the next state's screen over frames, then in one
  // update stops the first (its movie closes) and starts the second.
  ASSERT_TRUE(machine->RequestState("Second"));
  for (int i = 0; i < kFrameGuard; ++i) {
    machine->Update(1 / 60.0f);
    if (Seen("F:closing")) break;
    FrameAfterMachine();
  }
  EXPECT_EQ(events, (std::vector<std::string>{"F:closing"}));
  EXPECT_STREQ(machine->GetCurrentStateName(), "Second");
  ReopenScreen* second = Current();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->OpenDeferred());
  EXPECT_FALSE(Movie()->IsOpen());
  EXPECT_TRUE(Movie()->IsShown());

  // Frames until the movie says "UIClosed": the open waits all the while,
  // then follows it.
  int waited = 0;
  while (waited < kFrameGuard && Movie()->IsShown()) {
    EXPECT_FALSE(Seen("S:opened")) << "opened before the movie said UIClosed";
    FrameAfterMachine();
    machine->Update(1 / 60.0f);
    ++waited;
  }
  ASSERT_FALSE(Movie()->IsShown()) << "the movie never said UIClosed";
  EXPECT_GE(waited, 1);
  ASSERT_TRUE(StepUntilSeen("TitleShown \"Welcome aboard S\"")) << ::testing::PrintToString(events);
  EXPECT_EQ(events,
            (std::vector<std::string>{"F:closing", "S:opened", "S:sent SetTitle", "TitleShown \"Welcome aboard S\""}));
  EXPECT_FALSE(second->OpenDeferred());
  EXPECT_TRUE(Movie()->IsOpen());

  machine->Stop();
  EXPECT_EQ(events.back(), "S:closing");
}

}  // namespace
