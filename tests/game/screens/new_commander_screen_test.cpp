// The new commander screen against the stand-in web API serving the
// stand-in commander store: a taken name (402), a forbidden one (403) and
// another refusal show their keys and the name screen again; a server
// failure sends the same name again after the wait, a bounded number of
// times; a created commander hands the account's commanders to the
// commander data service and leaves the screen.
#include "game/screens/new_commander_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "screen_test_fixture.h"
#include "standin_movie_loader.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using oWeb::test::FakeLogin;
using oWeb::test::WaitUntil;
using screens_test::ScreenTest;

constexpr const char* kCreatePath = "1.5/vantor/commander/create";

// The transport's own waits between attempts pass at once.
double CreateClock() {
  static double now = 0;
  return now += 10.0;
}

class NewCommanderScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    oWeb::WebApiRequestBase::SetClock(&CreateClock);
    definitions.Add("NewCommanderScreen");
    loader.log.members = {"SetExitText", "ShowNameScreen", "SetMessage"};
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
    owner.commanders = &commanders;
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
    const std::vector<uint32_t>& block = Block({NewCommanderScreen::kClassKey, 0, exit});
    screen = std::make_unique<NewCommanderScreen>(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(*screen));
    TreeFrame();
    screen->StartAll();
  }
  void Event(const char* name, UIValueRef argument) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(1);
    arguments->Append(argument);
    screen->Binding().Interface()->QueueGameEvent(oSymbol(oStringA(name)), UIValueRef(arguments));
    screen->Binding().Interface()->DeliverGameEvents();
  }
  // The name, then the package that creates it.
  void Create(const char* name) {
    Event("OnSelectNameConfirm", UIValue::MakeText(name));
    Event("OnSelectPackageConfirm", UIValue::MakeInt(0));
  }
  // Frames (of `seconds` each) until the screen is back at the name or
  // created; the calls the movie received meanwhile.
  std::vector<std::string> UntilAnswered(float seconds = 1 / 60.0f) {
    std::vector<std::string> calls;
    EXPECT_TRUE(WaitUntil([&] {
      screen->FrameUpdate(seconds);
      for (const std::string& call : TreeFrame()) calls.push_back(call);
      return screen->CreateState() == NewCommanderScreen::kNaming ||
             screen->CreateState() == NewCommanderScreen::kCreated;
    }));
    return calls;
  }
  std::vector<webapi_standin::RecordedRequest> Creates() {
    std::vector<webapi_standin::RecordedRequest> creates;
    for (const webapi_standin::RecordedRequest& request : server->Requests()) {
      if (request.path == kCreatePath) creates.push_back(request);
    }
    return creates;
  }

  std::unique_ptr<standin_store::Store> store;
  std::unique_ptr<webapi_standin::StandIn> server;
  oWeb::HttpClient client;
  FakeLogin login;
  screens_test::Commanders commanders;
  oWeb::WebApiConnection* connection = nullptr;
  std::unique_ptr<NewCommanderScreen> screen;
  uint32_t exit = 0;
};

TEST_F(NewCommanderScreenTest, OpeningSetsTheExitTextAndShowsTheNameScreen) {
  Open();
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{
                             "NewCommanderScreen.Open()",
                             "NewCommanderScreen.SetExitText(\"$NEW_COMMANDER_SCREEN_Exit;\")",
                             "NewCommanderScreen.ShowNameScreen()",
                         }));
  EXPECT_EQ(screen->ItemDatabase(), nullptr);  // built without an item database
}

