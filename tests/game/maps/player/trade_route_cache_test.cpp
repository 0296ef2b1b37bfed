/*
 * Checks how trade route documents are loaded, merged, aged and bought, first on the bare tables
 * and then on the component of a live character. The table tests feed in text built by Document
 * and Stamp and pass the time as a plain number. The world tests let the component talk to a local
 * test server, with a fake login, clock, wallet and commander service in the global registry and a
 * temporary folder for its files. RequestTradeRoutes is followed by Frame or RunRequests wherever
 * a test wants to see the outcome, because the work is done in frames.
 */
#include "game/maps/player/trade_route_cache_component.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/ui_value.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"
#include "src/core/app/framework_application.h"
#include "src/core/file/file_system.h"
#include "src/core/file/native_device.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/market_stats_stub.h"
#include "tools/galaxymap/system_map_dump.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using object_test::ObjectWorld;

constexpr uint64_t kSol = 10477373803ull;
constexpr uint64_t kNear = 5069269509ull;
constexpr uint64_t kFar = 7269634680ull;
// Timestamps and ages are in whole seconds throughout, so a day is 86400.
constexpr uint64_t kDay = 24 * 60 * 60;

// A reply or file: its root attributes and its routes.
struct Route {
  // Name and amount are text so that a case can write values that must be refused. A null name
  // leaves the element out altogether.
  uint64_t from;
  uint64_t to;
  const char* name;
  const char* amount;
};
// The attributes are pasted right behind "<data", so a string that isn't empty must begin with a
// space. Nothing is escaped. The extra text lands beside the routes, inside the root, which is
// where a reply carries its "credits".
std::string Document(const std::string& attributes, const std::vector<Route>& routes, const std::string& extra = "") {
  std::ostringstream out;
  out << "<data" << attributes << "><traderoutes>";
  for (const Route& r : routes) {
    out << "<route><FromStarID>" << r.from << "</FromStarID><ToStarID>" << r.to << "</ToStarID>";
    if (r.name != nullptr) out << "<name>" << r.name << "</name>";
    out << "<amount>" << r.amount << "</amount></route>";
  }
  out << "</traderoutes>" << extra << "</data>";
  return out.str();
}
// Begins with the space that Document needs. A null version leaves that attribute out, which is a
// different case from a wrong one such as "2".
std::string Stamp(uint64_t system, uint64_t timestamp, const char* version = "3") {
  std::string text =
      " systemaddress=\"" + std::to_string(system) + "\" timestamp=\"" + std::to_string(timestamp) + "\"";
  if (version != nullptr) text += std::string(" version=\"") + version + "\"";
  return text;
}
// False means either that the text is not XML or that the tables refused it; the caller can't tell
// which.
bool LoadText(TradeRouteTables& tables, const std::string& text, uint64_t now, uint64_t expiry = 7 * kDay) {
  XmlDocument document;
  if (!document.Parse(oStringA(text.c_str()), nullptr)) return false;
  return tables.Load(document, now, expiry);
}
// The key has a direction, so Sol to Near and Near to Sol are separate entries. -1 marks a missing
// entry and can't be mistaken for a loaded one, since negative amounts are skipped on loading.
float Amount(const TradeRouteTables& tables, uint64_t from, uint64_t to, const char* name) {
  const auto* node = tables.Routes().Find(TradeRouteKey{from, to, oSymbol(oStringA(name))});
  return node != nullptr ? node->value.amount : -1.0f;
}

// Commodity names are interned.
class TradeRouteTablesTest : public ::testing::Test {
 protected:
  // The table is taken before a test builds its first symbol and given back after the test body,
  // so no symbol may be kept beyond it.
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(TradeRouteTablesTest, DocumentsAreTakenOnlyWhole) {
  // Both ends of the accepted age are inclusive. Seven days are 604800 seconds, so a stamp of
  // 395200 is still taken and 395199 is refused, while 1000000 is taken and 1000001 is not.
  const uint64_t now = 1000000;
  const std::vector<Route> one = {{kSol, kNear, "Gold", "0.5"}};
  const struct {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"version 3", Document(Stamp(kSol, now - 10), one), true},
      {"version 2", Document(Stamp(kSol, now - 10, "2"), one), false},
      {"no version", Document(Stamp(kSol, now - 10, nullptr), one), false},
      {"no traderoutes", "<data" + Stamp(kSol, now - 10) + "><other/></data>", false},
      {"system 0", Document(Stamp(0, now - 10), one), false},
      {"no system", Document(" timestamp=\"999990\" version=\"3\"", one), false},
      {"from the future", Document(Stamp(kSol, now + 1), one), false},
      {"exactly now", Document(Stamp(kSol, now), one), true},
      {"exactly the expiry age old", Document(Stamp(kSol, now - 7 * kDay), one), true},
      {"older than the expiry age", Document(Stamp(kSol, now - 7 * kDay - 1), one), false},
      {"a hexadecimal address", Document(" systemaddress=\"0x270c7fcab\" timestamp=\"999990\" version=\"3\"", one),
       true},
  };
  for (const auto& c : cases) {
    // Fresh tables for each case, so the counts are 0 or 1 and a refused document shows that it
    // left nothing behind, not even a raised generation.
    TradeRouteTables tables;
    EXPECT_EQ(LoadText(tables, c.text, now), c.accepted) << c.name;
    EXPECT_EQ(tables.Generation(), c.accepted ? 1u : 0u) << c.name;
    EXPECT_EQ(tables.SystemCount(), c.accepted ? 1u : 0u) << c.name;
    EXPECT_EQ(tables.Routes().Count(), c.accepted ? 1u : 0u) << c.name;
  }
}

