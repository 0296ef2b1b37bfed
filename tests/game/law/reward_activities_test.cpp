// The reward activities over small ships and the stand-in web API with its
// store: a combat bond for a kill of another faction (the voucher and the
// message), none for a kill of one's own faction, a "PlayerPilots" killer,
// a killer without a commander id or an aggressor of its own faction; the
// capital ship's rout for a player who fought it and one who did not.
#include "game/law/reward_activities.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/generic_param_table.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/space_ship.h"
#include "game/law/law_module.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace reward_activities_test {
namespace {

constexpr uint64_t kCommander = 42;
constexpr const char* kCreatePath = "1.5/vantor/voucher/create";

// A ship: its faction, whether it remembers itself as an aggressor, its
// killer, the messages it shows and who fought it.
class BondShip final : public ComponentBase,
                       public IShipControl,
                       public ISpaceShip,
                       public ICockpitMessages,
                       public ICapitalShipObjectives,
                       public RecordingFactionMember {
 public:
  BondShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The interfaces lie at different offsets within the object, so each gets its own registration.
  // MakeShip relies on this when it casts from ISpaceShip back to BondShip.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<ICapitalShipObjectives>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetKillerPilot() const override { return killerPilot; }
  GameObjectHandle GetKillerShip() const override { return killerShip; }
  void ShowMessage(int32_t kind, const oStringA& text) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  // Until a test sets fighter, a live character does not match it, so a new ship counts as not
  // fought by the player.
  bool HasParticipated(const GameObjectHandle& character) const override { return character == fighter; }
  FactionRecordWeak GetFaction() const override { return faction; }
  // The ship is hostile to itself or to nobody: the answer is true just when the flag is set and
  // the object asked about is its own. This stands for a ship that has attacked its own faction.
  bool IsHostileTo(const GameObjectHandle& object) const override { return aggressor && object == GetOwnerHandle(); }

  GameObjectHandle killerPilot, killerShip, fighter;
  FactionRecordWeak faction;
  bool aggressor = false;
  std::vector<std::string> messages;
};

class BondPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  BondPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  // All bits set means that there is no commander id. Zero would count as a valid one.
  bool HasCommanderId() const override { return id != ~uint64_t{0}; }
  uint64_t GetCommanderId() const override { return id; }
  uint64_t id = kCommander;
};

// The rout finds the player's character and ship here. The kill tests leave both handles unset and
// still get their bond, because a kill names its pilot and ship on the victim.
class Host final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return character; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {character}; }
  GameObjectHandle GetCharacterShip() const override { return ship; }
  GameObjectHandle character, ship;
};

// The scripted owner: its parameters, the registry, the login and the host.
class ScriptOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return object; }
  // An interface that was not added gives null, so whatever the activities depend on has to be
  // added in SetUp.
  void* LookupInterface(InterfaceId id) const override {
    const auto found = services.find(id);
    return found != services.end() ? found->second : nullptr;
  }
  // The argument becomes an I* before it is stored as void*, so the pointer found later can be
  // cast straight back to I*. Adding the same interface again replaces the earlier entry.
  template <class I>
  void Add(I* service) {
    services[InterfaceIdFor<I>()] = service;
  }
  GameObject* object = nullptr;
  std::map<InterfaceId, void*> services;
};

// Each call moves the time on by 10, giving 10, 20, 30 and so on, so an interval measured with
// this clock passes without real waiting. The value is static and keeps growing from test to test;
// it never runs backwards.
double FastRewardClock() {
  static double now = 0;
  return now += 10.0;
}

