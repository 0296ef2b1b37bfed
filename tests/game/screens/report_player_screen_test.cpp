#include "game/screens/report_player_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "screen_test_fixture.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using oWeb::test::FakeLogin;
using oWeb::test::FakeServerTime;
using oWeb::test::RawPeer;
using oWeb::test::WaitUntil;
using screens_test::ScreenTest;

// Single digits gain a leading zero, so 9 and 5 become "09:05", and the seconds are "00" because
// the call takes none.
TEST(ReportIncidentDate, MonthDayHourAndMinuteHaveTwoDigits) {
  EXPECT_EQ(ReportPlayerActivity::IncidentDate(2015, 7, 3, 9, 5), oStringA("2015-07-03 09:05:00"));
  EXPECT_EQ(ReportPlayerActivity::IncidentDate(2026, 11, 12, 23, 45), oStringA("2026-11-12 23:45:00"));
  EXPECT_EQ(ReportPlayerActivity::IncidentDate(2026, 3, 5, 7, 4), oStringA("2026-03-05 07:04:00"));
}

// The report screen over a loopback web API peer answering `status`.
class ReportScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("ReportPlayerDialog");
    loader.log.members = {"SetData", "SetMessage", "Show"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    // The status is read when a request is answered, so a test may change it after the peer has
    // started.
    peer = std::make_unique<RawPeer>([this](int fd, const std::string&) {
      const int code = status.load();
      // Codes other than 200 get the phrase "Not Found", which fits the 404 used below. Length 0
      // and "Connection: close" tell the client that the reply ends with its headers.
      RawPeer::SendText(fd, "HTTP/1.1 " + std::to_string(code) + (code == 200 ? " OK" : " Not Found") +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    connection = new oWeb::WebApiConnection(client.Connect(oStringA("127.0.0.1"), peer->Port(), false), &login, nullptr,
                                            nullptr, false, oStringA());
    // The fixture takes one reference of its own here, and TearDown gives it back with Release.
    connection->AddRef();
    login.connection = connection;
    // The two ids come back in the query as reporterId=7 and reportedUserId=42.
    commanders.localUser = 7;
    commanders.reportedId = 42;
    commanders.reportedName = "Griefer";
    // Filed under the reported id 42, so these two texts form the body of a text report, one hex
    // line for each.
    flow.recent[42] = {oStringA("buy gold"), oStringA("cheap")};
    time.seconds = 1436000000;  // 2015-07-04 08:53:20 UTC
    owner.commanders = &commanders;
    owner.login = &login;
    owner.serverTime = &time;
  }
  // The screen goes first, while the owner and the services it was given still exist. The
  // connection is released before the peer it talks to is destroyed.
  void TearDown() override {
    screen.reset();
    connection->Release();
    peer.reset();
    owner.commanders = nullptr;
    ScreenTest::TearDown();
  }
  // Builds a screen from a block of two words, the class key and the arena offset of a fresh exit
  // state. The calls made by StartAll stay in the log, so a test either checks them or drops them
  // with TreeFrame.
  void Open() {
    exit = State();
    const std::vector<uint32_t>& block = Block({0x6c65fa3bu, exit});
    // The new screen is constructed before an earlier one is destroyed, so tests that open twice
    // call StopAll on the old one first.
    screen = std::make_unique<ReportPlayerActivity>(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(*screen));
    TreeFrame();
    screen->StartAll();
  }
  // "SendReport" as the movie sends it.
  void Send(uint32_t selection, uint32_t reason, uint32_t kind, const char* notes, bool voice) {
    // Year, month, day, hour and minute as numbers: this becomes "2015-07-03 09:05:00". The day
    // differs from the server time's 4 July, which shows that the request takes the movie's date
    // and not the clock's.
    UIRef<UIValueArray> date = UIValueArray::Create(5);
    for (const double field : {2015.0, 7.0, 3.0, 9.0, 5.0}) date->Append(UIValue::MakeNumber(field));
    // The arguments go by position: selection, name, reason, kind, notes, voice flag, and last the
    // date as a nested array.
    UIRef<UIValueArray> arguments = UIValueArray::Create(7);
    arguments->Append(UIValue::MakeUInt(selection));
    arguments->Append(UIValue::MakeText("Griefer"));
    arguments->Append(UIValue::MakeUInt(reason));
    arguments->Append(UIValue::MakeUInt(kind));
    arguments->Append(UIValue::MakeText(notes));
    arguments->Append(UIValue::MakeBool(voice));
    arguments->Append(UIValueRef(date));
    // Queueing alone does not run the handler. Delivering at once means that a test can check the
    // report state as soon as Send returns.
    screen->Binding().Interface()->QueueGameEvent(oSymbol(oStringA("SendReport")), UIValueRef(arguments));
    screen->Binding().Interface()->DeliverGameEvents();
  }
  // Frames until the reply is shown; the calls the movie received.
  std::vector<std::string> UntilShown() {
    // Calls are gathered over all the frames of the wait, so a message shown twice on the way
    // would appear twice in the result. The wait uses EXPECT_TRUE because an ASSERT cannot stand
    // in a function that returns a value.
    std::vector<std::string> calls;
    EXPECT_TRUE(WaitUntil([&] {
      screen->FrameUpdate(1 / 60.0f);
      for (const std::string& call : TreeFrame()) calls.push_back(call);
      return screen->ReportState() == ReportPlayerActivity::kShown;
    }));
    return calls;
  }
  // The newest request, since a test may send several through one peer, or an empty string when
  // there was none.
  std::string LastRequest() {
    const std::vector<std::string> requests = peer->Requests();
    return requests.empty() ? std::string() : requests.back();
  }
  // Uses the same encoder as the request code, so the tests prove which text is sent and where,
  // not the encoding itself.
  static std::string Hex(const char* text) { return WebRequestParams::HexText(oStringA(text)).Text(); }

  std::atomic<int> status{200};
  std::unique_ptr<RawPeer> peer;
  oWeb::HttpClient client;
  FakeLogin login;
  FakeServerTime time;
  screens_test::Commanders commanders;
  oWeb::WebApiConnection* connection = nullptr;
  std::unique_ptr<ReportPlayerActivity> screen;
  // Arena offset of the state that the screen was opened with; StateOf turns it into the pointer
  // that the machine should be asked for.
  uint32_t exit = 0;
};

// The date fields are the server time split up, with its 20 seconds left out, and the name comes
// from GetPlayerToReport.
TEST_F(ReportScreenTest, OpeningSendsTheDateAndTheReportedPlayer) {
  Open();
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{
                             "ReportPlayerDialog.Open()",
                             "ReportPlayerDialog.SetData({year: 2015u, month: 7u, day: 4u, hour: 8u, minute: 53u, "
                             "playerName: \"Griefer\", audioAvailable: true})",
                             "ReportPlayerDialog.Show()",
                         }));
  EXPECT_EQ(screen->SelectedPlayer(), 42);
}

