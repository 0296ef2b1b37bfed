// The comms panel component on a game object: readiness on its own movie,
// activation, attaching and detaching movies with the log they receive,
// the movie's messages, the per-frame step (the chat-log request held
// while signed in, the timed releases, the pump), the group entry cache,
// the channel test and tracked objects, the input control groups its
// record names, the server's announcements, the ship's text chat it
// sends ship lines through and hears.
#include "game/frontend/comms_panel_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comms_fixture.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_type.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/server_messages.h"
#include "game/interfaces/text_chat.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/xml/xml_document.h"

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

// An input manager with the groups a test names; requests for any other
// name are null.
class Groups final : public IInputManager {
 public:
  explicit Groups(std::initializer_list<const char*> names) {
    for (const char* name : names) table.FindOrInsert(name);
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    ControlGroupEntry* entry = table.Find(name);
    return entry != nullptr ? entry->Request(priority, true) : ControlGroupRequestRef();
  }
  ControlGroupRequestRef RequestGroupDisabled(const char* name, uint32_t priority) override {
    ControlGroupEntry* entry = table.Find(name);
    return entry != nullptr ? entry->Request(priority, false) : ControlGroupRequestRef();
  }
  InputControlRef GetControl(const char*) override { return InputControlRef(); }
  GroupIterator GroupsBegin() const override { return table.begin(); }
  GroupIterator GroupsEnd() const override { return table.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  ControlGroupTable table;
};

// Keeps the handler registered under each name; a registration's end is
// counted.
class MessageNames final : public IServerMessageNames {
 public:
  std::unique_ptr<ServerMessageRegistration> RegisterMessage(const char* name, Handler handler) override {
    struct Held final : ServerMessageRegistration {
      explicit Held(int* ended) : ended_(ended) {}
      ~Held() override { ++*ended_; }
      int* ended_;
    };
    handlers[name] = std::move(handler);
    return std::make_unique<Held>(&ended);
  }
  void Deliver(const char* xml) {
    XmlDocument document;
    ASSERT_TRUE(document.Parse(oStringA(xml), nullptr));
    const auto it = handlers.find(document.Root()->GetNameField().Text());
    ASSERT_NE(it, handlers.end());
    it->second(*document.Root());
  }
  std::map<std::string, Handler> handlers;
  int ended = 0;
};

// A ship's text chat that records what is sent through it and what is
// delivered to it, and hands a delivery to its listeners.
class RecordingChat : public ITextChat {
 public:
  virtual ~RecordingChat() = default;
  void SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
              const GameObjectHandle& extra) override {
    sent.push_back(std::to_string(target.GetId()) + " " + std::to_string(kind) + " " + text.Text() +
                   (extra.IsSet() ? " extra" : ""));
  }
  void SendToParticipants(int32_t, const oStringA&, const GameObjectHandle&) override {}
  void AddListener(ITextChatListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(ITextChatListener* listener) override { std::erase(listeners, listener); }
  void Deliver(const GameObjectHandle& from, int32_t kind, const oStringA& text,
               const GameObjectHandle& extra) override {
    const std::vector<ITextChatListener*> now = listeners;
    for (ITextChatListener* listener : now) listener->OnTextChat(from, kind, text, extra);
  }
  std::vector<std::string> sent;
  std::vector<ITextChatListener*> listeners;
};

// The text chat of a test ship.
class ShipChat final : public ComponentBase, public RecordingChat {
 public:
  ShipChat(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITextChat>(registry, this, clearing);
  }
};

// A UI on the panel's object, torn down as the root's UI is: its own
// movies close as the owner goes, then its teardown waits until every
// movie is let go.
UserInterfaceServices* gTearingDownUi = nullptr;
class TearingDownUi final : public ComponentBase {
 public:
  TearingDownUi(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void OnDeactivated() override {
    if (gTearingDownUi != nullptr) gTearingDownUi->CloseBindings();
  }
  bool ReadinessPhase3(ReadinessReporter&) override {
    return gTearingDownUi == nullptr || gTearingDownUi->ShutdownStep();
  }
};

// A player character: its number and commander name are its record.
struct PilotRecord {
  int32_t number;
  char name[28];
};
class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  Pilot(GameObject* owner, const void* data)
      : ComponentBase(owner, data), record_(*static_cast<const PilotRecord*>(data)), name_(record_.name) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  const oStringA& GetCommanderName() const override { return name_; }
  int32_t GetCharacterNumber() const override { return record_.number; }

 private:
  PilotRecord record_;
  oStringA name_;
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
  // The panel's object, live: its own movie loaded and open (a record of
  // the given bytes; one byte: too short to be read).
  CommsPanelComponent* MakePanel(const void* record = nullptr, uint32_t bytes = 1) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("CommsPanel"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("CommsPanelComponent", record != nullptr ? record : &byte, bytes));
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

