// SaveGame: the gate parameter, who is saved (a logged-in user's server
// commander), the save started unless one runs, the failure's state,
// disconnect type and telemetry, and the application's save notice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/app/framework_application.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/quiet_application.h"

namespace save_game_test {
namespace {

using object_test::ObjectWorld;

// The commander's save and character sides, as the test scripts them.
struct SaveScript {
  bool serverCommander = true;
  bool running = false;     // a save runs before the activity starts
  int pollsBeforeDone = 1;  // polls that answer "not finished"
  bool succeeds = true;
  int starts = 0;
  int polls = 0;
};

// The probe is built by the object system from its registered type name, so the test can't hand it
// a script through the constructor and shares one through this pointer. Each test points it at a
// local SaveScript before it calls Run, and TearDown clears it. It is still null while SetUp
// brings the commander to life, which works because the probe's loading methods don't read it.
SaveScript* gScript = nullptr;

class CommanderProbe final : public ComponentBase, public ICommanderSave, public IPlayerCharacter {
 public:
  CommanderProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICommanderSave>(registry, this, clearing);
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  void StartLoading() override {}
  int32_t GetLoadResult() override { return 0; }
  bool IsSaving() const override { return gScript->running; }
  void StartSave() override {
    ++gScript->starts;
    // Setting running makes IsSaving answer true from here until GetSaveResult reports the end, so
    // the activity sees one continuous save whether it started it or found it running.
    gScript->running = true;
  }
  bool GetSaveResult(bool* succeeded) override {
    ++gScript->polls;
    // The count goes up before the test. With pollsBeforeDone at 1 the first call has polls 1 and
    // answers false, and the second has polls 2 and finishes. On a false answer the caller's
    // result is left unwritten.
    if (gScript->polls <= gScript->pollsBeforeDone) return false;
    gScript->running = false;
    *succeeded = gScript->succeeds;
    return true;
  }
  bool IsServerCommander() const override { return gScript->serverCommander; }
};

class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return commander; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  GameObjectHandle commander;
};

class Login final : public oWeb::IWebApiLogin {
 public:
  bool IsActive() const override { return true; }
  bool IsLoggedIn() const override { return loggedIn; }
  bool IsRefused() const override { return false; }
  oStringA GetMachineId() const override { return oStringA(); }
  oStringA GetMachineToken() const override { return oStringA(); }
  oStringA GetAuthToken() const override { return oStringA(); }
  oWeb::WebApiConnection* GetConnection() override { return nullptr; }
  void AddCompletedChange(uint32_t) override {}
  void ForcedLogout() override {}
  bool loggedIn = true;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void SetDisconnectType(int32_t type) override { disconnects.push_back(type); }
  std::vector<int32_t> disconnects;
};

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return 0; }
  bool GoToStateByName(const char*) override { return false; }
  bool GoToState(const StateRecord* state) override {
    // Only the pointer is kept and the record behind it is not read, which is why the fixture can
    // use zeroed memory as its state record.
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return nullptr; }
  std::vector<const StateRecord*> went;
};

class Telemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override { events.emplace_back(code, data.Text()); }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::pair<uint32_t, std::string>> events;
};

class Application final : public QuietApplication {
 public:
  void NotifySave() override { ++notices; }
  int notices = 0;
};

// Stands in for the object that owns the activity and hands out the services by interface id. A
// member that is still null, or an id not listed here, looks to the activity like a missing
// service.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<oWeb::IWebApiLogin>()) return login;
    if (id == InterfaceIdFor<oWeb::ITelemetry>()) return telemetry;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdOf<IApplication>()) return application;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data the activity was loaded in
  Machine* machine = nullptr;
  Flow* flow = nullptr;
  Commanders* commanders = nullptr;
  Login* login = nullptr;
  Telemetry* telemetry = nullptr;
  GenericParamTable* params = nullptr;
  Application* application = nullptr;
};

class SaveGameWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The 64 bytes come from the arena because the parameter block stores its pointers as 32-bit
    // offsets made through Ptr32. The layout is: state record at byte 0, gate name at byte 16,
    // parameter block at byte 48. The name has 32 bytes of room and "SavePending" takes 12 with
    // its end; the block's three words end at byte 60.
    memory_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
    ASSERT_NE(memory_, nullptr);
    std::memset(memory_, 0, 64);
    state_ = memory_;  // a dummy state record
    gate_ = reinterpret_cast<char*>(memory_ + 4);
    std::strcpy(gate_, "SavePending");
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Commander"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CommanderProbe", &byte, 1));
    commanders_.commander = Create(*prototypes_.back());
    GameObject* commander = GameObject::FromHandle(commanders_.commander);
    ASSERT_NE(commander, nullptr);
    commander->GoLive();
    PassUntil([&] { return commanders_.commander.IsLive(); });
    ASSERT_TRUE(commanders_.commander.IsLive());
    // The span must cover the whole 64 bytes, since the block's state and gate pointers lead to
    // other places in the same memory.
    owner_.span = ActivityDataSpan{reinterpret_cast<const uint8_t*>(memory_), 64};
    owner_.machine = &machine_;
    owner_.flow = &flow_;
    owner_.commanders = &commanders_;
    owner_.login = &login_;
    owner_.telemetry = &telemetry_;
    owner_.params = &params_;
    owner_.application = &application_;
  }
  void TearDown() override {
    gScript = nullptr;
    ResourceArena::Get()->Free(memory_);
    ObjectWorld::TearDown();
  }

  // Starts a SaveGame with a failure state (or none) and a gate (or none)
  // and runs frames until it no longer blocks.
  void Run(bool failureState, bool gate) {
    // The block sits in the data beside the state and the gate's name.
    uint32_t* block = memory_ + 12;
    // Word 0 is the factory key, word 1 the failure state and word 2 the gate's name. An offset of
    // 0 means that the parameter is not given. The block is written anew on each call, so nothing
    // is carried over from an earlier Run except what the services hold.
    block[0] = SaveGame::kFactoryKey;
    block[1] = failureState ? Ptr32<const uint32_t>(state_).Offset() : 0u;
    block[2] = gate ? Ptr32<const char>(gate_).Offset() : 0u;
    Activity* activity = FindActivityFactory(SaveGame::kFactoryKey)->Create(&owner_, block, 3);
    ASSERT_NE(activity, nullptr);
    activity->StartAll();
    float dt = 1.0f / 60.0f;
    // The limit of 20 frames turns an activity that never lets go into a failed expectation below
    // instead of an endless loop. The scripted saves need only two polls, so the limit leaves
    // ample room.
    for (int frame = 0; frame < 20 && activity->IsBlocking(); ++frame) gFrameUpdateHub.Run(&dt);
    EXPECT_FALSE(activity->IsBlocking());
    activity->StopAll();
    activity->Destroy();
  }

  GameFlowActivityTypes types_;
  ComponentType<CommanderProbe> probeType_{"CommanderProbe", 4};
  uint32_t* memory_ = nullptr;
  uint32_t* state_ = nullptr;
  char* gate_ = nullptr;
  Machine machine_;
  Flow flow_;
  Commanders commanders_;
  Login login_;
  Telemetry telemetry_;
  // The game parameters' names are interned.
  struct Symbols {
    // Declared before params_, so the symbol table is acquired before the parameter table is built
    // and released after it is destroyed. Moving this member below params_ would leave interned
    // names without their table. The flag keeps the release paired with an acquire that succeeded.
    bool held = oSymbolTable::Acquire() != nullptr;
    ~Symbols() {
      if (held) oSymbolTable::ReleaseGlobal();
    }
  } symbols_;
  GenericParamTable params_;
  Application application_;
  Owner owner_;
};

