// ResurrectPlayer over a recording movie, the stand-in item set and a
// loopback web API: the offer asked for at the start, the options shown,
// the player's choice and confirmation sent as the decision, the state
// after the decision and after a failed offer, and a movie without the
// dialog's methods; the item facts the dialog reads of the item database,
// and the invoice map with only its set fields.
#include "game/flowdialogs/resurrect_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/player_character.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/frontend/ui_invoice_data.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/commander/commander_fixtures.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/game/items/item_fixture.h"

namespace resurrect_player_test {
namespace {

using oWeb::test::FakeLogin;
using oWeb::test::FakeTelemetry;
using oWeb::test::RawPeer;
using oWeb::test::WaitUntil;

// The stand-in ship with one weapon of value.
std::string Ship() {
  // The fixture text is edited in place, so what follows relies on its shape: the root element
  // comes first, and the two module lists stand next to each other, the plain list before the
  // fixed one.
  std::string ship = commander_test::ShipElement();
  const size_t from = ship.find("<modules>");
  // The end of the cut lies past the closing tag of the fixed list, hence the added length. Both
  // lists go in one replacement, and one weapon worth 900 in Hardpoint1 is left.
  const size_t to = ship.find("</fixedModules>") + std::string("</fixedModules>").size();
  ship.replace(from, to - from,
               "<modules><Hardpoint1><module><name>StandInMiningLaser</name><id>1</id><value>900</value>"
               "<excess>0</excess><on>1</on><priority>1</priority><health>1000000</health></module></Hardpoint1>"
               "</modules><fixedModules/>");
  // Position 1 is just after the opening angle bracket, so this renames the opening tag. The next
  // line searches from the back for the closing tag; renaming one without the other would leave
  // the element unbalanced.
  ship.replace(1, std::string("currentShip").size(), "ship");
  ship.replace(ship.rfind("currentShip"), std::string("currentShip").size(), "ship");
  return ship;
}

// The name becomes the element around the option, so the same ship, fine (50) and bounty (25) can
// stand under either choice and the options differ just in name and market.
std::string Option(const char* name, const char* market) {
  return std::string("<") + name + "><marketId>" + market +
         "</marketId><systemAddress>10477373803</systemAddress><systemKey>99</systemKey><factionId>4</factionId>" +
         Ship() + "<fine>50</fine><bounty>25</bounty></" + name + ">";
}

// One reply with both choices: the free return at market 128 and the rebuy at market 200, beside a
// cargo payout of 1000.
std::string Offer() {
  return "<reply><cargoInsurancePayout>1000</cargoInsurancePayout><options>" + Option("free", "128") +
         Option("rebuy", "200") + "</options></reply>";
}

// The place in this reply is what the return is settled against. Station 200 is the rebuy option's
// market, and faction 4 is the number the commander test expects in its RemoveBounty and
// RemoveFine calls.
std::string Decision() {
  return "<reply>" + Ship() +
         "<lastSystemAddress>10477373803</lastSystemAddress><systemKey>99</systemKey>"
         "<lastStationId>200</lastStationId><factionId>4</factionId></reply>";
}

// The commander service; no commander object unless a test makes one.
class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  // Gives back an unset handle until a fixture fills the field, which is how the dialog runs
  // without a commander in the plain world.
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  GameObjectHandle player;
};

// Stands in for the flow's state machine: it keeps the states it was asked for instead of entering
// them, and reports success so that the caller takes the move as made.
class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  // Moves by name are refused and leave no trace, so an expected transition has to arrive through
  // GoToState.
  bool GoToStateByName(const char*) override { return false; }
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  // Addresses in the order they were asked for. The tests compare them with State(n) and don't
  // read through them.
  std::vector<const StateRecord*> went;
};

// The services the dialog can find, as plain pointers set by the fixture. The owner holds no
// ownership; whatever it points at must outlive the activity.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result travels as a void pointer and is taken as the interface the id names, so a pointer
  // stored here must have that interface's own address. An unknown id and a service left unset
  // both give null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IUserInterface>()) return ui;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<IItemDatabase>()) return items;
    if (id == InterfaceIdFor<oWeb::IWebApiLogin>()) return login;
    if (id == InterfaceIdFor<oWeb::ITelemetry>()) return telemetry;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IUserInterface* ui = nullptr;
  Machine* machine = nullptr;
  Commanders* commanders = nullptr;
  IItemDatabase* items = nullptr;
  FakeLogin* login = nullptr;
  FakeTelemetry* telemetry = nullptr;
};

