// The server exerciser: its tables (letters, values, kind pairs, account
// patterns), a unit's circle and its stages over a recording client, and
// the activity's spawning, typed '+', stopping and teardown.
#include "game/devtools/server_exerciser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/galactic_regions.h"
#include "game/devtools/exerciser_net_client.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/xml/xml_document.h"

namespace server_exerciser_test {

// The tests form a body's address by OR-ing its id, shifted left by 55, into this value. Its bits
// from 55 up must therefore stay clear.
constexpr uint64_t kSolAddress = 0x0000123456789AB0ull;

// What a unit's client was asked, and the answers the test gives it.
struct ClientState {
  bool loggedIn = false;
  bool ids = false;
  bool tornDown = false;
  int ticks = 0;
  int connects = 0;
  int kills = 0;
  int leaves = 0;
  int admin = 0;  // its address stands for the admin once set
  std::vector<IslandClaimInfo> requests;
  std::vector<DoubleTransform> requestRecords;
  std::vector<oMatrix44d> positions;
  std::vector<std::pair<float, float>> positionValues;
  std::vector<uint64_t> joined;
  // The claim exists from the start, before it is asked for. A test can thus grant it ahead of the
  // request or long after it.
  std::shared_ptr<IslandClaim> claim = std::make_shared<IslandClaim>(0);
};

// The unit owns its client, but the state is shared with the test. That way the test can change
// the answers between two frames and still read the counts when the unit has let go of its client.
class RecordingClient final : public IExerciserClient {
 public:
  explicit RecordingClient(std::shared_ptr<ClientState> state) : state_(std::move(state)) {}
  void Tick(float) override { ++state_->ticks; }
  bool IsLoggedIn() const override { return state_->loggedIn; }
  bool CanAllocateIds() const override { return state_->ids; }
  void Connect() override { ++state_->connects; }
  // The unit under test only needs to know whether there is an admin, and prints the address. The
  // address of a field does for that; Register and Requester below borrow other fields in the same
  // way, so the three addresses differ.
  const void* ServerAdmin() const override { return state_->admin != 0 ? &state_->admin : nullptr; }
  const void* Register() const override { return &state_->ticks; }
  const void* Requester() const override { return &state_->connects; }
  // The same claim is handed out at each request. A second request would show in the length of the
  // lists, not in the claim.
  std::shared_ptr<IslandClaim> RequestLocation(const DoubleTransform& record, const IslandClaimInfo& request) override {
    state_->requestRecords.push_back(record);
    state_->requests.push_back(request);
    return state_->claim;
  }
  // The position must be sent on the very claim the request returned, so the two addresses are
  // compared.
  void SendPosition(IslandClaim& claim, const DoubleTransform& record, float first, float second) override {
    EXPECT_EQ(&claim, state_->claim.get());
    state_->positions.push_back(record.matrix);
    state_->positionValues.emplace_back(first, second);
  }
  void JoinSession(const oNet2::MachineHandle&, uint64_t sessionId) override { state_->joined.push_back(sessionId); }
  void LeaveSession() override { ++state_->leaves; }
  void KillRoot() override { ++state_->kills; }
  bool IsRootTornDown() const override { return state_->tornDown; }

 private:
  std::shared_ptr<ClientState> state_;
};

// Grants the claim with empty handles, which is enough to let a unit out of kWaitForLocation.
void Claim(ClientState& state) { state.claim->OnClaimed(SessionHandle(), SessionHandle(), {}); }

// Smallest and largest radius and speed are equal, so the orbit is the same in each run whatever
// is drawn from the ranges. The tests can then work out positions by hand.
ExerciserData Record() {
  ExerciserData data;
  data.systemName = "Sol";
  data.bodyId = 3;
  data.base[0] = 10.0;
  data.base[1] = 20.0;
  data.base[2] = 30.0;
  data.radiusMin = data.radiusMax = 5.0f;
  data.speedMin = data.speedMax = 5.0f;  // one radian a second
  data.updateDistance = 1.0f;
  data.request[0] = 100.0f;
  data.request[1] = 200.0f;
  data.request[2] = 300.0f;
  return data;
}

// Global because the log observer is a plain function that can't capture a fixture. The Unit
// fixture empties it before each test.
std::vector<std::string> gLog;
// Only lines of level 0 are kept, so a test can count its own line without others getting in
// between.
void KeepLine(uint32_t level, const oStringA& line, void*) {
  if (level == 0) gLog.emplace_back(line.Text());
}

// Seven units are enough to see the wrap: 5 gives the same letter and value as 0, and 6 the same
// as 1.
TEST(ExerciserTables, LettersAndValuesRepeatEveryFiveUnits) {
  const std::pair<char, uint64_t> expected[] = {{'a', 23625},     {'b', 100000149}, {'c', 100000514}, {'d', 100000151},
                                                {'e', 100000899}, {'a', 23625},     {'b', 100000149}};
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ExerciserLetter(i), expected[i].first);
    EXPECT_EQ(ExerciserLetterValue(i), expected[i].second);
  }
}

