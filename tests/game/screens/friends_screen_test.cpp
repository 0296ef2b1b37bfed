// The friends and groups screen against the stand-in web API serving the
// stand-in commander store (user 7; 8 a friend with a group that invited
// the player, 9 a request the player can accept, 10 a stranger), on a
// recording movie and on its stand-in movie: the movie's events send the
// social calls with their fields, and each reply, read by the panel shown
// and the call, reaches the movie as its message.
#include "game/screens/friends_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "game/commander/commander_requests.h"
#include "game/commander/user_reply.h"
#include "game/screens/commander_screens.h"
#include "game/screens/new_commander_screen.h"
#include "screen_test_fixture.h"
#include "standin_movie_loader.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using oWeb::test::FakeLogin;
using oWeb::test::WaitUntil;
using screens_test::ScreenTest;

// The transport's own waits between attempts pass at once.
double FriendsClock() {
  static double now = 0;
  return now += 10.0;
}

class FriendsScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    oWeb::WebApiRequestBase::SetClock(&FriendsClock);
    definitions.Add("FriendsManagement");
    loader.log.members = {"SetInitData",        "Show",
                          "SetMessage",         "SetUpdateNotify",
                          "SetFriendsData",     "SetBlockedData",
                          "SetGroupRosterData", "SetFriendSearchData",
                          "SetFriendOptions",   "SetGroupSearchData",
                          "SetGroupsData",      "SetGroupMemberOptions"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    std::string error;
    std::unique_ptr<standin_store::Store> seed = standin_store::Store::Load(STANDIN_PILOT_SEED, &error);
    ASSERT_NE(seed, nullptr) << error;
    store = std::make_unique<standin_store::Store>(seed->Snapshot());
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    options.store = store.get();
    server = std::make_unique<webapi_standin::StandIn>(options);
    connection = new oWeb::WebApiConnection(client.Connect(oStringA("127.0.0.1"), server->Port(), false), &login,
                                            nullptr, nullptr, false, oStringA());
    connection->AddRef();
    login.connection = connection;
    host.localUser = 7;
    host.groups[8] = GroupEntry{oStringA("Stand-in Wingmate"), 2, true, true};
    owner.commanders = &host;
    owner.login = &login;
  }
  void TearDown() override {
    screen.reset();
    server.reset();
    connection->Release();
    owner.commanders = nullptr;
    oWeb::WebApiRequestBase::SetClock(nullptr);
    ScreenTest::TearDown();
  }
  void Open() {
    exit = State();
    const std::vector<uint32_t>& block = Block({FriendsManagementScreen::kClassKey, exit});
    screen = std::make_unique<FriendsManagementScreen>(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(*screen));
    TreeFrame();
    screen->StartAll();
  }
  void Event(const char* name, std::vector<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (UIValueRef& value : values) arguments->Append(value);
    screen->Binding().Interface()->QueueGameEvent(oSymbol(oStringA(name)), UIValueRef(arguments));
    screen->Binding().Interface()->DeliverGameEvents();
  }
  // Frames until the pending request is answered; the movie's calls.
  std::vector<std::string> Answered() {
    std::vector<std::string> calls;
    EXPECT_TRUE(WaitUntil([&] {
      screen->FrameUpdate(1 / 60.0f);
      for (const std::string& call : TreeFrame()) calls.push_back(call);
      return screen->Calls().Pending() == nullptr;
    }));
    return calls;
  }
  // The requests the server saw since the last call, as "VERB path?query".
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    const std::vector<webapi_standin::RecordedRequest> requests = server->Requests();
    for (size_t i = seen; i < requests.size(); ++i) {
      std::string query = requests[i].query.substr(0, requests[i].query.find("&machineId="));
      if (query.rfind("machineId=", 0) == 0) query.clear();
      sent.push_back(requests[i].method + " " + requests[i].path + (query.empty() ? "" : "?" + query) +
                     (requests[i].body.empty() ? "" : " " + requests[i].body));
    }
    seen = requests.size();
    return sent;
  }
  static UIValueRef U(uint32_t value) { return UIValue::MakeUInt(value); }
  static UIValueRef B(bool value) { return UIValue::MakeBool(value); }
  static UIValueRef T(const char* text) { return UIValue::MakeText(text); }

  std::unique_ptr<standin_store::Store> store;
  std::unique_ptr<webapi_standin::StandIn> server;
  oWeb::HttpClient client;
  FakeLogin login;
  screens_test::Commanders host;
  oWeb::WebApiConnection* connection = nullptr;
  std::unique_ptr<FriendsManagementScreen> screen;
  uint32_t exit = 0;
  size_t seen = 0;
};