// The stand-in item set, built as the client builds it.
class StandInItems {
 public:
  // The steps depend on one another from left to right, and the first failure ends the call with
  // up_ still false. The destructor reads that flag to decide whether there is anything to shut
  // down.
  bool Build() {
    if (!oFileSystem::StartUp(true) || !ResourceSystem::Init(64) || !RegisterItemDatabaseTypes()) return false;
    up_ = true;
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    database_ = std::make_unique<ItemDatabase>(root_, nullptr);
    database_->LoadInstanceOverlays();
    // The queue is run by hand here, after the overlays were asked for and before the database is
    // built.
    ResourceManager::Get()->ProcessQueue();
    return database_->BuildDatabase(nullptr);
  }
  ~StandInItems() {
    if (database_ != nullptr) {
      // The work is in the loop's condition: TearDown is asked again until it reports that it is
      // done, eight times at most, and the database is then released either way.
      for (int ask = 0; ask < 8 && !database_->TearDown(nullptr); ++ask) {
      }
      database_.reset();
    }
    if (!up_) return;
    // The queue runs once more after the database has gone, while the item types are still
    // registered. Then the three start-up steps of Build are undone in reverse order.
    ResourceManager::Get()->ProcessQueue();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  // Null until Build has got as far as making the database; ownership stays with this object.
  ItemDatabase* Database() { return database_.get(); }

 private:
  oStringA root_;
  std::unique_ptr<ItemDatabase> database_;
  bool up_ = false;
};

// The dialog's surroundings for one test. Step drives the dialog and the UI, the peer answers its
// web requests, calls_ holds what the movie was told, and machine_.went holds where the flow was
// sent.
class ResurrectWorld : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    definitions.Add(ResurrectPlayer::kMovie);
    // The methods the recording movie claims to have. The dialog isn't ready unless its panel
    // methods are among them, so a test can shorten this list before Make to see it refused.
    loader.log.members = {"Show", "SetInitialData", "SetInvoiceData"};
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    items_ = std::make_unique<StandInItems>();
    ASSERT_TRUE(items_->Build());
    // Answers by method alone: a GET gets the offer, any other request the decision. offerStatus_
    // is read when the request comes in, so a test may change it after SetUp as long as the dialog
    // hasn't started.
    peer_ = std::make_unique<RawPeer>([this](int fd, const std::string& request) {
      const bool offer = request.rfind("GET ", 0) == 0;
      const std::string status = offer ? offerStatus_ : "200 OK";
      // A status other than 200 goes out with an empty body, and the Content-Length below is then
      // 0.
      const std::string body = status != "200 OK" ? std::string() : offer ? Offer() : Decision();
      RawPeer::SendText(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
    });
    // The peer must exist first, since its port is needed here. The AddRef that follows is the
    // fixture's own reference, given back by the Release in TearDown.
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), peer_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    // Eight zeroed words, enough for four state records of two words each. Make names records 1
    // and 2, which start at words 2 and 4.
    memory_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(32, 16));
    ASSERT_NE(memory_, nullptr);
    std::memset(memory_, 0, 32);
    owner_.ui = ui.get();
    owner_.machine = &machine_;
    owner_.commanders = &commanders_;
    owner_.items = items_->Database();
    owner_.login = &login_;
    owner_.telemetry = &telemetry_;
  }
  // The activity goes first because it uses everything else here. The null checks let this run
  // after a SetUp that stopped halfway.
  void TearDown() override {
    if (activity_ != nullptr) {
      activity_->StopAll();
      activity_->Destroy();
      Frame();
    }
    peer_.reset();
    if (connection_ != nullptr) connection_->Release();
    // The block is returned to the arena before items_ is reset, because that reset shuts down the
    // resource system.
    if (memory_ != nullptr) ResourceArena::Get()->Free(memory_);
    items_.reset();
    FrontEndTest::TearDown();
  }
  // A record is known here by its address alone: State(1) is the address eight bytes into the
  // block, the same one Make writes as the block's second word.
  const StateRecord* State(int n) const { return reinterpret_cast<const StateRecord*>(memory_ + 2 * n); }

  // Creates the dialog (1 the state once back, 2 after a failure) and
  // runs frames until its movie is ready.
  void Make() {
    // The activity reads its block for as long as it lives.
    block_ = {ResurrectPlayer::kFactoryKey, Ptr32<const uint32_t>(memory_ + 2).Offset(),
              Ptr32<const uint32_t>(memory_ + 4).Offset()};
    // The downcast is unchecked and holds because the factory was looked up by ResurrectPlayer's
    // own key. The 3 counts the block's words: the key and the two states.
    activity_ = static_cast<ResurrectPlayer*>(
        FindActivityFactory(ResurrectPlayer::kFactoryKey)->Create(&owner_, block_.data(), 3));
    ASSERT_NE(activity_, nullptr);
    ReadinessReporter reporter(true);
    // Gives up after five frames without failing the test, so that a movie that can't become ready
    // may be examined by the caller.
    for (int i = 0; i < 5 && !activity_->IsReadyToStart(reporter); ++i) Step();
  }
  // One frame of the flow (the dialog's update) and of the UI; the movie's
  // calls are kept.
  void Step() {
    float dt = 1.0f / 60.0f;
    // The dialog's update runs before the UI frame, so calls it makes to the movie can be gathered
    // in the same step.
    gFrameUpdateHub.Run(&dt);
    for (const std::string& call : Frame()) calls_.push_back(call);
  }
  // Waiting is what moves the dialog along, since one whole frame runs at each check. The state is
  // looked at after the frame, so a state entered and left within one frame would be missed.
  bool StepUntil(DeathInsuranceDialog::State state) {
    return WaitUntil([&] {
      Step();
      return activity_->Dialog().GetState() == state;
    });
  }
  // Matches the beginning of a call, so its arguments don't matter. calls_ is not emptied during a
  // test, so this covers everything since Make.
  bool Called(const std::string& start) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const std::string& c) { return c.rfind(start, 0) == 0; });
  }
  // A movie event; the UI hands it over at the end of the next frame.
  void Event(const char* name, UIValueRef value) {
    activity_->Binding().Interface()->QueueGameEvent(oSymbol(oStringA(name)), std::move(value));
    // The first step delivers the event at its end; the second gives the dialog an update in which
    // to act on it and gathers the calls that follow.
    Step();
    Step();
  }
  // Waits for request n, counted from 0, without running frames. A timeout is recorded as a
  // failure but doesn't stop the function, so the size is checked again and an empty line
  // returned.
  std::string RequestLine(size_t n) {
    EXPECT_TRUE(WaitUntil([&] { return peer_->Requests().size() > n; }));
    const std::vector<std::string> requests = peer_->Requests();
    return requests.size() > n ? requests[n].substr(0, requests[n].find("\r\n")) : std::string();
  }

  FlowDialogActivityTypes types_;
  std::unique_ptr<StandInItems> items_;
  std::unique_ptr<RawPeer> peer_;
  oWeb::HttpClient client_;
  FakeLogin login_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::string offerStatus_ = "200 OK";
  uint32_t* memory_ = nullptr;
  Machine machine_;
  Commanders commanders_;
  FakeTelemetry telemetry_;
  Owner owner_;
  std::vector<uint32_t> block_;
  // Not owned by a smart pointer: an activity is ended with StopAll and Destroy, which TearDown
  // does when this is set.
  ResurrectPlayer* activity_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(ResurrectWorld, TheOfferTheChoiceAndTheConfirmedRebuyBringThePlayerBack) {
  EXPECT_TRUE(types_.AllRegistered());
  // Factories are found by key, so the constant has to equal the key computed from the class name.
  EXPECT_EQ(ClassKeyOf("ResurrectPlayer"), ResurrectPlayer::kFactoryKey);
  ASSERT_NO_FATAL_FAILURE(Make());
  EXPECT_STREQ(activity_->TypeName(), "ResurrectPlayer");
  activity_->StartAll();
  // No commander object: the commander query is empty.
  EXPECT_EQ(RequestLine(0).rfind("GET /1.5/vantor/commander/resurrect?machineId=", 0), 0u) << RequestLine(0);
  ASSERT_TRUE(StepUntil(DeathInsuranceDialog::kWaitingForChoice));
  EXPECT_TRUE(Called("DeathInsuranceMenu.Show("));
  EXPECT_TRUE(Called("DeathInsuranceMenu.SetInitialData("));
  // The stand-in ship and its weapon came through the item database: the
  // weapon alone cannot make a ship, so it comes back with the rebuy.
  const ResurrectOffer& offer = activity_->Dialog().Offer();
  EXPECT_TRUE(offer.options[ResurrectOffer::kRebuy].shipItem.hasShipData);
  EXPECT_STREQ(offer.options[ResurrectOffer::kRebuy].shipItem.nameKey.Text(), "$StandInShipLight_name;");
  EXPECT_EQ(offer.options[ResurrectOffer::kRebuy].keptSlots, std::vector<oStringA>{oStringA("Hardpoint1")});
  // The free return carries no cost, even though its option lists the same ship, fine and bounty
  // as the rebuy.
  EXPECT_EQ(offer.options[ResurrectOffer::kFree].cost, 0u);

  // The choice from the movie: the rebuy, no optional lines.
  UIRef<UIValueArray> arguments = UIValueArray::Create();
  // The first argument is the option's number, and 1 means the rebuy, as Choice() confirms below.
  // The second is the list of optional lines, left empty.
  arguments->Append(UIValue::MakeInt(1));
  arguments->Append(UIValueArray::Create());
  Event("SelectInsuranceOption", arguments);
  EXPECT_TRUE(activity_->Dialog().Choice().rebuy);
  EXPECT_TRUE(Called("DeathInsuranceMenu.SetInvoiceData("));
  Event("ConfirmInsuranceOption", nullptr);
  // Request 1 is the second one, after the offer's GET. The choice travels in the query as
  // rebuy=1.
  EXPECT_EQ(RequestLine(1).rfind("PUT /1.5/vantor/commander/resurrect?&rebuy=1&machineId=", 0), 0u);
  const std::string request = peer_->Requests()[1];
  // The body begins four characters after the start of the blank line that ends the headers. It
  // names the slot kept with the ship, the same one keptSlots held.
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "Hardpoint1");
  ASSERT_TRUE(StepUntil(DeathInsuranceDialog::kFinished));
  // Exactly one move, to the state named for a successful return; the comparison would also catch
  // a second one.
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(1)});
  EXPECT_TRUE(telemetry_.events.empty());
  // A second confirmation sends nothing more.
  Event("ConfirmFreeRespawn", nullptr);
  // Still the offer and the decision: a confirmation that reaches a finished dialog is dropped,
  // even when it is the other kind.
  EXPECT_EQ(peer_->Requests().size(), 2u);
}