TEST_F(TradeRouteTablesTest, BadRoutesAreSkippedAndTheRestLoads) {
  // Three of the eight routes stay. 1.5, "nan" and -0.1 fall outside the range from 0 to 1, one
  // route leads from Near to itself and one has no name. The bounds 1 and 0 themselves are kept.
  TradeRouteTables tables;
  ASSERT_TRUE(LoadText(tables,
                       Document(Stamp(kSol, 500),
                                {{kSol, kNear, "Gold", "1.5"},
                                 {kNear, kNear, "Gold", "0.5"},
                                 {kSol, kFar, nullptr, "0.5"},
                                 {kSol, kFar, "Silver", "nan"},
                                 {kSol, kFar, "Silver", "-0.1"},
                                 {kNear, kSol, "Gold", "1"},
                                 {kFar, kNear, "Tea", "zero"},
                                 {kSol, kFar, "Beer", "0"}},
                                "<credits>5</credits>"),
                       1000));
  EXPECT_EQ(tables.Routes().Count(), 3u);
  EXPECT_EQ(Amount(tables, kNear, kSol, "Gold"), 1.0f);
  EXPECT_EQ(Amount(tables, kFar, kNear, "Tea"), 0.0f) << "an amount that does not parse is 0";
  EXPECT_EQ(Amount(tables, kSol, kFar, "Beer"), 0.0f);
  EXPECT_EQ(Amount(tables, kSol, kNear, "Gold"), -1.0f);
  EXPECT_EQ(Amount(tables, kSol, kFar, "Silver"), -1.0f);
  // The system's own address is never one of its route stars.
  const SystemTradeRoutes* sol = tables.FindSystem(kSol);
  ASSERT_NE(sol, nullptr);
  // Sol is an end of two of the kept routes and must still be missing from its own set.
  EXPECT_EQ(sol->routeStars.Find(kSol), nullptr);
  EXPECT_NE(sol->routeStars.Find(kNear), nullptr);
  EXPECT_NE(sol->routeStars.Find(kFar), nullptr);
  EXPECT_EQ(sol->routeStars.Count(), 2u);
}

TEST_F(TradeRouteTablesTest, TheNewerDocumentWinsAndEqualTimesKeepTheFirst) {
  TradeRouteTables tables;
  // The four documents belong to different systems but hold the same route, so age decides for
  // each route and not just for each system. The amount goes from 0.5 at time 100 to 0.9 at 200;
  // the second document from 100 and the one from 150 leave it alone.
  const uint64_t now = 10000;
  ASSERT_TRUE(LoadText(tables, Document(Stamp(kSol, 100), {{kSol, kNear, "Gold", "0.5"}}), now));
  ASSERT_TRUE(LoadText(tables, Document(Stamp(kNear, 100), {{kSol, kNear, "Gold", "0.7"}}), now));
  EXPECT_EQ(Amount(tables, kSol, kNear, "Gold"), 0.5f) << "equal times keep the first loaded";
  ASSERT_TRUE(LoadText(tables, Document(Stamp(kNear, 200), {{kSol, kNear, "Gold", "0.9"}}), now));
  EXPECT_EQ(Amount(tables, kSol, kNear, "Gold"), 0.9f);
  ASSERT_TRUE(LoadText(tables, Document(Stamp(kFar, 150), {{kSol, kNear, "Gold", "0.1"}}), now));
  EXPECT_EQ(Amount(tables, kSol, kNear, "Gold"), 0.9f) << "an older document changes nothing held";
  // An accepted document raises the generation even when it changes no amount.
  EXPECT_EQ(tables.Generation(), 4u);
  // Near's document moved from 100 to 200 and Far's is from 150, so Sol's 100 is the oldest,
  // although its only route has been replaced.
  EXPECT_EQ(tables.OldestTimestamp(), 100u);
}