// Multiples of 13 give (1, 0), multiples of 11 give (4, 0), multiples of 7 give (0, 0), and the
// rest (-1, -1). The number counts from 1. 11 and 13 first meet at 143, outside this range, so
// their order isn't tested.
TEST(ExerciserTables, KindPairsOfTheFirstHundredAdmins) {
  const std::vector<uint32_t> ones = {13, 26, 39, 52, 65, 78};           // 91 is 7 x 13
  const std::vector<uint32_t> fours = {11, 22, 33, 44, 55, 66, 88, 99};  // 77 is 7 x 11
  for (uint32_t k = 1; k <= 100; ++k) {
    SCOPED_TRACE(k);
    const ExerciserKindPair pair = ExerciserKindPairFor(k);
    int32_t first = -1;
    int32_t second = -1;
    // Seven is asked first because it wins where two rules meet: 77 is also a multiple of 11 and
    // 91 of 13, and both must give (0, 0).
    if (k % 7 == 0) {
      first = second = 0;
    } else if (std::find(ones.begin(), ones.end(), k) != ones.end()) {
      first = 1, second = 0;
    } else if (std::find(fours.begin(), fours.end(), k) != fours.end()) {
      first = 4, second = 0;
    }
    EXPECT_EQ(pair.first, first);
    EXPECT_EQ(pair.second, second);
  }
}

TEST(ExerciserTables, APatternTakesTheLetterInItsOnePlaceholderAndIsNeverAFormat) {
  const std::pair<const char*, const char*> cases[] = {
      {"unit%c@test.lan", "unitc@test.lan"},
      {"pw%c12345", "pwc12345"},
      {"%c", "c"},
      {"unit@test.lan", ""},  // no placeholder
      {"%c%c", ""},           // two
      {"%s%n%c", "%s%nc"},    // other conversions stay text
      {"", ""},
  };
  // A pattern without exactly one placeholder gives an empty text instead of a guess. In "%s%n%c"
  // just the two characters of %c are replaced; the rest is copied as it stands.
  for (const auto& [pattern, filled] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_STREQ(FillExerciserPattern(oStringA(pattern), 'c').Text(), filled);
  }
}

TEST(ExerciserTables, PatternsAreReadFromTheSettingsSectionAsElementsOrAttributes) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"<Settings><ServerExerciser><AccountPattern>u%c@x.lan</AccountPattern>"
       "<PasswordPattern>p%c</PasswordPattern></ServerExerciser></Settings>",
       {"u%c@x.lan", "p%c"}},
      {"<Settings><ServerExerciser AccountPattern=\"a%c\" PasswordPattern=\"b%c\"/></Settings>", {"a%c", "b%c"}},
      {"<ServerExerciser AccountPattern=\"a%c\"/>", {"a%c", ""}},
      {"<Settings/>", {"", ""}},
  };
  // The section may be the document's root or lie below it. A pattern that isn't given comes back
  // empty and leaves the other one untouched, as the case with only an account shows.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    XmlDocument document;
    ASSERT_TRUE(document.Parse(text, std::strlen(text), nullptr));
    const ExerciserPatterns patterns = ReadExerciserPatterns(document.Root());
    EXPECT_STREQ(patterns.account.Text(), expected.first);
    EXPECT_STREQ(patterns.password.Text(), expected.second);
  }
  // A null root is allowed and counts as settings without the section.
  EXPECT_TRUE(ReadExerciserPatterns(nullptr).account.IsEmpty());
}