  // Texts and name lists in the resource arena, as a loaded record's slots
  // name them.
  Ptr32<char> ArenaText(const char* text) {
    if (text == nullptr) return Ptr32<char>();
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Arena(n, 1));
    std::memcpy(copy, text, n);
    return Ptr32<char>(copy);
  }
  Ptr32<Ptr32<char>> ArenaNames(const std::vector<const char*>& names) {
    auto* slots = static_cast<Ptr32<char>*>(Arena(4 * names.size() + 4, 4));
    for (size_t i = 0; i < names.size(); ++i) slots[i] = ArenaText(names[i]);
    return Ptr32<Ptr32<char>>(slots);
  }
  void* Arena(size_t bytes, uint32_t alignment) {
    if (!arenaStarted_) {
      EXPECT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
      arenaStarted_ = true;
    }
    void* block = ResourceArena::Get()->Allocate(bytes, alignment);
    arena_.push_back(block);
    return block;
  }
  void TearDown() override {
    CommsWorld::TearDown();
    for (void* block : arena_) ResourceArena::Get()->Free(block);
    if (arenaStarted_) ResourceArena::Stop();
  }

  // A live ship with a text chat; with a pilot name, flown by a player
  // character of that name and number.
  GameObjectHandle ChattingShip(const char* shipName, const char* pilotName = nullptr, int32_t number = -1) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>((std::string("ChattingShip") + shipName).c_str()));
    EXPECT_TRUE(
        prototypes_.back()->AddComponent("TestShip", shipName, static_cast<uint32_t>(std::strlen(shipName) + 1)));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("TestShipChat", &byte, 1));
    GameObjectHandle ship = Create(*prototypes_.back());
    if (pilotName != nullptr) {
      PilotRecord record{number, {}};
      std::strncpy(record.name, pilotName, sizeof record.name - 1);
      prototypes_.push_back(std::make_unique<ObjectPrototype>((std::string("Pilot") + pilotName).c_str()));
      EXPECT_TRUE(prototypes_.back()->AddComponent("TestPilot", &record, sizeof record));
      const GameObjectHandle pilot = Create(*prototypes_.back());
      GameObject::FromHandle(pilot)->GoLive();
      PassUntil([&] { return pilot.IsLive(); });
      ships_.push_back(pilot);
      auto* control =
          static_cast<IShipControl*>(GameObject::FromHandle(ship)->QueryInterface(InterfaceIdFor<IShipControl>()));
      EXPECT_NE(control, nullptr);
      if (control != nullptr) control->pilot = pilot;
    }
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    ships_.push_back(ship);
    return ship;
  }

  ComponentType<CommsPanelComponent> panelType_{"CommsPanelComponent", 20};
  ComponentType<ShipChat> shipChatType_{"TestShipChat", 8};
  ComponentType<Pilot> pilotType_{"TestPilot", 8};
  ComponentType<TearingDownUi> tearingDownUiType_{"TestTearingDownUi", 2};
  std::vector<void*> arena_;
  bool arenaStarted_ = false;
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

// The panel lets go of its own movie as its owner goes, so that a UI on the
// same object, which waits in its teardown for every movie to be let go,
// can end and the object with it.
TEST_F(CommsPanelTest, ItsOwnMovieGoesWithTheOwnerSoAUiBesideItCanTearDown) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("CommsPanelWithUi"));
  const char byte = 0;
  ASSERT_TRUE(prototypes_.back()->AddComponent("CommsPanelComponent", &byte, 1));
  ASSERT_TRUE(prototypes_.back()->AddComponent("TestTearingDownUi", &byte, 1));
  handle_ = Create(*prototypes_.back());
  GameObject::FromHandle(handle_)->GoLive();
  PassUntil(
      [&] {
        Frame();
        return handle_.IsLive();
      },
      60);
  ASSERT_TRUE(handle_.IsLive());
  gTearingDownUi = parts_->ui.get();
  handle_.KillObject(0);
  // A hang guard only: the object goes once its phases are done (the UI's
  // frames run until it has shut down).
  PassUntil(
      [&] {
        if (parts_->ui->Manager() != nullptr) Frame();
        return handle_.GetState() == NetObjectRecord::kNoObject;
      },
      600);
  gTearingDownUi = nullptr;
  EXPECT_EQ(handle_.GetState(), NetObjectRecord::kNoObject) << "the UI still waits for the panel's movie";
  handle_.Reset();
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

