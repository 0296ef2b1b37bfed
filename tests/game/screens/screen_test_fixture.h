// The screens over the front end's UI fixture, with records in the
// resource arena, a state machine that records the states asked for and a
// game flow whose menu conditions the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "../frontend/frontend_fixture.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/random_event_services.h"
#include "src/core/memory/resource_arena.h"

namespace screens_test {

// Changes no state: it records what was asked for, by record or by name, and answers true so that
// the caller takes the request as accepted.
class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return runState; }
  bool GoToStateByName(const char* name) override {
    byName.push_back(name);
    return true;
  }
  bool GoToState(const StateRecord* state) override {
    asked.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override { ++holds; }
  const char* GetCurrentStateName() const override { return ""; }
  // Starts as running; a test sets another value to see how a screen behaves in it.
  int32_t runState = kRunning;
  std::vector<const StateRecord*> asked;
  std::vector<std::string> byName;
  int holds = 0;
};

// Conditions by name: hidden names are not shown, names mapped to false are
// not selectable.
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  // The name's presence in the map hides the item; the number stored with it is not looked at.
  bool IsMenuItemVisible(uint32_t, const char* name) override { return hidden.count(name) == 0; }
  // Names that are not in the map count as selectable. Queries are counted, so a test can tell how
  // often a screen asks.
  bool IsMenuItemSelectable(uint32_t, const char* name) override {
    ++selectabilityQueries;
    auto it = selectable.find(name);
    return it == selectable.end() || it->second;
  }
  int32_t GetDisconnectType() const override { return disconnectType; }
  std::map<uint32_t, std::vector<oStringA>> GetRecentPlayerMessages() const override { return recent; }
  // Messages by user id, returned as a copy, so later changes here do not reach a caller that
  // already has its list.
  std::map<uint32_t, std::vector<oStringA>> recent;
  void PostFlowEvent(const char* name) override { events.push_back(name); }
  void SetDeathState(int32_t state) override { deathStates.push_back(state); }
  std::vector<int32_t> deathStates;
  std::vector<std::string> events;
  void SetMatchMakingGroup(uint32_t group) override { groups.push_back(group); }
  bool IsGameModeChosen() const override { return modeChosen; }
  uint32_t GetGameMode() const override { return gameMode; }
  bool modeChosen = false;
  uint32_t gameMode = 0;
  std::vector<uint32_t> groups;
  std::map<std::string, int> hidden;
  int32_t disconnectType = 0;
  std::map<std::string, bool> selectable;
  int selectabilityQueries = 0;
};

// Answers from plain fields and stores what a screen hands over, so a test sets the fields first
// and reads the lists afterwards. Groups and friends are returned as pointers to the members,
// which means that a change made by the test is seen at once.
struct Commanders final : ICommanderDataService {
  uint64_t GetTalkSessionId() const override { return 0; }
  uint32_t GetLocalUserId() const override { return localUser; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  bool HasPendingPlayerReport() const override { return pending; }
  const PrivateGroups* GetPrivateGroups() const override { return &groups; }
  void SetPlayerLanguageKey(const oStringA& key) override { languages.push_back(key.Text()); }
  oStringA GetPlayerLanguageKey() const override { return oStringA(language.c_str()); }
  std::vector<std::string> languages;
  std::string language;
  void SetCommanderSummaries(const std::vector<CommanderSummary>& list) override { handed.push_back(list); }
  std::vector<std::vector<CommanderSummary>> handed;
  const FriendMap* GetFriends() const override { return &friends; }
  // Nothing ties this number to the friends map; a test that edits the map has to change the
  // version itself.
  uint32_t GetFriendsVersion() const override { return friendsVersion; }
  void RequestUserData() override { ++rereads; }
  void SetPrivateGroups(const PrivateGroups& list) override { handedGroups.push_back(list); }
  FriendMap friends;
  uint32_t friendsVersion = 0;
  int rereads = 0;
  std::vector<PrivateGroups> handedGroups;
  // An empty name stands for nobody to report; the outputs are then left as they were.
  bool GetPlayerToReport(int32_t* userId, oStringA* name) const override {
    if (reportedName.empty()) return false;
    *userId = reportedId;
    *name = oStringA(reportedName.c_str());
    return true;
  }
  GameObjectHandle player;
  PrivateGroups groups;
  uint32_t localUser = 0;
  int32_t reportedId = -1;
  std::string reportedName;
  bool pending = false;
};

// An empty name means that no scenario runs: the call returns false and does not touch the output.
struct Scenario final : IScenarioService {
  bool BlocksRandomEvents() const override { return false; }
  bool GetCurrentScenarioName(oStringA* out) const override {
    if (name.empty()) return false;
    *out = oStringA(name.c_str());
    return true;
  }
  void RestartScenario() override { ++restarts; }
  std::string name;
  int restarts = 0;
};

// Gives screens their services by interface id. A service that the test has not set, or an id not
// listed, yields null, which is how tests run a screen without a service.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The fields have the interface types themselves, so the void pointer holds the address of
  // exactly the interface asked for. Returning a pointer to a derived fake could give a different
  // address when it has several bases.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IUserInterface>()) return ui;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<oWeb::IWebApiLogin>()) return login;
    if (id == InterfaceIdFor<oWeb::IServerTime>()) return serverTime;
    if (id == InterfaceIdFor<IScenarioService>()) return scenario;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IUserInterface* ui = nullptr;
  ICodeStateMachine* machine = nullptr;
  IMainGameFlow* flow = nullptr;
  GenericParamTable* params = nullptr;
  ICommanderDataService* commanders = nullptr;
  oWeb::IWebApiLogin* login = nullptr;
  oWeb::IServerTime* serverTime = nullptr;
  IScenarioService* scenario = nullptr;
};

