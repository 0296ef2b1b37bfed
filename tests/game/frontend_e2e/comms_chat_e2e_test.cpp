// Text chat between two players' roots: each root has its own UI services
// playing the built stand-in movies, a comms panel on its own cockpit chat
// movie, a voice comms service that knows the other player by name, and a
// talk channel that records what its player sends and, when the test lets
// the lines arrive, hands them to the other root's panel. The player types
// into the chat movie with keys (the UI's text input, as the keyboard
// reader fills it); what each panel's movie shows is read from its value
// tree.
//
// Frames are counted, never timed: each wait runs frames until its event,
// with a frame limit only as a hang guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_image_requests.h"
#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_standin_definitions.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/comms_panel_component.h"
#include "game/frontend/user_interface_services.h"
#include "game/interfaces/ui_sound_events.h"
#include "game/interfaces/voice_comms.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace comms_chat_e2e_test {

constexpr float kFrame = 1 / 60.0f;
// The hang guard of every wait: ten seconds of frames.
constexpr int kFrameGuard = 600;
// The text input's code of the return key.
constexpr uint32_t kReturnKey = 0x10002;

struct ChatRoot;

// The other player as this root's voice comms service knows them: a name
// and an id, no voice, nobody muted or a peer.
struct KnownPlayer final : IVoiceCommsService {
  bool IsMuted(int32_t) const override { return false; }
  bool IsPeer(int32_t) const override { return false; }
  bool IsRelated(int32_t) const override { return false; }
  int32_t VoiceGroupMembers() const override { return 0; }
  int32_t FindPlayerByName(const oStringA& text, oStringA* matched) const override {
    if (!text.StartsWithNoCase(name)) return -1;
    *matched = name;
    return id;
  }
  bool IsInCall(int32_t) const override { return false; }
  int32_t VoiceState(int32_t) const override { return 0; }
  bool CanBeMuted(int32_t) const override { return false; }
  void SetMuted(int32_t, bool) override {}
  void VoiceAction(int32_t, int32_t, const GameObjectHandle&) override {}
  oStringA name;
  int32_t id = -1;
};

// A talk channel between the two roots: what its player sends is kept, in
// order, until the test lets it arrive at the other root.
struct RecordingTalkChannel final : ITextChatSender {
  bool SendChatText(int32_t player, const oStringA& text) override {
    sent.push_back(std::to_string(player) + ":" + text.Text());
    inTransit.push_back(text);
    return true;
  }
  std::vector<std::string> sent;
  std::deque<oStringA> inTransit;
};

struct Sounds final : IUiSoundEvents {
  void PostEvent(const char* event, const char* object) override {
    posted.push_back(std::string(event) + "@" + object);
  }
  std::vector<std::string> posted;
};

// A player's client: its UI, its comms panel's object and the services
// the panel finds through that object.
struct ChatRoot {
  oStringA pilot;
  int32_t id = -1;
  std::unique_ptr<UserInterfaceServices> ui;
  KnownPlayer other;
  RecordingTalkChannel channel;
  Sounds sounds;
  GameObjectHandle object;
  CommsPanelComponent* panel = nullptr;

  sui::Movie* ChatMovie() const {
    UIMovieInterface* movie = ui->Manager()->Find(CommsPanelComponent::kMovie);
    return movie != nullptr && movie->View() != nullptr ? movie->View()->Movie() : nullptr;
  }
  // A value of the chat movie's tree as text ("<none>" when it has none).
  std::string Shown(const char* path) const {
    sui::Movie* movie = ChatMovie();
    sui::Value value;
    if (movie == nullptr || !movie->GetVariable(&value, path)) return "<none>";
    if (value.Type() == sui::kValueString) return value.GetString();
    if (value.Type() == sui::kValueStringW) return sui::Utf8Text(value.GetStringW());
    if (value.Type() == sui::kValueInt) return std::to_string(value.GetInt());
    return value.ToText();
  }
};

// The root's services, registered on the panel's object ahead of the
// panel (its block holds the root's address).
class ChatRootServices final : public ComponentBase {
 public:
  ChatRootServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    std::memcpy(&root_, data, sizeof root_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUserInterface>(registry, root_->ui.get(), clearing);
    RegisterInterface<IVoiceCommsService>(registry, &root_->other, clearing);
    RegisterInterface<ITextChatSender>(registry, &root_->channel, clearing);
    RegisterInterface<IUiSoundEvents>(registry, &root_->sounds, clearing);
  }

