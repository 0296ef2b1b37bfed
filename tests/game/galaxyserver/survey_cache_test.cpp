// The survey client's records and requests against the stand-in web API
// (scripted replies): the request texts, the merging of the replies, the
// systems it waits for until the star-system manager has made them ready,
// the key reply, the offline rules and the scan result texts.
#include "game/galaxyserver/survey_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/player_character.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/galaxyserver/standin_galaxy_cells.h"
#include "tests/support/wait_until.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace survey_cache_test {
namespace {

// Runs the survey cache against a local web server with scripted replies and hand-made star
// systems. Requests go out through the fixture, which is also the cache's host; replies are taken
// in by repeated Update calls, and records for a system's bodies appear once the system has been
// made at the wanted level. A test therefore makes its systems, scripts the replies, calls the
// cache, pumps Update until nothing is in flight and then compares records, sent requests and
// cockpit messages. The galaxy is shared by the whole suite; the rest is built anew for each test.
constexpr uint64_t kSystem = 1000;
constexpr uint64_t kOtherSystem = 2000;
// Joins a system and a body id into one address. Body 3 of system 1000 becomes 3 * 2^55 + 1000 =
// 108086391056892904, the number expected in the body scan's query.
uint64_t Body(uint64_t system, uint32_t id) { return BodyAddress::Make(SystemAddress(system), id).Value(); }

// The star systems the test makes by hand, by address.
class FakeKilnstar final : public KilnstarStub {
 public:
  // One call to GetStarSystem as it came in, so tests can check the mode and the two key halves
  // that the cache passed.
  struct Asked {
    uint64_t address;
    uint32_t mode, low, high;
  };
  // An address that no test has registered gives an empty reference instead of an error.
  StarSystemRef FindStarSystem(SystemAddress address) override {
    const auto found = systems.find(address.Value());
    return found != systems.end() ? StarSystemRef(found->second) : StarSystemRef();
  }
  // The call is noted before the lookup, so requests for unregistered systems are seen too. Mode 2
  // stores the key but does not raise the system's level; a test does that itself with MakeReady,
  // which lets it look at the state in between.
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t mode, uint32_t low, uint32_t high) override {
    asked.push_back({address.Value(), mode, low, high});
    StarSystemRef system = FindStarSystem(address);
    if (system && mode == 2) system->SetSystemKey(low, high);
    return system;
  }
  SystemBodyRef FindBody(BodyAddress address) override {
    StarSystemRef system = FindStarSystem(address.System());
    return system ? system->FindBody(address) : SystemBodyRef();
  }
  // Plain pointers, not owned: the fixture's owned_ list keeps the systems alive.
  std::map<uint64_t, StarSystem*> systems;
  std::vector<Asked> asked;
};

// The two flags are independent, because the cache treats an offline commander with an id
// differently from one without. The id 42 is what the queries carry as cmdrId.
class FakeCharacter final : public IPlayerCharacter {
 public:
  bool HasCommanderId() const override { return hasId; }
  uint64_t GetCommanderId() const override { return 42; }
  bool IsServerCommander() const override { return server; }
  bool hasId = true;
  bool server = true;
};

// The fixture implements the host interface itself and passes its own address to the cache, so
// what the cache asks for comes from the members below and its messages land in them.
class SurveyCacheTest : public ::testing::Test, public SurveyClientHost {
 protected:
  // Building the galaxy is shared by the suite because the tests use it just as a source of system
  // records; each test makes its own cells and requests over it in SetUp.
  static void SetUpTestSuite() { galaxyserver_test::StandInGalaxyCells::StartWorld(); }
  static void TearDownTestSuite() { galaxyserver_test::StandInGalaxyCells::StopWorld(); }

