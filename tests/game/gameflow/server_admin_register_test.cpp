// The server admin register: links per machine, the admin each server
// registers for its link, claims made through the primary link's admin
// (ids reused, no admin refused), the server's claim answer, the
// disconnect check, message dispatch by exact name and clock samples.
#include "game/gameflow/server_admin_register.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/root_object_provider.h"
#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/game_services.h"
#include "game/gameflow/client_resource_components.h"
#include "game/gameflow/connect_to_server_activity.h"
#include "game/gameflow/enter_location.h"
#include "game/gameflow/flow_activities.h"
#include "game/gameflow/island_migration_component.h"
#include "game/gameflow/talk_channels.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/named_frames.h"
#include "src/core/app/status_lines.h"
#include "src/core/file/file_system.h"
#include "src/core/text/keccak_hash.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"

namespace register_test {

using object_test::LogLines;
using object_test::ObjectWorld;

// Plays the server's side of the admin calls. The fixture's machine is the authority of its own
// admins, so a call made through an admin ends here in the same process and can be checked right
// after it.
struct RecordingListener final : IServerAdminListener {
  void ClaimIsland(ServerAdmin&, uint32_t entry, const DoubleTransform&, const IslandClaimInfo&,
                   const PreallocationRecord&) override {
    claims.push_back(entry);
  }
  void ReleaseIsland(ServerAdmin&, uint32_t entry) override { releases.push_back(entry); }
  void SetPrimaryLink(ServerAdmin&, bool primary) override { primary_.push_back(primary); }
  void ClaimIslands(ServerAdmin&, const oNet2::MachineHandle& m, const std::vector<uint32_t>& e,
                    const std::vector<IslandClaimInfo>&, const std::vector<IslandClaimObject>& o) override {
    // The source machine and the island entries are kept whole; of the objects only their number
    // is recorded.
    moved.push_back({m, e, o.size()});
  }
  struct Moved {
    oNet2::MachineHandle from;
    std::vector<uint32_t> entries;
    size_t objects;
  };
  std::vector<Moved> moved;
  void RequestMissionList(ServerAdmin&, uint32_t r, uint64_t, uint64_t ab, uint64_t c) override {
    // The two halves of the 64-bit argument show how the request packs its first two numbers: a
    // list request for (1, 2, 3) arrives as 2 * 2^32 + 1 = 8589934593 and then 3.
    missions.push_back("list " + std::to_string(r) + " " + std::to_string(ab) + " " + std::to_string(c));
  }
  void RequestMissionAccept(ServerAdmin&, uint32_t r, const MissionItemRecord&,
                            const std::vector<oStringA>& t) override {
    missions.push_back("accept " + std::to_string(r) + " " + std::to_string(t.size()));
  }
  void RequestMissionAccept2(ServerAdmin&, uint32_t r, const MissionItemRecord&,
                             const std::vector<oStringA>&) override {
    missions.push_back("accept2 " + std::to_string(r));
  }
  void RequestMissionObjectQuery(ServerAdmin&, uint32_t r, const oStringA& text) override {
    missions.push_back("query " + std::to_string(r) + " " + text.Text());
  }
  std::vector<std::string> missions;
  std::vector<uint32_t> claims, releases;
  std::vector<bool> primary_;
};

// Both kinds of event end up in one list, as "code data" or "name data", so a test that compares
// the whole list also notices an event it did not expect.
struct RecordingTelemetry final : oWeb::ITelemetry {
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA& name, const oStringA& data) override {
    events.push_back(std::string(name.Text()) + " " + data.Text());
  }
  std::vector<std::string> events;
};

struct Sink final : oWeb::IClockSampleSink {
  void AddClockSample(const oTime& a, const oTime&, const oTime&, const oTime& d) override {
    // Joins the first and the fourth time in one number: a sample with the seconds 1, 2, 3, 4 is
    // stored as 1004. The two middle times are not checked by this sink.
    samples.push_back(a.seconds * 1000 + d.seconds);
  }
  std::vector<int64_t> samples;
};

// Records the root name of each message it is given and the admin it came with, so a test can tell
// both whether the dispatch chose this handler and for whom.
struct Handler final : IServerMessageHandler {
  void OnServerMessage(ServerAdmin* context, const XmlElement& root) override {
    names.push_back(root.GetNameField().Text());
    lastContext = context;
  }
  std::vector<std::string> names;
  ServerAdmin* lastContext = nullptr;
};

class RegisterWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("ServerAdminRegister", &byte, 1));
    root_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(root_);
    ASSERT_NE(object, nullptr);
    reg_ = static_cast<ServerAdminRegister*>(object->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
    ASSERT_NE(reg_, nullptr);
    // The register is entered in the global registry under its own type and as the receiver of
    // admin notices. This has to happen before an admin goes live, because the admin finds the
    // register and its link through these services.
    global_.Register(InterfaceIdFor<ServerAdminRegister>(), reg_);
    global_.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(reg_));
    global_.Register(InterfaceIdFor<IServerAdminListener>(), &listener_);
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), &telemetry_);
  }
  void TearDown() override {
    // The admin handles are dropped while the object system of the base fixture still exists.
    admins_.clear();
    ObjectWorld::TearDown();
  }

  // A server admin object, live; this machine is its authority.
  ServerAdmin* MakeAdmin() {
    // Each call adds a prototype of its own and keeps it in the fixture's list for as long as the
    // world lives. The result is null only when the object could not be created.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ServerAdmin"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("ServerAdmin", &byte, 1));
    admins_.push_back(Create(*prototypes_.back()));
    GameObject* object = GameObject::FromHandle(admins_.back());
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The pass after GoLive is what carries the object into its live state, and with it the
    // admin's registration at the link of its machine. Callers rely on the registration being done
    // when this returns.
    system_->RunPass(0.016f);
    return static_cast<ServerAdmin*>(object->QueryInterface(InterfaceIdFor<ServerAdmin>()));
  }
  oNet2::MachineHandle Here() const { return context_->LocalMachine(); }

  // Both component types are members, so they are registered by name before SetUp adds components
  // of these names to its prototypes.
  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 1};
  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 4};
  GameObjectHandle root_;
  std::vector<GameObjectHandle> admins_;
  ServerAdminRegister* reg_ = nullptr;
  RecordingListener listener_;
  RecordingTelemetry telemetry_;
};

TEST_F(RegisterWorld, ALinkPerMachineSharedAndForgottenWhenLastReleased) {
  // FindLink only looks: it makes no link for an unknown machine, unlike GetOrCreateLink.
  EXPECT_EQ(reg_->FindLink(Here()), nullptr);
  ServerLinkRef first = reg_->GetOrCreateLink(Here());
  ASSERT_NE(first, nullptr);
  ServerLinkRef again = reg_->GetOrCreateLink(Here());
  EXPECT_EQ(again, first);
  // Two references for two callers: the register itself owns none, so the last release below is
  // enough to end the link.
  EXPECT_EQ(first.use_count(), 2);
  EXPECT_EQ(first->State(), ServerLink::kNotStarted);
  again.reset();
  first.reset();
  // The map holds no reference: the link is gone, and a new one is made.
  EXPECT_EQ(reg_->FindLink(Here()), nullptr);
  EXPECT_NE(reg_->GetOrCreateLink(Here()), nullptr);
}

TEST_F(RegisterWorld, TheAdminRegistersOnceForItsLinkAndIsToldItServesThePrimary) {
  ServerLinkRef link = reg_->GetOrCreateLink(Here());
  // The link has to be primary before the admin is made, since the admin is told whether it serves
  // the primary link at the moment it registers.
  reg_->SetPrimaryServerLink(link);
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(link->Admin(), admin);
  EXPECT_EQ(link->State(), ServerLink::kAdminRegistered);
  EXPECT_EQ(admin->Link(), link);
  EXPECT_EQ(reg_->GetServerAdmin(), admin);
  EXPECT_EQ(listener_.primary_, std::vector<bool>{true});

  // A second admin for the same link changes nothing.
  ServerAdmin* second = MakeAdmin();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(link->Admin(), admin);
  // The admin already at the link stays and the newcomer gets no link at all. Code that holds an
  // admin must therefore expect Link() to be null.
  EXPECT_EQ(second->Link(), nullptr);

  // An admin without a link to its machine is not taken.
  ServerLinkRef none = reg_->RegisterServerAdminFor(oNet2::MachineHandle(), *second);
  EXPECT_EQ(none, nullptr);
}

TEST_F(RegisterWorld, ClaimsNeedTheAdminAndReuseFreedIds) {
  LogLines log;
  DoubleTransform placement;
  IslandClaimInfo info;
  info.a = 2.5f;
  // No primary link, then a primary link without an admin: no claim.
  EXPECT_EQ(reg_->ClaimIsland(placement, info, PreallocationRecord()), nullptr);
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  EXPECT_EQ(reg_->ClaimIsland(placement, info, PreallocationRecord()), nullptr);
  // Both refusals write the same line: a missing primary link and a primary link whose admin has
  // not arrived look alike to the caller.
  EXPECT_EQ(log.CountContaining(ServerAdminRegister::kNoServerAdmin), 2u);

  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  IslandClaimRef one = reg_->ClaimIsland(placement, info, PreallocationRecord());
  IslandClaimRef two = reg_->ClaimIsland(placement, info, PreallocationRecord());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Ids start at 1; 0 is what an empty claim carries and so can't name a real one.
  EXPECT_EQ(one->Id(), 1u);
  EXPECT_EQ(two->Id(), 2u);
  EXPECT_EQ(one->Admin(), admin);
  EXPECT_EQ(one->Info().a, 2.5f);
  // A claim that was made is only asked for. It counts as claimed after the server's answer has
  // come through IslandClaimed.
  EXPECT_FALSE(one->IsClaimed());
  // This machine is the authority: the listener saw both claims at once.
  EXPECT_EQ(listener_.claims, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(reg_->FindClaim(2), two);
  EXPECT_EQ(reg_->FindClaimsByMachine(Here()).size(), 2u);

  // Destroying a claim releases its island and its id.
  two.reset();
  one.reset();
  // The releases follow the order in which the references were dropped, two before one. This also
  // shows that the caller's reference was the last: the register's lookup by id does not keep a
  // claim alive.
  EXPECT_EQ(listener_.releases, (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(reg_->FindClaim(1), nullptr);
  IslandClaimRef reused = reg_->ClaimIsland(placement, info, PreallocationRecord());
  ASSERT_NE(reused, nullptr);
  // The order in which freed ids are handed out again is left open. What must hold is that 1 and 2
  // are both used up before a new id is made, so the second claim here takes the one that is left
  // and the third gets 3.
  EXPECT_TRUE(reused->Id() == 1u || reused->Id() == 2u);
  IslandClaimRef other = reg_->ClaimIsland(placement, info, PreallocationRecord());
  EXPECT_NE(other->Id(), reused->Id());
  EXPECT_LE(other->Id(), 2u);
  // This claim is a temporary that dies at the end of the statement, so its id is read while it
  // still exists.
  EXPECT_EQ(reg_->ClaimIsland(placement, info, PreallocationRecord())->Id(), 3u);
}

TEST_F(RegisterWorld, AnEmptyClaimHoldsThePlaceholderValues) {
  IslandClaimRef empty = reg_->CreateEmptyClaim();
  EXPECT_EQ(empty->Id(), 0u);
  EXPECT_TRUE(empty->IsClaimed());
  EXPECT_EQ(empty->Admin(), nullptr);
  // The value is 3.0e10 stored as a float. Floats between 2^34 and 2^35 are 2048 apart, and 3.0e10
  // lies halfway between two of them; the tie goes to the even one, 30000001024. The next check
  // makes sure that no double is compared by mistake.
  EXPECT_EQ(empty->Info().d, 30000001024.0f);
  EXPECT_NE(static_cast<double>(empty->Info().d), 3.0e10);
  EXPECT_EQ(empty->Info().e, ~0ull);
  EXPECT_EQ(empty->Info().f, ~0ull);
  EXPECT_EQ(empty->Info().g, 0u);
  // Destroying it releases nothing.
  empty.reset();
  EXPECT_TRUE(listener_.releases.empty());
}

TEST_F(RegisterWorld, TheClaimAnswerJoinsTheSessionsOfAKnownIsland) {
  LogLines log;
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  IslandClaimRef claim = reg_->ClaimIsland(DoubleTransform(), IslandClaimInfo(), PreallocationRecord());
  ASSERT_NE(claim, nullptr);

  // No claim has the id 42, 0x2a in the log line. The answer is logged and dropped, and the
  // pending claim beside it is not touched.
  reg_->IslandClaimed(*admin, 42, 0x900000001ull, 0x900000002ull, {}, 0, 0, oStringA("why"));
  EXPECT_EQ(log.CountContaining("[[island 0x0000002a claimed and ignored]]"), 1u);
  EXPECT_FALSE(claim->IsClaimed());

  // The pre-allocation the answer names is recorded only with an id and a
  // slot, on the pending resource request.
  struct Case {
    uint64_t id;
    uint32_t slot;
    bool recorded;
  };
  // An id of 0 and a slot with all bits set both mean that the answer names no pre-allocation. The
  // first two rows have one of these each, so one valid half is not enough to record it.
  const Case cases[] = {{0, 3, false}, {0x55, 0xFFFFFFFFu, false}, {0x1234, 7, true}};
  for (const Case& c : cases) {
    // Each round begins a new request, because the third row leaves the record granted and the
    // state has to start at kRequested for the comparison to mean something.
    reg_->BeginResourceRequest(PreallocationRecord(9, oStringA("bays"), {1}, 1, 1, false));
    reg_->IslandClaimed(*admin, claim->Id(), 0x900000001ull, 0x900000002ull, {}, c.id, c.slot, oStringA("why"));
    EXPECT_TRUE(claim->IsClaimed());
    const ResourceRecordRef& record = reg_->RecordedPreallocationRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, c.recorded ? ResourceRecord::kGranted : ResourceRecord::kRequested) << c.id;
    EXPECT_EQ(record->grantedId, c.recorded ? c.id : 0u);
    EXPECT_EQ(record->IsWatched(), c.recorded);
  }
  EXPECT_EQ(log.CountContaining("Recording preallocation #0000000000001234, 7"), 1u);
  // The same claim is answered once per row, and a repeated answer is accepted and logged again,
  // hence 3.
  EXPECT_EQ(log.CountContaining("vvv------------ ISLAND 0x00000001 CLAIMED ------------vvv"), 3u);
  EXPECT_EQ(claim->IslandSession().GetId(), 0x900000001ull);
  EXPECT_EQ(claim->IslandSession()->Name(), oStringA("Island"));
  EXPECT_EQ(claim->WakeSession()->Name(), oStringA("Wake"));
  // A lookup by object goes by the island's session id. The wake session belongs to the same claim
  // but does not find it.
  EXPECT_EQ(reg_->FindClaimsByObject(0x900000001ull).size(), 1u);
  EXPECT_TRUE(reg_->FindClaimsByObject(0x900000002ull).empty());
}

TEST_F(RegisterWorld, DisconnectCheckFollowsThePrimaryLink) {
  LogLines log;
  // Having no primary link at all already counts as disconnected, with 0 as the reason.
  EXPECT_TRUE(reg_->CheckForDisconnect());
  EXPECT_EQ(reg_->GetDisconnectReason(), 0);
  ServerLinkRef link = reg_->GetOrCreateLink(Here());
  reg_->SetPrimaryServerLink(link);
  // While the login is under way there is no admin yet, and these two states alone keep the check
  // from reporting a disconnect.
  for (uint32_t state : {ServerLink::kLoginSent, ServerLink::kJoined}) {
    link->SetState(state);
    EXPECT_FALSE(reg_->CheckForDisconnect()) << state;
  }
  // The state is set back so that the registration of the admin starts from a fresh link, as it
  // does in TheAdminRegistersOnceForItsLink.
  link->SetState(ServerLink::kNotStarted);
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  EXPECT_FALSE(reg_->CheckForDisconnect());

  // The admin goes: disconnected, without a reason line.
  GameObject::FromHandle(admins_.back())->Kill(0);
  // The kill takes effect in the pass. Afterwards the admin has left its link, and the link itself
  // is still the primary one.
  system_->RunPass(0.016f);
  EXPECT_EQ(link->Admin(), nullptr);
  EXPECT_TRUE(reg_->CheckForDisconnect());
  EXPECT_EQ(log.CountContaining("Disconnect reason"), 0u);

  link->SetState(ServerLink::kFailed);
  // The reason is stored on the link, so the register can still return it after the check. Only a
  // reason other than 0 gets a log line.
  link->SetDisconnectReason(7);
  EXPECT_TRUE(reg_->CheckForDisconnect());
  EXPECT_EQ(log.CountContaining("Disconnect reason = 7"), 1u);
  EXPECT_EQ(reg_->GetDisconnectReason(), 7);
}

TEST_F(RegisterWorld, ANewPrimaryServerIsLoggedAndReportedOnce) {
  LogLines log;
  // This transport only supplies a machine record with a real address for the log and telemetry
  // text; nothing has to answer at port 5000.
  oNet2::Transport transport(NetworkConfig{});
  transport.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(transport.Start());
  const oNet2::MachineHandle server = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 5000));
  ServerLinkRef link = reg_->GetOrCreateLink(server);
  reg_->SetPrimaryServerLink(link);
  EXPECT_EQ(log.CountContaining("New Primary Server: 127.0.0.1:5000"), 1u);
  EXPECT_EQ(telemetry_.events, std::vector<std::string>{"395074938 ip=127.0.0.1:5000"});
  // The new primary server also becomes the machine that hands out object ids. This goes along
  // with the primary link and is not a separate call.
  EXPECT_EQ(context_->GetIdProvider().GetProviderMachine(), server);

  // Already the connected primary: nothing again.
  link->SetState(ServerLink::kAdminRegistered);
  reg_->SetPrimaryServerLink(link);
  EXPECT_EQ(log.CountContaining("New Primary Server"), 1u);

  reg_->SetRescueServerLink(link);
  EXPECT_EQ(log.CountContaining("New Rescue Server: 127.0.0.1:5000"), 1u);
  EXPECT_EQ(reg_->GetRescueServerLink(), link);
  // The register itself holds the primary and the rescue link. Both have to be cleared, and the
  // local reference too, before FindLink stops finding the link. They are let go here while the
  // transport that made the machine record still exists.
  reg_->SetPrimaryServerLink(nullptr);
  reg_->SetRescueServerLink(nullptr);
  link.reset();
  EXPECT_EQ(reg_->FindLink(server), nullptr);
}