TEST(SocialCalls, EachCallHasItsOwnCodeAndRequestClass) {
  const SocialCall calls[] = {SocialCall::kChangeFriendStatus,   SocialCall::kChangeOwnGroupMembership,
                              SocialCall::kChangeOwnGroupStatus, SocialCall::kGetGroupRoster,
                              SocialCall::kGetUserData,          SocialCall::kGetUserIgnoreList,
                              SocialCall::kInviteUserToOwnGroup, SocialCall::kJoinOtherGroup,
                              SocialCall::kSearchForUsers,       SocialCall::kSetUserIgnore};
  for (const SocialCall a : calls) {
    EXPECT_EQ(SocialCallCode(a), HashString(SocialCallOf(a).name));
    EXPECT_EQ(std::string(SocialCallOf(a).name).rfind("GameWebRequests::", 0), 0u);
    for (const SocialCall b : calls) {
      if (a != b) {
        EXPECT_NE(SocialCallCode(a), SocialCallCode(b)) << SocialCallOf(a).name;
      }
    }
  }
  EXPECT_EQ(SocialCallCode(SocialCall::kJoinOtherGroup), HashString("GameWebRequests::JoinOtherGroup"));

  // Each call makes a request of its own class, on its verb and path.
  struct ClassCase {
    SocialCall call;
    bool (*isClass)(const GameWebRequest*);
    uint32_t verb;
    const char* path;
  };
  const ClassCase classes[] = {
      {SocialCall::kChangeFriendStatus,
       [](const GameWebRequest* r) { return dynamic_cast<const UserFriendsRequest*>(r) != nullptr; }, 3,
       "1.5/vantor/user/friends"},
      {SocialCall::kChangeOwnGroupMembership,
       [](const GameWebRequest* r) { return dynamic_cast<const PrivateGroupUpdateRequest*>(r) != nullptr; }, 3,
       "1.5/vantor/user/privategroup"},
      {SocialCall::kChangeOwnGroupStatus,
       [](const GameWebRequest* r) { return dynamic_cast<const UserUpdateRequest*>(r) != nullptr; }, 3,
       "1.5/vantor/user"},
      {SocialCall::kGetGroupRoster,
       [](const GameWebRequest* r) { return dynamic_cast<const PrivateGroupRequest*>(r) != nullptr; }, 1,
       "1.5/vantor/user/privategroup"},
      {SocialCall::kGetUserData, [](const GameWebRequest* r) { return dynamic_cast<const UserRequest*>(r) != nullptr; },
       1, "1.5/vantor/user"},
      {SocialCall::kGetUserIgnoreList, [](const GameWebRequest* r) { return r != nullptr; }, 1,
       "1.5/vantor/user/ignore"},
      {SocialCall::kInviteUserToOwnGroup,
       [](const GameWebRequest* r) { return dynamic_cast<const PrivateGroupUpdateRequest*>(r) != nullptr; }, 3,
       "1.5/vantor/user/privategroup"},
      {SocialCall::kJoinOtherGroup,
       [](const GameWebRequest* r) { return dynamic_cast<const PrivateGroupUpdateRequest*>(r) != nullptr; }, 3,
       "1.5/vantor/user/privategroup"},
      {SocialCall::kSearchForUsers,
       [](const GameWebRequest* r) { return dynamic_cast<const UserSearchRequest*>(r) != nullptr; }, 1,
       "1.5/vantor/user/search"},
      {SocialCall::kSetUserIgnore,
       [](const GameWebRequest* r) { return dynamic_cast<const UserIgnoreRequest*>(r) != nullptr; }, 3,
       "1.5/vantor/user/ignore"},
  };
  for (const ClassCase& c : classes) {
    SCOPED_TRACE(SocialCallOf(c.call).name);
    SocialCallHolder one;
    const GameWebRequest* request = one.StartCall(WebRequestContext(), c.call);
    EXPECT_TRUE(c.isClass(request));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Verb(), c.verb);
    EXPECT_EQ(std::string(request->Path().Text()), c.path);
  }

  SocialCallHolder holder;
  EXPECT_EQ(holder.Pending(), nullptr);
  EXPECT_FALSE(holder.IsCall(SocialCall::kGetUserData));  // a new holder tests no call true
  GameWebRequest* first = holder.StartCall(WebRequestContext(), SocialCall::kJoinOtherGroup);
  ASSERT_NE(first, nullptr);
  const uint32_t code = holder.PendingCode();
  holder.StartCall(WebRequestContext(), SocialCall::kJoinOtherGroup);
  EXPECT_EQ(holder.PendingCode(), code);
  EXPECT_TRUE(holder.IsCall(SocialCall::kJoinOtherGroup));
  EXPECT_FALSE(holder.IsCall(SocialCall::kGetGroupRoster));
}

