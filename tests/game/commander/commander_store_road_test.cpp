// The commander's online road against the stand-in web API serving the
// stand-in commander store: the host fetches the account, makes the
// account's commander (42, "STAND-IN PILOT"), which logs in; the first load
// finds no save (the no-save outcome), the save upload puts one in the
// store, and a second character of the same commander loads it; the
// logout goes out when the character goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_factory.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_save_component.h"
#include "game/commander/player_character_host.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/fire_groups.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using object_test::ObjectWorld;
using oWeb::test::FakeLogin;
using oWeb::test::WaitUntil;

class RoadPrototypeSource final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return prototype != nullptr && prototype->Name() == name ? prototype : nullptr;
  }
  const ObjectPrototype* prototype = nullptr;
};

// A flown ship's hull, shields, wear and fire groups as the save captures
// them: hull at 0.4, shields half gone, wear 0.1 to 0.4, slot 2 on group
// 0's primary trigger (group 0 current).
class RoadShipParts final : public ComponentBase, public IDamageStatus, public IDefenceSystem, public IFireGroups {
 public:
  RoadShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDamageStatus>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IFireGroups>(registry, this, clearing);
  }
  float GetHealth() const override { return 0.4f; }
  float GetAverageShieldDamage() const override { return 0.5f; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  float GetWearTotalFraction() const override { return 0.1f; }
  float GetWearKind(int32_t kind) const override { return 0.1f * static_cast<float>(kind + 2); }
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return true; }
  void CopyTo(oArray<FireGroup>* groups, uint32_t* current) const override {
    groups->Resize(1, FireGroup());
    (*groups)[0].primary.Set(2, true);
    *current = 0;
  }
};

class StoreRoadWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    std::string error;
    std::unique_ptr<standin_store::Store> seed = standin_store::Store::Load(STANDIN_PILOT_SEED, &error);
    ASSERT_NE(seed, nullptr) << error;
    store_ = std::make_unique<standin_store::Store>(seed->Snapshot());
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;  // the connection sends no session tokens
    options.store = store_.get();
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    factory_->SetSource(&source_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    if (saveOnCharacter_) {
      ASSERT_TRUE(prototypes_.back()->AddComponent("CommanderSaveComponent", &byte, 1));
    }
    source_.prototype = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("PlayerCharacterHost", &byte, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CommanderSaveComponent", &byte, 1));
    GameObject* root = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(root, nullptr);
    root->GoLive();
    host_ = static_cast<PlayerCharacterHost*>(root->QueryInterface(InterfaceIdFor<PlayerCharacterHost>()));
    save_ = static_cast<CommanderSaveComponent*>(root->QueryInterface(InterfaceIdFor<CommanderSaveComponent>()));
    ASSERT_NE(host_, nullptr);
    ASSERT_NE(save_, nullptr);
  }
  void TearDown() override {
    server_.reset();
    connection_->Release();
    ObjectWorld::TearDown();
  }
  // Runs frames until done() holds (a hang guard only).
  template <class Done>
  bool Frames(Done done) {
    return WaitUntil([&] {
      float seconds = 0.016f;
      system_->RunPass(seconds);
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
      return done();
    });
  }
  bool Requested(const std::string& method, const std::string& path) {
    return WaitUntil([&] {
      for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
        if (request.method == method && request.path == path) return true;
      }
      return false;
    });
  }
  CommanderSaveComponent::Outcome Load() {
    save_->RequestCommander();
    CommanderSaveComponent::Outcome outcome = CommanderSaveComponent::kNotDone;
    EXPECT_TRUE(Frames([&] { return (outcome = save_->CompleteCommanderLoad()) != CommanderSaveComponent::kNotDone; }));
    return outcome;
  }
  CharacterComponent* Character() {
    GameObject* object = GameObject::FromHandle(host_->GetCommanderObject());
    return object != nullptr
               ? static_cast<CharacterComponent*>(object->QueryInterface(InterfaceIdFor<CharacterComponent>()))
               : nullptr;
  }
  void MakeCommander() {
    host_->CreateCharacter(1);
    ASSERT_TRUE(Frames([&] { return host_->GetCommanderObject().IsLive(); }));
    ASSERT_NE(Character(), nullptr);
  }
  void DropCommander() {
    const GameObjectHandle killed = host_->GetCommanderObject();
    host_->DestroyCharacter();
    EXPECT_TRUE(Frames([&] { return GameObject::FromHandle(killed) == nullptr; }));
  }

  size_t Count(const std::string& method, const std::string& path) {
    size_t count = 0;
    for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
      if (request.method == method && request.path == path) ++count;
    }
    return count;
  }

  // The character carries its own save component, as the game's prototype
  // does (the root's stays for the loads above).
  bool saveOnCharacter_ = false;
  std::unique_ptr<standin_store::Store> store_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  oWeb::HttpClient client_;
  FakeLogin login_;
  oWeb::WebApiConnection* connection_ = nullptr;
  RoadPrototypeSource source_;
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  ComponentType<PlayerCharacterHost> hostType_{"PlayerCharacterHost", 1};
  ComponentType<CommanderSaveComponent> saveType_{"CommanderSaveComponent", 20};
  ComponentType<RoadShipParts> shipPartsType_{"RoadShipParts", 2};
  PlayerCharacterHost* host_ = nullptr;
  CommanderSaveComponent* save_ = nullptr;
};

