// The comms panel's world: the object world with the front end's UI
// fixture (movies that record their calls as value trees), recording
// voice comms, sound and chat-sender fakes in the global registry, ships
// whose pilot names the test gives, and the chat's host over those ships.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_screen_proxy.h"
#include "frontend_fixture.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/comms_chat.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/ui_sound_events.h"
#include "game/interfaces/voice_comms.h"
#include "tests/engine/objects/object_fixture.h"

namespace comms_test {

// The component's record is read as a zero-terminated string, so whoever adds it must pass the
// length plus one, as CommsWorld::Ship does.
class TestShip final : public ComponentBase, public IShipControl {
 public:
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // A name that begins with "!" makes an owned ship.
    const char* name = data != nullptr ? static_cast<const char*>(data) : "";
    // "!Ann" gives an owned ship named "Ann", and "Ann" one that is not owned. Without a record
    // the name is "", whose first character is the terminator, so the test still reads valid
    // memory.
    owned = name[0] == '!';
    SetName(owned ? name + 1 : name);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
};

// Answers come from the sets and maps a test fills in, and actions are only written to calls.
// SetMuted therefore leaves muted as it was, and IsMuted does not follow it.
struct Voice final : IVoiceCommsService {
  bool IsMuted(int32_t player) const override { return muted.count(player) != 0; }
  bool IsPeer(int32_t player) const override { return peers.count(player) != 0; }
  bool IsRelated(int32_t player) const override { return related.count(player) != 0; }
  int32_t VoiceGroupMembers() const override { return members; }
  // Tests whether the text begins with a player's name, not the reverse, so a chat line with more
  // words after the name still matches. Names are tried in map order: with "Ann" and "Anna"
  // present, "Anna hi" finds "Ann". When none fits, matched is left untouched.
  int32_t FindPlayerByName(const oStringA& text, oStringA* matched) const override {
    for (const auto& [name, id] : players) {
      if (text.StartsWithNoCase(oStringA(name.c_str()))) {
        *matched = oStringA(name.c_str());
        return id;
      }
    }
    return -1;
  }
  bool IsInCall(int32_t player) const override { return inCall.count(player) != 0; }
  int32_t VoiceState(int32_t player) const override {
    auto it = states.find(player);
    // A player with no entry reads as state 0.
    return it != states.end() ? it->second : 0;
  }
  bool CanBeMuted(int32_t player) const override { return mutable_.count(player) != 0; }
  void SetMuted(int32_t player, bool mute) override {
    calls.push_back((mute ? "mute " : "unmute ") + std::to_string(player));
  }
  void VoiceAction(int32_t action, int32_t player, const GameObjectHandle& ship) override {
    // Only whether a ship was given is kept, not which one: action 2 on player 8 with a ship
    // becomes "voice 2 8 ship".
    calls.push_back("voice " + std::to_string(action) + " " + std::to_string(player) + (ship.IsSet() ? " ship" : ""));
  }
  std::set<int32_t> muted, peers, related, inCall, mutable_;
  std::map<int32_t, int32_t> states;
  std::map<std::string, int32_t> players;
  int32_t members = 0;
  std::vector<std::string> calls;
};

struct Recorder final : IChatLogRecorder {
  void Record(double, const char* word, int32_t player, const oStringA& text) override {
    // The time is dropped, so expected lines need only the word, the player and the text.
    lines.push_back(std::string(word) + " " + std::to_string(player) + " " + text.Text());
  }
  std::vector<std::string> lines;
};

struct Sounds final : IUiSoundEvents {
  void PostEvent(const char* event, const char* object) override {
    posted.push_back(std::string(event) + "@" + object);
  }
  std::vector<std::string> posted;
};

struct Sender final : ITextChatSender {
  bool SendChatText(int32_t player, const oStringA& text) override {
    // Text "hello" to player 31 is kept as "31:hello". The result is true for any input, so
    // callers see only successful sends.
    sent.push_back(std::to_string(player) + ":" + text.Text());
    return true;
  }
  std::vector<std::string> sent;
};

// The chat's host over the test's ships (first match by pilot name).
// The commander data of the pop-up's report: its friends and the reports
// made ("<id>:<name>", "-" for no name).
struct Commanders final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 1; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  const FriendMap* GetFriends() const override { return &friends; }
  void ReportPlayer(int32_t userId, const oStringA* name) override {
    // A null name and an empty one stay distinct: for user 8 they give "8:-" and "8:".
    reports.push_back(std::to_string(userId) + ":" + (name != nullptr ? name->Text() : "-"));
  }
  FriendMap friends;
  std::vector<std::string> reports;
};