TEST(ExerciserTables, TheServerAddressIsReadFromTheSettingsSectionOrRefused) {
  struct Case {
    const char* xml;
    bool read;
    uint32_t ipv4;
    uint16_t port;
  };
  const Case cases[] = {
      {"<AppConfig><ServerExerciser><ServerAddress>127.0.0.1:4100</ServerAddress></ServerExerciser></AppConfig>", true,
       0x7F000001u, 4100},
      {"<ServerExerciser ServerAddress=\"10.1.2.3:80\"/>", true, 0x0A010203u, 80},
      {"<AppConfig><ServerExerciser/></AppConfig>", false, 0, 0},
      {"<AppConfig><ServerExerciser><ServerAddress>127.0.0.1</ServerAddress></ServerExerciser></AppConfig>", false, 0,
       0},
      {"<AppConfig><ServerExerciser><ServerAddress>0.0.0.0:4100</ServerAddress></ServerExerciser></AppConfig>", false,
       0, 0},
      {"<AppConfig><ServerExerciser><ServerAddress>server:4100</ServerAddress></ServerExerciser></AppConfig>", false, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlDocument document;
    ASSERT_TRUE(document.Parse(oStringA(c.xml), nullptr));
    // Filled with values no case expects, so that a refusal which still wrote into the address
    // would be noticed.
    oNet2::Address address;
    address.ipv4 = 0x01020304u;
    address.port = 9;
    EXPECT_EQ(ReadExerciserServerAddress(document.Root(), address), c.read);
    EXPECT_EQ(address.ipv4, c.read ? c.ipv4 : 0x01020304u);
    EXPECT_EQ(address.port, c.read ? c.port : 9);
  }
}

TEST(ExerciserTables, TheRequestGoesOntoTheClaimRecordInFieldOrder) {
  ExerciserLocationRequest request;
  request.values[0] = 1.5f;
  request.values[1] = 2.5f;
  request.values[2] = 3.5f;
  request.letterValue = 100000514;
  request.kinds = {4, 0};
  IslandClaimInfo info = request.ToClaimInfo();
  EXPECT_EQ(info.a, 1.5f);
  EXPECT_EQ(info.b, 2.5f);
  EXPECT_EQ(info.c, 3.5f);
  // The request has nothing for d, so it stays zero. The letter value goes to e and the kind pair
  // to f and g.
  EXPECT_EQ(info.d, 0.0f);
  EXPECT_EQ(info.e, 100000514u);
  EXPECT_EQ(info.f, 4u);
  EXPECT_EQ(info.g, 0u);
  EXPECT_EQ(info.h, 0u);
  EXPECT_FALSE(info.i || info.j);
  // The kinds are signed and the record's field is 64 bits wide. -1 has to be carried over with
  // its sign and fill all 64 bits; widened without it, f would be 0xFFFFFFFF.
  request.kinds = {-1, -1};
  EXPECT_EQ(request.ToClaimInfo().f, 0xFFFFFFFFFFFFFFFFull);
}

TEST(ExerciserOrbit, StartsAtTheBasePointAndCirclesTheCentreOneRadiusAway) {
  ExerciserOrbit orbit;
  const double base[3] = {10.0, 20.0, 30.0};
  // H need not be square to A: only the plane they span counts.
  orbit.Set(oVector3d{1.0, 0.0, 0.0}, oVector3d{1.0, 1.0, 0.0}, base, 5.0, 5.0);
  // The centre lies one radius along A from the base: 10 + 5 = 15. The angular speed is speed over
  // radius, 5 / 5. B stands square to the plane of A and H: (1, 0, 0) x (1, 1, 0) = (0, 0, 1).
  EXPECT_DOUBLE_EQ(orbit.Centre().x, 15.0);
  EXPECT_DOUBLE_EQ(orbit.AngularSpeed(), 1.0);
  EXPECT_DOUBLE_EQ(orbit.AxisB().z, 1.0);
  oVector3d p = orbit.Position();
  EXPECT_DOUBLE_EQ(p.x, 10.0);
  EXPECT_DOUBLE_EQ(p.y, 20.0);
  EXPECT_DOUBLE_EQ(p.z, 30.0);
  // The start counts as already sent, so the first point goes out only after the unit has moved
  // far enough from the base.
  EXPECT_DOUBLE_EQ(orbit.LastSent().x, 10.0);

  // A quarter turn: the centre plus r·B.
  ASSERT_TRUE(orbit.Advance(static_cast<float>(M_PI / 2), 1.0, &p));
  // At angle t the point is centre - r·cos t·A + r·sin t·B. At a quarter turn the cosine is 0,
  // which leaves (15, 20, 30 + 5).
  EXPECT_NEAR(p.x, 15.0, 1e-6);
  EXPECT_NEAR(p.y, 20.0, 1e-6);
  EXPECT_NEAR(p.z, 35.0, 1e-6);
  EXPECT_NEAR(orbit.LastSent().z, 35.0, 1e-6);
}

TEST(ExerciserOrbit, APointIsSentOnlyWhenStrictlyFartherThanTheDistanceFromTheLastSent) {
  ExerciserOrbit orbit;
  const double base[3] = {0.0, 0.0, 0.0};
  orbit.Set(oVector3d{1.0, 0.0, 0.0}, oVector3d{0.0, 1.0, 0.0}, base, 100.0, 1.0);  // 0.01 rad/s
  oVector3d p{};
  // Not moved at all: not farther than 0.
  EXPECT_FALSE(orbit.Advance(0.0f, 0.0, &p));
  // Each step moves about 1; with 1.5 the first step is not enough, the
  // second (measured from the start, not from the first step) is.
  EXPECT_FALSE(orbit.Advance(1.0f, 1.5, &p));
  // The angle moves on even when nothing is sent. After two steps it is 0.02 rad, a distance of
  // about 2 from the start and more than 1.5.
  EXPECT_TRUE(orbit.Advance(1.0f, 1.5, &p));
  const oVector3d sent = orbit.LastSent();
  // Now the distance counts from the point just sent, so one step of about 1 is too little again.
  // A refused point must leave LastSent alone, or slow units would never send.
  EXPECT_FALSE(orbit.Advance(1.0f, 1.5, &p));
  EXPECT_DOUBLE_EQ(orbit.LastSent().x, sent.x);
  EXPECT_DOUBLE_EQ(orbit.LastSent().z, sent.z);
}

// Units made here are advanced by hand and get fixed axes. All units of one test share a single
// ClientState, so its lists hold the calls of all of them in order.
class Unit : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = Record();
    setup_.index = 7;
    setup_.letter = 'c';
    setup_.letterValue = 100000514;
    setup_.bodyAddress = kSolAddress | (3ull << 55);
    // The setup only points at the record. Both are members of the fixture and so outlive the
    // units, which are local to the tests.
    setup_.data = &data_;
    // The count of admins is shared by all units of the process and decides the kind pair of the
    // next request. Without the reset the pairs would depend on which tests ran before.
    ExerciserUnit::ResetAdminCount();
    gLog.clear();
    SetObjectLogObserver(&KeepLine, nullptr);
  }
  // The observer is global too, so it is taken out again and later tests don't write into gLog.
  void TearDown() override { SetObjectLogObserver(nullptr, nullptr); }
  std::unique_ptr<ExerciserUnit> Make() {
    return std::make_unique<ExerciserUnit>(setup_, std::make_unique<RecordingClient>(state_), oVector3d{1.0, 0.0, 0.0},
                                           oVector3d{0.0, 1.0, 0.0}, 0.0, 0.0);
  }

  ExerciserData data_;
  ExerciserUnitSetup setup_;
  std::shared_ptr<ClientState> state_ = std::make_shared<ClientState>();
};

