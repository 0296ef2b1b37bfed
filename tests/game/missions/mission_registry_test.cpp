// The mission registry component: panel entries (a mission listed twice,
// serials, titles, names, giving up with and without telemetry), mission
// objects and their names, progress entries made and removed with their
// listeners, reports queued, sent and withdrawn (nothing for a mission
// without an entry), list requests and their serials, accepts with their
// deadlines queued behind a query, and the readiness at start and at
// shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/missions/mission_registry_component.h"
#include "game/missions/objective_elements.h"
#include "tests/game/missions/object_world.h"

namespace mission_registry_test {
namespace {

using namespace mission_test;

// Records every request ("accept <spec text> <names>", "query <name>",
// "update <spec text> <names>", "list a b c") and hands out results.
class RecordingServer final : public IMissionServerRequests {
 public:
  bool IsReady() const override { return true; }
  const void* CurrentServerAdmin() const override { return admin; }
  // The result is shared between the caller and the lists member, so a test can answer or fail the
  // request later through lists[i].
  std::shared_ptr<MissionListResult> CreateMissionListRequest(uint32_t a, uint32_t b, uint64_t c) override {
    calls.push_back("list " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    lists.push_back(std::make_shared<MissionListResult>());
    return lists.back();
  }
  // The result is not kept here, because the tests look at when an accept is sent and with which
  // names, not at its answer.
  std::shared_ptr<MissionAcceptResult> CreateMissionAcceptRequest(const MissionItemRecord& mission,
                                                                  const std::vector<oStringA>& names) override {
    calls.push_back("accept " + std::string(mission.name.Text()) + Joined(names));
    return std::make_shared<MissionAcceptResult>();
  }
  std::shared_ptr<MissionObjectQueryResult> CreateMissionObjectQueryRequest(const oStringA& name) override {
    calls.push_back("query " + std::string(name.Text()));
    queries.push_back(std::make_shared<MissionObjectQueryResult>());
    return queries.back();
  }
  std::shared_ptr<MissionUpdateResult> CreateMissionUpdateRequest(const MissionItemRecord& element,
                                                                  const std::vector<oStringA>& names) override {
    calls.push_back("update " + std::string(element.name.Text()) + Joined(names));
    return std::make_shared<MissionUpdateResult>();
  }
  // Puts a space before each name, so the text can be appended directly to a call and an empty
  // list of names adds nothing.
  static std::string Joined(const std::vector<oStringA>& names) {
    std::string text;
    for (const oStringA& name : names) text += std::string(" ") + name.Text();
    return text;
  }
  // Stands for the admin by address alone. The tests point it at the server itself, at an
  // unrelated int or at nothing, and compare which one is held.
  const void* admin = nullptr;
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<MissionListResult>> lists;
  std::vector<std::shared_ptr<MissionObjectQueryResult>> queries;
};

class RecordingTelemetry final : public oWeb::ITelemetry {
 public:
  // Writes the code in decimal followed by the data, which gives lines such as "2764788303
  // reason=player&id=5".
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::string> events;
};

class FixedServerTime final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  // A fixed clock, so deadlines worked out from it can be compared as exact numbers.
  uint64_t now = 1000;
};

class StableFlag final : public IWebDatabaseStableFlag {
 public:
  void SetFlag(bool value) override { flag = value; }
  bool IsFlagged() const override { return flag; }
  bool flag = false;
};

class OnlineFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  bool online = true;
};

// A panel entry whose answers are set by the test. The registry holds it by plain pointer, so it
// has to stay alive for as long as it is listed and used.
class Entry final : public MissionPanelEntry {
 public:
  Entry(uint64_t mission, const char* mentioned) : mission_(mission), mentioned_(mentioned) {}
  uint64_t GetPanelSerial() const override { return serial; }
  oStringA GetTitleToken() const override { return oStringA(("$title" + std::to_string(mission_) + ";").c_str()); }
  uint64_t GetMissionId() const override { return mission_; }
  void NotifyProgress() override { ++reports; }
  // Compares the whole name; a part of it does not count as a mention.
  bool MentionsName(const oStringA& name) const override { return name == oStringA(mentioned_); }
  bool IsChanged() const override { return changed; }
  void SetChanged(bool value) override { changed = value; }
  void FillInfo(MissionPanelInfo& out) const override {
    out.serial = serial;
    out.titleToken = GetTitleToken();
  }
  MissionSidePanel BuildSidePanel() const override {
    MissionSidePanel panel;
    panel.headerToken = GetTitleToken();
    return panel;
  }
  // Set by the test and not taken over from the listing that AddPanelEntry returns, so it stays 0
  // unless a test writes it.
  uint64_t serial = 0;
  int reports = 0;
  // Starts out true, so that a cleared mark can be told from one that was not touched.
  bool changed = true;