// A text report: the reported player's messages go with it; the reply is
// shown once.
TEST_F(ReportScreenTest, ATextReportCarriesTheMessagesAndItsReplyIsShownOnce) {
  Open();
  TreeFrame();
  Send(0, 0, 0, "", false);
  EXPECT_EQ(screen->ReportState(), ReportPlayerActivity::kSent);
  const std::vector<std::string> calls = UntilShown();
  EXPECT_EQ(calls, (std::vector<std::string>{"ReportPlayerDialog.SetMessage(\"$REPORT_PLAYER_player_reported;\")"}));
  const std::string request = LastRequest();
  const std::string expected = "POST /1.5/vantor/user/report?type=text&incidentDate=" + Hex("2015-07-03 09:05:00") +
                               "&behavior=spamming&reporterId=7&reportedUserId=42&reportedUser=" + Hex("Griefer") +
                               "&machineId=";  // the connection's own fields follow
  // Finding the text at position 0 makes this a prefix check, so fields added after machineId do
  // not matter.
  EXPECT_EQ(request.rfind(expected, 0), 0u) << request;
  // The body starts after the blank line, four characters past the start of "\r\n\r\n".
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), Hex("buy gold") + "\n" + Hex("cheap"));
  for (int frame = 0; frame < 3; ++frame) screen->FrameUpdate(1 / 60.0f);
  EXPECT_TRUE(TreeFrame().empty());
}

// Voice flag with the kind "voice": no messages; with the kind "text" they
// go. No selection: no reported id. Notes go hex-coded.
TEST_F(ReportScreenTest, VoiceReportsLeaveTheMessagesOutAndNoSelectionLeavesTheIdOut) {
  struct Case {
    uint32_t selection, kind;
    bool voice;
    const char* notes;
    const char* query;
    bool lines;
  };
  // The kind decides, not the voice flag: the second case has the flag set, yet kind 0 still gives
  // type=text and the messages. The third has the flag off and sends no messages, as its kind is
  // 2. The selection 0xFFFFFFFF stands for none.
  const Case cases[] = {
      {0, 1, true, "", "type=voice", false},
      {0, 0, true, "", "type=text", true},
      {0xFFFFFFFFu, 2, false, "spam & more", "type=other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Open();
    TreeFrame();
    // Reason 5 gives "other" and is the last index accepted; 6 is refused in the next test.
    Send(c.selection, 5, c.kind, c.notes, c.voice);
    UntilShown();
    const std::string request = LastRequest();
    EXPECT_NE(request.find(c.query), std::string::npos) << request;
    EXPECT_NE(request.find("&behavior=other"), std::string::npos) << request;
    EXPECT_EQ(request.find("&reportedUserId=") != std::string::npos, c.selection != 0xFFFFFFFFu) << request;
    EXPECT_EQ(request.find("&notes=") != std::string::npos, c.notes[0] != '\0') << request;
    if (c.notes[0] != '\0') {
      EXPECT_NE(request.find("&notes=" + Hex(c.notes)), std::string::npos) << request;
    }
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4).empty(), !c.lines) << request;
    screen->StopAll();
    EXPECT_EQ(screen->ReportState(), ReportPlayerActivity::kIdle);
    TreeFrame();
  }
}