class RewardWorld : public object_test::ObjectWorld {
 protected:
  // The symbol table is acquired before the world is built and released as the last step of
  // TearDown, so it covers the whole life of the objects.
  void SetUp() override {
    oSymbolTable::Acquire();
    ObjectWorld::SetUp();
    RegisterRewardModule();
    oWeb::WebApiRequestBase::SetClock(&FastRewardClock);
    const char* const names[] = {"Rivirerovi", "Vazodo", "Reveduze", "Independent", "PlayerPilots"};
    // Ids start at 1 and follow the order of the names: Rivirerovi is 1, Vazodo 2 and Reveduze 3.
    // The factionId values expected in the requests depend on this order.
    for (uint32_t i = 0; i < 5; ++i) factions_.AddResourceFaction(i + 1, oStringA(names[i]), oStringA(names[i]), true);
    standin_store::StoreData data;
    standin_store::StoredCommander commander;
    commander.id = kCommander;
    commander.name = "Jarrett";
    data.commanders.push_back(commander);
    store_ = std::make_unique<standin_store::Store>(data);
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // The server gets a plain pointer, so the store has to outlive it. TearDown resets the server
    // explicitly, and store_ is declared before server_ for the same reason.
    options.store = store_.get();
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    // The server must already exist, as its port is asked for here. The connection is counted by
    // reference: the AddRef below is matched by the Release in TearDown.
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    shipProto_ = std::make_unique<ObjectPrototype>("BondShip");
    EXPECT_TRUE(shipProto_->AddComponent("BondShip"));
    pilotProto_ = std::make_unique<ObjectPrototype>("BondPilot");
    EXPECT_TRUE(pilotProto_->AddComponent("BondPilot"));
    // The parameter is created up front, and Run overwrites its handle with the victim before each
    // activity.
    params_.GetOrInsertHandle("ShipObject");
    owner_.Add<GenericParamTable>(&params_);
    owner_.Add<IFactionRegistry>(static_cast<IFactionRegistry*>(&factions_));
    owner_.Add<oWeb::IWebApiLogin>(&login_);
    owner_.Add<ICommanderDataService>(&host_);
  }
  // The server goes first, then the reference to the connection, then the objects. The module and
  // the symbol table are given up after the world is gone, so nothing in it outlives what it was
  // built on.
  void TearDown() override {
    server_.reset();
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    // Objects are killed in the reverse order of their creation.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) it->KillObject(0);
    // Killing does not remove an object at once. Passes are run until the system is empty, so that
    // the base class does not tear down a world with objects left in it.
    PassUntil([&] { return system_->ObjectCount() == 0; });
    objects_.clear();
    ObjectWorld::TearDown();
    oWeb::WebApiRequestBase::SetClock(nullptr);
    UnregisterRewardModule();
    oSymbolTable::ReleaseGlobal();
  }
  // The handle is recorded before the object goes live, so TearDown removes it even if it never
  // gets there. There is no check for a failed creation: the prototype has to be valid.
  GameObjectHandle MakeLive(const ObjectPrototype& prototype) {
    const GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  BondShip* MakeShip(const char* faction, GameObjectHandle* out) {
    *out = MakeLive(*shipProto_);
    // The cast is right because shipProto_ contains a BondShip; a ship with another ISpaceShip
    // must not be passed through here.
    auto* ship = static_cast<BondShip*>(out->GetInterface<ISpaceShip>());
    ship->faction = factions_.FindByName(faction);
    // The name is built from the faction, so "Reveduze" becomes "Reveduze ship", the victim's name
    // in the expected messages.
    ship->shipName = oStringA(std::string(faction).append(" ship").c_str());
    return ship;
  }
  // Runs the activity of the key with the bond value over the victim.
  void Run(uint32_t key, uint32_t value, const GameObjectHandle& victim) {
    *params_.GetOrInsertHandle("ShipObject") = victim;
    const uint32_t block[2] = {key, value};
    // Every key other than the one for kills runs the rout, so a further kind of reward needs its
    // own branch here. The block is local and lives until the activity has been deleted.
    Activity* activity = key == RewardKillActivity::kClassKey
                             ? static_cast<Activity*>(new RewardKillActivity(&owner_, block, 2))
                             : static_cast<Activity*>(new RewardCapShipRoutActivity(&owner_, block, 2));
    activity->StartAll();
    activity->StopAll();
    delete activity;
  }
  // The voucher/create requests the server saw; waits for count of them.
  std::vector<webapi_standin::RecordedRequest> Creates(size_t count) {
    std::vector<webapi_standin::RecordedRequest> out;
    oWeb::test::WaitUntil([&] {
      // The server returns its full list on each poll, so the result is rebuilt every time;
      // without this, earlier requests would be counted again.
      out.clear();
      for (const auto& request : server_->Requests()) {
        if (request.path == kCreatePath) out.push_back(request);
      }
      // More requests than asked for also end the wait, and a wait that runs out returns fewer.
      // Callers therefore check the exact size themselves.
      return out.size() >= count;
    });
    return out;
  }
  // The request of the body's fields without the uid.
  static std::string WithoutUid(const webapi_standin::RecordedRequest& request) {
    const std::string text = request.query + request.body;
    // The text is cut where the uid begins, which leaves for example
    // "awardedTo=42&factionId=2&value=5000&type=bond". Without a uid, find returns npos and the
    // whole text is kept.
    return text.substr(0, text.find("&uid="));
  }

  FactionRegistry factions_;
  GenericParamTable params_;
  ScriptOwner owner_;
  Host host_;
  oWeb::test::FakeLogin login_;
  oWeb::HttpClient client_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<standin_store::Store> store_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  std::unique_ptr<ObjectPrototype> shipProto_, pilotProto_;
  std::vector<GameObjectHandle> objects_;
  ComponentType<BondShip> shipType_{"BondShip", 8};
  ComponentType<BondPilot> pilotType_{"BondPilot", 4};
};

// A Vazodo ship kills a Reveduze ship: one bond of 5000 for commander 42 and
// Vazodo, the kill message with the victim's faction and name, and the
// store holds the voucher.
TEST_F(RewardWorld, AKillOfAnotherFactionGivesTheCommanderABondOfItsOwnFaction) {
  GameObjectHandle pilot = MakeLive(*pilotProto_), killer, victim;
  BondShip* killerShip = MakeShip("Vazodo", &killer);
  BondShip* victimShip = MakeShip("Reveduze", &victim);
  // Both links are put on the victim, which is the one object the activity is given. The pilot
  // leads to the commander, the ship to the faction of the bond and to the cockpit that shows the
  // message.
  victimShip->killerPilot = pilot;
  victimShip->killerShip = killer;
  Run(RewardKillActivity::kClassKey, 5000, victim);
  ASSERT_EQ(killerShip->messages.size(), 1u);
  EXPECT_EQ(killerShip->messages[0],
            "3 $INFO_earned_voucher_for_faction_kill:#amount=5000:#faction=Reveduze:#victim=Reveduze ship;");
  const auto sent = Creates(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(WithoutUid(sent[0]), "awardedTo=42&factionId=2&value=5000&type=bond");
  // That the server has seen the request does not mean the store has already taken it in, so the
  // voucher is waited for separately.
  ASSERT_TRUE(oWeb::test::WaitUntil([&] { return store_->Snapshot().vouchers.size() == 1; }));
  const standin_store::StoredVoucher voucher = store_->Snapshot().vouchers[0];
  EXPECT_EQ(voucher.awardedTo, kCommander);
  // Vazodo is the second name added in SetUp: the bond is of the killer's faction, while the
  // message names the victim's.
  EXPECT_EQ(voucher.factionId, 2u);
  EXPECT_EQ(voucher.value, 5000u);
  EXPECT_EQ(voucher.type, "bond");
}

// Kills that earn nothing: the killer ship still shows an empty message,
// except as an aggressor of its own faction, which hears nothing at all.
TEST_F(RewardWorld, OwnFactionPlayerPilotsNoCommanderOrAnAggressorGetNoBond) {
  // Each row changes one thing about a kill that would otherwise earn a bond. The last column is
  // the number of messages the killer's ship should show.
  const struct {
    const char* name;
    const char* killerFaction;
    const char* victimFaction;
    uint64_t commanderId;
    bool aggressor;
    size_t messages;
  } cases[] = {
      {"own faction", "Vazodo", "Vazodo", kCommander, false, 1},
      {"PlayerPilots", "PlayerPilots", "Reveduze", kCommander, false, 1},
      {"no commander id", "Vazodo", "Reveduze", ~uint64_t{0}, false, 1},
      {"victim of no faction", "Vazodo", "Nobody", kCommander, false, 1},
      {"aggressor of its own faction", "Vazodo", "Reveduze", kCommander, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObjectHandle pilot = MakeLive(*pilotProto_), killer, victim;
    // A new pilot starts with commander 42, so the id of the case has to be written before the
    // activity runs.
    static_cast<BondPilot*>(pilot.GetInterface<IPlayerCharacter>())->id = c.commanderId;
    BondShip* killerShip = MakeShip(c.killerFaction, &killer);
    killerShip->aggressor = c.aggressor;
    BondShip* victimShip = MakeShip(c.victimFaction, &victim);
    victimShip->killerPilot = pilot;
    victimShip->killerShip = killer;
    Run(RewardKillActivity::kClassKey, 5000, victim);
    ASSERT_EQ(killerShip->messages.size(), c.messages);
    if (c.messages == 1) {
      // Kind 3 is followed by the separating space and an empty text: the message is sent, but has
      // nothing in it.
      EXPECT_EQ(killerShip->messages[0], "3 ");
    }
  }
  // A bond afterwards is the first voucher/create the server sees.
  GameObjectHandle pilot = MakeLive(*pilotProto_), killer, victim;
  MakeShip("Rivirerovi", &killer);
  BondShip* victimShip = MakeShip("Reveduze", &victim);
  victimShip->killerPilot = pilot;
  victimShip->killerShip = killer;
  Run(RewardKillActivity::kClassKey, 10, victim);
  ASSERT_TRUE(oWeb::test::WaitUntil([&] { return store_->Snapshot().vouchers.size() == 1; }));
  EXPECT_EQ(store_->Snapshot().vouchers[0].value, 10u);
  const auto sent = Creates(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(WithoutUid(sent[0]), "awardedTo=42&factionId=1&value=10&type=bond");
}

// The rout: only the player who fought the capital ship gets its bond.
TEST_F(RewardWorld, ACapitalShipRoutRewardsOnlyAPlayerWhoFoughtIt) {
  GameObjectHandle ship, capital;
  BondShip* playerShip = MakeShip("Rivirerovi", &ship);
  BondShip* capitalShip = MakeShip("Reveduze", &capital);
  // The player is now known through the host; no killer is set on the capital ship.
  host_.character = MakeLive(*pilotProto_);
  host_.ship = ship;
  // Nobody is recorded as having fought the capital ship yet, so this first run must stay silent:
  // not even an empty message is shown, unlike for a kill that earns nothing.
  Run(RewardCapShipRoutActivity::kClassKey, 20000, capital);
  EXPECT_TRUE(playerShip->messages.empty());
  capitalShip->fighter = host_.character;
  Run(RewardCapShipRoutActivity::kClassKey, 20000, capital);
  // The count covers both runs, so the single message has to come from the second.
  ASSERT_EQ(playerShip->messages.size(), 1u);
  EXPECT_EQ(playerShip->messages[0],
            "3 $INFO_earned_voucher_for_capship_rout:#amount=20000:#faction=Reveduze:#victim=Reveduze ship;");
  // Both runs together may lead to one request. It carries faction 1, that of the player's ship
  // Rivirerovi, while the message names Reveduze, the faction of the routed ship.
  const auto sent = Creates(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(WithoutUid(sent[0]), "awardedTo=42&factionId=1&value=20000&type=bond");
}

}  // namespace
}  // namespace reward_activities_test