// The commander's character as the dialog tells it of the death and of the
// place it comes back to.
class DeadCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  DeadCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Lets the dialog find this component as an IPlayerCharacter through the object's handle. The
  // clearing flag is passed on unchanged.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  void ClearOnDeath() override { calls.push_back("ClearOnDeath"); }
  // Written as text with its arguments, so that one comparison checks the calls, their order and
  // the faction: 4 with a false flag reads "RemoveBounty(4,inactive)".
  void RemoveBounty(uint64_t faction, bool active) override {
    calls.push_back("RemoveBounty(" + std::to_string(faction) + (active ? ",active)" : ",inactive)"));
  }
  void RemoveFine(uint64_t faction, bool active) override {
    calls.push_back("RemoveFine(" + std::to_string(faction) + (active ? ",active)" : ",inactive)"));
  }
  std::vector<std::string> calls;
};

// The dialog with a live commander object.
class ResurrectCommanderWorld : public ResurrectWorld {
 protected:
  void SetUp() override {
    // A fatal failure in the base returns from the base alone, so it is checked here before more
    // is built on top.
    ASSERT_NO_FATAL_FAILURE(ResurrectWorld::SetUp());
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("Commander");
    ASSERT_TRUE(prototype_->AddComponent("DeadCharacter", &byte, 1));
    // A created object isn't usable at once. GoLive asks for it, and the passes below carry it
    // through, twenty at most, before its interface is fetched.
    commanders_.player = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject::FromHandle(commanders_.player)->GoLive();
    for (int i = 0; i < 20 && !commanders_.player.IsLive(); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(commanders_.player.IsLive());
    // The cast down holds because the prototype's single component is a DeadCharacter. The pointer
    // is good until the object system is reset.
    character_ = static_cast<DeadCharacter*>(commanders_.player.GetInterface<IPlayerCharacter>());
  }
  void TearDown() override {
    if (activity_ != nullptr) {
      activity_->StopAll();
      activity_->Destroy();
      // Cleared so that the base TearDown doesn't stop and destroy the activity again. It has to
      // end here, while the commander object still exists.
      activity_ = nullptr;
      Frame();
    }
    // The handle is let go before the system that holds its object; the rest is then taken down in
    // reverse order of creation.
    commanders_.player = GameObjectHandle();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResurrectWorld::TearDown();
  }

  ComponentType<DeadCharacter> characterType_{"DeadCharacter", 2};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  DeadCharacter* character_ = nullptr;
};

// The death clears the commander's bounties and fines into the inactive
// ones before the offer goes out; coming back at the reply's place removes
// the inactive bounty and fine of that place's faction (4).
TEST_F(ResurrectCommanderWorld, TheDeathAndTheReturnSettleTheCommandersBountiesAndFines) {
  ASSERT_NO_FATAL_FAILURE(Make());
  activity_->StartAll();
  ASSERT_TRUE(StepUntil(DeathInsuranceDialog::kWaitingForChoice));
  // At this point the death has been told and nothing has been removed yet, as no decision was
  // sent.
  EXPECT_EQ(character_->calls, std::vector<std::string>{"ClearOnDeath"});
  activity_->StopAll();
  activity_->StartAll();  // a second start is the same death
  Event("ConfirmFreeRespawn", nullptr);
  ASSERT_TRUE(StepUntil(DeathInsuranceDialog::kFinished));
  // The whole list is compared, so a second ClearOnDeath from the second start would fail here.
  // Both removals carry faction 4 from the decision's reply.
  EXPECT_EQ(character_->calls,
            (std::vector<std::string>{"ClearOnDeath", "RemoveBounty(4,inactive)", "RemoveFine(4,inactive)"}));
}

TEST_F(ResurrectWorld, AFailedOfferGoesToTheFailureStateAndClosesTheDialog) {
  // Set before StartAll, as the peer reads it when the GET arrives; the reply then has no body to
  // parse.
  offerStatus_ = "404 Not Found";
  ASSERT_NO_FATAL_FAILURE(Make());
  activity_->StartAll();
  ASSERT_TRUE(StepUntil(DeathInsuranceDialog::kFinished));
  // The block's third word, the failure state, and no other move.
  EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(2)});
  EXPECT_FALSE(activity_->MovieOpen());
  EXPECT_FALSE(Called("DeathInsuranceMenu.SetInitialData("));
}