TEST_F(NewCommanderScreenTest, RefusalsShowTheirKeyAndTheNameScreenAgain) {
  struct Case {
    const char* name;
    int scripted;  // 0: the store answers
    const char* key;
  };
  const Case cases[] = {
      {"stand-in pilot", 0, "CommanderNameTaken"},  // 402, compared without case
      {"Admin", 0, "CommanderNameForbidden"},       // 403
      {"Twenty-three bytes long", 0, "CommanderNameForbidden"},
      {"Joe", 409, "NewCommanderError"},
  };
  Open();
  TreeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scripted != 0) server->ScriptOnce(kCreatePath, c.scripted);
    Create(c.name);
    EXPECT_EQ(screen->CreateState(), NewCommanderScreen::kSent);
    EXPECT_EQ(UntilAnswered(), (std::vector<std::string>{
                                   std::string("NewCommanderScreen.SetMessage(\"") + c.key + "\")",
                                   "NewCommanderScreen.ShowNameScreen()",
                               }));
  }
  EXPECT_TRUE(commanders.handed.empty());
  EXPECT_TRUE(machine.asked.empty());
  const std::vector<webapi_standin::RecordedRequest> creates = Creates();
  ASSERT_EQ(creates.size(), 4u);
  EXPECT_EQ(creates[0].method, "PUT");
  EXPECT_EQ(creates[3].query.rfind("cmdrName=4A6F65&", 0), 0u) << creates[3].query;
}

// Three attempts of the transport meet 503: the screen waits its delay and
// sends the same name again, which the store creates.
TEST_F(NewCommanderScreenTest, AServerFailureResendsTheNameAfterTheWaitThenTheCommanderIsMade) {
  Open();
  TreeFrame();
  for (int attempt = 0; attempt < 3; ++attempt) server->ScriptOnce(kCreatePath, 503);
  Create("Joe");
  ASSERT_TRUE(WaitUntil([&] {
    screen->FrameUpdate(1 / 60.0f);
    return screen->CreateState() == NewCommanderScreen::kWaitingToResend;
  }));
  EXPECT_TRUE(TreeFrame().empty());  // nothing shown
  screen->FrameUpdate(2.9f);
  EXPECT_EQ(screen->CreateState(), NewCommanderScreen::kWaitingToResend);
  EXPECT_TRUE(UntilAnswered(0.2f).empty());
  EXPECT_EQ(screen->CreateState(), NewCommanderScreen::kCreated);
  EXPECT_EQ(screen->Resends(), 1u);
  ASSERT_EQ(Creates().size(), 4u);
  ASSERT_EQ(commanders.handed.size(), 1u);
  std::vector<std::string> names;
  for (const CommanderSummary& summary : commanders.handed[0]) names.push_back(summary.name.Text());
  EXPECT_EQ(names, (std::vector<std::string>{"STAND-IN PILOT", "Joe"}));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(exit)}));  // the second argument
}

TEST_F(NewCommanderScreenTest, AServerThatStaysDownIsAskedABoundedNumberOfTimes) {
  Open();
  TreeFrame();
  const uint32_t sends = NewCommanderScreen::kMaxRetries + 1;
  for (uint32_t attempt = 0; attempt < sends * 3; ++attempt) server->ScriptOnce(kCreatePath, 503);
  Create("Joe");
  EXPECT_EQ(UntilAnswered(1.0f), (std::vector<std::string>{
                                     "NewCommanderScreen.SetMessage(\"NewCommanderError\")",
                                     "NewCommanderScreen.ShowNameScreen()",
                                 }));
  EXPECT_EQ(Creates().size(), sends * 3);
  EXPECT_TRUE(commanders.handed.empty());
  // The player may try again: the count starts afresh.
  Create("Joe");
  UntilAnswered();
  EXPECT_EQ(screen->CreateState(), NewCommanderScreen::kCreated);
}

// A success whose reply lists no commanders still hands over a list (an
// empty one) and leaves.
TEST_F(NewCommanderScreenTest, ASuccessWithoutCommandersHandsOverAnEmptyList) {
  webapi_standin::ScriptedReply reply;
  reply.body = "<reply/>";
  server->Script(kCreatePath, reply);
  Open();
  TreeFrame();
  Create("Joe");
  UntilAnswered();
  ASSERT_EQ(commanders.handed.size(), 1u);
  EXPECT_TRUE(commanders.handed[0].empty());
  EXPECT_EQ(machine.asked.size(), 1u);
}