TEST_F(StoreRoadWorld, TheFirstRunFindsNoSaveAndTheSecondLoadsTheUploadedOne) {
  // The account comes from the store.
  ASSERT_TRUE(Frames([&] { return host_->IsUserDataLoaded(); }));
  EXPECT_EQ(host_->GetLocalUserId(), 7u);
  ASSERT_EQ(host_->GetCommanderSummaries()->size(), 1u);

  MakeCommander();
  EXPECT_EQ(std::string(Character()->GetCommanderName().Text()), "STAND-IN PILOT");
  EXPECT_TRUE(Requested("PUT", "1.5/vantor/commander/login"));
  EXPECT_EQ(Load(), CommanderSaveComponent::kNoSave);
  EXPECT_FALSE(Character()->GetLocation().IsSet());

  save_->StartSaveUpload();
  ASSERT_TRUE(Frames([&] { return save_->PollSave(); }));
  const standin_store::StoreData saved = store_->Snapshot();
  const standin_store::StoredCommander& stored = *saved.FindCommander(42);
  EXPECT_FALSE(stored.save.empty());
  EXPECT_EQ(stored.saveFormat, 7936u);
  DropCommander();
  EXPECT_TRUE(Requested("PUT", "1.5/vantor/commander/logout"));

  // The second run: the same commander reads the stored save; no ship flew,
  // so it holds no place and the commander is again one without a saved
  // position.
  MakeCommander();
  EXPECT_EQ(Load(), CommanderSaveComponent::kNoSave);
  EXPECT_EQ(store_->Snapshot().FindCommander(42)->save, stored.save);
  for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
    EXPECT_TRUE(request.problem.empty()) << request.method << " " << request.path << ": " << request.problem;
  }
}

// The ship the save captured comes back: its state goes up with the save,
// the store keeps it and the next run's document gives it as the current
// ship (the ship was gone before the save, as at quit, after a frame in
// which it was live).
TEST_F(StoreRoadWorld, TheShipCapturedAtTheSaveIsTheNextRunsCurrentShip) {
  ASSERT_TRUE(Frames([&] { return host_->IsUserDataLoaded(); }));
  MakeCommander();
  EXPECT_EQ(Load(), CommanderSaveComponent::kNoSave);
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("StandInShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("RoadShipParts", &byte, 1));
  const GameObjectHandle ship = Create(*prototypes_.back());
  GameObject::FromHandle(ship)->GoLive();
  ASSERT_TRUE(Frames([&] { return ship.IsLive(); }));
  Character()->SetCurrentShip(ship);
  ASSERT_TRUE(Frames([&] { return true; }));  // one frame with the ship live
  ship.KillObject(0);
  save_->StartSaveUpload();
  ASSERT_TRUE(Frames([&] { return save_->PollSave(); }));
  DropCommander();

  MakeCommander();
  EXPECT_EQ(Load(), CommanderSaveComponent::kNoSave);  // no place: the ship had none
  const std::shared_ptr<ShipRecord> record = Character()->GetLocation().shipRecord;
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->hullName.Text(), "StandInShip");
  EXPECT_NEAR(record->hullDamage, 0.6f, 1e-6f);
  EXPECT_NEAR(record->shieldDamage, 0.5f, 1e-6f);
  EXPECT_NEAR(record->wearGame, 0.1f, 1e-6f);
  EXPECT_NEAR(record->wearDirt, 0.2f, 1e-6f);
  EXPECT_NEAR(record->wearFade, 0.3f, 1e-6f);
  EXPECT_NEAR(record->wearTear, 0.4f, 1e-6f);
  ASSERT_FALSE(record->fireGroups.empty());
  EXPECT_TRUE(ShipFireGroup::Has(record->fireGroups[0].primary, 2));
  EXPECT_EQ(record->selectedFireGroup, 0u);
  for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
    EXPECT_TRUE(request.problem.empty()) << request.method << " " << request.path << ": " << request.problem;
  }
}