  void SetUp() override {
    // A fatal check inside a helper returns from the helper alone, so without this wrapper SetUp
    // would carry on with missing cells.
    ASSERT_NO_FATAL_FAILURE(galaxy_.Make());

    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // The server has to exist before the connection is made, since the port comes from it.
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    client_ = std::make_unique<oWeb::HttpClient>();
    connection_ = new oWeb::WebApiConnection(client_->Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture takes a reference of its own, given back by the Release in TearDown.
    connection_->AddRef();
    // Connection and login refer to each other: the connection got the login's address when it was
    // made, and the login can be given the connection just afterwards.
    login_.connection = connection_;
    cache_ = std::make_unique<SurveyCache>(this);
  }

  void TearDown() override {
    // The cache goes first because it calls back into the host and may still have requests out on
    // the connection. The systems follow, before the galaxy's request cache from which they were
    // made; that one is reset last.
    cache_.reset();
    for (auto& system : owned_) system.reset();
    // The client's connections close before the server stops, which then
    // need not wait for them.
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    client_.reset();
    server_.reset();
    galaxy_.Reset();
  }

  // SurveyClientHost.
  IKilnstar* Kilnstar() override { return &kilnstar_; }
  const IPlayerCharacter* PlayerCharacter() override { return &character_; }
  // Returns a pointer into the map, or null for a system without an entry, which is how most of
  // the tests leave it.
  const SystemMetaData* FindMetaData(uint64_t system) override {
    const auto found = meta_.find(system);
    return found != meta_.end() ? &found->second : nullptr;
  }
  WebRequestContext RequestContext() override {
    WebRequestContext context;
    context.login = &login_;
    return context;
  }
  // Kind and token are joined into one string, such as "1 $INFO_scan_failed;", so a whole sequence
  // can be compared as a list.
  void PostCockpitMessage(int32_t kind, const oStringA& token) override {
    messages_.push_back(std::to_string(kind) + " " + token.Text());
  }
  bool OnRunLoopThread() override { return true; }

  // A system of stars and planets (kinds in body id order, from id 0) and
  // made at the level given (0: not yet made).
  StarSystem* MakeSystem(uint64_t address, const std::vector<uint32_t>& kinds, uint32_t level) {
    owned_.push_back(std::make_unique<StarSystem>(nullptr, galaxy_.requests->GetSystem(SystemAddress(address)), 0));
    StarSystem* system = owned_.back().get();
    // The first body made becomes the parent of the ones after it; it has no parent itself.
    SystemBody* root = nullptr;
    for (const uint32_t kind : kinds) {
      SystemBody* body = nullptr;
      // A kind other than these four makes no body, so the list passed in should hold just these;
      // otherwise the positions in the list no longer agree with the body ids.
      if (kind == kBodyStar) body = body_factory::MakeStar(nullptr, root, system);
      if (kind == kBodyPlanet) body = body_factory::MakePlanet(nullptr, root, system);
      if (kind == kBodyStation) body = body_factory::MakeStation(nullptr, root, system);
      if (kind == kBodyCluster) body = body_factory::MakeCluster(nullptr, root, system);
      if (root == nullptr) root = body;
    }
    if (level != 0) MakeReady(system, level);
    kilnstar_.systems[address] = system;
    return system;
  }
  // Plays the part of the star-system manager finishing a system. Tests that start at level 1 call
  // it midway, and the cache notices at its next Update.
  static void MakeReady(StarSystem* system, uint32_t level) {
    system->SetGenerated(level);
    system->Link();
  }

  // Compares the path alone, as the query is held separately, and returns copies, so the result
  // stays valid while more requests arrive.
  std::vector<webapi_standin::RecordedRequest> Sent(const std::string& path) {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const auto& request : server_->Requests()) {
      if (request.path == path) out.push_back(request);
    }
    return out;
  }
  // Adds up the five kinds of request the cache can have out. Systems waiting to be made are not
  // part of it, so the sum can be 0 while PendingSystems still has entries.
  size_t InFlight() const {
    return cache_->BodyScansInFlight() + cache_->MultiscansInFlight() + cache_->BodyInfosInFlight() +
           cache_->SystemInfosInFlight() + cache_->SystemKeysInFlight();
  }
  // Each round first lets the cache take in what has arrived and then counts, so a request started
  // by that same Update keeps the wait going. The result is false if it never becomes idle, so
  // callers must check it.
  bool UpdateUntilIdle() {
    return test_support::WaitUntil([&] {
      cache_->Update();
      return InFlight() == 0;
    });
  }
  // Works from the body address alone, as the system is part of it. at() throws if the record has
  // not been made yet, so tests must first bring the system to the point where records exist.
  const SurveyBodyRecord& Record(uint64_t body) {
    return cache_->Records().at(SurveyReplies::SystemOfBody(body)).bodies.at(body);
  }
  // Gives the system's bodies their records first (the pending step, run
  // with the server out of the way), then asks the server for the system's
  // survey info and waits for the reply.
  void SettleRecords(uint64_t system) {
    // While the commander is not a server one the request sends nothing, yet the system still
    // enters the pending step, which makes the body records.
    character_.server = false;
    cache_->RequestSystemInfo(system);
    cache_->Update();
    character_.server = true;
    // The reply requested below is merged into existing records, so every scannable body must have
    // one by now; the system must therefore be ready before this helper is called.
    ASSERT_EQ(cache_->Records().at(system).bodies.size(),
              static_cast<size_t>(cache_->Records().at(system).scannableBodies));
    cache_->RequestSystemInfo(system);
    ASSERT_TRUE(UpdateUntilIdle());
  }

