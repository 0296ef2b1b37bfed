// The location's stages: waiting for a server admin and the star system,
// the island claim and its record, the island's readiness, the sessions
// joined and activation; local-only locations and the Describe line; the
// unsettled time, which runs while the island session is not settling.
#include "game/gameflow/location.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/body_kinds.h"
#include "game/gameflow/location_directory.h"
#include "game/gameflow/server_admin.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;
using location_test::PlaceAt;

// The system of the unit tests has no request: its address is 0, so the
// locations sit on body 5 of system 0.
constexpr uint64_t kPlace = uint64_t{5} << 55;

// Takes the server's side of a claim but gives no answer. The location therefore stays in the
// island stage until the test itself calls IslandClaimed on the register.
struct Claims final : IServerAdminListener {
  struct Claim {
    uint32_t entry;
    IslandClaimInfo info;
    PreallocationRecord record;
  };
  void ClaimIsland(ServerAdmin&, uint32_t entry, const DoubleTransform&, const IslandClaimInfo& info,
                   const PreallocationRecord& record) override {
    claims.push_back({entry, info, record});
  }
  void ReleaseIsland(ServerAdmin&, uint32_t entry) override { releases.push_back(entry); }
  std::vector<Claim> claims;
  std::vector<uint32_t> releases;
};

// Code and data are joined with one space, so a whole event compares as a single string, such as
// "728409918 mode=0".
struct Telemetry final : oWeb::ITelemetry {
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::string> events;
};

// Mode and group are plain fields that a test changes between two claims; the location reads them
// through the registered interface.
struct Flow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  uint32_t GetMatchMakingMode() const override { return mode; }
  uint32_t GetMatchMakingGroup() const override { return group; }
  uint32_t mode = 0;
  uint32_t group = 0;
};

// Collects object log lines for as long as it lives. Its own address goes to the observer as the
// user pointer, so the destructor has to clear the observer before the object is gone.
struct Lines {
  Lines() { SetObjectLogObserver(&Lines::Observe, this); }
  ~Lines() { SetObjectLogObserver(nullptr, nullptr); }
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<Lines*>(user)->lines.push_back(line.Text());
  }
  std::vector<std::string> lines;
};

// The location's anchor: live on a body when it stands on one.
class LocationTestAnchor final : public ComponentBase, public IBodyFrameObject {
 public:
  static constexpr const char* kClassName = "LocationTestAnchor";
  LocationTestAnchor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBodyFrameObject>(registry, this, clearing);
  }
  BodyFrameLocation GetFrameLocation() const override { return PlaceAt(kPlace, 1.0, 2.0, 3.0); }
  // Off the body this is an empty reference while GetFrameLocation still gives the same place, so
  // a test can take away the body without moving the anchor.
  SystemBodyRef GetBody() const override { return onBody ? SystemBodyRef(body_.get(), false) : SystemBodyRef(); }
  bool onBody = true;

 private:
  // Owned by the anchor, while GetBody builds its reference from the raw pointer; the body has to
  // stay in place for as long as the anchor is asked.
  std::unique_ptr<StarBody> body_ = std::make_unique<StarBody>(nullptr, nullptr, nullptr);
};