// Asked to read the user data again (after a social change), the host
// keeps what it holds until the new reply is taken, then stops asking.
TEST_F(StoreRoadWorld, TheHostReadsTheUserDataAgainWhenAsked) {
  ASSERT_TRUE(Frames([&] { return host_->IsUserDataLoaded(); }));
  store_->Change([](standin_store::StoreData& data) {
    data.displayName = "Renamed Player";
    return true;
  });
  const auto userReads = [&] {
    size_t reads = 0;
    for (const webapi_standin::RecordedRequest& request : server_->Requests()) {
      if (request.method == "GET" && request.path == "1.5/vantor/user") ++reads;
    }
    return reads;
  };
  EXPECT_EQ(userReads(), 1u);
  host_->RequestUserData();
  EXPECT_EQ(std::string(host_->GetDisplayName()->Text()), "Stand-in Player");
  ASSERT_TRUE(Frames([&] { return std::string(host_->GetDisplayName()->Text()) == "Renamed Player"; }));
  EXPECT_TRUE(host_->IsUserDataLoaded());
  for (int frame = 0; frame < 20; ++frame) Frames([] { return true; });
  EXPECT_EQ(userReads(), 2u);
}

// The quit: the character's object is killed as the client shuts down.
class QuitRoadWorld : public StoreRoadWorld {
 protected:
  QuitRoadWorld() { saveOnCharacter_ = true; }

  CommanderSaveComponent* CharacterSave() {
    GameObject* object = GameObject::FromHandle(host_->GetCommanderObject());
    return object != nullptr
               ? static_cast<CommanderSaveComponent*>(object->QueryInterface(InterfaceIdFor<CommanderSaveComponent>()))
               : nullptr;
  }

  // Hears the save component's completions (it outlives the component).
  struct Completions final : ICommanderRecordSubscriber {
    void OnCommanderRecord(Event, CommanderRecord&) override {}
    void OnSaveCompleted(bool succeeded) override { results.push_back(succeeded); }
    std::vector<bool> results;
  };
};

// An upload already under way when the client quits is not cut off: the
// object stays until its reply is in, no second upload is made, the save
// reaches the store and the logout follows.
TEST_F(QuitRoadWorld, AnUploadInFlightAtQuitFinishesBeforeTheObjectGoes) {
  ASSERT_TRUE(Frames([&] { return host_->IsUserDataLoaded(); }));
  MakeCommander();
  CommanderSaveComponent* save = CharacterSave();
  ASSERT_NE(save, nullptr);
  Completions completions;
  save->Subscribe(&completions);
  save->StartSaveUpload();
  ASSERT_TRUE(save->IsSaving());
  DropCommander();
  EXPECT_EQ(completions.results, std::vector<bool>{true});
  EXPECT_EQ(Count("PUT", "1.5/vantor/commander"), 1u);
  const standin_store::StoreData saved = store_->Snapshot();
  EXPECT_FALSE(saved.FindCommander(42)->save.empty());
  EXPECT_EQ(saved.FindCommander(42)->saveFormat, 7936u);
  EXPECT_TRUE(Requested("PUT", "1.5/vantor/commander/logout"));
}

// A quit with no save running saves once and logs out; a server that
// refuses the upload (500 on every attempt) still gets the logout, and the
// object goes. Each case starts from a fresh store.
class QuitSaveWorld : public QuitRoadWorld, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSaveWorld, TheQuitSavesOnceAndLogsOutEvenWhenTheUploadFails) {
  const int status = GetParam();
  ASSERT_TRUE(Frames([&] { return host_->IsUserDataLoaded(); }));
  MakeCommander();
  if (status != 0) {
    webapi_standin::ScriptedReply reply;
    reply.status = status;
    server_->Script("1.5/vantor/commander", reply);
  }
  Completions completions;
  CharacterSave()->Subscribe(&completions);
  DropCommander();
  EXPECT_EQ(completions.results, std::vector<bool>{status == 0});
  EXPECT_GE(Count("PUT", "1.5/vantor/commander"), 1u);
  EXPECT_TRUE(Requested("PUT", "1.5/vantor/commander/logout"));
  EXPECT_EQ(Count("PUT", "1.5/vantor/commander/logout"), 1u);
  EXPECT_EQ(store_->Snapshot().FindCommander(42)->save.empty(), status != 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, QuitSaveWorld, ::testing::Values(0, 500));

// Nothing goes out at quit for a character that never logged a commander in
// (the local placeholder) or whose session ended before the quit.
TEST_F(QuitRoadWorld, AQuitWithoutACommanderSessionSendsNothing) {
  ASSERT_TRUE(Frames([&] { return host_->IsUserDataLoaded(); }));
  struct Case {
    const char* name;
    uint8_t kind;
    bool sessionAtQuit;
  };
  for (const Case& c : {Case{"placeholder", 0, true}, Case{"session ended", 1, false}}) {
    SCOPED_TRACE(c.name);
    login_.loggedIn = true;
    host_->CreateCharacter(c.kind);
    ASSERT_TRUE(Frames([&] { return host_->GetCommanderObject().IsLive(); }));
    login_.loggedIn = c.sessionAtQuit;
    const uint32_t held = client_.LiveRequests();
    const size_t seen = server_->Requests().size();
    DropCommander();
    // A send would hold a request on the connection at once.
    EXPECT_EQ(client_.LiveRequests(), held);
    EXPECT_EQ(server_->Requests().size(), seen);
  }
}

}  // namespace