  // Writes a survey reply for one system from pairs of body address and mask. An empty list is a
  // valid reply too: the system is known and none of its bodies has been reported.
  static std::string KnownSystems(uint64_t system, const std::vector<std::pair<uint64_t, int32_t>>& bodies) {
    std::string text = "<reply><knownSystems><s><systemAddr>" + std::to_string(system) + "</systemAddr><bodies>";
    for (const auto& [body, mask] : bodies) {
      text += "<b><bodyAddr>" + std::to_string(body) + "</bodyAddr><bitmask>" + std::to_string(mask) + "</bitmask></b>";
    }
    return text + "</bodies></s></knownSystems></reply>";
  }

  galaxyserver_test::StandInGalaxyCells galaxy_;
  std::vector<std::unique_ptr<StarSystem>> owned_;
  FakeKilnstar kilnstar_;
  FakeCharacter character_;
  std::map<uint64_t, SystemMetaData> meta_;
  // What the cache posted, in order; it is kept until a test clears it.
  std::vector<std::string> messages_;
  oWeb::test::FakeLogin login_;
  std::unique_ptr<oWeb::HttpClient> client_;
  // Counted by hand instead of by a smart pointer, and null until SetUp has got that far, so that
  // TearDown can run after a SetUp that stopped early.
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
  std::unique_ptr<SurveyCache> cache_;
};

// Queries are compared by their beginning, because further fields may follow the ones a test is
// about.
bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

TEST_F(SurveyCacheTest, BodyRecordsFollowTheServerOnceTheSystemIsReady) {
  MakeSystem(kSystem, {kBodyStar, kBodyPlanet, kBodyStation, kBodyPlanet}, 2);
  // The second entry is a body of system 9 placed under system 1000; it must be ignored when the
  // reply is merged.
  server_->Script(SurveyCache::kInfoPath, {200, KnownSystems(kSystem, {{Body(kSystem, 1), 2}, {Body(9, 1), 1}})});

  cache_->RequestSystemInfo(kSystem);
  ASSERT_EQ(cache_->PendingSystems().size(), 1u);
  // Level 2 is asked for first; a fallback to level 1 is decided later, by the reply to the key
  // request.
  EXPECT_EQ(cache_->PendingSystems()[0].wanted, 2);
  cache_->RequestSystemInfo(kSystem);  // one request while it is out
  EXPECT_EQ(cache_->SystemInfosInFlight(), 1u);
  ASSERT_TRUE(UpdateUntilIdle());
  // The records are made by the pending step once the system is ready at
  // level 2; this reply merged before or after that, so ask again now that
  // they exist.
  cache_->Update();
  ASSERT_TRUE(cache_->PendingSystems().empty());
  cache_->RequestSystemInfo(kSystem);
  ASSERT_TRUE(UpdateUntilIdle());
  const auto sent = Sent(SurveyCache::kInfoPath);
  // Three calls led to two requests, because the second call came while the first was still out.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_TRUE(StartsWith(sent[0].query, "cmdrId=42&systemAddr=1000")) << sent[0].query;

  const SurveySystemRecord& record = cache_->Records().at(kSystem);
  EXPECT_EQ(record.detailLevel, 2);
  EXPECT_EQ(record.scannableBodies, 3) << "the station is not scannable";
  EXPECT_EQ(record.bodies.count(Body(kSystem, 2)), 0u);
  EXPECT_EQ(Record(Body(kSystem, 1)).mask, 2);
  EXPECT_EQ(Record(Body(kSystem, 0)).mask, 0) << "not reported: nothing known";
  EXPECT_FALSE(Record(Body(kSystem, 0)).pending);
  EXPECT_EQ(cache_->Records().count(9), 0u) << "another system's masks are not merged";
  EXPECT_EQ(record.bodies.count(Body(9, 1)), 0u) << "nor a body listed under the wrong system";

  const SurveySystemRecord* complete = nullptr;
  EXPECT_TRUE(cache_->GetCompleteSystem(kSystem, &complete));
  // The pointer leads to the cache's own record, not to a copy, so it should not be kept past a
  // change to the cache.
  EXPECT_EQ(complete, &record);
  const SurveyBodyRecord* body = nullptr;
  EXPECT_TRUE(cache_->GetBodyRecord(Body(kSystem, 1), &body));
  // Mask 2 is bit 1 alone. That makes the bit present, but does not count as scanned.
  EXPECT_TRUE(body->HasBit(1));
  EXPECT_FALSE(body->IsScanned());
  EXPECT_TRUE(cache_->GetBodyRecord(Body(kSystem, 2), &body)) << "a station";
  // Bodies that cannot be surveyed are all answered with one shared record, hence the comparison
  // by address; no entry is added for them.
  EXPECT_EQ(body, &cache_->AlwaysKnown());
  EXPECT_TRUE(body->IsScanned() && body->IsKnown() && !body->IsPending() && !body->IsEmpty());
  bool present = false;
  EXPECT_TRUE(cache_->HasSurveyPresence(kSystem, &present));
  EXPECT_TRUE(present);
}