// The screen on its stand-in movie against the stand-in web API: the
// player steps to a name and confirms it with the package; the store
// forbids "ADMIN" (403), holds "STAND-IN-WINGMAN" already (402) and, after
// three 503s and the screen's resend, creates "STAND-IN-ROOKIE", and the
// screen leaves. Each refusal's key stands on the movie's name screen.
class NewCommanderScreenOnItsMovie : public NewCommanderScreenTest {
 protected:
  void SetUp() override {
    movieLoader = &movies;
    ASSERT_NO_FATAL_FAILURE(NewCommanderScreenTest::SetUp());
    store->Change([](standin_store::StoreData& data) {
      standin_store::StoredCommander wingman;
      wingman.id = data.nextCommanderId++;
      wingman.name = "STAND-IN-WINGMAN";
      data.commanders.push_back(wingman);
      return true;
    });
  }
  UIMovieInterface* Movie() { return screen->Binding().Interface(); }
  std::string Shown(const char* path) { return screens_test::ShownText(Movie(), path); }
  bool Flag(const char* path) { return screens_test::ShownFlag(Movie(), path); }
  // Space-separated buttons, each pressed and let go, a frame each.
  void Press(const char* buttons) {
    std::istringstream words(buttons);
    std::string word;
    while (words >> word) {
      EXPECT_TRUE(Movie()->SendInputButton(oSymbol(oStringA(word.c_str())), 1)) << word;
      EXPECT_TRUE(Movie()->SendInputButton(oSymbol(oStringA(word.c_str())), 2)) << word;
      screen->FrameUpdate(1 / 60.0f);
      Frame();
    }
  }
  // Frames until the screen is back at the name or has made the commander.
  void Answered(float seconds = 1 / 60.0f) {
    EXPECT_TRUE(WaitUntil([&] {
      screen->FrameUpdate(seconds);
      Frame();
      return screen->CreateState() == NewCommanderScreen::kNaming ||
             screen->CreateState() == NewCommanderScreen::kCreated;
    }));
    Frame();  // the answer's calls reach the movie
  }
  screens_test::StandInMovieLoader movies;
};

TEST_F(NewCommanderScreenOnItsMovie, RefusalsAndAResentCreateOnTheStandInMovie) {
  Open();
  ASSERT_TRUE(WaitUntil([&] {
    Frame();
    return Flag("_root.panel.visible");
  }));
  EXPECT_EQ(Shown("_root.panel.exit.text"), "$NEW_COMMANDER_SCREEN_Exit;");
  EXPECT_EQ(Shown("_root.panel.commander.text"), "STAND-IN-ROOKIE");

  Press("Right Right Select Select");  // "ADMIN"
  Answered();
  EXPECT_EQ(Shown("_root.panel.message.text"), "CommanderNameForbidden");
  EXPECT_FALSE(Flag("_root.panel.package.visible"));  // the name screen again

  Press("Left Select Select");  // "STAND-IN-WINGMAN"
  Answered();
  EXPECT_EQ(Shown("_root.panel.message.text"), "CommanderNameTaken");

  for (int attempt = 0; attempt < 3; ++attempt) server->ScriptOnce(kCreatePath, 503);
  Press("Left Select Select");  // "STAND-IN-ROOKIE"
  Answered(0.5f);
  EXPECT_EQ(screen->CreateState(), NewCommanderScreen::kCreated);
  EXPECT_EQ(screen->Resends(), 1u);
  EXPECT_EQ(Shown("_root.panel.message.text"), "");

  const std::vector<webapi_standin::RecordedRequest> creates = Creates();
  ASSERT_EQ(creates.size(), 6u);  // 403, 402, three 503s and the resend
  EXPECT_EQ(creates[0].query.rfind("cmdrName=41444D494E&", 0), 0u) << creates[0].query;
  ASSERT_EQ(commanders.handed.size(), 1u);
  std::vector<std::string> names;
  for (const CommanderSummary& summary : commanders.handed[0]) names.push_back(summary.name.Text());
  EXPECT_EQ(names, (std::vector<std::string>{"STAND-IN PILOT", "STAND-IN-WINGMAN", "STAND-IN-ROOKIE"}));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(exit)}));
}

}  // namespace