TEST_F(CommsPanelTest, TheRecordsGroupsAreTurnedOffThenItsOwnGroupOnAndEachRequestIsTheArrays) {
  Groups input{"Flight", "Menu", "Chat"};
  global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input));
  struct Case {
    const char* what;
    std::vector<const char*> others;
    const char* own;
    // Each request: "off <group>", "on <group>" or "null".
    std::vector<std::string> made;
  };
  const std::vector<Case> cases = {
      {"two groups", {"Flight", "menu"}, "Chat", {"off Flight", "off Menu", "on Chat"}},
      {"a name no group has and a null slot",
       {"Flight", "Nowhere", nullptr},
       "Chat",
       {"off Flight", "null", "null", "on Chat"}},
      {"no others, no own group", {}, nullptr, {"null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommsPanelComponentData record{static_cast<uint32_t>(c.others.size()), ArenaNames(c.others), ArenaText(c.own)};
    CommsPanelComponent* panel = MakePanel(&record, sizeof(record));
    ASSERT_NE(panel, nullptr);
    std::vector<ControlGroupRequestRef> requests(1);  // the caller's own entry stays first
    panel->CollectInputControls(&requests);
    ASSERT_EQ(requests.size(), c.made.size() + 1);
    EXPECT_FALSE(requests[0]);
    for (size_t i = 0; i < c.made.size(); ++i) {
      const ControlGroupRequest* r = requests[i + 1].Get();
      const std::string made =
          r == nullptr ? "null" : std::string(r->AsksToRun() ? "on " : "off ") + r->Entry()->Name().Text();
      EXPECT_EQ(made, c.made[i]) << i;
      // Priority 0: index 0 to run, 1 not to.
      if (r != nullptr) {
        EXPECT_EQ(r->Index(), r->AsksToRun() ? 0u : 1u);
      }
    }
    // The array holds the only references: clearing it withdraws them.
    requests.clear();
    for (const char* name : {"Flight", "Menu", "Chat"}) EXPECT_EQ(input.table.Find(name)->RequestCount(), 0u) << name;
    handle_.KillObject(0);
    PassUntil([] { return false; }, 3);
    handle_.Reset();
  }
}

TEST_F(CommsPanelTest, ARecordThatDoesNotReadLeavesOnlyTheOwnGroupsNullRequestAndIsSaidOnce) {
  Groups input{"Flight"};
  global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input));
  object_test::LogLines log;
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(log.CountContaining("CommsPanelComponent: the record is ignored: 1 bytes, 12 needed"), 1u);
  EXPECT_TRUE(panel->InputGroups().empty());
  std::vector<ControlGroupRequestRef> requests;
  panel->CollectInputControls(&requests);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0]);
}

TEST_F(CommsPanelTest, TheServersAnnouncementIsASystemLineShownAsItIs) {
  MessageNames names;
  global_.Register(InterfaceIdFor<IServerMessageNames>(), static_cast<IServerMessageNames*>(&names));
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(names.handlers.count("announce"), 1u);
  EXPECT_TRUE(panel->HoldsAnnounceRegistration());
  // A token from the server is not translated either.
  names.Deliver("<announce>Servers restart in 5 minutes &amp; $NOT_A_KEY;</announce>");
  ASSERT_EQ(panel->Chat().Pending().size(), 1u);
  const CommsLogEntry& line = panel->Chat().Pending()[0];
  EXPECT_EQ(line.kind, 2);
  EXPECT_EQ(line.group, 4);
  EXPECT_TRUE(line.target.IsEmpty());
  EXPECT_STREQ(line.message.Text(), "&Servers restart in 5 minutes & $NOT_A_KEY;");
  EXPECT_EQ(names.ended, 0);
  handle_.KillObject(0);
  PassUntil([] { return false; }, 3);
  handle_.Reset();
  EXPECT_EQ(names.ended, 1);
}

// A line to a ship target goes out through the registered ship chat to
// the target's chat as a player's line; without a registered chat it goes
// through the chat sender under the pilot's id, and a target that has no
// chat gets nothing.
TEST_F(CommsPanelTest, AShipTargetsLineLeavesThroughTheRegisteredShipChat) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  const GameObjectHandle bo = ChattingShip("Bo's ship", "Cmdr Bo", 7);
  const GameObjectHandle silent = Ship("Silent");
  const std::string boId = std::to_string(bo.GetId());
  struct Case {
    const char* what;
    bool registered;
    GameObjectHandle target;
    std::vector<std::string> throughShip, throughSender;
    size_t logged;
  };
  const std::vector<Case> cases = {
      {"ship chat", true, bo, {boId + " 0 hello"}, {}, 1},
      {"no ship chat", false, bo, {}, {"7:hello"}, 1},
      {"a target without a chat", true, silent, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingChat own;
    if (c.registered) panel->RegisterChat(&own);
    sender_.sent.clear();
    panel->Chat().Pending().clear();
    panel->Chat().SetChatTarget(ChatTarget::ForShip(c.target));
    Deliver(panel->GetOwnMovie()->Interface(), "TextInput", {UIValue::MakeString(oStringA("hello"))});
    EXPECT_EQ(own.sent, c.throughShip);
    EXPECT_EQ(sender_.sent, c.throughSender);
    ASSERT_EQ(panel->Chat().Pending().size(), c.logged);
    if (c.logged != 0) {
      const CommsLogEntry& line = panel->Chat().Pending().back();
      EXPECT_EQ(line.kind, 0);
      EXPECT_STREQ(line.message.Text(), "&hello");
    }
    panel->UnregisterChat(&own);
    EXPECT_EQ(panel->RegisteredChat(), nullptr);
    EXPECT_TRUE(own.listeners.empty());
  }
}