TEST_F(TradeRouteTablesTest, EvictionDropsOldSystemsAndRoutes) {
  TradeRouteTables tables;
  // The limit is the time less the expiry age, and a stamp equal to it stays: Sol's 1000 outlives
  // a limit of 1000 and falls to 1100. The generation moves from 2 to 3 only with the call that
  // drops something.
  ASSERT_TRUE(LoadText(tables, Document(Stamp(kSol, 1000), {{kSol, kNear, "Gold", "0.5"}}), 2000, 1500));
  ASSERT_TRUE(LoadText(tables, Document(Stamp(kNear, 2000), {{kNear, kFar, "Tea", "0.25"}}), 2000, 1500));
  tables.Evict(2500, 1500);  // limit 1000: nothing is older
  EXPECT_EQ(tables.SystemCount(), 2u);
  EXPECT_EQ(tables.Generation(), 2u);
  tables.Evict(2600, 1500);  // limit 1100
  EXPECT_EQ(tables.FindSystem(kSol), nullptr);
  EXPECT_NE(tables.FindSystem(kNear), nullptr);
  EXPECT_EQ(tables.Generation(), 3u);
  EXPECT_EQ(tables.OldestTimestamp(), 2000u);
  EXPECT_EQ(Amount(tables, kSol, kNear, "Gold"), -1.0f);
  EXPECT_EQ(Amount(tables, kNear, kFar, "Tea"), 0.25f);
  // The limit is now 8500, which takes Near's 2000 as well. With nothing held, the oldest
  // timestamp becomes a marker instead of a time.
  tables.Evict(10000, 1500);
  EXPECT_EQ(tables.SystemCount(), 0u);
  EXPECT_EQ(tables.Routes().Count(), 0u);
  EXPECT_EQ(tables.OldestTimestamp(), TradeRouteTables::kNoTimestamp);
}

TEST(TradeRouteAges, DaysBecomeWholeSeconds) {
  EXPECT_EQ(TradeRouteAgeSeconds(1.0f), kDay);
  EXPECT_EQ(TradeRouteAgeSeconds(7.0f), 7 * kDay);
  EXPECT_EQ(TradeRouteAgeSeconds(0.5f), kDay / 2);
  // Converting a negative, nan or oversized float to an unsigned integer is undefined in C++, so
  // these inputs need fixed answers: 0 for the first two and the largest value for the last.
  EXPECT_EQ(TradeRouteAgeSeconds(-1.0f), 0u);
  EXPECT_EQ(TradeRouteAgeSeconds(std::nanf("")), 0u);
  EXPECT_EQ(TradeRouteAgeSeconds(1e30f), ~0ull);
}

// --- The component in a world ---------------------------------------------------

// The character: a commander id and the current ship.
class TestCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  TestCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    // Registered under its own type too, so that Spawn can find the fake again and set its ship.
    RegisterInterface<TestCharacter>(registry, this, clearing);
  }
  // All bits set stands for having no commander id.
  bool HasCommanderId() const override { return id != ~0ull; }
  uint64_t GetCommanderId() const override { return id; }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  // The same 42 returns as the folder name in CommanderFolder, as cmdrId in the request and as the
  // commander looked up in the store.
  uint64_t id = 42;
  GameObjectHandle ship;
};

// A ship in a system.
class TestShipPlace final : public ComponentBase, public ILocation {
 public:
  TestShipPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // The ship is in Sol, which is why Sol's data costs nothing in these tests and that of other
  // systems costs 100.
  uint64_t GetSystemAddress() const override { return kSol; }
};

// The wallet: what each balance reply changed.
class TestWallet final : public MarketStatsStub {
 public:
  TestWallet() { credits = 1000; }
  // As the wallet does: the reply's "credits" when it has them, else the
  // amount added.
  void ReadBalanceReplyOrAdd(const oStringA& reply, int64_t amount, int64_t, bool) override {
    // Amounts keep their sign: a purchase for 100 is recorded as -100 and a free one as 0.
    charges.push_back(amount);
    replies.push_back(reply.Text());
    XmlDocument document;
    // Text that doesn't parse, a missing root and a missing element all end in the fallback. With
    // 150 credits and an amount of -100, a reply without "credits" leaves 50.
    const XmlElement* given =
        document.Parse(reply, nullptr) && document.Root() != nullptr ? document.Root()->FindChild("credits") : nullptr;
    credits = given != nullptr ? given->GetTextValue().AsInt64() : credits + amount;
  }
  std::vector<int64_t> charges;
  std::vector<std::string> replies;
};