// Changes one answer of the client at a time and looks at the stage after each frame, so a stage
// that leaves too early or asks twice is caught where it happens.
TEST_F(Unit, EachStageWaitsForItsConditionAndTheNextRunsInTheSameFrame) {
  std::unique_ptr<ExerciserUnit> unit = Make();
  // The record is complete at construction: the body's address, unturned axes and the base point
  // as position.
  EXPECT_EQ(unit->Record().frameKey, kSolAddress | (3ull << 55));
  EXPECT_EQ(unit->Record().matrix.rows[3][0], 10.0);
  EXPECT_EQ(unit->Record().matrix.rows[0][0], 1.0);

  unit->Advance(0.1f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kWaitForLogin);
  // The client is ticked even while the unit waits; otherwise it could never get as far as being
  // logged in.
  EXPECT_EQ(state_->ticks, 1);
  state_->loggedIn = true;
  unit->Advance(0.1f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kWaitForIds);
  EXPECT_EQ(state_->connects, 0);
  state_->ids = true;
  // Connecting belongs to the move out of kWaitForIds and not to the waiting that follows, which
  // is why the next frame leaves the count at 1.
  unit->Advance(0.1f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kWaitForAdmin);
  EXPECT_EQ(state_->connects, 1);
  unit->Advance(0.1f);
  EXPECT_EQ(state_->connects, 1) << "the connect step runs once";
  EXPECT_TRUE(state_->requests.empty());

  state_->admin = 1;
  unit->Advance(0.1f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kWaitForLocation);
  ASSERT_EQ(state_->requests.size(), 1u);
  EXPECT_EQ(state_->requests[0].a, 100.0f);
  EXPECT_EQ(state_->requests[0].c, 300.0f);
  EXPECT_EQ(state_->requests[0].e, 100000514u);
  // This is admin number 1, whose kind pair is (-1, -1); -1 fills all 64 bits.
  EXPECT_EQ(state_->requests[0].f, 0xFFFFFFFFFFFFFFFFull) << "the first admin takes (-1, -1)";
  EXPECT_EQ(state_->requestRecords[0].frameKey, kSolAddress | (3ull << 55));
  EXPECT_EQ(ExerciserUnit::AdminCount(), 1u);
  ASSERT_EQ(gLog.size(), 1u);
  // The addresses in the line differ from run to run, so only the text around them is compared.
  EXPECT_EQ(gLog[0].rfind("ServerExerciser:Advance:Stage_GetServerAdmin - admin=", 0), 0u);
  EXPECT_NE(gLog[0].find(" - from SAR="), std::string::npos);
  EXPECT_NE(gLog[0].find(", with SIR="), std::string::npos);

  unit->Advance(0.1f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kWaitForLocation);
  Claim(*state_);
  // Active: flying at once; 0.5 rad on a radius of 5 is about 2.47 from the
  // start, more than the update distance of 1.
  unit->Advance(0.5f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kFlying);
  ASSERT_EQ(state_->positions.size(), 1u);
  // The two values sent with a position are the first two of the location request, 100 and 200.
  EXPECT_EQ(state_->positionValues[0], std::make_pair(100.0f, 200.0f));
  EXPECT_NEAR(state_->positions[0].rows[3][0], 15.0 - 5.0 * std::cos(0.5), 1e-9);
  EXPECT_NEAR(state_->positions[0].rows[3][2], 30.0 + 5.0 * std::sin(0.5), 1e-9);
  // The unit's own record follows what was sent.
  EXPECT_EQ(unit->Record().matrix.rows[3][0], state_->positions[0].rows[3][0]);
  // 0.1 rad is 0.5 away: not sent.
  unit->Advance(0.1f);
  EXPECT_EQ(state_->positions.size(), 1u);
  EXPECT_EQ(state_->requests.size(), 1u) << "one location request";
}