// Base of the screen tests: starts the arena and the front end, then offers helpers that build
// parameter records, wait for a movie and read its calls. A test class calls MakeOwner in its own
// SetUp.
class ScreenTest : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    // Started before the front end and stopped after it, so arena memory is there for as long as
    // anything of the front end might use it.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    FrontEndTest::SetUp();
    // Makes the log keep calls with their value trees, which TreeFrame reads.
    loader.log.trees = true;
  }
  void TearDown() override {
    FrontEndTest::TearDown();
    ResourceArena::Stop();
  }
  // Sets the movie interface, the machine and the flow; other services stay null until a test sets
  // them. Callers wrap it in ASSERT_NO_FATAL_FAILURE because a fatal failure in here ends this
  // function and not the test.
  void MakeOwner() {
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    owner.ui = ui.get();
    owner.machine = &machine;
    owner.flow = &flow;
  }
  // A copy of the text in the arena (its offset).
  uint32_t Text(const char* text) {
    // One byte more than the length, for the terminator.
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(bytes));
    std::memcpy(copy, text, bytes);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // Words in the arena (their offset).
  uint32_t Words(const std::vector<uint32_t>& words) {
    // The extra word keeps the size above zero for an empty list: no words ask for 4 bytes, four
    // words for 20. The block is not freed here; TearDown stops the arena.
    auto* copy = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(words.size() * 4 + 4));
    std::memcpy(copy, words.data(), words.size() * 4);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // A state record stand-in: an arena block the machine is handed.
  uint32_t State() { return Words({0, 0, 0, 0}); }
  // The reverse of Words: turns an offset into the pointer that the machine records, so the two
  // can be compared.
  const StateRecord* StateOf(uint32_t offset) { return Ptr32<const StateRecord>::FromOffset(offset).Get(); }
  // The block of an activity: the class key, then its parameters (kept
  // while the activity lives).
  const std::vector<uint32_t>& Block(std::vector<uint32_t> words) { return blocks.emplace_back(std::move(words)); }
  // Frames until the screen's movie is ready.
  template <class Screen>
  void WaitReady(Screen& screen) {
    // Collects the reasons why the screen is not ready, which are printed if the wait fails.
    ReadinessReporter reporter(true);
    // Asks before running a frame, so a ready screen costs none, and gives up after ten.
    for (int i = 0; i < 10 && !screen.IsReadyToStart(reporter); ++i) Frame();
    ASSERT_TRUE(screen.IsReadyToStart(reporter)) << reporter.Text().Text();
  }
  // One frame, then the movies' calls with their value trees.
  std::vector<std::string> TreeFrame() {
    // The frame comes first so that calls made since the last one reach the log. Tests also use
    // this just to empty the log before the step they check.
    Frame();
    return loader.log.TakeTrees();
  }

  Machine machine;
  Flow flow;
  Owner owner;
  // A list, not a vector: Block returns references, and screens are given pointers into the words,
  // which must stay valid while later blocks are added.
  std::list<std::vector<uint32_t>> blocks;
};

// A player's commander object answering IPlayerCharacter with the
// character a test gives it, and its factory.
class Commander final : public oNetObject {
 public:
  Commander(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {}
  // Goes live without waiting, so a test needs no further steps.
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // With no character set, the object answers null, just as for an interface that it does not
  // have.
  void* QueryInterface(InterfaceId id) const override {
    return id == InterfaceIdOf<IPlayerCharacter>() ? character : nullptr;
  }
  IPlayerCharacter* character = nullptr;
};

class CommanderFactory final : public oNetObject::Factory {
 public:
  explicit CommanderFactory(oNetObjectContext* context) : Factory(context, "Commander") {}
  // The caller takes ownership of the new object.
  oNetObject* Create(const GameObjectHandle& record) override { return new Commander(this, record); }
};

}  // namespace screens_test