// The commander object the request texts name.
class TestCommanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  // Set by Spawn and cleared in TearDown before the objects are torn down.
  GameObjectHandle player;
};

// Global because the folder lookup is a plain function, which can't reach the fixture's members.
std::string gCacheRoot;
// Gives the same temporary folder for whatever known folder is asked, so the tests stay out of the
// user's real ones.
bool CacheRoot(KnownFolder, oStringA& path) {
  path = gCacheRoot.c_str();
  return true;
}

// Each reading is 10 later than the one before, so a wait measured with this clock ends after a
// few readings and not in real time. The value is static and goes on rising from one test to the
// next.
inline double FastRetryClock() {
  static double now = 0;
  return now += 10.0;
}

class TradeRouteWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/trade_routes_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    gCacheRoot = folder;
    // The file system may already be running in this process. Only a fixture that started it may
    // shut it down again, which startedFiles_ records.
    if (!oFileSystem::IsStarted()) {
      ASSERT_TRUE(oFileSystem::StartUp(true));
      startedFiles_ = true;
    }
    // Set before the mount below, which names a known folder and would otherwise resolve to the
    // real one.
    SetKnownFolderLookup(&CacheRoot);
    ASSERT_TRUE(
        MountNamedFolder(oStringA(ApplicationFolderName(kFolderCache)), KnownFolder::kLocalAppData, oStringA("Cache")));
    oWeb::WebApiRequestBase::SetClock(&FastRetryClock);
    store_ = standin_store::Store::Load(STANDIN_PILOT_SEED, nullptr);
    ASSERT_NE(store_, nullptr);
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // The server gets a bare pointer, so the store has to outlive it; TearDown destroys them in
    // that order.
    options.store = store_.get();
    options.fixtures = STANDIN_WEBAPI_FIXTURES;
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_->Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // This reference belongs to the fixture and is paid back by Release in TearDown. The login
    // gets a plain copy of the pointer, which has to be cleared before that.
    connection_->AddRef();
    login_.connection = connection_;
    // A fixed start time. Tests age their data by raising this number.
    time_.seconds = 1700000000;
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&time_));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<IMarketStats>(), static_cast<IMarketStats*>(&wallet_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commanders_));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("TestShipPlace", &byte, 1));
    ship_ = Create(*prototypes_.back());
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
  }
  // Objects go first, while the services their components use still exist. Then come the network
  // parts, from the client back to the store, and last the mount, the file system and the folder
  // on disk.
  void TearDown() override {
    character_ = GameObjectHandle();
    commanders_.player = GameObjectHandle();
    ship_ = GameObjectHandle();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    // The client's connection goes first: the server would otherwise wait
    // out its keep-alive.
    login_.connection = nullptr;
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    client_.reset();
    server_.reset();
    store_.reset();
    oWeb::WebApiRequestBase::SetClock(nullptr);
    // The mount is found by its name and removed before the lookup and, where this fixture started
    // it, the file system go away.
    oFileSystem::RemoveMount(oFileSystem::FindMount(oStringA(ApplicationFolderName(kFolderCache))));
    SetKnownFolderLookup(nullptr);
    if (startedFiles_) oFileSystem::ShutDown();
    ASSERT_EQ(std::system(("rm -rf '" + gCacheRoot + "'").c_str()), 0);
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The character with the cache (renew 1 day, expiry 7 days), live.
  TradeRouteCacheComponent* Spawn() {
    // A second call acts as a restart. The old character is killed and waited for, so the new one
    // begins with empty tables and has just the files to load from.
    if (character_.IsSet()) {
      character_.KillObject(0);
      PassUntil([&] { return !character_.IsLive(); });
      character_ = GameObjectHandle();
    }
    const char byte = 0;
    const TradeRouteCacheComponent::Settings settings{1.0f, 7.0f};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("TestCharacter", &byte, 1));
    EXPECT_TRUE(prototypes_.back()->AddComponent("TradeRouteCacheComponent", &settings, sizeof settings));
    character_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(character_);
    object->GoLive();
    PassUntil([&] { return character_.IsLive(); });
    auto* character = static_cast<TestCharacter*>(object->QueryInterface(InterfaceIdFor<TestCharacter>()));
    // The ship and the commander object are filled in once the character is live, and before the
    // caller can make its first request.
    if (character != nullptr) character->ship = ship_;
    commanders_.player = character_;
    // The component belongs to the character, so a pointer from an earlier Spawn is dead after the
    // next one. Callers check the result for null.
    return static_cast<TradeRouteCacheComponent*>(object->QueryInterface(InterfaceIdFor<TradeRouteCacheComponent>()));
  }
  std::string CommanderFolder() const { return gCacheRoot + "/Cache/42"; }
  // Sol's file, for example, is "Cache/42/10477373803.trd" below the temporary folder.
  std::string FileOf(uint64_t system) const { return CommanderFolder() + "/" + std::to_string(system) + ".trd"; }
  // Creates the commander folder and no other, so the path should lie inside it. A failed
  // assertion here leaves this helper only; the test itself runs on.
  void WriteFile(const std::string& path, const std::string& text) {
    ASSERT_EQ(std::system(("mkdir -p '" + CommanderFolder() + "'").c_str()), 0);
    std::ofstream(path) << text;
  }
  // access follows links, so a link whose target is gone counts as not existing.
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
  void Frame() {
    float seconds = 0.016f;
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
  }
  // Frames until the cache has no request in flight (a hang guard only).
  void RunRequests(TradeRouteCacheComponent* cache) {
    // The loop runs a frame before it looks, because a system that is merely queued has no request
    // in flight yet and a test up front would end at once. The reply arrives in real time, hence
    // the short sleep. Running into the deadline is not reported here; the caller's own checks
    // have to fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (cache->CurrentRequest() != 0 && std::chrono::steady_clock::now() < deadline);
  }
  std::vector<webapi_standin::RecordedRequest> Sent() {
    std::vector<webapi_standin::RecordedRequest> out;
    // Keeps the order in which the server recorded the requests and leaves out other paths, so the
    // tests can index purchases as first and second.
    for (const auto& request : server_->Requests()) {
      if (request.path == TradeRouteCacheComponent::kRequestPath) out.push_back(request);
    }
    return out;
  }

  // The types are members, so they exist before SetUp and Spawn name them in AddComponent and last
  // until TearDown has dropped the objects.
  ComponentType<TestCharacter> characterType_{"TestCharacter", 2};
  ComponentType<TestShipPlace> shipType_{"TestShipPlace", 2};
  ComponentType<TradeRouteCacheComponent> cacheType_{"TradeRouteCacheComponent", 2};
  oWeb::test::FakeServerTime time_;
  oWeb::test::FakeLogin login_;
  std::unique_ptr<oWeb::HttpClient> client_ = std::make_unique<oWeb::HttpClient>();
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<standin_store::Store> store_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  TestWallet wallet_;
  TestCommanders commanders_;
  GameObjectHandle ship_, character_;
  bool startedFiles_ = false;
};