// Everything a stage could wait for is granted before the unit exists. A single Advance must then
// go from login to the first position, moving about 2.47 in its half second and so passing the
// update distance of 1.
TEST_F(Unit, AllStagesThatHoldRunInOneFrame) {
  state_->loggedIn = state_->ids = true;
  state_->admin = 1;
  Claim(*state_);
  std::unique_ptr<ExerciserUnit> unit = Make();
  unit->Advance(0.5f);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kFlying);
  EXPECT_EQ(state_->connects, 1);
  EXPECT_EQ(state_->requests.size(), 1u);
  EXPECT_EQ(state_->positions.size(), 1u);
}

TEST_F(Unit, StoppingLeavesTheSessionAndKillsTheRootOnceAndNothingRunsAfterwards) {
  std::unique_ptr<ExerciserUnit> unit = Make();
  unit->OnJoinSession(oNet2::MachineHandle(), 0x51000000000000A1ull);
  EXPECT_EQ(state_->joined, std::vector<uint64_t>{0x51000000000000A1ull});
  unit->Stop();
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kStopped);
  EXPECT_EQ(state_->leaves, 1);
  EXPECT_EQ(state_->kills, 1);
  unit->Stop();
  EXPECT_EQ(state_->leaves, 1) << "a stopped unit ignores a second stop";
  EXPECT_EQ(state_->kills, 1);
  state_->loggedIn = true;
  unit->Advance(0.1f);
  // Advance was first called after the stop and must return before it reaches the client, even
  // though the login would now hold.
  EXPECT_EQ(state_->ticks, 0);
  EXPECT_EQ(unit->GetStage(), ExerciserUnit::kStopped);
}