TEST_F(RegisterWorld, AJoinedServerMachineGetsItsSessionOnlyWhileTheLoginWaits) {
  ServerLinkRef link = reg_->GetOrCreateLink(Here());
  for (uint32_t state :
       {ServerLink::kNotStarted, ServerLink::kJoined, ServerLink::kAdminRegistered, ServerLink::kFailed}) {
    // In these four states the join is ignored: the state stays as it is and no session is opened.
    // A late or repeated join can't pull a link with an admin back to kJoined.
    link->SetState(state);
    reg_->OnServerMachineJoined(Here(), 77, 0);
    EXPECT_EQ(link->State(), state);
    EXPECT_FALSE(link->Session().IsSet());
  }
  link->SetState(ServerLink::kLoginSent);
  reg_->OnServerMachineJoined(Here(), 77, 0);
  EXPECT_EQ(link->State(), ServerLink::kJoined);
  ASSERT_TRUE(link->Session().IsSet());
  // The session id is the second argument of the notice, so the link joins the session the server
  // named and not one of its own.
  EXPECT_EQ(link->Session().GetId(), 77u);
  EXPECT_EQ(link->Session()->Name(), oStringA("Server (unspecified)"));
}

TEST_F(RegisterWorld, MessagesGoToTheHandlerOfExactlyTheirRootName) {
  Handler migrate, talk;
  reg_->RegisterMessageHandler(oStringA("Migrate"), &migrate);
  reg_->RegisterMessageHandler(oStringA("talk"), &talk);
  // Four messages of which one fits: the second differs in letter case, the third doesn't parse,
  // and the fourth only begins with the name "talk". The root name has to be equal as a whole.
  reg_->DispatchServerMessage(nullptr, oStringA("<Migrate to=\"1\"/>"));
  reg_->DispatchServerMessage(nullptr, oStringA("<migrate/>"));
  reg_->DispatchServerMessage(nullptr, oStringA("<Migrate"));
  reg_->DispatchServerMessage(nullptr, oStringA("<talkative/>"));
  EXPECT_EQ(migrate.names, std::vector<std::string>{"Migrate"});
  EXPECT_TRUE(talk.names.empty());

  reg_->UnregisterMessageHandler(oStringA("Migrate"));
  reg_->DispatchServerMessage(nullptr, oStringA("<Migrate/>"));
  EXPECT_EQ(migrate.names.size(), 1u);

  // A server message noticed by an admin is dispatched with it.
  ServerAdmin* admin = MakeAdmin();
  ASSERT_NE(admin, nullptr);
  reg_->ServerMessage(*admin, oStringA("<talk/>"));
  EXPECT_EQ(talk.names, std::vector<std::string>{"talk"});
  // The handler gets the admin through which the message came. The messages given to
  // DispatchServerMessage above passed null instead, so a handler must be ready for both.
  EXPECT_EQ(talk.lastContext, admin);
}

TEST_F(RegisterWorld, NamedRegistrationsHoldTheirNameWhileTheyLive) {
  Handler first, second;
  // A registration owns its handler and destroys it when it ends. This small handler is given away
  // in its place and passes the call on to a recorder that the test can still read afterwards.
  struct Forward final : IServerMessageHandler {
    explicit Forward(Handler* to) : to_(to) {}
    void OnServerMessage(ServerAdmin* context, const XmlElement& root) override { to_->OnServerMessage(context, root); }
    Handler* to_;
  };
  auto one = std::make_unique<NamedRegistration>(reg_, oStringA("notice"), std::make_unique<Forward>(&first));
  reg_->DispatchServerMessage(nullptr, oStringA("<notice/>"));
  EXPECT_EQ(first.names.size(), 1u);
  // A later registration takes the name; the earlier one's end leaves it.
  auto two = std::make_unique<NamedRegistration>(reg_, oStringA("notice"), std::make_unique<Forward>(&second));
  // Ending the first registration must not remove the name, which by now belongs to the second.
  // The registration therefore has to check that the name still leads to its own handler.
  one.reset();
  reg_->DispatchServerMessage(nullptr, oStringA("<notice/>"));
  EXPECT_EQ(first.names.size(), 1u);
  EXPECT_EQ(second.names.size(), 1u);
  two.reset();
  reg_->DispatchServerMessage(nullptr, oStringA("<notice/>"));
  EXPECT_EQ(second.names.size(), 1u);
  // An empty name registers nothing.
  NamedRegistration none(reg_, oStringA(), std::make_unique<Forward>(&first));
  EXPECT_EQ(none.Name(), oStringA());
}

TEST_F(RegisterWorld, AFunctionRegisteredThroughTheRootHearsItsMessageWhileItsRegistrationLives) {
  auto* names = static_cast<IServerMessageNames*>(
      GameObject::FromHandle(root_)->QueryInterface(InterfaceIdFor<IServerMessageNames>()));
  ASSERT_NE(names, nullptr);
  std::vector<std::string> heard;
  const IServerMessageNames::Handler keep = [&](const XmlElement& root) {
    heard.push_back(root.GetTextValue().AsString().Text());
  };
  // An empty name, a null name and an empty function each yield a null registration, so a caller
  // can see that nothing was registered.
  EXPECT_EQ(names->RegisterMessage("", keep), nullptr);
  EXPECT_EQ(names->RegisterMessage(nullptr, keep), nullptr);
  EXPECT_EQ(names->RegisterMessage("announce", IServerMessageNames::Handler()), nullptr);
  std::unique_ptr<ServerMessageRegistration> held = names->RegisterMessage("announce", keep);
  ASSERT_NE(held, nullptr);
  reg_->DispatchServerMessage(nullptr, oStringA("<announce>one</announce>"));
  // Differs from the registered name by its capital letter only and is not heard.
  reg_->DispatchServerMessage(nullptr, oStringA("<Announce>other</Announce>"));
  EXPECT_EQ(heard, (std::vector<std::string>{"one"}));
  // Dropping the registration object is the only way out used here: there is no separate call to
  // unregister, so whoever drops the result stops hearing the message.
  held.reset();
  reg_->DispatchServerMessage(nullptr, oStringA("<announce>two</announce>"));
  EXPECT_EQ(heard, (std::vector<std::string>{"one"}));
}

TEST_F(RegisterWorld, ASupersededLoginEndsTheWebSession) {
  struct Login final : oWeb::IWebApiLogin {
    bool IsActive() const override { return true; }
    bool IsLoggedIn() const override { return true; }
    bool IsRefused() const override { return false; }
    oStringA GetMachineId() const override { return oStringA(); }
    oStringA GetMachineToken() const override { return oStringA(); }
    oStringA GetAuthToken() const override { return oStringA(); }
    oWeb::WebApiConnection* GetConnection() override { return nullptr; }
    void AddCompletedChange(uint32_t) override {}
    void ForcedLogout() override { ++logouts; }
    int logouts = 0;
  } login;
  // The login service is found through the global registry, so this local object has to be entered
  // before the message that needs it is dispatched.
  global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login));
  GameObject::FromHandle(root_)->GoLive();
  system_->RunPass(0.016f);
  reg_->DispatchServerMessage(nullptr, oStringA("<loginsuperceded/>"));
  EXPECT_EQ(login.logouts, 0);
  // The register answers this message name itself, without a handler from the test. The spelling
  // is part of the message and has to match exactly, as the lower-case variant before it shows.
  reg_->DispatchServerMessage(nullptr, oStringA("<loginSuperceded/>"));
  EXPECT_EQ(login.logouts, 1);
}

TEST_F(RegisterWorld, AKeptMachineIsConnectedTo) {
  oNet2::Transport transport(NetworkConfig{});
  transport.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(transport.Start());
  const oNet2::MachineHandle machine = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 6010));
  ASSERT_EQ(machine->m_state, oNet2::Disconnected);
  EXPECT_EQ(machine->m_resyncRequest, 0.0f);
  reg_->KeepMachine(machine);
  // Keeping a machine doesn't connect at once. It asks the transport through the machine's record,
  // with a resync request of 1 and the flag that there is something to send.
  EXPECT_EQ(machine->m_resyncRequest, 1.0f);
  EXPECT_TRUE(machine->m_wantsToSend.load());
}

class Frames final : public ComponentBase, public INamedFrames {
 public:
  Frames(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<INamedFrames>(registry, this, clearing);
  }
  void SetFrames(const std::vector<NamedFrame>& frames) override { received.push_back(frames.size()); }
  std::vector<size_t> received;
};

TEST_F(RegisterWorld, FrameListsReachAnObjectThatIsGoingLive) {
  // Static, because the object made from this type is still alive when the test body ends and is
  // destroyed in TearDown. A local type would be gone before its component.
  static ComponentType<Frames> framesType{"Frames", 2};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Framed"));
  const char byte = 0;
  ASSERT_TRUE(prototypes_.back()->AddComponent("Frames", &byte, 1));
  const GameObjectHandle handle = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  // QueryInterface returns a void pointer to the INamedFrames part. Frames has two bases, so the
  // pointer is turned into INamedFrames first and only then into Frames; a direct cast from void
  // could give a wrong address.
  auto* frames =
      static_cast<Frames*>(static_cast<INamedFrames*>(object->QueryInterface(InterfaceIdFor<INamedFrames>())));
  ASSERT_NE(frames, nullptr);
  const std::vector<NamedFrame> two(2);
  // Not yet going live: nothing; an id nobody knows makes no record.
  reg_->FrameList(handle.GetId(), two);
  EXPECT_TRUE(frames->received.empty());
  // The frame list for an unknown id is dropped. The lookup after it checks that the call did not
  // leave an empty record behind in the context.
  reg_->FrameList(0x0000000700000001ull, two);
  EXPECT_FALSE(context_->FindRecord(0x0000000700000001ull).IsSet());
  object->GoLive();
  system_->RunPass(0.016f);
  reg_->FrameList(handle.GetId(), two);
  EXPECT_EQ(frames->received, std::vector<size_t>{2});
}