TEST_F(TradeRouteWorld, TheFilesAreListedOnceTheClockIsSyncedAndTheBadOnesDeleted) {
  const uint64_t now = time_.seconds;
  const std::vector<Route> gold = {{kSol, kNear, "Gold", "0.5"}};
  // Only Sol's file is good. Each of the other .trd files is bad in its own way: version 2, a
  // stamp 60 seconds ahead, XML that breaks off and a file of 17 MiB. The .txt file has to
  // survive, as cleaning up is limited to the cache's own kind.
  WriteFile(FileOf(kSol), Document(Stamp(kSol, now - 3600), gold));
  WriteFile(FileOf(kNear), Document(Stamp(kNear, now - kDay, "2"), gold));
  WriteFile(FileOf(kFar), Document(Stamp(kFar, now + 60), gold));
  WriteFile(CommanderFolder() + "/1.trd", "<data><traderoutes>");
  WriteFile(CommanderFolder() + "/2.trd", "");
  // truncate extends the empty file to its full size; the added part reads as zero bytes.
  ASSERT_EQ(truncate((CommanderFolder() + "/2.trd").c_str(), 17 * 1024 * 1024), 0);
  WriteFile(CommanderFolder() + "/notes.txt", "kept");
  // Before the first sync the clock's time means nothing: nothing is read
  // or deleted.
  time_.synced = false;
  TradeRouteCacheComponent* cache = Spawn();
  ASSERT_NE(cache, nullptr);
  Frame();
  EXPECT_FALSE(cache->IsListed());
  EXPECT_TRUE(Exists(FileOf(kFar)));
  EXPECT_FALSE(cache->HasTradeRoutes(SystemAddress(kSol)));
  time_.synced = true;
  // One frame after the sync is enough to list the folder, load the good file and delete the bad
  // ones.
  Frame();
  EXPECT_TRUE(cache->IsListed());
  EXPECT_TRUE(cache->HasTradeRoutes(SystemAddress(kSol)));
  EXPECT_EQ(cache->GetRouteAmount(kSol, kNear, oSymbol(oStringA("Gold"))), 0.5f);
  EXPECT_TRUE(Exists(FileOf(kSol)));
  for (const std::string& gone :
       {FileOf(kNear), FileOf(kFar), CommanderFolder() + "/1.trd", CommanderFolder() + "/2.trd"}) {
    EXPECT_FALSE(Exists(gone)) << gone;
  }
  EXPECT_TRUE(Exists(CommanderFolder() + "/notes.txt"));
  EXPECT_EQ(cache->GetGeneration(), 1u);
  // Validity: 7 days less an hour left for Sol, the expiry age for a
  // queued system.
  EXPECT_EQ(cache->GetRemainingValidity(SystemAddress(kSol)), 7 * kDay - 3600);
  // Far's file was refused and the system hasn't been asked for, so there is nothing left to be
  // valid.
  EXPECT_EQ(cache->GetRemainingValidity(SystemAddress(kFar)), 0u);
  // A request within the renew age changes nothing; after it the system
  // is queued again while its data still shows.
  cache->RequestTradeRoutes(SystemAddress(kSol));
  EXPECT_FALSE(cache->IsPendingSystem(kSol));
  // Sol's data is now a day and an hour old, 90000 seconds against a renew age of 86400.
  time_.seconds = now + kDay;
  cache->RequestTradeRoutes(SystemAddress(kFar));
  EXPECT_TRUE(cache->IsKnownOrPending(SystemAddress(kFar)));
  EXPECT_EQ(cache->GetRemainingValidity(SystemAddress(kFar)), 7 * kDay);
  cache->RequestTradeRoutes(SystemAddress(kSol));
  EXPECT_TRUE(cache->IsPendingSystem(kSol));
  EXPECT_TRUE(cache->HasTradeRoutes(SystemAddress(kSol)));
  // Past the expiry age the system is evicted.
  server_->Script(TradeRouteCacheComponent::kRequestPath, webapi_standin::ScriptedReply{500, "", false, 0});
  // The file was stamped an hour before the start, so this puts its age at seven days and one
  // second.
  time_.seconds = now + 7 * kDay - 3600 + 1;
  RunRequests(cache);
  EXPECT_FALSE(cache->HasTradeRoutes(SystemAddress(kSol)));
  // The component answers 0 for a route it doesn't hold, unlike the -1 of the Amount helper, so 0
  // alone doesn't tell a missing route from an empty one.
  EXPECT_EQ(cache->GetRouteAmount(kSol, kNear, oSymbol(oStringA("Gold"))), 0.0f);
  EXPECT_EQ(cache->GetRouteStars(SystemAddress(kSol)), nullptr);
}