// Each unit gets as far as its request in one Advance, so the shared count runs from 1 to 7 in the
// order of the units. The sixth still has the pair (-1, -1), and the seventh, a multiple of 7, has
// (0, 0).
TEST_F(Unit, TheSeventhAdminAsksWithKindsZero) {
  state_->loggedIn = state_->ids = true;
  state_->admin = 1;
  std::vector<std::unique_ptr<ExerciserUnit>> units;
  for (int i = 0; i < 7; ++i) {
    units.push_back(Make());
    units.back()->Advance(0.1f);
  }
  ASSERT_EQ(state_->requests.size(), 7u);
  EXPECT_EQ(state_->requests[5].f, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(state_->requests[6].f, 0u);
}

// --- the activity ---------------------------------------------------------------------

class SolRegions final : public IGalacticRegion {
 public:
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  // Knows one system; another name, or none, gives address 0. The null check has to come before
  // strcmp.
  SystemAddress FindSystemByName(const char* name, bool) override {
    return SystemAddress(name != nullptr && std::strcmp(name, "Sol") == 0 ? kSolAddress : 0);
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
};

// Offers the regions and, if a test sets them, the clients. With clients left null the lookup
// answers null, and an exerciser without a maker of its own then has nothing to make units with.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IExerciserClients>()) return clients;
    return id == InterfaceIdFor<IGalacticRegion>() ? static_cast<IGalacticRegion*>(regions) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  SolRegions* regions = nullptr;
  IExerciserClients* clients = nullptr;
};

class Exerciser : public ::testing::Test {
 protected:
  // The block: the key, the record's slot, the 60-byte record, the name.
  static constexpr uint32_t kWords = 2 + 15 + 4;

  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    owner_.regions = &regions_;
  }
  void TearDown() override { ResourceArena::Stop(); }

  // Builds the activity's data as it lies in the arena: the record takes words 2 to 16 and the
  // name the 16 bytes from word 17. Only 15 characters are copied, so the cleared last byte ends
  // the text.
  const uint32_t* Block(const char* name, bool recordInside = true) {
    auto* block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(kWords * 4, 4));
    std::memset(block, 0, kWords * 4);
    block[0] = ServerExerciser::kClassKey;
    uint8_t* record = reinterpret_cast<uint8_t*>(block + 2);
    char* text = reinterpret_cast<char*>(block + 17);
    std::strncpy(text, name, 15);
    // The slot for the bad case points at byte 40 of the block. 40 + 60 = 100 passes the block's
    // 84 bytes, while the slot itself still leads to a valid place in the arena.
    block[1] = recordInside ? ResourceArena::Get()->OffsetOf(record) : ResourceArena::Get()->OffsetOf(block + 10);
    // The number of bytes written is the size of the argument's type, so the literals must have
    // the field's exact type. 10.0 in place of 10.0f would write 8 bytes and spill into the next
    // field.
    auto put = [&](size_t at, auto value) { std::memcpy(record + at, &value, sizeof value); };
    put(4, ResourceArena::Get()->OffsetOf(text));
    put(8, uint32_t{3});
    // Bytes 12 to 20 are the base point, 24 and 28 the radius range, 32 and 36 the speed range, 40
    // the update distance, and 48 to 56 the request.
    put(12, 10.0f);
    put(16, 20.0f);
    put(20, 30.0f);
    put(24, 4.0f);
    put(28, 6.0f);
    put(32, 1.0f);
    put(36, 2.0f);
    put(40, 0.5f);
    put(44, 99.0f);  // not read
    put(48, 7.0f);
    put(52, 8.0f);
    put(56, 9.0f);
    return block;
  }

  // Goes through the real frame hub, so it reaches an exerciser only between its Start and its
  // Stop. Calling Update directly skips that list.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  std::unique_ptr<ServerExerciser> Make(const uint32_t* block) {
    auto exerciser = std::make_unique<ServerExerciser>(&owner_, block, kWords);
    // Patterns and maker have to be in place before Start, which already makes the first unit.
    exerciser->SetPatterns(ExerciserPatterns{oStringA("unit%c@test.lan"), oStringA("pass%c")});
    // Each client gets a state of its own here, and both lists grow once per client. accounts_[i]
    // and states_[i] therefore belong to unit i.
    exerciser->SetClientMaker([this](const ExerciserUnitSetup& setup) {
      accounts_.emplace_back(setup.account.Text());
      states_.push_back(std::make_shared<ClientState>());
      return std::make_unique<RecordingClient>(states_.back());
    });
    return exerciser;
  }

  SolRegions regions_;
  Owner owner_;
  std::vector<std::string> accounts_;
  std::vector<std::shared_ptr<ClientState>> states_;
};