// Both screens are made by their factories under their keys, from start-up
// to shutdown; a new friends screen has no call pending.
TEST_F(FriendsScreenTest, TheCommanderScreensAreRegisteredUnderTheirKeys) {
  RegisterCommanderScreens();
  struct Case {
    uint32_t key;
    const char* name;
  };
  for (const Case& c : {Case{0xD71D9C2Du, "FriendsManagementScreen"}, Case{0x17933285u, "NewCommanderScreen"}}) {
    SCOPED_TRACE(c.name);
    ActivityFactory* factory = FindActivityFactory(c.key);
    ASSERT_NE(factory, nullptr);
    const std::vector<uint32_t>& block = Block({c.key, 0});
    Activity* activity = factory->Create(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), c.name);
    if (c.key == FriendsManagementScreen::kClassKey) {
      const auto* friends = static_cast<FriendsManagementScreen*>(activity);
      EXPECT_EQ(friends->Calls().Pending(), nullptr);
      EXPECT_EQ(friends->Calls().PendingCode(), 0u);
    }
    factory->Destroy(activity);
  }
  UnregisterCommanderScreens();
  EXPECT_EQ(FindActivityFactory(FriendsManagementScreen::kClassKey), nullptr);
  EXPECT_EQ(FindActivityFactory(NewCommanderScreen::kClassKey), nullptr);
}

TEST_F(FriendsScreenTest, OpeningWithoutAnOwnGroupOnlyShowsAndTheFriendsComeFromTheHost) {
  host.friends[9] = FriendEntry{oStringA("Stand-in Trader"), 1, false, false, oStringA("Sol"), 2, false};
  Open();
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"FriendsManagement.Open()", "FriendsManagement.Show()"}));
  screen->FrameUpdate(1 / 60.0f);
  EXPECT_EQ(
      TreeFrame(),
      (std::vector<std::string>{"FriendsManagement.SetFriendsData([{id: 9u, name: \"Stand-in Trader\"}], [], [])"}));
  screen->FrameUpdate(1 / 60.0f);
  EXPECT_TRUE(TreeFrame().empty());  // shown once until the host's list changes
  EXPECT_TRUE(Sent().empty());
}