TEST_F(RegisterWorld, ClockSamplesReachEverySinkAndTrackedValuesLeaveOneAtATime) {
  Sink a, b;
  reg_->AddClockSampleSink(&a);
  // Adding a sink twice has no further effect: the first sample shows up once in a.samples, not
  // twice.
  reg_->AddClockSampleSink(&a);
  reg_->AddClockSampleSink(&b);
  reg_->ClockSample(oNet2::MachineHandle(), oTime(1, 0), oTime(2, 0), oTime(3, 0), oTime(4, 0));
  reg_->RemoveClockSampleSink(&b);
  reg_->ClockSample(oNet2::MachineHandle(), oTime(5, 0), oTime(6, 0), oTime(7, 0), oTime(8, 0));
  EXPECT_EQ(a.samples, (std::vector<int64_t>{1004, 5008}));
  EXPECT_EQ(b.samples, (std::vector<int64_t>{1004}));

  // Tracked values may repeat, unlike the sinks. Removing 4 takes only the first of the two, so 4,
  // 9, 4 becomes 9, 4, and removing the absent 11 changes nothing.
  for (uint32_t v : {4u, 9u, 4u}) reg_->AddTrackedValue(v);
  reg_->RemoveTrackedValue(4);
  reg_->RemoveTrackedValue(11);
  EXPECT_EQ(std::vector<uint32_t>(reg_->TrackedValues().begin(), reg_->TrackedValues().end()),
            (std::vector<uint32_t>{9, 4}));
}

// A listener that records its notices and may make a listener leave
// while it is told.
class NoticeListener final : public IServerAdminRegisterListener {
 public:
  void OnRegisterNotice(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override {
    notices.push_back({a, b, c, d, e});
    // Both pointers stay null for a plain recorder. When they are set, the listener changes the
    // register's set in the middle of the pass that is calling it.
    if (reg != nullptr && leaving != nullptr) reg->RemoveListener(leaving);
  }
  std::vector<std::vector<uint32_t>> notices;
  ServerAdminRegister* reg = nullptr;
  IServerAdminRegisterListener* leaving = nullptr;
};

TEST_F(RegisterWorld, ListenersAreToldOnceEachAndOneThatLeavesDuringThePassIsNotToldAfter) {
  NoticeListener a, b, c;
  reg_->AddListener(&a);
  reg_->AddListener(&a);
  reg_->AddListener(&b);
  // A null listener is ignored, so the pass after this has no null entry to call.
  reg_->AddListener(nullptr);
  reg_->NotifyListeners(1, 2, 3, 4, 5);
  EXPECT_EQ(a.notices, (std::vector<std::vector<uint32_t>>{{1, 2, 3, 4, 5}}));
  EXPECT_EQ(b.notices, a.notices);
  EXPECT_TRUE(reg_->RemoveListener(&b));
  EXPECT_FALSE(reg_->RemoveListener(&b));
  EXPECT_FALSE(reg_->RemoveListener(&c));

  // Each of a and c makes the other leave when told: whichever the set
  // tells first is the only one told, and the set is left with it alone.
  reg_->AddListener(&c);
  // With a and c each removing the other, a pass that worked on a copy of the set without looking
  // again would tell both, and one that walked the live set could run over a removed entry. One
  // notice in total rules out both.
  a.reg = c.reg = reg_;
  a.leaving = &c;
  c.leaving = &a;
  a.notices.clear();
  reg_->NotifyListeners(6, 7, 8, 9, 10);
  EXPECT_EQ(a.notices.size() + c.notices.size(), 1u);
  // The order of the set is not fixed, so the test first finds out which of the two was told and
  // then checks that one as the survivor and the other as the one that left.
  NoticeListener& told = a.notices.empty() ? c : a;
  NoticeListener& gone = a.notices.empty() ? a : c;
  EXPECT_EQ(told.notices.back(), (std::vector<uint32_t>{6, 7, 8, 9, 10}));
  EXPECT_FALSE(reg_->RemoveListener(&gone));
  EXPECT_TRUE(reg_->RemoveListener(&told));
  EXPECT_EQ(b.notices.size(), 1u);
}

TEST_F(RegisterWorld, NamesLeaveTheSetOnlyByTheirExactText) {
  reg_->AddName(oStringA("Sol"));
  // Names form a set: the second Sol adds nothing, so a single RemoveName further down is enough
  // to make it disappear.
  reg_->AddName(oStringA("Sol"));
  reg_->AddName(oStringA(""));
  EXPECT_FALSE(reg_->RemoveName(oStringA("sol")));
  EXPECT_FALSE(reg_->RemoveName(oStringA("Sol ")));
  EXPECT_TRUE(reg_->HasName(oStringA("Sol")));
  EXPECT_TRUE(reg_->RemoveName(oStringA("Sol")));
  EXPECT_FALSE(reg_->HasName(oStringA("Sol")));
  EXPECT_FALSE(reg_->RemoveName(oStringA("Sol")));
  // The empty name is an ordinary member. It was added as the text "" and is removed with a
  // default string, so the two count as equal.
  EXPECT_TRUE(reg_->RemoveName(oStringA()));
}

TEST_F(RegisterWorld, TheServerClockBaseTakesAnyMillisecondCount) {
  // The base is the current time minus the given count. The time is read before and after the
  // call, so the true moment lies between: measured from the earlier reading at most 90061 whole
  // seconds have passed, from the later one at least 90061.
  const oTime before(false);
  reg_->SetServerClock(90061001);  // 1 day, 1 h, 1 min, 1.001 s
  const oTime base = reg_->ServerClockBase();
  const oTime after(false);
  EXPECT_LE((before - base).seconds, 90061);
  EXPECT_GE((after - base).seconds, 90061);
  // The largest count is about 1.8e16 seconds and puts the base far before time zero. It has to
  // come out negative instead of wrapping round to a positive value.
  reg_->SetServerClock(~0ull);
  EXPECT_LT(reg_->ServerClockBase().seconds, 0);
}

TEST_F(RegisterWorld, AdminRequestsWithoutAnAdmin) {
  LogLines log;
  EXPECT_FALSE(reg_->InformMissionWebDatabaseStable());
  EXPECT_EQ(log.CountContaining("FailedToConnect: in ServerAdminRegister::InformMissionWebDatabaseStable"), 1u);
  // Has no result to check; without an admin the call just has to return.
  reg_->AdminQueryRequestA();
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  EXPECT_TRUE(reg_->InformMissionWebDatabaseStable());
}

TEST_F(RegisterWorld, MissionRequestsWithoutAnAdminFailAtOnce) {
  LogLines log;
  const MissionItemRecord item;
  const MissionRequestRef results[] = {
      reg_->CreateMissionListRequest(1, 2, 3), reg_->CreateMissionAcceptRequest(item, {}),
      reg_->CreateMissionAccept2Request(item, {}), reg_->CreateMissionObjectQueryRequest(oStringA("q"))};
  for (const MissionRequestRef& r : results) EXPECT_EQ(r->state, MissionRequestResult::kFailed);
  EXPECT_EQ(log.CountContaining("FailedToConnect: in ServerAdminRegister::CreateMissionListRequest"), 1u);
  // The count is 2 because CreateMissionAccept2Request reports its failure under the name of
  // CreateMissionAcceptRequest. A log reader can't tell the two apart by this line.
  EXPECT_EQ(log.CountContaining("FailedToConnect: in ServerAdminRegister::CreateMissionAcceptRequest"), 2u);
  EXPECT_EQ(log.CountContaining("FailedToConnect: in ServerAdminRegister::CreateMissionObjectQueryRequest"), 1u);
  // A request that failed at once is not entered in the table, so no answer is waited for and no
  // id stays in use.
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);
  EXPECT_TRUE(listener_.missions.empty());
}

TEST_F(RegisterWorld, MissionAnswersCompleteTheirOwnRequestAndFreeTheId) {
  LogLines log;
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  MissionItemRecord item;
  MissionRequestRef list = reg_->CreateMissionListRequest(1, 2, 3);
  MissionRequestRef accept = reg_->CreateMissionAcceptRequest(item, {oStringA("a"), oStringA("b")});
  MissionRequestRef progression = reg_->CreateMissionAccept2Request(item, {});
  MissionRequestRef query = reg_->CreateMissionObjectQueryRequest(oStringA("where"));
  // The ids 1 to 4 are given in the order of the calls, across all kinds. The list request's
  // numbers 1 and 2 arrive packed as 2 * 2^32 + 1 = 8589934593.
  EXPECT_EQ(listener_.missions,
            (std::vector<std::string>{"list 1 8589934593 3", "accept 2 2", "accept2 3", "query 4 where"}));
  EXPECT_EQ(reg_->PendingRequestCount(), 4u);

  RawArgumentBits reply;
  // A reply of 7 bits in one word. Its content doesn't matter here: the register stores it as it
  // came and the test compares it bit for bit.
  reply.words = {0x5A};
  reply.bits = 7;
  // An answer under another kind's id, or an unknown id, is ignored.
  reg_->MissionListResult(query->requestId, reply);
  reg_->MissionObjectQueryResult(99, reply);
  EXPECT_EQ(query->state, MissionRequestResult::kPending);

  reg_->MissionListResult(list->requestId, reply);
  EXPECT_EQ(list->state, MissionRequestResult::kComplete);
  EXPECT_EQ(list->reply, reply);
  // The failure completes the request as well. The caller sees kComplete and has to look at the
  // reason text to learn that the progression was refused.
  reg_->MissionProgressionFailed(progression->requestId, oStringA("gone"));
  EXPECT_EQ(progression->state, MissionRequestResult::kComplete);
  EXPECT_EQ(progression->reason, oStringA("gone"));
  EXPECT_EQ(log.CountContaining("MissionProgressionFailed reason : gone"), 1u);
  reg_->MissionAcceptResult(accept->requestId, reply);
  reg_->MissionObjectQueryResult(query->requestId, reply);
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);

  // A second answer finds nothing; a new request takes the next id.
  reg_->MissionListResult(list->requestId, RawArgumentBits());
  EXPECT_EQ(list->reply, reply);
  // Request ids go on counting: 1 to 4 are free again, yet the new request gets 5. An answer that
  // comes late for an old id therefore can't hit a newer request, unlike the island claims, whose
  // ids are reused.
  EXPECT_EQ(reg_->CreateMissionObjectQueryRequest(oStringA("x"))->requestId, 5u);
}

// The rest of a mission accept answer as the authority writes it.
RawArgumentBits AcceptAnswer(bool success, const char* reason, size_t lists) {
  std::vector<NamedItemList> named(lists);
  for (NamedItemList& list : named) {
    list.name = oStringA("cargo");
    ListedItemRecord item;
    item.first = {1, 2};
    item.name = oStringA("Gold");
    item.value = 12;
    item.kind = 3;
    item.text = oStringA("t");
    item.bits.Resize(5);
    list.items = {item, item};
  }
  uint32_t words[256] = {};
  oBitStream out(words, sizeof(words) * 8);
  // The order of these five writes is the format the register reads back: the lists, the success
  // flag, a 64-bit id, the reason text and a 32-bit count. Swapping two of them would make the
  // tests that use this answer read nonsense.
  RemoteArgument<std::vector<NamedItemList>>::Write(out, named);
  out.WriteBool(success);
  RemoteArgument<uint64_t>::Write(out, 77);
  RemoteArgument<oStringA>::Write(out, oStringA(reason));
  RemoteArgument<uint32_t>::Write(out, 9);
  RawArgumentBits rest;
  rest.bits = out.Position();
  // The bit count is rounded up to whole words: 33 bits need (33 + 31) / 32 = 2 words, 32 bits
  // need 1.
  rest.words.assign(words, words + (rest.bits + 31) / 32);
  return rest;
}