TEST_F(SurveyCacheTest, RecordedBitsAreSentAndTheRepliesMerged) {
  MakeSystem(kSystem, {kBodyStar, kBodyPlanet, kBodyPlanet, kBodyPlanet}, 2);
  // Needed just to supply a body from elsewhere for the refused multiscan further down.
  MakeSystem(kOtherSystem, {kBodyStar}, 2);
  server_->Script(SurveyCache::kInfoPath, {200, KnownSystems(kSystem, {})});
  SettleRecords(kSystem);
  ASSERT_EQ(Record(Body(kSystem, 3)).mask, 0);

  // A body scan: the body's system and the full address, the bit.
  server_->Script(SurveyCache::kScanPath, {200, "<reply><BitMask>2</BitMask></reply>"});
  cache_->RecordBit(Body(kSystem, 3), 1);
  cache_->RecordBit(Body(kSystem, 3), 1);
  // The second, identical call found the first still out and was dropped, so one request is
  // counted and one is sent.
  EXPECT_EQ(cache_->BodyScansInFlight(), 1u);
  EXPECT_TRUE(Record(Body(kSystem, 3)).pending);
  ASSERT_TRUE(UpdateUntilIdle());
  auto scans = Sent(SurveyCache::kScanPath);
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].method, "PUT");
  EXPECT_TRUE(StartsWith(scans[0].query, "cmdrId=42&bodyAddr=108086391056892904&systemAddr=1000&bit=1"))
      << scans[0].query;
  // The query carries the number of the bit, 1, while the reply carries the mask, 1 << 1 = 2.
  EXPECT_EQ(Record(Body(kSystem, 3)).mask, 2);
  EXPECT_FALSE(Record(Body(kSystem, 3)).pending);
  EXPECT_TRUE(messages_.empty());

  // A multiscan of bits 0 and 2 over three bodies; a second call with the
  // same bodies in another order while the first is out sends nothing, nor
  // does one with a body of another system.
  const std::vector<uint64_t> bodies = {Body(kSystem, 1), Body(kSystem, 2), Body(kSystem, 0)};
  server_->Script(SurveyCache::kMultiscanPath,
                  {200, KnownSystems(kSystem, {{Body(kSystem, 1), 5}, {Body(kSystem, 3), 7}})});
  cache_->RecordBits(kSystem, bodies, {0, 2});
  cache_->RecordBits(kSystem, {Body(kSystem, 0), Body(kSystem, 1), Body(kSystem, 2)}, {2, 0});
  cache_->RecordBits(kSystem, {Body(kSystem, 1), Body(kOtherSystem, 0)}, {0});
  EXPECT_EQ(cache_->MultiscansInFlight(), 1u);
  ASSERT_TRUE(UpdateUntilIdle());
  const auto multi = Sent(SurveyCache::kMultiscanPath);
  ASSERT_EQ(multi.size(), 1u);
  EXPECT_EQ(multi[0].method, "POST");
  // Bits 0 and 2 are combined into one overlay: 1 + 4 = 5.
  EXPECT_TRUE(StartsWith(multi[0].query, "cmdrId=42&systemAddr=1000&bitmaskOverlay=5")) << multi[0].query;
  // The bodies are sent in the order the caller gave, 1, 2, 0. Comparing them without regard to
  // order serves just to detect a repeated request.
  EXPECT_EQ(multi[0].body,
            std::to_string(bodies[0]) + "," + std::to_string(bodies[1]) + "," + std::to_string(bodies[2]));
  EXPECT_EQ(Record(Body(kSystem, 1)).mask, 5);
  // The reply reports mask 7 for body 3, which was not asked about, so the 2 from the earlier body
  // scan stays.
  EXPECT_EQ(Record(Body(kSystem, 3)).mask, 2) << "not in the request's list";
  EXPECT_FALSE(Record(Body(kSystem, 1)).pending);
  // The count of 3 matches the bodies in the request, although the reply reports just one of them.
  // The second message belongs to bit 2; a multiscan of bit 0 alone, in the session test below,
  // posts just the first.
  EXPECT_EQ(messages_, (std::vector<std::string>{"3 $INFO_discovered_new_bodies:#value=3;",
                                                 "3 $INFO_detailedsurfacescan_complete;"}));
}