struct Host final : ICommsChatHost {
  GameObjectHandle FindShipByPilotName(const oStringA& text, bool skipOwned, oStringA* pilot) override {
    for (const GameObjectHandle& ship : ships) {
      const auto* control = ship.GetLiveInterface<IShipControl>();
      if (control == nullptr || (skipOwned && control->IsOwned())) continue;
      // An empty pilot name would count as the start of any text, so such ships are passed over.
      // Otherwise the order of ships decides: "Bo" listed before "Bob" wins for "Bob hi".
      if (control->GetPilotName().IsEmpty() || !text.StartsWithNoCase(control->GetPilotName())) continue;
      *pilot = control->GetPilotName();
      return ship;
    }
    return GameObjectHandle();
  }
  bool IsSecuritySender(const GameObjectHandle& ship) override { return security.count(ship) != 0; }
  bool IsChatPlayerTest(int32_t player) override { return chatTest.count(player) != 0; }
  // Searches contacts, not ships, so a test must add a ship there itself before it can be found by
  // id.
  GameObjectHandle FindChatContact(uint64_t objectId) override {
    for (const GameObjectHandle& ship : contacts) {
      if (ship.GetId() == objectId) return ship;
    }
    return GameObjectHandle();
  }
  void PostSound(const char* event) override { sounds.push_back(event); }
  bool SendChatText(const ChatTarget& target, const oStringA& text) override {
    // Type 2 with id 31 and text "hello" is kept as "2/31:hello".
    sent.push_back(std::to_string(target.type) + "/" + std::to_string(target.id) + ":" + text.Text());
    return true;
  }
  // The clock stands still, so times taken from it are equal however many frames run.
  double GameSeconds() override { return 12.5; }
  // Without a login: requests are made but cannot go out.
  bool GetRequestContext(WebRequestContext* out) override {
    if (!withContext) return false;
    out->commander = &commanders;
    return true;
  }
  bool withContext = true;
  Commanders commanders;
  std::vector<GameObjectHandle> ships, contacts;
  std::set<GameObjectHandle> security;
  std::set<int32_t> chatTest;
  std::vector<std::string> sounds, sent;
};

// The UI fixture's parts, set up and torn down by the world below.
class UiParts final : public frontend_test::FrontEndTest {
 public:
  // The test base class leaves TestBody pure; an empty one lets CommsWorld create this fixture as
  // an ordinary object.
  void TestBody() override {}
  using FrontEndTest::definitions;
  using FrontEndTest::Frame;
  using FrontEndTest::loader;
  using FrontEndTest::MakeUi;
  using FrontEndTest::SetUp;
  using FrontEndTest::TearDown;
  using FrontEndTest::ui;
};

// The UI fixture is a member rather than a second base, since both are test fixtures. The test
// framework therefore runs only this class's SetUp and TearDown, which must call those of the
// parts by hand.
class CommsWorld : public object_test::ObjectWorld {
 protected:
  using LogProxy = ScreenProxy<UIMethodLists::kCommsPanel>;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ObjectWorld::SetUp());
    parts_ = std::make_unique<UiParts>();
    parts_->SetUp();
    for (const char* name : {"Log", "CockpitChatPanel", "ChatWindow", "Plain"}) parts_->definitions.Add(name);
    // The null-terminated method list makes the movies appear to have each method the panel asks
    // for. A test erases one, such as "ShowPopup", to get a movie the panel refuses.
    for (uint32_t i = 0; UIMethodLists::kCommsPanel[i] != nullptr; ++i) {
      parts_->loader.log.members.insert(UIMethodLists::kCommsPanel[i]);
    }
    parts_->loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(parts_->MakeUi());
  }
  void TearDown() override {
    // Runs first, while movies, ships and the UI still exist, so a derived fixture can kill
    // objects that use them.
    OnTearDown();
    host_.ships.clear();
    host_.contacts.clear();
    host_.security.clear();
    // Bindings were given a plain pointer to the UI, so they must go before parts_ does.
    bindings_.clear();
    ships_.clear();
    prototypes_.clear();
    factory_.reset();
    parts_->TearDown();
    parts_.reset();
    ObjectWorld::TearDown();
  }
  virtual void OnTearDown() {}

  // An open movie binding whose movie is ready.
  ScreenMovieBinding* Movie(const char* name) {
    // One name fills all three name arguments, and recorded calls start with it, as in
    // "ChatWindow.SetGroupList([])".
    bindings_.push_back(std::make_unique<ScreenMovieBinding>(parts_->ui.get(), name, name, name));
    ScreenMovieBinding* binding = bindings_.back().get();
    // The limit of 20 frames turns a movie that never gets ready into a failed expectation instead
    // of a hang.
    for (int i = 0; i < 20 && !binding->IsReady(); ++i) parts_->Frame();
    EXPECT_TRUE(binding->IsReady());
    binding->Open();
    // The result is dropped on purpose: calls made while loading and opening do not show up in the
    // test's next Frame.
    Frame();
    return binding;
  }
  // One UI frame: the movies' calls of that frame as value trees.
  std::vector<std::string> Frame() {
    parts_->Frame();
    return parts_->loader.log.TakeTrees();
  }
  // A live ship whose pilot name (its ship name, without a pilot) is given.
  GameObjectHandle Ship(const char* name) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>((std::string("Ship") + name).c_str()));
    EXPECT_TRUE(prototypes_.back()->AddComponent("TestShip", name, static_cast<uint32_t>(std::strlen(name) + 1)));
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    // GoLive does not finish at once; the world has to run passes until the handle reports the
    // object live.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    ships_.push_back(handle);
    return handle;
  }

  std::unique_ptr<UiParts> parts_;
  // Held by pointer so that the bindings Movie has returned keep their addresses when the vector
  // grows.
  std::vector<std::unique_ptr<ScreenMovieBinding>> bindings_;
  std::vector<GameObjectHandle> ships_;
  // The name must equal the one Ship passes to AddComponent.
  ComponentType<TestShip> shipType_{"TestShip", 8};
  // These fakes are not registered here; a derived fixture does that for those it needs, as
  // CommsPanelTest does with voice_.
  Voice voice_;
  Recorder recorder_;
  Host host_;
};

}  // namespace comms_test