TEST_F(RegisterWorld, ARefusedMissionAcceptLogsItsReason) {
  LogLines log;
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  // The lists come before the reason in the answer, so the register has to read past them to find
  // it. The rows therefore have two lists, none and one. The accepted row carries the same text,
  // but its flag keeps it out of the log.
  struct Case {
    const char* name;
    RawArgumentBits rest;
    size_t logged;
  };
  RawArgumentBits cut = AcceptAnswer(false, "Mission full", 2);
  cut.bits -= 33;  // the last value and part of the reason missing
  const Case cases[] = {
      {"refused", AcceptAnswer(false, "Mission full", 2), 1},
      {"refused without lists", AcceptAnswer(false, "Mission full", 0), 1},
      {"accepted", AcceptAnswer(true, "Mission full", 1), 0},
      {"cut short", cut, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionItemRecord item;
    MissionRequestRef accept = reg_->CreateMissionAcceptRequest(item, {});
    // The log collects over all rows, so each row compares the growth since this point and not the
    // total.
    const size_t before = log.CountContaining("MissionAcceptResult failed : Mission full");
    reg_->MissionAcceptResult(accept->requestId, c.rest);
    EXPECT_EQ(log.CountContaining("MissionAcceptResult failed : Mission full") - before, c.logged);
    // Logged or not, the answer completes its request with the bits as sent.
    EXPECT_EQ(accept->state, MissionRequestResult::kComplete);
    // A cut answer can't be read for its reason, but this affects only the log line. The stored
    // reply is the bits as they arrived, with the shortened count.
    EXPECT_EQ(accept->reply, c.rest);
  }
}

// The bits of a call's rest as the authority writes them.
template <class Write>
RawArgumentBits RestOf(const Write& write) {
  // Room for 512 words, 16384 bits, which the small records written by the tests stay well below.
  // The buffer starts at zero, so the unused bits of the last word are 0.
  uint32_t words[512] = {};
  oBitStream out(words, sizeof(words) * 8);
  write(out);
  RawArgumentBits rest;
  rest.bits = out.Position();
  rest.words.assign(words, words + (rest.bits + 31) / 32);
  return rest;
}

// The type goes into the text field. The kind and the 9 bits are filled as well, so that the
// fields after the text also have to be read back at the right place.
ListedItemRecord SpecNamed(const char* type) {
  ListedItemRecord spec;
  spec.text = oStringA(type);
  spec.kind = 4;
  spec.bits.Resize(9);
  return spec;
}

TEST_F(RegisterWorld, TheMissionCallsFillTheMissionsResultsFromTheAnswersRecords) {
  // The same register seen through the interface the missions use. Here a result holds the decoded
  // records, while the calls made directly on reg_ give the raw reply bits.
  IMissionServerRequests& missions = reg_->MissionRequests();
  const MissionItemRecord item;
  // Without a server admin every result has failed at once.
  EXPECT_EQ(missions.CurrentServerAdmin(), nullptr);
  EXPECT_EQ(missions.CreateMissionListRequest(1, 2, 3)->state, MissionListResult::kFailedToConnect);
  EXPECT_EQ(missions.CreateMissionAcceptRequest(item, {})->state, MissionAcceptResult::kFailedToConnect);
  EXPECT_EQ(missions.CreateMissionObjectQueryRequest(oStringA("q"))->state, MissionObjectQueryResult::kFailedToConnect);
  EXPECT_EQ(missions.CreateMissionUpdateRequest(item, {})->state, MissionUpdateResult::kFailedToConnect);

  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  EXPECT_EQ(missions.CurrentServerAdmin(), reg_->GetServerAdmin());
  // These seven requests get the ids 1 to 7 in this order, and the answers below use the numbers
  // directly: 1 list, 2 accept, 3 query, 4 update, 5 final, 6 refused, 7 dropped. A request
  // inserted in between would shift them.
  const auto list = missions.CreateMissionListRequest(1, 2, 3);
  const auto accept = missions.CreateMissionAcceptRequest(item, {oStringA("station:1")});
  const auto query = missions.CreateMissionObjectQueryRequest(oStringA("station:1"));
  const auto update = missions.CreateMissionUpdateRequest(item, {});
  const auto final = missions.CreateMissionUpdateRequest(item, {});
  const auto refused = missions.CreateMissionUpdateRequest(item, {});
  auto dropped = missions.CreateMissionUpdateRequest(item, {});
  EXPECT_EQ(listener_.missions.size(), 7u);
  EXPECT_EQ(update->state, MissionUpdateResult::kPending);

  std::vector<MissionOffer> offers(2);
  // Only the second offer gets a key, so the check shows that the offers keep their order and that
  // the reader steps correctly from the first to the second.
  offers[1].missionKey = oStringA("StandInCourier");
  reg_->MissionListResult(
      1, RestOf([&](oBitStream& out) { RemoteArgument<std::vector<MissionOffer>>::Write(out, offers); }));
  ASSERT_EQ(list->state, MissionListResult::kAnswered);
  ASSERT_EQ(list->missions.size(), 2u);
  EXPECT_EQ(list->missions[1].missionKey, oStringA("StandInCourier"));

  reg_->MissionAcceptResult(2, AcceptAnswer(true, "Gold", 1));
  ASSERT_EQ(accept->state, MissionAcceptResult::kAnswered);
  EXPECT_TRUE(accept->accepted);
  EXPECT_EQ(accept->text, oStringA("Gold"));
  // The two fixed numbers of AcceptAnswer come back under their meaning: 77 as the mission id and
  // 9 as the cargo count. The text that is a refusal reason elsewhere is plain text in an accepted
  // answer.
  EXPECT_EQ(accept->missionId, 77u);
  EXPECT_EQ(accept->cargoCount, 9u);
  ASSERT_EQ(accept->objectSpecs.size(), 1u);
  EXPECT_EQ(accept->objectSpecs[0].objectName, oStringA("cargo"));
  EXPECT_EQ(accept->objectSpecs[0].specs.size(), 2u);

  std::vector<IdItemList> byMission(1);
  byMission[0].id = 11;
  byMission[0].items = {SpecNamed("Timeout")};
  reg_->MissionObjectQueryResult(
      3, RestOf([&](oBitStream& out) { RemoteArgument<std::vector<IdItemList>>::Write(out, byMission); }));
  ASSERT_EQ(query->state, MissionObjectQueryResult::kAnswered);
  ASSERT_EQ(query->missionSpecs.size(), 1u);
  // The query's answer groups its specs by mission id, while the accept and update answers group
  // theirs by object name.
  EXPECT_EQ(query->missionSpecs[0].missionId, 11u);
  EXPECT_EQ(query->missionSpecs[0].specs[0].text, oStringA("Timeout"));

  // An update: the objects' specs and the effects (the flags in the low
  // byte of the third 16-bit value).
  ItemRecordA effects;
  effects.a = -3;
  effects.text = oStringA("Gold");
  effects.b = 11;
  effects.c[0] = 500;
  effects.c[1] = 1500;
  effects.c[2] = 20;
  effects.d[0] = 7;
  effects.d[1] = 0xFFFF;
  // 0x1FF has bit 8 set above the flag byte. Only the low byte is taken, so the flags read 0xFF
  // and the extra bit is dropped.
  effects.d[2] = 0x1FF;
  std::vector<NamedItemList> named(1);
  named[0].name = oStringA("station:1");
  named[0].items = {SpecNamed("PlayerHandsInMissionAtStation")};
  reg_->MissionProgressionResult(4, RestOf([&](oBitStream& out) {
                                   RemoteArgument<std::vector<NamedItemList>>::Write(out, named);
                                   RemoteArgument<ItemRecordA>::Write(out, effects);
                                 }));
  ASSERT_EQ(update->state, MissionUpdateResult::kAnswered);
  // The flag tells which kind of answer filled the result: MissionProgressionResult leaves it
  // false and brings object specs, MissionProgressionUpdate sets it and brings reply entries.
  EXPECT_FALSE(update->final);
  ASSERT_EQ(update->objectSpecs.size(), 1u);
  EXPECT_EQ(update->objectSpecs[0].objectName, oStringA("station:1"));
  const MissionProgressEffects& read = update->effects;
  EXPECT_EQ(read.cargoChange, -3);
  EXPECT_EQ(read.commodity, oStringA("Gold"));
  EXPECT_EQ(read.cargoMissionId, 11u);
  // The three 64-bit values are, in order, the change of the credits, the new balance and the
  // debt: 500, 1500 and 20.
  EXPECT_EQ(std::vector<int64_t>({read.creditChange, read.credits, read.debt}), std::vector<int64_t>({500, 1500, 20}));
  EXPECT_EQ(std::vector<uint32_t>({read.systemPermit, read.regionPermit, read.flags}),
            std::vector<uint32_t>({7, 0xFFFF, 0xFF}));

  // A final answer: the effects and the reply entries.
  std::vector<MissionReplyEntry> replies(3);
  replies[2].id = 5;
  // Here the effects arrive as an argument of their own and the remaining bits hold nothing but
  // the reply entries, whereas the answer to request 4 had the effects behind the object lists.
  reg_->MissionProgressionUpdate(5, effects, RestOf([&](oBitStream& out) {
                                   RemoteArgument<std::vector<MissionReplyEntry>>::Write(out, replies);
                                 }));
  ASSERT_EQ(final->state, MissionUpdateResult::kAnswered);
  EXPECT_TRUE(final->final);
  EXPECT_TRUE(final->objectSpecs.empty());
  ASSERT_EQ(final->replyTexts.size(), 3u);
  EXPECT_EQ(final->replyTexts[2].id, 5u);
  // The entries that were left untouched keep their default id with all bits set, and it survives
  // the way through the bits.
  EXPECT_EQ(final->replyTexts[0].id, ~0ull);

  reg_->MissionProgressionFailed(6, oStringA("not docked"));
  // A refusal by the server has its own state here, different from kFailedToConnect, which stands
  // for a missing admin or an unreadable answer.
  EXPECT_EQ(refused->state, MissionUpdateResult::kRefused);

  // A result let go before its answer: the late answer finds nothing.
  dropped.reset();
  reg_->MissionProgressionFailed(7, oStringA("late"));
  // One more request after the late answer shows that the table is still in order and takes new
  // entries.
  EXPECT_EQ(missions.CreateMissionUpdateRequest(item, {})->state, MissionUpdateResult::kPending);
}

TEST_F(RegisterWorld, AMissionAnswerWhoseRecordsDoNotReadFailsItsResult) {
  IMissionServerRequests& missions = reg_->MissionRequests();
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  const MissionItemRecord item;
  const auto list = missions.CreateMissionListRequest(1, 2, 3);
  const auto accept = missions.CreateMissionAcceptRequest(item, {});
  const auto query = missions.CreateMissionObjectQueryRequest(oStringA("q"));
  const auto update = missions.CreateMissionUpdateRequest(item, {});
  const auto final = missions.CreateMissionUpdateRequest(item, {});
  // A count of a million offers in a handful of bits, and the bits claiming
  // more than their words hold.
  const RawArgumentBits huge = RestOf([](oBitStream& out) { WriteArgumentCount(out, 1000000); });
  RawArgumentBits cut = AcceptAnswer(true, "Gold", 1);
  // Cutting 33 bits removes the whole 32-bit count at the end and one bit of the text before it,
  // so the read runs out in the middle of the records.
  cut.bits -= 33;
  RawArgumentBits overlong = huge;
  // Claims 4096 bits, which would be 128 words, while the words of the short answer are left as
  // they were. The reader has to go by the words that are really there and not by the count.
  overlong.bits = 4096;
  reg_->MissionListResult(1, huge);
  reg_->MissionAcceptResult(2, cut);
  reg_->MissionObjectQueryResult(3, overlong);
  reg_->MissionProgressionResult(4, huge);
  reg_->MissionProgressionUpdate(5, ItemRecordA(), huge);
  EXPECT_EQ(list->state, MissionListResult::kFailedToConnect);
  EXPECT_EQ(accept->state, MissionAcceptResult::kFailedToConnect);
  EXPECT_EQ(query->state, MissionObjectQueryResult::kFailedToConnect);
  EXPECT_EQ(update->state, MissionUpdateResult::kFailedToConnect);
  EXPECT_EQ(final->state, MissionUpdateResult::kFailedToConnect);
  // An unreadable answer still ends its request. Nothing stays pending, and the mission sees the
  // same state as if no server had been reached.
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);
}

struct ResourceListener final : IServerAdminListener {
  void RequestNamedResource(ServerAdmin&, uint32_t r, uint32_t a, uint64_t bc, const oStringA& name) override {
    // The second and third numbers of a named request arrive packed in one 64-bit value: 1 and 2
    // become 2 * 2^32 + 1 = 8589934593.
    sent.push_back("named " + std::to_string(r) + " " + std::to_string(a) + " " + std::to_string(bc) + " " +
                   name.Text());
  }
  void RequestMachineResource(ServerAdmin&, uint32_t r, const oNet2::MachineHandle&) override {
    sent.push_back("machine " + std::to_string(r));
  }
  std::vector<std::string> sent;
};

TEST_F(RegisterWorld, MachineAndNamedResourcesWithoutAnAdmin) {
  const MachineResourceRef machine = reg_->RequestMachineResource(Here());
  // Without an admin the machine request is completed on the spot with placeholders, all bits set
  // for the numbers and empty texts. A caller that only waits for complete goes on, and has to
  // recognise these values.
  EXPECT_TRUE(machine->complete);
  EXPECT_EQ(machine->valueA, ~0ull);
  EXPECT_EQ(machine->valueB, ~0u);
  EXPECT_TRUE(machine->textA.IsEmpty() && machine->textB.IsEmpty() && machine->list.empty());
  // A named request stays incomplete: nobody will answer it.
  const NamedResourceRef named = reg_->RequestNamedResource(1, 2, 3, oStringA("bay"));
  EXPECT_FALSE(named->complete);
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);
}

TEST_F(RegisterWorld, MachineAndNamedResourcesCompleteWithTheirOwnAnswers) {
  ResourceListener resources;
  // A second registration under the same id takes precedence, so the calls go to this listener
  // from here on.
  global_.Register(InterfaceIdFor<IServerAdminListener>(), &resources);
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);

  MachineResourceRef machine = reg_->RequestMachineResource(Here());
  const NamedResourceRef named = reg_->RequestNamedResource(7, 1, 2, oStringA("DockingBays"));
  EXPECT_EQ(resources.sent, (std::vector<std::string>{"machine 1", "named 2 7 8589934593 DockingBays"}));
  EXPECT_FALSE(machine->complete);
  EXPECT_EQ(reg_->PendingRequestCount(), 2u);

  // Each answer fills only its own kind's request.
  reg_->ResourceData(machine->requestId, {AllocationSlotRecord()});
  // Answers the named request with the machine kind of answer, just as the line before did the
  // reverse. Both ids are valid, so only the check of the kind keeps the wrong record from being
  // filled.
  reg_->AdminQueryResult(named->requestId, 1, oStringA(), oStringA(), 2, {});
  EXPECT_FALSE(machine->complete);
  EXPECT_FALSE(named->complete);

  AllocationSlotRecord slot;
  slot.group = 0x55;
  slot.name = oStringA("bay 4");
  reg_->ResourceData(named->requestId, {slot, slot});
  ASSERT_TRUE(named->complete);
  ASSERT_EQ(named->slots.size(), 2u);
  EXPECT_EQ(named->slots[1].name, oStringA("bay 4"));
  reg_->AdminQueryResult(machine->requestId, 0x1122334455ull, oStringA("a"), oStringA("b"), 9,
                         {oStringA("x"), oStringA("y")});
  ASSERT_TRUE(machine->complete);
  EXPECT_EQ(machine->valueA, 0x1122334455ull);
  EXPECT_EQ(machine->textB, oStringA("b"));
  EXPECT_EQ(machine->valueB, 9u);
  EXPECT_EQ(machine->list.size(), 2u);
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);

  // A record dropped before its answer leaves the table, so a late answer
  // finds nothing to write into.
  MachineResourceRef dropped = reg_->RequestMachineResource(Here());
  // The id is saved because it can't be read any more once the record has gone, and the late
  // answer below needs it.
  const uint32_t id = dropped->requestId;
  dropped.reset();
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);
  reg_->AdminQueryResult(id, 1, oStringA(), oStringA(), 1, {});
  EXPECT_EQ(reg_->PendingRequestCount(), 0u);
  // The registry outlives this test's local listener, so the fixture's listener is put back before
  // the local one is destroyed.
  global_.Register(InterfaceIdFor<IServerAdminListener>(), &listener_);
}

struct WatchListener final : IServerAdminListener {
  void WatchResource(ServerAdmin&, uint32_t r, uint64_t g) override { watches.push_back({r, g}); }
  void CancelRequest(ServerAdmin&, uint64_t r) override { cancels.push_back(r); }
  void RequestPreallocation(ServerAdmin&, uint32_t r, uint32_t amount, uint64_t group, const oStringA&,
                            const std::vector<uint32_t>&, uint32_t, uint32_t, bool) override {
    // Group and amount are stored as their sum in one number, enough to check both: a request for
    // group 0x77 and amount 2 is recorded as 0x79.
    requests.push_back({r, group + amount});
  }
  std::vector<std::pair<uint32_t, uint64_t>> watches, requests;
  std::vector<uint64_t> cancels;
};