TEST_F(ReportScreenTest, AFailedReplyShowsItsStatusAndBadIndicesSendNothing) {
  status = 404;
  Open();
  TreeFrame();
  // Both indices are one past the last valid value. They must be refused before a request is
  // built, so the state stays idle and the peer sees nothing.
  Send(0, 6, 0, "", false);  // reason past the table
  Send(0, 0, 3, "", false);  // kind past the table
  EXPECT_EQ(screen->ReportState(), ReportPlayerActivity::kIdle);
  EXPECT_TRUE(peer->Requests().empty());
  Send(0, 1, 0, "", false);
  EXPECT_EQ(UntilShown(), (std::vector<std::string>{"ReportPlayerDialog.SetMessage(\"error 404\")"}));
  // One request in total: a 404 is reported straight away, without another try.
  EXPECT_EQ(peer->Requests().size(), 1u);

  // "Exit" carries no arguments; the state asked for is the one from the parameter block.
  screen->Binding().Interface()->QueueGameEvent(oSymbol(oStringA("Exit")), UIValueArray::Create(0));
  screen->Binding().Interface()->DeliverGameEvents();
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(exit)}));
}

// The same screen against the stand-in web API, which checks the session
// fields and headers of what it is sent: a text report goes through with
// its fields as the movie gave them, and a server that keeps answering
// 500 is shown as that status.
class ReportAgainstStandInTest : public ReportScreenTest {
 protected:
  void SetUp() override {
    ReportScreenTest::SetUp();
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    server = std::make_unique<webapi_standin::StandIn>(options);
    // The base fixture's reference is given back before the pointer is replaced. Its TearDown
    // later releases the new connection through the same member.
    connection->Release();
    connection = new oWeb::WebApiConnection(client.Connect(oStringA("127.0.0.1"), server->Port(), false), &login,
                                            nullptr, nullptr, false, oStringA());
    connection->AddRef();
    login.connection = connection;
  }
  void TearDown() override {
    // The base goes first, so the screen and the connection are gone before the server stops.
    ReportScreenTest::TearDown();
    server.reset();
  }
  std::unique_ptr<webapi_standin::StandIn> server;
};

TEST_F(ReportAgainstStandInTest, ATextReportIsTakenAndA500IsShownAsItsStatus) {
  Open();
  TreeFrame();
  Send(0, 0, 0, "", false);
  EXPECT_EQ(UntilShown(),
            (std::vector<std::string>{"ReportPlayerDialog.SetMessage(\"$REPORT_PLAYER_player_reported;\")"}));
  std::vector<webapi_standin::RecordedRequest> requests = server->Requests();
  // Fatal on a mismatch, because the first element is read next.
  ASSERT_EQ(requests.size(), 1u);
  const webapi_standin::RecordedRequest& report = requests[0];
  EXPECT_EQ(report.method + " " + report.path, "POST 1.5/vantor/user/report");
  EXPECT_EQ(report.problem, "");
  const std::string expected =
      "type=text&incidentDate=" + Hex("2015-07-03 09:05:00") + "&behavior=spamming&reporterId=7&reportedUserId=42";
  EXPECT_EQ(report.query.rfind(expected, 0), 0u) << report.query;

  // The reply is scripted after the first report has gone through, so the same path succeeds once
  // and then answers 500.
  webapi_standin::ScriptedReply failing;
  failing.status = 500;
  server->Script("1.5/vantor/user/report", failing);
  screen->StopAll();
  TreeFrame();
  Open();
  TreeFrame();
  Send(0, 0, 0, "", false);
  // The client tries a server error again before it gives up.
  EXPECT_EQ(UntilShown(), (std::vector<std::string>{"ReportPlayerDialog.SetMessage(\"error 500\")"}));
  EXPECT_GE(server->Requests().size(), 2u);
}

}  // namespace
