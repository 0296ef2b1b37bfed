// The comms panel component on a game object: readiness on its own movie,
// activation, attaching and detaching movies with the log they receive,
// the movie's messages, the per-frame step (the chat-log request held
// while signed in, the timed releases, the pump), the group entry cache,
// the channel test and tracked objects.
#include "game/frontend/comms_panel_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms_fixture.h"
#include "engine/objects/component_type.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/gameflow_api/web_request_context.h"

namespace {

using comms_test::CommsWorld;

struct Login final : oWeb::IWebApiLogin {
  bool IsActive() const override { return true; }
  bool IsLoggedIn() const override { return loggedIn; }
  bool IsRefused() const override { return false; }
  oStringA GetMachineId() const override { return oStringA(); }
  oStringA GetMachineToken() const override { return oStringA(); }
  oStringA GetAuthToken() const override { return oStringA(); }
  oWeb::WebApiConnection* GetConnection() override { return nullptr; }
  void AddCompletedChange(uint32_t) override {}
  void ForcedLogout() override {}
  bool loggedIn = false;
};

class CommsPanelTest : public CommsWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CommsWorld::SetUp());
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(parts_->ui.get()));
    global_.Register(InterfaceIdFor<IVoiceCommsService>(), static_cast<IVoiceCommsService*>(&voice_));
    global_.Register(InterfaceIdFor<IUiSoundEvents>(), static_cast<IUiSoundEvents*>(&sounds_));
    global_.Register(InterfaceIdFor<ITextChatSender>(), static_cast<ITextChatSender*>(&sender_));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
  }
  void OnTearDown() override {
    if (handle_.IsSet()) handle_.KillObject(0);
    PassUntil([] { return false; }, 3);
    handle_.Reset();
  }
  // The panel's object, live: its own movie loaded and open.
  CommsPanelComponent* MakePanel() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("CommsPanel"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("CommsPanelComponent", &byte, 1));
    handle_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle_);
    object->GoLive();
    PassUntil(
        [&] {
          Frame();
          return handle_.IsLive();
        },
        60);
    EXPECT_TRUE(handle_.IsLive());
    auto* panel = static_cast<CommsPanelComponent*>(object->QueryInterface(InterfaceIdFor<CommsPanelComponent>()));
    EXPECT_NE(panel, nullptr);
    return panel;
  }
  void Deliver(UIMovieInterface* movie, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    movie->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    movie->DeliverGameEvents();
  }

  ComponentType<CommsPanelComponent> panelType_{"CommsPanelComponent", 20};
  comms_test::Sounds sounds_;
  comms_test::Sender sender_;
  Login login_;
  GameObjectHandle handle_;
};

TEST_F(CommsPanelTest, ReadyOnItsOwnMovieItOpensItAndListensWhenActivated) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->GetOwnMovie(), nullptr);
  EXPECT_STREQ(panel->GetOwnMovie()->Name().Text(), "CockpitChatPanel");
  EXPECT_STREQ(panel->GetOwnMovie()->BindingName().Text(), "Communication_panel");
  EXPECT_TRUE(panel->GetOwnMovie()->IsOpen());
  EXPECT_NE(panel->Proxy(), nullptr);
  ASSERT_TRUE(panel->GroupList());
  EXPECT_EQ(panel->GroupList()->Count(), 0u);
  EXPECT_EQ(panel->FilterMode(), 2);
  EXPECT_EQ(panel->OpenCount(), 0);
  // The own movie's input reaches the chat.
  panel->Chat().chatTarget.type = 2;
  panel->Chat().chatTarget.id = 31;
  Deliver(panel->GetOwnMovie()->Interface(), "TextInput", {UIValue::MakeString(oStringA("hello"))});
  EXPECT_EQ(sender_.sent, (std::vector<std::string>{"31:hello"}));
}