TEST_F(RegisterWorld, WatchedResourcesAreReportedAgainWhenTheirTimerRunsOut) {
  LogLines log;
  WatchListener watch;
  global_.Register(InterfaceIdFor<IServerAdminListener>(), &watch);
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);

  // Id 0: failed, neither watched nor listed; a local-only id is listed only.
  ResourceRecordRef none = reg_->CreateResourceWatch(0, 5);
  EXPECT_EQ(none->state, ResourceRecord::kFailed);
  EXPECT_FALSE(none->IsWatched());
  ResourceRecordRef localOnly = reg_->CreateResourceWatch(0x0000000100000007ull, 5);
  // An id whose upper half is 1 is treated here as made by this machine. There is no server to ask
  // about it, so it is listed but gets no timer, while the id with the upper half 5 below does.
  EXPECT_FALSE(localOnly->IsWatched());
  ResourceRecordRef watched = reg_->CreateResourceWatch(0x0000000500000001ull, 5);
  EXPECT_TRUE(watched->IsWatched());
  uint32_t listed = 0;
  reg_->EnumerateResources([&](uint32_t, ResourceRecord&) { ++listed; });
  // Two of the three: the record with id 0 was not entered in the list.
  EXPECT_EQ(listed, 2u);

  // The timer starts at 0: the first pass reports it; the answer re-arms
  // it for 60 s.
  reg_->Update(0.1f);
  ASSERT_EQ(watch.watches.size(), 1u);
  EXPECT_EQ(watch.watches[0].second, 0x0000000500000001ull);
  // While a report is under way the watch is off. It is turned on again only by the answer, so a
  // slow server isn't asked a second time.
  EXPECT_FALSE(watched->IsWatched());
  reg_->ResourceAllocated(watch.watches[0].first, 0x0000000500000001ull, 6);
  EXPECT_TRUE(watched->IsWatched());
  EXPECT_EQ(watched->timer, 60.0f);
  EXPECT_EQ(watched->slot, 6u);
  // 60 s less 59 leaves 1 s, so nothing is sent yet. The next step of 1.5 s takes the timer past
  // zero and the second report goes out.
  reg_->Update(59.0f);
  EXPECT_EQ(watch.watches.size(), 1u);
  reg_->Update(1.5f);
  ASSERT_EQ(watch.watches.size(), 2u);

  // Refused: the failure line with the group in 16 digits, state 0.
  watched->groupId = 0xAB;
  watched->subgroup = oStringA("bays");
  watched->firstAmount = 3;
  // An answer with the id 0 is the refusal. The record's own group, subgroup and amount set above
  // supply the text of the log line.
  reg_->ResourceAllocated(watch.watches[1].first, 0, 0);
  EXPECT_EQ(watched->state, ResourceRecord::kFailed);
  EXPECT_FALSE(watched->IsWatched());
  EXPECT_EQ(log.CountContaining("Server resource allocation failed, group:00000000000000ab subgroup:bays requested:3"),
            1u);

  // After a server change every granted server id is watched in 30 s.
  ResourceRecordRef other = reg_->CreateResourceWatch(0x0000000500000002ull, 1);
  reg_->RestartResourceTimers();
  EXPECT_TRUE(other->IsWatched());
  // The restart replaces the timer this record started with, 0, by 30 s. So the new server isn't
  // asked about all resources in its first frame.
  EXPECT_EQ(other->timer, 30.0f);
  EXPECT_FALSE(localOnly->IsWatched());

  // A record that goes with a server id cancels it there.
  other.reset();
  // Only this one id is cancelled. The refused record no longer holds a server id, and the local
  // one has nothing on the server to cancel.
  EXPECT_EQ(watch.cancels, std::vector<uint64_t>{0x0000000500000002ull});
}

TEST_F(RegisterWorld, AWatchWithoutAnAdminDropsTheResource) {
  ResourceRecordRef record = reg_->CreateResourceWatch(0x0000000500000001ull, 5);
  // The timer is due in the first pass, and with no admin to report to the resource is given up:
  // the state turns to kFailed and the granted id to 0. A later pass doesn't try again, so the
  // caller has to ask for a new resource.
  reg_->Update(0.1f);
  EXPECT_EQ(record->state, ResourceRecord::kFailed);
  EXPECT_EQ(record->grantedId, 0u);
  EXPECT_FALSE(record->IsWatched());
  reg_->Update(100.0f);
  EXPECT_EQ(record->state, ResourceRecord::kFailed);
}

TEST_F(RegisterWorld, PreallocationsReuseTheRecordedOneThenAskTheServer) {
  LogLines log;
  WatchListener watch;
  global_.Register(InterfaceIdFor<IServerAdminListener>(), &watch);
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  reg_->BeginResourceRequest(PreallocationRecord(0x77, oStringA("bays"), {1}, 2, 2, false));
  // Fills the recorded request with an id and a slot, as a grant would. The next request for the
  // same group and subgroup can then be served from it without a message to the server.
  reg_->RetryResourceRequest(0x0000000500000009ull, 4);

  ResourceRecordRef first = reg_->RequestPreallocation(0x77, oStringA("bays"), 2, 5, 5, false, false);
  EXPECT_EQ(first->grantedId, 0x0000000500000009ull);
  EXPECT_EQ(first->slot, 4u);
  EXPECT_EQ(log.CountContaining("Using pre-allocated #0000000500000009 slot #4"), 1u);
  // The recorded grant is spent by its first use. An identical second request has to go to the
  // server, or two records would share one slot.
  EXPECT_EQ(reg_->RecordedPreallocationRecord(), nullptr);
  EXPECT_TRUE(watch.requests.empty());

  ResourceRecordRef second = reg_->RequestPreallocation(0x77, oStringA("bays"), 2, 5, 5, false, false);
  EXPECT_EQ(second->state, ResourceRecord::kRequested);
  ASSERT_EQ(watch.requests.size(), 1u);
  EXPECT_EQ(watch.requests[0].second, 0x77u + 2);
  reg_->ResourceAllocated(watch.requests[0].first, 0x0000000500000010ull, 1);
  EXPECT_EQ(second->state, ResourceRecord::kGranted);
  EXPECT_TRUE(second->IsWatched());

  // A request whose record went is forgotten with it.
  ResourceRecordRef third = reg_->RequestPreallocation(0x78, oStringA("bays"), 1, 5, 5, false, false);
  ASSERT_EQ(watch.requests.size(), 2u);
  third.reset();
  // The server's answer comes after the record has gone. The id is no longer known, so the call
  // must neither crash nor bring the record back.
  reg_->ResourceAllocated(watch.requests[1].first, 0x0000000500000011ull, 1);
}

TEST_F(RegisterWorld, LocalPreallocationsFillTheirSlotsUpToTheBound) {
  // Declares one slot, number 3, for the subgroup "bays". The first local request takes it, and
  // the same request again finds none free and fails with the id 0.
  reg_->AddLocalSlot(oStringA("bays"), 3);
  ResourceRecordRef first = reg_->RequestPreallocation(1, oStringA("bays"), 3, 5, 5, false, true);
  EXPECT_EQ(first->state, ResourceRecord::kGranted);
  EXPECT_EQ(first->slot, 3u);
  // The id was made on this machine, so the record is not watched: the server knows nothing about
  // it.
  EXPECT_TRUE(IsLocalOnlyId(first->grantedId));
  EXPECT_FALSE(first->IsWatched());
  ResourceRecordRef second = reg_->RequestPreallocation(1, oStringA("bays"), 3, 5, 5, false, true);
  EXPECT_EQ(second->state, ResourceRecord::kFailed);
  EXPECT_EQ(second->grantedId, 0u);
  // Another subgroup has no slot; without an admin a server request fails.
  EXPECT_EQ(reg_->RequestPreallocation(1, oStringA("pads"), 1, 5, 5, false, true)->state, ResourceRecord::kFailed);
  // The last argument is false here, which sends the request to the server instead of the local
  // slots. With no admin it fails although the subgroup does have a local slot.
  EXPECT_EQ(reg_->RequestPreallocation(1, oStringA("bays"), 1, 5, 5, false, false)->state, ResourceRecord::kFailed);
}

// --- The connect activity ----------------------------------------------------------------

struct Login final : oWeb::IWebApiLogin {
  bool IsActive() const override { return active; }
  bool IsLoggedIn() const override { return loggedIn; }
  bool IsRefused() const override { return false; }
  oStringA GetMachineId() const override { return id; }
  oStringA GetMachineToken() const override { return token; }
  oStringA GetAuthToken() const override { return auth; }
  oWeb::WebApiConnection* GetConnection() override { return nullptr; }
  void AddCompletedChange(uint32_t) override {}
  void ForcedLogout() override {}
  bool active = true, loggedIn = false;
  oStringA id{"m"}, token{"t"}, auth{"a"};
};

struct Flow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  bool IsQuitting() const override { return quitting; }
  bool quitting = false;
};

struct Application final : IRootObjectProvider {
  GameObjectHandle GetRootObject() const override { return GameObjectHandle(); }
  oNetObjectContext* GetNetContext() const override { return context; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  oNetObjectContext* context = nullptr;
};

struct Hardware final : IHardwareDescription {
  // Fixed values, one of them negative, so that the exact text of the hardware report is known in
  // advance.
  bool Describe(ProcessorRecord* cpu, GraphicsRecord* gpu) const override {
    cpu->name = oStringA("P");
    cpu->a = 6;
    cpu->b = -1;
    cpu->vendor = oStringA("V");
    cpu->c = 8;
    gpu->vendorId = 16;
    gpu->deviceId = 2;
    gpu->description = oStringA("G");
    return true;
  }
};

class ConnectWorld : public RegisterWorld {
 protected:
  class Owner final : public IActivityOwner {
   public:
    explicit Owner(const ServiceRegistry* registry) : registry_(registry) {}
    GameObject* GetGameObject() const override { return nullptr; }
    // Returns the newest registration for an id, so a test can replace a service by registering
    // another one over it.
    void* LookupInterface(InterfaceId id) const override { return registry_->FindNewest(id); }
    using IActivityOwner::LookupInterface;

   private:
    const ServiceRegistry* registry_;
  };

  void SetUp() override {
    RegisterWorld::SetUp();
    // The activity reaches the replication context through the application object, so that object
    // is given the fixture's context before it is registered.
    application_.context = context_.get();
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&application_));
    global_.Register(InterfaceIdFor<IHardwareDescription>(), static_cast<IHardwareDescription*>(&hardware_));
    global_.Register(InterfaceIdOf<StatusLineBoard>(), &lines_);
    // The shell's own line takes id 0.
    lines_.AddLine(oStringA("fps"));
  }
  std::unique_ptr<ConnectToServerActivity> Make() {
    auto activity = std::make_unique<ConnectToServerActivity>(&owner_, nullptr, 0);
    // Start is done here and the update is left to the test, which calls Update by hand and so
    // decides how much time passes in each frame.
    activity->Start();
    return activity;
  }
  std::string Line(const ConnectToServerActivity& activity) const {
    oStringA text;
    lines_.GetLine(activity.StatusLine(), text);
    return text.Text();
  }

  Login login_;
  Flow flow_;
  Application application_;
  Hardware hardware_;
  StatusLineBoard lines_;
  Owner owner_{&global_};
};

TEST_F(ConnectWorld, TheFirstUpdateReportsTheHardwareAndDecides) {
  struct Case {
    bool quitting, active, withAdmin;
    uint32_t state;
  };
  // A game that is quitting and a login service that is not active both end the activity in its
  // first update. Only the third row goes on to ask for the server list.
  const Case cases[] = {{true, true, false, ConnectToServerActivity::kFinished},
                        {false, false, false, ConnectToServerActivity::kFinished},
                        {false, true, false, ConnectToServerActivity::kRequestServerList}};
  for (const Case& c : cases) {
    flow_.quitting = c.quitting;
    login_.active = c.active;
    auto activity = Make();
    EXPECT_FALSE(activity->Update(0.1f));
    EXPECT_EQ(activity->GetState(), c.state);
  }
  // One event per activity, three in all: the report is sent before the decision, so it goes out
  // even when the activity finishes at once.
  EXPECT_EQ(telemetry_.events.size(), 3u);
  // "P,6,-1,V,8" and "16,2,G", each byte as two upper-case digits.
  EXPECT_EQ(telemetry_.events[0], "1481402565 cpu=502C362C2D312C562C38&gpu=31362C322C47");
}

TEST_F(ConnectWorld, AnAdminAlreadyThereFinishesWithItsServerNoted) {
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(Here()));
  ASSERT_NE(MakeAdmin(), nullptr);
  login_.loggedIn = true;
  auto activity = Make();
  EXPECT_FALSE(activity->Update(0.1f));
  EXPECT_EQ(activity->GetState(), ConnectToServerActivity::kFinished);
  // rfind with the position 0 is a test for the prefix; the server's address after it is not
  // fixed.
  EXPECT_EQ(Line(*activity).rfind("Server: ", 0), 0u);
  EXPECT_EQ(activity->Note(), oStringA(Line(*activity).c_str()));
  // Reaching kFinished and reporting it are two steps. The update that enters the state still
  // answers false, and the next one answers true.
  EXPECT_TRUE(activity->Update(0.1f));
}

TEST_F(ConnectWorld, AMissingPrimaryMachineStartsOverAfterTenSeconds) {
  auto activity = Make();
  // Jumps straight into the waiting state. No primary link has been set, so there is no machine to
  // wait for and only the timer can end it.
  activity->SetState(ConnectToServerActivity::kWaitForIdProvider);
  int frames = 0;
  // The limit of 1000 frames ends the loop if the state never changes; the checks after it then
  // fail with a clear value.
  while (activity->GetState() == ConnectToServerActivity::kWaitForIdProvider && frames < 1000) {
    EXPECT_FALSE(activity->Update(0.5f));
    ++frames;
  }
  EXPECT_EQ(activity->GetState(), ConnectToServerActivity::kDecide);
  // 21 half seconds take the timer past 10 s, the next frame starts over.
  EXPECT_EQ(frames, 22);
}

TEST_F(ConnectWorld, TheIdProviderLimitGrowsWithRetriesUpToElevenSeconds) {
  // The limit is retries + 1 seconds, held at 11: 9 retries give 10 s, 10 give 11 s, and 12 still
  // give 11 s.
  const std::pair<uint32_t, float> rows[] = {{0, 1.0f}, {1, 2.0f}, {9, 10.0f}, {10, 11.0f}, {12, 11.0f}};
  for (const auto& [retries, limit] : rows) EXPECT_EQ(ConnectToServerActivity::AcceptanceLimit(retries), limit);
}

