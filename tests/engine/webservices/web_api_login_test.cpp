// The login component against the stand-in web API: the machine id, the
// wait for the server time, accepted, refused and failing logins with their
// retries and events, the placeholder session, forced logouts and their
// listener order, unconfigured hosts and the "ServerToken" command.
#include "engine/webservices/web_api_login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/webservices/server_token_command.h"
#include "engine/webservices/web_api_request.h"
#include "src/core/file/native_device.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace oWeb::test {
namespace {

using webapi_standin::LoginReply;
using webapi_standin::StandIn;

class RecordingListener final : public IWebApiLoginListener {
 public:
  void LoginSucceeded(WebApiConnection&) override { calls += "succeeded;"; }
  void ForcedLogout() override { calls += "forced;"; }
  void LoggedOut() override { calls += "out;"; }
  std::string calls;
};

class RecordingTransport final : public IWebServicesTransport {
 public:
  void SetAuthToken(const oStringA& token) override { auth = token.Text(); }
  void SetTurnCredentials(const oStringA& u, const oStringA& p) override {
    user = u.Text();
    password = p.Text();
  }
  std::string auth, user, password;
};

struct LoginFixture {
  explicit LoginFixture(bool configured = true) {
    server = std::make_unique<StandIn>(StandIn::Options());
    WebApiSettings settings;
    if (configured) settings.developmentHost = oStringA::FromFormat("127.0.0.1:%u", server->Port());
    login = std::make_unique<WebApiLogin>(&client, settings);
    login->SetServerTime(&time);
    login->SetTelemetry(&telemetry);
    login->SetTransport(&transport);
    login->AddListener(&listener);
    login->Start();
  }
  ~LoginFixture() { login.reset(); }
  // Updates until the login leaves AwaitingReply.
  void Settle() {
    WaitUntil([&] {
      login->Update();
      return login->State() != WebApiLogin::kAwaitingReply && login->State() != WebApiLogin::kStarting;
    });
  }
  std::unique_ptr<StandIn> server;
  HttpClient client;
  FakeServerTime time;
  FakeTelemetry telemetry;
  RecordingTransport transport;
  RecordingListener listener;
  std::unique_ptr<WebApiLogin> login;
};

// --- The machine id ------------------------------------------------------------

std::string g_folder;
bool TempFolder(KnownFolder, oStringA& path) {
  path = g_folder.c_str();
  return true;
}

TEST(WebApiLogin, MachineIdHashesTheSystemIdAndTheUsersValue) {
  const std::string expected = webapi_standin::Sha1HexUpper("system-iduser-guid").substr(0, 16);
  std::string lowered = expected;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_STREQ(WebApiLogin::ComputeMachineId("system-id", "user-guid").Text(), lowered.c_str());
  EXPECT_EQ(WebApiLogin::ComputeMachineId("", "").Length(), 16) << "missing values still give a hash";

  char folder[] = "/tmp/webapi_user_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  g_folder = folder;
  SetKnownFolderLookup(&TempFolder);
  const std::string file = g_folder + "/Corvane Works/Cryptography";
  EXPECT_STREQ(WebApiLogin::ReadUserMachineGuid().Text(), "");
  EXPECT_NE(access((g_folder + "/Corvane Works").c_str(), F_OK), 0) << "never created";
  ASSERT_EQ(system(("mkdir -p '" + g_folder + "/Corvane Works'").c_str()), 0);
  std::ofstream(file) << "Other=1\nMachineGuid = 1234-abcd \n";
  EXPECT_STREQ(WebApiLogin::ReadUserMachineGuid().Text(), "1234-abcd");
  const oStringA withValue =
      WebApiLogin::ComputeMachineId(WebApiLogin::ReadSystemMachineId(), WebApiLogin::ReadUserMachineGuid());
  EXPECT_STREQ(
      withValue.Text(),
      WebApiLogin::ComputeMachineId(WebApiLogin::ReadSystemMachineId(), WebApiLogin::ReadUserMachineGuid()).Text())
      << "the same on the same machine and account";
  std::remove(file.c_str());
  EXPECT_STRNE(
      withValue.Text(),
      WebApiLogin::ComputeMachineId(WebApiLogin::ReadSystemMachineId(), WebApiLogin::ReadUserMachineGuid()).Text());
  SetKnownFolderLookup(nullptr);
  ASSERT_EQ(system(("rm -rf '" + g_folder + "'").c_str()), 0);
}

TEST(WebApiLogin, LoginRepliesAreAcceptedOnlyWithAUserAndAHexEmail) {
  const struct {
    const char* text;
    bool ok;
    const char* email;
    const char* turnUser;
  } cases[] = {
      {"<l><user><email>6140622E63</email></user><turnUser>7475</turnUser></l>", true, "a@b.c", "tu"},
      {"<l><user><email>6140622E63</email></user></l>", true, "a@b.c", ""},
      {"<l><user/><email>6140622E63</email></l>", false, "", ""},
      {"<l><email>6140622E63</email></l>", false, "", ""},
      {"<l><user><email>zz</email></user></l>", false, "", ""},
      {"<l><user><email>614</email></user></l>", false, "", ""},
      {"<l><user><email>61</email></user><turnPassword>xyz</turnPassword></l>", false, "", ""},
      {"not xml at all", false, "", ""},
  };
  for (const auto& c : cases) {
    oStringA email;
    oStringA user;
    oStringA password;
    EXPECT_EQ(WebApiLogin::ParseLoginReply(c.text, email, user, password), c.ok) << c.text;
    if (c.ok) {
      EXPECT_STREQ(email.Text(), c.email);
      EXPECT_STREQ(user.Text(), c.turnUser);
    }
  }
}

TEST(WebApiLogin, SettingsComeFromTheWebApiSection) {
  const struct {
    const char* xml;
    const char* production;
    const char* development;
    const char* token;
    const char* caFile;
  } cases[] = {
      {"<Config><WebApi><ProductionHost>api.example.invalid</ProductionHost><ClientToken>t0k</ClientToken>"
       "<CaFile>/etc/ca.pem</CaFile></WebApi></Config>",
       "api.example.invalid", "kept", "t0k", "/etc/ca.pem"},
      {"<WebApi DevelopmentHost=\"127.0.0.1:8080\"/>", "kept", "127.0.0.1:8080", "kept", "kept"},
      {"<Config><Network/></Config>", "kept", "kept", "kept", "kept"},
  };
  for (const auto& c : cases) {
    XmlDocument document;
    ASSERT_TRUE(document.Parse(c.xml, nullptr)) << c.xml;
    WebApiSettings settings;
    settings.productionHost = settings.developmentHost = settings.clientToken = settings.caFile = "kept";
    ReadWebApiSettings(FindWebApiSection(document.Root()), settings);
    EXPECT_STREQ(settings.productionHost.Text(), c.production) << c.xml;
    EXPECT_STREQ(settings.developmentHost.Text(), c.development) << c.xml;
    EXPECT_STREQ(settings.clientToken.Text(), c.token) << c.xml;
    EXPECT_STREQ(settings.caFile.Text(), c.caFile) << c.xml;
  }
}

// --- Logging in ----------------------------------------------------------------

TEST(WebApiLogin, TokensWaitForTheServerTimeThenLogIn) {
  LoginFixture f;
  f.time.synced = false;
  f.login->SetTokens(false, "machine-token", "auth-token");
  EXPECT_EQ(f.transport.auth, "auth-token");
  EXPECT_EQ(f.time.resyncs, 1);
  for (int i = 0; i < 3; ++i) f.login->Update();
  EXPECT_EQ(f.login->State(), WebApiLogin::kStarting);
  EXPECT_TRUE(f.server->Requests().empty());
  f.time.synced = true;
  f.login->Update();
  EXPECT_EQ(f.login->State(), WebApiLogin::kAwaitingReply);
  f.Settle();
  ASSERT_EQ(f.login->State(), WebApiLogin::kLoggedIn);
  EXPECT_TRUE(f.login->IsLoggedIn());
  EXPECT_TRUE(f.login->IsActive());
  EXPECT_STREQ(f.login->Email().Text(), "pilot@example.invalid");
  EXPECT_EQ(f.transport.user, "turn-user");
  EXPECT_EQ(f.transport.password, "turn-password");
  EXPECT_EQ(f.listener.calls, "succeeded;");
  ASSERT_EQ(f.telemetry.events.size(), 1u);
  EXPECT_EQ(f.telemetry.events[0].first, 0x5F75900Eu);
  const std::vector<webapi_standin::RecordedRequest> seen = f.server->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].problem, "");
  EXPECT_EQ(seen[0].fields.at("machineToken"), "machine-token");
  EXPECT_EQ(seen[0].fields.at("machineId"), f.login->GetMachineId().Text());
}