// Builds a root object carrying the admin register and the location directory, and registers the
// recording listeners beside them. The admin, the star system and the server's answer are left to
// the tests, so each stage can be held and then released on its own.
class LocationTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    const char zero = 0;
    auto& root = Prototype("Root", {});
    EXPECT_TRUE(root.AddComponent(oStringA("ServerAdminRegister"), &zero, 1));
    EXPECT_TRUE(root.AddComponentByKey(LocationDirectory::kClassKey));
    auto& admin = Prototype("ServerAdmin", {});
    EXPECT_TRUE(admin.AddComponent(oStringA("ServerAdmin"), &zero, 1));
    // The first three values come back as a, b and c of the claim. They all differ, so two swapped
    // fields would be noticed.
    const LocationParameters params{100.0f, 200.0f, 5000.0f, 1000.0f};
    auto& focus = Prototype("PointOfFocus", {});
    EXPECT_TRUE(focus.AddComponentByKey(Location::kClassKey, &params, sizeof(params)));
    Prototype("Anchor", {LocationTestAnchor::kClassName});
    // The root comes first because the register and the directory are its components, and the
    // global registrations below need their pointers.
    root_ = Make("Root", true);
    GameObject::FromHandle(root_)->GoLive();
    register_ = ComponentOf<ServerAdminRegister>(root_);
    ASSERT_NE(register_, nullptr);
    directory_ = ComponentOf<LocationDirectory>(root_);
    ASSERT_NE(directory_, nullptr);
    global_.Register(InterfaceIdFor<ServerAdminRegister>(), register_);
    global_.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(register_));
    global_.Register(InterfaceIdFor<IServerAdminListener>(), static_cast<IServerAdminListener*>(&claims_));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<ILocationDirectory>(), static_cast<ILocationDirectory*>(directory_));
    // The system is prepared here but not yet handed to kilnstar_.system. A test sets that pointer
    // when the location may find the system.
    system_.SetGenerated(2);
    system_.Link();
  }
  void TearDown() override {
    // system_ is a member of this fixture and is destroyed before the members of the base class,
    // so the pointer to it is dropped first.
    kilnstar_.system = nullptr;
    LocationWorld::TearDown();
  }
  ServerAdmin* MakeAdmin() {
    // The link to the local machine becomes the primary one before the admin is made. Setting that
    // link to null later is how a test takes the admin away again.
    register_->SetPrimaryServerLink(register_->GetOrCreateLink(context_.LocalMachine()));
    GameObjectHandle admin = Make("ServerAdmin", false);
    GameObject::FromHandle(admin)->GoLive();
    Passes(2);
    return ComponentOf<ServerAdmin>(admin);
  }
  // A point of focus, placed and started, not yet live.
  Location* MakeLocation(bool localOnly, uint32_t claimA = 0, uint32_t claimB = 0, bool cruising = false,
                         const GameObjectHandle& anchor = GameObjectHandle()) {
    // focus_ names the location made last; an earlier one is no longer reachable through it.
    focus_ = Make("PointOfFocus", localOnly);
    Location* location = ComponentOf<Location>(focus_);
    if (location == nullptr) return nullptr;
    // The place is set before GoLive, so the first frame already finds a location to claim.
    location->SetLocation(anchor, PlaceAt(kPlace, 1.0, 2.0, 3.0), claimA, claimB, cruising, false, {});
    GameObject::FromHandle(focus_)->GoLive();
    return location;
  }
  void Frame() {
    float dt = 0.016f;
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  template <class Done>
  bool FramesUntil(Done done, int limit = 100) {
    // The condition is tested before a frame is run, so no time passes if it already holds. It is
    // evaluated once more for the result, which means a condition with side effects runs again
    // after the loop. The default limit of 100 frames covers 1.6 s.
    for (int i = 0; i < limit && !done(); ++i) Frame();
    return done();
  }

  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 1};
  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 2};
  ComponentType<LocationDirectory> directoryType_{LocationDirectory::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                  LocationDirectory::kClassKey};
  ComponentType<Location> locationType_{Location::kClassName, Location::kPoolSize, FixedPool::kUnlimitedBlocks,
                                        Location::kClassKey};
  ComponentType<LocationTestAnchor> anchorType_{LocationTestAnchor::kClassName, 2};
  StarSystem system_{nullptr, SystemRequestRef(), 0};
  GameObjectHandle root_;
  GameObjectHandle focus_;
  ServerAdminRegister* register_ = nullptr;
  Claims claims_;
  Telemetry telemetry_;
  Flow flow_;
  LocationDirectory* directory_ = nullptr;
};