TEST_F(ConnectWorld, EmptyCredentialsFailTheLogin) {
  // Each row leaves out one of the three credentials, so any single empty one has to be enough to
  // fail the login.
  const char* empties[][3] = {{"", "t", "a"}, {"m", "", "a"}, {"m", "t", ""}};
  for (const auto& e : empties) {
    login_.id = oStringA(e[0]);
    login_.token = oStringA(e[1]);
    login_.auth = oStringA(e[2]);
    auto activity = Make();
    activity->SetState(ConnectToServerActivity::kLogIn);
    EXPECT_FALSE(activity->Update(0.1f));
    // No login is sent. The activity ends at once and its status line is the only sign of the
    // reason.
    EXPECT_EQ(activity->GetState(), ConnectToServerActivity::kFinished);
    EXPECT_EQ(Line(*activity), " [failed login]");
  }
}

TEST_F(ConnectWorld, TheLoginIsSentOnceFromAFreshLink) {
  ServerLinkRef link = reg_->GetOrCreateLink(Here());
  reg_->SetPrimaryServerLink(link);
  link->SendLogin(oStringA("m"), oStringA("t"), oStringA("a"), false);
  EXPECT_EQ(link->State(), ServerLink::kLoginSent);
  link->SetState(ServerLink::kAdminRegistered);
  // A link that already has its admin must not fall back to kLoginSent, so the repeated call is
  // ignored.
  link->SendLogin(oStringA("m"), oStringA("t"), oStringA("a"), false);
  EXPECT_EQ(link->State(), ServerLink::kAdminRegistered);
  // No letter in flight: polling keeps the state.
  link->SetState(ServerLink::kLoginSent);
  EXPECT_EQ(link->PollLogin(), ServerLink::kLoginSent);
}

TEST_F(ConnectWorld, StopRemovesTheStatusLine) {
  auto activity = Make();
  ASSERT_NE(activity->StatusLine(), 0u);
  // The shell's line and the activity's own.
  EXPECT_EQ(lines_.LineCount(), 2u);
  activity->Stop();
  EXPECT_EQ(lines_.LineCount(), 1u);
  // 0 is what the activity holds when it has no line. This is why the fixture lets another line
  // take the id 0 first: the activity's own id is then never mistaken for none.
  EXPECT_EQ(activity->StatusLine(), 0u);
}

// --- Island migration over the register ---------------------------------------------------

class MigrationWorld : public RegisterWorld {
 protected:
  void SetUp() override {
    RegisterWorld::SetUp();
    transport_.SetBindAddress(0x7F000001u);
    ASSERT_TRUE(transport_.Start());
    context_->AttachTransport(transport_);
    a_ = transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 5000));
    b_ = transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 5001));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Migration"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("IslandMigrationComponent", &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    system_->RunPass(0.016f);
    migration_ =
        static_cast<IslandMigrationComponent*>(object->QueryInterface(InterfaceIdFor<IslandMigrationComponent>()));
    ASSERT_NE(migration_, nullptr);
    // Server A is the primary server with an admin and two claims there.
    reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(a_));
    // MakeAdmin registers an admin for this machine, which is not the link of server A or B. Both
    // admins therefore start without a link, and the tests bind them by hand with
    // RegisterServerAdminFor.
    adminA_ = MakeAdmin();
    adminB_ = MakeAdmin();
    ASSERT_NE(adminB_, nullptr);
    ASSERT_NE(reg_->RegisterServerAdminFor(a_, *adminA_), nullptr);
    // The claims get the ids 1 and 2, which the tests later expect in the list of moved islands.
    for (int i = 0; i < 2; ++i) claims_.push_back(reg_->ClaimIsland(DoubleTransform(), {}, PreallocationRecord()));
  }
  void TearDown() override {
    // The claims go first, because the end of a claim releases its island through the register.
    // The detach must follow before the fixture's members are destroyed, since the transport is a
    // member of this class and goes before the context of the base.
    claims_.clear();
    context_->DetachTransport();
    RegisterWorld::TearDown();
  }
  void Migrate(const char* reason) {
    // The message comes in through the admin of A and names A as the source and B as the target.
    // Only the reason changes from test to test.
    reg_->DispatchServerMessage(
        adminA_, oStringA::FromFormat("<Migrate MigrateFrom=\"127.0.0.1:5000\" MigrateTo=\"127.0.0.1:5001\" "
                                      "Reason=\"%s\"/>",
                                      reason));
  }

  Login login_;
  oNet2::Transport transport_{NetworkConfig{}};
  oNet2::MachineHandle a_, b_;
  ComponentType<IslandMigrationComponent> migrationType_{"IslandMigrationComponent", 1};
  IslandMigrationComponent* migration_ = nullptr;
  ServerAdmin* adminA_ = nullptr;
  ServerAdmin* adminB_ = nullptr;
  std::vector<IslandClaimRef> claims_;
};

// The transport loses the primary server's machine: its link keeps the
// reason, and once the admin has gone the flow sees the disconnect. The
// server named again is the same link started over (no admin, no reason,
// state 0), its machine is connected to and it is the primary again. A
// link that never started is not spent by a disconnect.
TEST_F(MigrationWorld, ALostServerNamedAgainIsLoggedInToAfresh) {
  LogLines log;
  reg_->OnAttached();  // listens to the transport attached after it started
  // Holding the reference keeps this link to B alive. It never started, and so serves as the
  // counterpart to the primary link in the disconnect below.
  const ServerLinkRef idle = reg_->GetOrCreateLink(b_);
  const ServerLinkRef link = reg_->GetPrimaryServerLink();
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->Machine(), a_);
  ASSERT_EQ(link->State(), ServerLink::kAdminRegistered);
  for (const oNet2::MachineHandle& machine : {a_, b_}) {
    // The state is set by hand so that Disconnect has a connection to end; no server was ever
    // really there.
    machine->m_state = oNet2::Connected;
    machine.Disconnect(1, oStringA("lost"));
  }
  EXPECT_TRUE(link->IsSpent());
  EXPECT_FALSE(idle->IsSpent());
  EXPECT_EQ(link->DisconnectReason(), 1);
  // The reason is already on the link, but the admin is still registered there, so the check
  // doesn't report a disconnect yet.
  EXPECT_FALSE(reg_->CheckForDisconnect());
  link->SetAdmin(nullptr);  // as the admin leaves its link when its object goes
  EXPECT_TRUE(reg_->CheckForDisconnect());
  EXPECT_EQ(reg_->GetDisconnectReason(), 1);

  // The spent link is reset in place instead of being replaced. References held elsewhere, such as
  // the claims', stay valid and follow the new login.
  EXPECT_EQ(reg_->GetOrCreateLink(a_), link);
  EXPECT_EQ(link->State(), ServerLink::kNotStarted);
  EXPECT_EQ(link->Admin(), nullptr);
  EXPECT_EQ(link->DisconnectReason(), 0);
  EXPECT_FALSE(link->IsSpent());
  // The link is the primary one already, yet setting it again connects and logs anew, because it
  // has been started over. For a link with its admin the same call does nothing.
  reg_->SetPrimaryServerLink(link);
  EXPECT_EQ(log.CountContaining("New Primary Server: 127.0.0.1:5000"), 1u);
  EXPECT_GT(a_->m_connectTimer, 0.0f);  // connecting
  EXPECT_EQ(reg_->GetPrimaryServerLink(), link);
}

TEST_F(MigrationWorld, AServerSwitchMovesTheClaimsAndThePrimaryLink) {
  LogLines log;
  Migrate("server-switch");
  ASSERT_TRUE(migration_->HasPendingRequests());
  // False means that the migration is still going on. It now waits for the admin of the target
  // server, so the claims have not been moved yet.
  EXPECT_FALSE(migration_->Update(0.1f));
  // The login went to B, which already serves ids and is the server.
  ServerLinkRef target = migration_->TargetLink();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Machine(), b_);
  EXPECT_EQ(target->State(), ServerLink::kLoginSent);
  // The transport's server and the source of object ids switch to B before the claims move. The
  // primary link follows only at the end.
  EXPECT_EQ(transport_.GetServerMachine(), b_);
  EXPECT_EQ(context_->GetIdProvider().GetProviderMachine(), b_);

  // B's admin registers: the claims are sent to it, from A.
  ASSERT_NE(reg_->RegisterServerAdminFor(b_, *adminB_), nullptr);
  EXPECT_FALSE(migration_->Update(0.1f));
  ASSERT_EQ(listener_.moved.size(), 1u);
  EXPECT_EQ(listener_.moved[0].from, a_);
  // Both claims are handed over in a single call, with A as the machine they come from.
  EXPECT_EQ(listener_.moved[0].entries, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(migration_->Migration().CurrentStep(), IslandMigration::kWaitingForAdminStart);

  // A start result from another machine is not taken; B's is.
  migration_->OnAdminStart(a_, 1);
  EXPECT_FALSE(migration_->Update(0.1f));
  migration_->OnAdminStart(b_, 1);
  EXPECT_TRUE(migration_->Update(0.1f));
  // The primary link and the links of the claims change together, once B has accepted. Until then
  // they point to A, which is what makes the way back possible.
  EXPECT_EQ(reg_->GetPrimaryServerLink(), target);
  for (const IslandClaimRef& claim : claims_) EXPECT_EQ(claim->Link(), target);
  EXPECT_EQ(reg_->FindClaimsByMachine(b_).size(), 2u);
  EXPECT_EQ(log.CountContaining("New Primary Server: 127.0.0.1:5001"), 1u);
}

// Entering a location with a server from the server list: the server in
// use is kept, another one is asked of the island migration, a rescue
// server gets the rescue link.
TEST_F(MigrationWorld, EnteringKeepsTheServerInUseAndMovesToAnotherOne) {
  struct Owner final : IActivityOwner {
    explicit Owner(const ServiceRegistry* r) : registry(r) {}
    GameObject* GetGameObject() const override { return nullptr; }
    void* LookupInterface(InterfaceId id) const override { return registry->FindNewest(id); }
    using IActivityOwner::LookupInterface;
    const ServiceRegistry* registry;
  } owner(&global_);
  Application application;
  application.context = context_.get();
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&application));
  global_.Register(InterfaceIdFor<IslandMigrationComponent>(), migration_);
  // Port 5000 is now the server in use, so an endpoint with the same address and port counts as
  // the server to keep.
  transport_.SetServerMachine(a_);
  const uint32_t block[] = {EnterLocation::kFactoryKey, 0, 0};
  EnterLocation enter(&owner, block, 3);
  // False tells the caller that no change of server is needed; true, as for port 5001 below, that
  // a migration has been asked for.
  EXPECT_FALSE(enter.ClientStartNetContext(ServerEndpoint{0x7F000001u, 5000}));
  EXPECT_STREQ(enter.Note().Text(), "keep server; ");
  EXPECT_FALSE(migration_->HasPendingRequests());
  EXPECT_TRUE(enter.ClientStartNetContext(ServerEndpoint{0x7F000001u, 5001}));
  EXPECT_TRUE(migration_->HasPendingRequests());
  EXPECT_STREQ(enter.Note().Text(), "keep server; ");

  // The list's rescue server gets its own link, logged in as the rescue
  // link; the primary link stays.
  enter.SetUpRescueLink(ServerEndpoint{0x7F000001u, 5002});
  // The rescue link is a link of its own next to the primary one. Its login is sent at once,
  // without going through the migration.
  ServerLinkRef rescue = reg_->GetRescueServerLink();
  ASSERT_NE(rescue, nullptr);
  EXPECT_EQ(rescue->Machine().GetAddress().ipv4, 0x7F000001u);
  EXPECT_EQ(rescue->Machine().GetAddress().port, 5002);
  EXPECT_EQ(rescue->State(), ServerLink::kLoginSent);
  EXPECT_EQ(reg_->GetPrimaryServerLink()->Machine(), a_);

  // Without a net context nothing changes.
  application.context = nullptr;
  EXPECT_FALSE(enter.ClientStartNetContext(ServerEndpoint{0x7F000001u, 5002}));
  // The application and its registration are local to this test, while the registry lives on into
  // TearDown, so the entries are cleared here.
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), nullptr);
  global_.Register(InterfaceIdFor<IslandMigrationComponent>(), nullptr);
}

// Entering online waits for the primary link by its state: a link that is
// connecting is waited for without a limit, none at all for 15 s; a failed
// link gives the flow a disconnect type from the link's reason.
TEST_F(MigrationWorld, EnteringWaitsForThePrimaryLinkByItsState) {
  struct TypedFlow final : IMainGameFlow {
    bool KeepsStartPosition() const override { return false; }
    void SetDisconnectType(int32_t value) override { type = value; }
    int32_t type = -1;
  } flow;
  struct Owner final : IActivityOwner {
    explicit Owner(const ServiceRegistry* r) : registry(r) {}
    GameObject* GetGameObject() const override { return nullptr; }
    void* LookupInterface(InterfaceId id) const override { return registry->FindNewest(id); }
    using IActivityOwner::LookupInterface;
    const ServiceRegistry* registry;
  } owner(&global_);
  global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow));
  const uint32_t block[] = {EnterLocation::kFactoryKey, 0, 0};
  EnterLocation enter(&owner, block, 3);
  const char* const kStill = "EnterLocation::WaitForVQServer_Run: PrimaryServerLink still disconnected after 15sec";
  const char* const kFailed = "EnterLocation::WaitForVQServer_Run: PrimaryServerLink failed to connect";
  ServerLinkRef link = reg_->GetOrCreateLink(b_);
  reg_->SetPrimaryServerLink(link);
  struct Row {
    // One case: the link's state and reason, the seconds waited so far, the expected result, the
    // disconnect type given to the flow, and the log line. The results are 0 for keep waiting, 1
    // for go on and 2 for failed.
    uint32_t state;
    int32_t reason;
    float waited;
    uint32_t result;
    int32_t type;
    const char* said;
  } rows[] = {
      {ServerLink::kNotStarted, 0, 15.0f, 0, -1, nullptr},     {ServerLink::kNotStarted, 0, 15.01f, 2, 1, kStill},
      {ServerLink::kLoginSent, 0, 100.0f, 0, -1, nullptr},     {ServerLink::kJoined, 0, 100.0f, 0, -1, nullptr},
      {ServerLink::kAdminRegistered, 0, 0.0f, 1, -1, nullptr}, {ServerLink::kFailed, 5, 0.0f, 2, 4, kFailed},
      {ServerLink::kFailed, 3, 0.0f, 2, 0, kFailed},           {ServerLink::kFailed, 2, 0.0f, 2, 1, kFailed}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "state " << row.state << ", reason " << row.reason << ", " << row.waited);
    LogLines log;
    // -1 is not one of the expected types, so it shows that the flow was not told anything.
    flow.type = -1;
    reg_->SetLinkMode(2);
    link->SetState(row.state);
    link->SetDisconnectReason(row.reason);
    EXPECT_EQ(enter.WaitForVQServer(row.waited), row.result);
    EXPECT_EQ(flow.type, row.type);
    // The mode is set to 2 before each row, and only a success changes it to 1. A wait or a
    // failure leaves it alone.
    EXPECT_EQ(reg_->GetLinkMode(), row.result == 1 ? 1 : 2);
    // The time limit is exclusive: at 15.0 s the wait goes on, at 15.01 s it fails. A failed link
    // doesn't wait at all and maps its reason to the type, 5 to 4, 3 to 0 and 2 to 1.
    EXPECT_EQ(log.CountContaining("WaitForVQServer_Run"), row.said != nullptr ? 1u : 0u);
    if (row.said != nullptr) {
      EXPECT_EQ(log.CountContaining(row.said), 1u);
    }
  }
  // Without any primary link it is the link that never started.
  reg_->SetPrimaryServerLink(nullptr);
  EXPECT_EQ(enter.WaitForVQServer(15.0f), 0u);
  EXPECT_EQ(enter.WaitForVQServer(16.0f), 2u);
  global_.Register(InterfaceIdFor<IMainGameFlow>(), nullptr);
}