TEST_F(CommsPanelTest, AttachingSendsTheGroupListAndTheLogShownUnderTheFilter) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  panel->AddMessage(oStringA("Ann"), oStringA("both"), false, true, true);
  panel->AddMessage(oStringA("Bea"), oStringA("$TOKEN;"), true, false, false);
  panel->AddMessage(oStringA("Cy"), oStringA("one"), false, false, true);
  EXPECT_STREQ(panel->Chat().Pending()[0].message.Text(), "&both");
  EXPECT_STREQ(panel->Chat().Pending()[1].message.Text(), "$TOKEN;");
  ScreenMovieBinding* window = Movie("ChatWindow");
  Frame();
  panel->SetFilterMode(0);
  panel->AttachMovie(window->Reference());
  EXPECT_EQ(Frame(), (std::vector<std::string>{
                         "ChatWindow.SetGroupList([])",
                         "ChatWindow.PushMultipleMessagesToLog([{type: 1, target: \"Ann\", message: \"&both\", group: "
                         "2}, {type: 1, target: \"Cy\", message: \"&one\", group: 2}])"}));
  EXPECT_EQ(panel->OpenCount(), 1);
  panel->DetachMovie();
  EXPECT_EQ(panel->OpenCount(), 0);
  EXPECT_EQ(panel->Proxy(), nullptr);
  panel->SetFilterMode(2);
  panel->AttachMovie(window->Reference());
  std::vector<std::string> calls = Frame();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].find("$TOKEN;"), std::string::npos);
  // The pump now sends to the attached movie.
  panel->Update(0.0f);
  calls = Frame();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("ChatWindow.PushMessageToLog({type: 1, target: \"Ann\"", 0), 0u);
  EXPECT_EQ(sounds_.posted, (std::vector<std::string>{"MessageCommsPlayer@CommsData"}));
  // An empty log sends no lines; a detached movie is not heard.
  panel->DetachMovie();
  panel->Chat().Pending().clear();
  panel->AttachMovie(window->Reference());
  EXPECT_EQ(Frame(), (std::vector<std::string>{"ChatWindow.SetGroupList([])"}));
  panel->IncrementOpenCount();
  EXPECT_EQ(panel->OpenCount(), 2);
  panel->DecrementOpenCount();
  panel->DetachMovie();
}

TEST_F(CommsPanelTest, AMovieWithoutThePanelsMethodsIsNotAttachedAndSaidOnce) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  object_test::LogLines log;
  parts_->loader.log.members.erase("ShowPopup");
  ScreenMovieBinding* plain = Movie("Plain");
  panel->AttachMovie(plain->Reference());
  panel->AttachMovie(plain->Reference());
  panel->AttachMovie(nullptr);
  EXPECT_EQ(panel->OpenCount(), 0);
  EXPECT_NE(panel->Proxy(), nullptr);  // still the own movie's
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(log.CountContaining("lacks the comms panel's methods"), 1u);
}

TEST_F(CommsPanelTest, TheMoviesMessagesReachThePopupAndOnChatPopupChangesNothing) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  Frame();
  UIMovieInterface* movie = panel->GetOwnMovie()->Interface();
  Deliver(movie, "GroupEntrySelected", {UIValue::MakeUInt(8), UIValue::MakeUInt(1), UIValue::MakeUInt(2)});
  const std::vector<std::string> first = Frame();
  Deliver(movie, "MainMenuGroupEntrySelected", {UIValue::MakeUInt(8), UIValue::MakeUInt(1), UIValue::MakeUInt(2)});
  EXPECT_EQ(Frame(), first);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].rfind("CockpitChatPanel.ShowPopup({playerID: 8u", 0), 0u);
  EXPECT_EQ(panel->Chat().PopupPlayer(), 8);
  EXPECT_EQ(panel->Chat().PopupObject(), 0x100000002ull);
  Deliver(movie, "OnChatPopup", {UIValue::MakeInt(3)});
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(panel->Chat().PopupPlayer(), 8);
  voice_.mutable_ = {8};
  Deliver(movie, "PopupRowSelected", {UIValue::MakeInt(11)});
  EXPECT_EQ(voice_.calls, (std::vector<std::string>{"mute 8"}));
  // Befriending goes out on the panel's own web services.
  Deliver(movie, "PopupRowSelected", {UIValue::MakeInt(3)});
  ASSERT_EQ(panel->Chat().requests.count(8), 1u);
  ASSERT_NE(panel->Chat().requests[8], nullptr);
  EXPECT_STREQ(panel->Chat().requests[8]->Path().Text(), "1.5/vantor/user/friends");
}

TEST_F(CommsPanelTest, TheChatLogRequestIsHeldWhileSignedInAndTimedReleasesExpireOneAFrame) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  panel->Update(0.016f);
  EXPECT_FALSE(panel->HoldsChatLogRequest());
  login_.loggedIn = true;
  panel->Update(0.016f);
  EXPECT_TRUE(panel->HoldsChatLogRequest());
  login_.loggedIn = false;
  panel->Update(0.016f);
  EXPECT_FALSE(panel->HoldsChatLogRequest());
  login_.loggedIn = true;
  panel->Update(0.016f);
  EXPECT_TRUE(panel->HoldsChatLogRequest());

  panel->AddTimedRelease(UIValue::MakeInt(1), 0.1f);
  panel->AddTimedRelease(UIValue::MakeInt(2), 0.05f);
  EXPECT_FALSE(panel->Update(0.2f));
  EXPECT_EQ(panel->TimedReleases(), 1u);
  panel->Update(0.01f);
  EXPECT_EQ(panel->TimedReleases(), 1u);
  panel->Update(0.04f);
  EXPECT_EQ(panel->TimedReleases(), 0u);
}