// The player's road through the screen: search, invite, a group's roster,
// ignore and the blocked list; the movie's calls in order.
TEST_F(FriendsScreenTest, SearchInviteRosterAndIgnoreReachTheMovieInOrder) {
  Open();
  TreeFrame();
  Event("OnPanel", {U(2)});
  Event("GetFriendSearch", {T("stand-in")});
  EXPECT_EQ(Answered(), (std::vector<std::string>{
                            "FriendsManagement.SetFriendSearchData([{id: 8u, name: \"Stand-in Wingmate\", "
                            "location: \"\"}, {id: 9u, name: \"Stand-in Trader\", location: \"\"}, {id: 10u, name: "
                            "\"Stand-in Stranger\", location: \"\"}], 3u)"}));
  Event("SendFriendRequest", {U(10)});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetUpdateNotify(null, 1)"}));
  EXPECT_EQ(screen->Friends().at(10).state, 0u);  // a request we sent
  EXPECT_EQ(screen->Friends().at(9).state, 1u);
  // The search again: known users now carry their standing.
  Event("GetFriendSearch", {T("trader")});
  EXPECT_EQ(Answered(), (std::vector<std::string>{
                            "FriendsManagement.SetFriendSearchData([{id: 9u, name: \"Stand-in Trader\", location: "
                            "\"Sol\", requestSent: false, isFriend: false}], 1u)"}));

  Event("OnPanel", {U(5)});
  Event("GetGroupRoster", {U(8)});
  EXPECT_EQ(Answered(),
            (std::vector<std::string>{"FriendsManagement.SetGroupRosterData({id: 8u, name: \"Stand-in Wingmate\", "
                                      "own: false, requests: [], online: [{id: 8u, name: \"Stand-in Wingmate\", "
                                      "location: \"Sol\", ignored: false}], others: [{id: 9u, name: \"Stand-in "
                                      "Trader\", location: \"Sol\", ignored: false}]})"}));

  Event("OnPanel", {U(1)});
  Event("SetChosenFriendOption", {U(9), U(FriendsManagementScreen::kIgnore)});
  // The friends panel shows the host's list first (never shown yet).
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetFriendsData([], [], [])",
                                                  "FriendsManagement.SetUpdateNotify(null, 4)"}));
  EXPECT_EQ(host.rereads, 1);
  Event("OnPanel", {U(7)});
  Event("GetBlockedPlayers", {});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetBlockedData([{id: 9u, name: \"Stand-in "
                                                  "Trader\", location: \"Sol\", ignored: true}])"}));
  Event("SetPlayerUnblock", {U(9)});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetBlockedData([])"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "GET 1.5/vantor/user/search?user=stand-in&justPrivateGroupEnabled=0",
                        "PUT 1.5/vantor/user/friends?user=10&transactionType=invite",
                        "GET 1.5/vantor/user/search?user=trader&justPrivateGroupEnabled=0",
                        "GET 1.5/vantor/user/privategroup?user=8",
                        "PUT 1.5/vantor/user/ignore?user=9&transactionType=ignore",
                        "GET 1.5/vantor/user/ignore",
                        "PUT 1.5/vantor/user/ignore?user=9&transactionType=unignore",
                    }));
  Event("Exit", {});
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(exit)}));
}

// Groups: joining 8's group (its invitation), making the player's own,
// accepting a member into it, which reads the user data again; the groups
// of that reply are shown and handed back to the host at close.
TEST_F(FriendsScreenTest, GroupChangesRereadTheGroupsWhichGoBackToTheHost) {
  Open();
  TreeFrame();
  Event("OnPanel", {U(4)});
  Event("SendGroupJoinRequest", {U(8)});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetUpdateNotify(null, 6)"}));
  EXPECT_FALSE(screen->Groups().at(8).pending);
  Event("OnPanel", {U(3)});
  Event("SetGroupCreate", {T(""), B(true)});
  EXPECT_TRUE(Answered().empty());
  Event("SetGroupRequestAccept", {U(10), B(true)});
  EXPECT_TRUE(Answered().empty());
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetGroupsData([{id: 7u, name: \"Stand-in "
                                                  "Player\", members: 2u}, {id: 8u, name: \"Stand-in Wingmate\", "
                                                  "members: 3u}], [])"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PUT 1.5/vantor/user/privategroup?user=8&transactionType=join",
                                              "PUT 1.5/vantor/user privateGroupEnabled=1&privateGroupAutoAccept=1",
                                              "PUT 1.5/vantor/user/privategroup?user=10&transactionType=accept",
                                              "GET 1.5/vantor/user"}));
  screen->StopAll();
  ASSERT_EQ(host.handedGroups.size(), 1u);
  EXPECT_EQ(host.handedGroups[0].count(7), 1u);
  EXPECT_FALSE(host.handedGroups[0].at(8).pending);
}