TEST_F(TradeRouteWorld, DataIsBoughtOneSystemAtATimeAndKeptAsAFile) {
  TradeRouteCacheComponent* cache = Spawn();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetTradeDataCost(SystemAddress(kSol)), 0) << "the ship's own system";
  EXPECT_EQ(cache->GetTradeDataCost(SystemAddress(kNear)), 100);
  // 50 credits do not buy another system's data: dropped, nothing sent.
  wallet_.credits = 50;
  cache->RequestTradeRoutes(SystemAddress(kNear));
  RunRequests(cache);
  EXPECT_FALSE(cache->IsKnownOrPending(SystemAddress(kNear)));
  EXPECT_TRUE(Sent().empty());
  // The ship's own system costs nothing.
  server_->Script(TradeRouteCacheComponent::kRequestPath,
                  webapi_standin::ScriptedReply{
                      200, Document("", {{kSol, kNear, "Gold", "0.5"}, {kNear, kSol, "Tea", "0.25"}}), false, 0});
  cache->RequestTradeRoutes(SystemAddress(kSol));
  RunRequests(cache);
  std::vector<webapi_standin::RecordedRequest> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PUT");
  EXPECT_NE(sent[0].query.find("cmdrId=42"), std::string::npos) << sent[0].query;
  // The final balance is the wallet less the cost: 50 less 0 here, and 150 less 100 for the second
  // purchase below.
  EXPECT_NE(sent[0].query.find("&systemAddr=10477373803&cost=0&finalBalance=50"), std::string::npos) << sent[0].query;
  EXPECT_TRUE(cache->HasTradeRoutes(SystemAddress(kSol)));
  EXPECT_EQ(cache->GetRouteAmount(kNear, kSol, oSymbol(oStringA("Tea"))), 0.25f);
  // A free purchase still goes through the wallet, with an amount of 0.
  EXPECT_EQ(wallet_.charges, (std::vector<int64_t>{0}));
  // The file is the reply with the three attributes added.
  ASSERT_TRUE(Exists(FileOf(kSol)));
  XmlDocument saved;
  {
    std::ifstream in(FileOf(kSol));
    std::stringstream text;
    text << in.rdbuf();
    // rfind limited to position 0 can match only at the very start, so the declaration must come
    // first in the file.
    EXPECT_EQ(text.str().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u);
    ASSERT_TRUE(saved.Parse(oStringA(text.str().c_str()), nullptr));
  }
  EXPECT_EQ(saved.Root()->GetAttributeUInt64("timestamp", 0), time_.seconds);
  EXPECT_EQ(saved.Root()->GetAttributeUInt64("systemaddress", 0), kSol);
  EXPECT_EQ(saved.Root()->GetAttributeInt("version", 0), 3);
  // Another system at 150 credits: 100 paid, the server's wallet taken.
  wallet_.credits = 150;
  server_->Script(TradeRouteCacheComponent::kRequestPath,
                  webapi_standin::ScriptedReply{
                      200, Document("", {{kNear, kFar, "Gold", "0.75"}}, "<credits>50</credits>"), false, 0});
  cache->RequestTradeRoutes(SystemAddress(kNear));
  RunRequests(cache);
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[1].query.find("&systemAddr=5069269509&cost=100&finalBalance=50"), std::string::npos) << sent[1].query;
  EXPECT_EQ(wallet_.charges, (std::vector<int64_t>{0, -100}));
  // The wallet receives the reply text itself and takes the new balance from it.
  EXPECT_NE(wallet_.replies.back().find("<credits>50</credits>"), std::string::npos);
  EXPECT_TRUE(Exists(FileOf(kNear)));
  // A failed request or a reply that is not taken writes nothing and
  // charges nothing; the system can be asked again.
  server_->Script(TradeRouteCacheComponent::kRequestPath, webapi_standin::ScriptedReply{503, "", false, 0});
  cache->RequestTradeRoutes(SystemAddress(kFar));
  RunRequests(cache);
  server_->Script(TradeRouteCacheComponent::kRequestPath,
                  webapi_standin::ScriptedReply{200, "<data><other/></data>", false, 0});
  // Far can be asked for again because the 503 took it off the queue. This reply arrives properly
  // but has no "traderoutes", and it ends the same way.
  cache->RequestTradeRoutes(SystemAddress(kFar));
  RunRequests(cache);
  EXPECT_FALSE(cache->IsKnownOrPending(SystemAddress(kFar)));
  EXPECT_FALSE(Exists(FileOf(kFar)));
  EXPECT_EQ(wallet_.charges.size(), 2u);
  // The routes walk in table order over every entry.
  uint32_t walked = 0;
  for (TradeRouteIterator it = cache->BeginRoutes(); it != cache->EndRoutes(); ++it) ++walked;
  // Two routes came with Sol's reply and one with Near's.
  EXPECT_EQ(walked, 3u);
}