TEST_F(CommsPanelTest, TheGroupEntryCacheStoresChangesByIdOrKeyUnderTheFilter) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  const GameObjectHandle a = Ship("A"), b = Ship("B");
  CommsGroupEntry entry;
  entry.id = 4;
  entry.text = "Ann";
  entry.object = a;
  entry.further = 1;
  EXPECT_TRUE(panel->CacheGroupEntry(entry));
  EXPECT_FALSE(panel->FindGroupEntry(4, 0)->unchanged);
  // Only the handle and the further value changed: unchanged, old handle.
  entry.object = b;
  entry.further = 2;
  EXPECT_FALSE(panel->CacheGroupEntry(entry));
  EXPECT_TRUE(panel->FindGroupEntry(4, 0)->unchanged);
  EXPECT_TRUE(panel->FindGroupEntry(4, 0)->object == a);
  entry.value64 = 9;
  EXPECT_TRUE(panel->CacheGroupEntry(entry));
  EXPECT_TRUE(panel->FindGroupEntry(4, 0)->object == b);
  // Without an id the key files the entry; two of one key share it.
  CommsGroupEntry keyed;
  keyed.key = 7;
  keyed.text = "first";
  EXPECT_TRUE(panel->CacheGroupEntry(keyed));
  keyed.text = "second";
  EXPECT_TRUE(panel->CacheGroupEntry(keyed));
  EXPECT_STREQ(panel->FindGroupEntry(-1, 7)->text.Text(), "second");
  struct Case {
    int32_t mode;
    bool flag0, flag1;
    bool stored;
  };
  for (const Case& c : {Case{1, false, false, false}, Case{1, false, true, true}, Case{0, false, false, true},
                        Case{2, false, false, true}, Case{3, true, true, false}}) {
    SCOPED_TRACE(c.mode);
    panel->SetFilterMode(c.mode);
    CommsGroupEntry fresh;
    fresh.id = 100 + c.mode * 10 + (c.flag1 ? 1 : 0);
    fresh.flags[0] = c.flag0;
    fresh.flags[1] = c.flag1;
    EXPECT_EQ(panel->CacheGroupEntry(fresh), c.stored);
    EXPECT_EQ(panel->FindGroupEntry(fresh.id, 0) != nullptr, c.stored);
  }
}

TEST_F(CommsPanelTest, WhenTheUiGoesFirstThePumpNoLongerReachesTheOwnMovie) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  Frame();
  parts_->ui->ReleaseHolders();
  EXPECT_EQ(panel->GetOwnMovie(), nullptr);
  panel->Chat().PostSystemMessage(oStringA("$LATE;"), true);
  EXPECT_FALSE(panel->Update(0.1f));
  EXPECT_EQ(panel->Proxy(), nullptr);
  EXPECT_TRUE(panel->Chat().Pending().empty());
  EXPECT_EQ(panel->Chat().History().size(), 1u);
}

TEST_F(CommsPanelTest, ChannelsObjectsAndIds) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  const GameObjectHandle ship = Ship("S");
  panel->channelTarget = ship;
  panel->channelKind = 0;
  EXPECT_FALSE(panel->CanUseChannel());
  // Without the player's own ship a direct channel is closed.
  panel->channelKind = 1;
  EXPECT_FALSE(panel->CanUseChannel());
  panel->channelKind = 2;
  EXPECT_FALSE(panel->CanUseChannel());
  panel->channelTarget.Reset();

  EXPECT_TRUE(panel->AddObject(ship));
  EXPECT_FALSE(panel->AddObject(ship));
  EXPECT_EQ(panel->TrackedObjects(), 1u);
  EXPECT_FALSE(panel->RemoveObject(GameObjectHandle()));
  EXPECT_TRUE(panel->RemoveObject(ship));
  EXPECT_EQ(panel->TrackedObjects(), 0u);
  panel->AddObject(ship);
  panel->ClearObjects();
  EXPECT_EQ(panel->TrackedObjects(), 0u);

  EXPECT_FALSE(panel->HasId(-1));
  panel->AddId(5);
  EXPECT_TRUE(panel->HasId(5));
  EXPECT_FALSE(panel->HasId(6));
  EXPECT_FALSE(panel->HasObjectId(1));
  panel->AddObjectId(1);
  EXPECT_TRUE(panel->HasObjectId(1));
}

}  // namespace