TEST_F(SurveyCacheTest, FailedAndUnreadableRepliesClearPendingAndKeepMasks) {
  MakeSystem(kSystem, {kBodyStar, kBodyPlanet}, 2);
  server_->Script(SurveyCache::kInfoPath, {200, "this is not a survey reply"});
  SettleRecords(kSystem);
  // Mask -1 means that nothing is known, as opposed to 0, which means known and empty. An
  // unreadable reply must not turn the one into the other.
  EXPECT_EQ(Record(Body(kSystem, 0)).mask, -1) << "an unreadable reply tells nothing";
  EXPECT_FALSE(Record(Body(kSystem, 0)).pending);
  const SurveySystemRecord* complete = nullptr;
  // The system has records but unknown masks, so it is not complete; asking also starts a new
  // request, which the next explicit call joins instead of adding another.
  EXPECT_FALSE(cache_->GetCompleteSystem(kSystem, &complete));
  EXPECT_EQ(complete, nullptr);
  EXPECT_EQ(cache_->SystemInfosInFlight(), 1u) << "asked again";
  cache_->RequestSystemInfo(kSystem);
  EXPECT_EQ(cache_->SystemInfosInFlight(), 1u);
  ASSERT_TRUE(UpdateUntilIdle());

  struct Case {
    const char* name;
    int status;
    const char* reply;
    int32_t bit;
    std::vector<std::string> texts;
  };
  // A refusal, a reply that is not well formed and one without a mask are all treated as failed
  // scans, even with status 200. For bit 2 the completion message is still posted after the
  // failure message.
  const Case cases[] = {
      {"refused", 404, "", 1, {"1 $INFO_scan_failed;"}},
      {"not xml", 200, "<reply><bitmask>", 1, {"1 $INFO_scan_failed;"}},
      {"no mask", 200, "<reply/>", 2, {"1 $INFO_scan_failed;", "3 $INFO_detailedsurfacescan_complete;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    server_->Script(SurveyCache::kScanPath, {c.status, c.reply});
    cache_->RecordBit(Body(kSystem, 1), c.bit);
    // The record is marked pending as soon as the bit is recorded, before the server has answered.
    EXPECT_TRUE(Record(Body(kSystem, 1)).pending);
    ASSERT_TRUE(UpdateUntilIdle());
    // The bit is not entered locally while online, so after a failed scan the mask is still the
    // unknown -1 from before.
    EXPECT_EQ(Record(Body(kSystem, 1)).mask, -1);
    EXPECT_FALSE(Record(Body(kSystem, 1)).pending);
    EXPECT_EQ(messages_, c.texts);
  }
}

TEST_F(SurveyCacheTest, TheSystemKeyDecidesTheDetailLevel) {
  // Level 1 is below the level wanted, which forces the cache to ask for a key before it can have
  // records.
  StarSystem* keyed = MakeSystem(kSystem, {kBodyStar, kBodyPlanet}, 1);
  MakeSystem(kOtherSystem, {kBodyStar}, 1);
  server_->Script(SurveyCache::kInfoPath, {200, KnownSystems(kSystem, {})});
  // 4294967301 is 2^32 + 5, so the manager must be given 5 as the low half and 1 as the high half.
  // A key below 2^32 would not show a swapped or lost half.
  server_->Script(SurveyCache::kKeyPath, {200, "<reply><systemKey>4294967301</systemKey></reply>"});

  // Made at level 1 only: the pending step asks for the key.
  cache_->RequestSystemInfo(kSystem);
  ASSERT_TRUE(UpdateUntilIdle());
  cache_->Update();
  ASSERT_EQ(Sent(SurveyCache::kKeyPath).size(), 1u);
  EXPECT_TRUE(StartsWith(Sent(SurveyCache::kKeyPath)[0].query, "cmdrId=42&systemAddr=1000"));
  ASSERT_TRUE(UpdateUntilIdle());
  ASSERT_FALSE(kilnstar_.asked.empty());
  EXPECT_EQ(kilnstar_.asked.back().address, kSystem);
  EXPECT_EQ(kilnstar_.asked.back().mode, 2u);
  EXPECT_EQ(kilnstar_.asked.back().low, 5u);
  EXPECT_EQ(kilnstar_.asked.back().high, 1u);
  EXPECT_EQ(cache_->Records().at(kSystem).systemKey, 4294967301ull);
  EXPECT_TRUE(cache_->Records().at(kSystem).keyReceived);
  // Having the key is not enough: the detail level stays at 0, and the system remains pending and
  // marked as requested, until it has actually been made.
  EXPECT_EQ(cache_->Records().at(kSystem).detailLevel, 0);
  ASSERT_EQ(cache_->PendingSystems().size(), 1u);
  EXPECT_TRUE(cache_->PendingSystems()[0].requested);

  // The manager makes it at level 2: the records appear, unknown online.
  MakeReady(keyed, 2);
  cache_->Update();
  EXPECT_TRUE(cache_->PendingSystems().empty());
  EXPECT_EQ(cache_->Records().at(kSystem).detailLevel, 2);
  EXPECT_EQ(cache_->Records().at(kSystem).systemKey, 4294967301ull) << "the star system's own key";
  // Records made while online start unknown and pending, since their masks are still to come from
  // the server.
  EXPECT_EQ(Record(Body(kSystem, 1)).mask, -1);
  EXPECT_TRUE(Record(Body(kSystem, 1)).pending);

  // No key (204): the system is to be generated at level 1.
  server_->Script(SurveyCache::kKeyPath, {204, ""});
  // Starts as true so that the false below proves the call writes its result even when it has no
  // answer.
  bool present = true;
  // Asking about presence is itself enough to start the key request for a system that is not
  // ready.
  EXPECT_FALSE(cache_->HasSurveyPresence(kOtherSystem, &present));
  EXPECT_FALSE(present);
  ASSERT_TRUE(UpdateUntilIdle());
  EXPECT_EQ(kilnstar_.asked.back().address, kOtherSystem);
  EXPECT_EQ(kilnstar_.asked.back().mode, 1u);
  for (const SurveyPendingSystem& entry : cache_->PendingSystems()) {
    EXPECT_NE(entry.wanted, 2) << "the level-2 wish was dropped";
  }
  // The level-1 wish is met by the system as it is.
  cache_->Update();
  EXPECT_EQ(cache_->Records().at(kOtherSystem).detailLevel, 1);
  EXPECT_EQ(cache_->Records().at(kOtherSystem).scannableBodies, 1);
  // A system that was given no key keeps 0 here, although it now has its records.
  EXPECT_EQ(cache_->Records().at(kOtherSystem).systemKey, 0u);
}

TEST_F(SurveyCacheTest, OfflineBitsAreSetLocallyAndNothingIsSent) {
  // Includes a cluster, which is scannable like the star and the planet, so three records are
  // expected.
  MakeSystem(kSystem, {kBodyStar, kBodyPlanet, kBodyCluster}, 2);
  struct Case {
    const char* name;
    bool hasId;
    int32_t initial;
  };
  // Kept by no server: with a commander id the bodies start unknown;
  // without one, known and empty.
  for (const Case& c : {Case{"with id", true, -1}, Case{"without id", false, 0}}) {
    SCOPED_TRACE(c.name);
    // Both cases use the same system; without clearing, the second would find the masks set by the
    // first.
    cache_->Clear();
    character_.server = false;
    character_.hasId = c.hasId;
    cache_->RequestSystemInfo(kSystem);
    cache_->Update();
    ASSERT_EQ(cache_->Records().at(kSystem).scannableBodies, 3);
    EXPECT_EQ(Record(Body(kSystem, 1)).mask, c.initial);

    cache_->RecordBit(Body(kSystem, 1), 2);
    EXPECT_EQ(Record(Body(kSystem, 1)).mask, 4) << "the bit alone, never -1 | 4";
    cache_->RecordBit(Body(kSystem, 1), 0);
    // Bit 0 is added to what is there: 4 + 1 = 5.
    EXPECT_EQ(Record(Body(kSystem, 1)).mask, 5);
    cache_->RecordBits(kSystem, {Body(kSystem, 0), Body(kSystem, 2)}, {0, 1});
    // Bits 0 and 1 give 1 + 2 = 3 from either starting value, so an unknown mask is again replaced
    // and not combined.
    EXPECT_EQ(Record(Body(kSystem, 0)).mask, 3);
    EXPECT_TRUE(Record(Body(kSystem, 2)).IsScanned());
    EXPECT_EQ(InFlight(), 0u);
  }
  // Checked after both cases, and for every path: no survey info or key was requested either, not
  // just no scan.
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(SurveyCacheTest, FullySurveyedSystemsAnswerTheAlwaysKnownRecordOnceReady) {
  StarSystem* surveyed = MakeSystem(kSystem, {kBodyStar, kBodyPlanet}, 1);
  meta_[kSystem].surveyState = SurveyCache::kFullySurveyed;
  // Stands in for the key: the manager is asked for level 2 with 77 at once, without first waiting
  // for a key from the server.
  meta_[kSystem].surveyParameters = 77;
  EXPECT_TRUE(cache_->IsSystemListed(kSystem));
  EXPECT_FALSE(cache_->IsSystemListed(kOtherSystem));
  bool present = true;
  // The listing alone does not yield an answer; the system is still at level 1, so the call
  // reports false until it is ready.
  EXPECT_FALSE(cache_->HasSurveyPresence(kSystem, &present));
  EXPECT_FALSE(present);
  ASSERT_FALSE(kilnstar_.asked.empty());
  EXPECT_EQ(kilnstar_.asked.back().mode, 2u);
  EXPECT_EQ(kilnstar_.asked.back().low, 77u);

  server_->Script(SurveyCache::kInfoPath, {200, KnownSystems(kSystem, {})});
  MakeReady(surveyed, 2);
  SettleRecords(kSystem);
  EXPECT_TRUE(cache_->HasSurveyPresence(kSystem, &present));
  EXPECT_TRUE(present);
  const SurveyBodyRecord* record = nullptr;
  EXPECT_TRUE(cache_->GetBodyRecord(Body(kSystem, 1), &record));
  // The body has a record of its own with an empty mask by now, but for a fully surveyed system
  // the shared record takes precedence.
  EXPECT_EQ(record, &cache_->AlwaysKnown());
}

TEST_F(SurveyCacheTest, ASessionWithTheStandInSurveyStoreKeepsWhatWasScanned) {
  StarSystem* keyed = MakeSystem(kSystem, {kBodyStar, kBodyPlanet, kBodyPlanet}, 1);
  webapi_standin::SurveyOffer offer;
  offer.key = 4321;
  // From here on the server answers from its own store instead of from scripted replies, so key,
  // scans and masks have to agree with one another.
  server_->Survey().SetOffer(kSystem, offer);

  // Level 1 only: the key comes from the store and the manager is asked
  // for the system at level 2 with it.
  cache_->RequestSystemInfo(kSystem);
  ASSERT_TRUE(UpdateUntilIdle());
  ASSERT_FALSE(kilnstar_.asked.empty());
  EXPECT_EQ(kilnstar_.asked.back().mode, 2u);
  EXPECT_EQ(kilnstar_.asked.back().low, 4321u);
  MakeReady(keyed, 2);
  cache_->Update();
  ASSERT_EQ(cache_->Records().at(kSystem).detailLevel, 2);
  cache_->RequestSystemInfo(kSystem);
  ASSERT_TRUE(UpdateUntilIdle());
  EXPECT_EQ(Record(Body(kSystem, 1)).mask, 0) << "the store knew nothing yet";

  cache_->RecordBits(kSystem, {Body(kSystem, 0), Body(kSystem, 1), Body(kSystem, 2)}, {0});
  ASSERT_TRUE(UpdateUntilIdle());
  cache_->RecordBit(Body(kSystem, 1), 1);
  ASSERT_TRUE(UpdateUntilIdle());
  // Bit 0 from the multiscan and bit 1 from the body scan add up in the store: 1 + 2 = 3.
  EXPECT_EQ(Record(Body(kSystem, 1)).mask, 3);
  // The store files masks by commander and system, and holds the same values the cache shows.
  EXPECT_EQ(server_->Survey().Masks(42, kSystem),
            (std::map<uint64_t, int32_t>{{Body(kSystem, 0), 1}, {Body(kSystem, 1), 3}, {Body(kSystem, 2), 1}}));
  // The successful body scan of bit 1 posts nothing; the one message comes from the multiscan.
  EXPECT_EQ(messages_, std::vector<std::string>{"3 $INFO_discovered_new_bodies:#value=3;"});

  // The next session learns it all back from the server.
  cache_ = std::make_unique<SurveyCache>(this);
  // The new cache has no records, so the first reply may arrive before they exist. The Update
  // after it makes them, and the second request brings masks that can then be merged.
  cache_->RequestSystemInfo(kSystem);
  ASSERT_TRUE(UpdateUntilIdle());
  cache_->Update();
  cache_->RequestSystemInfo(kSystem);
  ASSERT_TRUE(UpdateUntilIdle());
  const SurveySystemRecord* complete = nullptr;
  ASSERT_TRUE(cache_->GetCompleteSystem(kSystem, &complete));
  EXPECT_EQ(complete->bodies.at(Body(kSystem, 1)).mask, 3);
  EXPECT_EQ(complete->bodies.at(Body(kSystem, 2)).mask, 1);
  // The star system outlived the old cache and still has the key, so the new session has it as
  // well.
  EXPECT_EQ(complete->systemKey, 4321u);
}

TEST(SurveyBodyKinds, BitsByBodyKind) {
  // Kinds 0 pair centre, 1 star, 2 planet, 3 ring, 4 belt, 5, 6 station, 7
  // cluster.
  const bool scannable[8] = {false, true, true, false, false, false, false, true};
  const bool surface[8] = {false, true, true, false, false, false, false, false};
  for (uint32_t kind = 0; kind < 8; ++kind) {
    // Names the kind in a failure, since the checks in the loop read the same for each of them.
    SCOPED_TRACE(kind);
    EXPECT_EQ(SurveyCache::IsScannable(kind), scannable[kind]);
    EXPECT_EQ(SurveyCache::CanHold(kind, 0), scannable[kind]);
    EXPECT_EQ(SurveyCache::CanHold(kind, 1), scannable[kind]);
    EXPECT_EQ(SurveyCache::CanHold(kind, 2), surface[kind]);
    // Bits 2 and 3 are for stars and planets; a cluster can be scanned but holds just bits 0 and
    // 1.
    EXPECT_EQ(SurveyCache::CanHold(kind, 3), surface[kind]);
    EXPECT_FALSE(SurveyCache::CanHold(kind, 4));
  }
  // A new record starts with mask -1 and pending, the same state as a body whose reply has not
  // come.
  SurveyBodyRecord unknown;
  EXPECT_FALSE(unknown.IsKnown());
  EXPECT_TRUE(unknown.HasBit(33)) << "bit 33 is bit 1; -1 has every bit";
  EXPECT_TRUE(unknown.IsPending());
}

}  // namespace
}  // namespace survey_cache_test