// Options: without an own group at once; with one, after the player's own
// roster has come (the invite depends on it).
TEST_F(FriendsScreenTest, OptionsWaitForTheOwnRosterOnlyWhenThePlayerHasAGroup) {
  Open();
  TreeFrame();
  Event("GetFriendOptions", {U(9)});
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"FriendsManagement.SetFriendOptions({id: 9u, isFriend: true, "
                                                   "canIgnore: true, canInvite: false, canRemove: false})"}));
  EXPECT_TRUE(Sent().empty());
  screen->StopAll();
  TreeFrame();

  host.groups[7] = GroupEntry{oStringA("Stand-in Player"), 1, false, false};
  Open();
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"FriendsManagement.Open()",
                                                   "FriendsManagement.SetInitData(7u, \"Stand-in Player\")",
                                                   "FriendsManagement.Show()"}));
  Event("GetFriendOptions", {U(9)});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetFriendsData([], [], [])",
                                                  "FriendsManagement.SetFriendOptions({id: 9u, isFriend: true, "
                                                  "canIgnore: true, canInvite: true, canRemove: false})"}));
  Event("OnPanel", {U(5)});
  Event("GetGroupRoster", {U(8)});
  Answered();
  Event("GetGroupMemberOptions", {U(7)});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetGroupMemberOptions({id: 7u, isFriend: false, "
                                                  "canIgnore: false, canInvite: false, canRemove: false})"}));
  // 9 is in group 8's roster, not in the player's own: still invitable.
  Event("GetGroupMemberOptions", {U(9)});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetGroupMemberOptions({id: 9u, isFriend: false, "
                                                  "canIgnore: true, canInvite: true, canRemove: false})"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "GET 1.5/vantor/user/privategroup?user=7", "GET 1.5/vantor/user/privategroup?user=8",
                        "GET 1.5/vantor/user/privategroup?user=7", "GET 1.5/vantor/user/privategroup?user=7"}));
}

TEST_F(FriendsScreenTest, AFailedRequestShowsTheServerErrorAndAReplacedCallIsNeverRead) {
  Open();
  TreeFrame();
  for (int attempt = 0; attempt < 3; ++attempt) server->ScriptOnce("1.5/vantor/user/search", 503);
  Event("OnPanel", {U(2)});
  Event("GetFriendSearch", {T("stand-in")});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetMessage(\"$DIALOG_Server_Error_Text; 503\")"}));
  EXPECT_TRUE(screen->Failed());
  Event("SetMessageWindowSelectOk", {});
  EXPECT_FALSE(screen->Failed());
  // A search at once replaced by another: only the second is shown.
  Event("GetFriendSearch", {T("stand-in")});
  Event("GetFriendSearch", {T("stranger")});
  EXPECT_EQ(Answered(), (std::vector<std::string>{"FriendsManagement.SetFriendSearchData([{id: 10u, name: \"Stand-in "
                                                  "Stranger\", location: \"\"}], 1u)"}));
}

}  // namespace

namespace {

// The screen on its stand-in movie against the stand-in web API, driven by
// the navigation buttons only: the player accepts 9's request, ignores 9,
// finds 10 and sends a request, joins 8's group through the group search
// and opens its roster, then unblocks 9 and leaves. The host's friends
// start as the store's friends reply reads. What the movie shows, the
// movie's calls in order and the requests in order are checked.
class FriendsScreenOnItsMovie : public FriendsScreenTest {
 protected:
  void SetUp() override {
    movieLoader = &movies;
    ASSERT_NO_FATAL_FAILURE(FriendsScreenTest::SetUp());
    ASSERT_TRUE(ReadUserList(oStringA(standin_store::FriendsReply(store->Snapshot()).c_str()), host.friends));
    host.groups = PrivateGroups();
    ASSERT_TRUE(ReadPrivateGroupsReply(oStringA(standin_store::UserReply(store->Snapshot()).c_str()), host.groups));
  }
  UIMovieInterface* Movie() { return screen->Binding().Interface(); }
  std::string Shown(const char* path) { return screens_test::ShownText(Movie(), path); }
  // The rows the movie shows, up to the last one with text.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < 8; ++i) rows.push_back(Shown(("_root.panel.rows.row" + std::to_string(i) + ".text").c_str()));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  void Step() {
    screen->FrameUpdate(1 / 60.0f);
    Frame();
  }
  // Space-separated buttons, each pressed and let go, a frame each.
  void Press(const char* buttons) {
    std::istringstream words(buttons);
    std::string word;
    while (words >> word) {
      EXPECT_TRUE(Movie()->SendInputButton(oSymbol(oStringA(word.c_str())), 1)) << word;
      EXPECT_TRUE(Movie()->SendInputButton(oSymbol(oStringA(word.c_str())), 2)) << word;
      Step();
    }
  }
  // The game's calls that reached the movie since the last look, as the
  // movie traced them ("SetUpdateNotify(null, 1)"; lists as their sizes),
  // without the input buttons.
  std::vector<std::string> MovieCalls() {
    std::vector<std::string> calls;
    for (const std::string& text : recorder.Texts(mark, {sui::Entry::Kit})) {
      if (text.rfind("trace(\"", 0) != 0) continue;
      const size_t end = text.find('"', 7);
      const std::string name = text.substr(7, end - 7);
      if (name == "OnInputButton" || name == "ReceivingButtons") continue;
      std::string args = text.substr(end + 1);
      if (args.rfind(", ", 0) == 0) args = args.substr(2);
      calls.push_back(name + "(" + (args == ")" ? ")" : args));
    }
    mark = recorder.Mark();
    return calls;
  }
  // Frames until the movie has been called `method` (`times` times); the
  // calls till then.
  std::vector<std::string> UntilCalled(const char* method, int times = 1) {
    std::vector<std::string> calls;
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      for (std::string& call : MovieCalls()) calls.push_back(std::move(call));
      int count = 0;
      for (const std::string& call : calls) count += call.rfind(std::string(method) + "(", 0) == 0 ? 1 : 0;
      return count >= times;
    })) << method;
    return calls;
  }
  using Texts = std::vector<std::string>;
  screens_test::StandInMovieLoader movies;
  uint64_t mark = 0;
};