TEST(WebApiLogin, FailedLoginsAreTriedThreeTimesAndRefusalsOnce) {
  const struct {
    const char* name;
    int status;
    bool withEmail;
    uint32_t requests;
    uint32_t state;
    const char* event;
  } cases[] = {
      {"server error", 503, true, 3, WebApiLogin::kEnded, "type=nologin&statuscode=503"},
      {"no e-mail", 200, false, 3, WebApiLogin::kEnded, "type=nologin&statuscode=200"},
      {"refused", 418, true, 1, WebApiLogin::kRefused, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginFixture f;
    LoginReply reply;
    reply.status = c.status;
    reply.withEmail = c.withEmail;
    f.server->SetLogin(reply);
    f.login->SetTokens(false, "m", "a");
    f.Settle();
    EXPECT_EQ(f.login->State(), c.state);
    const std::vector<webapi_standin::RecordedRequest> seen = f.server->Requests();
    ASSERT_EQ(seen.size(), c.requests);
    for (uint32_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].Header("Retry"), i == 0 ? "" : std::to_string(i));
    }
    if (c.event != nullptr) {
      ASSERT_EQ(f.telemetry.events.size(), 1u);
      EXPECT_EQ(f.telemetry.events[0].first, 0xEC524D76u);
      EXPECT_EQ(f.telemetry.events[0].second, c.event);
    } else {
      EXPECT_TRUE(f.telemetry.events.empty());
    }
    EXPECT_TRUE(f.transport.user.empty()) << "no credentials from a refused login";
  }
}