TEST_F(TradeRouteWorld, DeletingTheCacheRemovesLinksButNotWhatTheyPointTo) {
  TradeRouteCacheComponent* cache = Spawn();
  ASSERT_NE(cache, nullptr);
  WriteFile(FileOf(kSol), "x");
  const std::string outside = gCacheRoot + "/outside";
  ASSERT_EQ(std::system(("mkdir -p '" + outside + "' && echo keep > '" + outside + "/precious'").c_str()), 0);
  // One link leads to a folder and one to a file. A deletion that went through the first would
  // take "precious" with it.
  ASSERT_EQ(symlink(outside.c_str(), (CommanderFolder() + "/link").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/precious").c_str(), (CommanderFolder() + "/file-link").c_str()), 0);
  EXPECT_TRUE(cache->DeleteCache());
  // A folder can be removed only when it is empty, so this also shows that both links are gone.
  EXPECT_FALSE(Exists(CommanderFolder()));
  EXPECT_TRUE(Exists(outside + "/precious"));
  EXPECT_FALSE(cache->DeleteCache()) << "no folder left";
}

// Sol's and Sirius's data bought from the stand-in store (0 and 100
// credits): store and client agree on the wallet, both files are written,
// a new character reads them again, and seven days on they are gone from
// memory.
TEST_F(TradeRouteWorld, RoutesBoughtFromTheStoreSurviveARestartAndExpire) {
  int64_t stored = 0;
  store_->Change([&](standin_store::StoreData& data) {
    stored = data.FindCommander(42)->credits;
    return false;
  });
  // Wallet and store start from the same balance, so comparing them after the purchases means
  // something.
  wallet_.credits = stored;
  TradeRouteCacheComponent* cache = Spawn();
  ASSERT_NE(cache, nullptr);
  cache->RequestTradeRoutes(SystemAddress(kSol));
  cache->RequestTradeRoutes(SystemAddress(1310721204ull));
  RunRequests(cache);
  // RunRequests returns as soon as no request is in flight, which can happen between the two
  // systems, so a second round covers the other one.
  RunRequests(cache);
  ASSERT_TRUE(cache->HasTradeRoutes(SystemAddress(kSol)));
  ASSERT_TRUE(cache->HasTradeRoutes(SystemAddress(1310721204ull)));
  int64_t after = 0;
  store_->Change([&](standin_store::StoreData& data) {
    after = data.FindCommander(42)->credits;
    return false;
  });
  EXPECT_EQ(after, stored - 100);
  EXPECT_EQ(wallet_.credits, after);
  EXPECT_TRUE(Exists(FileOf(kSol)));
  EXPECT_TRUE(Exists(FileOf(1310721204ull)));
  // Sirius's reply came later: its Gold to Sol replaces Sol's.
  const oSymbol gold(oStringA("Gold"));
  EXPECT_EQ(cache->GetRouteAmount(1310721204ull, kSol, gold), 0.7f);
  EXPECT_EQ(cache->GetRouteAmount(kSol, 1310721204ull, oSymbol(oStringA("Robotics"))), 0.8f);

  time_.seconds += 60;
  cache = Spawn();
  ASSERT_NE(cache, nullptr);
  Frame();
  EXPECT_TRUE(cache->HasTradeRoutes(SystemAddress(kSol)));
  EXPECT_TRUE(cache->HasTradeRoutes(SystemAddress(1310721204ull)));
  // The new character counts from zero: two files loaded, two generations.
  EXPECT_EQ(cache->GetGeneration(), 2u);
  const TradeRouteStarSet* stars = cache->GetRouteStars(SystemAddress(kSol));
  ASSERT_NE(stars, nullptr);
  EXPECT_EQ(stars->Count(), 2u);

  // Both purchases are now seven days and at least a minute old, and a single frame drops them
  // without any new request.
  time_.seconds += 7 * kDay;
  Frame();
  EXPECT_FALSE(cache->HasTradeRoutes(SystemAddress(kSol)));
  EXPECT_FALSE(cache->HasTradeRoutes(SystemAddress(1310721204ull)));
  EXPECT_EQ(cache->BeginRoutes(), cache->EndRoutes());

  // The same server's document of Sol on the system map: Sol's tree,
  // Earth's, the station's and the overview's rows as the golden text has
  // them.
  const bool pool = !UIValuePool::Exists();
  // The pool may exist already; the test creates and destroys it only if it was missing.
  if (pool) {
    ASSERT_TRUE(UIValuePool::Create(512));
  }
  std::string text, error;
  const bool made = galaxy_map_tool::SystemMapText(
      "Sol",
      [&](uint64_t address, std::string* document, std::string* why) {
        return galaxy_map_tool::FetchStarSystemDocument(server_->Port(), address, document, why);
      },
      &text, &error);
  // Destroyed before the result is asserted, since a failing ASSERT returns at once and would
  // leave the pool behind.
  if (pool) UIValuePool::Destroy();
  ASSERT_TRUE(made) << error;
  std::ifstream golden(GALAXYMAP_GOLDEN_DIR "/sol_system_map.txt");
  ASSERT_TRUE(golden.good());
  std::stringstream want;
  want << golden.rdbuf();
  // Line by line, so a difference names its line.
  std::istringstream wanted(want.str()), printed(text);
  std::string a, b;
  // The golden text sets the pace: output that is too short fails at its first missing line, and
  // output that is too long is caught after the loop.
  for (int line = 1; std::getline(wanted, a); ++line) {
    ASSERT_TRUE(std::getline(printed, b)) << "the text ends before line " << line << ": " << a;
    ASSERT_EQ(b, a) << "line " << line;
  }
  EXPECT_FALSE(std::getline(printed, b)) << "more than the golden text: " << b;
  // These rows are checked apart from the golden file, so a newly written golden file that lacks
  // them doesn't pass unnoticed.
  for (const char* row : {"shows \"Earth\": popup \"Earth\"",
                          "shows \"Piazzi Station\": popup \"Piazzi Station\": $GALAXY_MAP_INFO_controlling_faction;",
                          "    info $GALAXY_MAP_INFO_faction; | Sol Assembly"}) {
    EXPECT_NE(text.find(row), std::string::npos) << row;
  }
}

}  // namespace