// Opens the gates one at a time, admin, star system and server answer, and checks before each that
// the location has not moved on without it.
TEST_F(LocationTest, WaitsForTheAdminAndTheSystemThenClaimsJoinsAndGoesActive) {
  Lines log;
  Location* location = MakeLocation(false, 0x11223344u, 0x55667788u);
  ASSERT_NE(location, nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(location->Stage(), kLocationWaitForAdmin);
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(location->Stage(), kLocationWaitForAdmin) << "the star system is not there yet";
  EXPECT_TRUE(claims_.claims.empty());

  // Nothing else changes here, so the step to the next stage can be put down to the system alone.
  kilnstar_.system = &system_;
  ASSERT_TRUE(FramesUntil([&] { return location->Stage() == kLocationWaitForIsland; }));
  ASSERT_EQ(claims_.claims.size(), 1u);
  const IslandClaimInfo& info = claims_.claims[0].info;
  // The field is compared by its bits, so the check is exact and does not depend on how the value
  // would be written as a decimal.
  uint32_t distanceBits = 0;
  std::memcpy(&distanceBits, &info.d, sizeof(distanceBits));
  EXPECT_EQ(info.a, 100.0f);
  EXPECT_EQ(info.b, 200.0f);
  EXPECT_EQ(info.c, 5000.0f);
  EXPECT_EQ(distanceBits, 0x520B536Bu);
  EXPECT_EQ(info.e, ~0ull) << "no commander";
  EXPECT_EQ(info.f, 0u);
  EXPECT_EQ(info.g, 0u);
  // The second claim word fills the upper 32 bits and the first the lower: 0x55667788 and
  // 0x11223344 give 0x5566778811223344.
  EXPECT_EQ(info.h, 0x5566778811223344ull);
  EXPECT_FALSE(info.i);
  EXPECT_FALSE(info.j);
  bool logged = false;
  // The whole line has to match, the space at its end included. Body 5 comes from kPlace and the
  // position from MakeLocation. The or-assignment keeps a match once found, whatever lines follow.
  for (const std::string& line : log.lines) logged |= line == "System:0(notready) Body:5 Pos:(1,2,3) ";
  EXPECT_TRUE(logged);
  // A claim that has been sent but not answered must not let the object go live.
  EXPECT_FALSE(focus_.IsLive());

  // The server's answer readies the island: its sessions are joined and the
  // object goes live.
  const std::shared_ptr<IslandClaim> island = location->GetIsland();
  ASSERT_NE(island, nullptr);
  // The island is named by its id. No frame runs between this call and the checks below, so the
  // stage change and the joining of both sessions have to happen inside the call.
  register_->IslandClaimed(*admin, island->Id(), 0x900000001ull, 0x900000002ull, {}, 0, 0, oStringA("why"));
  EXPECT_EQ(location->Stage(), kLocationWaitToActivate);
  EXPECT_TRUE(location->GetPrimarySession().IsSet());
  EXPECT_EQ(location->GetPrimarySession(), island->IslandSession());
  EXPECT_EQ(location->GetSecondarySession(), island->WakeSession());
  ASSERT_TRUE(FramesUntil([&] { return focus_.IsLive(); }));
  EXPECT_EQ(location->Stage(), kLocationActive);
  EXPECT_EQ(directory_->LocationCount(), 1);
  EXPECT_EQ(directory_->LocalLocationCount(), 1);
  char expected[64];
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: the id, the stage and the arrow are fixed, and the rest of the description is left open.
  std::snprintf(expected, sizeof expected, "H0x%08x [Stage = Active] -> ", island->Id());
  EXPECT_EQ(std::string(location->Describe().Text()).rfind(expected, 0), 0u) << location->Describe().Text();
}

// BuildClaim is called directly, so no admin or star system is needed and no frame has to run.
TEST_F(LocationTest, TheClaimCarriesTheMatchMakingGroupByMode) {
  struct Case {
    uint32_t mode;
    uint32_t group;
    uint64_t matchGroup;
    const char* event;
  };
  // The group is 7 in all three rows, so the mode alone decides the result: mode 0 drops it and
  // gives 0, mode 1 passes the 7 on and adds the id to the event, and mode 2 gives a value with
  // all bits set.
  const Case cases[] = {
      {0, 7, 0, "728409918 mode=0"},
      {1, 7, 7, "728409918 mode=1&id=7"},
      {2, 7, ~0ull, "728409918 mode=2"},
  };
  Location* location = MakeLocation(false);
  ASSERT_NE(location, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    flow_.mode = c.mode;
    flow_.group = c.group;
    // Cleared for each row, so the comparison below also shows that one claim posts exactly one
    // event.
    telemetry_.events.clear();
    const IslandClaimInfo info = location->BuildClaim(PreallocationRecord());
    EXPECT_EQ(info.f, c.matchGroup);
    EXPECT_EQ(telemetry_.events, std::vector<std::string>{c.event});
  }
}

// Covers two independent rules: an answer for a foreign claim is ignored, and losing the admin
// stops the update without cancelling a claim already made.
TEST_F(LocationTest, WithoutTheAdminInWaitForIslandTheUpdateStopsAndOnlyItsOwnIslandCompletesTheStage) {
  kilnstar_.system = &system_;
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  Location* location = MakeLocation(false);
  ASSERT_NE(location, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return location->Stage() == kLocationWaitForIsland; }));
  const std::shared_ptr<IslandClaim> island = location->GetIsland();
  ASSERT_NE(island, nullptr);

  // Another claim's answer is not this location's.
  IslandClaimRef other = register_->ClaimIsland(DoubleTransform(), IslandClaimInfo(), PreallocationRecord());
  ASSERT_NE(other, nullptr);
  // Handed straight to the location, past the register, so it is the location's own comparison
  // with its claim that has to turn it away.
  location->OnIslandClaimed(*other);
  EXPECT_EQ(location->Stage(), kLocationWaitForIsland);

  // The admin goes: the update stops; the island's answer still completes.
  register_->SetPrimaryServerLink(nullptr);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(location->Stage(), kLocationWaitForIsland);
  // The answer completes the stage from within the call, so it does not depend on the update that
  // has stopped.
  register_->IslandClaimed(*admin, island->Id(), 0x900000011ull, 0x900000012ull, {}, 0, 0, oStringA("why"));
  EXPECT_EQ(location->Stage(), kLocationWaitToActivate);
  EXPECT_TRUE(FramesUntil([&] { return focus_.IsLive(); }));
}