 private:
  uint64_t mission_;
  // Kept as a pointer without a copy; the tests pass string literals, which outlive the entry.
  const char* mentioned_;
};

class NamedObject final : public IMissionObject {
 public:
  explicit NamedObject(const char* name) : name_(name) {}
  oStringA GetName() const override { return oStringA(name_); }
  bool IsActive() const override { return true; }
  // Keeps the sets (their registrations stay active while kept).
  void SetMissionSpecs(std::vector<MissionSpecSet>& given) override {
    for (MissionSpecSet& set : given) sets.push_back(std::move(set));
    // Counted apart from the sets, because a call with an empty list would leave no other trace.
    ++specCalls;
  }
  std::vector<MissionSpecSet> sets;
  int specCalls = 0;
  void AddMission(uint64_t, const std::vector<ListedItemRecord>&, MissionListenerRegistration) override {}
  void AddMissionElements(uint64_t, const std::vector<ListedItemRecord>&) override {}
  void ApplyMissionSpecs(uint64_t, const std::vector<ListedItemRecord>&) override {}
  void EndMission(uint64_t) override {}

 private:
  const char* name_;
};

// For tests that watch the registry's own list state and need no more than a listener address to
// compare.
class NoListListener final : public MissionListListener {
 public:
  void OnMissionList(const std::vector<MissionOffer>&) override {}
  void OnMissionListFailed() override {}
};

// Notes what it is told ("list <count>", "failed").
class NotingListListener final : public MissionListListener {
 public:
  void OnMissionList(const std::vector<MissionOffer>& offers) override {
    told.push_back("list " + std::to_string(offers.size()));
  }
  void OnMissionListFailed() override { told.push_back("failed"); }
  std::vector<std::string> told;
};

// Serves as an identity: pending accepts are found and removed by the address of their listener.
class NoAcceptListener final : public MissionAcceptListener {
 public:
  void OnMissionAccepted() override {}
  void OnMissionAcceptFailed() override {}
};

class MissionRegistryTest : public ObjectWorld {
 protected:
  // Telemetry is left out here, because Make decides for each test whether it is there.
  MissionRegistryTest() {
    ProvideGlobally<IMissionServerRequests>(&server);
    ProvideGlobally<IMainGameFlow>(&flow);
    ProvideGlobally<oWeb::IServerTime>(&time);
    ProvideGlobally<IWebDatabaseStableFlag>(&stable);
  }
  // Runs while the services above still exist. They are members of this class and are destroyed
  // before the base destructor gets its turn.
  ~MissionRegistryTest() override { Dismantle(); }
  // Telemetry has to be provided before the spawn, and the admin is set before it too, so that the
  // registry finds both when it starts. The cast holds because the class key names this component.
  MissionRegistryComponent* Make(bool withTelemetry = true) {
    if (withTelemetry) ProvideGlobally<oWeb::ITelemetry>(&telemetry);
    server.admin = &server;
    return static_cast<MissionRegistryComponent*>(
        Spawn<IMissionRegistry>(MissionRegistryComponent::kClassKey, &data_, sizeof data_));
  }
  // Fills in the name alone, since that is the part of the record the recording server writes into
  // its calls.
  static MissionItemRecord Common(const char* text) {
    MissionItemRecord common;
    common.name = text;
    return common;
  }
  // An element of the mission on an object below the registry.
  std::unique_ptr<MissionProgressionElement> Element(uint16_t id, uint64_t mission, const char* text) {
    // Needs a registry made by Make beforehand. The component on object_ becomes the registry that
    // elements find, so their reports reach the component under test. Calling this again for a
    // second element provides the same component once more.
    ProvideGlobally<IMissionRegistry>(object_.GetInterfacePlain<IMissionRegistry>());
    MissionElementSpec spec = SpecOf("InstantWin", InstantWinElement::Parameters{}, id);
    // Replaces the common spec text, so that an update call shows which element it was sent for.
    spec.name = text;
    return CreateElement(*GameObject::FromHandle(object_), spec, mission, id);
  }