// What the registered chat delivers becomes a received line: a player
// pilot's line under the pilot's number and name, shown literally even
// when it looks like a key; a computer ship's chatter and a station's
// message as tokens from a computer sender; nothing from a muted player.
TEST_F(CommsPanelTest, WhatTheRegisteredShipChatDeliversBecomesAReceivedLine) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  RecordingChat own;
  panel->RegisterChat(&own);
  ASSERT_EQ(own.listeners.size(), 1u);
  const GameObjectHandle bo = ChattingShip("Bo's ship", "Cmdr Bo", 7);
  const GameObjectHandle muted = ChattingShip("Cy's ship", "Cmdr Cy", 8);
  const GameObjectHandle raider = ChattingShip("$ShipName_Raider;");
  voice_.muted.insert(8);
  struct Case {
    const char* what;
    GameObjectHandle from;
    int32_t kind;
    const char* text;
    // "group|target|message", empty when dropped; the reply target.
    std::string line;
    int32_t replyType, replyId;
  };
  const std::vector<Case> cases = {
      {"a player's line", bo, ITextChat::kPlayerLineKind, "hello", "2|Cmdr Bo|&hello", 1, 7},
      {"a player's line that looks like a key", bo, ITextChat::kPlayerLineKind, "$CHAT_no_reply_target;",
       "2|Cmdr Bo|&$CHAT_no_reply_target;", 1, 7},
      {"a computer ship's chatter", raider, ITextChat::kChatterKind, "$Chatter_Attack;",
       "0|$ShipName_Raider;|$Chatter_Attack;", 1, -1},
      {"a station that is gone", GameObjectHandle(), 6, "$DockingGranted;", "0||$DockingGranted;", 2, -1},
      {"a muted player", muted, ITextChat::kPlayerLineKind, "spam", "", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel->Chat().Pending().clear();
    panel->Chat().replyTarget = ChatTarget();
    own.Deliver(c.from, c.kind, oStringA(c.text), GameObjectHandle());
    if (c.line.empty()) {
      EXPECT_TRUE(panel->Chat().Pending().empty());
    } else {
      ASSERT_EQ(panel->Chat().Pending().size(), 1u);
      const CommsLogEntry& line = panel->Chat().Pending().back();
      EXPECT_EQ(line.kind, 1);
      EXPECT_FALSE(line.showInMode0);
      EXPECT_EQ(std::to_string(line.group) + "|" + line.target.Text() + "|" + line.message.Text(), c.line);
    }
    EXPECT_EQ(panel->Chat().replyTarget.type, c.replyType);
    EXPECT_EQ(panel->Chat().replyTarget.id, c.replyId);
  }
  // A reply to the player goes back through the ship chat.
  own.Deliver(bo, ITextChat::kPlayerLineKind, oStringA("hello"), GameObjectHandle());
  Deliver(panel->GetOwnMovie()->Interface(), "TextInput", {UIValue::MakeString(oStringA("/r hi"))});
  EXPECT_EQ(own.sent, std::vector<std::string>{std::to_string(bo.GetId()) + " 0 hi"});
  EXPECT_TRUE(sender_.sent.empty());
  panel->UnregisterChat(&own);
}

// The panel hears one chat at a time: a second registration takes over,
// another chat's unregistration changes nothing, and a panel that goes
// leaves no listener behind in the chat it heard.
TEST_F(CommsPanelTest, ThePanelHearsOneShipChatAndLeavesNoListenerBehind) {
  CommsPanelComponent* panel = MakePanel();
  ASSERT_NE(panel, nullptr);
  RecordingChat first, second;
  panel->RegisterChat(&first);
  panel->RegisterChat(&first);
  EXPECT_EQ(first.listeners.size(), 1u);
  panel->RegisterChat(&second);
  EXPECT_TRUE(first.listeners.empty());
  EXPECT_EQ(second.listeners.size(), 1u);
  panel->UnregisterChat(&first);
  panel->UnregisterChat(nullptr);
  EXPECT_EQ(panel->RegisteredChat(), &second);
  EXPECT_EQ(second.listeners.size(), 1u);
  handle_.KillObject(0);
  PassUntil([] { return false; }, 3);
  handle_.Reset();
  EXPECT_TRUE(second.listeners.empty());
}

}  // namespace