TEST_F(FriendsScreenOnItsMovie, SearchInviteRosterIgnoreAndUnblockOnTheStandInMovie) {
  Open();
  // The host's friends, shown at once and again when the movie asks.
  EXPECT_EQ(UntilCalled("SetFriendsData", 2),
            (Texts{"Open()", "Show()", "SetFriendsData([array 1], [array 1], [array 0])",
                   "SetFriendsData([array 1], [array 1], [array 0])"}));
  EXPECT_EQ(Shown("_root.panel.title.text"), "FRIENDS");
  EXPECT_EQ(Rows(), (Texts{"Stand-in Trader", "Stand-in Wingmate"}));  // 9's request, then 8 (online)

  // 9's request accepted; then 9 ignored through its options.
  Press("Select");
  EXPECT_EQ(UntilCalled("SetFriendsData"), (Texts{"SetFriendsData([array 0], [array 1], [array 1])"}));
  EXPECT_EQ(Rows(), (Texts{"Stand-in Wingmate", "Stand-in Trader"}));
  Press("Down Select");
  EXPECT_EQ(UntilCalled("SetFriendOptions"), (Texts{"SetFriendOptions([object])"}));
  EXPECT_EQ(Rows(), (Texts{"remove", "ignore"}));  // no own group: nothing to invite to
  Press("Down Select");
  EXPECT_EQ(UntilCalled("SetUpdateNotify"), (Texts{"SetUpdateNotify(null, 4)"}));
  EXPECT_EQ(Rows(), (Texts{"Stand-in Wingmate", "Stand-in Trader"}));
  EXPECT_EQ(host.rereads, 1);

  // The player search for "stranger" finds 10, who is sent a request.
  Press("CycleNextPanel Right Right Select");
  EXPECT_EQ(UntilCalled("SetFriendSearchData"), (Texts{"SetFriendSearchData([array 1], 1u)"}));
  EXPECT_EQ(Rows(), (Texts{"stranger", "Stand-in Stranger"}));
  Press("Down Select");
  EXPECT_EQ(UntilCalled("SetUpdateNotify"), (Texts{"SetUpdateNotify(null, 1)"}));
  EXPECT_EQ(Shown("_root.panel.notice.text"), "1");
  EXPECT_EQ(screen->Friends().at(10).state, 0u);  // a request we sent

  // Groups: 8's invitation; the group search joins it, and its roster.
  Press("CycleNextPanel");
  EXPECT_EQ(UntilCalled("SetGroupsData"), (Texts{"SetGroupsData([array 0], [array 1])"}));
  EXPECT_EQ(Rows(), (Texts{"Stand-in Wingmate"}));
  Press("CycleNextPanel Left Left Select");
  EXPECT_EQ(UntilCalled("SetGroupSearchData"), (Texts{"SetGroupSearchData([array 1])"}));
  EXPECT_EQ(Rows(), (Texts{"stand-in", "Stand-in Wingmate"}));
  Press("Down Select");
  EXPECT_EQ(UntilCalled("SetUpdateNotify"), (Texts{"SetUpdateNotify(null, 6)"}));
  Press("CyclePreviousPanel");
  EXPECT_EQ(UntilCalled("SetGroupsData"), (Texts{"SetGroupsData([array 1], [array 0])"}));
  Press("Select");
  EXPECT_EQ(UntilCalled("SetGroupRosterData"), (Texts{"SetGroupRosterData([object])"}));
  EXPECT_EQ(Shown("_root.panel.title.text"), "ROSTER");
  EXPECT_EQ(Shown("_root.panel.heading.text"), "Stand-in Wingmate");
  EXPECT_EQ(Rows(), (Texts{"Stand-in Wingmate", "Stand-in Trader"}));

  // Back to the groups, on to the blocked players: 9, unblocked.
  Press("Back");
  UntilCalled("SetGroupsData");
  Press("CycleNextPanel CycleNextPanel");
  EXPECT_EQ(UntilCalled("SetBlockedData"), (Texts{"SetBlockedData([array 1])"}));
  EXPECT_EQ(Shown("_root.panel.title.text"), "BLOCKED");
  EXPECT_EQ(Rows(), (Texts{"Stand-in Trader"}));
  Press("Select");
  EXPECT_EQ(UntilCalled("SetBlockedData"), (Texts{"SetBlockedData([array 0])"}));
  EXPECT_TRUE(Rows().empty());

  EXPECT_EQ(Sent(), (Texts{
                        "PUT 1.5/vantor/user/friends?user=9&transactionType=invite",
                        "PUT 1.5/vantor/user/ignore?user=9&transactionType=ignore",
                        "GET 1.5/vantor/user/search?user=stranger&justPrivateGroupEnabled=0",
                        "PUT 1.5/vantor/user/friends?user=10&transactionType=invite",
                        "GET 1.5/vantor/user",
                        "GET 1.5/vantor/user/search?user=stand-in&justPrivateGroupEnabled=1",
                        "PUT 1.5/vantor/user/privategroup?user=8&transactionType=join",
                        "GET 1.5/vantor/user",
                        "GET 1.5/vantor/user/privategroup?user=8",
                        "GET 1.5/vantor/user",
                        "GET 1.5/vantor/user/ignore",
                        "PUT 1.5/vantor/user/ignore?user=9&transactionType=unignore",
                    }));
  Press("Back");
  EXPECT_TRUE(WaitUntil([&] {
    Step();
    return !machine.asked.empty();
  }));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(exit)}));
}