// Entering online waits until the remote machines hold the player's ship:
// the wait table records each machine that lacks it, a machine that gets
// it leaves the table, and the report is written when it changes, else at
// most every 5 s. A dying object leaves the table.
TEST_F(MigrationWorld, TheRemoteMachineWaitLastsUntilEveryMachineHoldsTheShip) {
  struct Owner final : IActivityOwner {
    explicit Owner(const ServiceRegistry* r) : registry(r) {}
    GameObject* GetGameObject() const override { return nullptr; }
    void* LookupInterface(InterfaceId id) const override { return registry->FindNewest(id); }
    using IActivityOwner::LookupInterface;
    const ServiceRegistry* registry;
  } owner(&global_);
  Application application;
  application.context = context_.get();
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&application));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  const GameObjectHandle ship = Create(*prototypes_.back());
  ASSERT_NE(GameObject::FromHandle(ship), nullptr);
  GameObject::FromHandle(ship)->GoLive();
  system_->RunPass(0.016f);
  // The ship was made here, so this machine is its authority and the others hold at most a proxy
  // of it.
  ASSERT_TRUE(ship.HasLocalAuthority());
  const uint32_t block[] = {EnterLocation::kFactoryKey, 0, 0};
  EnterLocation enter(&owner, block, 3);

  enter.RecordWaitingMachines(ship);
  ASSERT_EQ(enter.WaitTable().size(), 1u);
  EXPECT_EQ(enter.WaitTable()[0].object, ship);
  std::vector<oNet2::MachineHandle> waited = enter.WaitTable()[0].machines;
  ASSERT_EQ(waited.size(), 2u);  // the two servers, not this machine
  // The order of the machines is not fixed. The test copies the list and takes the names from the
  // copy, so that the expected texts have the same order as the table.
  EXPECT_TRUE((waited[0] == a_ && waited[1] == b_) || (waited[0] == b_ && waited[1] == a_));
  const std::string name = ship.GetDebugName().Text();
  EXPECT_EQ(std::string(enter.AuthorityReport().Text()),
            name + " proxy on " + waited[0].GetName().Text() + " proxy on " + waited[1].GetName().Text());

  LogLines log;
  const std::string stability = "Waiting for Authority Stability on 1 objects";
  EXPECT_EQ(enter.WaitForRemoteMachines(0.1f), 0u);
  // The first call writes its report at once, without waiting for the interval.
  EXPECT_EQ(log.CountContaining(stability), 1u);
  EXPECT_EQ(log.CountContaining("Machine " + std::string(waited[1].GetName().Text())), 1u);
  // The same report is not written again before 5 s.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(enter.WaitForRemoteMachines(0.1f), 0u);
  EXPECT_EQ(log.CountContaining(stability), 1u);
  // The 48 calls before this add up to 4.8 s, short of the limit. With 0.5 s more it is 5.3 s, and
  // the unchanged report is written again.
  EXPECT_EQ(enter.WaitForRemoteMachines(0.5f), 0u);
  EXPECT_EQ(log.CountContaining(stability), 2u);

  // One machine gets the ship: the report changes and is written at once.
  ship.Record()->SetHolds(waited[0], true);
  EXPECT_EQ(enter.WaitForRemoteMachines(0.1f), 0u);
  EXPECT_EQ(log.CountContaining(stability), 3u);
  // The earlier reports had the first machine between the ship's name and this one, so this text
  // can only come from the shortened report.
  EXPECT_EQ(log.CountContaining(name + " proxy on " + waited[1].GetName().Text()), 1u);
  ASSERT_EQ(enter.WaitTable().size(), 1u);
  EXPECT_EQ(enter.WaitTable()[0].machines, std::vector<oNet2::MachineHandle>{waited[1]});
  // The other gets it: nothing is waited for.
  ship.Record()->SetHolds(waited[1], true);
  EXPECT_EQ(enter.WaitForRemoteMachines(0.1f), 1u);
  EXPECT_TRUE(enter.WaitTable().empty());
  oStringA text;
  // False means that nobody is waited for, and the text is left empty.
  EXPECT_FALSE(enter.ListWaitingMachines(&text));
  EXPECT_TRUE(text.IsEmpty());

  // A ship that dies while waited for leaves the table.
  const GameObjectHandle other = Create(*prototypes_.back());
  GameObject::FromHandle(other)->GoLive();
  system_->RunPass(0.016f);
  enter.RecordWaitingMachines(other);
  ASSERT_TRUE(enter.PruneWaitingMachines());
  // The kill alone is enough for the next prune to drop the entry; no pass of the object system is
  // needed in between. Otherwise a destroyed ship would hold up the player's entry for good.
  other.KillObject(0);
  EXPECT_FALSE(enter.PruneWaitingMachines());
  EXPECT_TRUE(enter.WaitTable().empty());
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), nullptr);
}

TEST_F(MigrationWorld, ARefusedStartRevertsToTheSource) {
  // Written with capitals here and in lower case in the test of a successful switch. Both are
  // taken, so the letter case of the reason doesn't matter.
  Migrate("Server-Switch");
  migration_->Update(0.1f);
  ASSERT_NE(reg_->RegisterServerAdminFor(b_, *adminB_), nullptr);
  migration_->Update(0.1f);
  // The result 0 is the refusal, 1 the acceptance. The update after it ends the migration with
  // true in both cases, so the return value doesn't tell whether the move succeeded.
  migration_->OnAdminStart(b_, 0);
  EXPECT_TRUE(migration_->Update(0.1f));
  // All four that had changed or were about to go back to A: the transport's server, the source of
  // ids, the primary link and the claims.
  EXPECT_EQ(transport_.GetServerMachine(), a_);
  EXPECT_EQ(context_->GetIdProvider().GetProviderMachine(), a_);
  EXPECT_EQ(reg_->GetPrimaryServerLink()->Machine(), a_);
  for (const IslandClaimRef& claim : claims_) EXPECT_EQ(claim->Link()->Machine(), a_);
}

TEST_F(MigrationWorld, NothingHostedOnASecondaryServerDropsTheRequest) {
  LogLines log;
  // Server B is the primary now, so the migration away from A concerns a server that is no longer
  // in first place. With the claims gone, nothing is hosted there either.
  reg_->SetPrimaryServerLink(reg_->GetOrCreateLink(b_));
  claims_.clear();
  Migrate("Load-Balancing");  // no island: dropped when queued
  EXPECT_FALSE(migration_->HasPendingRequests());
  // This reason is queued even without an island. It is then dropped by the first update, with a
  // log line, and the server in use stays B.
  Migrate("Fail-Over");
  EXPECT_TRUE(migration_->Update(0.1f));
  EXPECT_EQ(log.CountContaining("but player has nothing (except possibly the rescue server) hosted there."), 1u);
  EXPECT_EQ(transport_.GetServerMachine(), b_);
}

// --- Talk channels -------------------------------------------------------------------------

struct FakeChannel final : ITalkChannel {
  explicit FakeChannel(uint32_t id) : user(id) {}
  void SetMuted(bool on) override { muted = on; }
  bool IsMuted() const override { return muted; }
  // The tests write into this set by hand to play users who connect and leave.
  bool IsConnectedTo(uint32_t u) const override { return connected.count(u) != 0; }
  void AskToClose(uint32_t u) override { closes.push_back(u); }
  void LeaveChannel() override { ++leaves; }
  bool IsStreamActive() const override { return false; }
  void StreamControlA(bool) override {}
  void StreamControlB() override {}
  void SendValueToUser(uint32_t u, int32_t v) override {
    sent.push_back(u);
    values.push_back(v);
  }
  void SendValueToWantedUsers(bool v) override { wantedValues.push_back(v); }
  bool SendTextToUser(uint32_t, const oStringA&) override { return false; }
  void SetVoiceStream(const VoiceStreamRef& s) override { stream = s; }
  std::vector<std::shared_ptr<const oStringA>> GetQueuedPackets() const override {
    return stream != nullptr ? stream->QueuedPackets() : std::vector<std::shared_ptr<const oStringA>>();
  }
  VoiceStreamRef stream;
  void SetUserId(uint32_t u) override { user = u; }
  uint32_t GetUserId() const override { return user; }
  uint32_t user;
  // A channel starts muted, so a user only becomes audible after SetUserAudible.
  bool muted = true;
  std::set<uint32_t> connected;
  std::vector<uint32_t> closes, sent;
  std::vector<int32_t> values;
  std::vector<bool> wantedValues;
  int leaves = 0;
};

struct Commander final : ICommanderDataService {
  // The local user is 7. The talk component compares a channel's user id with it to tell the
  // player's own channel from those of others.
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
};

class TalkWorld : public RegisterWorld {
 protected:
  void SetUp() override {
    RegisterWorld::SetUp();
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Talk"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("TalkChannelsComponent", &byte, 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    system_->RunPass(0.016f);
    talk_ = static_cast<TalkChannelsComponent*>(object->QueryInterface(InterfaceIdFor<TalkChannelsComponent>()));
    ASSERT_NE(talk_, nullptr);
    // Registered after the object has gone live and the commander service is in place, so that
    // user 7 can be recognised as the local one.
    talk_->RegisterChannel(&own_);
  }
  uint32_t State(uint32_t user) const {
    const TalkEntry* entry = talk_->FindEntry(user);
    // 99 stands for a user without an entry, so a missing entry can be compared like a state.
    return entry != nullptr ? entry->state : 99;
  }

  Commander commander_;
  ComponentType<TalkChannelsComponent> talkType_{"TalkChannelsComponent", 1};
  TalkChannelsComponent* talk_ = nullptr;
  FakeChannel own_{7};
};

TEST_F(TalkWorld, ChannelsRegisterAsOwnOrByUser) {
  EXPECT_EQ(talk_->GetOwnChannel(), &own_);
  FakeChannel other(9), later(7);
  talk_->RegisterChannel(&other);
  EXPECT_TRUE(talk_->HasChannel(9));
  EXPECT_FALSE(talk_->IsUserAudible(9));  // a new channel is muted
  talk_->SetUserAudible(9, true);
  EXPECT_TRUE(talk_->IsUserAudible(9));
  talk_->HangUp(9);
  // There is no channel for user 10, so the call has nothing to do. The single leave comes from
  // user 9.
  talk_->HangUp(10);
  EXPECT_EQ(other.leaves, 1);
  // A second channel of the local user replaces the own one.
  talk_->RegisterChannel(&later);
  EXPECT_EQ(talk_->GetOwnChannel(), &later);
  talk_->UnregisterChannel(&other);
  EXPECT_FALSE(talk_->HasChannel(9));
  talk_->UnregisterChannel(&later);
  // Removing the later channel doesn't bring back the one it replaced.
  EXPECT_FALSE(talk_->HasOwnChannel());
}

// Global, so that the clock function can read it without capturing anything. It moves only when
// the test moves it.
double gWebNow = 0.0;

TEST_F(TalkWorld, AFailedIntroductionIsAskedForAgainAfterSixtySeconds) {
  // The destructor puts the normal clock back even when an assertion leaves the test early;
  // otherwise later tests would run on a clock that stands still.
  struct Clock {
    Clock() {
      oWeb::WebApiRequestBase::SetClock([] { return gWebNow; });
    }
    ~Clock() { oWeb::WebApiRequestBase::SetClock(nullptr); }
  } clock;
  talk_->WantUser(9);
  // No web API connection: the request waits to retry, then fails.
  talk_->Update(0.1f);
  EXPECT_EQ(State(9), TalkEntry::kRequested);
  for (int i = 0; i < 10 && State(9) == TalkEntry::kRequested; ++i) {
    // Web time moves by 4 s a turn while the component gets a step of 0, so only the request's
    // retries advance and the entry's own timers stand still. The limit of 10 turns bounds the
    // loop.
    gWebNow += 4.0;
    talk_->Update(0.0f);
  }
  ASSERT_EQ(State(9), TalkEntry::kFailed);
  EXPECT_EQ(talk_->FindEntry(9)->timer, 60.0f);
  EXPECT_TRUE(talk_->HasFailed(9));
  // 59 steps of 1 s leave 1 s of the 60 on the timer. The step after the check uses it up, and the
  // introduction is requested again.
  for (int i = 0; i < 59; ++i) talk_->Update(1.0f);
  EXPECT_EQ(State(9), TalkEntry::kFailed);
  talk_->Update(1.0f);
  EXPECT_EQ(State(9), TalkEntry::kRequested);
}