TEST(WebApiLogin, APlaceholderSessionEndsWithoutARequest) {
  LoginFixture f;
  f.login->StartSession(false);
  EXPECT_EQ(f.login->State(), WebApiLogin::kStarting);
  f.login->Update();
  EXPECT_EQ(f.login->State(), WebApiLogin::kPlaceholderSession);
  f.login->Update();
  EXPECT_EQ(f.login->State(), WebApiLogin::kEnded);
  EXPECT_TRUE(f.server->Requests().empty());
  EXPECT_TRUE(f.login->IsActive());
}

TEST(WebApiLogin, TheServerEndingTheSessionRunsForcedThenLoggedOut) {
  for (const bool byMessage : {false, true}) {
    SCOPED_TRACE(byMessage ? "message" : "419");
    LoginFixture f;
    f.login->SetTokens(false, "m", "a");
    f.Settle();
    ASSERT_TRUE(f.login->IsLoggedIn());
    if (byMessage) {
      f.login->OnServerMessage("somethingElse");
      EXPECT_TRUE(f.login->IsLoggedIn());
      f.login->OnServerMessage("loginSuperceded");
    } else {
      f.server->ScriptOnce("1.5/other", 419);
      WebApiConnection* connection = f.login->GetConnection();
      WebApiRequest request(connection, kHttpGet, "1.5/other");
      connection->Release();
      request.Send("", oArray<uint8_t>(), false, false);
      WaitUntil([&] { return request.Update(); });
      EXPECT_EQ(request.GetHttpStatus(), 419u);
    }
    EXPECT_EQ(f.listener.calls, "succeeded;forced;out;");
    EXPECT_EQ(f.login->State(), WebApiLogin::kIdle);
    EXPECT_STREQ(f.login->GetAuthToken().Text(), "");
    EXPECT_STREQ(f.login->GetMachineToken().Text(), "");
    EXPECT_EQ(f.login->GetConnection(), nullptr);
  }
}

TEST(WebApiLogin, AnUnconfiguredHostSendsNothingAndTheCommandNeedsTwoTokens) {
  LoginFixture f(false);
  f.login->ServerTokenCommand({"only-one"});
  EXPECT_EQ(f.login->State(), WebApiLogin::kIdle);
  f.login->ServerTokenCommand({"m", "a", "/UseInternalServer"});
  EXPECT_EQ(f.login->State(), WebApiLogin::kStarting);
  EXPECT_EQ(f.login->GetConnection(), nullptr);
  f.Settle();
  EXPECT_EQ(f.login->State(), WebApiLogin::kEnded);
  EXPECT_TRUE(f.server->Requests().empty());
}

TEST(WebApiLogin, TheServerTokenLineReachesTheShellHistoryWithoutItsTokens) {
  LoginFixture f(false);
  ServerTokenCommand command(*f.login);
  DebugShell shell;
  struct Silent final : IShellConsole {
    void Write(const char*, uint32_t) override {}
    void Flush() override {}
  } console;
  shell.SetConsole(&console);
  char folder[] = "/tmp/webapi_history_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string history = std::string(folder) + "/history.cmd";
  shell.SetHistoryFile(history.c_str());
  ASSERT_TRUE(command.Register(shell));
  EXPECT_EQ(shell.ExecuteLine("ServerToken machine-token-1 auth-token-2 /UseInternalServer"),
            ShellLineResult::kExecuted);
  EXPECT_EQ(f.login->State(), WebApiLogin::kStarting);  // the tokens still reach the login
  std::ifstream file(history);
  const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "ServerToken\n");
  command.Unregister();
  f.Settle();
  std::remove(history.c_str());
  rmdir(folder);
}

TEST(WebApiLogin, CompletedChangesKeepTheNewest4096) {
  LoginFixture f;
  for (uint32_t i = 0; i < 5000; ++i) f.login->AddCompletedChange(i);
  ASSERT_EQ(f.login->CompletedChanges().size(), 4096u);
  EXPECT_EQ(f.login->CompletedChanges().front(), 5000u - 4096u);
  EXPECT_EQ(f.login->CompletedChanges().back(), 4999u);
}

}  // namespace
}  // namespace oWeb::test