// A search the server keeps failing: the server error stands on the movie,
// the rows kept, until the player confirms it, which the screen hears; the
// next "Select" searches again.
TEST_F(FriendsScreenOnItsMovie, AServerFailureStandsOnTheMovieUntilThePlayerConfirmsIt) {
  Open();
  UntilCalled("SetFriendsData", 2);
  for (int attempt = 0; attempt < 3; ++attempt) server->ScriptOnce("1.5/vantor/user/search", 503);
  Press("CycleNextPanel Select");
  EXPECT_EQ(UntilCalled("SetMessage"), (Texts{"SetMessage(\"$DIALOG_Server_Error_Text; 503\")"}));
  EXPECT_EQ(Shown("_root.panel.message.text"), "$DIALOG_Server_Error_Text; 503");
  EXPECT_EQ(Rows(), (Texts{"stand-in"}));
  EXPECT_TRUE(screen->Failed());
  Press("Select");
  EXPECT_TRUE(WaitUntil([&] {
    Step();
    return !screen->Failed();
  }));
  EXPECT_EQ(Shown("_root.panel.message.text"), "");
  EXPECT_EQ(Sent().size(), 3u);  // the confirmation asked for nothing
  Press("Select");
  EXPECT_EQ(UntilCalled("SetFriendSearchData"), (Texts{"SetFriendSearchData([array 3], 3u)"}));
  EXPECT_EQ(Rows(), (Texts{"stand-in", "Stand-in Wingmate", "Stand-in Trader", "Stand-in Stranger"}));
}

}  // namespace