  RecordingServer server;
  RecordingTelemetry telemetry;
  FixedServerTime time;
  StableFlag stable;
  OnlineFlow flow;
  MissionRegistryData data_{60};
  ComponentType<MissionRegistryComponent> type_{MissionRegistryComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                MissionRegistryComponent::kClassKey};
};

TEST_F(MissionRegistryTest, AMissionListedTwiceIsMarkedAndEverySerialIsNew) {
  MissionRegistryComponent* missions = Make();
  Entry first(7, "Jarrett"), second(7, "Jarrett"), other(8, "Other");
  const MissionPanelListing a = missions->AddPanelEntry(&first);
  const MissionPanelListing b = missions->AddPanelEntry(&second);
  const MissionPanelListing c = missions->AddPanelEntry(&other);
  EXPECT_FALSE(a.alreadyListed);
  EXPECT_TRUE(b.alreadyListed);
  EXPECT_FALSE(c.alreadyListed);
  // The second listing of mission 7 gets a serial of its own as well: the mark tells that a
  // mission is there already, it does not stop the entry from being added.
  EXPECT_EQ(std::vector<uint64_t>({a.serial, b.serial, c.serial}), std::vector<uint64_t>({0, 1, 2}));
  EXPECT_EQ(missions->GetPanelEntryCount(), 3u);
  // One id per entry that mentions the name, so mission 7 appears twice and repeated ids are not
  // merged.
  EXPECT_EQ(missions->GetMissionIdsNaming(oStringA("Jarrett")), std::vector<uint64_t>({7, 7}));
  EXPECT_EQ(missions->GetPanelEntryTitle(8), oStringA("$title8;"));
  EXPECT_TRUE(missions->GetPanelEntryTitle(9).IsEmpty());

  // Removes by address and not by mission: the second entry for mission 7 stays, which leaves one
  // 7 in the list of ids.
  missions->RemovePanelEntry(&first);
  EXPECT_EQ(missions->GetPanelEntryCount(), 2u);
  EXPECT_EQ(missions->GetMissionIdsNaming(oStringA("Jarrett")), std::vector<uint64_t>({7}));
}

TEST_F(MissionRegistryTest, TheListAndDetailsOfTheEntriesAndOpeningDetailsClearsTheMark) {
  MissionRegistryComponent* missions = Make();
  Entry first(7, ""), second(8, "");
  // The serials 4 and 9 differ from the positions 0 and 1, so mixing up the two ways of addressing
  // an entry would show.
  first.serial = 4;
  second.serial = 9;
  missions->AddPanelEntry(&first);
  missions->AddPanelEntry(&second);
  MissionPanelInfo info;
  // The argument is a position in the list: 1 is the second entry, whose serial is 9.
  missions->GetPanelEntryInfo(1, info);
  EXPECT_EQ(info.serial, 9u);
  EXPECT_EQ(info.titleToken, oStringA("$title8;"));
  missions->GetPanelEntryInfo(2, info);  // past the end: untouched
  EXPECT_EQ(info.serial, 9u);

  // The argument here is a serial. No entry carries 5, so the lookup is invalid and leaves both
  // marks as they were.
  const MissionSidePanelLookup none = missions->GetPanelEntryDetails(5);
  EXPECT_FALSE(none.valid);
  EXPECT_TRUE(first.changed && second.changed);
  const MissionSidePanelLookup found = missions->GetPanelEntryDetails(4);
  EXPECT_TRUE(found.valid);
  EXPECT_EQ(found.panel.headerToken, oStringA("$title7;"));
  EXPECT_FALSE(first.changed);
  EXPECT_TRUE(second.changed);
}

TEST_F(MissionRegistryTest, GivingUpAMissionPostsItsReasonAndReports) {
  MissionRegistryComponent* missions = Make();
  Entry entry(7, "");
  entry.serial = 5;
  missions->AddPanelEntry(&entry);
  // Looks the entry up by its panel serial, 5, whereas giving up by cargo below goes by the
  // mission id, 7. The entry carries different numbers so the two cannot be confused.
  missions->AbandonMission(5);
  missions->AbandonMission(6);  // not listed: nothing at all
  missions->AbandonMissionByCargo(7);
  missions->AbandonMissionByCargo(9);  // the event goes out; no entry reports
  // The player event names the serial and the cargo events name the mission. The cargo event for 9
  // is posted although no entry has that mission, while the unknown serial 6 posts nothing.
  EXPECT_EQ(telemetry.events, (std::vector<std::string>{"2764788303 reason=player&id=5", "2764788303 reason=cargo&id=7",
                                                        "2764788303 reason=cargo&id=9"}));
  // One report for serial 5 and one for mission 7; the calls with 6 and 9 match no entry.
  EXPECT_EQ(entry.reports, 2);
}

TEST_F(MissionRegistryTest, WithoutTelemetryGivingUpStillReports) {
  MissionRegistryComponent* missions = Make(false);
  Entry entry(7, "");
  missions->AddPanelEntry(&entry);
  // The entry's serial was left at its initial 0, so this call finds it.
  missions->AbandonMission(0);
  missions->AbandonMissionByCargo(7);
  EXPECT_EQ(entry.reports, 2);
}

TEST_F(MissionRegistryTest, ObjectsNamedAlikeAreNamedOnceAndUnregisteringTakesThemOut) {
  MissionRegistryComponent* missions = Make();
  NamedObject a("station:1"), b("station:1"), c("ship:x");
  for (IMissionObject* object : std::vector<IMissionObject*>{&a, &b, &c}) missions->RegisterMissionObject(object);
  // The shared name appears once, at the place of the object registered first.
  EXPECT_EQ(missions->GetMissionObjectNames(), (std::vector<oStringA>{oStringA("station:1"), oStringA("ship:x")}));
  // Merging applies to the names alone: all three objects are held, the two with the same name
  // included.
  EXPECT_EQ(missions->NewMissionObjects().size(), 3u);
  missions->UnregisterMissionObject(&a);
  // The last object moves into the place of the removed one, so a, b, c becomes c, b. Registration
  // order is not kept after a removal, in this list or in the list of new objects.
  EXPECT_EQ(missions->MissionObjects(), (std::vector<IMissionObject*>{&c, &b}));
  EXPECT_EQ(missions->NewMissionObjects(), (std::vector<IMissionObject*>{&c, &b}));
}

TEST_F(MissionRegistryTest, TheLastListenerTakesTheEntryAndALaterListenerStartsAFreshOne) {
  MissionRegistryComponent* missions = Make();
  NamedObject a("station:1"), b("ship:x");
  missions->AddMissionListener(&a, 11);
  missions->AddMissionListener(&b, 11);
  EXPECT_EQ(missions->GetMissionObjectNamesFor(11), (std::vector<oStringA>{oStringA("station:1"), oStringA("ship:x")}));
  std::unique_ptr<MissionProgressionElement> element = Element(1, 11, "one");
  // Puts a report into the first entry, so that an entry brought back later with its old content
  // could be told from a fresh one.
  missions->QueueMissionUpdate(11, element.get());
  // The entry stays because the ship still listens to mission 11.
  missions->RemoveMissionListener(&a, 11);
  ASSERT_NE(missions->FindProgress(11), nullptr);
  missions->RemoveMissionListener(&b, 11);
  EXPECT_EQ(missions->FindProgress(11), nullptr);
  missions->AddMissionListener(&a, 11);
  ASSERT_NE(missions->FindProgress(11), nullptr);
  // The queue is empty although a report was waiting when the former entry went, so nothing was
  // carried over.
  EXPECT_TRUE(missions->FindProgress(11)->queuedElements.empty());
}

TEST_F(MissionRegistryTest, ReportsForAMissionWithoutAnEntryDoNothing) {
  MissionRegistryComponent* missions = Make();
  NamedObject a("station:1");
  missions->AddMissionListener(&a, 11);
  // The element reports on activation; then the mission's last listener
  // goes, and the report is withdrawn when the element goes after it.
  std::unique_ptr<MissionProgressionElement> element = Element(1, 11, "one");
  element->Activate();
  ASSERT_EQ(missions->FindProgress(11)->queuedElements.size(), 1u);
  missions->RemoveMissionListener(&a, 11);
  // Destroying the element withdraws its report at a moment when the mission has no entry any
  // more; the registry has to accept that.
  element.reset();
  // A null element is harmless here, because without an entry for the mission the call ends before
  // it would use the element.
  missions->QueueMissionUpdate(11, nullptr);
  missions->RemoveMissionListener(&a, 11);
  EXPECT_TRUE(missions->GetMissionObjectNamesFor(11).empty());
  // Neither the queueing nor the second removal has made an entry for the mission; adding a
  // listener is what creates one.
  EXPECT_TRUE(missions->Progress().empty());
}

TEST_F(MissionRegistryTest, AReportSentIsWithdrawnFromTheSentListAndAQueuedOneKeepsTheOrder) {
  MissionRegistryComponent* missions = Make();
  NamedObject a("station:1");
  missions->AddMissionListener(&a, 11);
  std::unique_ptr<MissionProgressionElement> one = Element(1, 11, "one");
  std::unique_ptr<MissionProgressionElement> two = Element(2, 11, "two");
  // The reference is used throughout the test, which works because the listener stays added and
  // keeps the entry in place.
  MissionProgressEntry& entry = *missions->FindProgress(11);
  for (auto* element : {one.get(), two.get(), one.get(), two.get()}) missions->QueueMissionUpdate(11, element);
  // The test sends the first report itself, so it takes it off the queue by hand. One, two, one,
  // two becomes two, one, two.
  entry.queuedElements.erase(entry.queuedElements.begin());
  // Any value other than zero would do; it makes the reset by the send visible.
  entry.waitTime = 12.0f;
  missions->SendMissionUpdate(11, entry, one.get());
  EXPECT_EQ(server.calls, (std::vector<std::string>{"update one station:1"}));
  EXPECT_EQ(entry.currentElement, one.get());
  EXPECT_EQ(entry.waitTime, 0.0f) << "the wait counts from this send";
  // An assertion that ends the test, because the next line goes through this pointer.
  ASSERT_NE(entry.currentRequest, nullptr);
  EXPECT_NE(entry.currentRequest->Result(), nullptr);

  // One's report in flight is withdrawn; its queued one stays.
  missions->WithdrawMissionUpdate(11, one.get());
  EXPECT_EQ(entry.currentElement, nullptr);
  EXPECT_TRUE(entry.sentElements.empty());
  // The withdrawal took the report in flight and left the queue alone, so one's second report is
  // still between the two of the other element.
  EXPECT_EQ(entry.queuedElements, (std::vector<MissionProgressionElement*>{two.get(), one.get(), two.get()}));
  // This element has nothing in flight, so its oldest queued report goes: two, one, two becomes
  // one, two. A single withdrawal removes a single report, and the rest keep their order.
  missions->WithdrawMissionUpdate(11, two.get());
  EXPECT_EQ(entry.queuedElements, (std::vector<MissionProgressionElement*>{one.get(), two.get()}));
}

TEST_F(MissionRegistryTest, AnOldListSerialOnlyLowersTheOutstandingCount) {
  MissionRegistryComponent* missions = Make();
  NoListListener listener;
  missions->RequestMissionList(&listener, 1, 2, 3);
  // Saved before the second request, which moves the registry on to a new serial.
  const uint8_t old = missions->ListSerial();
  missions->RequestMissionList(&listener, 4, 5, 6);
  EXPECT_EQ(server.calls, (std::vector<std::string>{"list 1 2 3", "list 4 5 6"}));
  // Both requests are counted, although the registry holds one pending request and one listener,
  // those of the latest call.
  EXPECT_EQ(missions->ListRequestsOutstanding(), 2);
  // The count drops from 2 to 1, but the serial is not the current one, so the second request and
  // its listener stay in place.
  missions->FinishListRequest(old);
  EXPECT_EQ(missions->ListRequestsOutstanding(), 1);
  EXPECT_NE(missions->PendingListRequest(), nullptr);
  EXPECT_EQ(missions->ListListener(), &listener);
  // With the current serial the count reaches 0 and the request and its listener are let go too.
  missions->FinishListRequest(missions->ListSerial());
  EXPECT_EQ(missions->ListRequestsOutstanding(), 0);
  EXPECT_EQ(missions->PendingListRequest(), nullptr);
  EXPECT_EQ(missions->ListListener(), nullptr);
}

TEST_F(MissionRegistryTest, TwoAcceptsBehindAQueryGoTogetherWithTheObjectNamesAndTheirDeadlines) {
  MissionRegistryComponent* missions = Make();
  NamedObject station("station:1");
  missions->RegisterMissionObject(&station);
  auto query = std::make_unique<MissionObjectQueryRequest>(missions, station.GetName());
  // The queue gets a plain pointer while the test keeps ownership, so the test decides when the
  // query goes and the queue moves on.
  missions->RequestQueue().Add(query.get());
  NoAcceptListener first, second;
  missions->AddPendingAccept(&first, Common("courier"));
  missions->AddPendingAccept(&second, Common("bounty"));
  // The query is the only request sent so far; the two accepts are held but wait behind it.
  EXPECT_EQ(server.calls, (std::vector<std::string>{"query station:1"}));
  ASSERT_EQ(missions->PendingAccepts().size(), 2u);
  // The server time of 1000 plus the 60 from data_. The deadline is set when the accept is added,
  // while it is still waiting behind the query.
  EXPECT_EQ(missions->PendingAccepts()[0].deadline, 1060u);

  // Destroying the query frees the queue, and both accepts go out at once, in the order they were
  // added. The object names are appended to each.
  query.reset();
  EXPECT_EQ(server.calls,
            (std::vector<std::string>{"query station:1", "accept courier station:1", "accept bounty station:1"}));
  // Takes out the accept with this listener; the other one moves to the front with its own
  // listener.
  missions->RemovePendingAccept(&first);
  ASSERT_EQ(missions->PendingAccepts().size(), 1u);
  EXPECT_EQ(missions->PendingAccepts()[0].listener, &second);
  missions->RemovePendingAccept(&second);
}

TEST_F(MissionRegistryTest, OnlineWithoutAServerAdminTheRegistryWaits) {
  server.admin = nullptr;
  // Spawned directly instead of through Make, which would set an admin and bring the object live,
  // whereas here phase 2 has to be asked by hand.
  auto* missions = static_cast<MissionRegistryComponent*>(
      Spawn<IMissionRegistry>(MissionRegistryComponent::kClassKey, &data_, sizeof data_, false));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(missions->ReadinessPhase2(reporter));
  EXPECT_EQ(reporter.Text(), oStringA("Unable to get server admin at this time."));
  flow.online = false;
  // Offline the missing admin does not hold up the start; the phase passes without one being held.
  EXPECT_TRUE(missions->ReadinessPhase2(reporter));
  EXPECT_FALSE(missions->HoldsServerAdmin());
  server.admin = &server;
  // The flow is still offline here, yet an admin that is present is taken and held: being offline
  // drops the requirement, not the lookup.
  EXPECT_TRUE(missions->ReadinessPhase2(reporter));
  EXPECT_TRUE(missions->HoldsServerAdmin());
}

TEST_F(MissionRegistryTest, ShutdownWaitsForObjectsAcceptsAndListsThenFlagsANewServerAdmin) {
  MissionRegistryComponent* missions = Make();
  NamedObject station("station:1");
  NoAcceptListener accept;
  NoListListener list;
  missions->RegisterMissionObject(&station);
  missions->AddPendingAccept(&accept, Common("courier"));
  missions->RequestMissionList(&list, 0, 0, 0);
  ReadinessReporter reporter;
  // Three things hold up the shutdown: a registered object, a pending accept and an outstanding
  // list. They are released one at a time, so each later refusal is due to those that remain.
  EXPECT_FALSE(missions->ReadinessPhase4(reporter));
  missions->UnregisterMissionObject(&station);
  EXPECT_FALSE(missions->ReadinessPhase4(reporter));
  missions->RemovePendingAccept(&accept);
  EXPECT_FALSE(missions->ReadinessPhase4(reporter));
  missions->FinishListRequest(missions->ListSerial());
  // The same admin as at start: the flag stays as it is.
  EXPECT_TRUE(missions->ReadinessPhase4(reporter));
  EXPECT_FALSE(stable.flag);
  // Passing phase 4 gives the admin up, which is why the second half of the test has to take one
  // again in phase 2.
  EXPECT_FALSE(missions->HoldsServerAdmin());

  // An admin that changed since start sets the flag.
  ReadinessReporter start;
  ASSERT_TRUE(missions->ReadinessPhase2(start));
  // Used for its address alone, which differs from that of the server held since phase 2.
  int otherAdmin = 0;
  server.admin = &otherAdmin;
  EXPECT_TRUE(missions->ReadinessPhase4(reporter));
  EXPECT_TRUE(stable.flag);
}

// Builds the answer to an object query, with one default spec for each mission. Their content does
// not matter, since the named objects just store what they are given.
std::vector<MissionSpecsForObject> SpecsForMissions(std::vector<uint64_t> missions) {
  std::vector<MissionSpecsForObject> specs;
  for (uint64_t mission : missions) {
    MissionSpecsForObject one;
    one.missionId = mission;
    one.specs.resize(1);
    specs.push_back(std::move(one));
  }
  return specs;
}

TEST_F(MissionRegistryTest, ANewObjectIsQueriedOnceAndItsAnswerGoesToTheObjectOfExactlyThatName) {
  MissionRegistryComponent* missions = Make();
  // The lookalike differs in the case of one letter and is registered first, so a match that
  // ignored case would come upon it before the right object.
  NamedObject station("station:1"), lookalike("Station:1"), ship("ship:x");
  missions->RegisterMissionObject(&lookalike);
  missions->RegisterMissionObject(&station);
  missions->RegisterMissionObject(&ship);
  missions->ProcessNewMissionObjects();
  missions->ProcessNewMissionObjects();  // queried once only
  // One query for each object in order of registration; this order ties queries[1] to the station
  // and queries[2] to the ship below.
  EXPECT_EQ(server.calls, (std::vector<std::string>{"query Station:1", "query station:1", "query ship:x"}));
  EXPECT_EQ(missions->AwaitingSpecs().size(), 3u);

  // The second query is answered with two missions, the third fails.
  std::vector<MissionSpecsForObject> answer = SpecsForMissions({11, 12});
  server.queries[1]->SetAnswer(answer);
  server.queries[2]->SetFailedToConnect();
  // Handles the answers that have come in since the last pass. The first query has none yet and is
  // kept.
  missions->ProcessNewMissionObjects();
  EXPECT_EQ(station.specCalls, 1);
  ASSERT_EQ(station.sets.size(), 2u);
  EXPECT_EQ(station.sets[1].missionId, 12u);
  // The sets arrive with their listeners registered already, which is why the station is listed
  // for mission 12 on the next line.
  EXPECT_TRUE(station.sets[1].registration.IsActive());
  EXPECT_EQ(missions->GetMissionObjectNamesFor(12), (std::vector<oStringA>{oStringA("station:1")}));
  // A consumed result is marked as such, so the answer is not handed out a second time.
  EXPECT_EQ(server.queries[1]->state, MissionObjectQueryResult::kConsumed);
  EXPECT_EQ(lookalike.specCalls, 0);
  EXPECT_EQ(ship.specCalls, 0);
  // The failed object keeps waiting (its own wait runs out); only the
  // unanswered query stays.
  EXPECT_EQ(missions->AwaitingSpecs(), (std::vector<IMissionObject*>{&lookalike, &ship}));
  ASSERT_EQ(missions->ObjectQueries().size(), 1u);
  EXPECT_EQ(missions->ObjectQueries()[0]->Name(), oStringA("Station:1"));

  // Releasing the registration removes the listener.
  station.sets.clear();
  EXPECT_TRUE(missions->GetMissionObjectNamesFor(12).empty());
}

TEST_F(MissionRegistryTest, AnObjectThatGoesWhileItsQueryIsOutGetsNoSpecs) {
  MissionRegistryComponent* missions = Make();
  auto station = std::make_unique<NamedObject>("station:1");
  missions->RegisterMissionObject(station.get());
  missions->ProcessNewMissionObjects();
  missions->UnregisterMissionObject(station.get());
  // The object is destroyed before the answer comes, so a pointer to it kept by the registry would
  // now be dangling.
  station.reset();
  // Unregistering ends the object's wait for specs at once, although its query is still under way.
  EXPECT_TRUE(missions->AwaitingSpecs().empty());
  std::vector<MissionSpecsForObject> answer = SpecsForMissions({11});
  server.queries[0]->SetAnswer(answer);
  missions->ProcessNewMissionObjects();
  // The answered query is dropped even though no object of that name is left to receive it.
  EXPECT_TRUE(missions->ObjectQueries().empty());
  // No listener was added for mission 11 either, so the unclaimed answer leaves no progress entry
  // behind.
  EXPECT_TRUE(missions->Progress().empty());
}

TEST_F(MissionRegistryTest, AListAnswerOrFailureIsToldOnceAndAWithdrawnListIsNot) {
  MissionRegistryComponent* missions = Make();
  NotingListListener listener;
  missions->RequestMissionList(&listener, 1, 2, 3);
  missions->ProcessListRequest();
  EXPECT_TRUE(listener.told.empty()) << "still pending";
  std::vector<MissionOffer> offers(3);
  server.lists[0]->SetAnswer(offers);
  missions->ProcessListRequest();
  // A second pass after the answer finds no pending request, so the listener is told once.
  missions->ProcessListRequest();
  EXPECT_EQ(listener.told, (std::vector<std::string>{"list 3"}));
  EXPECT_EQ(missions->PendingListRequest(), nullptr);
  EXPECT_EQ(missions->ListListener(), nullptr);

  missions->RequestMissionList(&listener, 1, 2, 3);
  server.lists[1]->SetFailedToConnect();
  missions->ProcessListRequest();
  missions->RequestMissionList(&listener, 1, 2, 3);
  // Sets the state directly, as no answer or failure is to be reported: the registry drops the
  // request and says nothing to the listener.
  server.lists[2]->state = MissionListResult::kWithdrawn;
  missions->ProcessListRequest();
  // Three requests lead to two notes: the answer with its 3 offers and the failed connection. The
  // withdrawn request adds none.
  EXPECT_EQ(listener.told, (std::vector<std::string>{"list 3", "failed"}));
  EXPECT_EQ(missions->PendingListRequest(), nullptr);
}

}  // namespace
}  // namespace mission_registry_test