TEST_F(ResurrectWorld, AMovieWithoutTheDialogsMethodsNeverStarts) {
  // Takes effect because the movie isn't opened until Make. Make tolerates the dialog that stays
  // unready, and the reporter below gives the reason.
  loader.log.members = {"Show"};
  ASSERT_NO_FATAL_FAILURE(Make());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity_->IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "movie DeathInsuranceMenu lacks its panel methods");
}

TEST_F(ResurrectWorld, TheItemDatabaseGivesTheFactsTheDialogReads) {
  // The same adapter the dialog reads items through, here asked directly so that no offer or movie
  // is involved.
  const ItemDatabaseRebuyItems items(items_->Database());
  struct Case {
    const char* name;
    bool known;
    uint32_t flags;
    bool shipData;
  } cases[] = {
      {"StandInShip", true, 0, true},
      {"StandInMiningLaser", true, 0x40, false},
      {"NoSuchItem", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RebuyItemFacts facts = items.Find(oStringA(c.name));
    EXPECT_EQ(facts.known, c.known);
    // Two bits are compared, 0x10 and 0x40, and the other flags are masked out. The mining laser
    // must have 0x40 without 0x10, the ship neither.
    EXPECT_EQ(facts.flags & 0x50u, c.flags);
    EXPECT_EQ(facts.hasShipData, c.shipData);
    EXPECT_EQ(facts.rules.present, c.known);
    // An unknown item gives back an empty name, not the name that was asked for.
    EXPECT_STREQ(facts.name.Text(), c.known ? c.name : "");
  }
  // A null database is allowed: the lookup answers that the item isn't known.
  EXPECT_FALSE(ItemDatabaseRebuyItems(nullptr).Find(oStringA("StandInShip")).known);
}

TEST_F(ResurrectWorld, TheInvoiceMapHoldsOnlyTheSetFieldsByName) {
  // Fields start out unset, and setting one means giving both its kind and the member for that
  // kind. The position decides the name in the map: 0 is initialBalance, 13 loadoutExceedsMaxLoan,
  // 18 confirmAvailable.
  InsuranceInvoice invoice;
  invoice[0].kind = InvoiceValue::kNumber;
  invoice[0].number = 1500.0;
  invoice[13].kind = InvoiceValue::kInteger;
  invoice[13].integer = 1;
  invoice[18].kind = InvoiceValue::kBool;
  invoice[18].flag = true;
  UIRef<UIValueMap> map = BuildInvoiceObject(invoice);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->Count(), 3u);
  ASSERT_TRUE(map->Get(oStringA("initialBalance")));
  EXPECT_EQ(map->Get(oStringA("initialBalance"))->AsDouble(), 1500.0);
  EXPECT_EQ(map->Get(oStringA("loadoutExceedsMaxLoan"))->AsInt(), 1);
  EXPECT_TRUE(map->Get(oStringA("confirmAvailable"))->AsBool());
  // An unset field is absent from the map, so asking for it gives null and not a zero amount.
  EXPECT_FALSE(map->Get(oStringA("weaponsCost")));
}

}  // namespace
}  // namespace resurrect_player_test