TEST_F(LocationTest, ALocalOnlyLocationSkipsTheClaimAndDescribesItsOpenState) {
  Location* location = MakeLocation(true);
  ASSERT_NE(location, nullptr);
  // MakeLocation runs no frames, so a local-only location has to be past both waiting stages as
  // soon as it is started, here with neither admin nor star system.
  EXPECT_EQ(location->Stage(), kLocationWaitToActivate);
  ASSERT_TRUE(FramesUntil([&] { return focus_.IsLive(); }));
  EXPECT_EQ(location->Stage(), kLocationActive);
  EXPECT_TRUE(claims_.claims.empty());
  // There is an island object even without a claim, with id 0. That is why the description starts
  // with "H0x00000000" and not with the "H(none)" of a location that has yet to claim.
  ASSERT_NE(location->GetIsland(), nullptr);
  EXPECT_EQ(location->GetIsland()->Id(), 0u);

  auto describe = [&] { return std::string(location->Describe().Text()); };
  EXPECT_EQ(describe().rfind("H0x00000000 [Stage = Active] -> ", 0), 0u) << describe();
  EXPECT_NE(describe().find("  load=0.00(n)"), std::string::npos) << describe();
  // Compared as a count before and after, because earlier steps may already have marked the
  // object.
  const uint32_t dirtyBefore = GameObject::FromHandle(focus_)->DirtyMarks();
  location->Open();
  EXPECT_EQ(GameObject::FromHandle(focus_)->DirtyMarks(), dirtyBefore) << "open already: not marked";
  // Closing has two steps: false gives "closing", true gives "closed". IsOpen is already false
  // after the first, and Open leads back from the second.
  location->Close(false);
  EXPECT_FALSE(location->IsOpen());
  EXPECT_NE(describe().find("[Stage = closing]"), std::string::npos) << describe();
  location->Close(true);
  EXPECT_NE(describe().find("[Stage = closed]"), std::string::npos) << describe();
  location->Open();
  EXPECT_TRUE(location->IsOpen());
}