TEST_F(Exerciser, TheRecordAndTheTargetBodyAreReadAtConstruction) {
  std::unique_ptr<ServerExerciser> exerciser = Make(Block("Sol"));
  ReadinessReporter reasons;
  EXPECT_TRUE(exerciser->IsReadyToStart(reasons));
  const ExerciserData& data = exerciser->Data();
  EXPECT_STREQ(data.systemName.Text(), "Sol");
  EXPECT_EQ(data.bodyId, 3u);
  EXPECT_EQ(data.base[2], 30.0);
  EXPECT_EQ(data.radiusMax, 6.0f);
  EXPECT_EQ(data.speedMin, 1.0f);
  EXPECT_EQ(data.updateDistance, 0.5f);
  EXPECT_EQ(data.request[0], 7.0f);
  EXPECT_EQ(data.request[2], 9.0f);
  EXPECT_EQ(exerciser->BodyAddress(), kSolAddress | (3ull << 55));
  EXPECT_TRUE(exerciser->Units().empty()) << "units come with the start";
}

TEST_F(Exerciser, ARecordOutsideTheDataKeepsItFromStarting) {
  // The record's slot lies so far into the block that its 60 bytes run
  // past the block's end.
  std::unique_ptr<ServerExerciser> exerciser = Make(Block("Sol", false));
  // Made with true, the reporter also keeps the reasons as text, and the test looks there for the
  // word "record".
  ReadinessReporter reasons(true);
  EXPECT_FALSE(exerciser->IsReadyToStart(reasons));
  EXPECT_NE(std::string(reasons.Text().Text()).find("record"), std::string::npos);
  // Start and Stop must still be harmless to call on an exerciser that isn't ready; no unit comes
  // of it.
  exerciser->Start();
  EXPECT_TRUE(exerciser->Units().empty());
  exerciser->Stop();
}

TEST_F(Exerciser, OneUnitAtStartThenOneEveryTenthOfASecondWithLettersAndAccounts) {
  std::unique_ptr<ServerExerciser> exerciser = Make(Block("Sol"));
  exerciser->Start();
  EXPECT_EQ(exerciser->Target(), 250u);
  ASSERT_EQ(exerciser->Units().size(), 1u);
  Frame(0.06f);
  EXPECT_EQ(exerciser->Units().size(), 1u);
  // 0.06 + 0.06 passes a tenth of a second and brings the second unit. The timer is then set to a
  // full 0.1 and doesn't carry over the 0.02 that was too much, so each of the four frames of 0.11
  // below adds one unit.
  Frame(0.06f);
  EXPECT_EQ(exerciser->Units().size(), 2u);
  EXPECT_FLOAT_EQ(exerciser->SpawnTimer(), 0.1f);
  for (int i = 0; i < 4; ++i) Frame(0.11f);
  ASSERT_EQ(exerciser->Units().size(), 6u);
  const char letters[] = "abcdea";
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const ExerciserUnit& unit = *exerciser->Units()[i];
    EXPECT_EQ(unit.Letter(), letters[i]);
    EXPECT_EQ(unit.LetterValue(), kExerciserLetterValues[i % 5]);
    EXPECT_EQ(accounts_[i], std::string("unit") + letters[i] + "@test.lan");
    EXPECT_STREQ(unit.Setup().password.Text(), (std::string("pass") + letters[i]).c_str());
    EXPECT_EQ(unit.Record().frameKey, kSolAddress | (3ull << 55));
    // The radius lies in its range, and the unit starts at the base point.
    EXPECT_GE(unit.Orbit().Radius(), 4.0);
    EXPECT_LE(unit.Orbit().Radius(), 6.0);
    EXPECT_NEAR(unit.Record().matrix.rows[3][1], 20.0, 1e-9);
  }
  // Only the order of the indices is checked, not the number they begin at.
  EXPECT_LT(exerciser->Units()[0]->Setup().index, exerciser->Units()[1]->Setup().index);
  // Each frame advances every unit.
  EXPECT_EQ(states_[0]->ticks, 6);
  exerciser->Stop();
  // 0.2 s would be enough for another unit if the frame still reached the exerciser.
  Frame(0.2f);
  EXPECT_EQ(exerciser->Units().size(), 6u) << "stopped: out of the frame's list";
}