 private:
  ChatRoot* root_ = nullptr;
};

class CommsChatEndToEndTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ObjectWorld::SetUp());
    sui::Install(&recorder_);
    files_ = oFileSystem::StartUp(true);
    symbols_ = oSymbolTable::Acquire() != nullptr;
    resources_ = ResourceSystem::Init(64);
    ASSERT_TRUE(files_ && symbols_ && resources_);
    const std::filesystem::path overlayFile = std::filesystem::absolute(STANDIN_UI_OVERLAY).lexically_normal();
    ASSERT_TRUE(std::filesystem::exists(overlayFile)) << overlayFile;
    oStringA root;
    NormalisePath(root, oStringA((overlayFile.parent_path().generic_string() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    UIKitSystem::RegisterMovieResourceType("GFx4");
    LanguageTable::RegisterResourceType();
    UIStandInDefinitionSource::RegisterResourceType();
    UIIconData::RegisterResourceType();
    types_ = true;
    UIKitStartParams params;
    params.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    kit_ = true;
    overlay_ = ResourceSystem::OpenOverlay(oStringA(overlayFile.stem().c_str()), nullptr);
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(overlay_->RequestLoad(-1.0f));
    for (int i = 0; i < 10000 && overlay_->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
    UIKitSystem::Get()->AddResourceObject(overlay_);
    overlayAdded_ = true;
    formatter_ = std::make_unique<UINumberFormatter>();
    formatter_->Install(nullptr, nullptr);
    jobs_ = JobSystem::Init(4);
    ASSERT_TRUE(jobs_);
    ASSERT_GT(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);

    a_.pilot = "Cmdr Ann";
    a_.id = 3;
    b_.pilot = "Cmdr Bo";
    b_.id = 7;
    a_.other.name = b_.pilot;
    a_.other.id = b_.id;
    b_.other.name = a_.pilot;
    b_.other.id = a_.id;
    for (ChatRoot* r : {&a_, &b_}) {
      r->ui = std::make_unique<UserInterfaceServices>();
      r->ui->SetDisplayToken(1);
      ASSERT_TRUE(r->ui->Setup(&definitions_, nullptr, 1280, 720, {}, nullptr, formatter_.get()));
    }
    for (ChatRoot* r : {&a_, &b_}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>("ChatRoot"));
      ChatRoot* address = r;
      ASSERT_TRUE(prototypes_.back()->AddComponent("ChatRootServices", &address, sizeof address));
      const char byte = 0;
      ASSERT_TRUE(prototypes_.back()->AddComponent("CommsPanelComponent", &byte, 1));
      r->object = Create(*prototypes_.back());
      GameObject::FromHandle(r->object)->GoLive();
    }
    ASSERT_TRUE(FrameUntil([&] { return a_.object.IsLive() && b_.object.IsLive(); }));
    for (ChatRoot* r : {&a_, &b_}) {
      r->panel = static_cast<CommsPanelComponent*>(
          GameObject::FromHandle(r->object)->QueryInterface(InterfaceIdFor<CommsPanelComponent>()));
      ASSERT_NE(r->panel, nullptr);
      ASSERT_NE(r->panel->Proxy(), nullptr);
    }
    // The own movies open and show.
    ASSERT_TRUE(FrameUntil([&] { return a_.Shown("_root.typed") == "" && b_.Shown("_root.typed") == ""; }));
  }

  void TearDown() override {
    for (ChatRoot* r : {&a_, &b_}) {
      if (r->object.IsSet()) r->object.KillObject(0);
    }
    PassUntil([&] { return !a_.object.IsLive() && !b_.object.IsLive(); }, 20);
    PassUntil([] { return false; }, 3);
    a_.object.Reset();
    b_.object.Reset();
    for (ChatRoot* r : {&a_, &b_}) {
      if (r->ui == nullptr) continue;
      r->ui->CloseBindings();
      for (int i = 0; i < kFrameGuard && !r->ui->ShutdownStep(); ++i) {
        r->ui->Frame(kFrame);
        r->ui->WaitForUiJobs();
      }
      EXPECT_TRUE(r->ui->ShutdownStep());
      r->ui.reset();
    }
    if (jobs_) JobSystem::Shutdown();
    formatter_.reset();
    if (overlayAdded_) UIKitSystem::Get()->ReleaseResourceObject(overlay_);
    if (kit_) UIKitSystem::Shutdown();
    if (overlay_ != nullptr) overlay_->Release();
    if (resources_) {
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
      ResourceSystem::Shutdown();
    }
    if (types_) {
      UIKitSystem::UnregisterMovieResourceType();
      LanguageTable::UnregisterResourceType();
      UIStandInDefinitionSource::UnregisterResourceType();
      UIIconData::UnregisterResourceType();
    }
    if (symbols_) oSymbolTable::ReleaseGlobal();
    if (files_) oFileSystem::ShutDown();
    sui::Install(nullptr);
    ObjectWorld::TearDown();
  }

  // One frame: the objects, both UIs (their advances finished), then the
  // panels' frame pass.
  void Frame() {
    system_->RunPass(kFrame);
    for (ChatRoot* r : {&a_, &b_}) {
      r->ui->Frame(kFrame);
      r->ui->WaitForUiJobs();
    }
    float seconds = kFrame;
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
    ++frames_;
  }
  template <class Done>
  bool FrameUntil(Done done) {
    for (int i = 0; i < kFrameGuard && !done(); ++i) Frame();
    return done();
  }
  // The player types the line into the chat field and presses return:
  // the keys go in as the keyboard reader hands them over, a few a frame.
  void TypeLine(ChatRoot& root, const char* line) {
    UITextInput& keys = root.ui->Manager()->InputRouting().text;
    std::vector<uint32_t> codes;
    for (const char* c = line; *c != 0; ++c) codes.push_back(static_cast<uint8_t>(*c));
    codes.push_back(kReturnKey);
    for (size_t i = 0; i < codes.size(); ++i) {
      ASSERT_TRUE(keys.TypeKey(codes[i]));
      if (i % 8 == 7) Frame();
    }
    Frame();
  }
  // The lines the root's channel carries arrive at the other root.
  void Arrive(ChatRoot& from, ChatRoot& to) {
    for (const oStringA& text : from.channel.inTransit) {
      to.panel->OnChatMessageReceived(from.id, GameObjectHandle(), from.pilot, text, false, false);
    }
    from.channel.inTransit.clear();
  }
  // Opens the chat field, as the pop-up's chat entry does.
  void Focus(ChatRoot& root) {
    root.panel->Proxy()->Invoke("FocusOn", UIValue::MakeInt(1));
    ASSERT_TRUE(FrameUntil([&] { return root.Shown("_root.focused") == "true"; }));
  }

  sui::Recorder recorder_;
  ComponentType<ChatRootServices> servicesType_{"ChatRootServices", 2};
  ComponentType<CommsPanelComponent> panelType_{"CommsPanelComponent", 20};
  bool files_ = false, symbols_ = false, resources_ = false, types_ = false, kit_ = false, jobs_ = false;
  bool overlayAdded_ = false;
  ResourceOverlay* overlay_ = nullptr;
  std::unique_ptr<UINumberFormatter> formatter_;
  UIStandInDefinitionSource definitions_;
  ChatRoot a_, b_;
  int frames_ = 0;
};

// Ann types "/t Cmdr Bo hello" with keys into her chat field: the line goes
// to Bo through the talk channel, and Bo's log movie shows it as a received
// player line with the player sound.
TEST_F(CommsChatEndToEndTest, ALineTypedWithKeysReachesTheOtherPlayersLogMovie) {
  ASSERT_NO_FATAL_FAILURE(Focus(a_));
  ASSERT_NO_FATAL_FAILURE(TypeLine(a_, "/t Cmdr Bo hello"));
  ASSERT_TRUE(FrameUntil([&] { return !a_.channel.sent.empty(); }));
  EXPECT_EQ(a_.channel.sent, (std::vector<std::string>{"7:hello"}));
  EXPECT_EQ(a_.Shown("_root.typed"), "");
  // Ann's own line in her log.
  ASSERT_TRUE(FrameUntil([&] { return a_.Shown("_root.lastMessage") == "&hello"; }));
  EXPECT_EQ(a_.Shown("_root.lastLine.type"), "1");

  Arrive(a_, b_);
  ASSERT_TRUE(FrameUntil([&] { return b_.Shown("_root.lastMessage") == "&hello"; }));
  EXPECT_EQ(b_.Shown("_root.lastLine.type"), "0");
  EXPECT_EQ(b_.Shown("_root.lastLine.target"), "Cmdr Ann");
  EXPECT_EQ(b_.Shown("_root.lastLine.message"), "&hello");
  EXPECT_EQ(b_.Shown("_root.lastLine.group"), "2");
  EXPECT_EQ(b_.Shown("_root.strip.target.text"), "Cmdr Ann");
  EXPECT_EQ(b_.sounds.posted, (std::vector<std::string>{"MessageCommsPlayer@CommsData"}));
  // Bo typed nothing: his field never had the keys.
  EXPECT_TRUE(b_.channel.sent.empty());
}

// "/r" with nobody to reply to: the reason shows in Ann's log as a system
// line, and nothing is sent.
TEST_F(CommsChatEndToEndTest, AReplyWithoutAReplyTargetShowsTheReason) {
  ASSERT_NO_FATAL_FAILURE(Focus(a_));
  ASSERT_NO_FATAL_FAILURE(TypeLine(a_, "/r hi"));
  ASSERT_TRUE(FrameUntil([&] { return a_.Shown("_root.lastMessage") == "$CHAT_no_reply_target;"; }));
  EXPECT_EQ(a_.Shown("_root.lastLine.type"), "2");
  EXPECT_EQ(a_.Shown("_root.lastTarget"), "");
  EXPECT_TRUE(a_.channel.sent.empty());
  EXPECT_EQ(a_.sounds.posted, (std::vector<std::string>{"MessageCommsSystemMessage@CommsData"}));
}

// Ann sends 45 lines, which arrive at Bo together: his log movie shows
// every one, in order and one at a time, the interval of 0.5 s shortened
// by the number still waiting.
TEST_F(CommsChatEndToEndTest, FortyFiveLinesArrivingTogetherKeepThePumpsPacing) {
  constexpr int kLines = 45;
  ASSERT_NO_FATAL_FAILURE(Focus(a_));
  ASSERT_NO_FATAL_FAILURE(TypeLine(a_, "/t Cmdr Bo m0"));
  for (int i = 1; i < kLines; ++i) ASSERT_NO_FATAL_FAILURE(TypeLine(a_, ("m" + std::to_string(i)).c_str()));
  ASSERT_TRUE(FrameUntil([&] { return a_.channel.inTransit.size() == static_cast<size_t>(kLines); }));
  // Bo's log has been quiet for longer than the interval.
  for (int i = 0; i < 40; ++i) Frame();
  Arrive(a_, b_);
  std::vector<int> shownAt;
  std::string last = b_.Shown("_root.lastMessage");
  for (int i = 0; i < 4 * kFrameGuard && shownAt.size() < static_cast<size_t>(kLines); ++i) {
    Frame();
    const std::string now = b_.Shown("_root.lastMessage");
    if (now == last) continue;
    last = now;
    ASSERT_EQ(now, "&m" + std::to_string(shownAt.size())) << "a line was skipped or came out of order";
    shownAt.push_back(frames_);
  }
  ASSERT_EQ(shownAt.size(), static_cast<size_t>(kLines));
  for (int k = 0; k + 1 < kLines; ++k) {
    // After line k, 44 - k wait: the 30 frames of the interval go that
    // many times as fast (a frame at least).
    const int waiting = kLines - 1 - k;
    const int expected = static_cast<int>(std::ceil(30.0 / waiting));
    EXPECT_NEAR(shownAt[k + 1] - shownAt[k], expected, 1) << "after line " << k << ", " << waiting << " waiting";
  }
  EXPECT_EQ(shownAt[1] - shownAt[0], 1);
  EXPECT_GE(shownAt[kLines - 1] - shownAt[kLines - 2], 29);
  EXPECT_EQ(b_.sounds.posted.size(), static_cast<size_t>(kLines));
}

}  // namespace comms_chat_e2e_test