TEST_F(TalkWorld, ConnectedUsersAreKeptAndDroppedOnesClosed) {
  FakeChannel other(9);
  talk_->RegisterChannel(&other);
  talk_->WantUser(9);
  own_.connected.insert(9);
  talk_->Update(0.1f);
  EXPECT_EQ(State(9), TalkEntry::kConnected);
  EXPECT_TRUE(talk_->IsConnected(9));
  // The user is in the list because he is wanted and has not failed, not because of the connection
  // alone.
  EXPECT_EQ(talk_->GetWantedUsers(), std::vector<uint32_t>{9});
  // User 10 has no connection, so nothing is sent to him and the answer is false.
  EXPECT_TRUE(talk_->SendToUser(9, 4));
  EXPECT_FALSE(talk_->SendToUser(10, 4));

  // No longer wanted: asked to close; still there after 15 s: connected
  // again (and asked again on the next frame).
  talk_->DropUser(9);
  talk_->Update(0.1f);
  EXPECT_EQ(State(9), TalkEntry::kClosing);
  EXPECT_EQ(own_.closes, std::vector<uint32_t>{9});
  // 15 s is the time a user has to close. He is still connected after it, so the entry falls back
  // to kConnected rather than staying in kClosing.
  talk_->Update(15.0f);
  EXPECT_EQ(State(9), TalkEntry::kConnected);
  talk_->Update(0.1f);
  EXPECT_EQ(own_.closes.size(), 2u);
  // Gone: idle, then removed as nobody wants it.
  own_.connected.clear();
  talk_->Update(0.1f);
  // The way out takes two frames: the first finds the connection gone and sets the entry idle, the
  // second removes the idle entry nobody wants.
  EXPECT_EQ(State(9), TalkEntry::kIdle);
  talk_->Update(0.1f);
  EXPECT_EQ(talk_->FindEntry(9), nullptr);

  // Dropping an unknown user makes an entry the next frame removes.
  talk_->DropUser(11);
  EXPECT_NE(talk_->FindEntry(11), nullptr);
  talk_->Update(0.1f);
  EXPECT_EQ(talk_->FindEntry(11), nullptr);
}

TEST_F(TalkWorld, AConnectedUserWithoutAChannelFailsOnceItsTimerRunsOut) {
  talk_->WantUser(9);
  // User 9 is connected on the player's own channel, but no channel for him was ever registered,
  // so nothing could be heard from him.
  own_.connected.insert(9);
  talk_->Update(0.1f);
  ASSERT_EQ(State(9), TalkEntry::kConnected);
  EXPECT_FALSE(talk_->HasFailed(9));
  // 15 steps of 1 s run out the entry's timer. A user who has failed in this way also drops out of
  // the list of wanted users, although WantUser was never taken back.
  for (int i = 0; i < 15; ++i) talk_->Update(1.0f);
  EXPECT_TRUE(talk_->HasFailed(9));
  EXPECT_TRUE(talk_->GetWantedUsers().empty());
}

TEST_F(TalkWorld, IntroductionsWithoutAnAddressAreSkipped) {
  LogLines log;
  oNet2::Transport transport(NetworkConfig{});
  transport.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(transport.Start());
  context_->AttachTransport(transport);
  // The first message has no address element at all, the second has one that is all zeros. Both
  // are skipped with the same log line, and no session is made for the id 55.
  reg_->DispatchServerMessage(nullptr, oStringA("<talk><to>9</to><commsID>55</commsID></talk>"));
  reg_->DispatchServerMessage(nullptr, oStringA("<talk><ip_headline>0.0.0.0:0</ip_headline></talk>"));
  EXPECT_EQ(log.CountContaining("Talk introduction without an address"), 2u);
  EXPECT_FALSE(context_->FindSession(55).IsSet());

  reg_->DispatchServerMessage(nullptr,
                              oStringA("<talk><ip_headline>127.0.0.1:6000</ip_headline><commsID>55</commsID></talk>"));
  const oNet2::MachineHandle peer = transport.FindMachine(oNet2::MakeAddress(127, 0, 0, 1, 6000));
  ASSERT_TRUE(peer);
  // The machine record is made from the address in the message, and the session id comes from
  // commsID. The component remembers the session per machine, which is how it is found here.
  const SessionHandle session = talk_->JoinedSession(peer);
  ASSERT_TRUE(session.IsSet());
  EXPECT_EQ(session.GetId(), 55u);
  EXPECT_EQ(session->Name(), oStringA("Talk"));
  EXPECT_NE(session->FindMember(peer), nullptr);
  // Without the other addresses the machine has none.
  EXPECT_TRUE(peer->m_lanAddress.IsZero());

  // The other ways to reach the machine reach its record.
  reg_->DispatchServerMessage(
      nullptr, oStringA("<talk><ip_headline>127.0.0.1:6001</ip_headline><ip_lan>10.0.0.7:6001</ip_lan>"
                        "<ip_turns>192.0.2.1:3478</ip_turns><ip_turnr>192.0.2.9:50000</ip_turnr><rc>3</rc>"
                        "<isUpnp>1</isUpnp><bSingleNat>0</bSingleNat><commsID>56</commsID></talk>"));
  const oNet2::MachineHandle second = transport.FindMachine(oNet2::MakeAddress(127, 0, 0, 1, 6001));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->m_lanAddress, oNet2::MakeAddress(10, 0, 0, 7, 6001));
  EXPECT_EQ(second->m_turnServerAddress, oNet2::MakeAddress(192, 0, 2, 1, 3478));
  EXPECT_EQ(second->m_turnRelayAddress, oNet2::MakeAddress(192, 0, 2, 9, 50000));
  // Each element ends up in a field of its own: rc in the route code, isUpnp in the port mapping
  // flag and bSingleNat in the confirmed flag. The last two have different values so that a mix-up
  // would show.
  EXPECT_EQ(second->m_routeCode, 3u);
  EXPECT_TRUE(second->m_portMapped);
  EXPECT_FALSE(second->m_mappingConfirmed);
  // The transport is local to the test and has to be detached before it is destroyed, because the
  // context lives on.
  context_->DetachTransport();
}

// At shutdown the local machine leaves every talk session it joined for a
// peer, and no peer's session is kept.
TEST_F(TalkWorld, ShuttingDownLeavesEveryPeersTalkSession) {
  oNet2::Transport transport(NetworkConfig{});
  transport.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(transport.Start());
  context_->AttachTransport(transport);
  std::vector<std::pair<oNet2::MachineHandle, SessionHandle>> peers;
  for (uint32_t port : {6010u, 6011u}) {
    // The port number serves as the session id as well, so the two peers get two different
    // sessions.
    const std::string text = "<talk><ip_headline>127.0.0.1:" + std::to_string(port) + "</ip_headline><commsID>" +
                             std::to_string(port) + "</commsID></talk>";
    reg_->DispatchServerMessage(nullptr, oStringA(text.c_str()));
    const oNet2::MachineHandle peer = transport.FindMachine(oNet2::MakeAddress(127, 0, 0, 1, port));
    ASSERT_TRUE(peer);
    SessionHandle session = talk_->JoinedSession(peer);
    ASSERT_TRUE(session.IsSet());
    // Checked before the shutdown, so that the missing membership afterwards is really the effect
    // of OnDeactivated.
    ASSERT_TRUE(session.HasMember(context_->LocalMachine()));
    peers.emplace_back(peer, session);
  }
  talk_->OnDeactivated();
  for (auto& [peer, session] : peers) {
    EXPECT_FALSE(talk_->JoinedSession(peer).IsSet());
    EXPECT_FALSE(session.HasMember(context_->LocalMachine()));
    // The test's own handles keep the sessions alive up to this point, which allows the check
    // above. They are released before the transport is detached.
    session.Release();
  }
  context_->DetachTransport();
}

// The item database as the resource activity sees it: it counts the
// openings of its client balancing.
struct BalancingItems final : IItemDatabase {
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override { ++openings; }
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  int openings = 0;
};

// A resource cache over a folder of its own that hands out plain files for
// the mounted ones (their state is all the activity reads) and records the
// names asked for; the test plays the server's answers.
struct RecordingResources final : IClientResourceCache {
  explicit RecordingResources(const std::string& base) : cache(oStringA(base.c_str()), nullptr) {}
  std::shared_ptr<ClientResourceFile> GetFile(const oStringA& name) override { return cache.GetFile(name); }
  std::shared_ptr<ClientResourceFile> GetMountedFile(const oStringA& name) override {
    // The name is recorded for each call, not for each file, so asking twice for the same file
    // would show up as two entries.
    asked.push_back(name.Text());
    return cache.GetFile(name);
  }
  void SetExpected(const oStringA& name, const oStringA& digest, uint64_t size) override {
    cache.SetExpected(name, digest, size);
  }
  void WriteChunk(const oStringA& name, uint64_t offset, const oStringA& data) override {
    cache.WriteChunk(name, offset, data);
  }
  ClientResourceCache cache;
  std::vector<std::string> asked;
};

// Finds only three services, each through a pointer the tests can set to null to take the service
// away from the activity.
class ResourceOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ServerAdminRegister>()) return admins;
    if (id == InterfaceIdFor<IClientResourceCache>()) return resources;
    if (id == InterfaceIdFor<IItemDatabase>()) return items;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ServerAdminRegister* admins = nullptr;
  IClientResourceCache* resources = nullptr;
  IItemDatabase* items = nullptr;
};

class ServerResourceWorld : public MigrationWorld {
 protected:
  void SetUp() override {
    MigrationWorld::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    // mkdtemp writes the folder's final name over the X characters, so this has to be an array
    // that can be changed and not a pointer to a literal.
    char pattern[] = "/tmp/server_resource_activity_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    resources_ = std::make_unique<RecordingResources>(folder_ + "/");
    owner_.admins = reg_;
    owner_.resources = resources_.get();
    owner_.items = &items_;
  }
  void TearDown() override {
    // The cache goes before the file system is shut down, since it works on files. The folder is
    // deleted last, when nothing uses it any more.
    resources_.reset();
    oFileSystem::ShutDown();
    std::system(("rm -rf '" + folder_ + "'").c_str());
    MigrationWorld::TearDown();
  }
  Activity* Start() {
    Activity* activity = FindActivityFactory(AccessServerResourceActivity::kFactoryKey)->Create(&owner_, block_, 1);
    activity->StartAll();
    return activity;
  }
  static void Frame() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }
  void Answer(const std::string& bytes) {
    KeccakHash hash;
    hash.Update(bytes.data(), bytes.size());
    // The digest and the size are announced before the data, as the file can only be recognised as
    // complete once both are known. The digest is computed over the same bytes, so the single
    // chunk at offset 0 finishes the file.
    resources_->SetExpected(oStringA(kOverlay), hash.FinalHex(), bytes.size());
    resources_->WriteChunk(oStringA(kOverlay), 0, oStringA(bytes.c_str()));
  }

  static constexpr const char* kOverlay = "Balancing\\Items\\Items_Balancing.ovl";
  // Registers the activity's factory under its key, through which Start finds it. It is a member
  // and so exists for the whole test.
  ActivityType<AccessServerResourceActivity> type_{"AccessServerResourceActivity", 20, FixedPool::kUnlimitedBlocks,
                                                   AccessServerResourceActivity::kFactoryKey};
  const uint32_t block_[1] = {AccessServerResourceActivity::kFactoryKey};
  std::string folder_;
  std::unique_ptr<RecordingResources> resources_;
  BalancingItems items_;
  ResourceOwner owner_;
};

// Nothing is asked for until the primary link has its admin; then the
// overlay is asked for once by its name, the state is held until the file
// is loaded, and the item database opens its client balancing once.
TEST_F(ServerResourceWorld, TheBalancingOverlayIsAskedForOnceTheServerAdminIsThereAndOpenedOnceLoaded) {
  const ServerLinkRef link = reg_->GetPrimaryServerLink();
  ASSERT_NE(link, nullptr);
  // The base fixture has already registered an admin at the primary link. It is taken away here to
  // get the state before the server has answered.
  link->SetAdmin(nullptr);
  Activity* activity = Start();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(activity->IsBlocking());
  EXPECT_TRUE(resources_->asked.empty());
  EXPECT_EQ(activity->GetFloat(), 1000.0f);

  link->SetAdmin(adminA_);
  for (int i = 0; i < 3; ++i) Frame();
  // One entry after three frames: the request is made in the first of them and not repeated while
  // the file is missing.
  EXPECT_EQ(resources_->asked, std::vector<std::string>{kOverlay});
  EXPECT_TRUE(activity->IsBlocking()) << "the file is not there yet";
  EXPECT_EQ(items_.openings, 0);

  Answer("balancing overlay bytes");
  ASSERT_EQ(resources_->cache.FindFile(oStringA(kOverlay))->GetState(), ClientResourceFile::kReady);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(activity->IsBlocking());
  // Three frames have passed since the file was ready, so this also shows that the balancing is
  // not opened again in each frame.
  EXPECT_EQ(items_.openings, 1);
  EXPECT_EQ(resources_->asked.size(), 1u);
  activity->StopAll();
  activity->Destroy();
}

// The ways the wait ends without a loaded overlay: no register (done at
// once, nothing asked), no cache (said once), and a server that has no
// such file (said once, the item database left alone).
TEST_F(ServerResourceWorld, WithoutTheRegisterTheCacheOrTheFileTheWaitEndsWithoutOpeningTheBalancing) {
  struct Row {
    const char* name;
    bool withRegister, withCache, serverHasNoFile;
    size_t asked;
    const char* said;
  } rows[] = {
      {"no register", false, true, false, 0, nullptr},
      {"no cache", true, false, false, 0, "AccessServerResourceActivity: no IClientResourceCache"},
      {"no file", true, true, true, 1,
       "AccessServerResourceActivity: Balancing\\Items\\Items_Balancing.ovl could not be had from the server"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogLines log;
    resources_->asked.clear();
    items_.openings = 0;
    // Each row sets both pointers anew, because the owner is shared and the row before may have
    // taken one away.
    owner_.admins = row.withRegister ? reg_ : nullptr;
    owner_.resources = row.withCache ? resources_.get() : nullptr;
    Activity* activity = Start();
    Frame();
    if (row.serverHasNoFile) {
      // The first frame has asked for the file and waits. Only in this row does the wait depend on
      // an answer.
      EXPECT_TRUE(activity->IsBlocking());
      resources_->SetExpected(oStringA(kOverlay), oStringA(), 0);  // the server's answer for a missing file
      Frame();
    }
    // The extra frames would repeat a log line or a request that is made in each frame, so the
    // counts below also check for once only.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(activity->IsBlocking());
    EXPECT_EQ(resources_->asked.size(), row.asked);
    EXPECT_EQ(items_.openings, 0);
    if (row.said != nullptr) {
      EXPECT_EQ(log.CountContaining(row.said), 1u);
    }
    activity->StopAll();
    activity->Destroy();
  }
}

}  // namespace register_test