TEST_F(Exerciser, SpawningStopsAtTheTargetUntilAPlusRaisesItAndEarlierTypingIsDiscarded) {
  std::unique_ptr<ServerExerciser> exerciser = Make(Block("Sol"));
  exerciser->Typed().Push('+');
  exerciser->Typed().Push('+');
  exerciser->Start();
  // One unit is there from the start, so only 249 of the 400 asked for are made.
  exerciser->SpawnUnits(400);
  EXPECT_EQ(exerciser->Units().size(), 250u);
  // Long enough to spawn, but the target is met. The target would be 252 if the two '+' typed
  // before Start had been kept.
  exerciser->Update(0.2f);
  EXPECT_EQ(exerciser->Target(), 250u) << "typed before the start";
  EXPECT_EQ(exerciser->Units().size(), 250u);
  // The 'x' is read and dropped; it neither counts nor keeps the '+' behind it from being seen.
  exerciser->Typed().Push('x');
  exerciser->Typed().Push('+');
  exerciser->Update(0.01f);
  EXPECT_EQ(exerciser->Target(), 251u);
  exerciser->Update(0.2f);
  EXPECT_EQ(exerciser->Units().size(), 251u);
  // One '+' buys exactly one more unit, and then the target holds again.
  exerciser->Update(0.2f);
  EXPECT_EQ(exerciser->Units().size(), 251u);
  exerciser->Stop();
}

TEST_F(Exerciser, ItIsReadyToGoOnlyOnceEveryUnitIsStoppedAndTornDown) {
  std::unique_ptr<ServerExerciser> exerciser = Make(Block("Sol"));
  exerciser->Start();
  exerciser->SpawnUnits(2);
  ASSERT_EQ(states_.size(), 3u);
  ReadinessReporter reasons;
  EXPECT_FALSE(exerciser->IsReadyToDestroy(reasons));
  exerciser->Stop();
  for (const auto& state : states_) EXPECT_EQ(state->kills, 1);
  EXPECT_FALSE(exerciser->IsReadyToDestroy(reasons)) << "the roots are still there";
  // The one in the middle is left for last, so a check of only the first or the last root would
  // answer too early.
  states_[0]->tornDown = states_[2]->tornDown = true;
  EXPECT_FALSE(exerciser->IsReadyToDestroy(reasons));
  states_[1]->tornDown = true;
  EXPECT_TRUE(exerciser->IsReadyToDestroy(reasons));
  // Stopped: frames no longer reach the units.
  const int ticks = states_[0]->ticks;
  exerciser->Update(0.2f);
  EXPECT_EQ(states_[0]->ticks, ticks);
}

// The application's clients, as the owner offers them.
struct OwnersClients final : IExerciserClients {
  std::unique_ptr<IExerciserClient> MakeExerciserClient(const ExerciserUnitSetup& setup) override {
    made.push_back(setup.account.Text());
    // Nobody else holds this state: the test looks only at the accounts, which arrive with the
    // letter already filled in.
    return std::make_unique<RecordingClient>(std::make_shared<ClientState>());
  }
  ExerciserPatterns GetExerciserPatterns() const override {
    return ExerciserPatterns{oStringA("owner%c@test.lan"), oStringA("secret%c")};
  }
  std::vector<std::string> made;
};

TEST_F(Exerciser, WithoutAMakerOfItsOwnItTakesTheOwnersClientsAndPatterns) {
  OwnersClients clients;
  owner_.clients = &clients;
  // Neither a maker nor patterns are set, so both have to come from the owner. The owner's clients
  // are in place before the exerciser is constructed.
  auto exerciser = std::make_unique<ServerExerciser>(&owner_, Block("Sol"), kWords);
  exerciser->Start();
  exerciser->Update(0.2f);
  ASSERT_EQ(exerciser->Units().size(), 2u);
  EXPECT_EQ(clients.made, (std::vector<std::string>{"ownera@test.lan", "ownerb@test.lan"}));
  EXPECT_STREQ(exerciser->Units()[1]->Setup().password.Text(), "secretb");
  exerciser->Stop();

  // A maker of its own wins over the owner's.
  std::unique_ptr<ServerExerciser> own = Make(Block("Sol"));
  own->Start();
  // Still the two from the first exerciser: the second one asked its own maker and used its own
  // patterns.
  EXPECT_EQ(clients.made.size(), 2u);
  EXPECT_EQ(accounts_, std::vector<std::string>{"unita@test.lan"});
  own->Stop();
}

// With no way to make a client, the start and the later spawn time pass without a unit. An empty
// list has nothing to tear down, so the exerciser may go at once.
TEST_F(Exerciser, WithoutAClientNoUnitIsMade) {
  auto exerciser = std::make_unique<ServerExerciser>(&owner_, Block("Sol"), kWords);
  exerciser->Start();
  exerciser->Update(0.2f);
  EXPECT_TRUE(exerciser->Units().empty());
  exerciser->Stop();
  ReadinessReporter reasons;
  EXPECT_TRUE(exerciser->IsReadyToDestroy(reasons));
}

}  // namespace server_exerciser_test