TEST_F(LocationTest, ANonFiniteFrameIsNotClaimedUntilItIsFiniteAgain) {
  kilnstar_.system = &system_;
  ASSERT_NE(MakeAdmin(), nullptr);
  Location* location = MakeLocation(false);
  ASSERT_NE(location, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Replaces the good place from MakeLocation before a frame has run. Admin and system are both
  // present, so the bad number is the one thing left that can hold the claim back.
  location->SetLocation(GameObjectHandle(), PlaceAt(kPlace, nan, 0.0, 0.0), 0, 0, false, false, {});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(location->Stage(), kLocationWaitForAdmin);
  EXPECT_TRUE(claims_.claims.empty());
  location->SetLocation(GameObjectHandle(), PlaceAt(kPlace, 4.0, 5.0, 6.0), 0, 0, false, false, {});
  EXPECT_TRUE(FramesUntil([&] { return location->Stage() == kLocationWaitForIsland; }));
  // Exactly one claim: the frames with the bad position have not left further ones waiting to be
  // sent.
  EXPECT_EQ(claims_.claims.size(), 1u);
}

// The unsettled time counts the frames in which the island session is not
// settling: it stands still while an object is expected there, and while
// the anchor is off its body. The directory takes load only from and to
// such steady locations; Describe shows "Y" past 15 s.
TEST_F(LocationTest, TheUnsettledTimeRunsOnlyWhileTheIslandSessionIsNotSettling) {
  kilnstar_.system = &system_;
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  // The anchor is live before the location is made, so its body can be found from the location's
  // first frame on.
  const GameObjectHandle anchor = Make("Anchor", true);
  GameObject::FromHandle(anchor)->GoLive();
  ASSERT_TRUE(FramesUntil([&] { return anchor.IsLive(); }));
  Location* location = MakeLocation(false, 0, 0, false, anchor);
  ASSERT_NE(location, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return location->Stage() == kLocationWaitForIsland; }));
  const std::shared_ptr<IslandClaim> island = location->GetIsland();
  ASSERT_NE(island, nullptr);
  register_->IslandClaimed(*admin, island->Id(), 0x900000021ull, 0x900000022ull, {}, 0, 0, oStringA("why"));
  ASSERT_TRUE(FramesUntil([&] { return location->Stage() == kLocationActive; }));
  const SessionHandle session = location->GetPrimarySession();
  ASSERT_TRUE(session.IsSet());
  // The first case needs a session that is already steady; otherwise the clock would stand still
  // for a reason the case does not name.
  ASSERT_FALSE(session.IsSettling());

  auto* place = ComponentOf<LocationTestAnchor>(anchor);
  ASSERT_NE(place, nullptr);
  // Made but not started, so the session can expect it. It goes live at the end of the second
  // case, and its prototype matters only in that it can do so.
  const GameObjectHandle arriving = Make("Anchor", true);
  const struct {
    const char* name;
    bool expectObject;
    bool onBody;
    bool runs;
  } cases[] = {
      {"steady", false, true, true},
      {"an object expected in the island session", true, true, false},
      {"the anchor off its body", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expectObject) session->Expect(arriving, 90.0f);
    place->onBody = c.onBody;
    // In the third case the session is not settling, yet the time must still stand: the missing
    // body stops the clock on its own.
    ASSERT_EQ(session.IsSettling(), c.expectObject);
    // The time carries over from case to case, so the difference is measured and not the total.
    const float before = location->UnsettledTime();
    for (int i = 0; i < 10; ++i) Frame();
    if (c.runs) {
      // Ten frames add 0.16 s, with a small tolerance for summing floats. A stopped clock is
      // compared exactly, since nothing may have been added to it.
      EXPECT_NEAR(location->UnsettledTime() - before, 10 * 0.016f, 1e-4f);
    } else {
      EXPECT_EQ(location->UnsettledTime(), before);
    }
    // The expected object arrives (it is gone from the arriving set once
    // live), and the session settles again.
    if (c.expectObject) {
      GameObject::FromHandle(arriving)->GoLive();
      ASSERT_TRUE(FramesUntil([&] {
        // Frame does not update context_, so the condition does it before testing the session.
        // Left out, the session might never drop the arrived object, and the next case would start
        // with it still settling.
        context_.Update(0.016f);
        return !session.IsSettling();
      }));
    }
  }

  // The last case left the anchor off its body; without this the clock would stand still and the
  // wait below would run into its limit.
  place->onBody = true;
  EXPECT_NE(std::string(location->Describe().Text()).find("(n)"), std::string::npos) << location->Describe().Text();
  // At 0.016 s a frame, 15 s take about 938 frames. The default limit of 100 would end after 1.6
  // s, while 2000 frames allow 32 s.
  ASSERT_TRUE(FramesUntil([&] { return location->UnsettledTime() > Location::kUnsettledShown; }, 2000));
  EXPECT_NE(std::string(location->Describe().Text()).find("(Y)"), std::string::npos) << location->Describe().Text();
}

TEST_F(LocationTest, StageNamesAndAnUnclaimedDescribe) {
  const char* names[] = {"Wait for admin", "Wait for island", "Wait to activate", "Active", "Unknown"};
  // Index 4 lies one past the last stage and checks the fallback name.
  for (int32_t stage = 0; stage < 5; ++stage) EXPECT_STREQ(LocationStageName(stage), names[stage]);
  Location* location = MakeLocation(false);
  ASSERT_NE(location, nullptr);
  // No frame has run and no claim was made, so there is no id to print.
  EXPECT_EQ(std::string(location->Describe().Text()).rfind("H(none) [Stage = Wait for admin] -> ", 0), 0u)
      << location->Describe().Text();
}

}  // namespace