TEST_F(SaveGameWorld, AServerCommanderIsSavedAndAFailureGoesToItsStateWithDisconnectTwo) {
  struct Case {
    const char* name;
    bool running;
    bool succeeds;
    bool failureState;
    int starts;
    bool wentToFailure;
    bool reported;
  } cases[] = {
      {"saved", false, true, true, 1, false, false},
      {"a save already running is waited for", true, true, true, 0, false, false},
      {"failed", false, false, true, 1, true, true},
      {"failed without a failure state", false, false, false, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveScript script;
    script.running = c.running;
    script.succeeds = c.succeeds;
    gScript = &script;
    machine_.went.clear();
    // The services belong to the fixture and live across all rows, so their records are emptied
    // here; otherwise one row's failure would still be seen in the next.
    flow_.disconnects.clear();
    telemetry_.events.clear();
    application_.notices = 0;
    Run(c.failureState, false);
    EXPECT_EQ(script.starts, c.starts);
    EXPECT_EQ(script.polls, 2);  // the first poll is not finished: the state was held
    EXPECT_EQ(application_.notices, 1);
    EXPECT_EQ(machine_.went, c.wentToFailure
                                 ? std::vector<const StateRecord*>{reinterpret_cast<const StateRecord*>(state_)}
                                 : std::vector<const StateRecord*>{});
    // The disconnect type goes together with the move to the failure state. In the last row the
    // save fails but no state is given: no disconnect type is set, while the telemetry event is
    // still posted.
    EXPECT_EQ(flow_.disconnects, c.wentToFailure ? std::vector<int32_t>{2} : std::vector<int32_t>{});
    using Events = std::vector<std::pair<uint32_t, std::string>>;
    const Events failure = {{1820425441u, "type=failure"}};
    EXPECT_EQ(telemetry_.events, c.reported ? failure : Events());
  }
}

TEST_F(SaveGameWorld, OnlyALoggedInServerCommanderIsSavedButTheApplicationHearsOfEveryAskedSave) {
  struct Case {
    const char* name;
    bool loggedIn;
    bool serverCommander;
  } cases[] = {{"not logged in", false, true}, {"not a server commander", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveScript script;
    script.serverCommander = c.serverCommander;
    gScript = &script;
    login_.loggedIn = c.loggedIn;
    application_.notices = 0;
    Run(true, false);
    EXPECT_EQ(script.starts, 0);
    EXPECT_EQ(script.polls, 0);
    // The notice doesn't depend on a save taking place: it comes once although the commander's
    // save was neither started nor polled. A skipped save is not a failure either, so the given
    // failure state stays unused.
    EXPECT_EQ(application_.notices, 1);
    EXPECT_TRUE(machine_.went.empty());
  }
}

TEST_F(SaveGameWorld, TheGateSavesOnlyWhenSetAndIsClearedByTheSave) {
  SaveScript script;
  gScript = &script;
  // A gate never set, and one set to false: nothing saved, nothing told.
  Run(true, true);
  // GetOrInsertBool creates the parameter when it is missing, so from here on the gate exists and
  // the next Run tests a false value rather than an absent one.
  ASSERT_NE(params_.GetOrInsertBool("SavePending"), nullptr);
  *params_.GetOrInsertBool("SavePending") = false;
  Run(true, true);
  EXPECT_EQ(script.starts, 0);
  EXPECT_EQ(application_.notices, 0);
  // A set gate: saved once and cleared, so the next start saves nothing.
  *params_.GetOrInsertBool("SavePending") = true;
  Run(true, true);
  EXPECT_EQ(script.starts, 1);
  EXPECT_EQ(application_.notices, 1);
  // The activity wrote false into the gate itself. The Run after this one therefore finds it
  // unset, and both counts stay at 1.
  EXPECT_FALSE(*params_.GetOrInsertBool("SavePending"));
  Run(true, true);
  EXPECT_EQ(script.starts, 1);
  EXPECT_EQ(application_.notices, 1);
}

}  // namespace
}  // namespace save_game_test
